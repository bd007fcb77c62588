// objController, Create: the game's start-up. Sets up the display and the
// time zone, builds the shared enum structs and opens the login room.
//
// addSprite = function(target, sprite) {
//     target.sprite = sprite;
// }
// application_surface_enable(false);
// date_set_timezone(timezone_utc);
// display_reset(0, false);
// global.Vocation = { none: 1, knight: 2, mage: 4, paladin: 8, druid: 16 };
// global.Skull_ind = { white: 0, red: 1, yellow: 2 };
// global.EQUIP_SLOT = { amulet: 0, helmet: 1, melee: 2, ranged: 2, wand: 2, spear: 2,
//                       trainWeaponSword: 2, trainWeaponSpear: 2, trainWeaponWand: 2,
//                       chest: 3, shield: 4, ring: 5, legs: 6, boots: 7, ammo: 8 };
// global.tagGroups = {
//     damage: ["melee", "ranged", "ammo", "wand", "spear", "trainWeaponSword", "trainWeaponSpear", "trainWeaponWand"],
//     armour: ["chest", "shield", "boots", "helmet", "amulet", "ring", "legs"],
//     unstackable: [],
//     potion: ["potion"],
//     action: ["potion", "rune"]
// };
// room_goto(1);
#include <cstddef>
#include <utility>

#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

