// Loading a large game data file: the header pass and the dispatch pass
// (every chunk checked, scripts, objects and rooms read, the code indices
// bound) over a generated file of about 110 MB with many assets, against
// the floor of reading the same bytes from the page cache with one read
// call into a new block. Both are timed in every iteration, one after the
// other, so that their ratio (the counter "ratio": load time over read
// time) compares runs made under the same load of the machine. The
// iteration's own time is the load's.
//
// A read into a new block pays for faulting the block's pages in, which on
// a virtual machine can cost far more than the copy itself; "warm_read_ms"
// is the same read into a block faulted in beforehand, the copy alone, and
// "warm_ratio" the load against it. "cpu_ratio" is the load against the
// read into a new block in the thread's own processor time, which leaves
// out the time a loaded machine gives the thread to others.
// "large_read_ms" is the read into a new block mapped as anonymous memory
// advised for large pages (MADV_HUGEPAGE): what the first touch of the
// loader's big blocks would cost if they were advised so.
//
// The file: 100,000 objects with two events each, 200 rooms of 5,000
// instances, 200,000 scripts and the compiled-code table's 400,000 names
// (written once, before the first iteration, to a temporary folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "host/Memory_Manager.h"
#include "instance/Object_Table.h"
#include "room/Room_Table.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Table.h"

namespace {

constexpr int kObjects = 100000;
constexpr int kRooms = 200;
constexpr int kInstancesPerRoom = 5000;
constexpr int kScripts = 200000;

RValue& NoCode(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { return result; }

struct BigGame {
    std::string path;
    uint64_t size = 0;
    std::vector<std::string> codeNames;
    std::vector<SCompiledScript> compiled;
};

// Written once; the compiled-code table stays handed over for the run.
const BigGame& Game()
{
    static BigGame big = [] {
        // The allocator as the runner starts it, before anything else
        // (its pools on), so that the load allocates as it does there.
        MemoryManager::Init();
        MemoryManager::CreateMutex();
        BigGame g;
        GameDataBuilder game;
        for (int i = 0; i < kScripts; ++i) game.codeNames.push_back("dvl_Script_scr_" + std::to_string(i));
        for (int i = 0; i < kObjects; ++i) {
            const std::string name = "obj_" + std::to_string(i);
            game.codeNames.push_back("dvl_Object_" + name + "_Create_0");
            game.codeNames.push_back("dvl_Object_" + name + "_Step_0");
            GameDataObject& object = game.objects.emplace_back();
            object.name = name;
            object.parent = i > 0 ? "obj_" + std::to_string((i - 1) / 2) : "";
            object.events = {{0, 0, "dvl_Object_" + name + "_Create_0"},
                             {3, 0, "dvl_Object_" + name + "_Step_0"}};
        }
        for (int i = 0; i < kScripts; ++i)
            game.scripts.push_back({"scr_" + std::to_string(i), game.codeNames[size_t(i)]});
        for (int r = 0; r < kRooms; ++r) {
            GameDataRoom& room = game.rooms.emplace_back();
            room.name = "room_" + std::to_string(r);
            for (int i = 0; i < kInstancesPerRoom; ++i)
                room.instances.push_back(
                    {.x = i, .y = r, .object = "obj_" + std::to_string((r * kInstancesPerRoom + i) % kObjects)});
        }
        game.functions = {"scr_0", "scr_1"};
        g.path = (std::filesystem::temp_directory_path() / "bench_data_load.win").string();
        std::string error;
        if (!game.Write(g.path, &error)) {
            std::fprintf(stderr, "bench_data_load: %s\n", error.c_str());
            std::exit(1);
        }
        g.size = std::filesystem::file_size(g.path);
        g.codeNames = std::move(game.codeNames);
        for (const std::string& name : g.codeNames)
            g.compiled.push_back(SCompiledScript{name.c_str(), NoCode, nullptr});
        SCodeLink link;
        link.codeEntryCount = uint32_t(g.compiled.size());
        link.compiledScripts = g.compiled.data();
        Code_SetNativeLink(link);
        ParseCommandLine(nullptr);
        // The runner's hooks between the layers (the object and room chunk
        // readers among them); loading needs no builtins.
        Run_InstallHooks();
        GameFile_SetBuiltinRegistrar(nullptr);
        return g;
    }();
    return big;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The thread's own processor time (the kernel's part of a read included).
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The file's bytes into `block` with one read call.
bool ReadInto(const BigGame& game, uint8_t* block)
{
    const int fd = open(game.path.c_str(), O_RDONLY);
    const ssize_t n = read(fd, block, game.size);
    close(fd);
    benchmark::DoNotOptimize(block);
    return n == ssize_t(game.size);
}

// The floor: the file's bytes into a new block with one read call.
bool ReadOnce(const BigGame& game)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[game.size]);
    return ReadInto(game, block.get());
}

// The same read into a new anonymous block advised for large pages.
bool ReadOnceLargePages(const BigGame& game)
{
    void* block = mmap(nullptr, game.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
    madvise(block, game.size, MADV_HUGEPAGE);
#endif
    const bool read = ReadInto(game, static_cast<uint8_t*>(block));
    munmap(block, game.size);
    return read;
}

bool LoadGame(const BigGame& game)
{
    return RunnerLoadGame(game.path.c_str()) &&
           GetHeaderInformation(g_GameFile.image, g_GameFile.size) && LoadGameData();
}

// What the runner's shutdown releases of a loaded game.
void ReleaseGame()
{
    Room_Shutdown();
    Object_FreeAll();
    Script_Free();
    GameFile_Free();
}

void BM_LoadVsReadOnce(benchmark::State& state)
{
    const BigGame& game = Game();
    std::vector<uint8_t> warmBlock(game.size, 1);
    double readSeconds = 0, warmReadSeconds = 0, largeReadSeconds = 0, loadSeconds = 0, readCpu = 0, loadCpu = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double cpu = ThreadSeconds();
        if (!ReadOnce(game)) {
            state.SkipWithError("short read");
            break;
        }
        const double read = SecondsSince(start);
        readCpu += ThreadSeconds() - cpu;
        start = Clock::now();
        ReadInto(game, warmBlock.data());
        const double warmRead = SecondsSince(start);
        start = Clock::now();
        ReadOnceLargePages(game);
        const double largeRead = SecondsSince(start);
        start = Clock::now();
        cpu = ThreadSeconds();
        const bool loaded = LoadGame(game);
        const double load = SecondsSince(start);
        loadCpu += ThreadSeconds() - cpu;
        ReleaseGame();
        if (!loaded) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        readSeconds += read;
        warmReadSeconds += warmRead;
        largeReadSeconds += largeRead;
        loadSeconds += load;
        state.SetIterationTime(load);
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.size));
    state.counters["MB"] = double(game.size) / 1e6;
    state.counters["read_ms"] = n > 0 ? readSeconds / n * 1e3 : 0;
    state.counters["load_ms"] = n > 0 ? loadSeconds / n * 1e3 : 0;
    state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
    state.counters["warm_read_ms"] = n > 0 ? warmReadSeconds / n * 1e3 : 0;
    state.counters["warm_ratio"] = warmReadSeconds > 0 ? loadSeconds / warmReadSeconds : 0;
    state.counters["large_read_ms"] = n > 0 ? largeReadSeconds / n * 1e3 : 0;
    state.counters["cpu_ratio"] = readCpu > 0 ? loadCpu / readCpu : 0;
}

// The warm-up lets the machine settle the memory both take (first-touch
// faults of fresh pages) before anything is counted.
BENCHMARK(BM_LoadVsReadOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinWarmUpTime(2.0)
    ->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
