// libFuzzer target: any bytes from the game server, through the session
// object's receive path into the dispatcher, with the game's own data file
// loaded and started (data/game's manifest with the art the build drew).
//
// Input: the first byte opens the dispatcher's gate (bit 0 set: the item
// database has arrived) or leaves it closed, and with bit 1 set puts the
// input in the world: the local player in world 3 with an entity of every
// kind registered around it (the game entered that world once, at start);
// without it no entity exists. The rest is split at 0xFF
// bytes (never part of UTF-8 text) into the payloads of consecutive data
// events, so that split messages, their keys and their parts meet across
// events. Each event is posted as the engine posts it and handed out by
// the asynchronous pass. A runtime error that escapes the game's scripts
// aborts: every server input must be refused where it enters. So does an
// entity that no registered id names: however many records an input
// holds, each makes at most the one instance its id stands for.
//
// The game starts once per process. Each input then begins from the same
// state and gives back, before it returns, what it made: the world's
// instances, the session's maps and sequence number, the item list, the
// entity register, and the script objects they held (collected, their
// pools trimmed). So an input frees what it allocates, libFuzzer's leak
// check (which scans the whole heap after an input that allocated more
// than it freed) stays quiet for inputs that leak nothing, and a finding
// replays alike in a fresh process: the random seed is set per input too.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define FUZZ_HAS_LSAN 1
#endif

#include "Fuzz_Game.h"
#include "GameData_Builder.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Error.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/IBuffer.h"
#include "script/Internal_Builtins.h"
#include "script/Script_Exception.h"
#include "script/Script_Var.h"
#include "session/scrClient/scrClient_World.h"
#include "sprite/TextureLoadManager.h"
#include "foundation/World.h"

RValue& dvl_Script_scrClientJson(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int32_t kNetworkingEvent = 68;
constexpr int32_t kObjClient = 138;

CompiledVariable v_items{"items"};
CompiledVariable v_packetSeq{"packetSeq"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_stringParse{"stringParse"};
CompiledVariable v_stringParts{"stringParts"};
CompiledBuiltin b_ds_map_clear{"ds_map_clear"};
CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_ds_map_size{"ds_map_size"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};

CInstance* g_client = nullptr;

// The world the inputs with bit 1 start in: the character and one entity of
// every kind (another player, an NPC, decor, a drop, a monster), and a
// monster of another world.
constexpr const char* kCharacter = R"({"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna"})";
constexpr const char* kEntities[] = {
    R"({"type":1,"entityId":2001,"worldInd":3,"x":8,"y":7,"name":"Arvid"})",
    R"({"type":2,"entityId":2002,"worldInd":3,"x":12,"y":9,"name":"Sage"})",
    R"({"type":3,"entityId":2003,"worldInd":3,"x":5,"y":5})",
    R"({"type":4,"entityId":2004,"worldInd":3,"x":11,"y":7})",
    R"({"type":5,"entityId":2005,"worldInd":3,"x":12,"y":7,"name":"Rat"})",
    R"({"type":5,"entityId":2006,"worldInd":4,"x":12,"y":7,"name":"Wolf"})",
};

ScriptVar Json(const char* text)
{
    return Compiled_CallBuiltin(b_json_parse, g_client, g_client, ScriptVar(text));
}

void Dispatch(const char* text)
{
    Compiled_CallScript(dvl_Script_scrClientJson, g_client, g_client, Json(text));
}

// No entity is left: the persistent player included.
void ClearWorld()
{
    Compiled_CallBuiltin(b_instance_destroy, g_client, g_client, ScriptVar(kObjEntity));
    Room_RemoveDestroyedInstances();
    Compiled_SetGlobal(v_playerIns, ScriptVar(-4.0));
}

// The world of the inputs with bit 1, made afresh.
void MakeWorld()
{
    ClearWorld();
    Compiled_SetGlobal(v_playerIns, Compiled_CallScript(dvl_Script_spawnPlayer, g_client, g_client,
                                                        Json(kCharacter), ScriptVar(kObjPlayer)));
    for (const char* entity : kEntities) Compiled_CallScript(dvl_Script_handleCreation, g_client, g_client, Json(entity));
}

bool StartGame()
{
    if (!FuzzGame_Start("fuzz_server_messages")) return false;
    // Into the login room, where the session object lives on.
    g_client = Instance_FindFirstById(nullptr, nullptr, kObjClient);
    if (!g_client) return false;
    // Into the character's world room, as the server's start-up data and
    // World take the game there.
    const std::string resChar = std::string(R"({"Type":"ResChar","character":)") + kCharacter +
                                R"(,"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},)"
                                R"("spells":[{"id":0}],"items":[{"id":0}],"maxAtrDefense":1,"movementFactor":1,)"
                                R"("timezone":0})";
    Dispatch(resChar.c_str());
    Dispatch(R"({"Type":"World","entities":[]})");
    Run_HandleRoomChange();
    return Run_CurrentRoomIndex() == 8;
}