namespace {

// Passed as a double because script numbers are reals here; the ScriptVar built from it needs no
// conversion.
constexpr double kTimezoneUtc = 1;
constexpr double kLoginRoom = 1;

// A struct literal's members in the order written: name, value.
struct ObjControllerCreate0Member {
    const CompiledString* name;
    // Reals only: a struct whose members are arrays or strings cannot be described by this table,
    // which is why tagGroups is built by a direct call instead.
    double value;
};

// These strings have static storage and are set up at compile time, so the constexpr tables below
// can hold their addresses. Several serve more than one table: s_melee is both a slot name and a
// damage tag, and s_objControllerCreate0_potion is a group name as well as a tag, so changing a
// text changes every use of it.
constinit CompiledString s_none{"none"};
constinit CompiledString s_objControllerCreate0_knight{"knight"};
constinit CompiledString s_objControllerCreate0_mage{"mage"};
constinit CompiledString s_objControllerCreate0_paladin{"paladin"};
constinit CompiledString s_objControllerCreate0_druid{"druid"};
constinit CompiledString s_white{"white"};
constinit CompiledString s_red{"red"};
constinit CompiledString s_yellow{"yellow"};
constinit CompiledString s_amulet{"amulet"};
constinit CompiledString s_helmet{"helmet"};
constinit CompiledString s_melee{"melee"};
constinit CompiledString s_ranged{"ranged"};
constinit CompiledString s_wand{"wand"};
constinit CompiledString s_objControllerCreate0_spear{"spear"};
constinit CompiledString s_objControllerCreate0_trainWeaponSword{"trainWeaponSword"};
constinit CompiledString s_objControllerCreate0_trainWeaponSpear{"trainWeaponSpear"};
constinit CompiledString s_objControllerCreate0_trainWeaponWand{"trainWeaponWand"};
constinit CompiledString s_chest{"chest"};
constinit CompiledString s_shield{"shield"};
constinit CompiledString s_ring{"ring"};
constinit CompiledString s_objControllerCreate0_legs{"legs"};
constinit CompiledString s_boots{"boots"};
constinit CompiledString s_ammo{"ammo"};
constinit CompiledString s_damage{"damage"};
constinit CompiledString s_armour{"armour"};
constinit CompiledString s_unstackable{"unstackable"};
constinit CompiledString s_objControllerCreate0_potion{"potion"};
constinit CompiledString s_objControllerCreate0_action{"action"};
constinit CompiledString s_objControllerCreate0_rune{"rune"};

// Each value is a bit of its own, so a sum names exactly one set: 2 + 8 = 10 can only be knight
// and paladin. Note that none is 1, not 0, and takes a bit too.
constexpr ObjControllerCreate0Member kVocation[] = {{&s_none, 1}, {&s_objControllerCreate0_knight, 2}, {&s_objControllerCreate0_mage, 4}, {&s_objControllerCreate0_paladin, 8}, {&s_objControllerCreate0_druid, 16}};
// Numbering starts at 0, so white is a real entry that a plain truth test would read as false.
constexpr ObjControllerCreate0Member kSkull[] = {{&s_white, 0}, {&s_red, 1}, {&s_yellow, 2}};
// Every weapon kind shares slot 2.
constexpr ObjControllerCreate0Member kEquipSlot[] = {{&s_amulet, 0},
                                 {&s_helmet, 1},
                                 {&s_melee, 2},
                                 {&s_ranged, 2},
                                 {&s_wand, 2},
                                 {&s_objControllerCreate0_spear, 2},
                                 {&s_objControllerCreate0_trainWeaponSword, 2},
                                 {&s_objControllerCreate0_trainWeaponSpear, 2},
                                 {&s_objControllerCreate0_trainWeaponWand, 2},
                                 {&s_chest, 3},
                                 {&s_shield, 4},
                                 {&s_ring, 5},
                                 {&s_objControllerCreate0_legs, 6},
                                 {&s_boots, 7},
                                 {&s_ammo, 8}};

// The item tags of each group, in order.
constexpr const CompiledString* kDamageTags[] = {&s_melee, &s_ranged, &s_ammo, &s_wand, &s_objControllerCreate0_spear,
                                                &s_objControllerCreate0_trainWeaponSword, &s_objControllerCreate0_trainWeaponSpear, &s_objControllerCreate0_trainWeaponWand};
// Together with kDamageTags this covers the 15 names of kEquipSlot once each (8 + 7). A new slot
// name has to join one of the two lists to keep that so.
constexpr const CompiledString* kArmourTags[] = {&s_chest, &s_shield, &s_boots, &s_helmet,
                                                 &s_amulet, &s_ring, &s_objControllerCreate0_legs};
constexpr const CompiledString* kPotionTags[] = {&s_objControllerCreate0_potion};
// Groups may overlap: potion is listed here and in kPotionTags, so a tag does not identify a
// single group.
constexpr const CompiledString* kActionTags[] = {&s_objControllerCreate0_potion, &s_objControllerCreate0_rune};

// The struct literal: its names and values passed to the runtime's struct
// maker in the literal's order.
template <size_t N>
ScriptVar RealStruct(const ObjControllerCreate0Member (&members)[N], VXObjectBase* self, VXObjectBase* other)
{
    // Holds the names and values themselves, while argv only points into it, so it has to live
    // until the call below is done. N comes from the table: kVocation has 5 members, giving 10
    // slots.
    ScriptVar values[2 * N];
    RValue* argv[2 * N];
    for (size_t i = 0; i < N; ++i) {
        // Names go to even slots and values to the odd slot after them. For kVocation, i = 1 puts
        // "knight" in slot 2 and the number 2 in slot 3.
        values[2 * i] = ScriptVar(*members[i].name);
        values[2 * i + 1] = ScriptVar(members[i].value);
    }
    for (size_t i = 0; i < 2 * N; ++i) argv[i] = &values[i].Value();
    ScriptVar made;
    // The count is of arguments, not members: 10 for kVocation, 30 for kEquipSlot. The new struct
    // is written into made.
    Builtin_Call(self, other, made.Value(), int(2 * N), b_newObject.Id(), argv);
    return made;
}

// An array literal of tag strings.
template <size_t N>
ScriptVar TagArray(const CompiledString* const (&tags)[N], VXObjectBase* self, VXObjectBase* other)
{
    // The call wants separate arguments, so the index sequence unpacks the table: for kActionTags,
    // N = 2 expands to tags[0], tags[1], keeping the table's order. The lambda runs at once, so
    // capturing by reference is sound.
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return Compiled_CallBuiltin(b_newArray, self, other, *tags[I]...);
    }(std::make_index_sequence<N>());
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_addSprite_dvl_Object_objController_Create_0)
{
    CompiledFrame frame(dvl_Script_addSprite_dvl_Object_objController_Create_0_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(2);
    // The sprite is set on the instance or struct passed in, not on self, which is the controller
    // the method was bound to.
    Compiled_SetMember(target, v_sprite, ScriptVar(frame.Arg(1)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objController_Create_0)
{
    CompiledFrame frame(dvl_Object_objController_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    {
        ScriptVar method;
        Method_Create(&method.Value(), dvl_Script_addSprite_dvl_Object_objController_Create_0, self);
        Compiled_SetMember(self, v_addSprite, method);
    }
    frame.Line(4);
    Compiled_CallBuiltin(b_application_surface_enable, self, other, ScriptVar(false));
    frame.Line(5);
    Compiled_CallBuiltin(b_date_set_timezone, self, other, ScriptVar(kTimezoneUtc));
    frame.Line(6);
    // The arguments are the anti-aliasing level and vertical sync, so both are turned off.
    Compiled_CallBuiltin(b_display_reset, self, other, ScriptVar(0.0), ScriptVar(false));
    frame.Line(7);
    Compiled_SetGlobal(v_Vocation, RealStruct(kVocation, self, other));
    frame.Line(8);
    Compiled_SetGlobal(v_Skull_ind, RealStruct(kSkull, self, other));
    frame.Line(9);
    Compiled_SetGlobal(v_EQUIP_SLOT, RealStruct(kEquipSlot, self, other));
    frame.Line(12);
    {
        // Each array is held by its local until the struct takes it.
        const ScriptVar damage = TagArray(kDamageTags, self, other);
        const ScriptVar armour = TagArray(kArmourTags, self, other);
        // C++ has no array of length zero for TagArray to take, so the empty group is made by
        // calling the array maker without arguments.
        const ScriptVar unstackable = Compiled_CallBuiltin(b_newArray, self, other);
        const ScriptVar potion = TagArray(kPotionTags, self, other);
        const ScriptVar action = TagArray(kActionTags, self, other);
        // Names and values alternate just as RealStruct lays them out; each name must stay
        // directly before its own array.
        Compiled_SetGlobal(v_tagGroups,
                           Compiled_CallBuiltin(b_newObject, self, other, s_damage, damage, s_armour, armour,
                                                s_unstackable, unstackable, s_objControllerCreate0_potion, potion, s_objControllerCreate0_action, action));
    }
    frame.Line(19);
    // GameMaker changes room only once the running event has ended, so the globals set above are
    // in place before the new room's instances are created.
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kLoginRoom));
    return frame.Return();
}
