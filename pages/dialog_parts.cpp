/*
 * Creates the pieces of a dialog, adds each to its parent and returns it, so that it can serve as
 * parent or ref for the next piece. Relative placement goes through zen_a_to_b, which takes both
 * frame names and both nodes. A picture, button or label that cannot be created comes back as null
 * and nothing is added.
 */
#include "pages/dialog_parts.h"

#include <string>

#include "layout/zen_plist.h"
#include "layout/zen_screen.h"
#include "pages/play/play_pictures.h"
#include "support/zen_diag.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"

namespace dialog_parts {

trellis::Sprite* addBackdrop(trellis::Node* page) {
    trellis::Sprite* still = zen_screen_sprite();
    if (still) page->addChild(still, 0);
    return still;
}

trellis::ColorLayer* addVeil(trellis::Node* page, int z) {
    // Opacity runs to 255, so 80 darkens the picture below by about 31 %.
    auto* veil = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, kVeilOpacity});
    page->addChild(veil, z, 0);
    return veil;
}

trellis::Sprite* addPicture(trellis::Node* parent, std::string_view frame, int z, int tag) {
    trellis::Sprite* picture = play_pictures::sprite(frame);
    if (picture) parent->addChild(picture, z, tag);
    return picture;
}

trellis::Sprite* addPictureAt(trellis::Node* parent, std::string_view refFrame, trellis::Node* ref,
                              std::string_view frame, int z, int tag) {
    trellis::Sprite* picture = addPicture(parent, frame, z, tag);
    if (picture && ref) {
        // A string_view need not end in a NUL, so both names are copied into strings before
        // c_str().
        zen_a_to_b(std::string(refFrame).c_str(), ref, std::string(frame).c_str(), picture);
    }
    return picture;
}

ZenMenu* addButtonAt(trellis::Node* parent, std::string_view refFrame, trellis::Node* ref,
                     std::string_view frame, trellis::Ref* target, ZenMenuHandler handler,
                     const char* handlerName, int z, int tag) {
    const std::string name(frame);
    menu_new_selector(nullptr, 0, handlerName, handler);
    ZenMenu* button = ZenMenu::create(nullptr, name.c_str(), target, handler);
    if (!button) return nullptr;
    // With a null ref the button keeps the position it was created with.
    if (ref) zen_a_to_b(std::string(refFrame).c_str(), ref, name.c_str(), button);
    parent->addChild(button, z, tag);
    return button;
}

trellis::LabelBMFont* addLabel(trellis::Node* parent, std::string_view text, std::string_view font,
                               trellis::Color3B colour, trellis::Vec2 position, int z, int tag) {
    trellis::LabelBMFont* label = trellis::LabelBMFont::create(text, font);
    if (!label) return nullptr;
    label->setColor(colour);
    label->setPosition(position);
    parent->addChild(label, z, tag);
    return label;
}

void message(const char* text) {
    // The fixed "%s" makes a percent sign in text, as in "50% done", print as it is instead of
    // starting a format directive.
    zen_msg_utf8(nullptr, "%s", text);
}

void playEffect(std::string_view file) {
    play_pictures::playEffect(file);
}

}  // namespace dialog_parts
