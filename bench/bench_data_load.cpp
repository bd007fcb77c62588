// Loading a large game data file: the header pass and the dispatch pass
// (every chunk checked, scripts read, the code indices bound) over a
// generated file of about 100 MB with many assets, against the floor of
// reading the same bytes with one read call. The ratio of the two times is
// what the loader costs on top of the disk.
//
// The file: 100,000 objects with two events each, 200 rooms of 5,000
// instances, 200,000 scripts and the compiled-code table's 400,000 names
// (written once, before the first benchmark, to a temporary folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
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

void BM_LoadGameData(benchmark::State& state)
{
    const BigGame& game = Game();
    for (auto _ : state) {
        bool loaded = RunnerLoadGame(game.path.c_str()) &&
                      GetHeaderInformation(g_GameFile.image, g_GameFile.size) && LoadGameData();
        if (!loaded) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        state.PauseTiming();
        Script_Free();
        GameFile_Free();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.size));
    state.counters["MB"] = double(game.size) / 1e6;
}

// The floor: the file's bytes into a new block with one read call.
void BM_ReadOnce(benchmark::State& state)
{
    const BigGame& game = Game();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> block(new uint8_t[game.size]);
        const int fd = open(game.path.c_str(), O_RDONLY);
        const ssize_t n = read(fd, block.get(), game.size);
        close(fd);
        if (n != ssize_t(game.size)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.size));
}

BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
