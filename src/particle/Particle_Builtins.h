// Registrars of the particle and time-source builtins. Registration order
// fixes the builtin table indices.
#pragma once

// The "Particle.." group.
void Function_Particle_Init();
// The "Time.." group.
void Function_Time_Init();
