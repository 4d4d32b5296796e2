#include "trellis/render/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "render_test_util.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/image.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::distinctColor;
using testing::makeRgba;

class TextureTest : public testing::RenderTest {
protected:
    // A scratch folder of this test and this process, so that the two runs of the suite (best
    // and baseline row loops) can go at once.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pomaria-texture-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        Texture::setDefaultPixelFormat(PixelFormat::RGBA8888);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Writes a PNG of the given picture with alpha and returns its bytes.
    std::vector<char> writePng(const std::string& file, int w, int h,
                               const std::function<Color4B(int, int)>& colorAt) {
        auto rgba = makeRgba(w, h, colorAt);
        Image* image = Image::createFromRgba(rgba.data(), w, h);
        EXPECT_TRUE(image && image->savePng(file, true));
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void writeBytes(const std::string& file, const std::vector<char>& bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir_;
};

Color4B translucent(int x, int y) {
    return {static_cast<uint8_t>(x * 60), static_cast<uint8_t>(y * 80), 200,
            static_cast<uint8_t>(x == 0 ? 255 : 60 * x)};
}

// c * a / 255 rounded: how an RGBA8888 texture keeps a straight channel.
uint8_t premultiplied(int c, int a) {
    return static_cast<uint8_t>((c * a + 127) / 255);
}

// RGBA8888 keeps each pixel premultiplied by its alpha.
TEST_F(TextureTest, Rgba8888KeepsPremultipliedPixels) {
    struct Case {
        Color4B in;
        Color4B want;
    };
    const Case cases[] = {
        {{0x37, 0x80, 0xff, 0xff}, {0x37, 0x80, 0xff, 0xff}},
        {{0xff, 0xff, 0xff, 0x00}, {0, 0, 0, 0}},
        {{0xff, 0x80, 0x40, 0x80},
         {0x80, premultiplied(0x80, 0x80), premultiplied(0x40, 0x80), 0x80}},
        {{0xff, 0xff, 0xff, 0x0f}, {0x0f, 0x0f, 0x0f, 0x0f}},
    };
    for (const Case& c : cases) {
        Texture* t = Texture::createFromRgba(&c.in.r, 1, 1, PixelFormat::RGBA8888);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pixel(0, 0), c.want) << describe(c.in) << " -> " << describe(t->pixel(0, 0));
    }
}

// The straight 4-bit channels of a 4444 texel, widened by 17 (alpha 0 keeps no colour).
Color4B straight4444(const Texture* t, int x, int y) {
    const uint16_t p = t->pixels4444()[static_cast<size_t>(y) * t->width() + x];
    return {static_cast<uint8_t>((p >> 12) * 17), static_cast<uint8_t>((p >> 8 & 15) * 17),
            static_cast<uint8_t>((p >> 4 & 15) * 17), static_cast<uint8_t>((p & 15) * 17)};
}

// RGBA4444 dithers each straight channel to 4 bits: every texel is one of the two levels
// around its value, a flat 4 x 4 block averages to the value, and 0, 255 and the exact levels
// stay exact; sampling premultiplies the widened channels.
TEST_F(TextureTest, Rgba4444DithersToTheNearestLevels) {
    for (int v = 0; v < 256; ++v) {
        const Color4B in{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                         static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v)};
        auto rgba = makeRgba(4, 4, [&](int, int) { return in; });
        Texture* t = Texture::createFromRgba(rgba.data(), 4, 4, PixelFormat::RGBA4444);
        ASSERT_NE(t, nullptr);
        double sum[4] = {};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const Color4B q = straight4444(t, x, y);
                const uint8_t got[4] = {q.r, q.g, q.b, q.a}, want[4] = {in.r, in.g, in.b, in.a};
                for (int c = 0; c < 4; ++c) {
                    EXPECT_LT(std::abs(got[c] - want[c]), 17) << v << " channel " << c;
                    if (want[c] % 17 == 0) {
                        EXPECT_EQ(got[c], want[c]) << v << " channel " << c;
                    }
                    sum[c] += got[c];
                }
                const Color4B sampled = t->pixel(x, y);
                EXPECT_EQ(sampled.a, q.a);
                EXPECT_EQ(sampled.r, premultiplied(q.r, q.a));
            }
        }
        const uint8_t want[4] = {in.r, in.g, in.b, in.a};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(sum[c] / 16, want[c], 1.0) << v << " channel " << c;
    }
}

