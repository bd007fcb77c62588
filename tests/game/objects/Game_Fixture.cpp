/*
 * Builds a game file from the manifest, loads and starts it inside the test process, and reaches
 * its globals and builtins by name. StartGame comes first: it makes sure the builtins are
 * registered, and ConnectSink and CallBuiltin look them up in that table. TearDown releases what
 * the game left in process-wide state, then hands over to the room fixture. The step clock works
 * apart from the fixture: it swaps one function of the frame source for one that reads a variable
 * of this file.
 */
#include "Game_Fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GameData_Manifest.h"
#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Object_Table.h"
#include "io/IO_Main.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/VertexFormat.h"
#include "room/Camera.h"
#include "room/Room_Builtins.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "script/RValue_Operators.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"
#include "script/VXObjectBase.h"
#include "sprite/TextureLoadManager.h"

bool GameTest::StartGame()
{
    Variable_BuiltIn_Init();
    Instance_InstallHooks();  // the instance targets of `with`, as the start-up installs them
    int id;
    // Every group, unless an earlier game of this process registered them
    // (fixtures of single groups register only theirs; a name registered
    // twice keeps its first entry).
    if (!Function_Find("draw_text_transformed", &id)) InitDVLFunctions();
    // One name stands for its whole group in each of these checks, so a group found registered is
    // skipped as a whole.
    if (!Function_Find("view_get_camera", &id)) Camera_RegisterBuiltins();
    if (!Function_Find("matrix_build", &id)) Matrix_RegisterBuiltins();
    if (!Function_Find("@@NewDVLObject@@", &id)) Function_Internal_Init();
    TextureLoadManager_Create();  // as the start-up makes it
    IO_Init();
    IO_Update();
    Compiled_HandOver();
    const SCodeLink& link = Compiled_LinkRecord();
    m_game = GameDataBuilder();
    // Names go in by table order, so code i of the written file is entry i of the table linked
    // into this program.
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) m_game.codeNames.emplace_back(link.compiledScripts[i].name);
    std::string error;
    if (!GameData_ReadManifest(RUNNER_GAME_FOLDER, &m_game, &error)) {
        Log() += error;
        return false;
    }
    const std::string path = TempPath(".win");
    if (!m_game.Write(path, &error)) {
        Log() += error;
        return false;
    }
    LoadSave_RecordGameFile(path.c_str());  // as the runner records the file it plays
    // The order matters: each step runs only when the one before it succeeded, and the header is
    // read from the image in g_GameFile.
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    // The flag is up before the start, so code run by it sees a running game. A false result only
    // lowers the flag; StartGame still returns true.
    Run_Flags().running = true;
    if (!Run_StartGame()) Run_Flags().running = false;
    return true;
}

void GameTest::ConnectSink()
{
    // Nobody calls accept: the system completes the connection from the listen queue. A failed
    // ASSERT leaves only this function, and the caller goes on.
    m_sink = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(m_sink, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(m_sink, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(m_sink, 1), 0);
    // The port was left at 0 for bind, so the system chose one; this call writes the chosen port
    // back into the address for the connect below.
    ASSERT_EQ(getsockname(m_sink, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const ScriptVar socket = CallBuiltin("network_create_socket", {ScriptVar(0.0)});
    ASSERT_GE(CallBuiltin("network_connect_raw", {socket, ScriptVar("127.0.0.1"), ScriptVar(double(ntohs(address.sin_port)))})
                  .Real(),
              0);
    CallBuiltin("variable_global_set", {ScriptVar("clientSocket"), socket});
}

void GameTest::TearDown()
{
    // -1 stands for no listener, so a test that never called ConnectSink passes through here
    // unharmed.
    if (m_sink >= 0) close(m_sink);
    m_sink = -1;
    LoadSave_ResetGameFileFolder();
    // The cameras' script instance goes before the collector's objects do.
    Camera_Manager().Clear();
    // The game's statics and vertex formats belong to this game: the next
    // one makes its own.
    Script_ForgetStatics();
    VertexFormat_FreeAll();
    RoomGameTest::TearDown();
}

const RValue* GameTest::Global(const char* name)
{
    return Variable_GlobalObject()->FindMemberByName(name);
}

std::string GameTest::Text(const RValue& v)
{
    TextBuffer buffer;
    RValue_ToString(&v, &buffer);
    // The text is copied out before the buffer that holds it is freed.
    std::string text = buffer.Text();
    TextBuffer_Free(&buffer);
    return text;
}

CInstance* FirstInstance(int32_t objectIndex)
{
    return Instance_FindFirstById(nullptr, nullptr, objectIndex);
}

ScriptVar CallBuiltin(const char* name, std::vector<ScriptVar> args)
{
    int id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<RValue*> argv;
    // The pointers lead into `args`, which lives until the call is over. The closing null is not
    // counted: two arguments give three pointers and a count of 2.
    for (ScriptVar& a : args) argv.push_back(&a.Value());
    argv.push_back(nullptr);
    ScriptVar out;
    Builtin_Call(nullptr, nullptr, out.Value(), int(args.size()), id, argv.data());
    return out;
}

namespace {
// Microseconds of one step, by default a sixtieth of a second (1,000,000 / 60, rounded). It stands
// outside the class because stepDelta is a plain function pointer and its lambda can capture
// nothing.
int64_t g_virtualStep = 16667;
}  // namespace

VirtualStepClock::VirtualStepClock(int64_t micros)
{
    BuiltinVarFrameSource source = BuiltinVar_FrameSource();
    m_saved = source.stepDelta;
    source.stepDelta = [] { return g_virtualStep; };
    g_virtualStep = micros;
    BuiltinVar_SetFrameSource(source);
}

VirtualStepClock::~VirtualStepClock()
{
    // The source is read afresh, so other fields changed while the clock lived are kept and only
    // stepDelta goes back.
    BuiltinVarFrameSource source = BuiltinVar_FrameSource();
    source.stepDelta = m_saved;
    BuiltinVar_SetFrameSource(source);
}

void VirtualStepClock::Set(int64_t micros) { g_virtualStep = micros; }
