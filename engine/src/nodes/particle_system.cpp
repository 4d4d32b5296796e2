/*
 * Emits particles at a set rate, moves and recolours them each frame, and draws them as tinted
 * textured quads. A config supplies base values and variances: initParticle() turns them into one
 * particle's start values and per-second rates, which stepParticle() then applies without looking
 * at the variances again. update() is scheduled while the node is entered and keeps a fixed order:
 * emit, check the duration, age and move, erase the dead, then perhaps remove the node. room_ caps
 * the number of living particles. Positions are relative to the node, so moving the node moves
 * living particles too.
 */
#include "trellis/nodes/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace trellis {

namespace {
constexpr const char* kTag = "particles";
constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.f;

// SplitMix64: spreads consecutive counters and small seeds over the whole state space.
uint64_t splitMix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Each new system takes the next value; only particle systems read it.
uint64_t nextSystemSeed() {
    // The count starts over with the program, so the nth system created gets the same seed in
    // every run.
    static uint64_t counter = 0;
    return splitMix64(++counter);
}

float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}

uint8_t toByte(float unit) {
    // Rounds to nearest: 0.5 gives 127.5 and so 128. Clamping first keeps the value within a byte.
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.f, 1.f) * 255.f));
}

ParticleColor variedColor(const ParticleColor& base, const ParticleColor& variance,
                          ParticleRandom& random) {
    ParticleColor c;
    // Each channel draws its own number. With base 0.9 and variance 0.3 the sum lies between 0.6
    // and 1.2, and is cut to 1 at the top.
    c.r = clamp01(base.r + variance.r * random.minus1To1());
    c.g = clamp01(base.g + variance.g * random.minus1To1());
    c.b = clamp01(base.b + variance.b * random.minus1To1());
    c.a = clamp01(base.a + variance.a * random.minus1To1());
    return c;
}
}  // namespace

// ----- ParticleRandom -----

void ParticleRandom::reseed(uint64_t seed) {
    state_ = splitMix64(seed);
    if (state_ == 0) state_ = 0x9E3779B97F4A7C15ull;  // xorshift never leaves a zero state
}

uint64_t ParticleRandom::next() {
    uint64_t x = state_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state_ = x;
    return x * 0x2545F4914F6CDD1Dull;
}

float ParticleRandom::minus1To1() {
    // The top 24 bits give every float in [0, 1) on a 2^-24 grid exactly.
    const float unit = static_cast<float>(next() >> 40) * (1.f / 16777216.f);
    // Maps 0 to -1 and 0.5 to 0; the largest unit, 1 - 2^-24, gives 1 - 2^-23, so 1 itself never
    // comes out.
    return unit * 2.f - 1.f;
}

// ----- creation -----

ParticleSystem::ParticleSystem() : random_(nextSystemSeed()) {
    setAnchorPoint({0.5f, 0.5f});
    texture_ = RefPtr<Texture>(defaultTexture());
}

ParticleSystem* ParticleSystem::create(std::string_view plistFile) {
    const std::string path = FileUtils::shared().fullPathFor(plistFile);
    if (path.empty()) {
        logErrorf(kTag, "emitter file \"%.*s\" not found", static_cast<int>(plistFile.size()),
                  plistFile.data());
        return nullptr;
    }
    std::optional<ParticleConfig> config = loadParticleConfigFile(path);
    if (!config) {
        logErrorf(kTag, "emitter file \"%s\" could not be read", path.c_str());
        return nullptr;
    }
    return createWithConfig(*config, path);
}

ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config,
                                                 std::string_view emitterPath) {
    // The room comes from the config here, clamped by setRoom(), because setEmitterConfig()
    // ignores the config's own count. Blend function, texture and position are set separately, as
    // setEmitterConfig() does not apply them.
    ParticleSystem* system = createWithTotalParticles(config.maxParticles);
    system->setEmitterConfig(config);
    system->setBlendFunc(config.blendFunc());
    system->setTexture(textureFor(config, emitterPath));
    system->setPosition(config.sourcePosition);
    return system;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int totalParticles) {
    auto* system = new ParticleSystem();
    system->autorelease();
    system->setRoom(totalParticles);
    system->config_.emissionRate = 0.f;  // nothing to emit until parameters arrive
    return system;
}

