// What the services' and travel windows share.
#pragma once
#include "npc/scr_menu/scr_menu_npc.h"

// The character's level, or -1 (the lowest case) when it is no number.
double Npc_Level(NpcPass& pass);
// The price level x perLevel as `string` writes it; "0" for no level.
ScriptVar Npc_LevelTimes(NpcPass& pass, double perLevel);
// The close after a choice: menu_clicked, menu_state and menu_state_draw
// as the close sequence writes them; npcSelected keeps the NPC.
void Npc_CloseKeepNpc(NpcPass& pass);
