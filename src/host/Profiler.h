// The frame profiler: code marks sections with a push and a pop. It collects
// only after Profiler::Start with a dump file; otherwise every push and pop
// is skipped after one test of ProfilingThisFrame.
#pragma once
#include <cstdint>

class Profiler {
public:
    static void Start(const char* dumpFile, int dumpIntervalSeconds);
    static void BeginFrame();
    static void EndFrame();
    static int64_t Push(int kind, int id);
    static void Pop();
    static void BeginStep();
    static void EndStep();
    static void DumpAtEnd();
    static void Shutdown();
    static bool ProfilingThisFrame() { return s_profilingThisFrame; }
    // Time the profiler spent on itself during the previous frame (us).
    static int64_t FrameOverhead() { return s_frameOverhead; }

private:
    static bool s_profilingThisFrame;
    static int64_t s_frameOverhead;
};
