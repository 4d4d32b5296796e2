// The drawing interface the scene graph draws through. Nodes hand it quads in their own
// space with the transform to design space; the renderer maps design space onto the frame
// buffer's pixels (y up in design space, row 0 at the top of the stored frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "trellis/base/geometry.h"

namespace trellis {

class DrawList;
class Texture;
class FrameBuffer;

namespace raster {
class ScaledPictureCache;
struct ColumnWeights;
}  // namespace raster

/// How a drawn pixel combines with the frame buffer.
enum class BlendFunc : uint8_t {
    Normal,        ///< source over destination with the source's alpha (sprites, labels)
    Additive,      ///< source × alpha added to the destination (glows, most particles)
    Premultiplied  ///< source already multiplied by its alpha, then source over destination
};
// Textures keep premultiplied pixels (see texture.h), so Normal and Premultiplied composite
// alike here: the distinction only says what the source data was when it was created.

/// One textured quad: a rectangle of a texture drawn over a rectangle of node space.
struct TexturedQuad {
    const Texture* texture = nullptr;  ///< not owned; must outlive the draw call
    /// In texture pixels, origin at the texture's top-left: the stored area's top-left corner
    /// and the picture's upright size (as sheet files give it).
    Rect textureRect;
    /// The picture is stored turned 90° clockwise: its stored area is textureRect.size.height
    /// wide and textureRect.size.width tall; it is drawn upright.
    bool textureRotated = false;
    Rect quad;  ///< where it lands, in node space (y up)
    bool flipX = false;
    bool flipY = false;
    Color3B tint{255, 255, 255};
    uint8_t opacity = 255;
    BlendFunc blend = BlendFunc::Normal;
};

/// Which row loops the rasterizer runs (process-wide).
enum class RowLoops : uint8_t {
    Best,     ///< the fastest the machine supports (AVX2 on x86-64 where present)
    Baseline  ///< the loops every machine runs (SSE2 on x86-64)
};

/// Draws into one frame buffer. Owned by whoever owns that frame buffer (the host's window or
/// headless driver); the director draws through it without owning it, and nodes receive it
/// during a visit.
class Renderer {
public:
    /// A renderer drawing into `target` (not owned), whose pixel grid shows `designViewport`,
    /// the rectangle of design space that fills the frame.
    Renderer(FrameBuffer& target, Rect designViewport);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Changes the part of design space the frame shows.
    void setDesignViewport(Rect designViewport);
    /// The part of design space the frame shows.
    Rect designViewport() const { return viewport_; }
    /// The transform from design space to frame pixels (y down, row 0 at the top).
    AffineTransform designToPixels() const;

    /// Fills the whole frame with one colour (ignores the scissor rectangle).
    void clear(Color4B color);
    /// Fills a node-space rectangle, transformed by nodeToDesign, with colour (alpha blended).
    void fillRect(const AffineTransform& nodeToDesign, const Rect& rect, Color4B color);
    /// Draws a textured quad transformed by nodeToDesign.
    void drawQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad);

    /// Limits drawing to a design-space rectangle (the scissor test) until disabled.
    void enableScissor(const Rect& designRect);
    /// Turns the scissor test off.
    void disableScissor();
    /// True while the scissor test is on.
    bool scissorEnabled() const { return scissorOn_; }
    /// The scissor rectangle in design space (meaningful while enabled).
    Rect scissorRect() const { return scissor_; }

    /// The frame buffer drawn into.
    FrameBuffer& target() { return target_; }

    /// Starts copying every later draw call into list (not owned; it must outlive the
    /// recording) as well as drawing it, or stops with null. Starting resets the list to this
    /// frame's size and viewport and, while the scissor test is on, records that first.
    void setRecorder(DrawList* list);
    /// The list being recorded into, or null.
    DrawList* recorder() const { return recorder_; }

    /// The pixels drawing may touch: the frame, limited by the scissor rectangle while it is
    /// on; half-open columns [x0, x1) and rows [y0, y1) counted from the top.
    struct PixelClip {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    /// The current pixel clip.
    PixelClip pixelClip() const { return clip_; }

    /// The most bytes the renderer keeps of sprites resampled to the frame's scale (quads whose
    /// only transform is the design-to-frame scale and a translation are resampled once and
    /// then copied); 0 turns that off. The default is four frames' worth, at least 8 MiB.
    void setScaledPictureBudget(size_t bytes);
    /// The bytes of resampled sprites kept now. A sprite's picture is kept from the second
    /// frame that draws it unchanged on, and dropped after some frames without it.
    size_t scaledPictureBytes() const;
    /// The most bytes of resampled sprites kept at once.
    size_t scaledPicturePeakBytes() const;
    /// Lets go of every kept resampled sprite at once and hands the freed memory back to the
    /// system. For a screen about to be frozen into a picture under a dialog: its sprites are
    /// no longer drawn, and their pictures would otherwise stay until they age out, beside the
    /// frozen screen's own texture.
    void dropScaledPictures();
    /// Frames (clears) a resampled sprite is kept without being drawn.
    static constexpr int kScaledPictureFrames = 4;

    /// Picks the row loops for every renderer. The start value comes from the environment
    /// variable "TRELLIS_ROW_LOOPS" ("baseline" or "best"; unset means best).
    static void setRowLoops(RowLoops loops);
    /// The row loops asked for.
    static RowLoops rowLoops();
    /// The instruction set of the row loops in use: "avx2" or "baseline".
    static const char* rowLoopsName();

private:
    struct QuadSetup;  // one quad's mapping, bounds and blend, worked out once per draw

    void updateClip();
    bool setUpQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad, QuadSetup& s);
    void drawExact(const QuadSetup& s);
    void prefetchRow(int y, int x0, int x1, const PixelClip& clip);
    void drawSeparable(const QuadSetup& s);
    bool drawScaledPicture(const QuadSetup& s);
    void prepareColumns(const QuadSetup& s, int64_t start, int n, int& first, int& last);
    void sampleSeparableRow(const QuadSetup& s, int64_t sy, int first, int last, int n,
                            uint32_t* out);
    void drawGeneral(const QuadSetup& s);

    FrameBuffer& target_;
    DrawList* recorder_ = nullptr;  // not owned
    Rect viewport_;
    Rect scissor_;
    bool scissorOn_ = false;
    PixelClip clip_;
    std::vector<uint32_t> rowScratch_;  // one row of samples, reused between draws
    std::vector<uint32_t> mixScratch_;  // one row of vertically mixed texels
    std::vector<uint32_t> rowPair_;     // two rows of a 4444 texture widened to 8888
    std::vector<int32_t> columnIndex_;  // per span pixel: texel column of a scaled draw
    std::vector<raster::ColumnWeights> columnWeight_;  // per span pixel: the two columns' weights
    std::unique_ptr<raster::ScaledPictureCache> scaled_;  // sprites resampled to the frame's scale
};

}  // namespace trellis
