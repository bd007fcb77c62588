// The world's monsters as the player meets them, through the real session
// and the scripted peer, on a virtual clock: a monster walks one tile in a
// second at speed 1 with its name over it, and a monster reports its state
// to the server on the frames the player stands beside it, and on no
// other. The peer listens to everything the game sends; the HUD's target
// report (AttackUpdate) marks, in that stream, where the test changed the
// player's place.
#include <algorithm>
#include <cmath>

#include "World_Screen_Fixture.h"
#include "world/World_Handles.h"
#include "world/objMonster/objMonster_Sprites.h"

namespace {

constexpr double kRat = 2001, kDummy = 2002;

// The rat three tiles right of and three above the player (a row above the
// room's blockers), the dummy three tiles below it: neither beside it.
const char* kMonsters =
    R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":13,"y":4,"name":"Rat","hp":10,"maxHp":10},)"
    R"({"type":5,"entityId":2002,"worldInd":3,"x":10,"y":10,"name":"Target Dummy","hp":50,"maxHp":50}]})";

class WorldMonstersTest : public WorldScreenTest {
protected:
    // Frames the game runs, each told to the peer.
    void Run(GamePeer& peer, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            Step();
            peer.Frame();
        }
    }
    template <class F>
    testing::AssertionResult RunUntil(GamePeer& peer, F done)
    {
        return Await([&] {
            peer.Frame();
            return done();
        });
    }
    // The HUD reports "no target": the mark the peer's listening ends on.
    static void Mark() { Call(v_setTarget, ScriptVar(kNoone)); }
    static double Num(const ScriptVar& ins, const char* name) { return Get(ins, name).Real(); }
};

// The messages of the stream between the n-th and the next mark (n = 0:
// after the report entering the room makes, before the first mark), that
// are monster reports.
std::vector<std::string> ReportsAfterMark(const std::vector<std::string>& received, int n)
{
    std::vector<std::string> out;
    int marks = 0;
    for (const std::string& m : received) {
        if (m.find("\"AttackUpdate\"") != std::string::npos) {
            ++marks;
            continue;
        }
        // The first report is the room's own, not a mark.
        if (marks == n + 1 && m.find("\"monsterStateCheck\"") != std::string::npos) out.push_back(m);
    }
    return out;
}

TEST_F(WorldMonstersTest, AMonsterWalksWithItsNameAndReportsOnlyBesideThePlayer)
{
    m_screen.Watch();
    GamePeer peer({});
    const std::string update = R"({"Type":"AttackUpdate"})";
    // The first report is the one entering the room makes; each later one
    // is a mark of the test.
    ASSERT_TRUE(EnterThrough(peer,
                             {Peer_Listen(update), Peer_Listen(update),
                              Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"move","entityId":2001,"x":1,"y":0,"face":2}]})"),
                              Peer_Listen(update),
                              Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"moveSelf","entityId":1001,"y":1},)"
                                        R"({"event":"moveSelf","entityId":1001,"y":1}]})"),
                              Peer_Listen(update),
                              Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"moveSelf","entityId":1001,"y":-1},)"
                                        R"({"event":"moveSelf","entityId":1001,"y":-1}]})"),
                              Peer_Listen(update), Peer_Listen(update)},
                             kMonsters, kRat))
        << Log() << Traces();
    const VirtualStepClock clock;
    const ScriptVar player = Player();
    const ScriptVar rat = Find(kRat);
    const ScriptVar dummy = Find(kDummy);
    ASSERT_TRUE(Exists(rat) && Exists(dummy)) << Traces();
    const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
    // GUI units (half screen pixels) of a room point: the GUI is the view.
    auto gx = [&](double x) { return int(std::lround(x - CallBuiltin("camera_get_view_x", {camera}).Real())); };
    auto gy = [&](double y) { return int(std::lround(y - CallBuiltin("camera_get_view_y", {camera}).Real())); };
    // The rat's colour around a point 10 room pixels right of and below
    // the figure's centre; its lime name 22 pixels above the centre.
    auto ratAt = [&](double x, double y) { return Count(gx(x) + 8, gy(y) + 8, gx(x) + 12, gy(y) + 12, 220, 0, 190, 12); };
    auto nameAt = [&](double x, double y) {
        return Count(gx(x) - 16, gy(y) - 26, gx(x) + 14, gy(y) - 18, 0, 255, 0, 40);
    };

    // Standing: the rat on its tile, its name over it.
    Run(peer, 2);
    const double x0 = Num(rat, "draw_x"), y0 = Num(rat, "draw_y");
    EXPECT_EQ(x0, 13 * 32 + 16);
    EXPECT_EQ(y0, 4 * 32 + 16);
    EXPECT_GT(ratAt(x0, y0), 48) << "the rat";
    EXPECT_GT(nameAt(x0, y0), 3) << "the name";
    EXPECT_EQ(ratAt(x0 + 32, y0), 0);
    Mark();

    // The move: the rat's tile changes at once, its figure glides and
    // stands one tile further after 60 frames, the name with it.
    ASSERT_TRUE(RunUntil(peer, [&] { return Num(rat, "x") == x0 + 32; })) << Traces();
    const double afterOne = Num(rat, "draw_x");
    EXPECT_NEAR(afterOne, x0 + 32.0 / 60, 0.01);
    Run(peer, 59);
    EXPECT_NEAR(Num(rat, "draw_x"), x0 + 32, 1e-6);
    EXPECT_EQ(Num(rat, "draw_y"), y0);
    EXPECT_GT(ratAt(x0 + 32, y0), 48) << "the rat one tile further";
    EXPECT_EQ(ratAt(x0, y0), 0) << "nothing left behind";
    EXPECT_GT(nameAt(x0 + 32, y0), 3) << "the name follows";
    Mark();

    // Beside the dummy for a while, then back where the player was.
    ASSERT_TRUE(RunUntil(peer, [&] { return Num(player, "draw_y") == 9 * 32 + 16; })) << Traces();
    Run(peer, 20);
    Mark();
    ASSERT_TRUE(RunUntil(peer, [&] { return Num(player, "draw_y") == 7 * 32 + 16; })) << Traces();
    Run(peer, 1);
    Mark();
    Run(peer, 60);
    Mark();
    ASSERT_TRUE(RunUntil(peer, [&] { return peer.Finished(); })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];

    const std::vector<std::string> received = peer.Received();
    EXPECT_TRUE(ReportsAfterMark(received, 0).empty()) << "far from both";
    EXPECT_TRUE(ReportsAfterMark(received, 1).empty()) << "while the rat walks, far away";
    const std::vector<std::string> beside = ReportsAfterMark(received, 2);
    EXPECT_GE(beside.size(), 20u) << "every frame beside the dummy";
    for (const std::string& m : beside) EXPECT_TRUE(Peer_JsonMatches(R"({"entityId":2002})", m)) << m;
    EXPECT_TRUE(ReportsAfterMark(received, 4).empty()) << "back where the player was";
}

