// The soak: the game against the development server's busiest scene
// (tools/devserver --busiest: a crowd of monsters and players and every
// NPC moving, chat every second, damage, deaths and loot) for an hour of
// game time, with the HUD's windows opened and closed by a scripted
// pointer. Not a timed benchmark: the game runs on a virtual clock as fast
// as the machine runs it (each frame lasts 1/60 s of game time to the game
// and the server's clock follows the frames), drawn on the offscreen
// window, logged in over the web API and the game WebSocket as a player is.
//
// Every game minute it records the process's heap (glibc's bytes in use),
// its resident set (RSS), the collector's heap (registered objects and value
// cells) and the live data its last full pass found, and the world's
// instances. After every game minute it writes the table so far as
// soak.csv and plots it (soak.png, each figure over its value at minute 10,
// the ±10 % band drawn) in the output folder, RUNNER_SOAK_OUTPUT or
// bench/soak in the build folder, so a run stopped early leaves its figures
// up to its last minute. RUNNER_SOAK_MINUTES sets the game minutes (60 by
// default; 10 is the shortest run that has a minute-10 figure) and
// RUNNER_SOAK_DRAW_EVERY=n draws every n-th frame only (1 by default). Goal:
// heap and RSS from minute 10 to the end stay within ±10 % of minute 10.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Dev_Server.h"
#include "extension/Extension_Settings.h"
#include "extension/File_Access.h"
#include "host/Job_Manager.h"
#include "http/Http_Client.h"
#include "instance/Builtin_Variable_Values.h"
#include "io/IO_WindowInput.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "run/Run_Frame.h"
#include "script/GC_Barrier.h"
#include "script/GC_State.h"
#include "script/Object_Table.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_WritePNG.h"

namespace {

constexpr int32_t kObjClient = 138, kObjGUI = 137;
constexpr int kFramesPerSecond = 60;
constexpr int64_t kStepMicros = 1000000 / kFramesPerSecond;
constexpr int kScale = 2;  // window pixels per GUI unit (1200 x 756 over 600 x 378)
// A frame's spare time for the main-thread jobs and the pools, as the frame
// loop's wait gives it at 60 frames a second on a fast machine.
constexpr int64_t kSpareMicros = 4000;
// The top bar's window buttons the pointer opens and closes in turn
// (entries of the HUD's pad): inventory, options, offers, guild, ranking,
// outfits, status.
constexpr int kBarButtons[] = {9, 10, 11, 13, 14, 15, 17};
// Every ten game seconds: a window opened at 0, closed at 5, a click on the
// world at 7 (GUI units).
constexpr int kWorldX = 300, kWorldY = 150;

CompiledVariable v_pad{"pad"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_playerIns{"playerIns"};
CompiledBuiltin b_instance_number{"instance_number"};
constexpr double kAll = -3;
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_json_stringify{"json_stringify"};
CompiledBuiltin b_object_exists{"object_exists"};
CompiledBuiltin b_object_get_name{"object_get_name"};

struct Sample {
    int minute = 0;
    double heapBytes = 0;      // glibc's bytes in use
    double rssBytes = 0;
    double objects = 0;        // the collector's registered objects
    double cells = 0;          // value cells in use
    double liveObjects = 0;    // after the collector's last full pass
    double liveCells = 0;
    double instances = 0;
    double engineBytes = 0;    // the engine allocator's bytes in use
    double letteringTexts = 0; // the text cache's elements
    double letteringIndex = 0; // and its draw index's entries
    double textures = 0;
    double realSeconds = 0;    // since the soak began
};

double MonotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double RssBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

Sample Take(int minute, double start)
{
    const struct mallinfo2 m = mallinfo2();
    const GCCollectorState& gc = GC_State();
    Sample s;
    s.minute = minute;
    s.heapBytes = double(m.uordblks + m.hblkhd);
    s.rssBytes = RssBytes();
    s.objects = GCObjectTable_Get().count;
    s.cells = double(GCValueCell_InUse());
    s.liveObjects = double(gc.liveObjects);
    s.liveCells = double(gc.liveCells);
    s.instances = Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kAll)).Real();
    uint64_t used = 0, freeBytes = 0, peak = 0;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    s.engineBytes = double(used);
    s.letteringTexts = double(LetteringCache::Size());
    s.letteringIndex = double(LetteringCache::IndexSize());
    s.textures = GR_Texture_Count();
    s.realSeconds = MonotonicSeconds() - start;
    return s;
}

