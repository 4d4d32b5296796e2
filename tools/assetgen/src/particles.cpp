/*
 * Supplies the particle side of the resources: the white textures, a table of emitter settings,
 * and the property list text built from both. particlePlist looks up the settings by the look's
 * name, picks the texture those settings name out of particleTextures, and writes every value as a
 * key and value pair. The texture goes in twice, by file name and as picture data that has passed
 * through gzip. The strings in the table and the names in particleTextures must therefore agree.
 */
#include <zlib.h>

#include <cmath>
#include <map>

#include "outputs.h"
#include "sheet.h"
#include "trellis/services/base64.h"

namespace assetgen {

// Compresses everything in one deflate call at level 9. A zlib failure gives an empty vector,
// whereas empty input still gives a valid, short gzip stream.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& bytes) {
    z_stream zs{};
    std::vector<uint8_t> out;
    // Window bits 15 + 16 asks zlib for a gzip wrapper; its header carries no time stamp.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    // The output must hold the whole stream at once, because Z_FINISH is called only once and
    // there is no loop to supply more room.
    out.resize(deflateBound(&zs, bytes.size()) + 32);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    // Only Z_STREAM_END means the stream is complete; any other result drops the partial bytes. On
    // success the spare room at the end is cut off.
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

// The pictures are white or nearly so, which leaves the colouring to the start and finish colours
// of the emitters. Each is redrawn on every call.
std::vector<std::pair<std::string, Image>> particleTextures() {
    std::vector<std::pair<std::string, Image>> out;
    {
        Image dot(32, 32);
        // Radius 15 around the centre of a 32 pixel square leaves a clear rim of one pixel, and
        // the gradient reaches zero alpha at the same radius, so the dot has no hard edge.
        fillShape(dot, circle(16, 16, 15), radial(rgb(0xffffff), rgb(0xffffff, 0), 16, 16, 15));
        out.emplace_back("fx_dot.png", dot);
    }
    {
        Image st(32, 32);
        fillShape(st, star(16, 16, 15, 5, 4),
                  radial(rgb(0xffffff), rgb(0xffffff, 0.2f), 16, 16, 15));
        // Drawn after the star so that it brightens the middle, where the first gradient has
        // already begun to fade.
        fillShape(st, circle(16, 16, 6), radial(rgb(0xffffff), rgb(0xffffff, 0), 16, 16, 6));
        out.emplace_back("fx_star.png", st);
    }
    {
        Image sh(32, 32);
        // Corners are x, y pairs: (6,4), (26,10), (22,28), (8,22). The gradient runs from 4 to 28,
        // the polygon's full height.
        fillShape(sh, polygon({6, 4, 26, 10, 22, 28, 8, 22}),
                  vgradient(rgb(0xffffff), rgb(0xdff4ff, 0.8f), 4, 28));
        out.emplace_back("fx_shard.png", sh);
    }
    return out;
}

namespace {

// The emitter recipes; every colour channel 0 to 1, sizes in points, times in seconds.
struct Emitter {
    std::string texture;
    // The table fills these fields by position, so a field added or moved here shifts the later
    // values of every row, mostly without a compile error. Variances go both ways: life 0.55 with
    // lifeVar 0.2 means 0.35 to 0.75 seconds.
    float maxParticles, duration, life, lifeVar, angle, angleVar, speed, speedVar, gravityY;
    float startSize, startSizeVar, endSize, endSizeVar, spinStart, spinEnd, spinVar;
    // Channels are in the order red, green, blue, alpha, which particlePlist relies on when it
    // names them.
    float start[4], startVar[4], finish[4], finishVar[4];
    // A negative radialAccel pulls particles back towards the emitter, which slows an outward
    // burst.
    float radialAccel, tangentialAccel, posVarX, posVarY;
    // 770 with 1 adds light, so overlapping particles glow; 770 with 771 is ordinary transparency.
    int blendSrc, blendDst;
};

// Built on the first call and kept for the whole run, so references to its entries stay valid.
// Angles are in degrees with 90 pointing up: a variance of 180 covers all directions, while 70
// gives a fan from 20 to 160. Every row starts at alpha 1 and finishes at 0, so particles fade out
// instead of vanishing abruptly.
const std::map<std::string, Emitter>& recipes() {
    // Blend factors are the usual GL numbers: 770 source alpha, 771 one minus source alpha, 1 one.
    static const std::map<std::string, Emitter> table = {
        // Juice drops bursting out of a picked fruit and falling.
        {"burst",
         {"fx_dot.png",
          36,
          0.12f,
          0.55f,
          0.2f,
          90,
          180,
          240,
          90,
          -700,
          26,
          10,
          6,
          3,
          0,
          0,
          0,
          {1, 0.75f, 0.3f, 1},
          {0, 0.2f, 0.2f, 0},
          {1, 0.35f, 0.15f, 0},
          {0, 0.1f, 0.1f, 0},
          0,
          0,
          10,
          10,
          770,
          1}},
        // Ice shards flying out, spinning, falling under gravity.
        {"shards",
         {"fx_shard.png",
          24,
          0.1f,
          0.7f,
          0.2f,
          90,
          180,
          220,
          80,
          -900,
          22,
          8,
          14,
          4,
          0,
          360,
          180,
          {0.85f, 0.95f, 1, 1},
          {0.1f, 0.05f, 0, 0},
          {0.6f, 0.85f, 1, 0},
          {0, 0, 0, 0},
          0,
          0,
          16,
          16,
          770,
          771}},
        // A rainbow ring that spreads out fast.
        {"colour",
         {"fx_star.png",
          70,
          0.15f,
          0.8f,
          0.25f,
          90,
          180,
          340,
          60,
          0,
          34,
          10,
          4,
          2,
          0,
          180,
          90,
          {0.8f, 0.6f, 0.8f, 1},
          {0.2f, 0.4f, 0.2f, 0},
          {0.7f, 0.7f, 1, 0},
          {0.3f, 0.3f, 0, 0},
          -200,
          60,
          8,
          8,
          770,
          1}},
        // A small star sparkle that twinkles outwards.
        {"sparkle",
         {"fx_star.png",
          26,
          0.2f,
          0.6f,
          0.2f,
          90,
          180,
          110,
          40,
          0,
          36,
          10,
          0,
          0,
          0,
          180,
          60,
          {1, 0.95f, 0.5f, 1},
          {0, 0.05f, 0.2f, 0},
          {1, 0.8f, 0.2f, 0},
          {0, 0, 0, 0},
          -60,
          0,
          6,
          6,
          770,
          1}},
        // A bigger golden shower for a result star.
        {"shower",
         {"fx_star.png",
          50,
          0.25f,
          0.9f,
          0.3f,
          90,
          70,
          260,
          80,
          -420,
          40,
          12,
          6,
          4,
          0,
          270,
          90,
          {1, 0.9f, 0.4f, 1},
          {0, 0.1f, 0.3f, 0},
          {1, 0.6f, 0.2f, 0},
          {0, 0.1f, 0, 0},
          0,
          0,
          10,
          6,
          770,
          1}},
        // A firework: many coloured sparks in all directions, slowed and pulled down.
        {"firework",
         {"fx_dot.png",
          90,
          0.1f,
          1.1f,
          0.3f,
          90,
          180,
          300,
          50,
          -260,
          22,
          6,
          4,
          2,
          0,
          0,
          0,
          {0.9f, 0.6f, 0.6f, 1},
          {0.1f, 0.4f, 0.4f, 0},
          {1, 1, 0.6f, 0},
          {0, 0, 0.4f, 0},
          -80,
          0,
          4,
          4,
          770,
          1}},
    };
    return table;
}

// Text is inserted without XML escaping, so k and v must not contain markup characters such as &
// or <.
std::string key(const std::string& k, const std::string& type, const std::string& v) {
    return "\t<key>" + k + "</key>\n\t<" + type + ">" + v + "</" + type + ">\n";
}

std::string real(const std::string& k, float v) {
    return key(k, "real", formatNumber(v));
}

}  // namespace

// An unknown look sets error and returns an empty string; on success error is left untouched.
std::string particlePlist(const ParticleSpec& spec, std::string& error) {
    auto it = recipes().find(spec.look);
    if (it == recipes().end()) {
        error = "unknown particle look '" + spec.look + "' for " + spec.name;
        return {};
    }
    const Emitter& e = it->second;
    Image tex;
    for (auto& [n, img] : particleTextures()) {
        // Copied, because the list of textures lives only as long as the loop.
        if (n == e.texture) tex = img;
    }
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    s += real("angle", e.angle) + real("angleVariance", e.angleVar);
    s += key("blendFuncDestination", "integer", std::to_string(e.blendDst));
    s += key("blendFuncSource", "integer", std::to_string(e.blendSrc));
    s += real("duration", e.duration);
    // Type 0 is the gravity mode, in which speed, gravity and the radial and tangential
    // accelerations apply.
    s += real("emitterType", 0);
    const char* ch[4] = {"Red", "Green", "Blue", "Alpha"};
    // The index picks both the suffix and the array element: i = 2 writes finishColorBlue from
    // finish[2].
    for (int i = 0; i < 4; ++i) s += real(std::string("finishColor") + ch[i], e.finish[i]);
    for (int i = 0; i < 4; ++i)
        s += real(std::string("finishColorVariance") + ch[i], e.finishVar[i]);
    s += real("finishParticleSize", e.endSize) + real("finishParticleSizeVariance", e.endSizeVar);
    s += real("gravityx", 0) + real("gravityy", e.gravityY);
    s += real("maxParticles", e.maxParticles);
    // The radius and rotatePerSecond keys belong to the other emitter type, so they are written as
    // zero.
    s += real("maxRadius", 0) + real("maxRadiusVariance", 0) + real("minRadius", 0) +
         real("minRadiusVariance", 0);
    s += real("particleLifespan", e.life) + real("particleLifespanVariance", e.lifeVar);
    s += real("radialAccelVariance", 0) + real("radialAcceleration", e.radialAccel);
    s += real("rotatePerSecond", 0) + real("rotatePerSecondVariance", 0);
    // spinVar serves both ends of the rotation: the shards start at 0 and end at 360 degrees, each
    // varied by up to 180.
    s += real("rotationEnd", e.spinEnd) + real("rotationEndVariance", e.spinVar);
    s += real("rotationStart", e.spinStart) + real("rotationStartVariance", e.spinVar);
    s += real("sourcePositionVariancex", e.posVarX) + real("sourcePositionVariancey", e.posVarY);
    s += real("sourcePositionx", 0) + real("sourcePositiony", 0);
    s += real("speed", e.speed) + real("speedVariance", e.speedVar);
    for (int i = 0; i < 4; ++i) s += real(std::string("startColor") + ch[i], e.start[i]);
    for (int i = 0; i < 4; ++i) s += real(std::string("startColorVariance") + ch[i], e.startVar[i]);
    s += real("startParticleSize", e.startSize) + real("startParticleSizeVariance", e.startSizeVar);
    s += real("tangentialAccelVariance", 0) + real("tangentialAcceleration", e.tangentialAccel);
    s += key("textureFileName", "string", e.texture);
    // The order matters to a reader, which undoes it backwards: base64 to bytes, gunzip, then PNG
    // decoding. Base64 is outermost because XML text cannot carry raw bytes.
    s += key("textureImageData", "string", trellis::encodeBase64(gzip(encodePng(tex))));
    s += "</dict>\n</plist>\n";
    return s;
}

}  // namespace assetgen
