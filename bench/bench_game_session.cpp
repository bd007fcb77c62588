// Server messages through the session object's receive path and the
// dispatcher, as the engine hands them out (a data event each: its map and
// buffer posted, the asynchronous pass run), against json_parse of the same
// bytes alone. Two loads of 1,000 messages: Deltas of 50 events of kinds
// the dispatcher does not handle, and the same messages compressed as
// one-part split messages (on the anchor's side the Base64 decode and the
// inflate run too, through the same builtins). Goal: at most 1.5 times the
// anchor; the figure is the ratio of a pair, with microseconds per message
// as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "room/Room_Builtins.h"
#include "room/Room.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/IBuffer.h"
#include "script/Script_Exception.h"
#include "session/scrClient/scrClient_World.h"

namespace {

constexpr int kMessages = 1000;
constexpr int kEvents = 50;
// The object index oClient must have in the built data file. StartGame puts 138 placeholders, 0 to
// 137, ahead of it to get there.
constexpr int32_t kObjClient = 138;
// The event number Deliver posts under. It must match the 68 in oClient's event list in StartGame,
// or the posted messages reach no handler.
constexpr int32_t kNetworkingEvent = 68;

CompiledVariable v_items{"items"};
CompiledVariable v_Ping{"Ping"};
CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_buffer_create{"buffer_create"};
CompiledBuiltin b_buffer_write{"buffer_write"};
CompiledBuiltin b_buffer_compress{"buffer_compress"};
CompiledBuiltin b_buffer_base64_encode{"buffer_base64_encode"};
CompiledBuiltin b_buffer_base64_decode{"buffer_base64_decode"};
CompiledBuiltin b_buffer_decompress{"buffer_decompress"};
CompiledBuiltin b_buffer_read{"buffer_read"};
CompiledBuiltin b_buffer_seek{"buffer_seek"};
CompiledBuiltin b_buffer_tell{"buffer_tell"};
CompiledBuiltin b_buffer_delete{"buffer_delete"};
CompiledBuiltin b_buffer_get_size{"buffer_get_size"};

CInstance* g_client = nullptr;

// Builds a small data file with one room and one oClient in the temporary directory, then loads
// and starts it through the engine's own calls. The hooks and builtins are set up before the file
// is loaded, and the client can be looked up only after Run_StartGame.
bool StartGame()
{
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    Variable_BuiltIn_Init();
    InitDVLFunctions();
    Camera_RegisterBuiltins();
    GameDataBuilder game;
    const SCodeLink& link = Compiled_LinkRecord();
    // The file's code names are taken from the link record, in its order, so the data names the
    // same scripts as the program was built with.
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    // The position in game.objects is the object's index, so these fillers exist only to push
    // oClient to kObjClient.
    for (int32_t i = 0; i < kObjClient; ++i) {
        GameDataObject placeholder;
        placeholder.name = "objPlaceholder" + std::to_string(i);
        game.objects.push_back(placeholder);
    }
    GameDataObject client;
    client.name = "oClient";
    // Two events are enough: Create sets the client up, and event 7 with number 68 receives the
    // messages that Deliver posts.
    client.events = {{0, 0, "dvl_Object_oClient_Create_0"}, {7, 68, "dvl_Object_oClient_Other_68"}};
    game.objects.push_back(client);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_session";
    room.width = room.height = 64;
    GameDataInstance instance;
    instance.object = "oClient";
    room.instances.push_back(instance);
    game.globalVariables = {"playerIns", "clientSocket", "Ping", "Account", "packetSeq", "items", "spells"};
    const std::string path = (std::filesystem::temp_directory_path() / "bench_game_session.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_game_session: %s\n", error.c_str());
        return false;
    }
    Compiled_HandOver();
    Instance_InstallHooks();
    // The steps run from left to right and stop at the first failure, so each one can count on
    // those before it: the header is read from the image that RunnerLoadGame brought in.
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    ScriptException_InstallErrorHooks();
    Run_Flags().running = true;
    Run_StartGame();
    // The lookup is given an object index here instead of an instance id, and yields the first
    // oClient in the room.
    g_client = Instance_FindFirstById(nullptr, nullptr, kObjClient);
    // The gate is open: the character's data has arrived.
    Compiled_SetGlobal(v_items, ScriptVar::NewArray());
    return g_client != nullptr;
}

