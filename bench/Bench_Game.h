// The set-up of the benchmarks that run the game's compiled objects: the
// runner's services started as the runner starts them, the game's own data
// file written from its manifest beside this build's art and extension
// library (RUNNER_GAME_FOLDER), loaded and its first room started.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "Game_Start.h"
#include "draw/GR_Draw.h"
#include "graphics/Graphics_Device.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"

// The client's message handler, compiled into the game's code.
RValue& dvl_Script_scrClientJson(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

// Bound with the game's code, as every compiled builtin reference is.
inline CompiledBuiltin g_benchJsonParse{"json_parse"};

// Hands one server message (JSON text) to the client as its socket would.
inline void BenchGame_Dispatch(CInstance* client, const std::string& text)
{
    const ScriptVar msg = Compiled_CallBuiltin(g_benchJsonParse, client, client, ScriptVar(text.c_str()));
    Compiled_CallScript(dvl_Script_scrClientJson, client, client, msg);
}

// name names the written game file and the error line; commandLine is the
// runner's (null: none); with window, a 1200 x 756 window and its drawing;
// adjust (when given) changes the game's data before it is written.
inline bool BenchGame_Start(const char* name, const char* commandLine, bool window,
                            void (*adjust)(GameDataBuilder&) = nullptr)
{
    MemoryManager::Init();
    ParseCommandLine(commandLine);
    Run_InstallHooks();
    if (window) {
        PlatformWindowDesc desc;
        desc.width = 1200;
        desc.height = 756;
        if (!Platform_WindowCreate(desc) || !Graphics_Init(1200, 756, 0)) return false;
        GR_Draw_Init();
    }
    GameStart_RegisterBuiltins();
    std::string error;
    if (!GameStart_Load(RUNNER_GAME_FOLDER, std::string(RUNNER_GAME_FOLDER) + "/" + name + ".win", adjust, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    Run_StartGame();
    return true;
}

// Declared at start-up as every compiled name is (bound when the game loads).
inline CompiledBuiltin b_benchNetworkCreateSocket{"network_create_socket"};
inline CompiledBuiltin b_benchNetworkConnectRaw{"network_connect_raw"};
inline CompiledVariable v_benchClientSocket{"clientSocket"};

// The game's server connection for a benchmark without a server: a
// listener on the loopback whose one connection a thread drains, and the
// game's socket (global.clientSocket) connected to it, so that what the
// game sends is sent and taken (a failed send signs the player out and
// restarts the game). Call it once the session object exists, before the
// character enters its room. False when no connection could be made.
inline bool BenchGame_ConnectSink()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    std::thread([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (peer < 0) return;
        char discard[65536];
        while (::read(peer, discard, sizeof discard) > 0) {
        }
        ::close(peer);
    }).detach();
    constexpr double kSocketTcp = 0;
    const ScriptVar socket = Compiled_CallBuiltin(b_benchNetworkCreateSocket, nullptr, nullptr, ScriptVar(kSocketTcp));
    if (socket.Real() < 0) return false;
    const ScriptVar status = Compiled_CallBuiltin(b_benchNetworkConnectRaw, nullptr, nullptr, socket,
                                                  ScriptVar("127.0.0.1"), ScriptVar(double(ntohs(address.sin_port))));
    if (status.Real() < 0) return false;
    Compiled_SetGlobal(v_benchClientSocket, socket);
    return true;
}

// The character the game benchmarks enter with: Brenna on tile (x, y) of
// world 3, hurt, with 37 experience points and no tasks.
struct BenchGameCharacter {
    int level = 1;
    int x = 20, y = 20;
    const char* id = nullptr;    // the character's "_id", when given
    bool canChangeName = true;   // false: the record leaves the field out
    std::string fields{};        // more of the character's record, each field led by a comma
    std::string spells = "[]";   // the game's spell list
    std::string items = "[]";    // the game's item list
};

// The start-up data (ResChar) of that character.
inline std::string BenchGame_ResChar(const BenchGameCharacter& c)
{
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1,"worldInd":3,"x":)" + std::to_string(c.x) +
           R"(,"y":)" + std::to_string(c.y) + R"(,"name":"Brenna",)" +
           (c.id ? R"("_id":")" + std::string(c.id) + R"(",)" : std::string()) + R"("level":)" +
           std::to_string(c.level) + R"(,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,)" +
           (c.canChangeName ? R"("canChangeName":true,)" : "") +
           R"("factor":0,"antilogout":0,"pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},)"
           R"("hotkeys":[])" + c.fields +
           R"(},"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"spells":)" + c.spells +
           R"(,"items":)" + c.items + R"(,"maxAtrDefense":1,"movementFactor":1,"timezone":0})";
}

// The least start-up data the client takes: a character on tile (x, y) of
// world 3 (named Brenna when named), no spells, items or tasks.
inline std::string BenchGame_BareResChar(int x, int y, bool named)
{
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1,"worldInd":3,"x":)" + std::to_string(x) +
           R"(,"y":)" + std::to_string(y) + (named ? R"(,"name":"Brenna")" : "") +
           R"(},"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":[],"items":[],)"
           R"("maxAtrDefense":1,"movementFactor":1,"timezone":0})";
}

// The game started (the benchmark's name naming the data file and, with
// -ext, the command line; with window, its window; adjust as in
// BenchGame_Start), its first room run, the session connected to a sink
// (BenchGame_ConnectSink), and the character of the start-up data `resChar`
// entered in the world room that the World message `world` fills. client:
// the session's object; gui (when given): the HUD's. False when any step
// failed or a room change is still pending.
inline bool BenchGame_EnterWorld(const char* name, const std::string& resChar, const std::string& world,
                                 CInstance** client, CInstance** gui, bool window = true,
                                 void (*adjust)(GameDataBuilder&) = nullptr)
{
    constexpr int32_t kClient = 138, kGUI = 137;  // oClient, objGUI
    if (!BenchGame_Start(name, (std::string(name) + " -ext").c_str(), window, adjust)) return false;
    Run_Update();
    Run_HandleRoomChange();
    *client = Instance_FindFirstById(nullptr, nullptr, kClient);
    if (!*client || !BenchGame_ConnectSink()) return false;
    BenchGame_Dispatch(*client, resChar);
    BenchGame_Dispatch(*client, world);
    Run_HandleRoomChange();
    if (gui && !(*gui = Instance_FindFirstById(nullptr, nullptr, kGUI))) return false;
    return Run_PendingRoom() == kRoomNothingPending;
}
