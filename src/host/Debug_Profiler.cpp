// The on-screen frame profiler (see Debug_Profiler.h).
#include "host/Debug_Profiler.h"

#include "host/Timing.h"

namespace {
DebugProfiler g_profiler;
void (*g_newFrame)() = nullptr;
void (*g_overlayPass)() = nullptr;
}  // namespace

void DebugProfiler_SetOverlayHooks(void (*newFrame)(), void (*overlayPass)())
{
    g_newFrame = newFrame;
    g_overlayPass = overlayPass;
}

DebugProfiler& DebugProfiler_State() { return g_profiler; }

void DebugProfiler_Push(uint32_t colour, const char* name)
{
    DebugProfiler& p = g_profiler;
    if (!p.frameOpen) DebugProfiler_BeginFrame();
    if (p.sectionCount >= kDebugProfilerSections) {
        ++p.ignoredOpen;
        return;
    }
    DebugProfilerSection* r = &p.sections[p.sectionCount++];
    p.openSections[p.openCount] = r;
    r->start = Timing_Time();
    r->colour = colour;
    r->name = name;
    ++p.openCount;
}

void DebugProfiler_Pop()
{
    DebugProfiler& p = g_profiler;
    if (p.ignoredOpen > 0) {
        --p.ignoredOpen;
        return;
    }
    if (p.openCount <= 0) return;
    --p.openCount;
    p.openSections[p.openCount]->end = Timing_Time();
}

void DebugProfiler_BeginFrame()
{
    DebugProfiler& p = g_profiler;
    p.frameOpen = true;
    p.openCount = 0;
    p.ignoredOpen = 0;
    p.sectionCount = 0;
    p.tswaps = 0;
    p.vbatches = 0;
    if (g_newFrame) g_newFrame();
    DebugProfiler_Push(0xFF000080u, "Total");
}

void DebugProfiler_EndFrame()
{
    DebugProfiler& p = g_profiler;
    if (!p.frameOpen) DebugProfiler_BeginFrame();
    // The frame's own section: pops still owed to dropped pushes are
    // abandoned with the frame.
    p.ignoredOpen = 0;
    DebugProfiler_Pop();
    // Single precision, as the display shows it; a zero duration gives +inf.
    const float rate = 1000000.0f / float(p.sections[0].end - p.sections[0].start);
    p.openCount = 0;
    ++p.frameCounter;
    // The overlay still reads the previous frame's rate.
    if (g_overlayPass) g_overlayPass();
    p.frameRate = rate;
    p.frameOpen = false;
}
