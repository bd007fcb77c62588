// The NPC window of the asset scr_menu: one pass per frame for the NPC
// the player clicked, and the elements every NPC window shares.
//
// function menu_shop_npc(gx, gy, device) {}
// function menu_shop_npc_draw() {
//     var p = global.playerIns;
//     var me = instance_find(objPlayer, 0).id;
//     if (npc_is_depot_name(npcSelected.name) && !inRangeDepot(me, npcSelected)) { window_close(); exit; }
//     if (!inRangeShop(me, npcSelected)) { window_close(); exit; }
//     draw_sprite(80, 0, 160, 66);
//     lettering(LetteringLiteral(npcSelected.name)).base_format("GUI_outline", c_white).scale(0.75)
//         .align(1, 1).draw(280, 66);
//     if (window_close_button(395, 60)) exit;
//     var w = npc_window_of(npcSelected.name);   // the 39-row name table, first equal row
//     if (w < 0) npc_shop(p); else npc_windows[w](p);
// }
//
// An NPC that is gone, or whose name is no text, closes the window as if
// out of reach; so does a world without the player's instance. The name is
// drawn literally (markup in it shows as written) and dispatched raw.
#include "npc/scr_menu/scr_menu_npc.h"

#include <iterator>
#include <string_view>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kSprHeader = 80, kHeaderX = 160, kHeaderY = 66;
constexpr double kNpcTitleX = 280, kNpcTitleY = 66, kNpcTitleScale = 0.75;
constexpr double kNpcCloseX = 395, kNpcCloseY = 60;
constexpr double kNpcPanelX = 95, kNpcPanelY = 2;
constexpr double kSecondCloseX = 278, kSecondCloseY = 6, kSecondCloseHitY = 10;
constexpr double kActionX = 102, kActionLabelDy = 3;

struct NameRow {
    CompiledString name;
    NpcWindow window;
};
// The name table, in search order.
constinit NameRow kNames[] = {
    {"Vili", NpcWindow::Brothers},
    {"Ve", NpcWindow::Brothers},
    {"Adam", NpcWindow::Adam},
    {"Omar", NpcWindow::Omar},
    {"Odin", NpcWindow::Odin},
    {"Herold", NpcWindow::Herold},
    {"A Pure Soul", NpcWindow::PureSoul},
    {"A Lonely Soul", NpcWindow::LonelySoul},
    {"Death Archangel", NpcWindow::DeathArchangel},
    {"Nhir The Priest", NpcWindow::Nhir},
    {"Exchanger", NpcWindow::Exchanger},
    {"Book5", NpcWindow::Book5},
    {"Book4", NpcWindow::Book4},
    {"Book3", NpcWindow::Book3},
    {"Book2", NpcWindow::Book2},
    {"Book1", NpcWindow::Book1},
    {"Moraks", NpcWindow::Moraks},
    {"Protector Daniel", NpcWindow::Protector},
    {"Protector Rodet", NpcWindow::Protector},
    {"Protector Ongral", NpcWindow::Protector},
    {"Protector Munir", NpcWindow::Protector},
    {"Protector Melchor", NpcWindow::Protector},
    {"Arny", NpcWindow::Arny},
    {"Depot", NpcWindow::Depot},
    {"Dallas", NpcWindow::Dallas},
    {"Azzael", NpcWindow::Azzael},
    {"Forgotten King", NpcWindow::ForgottenKing},
    {"Oraculum", NpcWindow::Oraculum},
    {"Caronte", NpcWindow::Caronte},
    {"Death Servant", NpcWindow::DeathServant},
    {"Frello", NpcWindow::Sailor},
    {"Oddy", NpcWindow::Sailor},
    {"Zorak", NpcWindow::Sailor},
    {"Zaamaruh", NpcWindow::Sailor},
    {"Kazzal", NpcWindow::Kazzal},
    {"Enoi", NpcWindow::Banker},
    {"Zuhaah", NpcWindow::Banker},
    {"Zamuel", NpcWindow::Banker},
    {"Zamkra", NpcWindow::Banker},
};
static_assert(std::size(kNames) == 39);
constinit CompiledString kDepotNames[] = {"Depot", "Book1", "Book2", "Book3", "Book4", "Book5"};

