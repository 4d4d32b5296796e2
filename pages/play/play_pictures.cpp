#include "pages/play/play_pictures.h"

#include <string>

#include "app/PageData.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "trellis/base/log.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"

namespace play_pictures {
namespace {

// The frame of a name, its registered sheet loaded first.
trellis::SpriteFrame* frameOf(const std::string& name) {
    zen_add_plist_for_png(name.c_str());
    return trellis::SpriteFrameCache::shared().spriteFrameByName(name, true);
}

}  // namespace

trellis::Sprite* sprite(std::string_view frameName) {
    const std::string name(frameName);
    trellis::SpriteFrame* frame = frameOf(name);
    if (!frame) {
        trellis::logError("ZenZen", "Page_play: no picture " + name);
        return nullptr;
    }
    trellis::Sprite* s = trellis::Sprite::createWithSpriteFrame(frame);
    // A design frame stands where the designer drew it, a sheet frame at the centre of the
    // design size, as the framework's one-picture sprites do.
    const bool design = !name.empty() && name.back() == '1';
    s->setPosition(design ? zen_pos(zen_point_of(name.c_str())) : zen_design_mm());
    return s;
}

trellis::Size size(std::string_view frameName) {
    const std::string name(frameName);
    zen_add_plist_for_png(name.c_str());
    return zen_size_of(name.c_str());
}

trellis::Vec2 visibleAt(float fx, float fy) {
    return zen_pos_at(fx, fy);
}

trellis::Vec2 designCentre() {
    return zen_design_mm();
}

void playEffect(std::string_view file) {
    if (!PageData::byteField(PageData::kSoundOn)) return;
    trellis::audioEngine().playEffect(file);
    PageData::save();
}

}  // namespace play_pictures
