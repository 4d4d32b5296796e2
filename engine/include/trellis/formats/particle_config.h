// Particle emitter files: the usual emitter property list (gravity or radius mode, colours,
// sizes, spins, life, blend functions and an optional embedded texture) read into one config
// that a particle system starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/render/renderer.h"

namespace trellis {

class PlistValue;

/// How particles move.
enum class EmitterMode : uint8_t {
    Gravity = 0,  ///< launched with a speed, pulled by gravity and radial/tangential forces
    Radius = 1    ///< circling the source, the radius moving from maxRadius to minRadius
};

/// A colour with 0..1 float channels (straight alpha), as emitter files write them.
struct ParticleColor {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    constexpr bool operator==(const ParticleColor&) const = default;
};

/// Gravity-mode parameters; lengths in points, times in seconds.
struct ParticleGravityMode {
    Vec2 gravity;       ///< "gravityx", "gravityy", points/s²
    float speed = 0.f;  ///< points/s
    float speedVariance = 0.f;
    float radialAcceleration = 0.f;  ///< points/s², away from the source
    float radialAccelVariance = 0.f;
    float tangentialAcceleration = 0.f;  ///< points/s², around the source
    float tangentialAccelVariance = 0.f;
    bool rotationIsDir = false;  ///< particles turn to face their direction
    constexpr bool operator==(const ParticleGravityMode&) const = default;
};

/// Radius-mode parameters; lengths in points, angles in degrees.
struct ParticleRadiusMode {
    float maxRadius = 0.f;  ///< the radius a particle starts at
    float maxRadiusVariance = 0.f;
    float minRadius = 0.f;  ///< the radius a particle ends at
    float minRadiusVariance = 0.f;
    float rotatePerSecond = 0.f;  ///< degrees/s around the source
    float rotatePerSecondVariance = 0.f;
    constexpr bool operator==(const ParticleRadiusMode&) const = default;
};

/// What became of the file's embedded texture ("textureImageData").
enum class ParticleEmbeddedImage : uint8_t {
    None,         ///< absent or empty
    Png,          ///< decoded: texturePng holds the PNG file's bytes
    Unsupported,  ///< decoded, but not a PNG (a TIFF, say): textureFileName is the texture
    Corrupt  ///< the base64 or the compressed stream is damaged: textureFileName is the texture
};

/// Everything an emitter file says. Every "Variance" value is a ± range around its base.
struct ParticleConfig {
    EmitterMode mode = EmitterMode::Gravity;  ///< "emitterType"; gravity when absent
    int maxParticles = 0;                     ///< particles alive at once (0..kMaxParticles)
    float duration = -1.f;                    ///< seconds of emission; -1 for ever
    /// Particles started per second: maxParticles over the mean life (over the longest life
    /// when the mean is 0; 0 when no particle can live).
    float emissionRate = 0.f;
    float angle = 0.f;  ///< launch direction, degrees counter-clockwise from +x
    float angleVariance = 0.f;
    float life = 0.f;  ///< "particleLifespan", seconds
    float lifeVariance = 0.f;
    ParticleColor startColor, startColorVariance;
    ParticleColor endColor, endColorVariance;  ///< "finishColor…"
    float startSize = 0.f;                     ///< "startParticleSize", points
    float startSizeVariance = 0.f;
    float endSize = 0.f;  ///< "finishParticleSize", points; -1: the start size throughout
    float endSizeVariance = 0.f;
    float startSpin = 0.f;  ///< "rotationStart", degrees
    float startSpinVariance = 0.f;
    float endSpin = 0.f;  ///< "rotationEnd", degrees
    float endSpinVariance = 0.f;
    Vec2 sourcePosition;    ///< "sourcePositionx/y", points (the node's position usually rules)
    Vec2 positionVariance;  ///< "sourcePositionVariancex/y", points
    ParticleGravityMode gravityMode;
    ParticleRadiusMode radiusMode;
    int blendSource = 0x302;       ///< "blendFuncSource", a GL blend factor (default SRC_ALPHA)
    int blendDestination = 0x303;  ///< "blendFuncDestination" (default ONE_MINUS_SRC_ALPHA)
    std::string textureFileName;   ///< relative to the emitter file; may be empty
    ParticleEmbeddedImage embeddedImage = ParticleEmbeddedImage::None;
    std::vector<uint8_t> texturePng;  ///< the embedded PNG file's bytes when embeddedImage is Png

    /// The renderer's blend mode closest to the file's pair of blend factors.
    BlendFunc blendFunc() const;
};

/// The largest maxParticles accepted; a file asking for more gets this many.
inline constexpr int kMaxParticles = 100000;

/// Reads an emitter's property-list tree; path (may be empty) names it in log lines. Gives
/// nothing, with a log line, for a tree that is not an emitter dictionary (no "maxParticles").
/// A damaged or unsupported embedded image logs and leaves the config without it.
std::optional<ParticleConfig> parseParticleConfig(const PlistValue& root, std::string_view path);

/// Reads an emitter file by path (see parseParticleConfig).
std::optional<ParticleConfig> loadParticleConfigFile(const std::string& path);

/// The texture file's path: the emitter file's folder joined with textureFileName (empty
/// when the file names none).
std::string particleTexturePath(const ParticleConfig& config, std::string_view emitterPath);

/// Inflates a gzip or zlib stream; false (out cleared) when it is damaged, cut short or
/// would exceed maxBytes.
bool inflateBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& out,
                  size_t maxBytes = size_t{64} << 20);

}  // namespace trellis
