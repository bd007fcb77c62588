// The account screens on the game's own data file, played as a player
// does: mouse presses and taps through the input snapshot and the gesture
// recogniser (on a virtual clock), dialogs answered by the scripted host,
// the web API and the game server played by the local peer, and the
// screen read back under the offscreen video driver. The view shows each
// 400 x 252 account room on the 1200 x 756 window, three screen pixels to
// a room (and GUI) pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Answer_Wait.h"
#include "Dev_Server.h"
#include "Game_Fixture.h"
#include "Unseen_Frame.h"
#include "data/Game_File.h"
#include "draw/Draw_Frame.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Game_Peer.h"
#include "game/peer/Peer_Messages.h"
#include "game/peer/Peer_Events.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Gesture.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "net/Network.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"

RValue& dvl_Object_oDualInstance_Create_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                          RValue** args);

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 3;

CompiledVariable v_WEB_PORT{"WEB_PORT"};
CompiledVariable v_Account{"Account"};
CompiledVariable v_value{"value"};
CompiledVariable v_message{"message"};
CompiledVariable v_noConnection{"noConnection"};
CompiledVariable v_onlines{"onlines"};
CompiledVariable v_newVersion{"newVersion"};
CompiledVariable v_http{"http"};
CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_image_speed{"image_speed"};
CompiledVariable v_image_index{"image_index"};

std::string& Traces()
{
    static std::string text;
    return text;
}

// Rows as the web API sends them; Citizen names the preview's layers.
std::string Row(int id, const std::string& name, int body)
{
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","level":)" + std::to_string(id * 7) +
           R"(,"lastLogin":1700000000000,"outfit":"Citizen","feet":2105376,"legs":8405024,"body":)" +
           std::to_string(body) + R"(,"head":8434912})";
}

// The game's connection to the game server is open once the peer has the
// ReqAccount the game sends as it opens. A card's Login sends its ReqChar
// on that connection, and a send before it is open goes nowhere: a test
// presses Login only after this.
bool Connected(GamePeer& game)
{
    for (const std::string& m : game.Received())
        if (Peer_JsonMatches(R"({"Type":"ReqAccount"})", m)) return true;
    return false;
}

class AccountScreensTest : public GameTest {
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
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
        Gesture_Shutdown();
        s_now = 0;
        Gesture_SetClock([] { return s_now; });
        IO_ResetAll();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Gesture_SetClock(nullptr);
        Gesture_Shutdown();
        IO_ResetAll();
        Run_PendingRoom() = kRoomNothingPending;
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        m_unseen.Release();
        GameTest::TearDown();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
    }

    // The game in the login room, its web API on the peer's port.
    bool Begin(int webPort)
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ScriptException_InstallErrorHooks();
        Http_Init();
        Run_SetNetworkPass(Network_Process);
        Compiled_SetGlobal(v_WEB_PORT, ScriptVar(double(webPort)));
        Step();
        return Run_CurrentRoomIndex() == 1;
    }

    // One frame: input, the step and the drawing; the screen is read when
    // asked for, and the frames it is not read from are drawn unseen.
    void Step(bool read = false)
    {
        s_now += 16667;
        IO_Update();
        if (!read) m_unseen.Begin();
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        try {
            ASSERT_TRUE(Frame());
            Draw_Frame();
        } catch (const VXDVLException& e) {
            const ScriptVar error(e.Value());
            const ScriptVar message = error.Kind() == VALUE_OBJECT ? Compiled_GetMember(error, v_message) : error;
            ADD_FAILURE() << "runtime error: " << Text(message.Value());
        }
        m_unseen.End();
        if (read) m_screen = Graphics_GetTextureData(Graphics_GetScreenTarget(), 0, 0, kWidth, kHeight);
        Graphics_EndDeviceFrame();
    }
    // A step without drawing (for long waits on the clock of steps).
    void Tick()
    {
        s_now += 16667;
        IO_Update();
        ASSERT_TRUE(Frame());
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) Step();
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
        return AwaitAnswer(done, [this] { Step(); }, [this] { return Seen(); });
    }
    // The answer to the HTTP request `id` in, without a step (the test
    // steps once after it to see what that answer alone did).
    testing::AssertionResult AnswerIn(double id)
    {
        return AwaitAnswer([id] { return Http_AnswerIn(id); }, [] {}, [this] { return Seen(); });
    }
    std::string Seen() const
    {
        std::string out = "room " + std::to_string(Run_CurrentRoomIndex()) + "; boxes shown:";
        for (const DialogRequest& box : dialogs.asked) out += "\n  \"" + box.prompt + '"';
        const std::string& traces = Traces();
        return out + "\nthe last traces:\n" + traces.substr(traces.size() > 2000 ? traces.size() - 2000 : 0);
    }
    // The status panel shows the web API's answer.
    static bool StatusAnswered()
    {
        CInstance* panel = FirstInstance(kObjOnline);
        return panel && !Compiled_GetMember(Compiled_ObjectValue(static_cast<VXObjectBase*>(panel)), v_noConnection).Bool();
    }

    // A tap at a room point: pressed in one frame, released in the next.
    void Tap(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
        Step();
    }
    // Pressed at one point, released at another.
    void Drag(int x0, int y0, int x1, int y1, int button = 1)
    {
        IO_OnMouseMove(x0 * kScale, y0 * kScale);
        IO_OnMouseButtonDown(button, x0 * kScale, y0 * kScale);
        Step();
        IO_OnMouseMove(x1 * kScale, y1 * kScale);
        IO_OnMouseButtonUp(button, x1 * kScale, y1 * kScale);
        Step();
        Step();
    }
    // A press of a mouse button at a GUI point (the character list reads
    // presses in its drawing).
    void Press(int x, int y, int button = 1)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(button, x * kScale, y * kScale);
        Step();
        IO_OnMouseButtonUp(button, x * kScale, y * kScale);
        Step();
    }

    void Answer(const char* prompt, bool ok, const std::string& text)
    {
        dialogs.Expect({DialogKind::Input, prompt, ok, text, "", 0});
    }
    void AnswerBoxes()
    {
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const DialogRequest& r : dialogs.asked)
            if (r.kind == DialogKind::Message) out.push_back(r.prompt);
        return out;
    }
    bool Shown(const std::string& text) const
    {
        for (const std::string& b : Boxes())
            if (b == text) return true;
        return false;
    }

    static ScriptVar Value(double object)
    {
        CInstance* field = FirstInstance(int32_t(object));
        return field ? Compiled_GetMember(Compiled_ObjectValue(static_cast<VXObjectBase*>(field)), v_value)
                     : ScriptVar();
    }
    static void SetValue(double object, const ScriptVar& v)
    {
        CInstance* field = FirstInstance(int32_t(object));
        ASSERT_NE(field, nullptr);
        Compiled_SetMember(Compiled_ObjectValue(static_cast<VXObjectBase*>(field)), v_value, v);
    }
    // An object's index by its name.
    static int32_t Index(const char* name)
    {
        for (int32_t i = 0; i < 1000; ++i) {
            const ScriptVar n = CallBuiltin("object_get_name", {ScriptVar(double(i))});
            if (n.Kind() == VALUE_STRING && std::string(n.Text()) == name) return i;
        }
        return -1;
    }

    const uint8_t* Pixel(int x, int y) const { return &m_screen[(size_t(y) * kWidth + size_t(x)) * 4]; }
    // Pixels of a room rectangle near a colour.
    int Count(int left, int top, int right, int bottom, int r, int g, int b, int tolerance) const
    {
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance)
                    ++n;
            }
        return n;
    }
    int White(int left, int top, int right, int bottom) const { return Count(left, top, right, bottom, 255, 255, 255, 24); }

    // The remembered-login file in the save area, where the game's writes go.
    static std::string DataFile() { return std::string(GetSavePrePend()) + "data.txt"; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScriptedDialogHost dialogs;
    std::vector<uint8_t> m_screen;
    UnseenFrame m_unseen;
    static inline int64_t s_now = 0;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

// Login room geometry (room = GUI units): the fields' boxes, the buttons.
constexpr int kEmailX = 200, kEmailY = 95;     // txtEmail 125..274 x 85..104
constexpr int kPasswordX = 200, kPasswordY = 130;
constexpr int kLoginX = 200, kLoginY = 160;    // btnLogin 155..244 x 150..169
constexpr int kRememberX = 40, kRememberY = 160;

// The login screen's texts stay where the layout draws them: the "Remember
// me?" label inside its button, the status panel's lines within the
// panel's columns (each drawn smaller than its 0.5 where it would run
// past).
TEST_F(AccountScreensTest, TheLoginScreensLabelsStayInsideTheirBoxes)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":12,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    ASSERT_TRUE(Await(StatusAnswered));
    Step(true);
    const auto get = [](const ScriptVar& ins, const char* name) {
        return int(std::lround(CallBuiltin("variable_instance_get", {ins, ScriptVar(name)}).Real()));
    };
    const auto lime = [&](int l, int t, int r, int b) { return Count(l, t, r, b, 0, 255, 0, 40); };

    const ScriptVar remember = CallBuiltin(
        "instance_find", {CallBuiltin("asset_get_index", {ScriptVar("objRememberUser")}), ScriptVar(0.0)});
    const int left = get(remember, "bbox_left"), right = get(remember, "bbox_right") + 1;
    const int top = get(remember, "bbox_top"), bottom = get(remember, "bbox_bottom") + 1;
    EXPECT_GT(White(left, top, right, bottom), 10);
    EXPECT_EQ(White(0, top - 4, left, bottom + 4), 0);
    EXPECT_EQ(White(right, top - 4, right + 40, bottom + 4), 0);

    const ScriptVar online = CallBuiltin("instance_find", {ScriptVar(double(kObjOnline)), ScriptVar(0.0)});
    const int panelLeft = get(online, "x") + 8;
    const int panelRight = panelLeft + int(CallBuiltin("sprite_get_width", {ScriptVar(627.0)}).Real());
    const int panelTop = get(online, "y") + 6;
    EXPECT_GT(White(panelLeft, panelTop - 6, panelRight, panelTop + 40), 40);
    EXPECT_GT(lime(panelLeft, panelTop - 6, panelRight, panelTop + 40), 10);
    EXPECT_EQ(White(panelLeft - 20, panelTop - 6, panelLeft, panelTop + 40), 0);
    EXPECT_EQ(White(panelRight, panelTop - 6, std::min(panelRight + 20, 400), panelTop + 40), 0);
    EXPECT_EQ(lime(panelRight, panelTop - 6, std::min(panelRight + 20, 400), panelTop + 40), 0);
}