// Living particles, elapsed time and the random state are not carried over, so the copy starts its
// own run with its own seed. The texture has to be passed on, since config_ no longer holds the
// embedded bytes.
ParticleSystem* ParticleSystem::clone() const {
    ParticleSystem* copy = createWithTotalParticles(room_);
    copy->setEmitterConfig(config_);
    copy->setTexture(texture_.get());
    copy->setBlendFunc(blend_);
    copy->setPosition(position());
    copy->setAutoRemoveOnFinish(autoRemoveOnFinish_);
    return copy;
}

void ParticleSystem::setRoom(int totalParticles) {
    room_ = std::clamp(totalParticles, 0, kMaxParticles);
    config_.maxParticles = room_;
    // New particles are appended and erasing keeps their order, so shrinking drops the newest.
    if (particleCount() > room_) particles_.resize(static_cast<size_t>(room_));
}

void ParticleSystem::setEmitterConfig(const ParticleConfig& config) {
    config_ = config;
    config_.maxParticles = room_;
    // The texture lives in texture_; a copy of the embedded bytes would only take memory.
    config_.texturePng.clear();
    config_.texturePng.shrink_to_fit();
}

// Tries the embedded PNG, then a file next to the emitter file, then whatever fullPathFor() finds.
// A null result makes setTexture() use the soft dot.
Texture* ParticleSystem::textureFor(const ParticleConfig& config, std::string_view emitterPath) {
    const std::string label =
        emitterPath.empty() ? std::string("emitter") : std::string(emitterPath);
    if (config.embeddedImage == ParticleEmbeddedImage::Png && !config.texturePng.empty()) {
        Texture* embedded =
            Texture::createFromPngData(config.texturePng.data(), config.texturePng.size(), label);
        if (embedded) return embedded;
        // The decoder has logged why; the file name may still name a usable picture.
    }
    if (config.textureFileName.empty()) return nullptr;
    if (!emitterPath.empty()) {
        const std::string beside = particleTexturePath(config, emitterPath);
        if (FileUtils::regularFileExists(beside)) return TextureCache::shared().addImage(beside);
    }
    const std::string resolved = FileUtils::shared().fullPathFor(config.textureFileName);
    if (!resolved.empty()) return TextureCache::shared().addImage(resolved);
    logErrorf(kTag, "%s: texture \"%s\" not found; particles show a soft dot", label.c_str(),
              config.textureFileName.c_str());
    return nullptr;
}

Texture* ParticleSystem::defaultTexture() {
    static RefPtr<Texture> dot = [] {
        // 16 x 16 white, alpha falling off smoothly from the centre to the edge.
        constexpr int kSide = 16;
        std::vector<uint8_t> rgba(kSide * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Pixel centres map to -1..1 around the middle: x = 0 gives -0.9375 and x = 15
                // gives 0.9375, so the dot is symmetric.
                const float dx = (static_cast<float>(x) + 0.5f) / (kSide * 0.5f) - 1.f;
                const float dy = (static_cast<float>(y) + 0.5f) / (kSide * 0.5f) - 1.f;
                const float fall = std::max(0.f, 1.f - std::sqrt(dx * dx + dy * dy));
                uint8_t* p = &rgba[static_cast<size_t>(y * kSide + x) * 4];
                p[0] = p[1] = p[2] = 255;
                // Smoothstep curve, flat at both ends: next to the centre fall is about 0.912 and
                // alpha 249, while in the corners the distance exceeds 1 and alpha is 0.
                p[3] = toByte(fall * fall * (3.f - 2.f * fall));
            }
        return RefPtr<Texture>(
            Texture::createFromRgba(rgba.data(), kSide, kSide, PixelFormat::RGBA8888));
    }();
    return dot.get();
}