bool Started()
{
    // StartGame runs once per process and its outcome is kept, so after a failure every benchmark
    // skips with an error instead of trying again.
    static const bool started = StartGame();
    return started;
}

std::vector<std::string> DeltaMessages()
{
    std::vector<std::string> out;
    // The texts differ by seq and by nothing else. Their 50 events use seven names in turn: event
    // 8 is notHandled1 with entityId 1008 and x 8.
    for (int m = 0; m < kMessages; ++m) {
        std::string text = R"({"Type":"Deltas","seq":)" + std::to_string(m) + R"(,"deltas":[)";
        for (int e = 0; e < kEvents; ++e)
            text += (e ? "," : "") + std::string(R"({"event":"notHandled)") + std::to_string(e % 7) +
                    R"(","entityId":)" + std::to_string(1000 + e) + R"(,"x":)" + std::to_string(e) + "}";
        out.push_back(text + "]}");
    }
    return out;
}

// The message's zlib stream in Base64, made with the engine's builtins.
std::string Compressed(const std::string& message)
{
    // The buffer starts at one byte and the message is far longer, so it has to be of a kind that
    // grows as it is written.
    const ScriptVar buffer = Compiled_CallBuiltin(b_buffer_create, nullptr, nullptr, ScriptVar(1.0), ScriptVar(1.0),
                                                  ScriptVar(1.0));
    Compiled_CallBuiltin(b_buffer_write, nullptr, nullptr, buffer, ScriptVar(13.0), ScriptVar(message.c_str()));
    // The write position gives the number of bytes written. A growing buffer can be larger than
    // that, and its full size would put unused bytes into the compressed stream.
    const ScriptVar size = Compiled_CallBuiltin(b_buffer_tell, nullptr, nullptr, buffer);
    const ScriptVar packed =
        Compiled_CallBuiltin(b_buffer_compress, nullptr, nullptr, buffer, ScriptVar(0.0), size);
    const ScriptVar text = Compiled_CallBuiltin(b_buffer_base64_encode, nullptr, nullptr, packed, ScriptVar(0.0),
                                                Compiled_CallBuiltin(b_buffer_get_size, nullptr, nullptr, packed));
    // Buffers are freed by hand, not by the garbage collector. The Base64 text is a value of its
    // own by now, so both can go before it is returned.
    Compiled_CallBuiltin(b_buffer_delete, nullptr, nullptr, buffer);
    Compiled_CallBuiltin(b_buffer_delete, nullptr, nullptr, packed);
    return text.Text();
}

// Made on first use and then shared, so both plain benchmarks and the packed set work from the
// same bytes.
const std::vector<std::string>& Plain()
{
    static const std::vector<std::string> messages = DeltaMessages();
    return messages;
}

// Base64 of each message's zlib stream, and the message split around it.
struct Packed {
    // Entry i of both lists comes from message i of Plain(). The anchor reads base64 and the
    // client receives chunked, so the two sides inflate the same streams.
    std::vector<std::string> base64, chunked;
};
// The overload without an argument holds the whole set, while the one taking a string packs a
// single message. Packing goes through the engine's builtins, so Started() must have succeeded
// before the first call.
const Packed& Compressed()
{
    static const Packed packed = [] {
        Packed p;
        int key = 0;
        for (const std::string& m : Plain()) {
            p.base64.push_back(Compressed(m));
            // Each message has a key of its own and is complete in one part, i 1 of 1. The subStr
            // is a 1 followed by the Base64, which needs no JSON escaping because its alphabet has
            // neither quotes nor backslashes.
            p.chunked.push_back(R"({"Type":"Chunked","key":)" + std::to_string(key++) +
                                R"(,"i":1,"of":1,"subStr":"1)" + p.base64.back() + R"("})");
        }
        return p;
    }();
    return packed;
}