// RGBA4444 textures take 16 bits a pixel; the default format applies to new textures only.
TEST_F(TextureTest, DefaultPixelFormatAndMemory) {
    auto rgba = makeRgba(6, 5, distinctColor);
    EXPECT_EQ(Texture::defaultPixelFormat(), PixelFormat::RGBA8888);
    Texture* before = Texture::createFromRgba(rgba.data(), 6, 5);
    Texture::setDefaultPixelFormat(PixelFormat::RGBA4444);
    EXPECT_EQ(Texture::defaultPixelFormat(), PixelFormat::RGBA4444);
    Texture* after = Texture::createFromRgba(rgba.data(), 6, 5);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->pixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(before->memoryBytes(), 6u * 5 * 4);
    EXPECT_EQ(after->pixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(after->memoryBytes(), 6u * 5 * 2);
    EXPECT_EQ(after->pixels4444().size(), 30u);
    EXPECT_TRUE(after->pixels8888().empty());
    EXPECT_EQ(after->width(), 6);
    EXPECT_EQ(after->height(), 5);
    EXPECT_TRUE(after->isOpaque());
}

TEST_F(TextureTest, OpacityIsDetected) {
    auto opaque = makeRgba(3, 3, distinctColor);
    auto soft = makeRgba(3, 3, translucent);
    EXPECT_TRUE(Texture::createFromRgba(opaque.data(), 3, 3)->isOpaque());
    EXPECT_FALSE(Texture::createFromRgba(soft.data(), 3, 3)->isOpaque());
    // Stored as 4444, opaque stays opaque; an alpha just below (0xf0) dithers to 15/15 at some
    // texels only, so the texture is not opaque.
    EXPECT_TRUE(Texture::createFromRgba(opaque.data(), 3, 3, PixelFormat::RGBA4444)->isOpaque());
    auto almost = makeRgba(4, 4, [](int, int) { return Color4B{1, 2, 3, 0xf0}; });
    EXPECT_FALSE(Texture::createFromRgba(almost.data(), 4, 4, PixelFormat::RGBA4444)->isOpaque());
    EXPECT_FALSE(Texture::createFromRgba(almost.data(), 4, 4, PixelFormat::RGBA8888)->isOpaque());
}

TEST_F(TextureTest, BadRawInputIsRejectedWithALogLine) {
    testing::LogCapture log;
    uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(Texture::createFromRgba(nullptr, 2, 2), nullptr);
    EXPECT_EQ(Texture::createFromRgba(pixel, 0, 1), nullptr);
    EXPECT_EQ(Texture::createFromRgba(pixel, 1, -3), nullptr);
    EXPECT_EQ(Texture::createFromRgba(pixel, Image::kMaxSide + 1, 1), nullptr);
    EXPECT_EQ(Image::createFromRgba(nullptr, 1, 1), nullptr);
    EXPECT_EQ(Texture::createFromImage(nullptr), nullptr);
    EXPECT_EQ(log.lines.size(), 6u);
}

// A PNG written with alpha loads back with the same straight pixels (image) and the same
// premultiplied pixels (texture); without alpha every pixel comes back opaque.
TEST_F(TextureTest, PngRoundTrip) {
    writePng(path("soft.png"), 4, 3, translucent);
    Image* image = Image::createFromPng(path("soft.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 4);
    EXPECT_EQ(image->height(), 3);
    EXPECT_EQ(image->data(), makeRgba(4, 3, translucent));
    EXPECT_TRUE(image->hasTransparency());

    Texture* tex = Texture::createFromPng(path("soft.png"));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->path(), path("soft.png"));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            Color4B s = translucent(x, y);
            Color4B want{premultiplied(s.r, s.a), premultiplied(s.g, s.a), premultiplied(s.b, s.a),
                         s.a};
            EXPECT_EQ(tex->pixel(x, y), want) << x << "," << y;
        }
    }

    ASSERT_TRUE(image->savePng(path("flat.png"), false));
    Image* flat = Image::createFromPng(path("flat.png"));
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->hasTransparency());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(flat->data()[i * 4 + 0], image->data()[i * 4 + 0]);
        EXPECT_EQ(flat->data()[i * 4 + 2], image->data()[i * 4 + 2]);
    }
}

TEST_F(TextureTest, PngFromMemory) {
    auto bytes = writePng(path("mem.png"), 5, 2, distinctColor);
    Texture* tex = Texture::createFromPngData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size(), "mem.png");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->pixel(4, 1), distinctColor(4, 1));
    Image* image = Image::createFromPngData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), "mem.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->data(), makeRgba(5, 2, distinctColor));
}

