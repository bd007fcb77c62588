// libFuzzer target: the NPC windows (the traders' shops, the bankers, the
// depot, the services, travel, tasks and forging) fed what a game server
// sends them, on the game's own data file loaded and started, with the
// character in world 3 and an NPC beside it whose window is open.
//
// Input: the first byte picks the NPC's name from the names the windows
// know (and a few they do not); a value past the list takes the name from
// the first segment instead (JSON of any type, else the segment's bytes as
// text). The rest is split at 0xFF bytes into segments; each segment is
//   pointer x, pointer y (GUI units, halved), flags, JSON text
// and runs in order: the JSON goes in (a struct with a "Type" as a server
// message through the session's dispatcher; a struct
// {"player": {...}, "gui": {...}, "global": {...}} sets the records the
// windows read, by name from fixed lists, on the character, the HUD and
// the globals), then three passes of the window, the first with the left
// (flags bit 0) or right (bit 1) button pressed at the pointer; bit 2
// removes the NPC first. Amount prompts the windows open are answered
// after the passes from a fixed list (bits 3 to 5; bit 6 cancels) and the
// answer is handed to the HUD's dialog event. A runtime error escaping
// the windows aborts: every record must be refused where it is read. Each
// input starts again from the records and HUD state the game started with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define FUZZ_HAS_LSAN 1
#endif

#include "Fuzz_Game.h"
#include "GameData_Builder.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/Internal_Builtins.h"
#include "script/Script_Exception.h"
#include "script/Script_Var.h"
#include "session/scrClient/scrClient_World.h"
#include "sprite/TextureLoadManager.h"

