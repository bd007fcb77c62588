// The overlay's windows beyond the host: the frame statistics ("FPS") and
// the audio window ("Audio"), with the parts of their drawing that hold
// state or compute what is shown, open to tests. Main thread only; both
// draw inside the overlay pass, between Dear ImGui's new frame and render.
//
// Plots are drawn with Dear ImGui's draw list inside a child region of the
// plot's size: axes limits, line and bar colours and a legend in the
// north-east corner, laid out horizontally.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug/Debug_OverlayHost.h"
#include "sound/Audio_DebugView.h"

struct DebugProfiler;

// One history line: at most maxSize points in a ring whose oldest point is
// at offset once it is full. Adding a point never moves the others.
struct ScrollingBuffer {
    int32_t maxSize = 2000;
    int32_t offset = 0;
    ImVector<ImVec2> data;

    ScrollingBuffer() { data.reserve(maxSize); }
    void AddPoint(float x, float y);
};

constexpr int kFpsColormapKeys = 1024;

struct DebugFpsWindow : DebugOverlayWindow {
    // Element 0 the frame total, element i the cumulative time of sections
    // 1 to i, in seconds; rebuilt (emptied) when the section count changes.
    std::vector<ScrollingBuffer> history;
    bool hasHistory = false;
    int32_t historyCount = 0;
    double yMax = 0.0;  // seconds; only ever grows
    float time = 0.0f;  // sum of the frame steps of the drawn frames
    float historySeconds = 10.0f;
    bool stacked = false;
    int32_t skipFrames = 5;
    // The "FPS" and "FPSBar" colours (0xAABBGGRR), made at the first
    // rebuild and kept.
    bool coloursMade = false;
    uint32_t fpsColours[kFpsColormapKeys] = {};
    uint32_t barColours[kFpsColormapKeys] = {};
    // The section names each plot has met, in order: the history plot's
    // first item is its "FPS" line, so its sections' keys start at 1.
    std::vector<std::string> lineItems, barItems;
};

// The frame-statistics part of a draw that needs no Dear ImGui frame: the
// skip count, the history rebuild, the new points and the vertical axis.
// False while the draw is still skipped (nothing is to be drawn).
bool DebugFps_Record(DebugFpsWindow& window, const DebugProfiler& profiler, float step);
// yMax after a frame whose sections add up to sum seconds.
double DebugFps_RaiseAxis(double yMax, double sum);
// The window's title: the visible numbers, then its fixed identity.
void DebugFps_Title(const DebugFpsWindow& window, const DebugProfiler& profiler, char (&out)[256]);
// The items of a plot of sections 1 to n - 1: one item per distinct
// section name, in the order first met in this frame (the legend's order).
// A name keeps the colour it took when the plot first met it: the plot's
// k-th name ever met (from 0, kept in `known`) takes palette key k +
// keyOffset, as a plot gives each new item the next key of the colormap.
// itemOf[i] is the item of section i (itemOf[0] unused). Sections of one
// name (a frame draws many texts) share one line colour and one legend
// entry.
struct DebugFpsItem {
    const char* name;
    uint32_t colour;
};
void DebugFps_Items(const DebugProfiler& profiler, int n, const uint32_t* palette, int keyOffset,
                    std::vector<std::string>* known, std::vector<DebugFpsItem>* items, std::vector<int>* itemOf);
// 0xAARRGGBB to Dear ImGui's 0xAABBGGRR.
uint32_t DebugFps_SwapRedBlue(uint32_t colour);

struct DebugAudioWindow : DebugOverlayWindow {
    // The mix plots' shared vertical range: only ever widens. The upper end
    // starts at the smallest positive normal float, not below zero.
    float plotMin = 3.4028235e38f;
    float plotMax = 1.1754944e-38f;
    std::vector<AudioDebugSource> sources;  // this draw's copies
    std::vector<AudioDebugBlock> blocks;
};

// Sample `index` of a channel of a block, scaled to -1..1 for 16-bit
// samples (0 for an unknown sample size or a read past the block); widens
// the window's range.
float DebugAudio_MixPoint(DebugAudioWindow& window, const AudioDebugBlock& block, int index, int channel);

// One row of the source table: its colour (0xAABBGGRR) and seven cells;
// false for a source in none of the shown states.
struct DebugAudioRow {
    uint32_t colour = 0;
    std::string cells[7];
};
bool DebugAudio_Row(const AudioDebugSource& source, DebugAudioRow& row);

// The windows, made once.
DebugFpsWindow* DebugOverlay_FpsWindow();
DebugAudioWindow* DebugOverlay_AudioWindow();
// The console, frame-statistics and audio windows back as made: closed,
// in no list, nothing drawn or skipped yet (DebugOverlay_Shutdown).
void DebugOverlay_ResetWindows();
