#include "pages/play/play_pictures.h"

#include <string>

#include "app/PageData.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"

namespace play_pictures {
namespace {

// The sheets the play page's pictures come from, tried in order when a frame is not cached.
constexpr const char* kSheets[] = {"play.plist", "tmp.plist", "props.plist", "particle.plist"};

// The frame of a name; a design-frame name (ending in "1") falls back to the sheet frame of the
// same picture, which has the same size for the pictures the page places itself.
trellis::SpriteFrame* frameOf(std::string_view name) {
    auto& cache = trellis::SpriteFrameCache::shared();
    std::string sheetName(name);
    if (!sheetName.empty() && sheetName.back() == '1') sheetName.pop_back();
    for (int attempt = 0;; ++attempt) {
        if (auto* f = cache.spriteFrameByName(name, true)) return f;
        if (auto* f = cache.spriteFrameByName(sheetName, true)) return f;
        if (attempt == static_cast<int>(std::size(kSheets))) return nullptr;
        cache.addSpriteFramesWithFile(kSheets[attempt]);
    }
}

}  // namespace

trellis::Sprite* sprite(std::string_view frameName) {
    trellis::SpriteFrame* frame = frameOf(frameName);
    if (!frame) {
        trellis::logError("ZenZen", "Page_play: no picture " + std::string(frameName));
        return nullptr;
    }
    trellis::Sprite* s = trellis::Sprite::createWithSpriteFrame(frame);
    // A sheet frame (no "1") stands at the centre of the design size, as the framework's
    // one-picture sprites do.
    if (frameName.empty() || frameName.back() != '1') s->setPosition(designCentre());
    return s;
}

trellis::Size size(std::string_view frameName) {
    trellis::SpriteFrame* frame = frameOf(frameName);
    return frame ? frame->originalSize() : trellis::Size{};
}

trellis::Vec2 visibleAt(float fx, float fy) {
    auto& d = trellis::Director::instance();
    const trellis::Vec2 o = d.visibleOrigin();
    const trellis::Size s = d.visibleSize();
    return {o.x + s.width * fx, o.y + s.height * fy};
}

trellis::Vec2 designCentre() {
    const trellis::Size s = trellis::Director::instance().designSize();
    return {s.width * 0.5f, s.height * 0.5f};
}

void playEffect(std::string_view file) {
    if (!PageData::byteField(PageData::kSoundOn)) return;
    trellis::audioEngine().playEffect(file);
    PageData::save();
}

}  // namespace play_pictures
