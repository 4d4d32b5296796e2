/*
 * Software drawing on 8-bit RGBA pictures with straight alpha, plus PNG writing and reading.
 * Shapes are functions giving a signed distance, negative inside and positive outside, and can be
 * combined before they are drawn; paints are functions giving a colour for a point. fillShape
 * samples both at pixel centres and turns the distance into soft-edged coverage. Its pixels, like
 * those of the picture-drawing methods, go through Image::blend, which does the clipping and the
 * alpha arithmetic. Rows run downwards, so a smaller y is higher up.
 */
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Clamps before rounding, so colours outside 0 to 1 cannot wrap round in the byte. 0.5 becomes
// 127.5 and rounds to 128.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

}  // namespace

// Red sits in the highest of the three bytes: 0x2a1a10 gives 42, 26 and 16, each divided by 255.
// Bits above those are ignored, as alpha comes separately.
Color rgb(uint32_t hex, float alpha) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f,
            static_cast<float>((hex >> 8) & 0xff) / 255.0f, static_cast<float>(hex & 0xff) / 255.0f,
            alpha};
}

// Alpha is mixed along with the colour. t is not clamped here, so callers keep it between 0 and 1.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A positive amount moves towards white, a negative one towards black: -0.25 leaves three quarters
// of each channel. The target carries the colour's own alpha, so mixing leaves it unchanged.
Color shade(Color c, float amount) {
    Color target = amount > 0 ? Color{1, 1, 1, c.a} : Color{0, 0, 0, c.a};
    return mix(c, target, std::fabs(amount));
}

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0) {}

// Puts a colour over the stored pixel. Pixels outside the picture are dropped, so callers may draw
// across the edges.
void Image::blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float sa = clamp01(c.a * coverage);
    if (sa <= 0) return;
    uint8_t* p = at(x, y);
    float da = static_cast<float>(p[3]) / 255.0f;
    float oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    // The weighted sum is divided by the resulting alpha because pixels store colour not
    // multiplied by alpha. White at 0.5 on an empty pixel stays white with alpha 0.5; black at 0.5
    // over that gives alpha 0.75 and a grey of 0.25 / 0.75, about 0.33.
    auto channel = [&](float s, uint8_t d) {
        return (s * sa + static_cast<float>(d) / 255.0f * da * (1 - sa)) / oa;
    };
    p[0] = toByte(channel(c.r, p[0]));
    p[1] = toByte(channel(c.g, p[1]));
    p[2] = toByte(channel(c.b, p[2]));
    p[3] = toByte(oa);
}

void Image::draw(const Image& src, int x, int y, float opacity) {
    for (int sy = 0; sy < src.height(); ++sy) {
        for (int sx = 0; sx < src.width(); ++sx) {
            const uint8_t* s = src.at(sx, sy);
            if (s[3] == 0) continue;
            Color c{s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f};
            blend(x + sx, y + sy, c, opacity);
        }
    }
}

// Works backwards from the target: each pixel in the turned picture's bounding box is rotated and
// scaled back into the source and sampled there, which leaves no holes when enlarging. The point
// (cx, cy) is where the source's centre lands.
void Image::drawScaled(const Image& src, float cx, float cy, float s, float opacity,
                       float degrees) {
    if (src.empty() || s <= 0) return;
    const float turn = degrees * 3.14159265f / 180, c = std::cos(turn), sn = std::sin(turn);
    float w = src.width() * s;
    float h = src.height() * s;
    // The turned picture's bounding box (rows run down, so clockwise is the usual sense).
    const float bw = w * std::fabs(c) + h * std::fabs(sn),
                bh = w * std::fabs(sn) + h * std::fabs(c);
    int x0 = static_cast<int>(std::floor(cx - bw / 2));
    int y0 = static_cast<int>(std::floor(cy - bh / 2));
    int x1 = static_cast<int>(std::ceil(cx + bw / 2));
    int y1 = static_cast<int>(std::ceil(cy + bh / 2));
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
            // Pixel centres lie at half coordinates, hence the 0.5 added here and taken off again
            // in source space. For a source 10 wide at scale 2 with cx 10 and no turn, target
            // column 0 gives dx -9.5 and u -0.25.
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float u = (dx * c + dy * sn + w / 2) / s - 0.5f;
            float v = (-dx * sn + dy * c + h / 2) / s - 0.5f;
            int iu = static_cast<int>(std::floor(u));
            int iv = static_cast<int>(std::floor(v));
            float fu = u - iu, fv = v - iv;
            float acc[4] = {0, 0, 0, 0};
            // Blends the four nearest source pixels; bit 0 of k picks the column and bit 1 the
            // row. Neighbours outside the source add nothing, so the border fades: at u -0.25
            // column 0 counts with only 0.75.
            for (int k = 0; k < 4; ++k) {
                int px = iu + (k & 1), py = iv + (k >> 1);
                if (px < 0 || py < 0 || px >= src.width() || py >= src.height()) continue;
                float wgt = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
                const uint8_t* p = src.at(px, py);
                // Colours are summed weighted by alpha, so the hidden colour of transparent pixels
                // does not tint the edges. The sums are divided by the total alpha again before
                // blending.
                float a = p[3] / 255.0f * wgt;
                acc[0] += p[0] / 255.0f * a;
                acc[1] += p[1] / 255.0f * a;
                acc[2] += p[2] / 255.0f * a;
                acc[3] += a;
            }
            if (acc[3] <= 0) continue;
            blend(x, y, {acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3]}, opacity);
        }
    }
}

