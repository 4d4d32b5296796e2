// A recorded frame: the clears, filled rectangles, textured quads and scissor changes one
// renderer was asked for, in order, with the textures they read kept alive, so that the
// frame can be drawn again later (into another frame buffer, by another rasterizer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace trellis {

/// The draw calls of a frame, in the order they were made.
class DrawList {
public:
    /// What one recorded call did.
    enum class Kind : uint8_t { Clear, FillRect, Quad, EnableScissor, DisableScissor };

    /// One recorded call; only the fields of its kind are meaningful.
    struct Command {
        Kind kind = Kind::Quad;
        AffineTransform nodeToDesign;  ///< FillRect, Quad
        TexturedQuad quad;             ///< Quad (its texture is held by the list)
        Rect rect;                     ///< FillRect: node space; EnableScissor: design space
        Color4B color;                 ///< Clear, FillRect
    };

    /// Forgets every command; the frame it shows becomes frameWidth x frameHeight pixels
    /// showing designViewport.
    void reset(int frameWidth, int frameHeight, Rect designViewport);

    /// Appends a clear of the whole frame.
    void addClear(Color4B color);
    /// Appends a filled rectangle.
    void addFillRect(const AffineTransform& nodeToDesign, const Rect& rect, Color4B color);
    /// Appends a textured quad and takes a reference to its texture.
    void addQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad);
    /// Appends the scissor test turned on for a design-space rectangle.
    void addEnableScissor(const Rect& designRect);
    /// Appends the scissor test turned off.
    void addDisableScissor();

    /// Makes the same calls on renderer, in order (whose frame should match frameWidth x
    /// frameHeight and viewport for the same pixels).
    void replay(Renderer& renderer) const;

    /// The commands, in order.
    const std::vector<Command>& commands() const { return commands_; }
    /// Width of the frame recorded, pixels.
    int frameWidth() const { return frameWidth_; }
    /// Height of the frame recorded, pixels.
    int frameHeight() const { return frameHeight_; }
    /// The part of design space the recorded frame showed.
    Rect designViewport() const { return viewport_; }
    /// Commands of one kind.
    size_t count(Kind kind) const;

private:
    std::vector<Command> commands_;
    std::vector<RefPtr<Texture>> textures_;    // every texture a quad reads, held while recorded
    std::unordered_set<const Texture*> held_;  // the textures of textures_, for lookup
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    Rect viewport_;
};

}  // namespace trellis
