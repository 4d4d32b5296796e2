/*
 * Steps particle systems through known lengths of time and compares counts, positions, colours and
 * drawn pixels with figures worked out from their configs. Tests build a config from a shared
 * plain one, change the fields they are about and call update with fixed times, so the results do
 * not hang on a real clock. Where joining or leaving a scene matters, the headless driver advances
 * the scene instead. Births and movement may draw on random numbers, so a test either sets a seed,
 * leaves the variances out or checks no more than a difference. Tests that read the sample folder
 * are skipped when it is absent.
 */
#include "trellis/nodes/particle_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "trellis/base/ref.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;
using pomaria::host::HeadlessDriver;

constexpr float kFrame = 1.f / 60.f;

// A plain gravity emitter: no variances, no forces, opaque red particles of size 8.
ParticleConfig plainConfig() {
    ParticleConfig c;
    c.mode = EmitterMode::Gravity;
    c.maxParticles = 100;
    c.life = 1.f;
    // At 10 a second a particle is due every 0.1 s; the expected counts in the tests below rest on
    // this.
    c.emissionRate = 10.f;
    // A negative duration lets the emitter run until it is stopped.
    c.duration = -1.f;
    c.startColor = c.endColor = {1.f, 0.f, 0.f, 1.f};
    c.startSize = c.endSize = 8.f;
    return c;
}

// Something of every kind of variance, so the generator is drawn from at every step.
ParticleConfig variedConfig(EmitterMode mode) {
    // Gravity and radius parameters are both filled in whatever the mode, so one config serves
    // either mode and the clone test can compare both sets.
    ParticleConfig c = plainConfig();
    c.mode = mode;
    c.maxParticles = 50;
    c.emissionRate = 40.f;
    c.lifeVariance = 0.5f;
    c.angle = 90.f;
    c.angleVariance = 30.f;
    c.startColorVariance = {0.2f, 0.2f, 0.2f, 0.1f};
    c.endColorVariance = {0.3f, 0.3f, 0.3f, 0.3f};
    c.startSizeVariance = 3.f;
    c.endSizeVariance = 2.f;
    c.startSpinVariance = 45.f;
    c.endSpin = 180.f;
    c.positionVariance = {10.f, 5.f};
    c.gravityMode.speed = 100.f;
    c.gravityMode.speedVariance = 20.f;
    c.gravityMode.gravity = {0.f, -50.f};
    c.gravityMode.radialAccelVariance = 10.f;
    c.gravityMode.tangentialAccelVariance = 10.f;
    c.radiusMode.maxRadius = 40.f;
    c.radiusMode.maxRadiusVariance = 10.f;
    c.radiusMode.minRadius = 5.f;
    c.radiusMode.rotatePerSecond = 90.f;
    c.radiusMode.rotatePerSecondVariance = 30.f;
    return c;
}

// Compares without a tolerance, because equal seeds and equal steps must give equal values. The
// ASSERT on the counts keeps the loop from reading past the end of the shorter list; it leaves
// this function but not the test that called it.
void expectSameParticles(const ParticleSystem& a, const ParticleSystem& b) {
    ASSERT_EQ(a.particleCount(), b.particleCount());
    for (size_t i = 0; i < a.particles().size(); ++i) {
        const Particle& p = a.particles()[i];
        const Particle& q = b.particles()[i];
        EXPECT_EQ(p.position, q.position) << i;
        EXPECT_EQ(p.color, q.color) << i;
        EXPECT_EQ(p.size, q.size) << i;
        EXPECT_EQ(p.rotation, q.rotation) << i;
        EXPECT_EQ(p.timeToLive, q.timeToLive) << i;
    }
}

// The pool keeps alive, until a test ends, the systems that the create functions hand back without
// another owner. Members are destroyed in reverse order, so the log capture goes before the pool.
class ParticleSystemTest : public testing::Test {
protected:
    AutoreleasePool pool_;
    pomaria::testing::LogCapture log_;
};