// The text a name compares by, as the runtime's string equality reads it:
// up to its first NUL, a string without text as the empty one. False for
// a value that is no string (it equals no row).
bool NameText(const ScriptVar& name, std::string_view& text)
{
    if (name.Kind() != VALUE_STRING) return false;
    const char* t = RValue_StringText(&name.Value());
    text = t ? std::string_view(t) : std::string_view();
    return true;
}
// A row's text: a literal without NULs.
std::string_view RowText(const CompiledString& row)
{
    return {RValue_StringText(&row.Value()), RValue_StringLength(&row.Value())};
}

// The frame of a window that has not been filled in.
void FrameOnly(NpcPass& pass);
// The windows by number, each set to its frame until a file fills it.
NpcWindowFn (&Windows())[kNpcWindows]
{
    static NpcWindowFn windows[kNpcWindows] = {};
    return windows;
}

bool HasPanel(NpcWindow w) { return w != NpcWindow::Depot && w != NpcWindow::ForgottenKing; }
bool HasSecondClose(NpcWindow w)
{
    const int n = int(w);
    return n <= 8 || w == NpcWindow::Caronte || w == NpcWindow::DeathServant;
}

// The window each pass runs: set while it runs, for the frame-only stubs.
NpcWindow g_running = NpcWindow::Brothers;
void FrameOnly(NpcPass& pass) { Npc_Frame(pass, g_running); }

bool Exists(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ins)
{
    return !Compiled_CallBuiltin(b_is_struct, self, other, ins).Bool() &&
           Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}

// The reach check; false when the window was closed.
bool InReach(NpcPass& pass)
{
    const ScriptVar me = Compiled_CallBuiltin(b_instance_find, pass.self, pass.other, ScriptVar(kObjPlayer),
                                              ScriptVar(0.0));
    if (!Exists(pass.self, pass.other, me)) return false;
    const ScriptVar meId = Compiled_GetMember(me, v_id);
    if (scr_menu_npc_IsDepotName(pass.name) &&
        !Compiled_CallScript(dvl_Script_inRangeDepot, pass.self, pass.other, meId, pass.npc).Bool())
        return false;
    return Compiled_CallScript(dvl_Script_inRangeShop, pass.self, pass.other, meId, pass.npc).Bool();
}
}  // namespace

bool scr_menu_npc_SetWindow(NpcWindow window, NpcWindowFn fn)
{
    const int n = int(window);
    if (n >= 0 && n < kNpcWindows) Windows()[n] = fn;
    return true;
}

int scr_menu_npc_WindowOf(const ScriptVar& name)
{
    std::string_view text;
    if (!NameText(name, text)) return -1;
    for (const NameRow& row : kNames)
        if (text == RowText(row.name)) return int(row.window);
    return -1;
}

bool scr_menu_npc_IsDepotName(const ScriptVar& name)
{
    std::string_view text;
    if (!NameText(name, text)) return false;
    for (const CompiledString& d : kDepotNames)
        if (text == RowText(d)) return true;
    return false;
}

ScriptVar Npc_PlayerMember(NpcPass& pass, const CompiledVariable& v, const char* name)
{
    if (!Exists(pass.self, pass.other, pass.player)) return ScriptVar();
    return scrClient_Member(pass.player, v, name, pass.self, pass.other);
}

// --- Shared elements.

void Npc_Sprite(NpcPass& pass, double sprite, double x, double y) { scr_menu_Sprite(pass.self, pass.other, sprite, x, y); }

bool Npc_Clicked(NpcPass& pass, double sprite, double x, double y)
{
    return scr_menu_PressedOn(pass.self, pass.other, sprite, x, y);
}

void Npc_Close(NpcPass& pass) { scr_menu_Close(pass.self); }

void Npc_Panel(NpcPass& pass) { scr_menu_Panel(pass.self, pass.other, kSprNpcPanel, kNpcPanelX, kNpcPanelY); }

