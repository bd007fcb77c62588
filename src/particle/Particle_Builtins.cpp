// The particle builtins register here as they arrive; the time-source
// builtins are Function_Time.cpp's.
#include "particle/Particle_Builtins.h"

#include "script/Builtin_Table.h"
#include "sound/Audio_Main.h"

void Function_Particle_Init() { Function_Add("effect_clear", Function_EffectClear, 0, 0); }