void ParticleSystem::setTexture(Texture* texture) {
    texture_ = RefPtr<Texture>(texture ? texture : defaultTexture());
}

// ----- running -----

void ParticleSystem::stopSystem() {
    active_ = false;
    emitCounter_ = 0.f;
}

void ParticleSystem::resetSystem() {
    particles_.clear();
    active_ = true;
    elapsed_ = 0.f;
    emitCounter_ = 0.f;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    // The particles are kept, so the effect resumes where it stood if the node enters again.
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::emitParticle() {
    if (particleCount() >= room_) return;
    particles_.emplace_back();
    initParticle(particles_.back());
}

void ParticleSystem::initParticle(Particle& p) {
    ParticleRandom& r = random_;
    const ParticleConfig& c = config_;
    // A life of 0.5 with variance 1 can come out negative; it becomes 0 and the particle is erased
    // in the same update().
    const float life = std::max(0.f, c.life + c.lifeVariance * r.minus1To1());
    p.timeToLive = life;
    // A particle that cannot live has no rates of change (they would divide by zero).
    const float perLife = life > 0.f ? 1.f / life : 0.f;

    p.position = {c.positionVariance.x * r.minus1To1(), c.positionVariance.y * r.minus1To1()};

    const ParticleColor start = variedColor(c.startColor, c.startColorVariance, r);
    const ParticleColor end = variedColor(c.endColor, c.endColorVariance, r);
    p.color = start;
    p.deltaColor = {(end.r - start.r) * perLife, (end.g - start.g) * perLife,
                    (end.b - start.b) * perLife, (end.a - start.a) * perLife};

    const float startSize = std::max(0.f, c.startSize + c.startSizeVariance * r.minus1To1());
    p.size = startSize;
    // Exactly -1 is a marker, not a size; other values get their variance and are raised to 0 if
    // the sum is negative.
    if (c.endSize == -1.f) {
        p.deltaSize = 0.f;  // the start size throughout
    } else {
        const float endSize = std::max(0.f, c.endSize + c.endSizeVariance * r.minus1To1());
        // From 20 to 4 over a life of 2 seconds this is -8 per second.
        p.deltaSize = (endSize - startSize) * perLife;
    }

    const float startSpin = c.startSpin + c.startSpinVariance * r.minus1To1();
    const float endSpin = c.endSpin + c.endSpinVariance * r.minus1To1();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) * perLife;

    const float angle = (c.angle + c.angleVariance * r.minus1To1()) * kDegreesToRadians;
    if (c.mode == EmitterMode::Gravity) {
        const ParticleGravityMode& g = c.gravityMode;
        const float speed = g.speed + g.speedVariance * r.minus1To1();
        p.direction = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = g.radialAcceleration + g.radialAccelVariance * r.minus1To1();
        p.tangentialAccel = g.tangentialAcceleration + g.tangentialAccelVariance * r.minus1To1();
        if (g.rotationIsDir) {
            // Rotation counts clockwise, hence the minus: a particle heading straight up gets -90.
            // This replaces the start spin at birth only; the rate from the spins still applies,
            // and later bends in the path do not turn it.
            p.rotation = -std::atan2(p.direction.y, p.direction.x) / kDegreesToRadians;
        }
    } else {
        const ParticleRadiusMode& m = c.radiusMode;
        const float startRadius = m.maxRadius + m.maxRadiusVariance * r.minus1To1();
        const float endRadius = m.minRadius + m.minRadiusVariance * r.minus1To1();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) * perLife;
        p.angle = angle;
        p.radiansPerSecond =
            (m.rotatePerSecond + m.rotatePerSecondVariance * r.minus1To1()) * kDegreesToRadians;
        // Replaces the position drawn above, so position variance has no effect in this mode. The
        // minus signs put the particle opposite its angle: angle 0 and radius 100 give (-100, 0).
        p.position = Vec2(-std::cos(angle), -std::sin(angle)) * startRadius;
    }
}

