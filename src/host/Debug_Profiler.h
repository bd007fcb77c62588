// The on-screen frame profiler: named, coloured sections of the current
// frame (update, drawing, text, ...) with start and end times, for the
// frame-statistics display. It holds one frame only; the whole frame is
// section 0, "Total". Separate from Profiler, which keeps call counts and
// totals for a dump.
//
// A push outside a frame begins one; records past the 1024th are dropped,
// and so are the pops of those pushes, so that they never close a recorded
// section early; a pop with nothing open does nothing. Main thread only.
//
// It also keeps the renderer's frame counters, texture binds and submitted
// vertex batches, which each frame begin sets to 0.
#pragma once
#include <cstdint>

struct DebugProfilerSection {
    int64_t start = 0;  // Timing_Time microseconds
    int64_t end = 0;
    uint32_t colour = 0;         // 0xAARRGGBB
    const char* name = nullptr;  // the caller's constant text
};

constexpr int kDebugProfilerSections = 1024;

struct DebugProfiler {
    DebugProfilerSection sections[kDebugProfilerSections];
    int32_t sectionCount = 0;
    DebugProfilerSection* openSections[kDebugProfilerSections] = {};
    int32_t openCount = 0;
    int32_t ignoredOpen = 0;   // pushes past the records whose pops are still to come
    bool frameOpen = false;
    uint32_t tswaps = 0;       // textures bound on the device this frame
    uint32_t vbatches = 0;     // vertex batches submitted this frame
    float frameRate = 0;       // 1e6 / the last ended frame's "Total" duration
    int32_t frameCounter = 0;  // frames ended since start
};

DebugProfiler& DebugProfiler_State();
void DebugProfiler_Push(uint32_t colour, const char* name);
void DebugProfiler_Pop();
// The renderer's frame begin and end: a begin starts the records afresh
// with "Total"; an end closes the innermost section, stores the frame rate
// and counts the frame.
void DebugProfiler_BeginFrame();
void DebugProfiler_EndFrame();
// The on-screen overlay's share of a frame, registered by the overlay:
// newFrame runs in the begin before "Total" opens (its time is not part of
// the frame's), overlayPass in the end after the frame is closed and
// counted and before the new rate is stored.
void DebugProfiler_SetOverlayHooks(void (*newFrame)(), void (*overlayPass)());

// The sections the engine opens around the phases of a frame, by colour.
constexpr uint32_t kDebugProfilerGCColour = 0xFFFF0000u;        // "Garbage Collector"
constexpr uint32_t kDebugProfilerInputColour = 0xFF00FF00u;     // "IO&Vexa"
constexpr uint32_t kDebugProfilerUpdateColour = 0xFF0000FFu;    // "Update"
constexpr uint32_t kDebugProfilerDrawColour = 0xFF00FFFFu;      // "Draw"
constexpr uint32_t kDebugProfilerScrollColour = 0xFF008080u;    // "Scroll"
constexpr uint32_t kDebugProfilerWaitColour = 0xFF804040u;      // "TimingWait"
// The colour of the text-drawing section (alpha 0, unlike the others).
constexpr uint32_t kDebugProfilerTextColour = 0x00FFFF00u;

// A section open for the length of a scope.
struct DebugProfilerScope {
    DebugProfilerScope(uint32_t colour, const char* name) { DebugProfiler_Push(colour, name); }
    ~DebugProfilerScope() { DebugProfiler_Pop(); }
    DebugProfilerScope(const DebugProfilerScope&) = delete;
    DebugProfilerScope& operator=(const DebugProfilerScope&) = delete;
};
