/*
 * Checks how particle emitter settings are read from property lists: numbers, blend factors, the
 * texture file name and a picture that may be embedded as base64. Sample files are compared with a
 * table, while small documents are put together from XML fragments and parsed by configFrom(). A
 * dictionary with a maxParticles key gives a config even when single values are bad, and the log
 * tells of the trouble. Tests therefore clear the captured log before a case and count its lines.
 * The last test exercises inflateBytes() alone, on data from compress().
 */
#include "trellis/formats/particle_config.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "trellis/base/log.h"
#include "trellis/services/base64.h"
#include "trellis/services/plist.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;

class ParticleConfigTest : public ::testing::Test {
protected:
    // Wraps body in a plist document and parses it. Text that is no valid plist fails the running
    // test with the parser's own message, but the call still goes on to parseParticleConfig().
    std::optional<ParticleConfig> configFrom(const std::string& body) {
        std::string error;
        PlistValue root =
            parsePlist("<plist version=\"1.0\"><dict>" + body + "</dict></plist>", &error);
        EXPECT_FALSE(root.isNull()) << error;
        return parseParticleConfig(root, "fx/test.plist");
    }

    pomaria::testing::LogCapture log_;
};

fs::path particleDir() {
    return fs::path(POMARIA_SAMPLES_DIR) / "particle";
}

// gzip (windowBits 31) or zlib (15) compression of bytes.
std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int windowBits) {
    // Zeroing the stream leaves the allocator hooks null, which makes zlib use its own.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The whole input goes through a single deflate() call, so the buffer must hold the complete
    // result. deflateBound() gives that limit and needs the stream initialised first.
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The smallest thing that looks like a PNG to the loader: the signature and an IHDR start.
std::vector<uint8_t> pngLike() {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                              'I',  'H', 'D', 'R', 0,    0,    0,    4,    0, 0, 0, 4};
    // Twenty-four bytes are listed above; filler brings the total to 64, so the round trips have a
    // body to compare beyond the header.
    b.resize(64, 7);
    return b;
}

// valueXml goes in as it stands, so callers pass a complete element such as the result of real()
// or str(). Nothing here or in str() escapes XML characters.
std::string key(const char* k, const std::string& valueXml) {
    return std::string("<key>") + k + "</key>" + valueXml;
}
// std::to_string() writes fixed notation with six decimals, so 1e12 becomes 1000000000000.000000,
// and very small values would come out as zero.
std::string real(double v) {
    return "<real>" + std::to_string(v) + "</real>";
}
std::string str(const std::string& s) {
    return "<string>" + s + "</string>";
}

// One sample file and what loading it must give. blendSource and blendDestination are the factors
// as numbers, while blend is the mode that blendFunc() derives from the pair.
struct SampleCase {
    const char* file;
    EmitterMode mode;
    int maxParticles;
    float duration;
    float life;
    // Where life is above zero this is maxParticles divided by life, such as 150 / 0.5 = 300. The
    // sample with a life of 0 still expects 142.5, half of its 285 particles, so its divisor is
    // not the life alone.
    float emissionRate;
    int blendSource, blendDestination;
    BlendFunc blend;
    const char* texture;
    ParticleEmbeddedImage embedded;
    size_t logLines;
    const char* logFragment;  // in the one log line, when there is one
};

// Expected values were read off the files with another property-list reader.
const SampleCase kSamples[] = {
    {"gravity_embedded_gzip_png.plist", EmitterMode::Gravity, 934, -1, 4, 934 / 4.f, 770, 1,
     BlendFunc::Additive, "Galaxy.png", ParticleEmbeddedImage::Png, 0, nullptr},
    {"gravity_empty_embedded.plist", EmitterMode::Gravity, 150, 0.01f, 0.5f, 300, 771, 771,
     BlendFunc::Normal, "puffRing.png", ParticleEmbeddedImage::None, 0, nullptr},
    {"legacy_no_emitter_type.plist", EmitterMode::Gravity, 250, -1, 2, 125, 770, 1,
     BlendFunc::Additive, "PurpleFlame.png", ParticleEmbeddedImage::Unsupported, 1, "TIFF"},
    {"radius_corrupt_embedded.plist", EmitterMode::Radius, 285, -1, 0, 142.5f, 770, 1,
     BlendFunc::Additive, "phoenixLeftWing.png", ParticleEmbeddedImage::Corrupt, 1,
     "embedded texture"},
    {"radius_embedded_gzip_tiff.plist", EmitterMode::Radius, 1000, -1, 2, 500, 770, 771,
     BlendFunc::Normal, "PeasTexture.png", ParticleEmbeddedImage::Unsupported, 1, "TIFF"},
    {"radius_no_texture.plist", EmitterMode::Radius, 175, 0.1f, 0.5f, 350, 1, 1,
     BlendFunc::Additive, "", ParticleEmbeddedImage::None, 0, nullptr},
};