// The notice box draws its text white and centred on its point, and
// nothing at all until its creator gives it one (moved here to a band of
// the login screen that is otherwise empty).
TEST_F(AccountScreensTest, TheNoticeBoxDrawsNothingUntilItHasAText)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":12,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    ASSERT_TRUE(Await(StatusAnswered));
    Step(true);
    ASSERT_EQ(White(0, 10, 400, 50), 0);
    const ScriptVar notice = CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(-100.0),
                                                                   ScriptVar(double(kObjNotificationWindow))});
    EXPECT_EQ(CallBuiltin("variable_instance_get", {notice, ScriptVar("draw_x")}).Real(), 200);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {notice, ScriptVar("draw_y")}).Real(), 126);
    CallBuiltin("variable_instance_set", {notice, ScriptVar("draw_y"), ScriptVar(30.0)});
    Step(true);
    EXPECT_EQ(White(0, 10, 400, 50), 0) << "an empty notice";
    CallBuiltin("variable_instance_set", {notice, ScriptVar("txt"), ScriptVar("HHHHHHHHHHHH")});
    Step(true);
    // Centred: the text reaches both sides of x 200 alike.
    const int left = White(100, 10, 200, 50), right = White(200, 10, 300, 50);
    EXPECT_GT(left, 15);
    EXPECT_GT(right, 15);
    EXPECT_LT(std::abs(left - right), (left + right) / 3);
    EXPECT_EQ(White(0, 10, 100, 50) + White(300, 10, 400, 50), 0);
}

// A field's text ends inside the field: an entry longer than the field is
// drawn smaller, one "*" per character still, and nothing of it runs over
// the screen beside the field; a shorter entry keeps its size (the second
// nine of eighteen characters reach as far again as the first nine).
TEST_F(AccountScreensTest, AFieldsTextEndsInsideTheField)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":12,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    const int32_t email = Index("txtEmail");
    const ScriptVar field = CallBuiltin("instance_find", {ScriptVar(double(email)), ScriptVar(0.0)});
    const auto get = [&](const char* name) {
        return int(std::lround(CallBuiltin("variable_instance_get", {field, ScriptVar(name)}).Real()));
    };
    const int left = get("bbox_left"), right = get("bbox_right"), top = get("bbox_top"), bottom = get("bbox_bottom");
    // The rightmost screen column with white in the field's rows, from its
    // left edge, up to the server-status panel 30 units beside it.
    const auto reach = [&](const std::string& entry) {
        SetValue(email, ScriptVar(entry.c_str()));
        Step(true);
        int last = -1;
        for (int y = top * kScale; y <= bottom * kScale; ++y)
            for (int x = left * kScale; x < (right + 30) * kScale; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (p[0] > 230 && p[1] > 230 && p[2] > 230) last = std::max(last, x);
            }
        return last - left * kScale;
    };
    const int nine = reach("p@ex.com1"), eighteen = reach("player@example.com");
    EXPECT_GT(nine, 0);
    EXPECT_NEAR(eighteen - nine, nine, 4 * kScale);
    const int far = reach("a.very.long.address.for.testing@subdomain.example.com");
    EXPECT_GT(far, eighteen);
    EXPECT_LT(far, (right - left) * kScale);
    EXPECT_EQ(White(right + 1, top, right + 30, bottom + 1), 0);
    reach(std::string(254, 'a'));
    EXPECT_EQ(White(right + 1, top, right + 30, bottom + 1), 0);
}

