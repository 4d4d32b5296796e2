// Factories of the level-flow dialogs and stand-ins for the map and the shop, until the page
// factories of the application land: every __scene1 builds a new page in its named scene.
#include "app/PageData.h"
#include "layout/zen_plist.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_Pause.h"
#include "pages/Page_calculation.h"
#include "pages/Page_level.h"
#include "pages/Page_store.h"
#include "scene/ZenScene.h"
#include "support/zen_diag.h"
#include "support/zen_init.h"
#include "trellis/base/ref.h"

namespace {

// The page is added to the scene before init() runs, so init() can already reach its parent. The
// result of init() is not looked at: a page that returns false still comes back in its scene.
template <class P>
ZenScene* buildPageScene(const char* name, ZenSceneCloneFunc clone) {
    zen_init();
    zen_plist_remove_unused_png1();
    P* layer = trellis::makeAutoreleased<P>();
    ZenScene* scene = ZenScene::create(name, layer, clone);
    zen_set_first_scene_stack_item(scene);
    scene->addChild(layer);
    layer->init();
    // Comes after init() so that it overrides any back-key setting made there.
    layer->setBackKeyEnabled(false);
    return scene;
}

// Builds no page itself: clone goes to zen_get_launch_scene, whose scene is returned unchanged.
// The caller's position is stored in the two globals before that call.
ZenScene* launchPageScene(const char* file, int line, ZenSceneCloneFunc clone) {
    zen_init();
    g_last_scene_created_file = file;
    g_last_scene_created_fileline = line;
    zen_show_version(2, 140);
    return zen_get_launch_scene(clone);
}

}  // namespace

// #P turns the class name into the scene name, so Page_Life gives "Page_Life". zen_clone is handed
// to the scene and itself runs __scene1, so a rebuilt page carries the same factory again.
#define DIALOG_FACTORIES(P)                          \
    ZenScene* P::__scene1() {                        \
        return buildPageScene<P>(#P, &P::zen_clone); \
    }                                                \
    ZenScene* P::zen_clone() {                       \
        return P::__scene1();                        \
    }

DIALOG_FACTORIES(Page_Initin)
DIALOG_FACTORIES(Page_Pause)
DIALOG_FACTORIES(Page_calculation)
DIALOG_FACTORIES(Page_Life)
DIALOG_FACTORIES(Page_level)
DIALOG_FACTORIES(Page_store)

ZenScene* Page_calculation::__scene2(const char* file, int line) {
    // The play page passes null and 0 for file and line.
    return launchPageScene(file, line, &Page_calculation::zen_clone);
}
ZenScene* Page_Life::__scene2(const char* file, int line) {
    return launchPageScene(file, line, &Page_Life::zen_clone);
}
ZenScene* Page_level::__scene2(const char* file, int line) {
    return launchPageScene(file, line, &Page_level::zen_clone);
}

bool Page_level::init() {
    return true;
}
void Page_level::playLevel(ZenMenu* /*button*/) {}
void Page_level::showHelp(ZenMenu* /*button*/) {}
