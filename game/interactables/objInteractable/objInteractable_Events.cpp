// objInteractable: a quest prop the player clicks within reach (a chest, a
// lever, a blood goblet, a statue ...). Every kind is a child of this
// object and differs only in its row of the table below.
//
// Step:
//     var kind = the row of object_index;
//     if (kind.reach == depot ? !inRangeDepot(objMagicPilar, global.playerIns)
//         : !instance_exists(global.playerIns)
//         || !(kind.reach == under16 ? distance_to_object(global.playerIns) < 16
//                                    : distance_to_object(global.playerIns) <= 16)) exit;
//     if (!device_mouse_check_button_pressed(0, mb_any)) exit;
//     if (window_holds(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0))) exit;   // the HUD's open window
//     var mx = device_mouse_x_to_gui(0) + camera_get_view_x(view_camera[0]);
//     var my = device_mouse_y_to_gui(0) + camera_get_view_y(view_camera[0]);
//     if (!point_in_rectangle(mx, my, x, y, x + sprite_get_width(155), y + sprite_get_height(155))) exit;
//     var msg = { Type: kind.type, playerId: int64(global.playerIns.id) };
//     if (kind.extra != undefined) msg[$ kind.extra] = kind.value;
//     scrSend(msg);
// Draw:
//     draw_self();
//
// A trigger keeps nothing: each press within reach sends again, a held
// button sends once, and every trigger under one press sends its own. A
// press on the HUD's open window (its panels and close buttons) is the
// window's: no trigger under it sends.
// Reach is measured to the local player's own instance: another player
// (an objPlayer by kind) beside a trigger brings it within no one's reach.
// Without a local player nothing is sent.
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "interactables/Interactables_Handles.h"
#include "interactables/objInteractable/Map_Objects.h"

