// What the task windows (Adam, Omar, Arny) and Omar's forge pages share.
#pragma once
#include <cstdint>

#include "npc/scr_menu/scr_menu_npc.h"

// The character's running daily task (of the pass's player), as the
// script getActiveDailyTask gives it: the first of the members "0", "1",
// "2" of the player's dailyTasks that is a struct whose toKill is present
// and not -1; the number 0 when none is (a missing member, or one without
// toKill, is not running). A dailyTasks that is no struct is traced.
ScriptVar getActiveDailyTask(NpcPass& pass);

// Omar's "Forge" and "Improve" pages (scr_menu_npc_forge.cpp).
void Npc_ForgePage(NpcPass& pass);
void Npc_ImprovePage(NpcPass& pass);

// Omar's page and item selection back to the menu and nothing (both
// windows' second close buttons).
void Npc_ResetOmar(NpcPass& pass);

// A label centred on (x, y), white, scale 0.5.
void Npc_CentredText(NpcPass& pass, const ScriptVar& text, double x, double y);
// True when the cell of a sprite at (x, y) lies wholly off the GUI layer.
bool Npc_OffLayer(NpcPass& pass, double sprite, double x, double y);
// One trace line a window writes once per NPC shown.
void Npc_TaskTrace(NpcPass& pass, uint32_t bit, const char* what);