// The road: login screen, e-mail and password typed into their dialogs,
// Login → the web API's account → the character list → ReqAccount; Login
// on the second card → ReqChar for that row's name → the notice box. The
// screen is read back on each.
TEST_F(AccountScreensTest, TheRoadFromTheLoginScreenToReqChar)
{
    GamePeer game({});
    std::vector<std::string> fight;
    for (int k = 0; k < 50; ++k) fight.push_back(Peer_FightEvent(k, 2002, 3, 1001));
    const std::string rows = "[" + Row(1, "Arvid", 0x2020C0) + "," + Row(2, "Brenna", 0xC04020) + "]";
    GamePeer web({{"POST", "/login", 200,
                   R"({"Type":"GotAccount","accountId":)" + rows + R"(,"lobbyPort":)" + std::to_string(game.WsPort()) + "}"},
                  {"GET", "/online", 200, R"({"Type":"online","online":3,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    Answer("Email:", true, "ada@example.com");
    Answer("Password:", true, "pässwörd");
    AnswerBoxes();

    Tap(kEmailX, kEmailY);
    Tap(kPasswordX, kPasswordY);
    ASSERT_TRUE(Until([] { return Value(kObjTxtPassword).Kind() == VALUE_STRING && Value(kObjTxtPassword).Text() != std::string(""); }));
    EXPECT_EQ(Value(kObjTxtEmail).Text(), std::string("ada@example.com"));
    // The password dialog masks what is typed.
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_FALSE(dialogs.asked[0].masked);
    EXPECT_TRUE(dialogs.asked[1].masked);

    // Room 1: the fields' sprites, the masked password (8 characters, 8
    // "*"), the status panel online with its count.
    ASSERT_TRUE(Await(StatusAnswered));
    Step(true);
    EXPECT_GT(Count(126, 86, 274, 104, 31, 42, 54, 4), 1500) << "e-mail field";
    EXPECT_GT(Count(126, 121, 274, 139, 31, 42, 54, 4), 1500) << "password field";
    const int stars = White(125, 122, 180, 138);
    EXPECT_GT(stars, 20) << "masked password";
    EXPECT_EQ(White(200, 122, 274, 138), 0) << "8 stars stay at the field's left";
    EXPECT_GT(Count(308, 76, 372, 132, 24, 64, 48, 4), 1000) << "status panel";
    EXPECT_GT(White(308, 76, 372, 132), 20) << "status text";

    const int before = int(web.HttpRequests().size());
    game.Play({Peer_Expect(R"({"Type":"ReqAccount","version":"4.1.11"})"),
               Peer_Expect(R"({"Type":"ReqChar","character":"Brenna","version":"4.1.11"})")});
    Tap(kLoginX, kLoginY);
    ASSERT_TRUE(Await([] { return Run_CurrentRoomIndex() == 26; }));
    bool sawLogin = false;
    for (const HttpPeerRequest& r : web.HttpRequests())
        if (r.target == "/login") {
            sawLogin = true;
            EXPECT_TRUE(Peer_JsonMatches(R"({"E":"ada@example.com","P":"pässwörd","V":"4.1.11"})", r.body)) << r.body;
        }
    EXPECT_TRUE(sawLogin);
    EXPECT_GE(int(web.HttpRequests().size()), before + 1);
    EXPECT_TRUE(Shown("Loading your character's menu!\nPlease be patient."));
    EXPECT_EQ(Traces().find("pässwörd"), std::string::npos);

    // Room 26: two cards and the free slot; the body layer tinted.
    Steps(2);
    Step(true);
    EXPECT_GT(Count(77, 67, 147, 150, 70, 56, 110, 3), 2000) << "card 1";
    EXPECT_GT(Count(157, 67, 227, 150, 70, 56, 110, 3), 2000) << "card 2";
    EXPECT_GT(Count(237, 67, 307, 150, 70, 56, 110, 3), 2000) << "free slot";
    EXPECT_GT(White(237, 67, 307, 80), 10) << "Free Slot";
    // Body layer of row 1 (0x2020C0: blue-green-red, so red 0xC0) around
    // (112, 102); of row 2 (red 0x20, blue 0xC0) around (192, 102).
    EXPECT_GT(Count(106, 93, 118, 106, 0xC0, 0x20, 0x20, 8), 30) << "row 1's body";
    EXPECT_GT(Count(186, 93, 198, 106, 0x20, 0x40, 0xC0, 8), 30) << "row 2's body";

    // Login on card 2: its button at (156 + 16, 66 + 90).
    ASSERT_TRUE(Await([&] { return Connected(game); }));
    Press(156 + 30, 66 + 95);
    ASSERT_TRUE(Await([&] { return game.Finished(); })) << Traces();
    game.Join();
    EXPECT_TRUE(game.Failures().empty()) << game.Failures()[0];
    Steps(2);
    Step(true);
    EXPECT_EQ(FirstInstance(int32_t(kObjCharacterList)), nullptr);
    ASSERT_NE(FirstInstance(int32_t(kObjNotificationWindow)), nullptr);
    EXPECT_EQ(Count(77, 67, 307, 150, 70, 56, 110, 3), 0) << "no card left";
    EXPECT_GT(White(120, 110, 280, 142), 40) << "the notice's text";
    EXPECT_EQ(White(0, 0, 400, 100), 0);
}

// The whole road into the world: login screen → /login → GotAccount → the
// character list → ReqAccount → Login on a card → ReqChar; the peer answers
// with the character's start-up data (world 3, tile 10, 7), World with a
// monster two tiles to the right and a step up for the player. The world
// room (ROOM_LIST[3]) shows the player 20 pixels above the screen's centre,
// the view following its drawn position, and the monster beside it.
TEST_F(AccountScreensTest, TheRoadFromTheLoginScreenIntoTheWorld)
{
    auto defs = [](int n) {
        std::string out = "[";
        for (int k = 0; k < n; ++k) out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + "}";
        return out + "]";
    };
    const std::string resChar =
        R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna"},)"
        R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"maxAtrDefense":100,)"
        R"("movementFactor":1,"timezone":0,"items":)" + defs(255) + R"(,"spells":)" + defs(38) + "}";
    GamePeer game({});
    std::vector<std::string> fight;
    for (int k = 0; k < 50; ++k) fight.push_back(Peer_FightEvent(k, 2002, 3, 1001));
    const std::string rows = "[" + Row(1, "Arvid", 0x2020C0) + "," + Row(2, "Brenna", 0xC04020) + "]";
    GamePeer web({{"POST", "/login", 200,
                   R"({"Type":"GotAccount","accountId":)" + rows + R"(,"lobbyPort":)" + std::to_string(game.WsPort()) + "}"},
                  {"GET", "/online", 200, R"({"Type":"online","online":3,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    // The walk takes its 60 steps whatever the machine's speed.
    const VirtualStepClock clock;
    Answer("Email:", true, "ada@example.com");
    Answer("Password:", true, "secret");
    AnswerBoxes();
    // Every frame is told to the peer, which holds the connection open
    // until the checks are done.
    auto step = [&](bool read = false) {
        Step(read);
        game.Frame();
    };
    // What the web API and the peer answer, waited for as it comes.
    auto until = [&](auto done) { return AwaitAnswer(done, [&] { step(); }, [this] { return Seen(); }); };

    // The login screen with its fields filled.
    Tap(kEmailX, kEmailY);
    Tap(kPasswordX, kPasswordY);
    ASSERT_TRUE(until([] { return Value(kObjTxtPassword).Text() != std::string(""); }));
    step(true);
    EXPECT_GT(Count(126, 86, 274, 104, 31, 42, 54, 4), 1500) << "e-mail field";
    EXPECT_GT(White(125, 122, 180, 138), 20) << "masked password";

    game.Play({Peer_Expect(R"({"Type":"ReqAccount","version":"4.1.11"})"),
               Peer_Expect(R"({"Type":"ReqChar","character":"Brenna","version":"4.1.11"})"), Peer_WaitFrames(4),
               Peer_Send(resChar),
               Peer_Send(R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":13,"y":7,"name":"Rat"}]})"),
               Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"moveSelf","entityId":1001,"y":-1}]})"),
               Peer_WaitFrames(30),
               // Progress, goods and a chat line of the monster, markup and all.
               Peer_Send(Peer_Deltas({R"({"event":"levelUp","entityId":1001,"hp":9,"maxHp":9,"mp":1,"maxMp":1,)"
                                      R"("level":7,"experience":700,"moveSpeed":3,"currentAttributePoints":1})",
                                      R"({"event":"updateInv","entityId":1001,"inv":[{"id":3,"amt":2}],"equip":[]})",
                                      Peer_ChatLine(2001, 3, "[c_red]x")})),
               Peer_WaitFrames(400),
               // A second monster named with markup, then a fight's mix of 50
               // events about it; a hit on the rat and, once its number is
               // gone, a heal.
               Peer_Send(Peer_Deltas({R"({"event":"create","entity":{"type":5,"entityId":2002,"worldInd":3,"x":6,)"
                                      R"("y":4,"name":"[c_red]x","hp":500,"maxHp":500,"mp":0,"maxMp":50}})"})),
               Peer_Send(Peer_Deltas(fight)), Peer_WaitFrames(150),
               Peer_Send(Peer_Deltas({R"({"event":"damageEntity","entityId":2001,"damage":7,"buff":false})"})),
               Peer_WaitFrames(90),
               Peer_Send(Peer_Deltas({R"({"event":"healEntity","entityId":2001,"heal":20})"})),
               Peer_WaitFrames(120)});
    Tap(kLoginX, kLoginY);
    ASSERT_TRUE(until([] { return Run_CurrentRoomIndex() == 26; })) << Traces();

    // The character list: the cards, the second one's body tinted.
    step();
    step(true);
    EXPECT_GT(Count(77, 67, 147, 150, 70, 56, 110, 3), 2000) << "card 1";
    EXPECT_GT(Count(186, 93, 198, 106, 0x20, 0x40, 0xC0, 8), 30) << "row 2's body";
    ASSERT_TRUE(until([&] { return Connected(game); }));
    Press(156 + 30, 66 + 95);

    // The notice while the character loads, then the world room.
    ASSERT_TRUE(until([] { return FirstInstance(int32_t(kObjNotificationWindow)) != nullptr; })) << Traces();
    const int worldRoom = 8;  // ROOM_LIST[3]
    ASSERT_TRUE(until([] { return Run_CurrentRoomIndex() == 8; })) << Traces();
    EXPECT_EQ(Run_CurrentRoomIndex(), worldRoom);
    const ScriptVar player(*Global("playerIns"));
    ASSERT_TRUE(CallBuiltin("instance_exists", {player}).Bool());
    auto member = [&](const ScriptVar& ins, const char* name) {
        return CallBuiltin("variable_instance_get", {ins, ScriptVar(name)}).Real();
    };
    EXPECT_EQ(member(player, "x"), 336);
    EXPECT_EQ(member(player, "entityId"), 1001);
    const ScriptVar rat = Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(2001.0));
    ASSERT_TRUE(CallBuiltin("instance_exists", {rat}).Bool()) << Traces();
    EXPECT_EQ(member(rat, "x"), 432);
    EXPECT_EQ(member(rat, "y"), 240);
    ASSERT_TRUE(until([&] { return member(player, "y") == 208 && member(player, "draw_y") == 208; })) << Traces();
    step();
    step(true);
    EXPECT_TRUE(CallBuiltin("variable_instance_get", {rat, ScriptVar("visible")}).Bool());
    const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
    EXPECT_EQ(CallBuiltin("camera_get_view_x", {camera}).Real(), member(player, "draw_x") - 300);
    EXPECT_EQ(CallBuiltin("camera_get_view_y", {camera}).Real(), member(player, "draw_y") - 169);

    // Two screen pixels to a room pixel: the player at the centre less 20
    // room pixels, the monster 96 room pixels to its right and 32 below
    // (three tiles off: no monster beside the player reports to a peer
    // that does not expect it), its figure in the rat's colour 10 room
    // pixels right of and below its centre.
    auto near = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = Pixel(x, y);
        return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
    };
    // The player's body layer: grey 160, untinted (the record names no
    // colours, which read as white).
    EXPECT_TRUE(near(kWidth / 2, kHeight / 2 - 40, 160, 160, 160)) << "the player";
    EXPECT_TRUE(near(kWidth / 2 + 192 + 20, kHeight / 2 - 40 + 64 + 20, 220, 0, 190)) << "the monster";
    EXPECT_FALSE(near(kWidth / 2 + 192 + 20, kHeight / 2 - 40 + 20, 220, 0, 190)) << "nothing beside the player";

    // The progress, goods and chat events: the HUD holds the line, the
    // player its level and goods, and the bubble stands over the monster,
    // its markup shown as typed (yellow, no red).
    const CInstance* hud = FirstInstance(137);
    ASSERT_NE(hud, nullptr);
    const ScriptVar gui(double(hud->id));
    auto history = [&] { return CallBuiltin("variable_instance_get", {gui, ScriptVar("chatMessages")}); };
    ASSERT_TRUE(until([&] { return history().Length() == 1; })) << Traces();
    EXPECT_EQ(member(player, "level"), 7);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {player, ScriptVar("inv")}).Length(), 1);
    step();
    step(true);
    const int ratX = kWidth / 2 + 128, ratY = kHeight / 2 + 24;
    int yellow = 0, red = 0;
    for (int y = ratY - 90; y < ratY - 40; ++y)
        for (int x = ratX - 60; x < ratX + 60; ++x) {
            const uint8_t* p = Pixel(x, y);
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 90;
            red += p[0] > 150 && p[1] < 90 && p[2] < 90;
        }
    // (The bubble's letters are drawn at the HUD's fitted scale: fewer pixels.)
    EXPECT_GT(yellow, 20) << "the bubble over the monster";
    EXPECT_EQ(red, 0) << "markup typed by another player is not applied";

    // The fight: the second monster took its hits, heals and mana and stands
    // where it stood; its numbers, effects and the projectile come and go.
    ScriptVar wolf;
    ASSERT_TRUE(until([&] {
        wolf = Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(2002.0));
        return CallBuiltin("instance_exists", {wolf}).Bool() && member(wolf, "mp") == 7;
    })) << Traces();
    EXPECT_EQ(member(wolf, "hp"), 500 - 20 - 18 * 4);
    ASSERT_TRUE(until([&] {
        return member(wolf, "draw_x") == 208 && CallBuiltin("instance_number", {ScriptVar(149.0)}).Real() == 0 &&
               CallBuiltin("instance_number", {ScriptVar(63.0)}).Real() == 0;
    })) << Traces();
    EXPECT_EQ(member(wolf, "x"), 208);
    // Its name reads as typed: lime letters over it, none red.
    step(true);
    const int wolfX = kWidth / 2 - 256, wolfY = kHeight / 2 - 40 - 128;
    auto tally = [&](int left, int top, int right, int bottom, auto match) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += match(Pixel(x, y));
        return n;
    };
    auto pureRed = [](const uint8_t* p) { return p[0] > 240 && p[1] < 30 && p[2] < 30; };
    // The small numbers' thin strokes meet their black outline under the
    // text's filtering: their colour, shaded.
    auto shadedRed = [](const uint8_t* p) { return p[0] > 120 && p[1] < 30 && p[2] < 30; };
    auto lime = [](const uint8_t* p) { return p[0] < 40 && p[1] > 220 && p[2] < 40; };
    EXPECT_GT(tally(wolfX - 40, wolfY - 60, wolfX + 40, wolfY - 30, lime), 10) << "the name";
    EXPECT_EQ(tally(wolfX - 40, wolfY - 60, wolfX + 40, wolfY - 30, pureRed), 0) << "markup in a name is not applied";

    // The hit on the rat: its red number over its centre; then the heal's
    // number, in its own colour.
    const int hitX = kWidth / 2 + 192, hitY = kHeight / 2 + 24;
    ASSERT_TRUE(until([&] { return CallBuiltin("instance_number", {ScriptVar(63.0)}).Real() == 1; })) << Traces();
    EXPECT_EQ(member(rat, "hp"), -7);
    step(true);
    EXPECT_GT(tally(hitX - 40, hitY - 30, hitX + 40, hitY + 10, shadedRed), 10) << "the damage number";
    ASSERT_TRUE(until([&] { return CallBuiltin("instance_number", {ScriptVar(141.0)}).Real() == 1; })) << Traces();
    EXPECT_EQ(member(rat, "hp"), 13);
    step(true);
    auto healColour = [](const uint8_t* p) {
        return p[0] > 120 && std::abs(p[1] - p[0] * 147 / 255) <= 12 && std::abs(p[2] - p[0] * 124 / 255) <= 12;
    };
    EXPECT_GT(tally(hitX - 40, hitY - 30, hitX + 40, hitY + 10, healColour), 10) << "the healing number";
    EXPECT_EQ(tally(hitX - 40, hitY - 30, hitX + 40, hitY + 10, shadedRed), 0) << "the damage number is gone";

    ASSERT_TRUE(until([&] { return game.Finished(); })) << Traces();
    game.Join();
    EXPECT_TRUE(game.Failures().empty()) << game.Failures()[0];
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
}

