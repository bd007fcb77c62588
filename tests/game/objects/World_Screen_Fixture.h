// The game in its world room for tests that read the screen: the game's
// own data file started as the runner starts it, a 1200 x 756 offscreen
// window (two screen pixels to a room pixel of the 600 x 378 view, and to a
// GUI unit), the character (1001) in world 3 at tile (10, 7) entered with or
// without the scripted peer, frames stepped and the screen kept after each.
// The default world holds a monster (2001) ten tiles away (out of reporting
// range) and another player (2004) beside it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Game_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Game_Peer.h"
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
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"

// Declared outside the unnamed namespace on purpose: inside it these would name other functions,
// local to the including file, and not the game's events.
RValue& dvl_Object_objGUI_Alarm_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Alarm_3(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Alarm_6(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Draw_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 2;
// Object numbers and entity ids are doubles because they are handed to builtins and scripts as
// script numbers.
constexpr double kObjGUI = 137;
constexpr double kPlayer = 1001, kMonster = 2001, kOther = 2004;
constexpr int kWorldRoom = 8;  // ROOM_LIST[3]

CompiledVariable v_Account{"Account"};
CompiledVariable v_LOBBY_PORT{"LOBBY_PORT"};
CompiledVariable v_gotoGameroom{"gotoGameroom"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_selectTarget{"selectTarget"};
CompiledVariable v_refreshMapBG{"refreshMapBG"};
CompiledVariable v_attackTarget{"attackTarget"};
CompiledVariable v_surfMinimap{"surfMinimap"};
CompiledVariable v_map_width{"map_width"};
CompiledVariable v_map_height{"map_height"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_clicked{"menu_clicked"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
CompiledVariable v_menu_website_draw{"menu_website_draw"};
CompiledVariable v_optPvp{"optPvp"};
CompiledVariable v_hp{"hp"};
CompiledVariable v_maxHp{"maxHp"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_hotkeys{"hotkeys"};

// What the console's overlay hook was given since SetUp, run together without separators. The hook
// is a plain function pointer, so its lambda can only write to something global like this.
std::string& Traces()
{
    static std::string text;
    return text;
}

// A JSON array of n records that hold nothing but their index: Defs(3) gives
// [{"id":0},{"id":1},{"id":2}], and Defs(0) gives [].
std::string Defs(int n)
{
    std::string out = "[";
    for (int k = 0; k < n; ++k) out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + "}";
    return out + "]";
}

// The character as the dev server sends it: hurt, level 1 with 37 of the
// 100 experience points of level 2, an item hotkey whose item is gone.
std::string ResChar()
{
    // The definitions at the end give items the ids 0 to 254 and spells the ids 0 to 37. The
    // hotkeys list has twelve places, the first two filled.
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":true,"factor":2,)"
           R"("antilogout":0,"inv":[],"pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},)"
           R"("hotkeys":[["inv",5,3],["spells",2,1],-4,-4,-4,-4,-4,-4,-4,-4,-4,-4]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           Defs(255) + R"(,"spells":)" + Defs(38) + "}";
}

// EnterThrough waits for entity 2004 of this message by default; a test that passes another world
// has to name an entity of its own as `present`.
const char* kWorld =
    R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":7,"name":"Rat","hp":10,"maxHp":10},)"
    R"({"type":1,"entityId":2004,"worldInd":3,"x":20,"y":12,"name":"Cedric"}]})";

// The account's character rows, which EnterThrough puts into the global itself instead of going
// through a web login.
const char* kRows = R"([{"id":2,"name":"Brenna","level":1,"lastLogin":1700000500000,"outfit":"Citizen",)"
                    R"("feet":6,"legs":7,"body":8,"head":9}])";

// The argument list of each URL launch since SetUp, one entry per launch, so a test can check what
// would have been opened.
std::vector<std::vector<std::string>>& Launches()
{
    static std::vector<std::vector<std::string>> launches;
    return launches;
}

// A test enters the world with Enter or EnterThrough, moves it on with Step, Until or Press, and
// then checks script values or counts pixels of the last kept screen. Input goes in at window
// coordinates while the helpers take GUI units, so kScale is applied in Press and Count and
// nowhere else.
class WorldScreenTest : public GameTest {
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
        // Sixteen message dialogs are scripted in advance, so messages the game shows on its way
        // find an entry waiting.
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
        Launches().clear();
        // The argument list ends with a null pointer. Its strings are copied, since the record
        // outlives the call, and true tells the game that the launch worked though nothing is
        // opened.
        OS_SetUrlLauncher([](const char* const* argv) {
            std::vector<std::string> args;
            for (; *argv; ++argv) args.emplace_back(*argv);
            Launches().push_back(args);
            return true;
        });
        // Input state is process-wide, so keys or buttons left by an earlier test are cleared
        // before the first frame.
        IO_ResetAll();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        // The hooks and the dialog host are taken out first: the host is a member of this object
        // and must not be reachable once the test is gone.
        OS_SetUrlLauncher(nullptr);
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        IO_ResetAll();
        // A room change still waiting would otherwise be left for the next test's game.
        Run_PendingRoom() = kRoomNothingPending;
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        // The game goes while the graphics device still exists, because its tear-down clears
        // cameras and frees vertex formats. The video system goes last.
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
        // Has the frame loop service the network, which the exchange with a peer depends on.
        Run_SetNetworkPass(Network_Process);
        return true;
    }
    // The game in world 3 with its entities and the HUD, without a server.
    bool Enter()
    {
        if (!Start()) return false;
        // The sink must be connected before the world is entered, since the HUD sends a message at
        // room start.
        ConnectSink();
        Step();
        // The character comes before the entities, the same order in which the scripted peer sends
        // them.
        Dispatch(ResChar());
        Dispatch(kWorld);
        Step();
        // A failed ASSERT in a helper above does not stop this function, so the result rests on
        // the room and on exactly one HUD being there.
        return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1;
    }
    // The same through the peer: the session connects, the peer answers
    // ReqAccount with the character (`character`, a ResChar message) and
    // `world` (which holds the entity `present`), then runs `then`.
    bool EnterThrough(GamePeer& peer, std::vector<PeerStep> then, const char* world = kWorld, double present = kOther,
                      const std::string& character = ResChar())
    {
        if (!Start()) return false;
        Step();
        // The account and the port have to be in place before gotoGameroom is called below, as the
        // connection starts from there.
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
        Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
        // The test's own steps are put after these three, so what it expects in `then` begins once
        // the world has been sent.
        std::vector<PeerStep> steps{Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Send(character), Peer_Send(world)};
        steps.insert(steps.end(), then.begin(), then.end());
        peer.Play(steps);
        CInstance* client = FirstInstance(kObjClient);
        if (!client) return false;
        Compiled_CallMethod(Compiled_GetMember(client, v_gotoGameroom), client, client);
        return Until([&] {
            // The peer gets its turn before every check, and Until steps the game between checks,
            // so both sides advance in turn on this thread.
            peer.Frame();
            return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1 && Exists(Find(present));
        });
    }
    void Dispatch(const std::string& json)
    {
        const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(json.c_str())});
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        // Gives the message straight to the client's JSON handler, with the client as self and
        // other; no socket takes part, so it works with the sink as well.
        Compiled_CallScript(dvl_Script_scrClientJson, client, client, msg);
    }

    // One frame: input, the step and the drawing; the screen is kept.
    void Step()
    {
        IO_Update();
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        // Repeated before every frame, so that an instance created or activated during the last
        // one is inactive again before this step runs.
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        ASSERT_TRUE(Frame());
        Draw_Frame();
        // Read after the drawing and before the device frame ends. At four bytes a pixel the copy
        // holds 1200 x 756 x 4 = 3,628,800 bytes. If an ASSERT above fails, the screen of the
        // frame before stays.
        m_screen = Graphics_GetTextureData(Graphics_GetScreenTarget(), 0, 0, kWidth, kHeight);
        Graphics_EndDeviceFrame();
    }
    // Checks before each step and once more after the last: 3000 frames allow 3000 steps and up to
    // 3001 calls of `done`, which may therefore do work of its own. The pause of a millisecond
    // gives network data time to arrive, so a full wait takes at least three seconds.
    template <class F>
    bool Until(F done, int frames = 3000)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // A press at a GUI point: down in one frame, up in the next.
    void Press(int x, int y)
    {
        // The pointer is moved first, so the press already finds it in place. GUI point (100, 50)
        // becomes window point (200, 100). The step between down and up lets the game see the
        // button held for one frame.
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }

    // Pixels of the GUI rectangle whose colour is near (r, g, b).
    int Count(int left, int top, int right, int bottom, int r, int g, int b, int tolerance = 8) const
    {
        // Counts screen pixels, not GUI units, and leaves out the right and bottom edges: the
        // rectangle (10, 5, 12, 6) covers columns 20 to 23 of rows 10 and 11, eight pixels. The
        // rectangle must lie within 600 x 378 and a Step must have filled m_screen, because the
        // index is not checked.
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                // GUI point (10, 5) starts at x = 20, y = 10, so its byte offset is (10 x 1200 +
                // 20) x 4 = 48,080.
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                // The tolerance holds for each channel by itself, limits included; the fourth byte
                // is ignored.
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance)
                    ++n;
            }
        return n;
    }
    // With a tolerance of 30 each channel may be 225 to 255, which takes in the slightly darker
    // pixels at the edges of white lettering.
    int White(int left, int top, int right, int bottom) const { return Count(left, top, right, bottom, 255, 255, 255, 30); }

    // The number of instances of an object; the overload with a rectangle counts pixels.
    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    static ScriptVar GUI() { return CallBuiltin("instance_find", {ScriptVar(kObjGUI), ScriptVar(0.0)}); }
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static ScriptVar Find(double id) { return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id)); }
    static bool Exists(const ScriptVar& ins) { return CallBuiltin("instance_exists", {ins}).Bool(); }
    static ScriptVar Get(const ScriptVar& target, const char* name)
    {
        // An object value can be an instance or a plain struct, and the two are read by different
        // builtins. One that is no existing instance is read as a struct; anything else, such as a
        // numeric id, goes to the instance builtin.
        return target.Kind() == VALUE_OBJECT && !CallBuiltin("instance_exists", {target}).Bool()
                   ? CallBuiltin("variable_struct_get", {target, ScriptVar(name)})
                   : CallBuiltin("variable_instance_get", {target, ScriptVar(name)});
    }
    static ScriptVar At(const ScriptVar& a, int i) { return a[i]; }
    static ScriptVar Member(const ScriptVar& s, const char* name)
    {
        return CallBuiltin("variable_struct_get", {s, ScriptVar(name)});
    }
    static ScriptVar Call(const CompiledVariable& method, const ScriptVar& arg)
    {
        // The method is read from the HUD at the time of the call, with the HUD as self and other,
        // so the HUD must exist.
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        return Compiled_CallMethod(Compiled_GetMember(gui, method), gui, gui, arg);
    }
    // Runs one event function of the HUD at once, outside the frame's own order: an alarm's code
    // can be tested without waiting for the alarm to run down.
    static void Event(RValue& (*fn)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**))
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        Compiled_CallScript(fn, gui, gui);
    }

    ScriptedDialogHost dialogs;
    // Four bytes a pixel, red first, row after row at the window's full size; empty until the
    // first Step.
    std::vector<uint8_t> m_screen;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

}  // namespace