bool Npc_SecondClose(NpcPass& pass)
{
    Npc_Sprite(pass, kSprWindowClose, kSecondCloseX, kSecondCloseY);
    scr_menu_Hold(pass.self, pass.other, kSprWindowClose, kSecondCloseX, kSecondCloseY);
    scr_menu_Hold(pass.self, pass.other, kSprWindowClose, kSecondCloseX, kSecondCloseHitY);
    if (!Npc_Clicked(pass, kSprWindowClose, kSecondCloseX, kSecondCloseHitY)) return false;
    Npc_Close(pass);
    return true;
}

void Npc_Text(NpcPass& pass, const ScriptVar& text, double x, double y)
{
    scr_menu_Text(pass.self, pass.other, text, kNpcWhite, 0.5, 0, 0, x, y);
}

void Npc_Text(NpcPass& pass, const ScriptVar& text, double scale, double h, double v, double x, double y)
{
    scr_menu_Text(pass.self, pass.other, text, kNpcWhite, scale, h, v, x, y);
}

bool Npc_ActionButton(NpcPass& pass, const ScriptVar& label, double labelX, double y)
{
    Npc_Sprite(pass, kSprNpcAction, kActionX, y);
    Npc_Text(pass, label, labelX, y + kActionLabelDy);
    return Npc_Clicked(pass, kSprNpcAction, kActionX, y);
}

bool Npc_OptionButton(NpcPass& pass, double sprite, double x, double y)
{
    Npc_Sprite(pass, sprite, x, y);
    return Npc_Clicked(pass, sprite, x, y);
}

bool Npc_Frame(NpcPass& pass, NpcWindow window)
{
    if (!HasPanel(window)) return false;
    Npc_Panel(pass);
    return HasSecondClose(window) && Npc_SecondClose(pass);
}

int Npc_FindStage(const ScriptVar& records, std::initializer_list<double> ids)
{
    if (records.Kind() != VALUE_ARRAY) return -1;
    int stage = 0;
    for (double id : ids) {
        for (int32_t i = 0; i < records.Length(); ++i) {
            const ScriptVar r = records[i];
            if (!Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, r).Bool()) continue;
            const ScriptVar rid = Compiled_GetMember(r, v_id);
            if (World_IsNumber(rid) && rid.Real() == id) return stage;
        }
        ++stage;
    }
    return -1;
}

COMPILED_FUNCTION(dvl_Script_menu_shop_npc_draw)
{
    CompiledFrame frame(dvl_Script_menu_shop_npc_draw_entry, self, result, argc, args);
    frame.Line(2);
    NpcPass pass{self, other, Compiled_GetGlobal(v_playerIns), Compiled_GetMember(self, v_npcSelected), ScriptVar()};
    frame.Line(4);
    if (!Exists(self, other, pass.npc)) {
        scr_menu_Close(self);
        return frame.Return();
    }
    pass.name = scrClient_Member(pass.npc, v_name, "name", self, other);
    if (pass.name.Kind() != VALUE_STRING || !InReach(pass)) {
        scr_menu_Close(self);
        return frame.Return();
    }
    frame.Line(6);
    scr_menu_Panel(self, other, kSprHeader, kHeaderX, kHeaderY);
    frame.Line(7);
    scr_menu_Text(self, other, scr_menu_ServerText(self, other, pass.name), kNpcWhite, kNpcTitleScale, 1, 1, kNpcTitleX,
                  kNpcTitleY);
    frame.Line(9);
    if (scr_menu_CloseButton(self, other, kNpcCloseX, kNpcCloseY)) return frame.Return();
    frame.Line(10);
    const int w = scr_menu_npc_WindowOf(pass.name);
    frame.Line(11);
    if (w < 0) {
        Npc_Shop(pass);
        return frame.Return();
    }
    NpcWindowFn fn = Windows()[w];
    g_running = NpcWindow(w);
    (fn ? fn : FrameOnly)(pass);
    return frame.Return();
}

namespace {
void BindNpcWindow(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_shop_npc_draw, dvl_Script_menu_shop_npc_draw);
}
const bool registered = scr_menu_AddBinder(&BindNpcWindow);
}  // namespace