// The dialog-reply rules of the fields, row by row: a cancel or an empty
// answer empties every field; an answer fills only the field that asked;
// a second tap replaces the pending id; masks count characters.
TEST_F(AccountScreensTest, FieldsTakeTheirOwnAnswersAndAnEmptyOneEmptiesAll)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    struct Row {
        const char* what;
        const char* email0;     // texts before
        const char* password0;
        int taps;               // taps on the e-mail field
        bool ok;
        const char* answer;
        const char* email;      // after
        const char* password;
    } rows[] = {
        {"answer fills the asking field", "", "keep", 1, true, "a@b.c", "a@b.c", "keep"},
        {"cancel empties every field", "x@y.z", "secret", 1, false, "", "", ""},
        {"empty OK empties every field", "x@y.z", "secret", 1, true, "", "", ""},
        {"second tap: the first answer no longer matches", "", "keep", 2, true, "late@b.c", "late@b.c", "keep"},
    };
    for (const Row& r : rows) {
        SetValue(kObjTxtEmail, ScriptVar(r.email0));
        SetValue(kObjTxtPassword, ScriptVar(r.password0));
        if (r.taps == 2) Answer("Email:", true, "first@b.c");
        Answer("Email:", r.ok, r.answer);
        // Both dialogs are queued before either is answered.
        for (int t = 0; t < r.taps; ++t) {
            IO_OnMouseMove(kEmailX * kScale, kEmailY * kScale);
            IO_OnMouseButtonDown(1, kEmailX * kScale, kEmailY * kScale);
            Step();
            IO_OnMouseButtonUp(1, kEmailX * kScale, kEmailY * kScale);
            Step();
        }
        Steps(6);
        EXPECT_EQ(Value(kObjTxtEmail).Text(), std::string(r.email)) << r.what;
        EXPECT_EQ(Value(kObjTxtPassword).Text(), std::string(r.password)) << r.what;
    }
    // A tap outside the box opens nothing; one on its edge does.
    const size_t asked = dialogs.asked.size();
    Tap(124, kEmailY);
    Steps(2);
    EXPECT_EQ(dialogs.asked.size(), asked);
    Answer("Email:", true, "edge@b.c");
    Tap(125, 85);
    Steps(4);
    EXPECT_EQ(Value(kObjTxtEmail).Text(), std::string("edge@b.c"));

    // Pending: the field holds the request id; the mask counts characters,
    // not bytes.
    dialogs.Expect({DialogKind::Input, "Email:", true, "é€", "", 1000});
    Tap(kEmailX, kEmailY);
    EXPECT_EQ(Value(kObjTxtEmail).Kind() == VALUE_STRING, false);
    SetValue(kObjTxtEmail, ScriptVar("é€"));
    Step(true);
    const int two = White(125, 86, 274, 104);
    SetValue(kObjTxtEmail, ScriptVar("ab"));
    Step(true);
    EXPECT_EQ(White(125, 86, 274, 104), two) << "two characters, two stars";
}

