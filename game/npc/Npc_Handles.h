// The handles (builtins and variables, by name) that the NPC windows uses
// first: those no area below it uses. Each is declared once for the
// whole game, here, and defined in Npc_Handles.cpp; a game file
// includes the header of its own area, which includes those below.
#pragma once
#include "interactables/Interactables_Handles.h"

extern CompiledBuiltin b_display_get_gui_width;
extern CompiledVariable v_allow;
extern CompiledVariable v_challenge;
extern CompiledVariable v_city;
extern CompiledVariable v_citySelected;
extern CompiledVariable v_exp;
extern CompiledVariable v_forgeItemSelected;
extern CompiledVariable v_killed;
extern CompiledVariable v_levelReq;
extern CompiledVariable v_npc;
extern CompiledVariable v_npcBankWait;
extern CompiledVariable v_npcName;
extern CompiledVariable v_npcShopScanned;
extern CompiledVariable v_npcShopSkipTraced;
extern CompiledVariable v_npcStartLine;
extern CompiledVariable v_npcStartWait;
extern CompiledVariable v_opened;
extern CompiledVariable v_optDepotSelection;
extern CompiledVariable v_optionBank;
extern CompiledVariable v_optionDaily;
extern CompiledVariable v_optionDailySelected;
extern CompiledVariable v_optionExchanger;
extern CompiledVariable v_optionTaskBoss;
extern CompiledVariable v_optionTaskType;
extern CompiledVariable v_quantity;
extern CompiledVariable v_rarityLevel;
extern CompiledVariable v_reqItems;
extern CompiledVariable v_reward;
extern CompiledVariable v_taskList;
extern CompiledVariable v_taskSelected;
extern CompiledVariable v_taskType;
extern CompiledVariable v_toForgeItemRarity;
extern CompiledVariable v_toKill;
