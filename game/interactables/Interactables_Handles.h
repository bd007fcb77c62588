// The handles (builtins and variables, by name) that the map objects uses
// first: those no area below it uses. Each is declared once for the
// whole game, here, and defined in Interactables_Handles.cpp; a game file
// includes the header of its own area, which includes those below.
#pragma once
#include "social/Social_Handles.h"

extern CompiledVariable v_idLever;
extern CompiledVariable v_idQuest;
extern CompiledVariable v_idStatue;
extern CompiledVariable v_onField;
extern CompiledVariable v_playerId;
extern CompiledVariable v_posX;
extern CompiledVariable v_posY;
extern CompiledVariable v_stepIn;
