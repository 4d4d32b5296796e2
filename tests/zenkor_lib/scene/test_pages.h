// Small pages for the scene tests: each name has its own factory (the clone function the
// stack stores), its layer fills the design with the page's colour and hands the back key to
// the stack, and its scene records when it leaves the stage, is cleaned up and is destroyed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scene/ZenScene.h"
#include "trellis/core/layer.h"

namespace pages {

/// What happened to the scenes of each page name, in order ("exit", "cleanup", "destroyed").
inline std::map<std::string, std::vector<std::string>> events;
/// Scenes built per page name.
inline std::map<std::string, int> built;

inline void reset() {
    events.clear();
    built.clear();
}

inline int count(const std::string& name, const std::string& what) {
    int n = 0;
    for (const auto& e : events[name]) n += e == what;
    return n;
}

class PageLayer : public trellis::Layer {
public:
    static PageLayer* create() {
        auto* layer = new PageLayer();
        layer->autorelease();
        return layer;
    }
    void onBackKey() override { zen_try_pop_scene(this); }
};

class ProbeScene : public ZenScene {
public:
    ProbeScene(const char* name, trellis::Layer* layer, ZenSceneCloneFunc clone)
        : ZenScene(name, layer, clone) {}
    ~ProbeScene() override { events[getSceneName()].push_back("destroyed"); }
    void onExit() override {
        events[getSceneName()].push_back("exit");
        ZenScene::onExit();
    }
    void cleanup() override {
        events[getSceneName()].push_back("cleanup");
        ZenScene::cleanup();
    }
};

/// A distinct opaque colour per page name.
inline trellis::Color4B colourOf(const char* name) {
    unsigned h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return {static_cast<uint8_t>(64 + h % 160), static_cast<uint8_t>(64 + (h >> 8) % 160),
            static_cast<uint8_t>(64 + (h >> 16) % 160), 255};
}

/// Builds a page as the game's page factories do: scene, root entry, layer, back key on.
template <const char* Name>
ZenScene* make() {
    PageLayer* layer = PageLayer::create();
    auto* scene = new ProbeScene(Name, layer, &make<Name>);
    scene->autorelease();
    zen_set_first_scene_stack_item(scene);
    scene->addChild(layer);
    layer->addChild(trellis::ColorLayer::create(colourOf(Name)));
    layer->setBackKeyEnabled(true);
    ++built[Name];
    return scene;
}

inline constexpr char kMain[] = "Page_main";
inline constexpr char kLevel[] = "Page_level";
inline constexpr char kInitin[] = "Page_Initin";
inline constexpr char kPlay[] = "Page_play";
inline constexpr char kPause[] = "Page_Pause";
inline constexpr char kStore[] = "Page_store";
inline constexpr char kLife[] = "Page_Life";
inline constexpr char kResult[] = "Page_calculation";
inline constexpr char kHelp[] = "Page_help";
inline constexpr char kUnlock[] = "Page_unlock";

}  // namespace pages
