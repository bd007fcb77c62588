// Particle system tables; filled in with the systems, types and shapes.
#include "particle/Particle_System.h"

void Particle_ResetAll() {}

void Particle_InitShapes() {}

void Particle_Shutdown() {}