TEST_F(ParticleSystemTest, EverySampleEmitterLoadsWithATexture) {
    const fs::path folder = fs::path(POMARIA_SAMPLES_DIR) / "particle";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "samples folder absent: " << folder;
    // Counted so that a folder holding no .plist fails at the end instead of passing with nothing
    // checked.
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".plist") continue;
        ++seen;
        const std::string path = entry.path().string();
        // The config is also loaded on its own, so that what the system reports can be held
        // against what the file says.
        std::optional<ParticleConfig> config = loadParticleConfigFile(path);
        ASSERT_TRUE(config) << path;
        ParticleSystem* system = ParticleSystem::create(path);
        ASSERT_NE(system, nullptr) << path;
        EXPECT_EQ(system->totalParticles(), config->maxParticles) << path;
        EXPECT_EQ(system->blendFunc(), config->blendFunc()) << path;
        EXPECT_FLOAT_EQ(system->duration(), config->duration) << path;
        EXPECT_EQ(system->position(), config->sourcePosition) << path;
        ASSERT_NE(system->texture(), nullptr) << path;
        // Only a decodable embedded PNG gives a picture here; the named files are absent.
        const bool embedded = config->embeddedImage == ParticleEmbeddedImage::Png;
        EXPECT_EQ(system->texture() != ParticleSystem::defaultTexture(), embedded) << path;
        // A second of frames emits, never beyond the room.
        int most = 0;
        for (int i = 0; i < 60; ++i) {
            system->update(kFrame);
            most = std::max(most, system->particleCount());
        }
        EXPECT_LE(most, system->totalParticles()) << path;
        // An emitter with no rate or no life can show nothing, so the check for living particles
        // leaves such samples out.
        if (config->emissionRate > 0.f && config->life > 0.f) {
            EXPECT_GT(most, 0) << path;
        }
    }
    EXPECT_GT(seen, 0);
}

TEST_F(ParticleSystemTest, MissingOrForeignFileGivesNullAndALogLine) {
    EXPECT_EQ(ParticleSystem::create("no_such_emitter.plist"), nullptr);
    EXPECT_FALSE(log_.lines.empty());
    const fs::path sheet = fs::path(POMARIA_SAMPLES_DIR) / "sheet" / "fmt3_aliases.plist";
    if (!fs::exists(sheet)) GTEST_SKIP() << "samples folder absent: " << sheet;
    // Emptied so that the last check cannot pass on the line left by the missing file above.
    log_.lines.clear();
    EXPECT_EQ(ParticleSystem::create(sheet.string()), nullptr) << "a sprite sheet is no emitter";
    EXPECT_FALSE(log_.lines.empty());
}

TEST_F(ParticleSystemTest, EmitsAtItsRateUntilTheRoomIsFull) {
    struct Case {
        float rate;
        int room;
        float seconds;
        int expected;
    };
    // The expected count is rate times seconds, capped by the room: 100 x 0.5 = 50 fits into 1000,
    // while 100 x 1 = 100 is cut to 20.
    const Case cases[] = {{10.f, 100, 1.f, 10}, {100.f, 1000, 0.5f, 50}, {100.f, 20, 1.f, 20}};
    for (const Case& c : cases) {
        ParticleConfig config = plainConfig();
        // A life longer than any of the cases, so no death lowers the count.
        config.life = 10.f;
        config.maxParticles = c.room;
        config.emissionRate = c.rate;
        ParticleSystem* system = ParticleSystem::createWithConfig(config);
        // Rounded rather than cut off: a float quotient just below 60 would otherwise lose a whole
        // frame.
        const int frames = static_cast<int>(std::lround(c.seconds / kFrame));
        for (int i = 0; i < frames; ++i) system->update(kFrame);
        // One either way, since the summed frame times may put the last birth just before or just
        // after the end.
        EXPECT_NEAR(system->particleCount(), c.expected, 1) << c.rate << " " << c.room;
    }
}

TEST_F(ParticleSystemTest, ParticlesDieAfterTheirLifeAndTheCountSettles) {
    ParticleConfig config = plainConfig();  // 10 a second, living 1 s
    ParticleSystem* system = ParticleSystem::createWithConfig(config);
    // Three times the life of a particle, so births and deaths have come into balance: 10 a
    // second, each living 1 s, leaves about 10 alive.
    for (int i = 0; i < 60 * 3; ++i) system->update(kFrame);
    EXPECT_NEAR(system->particleCount(), 10, 1);
    for (const Particle& p : system->particles()) {
        EXPECT_GT(p.timeToLive, 0.f);
        EXPECT_LE(p.timeToLive, 1.f);
    }
    // Stopping ends the births but not the lives. The particles already there age on, and 61
    // frames, one more than a full life of 60, see the last of them out.
    system->stopSystem();
    EXPECT_FALSE(system->isActive());
    for (int i = 0; i < 61; ++i) system->update(kFrame);
    EXPECT_EQ(system->particleCount(), 0);
    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    // After the reset 0.15 s holds one interval of 0.1 s but not two, so exactly one particle is
    // born.
    system->update(0.15f);
    EXPECT_EQ(system->particleCount(), 1);
}

