// What a PNG may make the loader allocate: a chunk's declared length is checked against the
// bytes the file holds before anything is allocated for it, so a small file never costs more
// than the pixel buffer its checked header allows plus a small multiple of its own size. Every
// texture (sheets, font pages, particle textures, embedded ones) goes through this path.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "trellis/base/ref.h"
#include "trellis/formats/particle_config.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/render/image.h"
#include "trellis/render/texture.h"

namespace trellis {
namespace {

using Bytes = std::vector<uint8_t>;

void putBigEndian(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends a chunk whose length field says declared (normally data.size()) and whose CRC is right
// for the data given.
void putChunk(Bytes& out, const char* type, const Bytes& data, uint32_t declared) {
    putBigEndian(out, declared);
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out,
                 static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// The signature and header of a 1 x 1 RGBA picture of 8 bits a channel.
Bytes onePixelStart() {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBigEndian(header, 1);
    putBigEndian(header, 1);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(png, "IHDR", header, 13);
    return png;
}

// A 1 x 1 RGBA picture's signature and header, then a text chunk declaring textLength bytes
// of which the file holds only what fits in 268 bytes in all.
Bytes pngWithHugeTextChunk(uint32_t textLength) {
    Bytes png = onePixelStart();
    Bytes text(268 - png.size() - 12, 'x');
    putChunk(png, "tEXt", text, textLength);
    return png;
}

// How much the peak resident memory of a child process grows while it runs f, in KiB.
long peakGrowthKiB(const std::function<void()>& f) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        f();
        ::getrusage(RUSAGE_SELF, &after);
        long growth = after.ru_maxrss - before.ru_maxrss;
        ssize_t written = ::write(pipeFds[1], &growth, sizeof growth);
        ::_exit(written == sizeof growth ? 0 : 1);
    }
    ::close(pipeFds[1]);
    long growth = -1;
    if (::read(pipeFds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

TEST(PngBounds, AChunkDeclaringMoreThanTheFileHoldsIsRefusedBeforeAnyAllocation) {
    const Bytes png = pngWithHugeTextChunk(0x71000000u);  // 1.9 GB
    ASSERT_EQ(png.size(), 268u);
    struct Case {
        const char* what;
        std::function<bool()> decodes;
    };
    const Case cases[] = {
        {"texture",
         [&] { return Texture::createFromPngData(png.data(), png.size(), "huge") != nullptr; }},
        {"image",
         [&] { return Image::createFromPngData(png.data(), png.size(), "huge") != nullptr; }},
        {"emitter's embedded texture",
         [&] {
             ParticleConfig config;
             config.maxParticles = 1;
             config.embeddedImage = ParticleEmbeddedImage::Png;
             config.texturePng = png;
             ParticleSystem* system = ParticleSystem::createWithConfig(config);
             return system && system->texture() != ParticleSystem::defaultTexture();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoreleasePool pool;
        pomaria::testing::LogCapture log;
        EXPECT_FALSE(c.decodes());
        EXPECT_TRUE(log.has("declares 1895825408 bytes"));
        // Well below the 1.9 GB the chunk asks for; a few MiB of slack for the process itself.
        const long growth = peakGrowthKiB([&] { c.decodes(); });
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 16 * 1024) << "KiB more at the peak";
    }
}

TEST(PngBounds, ChunksThatFitAreDecodedAndTextChunksAreIgnored) {
    // The same picture with a text chunk that fits: the pixels come through unchanged.
    Bytes png = onePixelStart();
    const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    putChunk(png, "tEXt", text, static_cast<uint32_t>(text.size()));
    const uint8_t row[5] = {0, 10, 20, 30, 255};  // filter 0, then R G B A
    Bytes packed(64);
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, row, sizeof row), Z_OK);
    packed.resize(packedSize);
    putChunk(png, "IDAT", packed, static_cast<uint32_t>(packed.size()));
    putChunk(png, "IEND", {}, 0);

    AutoreleasePool pool;
    Image* image = Image::createFromPngData(png.data(), png.size(), "small");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->data().size(), 4u);
    EXPECT_EQ(image->data()[0], 10);
    EXPECT_EQ(image->data()[1], 20);
    EXPECT_EQ(image->data()[2], 30);
    EXPECT_EQ(image->data()[3], 255);

    // Cut inside the picture's data: refused with the chunk named.
    pomaria::testing::LogCapture log;
    Bytes cut(png.begin(), png.end() - 20);
    EXPECT_EQ(Image::createFromPngData(cut.data(), cut.size(), "cut"), nullptr);
    EXPECT_TRUE(log.has("IDAT"));
}

}  // namespace
}  // namespace trellis