// Buttons click on the left button's release over them, wherever it was
// pressed; the release on the box's edge counts; every click removes the
// character list.
TEST_F(AccountScreensTest, ButtonsClickOnReleaseOverThemAndRemoveTheList)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"},
                  {"POST", "/recover", 200, R"({"Type":"PasswordReset"})"},
                  {"POST", "/register", 409, R"({"Type":"EmailExists"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    // "Account Lost?" at (200, 207), 90 x 16 about its centre: pressed
    // over it, released outside: nothing.
    Drag(200, 207, 200, 240);
    Steps(2);
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    // Pressed outside, released on the box's right edge (244): room 3.
    Drag(300, 120, 244, 207);
    ASSERT_TRUE(Until([] { return Run_CurrentRoomIndex() == 3; }, 10));

    // Recovery: the body and the room change in the same click.
    SetValue(kObjTxtEmail, ScriptVar("ada@example.com"));
    Drag(200, 150, 200, 150);
    ASSERT_TRUE(Until([] { return Run_CurrentRoomIndex() == 1; }, 10));
    ASSERT_TRUE(Await([&] {
        for (const HttpPeerRequest& r : web.HttpRequests())
            if (r.target == "/recover") return true;
        return false;
    }));
    for (const HttpPeerRequest& r : web.HttpRequests())
        if (r.target == "/recover") {
            EXPECT_TRUE(Peer_JsonMatches(R"({"E":"ada@example.com"})", r.body)) << r.body;
        }
    ASSERT_TRUE(Await([&] { return Shown("[System Message]\nIf your email was correct, please check your email for the new password"); }));

    // Registration: a pending field goes out as the empty text; the 409
    // notice comes from the peer.
    Drag(200, 185, 200, 185);
    ASSERT_TRUE(Until([] { return Run_CurrentRoomIndex() == 4; }, 10));
    SetValue(kObjTxtEmail, ScriptVar("ada@example.com"));
    SetValue(kObjTxtUsername, ScriptVar(12.0));  // a dialog still open
    SetValue(kObjTxtPassword, ScriptVar("pw"));
    Drag(200, 195, 200, 195);
    ASSERT_TRUE(Await([&] { return Shown("[System Message]\nEmail already exists. Maybe you want to login instead?"); }));
    for (const HttpPeerRequest& r : web.HttpRequests())
        if (r.target == "/register") {
            EXPECT_TRUE(Peer_JsonMatches(R"({"E":"ada@example.com","U":"","P":"pw"})", r.body)) << r.body;
        }
    EXPECT_EQ(Run_CurrentRoomIndex(), 4);

    // Any click removes a character list.
    CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjCharacterList)});
    Steps(1);
    ASSERT_NE(FirstInstance(int32_t(kObjCharacterList)), nullptr);
    Drag(200, 222, 200, 222);  // Back
    Steps(1);
    EXPECT_EQ(FirstInstance(int32_t(kObjCharacterList)), nullptr);
}

