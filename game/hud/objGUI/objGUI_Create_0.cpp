// objGUI, Create: the whole HUD's starting state, its layout records and
// its target methods, in the order the HUD's features rely on.
//
// var player = global.playerIns;
// taskSelected = -1; toChangePwd = ""; toChangeName = "";
// canDrag = false; entityPushed = noone; xxx = 0; yyy = 0; newX = 0; newY = 0;
// owner = noone; attackTarget = noone; viewTarget = noone;
// toKickGuild = ""; toInviteGuild = ""; toCreateGuild = ""; toWar = ""; toFrags = 0; start = 0;
// toDrop = 1; toBank = 1; toOffert = 1; toAddDepot = 1; toGetDepot = 1; itemId = noone;
// storeStruct = []; optStoreSelected = noone; selectedMenuStore = false;
// itemPrice = 0; toOffertAmt = 0; subActionMenu = []; trade_text = "";
// itemInvDepotSelected = ""; itemDepotInvSelected = "";
// setTarget = function(target) {
//     attackTarget = target;
//     scrSend({Type: "AttackUpdate", id: instance_exists(attackTarget) ? attackTarget.entityId : pointer_null});
// }
// msgStore = ""; idSeller = noone; toBuy = 0; buyOffert = noone; viewOfferts = false; hasTarget = false;
// selectTarget = function(target) {
//     if (!instance_exists(target)) return false;
//     if (!target.visible) return false;
//     if (attackTarget == target) setTarget(noone); else setTarget(target);
//     return true;
// }
// device_mouse_dbclick_enable(false); menu_clicked = false;
// pad = array_create(18, undefined);
// if (os_type == os_windows || os_type == os_android || os_type == os_linux) {
//     pad[1] = {txt: "", spr: 386, x: 16, y: 216}; ... pad[4] = {txt: "", spr: 218, x: 120, y: 320};
//     var W = sprite_get_width(718);
//     pad[16] = {txt: "[c_red]Disconnect[/c]", spr: 718, x: 550, y: 1};
//     pad[10] = {txt: "Account", spr: 718, x: 550 - W, y: 1}; ... pad[17] = {..., x: 550 - W - 336, y: 1};
// }
// optionsMenu = ["Store Shop", "Harlun's Website", "Change Password"];
// party_bg_pos = {sprite: 770, x: 290, y: 146, width: 0, height: 0, xscale: 1, yscale: 1}; ...
// change_pwd_ins_old = noone; change_pwd_ins_new1 = noone; change_pwd_ins_new2 = noone;
// var boxes = [party_bg_pos, party_btn_invite, tradeOfferts, party_spr_rply_bg, party_btn_rply_acpt, party_btn_rply_deny];
// for (var i = 0; i < 6; i++) {
//     var b = boxes[i], w = sprite_get_width(494), h = sprite_get_height(494);
//     if (variable_struct_exists(b, "sprite")) { w = sprite_get_width(b.sprite); h = sprite_get_height(b.sprite); }
//     b.width = w * b.xscale; b.height = h * b.yscale;
//     b.x -= b.width / 2; b.y -= b.height / 2;
// }
// rows = 4; cols = 4; slot_size = 32; inv_x = 260; inv_y = 76;
// slot_grab = noone; slot_over = noone; slot_selected = noone; slot_drop_amt = 1; slot_drop_input_ins = noone;
// tagCount = 0; cOff = 9;
// menu_state = menu_closed; menu_state_draw = menu_closed_draw;
// inv_page = 0; item_list = -1; spell_list = -1; hotkeyTarget = -1; target = noone; pvp = noone;
// randomize();
// equip_pos = [[32, 16], [64, 0], [32, 48], [64, 32], [96, 48], [32, 80], [64, 64], [64, 96], [96, 80]];
// spr_index = noone; img_index = 0;
// hotkeys_start = {x: 550 - sprite_get_width(994), y: 50, i: slot_size};
// hotkeys_menu_start = {x: 494 - sprite_get_width(428), y: 45, i: sprite_get_height(428)};
// hotkeys_size = 12; hotkeys_menu_size = 8;
// hotkeys = player.hotkeys;
// hotkey_press = noone; hotkey_menu = false; hotkey_scroll = 0; htk_speed = 0.025;
// hotkey_count();
// map_width = room_width / 32; map_height = room_height / 32; map_x = 8; map_y = 52;
// refreshMapBG = function() { ... };   (objGUI_refreshMapBG.cpp)
// refreshMapBG();
// textWrite = ""; textToSend = ""; chatMessages = [];
// itemPrice = ""; npcSelected = noone; itemSelected = ""; rankList = ""; optionRank = "";
// actionDecided = ""; optDepotSelection = "";
// citySelected = -1;
// optFactor = player.factor; optPvp = player.pvp.enabled;
// COLOR_LIST = {sprWhite: c_white, ... sprDarkViolet: 6357089};
// depth = -20000;   // the HUD's GUI pass last: over every label of the world
//
// `hotkeys` is the player's own array, not a copy: the hotkey bar and the
// server's hotkey records share it. The player's members are server data:
// a player instance that is missing, or a member that is missing or of the
// wrong kind, reads as undefined (no toggle is drawn for an undefined
// optPvp) instead of stopping the HUD with a runtime error. Linux stands in
// for the desktop system here, so it gets the pad and the top bar as
// Windows and Android do.
#include "foundation/Session.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_AttackUpdate{"AttackUpdate"};
constinit CompiledString s_sprite{"sprite"};

