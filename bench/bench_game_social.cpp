// The social windows on the game's own data file, the character in its
// world room, drawn on the offscreen window, each against the same sprite
// draws and the same texts drawn by the engine's text calls, made directly
// with what the window shows.
//
// - The guild window with 2,000 member records (its page of six rows):
//   goal at most 2 times drawing the visible rows' texts directly.
// - Another player's offers window with 10 offers: goal at most 1.5 times.
// - The party invitation reply: goal at most 1.5 times.
// Each window is also measured against all of its draws made directly in
// its own order (the "InOrder" anchors): those ratios are what the window's
// own logic adds to the drawing it has to do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"

// The three window scripts are run through Compiled_CallScript by the frame functions below, with
// the GUI instance as both self and other.
RValue& dvl_Script_menu_ostrand_guild_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                           RValue** args);
RValue& dvl_Script_other_player_offert_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                            RValue** args);
RValue& dvl_Script_menu_party_reply_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);

namespace {

// All three colour bytes are 255, so the value is white whichever order the channels are in.
constexpr double kWhite = 16777215;
constexpr int kMembers = 2000;
constexpr int kOffers = 10;

CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_variable_instance_set{"variable_instance_set"};
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_set_halign{"draw_set_halign"};
CompiledBuiltin b_draw_set_valign{"draw_set_valign"};
CompiledVariable v_items{"items"};
CompiledVariable v_guild{"guild"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_viewTarget{"viewTarget"};
CompiledVariable v_viewOfferts{"viewOfferts"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

// Runs with g_gui as self, so it can be used only after BenchGame_EnterWorld has set that pointer.
ScriptVar Json(const std::string& text) { return Compiled_CallBuiltin(b_json_parse, g_gui, g_gui, ScriptVar(text.c_str())); }

// Sets up the data for all three windows at once: the guild list, Bob's offers and an open
// invitation. The inviteId 2 is Bob's entityId, which is why the reply window's anchors name him.
// The anchors repeat the formulas used here for names, prices and levels, so a change on one side
// has to be made on the other.
bool StartGame()
{
    if (!BenchGame_EnterWorld(
            "bench_game_social",
            BenchGame_ResChar({.fields = R"(,"guild":{"name":"Alpha","rank":1},"partyId":null,"inviteId":2)"}),
            R"({"Type":"World","entities":[{"type":1,"entityId":2,"worldInd":3,"x":22,"y":20,"name":"Bob","level":40}]})",
            &g_client, &g_gui))
        return false;
    // An offer refers to its item by number, so the list must cover the ten offered ones, 0 to 9.
    // Every item has sprite 33, the one the offer anchors draw in each slot.
    std::string items = "[";
    for (int k = 0; k < 20; ++k)
        items += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":"Item )" +
                 std::to_string(k) + R"(","sprite":33})";
    Compiled_SetGlobal(v_items, Json(items + "]"));
    std::string members = "[";
    // Record 5 reads ["Member 5",5,2,"5 days","Alpha",3]. Every fourth record, from 0 on, belongs
    // to Beta, which leaves 1,500 of the 2,000 in the player's own guild, Alpha.
    for (int k = 0; k < kMembers; ++k)
        members += (k ? "," : "") + std::string(R"([")") + "Member " + std::to_string(k) + R"(",)" +
                   std::to_string(k % 300) + ",2,\"" + std::to_string(k) + " days\",\"" + (k % 4 ? "Alpha" : "Beta") +
                   "\"," + std::to_string(1 + k % 3) + "]";
    Compiled_SetGlobal(v_guild, Json(members + "]"));
    // Bob, the other player, sells ten offers.
    const ScriptVar bob = Compiled_CallScript(dvl_Script_EntityFind, g_gui, g_gui, ScriptVar(2.0));
    std::string offers = "[";
    // Offer k sells item k at a price of 10 * k + 5 in an amount of k + 1, so offer 5 costs 55 for
    // 6.
    for (int k = 0; k < kOffers; ++k)
        offers += (k ? "," : "") + std::string(R"({"item":)") + std::to_string(k) + R"(,"price":)" +
                  std::to_string(10 * k + 5) + R"(,"amt":)" + std::to_string(k + 1) + "}";
    // The offers are set on Bob's own instance. The GUI is then pointed at him through viewTarget,
    // and viewOfferts is switched on for the window.
    Compiled_CallBuiltin(b_variable_instance_set, g_gui, g_gui, bob, ScriptVar("tradeShop"), Json(offers + "]"));
    Compiled_SetMember(g_gui, v_viewTarget, bob);
    Compiled_SetMember(g_gui, v_viewOfferts, ScriptVar(true));
    return true;
}

bool Started()
{
    // One start serves all benchmarks of this file, in whatever selection they run, and a failed
    // start makes each of them skip.
    static const bool started = StartGame();
    return started;
}

void Text(const ScriptVar& text, double s, double h, double v, double x, double y)
{
    BenchGame_Text(g_gui, text, kWhite, s, h, v, x, y);
}

// What a window shows, worked out once: its sprites and its texts.
struct Sprite {
    double spr, x, y;
};
struct Label {
    ScriptVar text;
    double s, h, v, x, y;
};
// Draws all sprites first and then all texts, whatever order the window uses. Draws of one kind
// stay together this way, which can give the renderer less switching than the window causes.
// InOrder is there to take that difference out.
struct Direct {
    std::vector<Sprite> sprites;
    std::vector<Label> labels;
    void Frame() const
    {
        for (const Sprite& s : sprites)
            Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(s.spr), ScriptVar(0.0), ScriptVar(s.x),
                                 ScriptVar(s.y));
        for (const Label& l : labels) Text(l.text, l.s, l.h, l.v, l.x, l.y);
    }
};
Direct g_direct;
// BenchGame_DrawFrames is given a function without arguments, so the frame's content has to sit in
// a global that the benchmark fills beforehand.
void DirectFrame() { g_direct.Frame(); }