TEST_F(ParticleSystemTest, FiniteSystemRemovesItselfAfterDurationAndLife) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    ParticleConfig config = plainConfig();
    // Emission ends at 0.5 s and a particle born just before that lives until about 0.8 s. The
    // advances below stop near 0.4, 0.7 and 1.0 s: while emitting, while the last particles fade,
    // and after the end.
    config.duration = 0.5f;
    config.life = 0.3f;
    config.emissionRate = 20.f;
    // Held here so that the system can still be questioned once the scene has let go of it.
    RefPtr<ParticleSystem> system(ParticleSystem::createWithConfig(config));
    system->setAutoRemoveOnFinish(true);
    // 500 is the tag by which the scene is asked at the end whether the child is gone.
    scene->addChild(system.get(), 3, 500);
    driver.director().runWithScene(scene);
    driver.stepFrame();

    driver.advance(0.4);
    EXPECT_TRUE(system->isActive());
    EXPECT_GT(system->particleCount(), 0);
    driver.advance(0.3);  // past the duration, the last particles still alive
    EXPECT_FALSE(system->isActive());
    // Being inactive is not enough to be removed: leaving at this point would cut off particles
    // that are still alive.
    EXPECT_EQ(system->parent(), scene);
    EXPECT_GT(system->particleCount(), 0);
    driver.advance(0.3);  // past duration + life
    EXPECT_EQ(system->particleCount(), 0);
    EXPECT_EQ(system->parent(), nullptr);
    EXPECT_EQ(scene->findChildByTag(500), nullptr);
}

TEST_F(ParticleSystemTest, SystemThatNeverEmitsStillFinishesAndOneForEverNeverDoes) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    ParticleConfig dead = plainConfig();
    dead.duration = 0.2f;
    dead.life = 0.f;  // no particle can live: no rates may divide by the life
    dead.emissionRate = 50.f;
    RefPtr<ParticleSystem> finite(ParticleSystem::createWithConfig(dead));
    finite->setAutoRemoveOnFinish(true);
    RefPtr<ParticleSystem> endless(ParticleSystem::createWithConfig(plainConfig()));
    endless->setAutoRemoveOnFinish(true);
    scene->addChild(finite.get());
    scene->addChild(endless.get());
    driver.director().runWithScene(scene);
    // Past the 0.2 s duration. With no particle to wait for, the finite system has to leave as
    // soon as its emission is over.
    driver.advance(0.5);
    EXPECT_EQ(finite->parent(), nullptr);
    driver.advance(5.0);
    // Automatic removal is switched on here too, so it is the negative duration that keeps this
    // one in the scene.
    EXPECT_EQ(endless->parent(), scene);
    EXPECT_TRUE(endless->isActive());
}

TEST_F(ParticleSystemTest, UpdatesOnlyWhileOnTheStage) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    RefPtr<ParticleSystem> system(ParticleSystem::createWithConfig(plainConfig()));
    driver.director().runWithScene(scene);
    driver.advance(0.5);
    EXPECT_EQ(system->particleCount(), 0) << "not on the stage yet";
    scene->addChild(system.get());
    driver.advance(0.5);
    const int count = system->particleCount();
    EXPECT_NEAR(count, 5, 1);
    system->removeFromParent();
    driver.advance(0.5);
    EXPECT_EQ(system->particleCount(), count) << "held while off the stage";
    scene->addChild(system.get());
    driver.advance(0.5);
    // Time goes on from where it stood when the system left: two stays of 0.5 s add up to about 1
    // s, while a restart on joining would give about 0.5.
    EXPECT_GT(system->elapsed(), 0.9f);
}