std::string OutputFolder()
{
    const char* set = std::getenv("RUNNER_SOAK_OUTPUT");
    std::string folder = set && *set ? set : RUNNER_SOAK_OUTPUT;
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Frames drawn: every n-th (RUNNER_SOAK_DRAW_EVERY, 1 by default: every
// frame); the others step the game without drawing, as a game whose draw
// events are switched off does.
int DrawEvery()
{
    const char* set = std::getenv("RUNNER_SOAK_DRAW_EVERY");
    const int every = set ? std::atoi(set) : 1;
    return every > 0 ? every : 1;
}

int Minutes()
{
    const char* set = std::getenv("RUNNER_SOAK_MINUTES");
    const int minutes = set ? std::atoi(set) : 60;
    return minutes > 0 ? minutes : 60;
}

// --- The pointer: a press at a GUI point, down in one frame, up in the next.

void Down(int x, int y)
{
    IO_OnMouseMove(x * kScale, y * kScale);
    IO_OnMouseButtonDown(1, x * kScale, y * kScale);
}
void Up(int x, int y) { IO_OnMouseButtonUp(1, x * kScale, y * kScale); }

struct Pointer {
    int x = 0, y = 0;
    bool down = false;
    int opened = 0, closed = 0, worldClicks = 0;
    bool wasOpen = false;

    // Before frame f (f counted from 1).
    void Before(int64_t f, CInstance* gui)
    {
        if (down) {
            Up(x, y);
            down = false;
            return;
        }
        if (f % kFramesPerSecond != 0) return;
        const int64_t second = f / kFramesPerSecond;
        const int64_t phase = second % 10;
        if (phase == 0 || phase == 5) {
            const int entry = kBarButtons[(second / 10) % std::size(kBarButtons)];
            const ScriptVar pad = Compiled_GetMember(gui, v_pad);
            if (pad.Kind() != VALUE_ARRAY || entry >= pad.Length()) return;
            const ScriptVar button = pad[entry];
            x = Compiled_GetMember(button, v_x).Int() + 22;
            y = Compiled_GetMember(button, v_y).Int() + 8;
        } else if (phase == 7) {
            x = kWorldX;
            y = kWorldY;
            ++worldClicks;
        } else {
            return;
        }
        Down(x, y);
        down = true;
    }
    // After every frame: counts the windows' openings and closings.
    void After(CInstance* gui)
    {
        const bool open = !(Compiled_GetMember(gui, v_menu_state) == Compiled_GetGlobal(v_menu_closed));
        if (open && !wasOpen) ++opened;
        if (!open && wasOpen) ++closed;
        wasOpen = open;
    }
};

// --- The plot: each figure over its value at minute 10, against the
// minutes, with the ±10 % band; drawn into pixels and written by the
// project's PNG writer.

constexpr int kPlotW = 960, kPlotH = 540;
constexpr int kLeft = 70, kRight = 20, kTop = 40, kBottom = 60;
constexpr double kLowRatio = 0.5, kHighRatio = 1.5;

// Capitals, digits and a few marks in 3 x 5 cells, a row per 3 bits.
uint16_t Glyph(char c)
{
    static const std::array<std::pair<char, uint16_t>, 47> kGlyphs{{
        {'0', 0x7B6F}, {'1', 0x2C97}, {'2', 0x73E7}, {'3', 0x72CF}, {'4', 0x5BC9}, {'5', 0x79CF}, {'6', 0x79EF},
        {'7', 0x7249}, {'8', 0x7BEF}, {'9', 0x7BCF}, {'A', 0x2BED}, {'B', 0x6BAE}, {'C', 0x3923}, {'D', 0x6B6E},
        {'E', 0x79A7}, {'F', 0x79A4}, {'G', 0x796F}, {'H', 0x5BED}, {'I', 0x7497}, {'J', 0x126A}, {'K', 0x5BAD},
        {'L', 0x4927}, {'M', 0x5FED}, {'N', 0x6B6D}, {'O', 0x2B6A}, {'P', 0x6BA4}, {'Q', 0x2B6B}, {'R', 0x6BAD},
        {'S', 0x388E}, {'T', 0x7492}, {'U', 0x5B6F}, {'V', 0x5B6A}, {'W', 0x5BFD}, {'X', 0x5AAD}, {'Y', 0x5A92},
        {'Z', 0x72A7}, {'.', 0x0002}, {'-', 0x01C0}, {'+', 0x05D0}, {'%', 0x4A89}, {'/', 0x12A4}, {'(', 0x2922},
        {')', 0x2252}, {':', 0x0410}, {',', 0x0014}, {'=', 0x0E38}, {' ', 0x0000},
    }};
    for (const auto& [ch, bits] : kGlyphs)
        if (ch == c) return bits;
    return 0;
}

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kPlotW) * kPlotH * 4, 255);
    void Dot(int x, int y, uint32_t rgb)
    {
        if (x < 0 || y < 0 || x >= kPlotW || y >= kPlotH) return;
        uint8_t* p = &pixels[(size_t(y) * kPlotW + size_t(x)) * 4];
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
        p[3] = 255;
    }
    void Rect(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Dot(x, y, rgb);
    }
    void Line(double x0, double y0, double x1, double y1, uint32_t rgb, int width)
    {
        const int steps = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            Rect(int(x0 + (x1 - x0) * t) - width / 2, int(y0 + (y1 - y0) * t) - width / 2,
                 int(x0 + (x1 - x0) * t) + (width - 1) / 2, int(y0 + (y1 - y0) * t) + (width - 1) / 2, rgb);
        }
    }
    // Text at (x, y), each cell 2 px, upper case.
    void Text(int x, int y, const std::string& text, uint32_t rgb)
    {
        for (char c : text) {
            const uint16_t bits = Glyph(char(std::toupper(static_cast<unsigned char>(c))));
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (bits & (1u << (14 - row * 3 - col))) Rect(x + col * 2, y + row * 2, x + col * 2 + 1, y + row * 2 + 1, rgb);
            x += 8;
        }
    }
};

