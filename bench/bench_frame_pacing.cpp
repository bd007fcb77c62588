// Frame pacing: the frame loop at game speeds 30 and 60 under the offscreen
// video driver. Reports the steps per second and the spread of the frame
// times (standard deviation and worst deviation from the ideal frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "host/Timing.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "run/Window.h"

namespace {

std::string WriteGame(int speed)
{
    GameDataBuilder game;
    game.header.gameName = "pacing";
    game.header.gameSpeed = float(speed);
    GameDataRoom room;
    room.name = "room_pacing";
    room.speed = speed;
    game.rooms.push_back(room);
    std::string path = (std::filesystem::temp_directory_path() /
                        ("pacing_" + std::to_string(speed) + ".win")).string();
    std::string error;
    if (!game.Write(path, &error)) std::abort();
    return path;
}

void BM_FramePacing(benchmark::State& state)
{
    const int speed = int(state.range(0));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Window_SetMainThread();
    Timing_SetPump(ProcessMessages);
    std::string line = "bench -game \"" + WriteGame(speed) + "\"";
    ParseCommandLine(line.c_str());
    Runner_PreInit();
    SetSchedulerResolution(1);
    if (!InitGame()) {
        state.SkipWithError("the game did not start");
        return;
    }

    // The first tick measures from start-up, not from a frame: it is run
    // before timing starts.
    Run_FrameTick();
    std::vector<double> frames;
    int64_t last = Timing_Time();
    int64_t first = last;
    for (auto _ : state) {
        Run_FrameTick();
        int64_t now = Timing_Time();
        frames.push_back(double(now - last));
        last = now;
    }
    double seconds = double(last - first) / 1e6;
    double ideal = 1e6 / speed;
    double sum = 0, sumSq = 0, worst = 0;
    for (double f : frames) {
        sum += f;
        sumSq += f * f;
        worst = std::max(worst, std::fabs(f - ideal));
    }
    double mean = sum / double(frames.size());
    state.counters["steps_per_s"] = double(frames.size()) / seconds;
    state.counters["frame_us_mean"] = mean;
    state.counters["frame_us_stddev"] = std::sqrt(std::max(0.0, sumSq / double(frames.size()) - mean * mean));
    state.counters["frame_us_worst_dev"] = worst;

    Run_Flags().running = false;
    Runner_End();
    Runner_Shutdown();
    Runner_ResetRunState();
}

// About three seconds of frames at each speed.
BENCHMARK(BM_FramePacing)->Arg(30)->Iterations(90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramePacing)->Arg(60)->Iterations(180)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
