/*
 * Turns a particle emitter property list into a ParticleConfig and finds the path of its texture.
 * The file loader reads the list and hands it to the parser, which takes every number through one
 * reader that logs a bad value and puts a default in its place. An embedded picture is decoded
 * from base64 or raw data, inflated if compressed, and kept only when it is a PNG. A root that is
 * no dictionary or lacks "maxParticles" is rejected; other faults in the values leave a usable
 * config.
 */
#include "trellis/formats/particle_config.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "trellis/base/log.h"
#include "trellis/services/base64.h"
#include "trellis/services/plist.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";
constexpr int kGlOne = 1;
constexpr int kGlSrcAlpha = 0x302;
constexpr int kGlOneMinusSrcAlpha = 0x303;

// Numbers come as <integer>, <real> or numeric strings; anything else (or a non-finite
// value) reads as the fallback with a log line naming the key.
class ConfigReader {
public:
    ConfigReader(const PlistValue& root, std::string_view label) : root_(root), label_(label) {}

    // An absent key gives the fallback silently; a present but unusable one is logged as well.
    float number(const char* key, float fallback = 0.f) const {
        const PlistValue& v = root_[key];
        if (v.isNull()) return fallback;
        // NaN as the fallback marks a value that cannot be converted: it fails the negated range
        // test below, as infinities and doubles too large for a float do.
        const double d = v.asFloat(std::nan(""));
        if (v.isArray() || v.isDict() || !(std::fabs(d) <= std::numeric_limits<float>::max())) {
            logErrorf(kTag, "particle file %.*s: \"%s\" is not a number; using %g",
                      static_cast<int>(label_.size()), label_.data(), key,
                      static_cast<double>(fallback));
            return fallback;
        }
        return static_cast<float>(d);
    }

    // The prefix "startColor" reads startColorRed, startColorGreen, startColorBlue and
    // startColorAlpha. A missing channel is 0, alpha included.
    ParticleColor color(const char* prefix) const {
        const std::string p(prefix);
        return {number((p + "Red").c_str()), number((p + "Green").c_str()),
                number((p + "Blue").c_str()), number((p + "Alpha").c_str())};
    }

    Vec2 vec(const char* xKey, const char* yKey) const { return {number(xKey), number(yKey)}; }

    // A GL blend factor: a whole number in 0..0xFFFF (GL's factors are all below 0x8005).
    int blendFactor(const char* key, int fallback) const {
        // The fallback travels through float and back without loss, since whole numbers up to
        // 65535 are exact in a float. A value such as 770.5 fails the floor test and is logged.
        const float f = number(key, static_cast<float>(fallback));
        if (f >= 0.f && f <= 65535.f && f == std::floor(f)) return static_cast<int>(f);
        logErrorf(kTag, "particle file %.*s: \"%s\" %g is not a blend factor; using %d",
                  static_cast<int>(label_.size()), label_.data(), key, static_cast<double>(f),
                  fallback);
        return fallback;
    }

    bool has(const char* key) const { return !root_[key].isNull(); }

private:
    // Borrowed, like the label: both must outlive the reader.
    const PlistValue& root_;
    std::string_view label_;
};

// Gzip has a fixed two-byte mark. A zlib header has 8 (deflate) in the low four bits of its first
// byte, and its two bytes read as one big-endian number divide by 31: 0x78 0x9C is 30876, or 31 *
// 996. The first bytes of PNG and TIFF end in other low bits, so a plain picture is not taken for
// compressed data.
bool isGzipOrZlib(const std::vector<uint8_t>& b) {
    if (b.size() < 2) return false;
    if (b[0] == 0x1F && b[1] == 0x8B) return true;
    return (b[0] & 0x0F) == 8 && ((b[0] << 8) | b[1]) % 31 == 0;
}

bool isPng(const std::vector<uint8_t>& b) {
    static constexpr uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::equal(kSig, kSig + 8, b.begin());
}

