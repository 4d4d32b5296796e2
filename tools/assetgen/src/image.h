// Raster pictures for the asset generator: an RGBA image, anti-aliased shapes described by
// signed distance functions, colour paints and PNG output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

/// A colour with straight (not premultiplied) alpha, each channel 0 to 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

/// Colour from a 0xRRGGBB value and an alpha of 0 to 1.
Color rgb(uint32_t hex, float alpha = 1.0f);
/// Mixes two colours: t = 0 gives a, t = 1 gives b.
Color mix(Color a, Color b, float t);
/// Lightens (amount > 0) towards white or darkens (amount < 0) towards black.
Color shade(Color c, float amount);

/// An 8-bit RGBA picture, rows top to bottom; blank pixels are fully transparent black.
class Image {
public:
    Image() = default;
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    /// Pixel bytes, 4 per pixel, row after row.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint8_t* at(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
    const uint8_t* at(int x, int y) const {
        return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    }

    /// Blends a colour over pixel (x, y) with the given coverage (0 to 1); outside is ignored.
    void blend(int x, int y, Color c, float coverage);
    /// Draws another image over this one with its top-left corner at (x, y), scaled by opacity.
    void draw(const Image& src, int x, int y, float opacity = 1.0f);
    /// Draws another image scaled by factor s (bilinear), its centre at (cx, cy), turned
    /// clockwise by degrees.
    void drawScaled(const Image& src, float cx, float cy, float s, float opacity = 1.0f,
                    float degrees = 0);
    /// Fills every pixel with one colour.
    void fill(Color c);
    /// Smallest rectangle holding every pixel with alpha above zero (x, y, w, h); w = 0 if none.
    void opaqueBounds(int& x, int& y, int& w, int& h) const;
    /// Copy of the rectangle (x, y, w, h).
    Image crop(int x, int y, int w, int h) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

/// Signed distance in pixels from a point to a shape's edge: negative inside.
using Sdf = std::function<float(float x, float y)>;
/// Colour of a shape at a point (for gradients); coordinates in image pixels.
using Paint = std::function<Color(float x, float y)>;

Sdf circle(float cx, float cy, float r);
Sdf ellipse(float cx, float cy, float rx, float ry);
/// Rectangle centred at (cx, cy) with half sizes hw, hh and corner radius r.
Sdf roundRect(float cx, float cy, float hw, float hh, float r);
/// Closed polygon (points in order, either winding).
Sdf polygon(std::vector<float> xy);
/// Star of n points, outer radius r1, inner radius r2, first point at angle rot (degrees, 0 = up).
Sdf star(float cx, float cy, float r1, float r2, int n, float rot = 0);
/// Capsule: segment from (x1, y1) to (x2, y2) widened by radius r.
Sdf segment(float x1, float y1, float x2, float y2, float r);
Sdf unite(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf b);
/// The shape grown outwards by d pixels (negative d shrinks it).
Sdf grow(Sdf a, float d);

Paint solid(Color c);
/// Vertical gradient from colour top at y0 to colour bottom at y1.
Paint vgradient(Color top, Color bottom, float y0, float y1);
/// Radial gradient from inner at the centre to outer at radius r.
Paint radial(Color inner, Color outer, float cx, float cy, float r);

/// Fills a shape (within the box x0..x1, y0..y1) with a paint, anti-aliased over one pixel.
void fillShape(Image& img, const Sdf& shape, const Paint& paint, float x0, float y0, float x1,
               float y1);
/// Fills a shape over the whole image.
void fillShape(Image& img, const Sdf& shape, const Paint& paint);
/// The house style: dark outline of the given width, gradient body, soft top highlight.
void cartoon(Image& img, const Sdf& shape, Color top, Color bottom, float outline,
             Color outlineColor = rgb(0x3a2410));

/// Writes an image as an 8-bit RGBA PNG without time stamps (same pixels, same bytes).
bool writePng(const Image& img, const std::string& path);
/// Encodes an image as PNG into memory.
std::vector<uint8_t> encodePng(const Image& img);
/// Reads an RGBA PNG (any PNG is converted to RGBA); empty image on failure.
Image readPng(const std::string& path);

}  // namespace assetgen
