// The file layer against its anchors, measured in one run:
// - json_parse and json_stringify of three generated messages of the game's
//   kinds (World: 200 entities, Deltas: 50 changes, ResChar: 255 items)
//   against json-c alone (parse and free; build the same tree and
//   serialise). The engine's side turns the text into script values or the
//   values into text. The values a parse made are handed to the collector
//   in the game; here they are freed with the clock stopped, so the figure
//   is what json_parse itself costs. Time per iteration is the time per
//   message.
// - json_parse of a 10 MiB text (a world message of about 40,000
//   entities) against simdjson's parse alone into its document (the
//   parser and padded text made once) and json-c's parse and free. Goal:
//   the engine's parse at most 3x simdjson's. The engine's parse runs with
//   the allocator's pools on, as in the game, and once more with the
//   allocator's blocks from the C heap (object records and value cells
//   come from the collector's own pools in both rows). Each row parses
//   once before its clock starts, so all of them time memory already
//   touched; the engine's values (the untimed parse's too) go to a full
//   collection with the clock stopped, as the game's would: the freed
//   objects' records and blocks are reused by the next parse, and the
//   object table keeps the room the parse needs (freeing every object
//   would give the table and the records back, and each parse would time
//   their first touch again).
// - json_parse of hostile texts, for memory rather than time: 10^7 tiny
//   values in one array, arrays nested to the depth limit, a 100 MB
//   string, and the tiny values again with the last one spoilt (a refused
//   text). Reported: the resident memory the parse added at its
//   peak over the bytes its values hold (an array element or string byte
//   each; goal: within the heap goal's slack, 2x), and what a text left
//   behind once it was released (objects in the table, bytes of the
//   tracked heap; goal: nothing for a refused text).
// - a whole-file read of 1 MiB and 64 MiB through the save area against
//   open + fstat + one read() into a block of its own.
// - a save of 1 KiB, 1 MiB and 64 MiB over an existing file (a temporary
//   written, synced and renamed over it, then the folder synced) against
//   writing the same bytes in place with the same sync (open with O_TRUNC,
//   write, fsync, close); the in-place write without the sync is shown too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file/Json.h"
#include "file/LoadSave.h"
#include "host/Memory_Manager.h"
#include "script/GC_Main.h"
#include "script/Object_Table.h"
#include "script/RValue.h"

