// The particle systems and particle types as a whole.
#pragma once

// Pre-initialisation: destroys every system and type and empties the tables.
void Particle_ResetAll();
// Start-up, after the graphics device exists and a frame has been started:
// makes the textures of the built-in particle shapes.
void Particle_InitShapes();
// Shutdown: frees every system and type.
void Particle_Shutdown();
// Clears the two effect systems that effect_create_above and
// effect_create_below fill (the body of effect_clear; room start too).
void Effect_ClearAll();
