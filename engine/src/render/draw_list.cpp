// Recording and replaying a frame's draw calls.
#include "trellis/render/draw_list.h"

#include <algorithm>

namespace trellis {

// Starts a new recording. held_ has to be emptied along with textures_, or a texture seen in the
// last recording would be skipped by addQuad() and missing from the new list.
void DrawList::reset(int frameWidth, int frameHeight, Rect designViewport) {
    commands_.clear();
    textures_.clear();
    held_.clear();
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    viewport_ = designViewport;
}

void DrawList::addClear(Color4B color) {
    Command c;
    c.kind = Kind::Clear;
    c.color = color;
    commands_.push_back(c);
}

// The transform is stored beside the rect, not applied; the renderer receives both at replay.
void DrawList::addFillRect(const AffineTransform& nodeToDesign, const Rect& rect, Color4B color) {
    Command c;
    c.kind = Kind::FillRect;
    c.nodeToDesign = nodeToDesign;
    c.rect = rect;
    c.color = color;
    commands_.push_back(c);
}

void DrawList::addQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad) {
    // insert() reports true only for a texture not yet seen, so fifty quads sharing one texture
    // add one entry to textures_. A quad with a null texture adds none but is still recorded.
    if (quad.texture && held_.insert(quad.texture).second) {
        textures_.emplace_back(const_cast<Texture*>(quad.texture));
    }
    Command c;
    c.kind = Kind::Quad;
    c.nodeToDesign = nodeToDesign;
    c.quad = quad;
    commands_.push_back(c);
}

// Scissor changes are ordinary commands, so their place among the draws matters. No stack is kept
// here, and enables and disables are not paired up.
void DrawList::addEnableScissor(const Rect& designRect) {
    Command c;
    c.kind = Kind::EnableScissor;
    c.rect = designRect;
    commands_.push_back(c);
}

void DrawList::addDisableScissor() {
    Command c;
    c.kind = Kind::DisableScissor;
    commands_.push_back(c);
}

// Issues the commands in the order they were added and changes nothing in the list, so it can be
// replayed again. The frame size and viewport are not passed on here.
void DrawList::replay(Renderer& renderer) const {
    for (const Command& c : commands_) {
        switch (c.kind) {
            case Kind::Clear:
                renderer.clear(c.color);
                break;
            case Kind::FillRect:
                renderer.fillRect(c.nodeToDesign, c.rect, c.color);
                break;
            case Kind::Quad:
                renderer.drawQuad(c.nodeToDesign, c.quad);
                break;
            case Kind::EnableScissor:
                renderer.enableScissor(c.rect);
                break;
            case Kind::DisableScissor:
                renderer.disableScissor();
                break;
        }
    }
}

size_t DrawList::count(Kind kind) const {
    return static_cast<size_t>(std::count_if(commands_.begin(), commands_.end(),
                                             [kind](const Command& c) { return c.kind == kind; }));
}

}  // namespace trellis