// Overwrites every pixel, alpha included, instead of blending; a transparent colour therefore
// clears the picture.
void Image::fill(Color c) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint8_t* p = at(x, y);
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(c.a);
        }
    }
}

// Finds the smallest rectangle around all pixels whose alpha is not zero, however faint. The size
// counts both end pixels: columns 3 to 7 give a width of 5.
void Image::opaqueBounds(int& x, int& y, int& w, int& h) const {
    int minX = width_, minY = height_, maxX = -1, maxY = -1;
    for (int py = 0; py < height_; ++py) {
        for (int px = 0; px < width_; ++px) {
            if (at(px, py)[3] == 0) continue;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    // maxX is still at its starting value, so no pixel was visible; the result is an all-zero
    // rectangle.
    if (maxX < 0) {
        x = y = w = h = 0;
        return;
    }
    x = minX;
    y = minY;
    w = maxX - minX + 1;
    h = maxY - minY + 1;
}

// The result always has the size asked for. Parts of the rectangle outside the source stay
// transparent, so this can also add a margin.
Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            int sx = x + px, sy = y + py;
            if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
            std::copy_n(at(sx, sy), 4, out.at(px, py));
        }
    }
    return out;
}

// At (10, 12) a circle around (10, 10) with radius 5 gives -3, meaning 3 pixels inside the edge.
Sdf circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// The distance is an estimate, exact along the axes: with radii 20 and 10, a point 30 to the right
// of the centre has a length of 1.5 and gives 0.5 * 20 = 10.
Sdf ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        float nx = (x - cx) / rx, ny = (y - cy) / ry;
        float len = std::hypot(nx, ny);
        // Scale the normalised distance by the radius along the point's direction.
        float dirR = len > 0 ? std::hypot(nx * rx, ny * ry) / len : std::min(rx, ry);
        return (len - 1) * dirR;
    };
}