namespace {

std::string WorldMessage()
{
    std::mt19937 random(1);
    std::string s = "{\"type\":\"world\",\"tick\":123456,\"zone\":\"Harbor of Ashes\",\"entities\":[";
    for (int i = 0; i < 200; ++i) {
        if (i) s += ',';
        s += "{\"id\":" + std::to_string(100000 + i) + ",\"kind\":\"npc\",\"name\":\"Entity " + std::to_string(i) +
             "\",\"x\":" + std::to_string(random() % 4096) + ".5,\"y\":" + std::to_string(random() % 4096) +
             ".25,\"hp\":" + std::to_string(random() % 1000) + ",\"maxHp\":1000,\"level\":" +
             std::to_string(random() % 60) + ",\"flags\":[1,0,1],\"guild\":null,\"moving\":true}";
    }
    return s + "]}";
}

std::string DeltasMessage()
{
    std::mt19937 random(2);
    std::string s = "{\"type\":\"deltas\",\"tick\":123457,\"list\":[";
    for (int i = 0; i < 50; ++i) {
        if (i) s += ',';
        s += "{\"id\":" + std::to_string(100000 + i) + ",\"dx\":" + std::to_string(int(random() % 9) - 4) +
             ".125,\"dy\":" + std::to_string(int(random() % 9) - 4) + ".5,\"hp\":" + std::to_string(random() % 1000) +
             "}";
    }
    return s + "]}";
}

std::string ResCharMessage()
{
    std::mt19937 random(3);
    std::string s = "{\"type\":\"reschar\",\"char\":{\"name\":\"Aline\",\"class\":\"mage\",\"gold\":4294967296},\"items\":[";
    for (int i = 0; i < 255; ++i) {
        if (i) s += ',';
        s += "{\"slot\":" + std::to_string(i) + ",\"item\":\"item_" + std::to_string(random() % 5000) +
             "\",\"count\":" + std::to_string(random() % 99 + 1) + ",\"bound\":false,\"props\":{\"dur\":" +
             std::to_string(random() % 100) + ",\"q\":\"rare\"}}";
    }
    return s + "]}";
}

const std::string& Message(int which)
{
    static const std::string messages[] = {WorldMessage(), DeltasMessage(), ResCharMessage()};
    return messages[which];
}

const char* const kNames[] = {"World", "Deltas", "ResChar"};

void JsonC_Parse(benchmark::State& state)
{
    const std::string& text = Message(int(state.range(0)));
    for (auto _ : state) {
        json_tokener* tok = json_tokener_new_ex(128);
        json_object* value = json_tokener_parse_ex(tok, text.c_str(), -1);
        benchmark::DoNotOptimize(value);
        json_object_put(value);
        json_tokener_free(tok);
    }
    state.SetLabel(kNames[state.range(0)]);
}

// Frees every script object, then makes the shared struct prototype again
// (freeing all objects takes it too), as a running game always has it.
void FreeValuesKeepingPrototypes()
{
    GCObjectTable_FreeAll();
    RValue warm = RValue_Undefined();
    Json_ParseToValue(&warm, "{}");
    RValue_ReleaseRefs(&warm);
}

// A full collection, as the game's would free values no longer held (the
// collector stays off in a program without a window unless forced on).
void CollectValues()
{
    GC_SetForcedOn(true);
    GC_FullCollect();
    GC_SetForcedOn(false);
}

void Engine_JsonParse(benchmark::State& state)
{
    const std::string& text = Message(int(state.range(0)));
    FreeValuesKeepingPrototypes();
    for (auto _ : state) {
        RValue value = RValue_Undefined();
        Json_ParseToValue(&value, text.c_str());
        benchmark::DoNotOptimize(value);
        RValue_ReleaseRefs(&value);
        state.PauseTiming();
        FreeValuesKeepingPrototypes();
        state.ResumeTiming();
    }
    state.SetLabel(kNames[state.range(0)]);
}

// json-c alone: the same tree built by hand from a plain description of the
// message (read once, its json-c tree freed before the clock starts, so no
// long-lived json-c objects sit among the ones measured), then serialised
// and freed. Numbers are reals, as script values hold them.
struct Node {
    enum Kind { Null, Real, Text, Object, Array } kind = Null;
    double real = 0;
    std::string text;
    std::vector<std::pair<std::string, Node>> members;
    std::vector<Node> elements;
};

Node Describe(json_object* v)
{
    Node n;
    switch (json_object_get_type(v)) {
    case json_type_null: break;
    case json_type_boolean: n.kind = Node::Real; n.real = json_object_get_boolean(v) ? 1.0 : 0.0; break;
    case json_type_double: n.kind = Node::Real; n.real = json_object_get_double(v); break;
    case json_type_int: n.kind = Node::Real; n.real = double(json_object_get_int64(v)); break;
    case json_type_string: n.kind = Node::Text; n.text = json_object_get_string(v); break;
    case json_type_object: {
        n.kind = Node::Object;
        json_object_object_foreach(v, key, member) n.members.emplace_back(key, Describe(member));
        break;
    }
    case json_type_array:
        n.kind = Node::Array;
        for (size_t i = 0; i < json_object_array_length(v); ++i)
            n.elements.push_back(Describe(json_object_array_get_idx(v, i)));
        break;
    }
    return n;
}

json_object* Build(const Node& n)
{
    switch (n.kind) {
    case Node::Null: return nullptr;
    case Node::Real: return json_object_new_double(n.real);
    case Node::Text: return json_object_new_string_len(n.text.data(), int(n.text.size()));
    case Node::Object: {
        json_object* out = json_object_new_object();
        for (const auto& [key, member] : n.members) json_object_object_add(out, key.c_str(), Build(member));
        return out;
    }
    case Node::Array: {
        json_object* out = json_object_new_array_ext(int(n.elements.size()));
        for (const Node& e : n.elements) json_object_array_add(out, Build(e));
        return out;
    }
    }
    return nullptr;
}

void JsonC_Stringify(benchmark::State& state)
{
    json_object* source = json_tokener_parse(Message(int(state.range(0))).c_str());
    const Node message = Describe(source);
    json_object_put(source);
    for (auto _ : state) {
        json_object* tree = Build(message);
        const char* text = json_object_to_json_string_ext(tree, 0);
        benchmark::DoNotOptimize(text);
        json_object_put(tree);
    }
    state.SetLabel(kNames[state.range(0)]);
}

void Engine_JsonStringify(benchmark::State& state)
{
    RValue value = RValue_Undefined();
    Json_ParseToValue(&value, Message(int(state.range(0))).c_str());
    for (auto _ : state) {
        json_object* tree = Json_FromValue(&value);
        std::string text = Json_ToText(tree, JSON_PLAIN);
        benchmark::DoNotOptimize(text);
        json_object_put(tree);
    }
    RValue_ReleaseRefs(&value);
    GCObjectTable_FreeAll();
    state.SetLabel(kNames[state.range(0)]);
}

BENCHMARK(JsonC_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_JsonParse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(JsonC_Stringify)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_JsonStringify)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

const std::string& LargeMessage()
{
    static const std::string text = [] {
        std::mt19937 random(4);
        std::string s = "{\"type\":\"world\",\"tick\":123456,\"zone\":\"Harbor of Ashes\",\"entities\":[";
        for (int i = 0; s.size() < (size_t(10) << 20); ++i) {
            if (i) s += ',';
            s += "{\"id\":" + std::to_string(100000 + i) + ",\"kind\":\"npc\",\"name\":\"Entity " +
                 std::to_string(i) + "\",\"x\":" + std::to_string(random() % 4096) + ".5,\"y\":" +
                 std::to_string(random() % 4096) + ".25,\"hp\":" + std::to_string(random() % 1000) +
                 ",\"maxHp\":1000,\"level\":" + std::to_string(random() % 60) +
                 ",\"flags\":[1,0,1],\"guild\":null,\"moving\":true}";
        }
        return s + "]}";
    }();
    return text;
}

void Simdjson_Parse10MiB(benchmark::State& state)
{
    const simdjson::padded_string text(LargeMessage());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("simdjson refused");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void JsonC_Parse10MiB(benchmark::State& state)
{
    const std::string& text = LargeMessage();
    // Warm, as the other rows: one parse and free before the clock starts.
    json_object_put(json_tokener_parse(text.c_str()));
    for (auto _ : state) {
        json_tokener* tok = json_tokener_new_ex(128);
        json_object* value = json_tokener_parse_ex(tok, text.c_str(), -1);
        benchmark::DoNotOptimize(value);
        json_object_put(value);
        json_tokener_free(tok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The argument: the allocator's pools on (1, as the game runs) or off (0,
// every block from the C heap).
void Engine_JsonParse10MiB(benchmark::State& state)
{
    const std::string& text = LargeMessage();
    const bool pools = MemoryManager::PoolsEnabled();
    MemoryManager::SetPoolsEnabled(state.range(0) != 0);
    FreeValuesKeepingPrototypes();
    // One parse before the clock starts, as simdjson's parser is made
    // before its loop: every row then times memory that has been touched
    // already (a one-iteration row would otherwise time little but the
    // first touch of its pool chunks or heap pages).
    // Its values go to a collection, as every timed parse's do, so that
    // each timed parse starts from what a collection leaves.
    {
        RValue value = RValue_Undefined();
        Json_ParseToValue(&value, text.c_str());
        RValue_ReleaseRefs(&value);
        CollectValues();
    }
    for (auto _ : state) {
        RValue value = RValue_Undefined();
        if (!Json_ParseToValue(&value, text.c_str())) state.SkipWithError("refused");
        benchmark::DoNotOptimize(value);
        state.PauseTiming();
        RValue_ReleaseRefs(&value);
        CollectValues();
        state.ResumeTiming();
    }
    FreeValuesKeepingPrototypes();
    MemoryManager::SetPoolsEnabled(pools);
    state.SetLabel(state.range(0) ? "pools" : "C heap");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(Simdjson_Parse10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonC_Parse10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Engine_JsonParse10MiB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The process's resident memory now and its peak since the last reset
// (bytes; -1 when the system does not say).
int64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length) * 1024;
    }
    return -1;
}

// Starts the peak over from the memory resident now; false when the
// system does not allow it.
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

int64_t TrackedHeapBytes()
{
    uint64_t used = 0, freeBytes = 0, peak = 0;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    return int64_t(used);
}

enum class Hostile { TinyValues, DeepArrays, LongString, RefusedTinyValues };

// The text and the bytes its values hold.
std::string HostileText(Hostile kind, double* valueBytes)
{
    constexpr int64_t kTiny = 10000000;
    constexpr int64_t kStringBytes = 100000000;
    std::string text;
    switch (kind) {
    case Hostile::TinyValues:
    case Hostile::RefusedTinyValues:
        text.reserve(size_t(kTiny) * 2 + 2);
        text += '[';
        for (int64_t i = 0; i < kTiny; ++i) text += i ? ",0" : "0";
        // The last value spoilt: a text that both parsers refuse only at
        // its end, once they have read all the rest.
        if (kind == Hostile::RefusedTinyValues) text.back() = '@';
        text += ']';
        *valueBytes = double(kTiny) * double(sizeof(RValue));
        break;
    case Hostile::DeepArrays:
        text = std::string(kJsonMaxDepth, '[') + "0" + std::string(kJsonMaxDepth, ']');
        *valueBytes = double(kJsonMaxDepth + 1) * double(sizeof(RValue));
        break;
    case Hostile::LongString:
        text.reserve(size_t(kStringBytes) + 2);
        text += '"';
        text.append(size_t(kStringBytes), 'a');
        text += '"';
        *valueBytes = double(kStringBytes);
        break;
    }
    return text;
}

void Engine_JsonParseHostile(benchmark::State& state)
{
    const auto kind = Hostile(state.range(0));
    double valueBytes = 0;
    const std::string text = HostileText(kind, &valueBytes);
    FreeValuesKeepingPrototypes();
    double peakOverValues = -1, objectsLeft = 0, heapLeft = 0, refused = 0;
    for (auto _ : state) {
        const int32_t objectsBefore = GCObjectTable_Get().count;
        const int64_t heapBefore = TrackedHeapBytes();
        const int64_t residentBefore = StatusBytes("VmRSS:");
        const bool reset = ResetPeakResident();
        RValue value = RValue_Undefined();
        const bool ok = Json_ParseToValue(&value, text.c_str());
        benchmark::DoNotOptimize(value);
        const int64_t peak = StatusBytes("VmHWM:");
        if (reset && peak >= 0 && residentBefore >= 0) peakOverValues = double(peak - residentBefore) / valueBytes;
        refused = ok ? 0 : 1;
        RValue_ReleaseRefs(&value);
        // What the text built and the release did not free: objects wait
        // for the collector, so they are counted, not freed, here.
        objectsLeft = double(GCObjectTable_Get().count - objectsBefore);
        heapLeft = double(TrackedHeapBytes() - heapBefore);
        state.PauseTiming();
        FreeValuesKeepingPrototypes();
        state.ResumeTiming();
    }
    static const char* const kNames[] = {"1e7 tiny values", "arrays at the depth limit", "100 MB string",
                                         "1e7 tiny values, refused"};
    state.SetLabel(kNames[state.range(0)]);
    state.counters["peak_over_values"] = peakOverValues;
    state.counters["refused"] = refused;
    state.counters["objects_left"] = objectsLeft;
    state.counters["heap_left_bytes"] = heapLeft;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Engine_JsonParseHostile)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

// A save area in the temporary folder holding the two files.
struct Scratch {
    std::string save;
    Scratch()
    {
        char pattern[] = "/tmp/runner_bench_files_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        save = std::string(pattern) + "/";
        static std::string folder;
        folder = save;
        LoadSave_Settings().saveFolder = [] { return folder.c_str(); };
        for (int mib : {1, 64}) {
            std::vector<char> bytes(size_t(mib) << 20, 'x');
            FILE* f = std::fopen((save + std::to_string(mib) + ".bin").c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~Scratch()
    {
        for (int mib : {1, 64}) unlink((save + std::to_string(mib) + ".bin").c_str());
        rmdir(save.c_str());
    }
};

Scratch& TheScratch()
{
    static Scratch scratch;
    return scratch;
}

void Posix_ReadWhole(benchmark::State& state)
{
    const std::string path = TheScratch().save + std::to_string(state.range(0)) + ".bin";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        fstat(fd, &st);
        char* block = static_cast<char*>(std::malloc(size_t(st.st_size) + 1));
        const ssize_t n = read(fd, block, size_t(st.st_size));
        benchmark::DoNotOptimize(n);
        close(fd);
        std::free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}

void Engine_ReadSaveFile(benchmark::State& state)
{
    const std::string name = TheScratch().save + std::to_string(state.range(0)) + ".bin";
    for (auto _ : state) {
        int32_t size = 0;
        uint8_t* block = LoadSave_ReadSaveFile(name.c_str(), &size);
        benchmark::DoNotOptimize(block);
        MemoryManager::Free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}

BENCHMARK(Posix_ReadWhole)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_ReadSaveFile)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

// The bytes of a save of `kib` KiB and the file it replaces.
struct SaveCase {
    std::vector<char> bytes;
    std::string path;
    explicit SaveCase(int64_t kib) : bytes(size_t(kib) << 10, 's'), path(TheScratch().save + "save.bin")
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite("old", 1, 3, f);
        std::fclose(f);
    }
    ~SaveCase() { unlink(path.c_str()); }
};

void InPlace(benchmark::State& state, bool sync)
{
    SaveCase save(state.range(0));
    for (auto _ : state) {
        const int fd = open(save.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t n = write(fd, save.bytes.data(), save.bytes.size());
        benchmark::DoNotOptimize(n);
        if (sync) fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(save.bytes.size()));
}

void Posix_WriteInPlace(benchmark::State& state) { InPlace(state, false); }
void Posix_WriteInPlaceSynced(benchmark::State& state) { InPlace(state, true); }

void Engine_SaveAtomic(benchmark::State& state)
{
    SaveCase save(state.range(0));
    for (auto _ : state) {
        const bool ok = LoadSave_WriteFileRaw(save.path.c_str(), save.bytes.data(), int64_t(save.bytes.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(save.bytes.size()));
}

BENCHMARK(Posix_WriteInPlace)->Arg(1)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(Posix_WriteInPlaceSynced)->Arg(1)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_SaveAtomic)->Arg(1)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The runner's start-up turns the allocator's pools on: the engine's
    // side is measured with the allocator the game runs with.
    MemoryManager::Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