// A newcomer at the development server, as a player goes: registers on the
// registration screen, logs in with the new account (its first character
// bears the user name), makes a second character with "New", logs in again
// to find both listed, and enters the world with the new one.
TEST_F(AccountScreensTest, ANewcomerRegistersAtTheDevelopmentServerAndEntersTheWorldWithANewCharacter)
{
    DevServer server;
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Begin(server.web)) << Log();
    const VirtualStepClock clock;
    AnswerBoxes();
    const auto rows = [] {
        std::vector<std::string> names;
        const RValue* account = Global("Account");
        if (!account || account->Kind() != VALUE_ARRAY) return names;
        const ScriptVar list(*account);
        for (int32_t i = 0; i < list.Length(); ++i)
            names.push_back(CallBuiltin("variable_struct_get", {list[i], ScriptVar("name")}).Text());
        return names;
    };
    const auto tapLogin = [&] {
        SetValue(kObjTxtEmail, ScriptVar("newcomer@example.com"));
        SetValue(kObjTxtPassword, ScriptVar("s3cret pass"));
        Tap(kLoginX, kLoginY);
    };
    // The server's answers come when its process gets to them.
    const auto until = [&](auto done) { return server.Until(done, [this] { Step(); }); };
    const auto login = [&] {
        tapLogin();
        return until([] { return Run_CurrentRoomIndex() == 26; });
    };
    // Before registering, the address is unknown.
    tapLogin();
    ASSERT_TRUE(until([&] { return Shown("[System Message]\nUsername / Password is incorrect"); })) << Traces();

    Drag(200, 185, 200, 185);
    ASSERT_TRUE(Until([] { return Run_CurrentRoomIndex() == 4; }, 10));
    SetValue(kObjTxtEmail, ScriptVar("newcomer@example.com"));
    SetValue(kObjTxtUsername, ScriptVar("Newbie"));
    SetValue(kObjTxtPassword, ScriptVar("s3cret pass"));
    Drag(200, 195, 200, 195);
    // The notice, and the restart back to the login screen.
    ASSERT_TRUE(until([] { return Run_CurrentRoomIndex() == 1; })) << Traces();
    const std::string created =
        "[System Message]\nAccount created successfully.\n\nBy creating an account you automatically ACCEPT our TERMS "
        "AND USE \nand our PRIVACY POLICY.\n\nPlease verify your email before you can play";
    EXPECT_TRUE(Shown(created));
    ASSERT_TRUE(login()) << Traces();
    EXPECT_EQ(rows(), std::vector<std::string>{"Newbie"});

    // "New" on the free slot after the one card.
    Answer("New character name:", true, "Second");
    Press(156 + 30, 66 + 95);
    ASSERT_TRUE(until([] { return Run_CurrentRoomIndex() == 1; })) << Traces();
    EXPECT_TRUE(Shown("[System Message]\nCharacter created successfully."));
    ASSERT_TRUE(login()) << Traces();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Newbie", "Second"}));

    // Login on the second card, once the game socket is connected (a
    // choice sent before is lost): the new character stands in the world.
    ASSERT_TRUE(until(DevServer_SocketConnected)) << Traces();
    Press(156 + 30, 66 + 95);
    // World 0 is room 5.
    ASSERT_TRUE(until([] {
        return CallBuiltin("instance_exists", {ScriptVar(*Global("playerIns"))}).Bool() && Run_CurrentRoomIndex() == 5;
    })) << Traces();
    const ScriptVar player(*Global("playerIns"));
    EXPECT_EQ(std::string(CallBuiltin("variable_instance_get", {player, ScriptVar("name")}).Text()), "Second");
    EXPECT_EQ(CallBuiltin("variable_instance_get", {player, ScriptVar("level")}).Real(), 1);
    // Each login's notice, the refusal and the two creations: nothing else
    // was shown.
    const std::string loading = "Loading your character's menu!\nPlease be patient.";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{loading, "[System Message]\nUsername / Password is incorrect", created,
                                                 loading, "[System Message]\nCharacter created successfully.", loading}));
}

// The remembered login keeps the e-mail address only: saved, read back
// after a restart (masked, the password field empty), an older file with a
// password line rewritten without it, a padded line trimmed, no file
// silent, an empty or pending address refused.
TEST_F(AccountScreensTest, RememberedLoginKeepsTheAddressOnly)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    fs::remove(DataFile());

    // No address (or a pending dialog's id): the request for details.
    SetValue(kObjTxtEmail, ScriptVar(7.0));
    SetValue(kObjTxtPassword, ScriptVar("secret"));
    Drag(kRememberX, kRememberY, kRememberX, kRememberY);
    Steps(2);
    EXPECT_TRUE(Shown("[System Message]\nPlease specify your details in order to remember your credentials."));
    EXPECT_FALSE(fs::exists(DataFile()));

    SetValue(kObjTxtEmail, ScriptVar("ada@example.com"));
    Drag(kRememberX, kRememberY, kRememberX, kRememberY);
    Steps(2);
    EXPECT_TRUE(Shown("[System Message]\nYour details has been saved for next login."));
    const std::string bytes = Read(DataFile());
    EXPECT_EQ(bytes.rfind("ada@example.com", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("secret"), std::string::npos) << bytes;
    EXPECT_LE(bytes.size(), std::string("ada@example.com\r\n").size()) << bytes;

    // A restart reads it back into the e-mail field only.
    struct Case {
        const char* file;
        const char* email;
        bool rewritten;
    } cases[] = {
        {"ada@example.com\nsecret", "ada@example.com", true},
        {"  ada@example.com \r\n", "ada@example.com", false},
    };
    for (const Case& c : cases) {
        std::ofstream(DataFile(), std::ios::binary) << c.file;
        CallBuiltin("game_restart", {});
        Steps(3);
        ASSERT_EQ(Run_CurrentRoomIndex(), 1);
        EXPECT_EQ(Value(kObjTxtEmail).Text(), std::string(c.email)) << c.file;
        EXPECT_EQ(Value(kObjTxtPassword).Text(), std::string("")) << c.file;
        const std::string now = Read(DataFile());
        EXPECT_EQ(now.find("secret"), std::string::npos) << c.file;
        if (!c.rewritten) {
            EXPECT_EQ(now, c.file);
        }
    }
    // No file: both fields empty, nothing shown.
    fs::remove(DataFile());
    const size_t boxes = Boxes().size();
    CallBuiltin("game_restart", {});
    Steps(3);
    EXPECT_EQ(Value(kObjTxtEmail).Text(), std::string(""));
    EXPECT_EQ(Boxes().size(), boxes);
}

// The character list with 1 to 4 rows: cards in one row and a free slot
// after one or two; none at all past three rows. A bad row draws without
// its element. Names asked for a new character are cut to 38.
TEST_F(AccountScreensTest, CharacterListDrawsItsCardsAndCutsNewNames)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"},
                  {"POST", "/createCharacter", 200, R"({"Type":"Nothing"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    CallBuiltin("room_goto", {ScriptVar(26.0)});
    Steps(2);
    ASSERT_EQ(Run_CurrentRoomIndex(), 26);
    const int32_t list = int32_t(kObjCharacterList);
    const std::string longName(60, 'W');
    for (int rows = 1; rows <= 4; ++rows) {
        std::string json = "[";
        for (int r = 0; r < rows; ++r) json += (r ? "," : "") + Row(r + 1, r == 0 ? longName : "N" + std::to_string(r), 255);
        json += "]";
        CallBuiltin("instance_destroy", {ScriptVar(double(list))});
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(json.c_str())}));
        CallBuiltin("instance_create_layer", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar("Instances"), ScriptVar(double(list))});
        Step();
        Step(true);
        for (int slot = 0; slot < 3; ++slot) {
            const int x = 76 + 80 * slot;
            const bool card = rows <= 3 && slot < rows;
            const bool free = rows < 3 && slot == rows;
            EXPECT_EQ(Count(x + 1, 67, x + 71, 150, 70, 56, 110, 3) > 2000, card || free) << rows << " rows, slot " << slot;
        }
        // A 60-character name stays on its card.
        if (rows <= 3) {
            EXPECT_EQ(White(60, 60, 76, 80), 0) << rows;
        }
    }
    // A row missing its name and with a text body colour: drawn without
    // them, traced, no runtime error.
    CallBuiltin("instance_destroy", {ScriptVar(double(list))});
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(R"([{"id":9,"level":"x","body":"red"}])")}));
    CallBuiltin("instance_create_layer", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar("Instances"), ScriptVar(double(list))});
    Steps(2);
    EXPECT_NE(Traces().find("lacks a fitting name"), std::string::npos) << Traces();
    EXPECT_NE(Traces().find("lacks a fitting body"), std::string::npos);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);

    // "New": names of 45 and 38 characters go out as 38.
    for (int length : {45, 38}) {
        Answer("New character name:", true, std::string(size_t(length), 'n'));
        Press(76 + 80 + 30, 66 + 95);  // the free slot after one row
        Steps(3);
    }
    ASSERT_TRUE(Await([&] {
        int n = 0;
        for (const HttpPeerRequest& r : web.HttpRequests()) n += r.target == "/createCharacter";
        return n == 2;
    }));
    for (const HttpPeerRequest& r : web.HttpRequests())
        if (r.target == "/createCharacter") {
            EXPECT_TRUE(Peer_JsonMatches(R"({"createdCharacter":")" + std::string(38, 'n') + R"(","accountId":9})", r.body))
                << r.body;
        }
}