// "II" marks little-endian and "MM" big-endian files, so the number 42 that follows has its bytes
// in either order.
bool isTiff(const std::vector<uint8_t>& b) {
    return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

// Decodes "textureImageData" into config.texturePng, or says why not.
void readEmbeddedImage(const PlistValue& value, std::string_view label, ParticleConfig& config) {
    // The message names config.textureFileName as the replacement, so that field must be filled in
    // before this function runs.
    auto report = [&](ParticleEmbeddedImage kind, const char* why) {
        config.embeddedImage = kind;
        logErrorf(kTag, "particle file %.*s: embedded texture %s; using \"%s\" instead",
                  static_cast<int>(label.size()), label.data(), why,
                  config.textureFileName.c_str());
    };
    std::vector<uint8_t> bytes;
    if (const PlistValue::Data* data = value.data()) {
        bytes = *data;
    } else if (const std::string* text = value.string()) {
        if (text->find_first_not_of(" \t\r\n") == std::string::npos) return;  // none embedded
        if (!decodeBase64(*text, bytes)) {
            return report(ParticleEmbeddedImage::Corrupt, "is not valid base64");
        }
    } else {
        return report(ParticleEmbeddedImage::Corrupt, "is neither text nor data");
    }
    // Empty data counts as no embedded picture, just like blank text, and is not reported.
    if (bytes.empty()) return;
    // Only one layer of compression is removed; the result then has to pass the same signature
    // tests as uncompressed bytes.
    if (isGzipOrZlib(bytes)) {
        std::vector<uint8_t> inflated;
        if (!inflateBytes(bytes, inflated)) {
            return report(ParticleEmbeddedImage::Corrupt, "has a damaged compressed stream");
        }
        bytes = std::move(inflated);
    }
    if (isPng(bytes)) {
        config.embeddedImage = ParticleEmbeddedImage::Png;
        config.texturePng = std::move(bytes);
    } else if (isTiff(bytes)) {
        report(ParticleEmbeddedImage::Unsupported, "is a TIFF image, which is not supported");
    } else {
        report(ParticleEmbeddedImage::Unsupported, "is not a PNG image");
    }
}

// Chosen so that about maxParticles are alive at once: 100 particles living 2 seconds need 50 per
// second. With life 0 and variance 0.5 the rate is 100 / 0.5 = 200. If the sum is not positive
// either, the rate is 0.
float emissionRateFor(int maxParticles, float life, float lifeVariance) {
    if (life > 0.f) return static_cast<float>(maxParticles) / life;
    // A mean life of 0 would divide by zero; the particles that do live last up to the
    // variance, so spread the emission over that.
    if (life + lifeVariance > 0.f) return static_cast<float>(maxParticles) / (life + lifeVariance);
    return 0.f;
}

}  // namespace

// The destination is tested first, so a destination of one is additive whatever the source is.
// Pairs that match neither test fall back to normal blending.
BlendFunc ParticleConfig::blendFunc() const {
    if (blendDestination == kGlOne) return BlendFunc::Additive;
    if (blendSource == kGlOne && blendDestination == kGlOneMinusSrcAlpha) {
        return BlendFunc::Premultiplied;
    }
    return BlendFunc::Normal;
}

// Succeeds only when the stream reaches its proper end; on failure out is empty, never a partial
// result. Since out is cleared before in is read, the two must be different vectors.
bool inflateBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t maxBytes) {
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;  // +32: gzip or zlib header
    // zlib's input pointer is not const by default, but inflate only reads through it.
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    uint8_t chunk[16384];
    // Each round gets the whole chunk as fresh output space, so what inflate left unused tells how
    // much it produced. Z_STREAM_END ends the loop only after the last piece has been appended.
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t produced = sizeof chunk - zs.avail_out;
        // Tested before appending, so out never grows past maxBytes however far a small input
        // expands.
        if (out.size() + produced > maxBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            rc = Z_BUF_ERROR;  // the input ended before the stream did
            break;
        }
    }
    // Every way out of the loop passes here, which frees the state that inflateInit2 allocated.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

