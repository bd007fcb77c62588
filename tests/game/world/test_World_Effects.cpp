// What the server decides, made visible in world 3 on a virtual 60-frame
// clock: projectiles that aim, fly and burst, effects that play once,
// decor whose frames follow its lifetime and whose blocker goes with it,
// and the markers' lifetimes, on the game's own data file drawn offscreen.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"

namespace {

constexpr double kObjEffect = 132, kObjProjectile = 149, kObjBloodFloor = 12;
constexpr double kObjNoDamage = 110, kObjSkull = 111, kObjRespawn = 112;

CompiledBuiltin b_alarm_get{"alarm_get"};
CompiledBuiltin b_alarm_set{"alarm_set"};

class WorldEffectsTest : public WorldScreenTest {
protected:
    static ScriptVar Make(double object, double x, double y)
    {
        return CallBuiltin("instance_create_layer", {ScriptVar(x), ScriptVar(y), ScriptVar("Instances"), ScriptVar(object)});
    }
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static double N(const ScriptVar& ins, const char* name) { return Get(ins, name).Real(); }
    static double Sprite(const char* name) { return CallBuiltin("asset_get_index", {ScriptVar(name)}).Real(); }
    static ScriptVar Point(double x, double y)
    {
        ScriptVar p = CallBuiltin("json_parse", {ScriptVar("{}")});
        CallBuiltin("variable_struct_set", {p, ScriptVar("x"), ScriptVar(x)});
        CallBuiltin("variable_struct_set", {p, ScriptVar("y"), ScriptVar(y)});
        return p;
    }
    static double Alarm(const ScriptVar& ins)
    {
        VXObjectBase* o = CInstance_Find(ins.Int());
        return Compiled_CallBuiltin(b_alarm_get, o, o, ScriptVar(0.0)).Real();
    }
    static void SetAlarm(const ScriptVar& ins, double steps)
    {
        VXObjectBase* o = CInstance_Find(ins.Int());
        Compiled_CallBuiltin(b_alarm_set, o, o, ScriptVar(0.0), ScriptVar(steps));
    }
    static void Clear()
    {
        for (double o : {kObjEffect, kObjProjectile, kObjBloodFloor, kObjNoDamage, kObjSkull, kObjRespawn})
            CallBuiltin("instance_destroy", {ScriptVar(o)});
    }
    void Deltas(const std::string& events) { Dispatch(R"({"Type":"Deltas","deltas":[)" + events + "]}"); }
    // A screen pixel under a room point.
    const uint8_t* Pixel(double roomX, double roomY) const
    {
        const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
        const int sx = int(std::floor((roomX - CallBuiltin("camera_get_view_x", {camera}).Real()) * kScale));
        const int sy = int(std::floor((roomY - CallBuiltin("camera_get_view_y", {camera}).Real()) * kScale));
        return &m_screen[(size_t(sy) * kWidth + size_t(sx)) * 4];
    }
    static bool Near(const uint8_t* p, int r, int g, int b, int tolerance = 12)
    {
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
};

TEST_F(WorldEffectsTest, ProjectilesAimFlyAndBurstWhereTheyEnd)
{
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    Clear();
    const double burst = Sprite("sprBurst");
    ASSERT_GE(burst, 0);

    // spd 8, 30 px from a fixed aim point: 22, 14 and 6 px away after three
    // steps, ended in the fourth, 6 px short; the burst where it ended.
    ScriptVar p = Make(kObjProjectile, 200, 100);
    Set(p, "targetPos", Point(230, 100));
    Set(p, "spd", ScriptVar(8.0));
    Set(p, "hitSpr", ScriptVar(burst));
    for (double left : {22.0, 14.0, 6.0}) {
        Step();
        ASSERT_TRUE(Exists(p));
        EXPECT_NEAR(230 - N(p, "x"), left, 0.01);
        EXPECT_EQ(N(p, "image_angle"), 0);
        EXPECT_EQ(N(p, "depth"), -100 - 9999);
    }
    Step();
    EXPECT_FALSE(Exists(p));
    ASSERT_EQ(Count(kObjEffect), 1);
    const ScriptVar fx = CallBuiltin("instance_find", {ScriptVar(kObjEffect), ScriptVar(0.0)});
    EXPECT_NEAR(N(fx, "x"), 224, 0.01);
    EXPECT_EQ(N(fx, "y"), 100);
    EXPECT_EQ(N(fx, "sprite_index"), burst);
    Clear();

    // A tile target aims at the tile's centre; an entity target at its
    // drawn position, then, once it is gone, where it stood.
    p = Make(kObjProjectile, 100, 100);
    ScriptVar tile = Point(320, 160);
    CallBuiltin("variable_struct_set", {tile, ScriptVar("worldInd"), ScriptVar(3.0)});
    Set(p, "target", tile);
    Set(p, "spd", ScriptVar(1.0));
    Step();
    EXPECT_EQ(N(p, "tarX"), 336);
    EXPECT_EQ(N(p, "tarY"), 176);
    const ScriptVar rat = Find(kMonster);
    Set(p, "target", rat);
    Set(p, "targetPos", Point(50, 60));
    Step();
    EXPECT_EQ(N(p, "tarX"), N(rat, "draw_x"));
    EXPECT_EQ(N(p, "tarY"), N(rat, "draw_y"));
    Set(p, "target", ScriptVar(kNoone));
    Step();
    EXPECT_EQ(N(p, "tarX"), 50);
    EXPECT_EQ(N(p, "tarY"), 60);
    Clear();

    // Nothing to aim at: gone at once, no burst without a hit sprite. A
    // speed that would never arrive: gone in its first step, with its burst.
    p = Make(kObjProjectile, 100, 100);
    Step();
    EXPECT_FALSE(Exists(p));
    EXPECT_EQ(Count(kObjEffect), 0);
    for (const double speed : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(speed);
        Clear();
        p = Make(kObjProjectile, 100, 100);
        Set(p, "targetPos", Point(300, 100));
        Set(p, "spd", ScriptVar(speed));
        Set(p, "hitSpr", ScriptVar(burst));
        Step();
        EXPECT_FALSE(Exists(p));
        EXPECT_EQ(Count(kObjEffect), 1);
    }
    Clear();

    // Announced by the server: a non-finite speed is refused there.
    Deltas(R"({"event":"spawnProjectile","entityId":2001,"target":{"id":1001},"sprite":"sprFireball",)"
           R"("worldInd":3,"speed":1e999,"hitSpr":"sprBurst"})");
    EXPECT_EQ(Count(kObjProjectile), 0);
    EXPECT_NE(Traces().find("spawnProjectile dropped: member missing or mistyped: speed"), std::string::npos);
}

// A shooter's fireball as the screen shows it: orange between the shooter
// and the player while it flies, the yellow burst where it ends, nothing
// once the burst has played.
TEST_F(WorldEffectsTest, AFireballFliesOnTheScreenAndBurstsAtThePlayer)
{
    m_screen.Watch();
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    Clear();
    const ScriptVar player = Player();
    Deltas(R"({"event":"create","entity":{"type":5,"entityId":2300,"worldInd":3,"x":16,"y":7,"name":"Warlock","hp":9,"maxHp":9}})");
    Step();
    const ScriptVar warlock = Find(2300);
    ASSERT_TRUE(Exists(warlock)) << Traces();
    Deltas(R"({"event":"spawnProjectile","entityId":2300,"target":{"id":1001},"sprite":"sprFireball","worldInd":3,)"
           R"("speed":8,"hitSpr":"sprBurst"})");
    ASSERT_EQ(Count(kObjProjectile), 1);
    const ScriptVar p = CallBuiltin("instance_find", {ScriptVar(kObjProjectile), ScriptVar(0.0)});
    const double px = N(player, "draw_x"), py = N(player, "draw_y");
    for (int i = 0; i < 8; ++i) Step();
    ASSERT_TRUE(Exists(p));
    const double fx = N(p, "x");
    EXPECT_LT(fx, N(warlock, "x"));
    EXPECT_GT(fx, px);
    EXPECT_TRUE(Near(Pixel(fx + 3, N(p, "y")), 255, 96, 0)) << "the ball's body, behind its head";
    bool orangeElsewhere = false;
    for (double x = px + 20; x < N(warlock, "x") - 20; x += 2)
        if (std::abs(x - fx) > 10 && Near(Pixel(x, py), 255, 96, 0)) orangeElsewhere = true;
    EXPECT_FALSE(orangeElsewhere);
    ASSERT_TRUE(Until([&] { return !Exists(p); }, 200));
    ASSERT_EQ(Count(kObjEffect), 1);
    const ScriptVar burst = CallBuiltin("instance_find", {ScriptVar(kObjEffect), ScriptVar(0.0)});
    EXPECT_LT(std::abs(N(burst, "x") - px), 8);
    Step();
    EXPECT_TRUE(Near(Pixel(N(burst, "x"), N(burst, "y")), 255, 230, 60)) << "the burst";
    ASSERT_TRUE(Until([&] { return Count(kObjEffect) == 0; }, 60));
    Step();
    EXPECT_FALSE(Near(Pixel(N(player, "x") + 9, N(player, "y") - 9), 255, 230, 60));
}

TEST_F(WorldEffectsTest, EffectsPlayOnceAndDecorFollowsItsLifetime)
{
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    Clear();
    const double burst = Sprite("sprBurst");
    ASSERT_EQ(CallBuiltin("sprite_get_number", {ScriptVar(burst)}).Real(), 6);

    // An effect shows its frames once and ends with the last, drawn one
    // below an entity on its spot; alarm 0 makes it play on until the
    // alarm rings.
    for (const double object : {kObjEffect, kObjNoDamage}) {
        SCOPED_TRACE(object);
        ScriptVar fx = Make(object, 200, 150);
        Set(fx, "sprite_index", ScriptVar(burst));
        EXPECT_EQ(N(fx, "depth"), object == kObjEffect ? -150 - 50 : 0);
        double last = -1;
        for (int i = 0; i < 40 && Exists(fx); ++i) {
            Step();
            if (Exists(fx)) {
                EXPECT_GE(N(fx, "image_index"), last);
                last = N(fx, "image_index");
            }
        }
        EXPECT_FALSE(Exists(fx));
        EXPECT_GE(last, 5) << "its last frame shown";
        EXPECT_LT(last, 6);
        fx = Make(object, 200, 150);
        Set(fx, "sprite_index", ScriptVar(burst));
        SetAlarm(fx, 20);
        Step();
        EXPECT_EQ(N(fx, "depth"), object == kObjEffect ? -150 - 200 - 1 : -150 - 50);
        for (int i = 0; i < 15; ++i) Step();
        EXPECT_TRUE(Exists(fx)) << "past its frames, the alarm still running";
        for (int i = 0; i < 10; ++i) Step();
        EXPECT_FALSE(Exists(fx));
        // No such sprite: gone at its first Draw, nothing reported.
        Traces().clear();
        fx = Make(object, 200, 150);
        Set(fx, "sprite_index", ScriptVar(Sprite("no_such_sprite")));
        Step();
        EXPECT_FALSE(Exists(fx));
        EXPECT_EQ(Traces().find("Unable to render"), std::string::npos) << Traces();
    }

    // Decor: the wall rune's ten frames spread over its lifetime (of 100 s:
    // the clock the game reads has whole seconds).
    const double now = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    auto decor = [&](int id, const char* animation, double spawned, double expires, const char* extra = "") {
        char record[400];
        std::snprintf(record, sizeof record,
                      R"({"event":"create","entity":{"type":3,"entityId":%d,"worldInd":3,"x":14,"y":4,)"
                      R"("properties":{"sprite":"sprMwallRune","animation":"%s"%s},"spawned":%.0f,"expires":%.0f}})",
                      id, animation, extra, spawned, expires);
        Deltas(record);
        return Find(id);
    };
    const struct {
        double spawned, expires;
        double frame;
    } stretched[] = {
        {now - 55000, now + 45000, 5},          // past half its life
        {now + 100000, now + 200000, 0},        // before it
        {now - 95000, now + 5000, 9},           // its last tenth
        {now - 20000, now - 10000, 9},          // past it
        {now + 100000, now + 100000, 0},        // no length, before it
        {now - 1000, now - 1000, 9},            // no length, from then on
    };
    int id = 3000;
    for (const auto& row : stretched) {
        SCOPED_TRACE(row.spawned - now);
        const ScriptVar d = decor(++id, "stretched", row.spawned, row.expires);
        ASSERT_TRUE(Exists(d)) << Traces();
        Step();
        EXPECT_EQ(std::floor(N(d, "image_index")), row.frame);
    }
    const ScriptVar still = decor(++id, "none", now, now + 10000);
    const ScriptVar looped = decor(++id, "looped", now, now + 10000);
    const ScriptVar other = decor(++id, "pulse", now, now + 10000);
    Step();
    const double s0 = N(still, "image_index"), l0 = N(looped, "image_index"), o0 = N(other, "image_index");
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(N(still, "image_speed"), 0);
    EXPECT_EQ(N(still, "image_index"), s0);
    EXPECT_NE(N(looped, "image_index"), l0);
    EXPECT_NE(N(other, "image_index"), o0);

    // A blocking decor's collider goes with it; one without takes nothing.
    const int blockers = Count(kObjBlocker);
    const ScriptVar wall = decor(++id, "stretched", now, now + 20000, R"(,"collision":1)");
    ASSERT_EQ(Count(kObjBlocker), blockers + 1);
    EXPECT_TRUE(Exists(Get(wall, "collider")));
    Deltas(R"({"event":"delete","entityId":)" + std::to_string(id) + "}");
    Step();
    EXPECT_EQ(Count(kObjBlocker), blockers);
    Deltas(R"({"event":"delete","entityId":3001})");
    Step();
    EXPECT_EQ(Count(kObjBlocker), blockers);

    // Time stamps that are no finite numbers are refused where they enter.
    Traces().clear();
    Deltas(R"({"event":"create","entity":{"type":3,"entityId":3999,"worldInd":3,"x":14,"y":4,)"
           R"("properties":{"sprite":"sprMwallRune","animation":"stretched"},"spawned":1e999,"expires":1}})");
    EXPECT_FALSE(Exists(Find(3999)));
    EXPECT_NE(Traces().find("Entity record dropped: member missing or mistyped: spawned"), std::string::npos);
}

TEST_F(WorldEffectsTest, MarkersLiveOutTheirTime)
{
    m_screen.Watch();
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    Clear();
    ASSERT_EQ(CallBuiltin("variable_global_get", {ScriptVar("room_speed")}).Real(), 60);

    // Lifetimes in steps of room_speed 60.
    const ScriptVar blood = Make(kObjBloodFloor, 10 * 32 + 16 + 64, 7 * 32 + 16);
    const ScriptVar respawn = Make(kObjRespawn, 100, 100);
    const ScriptVar player = Player();
    ScriptVar skull = Make(kObjSkull, 100, 100);
    EXPECT_EQ(Alarm(blood), 600);
    EXPECT_EQ(Alarm(respawn), 300);
    EXPECT_EQ(Alarm(skull), 3000);
    EXPECT_EQ(N(skull, "owner"), kNoone);
    Step();  // step 1 of their lifetimes
    EXPECT_FALSE(Exists(skull)) << "no owner: gone in its first step";

    // The blood stain: the second frame of 842 at half size, where it lies.
    const uint8_t* centre = Pixel(N(blood, "x"), N(blood, "y"));
    EXPECT_TRUE(Near(centre, 120, 0, 0)) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    EXPECT_FALSE(Near(Pixel(N(blood, "x") + 9, N(blood, "y")), 120, 0, 0));
    for (int i = 0; i < 298; ++i) Step();
    EXPECT_TRUE(Exists(respawn));
    Step();
    EXPECT_FALSE(Exists(respawn));
    for (int i = 0; i < 299; ++i) Step();
    EXPECT_TRUE(Exists(blood));
    Step();
    EXPECT_FALSE(Exists(blood));

    // A skull lives while its owner exists in player-versus-player mode.
    CallBuiltin("variable_struct_set", {Get(player, "pvp"), ScriptVar("enabled"), ScriptVar(true)});
    skull = Make(kObjSkull, 100, 100);
    Set(skull, "owner", player);
    Step();
    ASSERT_TRUE(Exists(skull));
    EXPECT_EQ(N(skull, "depth"), -100 - 2000);
    CallBuiltin("variable_struct_set", {Get(player, "pvp"), ScriptVar("enabled"), ScriptVar(false)});
    Step();
    EXPECT_FALSE(Exists(skull));
    // Owners without the mode's record end it quietly.
    for (const char* pvp : {"{}", "7"}) {
        Set(player, "pvp", CallBuiltin("json_parse", {ScriptVar(pvp)}));
        skull = Make(kObjSkull, 100, 100);
        Set(skull, "owner", player);
        Step();
        EXPECT_FALSE(Exists(skull)) << pvp;
    }
    skull = Make(kObjSkull, 100, 100);
    Set(skull, "owner", Find(kMonster));
    Step();
    EXPECT_FALSE(Exists(skull));

    // A block keeps the entities' draw order.
    const ScriptVar block = CallBuiltin("instance_find", {ScriptVar(kObjBlocker), ScriptVar(0.0)});
    ASSERT_TRUE(Exists(block));
    EXPECT_EQ(N(block, "depth"), -N(block, "y") - N(block, "x"));
}

// A magic wall blocks its tile: the character, held walking right into it,
// stays on its tile while the wall stands (its fading frames changing
// nothing) and steps in once the server has taken the wall away.
TEST_F(WorldEffectsTest, ThePlayerCannotStepIntoAMagicWallsTile)
{
    const VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar player = Player();
    const double x0 = N(player, "x"), y0 = N(player, "y");
    ASSERT_EQ(x0, 10 * 32 + 16);
    const double now = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    char wall[400];
    std::snprintf(wall, sizeof wall,
                  R"({"event":"create","entity":{"type":3,"entityId":3100,"worldInd":3,"x":11,"y":7,)"
                  R"("properties":{"sprite":"sprMwallRune","animation":"stretched","collision":1},)"
                  R"("spawned":%.0f,"expires":%.0f}})",
                  now - 10000, now + 10000);
    Deltas(wall);
    ASSERT_TRUE(Exists(Find(3100))) << Traces();

    IO_OnKeyDown(39, false);
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(N(player, "x"), x0);
    EXPECT_EQ(N(player, "y"), y0);
    EXPECT_EQ(N(player, "draw_x"), x0);
    IO_OnKeyUp(39);
    Step();

    Deltas(R"({"event":"delete","entityId":3100})");
    Step();
    IO_OnKeyDown(39, false);
    EXPECT_TRUE(Until([&] { return N(player, "x") == x0 + 32; }, 30)) << Traces();
    IO_OnKeyUp(39);
}

}  // namespace