TEST_F(ParticleSystemTest, SameSeedGivesIdenticalParticlesInBothModes) {
    for (EmitterMode mode : {EmitterMode::Gravity, EmitterMode::Radius}) {
        const ParticleConfig config = variedConfig(mode);
        ParticleSystem* a = ParticleSystem::createWithConfig(config);
        ParticleSystem* b = ParticleSystem::createWithConfig(config);
        ParticleSystem* other = ParticleSystem::createWithConfig(config);
        // The seeds are set before the first update, since the first birth already draws random
        // values.
        a->setSeed(2024);
        b->setSeed(2024);
        other->setSeed(2025);
        // 90 frames are 1.5 s, and lives range from 0.5 to 1.5 s, so there is time for deaths as
        // well as births and the order of the survivors is compared too.
        for (int i = 0; i < 90; ++i) {
            a->update(kFrame);
            b->update(kFrame);
            other->update(kFrame);
        }
        // Two empty lists would also be equal, so the comparison needs a fair number of particles
        // first.
        ASSERT_GT(a->particleCount(), 10);
        expectSameParticles(*a, *b);
        ASSERT_GT(other->particleCount(), 0);
        EXPECT_NE(a->particles()[0].position, other->particles()[0].position);
    }
    // Without an explicit seed, two systems draw different particles.
    ParticleSystem* first = ParticleSystem::createWithConfig(variedConfig(EmitterMode::Gravity));
    ParticleSystem* second = ParticleSystem::createWithConfig(variedConfig(EmitterMode::Gravity));
    // 0.1 s at 40 a second is time for about four births, enough to have a first particle to
    // compare.
    first->update(0.1f);
    second->update(0.1f);
    ASSERT_GT(first->particleCount(), 0);
    ASSERT_GT(second->particleCount(), 0);
    EXPECT_NE(first->particles()[0].position, second->particles()[0].position);
}

TEST(ParticleRandom, StaysInRangeAndRepeatsFromItsSeed) {
    // a and b share a seed and have to agree at each draw, whereas c has another seed and need
    // differ from them just once.
    ParticleRandom a(0), b(0), c(1);
    double sum = 0.0;
    bool differs = false;
    for (int i = 0; i < 10000; ++i) {
        const float v = a.minus1To1();
        ASSERT_GE(v, -1.f);
        ASSERT_LT(v, 1.f);
        EXPECT_EQ(v, b.minus1To1());
        // The || stops drawing from c after the first difference. From then on c falls behind the
        // others, which does not matter because it is not compared again.
        differs = differs || v != c.minus1To1();
        sum += v;
    }
    EXPECT_TRUE(differs);
    // Values spread evenly over -1 to 1 deviate by about 0.58, so the mean of 10000 of them strays
    // by about 0.006. A limit of 0.05 leaves chance far behind.
    EXPECT_NEAR(sum / 10000.0, 0.0, 0.05) << "centred on zero";
}

TEST_F(ParticleSystemTest, GravityAndRadiusModesMoveParticlesAsTheirParametersSay) {
    ParticleConfig fall = plainConfig();
    // A single slot, filled at once and with a life longer than the test, means that the particle
    // examined at the end is the one born at the start.
    fall.maxParticles = 1;
    fall.life = 10.f;
    fall.emissionRate = 1000.f;  // born in the first frame
    fall.gravityMode.gravity = {0.f, -100.f};
    ParticleSystem* falling = ParticleSystem::createWithConfig(fall);
    for (int i = 0; i < 60; ++i) falling->update(kFrame);
    ASSERT_EQ(falling->particleCount(), 1);
    // Half g t² after about one second of free fall, straight down.
    EXPECT_NEAR(falling->particles()[0].position.y, -50.f, 3.f);
    EXPECT_FLOAT_EQ(falling->particles()[0].position.x, 0.f);

    ParticleConfig launch = fall;
    launch.gravityMode.gravity = {};
    // Angle 0 points along +x, so 60 a second for half a second leads to x = 30 with y unchanged.
    launch.gravityMode.speed = 60.f;
    launch.angle = 0.f;
    launch.gravityMode.rotationIsDir = true;
    ParticleSystem* flying = ParticleSystem::createWithConfig(launch);
    for (int i = 0; i < 30; ++i) flying->update(kFrame);  // half a second
    ASSERT_EQ(flying->particleCount(), 1);
    EXPECT_NEAR(flying->particles()[0].position.x, 30.f, 1.5f);
    EXPECT_NEAR(flying->particles()[0].position.y, 0.f, 1e-3f);

    // The copy keeps the downward gravity of the first config, so a distance that stays at 50 also
    // shows that radius mode takes no account of it.
    ParticleConfig circle = fall;
    circle.mode = EmitterMode::Radius;
    circle.angle = 0.f;
    circle.radiusMode.maxRadius = 50.f;
    // With equal outer and inner radii the distance stays constant over the life and just the
    // angle changes.
    circle.radiusMode.minRadius = 50.f;
    circle.radiusMode.rotatePerSecond = 90.f;
    ParticleSystem* circling = ParticleSystem::createWithConfig(circle);
    for (int i = 0; i < 100; ++i) circling->update(0.01f);  // born, then turning for 1 s
    ASSERT_EQ(circling->particleCount(), 1);
    const Vec2 p = circling->particles()[0].position;
    EXPECT_NEAR(std::hypot(p.x, p.y), 50.f, 1e-3f);
    // Starts opposite its angle (at -x) and turns 90° counter-clockwise to -y.
    EXPECT_NEAR(p.x, 0.f, 1.f);
    // One step of 0.01 s turns by 0.9°, which is about 0.8 along a circle of radius 50, so a
    // tolerance of 1 is a little more than one step.
    EXPECT_NEAR(p.y, -50.f, 1.f);
}