// Only the presence of "maxParticles" is required. If it is there but not a number, the reader
// logs it and the emitter gets 0 particles.
std::optional<ParticleConfig> parseParticleConfig(const PlistValue& root, std::string_view path) {
    const std::string_view label = path.empty() ? std::string_view("(memory)") : path;
    if (!root.isDict() || root["maxParticles"].isNull()) {
        logErrorf(kTag, "particle file %.*s: not an emitter dictionary (no \"maxParticles\")",
                  static_cast<int>(label.size()), label.data());
        return std::nullopt;
    }
    const ConfigReader r(root, label);
    ParticleConfig c;

    const float type = r.number("emitterType", 0.f);
    c.mode = type == 1.f ? EmitterMode::Radius : EmitterMode::Gravity;
    if (type != 0.f && type != 1.f) {
        logErrorf(kTag, "particle file %.*s: emitterType %g is neither 0 nor 1; using gravity",
                  static_cast<int>(label.size()), label.data(), static_cast<double>(type));
    }
    const float maxParticles = r.number("maxParticles");
    if (maxParticles < 0.f || maxParticles > static_cast<float>(kMaxParticles)) {
        logErrorf(kTag, "particle file %.*s: maxParticles %g is outside 0 to %d",
                  static_cast<int>(label.size()), label.data(), static_cast<double>(maxParticles),
                  kMaxParticles);
    }
    // Clamping has to come before the cast, because converting a float outside int's range is
    // undefined. The cast drops any fraction.
    c.maxParticles =
        static_cast<int>(std::clamp(maxParticles, 0.f, static_cast<float>(kMaxParticles)));
    c.duration = r.number("duration", -1.f);
    c.angle = r.number("angle");
    c.angleVariance = r.number("angleVariance");
    c.life = r.number("particleLifespan");
    c.lifeVariance = r.number("particleLifespanVariance");
    // Uses the clamped count and the life values just read, so it must come after them.
    c.emissionRate = emissionRateFor(c.maxParticles, c.life, c.lifeVariance);

    c.startColor = r.color("startColor");
    c.startColorVariance = r.color("startColorVariance");
    c.endColor = r.color("finishColor");
    c.endColorVariance = r.color("finishColorVariance");
    c.startSize = r.number("startParticleSize");
    c.startSizeVariance = r.number("startParticleSizeVariance");
    c.endSize = r.number("finishParticleSize");
    c.endSizeVariance = r.number("finishParticleSizeVariance");
    c.startSpin = r.number("rotationStart");
    c.startSpinVariance = r.number("rotationStartVariance");
    c.endSpin = r.number("rotationEnd");
    c.endSpinVariance = r.number("rotationEndVariance");
    c.sourcePosition = r.vec("sourcePositionx", "sourcePositiony");
    c.positionVariance = r.vec("sourcePositionVariancex", "sourcePositionVariancey");

    // Both the gravity and the radius settings are read whichever mode was chosen; absent keys
    // simply give zeros.
    ParticleGravityMode& g = c.gravityMode;
    g.gravity = r.vec("gravityx", "gravityy");
    g.speed = r.number("speed");
    g.speedVariance = r.number("speedVariance");
    g.radialAcceleration = r.number("radialAcceleration");
    g.radialAccelVariance = r.number("radialAccelVariance");
    g.tangentialAcceleration = r.number("tangentialAcceleration");
    g.tangentialAccelVariance = r.number("tangentialAccelVariance");
    g.rotationIsDir = root["rotationIsDir"].asBool(false);

    ParticleRadiusMode& rm = c.radiusMode;
    rm.maxRadius = r.number("maxRadius");
    rm.maxRadiusVariance = r.number("maxRadiusVariance");
    rm.minRadius = r.number("minRadius");
    rm.minRadiusVariance = r.number("minRadiusVariance");
    rm.rotatePerSecond = r.number("rotatePerSecond");
    rm.rotatePerSecondVariance = r.number("rotatePerSecondVariance");

    // One factor key is enough to select this branch: the other then takes its default, and
    // "blendAdditive" is not looked at.
    if (r.has("blendFuncSource") || r.has("blendFuncDestination")) {
        c.blendSource = r.blendFactor("blendFuncSource", kGlSrcAlpha);
        c.blendDestination = r.blendFactor("blendFuncDestination", kGlOneMinusSrcAlpha);
    } else if (root["blendAdditive"].asBool(false)) {
        // Early files had one switch instead of the two factors.
        c.blendDestination = kGlOne;
    }

    // Read before the embedded picture, whose error message quotes this name.
    if (const std::string* name = root["textureFileName"].string()) c.textureFileName = *name;
    if (const PlistValue& data = root["textureImageData"]; !data.isNull()) {
        readEmbeddedImage(data, label, c);
    }
    return c;
}

std::optional<ParticleConfig> loadParticleConfigFile(const std::string& path) {
    std::string error;
    const PlistValue root = loadPlistFile(path, &error);
    if (root.isNull()) return std::nullopt;  // the reader has logged why
    return parseParticleConfig(root, path);
}

// The name is resolved against the emitter file's directory: "spark.png" beside "fx/fire.plist"
// gives "fx/spark.png". An absolute name replaces the directory, as the path operator defines. No
// name gives an empty path.
std::string particleTexturePath(const ParticleConfig& config, std::string_view emitterPath) {
    if (config.textureFileName.empty()) return {};
    const std::filesystem::path dir = std::filesystem::path(emitterPath).parent_path();
    return (dir / config.textureFileName).string();
}

}  // namespace trellis
