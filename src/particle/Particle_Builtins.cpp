// The particle and time-source builtins register here as they arrive.
#include "particle/Particle_Builtins.h"

void Function_Particle_Init() {}

void Function_Time_Init() {}
