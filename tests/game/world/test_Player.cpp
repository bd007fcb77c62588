// The signed-in character on the game's own data file: set-up and sprites,
// the Step's keys, pad and pacing, attacks by weapon class as the server
// hears them, roofs, the collision export, the appearance read back from the
// screen (offscreen video driver) and the GUI helpers. The world room's view
// is 600 x 378 on the 1200 x 756 window: two screen pixels to a room pixel.
// The player (1001) is in world 3 at tile (10, 7); another player (2004)
// stands beside it at (11, 7), a third (2007) three tiles away at (13, 7),
// a monster (2001) ten tiles away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Answer_Wait.h"
#include "Game_Fixture.h"
#include "Screen_Pixels.h"
#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "draw/Draw_Frame.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Game_Peer.h"
#include "game/peer/Peer_Events.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "net/Network.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "run/OS_Queries.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"

RValue& dvl_Object_objPlayer_Alarm_9(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 2;
constexpr double kObjGUI = 137;
constexpr double kNear = 2004, kThree = 2007;
constexpr int kWorldRoom = 8;  // ROOM_LIST[3]
constexpr int kLastFrame = 1000000;
constexpr int kBody = 0x2020C0, kHead = 0x80B0E0, kFeet = 0x203040, kLegs = 0x804020;

CompiledBuiltin b_alarm_get{"alarm_get"};
CompiledBuiltin b_alarm_set{"alarm_set"};
CompiledVariable v_Account{"Account"};
CompiledVariable v_LOBBY_PORT{"LOBBY_PORT"};
CompiledVariable v_gotoGameroom{"gotoGameroom"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_applyMoveClient{"applyMoveClient"};
CompiledVariable v_applySprites{"applySprites"};
CompiledVariable v_setup{"setup"};
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_Ping{"Ping"};
CompiledVariable v_movementFactor{"movementFactor"};
CompiledVariable v_experienceMinute{"experienceMinute"};
CompiledVariable v_resultExperience{"resultExperience"};
CompiledVariable v_room_width{"room_width"};
CompiledVariable v_room_height{"room_height"};

std::string& Traces()
{
    static std::string text;
    return text;
}

// Items 30 onwards: a weapon per row of the class table (tags as given).
const char* const kWeaponTags[] = {
    R"([])",                                   // 30 no damage tag: melee
    R"([{"id":"melee"}])",                     // 31 melee
    R"([{"id":"trainWeaponSword"}])",          // 32 melee
    R"([{"id":"wand"}])",                      // 33 ranged
    R"([{"id":"ranged"}])",                    // 34 ranged
    R"([{"id":"spear"}])",                     // 35 ranged
    R"([{"id":"trainWeaponWand"}])",           // 36 ranged
    R"([{"id":"trainWeaponSpear"}])",          // 37 ranged
    R"([{"id":"ammo"}])",                      // 38 a damage tag outside the table: no attack
    R"([{"id":"melee"},{"id":"wand"}])",       // 39 the last damage tag wins: ranged
    R"([{"id":"boots"},{"id":"x"}])",          // 40 no damage tag: melee
};
enum Reach { Melee, Ranged, None };
constexpr Reach kWeaponClass[] = {Melee, Melee, Melee, Ranged, Ranged, Ranged, Ranged, Ranged, None, Ranged, Melee};

std::string Items()
{
    std::string out = "[";
    for (int k = 0; k < 60; ++k) {
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k);
        if (k >= 30 && k < 30 + int(std::size(kWeaponTags))) out += R"(,"tags":)" + std::string(kWeaponTags[k - 30]);
        out += "}";
    }
    return out + "]";
}

std::string Spells()
{
    std::string out = "[";
    for (int k = 0; k < 38; ++k) out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + "}";
    return out + "]";
}

// The character: in the "player" outfit with four colours, a white skull,
// a guild at peace, an attack a second and a wand in the weapon slot.
std::string ResChar()
{
    char colours[200];
    std::snprintf(colours, sizeof colours,
                  R"("feet_sprite_color":%d,"legs_sprite_color":%d,"body_sprite_color":%d,"head_sprite_color":%d,)",
                  kFeet, kLegs, kBody, kHead);
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("_id":"p1","level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"factor":0,)"
           R"("antilogout":0,"inv":[],"outfit":"player","face":"S","attackSpeed":1,)" +
           std::string(colours) +
           R"("equip":[-4,-4,{"id":33,"amt":1},-4,-4,-4,-4,-4,-4],"ban":{"timer":0,"reason":""},)"
           R"("guild":{"name":"Alpha","warmode":false},)"
           R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{"white":1},"frags":[]}},)"
           R"("hotkeys":[-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           Items() + R"(,"spells":)" + Spells() + "}";
}