struct Series {
    const char* name;
    uint32_t rgb;
    double Sample::* field;
};
const Series kSeries[] = {
    {"heap (malloc)", 0xD03030, &Sample::heapBytes},
    {"RSS", 0x3050D0, &Sample::rssBytes},
    {"collector objects", 0x30A040, &Sample::objects},
    {"value cells", 0xC08020, &Sample::cells},
    {"live objects (last full pass)", 0x9040B0, &Sample::liveObjects},
};

bool Plot(const std::vector<Sample>& samples, const std::string& path)
{
    Canvas c;
    const int minutes = samples.back().minute;
    const double plotW = kPlotW - kLeft - kRight, plotH = kPlotH - kTop - kBottom;
    auto px = [&](double minute) { return kLeft + plotW * minute / std::max(1, minutes); };
    auto py = [&](double ratio) {
        return kTop + plotH * (kHighRatio - std::clamp(ratio, kLowRatio, kHighRatio)) / (kHighRatio - kLowRatio);
    };
    // The ±10 % band after minute 10, the grid and the axes.
    c.Rect(int(px(std::min(10, minutes))), int(py(1.1)), int(px(minutes)), int(py(0.9)), 0xE8F4E8);
    for (double r = kLowRatio; r <= kHighRatio + 1e-9; r += 0.1) {
        c.Line(kLeft, py(r), kPlotW - kRight, py(r), std::abs(r - 1) < 1e-9 ? 0x909090 : 0xE0E0E0, 1);
        char label[16];
        std::snprintf(label, sizeof label, "%.1f", r);
        c.Text(kLeft - 36, int(py(r)) - 5, label, 0x404040);
    }
    const int tick = minutes > 20 ? 10 : minutes > 5 ? 2 : 1;
    for (int m = 0; m <= minutes; m += tick) {
        c.Line(px(m), kTop, px(m), kTop + plotH, 0xE0E0E0, 1);
        c.Text(int(px(m)) - 8, kTop + int(plotH) + 8, std::to_string(m), 0x404040);
    }
    c.Line(kLeft, kTop, kLeft, kTop + plotH, 0x000000, 1);
    c.Line(kLeft, kTop + plotH, kPlotW - kRight, kTop + plotH, 0x000000, 1);
    const Sample* base = nullptr;
    for (const Sample& s : samples)
        if (s.minute == 10) base = &s;
    if (!base) base = &samples.front();
    c.Text(kLeft, 12, "SOAK: EACH FIGURE / ITS VALUE AT MINUTE " + std::to_string(base->minute) + " (BAND +-10 %)",
           0x000000);
    c.Text(kLeft + int(plotW) / 2 - 60, kPlotH - 26, "GAME MINUTES", 0x000000);
    // The figures, and their legend along the bottom.
    int legendX = kLeft;
    for (const Series& series : kSeries) {
        const double b = (*base).*series.field;
        for (size_t i = 1; i < samples.size() && b > 0; ++i)
            c.Line(px(samples[i - 1].minute), py(samples[i - 1].*series.field / b), px(samples[i].minute),
                   py(samples[i].*series.field / b), series.rgb, 2);
        c.Rect(legendX, kPlotH - 12, legendX + 10, kPlotH - 4, series.rgb);
        c.Text(legendX + 14, kPlotH - 13, series.name, series.rgb);
        legendX += 14 + 8 * int(std::string(series.name).size()) + 16;
    }
    // The writer writes into the save area: here, the output folder.
    static std::string folder;
    folder = path.substr(0, path.rfind('/') + 1);
    ExtensionSettings& settings = Extension_Settings();
    const auto saved = settings.saveFolder;
    settings.saveFolder = [] { return folder.c_str(); };
    const bool written = write_png_file(path.substr(folder.size()).c_str(), c.pixels.data(), kPlotW, kPlotH);
    settings.saveFolder = saved;
    return written;
}

