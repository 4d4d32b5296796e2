/*
 * Thin wrappers that turn the play page's frame names, screen fractions and sound files into calls
 * on the layout, sprite and audio code.
 */
#include "pages/play/play_pictures.h"

#include <string>

#include "app/PageData.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "scene/ZenSprite.h"
#include "trellis/services/audio_engine.h"

namespace play_pictures {

trellis::Sprite* sprite(std::string_view frameName) {
    // A string_view need not end in a zero byte, so the name is copied before it goes to a
    // C-string call.
    const std::string name(frameName);
    return ZenSprite::zencreate(nullptr, 0, nullptr, name.c_str());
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