// Missing, truncated, corrupted and foreign files give null and one clear log line naming
// the file; nothing crashes (the sanitizer build watches the reads).
TEST_F(TextureTest, BrokenPngFilesGiveNullAndALogLine) {
    auto good = writePng(path("good.png"), 16, 16, translucent);
    ASSERT_GT(good.size(), 60u);

    std::vector<std::pair<std::string, std::vector<char>>> broken;
    broken.push_back({"truncated_half.png", {good.begin(), good.begin() + good.size() / 2}});
    broken.push_back({"truncated_header.png", {good.begin(), good.begin() + 20}});
    broken.push_back({"signature_only.png", {good.begin(), good.begin() + 8}});
    broken.push_back({"empty.png", {}});
    broken.push_back({"text.png", std::vector<char>(200, 'x')});
    auto corrupt = good;
    for (size_t i = 41; i < corrupt.size() - 12; i += 3)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    broken.push_back({"corrupt_data.png", corrupt});
    auto badSize = good;
    badSize[16] = '\x7f';  // width 0x7f000010: far beyond any sane picture
    broken.push_back({"huge_width.png", badSize});

    for (auto& [name, bytes] : broken) {
        writeBytes(path(name.c_str()), bytes);
        testing::LogCapture log;
        EXPECT_EQ(Texture::createFromPng(path(name.c_str())), nullptr) << name;
        EXPECT_EQ(Image::createFromPng(path(name.c_str())), nullptr) << name;
        EXPECT_EQ(Texture::createFromPngData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size(), name),
                  nullptr)
            << name;
        ASSERT_EQ(log.lines.size(), 3u) << name;
        for (const std::string& line : log.lines)
            EXPECT_NE(line.find(name), std::string::npos) << line;
    }
    testing::LogCapture log;
    EXPECT_EQ(Texture::createFromPng(path("missing.png")), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("missing.png"), std::string::npos);
}