TEST_F(ParticleSystemTest, ColourSizeAndSpinMoveFromStartToEndOverTheLife) {
    ParticleConfig c = plainConfig();
    c.maxParticles = 1;
    c.life = 2.f;
    c.startColor = {1.f, 0.f, 0.f, 1.f};
    c.endColor = {0.f, 0.f, 1.f, 0.f};
    c.startSize = 10.f;
    c.endSize = 30.f;
    c.startSpin = 0.f;
    c.endSpin = 90.f;
    ParticleSystem* system = ParticleSystem::createWithConfig(c);
    system->update(0.2f);                              // born (and aged by its first frame)
    // 0.2 + 8 x 0.1 = 1 s out of 2, so each value stands midway: size (10 + 30) / 2 = 20, rotation
    // 90 / 2 = 45.
    for (int i = 0; i < 8; ++i) system->update(0.1f);  // 1 s old: half its life
    ASSERT_EQ(system->particleCount(), 1);
    const Particle& p = system->particles()[0];
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(p.size, 20.f, 1e-3f);
    EXPECT_NEAR(p.rotation, 45.f, 1e-3f);

    c.endSize = -1.f;  // the start size throughout
    ParticleSystem* steady = ParticleSystem::createWithConfig(c);
    steady->update(0.2f);
    // The age is now 1.2 s out of 2. Were -1 taken as a real size, the result would be 10 - 11 x
    // 0.6 = 3.4 instead of 10.
    steady->update(1.f);
    ASSERT_EQ(steady->particleCount(), 1);
    EXPECT_FLOAT_EQ(steady->particles()[0].size, 10.f);
}

