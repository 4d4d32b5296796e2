// Props in play: the prop bar, the extra-item buttons and the prop step of the move chain.
// Until the props are built the bar and the buttons are not shown and the step does nothing.
#include "pages/play/Page_play.h"
#include "scene/ZenScrollView.h"

void Page_play::LoadProp(trellis::Node* /*panel*/, trellis::Node* /*layer*/,
                         trellis::Node* /*backing*/) {}

void Page_play::addProcess() {}

void Page_play::EliminateBuyProps() {}

void Page_play::removeLock(int k) {
    auto* view = dynamic_cast<ZenScrollView*>(propBar.get());
    trellis::Node* content = view ? view->getContainer() : propBar.get();
    if (content) content->removeChildByTag(2000 + k, true);
}
