/*
 * Builds a node of the design size whose centred anchor serves rotation and scale without shifting
 * its position.
 */
#include "trellis/core/scene.h"

#include "trellis/core/director.h"

namespace trellis {

Scene::Scene() {
    setContentSize(Director::instance().designSize());
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
}

Scene* Scene::create() {
    Scene* s = new Scene();
    s->autorelease();
    return s;
}

}  // namespace trellis