// Draws node into a frame whose pixels are design points, over a background colour.
FrameBuffer drawn(Node* node, int w, int h, Color4B background) {
    FrameBuffer fb(w, h);
    fb.fill(background);
    // The view is as large as the frame, so one design unit is one pixel and no scaling shifts the
    // expected positions.
    Renderer r(fb, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    // Visiting the node directly needs neither a scene nor a director; its own position still
    // counts on top of the identity.
    node->visit(r, AffineTransform::identity());
    return fb;
}

TEST_F(ParticleSystemTest, DrawsEachParticleCentredOnItWithItsColourAndBlend) {
    struct Case {
        int blendDestination;  // GL factor: ONE_MINUS_SRC_ALPHA or ONE
        BlendFunc blend;
        Color4B centre;  // red particle over blue
    };
    // Normal blending covers the blue with opaque red, while additive blending keeps the blue and
    // adds the red, which gives 255 in both channels.
    const Case cases[] = {{0x303, BlendFunc::Normal, {255, 0, 0, 255}},
                          {1, BlendFunc::Additive, {255, 0, 255, 255}}};
    for (const Case& c : cases) {
        ParticleConfig config = plainConfig();
        config.maxParticles = 1;
        config.life = 10.f;
        config.startSize = config.endSize = 12.f;
        config.blendDestination = c.blendDestination;
        config.sourcePosition = {20.f, 10.f};
        ParticleSystem* system = ParticleSystem::createWithConfig(config);
        EXPECT_EQ(system->blendFunc(), c.blend);
        EXPECT_EQ(system->texture(), ParticleSystem::defaultTexture());
        system->update(0.2f);
        ASSERT_EQ(system->particleCount(), 1);
        FrameBuffer fb = drawn(system, 40, 20, {0, 0, 255, 255});
        // The system stands at (20, 10); the dot is 12 wide around it, soft at the edge.
        const Color4B centre = fb.pixel(20, 9);
        // The middle of pixel (20, 9) is half a pixel away from the middle of the dot in both
        // directions, hence some room for its softness.
        EXPECT_NEAR(centre.r, c.centre.r, 12) << int(c.blend);
        EXPECT_NEAR(centre.b, c.centre.b, 12) << int(c.blend);
        // The dot reaches 6 each way, covering columns 14 to 25 and rows 4 to 15, so row 1 and
        // column 8 lie clear of it.
        EXPECT_EQ(fb.pixel(20, 1), (Color4B{0, 0, 255, 255})) << "outside the dot";
        EXPECT_EQ(fb.pixel(8, 9), (Color4B{0, 0, 255, 255})) << "outside the dot";

        // The node's opacity multiplies into the particles'.
        system->setOpacity(0);
        FrameBuffer hidden = drawn(system, 40, 20, {0, 0, 255, 255});
        EXPECT_EQ(hidden.pixel(20, 9), (Color4B{0, 0, 255, 255}));
    }
}

TEST_F(ParticleSystemTest, ParticlesMoveWithTheSystem) {
    ParticleConfig config = plainConfig();
    config.maxParticles = 1;
    config.life = 10.f;
    ParticleSystem* system = ParticleSystem::createWithConfig(config);
    system->update(0.2f);
    system->setPosition(10, 10);
    FrameBuffer a = drawn(system, 40, 20, {0, 0, 0, 255});
    EXPECT_GT(a.pixel(10, 9).r, 200);
    // No update runs between the two drawings. The same particle turning up at x = 30 and leaving
    // x = 10 black shows that its position is relative to the system.
    system->setPosition(30, 10);
    FrameBuffer b = drawn(system, 40, 20, {0, 0, 0, 255});
    EXPECT_GT(b.pixel(30, 9).r, 200);
    EXPECT_EQ(b.pixel(10, 9).r, 0);
}

TEST_F(ParticleSystemTest, CloneCopiesTheEmitterButNotItsParticlesOrSeed) {
    ParticleConfig config = variedConfig(EmitterMode::Radius);
    config.blendDestination = 1;
    ParticleSystem* original = ParticleSystem::createWithConfig(config);
    original->setPosition(5, 6);
    original->setAutoRemoveOnFinish(true);
    // Gives the original living particles, so that the empty copy below shows they were left out.
    original->update(0.5f);
    ASSERT_GT(original->particleCount(), 0);

    ParticleSystem* copy = original->clone();
    EXPECT_EQ(copy->particleCount(), 0);
    EXPECT_EQ(copy->totalParticles(), original->totalParticles());
    EXPECT_EQ(copy->texture(), original->texture());
    EXPECT_EQ(copy->blendFunc(), BlendFunc::Additive);
    EXPECT_EQ(copy->position(), Vec2(5, 6));
    EXPECT_TRUE(copy->isAutoRemoveOnFinish());
    const ParticleConfig& a = original->config();
    const ParticleConfig& b = copy->config();
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.radiusMode, b.radiusMode);
    EXPECT_EQ(a.gravityMode, b.gravityMode);
    EXPECT_EQ(a.startColorVariance, b.startColorVariance);
    EXPECT_EQ(a.positionVariance, b.positionVariance);
    EXPECT_FLOAT_EQ(a.emissionRate, b.emissionRate);
    EXPECT_FLOAT_EQ(a.endSpin, b.endSpin);

    // The same single step as the original took. With a copied seed the first particle would land
    // in the same place.
    copy->update(0.5f);
    ASSERT_GT(copy->particleCount(), 0);
    EXPECT_NE(copy->particles()[0].position, original->particles()[0].position)
        << "a clone draws its own random particles";

    // The total is the room for particles, not a number to be emitted: seven slots stay empty for
    // a whole second.
    ParticleSystem* empty = ParticleSystem::createWithTotalParticles(7);
    empty->update(1.f);
    EXPECT_EQ(empty->totalParticles(), 7);
    EXPECT_EQ(empty->particleCount(), 0) << "no parameters, nothing emitted";
}

}  // namespace
}  // namespace trellis