const char* kWorld =
    R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":7,"name":"Rat","hp":10,"maxHp":10},)"
    R"({"type":1,"entityId":2004,"worldInd":3,"x":11,"y":8,"name":"Cedric","hp":20,"maxHp":20},)"
    R"({"type":1,"entityId":2007,"worldInd":3,"x":13,"y":7,"name":"Dana","hp":20,"maxHp":20}]})";

const char* kRows = R"([{"id":2,"name":"Brenna","level":1,"lastLogin":1700000500000,"outfit":"player",)"
                    R"("feet":6,"legs":7,"body":8,"head":9}])";

// applyMoveClient replaced by a recorder: each call's (h, v).
std::vector<std::pair<double, double>>& Moves()
{
    static std::vector<std::pair<double, double>> moves;
    return moves;
}
RValue& RecordMove(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    Moves().emplace_back(argc > 0 ? args[0]->AsReal() : 0, argc > 1 ? args[1]->AsReal() : 0);
    return result;
}

class PlayerTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        PlatformWindowDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(kWidth, kHeight, 0));
        GR_Draw_Init();
        Dialog_SetHost(&dialogs);
        Traces().clear();
        Moves().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
        IO_ResetAll();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        m_screen.Release();
        g_GameFile.header.configName.clear();
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        IO_ResetAll();
        Run_PendingRoom() = kRoomNothingPending;
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        GameTest::TearDown();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
    }

    bool Start()
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ScriptException_InstallErrorHooks();
        Http_Init();
        Run_SetNetworkPass(Network_Process);
        return true;
    }
    // The session connects, the peer answers ReqAccount with the character
    // and the world and expects the Room Start's cleared target, then runs
    // `then`.
    testing::AssertionResult EnterThrough(GamePeer& peer, std::vector<PeerStep> then)
    {
        if (!Start()) return testing::AssertionFailure() << "the game did not start";
        SilenceOutOfReach();
        Step();
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
        Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
        std::vector<PeerStep> steps{Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Send(ResChar()), Peer_Send(kWorld),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":null})")};
        steps.insert(steps.end(), then.begin(), then.end());
        // The connection stays open until the test ends (Finish).
        steps.push_back(Peer_WaitFrames(kLastFrame));
        peer.Play(steps);
        CInstance* client = FirstInstance(kObjClient);
        if (!client) return testing::AssertionFailure() << "no session object";
        Compiled_CallMethod(Compiled_GetMember(client, v_gotoGameroom), client, client);
        return Await([&] {
            peer.Frame();
            return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1 && Exists(Find(kThree));
        });
    }

    // Ends the peer's last wait: every expected message came, in order.
    void Finish(GamePeer& peer)
    {
        for (int i = 0; i < kLastFrame; ++i) peer.Frame();
        EXPECT_TRUE(Await([&] { return peer.Finished(); }));
        peer.Join();
        EXPECT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    }

    void Step()
    {
        IO_Update();
        m_screen.Begin();
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        try {
            ASSERT_TRUE(Frame());
        } catch (const VXDVLException& e) {
            const ScriptVar v(e.Value());
            FAIL() << "script error: " << CallBuiltin("string", {v}).Text();
        }
        Draw_Frame();
        m_screen.Keep();
        Graphics_EndDeviceFrame();
    }
    // Frames until the game's own doing holds, within `frames` frames.
    template <class F>
    bool Until(F done, int frames = 3000)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Frames until an answer from across a socket is in (AwaitAnswer).
    template <class F>
    testing::AssertionResult Await(F done)
    {
        return AwaitAnswer(done, [this] { Step(); }, [] {
            const std::string& traces = Traces();
            return "room " + std::to_string(Run_CurrentRoomIndex()) + "; the last traces:\n" +
                   traces.substr(traces.size() > 2000 ? traces.size() - 2000 : 0);
        });
    }

    // The screen pixel under a room point (the view follows the player).
    const uint8_t* At(double roomX, double roomY) const
    {
        const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
        const double vx = CallBuiltin("camera_get_view_x", {camera}).Real();
        const double vy = CallBuiltin("camera_get_view_y", {camera}).Real();
        const int sx = int(std::floor((roomX - vx) * kScale)), sy = int(std::floor((roomY - vy) * kScale));
        static const uint8_t kOff[4] = {0, 0, 0, 0};
        if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) return kOff;
        return &m_screen[(size_t(sy) * kWidth + size_t(sx)) * 4];
    }
    // A layer's grey tinted by a blue-green-red colour, as the blend shows it.
    static bool Tinted(const uint8_t* p, int grey, int colour, int tolerance = 6)
    {
        const int r = grey * (colour & 0xFF) / 255, g = grey * ((colour >> 8) & 0xFF) / 255,
                  b = grey * ((colour >> 16) & 0xFF) / 255;
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    static ScriptVar GUI() { return CallBuiltin("instance_find", {ScriptVar(kObjGUI), ScriptVar(0.0)}); }
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static VXObjectBase* PlayerObject() { return CInstance_Find(Player().Int()); }
    static ScriptVar Find(double id) { return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id)); }
    static bool Exists(const ScriptVar& ins) { return CallBuiltin("instance_exists", {ins}).Bool(); }
    static ScriptVar Get(const ScriptVar& target, const char* name)
    {
        return CallBuiltin("variable_instance_get", {target, ScriptVar(name)});
    }
    static void Set(const ScriptVar& target, const char* name, const ScriptVar& value)
    {
        CallBuiltin("variable_instance_set", {target, ScriptVar(name), value});
    }
    static ScriptVar Alarm(int n)
    {
        VXObjectBase* p = PlayerObject();
        return Compiled_CallBuiltin(b_alarm_get, p, p, ScriptVar(double(n)));
    }
    static void SetAlarm(int n, double steps)
    {
        VXObjectBase* p = PlayerObject();
        Compiled_CallBuiltin(b_alarm_set, p, p, ScriptVar(double(n)), ScriptVar(steps));
    }
    static double Sprite(const char* name) { return CallBuiltin("asset_get_index", {ScriptVar(name)}).Real(); }

    ScriptedDialogHost dialogs;
    ScreenPixels m_screen{kWidth, kHeight};