// A variable and its starting value: a number, a flag, a text, or a new
// empty array.
struct Start {
    enum Kind { Number, Flag, Text, Array } kind;
    const char* name;
    double number = 0;
    const char* text = "";
};
constexpr Start Num(const char* n, double d) { return {Start::Number, n, d, ""}; }
constexpr Start Flag(const char* n, bool b) { return {Start::Flag, n, b ? 1.0 : 0.0, ""}; }
constexpr Start Text(const char* n, const char* t) { return {Start::Text, n, 0, t}; }
constexpr Start List(const char* n) { return {Start::Array, n, 0, ""}; }

// Create's plain values, one table per run of steps, in order.
constexpr Start kTargetsAndPrompts[] = {
    Num("taskSelected", -1), Text("toChangePwd", ""), Text("toChangeName", ""), Flag("canDrag", false),
    Num("entityPushed", kNoone), Num("xxx", 0), Num("yyy", 0), Num("newX", 0), Num("newY", 0),
    Num("owner", kNoone), Num("attackTarget", kNoone), Num("viewTarget", kNoone), Text("toKickGuild", ""),
    Text("toInviteGuild", ""), Text("toCreateGuild", ""), Text("toWar", ""), Num("toFrags", 0), Num("start", 0),
    Num("toDrop", 1),
    Num("toBank", 1), Num("toOffert", 1), Num("toAddDepot", 1), Num("toGetDepot", 1), Num("itemId", kNoone),
    List("storeStruct"), Num("optStoreSelected", kNoone), Flag("selectedMenuStore", false), Num("itemPrice", 0),
    Num("toOffertAmt", 0), List("subActionMenu"), Text("trade_text", ""), Text("itemInvDepotSelected", ""),
    Text("itemDepotInvSelected", ""),
};
constexpr Start kOffers[] = {
    Text("msgStore", ""),    Num("idSeller", kNoone),  Num("toBuy", 0),
    Num("buyOffert", kNoone), Flag("viewOfferts", false), Flag("hasTarget", false),
};
constexpr Start kPasswordInputs[] = {
    Num("change_pwd_ins_old", kNoone), Num("change_pwd_ins_new1", kNoone), Num("change_pwd_ins_new2", kNoone)};
constexpr Start kInventory[] = {
    Num("rows", 4),          Num("cols", 4),          Num("slot_size", 32),         Num("inv_x", 260),
    Num("inv_y", 76),        Num("slot_grab", kNoone), Num("slot_over", kNoone),    Num("slot_selected", kNoone),
    Num("slot_drop_amt", 1), Num("slot_drop_input_ins", kNoone), Num("tagCount", 0), Num("cOff", 9),
};
constexpr Start kLists[] = {Num("inv_page", 0),       Num("item_list", -1), Num("spell_list", -1),
                            Num("hotkeyTarget", -1),  Num("target", kNoone), Num("pvp", kNoone)};
