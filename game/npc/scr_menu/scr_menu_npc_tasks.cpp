// The NPC windows of the tasks: Adam's boss challenges, Omar's menu and
// daily tasks, Arny's hunting tasks.
//
// function npc_adam(p) {
//     draw_sprite(893, 0, 95, 2); draw_sprite(987, 0, 278, 6);
//     if (window_pressed_on(987, 278, 10)) { window_close(); optionDailySelected = -1; forgeItemSelected = ""; return; }
//     text("Welcome " + string(p.name) + "\n" + CHALLENGES, 98, 10);
//     grid(98, 156, 58, 21, 3) for c in optionTaskBoss:
//         draw_sprite(901, 0, x, y); text_centred(c, x + 17, y + 6);
//         if (window_pressed_on(901, x, y)) { scrSend({Type: "taskBossChallenge", challenge: c}); window_close(); return; }
// }
// function npc_omar(p) {
//     draw_sprite(893, 0, 95, 2); draw_sprite(987, 0, 278, 6);
//     if (window_pressed_on(987, 278, 10)) { window_close(); optionDailySelected = -1; forgeItemSelected = ""; return; }
//     switch (optionDailySelected) {
//         case "Task": task_page(p); break; case "Forge": forge_page(p); break;
//         case "Improve": improve_page(p); break; case -1: menu_page(); break; }
// }
// function menu_page() {
//     text(MENU, 98, 10);
//     grid(112, 126, 58, 21, 4) for o in optionDaily:
//         draw_sprite(901, 0, x, y); text_centred(o, x + 17, y + 6);
//         if (window_pressed_on(901, x, y)) optionDailySelected = o;
// }
// function getActiveDailyTask(p) {
//     for (var i = 0; i < 3; i++) {
//         var t = p.dailyTasks[$ string(i)];
//         if (t.toKill != -1) return t;
//     }
//     return 0;
// }
// function task_page(p) {
//     r = getActiveDailyTask(p);
//     if (r == 0) { text(MODES, 98, 10);
//         grid(98, 66, 58, 21, 4) for m in optionTaskType:
//             draw_sprite(901, 0, x, y); text_centred(m, x + 17, y + 6);
//             if (window_pressed_on(901, x, y)) scrSend({Type: "getDailyTask", taskType: m});
//         return; }
//     for d in global.dailyTasks where d.type == r.type {
//         text("Welcome back.\n\n\nTask mode: " + string(r.type) + "\nYou have killed " + string(r.killed)
//              + " of 500 " + string(d.taskList[string(r.toKill)]) + "s.", 98, 10);
//         if (action_button("Deliver", 110, 66)) { scrSend({Type: "reportDailyTask", taskType: r.type}); window_close(); return; } }
// }
// function npc_arny(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (p.currentTask == -1) {
//         text(GREETING + string(p.taskPoints ?? 0) + " task points.", 98, 6);
//         grid(98, 36, 43, 21, 4) for t in tasksLists {
//             text(HEADING[t.type], 98, HEADING_Y[t.type]);
//             if (p.level >= t.levelReq) { draw_sprite(296, 0, x, y); text_centred(t.monster.name[0] + "s", x + 20, y + 7);
//                 if (window_pressed_on(296, x, y)) { taskSelected = t; show_debug_message(t); } } }
//         if (taskSelected != -1) { text_vcentred("Task selected: " + taskSelected.monster.name[0] + "s", 98, 246);
//             draw_sprite(296, 0, 98, 226); text_centred("Confirm", 118, 232);
//             if (window_pressed_on(296, 98, 226)) scrSend({Type: "taskStart", taskSelected: taskSelected.idTask}); }
//         return; }
//     t = first of tasksLists with idTask == p.currentTask;
//     show_debug_message(p.currentTask);     // on opening and on change only
//     text(RUNNING(p.taskKills, t), 98, 6);
//     button 296 at (98, 106) "Experience", at (150, 106) "Gold Coins": on release inside, send and window_close().
// }
//
// The records are the server's and are checked where they are read: a
// dailyTasks that is no struct holds no running task; a taskList without
// the running task's key shows the key's text as the name; a hunting task
// that is no struct is skipped, a levelReq that is no number shows no
// button, a monster name that is not a non-empty array of text reads as "";
// a currentTask naming no task shows "" and figures of 0 (the buttons
// still send), one that is no number reads as no running task. Each gap is
// traced once while the same NPC's window stays the one shown. Server
// names are made literal before they join the windows' texts.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "npc/scr_menu/scr_menu_npc_services.h"
#include "npc/scr_menu/scr_menu_npc_tasks.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kSprTaskButton = 296;
constinit CompiledString s_npcTasks_empty{""};
constinit CompiledString s_s{"s"};

