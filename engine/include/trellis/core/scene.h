// A scene: the root of what the director shows. Its content size is the design size and it
// is positioned by its lower-left corner.
#pragma once

#include "trellis/core/node.h"

namespace trellis {

class Scene : public Node {
public:
    /// A new, autoreleased, empty scene of the design size.
    static Scene* create();

protected:
    Scene();
};

}  // namespace trellis