namespace {

// The two differ only at the boundary: a gap of exactly 16 passes kNear and fails kUnder.
constexpr TriggerReach kNear = TriggerReach::AtMost16, kUnder = TriggerReach::Under16;

// Rows are found by object name, so their order carries no meaning while each name is listed once.
// Several objects may share one request type and differ only in the number they add: objBlood1 to
// objBlood7 all send RaamuzahGlobets, with idQuest 1 to 7. Where the extra field is nullptr, the 0
// beside it is a filler that is not sent. Pointers to these rows are cached and handed out, which
// works because the table lives for the whole run.
const TriggerKind kKinds[] = {
    {"objLeverRaazamuh1", "RaamuzahLevers", "idLever", 1, kNear},
    {"objInfernaTree", "InfernaDemons", "idStatue", 1, kNear},
    {"objQuestWeaponLowMage", "FirstWeaponMage", nullptr, 0, kNear},
    {"objWintaSkullInquisition", "InquisitionQuest", "idStatue", 1, kNear},
    {"objInfernaLever5", "InfernaLevers2", "idLever", 1, kNear},
    {"objBlood3", "RaamuzahGlobets", "idQuest", 3, kNear},
    {"objChest4", "Quest4", nullptr, 0, kNear},
    {"objChest39", "Quest39", nullptr, 0, kNear},
    {"objQuest5KGold", "5kQuest", nullptr, 0, kNear},
    {"objBlood4", "RaamuzahGlobets", "idQuest", 4, kNear},
    {"objTaskBossEasy", "TaskBossEasy", nullptr, 0, kNear},
    {"objBlood5", "RaamuzahGlobets", "idQuest", 5, kNear},
    {"objLeverBackRaazamuh1", "RaamuzahLevers", "idLever", 0, kNear},
    {"objQuestCrownBlue", "CrownBlue", nullptr, 0, kNear},
    {"objChest26", "Quest26", nullptr, 0, kNear},
    {"objTaskBossMedium", "TaskBossMedium", nullptr, 0, kNear},
    {"objQuestWeaponLowKnight", "FirstWeaponKnight", nullptr, 0, kNear},
    {"objChest34", "Quest34", nullptr, 0, kUnder},
    {"objBlood6", "RaamuzahGlobets", "idQuest", 6, kNear},
    {"objAccess1", "Access1", nullptr, 0, kNear},
    {"objQuestWeaponMedium", "WeaponsMedium", nullptr, 0, kNear},
    {"objInfernaLever4", "InfernaLevers", "idLever", 4, kNear},
    {"objChest2", "Quest2", nullptr, 0, kNear},
    {"objChest25", "Quest25", nullptr, 0, kNear},
    {"objBarbarianTestAxe", "BarbarianTest1", "idStatue", 1, kNear},
    {"objBossAkenatn", "TeleportPharaoh2", nullptr, 0, kNear},
    {"objChest3", "Quest3", nullptr, 0, kNear},
    {"objChest5", "Quest5", nullptr, 0, kNear},
    {"objChest6", "Quest6", nullptr, 0, kNear},
    {"objChest8", "Quest8", nullptr, 0, kNear},
    {"objChest9", "Quest9", nullptr, 0, kNear},
    {"objChest20", "Quest20", nullptr, 0, kNear},
    {"objChest21", "Quest21", nullptr, 0, kNear},
    {"objChest22", "Quest22", nullptr, 0, kNear},
    {"objChest23", "Quest23", nullptr, 0, kNear},
    {"objChest24", "Quest24", nullptr, 0, kNear},
    {"objChest27", "Quest27", nullptr, 0, kUnder},
    {"objChest35", "Quest35", nullptr, 0, kUnder},
    {"objChest36", "Quest36", nullptr, 0, kUnder},
    {"objChest37", "Quest37", nullptr, 0, kUnder},
    {"objChest38", "Quest38", nullptr, 0, kUnder},
    {"objChest40", "Quest40", nullptr, 0, kNear},
    {"objChest", "QuestTrainWeapons", nullptr, 0, kNear},
    {"objChestInquisition", "InquisitionReward", nullptr, 0, kUnder},
    {"objQuestWeaponLowPaladin", "FirstWeaponPaladin", nullptr, 0, kNear},
    {"objQuest10KGold", "10kQuest", nullptr, 0, kNear},
    {"objTaskBossHard", "TaskBossHard", nullptr, 0, kNear},
    {"objTeleport", "TeleportPharaoh1", nullptr, 0, kNear},
    {"objLavaStone", "LavaStone", nullptr, 0, kNear},
    {"objPoisonFill", "FillPoison", nullptr, 0, kNear},
    {"objAsphodelFlower", "InfernaFlower", nullptr, 0, kNear},
    {"objLeverBackRaazamuh2", "RaamuzahLevers", "idLever", 3, kNear},
    {"objLeverRaazamuh2", "RaamuzahLevers", "idLever", 4, kNear},
    {"objInfernaLever1", "InfernaLevers", "idLever", 1, kNear},
    {"objInfernaLever2", "InfernaLevers", "idLever", 2, kNear},
    {"objInfernaLever3", "InfernaLevers", "idLever", 3, kNear},
    {"objInfernaLever6", "InfernaLevers3", nullptr, 0, kNear},
    {"objLever5kGold", "Lever5kGold", "idLever", 1, kNear},
    {"objBlood1", "RaamuzahGlobets", "idQuest", 1, kNear},
    {"objBlood2", "RaamuzahGlobets", "idQuest", 2, kNear},
    {"objBlood7", "RaamuzahGlobets", "idQuest", 7, kNear},
    {"objInfernaStatue", "InfernaStatue", "idStatue", 1, kNear},
    {"objWintaStatue", "YmirBoss", "idStatue", 1, kNear},
    {"objFireBasinWinta", "BarbarianTest4", "idStatue", 1, kNear},
    {"objRuneCraft", "WintaRuneCraft", "idStatue", 1, kNear},
    {"objMagicPilar", "AnihilatorQuest", nullptr, 0, TriggerReach::Depot},
};

// Turns a row's extra field name into the handle used to write it. Any name other than idLever or
// idQuest falls through to idStatue, so a row with a new field name needs its own branch here, or
// its number would go out as idStatue.
const CompiledVariable& Extra(const char* name)
{
    const std::string n = name;
    return n == "idLever" ? v_idLever : n == "idQuest" ? v_idQuest : v_idStatue;
}

// The runtime's view of an object index: the first instance's object
// names its row once, and the answer is kept for the index.
std::vector<const TriggerKind*>& Resolved()
{
    // Indexed by object index. A nullptr here can mean either "no row" or "not looked up yet"; the
    // flags in Known() tell the two apart.
    static std::vector<const TriggerKind*> rows;
    return rows;
}
std::vector<bool>& Known()
{
    // Kept the same length as Resolved(), so one bounds check covers both vectors.
    static std::vector<bool> known;
    return known;
}

double MagicPillar(VXObjectBase* self, VXObjectBase* other)
{
    // -2 marks "not asked yet". It differs from the -1 that asset_get_index gives for an unknown
    // name, so that answer is cached too and the lookup runs once.
    static double index = -2;
    if (index == -2) index = Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("objMagicPilar")).Real();
    return index;
}
}  // namespace

const TriggerKind* Interactable_Kinds(size_t* count)
{
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

// Caches by object index, so instances of one object share a single name lookup. For an index of
// 200, the first call grows both vectors to 201 entries and searches the table; later calls go
// straight to entry 200.
const TriggerKind* Interactable_KindOf(VXObjectBase* self, VXObjectBase* other)
{
    const double object = Compiled_GetMember(self, v_object_index).Real();
    // Written as a negated range test so that NaN is rejected along with negative values. The
    // upper bound also limits how far the vectors can grow.
    if (!(object >= 0 && object < 1e6)) return nullptr;
    const size_t at = size_t(object);
    std::vector<const TriggerKind*>& rows = Resolved();
    std::vector<bool>& known = Known();
    if (at >= rows.size()) rows.resize(at + 1, nullptr), known.resize(at + 1, false);
    if (!known[at]) {
        const ScriptVar name = Compiled_CallBuiltin(b_object_get_name, self, other, ScriptVar(object));
        // A name that is not a string becomes empty text, which matches no row.
        const std::string n = name.Kind() == VALUE_STRING ? name.Text() : "";
        // Compares the text itself, not pointers. The loop does not stop at a match, so if a name
        // were listed twice the later row would win.
        for (const TriggerKind& k : kKinds)
            if (n == k.object) rows[at] = &k;
        // Set even when no row matched, so an object outside the table is also searched for only
        // once.
        known[at] = true;
    }
    return rows[at];
}

ScriptVar Interactable_Player(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    // The existence test must come first: the && chain reads the id and position only from an
    // instance that is there.
    if (Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool() &&
        World_IsEntityId(ScriptVar(Compiled_GetMember(player, v_id).Real())) &&
        World_IsNumber(Compiled_GetMember(player, v_x)) && World_IsNumber(Compiled_GetMember(player, v_y)))
        return player;
    // One flag for the whole run, shared by every caller, so a missing player does not fill the
    // debug output.
    static bool traced = false;
    if (!traced) {
        traced = true;
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar("Map object: no local player to name in a request; nothing sent"));
    }
    return ScriptVar(kNoone);
}