bool NpcTasksIsStruct(NpcPass& pass, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, v).Bool();
}
bool NpcTasksIsArray(NpcPass& pass, const ScriptVar& v) { return Compiled_CallBuiltin(b_is_array, pass.self, pass.other, v).Bool(); }
ScriptVar Str(NpcPass& pass, const ScriptVar& v) { return Compiled_CallBuiltin(b_string, pass.self, pass.other, v); }
ScriptVar Literal(NpcPass& pass, const ScriptVar& v) { return scr_menu_ServerText(pass.self, pass.other, v); }
bool IsMinusOne(const ScriptVar& v) { return World_IsNumber(v) && v.Real() == -1; }
ScriptVar Global(NpcPass& pass, const CompiledVariable& v, const char* name)
{
    if (!Compiled_CallBuiltin(b_variable_global_exists, pass.self, pass.other, ScriptVar(name)).Bool()) return ScriptVar();
    return Compiled_GetGlobal(v);
}

// The gaps already written for the NPC shown.
ScriptVar g_tracedNpc;
uint32_t g_traced = 0;
enum : uint32_t {
    kTraceDaily = 1, kTraceCatalogue = 2, kTraceTaskList = 4, kTraceTasks = 8, kTraceTask = 16, kTraceLevelReq = 32,
    kTraceMonster = 64, kTraceCurrent = 128, kTraceReward = 256, kTraceOptions = 512,
};
}  // namespace

void Npc_TaskTrace(NpcPass& pass, uint32_t bit, const char* what)
{
    if (!(g_tracedNpc == pass.npc)) {
        g_tracedNpc = pass.npc;
        g_traced = 0;
    }
    if (g_traced & bit) return;
    g_traced |= bit;
    Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other,
                         ScriptVar((std::string("npc window: ") + what).c_str()));
}

void Npc_CentredText(NpcPass& pass, const ScriptVar& text, double x, double y) { Npc_Text(pass, text, 0.5, 1, 1, x, y); }

bool Npc_OffLayer(NpcPass& pass, double sprite, double x, double y)
{
    const double w = Compiled_CallBuiltin(b_sprite_get_width, pass.self, pass.other, ScriptVar(sprite)).Real();
    const double h = Compiled_CallBuiltin(b_sprite_get_height, pass.self, pass.other, ScriptVar(sprite)).Real();
    const double gw = Compiled_CallBuiltin(b_display_get_gui_width, pass.self, pass.other).Real();
    const double gh = Compiled_CallBuiltin(b_display_get_gui_height, pass.self, pass.other).Real();
    return x > gw || y > gh || x + w < 0 || y + h < 0;
}

void Npc_ResetOmar(NpcPass& pass)
{
    Compiled_SetMember(pass.self, v_optionDailySelected, ScriptVar(-1.0));
    Compiled_SetMember(pass.self, v_forgeItemSelected, ScriptVar(s_npcTasks_empty));
}

COMPILED_FUNCTION(dvl_Script_getActiveDailyTask)
{
    CompiledFrame frame(dvl_Script_getActiveDailyTask_entry, self, result, argc, args);
    const ScriptVar player(frame.Arg(0));
    frame.Line(2);
    const ScriptVar tasks = scrClient_Member(player, v_dailyTasks, "dailyTasks", self, other);
    if (Compiled_CallBuiltin(b_is_struct, self, other, tasks).Bool()) {
        static constexpr const char* kKeys[] = {"0", "1", "2"};
        for (const char* key : kKeys) {
            frame.Line(3);
            const ScriptVar member = Compiled_CallBuiltin(b_variable_struct_get, self, other, tasks, ScriptVar(key));
            frame.Line(4);
            if (!Compiled_CallBuiltin(b_is_struct, self, other, member).Bool()) continue;
            if (!Compiled_CallBuiltin(b_variable_struct_exists, self, other, member, ScriptVar("toKill")).Bool())
                continue;
            if (!IsMinusOne(Compiled_GetMember(member, v_toKill))) return frame.Return(member);
        }
    }
    frame.Line(6);
    return frame.Return(ScriptVar(0.0));
}

