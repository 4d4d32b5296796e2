// The pause dialog, pushed over the play page by its pause button: a still picture of the game
// under a dark veil, and four ways out: continue or close (the game goes on where it stopped),
// try again (a fresh game of the same level) and end game (the level is lost). Engine thread
// only.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_Pause : public trellis::Layer {
public:
    /// Tags of the buttons in the veil layer (the page's child tagged 0).
    enum Tag : int { kTagVeil = 0, kTagContinue = 0, kTagTryAgain = 1, kTagEndGame = 2 };

    /// The page factory: a new page in its scene "Page_Pause".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page: the still picture, the veil, the panel and its four buttons.
    bool init();
    /// Back to the game.
    void Close(ZenMenu* button);
    /// Back to the game.
    void Continue(ZenMenu* button);
    /// A fresh game of the same level, with the level's stored parameters; no life is spent.
    void Tryagin(ZenMenu* button);
    /// The game is lost: the out-of-moves page in its lost mode replaces the pause page.
    void Endgame(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;
};
