// A busy world's frame without its drawing: the character in its world room
// with 500 monsters and 20 other players around it in view, a Deltas
// message of 50 moves every frame, chat at 20 lines a second (a line every
// third frame, in the same message), the frame's step (the HUD among its
// objects) and the frame's collection, for a simulated minute at 60 frames
// a second after a warm-up minute. Figures: the main thread's CPU time per
// frame at the median and at the 99th percentile (goals: at most 2 ms and
// 4 ms), with the machine's load average beside them (the CPU time of this
// thread does not count the other load, but a loaded machine still slows
// it through the caches). The longest frames are printed with their parts
// (message, step, collection) to find what makes the tail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "foundation/World.h"
#include "run/Run_Frame.h"

namespace {

constexpr int kMonsters = 500;
constexpr int kPlayers = 20;
constexpr int kMovesPerFrame = 50;
constexpr int kFramesPerChatLine = 3;  // 20 lines a second at 60 frames
constexpr int kFrames = 3600;
constexpr int kLongestShown = 8;
// A frame's spare time for the pools: a few milliseconds of a 60 Hz frame.
constexpr int64_t kSpareMicros = 4000;

CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_json_stringify{"json_stringify"};

CInstance* g_client = nullptr;

void Dispatch(const std::string& text) { BenchGame_Dispatch(g_client, text); }

void Step()
{
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    Run_HandleRoomChange();
}

bool StartGame()
{
    // The players beside the character, the monsters over the view around
    // it (25 by 20 tiles).
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kPlayers; ++e)
        world += (e ? "," : "") + std::string(R"({"type":1,"entityId":)") + std::to_string(100 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(26 + e % 8) + R"(,"y":)" + std::to_string(28 + e / 8) +
                 R"(,"name":"Player)" + std::to_string(e) + R"(","level":10})";
    for (int e = 0; e < kMonsters; ++e)
        world += std::string(R"(,{"type":5,"entityId":)") + std::to_string(1000 + e) + R"(,"worldInd":3,"x":)" +
                 std::to_string(18 + e % 25) + R"(,"y":)" + std::to_string(20 + e / 25) + R"(,"name":"Rat","hp":20})";
    // Entered with the room change the start-up data asks for, then two
    // frames.
    if (!BenchGame_EnterWorld("bench_world_frame", BenchGame_BareResChar(30, 30, true), world + "]}", &g_client, nullptr,
                              false))
        return false;
    for (int i = 0; i < 2; ++i) Step();
    // Nothing pending: a room change or restart would stop every event.
    return Run_PendingRoom() == kRoomNothingPending &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Int() == kMonsters;
}

bool Started()
{
    static const bool started = [] {
        try {
            return StartGame();
        } catch (const VXDVLException& e) {
            const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
            std::fprintf(stderr, "bench_world_frame: %s\n", text.Text());
            return false;
        }
    }();
    return started;
}

// The main thread's CPU time in milliseconds.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// One frame's time and its parts.
struct FrameFigures {
    int frame = 0;
    double total = 0, message = 0, step = 0, collection = 0;
    double startSeconds = 0;  // on the monotonic clock, to find the frame in a profile
};

double MonotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Frame f's message: 50 moves spread over the monsters (each monster
// stepping back and forth), and the chat line due by this frame.
std::string Message(int f)
{
    std::string t = R"({"Type":"Deltas","deltas":[)";
    for (int i = 0; i < kMovesPerFrame; ++i) {
        const int n = f * kMovesPerFrame + i;
        const int monster = n % kMonsters;
        const bool back = (n / kMonsters) % 2 != 0;
        t += (i ? "," : "") + std::string(R"({"event":"move","entityId":)") + std::to_string(1000 + monster) +
             R"(,"face":)" + std::to_string(n % 8) + R"(,"x":)" + (back ? "-1" : "1") + R"(,"y":0})";
    }
    if (f % kFramesPerChatLine == 0)
        t += std::string(R"(,{"event":"showMessages","entityId":)") + std::to_string(100 + (f / kFramesPerChatLine) % kPlayers) +
             R"(,"worldInd":3,"textual":"line )" + std::to_string(f) + R"( [c_red]from the crowd"})";
    return t + "]}";
}

std::vector<FrameFigures> Minute(int& f)
{
    std::vector<FrameFigures> frames;
    frames.reserve(kFrames);
    for (int end = f + kFrames; f < end; ++f) {
        const std::string message = Message(f);  // made outside the frame, as the socket would
        FrameFigures m;
        m.frame = f;
        m.startSeconds = MonotonicSeconds();
        const double start = ThreadMs();
        Dispatch(message);
        const double dispatched = ThreadMs();
        Step();
        const double stepped = ThreadMs();
        // The frame's collection, as the run loop ends a step.
        Run_CollectGarbage();
        const double done = ThreadMs();
        m.message = dispatched - start;
        m.step = stepped - dispatched;
        m.collection = done - stepped;
        m.total = done - start;
        frames.push_back(m);
        // The pools emptied in a frame's spare time, outside the frame.
        Run_TrimDeferredDeletes(kSpareMicros);
    }
    return frames;
}

double Percentile(std::vector<double> times, double p)
{
    std::sort(times.begin(), times.end());
    return times[size_t(double(times.size() - 1) * p)];
}

void BM_WorldFrame(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    std::vector<FrameFigures> frames;
    for (auto _ : state) {
        try {
            int f = 0;
            Minute(f);  // warm the caches, the pools and the glyphs
            frames = Minute(f);
        } catch (const VXDVLException& e) {
            const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
            std::fprintf(stderr, "bench_world_frame: %s\n", text.Text());
            return state.SkipWithError("a runtime error");
        }
    }
    std::vector<double> total, message, step, collection;
    for (const FrameFigures& m : frames) {
        total.push_back(m.total);
        message.push_back(m.message);
        step.push_back(m.step);
        collection.push_back(m.collection);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    state.counters["p50_ms"] = Percentile(total, 0.5);
    state.counters["p99_ms"] = Percentile(total, 0.99);
    state.counters["p50_message_ms"] = Percentile(message, 0.5);
    state.counters["p50_step_ms"] = Percentile(step, 0.5);
    state.counters["p50_collection_ms"] = Percentile(collection, 0.5);
    state.counters["load_1min"] = load[0];
    state.counters["monsters"] =
        Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Real();

    std::sort(frames.begin(), frames.end(), [](const FrameFigures& a, const FrameFigures& b) { return a.total > b.total; });
    std::fprintf(stderr, "load average %.2f %.2f %.2f; the longest frames:\n", load[0], load[1], load[2]);
    for (int i = 0; i < kLongestShown && i < int(frames.size()); ++i) {
        const FrameFigures& m = frames[size_t(i)];
        std::fprintf(stderr, "  frame %d at %.6f: %.2f ms (message %.2f, step %.2f, collection %.2f)\n", m.frame,
                     m.startSeconds, m.total, m.message, m.step, m.collection);
    }
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