void Deliver(const uint8_t* bytes, size_t size)
{
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "type", 3);
    DsMap_AddRealByIndex(map, "id", 0);
    const int32_t buffer = Buffer_Create(size ? int32_t(size) : 1, 1, 1);
    if (size) std::memcpy(Buffer_Get(buffer)->Data(), bytes, size);
    DsMap_AddRealByIndex(map, "buffer", buffer);
    DsMap_AddRealByIndex(map, "size", double(size));
    Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
    // A frame of its own: the session's frame budget starts again.
    scrClient_BeginFrame(g_client, g_client);
    HandleAsync();
}

// The state every input starts from: the session's gate (bit 0: the item
// database has arrived), the world (bit 1), no message part waiting.
void BeginInput(uint8_t flags)
{
    Random_SetSeed(1);
    Compiled_SetGlobal(v_items, (flags & 1) ? ScriptVar::NewArray() : ScriptVar());
    Compiled_SetGlobal(v_packetSeq, ScriptVar(-1.0));
    if (flags & 2) MakeWorld();
}

// What an input made goes: its instances, the session's partial messages,
// the entity register, and the script objects nothing holds any more.
void EndInput()
{
    ClearWorld();
    Compiled_CallBuiltin(b_ds_map_clear, g_client, g_client, Compiled_GetMember(g_client, v_stringParse));
    Compiled_CallBuiltin(b_ds_map_clear, g_client, g_client, Compiled_GetMember(g_client, v_stringParts));
    Compiled_CallBuiltin(b_ds_map_clear, g_client, g_client, Compiled_GetGlobal(v_entityIdToInstanceIdMap));
    Compiled_SetGlobal(v_items, ScriptVar());
    Compiled_SetGlobal(v_packetSeq, ScriptVar(-1.0));
    // Room changes and restarts the messages asked for are not carried out.
    Run_PendingRoom() = kRoomNothingPending;
    GC_FullCollect();
    GC_TrimDeferredDeletes(INT64_MAX / 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Traces go to standard output; one per input would drown the report.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    // The game stays loaded for the whole run: what loading it allocates
    // is not an input's leak.
#ifdef FUZZ_HAS_LSAN
    __lsan::ScopedDisabler loading;
#endif
    if (!StartGame()) std::abort();
    // An input in the world and its end, once: what the first such input
    // makes for good (looked-up sprites and layers, grown tables) is made
    // here, not counted against it.
    BeginInput(3);
    Deliver(reinterpret_cast<const uint8_t*>(R"({"Type":"Ping"})"), 15);
    EndInput();
    // As the runner does on its way out: the rooms go while what their
    // instances' Clean Up events reach is still there, not in the
    // program's exit, where the collector may already be gone.
    std::atexit(Run_FreeRooms);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1 << 20)) return 0;
    BeginInput(data[0]);
    size_t begin = 1;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        Deliver(data + begin, i - begin);
        begin = i + 1;
    }
    if (Error_State().errorOccurred) std::abort();
    Room_RemoveDestroyedInstances();
    const int entities = Compiled_CallBuiltin(b_instance_number, g_client, g_client, ScriptVar(kObjEntity)).Int();
    const int registered =
        Compiled_CallBuiltin(b_ds_map_size, g_client, g_client, Compiled_GetGlobal(v_entityIdToInstanceIdMap)).Int();
    if (entities > registered) std::abort();
    EndInput();
    return 0;
}
