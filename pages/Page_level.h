// The level map, as far as it goes for now: the meadow, a button that opens level 1's play
// page and one that opens the help page.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_level : public trellis::Layer {
public:
    /// Tags of the page's children; a level's button carries the level's number.
    enum Tag : int { kTagBackground = 0, kTagLevel1 = 1, kTagHelp = 300 };

    /// The page factory: a new map in its scene "Page_level".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The launch form: zen_init, the last-site globals set to file and line, the version
    /// check, then a scene from zen_clone.
    static ZenScene* __scene2(const char* file, int line);

    /// Builds the page: background and buttons.
    bool init();
    /// Opens the play page of the pressed button's level (its tag), rolling the level's
    /// parameters first while it has no stars.
    void playLevel(ZenMenu* button);
    /// The help page replaces the map, sliding in from the right.
    void showHelp(ZenMenu* button);
};