// A name wider than its card is shown whole, drawn smaller to stay on the
// card: its letters stand lower than a short name's, and it still ends
// inside the card. (A row without colours draws no preview layer.)
TEST_F(AccountScreensTest, ACardShowsALongNameWholeAndSmaller)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    CallBuiltin("room_goto", {ScriptVar(26.0)});
    Steps(2);
    ASSERT_EQ(Run_CurrentRoomIndex(), 26);
    // The height in pixels of the light letters of the card's name line.
    const auto nameHeight = [&](const std::string& name) {
        CallBuiltin("instance_destroy", {ScriptVar(kObjCharacterList)});
        // An outfit without a preview: nothing is drawn over the name.
        const std::string row = R"([{"id":1,"name":")" + name + R"(","level":8,"lastLogin":1,"outfit":"Nobody"}])";
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(row.c_str())}));
        CallBuiltin("instance_create_layer",
                    {ScriptVar(0.0), ScriptVar(0.0), ScriptVar("Instances"), ScriptVar(kObjCharacterList)});
        Step();
        Step(true);
        int top = -1, bottom = -1;
        for (int y = 60 * kScale; y < 84 * kScale; ++y)
            for (int x = 74 * kScale; x < 152 * kScale; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (p[0] + p[1] + p[2] < 400) continue;  // the letters' light inside
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        for (int y = 60 * kScale; y < 84 * kScale; ++y)
            for (int x : {72 * kScale, 154 * kScale}) {
                const uint8_t* p = Pixel(x, y);
                EXPECT_LT(p[0] + p[1] + p[2], 400) << name.size() << " characters: " << x / kScale << "," << y / kScale;
            }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int shortName = nameHeight("WWWW");
    const int longName = nameHeight(std::string(38, 'W'));
    ASSERT_GT(shortName, 0);
    EXPECT_GT(longName, 0);
    EXPECT_LT(longName * 4, shortName * 3) << shortName << " " << longName;
}

// The preview plays an eighth of the room speed in sprite frames a second
// whatever the step took: image_speed follows delta_time, and the engine
// adds it to image_index each step.
// A card's "Level:" line reads: the preview's feet (tinted pure green
// here) end above the line's first row as drawn on a card whose outfit has
// no preview, and the line shows as on that card (the preview is drawn
// over the texts).
TEST_F(AccountScreensTest, ACardsLevelLineIsClearOfThePreview)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    CallBuiltin("room_goto", {ScriptVar(26.0)});
    Steps(2);
    ASSERT_EQ(Run_CurrentRoomIndex(), 26);
    constexpr int kCardX = 76, kCardY = 66;
    const auto show = [&](const char* outfit) {
        CallBuiltin("instance_destroy", {ScriptVar(kObjCharacterList)});
        const std::string row = std::string(R"([{"id":1,"name":"Arvid","level":8,"lastLogin":1700000000000,"outfit":")") +
                                outfit + R"(","feet":65280,"legs":8405024,"body":2105504,"head":8434912}])";
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(row.c_str())}));
        CallBuiltin("instance_create_layer",
                    {ScriptVar(0.0), ScriptVar(0.0), ScriptVar("Instances"), ScriptVar(kObjCharacterList)});
        Step();
        Step(true);
    };
    // The card's middle column, from below the preview's hands down past
    // the level line.
    const auto rows = [&](int y) {
        for (int x = (kCardX + 20) * kScale; x < (kCardX + 52) * kScale; ++x) {
            const uint8_t* p = Pixel(x, y);
            if (std::abs(p[0] - 70) > 12 || std::abs(p[1] - 56) > 12 || std::abs(p[2] - 110) > 12) return true;
        }
        return false;
    };
    const int from = (kCardY + 38) * kScale, to = (kCardY + 64) * kScale;
    show("Nobody");
    int line = from;
    while (line < to && !rows(line)) ++line;
    ASSERT_LT(line, to);
    const int bare = Count(kCardX + 20, line / kScale, kCardX + 52, kCardY + 64, 255, 255, 255, 40);
    show("Citizen");
    int feet = -1;
    for (int y = from; y < to; ++y)
        for (int x = (kCardX + 20) * kScale; x < (kCardX + 52) * kScale; ++x) {
            const uint8_t* p = Pixel(x, y);
            if (p[0] < 16 && p[1] > 240 && p[2] < 16) feet = y;
        }
    EXPECT_GT(feet, 0);
    EXPECT_LT(feet, line);
    EXPECT_EQ(Count(kCardX + 20, line / kScale, kCardX + 52, kCardY + 64, 255, 255, 255, 40), bare);
}

TEST_F(AccountScreensTest, PreviewSpeedFollowsTheRoomSpeedAndTheStepTime)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    CallBuiltin("room_goto", {ScriptVar(26.0)});
    Steps(2);
    ASSERT_EQ(Run_CurrentRoomIndex(), 26);
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(("[" + Row(1, "Arvid", 255) + "]").c_str())}));
    CallBuiltin("instance_destroy", {ScriptVar(kObjCharacterList)});
    Step();  // the old list leaves the room
    CallBuiltin("instance_create_layer", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar("Instances"), ScriptVar(kObjCharacterList)});
    CInstance* list = FirstInstance(int32_t(kObjCharacterList));
    ASSERT_NE(list, nullptr);
    const ScriptVar self = Compiled_ObjectValue(static_cast<VXObjectBase*>(list));

    const struct {
        double roomSpeed;
        int64_t stepMicros;
        double perStep;  // 0.125 x room speed x seconds of the step
    } rows[] = {
        {30, 33333, 0.125 * 30 * 0.033333},
        {60, 16667, 0.125 * 60 * 0.016667},
        {60, 33333, 0.125 * 60 * 0.033333},  // a slow step: twice the advance
        {60, 0, 0},
    };
    for (const auto& r : rows) {
        Compiled_SetGlobal(v_room_speed, ScriptVar(r.roomSpeed));
        Run_FrameState().stepDelta = r.stepMicros;
        Step();
        EXPECT_NEAR(Compiled_GetMember(self, v_image_speed).Real(), r.perStep, 1e-6) << r.roomSpeed << " " << r.stepMicros;
        const double before = Compiled_GetMember(self, v_image_index).Real();
        Step();
        // The list has no sprite of its own: the index only grows.
        EXPECT_NEAR(Compiled_GetMember(self, v_image_index).Real(), before + r.perStep, 1e-4)
            << r.roomSpeed << " " << r.stepMicros;
    }
    Compiled_SetGlobal(v_room_speed, ScriptVar(30.0));
}

