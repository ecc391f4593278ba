// The particle group's built-ins: types, systems, particles, emitters, particle_get_info and the
// effect bursts.
#pragma once

// Registers them in the runner's order; the three layer ones only for newer-format games.
void ParticleBuiltins_Register();