TEST_F(ParticleConfigTest, EverySampleLoads) {
    if (!fs::is_directory(particleDir())) GTEST_SKIP() << "sample folder absent: " << particleDir();
    for (const auto& c : kSamples) {
        SCOPED_TRACE(c.file);
        log_.lines.clear();
        const std::string path = (particleDir() / c.file).string();
        auto config = loadParticleConfigFile(path);
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->mode, c.mode);
        EXPECT_EQ(config->maxParticles, c.maxParticles);
        EXPECT_FLOAT_EQ(config->duration, c.duration);
        EXPECT_FLOAT_EQ(config->life, c.life);
        EXPECT_FLOAT_EQ(config->emissionRate, c.emissionRate);
        EXPECT_EQ(config->blendSource, c.blendSource);
        EXPECT_EQ(config->blendDestination, c.blendDestination);
        EXPECT_EQ(config->blendFunc(), c.blend);
        EXPECT_EQ(config->textureFileName, c.texture);
        EXPECT_EQ(config->embeddedImage, c.embedded);
        // Picture bytes are present exactly when the form is Png, so bytes left behind by a
        // rejected picture fail here too.
        EXPECT_EQ(config->texturePng.empty(), c.embedded != ParticleEmbeddedImage::Png);
        // ASSERT, because lines[0] is read next and must exist when a fragment is expected.
        ASSERT_EQ(log_.lines.size(), c.logLines);
        if (c.logFragment) {
            EXPECT_NE(log_.lines[0].find(c.logFragment), std::string::npos) << log_.lines[0];
            EXPECT_NE(log_.lines[0].find(c.texture), std::string::npos)
                << log_.lines[0];  // the fallback
        }
        // The sample without a texture name is passed over here; SampleValuesInDetail expects an
        // empty path for it.
        if (*c.texture) {
            EXPECT_EQ(particleTexturePath(*config, path), (particleDir() / c.texture).string());
        }
    }
}