// hw and hh are half the width and height. The radius is capped by both, so half sizes 10 and 4
// with radius 6 use 4 and give a pill shape.
Sdf roundRect(float cx, float cy, float hw, float hh, float r) {
    r = std::min({r, hw, hh});
    return [=](float x, float y) {
        // Measures against the rectangle shrunk by r, then subtracts r to round it. Past a corner
        // both parts are positive and hypot applies; inside, the larger negative part does.
        float qx = std::fabs(x - cx) - hw + r;
        float qy = std::fabs(y - cy) - hh + r;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

// Takes x and y in turn for each corner and closes the outline itself, since j starts at the last
// corner. An empty list yields a huge distance, so nothing is drawn.
Sdf polygon(std::vector<float> xy) {
    return [pts = std::move(xy)](float x, float y) {
        size_t n = pts.size() / 2;
        float best = 1e30f;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float ax = pts[2 * j], ay = pts[2 * j + 1], bx = pts[2 * i], by = pts[2 * i + 1];
            float ex = bx - ax, ey = by - ay;
            float wx = x - ax, wy = y - ay;
            float len2 = ex * ex + ey * ey;
            // The nearest point is held between the edge's two ends. Repeated corners make an edge
            // of zero length, which is measured as a point.
            float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
            best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
            // Each edge crossed by a ray to the right flips the state. As one end is tested with >
            // and the other without, a shared corner counts once, and a level edge is skipped
            // before by - ay could divide by zero.
            if ((ay > y) != (by > y) && x < (bx - ax) * (y - ay) / (by - ay) + ax) inside = !inside;
        }
        return inside ? -best : best;
    };
}

// Places 2n corners in turn on the radii r1 and r2; n = 5 gives ten corners 36 degrees apart. With
// rot 0 the first one points straight up, and larger angles turn clockwise.
Sdf star(float cx, float cy, float r1, float r2, int n, float rot) {
    std::vector<float> pts;
    for (int i = 0; i < 2 * n; ++i) {
        float ang = (rot + 180.0f * i / n) * 3.14159265f / 180.0f;
        float r = (i % 2 == 0) ? r1 : r2;
        pts.push_back(cx + r * std::sin(ang));
        pts.push_back(cy - r * std::cos(ang));
    }
    return polygon(std::move(pts));
}

// A line of half thickness r with round ends; if both ends coincide it becomes a circle.
Sdf segment(float x1, float y1, float x2, float y2, float r) {
    return [=](float x, float y) {
        float ex = x2 - x1, ey = y2 - y1;
        float len2 = ex * ex + ey * ey;
        float t = len2 > 0 ? std::clamp(((x - x1) * ex + (y - y1) * ey) / len2, 0.0f, 1.0f) : 0;
        return std::hypot(x - x1 - ex * t, y - y1 - ey * t) - r;
    };
}

Sdf unite(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
// Negating b swaps its inside and outside, so what remains is the part of a that lies outside b.
Sdf subtract(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
// Moves the edge outwards by d, or inwards when d is negative: a circle of radius 5 grown by 2
// acts as one of radius 7.
Sdf grow(Sdf a, float d) {
    return [=](float x, float y) { return a(x, y) - d; };
}

Paint solid(Color c) {
    return [=](float, float) { return c; };
}

// The colour holds steady beyond both ends. If y1 is not below y0 on the picture, the top colour
// is used throughout, which also avoids dividing by zero.
Paint vgradient(Color top, Color bottom, float y0, float y1) {
    return [=](float, float y) {
        float t = y1 > y0 ? clamp01((y - y0) / (y1 - y0)) : 0.0f;
        return mix(top, bottom, t);
    };
}

Paint radial(Color inner, Color outer, float cx, float cy, float r) {
    return [=](float x, float y) {
        return mix(inner, outer, clamp01(std::hypot(x - cx, y - cy) / r));
    };
}

// The box only limits which pixels are tested, so it must enclose the shape or the shape is cut
// off. It is widened by a pixel for the soft edge and clipped to the picture.
void fillShape(Image& img, const Sdf& shape, const Paint& paint, float x0, float y0, float x1,
               float y1) {
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(img.width(), static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(img.height(), static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Spreads the edge over one pixel: a distance of 0 gives half coverage, -0.5 or less
            // gives full and 0.5 or more none.
            float cov = clamp01(0.5f - shape(px, py));
            if (cov <= 0) continue;
            img.blend(x, y, paint(px, py), cov);
        }
    }
}

void fillShape(Image& img, const Sdf& shape, const Paint& paint) {
    fillShape(img, shape, paint, 0, 0, static_cast<float>(img.width()),
              static_cast<float>(img.height()));
}

// Draws three layers whose order matters: the grown shape in the outline colour, the body over it
// so that only a ring stays visible, and the highlight on top.
void cartoon(Image& img, const Sdf& shape, Color top, Color bottom, float outline,
             Color outlineColor) {
    // Vertical extent of the body, for the gradient and the highlight.
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    // Tests every second pixel in both directions, which is enough for a gradient and a box. A
    // shape that holds none of the tested centres draws nothing.
    for (int y = 0; y < img.height(); y += 2) {
        for (int x = 0; x < img.width(); x += 2) {
            if (shape(x + 0.5f, y + 0.5f) < 0) {
                minY = std::min(minY, static_cast<float>(y));
                maxY = std::max(maxY, static_cast<float>(y));
                minX = std::min(minX, static_cast<float>(x));
                maxX = std::max(maxX, static_cast<float>(x));
            }
        }
    }
    if (maxY < minY) return;
    // The margin makes room for the outline, its soft edge and a row or column the coarse scan
    // stepped over.
    float m = outline + 3;
    float bx0 = minX - m, by0 = minY - m, bx1 = maxX + m + 2, by1 = maxY + m + 2;
    if (outline > 0) fillShape(img, grow(shape, outline), solid(outlineColor), bx0, by0, bx1, by1);
    fillShape(img, shape, vgradient(top, bottom, minY, maxY), bx0, by0, bx1, by1);
    // A soft glossy highlight across the upper part of the body.
    float h = maxY - minY, w = maxX - minX;
    // Shrinking the body by at least 2 pixels keeps the highlight off the rim. On a body 100 high
    // the ellipse runs from 2 to 42 below the top.
    Sdf gloss = intersect(grow(shape, -std::max(2.0f, outline)),
                          ellipse((minX + maxX) / 2, minY + h * 0.22f, w * 0.42f, h * 0.2f));
    fillShape(img, gloss, solid(rgb(0xffffff, 0.32f)), bx0, by0, bx1, by1);
}

// Encodes into memory and returns an empty vector on failure.
std::vector<uint8_t> encodePng(const Image& img) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return out;
    }
    // libpng reports errors by jumping back here, so a failure in any call below lands in this
    // branch; the partly filled output is thrown away.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t len) {
            // The io pointer is the output vector registered with this callback; libpng calls it
            // with one chunk after another.
            auto* buf = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            buf->insert(buf->end(), data, data + len);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width()),
                 static_cast<png_uint_32>(img.height()), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < img.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(img.at(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encoding comes before the file is opened, so a failed encode leaves an existing file as it was.
bool writePng(const Image& img, const std::string& path) {
    std::vector<uint8_t> bytes = encodePng(img);
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so the file is closed even after a short write, and its result counts
    // because buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}

// Returns an empty picture when the file cannot be opened or decoded.
Image readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set between reading the header and the pixels, this makes libpng convert whatever the file
    // holds to 8-bit RGBA, four bytes a pixel as Image stores them.
    image.format = PNG_FORMAT_RGBA;
    Image out(static_cast<int>(image.width), static_cast<int>(image.height));
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    for (int y = 0; y < out.height(); ++y) {
        std::copy_n(&buf[static_cast<size_t>(y) * out.width() * 4], out.width() * 4, out.at(0, y));
    }
    return out;
}

}  // namespace assetgen