ScriptVar getActiveDailyTask(NpcPass& pass)
{
    const ScriptVar tasks = Npc_PlayerMember(pass, v_dailyTasks, "dailyTasks");
    if (!Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, tasks).Bool()) {
        Npc_TaskTrace(pass, kTraceDaily, "the character's dailyTasks is no struct; no running task");
        return ScriptVar(0.0);
    }
    return Compiled_CallScript(dvl_Script_getActiveDailyTask, pass.self, pass.other, pass.player);
}

namespace {
// The entries of a HUD list of choices, or an empty array when the member
// is no array.
ScriptVar Choices(NpcPass& pass, const CompiledVariable& v)
{
    const ScriptVar list = Compiled_GetMember(pass.self, v);
    if (NpcTasksIsArray(pass, list)) return list;
    Npc_TaskTrace(pass, kTraceOptions, "a list of choices is no array; no buttons");
    return ScriptVar::NewArray();
}

// A grid of option buttons (sprite 901, the entry centred on (x + 17,
// y + 6)) over a HUD list; onHit runs for each entry pressed and answers
// true to end the pass.
template <typename OnHit>
bool OptionGrid(NpcPass& pass, const CompiledVariable& list, NpcGrid grid, OnHit onHit)
{
    const ScriptVar entries = Choices(pass, list);
    for (int32_t i = 0; i < entries.Length(); ++i) {
        double x, y;
        grid.Next(x, y);
        const ScriptVar entry = entries[i];
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_CentredText(pass, Literal(pass, entry), x + 17, y + 6);
        if (Npc_Clicked(pass, kSprNpcOption, x, y) && onHit(entry)) return true;
    }
    return false;
}

// --- Adam (window 1).
constinit CompiledString s_welcome{"Welcome "};
constinit CompiledString s_adam{
    "\nI can allow you to choose one challenge.\nThis challenge requires some task points.\nIf you do not have any, I "
    "recommend you to talk with Arny \nfirst.\n\nThere are 3 challenges modes:\n- Easy. It will cost you 3 task "
    "points.\n- Medium. It will cost you 15 task points.\n- Hardcore. It will cost you 30 task points.\n\nBy "
    "completing this challenge, you will be rewarded with\nvaluable items imposible to obtain anywhere.\nIn case you "
    "doubt, they are better than other creature \ndrops.\n\nWhat challenge it will be?"};

void AdamWindow(NpcPass& pass)
{
    if (Npc_Frame(pass, NpcWindow::Adam)) return Npc_ResetOmar(pass);
    const ScriptVar name = Npc_PlayerMember(pass, v_name, "name");
    Npc_Text(pass, ScriptVar(s_welcome) + Literal(pass, name) + ScriptVar(s_adam), 98, 10);
    OptionGrid(pass, v_optionTaskBoss, NpcGrid{98, 156, 58, 21, 3}, [&](const ScriptVar& challenge) {
        Npc_Send(pass, NpcRequest::taskBossChallenge, {challenge});
        Npc_Close(pass);
        return true;
    });
}

// --- Omar (window 2): the menu and the "Task" page.
constinit CompiledString s_omarMenu{
    "Welcome!\n\nI can offer you 3 different daily task.\nBy completing a task you will earn a magic stone.\nThere are "
    "3 different magic stones.\nEach stone defines the next item rarity.\nBeside of this, each rarity has different "
    "levels.\n\nRarity 1: [c_lime]Comun[/c].\nRarity 2: [c_aqua]Rare[/c].\nRarity 3: [c_purple]Epic[/c].\nRarity 4: "
    "[c_yellow]Legend[/c].\n\nWhat do you want to do?\n"};
constinit CompiledString s_omarModes{
    "There are three task levels.\nBy completing one task, you will be rewarded with\na magic stone.\nThese stones "
    "can be used to upgrade the item rarity.\nYou can only do one task type per day.\nWhat task mode you want to "
    "start?"};
constinit CompiledString s_taskMode{"Welcome back.\n\n\nTask mode: "};
constinit CompiledString s_killedPrefix{"\nYou have killed "};
constinit CompiledString s_of500{" of 500 "};
constinit CompiledString s_sDot{"s."};
constinit CompiledString s_npcTasks_deliver{"Deliver"};
constinit CompiledString s_pageTask{"Task"}, s_pageForge{"Forge"}, s_pageImprove{"Improve"};
constexpr double kDeliverLabelX = 110, kDeliverY = 66;

void MenuPage(NpcPass& pass)
{
    Npc_Text(pass, s_omarMenu, 98, 10);
    OptionGrid(pass, v_optionDaily, NpcGrid{112, 126, 58, 21, 4}, [&](const ScriptVar& page) {
        Compiled_SetMember(pass.self, v_optionDailySelected, page);
        return false;
    });
}

// The name of the running task's monster in a catalogue entry: its
// taskList's member named by toKill's text, or that text itself.
ScriptVar DailyMonster(NpcPass& pass, const ScriptVar& entry, const ScriptVar& toKill)
{
    const ScriptVar key = Str(pass, toKill);
    const ScriptVar list = Compiled_GetMember(entry, v_taskList);
    if (NpcTasksIsStruct(pass, list) &&
        Compiled_CallBuiltin(b_variable_struct_exists, pass.self, pass.other, list, key).Bool())
        return Compiled_CallBuiltin(b_variable_struct_get, pass.self, pass.other, list, key);
    Npc_TaskTrace(pass, kTraceTaskList, "a daily task's taskList has no name for its monster; its key is shown");
    return key;
}

void TaskPage(NpcPass& pass)
{
    const ScriptVar running = getActiveDailyTask(pass);
    if (!NpcTasksIsStruct(pass, running)) {
        Npc_Text(pass, s_omarModes, 98, 10);
        OptionGrid(pass, v_optionTaskType, NpcGrid{98, 66, 58, 21, 4}, [&](const ScriptVar& mode) {
            Npc_Send(pass, NpcRequest::getDailyTask, {mode});
            return false;
        });
        return;
    }
    const ScriptVar toKill = Compiled_GetMember(running, v_toKill);
    const ScriptVar type = Compiled_GetMember(running, v_type);
    const ScriptVar catalogue = Global(pass, v_dailyTasks, "dailyTasks");
    if (!NpcTasksIsArray(pass, catalogue)) return Npc_TaskTrace(pass, kTraceCatalogue, "the daily-task catalogue is no array");
    for (int32_t i = 0; i < catalogue.Length(); ++i) {
        const ScriptVar entry = catalogue[i];
        if (!NpcTasksIsStruct(pass, entry)) {
            Npc_TaskTrace(pass, kTraceCatalogue, "a daily-task catalogue entry is no struct; skipped");
            continue;
        }
        if (!(Compiled_GetMember(entry, v_type) == type)) continue;
        Npc_Text(pass,
                 ScriptVar(s_taskMode) + Literal(pass, type) + ScriptVar(s_killedPrefix) +
                     Literal(pass, Compiled_GetMember(running, v_killed)) + ScriptVar(s_of500) +
                     Literal(pass, DailyMonster(pass, entry, toKill)) + ScriptVar(s_sDot),
                 98, 10);
        if (Npc_ActionButton(pass, s_npcTasks_deliver, kDeliverLabelX, kDeliverY)) {
            Npc_Send(pass, NpcRequest::reportDailyTask, {type});
            Npc_Close(pass);
            return;
        }
    }
}

void OmarWindow(NpcPass& pass)
{
    if (Npc_Frame(pass, NpcWindow::Omar)) return Npc_ResetOmar(pass);
    const ScriptVar page = Compiled_GetMember(pass.self, v_optionDailySelected);
    if (page == ScriptVar(s_pageTask)) return TaskPage(pass);
    if (page == ScriptVar(s_pageForge)) return Npc_ForgePage(pass);
    if (page == ScriptVar(s_pageImprove)) return Npc_ImprovePage(pass);
    if (IsMinusOne(page)) MenuPage(pass);
}

// --- Arny (window 17).
constinit CompiledString s_arnyGreeting{"I'm the hunter master. This is your monster list.\nYou have "};
constinit CompiledString s_taskPoints{" task points."};
constinit CompiledString s_headings[] = {
    "[c_red]Easy Tasks (1000 kills x 1 task point):[/c]",
    "[c_red]Medium Tasks (750 kills x 2 task point):[/c]",
    "[c_red]Hard Tasks (500 kills x 3 task point):[/c]",
};
constexpr double kHeadingY[] = {28, 92, 175};
constinit CompiledString s_npcTasks_selected{"Task selected: "};
constinit CompiledString s_confirm{"Confirm"}, s_experience{"Experience"}, s_goldCoins{"Gold Coins"};
constinit CompiledString s_running1{"Hello little hunter.\nYou have killed "};
constinit CompiledString s_npcTasks_space{" "};
constinit CompiledString s_running2{"s.\n\nI can reward you with:\nExperience per kill: "};
constinit CompiledString s_running3{"\nGold per kill: "};
constinit CompiledString s_running4{"\n\nExperience earn total: "};
constinit CompiledString s_running5{"\nGold earn total: "};
constinit CompiledString s_running6{"\n\nI can reward you with experience or gold, choose one:"};
constexpr double kNpcTasksConfirmX = 98, kNpcTasksConfirmY = 226, kExperienceX = 98, kGoldX = 150, kRewardY = 106;

// Element 0 of the task's monster names, or "" when that is no text.
ScriptVar NpcTasksMonsterName(NpcPass& pass, const ScriptVar& task)
{
    const ScriptVar monster = NpcTasksIsStruct(pass, task) ? Compiled_GetMember(task, v_monster) : ScriptVar();
    const ScriptVar names = NpcTasksIsStruct(pass, monster) ? Compiled_GetMember(monster, v_name) : ScriptVar();
    if (NpcTasksIsArray(pass, names) && names.Length() > 0 && names[0].Kind() == VALUE_STRING) return names[0];
    Npc_TaskTrace(pass, kTraceMonster, "a hunting task's monster has no name; shown as \"\"");
    return ScriptVar(s_npcTasks_empty);
}

double Number(NpcPass& pass, const ScriptVar& v, uint32_t bit, const char* what)
{
    if (World_IsNumber(v)) return v.Real();
    Npc_TaskTrace(pass, bit, what);
    return 0;
}

ScriptVar TaskList(NpcPass& pass)
{
    const ScriptVar lists = Global(pass, v_tasksLists, "tasksLists");
    if (NpcTasksIsArray(pass, lists)) return lists;
    Npc_TaskTrace(pass, kTraceTasks, "the hunting-task list is no array");
    return ScriptVar::NewArray();
}

void ArnyList(NpcPass& pass)
{
    const ScriptVar points = Npc_PlayerMember(pass, v_taskPoints, "taskPoints");
    Npc_Text(pass, ScriptVar(s_arnyGreeting) + Str(pass, ScriptVar(World_IsNumber(points) ? points.Real() : 0.0)) +
                       ScriptVar(s_taskPoints),
             98, 6);
    const double level = Npc_Level(pass);
    const ScriptVar tasks = TaskList(pass);
    NpcGrid grid{98, 36, 43, 21, 4};
    for (int32_t i = 0; i < tasks.Length(); ++i) {
        const ScriptVar task = tasks[i];
        if (!NpcTasksIsStruct(pass, task)) {
            Npc_TaskTrace(pass, kTraceTask, "a hunting task is no struct; skipped");
            continue;
        }
        const ScriptVar type = Compiled_GetMember(task, v_type);
        for (int t = 1; t <= 3; ++t)
            if (World_IsNumber(type) && type.Real() == t) Npc_Text(pass, s_headings[t - 1], 98, kHeadingY[t - 1]);
        const ScriptVar levelReq = Compiled_GetMember(task, v_levelReq);
        if (!World_IsNumber(levelReq)) {
            Npc_TaskTrace(pass, kTraceLevelReq, "a hunting task's levelReq is no number; no button");
            continue;
        }
        if (level < levelReq.Real()) continue;
        double x, y;
        grid.Next(x, y);
        if (Npc_OffLayer(pass, kSprTaskButton, x, y)) continue;
        Npc_Sprite(pass, kSprTaskButton, x, y);
        Npc_CentredText(pass, Literal(pass, NpcTasksMonsterName(pass, task)) + ScriptVar(s_s), x + 20, y + 7);
        if (!Npc_Clicked(pass, kSprTaskButton, x, y)) continue;
        Compiled_SetMember(pass.self, v_taskSelected, task);
        Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other, task);
    }
    const ScriptVar selected = Compiled_GetMember(pass.self, v_taskSelected);
    if (!NpcTasksIsStruct(pass, selected)) return;
    Npc_Text(pass, ScriptVar(s_npcTasks_selected) + Literal(pass, NpcTasksMonsterName(pass, selected)) + ScriptVar(s_s), 0.5, 0, 1, 98,
             246);
    Npc_Sprite(pass, kSprTaskButton, kNpcTasksConfirmX, kNpcTasksConfirmY);
    Npc_CentredText(pass, s_confirm, kNpcTasksConfirmX + 20, kNpcTasksConfirmY + 6);
    if (Npc_Clicked(pass, kSprTaskButton, kNpcTasksConfirmX, kNpcTasksConfirmY))
        Npc_Send(pass, NpcRequest::taskStart, {Compiled_GetMember(selected, v_idTask)});
}

