// Chat at 200 lines a second from 100 speakers in the player's world room
// for a simulated minute (3,600 frames at 60 a second, each a step and a
// drawn frame and the frame's collection, as the run loop does), against
// the same minute without chat in the same run: the
// frame time's 99th percentile of each (the main thread's CPU time), their ratio (goal: at most 1.2)
// and the most instances the room held (bubbles are capped, so it stays
// bounded). Beside them, each minute's median frame (the usual frame, apart
// from the rare slow ones that make the tail) and the vertices a frame
// draws at the minute's end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "draw/Draw_Frame.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "foundation/World.h"
#include "run/Run_Frame.h"


namespace {

constexpr int kSpeakers = 100;
constexpr int kLinesPerSecond = 200;
constexpr int kFrames = 3600;
constexpr double kObjTextChat = 94;
// A frame's spare time for the pools: a few milliseconds of a 60 Hz frame.
constexpr int64_t kSpareMicros = 4000;

CompiledBuiltin b_instance_number{"instance_number"};
CompiledVariable v_instance_count{"instance_count"};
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
    // 100 other players around the player, most of them in the view.
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kSpeakers; ++e)
        world += (e ? "," : "") + std::string(R"({"type":1,"entityId":)") + std::to_string(1000 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(22 + e % 16) + R"(,"y":)" + std::to_string(25 + e / 16) +
                 R"(,"name":"Speaker)" + std::to_string(e) + R"(","level":10})";
    // Entered with the room change the start-up data asks for, then two
    // frames.
    if (!BenchGame_EnterWorld("bench_world_chat", BenchGame_BareResChar(30, 30, true), world + "]}", &g_client, nullptr,
                              true))
        return false;
    for (int i = 0; i < 2; ++i) Step();
    // Nothing pending: a room change or restart would stop every event.
    return Run_PendingRoom() == kRoomNothingPending &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjEntity)).Int() == kSpeakers + 1;
}

bool Started()
{
    static const bool started = [] {
        try {
            return StartGame();
        } catch (const VXDVLException& e) {
            const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
            std::fprintf(stderr, "bench_world_chat: %s\n", text.Text());
            return false;
        }
    }();
    return started;
}

// One simulated minute; with chat, the lines due by each frame arrive in
// one Deltas message before it. Returns each frame's milliseconds of the
// main thread's CPU time.
// The main thread's CPU time in milliseconds: the machine's other load
// does not count.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The wall clock on the monotonic clock, in seconds (to find a frame in a
// profile recorded on that clock).
double MonotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One minute's figures: each frame's milliseconds, the most instances and
// the vertices of its last frame.
struct MinuteFigures {
    std::vector<double> times;
    double mostInstances = 0;
    int64_t vertices = 0;
};

MinuteFigures Minute(bool chat, int& line, int frames = kFrames)
{
    MinuteFigures m;
    std::vector<double>& times = m.times;
    times.reserve(size_t(frames));
    for (int f = 0; f < frames; ++f) {
        const double start = ThreadMs();
        const double startWall = MonotonicSeconds();
        if (chat) {
            const int due = (f + 1) * kLinesPerSecond / 60;
            if (due > line) {
                std::string deltas = R"({"Type":"Deltas","deltas":[)";
                for (bool first = true; line < due; ++line, first = false)
                    deltas += (first ? "" : ",") + std::string(R"({"event":"showMessages","entityId":)") +
                              std::to_string(1000 + line % kSpeakers) + R"(,"worldInd":3,"textual":"line )" +
                              std::to_string(line) + R"( [c_red]from the crowd"})";
                Dispatch(deltas + "]}");
            }
        }
        const double dispatched = ThreadMs();
        Graphics_StartFrame();
        Step();
        const double stepped = ThreadMs();
        Draw_Frame();
        const double drawn = ThreadMs();
        m.vertices = Graphics_BatchStats().vertices;
        Graphics_EndDeviceFrame();
        // The frame's collection, as the run loop ends a step.
        Run_CollectGarbage();
        const double end = ThreadMs();
        times.push_back(end - start);
        // The pools emptied in a frame's spare time, outside the frame.
        Run_TrimDeferredDeletes(kSpareMicros);
        // A frame far over the usual one: its parts, to look it up in a
        // profile (RUNNER_BENCH_SLOW_FRAMES=milliseconds).
        static const double slow = [] {
            const char* v = std::getenv("RUNNER_BENCH_SLOW_FRAMES");
            return v ? std::atof(v) : 0.0;
        }();
        if (slow > 0 && end - start > slow)
            std::fprintf(stderr, "slow frame %d%s at %.6f: %.2f ms (dispatch %.2f, step %.2f, draw %.2f, end and collection %.2f)\n", f,
                         chat ? " (chat)" : "", startWall, end - start, dispatched - start, stepped - dispatched,
                         drawn - stepped, end - drawn);
        m.mostInstances = std::max(m.mostInstances, Compiled_GetGlobal(v_instance_count).Real());
    }
    return m;
}

double Percentile(std::vector<double> times, double p)
{
    std::sort(times.begin(), times.end());
    return times[size_t(double(times.size() - 1) * p)];
}

void BM_ChatMinuteAgainstAQuietMinute(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    MinuteFigures quiet, chat;
    double bubbles = 0;
    for (auto _ : state) {
        try {
            int line = 0;
            Minute(false, line);  // warm the caches and the glyphs
            quiet = Minute(false, line);
            chat = Minute(true, line);
            bubbles = Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjTextChat)).Real();
        } catch (const VXDVLException& e) {
            const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
            std::fprintf(stderr, "bench_world_chat: %s\n", text.Text());
            return state.SkipWithError("a runtime error");
        }
    }
    const double quietP99 = Percentile(quiet.times, 0.99), chatP99 = Percentile(chat.times, 0.99);
    const double quietP50 = Percentile(quiet.times, 0.5), chatP50 = Percentile(chat.times, 0.5);
    state.counters["p99_quiet_ms"] = quietP99;
    state.counters["p99_chat_ms"] = chatP99;
    state.counters["ratio"] = chatP99 / quietP99;
    state.counters["p50_quiet_ms"] = quietP50;
    state.counters["p50_chat_ms"] = chatP50;
    state.counters["p50_ratio"] = chatP50 / quietP50;
    state.counters["vertices_quiet"] = double(quiet.vertices);
    state.counters["vertices_chat"] = double(chat.vertices);
    state.counters["most_instances_quiet"] = quiet.mostInstances;
    state.counters["most_instances_chat"] = chat.mostInstances;
    state.counters["bubbles_at_end"] = bubbles;
}
BENCHMARK(BM_ChatMinuteAgainstAQuietMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
