// The unlock dialog: a page of its own name that shows nothing yet; its factories are the
// ones every page has, so the other pages can already open it.
#pragma once

#include "trellis/core/layer.h"

class ZenScene;

class Page_unlock : public trellis::Layer {
public:
    /// The page factory: a new page in its scene "Page_unlock".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page (nothing to build yet).
    bool init() { return true; }
};