private:
    void (*m_savedHook)(const char*) = nullptr;
};

// Set-up composes the six layers by name (a numeric facing becomes its
// letter), a missing outfit part is -1, the timers are armed, Alarm 9 copies
// the rate only once one exists, and sprite_change composes without turning
// the facing or touching the animation speed.
TEST_F(PlayerTest, SetUpComposesTheOutfitAndTheTimersRun)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {})) << Log() << Traces();
    const ScriptVar player = Player();
    VXObjectBase* self = PlayerObject();
    EXPECT_TRUE(Get(player, "didSetup").Bool());
    EXPECT_EQ(Get(player, "analyzer_state").Kind(), VALUE_INT64);
    EXPECT_EQ(Get(player, "analyzer_state").Real(), 2);
    EXPECT_EQ(Get(player, "sessionTimer").Real(), 0);
    EXPECT_EQ(Get(player, "inviteId").Kind(), VALUE_UNDEFINED);
    const struct {
        const char* variable;
        const char* sprite;
    } layers[] = {{"feet_sprite", "playerStandSF"}, {"legs_sprite", "playerStandSL"}, {"body_sprite", "playerStandSB"},
                  {"head_sprite", "playerStandSH"}, {"hand_sprite", "playerStandShands"},
                  {"face_sprite", "playerStandSfaces"}};
    for (const auto& layer : layers) {
        EXPECT_GE(Sprite(layer.sprite), 0) << layer.sprite;
        EXPECT_EQ(Get(player, layer.variable).Real(), Sprite(layer.sprite)) << layer.variable;
    }
    EXPECT_NEAR(Get(player, "image_speed").Real(), 0.125, 1e-3);

    // A numeric facing: 1 folds onto east, and face keeps the letter.
    Set(player, "face", ScriptVar(1.0));
    Compiled_CallMethod(Compiled_GetMember(player, v_applySprites), self, self);
    EXPECT_EQ(std::string(Get(player, "face").Text()), "E");
    EXPECT_EQ(Get(player, "body_sprite").Real(), Sprite("playerStandEB"));
    // The knight has no face layer; an outfit that is no string finds none.
    Set(player, "outfit", ScriptVar("knight"));
    Compiled_CallMethod(Compiled_GetMember(player, v_setup), self, self);
    Compiled_CallMethod(Compiled_GetMember(player, v_setup), self, self);
    EXPECT_TRUE(Get(player, "didSetup").Bool());
    EXPECT_EQ(Get(player, "face_sprite").Real(), -1);
    EXPECT_EQ(Get(player, "head_sprite").Real(), Sprite("knightStandEH"));
    Set(player, "outfit", ScriptVar(12.0));
    Compiled_CallMethod(Compiled_GetMember(player, v_applySprites), self, self);
    EXPECT_EQ(Get(player, "feet_sprite").Real(), -1);
    // A name of another kind of asset is no sprite.
    Set(player, "outfit", ScriptVar("objGU"));
    Set(player, "action", ScriptVar(""));
    Set(player, "face", ScriptVar("I"));
    Compiled_CallMethod(Compiled_GetMember(player, v_applySprites), self, self);
    EXPECT_EQ(Get(player, "feet_sprite").Real(), -1);
    Set(player, "outfit", ScriptVar("player"));
    Set(player, "action", ScriptVar("Walk"));
    Set(player, "face", ScriptVar(6.0));
    Compiled_CallScript(dvl_Script_sprite_change, self, self);
    EXPECT_EQ(Get(player, "face").Real(), 6) << "sprite_change keeps a numeric facing";
    EXPECT_EQ(Get(player, "head_sprite").Real(), -1);
    Set(player, "face", ScriptVar("N"));
    Compiled_CallScript(dvl_Script_sprite_change, self, self);
    EXPECT_EQ(Get(player, "sprite_index").Real(), Sprite("playerWalkNH"));
    EXPECT_EQ(Get(player, "image_index").Real(), 0);

    // The Step arms the experience-rate timer for a minute and the movement
    // interval; Alarm 9 copies nothing before a rate exists.
    Step();
    EXPECT_GT(Alarm(9).Real(), 3500);
    EXPECT_GE(Alarm(1).Real(), 0);
    Compiled_SetGlobal(v_resultExperience, ScriptVar(5.0));
    Compiled_SetGlobal(v_experienceMinute, ScriptVar());
    Compiled_CallScript(dvl_Object_objPlayer_Alarm_9, self, self);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), 5);
    Compiled_SetGlobal(v_experienceMinute, ScriptVar(7.0));
    Compiled_CallScript(dvl_Object_objPlayer_Alarm_9, self, self);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), 7);

    // The analyser's clock: a second a second while a session runs, back to
    // 0 the step it stops.
    Set(player, "analyzer_state", ScriptVar(1.0));
    for (int i = 0; i < 120; ++i) Step();  // a second lasts 61 steps: 1 and 62
    ASSERT_TRUE(Exists(player)) << (peer.Failures().empty() ? "" : peer.Failures()[0]) << Traces();
    EXPECT_EQ(Get(player, "sessionTimer").Real(), 2000);
    Set(player, "analyzer_state", ScriptVar(2.0));
    Step();
    EXPECT_EQ(Get(player, "sessionTimer").Real(), 0);

    // The fog-of-war list exists from the start; the camera's extents are
    // numbers.
    const ScriptVar list = CallBuiltin("variable_global_get", {ScriptVar("FoW_List")});
    EXPECT_TRUE(CallBuiltin("ds_exists", {list, ScriptVar(2.0)}).Bool());
    Finish(peer);
}

