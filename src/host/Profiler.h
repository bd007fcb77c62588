// The frame profiler: code marks sections with a push and a pop, and the
// profiler keeps a call tree of sections with call counts and times in
// microseconds, corrected for its own bookkeeping. With -profiledump it
// writes a text report every given number of seconds and at game end; the
// remote debugger reads the collection through WriteToBuffer.
//
// Sections: kind 0 a builtin (id: its builtin-table index), kind 1 a code
// entry (id: its code index), kind 6 a runner section (id: a RunnerSection).
// Every caller tests ProfilingThisFrame() before Push and Pop; the two also
// do nothing outside a profiled frame, and a Pop with no open section does
// nothing.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// What the profiler reports but cannot see from the host: the game's major
// version, the builtin and code tables it names sections by, the game file
// and the save area. The run layer installs them at start-up, before Start.
// A missing one reads as a first-version game, no builtins or code (their
// sections print as "<?>"), no game file and no save folder.
struct ProfilerSources {
    bool (*version2)() = nullptr;
    int (*builtinCount)() = nullptr;
    // Null or "" when the index names no builtin.
    const char* (*builtinName)(int index) = nullptr;
    int (*codeCount)() = nullptr;
    // Every code entry's name at its code index ("" where none is).
    void (*codeNames)(std::vector<std::string>* names) = nullptr;
    const char* (*gameFile)() = nullptr;
    const char* (*saveFolder)() = nullptr;
};

class Profiler {
public:
    enum : int { kKindBuiltin = 0, kKindCode = 1, kKindRunner = 6 };
    enum RunnerSection : int {
        kHandleCollision,
        kCollisionInstance,
        kComputeBoundingBox,
        kPreciseCollision,
        kHandleStep,
        kHandleInstanceMovement,
        kPhysicsWorldUpdate,
        kUpdateActiveLists,
        kHandleAlarm,
        kHandleMouse,
        kHandleOther,
        kParticleSystemUpdateAll,
        kDrawRoom,
        kDrawTheRoom,
        kGraphicsFlush,
        kSpriteDraw,
        kSpriteDrawSimple,
        kSoundTick,
        kProcessMessages,
        kMainloopProcess,
        kRoomSpeedSync,
        kDoAStep,
        kRoundTrip,
        kProfileCode,
        kTickDebugger,
        kStartFrame,
        kEndFrame,
        kRunnerSectionCount
    };
    // "HandleCollision" ... "End_Frame"; null outside the table.
    static const char* SectionName(int id);

    // Sets the profiler up as the main loop starts: with a dump file it is
    // enabled and dumps every intervalSeconds (0: only at game end); a name
    // without a folder is placed in the save area.
    static void Start(const char* dumpFile, int dumpIntervalSeconds);
    static void BeginFrame();
    static void EndFrame();
    // Opens a section; returns its start time (overhead-corrected).
    static int64_t Push(int kind, int id);
    static void Pop();
    // The "DoAStep" section and the step timing.
    static void BeginStep();
    static void EndStep();
    // Writes the report file now; at game end when dumping is on.
    static void Dump();
    static void DumpAtEnd();
    static void SetEnabled(bool enabled);
    static void SetPaused(bool paused);
    // Serialises the collection for the remote debugger and starts a new one.
    // Defined beside the debugger link (src/debug), whose buffer it fills.
    static void WriteToBuffer(IBuffer* buffer);
    static void Shutdown();

    static bool ProfilingThisFrame() { return s_profilingThisFrame; }
    // Time the profiler spent on itself during the previous frame (us).
    static int64_t FrameOverhead() { return s_frameOverhead; }

    // The call tree's node count (the root included; 0 before Start), the
    // frames counted, and the path the report is written to.
    static int NodeCount();
    static int FrameCount();
    static const char* DumpPath();
    static void SetSources(const ProfilerSources& sources);
    // The microsecond clock read for every measurement: Timing_Time unless
    // replaced (tests drive the dump interval through it); null restores it.
    static void SetClock(int64_t (*clock)());

private:
    static bool s_profilingThisFrame;
    static int64_t s_frameOverhead;
};

// A runner section open for a scope, when the frame is profiled: closed
// however the scope ends.
class ProfilerScope {
public:
    explicit ProfilerScope(int section) : m_open(Profiler::ProfilingThisFrame())
    {
        if (m_open) Profiler::Push(Profiler::kKindRunner, section);
    }
    ~ProfilerScope()
    {
        if (m_open) Profiler::Pop();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_open;
};
