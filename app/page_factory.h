// The uniform page factory every page class's __scene1 runs, and how pages make the scene of
// the page they open (also the __scene2 form some pages offer).
#pragma once

#include "layout/zen_plist.h"
#include "scene/ZenScene.h"
#include "support/zen_diag.h"
#include "support/zen_init.h"
#include "trellis/base/ref.h"

/// Every slide between the game's pages lasts this long, in seconds.
inline constexpr float kPageSlideSeconds = 0.5f;
/// The clip margin of every slide between the game's pages, in design points.
inline constexpr float kPageSlideMargin = 8.f;

/// Builds a new page P in a new scene named name that clone rebuilds: unused sprite frames go
/// first, the scene becomes the stack's root entry when the stack is empty, the page's build
/// step runs once it is in the scene, and its back-key delivery is turned off (the back key is
/// left to the host). The scene is autoreleased; the scene holds the page.
template <class P>
ZenScene* zen_build_page_scene(const char* name, ZenSceneCloneFunc clone) {
    zen_init();
    zen_plist_remove_unused_png1();
    P* layer = trellis::makeAutoreleased<P>();
    ZenScene* scene = ZenScene::create(name, layer, clone);
    zen_set_first_scene_stack_item(scene);
    scene->addChild(layer);
    layer->init();
    layer->setBackKeyEnabled(false);
    return scene;
}

/// A new scene of a page the way every page makes one: zen_init, the last-site globals set to
/// file and line, the version check, then the scene clone builds.
inline ZenScene* zen_launch_page_scene(const char* file, int line, ZenSceneCloneFunc clone) {
    zen_init();
    g_last_scene_created_file = file;
    g_last_scene_created_fileline = line;
    zen_show_version(2, 140);
    return zen_get_launch_scene(clone);
}

/// The scene a page navigates to: zen_launch_page_scene with the null site the game stores.
inline ZenScene* zen_new_page_scene(ZenSceneCloneFunc clone) {
    return zen_launch_page_scene(nullptr, 0, clone);
}