// Keys and pad cells make one request per interval: opposite keys cancel,
// two directions make a diagonal, the pad's corner cells two directions at
// once; the interval follows the room speed, the round trip and the factor,
// and is 1 for a Ping of 0 or values that are no numbers.
TEST_F(PlayerTest, KeysAndThePadWalkAtThePaceOfTheRoundTrip)
{
    VirtualStepClock clock;
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {})) << Log() << Traces();
    const ScriptVar player = Player();
    VXObjectBase* self = PlayerObject();
    ScriptVar recorder;
    Method_Create(&recorder.Value(), RecordMove, self);
    Compiled_SetMember(player, v_applyMoveClient, recorder);

    const struct {
        std::vector<int> keys;
        std::vector<std::pair<double, double>> moves;
    } rows[] = {
        {{39}, {{1, 0}}},        {{68}, {{1, 0}}},         {{39, 37}, {}},         {{39, 40}, {{1, 1}}},
        {{87, 65}, {{-1, -1}}},  {{38}, {{0, -1}}},        {{83}, {{0, 1}}},       {{}, {}},
    };
    Compiled_SetGlobal(v_Ping, ScriptVar(0.0));
    for (const auto& row : rows) {
        SetAlarm(1, -1);
        Moves().clear();
        for (int k : row.keys) IO_OnKeyDown(k, false);
        Step();
        EXPECT_EQ(Moves(), row.moves) << "keys " << (row.keys.empty() ? 0 : row.keys[0]);
        EXPECT_EQ(Alarm(1).Real(), 1) << "re-armed, a move or not";
        for (int k : row.keys) IO_OnKeyUp(k);
        Step();
    }

    // The interval: R x Ping / 1000 x factor, rounded, at least 1.
    const struct {
        ScriptVar ping, factor;
        double steps;
    } paces[] = {
        {ScriptVar(100.0), ScriptVar(1.0), 6},    {ScriptVar(250.0), ScriptVar(0.5), 8},
        {ScriptVar(75.0), ScriptVar(1.0), 4},     {ScriptVar(125.0), ScriptVar(1.0), 8},  // halves to even
        {ScriptVar(5.0), ScriptVar(1.0), 1},      {ScriptVar(std::nan("")), ScriptVar(1.0), 1},
        {ScriptVar(100.0), ScriptVar("fast"), 1}, {ScriptVar(1e300), ScriptVar(1e300), 1},
    };
    for (const auto& pace : paces) {
        Compiled_SetGlobal(v_Ping, pace.ping);
        Compiled_SetGlobal(v_movementFactor, pace.factor);
        SetAlarm(1, -1);
        Step();
        EXPECT_EQ(Alarm(1).Real(), pace.steps) << pace.ping.Real();
    }
    Compiled_SetGlobal(v_Ping, ScriptVar(0.0));
    Compiled_SetGlobal(v_movementFactor, ScriptVar(1.0));

    // The pad: held on cell 2 (top right) walks up and right; on the centre
    // cell or beside the pad nothing; the edges belong to the cell.
    const ScriptVar pad = Get(GUI(), "pad");
    const auto press = [&](double gx, double gy) {
        SetAlarm(1, -1);
        Moves().clear();
        IO_OnMouseMove(int(gx * kScale), int(gy * kScale));
        IO_OnMouseButtonDown(1, int(gx * kScale), int(gy * kScale));
        Step();
        IO_OnMouseButtonUp(1, int(gx * kScale), int(gy * kScale));
        Step();
    };
    const auto member = [&](int k, const char* name) {
        return CallBuiltin("variable_struct_get", {pad[k], ScriptVar(name)}).Real();
    };
    const double x2 = member(2, "x"), y2 = member(2, "y");
    press(x2 + 10, y2 + 10);
    EXPECT_EQ(Moves(), (std::vector<std::pair<double, double>>{{1, -1}}));
    press(member(0, "x") + 10, member(0, "y") + 10);
    EXPECT_TRUE(Moves().empty());
    press(member(8, "x") + 10, member(8, "y") + 10);
    EXPECT_EQ(Moves(), (std::vector<std::pair<double, double>>{{0, 1}}));
    press(5, 300);
    EXPECT_TRUE(Moves().empty());

    // Escape outside the "Development" configuration (this game's) asks
    // for no file.
    g_GameFile.header.configName = "Prod";
    IO_OnKeyDown(27, false);
    Step();
    IO_OnKeyUp(27);
    Step();
    EXPECT_TRUE(dialogs.asked.empty());
    Finish(peer);
}