// currentTask is written to the debug output when Arny's window shows a
// running task for another NPC or another task than last written.
ScriptVar g_loggedNpc, g_loggedTask;

void ArnyRunning(NpcPass& pass, const ScriptVar& current)
{
    const ScriptVar tasks = TaskList(pass);
    ScriptVar task;
    for (int32_t i = 0; i < tasks.Length(); ++i)
        if (NpcTasksIsStruct(pass, tasks[i]) && Compiled_GetMember(tasks[i], v_idTask) == current) {
            task = tasks[i];
            break;
        }
    if (!(g_loggedNpc == pass.npc) || !(g_loggedTask == current)) {
        g_loggedNpc = pass.npc;
        g_loggedTask = current;
        Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other, current);
    }
    ScriptVar name(s_npcTasks_empty);
    double exp = 0, gold = 0;
    if (task.Kind() == VALUE_UNDEFINED) {
        Npc_TaskTrace(pass, kTraceCurrent, "currentTask names no hunting task; no name, figures 0");
    } else {
        name = NpcTasksMonsterName(pass, task);
        const ScriptVar reward = Compiled_GetMember(task, v_reward);
        if (NpcTasksIsStruct(pass, reward)) {
            exp = Number(pass, Compiled_GetMember(reward, v_exp), kTraceReward, "a reward figure is no number; 0");
            gold = Number(pass, Compiled_GetMember(reward, v_gold), kTraceReward, "a reward figure is no number; 0");
        } else {
            Npc_TaskTrace(pass, kTraceReward, "a hunting task has no reward; figures 0");
        }
    }
    const double kills = Number(pass, Npc_PlayerMember(pass, v_taskKills, "taskKills"), kTraceReward,
                                "taskKills is no number; read as 0");
    const auto num = [&](double d) { return Str(pass, ScriptVar(d)); };
    Npc_Text(pass,
             ScriptVar(s_running1) + num(kills) + ScriptVar(s_npcTasks_space) + Literal(pass, name) + ScriptVar(s_running2) +
                 num(exp) + ScriptVar(s_running3) + num(gold) + ScriptVar(s_running4) + num(kills * exp) +
                 ScriptVar(s_running5) + num(kills * gold) + ScriptVar(s_running6),
             98, 6);
    Npc_Sprite(pass, kSprTaskButton, kExperienceX, kRewardY);
    Npc_CentredText(pass, s_experience, kExperienceX + 20, kRewardY + 6);
    if (scr_menu_ReleasedOn(pass.self, pass.other, kSprTaskButton, kExperienceX, kRewardY)) {
        Npc_Send(pass, NpcRequest::completeTaskExperience);
        return Npc_Close(pass);
    }
    Npc_Sprite(pass, kSprTaskButton, kGoldX, kRewardY);
    Npc_CentredText(pass, s_goldCoins, kGoldX + 20, kRewardY + 6);
    if (scr_menu_ReleasedOn(pass.self, pass.other, kSprTaskButton, kGoldX, kRewardY)) {
        Npc_Send(pass, NpcRequest::completeTaskGold);
        Npc_Close(pass);
    }
}

void ArnyWindow(NpcPass& pass)
{
    Npc_Frame(pass, NpcWindow::Arny);
    const ScriptVar current = Npc_PlayerMember(pass, v_currentTask, "currentTask");
    if (!World_IsNumber(current) || current.Real() == -1) {
        if (!World_IsNumber(current)) Npc_TaskTrace(pass, kTraceCurrent, "currentTask is no number; no running task");
        g_loggedTask = ScriptVar();
        return ArnyList(pass);
    }
    ArnyRunning(pass, current);
}

const bool npcTasksFilled = scr_menu_npc_SetWindow(NpcWindow::Adam, &AdamWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Omar, &OmarWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Arny, &ArnyWindow);
}  // namespace
