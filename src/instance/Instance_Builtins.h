// The game builtins' registrar ("Game.." group) and the per-frame update.
#pragma once

void Function_Game_Init();
// The update phases of one game step: event passes, motion, collisions.
void Run_Update();