// The weapon's class decides the reach: melee beside the target (the gap
// under 1.42), ranged within inRange, a damage tag outside the table never;
// the last damage tag wins. A sent attack arms the interval
// (room_speed / attackSpeed); none leaves alarm 2 at -1. The server hears
// exactly the attacks of the rows, in order.
TEST_F(PlayerTest, AttacksByWeaponClassAsTheServerHearsThem)
{
    VirtualStepClock clock;
    std::vector<PeerStep> heard;
    for (size_t k = 0; k < std::size(kWeaponClass); ++k) {
        if (kWeaponClass[k] != None) heard.push_back(Peer_Expect(R"({"Type":"Attack","id":2004})"));
        if (kWeaponClass[k] == Ranged) heard.push_back(Peer_Expect(R"({"Type":"Attack","id":2007})"));
    }
    heard.push_back(Peer_Expect(R"({"Type":"Attack","id":2004})"));  // attackSpeed 2: half a second
    heard.push_back(Peer_Send(Peer_AttackAnswer(2004, 5, true)));
    heard.push_back(Peer_Expect(R"({"Type":"AttackUpdate","id":null})"));  // the target upkeep
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, heard)) << Log() << Traces();
    const ScriptVar player = Player(), gui = GUI();
    const ScriptVar near = Find(kNear), three = Find(kThree);
    const auto arm = [&](int item, const ScriptVar& target) {
        ScriptVar equip = Get(player, "equip");
        ScriptVar slot = CallBuiltin("json_parse", {ScriptVar(("{\"id\":" + std::to_string(item) + ",\"amt\":1}").c_str())});
        equip[2] = slot;
        Set(player, "equip", equip);
        Set(gui, "attackTarget", target);
        SetAlarm(2, -1);
        Step();
        return Alarm(2).Real();
    };
    for (size_t k = 0; k < std::size(kWeaponClass); ++k) {
        const int item = 30 + int(k);
        EXPECT_EQ(arm(item, near), kWeaponClass[k] == None ? -1 : 60) << "item " << item << " beside";
        EXPECT_EQ(arm(item, three), kWeaponClass[k] == Ranged ? 60 : -1) << "item " << item << " three tiles off";
    }
    // No target: nothing, alarm 2 stays -1.
    EXPECT_EQ(arm(31, ScriptVar(kNoone)), -1);
    // An attack speed that is no number above 0 sends nothing (one trace).
    for (const ScriptVar& speed : {ScriptVar(0.0), ScriptVar(-1.0), ScriptVar("fast")}) {
        Set(player, "attackSpeed", speed);
        EXPECT_EQ(arm(31, near), -1);
    }
    size_t traces = 0;
    for (size_t at = Traces().find("Attack not sent"); at != std::string::npos; at = Traces().find("Attack not sent", at + 1))
        ++traces;
    EXPECT_EQ(traces, 1u) << Traces();
    // Two attacks a second: 30 steps; the server's answer takes 5 and the
    // target falls.
    Set(player, "attackSpeed", ScriptVar(2.0));
    EXPECT_EQ(arm(31, near), 30);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return !Exists(near);
    })) << Traces();
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone);
    Finish(peer);
}

