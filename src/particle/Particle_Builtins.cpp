// The particle and time-source builtins register here as they arrive.
#include "particle/Particle_Builtins.h"

#include "script/Builtin_Table.h"
#include "sound/Audio_Main.h"

void Function_Particle_Init() { Function_Add("effect_clear", Function_EffectClear, 0, 0); }

void Function_Time_Init() {}
