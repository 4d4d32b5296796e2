#include "layout/zen_particle_cache.h"

#include <map>
#include <string>

#include "support/zen_hooks.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/particle_system.h"

namespace {

// Templates by file name, held until the engine tears down.
std::map<std::string, trellis::RefPtr<trellis::ParticleSystem>>& templates() {
    static std::map<std::string, trellis::RefPtr<trellis::ParticleSystem>> map;
    return map;
}

// True while an exit hook that empties the templates is registered with the running engine.
bool hookRegistered = false;

void releaseTemplates(void*) {
    templates().clear();
    hookRegistered = false;
}

}  // namespace

void zen_particle_add(const char* fileName) {
    if (!fileName || templates().count(fileName)) return;
    trellis::ParticleSystem* system = trellis::ParticleSystem::create(fileName);
    if (!system) return;
    templates().emplace(fileName, trellis::RefPtr<trellis::ParticleSystem>(system));
    if (!hookRegistered) {
        hookRegistered = true;
        zen_atexit(releaseTemplates, nullptr);
    }
}

trellis::ParticleSystem* zen_particle_clone(const char* fileName) {
    if (!fileName) return nullptr;
    zen_particle_add(fileName);
    auto it = templates().find(fileName);
    return it == templates().end() ? nullptr : zen_particle_clone(it->second.get());
}

trellis::ParticleSystem* zen_particle_clone(const trellis::ParticleSystem* system) {
    if (!system) return nullptr;
    trellis::ParticleSystem* copy =
        trellis::ParticleSystem::createWithTotalParticles(system->totalParticles());
    if (!copy) return nullptr;
    // The config carries both mode blocks, angle, duration, colours, sizes, spins, the
    // emitter mode, life, emission rate and position variance, each with its variance.
    copy->setEmitterConfig(system->config());
    copy->setTexture(system->texture());
    copy->setBlendFunc(system->blendFunc());
    copy->setPosition(system->position());
    return copy;
}