// End to end: Right held sends Input {face 0} and the body's colour is one
// tile right a second later; the target picked with setTarget, the wand
// attacks once per interval and the server's hit shows on the target.
// Under the roof the roof's tiles are gone; the grid export writes the
// room's cells, and a cancelled dialog writes nothing.
TEST_F(PlayerTest, WalkingRoofsTheExportAndTheOutfitOnTheScreen)
{
    VirtualStepClock clock;
    GamePeer peer({});
    // The peer waits on the game's frames, not on its socket, while the
    // test walks and waits for the interval (a read gives up after 5 s).
    ASSERT_TRUE(EnterThrough(peer, {Peer_Expect(R"({"Type":"Input","face":0})"), Peer_WaitFrames(60),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":2004})"),
                                    Peer_Expect(R"({"Type":"Attack","id":2004})"),
                                    Peer_Send(Peer_AttackAnswer(2004, 5, false)), Peer_WaitFrames(50),
                                    Peer_Expect(R"({"Type":"Attack","id":2004})")}))
        << Log() << Traces();
    const ScriptVar player = Player(), gui = GUI();
    Compiled_SetGlobal(v_Ping, ScriptVar(0.0));
    m_screen.Watch();
    Step();
    // The outfit at the drawn position: each layer its grey tinted by its
    // colour, the white skull at (draw_x + 4, draw_y - 11); the face shows
    // through the head.
    const double dx = Get(player, "draw_x").Real(), dy = Get(player, "draw_y").Real();
    EXPECT_TRUE(Tinted(At(dx - 3, dy - 2), 160, kBody)) << Rgb(At(dx - 3, dy - 2));
    EXPECT_TRUE(Tinted(At(dx - 3, dy - 13), 192, kHead)) << Rgb(At(dx - 3, dy - 13));  // above the face
    EXPECT_TRUE(Tinted(At(dx - 3, dy + 6), 128, kLegs)) << Rgb(At(dx - 3, dy + 6));
    EXPECT_TRUE(Tinted(At(dx - 3, dy + 11), 96, kFeet)) << Rgb(At(dx - 3, dy + 11));
    EXPECT_TRUE(Tinted(At(dx + 5.5, dy - 9.5), 255, 0xFFFFFF, 20)) << "skull " << Rgb(At(dx + 5.5, dy - 9.5));
    // Nothing but the outfit: an outfit without sprites shows the ground,
    // not the object's flat sprite (a blue square).
    {
        VXObjectBase* self = PlayerObject();
        const ScriptVar outfit = Get(player, "outfit");
        Set(player, "outfit", ScriptVar("nobody"));
        Compiled_CallMethod(Get(player, "applySprites"), self, self);
        Set(player, "override_visible", ScriptVar(false));
        Step();
        const std::string ground = Rgb(At(dx - 12, dy + 12));
        Set(player, "override_visible", ScriptVar(true));
        Step();
        EXPECT_EQ(Rgb(At(dx - 12, dy + 12)), ground);
        EXPECT_FALSE(Tinted(At(dx - 12, dy + 12), 255, 0xE6AA28, 8)) << Rgb(At(dx - 12, dy + 12));
        Set(player, "outfit", outfit);
        Compiled_CallMethod(Get(player, "applySprites"), self, self);
        Step();
    }

    // The roof of the house (tiles 4..7 x 8..10) shows until the player
    // stands under it.
    const double rx = 7 * 32 + 16, ry = 10 * 32 + 16;
    EXPECT_TRUE(Tinted(At(rx, ry), 255, 0x323C96, 8)) << "roof " << Rgb(At(rx, ry));
    EXPECT_FALSE(Get(player, "underRoof").Bool());

    // Walk right.
    IO_OnKeyDown(39, false);
    ASSERT_TRUE(Until([&] { return Exists(player) && Get(player, "x").Real() == 11 * 32 + 16; }, 5))
        << (peer.Failures().empty() ? "" : peer.Failures()[0]) << Traces();
    IO_OnKeyUp(39);
    for (int i = 0; i < 60; ++i) {
        peer.Frame();
        Step();
    }
    const double nx = Get(player, "draw_x").Real();
    EXPECT_EQ(nx, dx + 32);
    EXPECT_TRUE(Tinted(At(nx - 3, dy - 2), 160, kBody)) << Rgb(At(nx - 3, dy - 2));

    // The target: the player below, beside us now; the wand attacks once
    // per second and the server's hit takes 5.
    VXObjectBase* hud = FirstInstance(int32_t(kObjGUI));
    Compiled_CallMethod(Compiled_GetMember(hud, v_setTarget), hud, hud, Find(kNear));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(Find(kNear), "hp").Real() == 15;
    })) << Traces();
    // The second attack a second after the first (the peer expects it).
    for (int i = 0; i < 65; ++i) {
        peer.Frame();
        Step();
    }
    Compiled_CallMethod(Compiled_GetMember(hud, v_setTarget), hud, hud, ScriptVar(kNoone));

    // Under the roof.
    const ScriptVar force = Get(player, "applyMoveForce");
    VXObjectBase* self = PlayerObject();
    Compiled_CallMethod(force, self, self, ScriptVar(5.0), ScriptVar(9.0));
    Step();
    Step();
    EXPECT_TRUE(Get(player, "underRoof").Bool());
    EXPECT_TRUE(Tinted(At(rx, ry), 255, 0x3C8C4C, 8)) << "grass " << Rgb(At(rx, ry));

    // The export: Escape in "Development" asks where; 64 x 64 cells, the
    // blockers' kinds beside each other; cancelled, nothing.
    // The chosen file lands in the game's save area (the file sandbox).
    const std::string chosen = "export_room_world3.bin";
    const std::filesystem::path file = LoadSave_WritePath(chosen.c_str());
    std::filesystem::remove(file);
    g_GameFile.header.configName = "Development";
    dialogs.Expect({DialogKind::SaveFile, "", true, chosen});
    dialogs.Expect({DialogKind::SaveFile, "", false, ""});
    Traces().clear();
    for (int press = 0; press < 2; ++press) {
        IO_OnKeyDown(27, false);
        Step();
        IO_OnKeyUp(27);
        Step();
    }
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].text, "room_world3.bin");
    EXPECT_EQ(dialogs.asked[0].second, "*.bin");
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4u + 64 * 64);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 64);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 64);
    const auto cell = [&](int cx, int cy) { return int(bytes[4 + size_t(cy) * 64 + size_t(cx)]); };
    EXPECT_EQ(cell(12, 5), 1);
    EXPECT_EQ(cell(15, 5), 2);
    EXPECT_EQ(cell(16, 5), 4);
    EXPECT_EQ(cell(17, 5), 8);
    EXPECT_EQ(cell(0, 0), 0);
    EXPECT_EQ(cell(10, 7), 0);
    size_t updated = 0;
    for (size_t at = Traces().find("Collision updated for room: room_world3"); at != std::string::npos;
         at = Traces().find("Collision updated for room: room_world3", at + 1))
        ++updated;
    EXPECT_EQ(updated, 1u) << "the cancelled export traces nothing";
    std::filesystem::remove(file);

    // Other room sizes: a started 32-pixel column or row is a cell, and the
    // header counts the cells written.
    const struct {
        double width, height;
        int cols, rows;
    } sizes[] = {{1280, 960, 40, 30}, {1000, 1000, 32, 32}, {33, 31, 2, 1}};
    for (const auto& size : sizes) {
        Compiled_SetGlobal(v_room_width, ScriptVar(size.width));
        Compiled_SetGlobal(v_room_height, ScriptVar(size.height));
        dialogs.Expect({DialogKind::SaveFile, "", true, chosen});
        IO_OnKeyDown(27, false);
        Step();
        IO_OnKeyUp(27);
        Step();
        std::ifstream sized(file, std::ios::binary);
        const std::vector<uint8_t> grid((std::istreambuf_iterator<char>(sized)), std::istreambuf_iterator<char>());
        ASSERT_EQ(grid.size(), 4u + size_t(size.cols) * size_t(size.rows)) << size.width << " x " << size.height;
        EXPECT_EQ(grid[0] | grid[1] << 8, size.cols);
        EXPECT_EQ(grid[2] | grid[3] << 8, size.rows);
        std::filesystem::remove(file);
    }
    Finish(peer);
}

}  // namespace
