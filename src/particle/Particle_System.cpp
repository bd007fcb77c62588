// Particle system tables; filled in with the systems, types and shapes.
#include "particle/Particle_System.h"

void Particle_ResetAll() {}

void Particle_InitShapes() {}

void Particle_Shutdown() {}

// The effect systems come with the particle systems; until then there is
// nothing to clear.
void Effect_ClearAll() {}