// The same calls in the window's own order: the draws the renderer submits
// are the window's, and the ratio is what the window's logic adds.
struct InOrder {
    // The flag says which half counts: with sprite set, s is filled and l is left empty, otherwise
    // the reverse.
    struct Op {
        bool sprite;
        Sprite s;
        Label l;
    };
    std::vector<Op> ops;
    // The two overloads differ in their first argument, a sprite number or a text, so the calls
    // below can be listed in the window's drawing order.
    void Add(double spr, double x, double y) { ops.push_back({true, {spr, x, y}, {}}); }
    void Add(const std::string& text, double s, double h, double v, double x, double y)
    {
        ops.push_back({false, {}, {ScriptVar(text.c_str()), s, h, v, x, y}});
    }
    void Frame() const
    {
        // Sprites and texts are issued exactly in the order they were added, with no grouping.
        for (const Op& op : ops) {
            if (op.sprite)
                Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(op.s.spr), ScriptVar(0.0),
                                     ScriptVar(op.s.x), ScriptVar(op.s.y));
            else
                Text(op.l.text, op.l.s, op.l.h, op.l.v, op.l.x, op.l.y);
        }
    }
};
InOrder g_inOrder;
void InOrderFrame() { g_inOrder.Frame(); }

// These wrappers give the window scripts the same shape as DirectFrame and InOrderFrame, so that
// window and anchor go through the same measuring call.
void GuildFrame() { Compiled_CallScript(dvl_Script_menu_ostrand_guild_draw, g_gui, g_gui); }
void OffersFrame() { Compiled_CallScript(dvl_Script_other_player_offert_draw, g_gui, g_gui); }
void ReplyFrame() { Compiled_CallScript(dvl_Script_menu_party_reply_draw, g_gui, g_gui); }

void BM_GuildWindow2000Records(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, GuildFrame, 1);
}
BENCHMARK(BM_GuildWindow2000Records)->Unit(benchmark::kMicrosecond);

// The anchor: the window's visible rows' texts drawn directly.
void BM_GuildVisibleRowsDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // g_direct is shared by the direct anchors, so each one clears it first. Otherwise the draws
    // of an earlier benchmark would be added to this one's.
    g_direct = {};
    // Indexed by k % 3, while the record holds 1 + k % 3: rank 1 is Leader and rank 3 is Member.
    const char* ranks[] = {"Leader", "Vice Leader", "Member"};
    int row = 0;
    // Skips the Beta records until six rows are full, which takes k = 1, 2, 3, 5, 6 and 7. Member
    // 5 lands in row 3 at y = 145, with its cells at x = 196, 233, 270, 307 and 344.
    for (int k = 0; row < 6; ++k) {
        if (k % 4 == 0) continue;
        const std::string cells[5] = {ranks[k % 3], "Member " + std::to_string(k), std::to_string(k % 300), "Knight ",
                                      "   " + std::to_string(k) + " days"};
        for (int c = 0; c < 5; ++c)
            g_direct.labels.push_back({ScriptVar(cells[c].c_str()), 0.6, 1, 1, 196 + 37.0 * c, 106 + 13.0 * row});
        ++row;
    }
    BenchGame_DrawFrames(state, DirectFrame, 1);
}
BENCHMARK(BM_GuildVisibleRowsDirect)->Unit(benchmark::kMicrosecond);