RValue& dvl_Script_scrClientJson(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {

constexpr int32_t kObjClient = 138;
constexpr int32_t kObjGUI = 137;
constexpr int kWorldRoom = 8;
constexpr double kNpcId = 3001;
constexpr int kMaxSegments = 48;

CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_npcSelected{"npcSelected"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_shop_npc{"menu_shop_npc"};
CompiledVariable v_menu_shop_npc_draw{"menu_shop_npc_draw"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
CompiledVariable v_packetSeq{"packetSeq"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_json_stringify{"json_stringify"};
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_instance_find{"instance_find"};
CompiledBuiltin b_variable_struct_set{"variable_struct_set"};
CompiledBuiltin b_variable_instance_get{"variable_instance_get"};
CompiledBuiltin b_variable_instance_set{"variable_instance_set"};
CompiledBuiltin b_variable_struct_get{"variable_struct_get"};
CompiledBuiltin b_variable_struct_exists{"variable_struct_exists"};
CompiledBuiltin b_variable_global_get{"variable_global_get"};
CompiledBuiltin b_variable_global_set{"variable_global_set"};

// The names the first byte picks: every name of the windows' table, the
// shop's traders and names the table does not hold.
constexpr const char* kNames[] = {
    "Vili", "Ve", "Adam", "Omar", "Odin", "Herold", "A Pure Soul", "A Lonely Soul", "Death Archangel",
    "Nhir The Priest", "Exchanger", "Book5", "Book4", "Book3", "Book2", "Book1", "Moraks", "Protector Daniel",
    "Protector Rodet", "Protector Ongral", "Protector Munir", "Protector Melchor", "Arny", "Depot", "Dallas",
    "Azzael", "Forgotten King", "Oraculum", "Caronte", "Death Servant", "Frello", "Oddy", "Zorak", "Zaamaruh",
    "Kazzal", "Enoi", "Zuhaah", "Zamuel", "Zamkra", "Trader", "Harlun", "depot", "[c_red]Tom",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The records an input may set, by holder; each input starts again from
// their values at start.
constexpr const char* kPlayerRecords[] = {
    "inv", "depot", "bank", "level", "premium", "promotions", "bless", "quests", "accessTeleport",
    "currentTask", "taskKills", "taskPoints", "dailyTasks", "name", "vocation", "coins",
};
constexpr const char* kGuiRecords[] = {
    "itemSelected", "itemPrice", "actionDecided", "optDepotSelection", "itemDepotInvSelected",
    "itemInvDepotSelected", "toBank", "toAddDepot", "toGetDepot", "citySelected", "optionDailySelected",
    "forgeItemSelected", "toForgeItemRarity", "taskSelected", "optionExchanger", "npcBankWait",
    "npcStartWait", "npcShopSkipTraced",
};
constexpr const char* kGlobalRecords[] = {"items", "tasksLists", "dailyTasks", "forgeItems"};

// The answers the amount prompts get.
constexpr const char* kAnswers[] = {"1", "500", "", "9e99", "-3", "abc", "100000000000", "0"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;
ScriptVar Gui() { return Compiled_CallBuiltin(b_instance_find, g_client, g_client, ScriptVar(double(kObjGUI)), ScriptVar(0.0)); }

constexpr const char* kCharacter =
    R"({"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna","level":20,"inv":[],"depot":[],)"
    R"("bank":{"deposited":1500}})";

ScriptVar Json(const char* text) { return Compiled_CallBuiltin(b_json_parse, g_client, g_client, ScriptVar(text)); }
// The input's JSON: undefined when it does not parse (the parser raises).
ScriptVar Parse(const std::string& text)
{
    try {
        return Json(text.c_str());
    } catch (const VXDVLException&) {
        return ScriptVar();
    }
}

// The answer to every prompt: the one the current segment chose.
class FuzzDialogs : public DialogHost {
public:
    DialogAnswer RunModal(const DialogRequest&) override { return {}; }
    void ShowAsync(int id, const DialogRequest&) override { m_pending.push_back(id); }
    void Answer(bool ok, const char* text)
    {
        for (int id : m_pending) Dialog_PostResult(id, ok ? 1 : 0, ok ? text : "");
        m_pending.clear();
    }
    void Forget() { m_pending.clear(); }

private:
    std::vector<int> m_pending;
};
FuzzDialogs g_dialogs;

// A record saved as JSON text (its value at start), "" when it had none.
struct Saved {
    std::string json;
    bool defined = false;
};
std::vector<Saved> g_savedPlayer, g_savedGui, g_savedGlobals;

ScriptVar PlayerIns() { return Compiled_GetGlobal(v_playerIns); }
bool Exists(const ScriptVar& ins)
{
    return Compiled_CallBuiltin(b_instance_exists, g_client, g_client, ins).Bool();
}
ScriptVar GetOn(const ScriptVar& holder, const char* name)
{
    if (holder.Kind() == VALUE_UNDEFINED)
        return Compiled_CallBuiltin(b_variable_global_get, g_client, g_client, ScriptVar(name));
    return Compiled_CallBuiltin(b_variable_instance_get, g_client, g_client, holder, ScriptVar(name));
}
void SetOn(const ScriptVar& holder, const char* name, const ScriptVar& value)
{
    if (holder.Kind() == VALUE_UNDEFINED)
        Compiled_CallBuiltin(b_variable_global_set, g_client, g_client, ScriptVar(name), value);
    else
        Compiled_CallBuiltin(b_variable_instance_set, g_client, g_client, holder, ScriptVar(name), value);
}

template <size_t N>
void Save(const ScriptVar& holder, const char* const (&names)[N], std::vector<Saved>& out)
{
    out.clear();
    for (const char* name : names) {
        const ScriptVar v = GetOn(holder, name);
        Saved s;
        s.defined = v.Kind() != VALUE_UNDEFINED;
        if (s.defined) s.json = Compiled_CallBuiltin(b_json_stringify, g_client, g_client, v).Text();
        out.push_back(s);
    }
}
template <size_t N>
void Restore(const ScriptVar& holder, const char* const (&names)[N], const std::vector<Saved>& saved)
{
    for (size_t k = 0; k < N; ++k)
        SetOn(holder, names[k], saved[k].defined ? Json(saved[k].json.c_str()) : ScriptVar());
}
// The records a struct names for one holder, from that holder's list.
template <size_t N>
void SetFrom(const ScriptVar& records, const char* member, const ScriptVar& holder, const char* const (&names)[N])
{
    const ScriptVar part = Compiled_CallBuiltin(b_variable_struct_get, g_client, g_client, records, ScriptVar(member));
    if (!Compiled_CallBuiltin(b_is_struct, g_client, g_client, part).Bool()) return;
    for (const char* name : names)
        if (Compiled_CallBuiltin(b_variable_struct_exists, g_client, g_client, part, ScriptVar(name)).Bool())
            SetOn(holder, name, Compiled_CallBuiltin(b_variable_struct_get, g_client, g_client, part, ScriptVar(name)));
}

// The engine's glyph drawing, left out.
void NoText(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void LeaveOutGlyphs()
{
    for (const char* name : {"draw_text", "draw_text_transformed", "draw_text_ext", "draw_text_ext_transformed",
                             "draw_text_colour", "draw_text_transformed_colour", "draw_text_ext_colour",
                             "draw_text_ext_transformed_colour"}) {
        int id = -1;
        if (Function_Find(name, &id)) Function_Replace(name, NoText);
    }
}

bool StartGame()
{
    if (!FuzzGame_Start("fuzz_npc_window", LeaveOutGlyphs)) return false;
    g_client = Instance_FindFirstById(nullptr, nullptr, kObjClient);
    if (!g_client) return false;
    Dialog_SetHost(&g_dialogs);
    const std::string resChar = std::string(R"({"Type":"ResChar","character":)") + kCharacter +
                                R"(,"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},)"
                                R"("spells":[{"id":0}],"items":[{"id":0}],"maxAtrDefense":1,"movementFactor":1,)"
                                R"("timezone":0})";
    Compiled_CallScript(dvl_Script_scrClientJson, g_client, g_client, Json(resChar.c_str()));
    Compiled_CallScript(dvl_Script_scrClientJson, g_client, g_client, Json(R"({"Type":"World","entities":[]})"));
    Run_HandleRoomChange();
    if (Run_CurrentRoomIndex() != kWorldRoom) return false;
    // The room's instances are made by its first frame.
    Run_Update();
    g_gui = Instance_FindFirstById(nullptr, nullptr, kObjGUI);
    if (!g_gui || !Exists(PlayerIns())) return false;
    Save(PlayerIns(), kPlayerRecords, g_savedPlayer);
    Save(Gui(), kGuiRecords, g_savedGui);
    Save(ScriptVar(), kGlobalRecords, g_savedGlobals);
    return true;
}

// The NPC beside the character (one tile east), its window open.
void OpenBeside(const ScriptVar& name)
{
    const ScriptVar entity = Json(R"({"type":2,"entityId":3001,"worldInd":3,"x":11,"y":7})");
    Compiled_CallBuiltin(b_variable_struct_set, g_client, g_client, entity, ScriptVar("name"), name);
    Compiled_CallScript(dvl_Script_handleCreation, g_client, g_client, entity);
    const ScriptVar npc = Compiled_CallScript(dvl_Script_EntityFind, g_client, g_client, ScriptVar(kNpcId));
    Compiled_SetMember(g_gui, v_npcSelected, npc);
    Compiled_SetMember(g_gui, v_menu_state, Compiled_GetGlobal(v_menu_shop_npc));
    Compiled_SetMember(g_gui, v_menu_state_draw, Compiled_GetGlobal(v_menu_shop_npc_draw));
}

void RemoveNpcs()
{
    Compiled_CallBuiltin(b_instance_destroy, g_client, g_client, ScriptVar(kObjNpc));
    Room_RemoveDestroyedInstances();
}

// One pass of the window, as the HUD's draw event runs it while open.
void Pass()
{
    IO_Update();
    if (Compiled_GetMember(g_gui, v_menu_state_draw) != Compiled_GetGlobal(v_menu_shop_npc_draw)) return;
    RValue result = RValue_Undefined();
    dvl_Script_menu_shop_npc_draw(g_gui, g_gui, result, 0, nullptr);
    RValue_Release(&result);
}

void Segment(const uint8_t* bytes, size_t size)
{
    uint8_t px = 0, py = 0, flags = 0;
    std::string json;
    if (size >= 3) {
        px = bytes[0];
        py = bytes[1];
        flags = bytes[2];
        json.assign(reinterpret_cast<const char*>(bytes + 3), size - 3);
    }
    if (!json.empty()) {
        const ScriptVar msg = Parse(json);
        if (Compiled_CallBuiltin(b_is_struct, g_client, g_client, msg).Bool()) {
            if (Compiled_CallBuiltin(b_variable_struct_exists, g_client, g_client, msg, ScriptVar("Type")).Bool()) {
                Compiled_CallScript(dvl_Script_scrClientJson, g_client, g_client, msg);
            } else {
                if (Exists(PlayerIns())) SetFrom(msg, "player", PlayerIns(), kPlayerRecords);
                SetFrom(msg, "gui", Gui(), kGuiRecords);
                SetFrom(msg, "global", ScriptVar(), kGlobalRecords);
            }
        }
    }
    if (flags & 4) RemoveNpcs();
    const int button = (flags & 1) ? 1 : (flags & 2) ? 2 : 0;
    // Window pixels are two to a GUI unit.
    const int x = px * 4, y = py * 4;
    IO_OnMouseMove(x, y);
    if (button) IO_OnMouseButtonDown(button, x, y);
    Pass();
    if (button) IO_OnMouseButtonUp(button, x, y);
    Pass();
    Pass();
    // The prompts opened are answered and handed to the HUD.
    g_dialogs.Answer(!(flags & 64), kAnswers[(flags >> 3) & 7]);
    Dialog_Pump();
    HandleAsync();
}

// The name, then the segments in order (at most kMaxSegments of them).
void RunInput(const uint8_t* data, size_t size)
{
    size_t begin = 1;
    ScriptVar name;
    if (data[0] < kNameCount) {
        name = ScriptVar(kNames[data[0]]);
    } else {
        size_t end = begin;
        while (end < size && data[end] != 0xFF) ++end;
        const std::string text(reinterpret_cast<const char*>(data + begin), end - begin);
        name = Parse(text);
        if (name.Kind() == VALUE_UNDEFINED) name = ScriptVar(text.c_str());
        begin = end + 1;
    }
    try {
        OpenBeside(name);
        Pass();
        int segments = 0;
        for (size_t i = begin; i <= size && segments < kMaxSegments; ++i) {
            if (i < size && data[i] != 0xFF) continue;
            Segment(data + begin, i - begin);
            ++segments;
            begin = i + 1;
        }
    } catch (const VXDVLException& e) {
        // A runtime error the windows or the dispatcher let through.
        const ScriptVar value(e.Value());
        const ScriptVar text = Compiled_CallBuiltin(b_string, g_client, g_client, value);
        std::fprintf(stderr, "fuzz_npc_window: runtime error escaped: %s\n", text.Text());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Traces go to standard output; one per input would drown the report.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
#ifdef FUZZ_HAS_LSAN
    __lsan::ScopedDisabler loading;
#endif
    if (!StartGame()) std::abort();
    std::atexit(Run_FreeRooms);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1 << 20)) return 0;
    // Each input starts again: the character where it began, with the
    // records it started with, the HUD's window state as created.
    Compiled_SetGlobal(v_packetSeq, ScriptVar(-1.0));
    RemoveNpcs();
    if (!Exists(PlayerIns())) return 0;
    Compiled_SetMember(PlayerIns(), v_x, ScriptVar(10.0 * 32));
    Compiled_SetMember(PlayerIns(), v_y, ScriptVar(7.0 * 32));
    Restore(PlayerIns(), kPlayerRecords, g_savedPlayer);
    Restore(Gui(), kGuiRecords, g_savedGui);
    Restore(ScriptVar(), kGlobalRecords, g_savedGlobals);

    RunInput(data, size);
    if (Error_State().errorOccurred) std::abort();
    // What this input left: no window, no NPC, no prompt.
    Compiled_SetMember(g_gui, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    Compiled_SetMember(g_gui, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
    Compiled_SetMember(g_gui, v_npcSelected, ScriptVar(double(kNoone)));
    g_dialogs.Forget();
    Dialog_FreePending();
    IO_ResetAll();
    RemoveNpcs();
    Run_PendingRoom() = kRoomNothingPending;
    // What the input made and dropped goes now, as the frame loop's
    // collections would take it: what stays is what the input kept.
    GC_FullCollect();
    return 0;
}