// The status panel: offline until a request completes, then online with
// the count or the new-version state; requests 3,601 steps apart in room 1;
// none in room 4, where the panel stays. Each answer is looked at in the
// step that hands it to the game: the test waits for it to be in before
// stepping on.
TEST_F(AccountScreensTest, StatusPanelPollsInTheLoginRoomOnly)
{
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":42,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    AnswerBoxes();
    CInstance* panel = FirstInstance(kObjOnline);
    ASSERT_NE(panel, nullptr);
    const ScriptVar p = Compiled_ObjectValue(static_cast<VXObjectBase*>(panel));
    // The first request goes out in the first step in room 1, the next one
    // 3,601 steps later: the request id the panel keeps changes then.
    if (Compiled_GetMember(p, v_http).Real() == -1) Step();
    const double firstId = Compiled_GetMember(p, v_http).Real();
    ASSERT_NE(firstId, -1);
    // No connection until the first answer is handled, which may already be
    // in the step that sent its request; the step after it is in hands it
    // over.
    if (Compiled_GetMember(p, v_onlines).Real() != 42) {
        EXPECT_TRUE(Compiled_GetMember(p, v_noConnection).Bool());
    }
    ASSERT_TRUE(AnswerIn(firstId));
    Tick();
    int steps = 1;
    EXPECT_FALSE(Compiled_GetMember(p, v_noConnection).Bool());
    EXPECT_EQ(Compiled_GetMember(p, v_onlines).Real(), 42);
    // The panel's state is cleared before each tick: an answer can be
    // handled in the very tick that sent its request, so only the second
    // answer, to the request the panel now keeps, sets it again.
    while (Compiled_GetMember(p, v_http).Real() == firstId && steps < 4000) {
        Compiled_SetMember(p, v_onlines, ScriptVar(-1.0));
        Compiled_SetMember(p, v_noConnection, ScriptVar(true));
        Tick();
        ++steps;
    }
    EXPECT_EQ(steps, 3601);
    // Answered (the second reply too): online with the count, on the
    // online panel.
    ASSERT_TRUE(AnswerIn(Compiled_GetMember(p, v_http).Real()));
    Step(true);
    EXPECT_FALSE(Compiled_GetMember(p, v_noConnection).Bool());
    EXPECT_EQ(Compiled_GetMember(p, v_onlines).Real(), 42);
    EXPECT_EQ(Compiled_GetMember(p, v_newVersion).Text(), std::string("4.1.11"));
    EXPECT_GT(Count(308, 76, 372, 132, 24, 64, 48, 4), 1000) << "online panel";
    // Another version announced: the taller panel of the new-version state.
    Compiled_SetMember(p, v_newVersion, ScriptVar("4.2.0"));
    Step(true);
    EXPECT_GT(Count(308, 76, 372, 152, 96, 64, 16, 4), 1500) << "new-version panel";
    EXPECT_EQ(Count(308, 76, 372, 132, 24, 64, 48, 4), 0);

    // Room 4: the panel stays, and asks nothing.
    CallBuiltin("room_goto", {ScriptVar(4.0)});
    Steps(2);
    ASSERT_EQ(Run_CurrentRoomIndex(), 4);
    CInstance* stays = FirstInstance(kObjOnline);
    ASSERT_NE(stays, nullptr);
    const ScriptVar q = Compiled_ObjectValue(static_cast<VXObjectBase*>(stays));
    const double id = Compiled_GetMember(q, v_http).Real();
    for (int i = 0; i < 3700; ++i) Tick();
    EXPECT_EQ(Compiled_GetMember(q, v_http).Real(), id);
    EXPECT_NE(FirstInstance(kObjOnline), nullptr);
}

}  // namespace

namespace {

// The launcher: a copy started with two parameters starts this program
// again through the game's extension with the same two words and
// "-secondary" (a fake program records the words it got, each whole, with
// no shell between); the windows stand 16 pixels apart as P1 and P2; in
// "Prod" nothing changes.
TEST_F(AccountScreensTest, LauncherStartsTheSecondCopyWithItsWordsWhole)
{
    const std::string folder = ::testing::TempDir();
    const std::string fake = folder + "account_screens_fake_copy.sh";
    const std::string recorded = fake + ".args";
    fs::remove(recorded);
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\nmv \"$0.part\" \"$0.args\"\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    // The extension library beside the game file (renamed into place, as
    // other tests may be loading it from the same folder).
    const std::string library = folder + "libgameshell.so";
    fs::copy_file(std::string(RUNNER_GAME_FOLDER) + "/libgameshell.so", library + ".launcher",
                  fs::copy_options::overwrite_existing);
    fs::rename(library + ".launcher", library);
    // This build's library leaves the shared folder with the test, so that
    // no other program finds it beside its own game file.
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } removeLibrary{library};

    ParseCommandLine((CommandLine_Quote(fake) + " \"one two\" \"x;y $(touch no)\"").c_str());
    ASSERT_EQ(CommandLine_Tokens().size(), 3u);
    GamePeer web({{"GET", "/online", 200, R"({"Type":"online","online":1,"version":"4.1.11"})"}});
    ASSERT_TRUE(Begin(web.HttpPort())) << Log();
    // The launcher as the start-up room places it: its Create acts.
    const int32_t object = Index("oDualInstance");
    ASSERT_GE(object, 0);
    const ScriptVar launcher = CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0),
                                                                     ScriptVar(double(object))});
    ASSERT_TRUE(AwaitAnswer([&] { return fs::exists(recorded); }, [] {}, [] { return Log(); }));
    EXPECT_EQ(Read(recorded), "one two\nx;y $(touch no)\n-secondary\n");
    EXPECT_EQ(CallBuiltin("window_get_caption", {}).Text(), std::string("P1"));

    // P1 and P2 from the same place: 16 pixels between them.
    CInstance* self = FirstInstance(object);
    ASSERT_NE(self, nullptr);
    const auto run = [&](const std::string& line) {
        ParseCommandLine(line.c_str());
        Compiled_CallScript(dvl_Object_oDualInstance_Create_0, self, self);
    };
    const double x0 = 100, width = CallBuiltin("window_get_width", {}).Real();
    CallBuiltin("window_set_position", {ScriptVar(x0), ScriptVar(50.0)});
    run("/bin/true a b");
    const double p1 = CallBuiltin("window_get_x", {}).Real();
    CallBuiltin("window_set_position", {ScriptVar(x0), ScriptVar(50.0)});
    run("/bin/true a b -secondary");
    const double p2 = CallBuiltin("window_get_x", {}).Real();
    EXPECT_EQ(CallBuiltin("window_get_caption", {}).Text(), std::string("P2"));
    EXPECT_EQ(p2 - (p1 + width), 16);

    // One parameter, or a "Prod" build: the caption and the place stay.
    CallBuiltin("window_set_caption", {ScriptVar("mine")});
    CallBuiltin("window_set_position", {ScriptVar(x0), ScriptVar(50.0)});
    run("/bin/true a");
    const std::string config = g_GameFile.header.configName;
    g_GameFile.header.configName = "Prod";
    run("/bin/true a b");
    g_GameFile.header.configName = config;
    EXPECT_EQ(CallBuiltin("window_get_caption", {}).Text(), std::string("mine"));
    EXPECT_EQ(CallBuiltin("window_get_x", {}).Real(), x0);
    ParseCommandLine(nullptr);
    fs::remove(recorded);
    fs::remove(fake);
}

}  // namespace
