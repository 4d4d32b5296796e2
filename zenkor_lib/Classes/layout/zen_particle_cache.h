// Particle-system templates: each emitter file is read once and kept; effects are clones of
// the kept template, so a page can start the same effect many times without reading the file.
#pragma once

namespace trellis {
class ParticleSystem;
}

/// Reads the emitter file once and keeps its system as the template for that name.
void zen_particle_add(const char* fileName);
/// A new autoreleased system copied from the template of fileName (read first if needed);
/// null when the file cannot be read.
trellis::ParticleSystem* zen_particle_clone(const char* fileName);
/// A new autoreleased system with the room, emitter parameters, texture, blend function and
/// position of system, no live particles; null for a null system.
trellis::ParticleSystem* zen_particle_clone(const trellis::ParticleSystem* system);