constexpr Start kAnimation[] = {Num("spr_index", kNoone), Num("img_index", 0)};
constexpr Start kHotkeySizes[] = {Num("hotkeys_size", 12), Num("hotkeys_menu_size", 8)};
constexpr Start kHotkeyState[] = {Num("hotkey_press", kNoone), Flag("hotkey_menu", false), Num("hotkey_scroll", 0),
                                  Num("htk_speed", 0.025)};
constexpr Start kMapCorner[] = {Num("map_x", 8), Num("map_y", 52)};
constexpr Start kChat[] = {Text("textWrite", ""), Text("textToSend", ""), List("chatMessages")};
constexpr Start kChoices[] = {Text("itemPrice", ""), Num("npcSelected", kNoone), Text("itemSelected", ""),
                              Text("rankList", ""), Text("optionRank", "")};
// The NPC window's choices: the shop's direction and the depot's tab.
constexpr Start kNpcChoices[] = {Text("actionDecided", ""), Text("optDepotSelection", "")};
// The sailors' destination: -1 until their window first shows.
constexpr Start kTravelChoice[] = {Num("citySelected", -1)};
// The task windows: Omar's page (-1 the menu) and forging selection, and
// the three lists of choices (each entry a button's label and the value
// its request carries).
constexpr Start kTaskChoices[] = {Num("optionDailySelected", -1), Text("forgeItemSelected", "")};
struct TaskList {
    const char* name;
    const char* entries[3];
};
constexpr TaskList kTaskLists[] = {{"optionTaskBoss", {"Easy", "Medium", "Hardcore"}},
                                   {"optionDaily", {"Task", "Forge", "Improve"}},
                                   {"optionTaskType", {"Easy", "Medium", "Difficult"}}};

// The direction pad, in the order it is built: entry, sprite, top left.
struct Cell {
    int entry;
    double spr, x, y;
};
constexpr Cell kPad[] = {{1, 386, 16, 216},  {6, 492, 68, 216}, {2, 308, 120, 216},
                         {7, 22, 16, 268},   {0, 204, 68, 268}, {5, 174, 120, 268},
                         {3, 299, 16, 320},  {8, 917, 68, 320}, {4, 218, 120, 320}};
// The top button bar, in the order it is built: entry, label, and how far
// left of 550 - W it starts (the first button sits at 550 itself).
struct BarButton {
    int entry;
    const char* txt;
    double left;
};
constexpr BarButton kBar[] = {{16, "[c_red]Disconnect[/c]", -1}, {10, "Account", 0},  {9, "Inventory", 96},
                              {11, "My Shop", 144},              {13, "Guild", 192},  {14, "Ranking", 240},
                              {15, "Customize", 288},            {17, "Status", 336}};
constexpr double kBarRight = 550, kBarY = 1;
constexpr int kPadEntries = 18;
// The platforms with the touch pad and the top bar: Windows, Android, and
// Linux in Windows' place.
constexpr double kPadSystems[] = {0, 4, 6};

// The panels, centred on their sprite after they are all built.
struct Box {
    const char* name;
    double sprite, x, y;
};
constexpr Box kBoxes[] = {{"party_bg_pos", kSprPartyBg, 290, 146},          {"party_btn_invite", kSprButton, 290, 153},
                          {"tradeOfferts", kSprButton, 290, 178},           {"party_spr_rply_bg", kSprPartyReplyBg, 290, 91},
                          {"party_btn_rply_acpt", kSprButton, 254, 97},     {"party_btn_rply_deny", kSprButton, 324, 97}};

constexpr const char* kOptions[] = {"Store Shop", "Harlun's Website", "Change Password"};
constexpr double kEquipPos[][2] = {{32, 16}, {64, 0}, {32, 48}, {64, 32}, {96, 48},
                                   {32, 80}, {64, 64}, {64, 96}, {96, 80}};
