// Textures loaded from PNG are decoded row by row straight into their storage; every colour
// type, bit depth and colour chunk must give the very texels that decoding the whole picture to
// RGBA8888 and converting it gives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render_test_util.h"
#include "support/log_capture.h"
#include "trellis/render/image.h"
#include "trellis/render/texture.h"

namespace trellis {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// One picture to encode: samples are drawn from a fixed sequence, so every case is the same
// from run to run.
struct Case {
    const char* name;
    int colorType;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth;
    bool interlaced = false;
    bool trns = false;   // a transparent key, or palette alphas
    uint32_t gamma = 0;  // a gAMA chunk of this value (units of 1e-5) when not 0
    bool srgb = false;   // an sRGB chunk
    bool sbit = false;   // an sBIT chunk of 5 bits a channel
};

int channels(int colorType) {
    switch (colorType) {
        case 0:
        case 3:
            return 1;
        case 4:
            return 2;
        case 2:
            return 3;
        default:
            return 4;
    }
}

// Encodes a width x height picture of the case: unfiltered rows (Adam7 passes when
// interlaced), samples from a linear congruential sequence.
Bytes encode(const Case& c, int width, int height) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int n = channels(c.colorType);
    const uint32_t maxSample = c.colorType == 3 ? 15u : (1u << c.bitDepth) - 1;
    std::vector<uint32_t> samples(static_cast<size_t>(width) * height * n);
    for (auto& s : samples) s = next() % (maxSample + 1);

    auto rowBytes = [&](int pixels) {
        return (static_cast<size_t>(pixels) * n * c.bitDepth + 7) / 8;
    };
    Bytes raw;
    auto putRow = [&](int y, int x0, int dx) {
        raw.push_back(0);  // filter: none
        Bytes row(rowBytes((width - x0 + dx - 1) / dx), 0);
        size_t bit = 0;
        for (int x = x0; x < width; x += dx) {
            for (int k = 0; k < n; ++k, bit += c.bitDepth) {
                const uint32_t v = samples[(static_cast<size_t>(y) * width + x) * n + k];
                if (c.bitDepth == 16) {
                    row[bit / 8] = static_cast<uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<uint8_t>(v);
                } else {
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - c.bitDepth - bit % 8));
                }
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    };
    if (c.interlaced) {
        static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            if (kX0[p] >= width) continue;  // an empty pass has no rows at all
            for (int y = kY0[p]; y < height; y += kDy[p]) putRow(y, kX0[p], kDx[p]);
        }
    } else {
        for (int y = 0; y < height; ++y) putRow(y, 0, 1);
    }

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(),
                  {static_cast<uint8_t>(c.bitDepth), static_cast<uint8_t>(c.colorType), 0, 0,
                   static_cast<uint8_t>(c.interlaced ? 1 : 0)});
    putChunk(png, "IHDR", header);
    if (c.gamma) {
        Bytes g;
        put32(g, c.gamma);
        putChunk(png, "gAMA", g);
    }
    if (c.srgb) putChunk(png, "sRGB", {0});
    if (c.sbit) putChunk(png, "sBIT", Bytes(c.colorType == 3 ? 3 : n, 5));
    if (c.colorType == 3) {
        Bytes palette;
        for (int i = 0; i < 16 * 3; ++i) palette.push_back(static_cast<uint8_t>(next()));
        putChunk(png, "PLTE", palette);
        if (c.trns) putChunk(png, "tRNS", {0, 40, 128, 255, 7, 200});
    } else if (c.trns) {
        // The key is the first pixel's colour, so that some pixels match it.
        Bytes key;
        for (int k = 0; k < (c.colorType == 2 ? 3 : 1); ++k) {
            key.push_back(static_cast<uint8_t>(samples[k] >> 8));
            key.push_back(static_cast<uint8_t>(samples[k]));
        }
        putChunk(png, "tRNS", key);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    packed.resize(size);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

const Case kCases[] = {
    {"rgba8", 6, 8},
    {"rgb8", 2, 8},
    {"rgb8_key", 2, 8, false, true},
    {"grey8", 0, 8},
    {"grey1", 0, 1},
    {"grey2", 0, 2},
    {"grey4_key", 0, 4, false, true},
    {"grey_alpha8", 4, 8},
    {"palette8_alphas", 3, 8, false, true},
    {"palette4", 3, 4},
    {"palette1_alphas", 3, 1, false, true},
    {"rgba8_gamma_srgb", 6, 8, false, false, 45455},
    {"rgb8_srgb_chunk", 2, 8, false, false, 0, true},
    {"rgba16", 6, 16},
    {"grey_alpha16", 4, 16},
    {"rgba8_interlaced", 6, 8, true},
    {"palette2_interlaced", 3, 2, true, true},
    {"rgb8_gamma_linear", 2, 8, false, false, 100000},
    {"rgb8_gamma_linear_and_srgb", 2, 8, false, false, 100000, true},
    {"rgba8_five_bits", 6, 8, false, false, 0, false, true},  // sBIT changes no pixel
};

class PngRowsTest : public testing::RenderTest {
protected:
    void TearDown() override { Texture::setDefaultPixelFormat(PixelFormat::RGBA8888); }
};

// In both storage formats, a texture decoded from the file has the texels and opacity of one
// made from the whole decoded picture.
TEST_F(PngRowsTest, RowsGiveTheTexelsOfTheWholePicture) {
    constexpr int kWidth = 13, kHeight = 11;  // odd sizes: part bytes, every dither phase
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes png = encode(c, kWidth, kHeight);
        Image* whole = Image::createFromPngData(png.data(), png.size(), c.name);
        ASSERT_NE(whole, nullptr);
        ASSERT_EQ(whole->width(), kWidth);
        for (PixelFormat format : {PixelFormat::RGBA4444, PixelFormat::RGBA8888}) {
            Texture::setDefaultPixelFormat(format);
            Texture* expected = Texture::createFromImage(whole);
            Texture* rows = Texture::createFromPngData(png.data(), png.size(), c.name);
            ASSERT_NE(expected, nullptr);
            ASSERT_NE(rows, nullptr);
            EXPECT_EQ(rows->width(), kWidth);
            EXPECT_EQ(rows->height(), kHeight);
            EXPECT_EQ(rows->pixelFormat(), format);
            EXPECT_EQ(rows->isOpaque(), expected->isOpaque());
            EXPECT_EQ(rows->pixels4444(), expected->pixels4444());
            EXPECT_EQ(rows->pixels8888(), expected->pixels8888());
        }
    }
}