void ParticleSystem::stepParticle(Particle& p, float dt) const {
    if (config_.mode == EmitterMode::Gravity) {
        Vec2 radial;
        const float length = std::hypot(p.position.x, p.position.y);
        if (length > 0.f) radial = p.position / length;  // away from the source
        const Vec2 tangential(-radial.y, radial.x);      // counter-clockwise around it
        const Vec2 accel =
            radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravityMode.gravity;
        // Velocity changes before position: from rest, gravity (0, -100) and a dt of 0.1 give a
        // velocity of (0, -10) and a move of (0, -1).
        p.direction += accel * dt;
        p.position += p.direction * dt;
    } else {
        p.angle += p.radiansPerSecond * dt;
        p.radius += p.deltaRadius * dt;
        p.position = Vec2(-std::cos(p.angle), -std::sin(p.angle)) * p.radius;
    }
    p.color.r += p.deltaColor.r * dt;
    p.color.g += p.deltaColor.g * dt;
    p.color.b += p.deltaColor.b * dt;
    p.color.a += p.deltaColor.a * dt;
    p.size = std::max(0.f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
}

void ParticleSystem::update(float dt) {
    // A NaN or infinite step would stay in the particles' positions and the counters for good.
    if (!std::isfinite(dt) || dt < 0.f) return;

    if (active_) {
        const float rate = config_.emissionRate;
        if (rate > 0.f && std::isfinite(rate)) {
            const float interval = 1.f / rate;
            // Time is not saved up while the room is full, which would release a burst once
            // particles die.
            if (particleCount() < room_) emitCounter_ += dt;
            while (particleCount() < room_ && emitCounter_ > interval) {
                emitParticle();
                // Keeps the remainder for the next frame: at 10 a second, a dt of 0.35 from an
                // empty counter emits three and leaves 0.05.
                emitCounter_ -= interval;
            }
        } else if (rate > 0.f) {
            while (particleCount() < room_) emitParticle();  // an endless rate fills the room
        }
        elapsed_ += dt;
        // A negative duration never ends. The check follows emission, so with a duration of 0 the
        // first step can still emit.
        if (config_.duration >= 0.f && elapsed_ > config_.duration) stopSystem();
    }

    // Particles born this frame age with the rest, so a burst in one long frame spreads out.
    for (Particle& p : particles_) {
        p.timeToLive -= dt;
        if (p.timeToLive > 0.f) stepParticle(p, dt);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.timeToLive <= 0.f; });

    // The scheduler holds the system while its update runs, so removal cannot free it here.
    if (!active_ && particles_.empty() && autoRemoveOnFinish_ && parent()) removeFromParent(true);
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    const uint8_t nodeOpacity = displayedOpacity();
    if (particles_.empty() || nodeOpacity == 0 || !texture_) return;
    const Color3B nodeTint = displayedColor();
    const Rect textureRect({0, 0}, texture_->contentSize());
    const float opacityScale = static_cast<float>(nodeOpacity) / 255.f;

    TexturedQuad quad;
    quad.texture = texture_.get();
    quad.textureRect = textureRect;
    quad.blend = blend_;
    for (const Particle& p : particles_) {
        if (!(p.size > 0.f)) continue;
        quad.opacity = toByte(p.color.a * opacityScale);
        if (quad.opacity == 0) continue;
        quad.tint = {toByte(p.color.r * nodeTint.r / 255.f), toByte(p.color.g * nodeTint.g / 255.f),
                     toByte(p.color.b * nodeTint.b / 255.f)};
        const float half = p.size * 0.5f;
        // Centred on the origin so that rotation turns the particle about its own middle; the
        // translation must come after it, or the particle would swing around the emitter.
        quad.quad = Rect(-half, -half, p.size, p.size);
        AffineTransform local = AffineTransform::translation(p.position.x, p.position.y);
        if (p.rotation != 0.f) {
            // Rotation is clockwise in degrees; the transform turns counter-clockwise.
            local = AffineTransform::rotation(-p.rotation * kDegreesToRadians).concat(local);
        }
        renderer.drawQuad(local.concat(nodeToDesign), quad);
    }
}

}  // namespace trellis