struct Colour {
    const char* name;
    double bgr;
};
constexpr Colour kColours[] = {
    {"sprWhite", 16777215},   {"sprGray", 10000536},    {"sprBlack", 2434341},       {"sprYellow", 65535},
    {"sprLightOrange", 6603263}, {"sprOrange", 39423},  {"sprLightRed", 9934847},    {"sprRed", 255},
    {"sprDarkRed", 101},      {"sprLightBlue", 16759040}, {"sprBlue", 16711680},     {"sprDarkBlue", 7874304},
    {"sprLightGreen", 65280}, {"sprGreen", 46690},      {"sprDarkGreen", 23296},     {"sprLightViolet", 16711935},
    {"sprViolet", 10682531},  {"sprDarkViolet", 6357089},
};

ScriptVar Value(const Start& s)
{
    switch (s.kind) {
    case Start::Number: return ScriptVar(s.number);
    case Start::Flag: return ScriptVar(s.number != 0);
    case Start::Text: return ScriptVar(s.text);
    case Start::Array: return ScriptVar::NewArray();
    }
    return ScriptVar();
}

// Members the tables name as text, set as variable_instance_set and
// variable_struct_set set them.
void SetNamed(VXObjectBase* self, const char* name, const ScriptVar& value)
{
    Compiled_CallBuiltin(b_variable_instance_set, self, self, Compiled_ObjectValue(self), ScriptVar(name), value);
}
void SetMemberNamed(const ScriptVar& target, const char* name, const ScriptVar& value)
{
    Compiled_CallBuiltin(b_variable_struct_set, nullptr, nullptr, target, ScriptVar(name), value);
}

template <size_t N>
void SetAll(VXObjectBase* self, const Start (&values)[N])
{
    for (const Start& s : values) SetNamed(self, s.name, Value(s));
}

ScriptVar GlobalOrUndefined(const CompiledVariable& v, const char* name, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar(name)).Bool()) return ScriptVar();
    return Compiled_GetGlobal(v);
}

