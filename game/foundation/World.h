// What the world's scripts share: the entity objects' indices, the tile
// size, the check every server entity id passes, and the compiled
// functions that other assets and the tests call directly.
#pragma once
#include <cmath>
#include <cstdint>

#include "script/Code_Table.h"
#include "script/Script_Var.h"

constexpr double kObjEntity = 23;
constexpr double kObjPlayer = 47;
constexpr double kObjMonster = 49;
constexpr double kObjDrop = 57;
constexpr double kObjNpc = 58;
constexpr double kObjOtherPlayer = 126;
constexpr double kObjDecor = 150;
constexpr double kObjController = 151;
// The solid kinds of the map: their parent, the PvP-zone border and the
// plain blocker (the decor's collider).
constexpr double kObjCollision = 71;
constexpr double kObjPvpBlocker = 20;
constexpr double kObjBlocker = 35;

// Entity kinds of a record's `type`.
constexpr double kEntityPlayer = 1;
constexpr double kEntityNpc = 2;
constexpr double kEntityDecor = 3;
constexpr double kEntityDrop = 4;
constexpr double kEntityMonster = 5;

// Pixels to a tile; positions on the wire are tiles.
constexpr double kTile = 32;

// A number the server may name an entity by: whole and within ±2^31.
inline bool World_IsEntityId(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64) return false;
    const double d = v.Real();
    return std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483648.0;
}

// A finite number (a tile coordinate, a facing).
inline bool World_IsNumber(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    return (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) && std::isfinite(v.Real());
}

#define WORLD_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
WORLD_SCRIPT(dvl_Script_EntityFind);
WORLD_SCRIPT(dvl_Script_EntityAdd);
WORLD_SCRIPT(dvl_Script_EntityRemove);
WORLD_SCRIPT(dvl_Script_isPlayerId);
WORLD_SCRIPT(dvl_Script_applyVariables);
WORLD_SCRIPT(dvl_Script_spawnPlayer);
WORLD_SCRIPT(dvl_Script_spawnMonster);
WORLD_SCRIPT(dvl_Script_spawnChatNPC);
WORLD_SCRIPT(dvl_Script_spawnDrop);
WORLD_SCRIPT(dvl_Script_spawnDecor);
WORLD_SCRIPT(dvl_Script_handleCreation);
WORLD_SCRIPT(dvl_Script_handleUpdate);
WORLD_SCRIPT(dvl_Script_scrFaceToCompassStr);
WORLD_SCRIPT(dvl_GlobalScript_EntityManagement);
WORLD_SCRIPT(dvl_Script_EntitySweep);
WORLD_SCRIPT(dvl_Script_inRange);
WORLD_SCRIPT(dvl_Script_inRangeEntity);
WORLD_SCRIPT(dvl_Script_inRangeDepot);
WORLD_SCRIPT(dvl_Script_inRangeElement);
WORLD_SCRIPT(dvl_Script_inRangeShop);
WORLD_SCRIPT(dvl_Script_inRangeLoot);
WORLD_SCRIPT(dvl_Script_faceDir);
WORLD_SCRIPT(dvl_Script_findDropsInRange);
// What the pointer is on.
WORLD_SCRIPT(dvl_Script_instance_position_visible);
WORLD_SCRIPT(dvl_Script_validType);
WORLD_SCRIPT(dvl_Script_adjacentTo);
WORLD_SCRIPT(dvl_Script_instance_position_sprite);
WORLD_SCRIPT(dvl_Script_item_get);
WORLD_SCRIPT(dvl_Script_item_tag_get);
WORLD_SCRIPT(dvl_Script_item_tag_has);
WORLD_SCRIPT(dvl_Script_item_filter_tags);
WORLD_SCRIPT(dvl_Script_getItemAnalyzer);
WORLD_SCRIPT(dvl_Script_compareArray);
WORLD_SCRIPT(dvl_Script_consolidate_loot);
WORLD_SCRIPT(dvl_Script_get_item_info);
WORLD_SCRIPT(dvl_Script_hasItem);
// Item use, vocations, spells and the hotkey helpers.
WORLD_SCRIPT(dvl_Script_item_use);
WORLD_SCRIPT(dvl_Script_item_equip);
WORLD_SCRIPT(dvl_Script_item_drop);
WORLD_SCRIPT(dvl_Script_getVocations);
WORLD_SCRIPT(dvl_Script_getVocation);
WORLD_SCRIPT(dvl_Script_find_spell_by_conjured);
WORLD_SCRIPT(dvl_Script_get_endpoint);
WORLD_SCRIPT(dvl_Script_validateSpellLevel);
WORLD_SCRIPT(dvl_Script_validateSpellUsage);
WORLD_SCRIPT(dvl_Script_getLastItemSlotInd);
WORLD_SCRIPT(dvl_Script_useSpell);
WORLD_SCRIPT(dvl_Script_item_pos);
WORLD_SCRIPT(dvl_Script_spell_filter);
// The GUI helpers (scr_fonts) and the developer export (scrSave).
WORLD_SCRIPT(dvl_Script_on_button);
WORLD_SCRIPT(dvl_Script_draw_bar);
WORLD_SCRIPT(dvl_Script_scrSave);
WORLD_SCRIPT(dvl_Script_sprite_change);
// Functions of the misc asset that live beside the windows using them:
// the guild ranks and member rows, the party-invite rule and the running
// daily task.
WORLD_SCRIPT(dvl_Script_getPlayerGuildRank);
WORLD_SCRIPT(dvl_Script_getGuildMembers);
WORLD_SCRIPT(dvl_Script_can_send_invite);
WORLD_SCRIPT(dvl_Script_getActiveDailyTask);
#undef WORLD_SCRIPT

class VXObjectBase;
// The spell checks of validateSpellLevel and validateSpellUsage, for a loop
// that makes them without calling the validators: the level and mana test (a
// number below another; values that cannot be compared never are), the
// vocation-set test (two finite numbers sharing a flag) and a member of a
// spell record (read in place when it is the record's own).
class CompiledVariable;
bool misc_SpellBelow(const ScriptVar& a, const ScriptVar& b);
bool misc_SpellAllows(const ScriptVar& vocationAllow, const ScriptVar& vocation);
ScriptVar misc_SpellMember(const ScriptVar& spell, const CompiledVariable& v);
// The queries themselves, for the HUD's own use: the first visible
// instance of obj at (x, y) (noone when none), and whether ins is a
// visible player or monster (with the trace for an instance without type).
ScriptVar misc_FirstVisibleAt(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x, const ScriptVar& y,
                              const ScriptVar& obj);
bool misc_ValidType(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ins);
// The Inventory asset's actions, bound by its initialiser.
void Inventory_BindActions(VXObjectBase* self);
// Its tallies of supplies and loot, bound by its initialiser.
void Inventory_BindTallies(VXObjectBase* self);