// The table and its plot in the output folder, written again after every
// game minute, so that a run stopped early (killed, or out of time) leaves
// its figures up to its last minute. True when the plot was written.
bool WriteResults(const std::vector<Sample>& samples, const std::string& folder)
{
    FileAccess_CreateFolders(folder + "soak.csv");
    if (FILE* csv = std::fopen((folder + "soak.csv").c_str(), "w")) {
        std::fprintf(csv, "minute,heap_bytes,rss_bytes,objects,cells,live_objects,live_cells,instances,engine_bytes,"
                          "lettering_texts,lettering_index,textures,real_seconds\n");
        for (const Sample& s : samples)
            std::fprintf(csv, "%d,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.1f\n", s.minute, s.heapBytes,
                         s.rssBytes, s.objects, s.cells, s.liveObjects, s.liveCells, s.instances, s.engineBytes,
                         s.letteringTexts, s.letteringIndex, s.textures, s.realSeconds);
        std::fclose(csv);
    }
    return Plot(samples, folder + "soak.png");
}

// The objects with the most instances, for the end of the run: what the
// world holds once the hour is over.
void PrintInstances()
{
    std::vector<std::pair<int, std::string>> counts;
    constexpr int kObjectsAtMost = 4096;
    for (int object = 0; object < kObjectsAtMost; ++object) {
        if (!Compiled_CallBuiltin(b_object_exists, nullptr, nullptr, ScriptVar(double(object))).Bool()) continue;
        const int n = Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(double(object))).Int();
        if (n > 0)
            counts.emplace_back(n, Compiled_CallBuiltin(b_object_get_name, nullptr, nullptr, ScriptVar(double(object))).Text());
    }
    std::sort(counts.rbegin(), counts.rend());
    std::fprintf(stderr, "bench_soak: instances at the end:");
    for (size_t i = 0; i < counts.size() && i < 10; ++i) std::fprintf(stderr, " %s %d", counts[i].second.c_str(), counts[i].first);
    std::fprintf(stderr, "\n");
}

// --- The run.

bool Alive(CInstance* gui)
{
    return Run_Flags().running && Run_PendingRoom() == kRoomNothingPending &&
           Compiled_CallBuiltin(b_instance_exists, nullptr, nullptr, ScriptVar(double(kObjGUI))).Bool() &&
           Compiled_CallBuiltin(b_instance_exists, nullptr, nullptr, Compiled_GetGlobal(v_playerIns)).Bool() &&
           Instance_FindFirstById(nullptr, nullptr, kObjGUI) == gui;
}