ScriptVar MakeCell(const char* txt, double spr, double x, double y)
{
    ScriptVar c = Compiled_NewStruct();
    Compiled_SetMember(c, v_txt, ScriptVar(txt));
    Compiled_SetMember(c, v_spr, ScriptVar(spr));
    Compiled_SetMember(c, v_x, ScriptVar(x));
    Compiled_SetMember(c, v_y, ScriptVar(y));
    return c;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_setTarget_dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Script_setTarget_dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(14);
    Compiled_SetMember(self, v_attackTarget, target);
    frame.Line(15);
    const ScriptVar current = Compiled_GetMember(self, v_attackTarget);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_AttackUpdate);
    // A struct is no instance, whatever instance_exists makes of it.
    const bool exists = !Compiled_CallBuiltin(b_is_struct, self, other, current).Bool() &&
                        Compiled_CallBuiltin(b_instance_exists, self, other, current).Bool();
    Compiled_SetMember(msg, v_id,
                       exists ? scrClient_Member(current, v_entityId, "entityId", self, other)
                              : Compiled_GetGlobal(v_pointer_null));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_selectTarget_dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Script_selectTarget_dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(19);
    if (Compiled_CallBuiltin(b_is_struct, self, other, target).Bool() ||
        !Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool())
        return frame.Return(ScriptVar(false));
    frame.Line(20);
    if (!Compiled_GetMember(target, v_visible).Bool()) return frame.Return(ScriptVar(false));
    frame.Line(21);
    const ScriptVar setTarget = Compiled_GetMember(self, v_setTarget);
    if (Compiled_GetMember(self, v_attackTarget) == target)
        Compiled_CallMethod(setTarget, self, other, ScriptVar(kNoone));
    else
        Compiled_CallMethod(setTarget, self, other, target);
    frame.Line(22);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const bool here = !Compiled_CallBuiltin(b_is_struct, self, other, player).Bool() &&
                      Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool();
    auto fromPlayer = [&](const CompiledVariable& v, const char* name) {
        return here ? scrClient_Member(player, v, name, self, other) : ScriptVar();
    };
    frame.Line(2);
    SetAll(self, kTargetsAndPrompts);
    frame.Line(12);
    Compiled_SetMember(self, v_setTarget, Compiled_MethodValue(dvl_Script_setTarget_dvl_Object_objGUI_Create_0, self));
    frame.Line(16);
    SetAll(self, kOffers);
    frame.Line(17);
    Compiled_SetMember(self, v_selectTarget,
                       Compiled_MethodValue(dvl_Script_selectTarget_dvl_Object_objGUI_Create_0, self));

    frame.Line(24);
    Compiled_CallBuiltin(b_device_mouse_dbclick_enable, self, other, ScriptVar(false));
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(false));

    frame.Line(25);
    ScriptVar pad = Compiled_CallBuiltin(b_array_create, self, other, ScriptVar(double(kPadEntries)), ScriptVar());
    Compiled_SetMember(self, v_pad, pad);
    pad = Compiled_GetMember(self, v_pad);
    frame.Line(26);
    const double system = Compiled_GetGlobal(v_os_type).Real();
    bool touch = false;
    for (double s : kPadSystems) touch = touch || system == s;
    if (touch) {
        frame.Line(27);
        for (const Cell& c : kPad) pad[c.entry] = MakeCell("", c.spr, c.x, c.y);
        frame.Line(28);
        const double W = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprButton)).Real();
        for (const BarButton& b : kBar)
            pad[b.entry] = MakeCell(b.txt, kSprButton, b.left < 0 ? kBarRight : kBarRight - W - b.left, kBarY);
    }

    frame.Line(33);
    ScriptVar options = ScriptVar::NewArray();
    for (int k = 0; k < 3; ++k) options[k] = ScriptVar(kOptions[k]);
    Compiled_SetMember(self, v_optionsMenu, options);
    frame.Line(34);
    for (const Box& b : kBoxes) {
        ScriptVar box = Compiled_NewStruct();
        Compiled_SetMember(box, v_sprite, ScriptVar(b.sprite));
        Compiled_SetMember(box, v_x, ScriptVar(b.x));
        Compiled_SetMember(box, v_y, ScriptVar(b.y));
        Compiled_SetMember(box, v_width, ScriptVar(0.0));
        Compiled_SetMember(box, v_height, ScriptVar(0.0));
        Compiled_SetMember(box, v_xscale, ScriptVar(1.0));
        Compiled_SetMember(box, v_yscale, ScriptVar(1.0));
        SetNamed(self, b.name, box);
    }
    frame.Line(35);
    SetAll(self, kPasswordInputs);
    frame.Line(36);
    for (const Box& named : kBoxes) {
        frame.Line(38);
        const ScriptVar b = Compiled_CallBuiltin(b_variable_instance_get, self, other, Compiled_ObjectValue(self),
                                                 ScriptVar(named.name));
        ScriptVar w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprBoxDefault));
        ScriptVar h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprBoxDefault));
        frame.Line(39);
        if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, b, s_sprite).Bool()) {
            w = Compiled_CallBuiltin(b_sprite_get_width, self, other, Compiled_GetMember(b, v_sprite));
            h = Compiled_CallBuiltin(b_sprite_get_height, self, other, Compiled_GetMember(b, v_sprite));
        }
        frame.Line(40);
        Compiled_SetMember(b, v_width, w * Compiled_GetMember(b, v_xscale));
        Compiled_SetMember(b, v_height, h * Compiled_GetMember(b, v_yscale));
        frame.Line(41);
        Compiled_SetMember(b, v_x, Compiled_GetMember(b, v_x) - Compiled_GetMember(b, v_width) / ScriptVar(2.0));
        Compiled_SetMember(b, v_y, Compiled_GetMember(b, v_y) - Compiled_GetMember(b, v_height) / ScriptVar(2.0));
    }

    frame.Line(43);
    SetAll(self, kInventory);
    frame.Line(46);
    Compiled_SetMember(self, v_menu_state, GlobalOrUndefined(v_menu_closed, "menu_closed", self, other));
    Compiled_SetMember(self, v_menu_state_draw, GlobalOrUndefined(v_menu_closed_draw, "menu_closed_draw", self, other));
    frame.Line(47);
    SetAll(self, kLists);
    frame.Line(48);
    Compiled_CallBuiltin(b_randomize, self, other);

    frame.Line(49);
    ScriptVar equip = ScriptVar::NewArray();
    for (int k = 0; k < 9; ++k) {
        ScriptVar pair = ScriptVar::NewArray();
        pair[0] = ScriptVar(kEquipPos[k][0]);
        pair[1] = ScriptVar(kEquipPos[k][1]);
        equip[k] = pair;
    }
    Compiled_SetMember(self, v_equip_pos, equip);
    frame.Line(50);
    SetAll(self, kAnimation);

    frame.Line(51);
    ScriptVar bar = Compiled_NewStruct();
    Compiled_SetMember(bar, v_x,
                       ScriptVar(550.0) - Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprHotkeyBar)));
    Compiled_SetMember(bar, v_y, ScriptVar(50.0));
    Compiled_SetMember(bar, v_i, Compiled_GetMember(self, v_slot_size));
    Compiled_SetMember(self, v_hotkeys_start, bar);
    frame.Line(52);
    ScriptVar chooser = Compiled_NewStruct();
    Compiled_SetMember(chooser, v_x,
                       ScriptVar(494.0) - Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprHotkeyMenu)));
    Compiled_SetMember(chooser, v_y, ScriptVar(45.0));
    Compiled_SetMember(chooser, v_i, Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprHotkeyMenu)));
    Compiled_SetMember(self, v_hotkeys_menu_start, chooser);
    frame.Line(53);
    SetAll(self, kHotkeySizes);
    frame.Line(54);
    Compiled_SetMember(self, v_hotkeys, fromPlayer(v_hotkeys, "hotkeys"));
    frame.Line(55);
    SetAll(self, kHotkeyState);
    frame.Line(56);
    Compiled_CallScript(dvl_Script_hotkey_count, self, other);

    frame.Line(57);
    Compiled_SetMember(self, v_map_width, Compiled_GetGlobal(v_room_width) / ScriptVar(32.0));
    Compiled_SetMember(self, v_map_height, Compiled_GetGlobal(v_room_height) / ScriptVar(32.0));
    SetAll(self, kMapCorner);
    frame.Line(58);
    Compiled_SetMember(self, v_refreshMapBG,
                       Compiled_MethodValue(dvl_Script_refreshMapBG_dvl_Object_objGUI_Create_0, self));
    frame.Line(59);
    Compiled_CallMethod(Compiled_GetMember(self, v_refreshMapBG), self, other);

    frame.Line(60);
    SetAll(self, kChat);
    frame.Line(61);
    SetAll(self, kChoices);
    SetAll(self, kNpcChoices);
    SetAll(self, kTravelChoice);
    SetAll(self, kTaskChoices);
    for (const TaskList& list : kTaskLists) {
        ScriptVar entries = ScriptVar::NewArray();
        for (int k = 0; k < 3; ++k) entries[k] = ScriptVar(list.entries[k]);
        SetNamed(self, list.name, entries);
    }
    frame.Line(62);
    Compiled_SetMember(self, v_optFactor, fromPlayer(v_factor, "factor"));
    const ScriptVar pvp = fromPlayer(v_pvp, "pvp");
    Compiled_SetMember(self, v_optPvp,
                       Compiled_CallBuiltin(b_is_struct, self, other, pvp).Bool() ? Compiled_GetMember(pvp, v_enabled)
                                                                                  : ScriptVar());
    frame.Line(63);
    ScriptVar colours = Compiled_NewStruct();
    for (const Colour& c : kColours) SetMemberNamed(colours, c.name, ScriptVar(c.bgr));
    Compiled_SetMember(self, v_COLOR_LIST, colours);
    // The texts over the world (damage, captions, chat) draw in the GUI
    // pass too, at depths from their y (down to about -4100 in a room 2048
    // high): the HUD, its windows and top bar, draws after all of them.
    Compiled_SetMember(self, v_depth, ScriptVar(kHudDepth));
    return frame.Return();
}