// applySprites picks the sprite of the monster's name, action and facing:
// a name that begins another is its own set (and the other's is not taken
// for it), a numeric facing folds onto its letter first, a name the table
// lacks (a prefix, a longer name, no string) leaves the sprite as it was,
// and going back to an earlier sprite sets it again.
TEST_F(WorldMonstersTest, TheSpriteFollowsTheNameTheActionAndTheFacing)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {}, kMonsters, kRat)) << Log() << Traces();
    const ScriptVar rat = Find(kRat);
    ASSERT_TRUE(Exists(rat)) << Traces();
    const CompiledTarget target(rat);
    VXObjectBase* self = target.Object();
    ASSERT_NE(self, nullptr);
    auto sprite = [](int set, bool walk, int facing) { return double(kMonsterSprites[set][(walk ? 4 : 0) + facing]); };
    constexpr int E = 0, W = 1, N = 2, S = 3;
    const struct {
        ScriptVar name;
        const char* action;
        ScriptVar face;
        double expected;
    } cases[] = {
        {ScriptVar("Rat"), "Stand", ScriptVar("E"), sprite(18, false, E)},
        {ScriptVar("Dwarf"), "Walk", ScriptVar("S"), sprite(10, true, S)},
        {ScriptVar("Dwarf Soldier"), "Stand", ScriptVar("W"), sprite(8, false, W)},
        {ScriptVar("Dragon"), "Walk", ScriptVar("N"), sprite(19, true, N)},
        {ScriptVar("Dragon Lord"), "Stand", ScriptVar("N"), sprite(2, false, N)},
        {ScriptVar("Dragondouser"), "Stand", ScriptVar("E"), sprite(19, false, E)},
        {ScriptVar("Rat"), "Walk", ScriptVar(2.0), sprite(18, true, N)},
        {ScriptVar("Ra"), "Stand", ScriptVar("E"), sprite(18, true, N)},
        {ScriptVar("Rats"), "Stand", ScriptVar("E"), sprite(18, true, N)},
        {ScriptVar(18.0), "Stand", ScriptVar("E"), sprite(18, true, N)},
        {ScriptVar("Rat"), "Stand", ScriptVar("E"), sprite(18, false, E)},
    };
    for (const auto& c : cases) {
        CallBuiltin("variable_instance_set", {rat, ScriptVar("name"), c.name});
        CallBuiltin("variable_instance_set", {rat, ScriptVar("action"), ScriptVar(c.action)});
        CallBuiltin("variable_instance_set", {rat, ScriptVar("face"), c.face});
        Compiled_CallMethod(Compiled_GetMember(self, v_applySprites), self, self);
        const std::string what = c.name.Kind() == VALUE_STRING ? c.name.Text() : "a number";
        EXPECT_EQ(Get(rat, "sprite_index").Real(), c.expected) << what << " " << c.action;
        EXPECT_EQ(Get(rat, "face").Kind(), VALUE_STRING) << what;
    }
    EXPECT_EQ(Get(rat, "face").Text(), std::string("E"));
}

}  // namespace
