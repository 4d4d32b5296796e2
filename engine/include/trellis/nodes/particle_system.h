// Particle systems: a node that emits textured particles as an emitter config describes
// (gravity or radius mode, colours, sizes, spins, life), moves them every frame and draws
// them with the config's blend function.
//
// Particles live in the system's own node space, relative to its position: moving,
// scaling or turning the system (or its parent) carries the particles already in flight with
// it. The game places each effect once where it plays, so this is what it sees, and it keeps
// a system's particles with the layer it was added to when that layer moves.
//
// Randomness comes from a small generator inside each system (xorshift64*), seeded from a
// process-wide counter when the system is made, or explicitly with setSeed. It never draws
// from any other generator, so effects cannot disturb the game's own random sequence, and
// two systems with the same config and seed stepped alike give identical particles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/core/node.h"
#include "trellis/formats/particle_config.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace trellis {

/// One live particle; lengths in points in the system's space, times in seconds.
struct Particle {
    Vec2 position;              ///< relative to the system's origin
    ParticleColor color;        ///< current colour, channels 0..1
    ParticleColor deltaColor;   ///< change per second
    float size = 0.f;           ///< current width and height, never negative
    float deltaSize = 0.f;      ///< change per second
    float rotation = 0.f;       ///< degrees, clockwise
    float deltaRotation = 0.f;  ///< degrees per second
    float timeToLive = 0.f;     ///< seconds left
    // Gravity mode.
    Vec2 direction;  ///< velocity, points/s
    float radialAccel = 0.f;
    float tangentialAccel = 0.f;
    // Radius mode.
    float angle = 0.f;             ///< radians around the origin
    float radiansPerSecond = 0.f;  ///< around the origin
    float radius = 0.f;
    float deltaRadius = 0.f;  ///< points per second
};

/// The generator behind a system's randomness: xorshift64* (never zero state).
class ParticleRandom {
public:
    /// A generator started from seed (any value, 0 included).
    explicit ParticleRandom(uint64_t seed = 0) { reseed(seed); }
    /// Restarts the sequence from seed.
    void reseed(uint64_t seed);
    /// The next 64 random bits.
    uint64_t next();
    /// A uniform value in [-1, 1).
    float minus1To1();

private:
    uint64_t state_ = 1;
};

class ParticleSystem : public Node {
public:
    /// A system from an emitter ".plist" resource (resolved through FileUtils::shared());
    /// null and a log line when the file is missing or not an emitter. Autoreleased.
    static ParticleSystem* create(std::string_view plistFile);
    /// A system from a config; emitterPath (may be empty) is where a texture file name is
    /// looked for first. The system's position starts at the config's source position, and
    /// particles start at the system's origin.
    static ParticleSystem* createWithConfig(const ParticleConfig& config,
                                            std::string_view emitterPath = {});
    /// A system of room for totalParticles (clamped to 0..kMaxParticles) that emits nothing
    /// until given parameters with setEmitterConfig.
    static ParticleSystem* createWithTotalParticles(int totalParticles);
    /// A new system with the same room, emitter parameters, texture, blend function, position
    /// and auto-removal as this one, no live particles and a seed of its own.
    ParticleSystem* clone() const;

    /// The emitter parameters in use (maxParticles is the room: totalParticles()).
    const ParticleConfig& config() const { return config_; }
    /// Takes every emitter parameter of config except maxParticles (the room is fixed when the
    /// system is made) and the texture (see setTexture).
    void setEmitterConfig(const ParticleConfig& config);
    /// Particles that can be alive at once.
    int totalParticles() const { return room_; }
    /// Particles alive now.
    int particleCount() const { return static_cast<int>(particles_.size()); }
    /// The live particles, oldest first.
    const std::vector<Particle>& particles() const { return particles_; }

    /// The picture each particle shows (never null: a soft white dot when none was given).
    Texture* texture() const { return texture_.get(); }
    /// Changes the picture; null brings back the soft white dot.
    void setTexture(Texture* texture);
    /// How particles combine with what is under them.
    BlendFunc blendFunc() const { return blend_; }
    void setBlendFunc(BlendFunc blend) { blend_ = blend; }

    /// Seconds of emission (-1: for ever).
    float duration() const { return config_.duration; }
    void setDuration(float seconds) { config_.duration = seconds; }
    /// Particles started per second.
    float emissionRate() const { return config_.emissionRate; }
    void setEmissionRate(float perSecond) { config_.emissionRate = perSecond; }
    /// New particles start at the system's origin ± this, points.
    Vec2 positionVariance() const { return config_.positionVariance; }
    void setPositionVariance(Vec2 v) { config_.positionVariance = v; }

    /// When on, the system removes itself from its parent once emission has ended and its
    /// last particle has died.
    void setAutoRemoveOnFinish(bool on) { autoRemoveOnFinish_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemoveOnFinish_; }
    /// True while the system emits (false after its duration, or after stopSystem).
    bool isActive() const { return active_; }
    /// Seconds of emission so far.
    float elapsed() const { return elapsed_; }
    /// Stops emitting; live particles play out.
    void stopSystem();
    /// Kills every particle and starts emitting again from time 0.
    void resetSystem();
    /// Restarts the random sequence from seed.
    void setSeed(uint64_t seed) { random_.reseed(seed); }

    /// Runs the system while it is on the stage.
    void onEnter() override;
    /// Holds the system (its particles freeze) while it is off the stage.
    void onExit() override;
    /// Emits, moves and ages the particles by dt seconds; removes the system when finished.
    void update(float dt) override;
    /// Draws every live particle centred on its position, tinted and faded by its colour
    /// times the node's displayed tint and opacity.
    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

    /// The soft white dot shown by systems without a texture (made once, shared).
    static Texture* defaultTexture();

protected:
    ParticleSystem();

private:
    void setRoom(int totalParticles);
    void emitParticle();
    void initParticle(Particle& p);
    void stepParticle(Particle& p, float dt) const;
    static Texture* textureFor(const ParticleConfig& config, std::string_view emitterPath);

    ParticleConfig config_;
    std::vector<Particle> particles_;  // never more than room_
    int room_ = 0;
    RefPtr<Texture> texture_;
    BlendFunc blend_ = BlendFunc::Normal;
    ParticleRandom random_;
    float emitCounter_ = 0.f;  // seconds of emission not yet turned into particles
    float elapsed_ = 0.f;
    bool active_ = true;
    bool autoRemoveOnFinish_ = false;
};

}  // namespace trellis