// Everything the guild window draws for its leader, in its order.
void BM_GuildWindowInOrderDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // Emptied for the same reason as g_direct: the in-order anchors share this one list.
    g_inOrder = {};
    g_inOrder.Add(80, 160, 66);
    g_inOrder.Add(987, 395, 60);
    g_inOrder.Add("Alpha", 0.75, 0, 0, 170, 66);
    const char* head[] = {"Rank", "Name", "Level", "Vocation", " Last Login"};
    // The headings have a start and a step of their own, 187 and 35, against 196 and 37 for the
    // cells, and another alignment, so the two loops can't share one formula.
    for (int c = 0; c < 5; ++c) g_inOrder.Add(head[c], 0.6, 0, 0, 187 + 35.0 * c, 86);
    const char* ranks[] = {"Leader", "Vice Leader", "Member"};
    int row = 0;
    // Picks the same six members as the rows-only anchor. The loop is repeated here because the
    // rows must come after the headings and before the buttons.
    for (int k = 0; row < 6; ++k) {
        if (k % 4 == 0) continue;
        const std::string cells[5] = {ranks[k % 3], "Member " + std::to_string(k), std::to_string(k % 300), "Knight ",
                                      "   " + std::to_string(k) + " days"};
        for (int c = 0; c < 5; ++c) g_inOrder.Add(cells[c], 0.6, 1, 1, 196 + 37.0 * c, 106 + 13.0 * row);
        ++row;
    }
    // Each button is sprite 718 followed by its caption, 22 to the right and 9 down: 300, 186
    // gives 322, 195.
    g_inOrder.Add(718, 300, 186);
    g_inOrder.Add("Next", 0.6, 1, 1, 322, 195);
    g_inOrder.Add(718, 200, 186);
    g_inOrder.Add("Previus", 0.6, 1, 1, 222, 195);
    const char* actions[] = {"Invite", "Kick", "War Invite", "Disband"};
    // The action buttons stand 52 apart. War Invite, i = 2, has its sprite at x = 288 and its
    // caption at x = 310.
    for (int i = 0; i < 4; ++i) {
        g_inOrder.Add(718, 184 + 52.0 * i, 326);
        g_inOrder.Add(actions[i], 0.6, 1, 1, 184 + 52.0 * i + 22, 335);
    }
    BenchGame_DrawFrames(state, InOrderFrame, 1);
}
BENCHMARK(BM_GuildWindowInOrderDirect)->Unit(benchmark::kMicrosecond);

void BM_OtherOffers10(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, OffersFrame, 1);
}
BENCHMARK(BM_OtherOffers10)->Unit(benchmark::kMicrosecond);

void BM_OtherOffersDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    g_direct = {};
    // With three sprites and four texts for each of the ten offers, a frame comes to 32 sprites
    // and 41 texts. The in-order anchor holds the same 73 draws.
    g_direct.sprites = {{80, 160, 66}, {987, 395, 60}};
    g_direct.labels = {{ScriptVar("Bob offers list"), 0.75, 0, 1, 230, 66}};
    for (int i = 0; i < kOffers; ++i) {
        // Two columns 98 apart and five rows 70 apart. The integer division i / 2 gives the row,
        // so offer 5 is in column 1 of row 2, at x = 268 and y = 236.
        const double x = 170 + 98.0 * (i % 2), y = 96 + 70.0 * (i / 2);
        g_direct.sprites.push_back({428, x, y});
        g_direct.sprites.push_back({33, x, y});
        g_direct.sprites.push_back({718, x + 12, y + 38});
        g_direct.labels.push_back({ScriptVar(("Item " + std::to_string(i)).c_str()), 0.6, 0, 1, x + 4, y - 6});
        g_direct.labels.push_back({ScriptVar(("Price: " + std::to_string(10 * i + 5)).c_str()), 0.6, 0, 1, x + 32, y + 12});
        g_direct.labels.push_back({ScriptVar(("Amount: " + std::to_string(i + 1)).c_str()), 0.6, 0, 1, x + 32, y + 20});
        g_direct.labels.push_back({ScriptVar("Buy"), 0.6, 0, 1, x + 20, y + 46});
    }
    BenchGame_DrawFrames(state, DirectFrame, 1);
}
BENCHMARK(BM_OtherOffersDirect)->Unit(benchmark::kMicrosecond);