// A chain of tests, each returning false before anything is sent; the message is built only after
// the last one passes. It changes nothing on the trigger itself, so callers may run it every step.
bool Interactable_Trigger(VXObjectBase* self, VXObjectBase* other, const TriggerKind& kind)
{
    if (kind.reach == TriggerReach::Depot) {
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return false;
        // This reach is measured from the pillar object looked up by name, not from self as in the
        // other branch.
        if (!Compiled_CallScript(dvl_Script_inRangeDepot, self, other, ScriptVar(MagicPillar(self, other)), player)
                 .Bool())
            return false;
    } else {
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return false;
        const ScriptVar gap = Compiled_CallBuiltin(b_distance_to_object, self, other, player);
        // The gap is the distance between the edges of the two bounding boxes, 0 when they touch.
        // The negated comparisons refuse the click whenever the wanted relation does not hold.
        if (kind.reach == TriggerReach::Under16 ? !(gap < ScriptVar(16.0)) : !(gap <= ScriptVar(16.0))) return false;
    }
    // Button -1 is mb_any, so left, right and middle presses all count.
    if (!Compiled_CallBuiltin(b_device_mouse_check_button_pressed, self, other, ScriptVar(0.0), ScriptVar(-1.0)).Bool())
        return false;
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    // Without a usable camera the offsets stay 0, and the pointer's GUI position is taken as its
    // room position.
    double vx = 0, vy = 0;
    if (World_IsNumber(camera) && camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    const double gx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0)).Real();
    const double gy = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0)).Real();
    // Asked with GUI coordinates, the space the windows are drawn in, so it uses gx and gy before
    // the camera offset is added.
    if (scr_menu_HudHolds(self, other, gx, gy)) return false;
    // Adds the view's corner without scaling, so one GUI pixel counts as one room pixel. With gx
    // 100 and a view starting at 640, mx is 740; a trigger at x 720 with a click width of 32 would
    // cover 720 to 752 and be hit.
    const double mx = gx + vx, my = gy + vy;
    const double x = Compiled_GetMember(self, v_x).Real(), y = Compiled_GetMember(self, v_y).Real();
    // The click area has the same size for every kind, whatever the trigger's own sprite measures,
    // and extends right and down from the instance's position.
    const double w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprClickSize)).Real();
    const double h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprClickSize)).Real();
    if (!Compiled_CallBuiltin(b_point_in_rectangle, self, other, ScriptVar(mx), ScriptVar(my), ScriptVar(x),
                              ScriptVar(y), ScriptVar(x + w), ScriptVar(y + h))
             .Bool())
        return false;
    // Stricter than the existence test above: the player must also have a valid id and a numeric
    // position. Because it runs last, its trace appears only for a click that passed all the other
    // tests.
    const ScriptVar player = Interactable_Player(self, other);
    if (player == ScriptVar(kNoone)) return false;
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, ScriptVar(kind.type));
    // Converted with int64 so that the id goes into the message as an integer and not as a real.
    Compiled_SetMember(msg, v_playerId,
                       Compiled_CallBuiltin(b_int64, self, other, ScriptVar(Compiled_GetMember(player, v_id).Real())));
    // A click on objBlood3 gives Type RaamuzahGlobets, the playerId and idQuest 3; one on
    // objChest4 gives only Type Quest4 and the playerId.
    if (kind.extra) Compiled_SetMember(msg, Extra(kind.extra), ScriptVar(kind.value));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    // True means the request was handed to scrSend, not that the server accepted it.
    return true;
}

// The child objects need no step code of their own, since the row is chosen from the running
// instance's object_index. An object without a row does nothing here, and the trigger's answer is
// ignored because no state depends on it.
COMPILED_FUNCTION(dvl_Object_objInteractable_Step_0)
{
    CompiledFrame frame(dvl_Object_objInteractable_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const TriggerKind* kind = Interactable_KindOf(self, other);
    if (kind) Interactable_Trigger(self, other, *kind);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objInteractable_Draw_0)
{
    CompiledFrame frame(dvl_Object_objInteractable_Draw_0_entry, self, result, argc, args);
    frame.Line(17);
    // A Draw event replaces the engine's default drawing, so without this call the prop would be
    // invisible.
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