TEST_F(ParticleConfigTest, SampleValuesInDetail) {
    if (!fs::is_directory(particleDir())) GTEST_SKIP() << "sample folder absent: " << particleDir();
    auto galaxy =
        loadParticleConfigFile((particleDir() / "gravity_embedded_gzip_png.plist").string());
    ASSERT_TRUE(galaxy);
    EXPECT_FLOAT_EQ(galaxy->angle, 90);
    EXPECT_FLOAT_EQ(galaxy->angleVariance, 360);
    EXPECT_FLOAT_EQ(galaxy->lifeVariance, 1);
    EXPECT_FLOAT_EQ(galaxy->startColor.r, 0.12f);
    EXPECT_FLOAT_EQ(galaxy->startColor.g, 0.25f);
    EXPECT_FLOAT_EQ(galaxy->startColor.b, 0.76f);
    EXPECT_FLOAT_EQ(galaxy->startColor.a, 1);
    EXPECT_EQ(galaxy->endColor, (ParticleColor{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(galaxy->startSize, 37);
    EXPECT_FLOAT_EQ(galaxy->startSizeVariance, 10);
    EXPECT_FLOAT_EQ(galaxy->endSize, 37);
    EXPECT_FLOAT_EQ(galaxy->sourcePosition.x, 169.91f);
    EXPECT_FLOAT_EQ(galaxy->gravityMode.speed, 59.21f);
    EXPECT_FLOAT_EQ(galaxy->gravityMode.speedVariance, 10);
    EXPECT_FLOAT_EQ(galaxy->gravityMode.radialAcceleration, -20);
    EXPECT_FLOAT_EQ(galaxy->gravityMode.tangentialAcceleration, 50);
    EXPECT_FLOAT_EQ(galaxy->gravityMode.tangentialAccelVariance, 50);
    // This emitter is in Gravity mode, yet its radius settings are read as well. The Radius sample
    // further down has its gravity speed checked in the same way, so neither block may depend on
    // the mode.
    EXPECT_FLOAT_EQ(galaxy->radiusMode.maxRadius, 276.21f);
    EXPECT_FLOAT_EQ(galaxy->radiusMode.rotatePerSecond, 35.53f);
    // The embedded picture: a 32 × 32 PNG, 870 bytes once inflated.
    ASSERT_EQ(galaxy->texturePng.size(), 870u);
    // In a PNG the type of the first chunk sits at bytes 12 to 15, followed by width and height in
    // four bytes each, highest first. Bytes 19 and 23 are thus the low bytes of the two sizes. The
    // ASSERT on the size keeps these reads in range.
    EXPECT_EQ(std::string(galaxy->texturePng.begin() + 12, galaxy->texturePng.begin() + 16),
              "IHDR");
    EXPECT_EQ(galaxy->texturePng[19], 32);
    EXPECT_EQ(galaxy->texturePng[23], 32);

    auto ring = loadParticleConfigFile((particleDir() / "gravity_empty_embedded.plist").string());
    ASSERT_TRUE(ring);
    EXPECT_FLOAT_EQ(ring->positionVariance.x, 10);
    EXPECT_FLOAT_EQ(ring->endSizeVariance, 18.39726066589355f);
    EXPECT_FLOAT_EQ(ring->radiusMode.minRadius, 300);  // written as an integer
    EXPECT_FLOAT_EQ(ring->endColor.a, 0.1f);

    auto magic = loadParticleConfigFile((particleDir() / "radius_no_texture.plist").string());
    ASSERT_TRUE(magic);
    EXPECT_FLOAT_EQ(magic->radiusMode.minRadius, 115.6624603271484f);
    EXPECT_FLOAT_EQ(magic->radiusMode.rotatePerSecondVariance, 225.973876953125f);
    EXPECT_FLOAT_EQ(magic->gravityMode.speed, 225);
    EXPECT_EQ(particleTexturePath(*magic, "fx/magic.plist"), "");
}

TEST_F(ParticleConfigTest, EmbeddedImageForms) {
    const std::vector<uint8_t> png = pngLike();
    // Corrupt covers values that cannot be unpacked, such as bad base64 or a broken stream;
    // Unsupported covers data that is readable but no PNG. Both cost one log line, while a blank
    // value counts as no picture and costs none.
    struct Case {
        const char* name;
        std::string value;  // the XML of textureImageData
        ParticleEmbeddedImage expected;
        size_t logLines;
    } cases[] = {
        {"gzip of a PNG", str(encodeBase64(compress(png, 31))), ParticleEmbeddedImage::Png, 0},
        {"zlib of a PNG", str(encodeBase64(compress(png, 15))), ParticleEmbeddedImage::Png, 0},
        {"plain PNG", str(encodeBase64(png)), ParticleEmbeddedImage::Png, 0},
        {"base64 over lines", str(encodeBase64(png).insert(20, "\n\t").insert(50, " \r\n")),
         ParticleEmbeddedImage::Png, 0},
        {"a <data> element", "<data>" + encodeBase64(compress(png, 31)) + "</data>",
         ParticleEmbeddedImage::Png, 0},
        {"blank", str("  \n "), ParticleEmbeddedImage::None, 0},
        {"cut gzip", str(encodeBase64([&] {
             // Half of the stream still has the gzip header, so the value looks compressed and
             // fails only because the data ends early.
             auto z = compress(png, 31);
             z.resize(z.size() / 2);
             return z;
         }())),
         ParticleEmbeddedImage::Corrupt, 1},
        {"not base64", str("@@@@"), ParticleEmbeddedImage::Corrupt, 1},
        {"a number", "<integer>3</integer>", ParticleEmbeddedImage::Corrupt, 1},
        {"gzip of text", str(encodeBase64(compress({'h', 'e', 'l', 'l', 'o'}, 31))),
         ParticleEmbeddedImage::Unsupported, 1},
        {"TIFF", str(encodeBase64(std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0})),
         ParticleEmbeddedImage::Unsupported, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.lines.clear();
        // maxParticles makes the dictionary an emitter. The file name is there to show that a bad
        // picture leaves the fallback texture in place.
        auto config =
            configFrom(key("maxParticles", "<integer>10</integer>") +
                       key("textureFileName", str("fire.png")) + key("textureImageData", c.value));
        ASSERT_TRUE(config);
        EXPECT_EQ(config->embeddedImage, c.expected);
        if (c.expected == ParticleEmbeddedImage::Png) {
            // png is the unpacked original, so gzip, zlib and plain forms must all lead to the
            // same bytes.
            EXPECT_EQ(config->texturePng, png);
        } else {
            EXPECT_TRUE(config->texturePng.empty());
        }
        EXPECT_EQ(config->textureFileName, "fire.png");
        EXPECT_EQ(log_.lines.size(), c.logLines);
    }
}

TEST_F(ParticleConfigTest, OddValuesAreSettledSafely) {
    // Not an emitter at all.
    EXPECT_FALSE(configFrom(key("angle", real(3))));
    // A dictionary without maxParticles is refused with one line. It is counted before the next
    // two calls, which may log as well.
    EXPECT_EQ(log_.lines.size(), 1u);
    EXPECT_FALSE(parseParticleConfig(PlistValue(PlistValue::Array{}), "x"));
    EXPECT_FALSE(loadParticleConfigFile("/nonexistent/fx.plist"));

    // Counts out of range are clamped: 1e12 becomes kMaxParticles and -5 becomes 0. A count
    // written as text still works, so "12" with a lifespan of 2 gives a rate of 12 / 2 = 6. A life
    // of zero without variance gives a rate of 0 instead of a division by zero.
    struct Case {
        const char* name;
        std::string body;
        int maxParticles;
        EmitterMode mode;
        float emissionRate;
        size_t logLines;
    } cases[] = {
        {"bare minimum", key("maxParticles", "<integer>10</integer>"), 10, EmitterMode::Gravity, 0,
         0},
        {"huge count", key("maxParticles", real(1e12)), kMaxParticles, EmitterMode::Gravity, 0, 1},
        {"negative count", key("maxParticles", "<integer>-5</integer>"), 0, EmitterMode::Gravity, 0,
         1},
        {"count as text", key("maxParticles", str("12")) + key("particleLifespan", real(2)), 12,
         EmitterMode::Gravity, 6, 0},
        {"unknown emitter type", key("maxParticles", real(4)) + key("emitterType", real(2)), 4,
         EmitterMode::Gravity, 0, 1},
        {"zero life, no variance", key("maxParticles", real(4)) + key("particleLifespan", real(0)),
         4, EmitterMode::Gravity, 0, 0},
        {"angle not a number",
         key("maxParticles", real(4)) + key("angle", str("up")) +
             key("emitterType", "<integer>1</integer>"),
         4, EmitterMode::Radius, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.lines.clear();
        auto config = configFrom(c.body);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->maxParticles, c.maxParticles);
        EXPECT_EQ(config->mode, c.mode);
        EXPECT_FLOAT_EQ(config->emissionRate, c.emissionRate);
        // Holds for the cases without an angle and for the text "up", which falls back to the same
        // 0.
        EXPECT_EQ(config->angle, 0.f);
        EXPECT_EQ(config->duration, -1.f);  // absent: for ever
        EXPECT_EQ(log_.lines.size(), c.logLines);
    }
}

// Each key of a real emitter replaced in turn by values of the wrong kind: the file still
// loads and keeps its limits, and nothing crashes.
TEST_F(ParticleConfigTest, WrongKindsOfValueInRealEmitters) {
    if (!fs::is_directory(particleDir())) GTEST_SKIP() << "sample folder absent: " << particleDir();
    // 1e30 fits a float but not an int, so a particle count has to be limited before it is
    // converted.
    const PlistValue wrong[] = {PlistValue(int64_t{-7}),
                                PlistValue(1e30),
                                PlistValue("not a number"),
                                PlistValue(""),
                                PlistValue(PlistValue::Array{}),
                                PlistValue(PlistDict()),
                                PlistValue(PlistValue::Data{1, 2, 3})};
    for (const char* file : {"gravity_embedded_gzip_png.plist", "radius_no_texture.plist"}) {
        SCOPED_TRACE(file);
        const PlistValue original = loadPlistFile((particleDir() / file).string());
        ASSERT_TRUE(original.isDict());
        for (const PlistEntry& field : *original.dict()) {
            for (const PlistValue& w : wrong) {
                // A new copy for each round, so only one field is wrong at a time.
                PlistValue damaged = original;
                damaged.dict()->set(field.key, w);
                auto config = parseParticleConfig(damaged, file);
                // This includes the rounds that damage maxParticles itself: an unusable value is
                // brought within the limits, unlike a missing key, which refuses the whole
                // dictionary.
                ASSERT_TRUE(config) << field.key;
                EXPECT_GE(config->maxParticles, 0);
                EXPECT_LE(config->maxParticles, kMaxParticles);
                // The rate comes from a division, so a damaged lifespan must not let infinity, NaN
                // or a negative rate through.
                EXPECT_TRUE(std::isfinite(config->emissionRate)) << field.key;
                EXPECT_GE(config->emissionRate, 0.f) << field.key;
            }
        }
    }
}

TEST_F(ParticleConfigTest, BlendFactorsMapToTheRenderersModes) {
    struct Case {
        int source, destination;
        BlendFunc expected;
    } cases[] = {
        {770, 771, BlendFunc::Normal}, {770, 1, BlendFunc::Additive},
        {1, 1, BlendFunc::Additive},   {1, 771, BlendFunc::Premultiplied},
        {771, 771, BlendFunc::Normal}, {0, 0, BlendFunc::Normal},
    };
    for (const auto& c : cases) {
        // The factors are set by hand, so the mapping is tested without the parser. It has an
        // answer for pairs such as 771/771 and 0/0 too, namely Normal.
        ParticleConfig config;
        config.blendSource = c.source;
        config.blendDestination = c.destination;
        EXPECT_EQ(config.blendFunc(), c.expected) << c.source << "/" << c.destination;
    }
    // Factors that are no GL factor fall back to alpha blending, with a line each.
    for (const char* bad : {"<real>1e30</real>", "<real>770.5</real>", "<integer>-1</integer>"}) {
        log_.lines.clear();
        auto config = configFrom(key("maxParticles", real(1)) + key("blendFuncSource", bad) +
                                 key("blendFuncDestination", "<integer>1</integer>"));
        ASSERT_TRUE(config) << bad;
        // Only the bad source is replaced, by 770; the destination keeps the 1 that was written.
        // The table above maps that pair to Additive.
        EXPECT_EQ(config->blendSource, 770) << bad;
        EXPECT_EQ(config->blendDestination, 1) << bad;
        EXPECT_EQ(log_.lines.size(), 1u) << bad;
    }
    // Without blend factors: alpha blending, or additive under the early "blendAdditive".
    auto plain = configFrom(key("maxParticles", real(1)));
    auto additive = configFrom(key("maxParticles", real(1)) + key("blendAdditive", "<true/>"));
    ASSERT_TRUE(plain && additive);
    EXPECT_EQ(plain->blendFunc(), BlendFunc::Normal);
    EXPECT_EQ(additive->blendFunc(), BlendFunc::Additive);
}

TEST(InflateTest, RoundTripsAndRefusesDamage) {
    std::vector<uint8_t> data(100000);
    // The values run 0, 7, 14 and so on and repeat after 251 bytes, so the data shrinks well while
    // a lost or misplaced piece shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 251);
    std::vector<uint8_t> out;
    for (int bits : {15, 31}) {
        const auto z = compress(data, bits);
        ASSERT_TRUE(inflateBytes(z, out)) << bits;
        EXPECT_EQ(out, data);
        auto cut = z;
        // Nine bytes are more than the 8-byte gzip trailer or the 4-byte zlib checksum, so the cut
        // reaches the compressed data itself in both formats.
        cut.resize(cut.size() - 9);
        EXPECT_FALSE(inflateBytes(cut, out)) << bits;
        // out still held the full data of the call before, so a failure has to empty it.
        EXPECT_TRUE(out.empty());
        // The limit applies to the unpacked size: the input is intact, but its 100000 bytes are
        // one more than allowed.
        EXPECT_FALSE(inflateBytes(z, out, data.size() - 1)) << "over the size limit";
    }
    // Starts with the two bytes that mark gzip, so the refusal has to come from the invalid header
    // behind them.
    EXPECT_FALSE(inflateBytes({0x1F, 0x8B, 0xFF, 0xFF, 0xFF}, out));
    EXPECT_FALSE(inflateBytes({}, out));
}

}  // namespace
}  // namespace trellis