void BM_OtherOffersInOrderDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    g_inOrder = {};
    g_inOrder.Add(80, 160, 66);
    g_inOrder.Add("Bob offers list", 0.75, 0, 1, 230, 66);
    g_inOrder.Add(987, 395, 60);
    // The same slots and texts as in the direct anchor, but offer by offer: the Buy button's
    // sprite comes between the amount and its caption, so sprites and texts alternate within each
    // slot.
    for (int i = 0; i < kOffers; ++i) {
        const double x = 170 + 98.0 * (i % 2), y = 96 + 70.0 * (i / 2);
        g_inOrder.Add(428, x, y);
        g_inOrder.Add(33, x, y);
        g_inOrder.Add("Item " + std::to_string(i), 0.6, 0, 1, x + 4, y - 6);
        g_inOrder.Add("Price: " + std::to_string(10 * i + 5), 0.6, 0, 1, x + 32, y + 12);
        g_inOrder.Add("Amount: " + std::to_string(i + 1), 0.6, 0, 1, x + 32, y + 20);
        g_inOrder.Add(718, x + 12, y + 38);
        g_inOrder.Add("Buy", 0.6, 0, 1, x + 20, y + 46);
    }
    BenchGame_DrawFrames(state, InOrderFrame, 1);
}
BENCHMARK(BM_OtherOffersInOrderDirect)->Unit(benchmark::kMicrosecond);

void BM_PartyReply(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, ReplyFrame, 1);
}
BENCHMARK(BM_PartyReply)->Unit(benchmark::kMicrosecond);

void BM_PartyReplyDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    g_direct = {};
    g_direct.sprites = {{991, 220, 67}, {718, 232, 89}, {718, 302, 89}};
    // The invitation is a single text with two line breaks, so its three lines cost one text call.
    g_direct.labels = {{ScriptVar("Party Invitation\nBob has invited you \nto a party"), 0.6, 1, 0, 290, 59},
                       {ScriptVar("Accept"), 0.6, 1, 0, 254, 93},
                       {ScriptVar("Deny"), 0.6, 1, 0, 324, 93}};
    // Set once before the frames are drawn, so these two calls are not part of what DirectFrame
    // does each time. Every label still passes its own alignment values to BenchGame_Text.
    Compiled_CallBuiltin(b_draw_set_halign, g_gui, g_gui, ScriptVar(1.0));
    Compiled_CallBuiltin(b_draw_set_valign, g_gui, g_gui, ScriptVar(1.0));
    BenchGame_DrawFrames(state, DirectFrame, 1);
}
BENCHMARK(BM_PartyReplyDirect)->Unit(benchmark::kMicrosecond);

void BM_PartyReplyInOrderDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // The same three sprites and three texts as in BM_PartyReplyDirect, with each button's caption
    // right after its sprite.
    g_inOrder = {};
    g_inOrder.Add(991, 220, 67);
    g_inOrder.Add("Party Invitation\nBob has invited you \nto a party", 0.6, 1, 0, 290, 59);
    g_inOrder.Add(718, 232, 89);
    g_inOrder.Add("Accept", 0.6, 1, 0, 254, 93);
    g_inOrder.Add(718, 302, 89);
    g_inOrder.Add("Deny", 0.6, 1, 0, 324, 93);
    // Matches the setup of the direct anchor, so the two differ in the order of their draws and
    // not in the alignment they start from.
    Compiled_CallBuiltin(b_draw_set_halign, g_gui, g_gui, ScriptVar(1.0));
    Compiled_CallBuiltin(b_draw_set_valign, g_gui, g_gui, ScriptVar(1.0));
    BenchGame_DrawFrames(state, InOrderFrame, 1);
}
BENCHMARK(BM_PartyReplyInOrderDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