// CRC-32 of PNG chunks (ISO 3309 polynomial, reflected), for headers patched in tests.
uint32_t pngCrc(const char* data, size_t size) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        c ^= static_cast<uint8_t>(data[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A well-formed header one pixel past the largest side is refused before any decoding, even
// though libpng itself would accept it.
TEST_F(TextureTest, PngOnePixelPastTheLargestSideIsRefused) {
    const auto good = writePng(path("good.png"), 16, 16, translucent);
    ASSERT_GT(good.size(), 33u);
    const struct {
        const char* name;
        uint32_t width, height;
    } cases[] = {{"wide.png", Image::kMaxSide + 1, 16}, {"tall.png", 16, Image::kMaxSide + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        // IHDR: length at 8, type at 12, width and height (big-endian) at 16 and 20, CRC at 29.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (24 - 8 * k));
        };
        put32(16, c.width);
        put32(20, c.height);
        put32(29, pngCrc(bytes.data() + 12, 17));
        writeBytes(path(c.name), bytes);
        testing::LogCapture log;
        EXPECT_EQ(Image::createFromPng(path(c.name)), nullptr);
        EXPECT_EQ(Texture::createFromPngData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size(), c.name),
                  nullptr);
        ASSERT_EQ(log.lines.size(), 2u);
        const std::string size =
            "unsupported size " + std::to_string(c.width) + " x " + std::to_string(c.height);
        for (const std::string& line : log.lines)
            EXPECT_NE(line.find(size), std::string::npos) << line;
    }
}

TEST_F(TextureTest, SavingToAnUnwritablePathFails) {
    testing::LogCapture log;
    auto rgba = makeRgba(2, 2, distinctColor);
    Image* image = Image::createFromRgba(rgba.data(), 2, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->savePng(path("no/such/folder/x.png"), true));
    FrameBuffer frame(2, 2);
    EXPECT_FALSE(frame.savePng(path("no/such/folder/y.png")));
    FrameBuffer none(0, 0);
    EXPECT_FALSE(none.savePng(path("empty.png")));
    EXPECT_EQ(log.lines.size(), 3u);
}

// The cache loads a path once and holds one reference to its texture until told otherwise.
TEST_F(TextureTest, CacheLoadsOnceAndReleases) {
    writePng(path("a.png"), 2, 2, distinctColor);
    writePng(path("b.png"), 3, 3, translucent);
    TextureCache cache;
    Texture* a = cache.addImage(path("a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.addImage(path("a.png")), a);
    EXPECT_EQ(cache.textureForPath(path("a.png")), a);
    EXPECT_EQ(cache.textureForPath(path("b.png")), nullptr);  // never loads
    Texture* b = cache.addImage(path("b.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cache.size(), 2u);
    pool_.drain();
    EXPECT_EQ(a->referenceCount(), 1u);  // the cache's own

    RefPtr<Texture> held(b);
    cache.removeUnused();  // a is only in the cache; b is also held
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.textureForPath(path("b.png")), b);
    EXPECT_EQ(b->referenceCount(), 2u);
    cache.remove(b);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(b->referenceCount(), 1u);

    testing::LogCapture log;
    EXPECT_EQ(cache.addImage(path("missing.png")), nullptr);
    EXPECT_EQ(cache.addImage(""), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(log.lines.size(), 2u);

    EXPECT_NE(cache.addImage(path("a.png")), nullptr);
    cache.removeForPath(path("a.png"));
    EXPECT_EQ(cache.size(), 0u);
    cache.addImage(path("a.png"));
    cache.purge();
    EXPECT_EQ(cache.size(), 0u);
}

// The cache counts the bytes of the textures it holds, now and at most, through every way a
// texture leaves it; live textures are counted whether cached or not.
TEST_F(TextureTest, CacheAndLiveTexturesCountTheirBytes) {
    writePng(path("a.png"), 4, 2, distinctColor);
    writePng(path("b.png"), 3, 3, translucent);
    Texture::setDefaultPixelFormat(PixelFormat::RGBA4444);
    const size_t liveBefore = Texture::liveBytes();
    TextureCache cache;
    EXPECT_EQ(cache.bytes(), 0u);
    Texture* a = cache.addImage(path("a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->memoryBytes(), 4u * 2 * 2);  // 2 bytes a texel in 4444
    cache.addImage(path("a.png"));            // already held: not counted twice
    EXPECT_EQ(cache.bytes(), 16u);
    ASSERT_NE(cache.addImage(path("b.png")), nullptr);
    EXPECT_EQ(cache.bytes(), 16u + 18u);
    EXPECT_EQ(Texture::liveBytes(), liveBefore + 34u);
    EXPECT_GE(Texture::peakLiveBytes(), Texture::liveBytes());
    pool_.drain();

    cache.remove(a);
    EXPECT_EQ(cache.bytes(), 18u);
    cache.removeForPath(path("b.png"));
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(Texture::liveBytes(), liveBefore);  // the cache held the last references
    cache.addImage(path("a.png"));
    pool_.drain();
    cache.removeUnused();
    EXPECT_EQ(cache.bytes(), 0u);
    cache.addImage(path("b.png"));
    cache.purge();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.peakBytes(), 34u);
    pool_.drain();
    EXPECT_EQ(Texture::liveBytes(), liveBefore);
}

// Frame buffers count their pixel bytes through copies, moves, resizes and their end.
TEST_F(TextureTest, FrameBuffersCountTheirBytes) {
    const size_t before = FrameBuffer::liveBytes();
    {
        FrameBuffer a(3, 2);
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 24u);
        FrameBuffer b = a;
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 48u);
        b.resize(5, 5);
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 24u + 100u);
        FrameBuffer c = std::move(b);  // the pixels change hands, not the count
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 124u);
        a = c;
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 200u);
        a = FrameBuffer(-1, 4);
        EXPECT_EQ(FrameBuffer::liveBytes(), before + 100u);
        EXPECT_GE(FrameBuffer::peakLiveBytes(), before + 200u);  // c beside a's copy of it
    }
    EXPECT_EQ(FrameBuffer::liveBytes(), before);
}

// readPixels gives the bottom row first, so flipping its rows gives the stored (upright) frame;
// savePng writes the frame as shown, top row first.
TEST_F(TextureTest, FrameBufferReadAndSave) {
    FrameBuffer frame(3, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            Color4B c = distinctColor(x, y);
            std::memcpy(frame.data() + (y * 3 + x) * 4, &c, 4);
        }
    }
    std::vector<uint8_t> read = frame.readPixels();
    ASSERT_EQ(read.size(), 3u * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = read.data() + ((3 - y) * 3 + x) * 4;
            EXPECT_EQ((Color4B{p[0], p[1], p[2], p[3]}), distinctColor(x, y)) << x << "," << y;
        }
    }
    ASSERT_TRUE(frame.savePng(path("frame.png")));
    Image* saved = Image::createFromPng(path("frame.png"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->data(), makeRgba(3, 4, distinctColor));
    // A screenshot keeps no alpha channel: the header's colour type (byte 25) is 2, RGB.
    std::ifstream file(path("frame.png"), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(bytes[25], 2);

    frame.resize(2, 1);
    EXPECT_EQ(frame.width(), 2);
    EXPECT_EQ(frame.pixel(1, 0), (Color4B{}));
    EXPECT_EQ(frame.pixel(5, 0), (Color4B{}));
    frame.resize(-1, 3);
    EXPECT_EQ(frame.width(), 0);
    EXPECT_TRUE(frame.readPixels().empty());
}

}  // namespace
}  // namespace trellis
