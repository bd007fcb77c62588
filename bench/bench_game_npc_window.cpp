// The NPC windows on the game's own data file, the character in its world
// room beside the NPC, drawn on the offscreen window. Each window's pass
// (reach, header, dispatch and the window itself) runs against its anchor,
// measured in the same run: the same draw_sprite and draw_sprite_ext calls
// and the same texts, recorded from one pass of the window and made
// directly, the texts drawn by the engine's text calls (BenchGame_Text).
//
// Goals (window time / anchor time):
// - the trader's shop over 255 items (12 listed), the banker, the depot
//   with 40 stacks: at most 1.5; the shop over 1,000 items: at most 2;
// - one pass of the King, the Oraculum, a protector, the Exchanger,
//   Caronte, the Death Servant and a sailor (with its five room names):
//   at most 1.5;
// - Adam, Omar's "Task", "Forge" and "Improve" pages and Arny (his task
//   list and a running task) with the dev server's records: at most 1.5;
//   "Forge" over 500 stacks and 200 recipes: at most 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "Text_Recorder.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"

RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {

constexpr double kNpcId = 3001;

CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_variable_instance_set{"variable_instance_set"};
CompiledBuiltin b_variable_global_set{"variable_global_set"};
CompiledBuiltin b_variable_struct_set{"variable_struct_set"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_gpu_set_tex_filter{"gpu_set_tex_filter"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_npcSelected{"npcSelected"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_shop_npc{"menu_shop_npc"};
CompiledVariable v_menu_shop_npc_draw{"menu_shop_npc_draw"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

ScriptVar Json(const std::string& text)
{
    return Compiled_CallBuiltin(g_benchJsonParse, g_gui, g_gui, ScriptVar(text.c_str()));
}
std::string N(long v) { return std::to_string(v); }

// --- The records, as the dev server sends them.

// A database of `count` items: 70 to 81 sold by the Trader (and bought
// back), the rest not his.
std::string Items(int count)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k) {
        out += k ? "," : "";
        if (k >= 70 && k <= 81)
            out += R"({"id":)" + N(k) + R"(,"name":"Trade Good )" + N(k) + R"(","sprite":87,"tags":[{"id":"melee",)"
                   R"("npc":"Trader","val":)" + N(k - 68) + R"(,"level":1},{"id":"value","npc":"Trader","val":)" +
                   N(10 * (k - 69)) + "}]}";
        else
            out += R"({"id":)" + N(k) + R"(,"name":"Item )" + N(k) + R"(","sprite":87,"tags":[{"id":"misc","npc":"",)"
                   R"("val":0},{"id":"value","npc":"","val":5}]})";
    }
    return out + "]";
}
// `count` stacks over ids from `first`, rarities -1 to 4 in turn.
std::string Stacks(int count, int first, int ids)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + N(first + k % ids) + R"(,"amt":)" + N(1 + k % 7) +
               R"(,"rarity":)" + N(k % 6 - 1) + "}";
    return out + "]";
}
// The dev server's twelve hunting tasks.
std::string Tasks()
{
    struct T {
        int id, type, level;
        const char* monster;
        int exp, gold;
    };
    const T tasks[] = {{3, 1, 1, "Rat", 15, 3},       {4, 1, 1, "Bug", 10, 2},        {5, 1, 5, "Snake", 20, 4},
                       {6, 1, 10, "Wolf", 30, 5},     {7, 2, 1, "Spider", 40, 6},     {8, 2, 15, "Orc", 60, 9},
                       {9, 2, 25, "Troll", 80, 12},   {10, 2, 40, "Minotaur", 120, 18}, {11, 3, 1, "Skeleton", 90, 15},
                       {12, 3, 30, "Giant", 200, 30}, {13, 3, 60, "Dragon", 400, 60}, {14, 3, 100, "Demon", 900, 120}};
    std::string out = "[";
    for (const T& t : tasks)
        out += (out.size() > 1 ? "," : "") + std::string(R"({"idTask":)") + N(t.id) + R"(,"type":)" + N(t.type) +
               R"(,"levelReq":)" + N(t.level) + R"(,"monster":{"name":[")" + t.monster + R"("]},"reward":{"exp":)" +
               N(t.exp) + R"(,"gold":)" + N(t.gold) + "}}";
    return out + "]";
}
// `count` forging recipes over the traded goods, two gems each.
std::string Recipes(int count)
{
    std::string out = "[";
    for (int k = 0; k < count; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + N(70 + k % 12) + R"(,"reqItems":[{"id":)" + N(90 + k % 3) +
               R"(},{"id":)" + N(90 + (k + 1) % 3) + "}]}";
    return out + "]";
}
const char* kDailyCatalogue =
    R"([{"type":"Easy","taskList":{"3":"Rat","7":"Spider","11":"Skeleton"}},)"
    R"({"type":"Medium","taskList":{"3":"Rat","7":"Spider","11":"Skeleton"}},)"
    R"({"type":"Difficult","taskList":{"3":"Rat","7":"Spider","11":"Skeleton"}}])";
const char* kDailyIdle =
    R"({"0":{"type":"Easy","toKill":-1,"killed":0},"1":{"type":"Medium","toKill":7,"killed":120},)"
    R"("2":{"type":"Difficult","toKill":-1,"killed":0}})";

void SetPlayer(const char* name, const std::string& json)
{
    Compiled_CallBuiltin(b_variable_instance_set, g_gui, g_gui, Compiled_GetGlobal(v_playerIns), ScriptVar(name),
                         Json(json));
}
void SetGui(const char* name, const std::string& json)
{
    Compiled_CallBuiltin(b_variable_instance_set, g_gui, g_gui, ScriptVar(double(g_gui->id)), ScriptVar(name),
                         Json(json));
}
void SetGlobal(const char* name, const std::string& json)
{
    Compiled_CallBuiltin(b_variable_global_set, g_gui, g_gui, ScriptVar(name), Json(json));
}

// The records every case starts from: the dev server's character.
void Baseline()
{
    SetGlobal("items", Items(255));
    SetGlobal("tasksLists", Tasks());
    SetGlobal("dailyTasks", kDailyCatalogue);
    SetGlobal("forgeItems", Recipes(6));
    SetPlayer("inv", Stacks(12, 70, 24));
    SetPlayer("depot", Stacks(2, 70, 12));
    SetPlayer("bank", R"({"deposited":1500})");
    SetPlayer("level", "20");
    SetPlayer("premium", R"({"expires":9000000000000000})");
    SetPlayer("promotions", R"({"Advanced":{"bought":false},"Superior":{"bought":false}})");
    SetPlayer("bless", R"([{"bought":true},{"bought":true},{"bought":true},{"bought":false},{"bought":false}])");
    SetPlayer("quests", R"([{"id":28,"opened":true}])");
    SetPlayer("accessTeleport", "[10]");
    SetPlayer("currentTask", "3");
    SetPlayer("taskKills", "1");
    SetPlayer("taskPoints", "5");
    SetPlayer("dailyTasks", kDailyIdle);
    SetGui("optionDailySelected", "-1");
    SetGui("forgeItemSelected", R"("")");
    SetGui("citySelected", "-1");
    SetGui("optDepotSelection", R"("")");
    SetGui("itemSelected", R"("")");
}

// The NPC of that name one tile east of the character, its window open.
void Open(const char* name)
{
    Compiled_CallBuiltin(b_instance_destroy, g_gui, g_gui, ScriptVar(kObjNpc));
    Room_RemoveDestroyedInstances();
    const ScriptVar entity = Json(R"({"type":2,"entityId":3001,"worldInd":3,"x":21,"y":20})");
    Compiled_CallBuiltin(b_variable_struct_set, g_gui, g_gui, entity, ScriptVar("name"), ScriptVar(name));
    Compiled_CallScript(dvl_Script_handleCreation, g_client, g_client, entity);
    Compiled_SetMember(g_gui, v_npcSelected, Compiled_CallScript(dvl_Script_EntityFind, g_gui, g_gui, ScriptVar(kNpcId)));
    Compiled_SetMember(g_gui, v_menu_state, Compiled_GetGlobal(v_menu_shop_npc));
    Compiled_SetMember(g_gui, v_menu_state_draw, Compiled_GetGlobal(v_menu_shop_npc_draw));
}
bool IsOpen() { return Compiled_GetMember(g_gui, v_menu_state_draw) == Compiled_GetGlobal(v_menu_shop_npc_draw); }

struct Case {
    const char* row;
    const char* npc;
    void (*records)();
};
const Case kCases[] = {
    {"Shop255Items12Listed", "Trader", [] {}},
    {"Shop1000Items", "Trader", [] { SetGlobal("items", Items(1000)); }},
    {"Bank", "Enoi", [] {}},
    {"Depot40Stacks", "Depot", [] { SetPlayer("depot", Stacks(40, 70, 30)); }},
    {"ForgottenKing", "Forgotten King", [] {}},
    {"Oraculum", "Oraculum", [] { SetPlayer("level", "8"); }},
    {"Protector", "Protector Munir", [] {}},
    {"Exchanger", "Exchanger", [] {}},
    {"Caronte", "Caronte", [] {}},
    {"DeathServant", "Death Servant", [] { SetPlayer("level", "150"); }},
    {"Sailor", "Frello", [] {}},
    {"Adam", "Adam", [] {}},
    {"OmarTask", "Omar", [] { SetGui("optionDailySelected", R"("Task")"); }},
    {"OmarForge", "Omar", [] { SetGui("optionDailySelected", R"("Forge")"); }},
    {"OmarImprove", "Omar",
     [] {
         SetGui("optionDailySelected", R"("Improve")");
         SetGui("forgeItemSelected", R"({"id":70,"amt":1,"rarity":1})");
     }},
    {"ArnyTaskList", "Arny", [] { SetPlayer("currentTask", "-1"); }},
    {"ArnyRunningTask", "Arny", [] {}},
    {"OmarForge500Stacks200Recipes", "Omar",
     [] {
         SetGui("optionDailySelected", R"("Forge")");
         SetPlayer("inv", Stacks(500, 70, 24));
         SetGlobal("forgeItems", Recipes(200));
     }},
};

bool Started()
{
    static const bool started = BenchGame_EnterWorld("bench_game_npc_window", BenchGame_ResChar({.level = 20}),
                                                     R"({"Type":"World","entities":[]})", &g_client, &g_gui);
    return started;
}

void Pass() { Compiled_CallScript(dvl_Script_menu_shop_npc_draw, g_gui, g_gui); }

// --- The anchor: what one pass drew, recorded, then drawn directly.

struct SpriteCall {
    bool ext;
    std::vector<ScriptVar> args;
    size_t textsBefore;  // the texts drawn before it, for the order
};
std::vector<SpriteCall> g_sprites;
std::vector<DrawnText> g_texts;
std::vector<ScriptVar> g_textValues;  // the texts as values, made once
BuiltinFunction g_drawSprite = nullptr, g_drawSpriteExt = nullptr;

void Keep(bool ext, int argc, RValue* args)
{
    SpriteCall call{ext, {}, RecordedTexts().size()};
    for (int i = 0; i < argc; ++i) call.args.emplace_back(args[i]);
    g_sprites.push_back(call);
}
void KeepSprite(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { Keep(false, argc, args); }
void KeepSpriteExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { Keep(true, argc, args); }

BuiltinFunction Replace(const char* name, BuiltinFunction with)
{
    int id = -1, argc = 0;
    const char* found = nullptr;
    BuiltinFunction original = nullptr;
    Function_Find(name, &id);
    Function_Get(id, &found, &original, &argc);
    Function_Replace(name, with);
    return original;
}

// One pass of the window with the draw calls recorded instead of made.
bool Record()
{
    g_sprites.clear();
    g_drawSprite = Replace("draw_sprite", KeepSprite);
    g_drawSpriteExt = Replace("draw_sprite_ext", KeepSpriteExt);
    {
        TextRecorder texts;
        Pass();
        g_texts = RecordedTexts();
    }
    g_textValues.clear();
    for (const DrawnText& t : g_texts) g_textValues.emplace_back(t.text.c_str());
    Replace("draw_sprite", g_drawSprite);
    Replace("draw_sprite_ext", g_drawSpriteExt);
    return IsOpen() && !g_sprites.empty() && !g_texts.empty();
}

// In the pass's order: the draw batches break where the window's do.
void Direct()
{
    size_t text = 0;
    auto textsUpTo = [&](size_t end) {
        for (; text < end && text < g_texts.size(); ++text) {
            const DrawnText& t = g_texts[text];
            BenchGame_Text(g_gui, g_textValues[text], t.colour, t.scale, t.h, t.v, t.x, t.y);
        }
    };
    for (const SpriteCall& c : g_sprites) {
        textsUpTo(c.textsBefore);
        const std::vector<ScriptVar>& a = c.args;
        if (!c.ext && a.size() == 4)
            Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, a[0], a[1], a[2], a[3]);
        else if (c.ext && a.size() == 9)
            Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    }
    textsUpTo(g_texts.size());
}

// The texture filter on, as the controller's End Step leaves it for every
// frame the game draws: the window and its anchor both draw under it.
void Prepare(const Case& c)
{
    Baseline();
    c.records();
    Open(c.npc);
    Compiled_CallBuiltin(b_gpu_set_tex_filter, g_gui, g_gui, ScriptVar(true));
}

void BM_Window(benchmark::State& state, const Case* c)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    Prepare(*c);
    Pass();
    if (!IsOpen()) return state.SkipWithError("the window closed");
    BenchGame_DrawFrames(state, Pass, 1);
    if (!IsOpen()) state.SkipWithError("the window closed while measured");
}

void BM_Direct(benchmark::State& state, const Case* c)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    Prepare(*c);
    Pass();
    if (!Record()) return state.SkipWithError("the window drew nothing to replay");
    state.counters["sprites"] = double(g_sprites.size());
    state.counters["texts"] = double(g_texts.size());
    BenchGame_DrawFrames(state, Direct, 1);
}

// Every timed pass is followed by an untimed device frame that costs the
// software renderer several hundred times the pass: a short minimum time
// keeps a run of all the cases within minutes.
constexpr double kMinTime = 0.05;

const bool registered = [] {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_NpcWindow_") + c.row).c_str(), BM_Window, &c)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(kMinTime);
        benchmark::RegisterBenchmark((std::string("BM_NpcWindow_") + c.row + "Direct").c_str(), BM_Direct, &c)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(kMinTime);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
