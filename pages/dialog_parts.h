// The parts every level-flow dialog is made of: the still picture of the screen it covers, the
// dark veil that holds the dialog, pictures and buttons placed where the designer drew them
// relative to another picture, and the yellow bitmap-font numbers. Engine thread only.
#pragma once

#include <string_view>

#include "scene/ZenMenu.h"
#include "trellis/base/geometry.h"

namespace trellis {
class ColorLayer;
class LabelBMFont;
class Node;
class Sprite;
}  // namespace trellis

namespace dialog_parts {

/// The colour of the dialogs' numbers.
inline constexpr trellis::Color3B kNumberColour{247, 217, 13};
/// The opacity of the black veil over the still picture.
inline constexpr uint8_t kVeilOpacity = 80;

/// Adds a still picture of the current screen to page (z-order 0) and returns it.
trellis::Sprite* addBackdrop(trellis::Node* page);
/// Adds the black veil at opacity 80 to page with z-order z and tag 0; the dialog goes into it.
trellis::ColorLayer* addVeil(trellis::Node* page, int z);
/// A picture of frame (a design frame) at its own design position, added to parent with z and
/// tag (kInvalidTag: none); null when the frame is unknown.
trellis::Sprite* addPicture(trellis::Node* parent, std::string_view frame, int z = 0, int tag = -1);
/// A picture of frame placed at its design position relative to ref, which shows refFrame.
trellis::Sprite* addPictureAt(trellis::Node* parent, std::string_view refFrame, trellis::Node* ref,
                              std::string_view frame, int z = 0, int tag = -1);
/// A button of frame calling handler on target, at its design position relative to ref (null
/// ref: at its own design position), added to parent with z and tag.
ZenMenu* addButtonAt(trellis::Node* parent, std::string_view refFrame, trellis::Node* ref,
                     std::string_view frame, trellis::Ref* target, ZenMenuHandler handler,
                     const char* handlerName, int z = 0, int tag = -1);
/// The same with a handler of the target's own class.
template <class T>
ZenMenu* addButtonAt(trellis::Node* parent, std::string_view refFrame, trellis::Node* ref,
                     std::string_view frame, T* target, void (T::*handler)(ZenMenu*),
                     const char* handlerName, int z = 0, int tag = -1) {
    return addButtonAt(parent, refFrame, ref, frame, static_cast<trellis::Ref*>(target),
                       zen_menu_handler(handler), handlerName, z, tag);
}
/// A bitmap-font label of text in font, tinted colour, at position, added to parent with z and
/// tag; null (with a log line from the engine) when the font cannot be read.
trellis::LabelBMFont* addLabel(trellis::Node* parent, std::string_view text, std::string_view font,
                               trellis::Color3B colour, trellis::Vec2 position, int z = 0,
                               int tag = -1);
/// Shows a message box without a title.
void message(const char* text);
/// Plays a sound effect while the record's sound switch is on, then saves the record.
void playEffect(std::string_view file);

}  // namespace dialog_parts