// One data event as the engine posts it, handed out by the async pass.
void Deliver(const std::string& bytes)
{
    // Map and buffer are made anew for each message and are not freed here: both go along with the
    // posted event. HandleAsync then runs at once, so no more than one of these messages waits at
    // a time.
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "type", 3);
    DsMap_AddRealByIndex(map, "id", 0);
    // The buffer is exactly as long as the message, with no terminating zero, so the length
    // travels separately under the size key.
    const int32_t buffer = Buffer_Create(int32_t(bytes.size()), 1, 1);
    std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
    DsMap_AddRealByIndex(map, "buffer", buffer);
    DsMap_AddRealByIndex(map, "size", double(bytes.size()));
    Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
    // A frame of its own: the session's frame budget starts again.
    scrClient_BeginFrame(g_client, g_client);
    HandleAsync();
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    // The value is the number of messages in millions. As a rate it becomes millions per second,
    // and inverted it is microseconds per message. With 10 iterations in 0.05 s: 0.01 / 0.05 =
    // 0.2, inverted 5.
    state.counters["us_per_message"] = benchmark::Counter(
        double(state.iterations()) * kMessages * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DeltasThroughTheClient(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    for (auto _ : state)
        for (const std::string& m : Plain()) Deliver(m);
    Report(state);
}
BENCHMARK(BM_DeltasThroughTheClient)->Unit(benchmark::kMillisecond);

void BM_DeltasJsonParseAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // The strings become script values before the timing starts, so the loop measures json_parse
    // and not the conversion.
    std::vector<ScriptVar> texts;
    for (const std::string& m : Plain()) texts.emplace_back(m.c_str());
    for (auto _ : state)
        for (const ScriptVar& t : texts) benchmark::DoNotOptimize(Compiled_CallBuiltin(b_json_parse, nullptr, nullptr, t));
    Report(state);
}
BENCHMARK(BM_DeltasJsonParseAlone)->Unit(benchmark::kMillisecond);

void BM_CompressedThroughTheClient(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // Fetched ahead of the loop because the first call compresses all 1,000 messages, which must
    // not be timed.
    const Packed& packed = Compressed();
    for (auto _ : state)
        for (const std::string& m : packed.chunked) Deliver(m);
    Report(state);
}
BENCHMARK(BM_CompressedThroughTheClient)->Unit(benchmark::kMillisecond);

void BM_CompressedInflateAndParseAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    std::vector<ScriptVar> texts;
    for (const std::string& m : Compressed().base64) texts.emplace_back(m.c_str());
    for (auto _ : state)
        for (const ScriptVar& t : texts) {
            // Decoding and inflating each return a new buffer. Both are deleted at the end of the
            // pass, or every iteration would leave 2,000 buffers behind.
            const ScriptVar packed = Compiled_CallBuiltin(b_buffer_base64_decode, nullptr, nullptr, t);
            const ScriptVar plain = Compiled_CallBuiltin(b_buffer_decompress, nullptr, nullptr, packed);
            // Goes back to the first byte, so that the read takes the text from its beginning.
            Compiled_CallBuiltin(b_buffer_seek, nullptr, nullptr, plain, ScriptVar(0.0), ScriptVar(0.0));
            const ScriptVar json = Compiled_CallBuiltin(b_buffer_read, nullptr, nullptr, plain, ScriptVar(11.0));
            // The parsed value is used for nothing else, so DoNotOptimize marks it as needed.
            benchmark::DoNotOptimize(Compiled_CallBuiltin(b_json_parse, nullptr, nullptr, json));
            Compiled_CallBuiltin(b_buffer_delete, nullptr, nullptr, packed);
            Compiled_CallBuiltin(b_buffer_delete, nullptr, nullptr, plain);
        }
    Report(state);
}
BENCHMARK(BM_CompressedInflateAndParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