void BM_Soak(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    const int minutes = Minutes();
    const int drawEvery = DrawEvery();
    DevServer server({"--busiest"}, true);
    if (server.web <= 0) return state.SkipWithError("the development server did not start");
    if (!BenchGame_Start("bench_soak", "bench_soak -ext", true)) return state.SkipWithError("the game did not start");
    Http_Init();
    Run_SetNetworkPass(Network_Process);
    // The virtual clock: every step lasts a 60th of a second to the game.
    BuiltinVarFrameSource source = BuiltinVar_FrameSource();
    source.stepDelta = [] { return kStepMicros; };
    BuiltinVar_SetFrameSource(source);
    Run_FrameState().frameTimingEnabled = false;
    auto frame = [] {
        Run_FrameTick();
        JobManager::RunMainThreadJobs(kSpareMicros);
        Run_TrimDeferredDeletes(kSpareMicros);
    };
    CInstance* gui = nullptr;
    try {
        frame();
        if (!DevServer_EnterTheWorld(server, 5, [] { return Instance_FindFirstById(nullptr, nullptr, kObjClient); },
                                     frame))
            return state.SkipWithError("the character did not enter the world");
        for (int i = 0; i < 600 && !(gui = Instance_FindFirstById(nullptr, nullptr, kObjGUI)); ++i) frame();
    } catch (const VXDVLException& e) {
        const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
        std::fprintf(stderr, "bench_soak: %s\n", text.Text());
    }
    if (!gui || !Alive(gui)) return state.SkipWithError("the character did not enter the world");

    std::vector<Sample> samples;
    Pointer pointer;
    const double start = MonotonicSeconds();
    const int64_t frames = int64_t(minutes) * 60 * kFramesPerSecond;
    bool failed = false;
    for (auto _ : state) {
        samples.push_back(Take(0, start));
        try {
            for (int64_t f = 1; f <= frames && !failed; ++f) {
                // The server's clock at the end of this frame; it may run a
                // second behind the game at most.
                const double seconds = double(f) / kFramesPerSecond;
                if (!server.Advance(seconds) ||
                    (f % kFramesPerSecond == 0 && !server.WaitForClock(seconds - 1.0))) {
                    state.SkipWithError("the development server stopped");
                    failed = true;
                    break;
                }
                pointer.Before(f, gui);
                Run_Globals().drawEventsEnabled = f % drawEvery == 0;
                frame();
                if (!Alive(gui)) {
                    state.SkipWithError("the character left the world");
                    failed = true;
                    break;
                }
                pointer.After(gui);
                if (f % (60 * kFramesPerSecond) == 0) {
                    samples.push_back(Take(int(f / (60 * kFramesPerSecond)), start));
                    const Sample& s = samples.back();
                    std::fprintf(stderr,
                                 "minute %3d: heap %7.1f MiB, RSS %7.1f MiB, objects %8.0f, cells %9.0f, live %8.0f "
                                 "objects %9.0f cells, instances %5.0f, engine %7.1f MiB, texts %6.0f (index %6.0f), textures %4.0f "
                                 "(%.0f s)\n",
                                 s.minute, s.heapBytes / 1048576, s.rssBytes / 1048576, s.objects, s.cells,
                                 s.liveObjects, s.liveCells, s.instances, s.engineBytes / 1048576, s.letteringTexts,
                                 s.letteringIndex, s.textures, s.realSeconds);
                    WriteResults(samples, OutputFolder());
                }
            }
        } catch (const VXDVLException& e) {
            const ScriptVar text = Compiled_CallBuiltin(b_json_stringify, nullptr, nullptr, ScriptVar(e.Value()));
            std::fprintf(stderr, "bench_soak: %s\n", text.Text());
            state.SkipWithError("a runtime error");
            failed = true;
        }
    }
    // A run cut short (the server gone, the character signed out) still
    // leaves its table and plot up to its last minute.
    if (samples.size() < 2) return;
    PrintInstances();

    const std::string folder = OutputFolder();
    const bool plotted = WriteResults(samples, folder);
    std::fprintf(stderr, "bench_soak: %s%s and %ssoak.csv\n", plotted ? "" : "(not written) ",
                 (folder + "soak.png").c_str(), folder.c_str());
    std::fprintf(stderr, "bench_soak: windows opened %d, closed %d; world clicks %d\n", pointer.opened,
                 pointer.closed, pointer.worldClicks);
    if (failed) return;

    // From minute 10 (or the first sample) to the end: the extremes of
    // heap and RSS over their value at minute 10.
    const Sample& base = samples[std::min<size_t>(10, samples.size() - 1)];
    double heapLow = 1e30, heapHigh = 0, rssLow = 1e30, rssHigh = 0;
    for (const Sample& s : samples) {
        if (s.minute < base.minute) continue;
        heapLow = std::min(heapLow, s.heapBytes / base.heapBytes);
        heapHigh = std::max(heapHigh, s.heapBytes / base.heapBytes);
        rssLow = std::min(rssLow, s.rssBytes / base.rssBytes);
        rssHigh = std::max(rssHigh, s.rssBytes / base.rssBytes);
    }
    const Sample& last = samples.back();
    state.counters["game_minutes"] = last.minute;
    state.counters["base_minute"] = base.minute;
    state.counters["heap_MiB_base"] = base.heapBytes / 1048576;
    state.counters["heap_MiB_end"] = last.heapBytes / 1048576;
    state.counters["rss_MiB_base"] = base.rssBytes / 1048576;
    state.counters["rss_MiB_end"] = last.rssBytes / 1048576;
    state.counters["heap_min_ratio"] = heapLow;
    state.counters["heap_max_ratio"] = heapHigh;
    state.counters["rss_min_ratio"] = rssLow;
    state.counters["rss_max_ratio"] = rssHigh;
    state.counters["objects_end_over_base"] = base.objects > 0 ? last.objects / base.objects : 0;
    state.counters["live_end_over_base"] = base.liveObjects > 0 ? last.liveObjects / base.liveObjects : 0;
    state.counters["windows_opened"] = pointer.opened;
    state.counters["real_seconds"] = last.realSeconds;
    state.counters["draw_every"] = drawEvery;
}
BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
