// The level result: a page of its own name that shows nothing yet; its factories are the
// ones every page has, so the other pages can already open it.
#pragma once

#include "trellis/core/layer.h"

class ZenScene;

class Page_calculation : public trellis::Layer {
public:
    /// The page factory: a new page in its scene "Page_calculation".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The launch form: zen_init, the last-site globals set to file and line, the version
    /// check, then a scene from zen_clone.
    static ZenScene* __scene2(const char* file, int line);

    /// Builds the page (nothing to build yet).
    bool init() { return true; }
};
