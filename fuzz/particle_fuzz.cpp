// Emitters (particle property lists), with their embedded textures: base64 text, maybe
// gzip or zlib, of a PNG. What the reader keeps stays in range (particle room, a PNG when it
// says PNG); a system made from it runs and draws for a few frames.
#include <cmath>

#include "fuzz_support.h"
#include "trellis/base/ref.h"
#include "trellis/formats/particle_config.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/services/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trellis;
    pomaria::fuzz::quietLog();
    const PlistValue root = parsePlist(std::string_view(reinterpret_cast<const char*>(data), size));
    std::optional<ParticleConfig> config = parseParticleConfig(root, "fuzz.plist");
    if (!config) return 0;
    FUZZ_CHECK(config->maxParticles >= 0 && config->maxParticles <= kMaxParticles,
               "the particle room is 0 to kMaxParticles");
    const bool png = config->embeddedImage == ParticleEmbeddedImage::Png;
    FUZZ_CHECK(png == !config->texturePng.empty(), "PNG bytes are kept exactly when it says PNG");
    if (png)
        FUZZ_CHECK(config->texturePng.size() >= 8 && config->texturePng[0] == 0x89 &&
                       config->texturePng[1] == 'P',
                   "the kept bytes are a PNG file");
    FUZZ_CHECK(std::isfinite(config->emissionRate) && config->emissionRate >= 0,
               "the emission rate is finite and not negative");

    // The file name is resolved against the machine's folders: never from fuzzed input.
    config->textureFileName.clear();
    if (config->maxParticles > 2000) config->maxParticles = 2000;  // keeps each run short
    AutoreleasePool pool;
    ParticleSystem* system = ParticleSystem::createWithConfig(*config);
    FUZZ_CHECK(system != nullptr, "an accepted emitter makes a system");
    system->setPosition({16, 16});
    system->onEnter();
    FrameBuffer target(32, 32);
    Renderer renderer(target, Rect(0, 0, 32, 32));
    for (int frame = 0; frame < 3; ++frame) {
        system->update(1.0f / 30);
        system->visit(renderer, AffineTransform::identity());
    }
    system->onExit();
    return 0;
}
