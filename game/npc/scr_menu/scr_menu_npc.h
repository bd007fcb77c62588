// The NPC window of the asset scr_menu: what its windows share.
//
// menu_shop_npc_draw runs one pass per frame for the NPC in npcSelected:
// the reach check, the header with its close button, then the window the
// NPC's name selects in the name table (scr_menu_npc.cpp), or the shop for
// a name the table does not hold. Each window number calls one function;
// a window's file fills its number with scr_menu_npc_SetWindow from a
// namespace-scope initialiser, as the binders of scr_menu do:
//
//     const bool filled = scr_menu_npc_SetWindow(NpcWindow::Banker, &BankWindow);
//
// A number nobody filled draws its frame only (the dialogue panel and the
// second close button where the window has them).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "script/Compiled_Api.h"

// The window numbers of the name table.
enum class NpcWindow : int {
    Brothers = 0,        // "Vili", "Ve"
    Adam = 1,            // boss challenges
    Omar = 2,            // daily tasks, forging
    Odin = 3,
    Herold = 4,
    PureSoul = 5,
    LonelySoul = 6,
    DeathArchangel = 7,
    Nhir = 8,
    Exchanger = 9,
    Book5 = 10,
    Book4 = 11,
    Book3 = 12,
    Book2 = 13,
    Book1 = 14,
    Moraks = 15,
    Protector = 16,      // the five protectors
    Arny = 17,           // hunting tasks
    Depot = 18,
    Dallas = 19,
    Azzael = 20,
    ForgottenKing = 21,
    Oraculum = 22,
    Caronte = 23,
    DeathServant = 24,
    Sailor = 25,         // "Frello", "Oddy", "Zorak", "Zaamaruh"
    Kazzal = 26,
    Banker = 27,         // "Enoi", "Zuhaah", "Zamuel", "Zamkra"
};
constexpr int kNpcWindows = 28;

// One pass of the window: the HUD (self), the pass's copy of playerIns,
// the NPC instance and its name (a text, drawn only through
// scr_menu_ServerText).
struct NpcPass {
    VXObjectBase* self;
    VXObjectBase* other;
    ScriptVar player;
    ScriptVar npc;
    ScriptVar name;
};
using NpcWindowFn = void (*)(NpcPass& pass);

// Puts `fn` in place of window number `window`; returns true (for a
// namespace-scope initialiser). The last one set wins.
bool scr_menu_npc_SetWindow(NpcWindow window, NpcWindowFn fn);
// The window of a name: its number, or -1 for the shop (exact, case-
// sensitive; the first equal row of the table).
int scr_menu_npc_WindowOf(const ScriptVar& name);
// True for the names held to the depot's reach.
bool scr_menu_npc_IsDepotName(const ScriptVar& name);

// The frame a window draws before its own content: the dialogue panel
// (window numbers 0 to 17, 19, 20, 22 to 27) and, right after it, the
// second close button (0 to 8, 23, 24). True when the second close button
// closed the window (the pass ends). What an unfilled number draws.
bool Npc_Frame(NpcPass& pass, NpcWindow window);

// A member of the pass's player, undefined when the player is no instance
// (not in the world) or has no such member yet.
ScriptVar Npc_PlayerMember(NpcPass& pass, const CompiledVariable& v, const char* name);

// --- Shared elements.
constexpr double kNpcWhite = 16777215;
constexpr double kSprNpcPanel = 893, kSprNpcAction = 255, kSprNpcOption = 901;
// The dialogue panel: sprite 893 at (95, 2).
void Npc_Panel(NpcPass& pass);
// The second close button: drawn at (278, 6), hit from (278, 10) with
// sprite 987's size. True when it closed the window.
bool Npc_SecondClose(NpcPass& pass);
// The close sequence (npcSelected, menu_clicked, menu_state,
// menu_state_draw); the caller ends the pass.
void Npc_Close(NpcPass& pass);
// A text in the dialogue text style: white, scale 0.5, left and top.
void Npc_Text(NpcPass& pass, const ScriptVar& text, double x, double y);
// A text in white at a scale and alignment of its own.
void Npc_Text(NpcPass& pass, const ScriptVar& text, double scale, double h, double v, double x, double y);
// Draws sprite at sub-image 0 at (x, y).
void Npc_Sprite(NpcPass& pass, double sprite, double x, double y);
// The click test: a newly pressed button with the pointer in the sprite's
// rectangle at (x, y), edges included.
bool Npc_Clicked(NpcPass& pass, double sprite, double x, double y);
// The action button: sprite 255 at (102, y), its label at (labelX, y + 3);
// true on a click.
bool Npc_ActionButton(NpcPass& pass, const ScriptVar& label, double labelX, double y);
// An option button: the sprite at (x, y); true on a click. The label is
// the window's to draw (its place differs by window).
bool Npc_OptionButton(NpcPass& pass, double sprite, double x, double y);

// The grid layout: the position of the next entry, then the counters
// advance (the row goes back to 0 when it reaches rowWrap, if given).
struct NpcGrid {
    double x0, y0, dx, dy;
    int columns;
    int rowWrap = 0;
    int column = 0, row = 0;
    void Next(double& x, double& y)
    {
        x = x0 + column * dx;
        y = y0 + row * dy;
        if (column + 1 == columns) {
            column = 0;
            row = (rowWrap > 0 && row + 1 == rowWrap) ? 0 : row + 1;
        } else {
            ++column;
        }
    }
};

// The stage search of the quest windows: the ids of the stage table in
// order, the most advanced first; for each, the records from index 0, the
// length read anew before each; the first record (a struct) whose `id`
// equals it selects the stage. The index into `ids`, or -1.
int Npc_FindStage(const ScriptVar& records, std::initializer_list<double> ids);

// --- Requests (scr_menu_npc_requests.cpp): the 34 kinds the windows send.
enum class NpcRequest : int {
    OdinQuest1, OdinQuest2, OdinQuest3, BarbarianTest2Start, BarbarianTest3,
    itemQuestCheckInferna1, itemQuestCheckInferna2, itemQuestCheckInferna3, itemQuestCheckInferna4,
    questLogBosses, questLogStartRaamuzah, questLogStartJungla,
    itemQuestCheckJungla1, itemQuestCheckJungla2, itemQuestCheckJungla3, itemQuestCheckJungla4,
    completeTaskExperience, completeTaskGold, promotionAdvanced, passageInferna,
    updateBankAsk,  // "updateBank" with Type only
    taskBossChallenge, getDailyTask, reportDailyTask, forgeRarity, exchangeItem, RaamuzahQuest, buyBless,
    taskStart, VocationSelection, CitySelectionInferna, CitySelectionInferna2, CitySelection,
    updateBank,     // "updateBank" {optionBank, quantity}
    ActionShopNPC,
};
constexpr int kNpcRequestForms = 35;  // 34 Types, updateBank in two forms

// The request struct: Type and the request's fields in catalogue order,
// every one set. Undefined when the number of values is not the number of
// fields (nothing is built half).
ScriptVar Npc_Request(NpcRequest kind, std::initializer_list<ScriptVar> fields = {});
// Its Type and field names, for the tests and the fuzzer.
const char* Npc_RequestType(NpcRequest kind);
int Npc_RequestFieldCount(NpcRequest kind);
const char* Npc_RequestField(NpcRequest kind, int k);
// Builds the request and sends it with scrSend's default error handling.
void Npc_Send(NpcPass& pass, NpcRequest kind, std::initializer_list<ScriptVar> fields = {});

// The shop area: the window of every name the table does not hold
// (scr_menu_npc_shop.cpp).
void Npc_Shop(NpcPass& pass);