// The cases above really differ in what they decode to: a key or palette alphas make pixels
// transparent, a linear gamma brightens, and the sequence gives more than one colour.
TEST_F(PngRowsTest, TheCasesDecodeToDifferentPictures) {
    auto decoded = [](const Case& c) {
        const Bytes png = encode(c, 13, 11);
        Image* image = Image::createFromPngData(png.data(), png.size(), c.name);
        EXPECT_NE(image, nullptr);
        return image ? image->data() : std::vector<uint8_t>{};
    };
    const Case plain{"rgb8", 2, 8}, keyed{"rgb8_key", 2, 8, false, true};
    const Case linear{"rgb8_gamma_linear", 2, 8, false, false, 100000};
    const auto a = decoded(plain), b = decoded(keyed), g = decoded(linear);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
    EXPECT_NE(a, g);
    EXPECT_EQ(b[3], 0);  // the first pixel is the key
    EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 4),
              std::vector<uint8_t>(a.begin() + 4, a.begin() + 8));
}

// A file whose image data stops part-way gives no texture, a log line, and leaves the count of
// live texture bytes where it was (the part-filled storage is freed).
TEST_F(PngRowsTest, DataEndingPartWayFreesThePartTexture) {
    Texture::setDefaultPixelFormat(PixelFormat::RGBA4444);
    const Bytes png = encode(kCases[0], 64, 64);
    // Keep the signature, the header and the first half of the image data's chunk.
    Bytes cut(png.begin(), png.begin() + 33);
    const size_t idat = 33;
    const uint32_t length = uint32_t{png[idat]} << 24 | uint32_t{png[idat + 1]} << 16 |
                            uint32_t{png[idat + 2]} << 8 | png[idat + 3];
    Bytes data(png.begin() + idat + 8, png.begin() + idat + 8 + length / 2);
    putChunk(cut, "IDAT", data);
    putChunk(cut, "IEND", {});
    const size_t before = Texture::liveBytes();
    testing::LogCapture log;
    EXPECT_EQ(Texture::createFromPngData(cut.data(), cut.size(), "cut.png"), nullptr);
    EXPECT_EQ(Texture::liveBytes(), before);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cut.png"), std::string::npos);
}

}  // namespace
}  // namespace trellis
