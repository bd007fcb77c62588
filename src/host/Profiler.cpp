// The profiler's collection: frames, the section stack and the call tree.
#include "host/Profiler.h"

#include <cstdio>
#include <cstring>

#include "host/Profiler_State.h"
#include "host/Timing.h"

// Collects a timed call tree of nested sections, frame by frame. BeginFrame decides whether the
// frame is measured; Push and Pop then walk a tree held in one vector, adding time and calls to
// its nodes, and EndFrame totals the frame and feeds either the word stream or the periodic dump.
// The profiler's own cost gathers in overhead and is subtracted from readings. Start must come
// first, because it builds the root node that Push relies on, and each Push needs its Pop.
bool Profiler::s_profilingThisFrame = false;
int64_t Profiler::s_frameOverhead = 0;

namespace {

// A name's position is its section id. Surplus names fail to compile, but missing ones would leave
// null entries at the end.
constexpr const char* kSectionNames[Profiler::kRunnerSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep", "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
};

constexpr size_t kStreamStartWords = 32768;

int64_t (*g_clock)() = nullptr;
ProfilerSources g_sources;

// Node 0 is the root and must exist, since Push indexes the current node unchecked. Links are
// vector indices, so they survive reallocation.
void ResetTree(ProfilerState& p)
{
    p.markers.clear();
    p.markers.reserve(10);
    p.nodes.clear();
    p.nodes.reserve(128);
    p.nodes.push_back(ProfilerNode{});
    p.currentNode = 0;
}

}  // namespace

ProfilerState& Profiler_State()
{
    static ProfilerState state;
    return state;
}

int64_t Profiler_Now() { return g_clock ? g_clock() : Timing_Time(); }

void Profiler::SetClock(int64_t (*clock)()) { g_clock = clock; }

void Profiler::SetSources(const ProfilerSources& sources) { g_sources = sources; }

const ProfilerSources& Profiler_Sources() { return g_sources; }

const char* Profiler::SectionName(int id)
{
    return id >= 0 && id < kRunnerSectionCount ? kSectionNames[id] : nullptr;
}

// Replaces the whole state. The sources are read here, so SetSources has to come before it. A dump
// file rules out the frame stream and enables collection at once.
void Profiler::Start(const char* dumpFile, int dumpIntervalSeconds)
{
    ProfilerState& p = Profiler_State();
    p = ProfilerState{};
    p.initialised = true;
    p.dumpOn = dumpFile && *dumpFile;
    p.frameStreamOn = !p.dumpOn && !(g_sources.version2 && g_sources.version2());
    p.dumpInterval = dumpIntervalSeconds;
    p.builtinCount = g_sources.builtinCount ? g_sources.builtinCount() : 0;
    p.codeCount = g_sources.codeCount ? g_sources.codeCount() : 0;
    ResetTree(p);
    s_profilingThisFrame = false;
    s_frameOverhead = 0;
    if (p.frameStreamOn) p.stream.reserve(kStreamStartWords);
    if (p.dumpOn) {
        p.enabled = true;
        // A bare name is written into the save area, as every file the game
        // writes without a folder.
        const bool hasFolder = std::strchr(dumpFile, '/') != nullptr;
        const char* saveFolder = g_sources.saveFolder ? g_sources.saveFolder() : "";
        p.dumpFile = hasFolder ? std::string(dumpFile) : std::string(saveFolder) + dumpFile;
    }
}

void Profiler::BeginFrame()
{
    ProfilerState& p = Profiler_State();
    if (!p.enabled || p.paused) {
        s_profilingThisFrame = false;
        p.frameStart = 0;
        // Forgetting the start keeps a disabled or paused stretch out of totalFrameToFrame; the
        // next measured frame only sets a new start.
        p.frameStartKnown = false;
        return;
    }
    s_profilingThisFrame = true;
    p.inFrame = true;
    // Keeps the previous measured frame's overhead before the counter restarts.
    s_frameOverhead = p.overhead;
    p.overhead = 0;
    p.markers.clear();
    p.currentNode = 0;
    const int64_t now = Profiler_Now();
    if (p.frameStartKnown) p.totalFrameToFrame += now - p.frameStart;
    p.frameStart = now;
    p.frameStartKnown = true;
}

// Finds or adds the child of the current node with this kind and id, so the same section under two
// parents gets two nodes. Returns the overhead-free start time, or 0 when the frame is not
// measured.
int64_t Profiler::Push(int kind, int id)
{
    if (!s_profilingThisFrame) return 0;
    ProfilerState& p = Profiler_State();
    const int64_t t0 = Profiler_Now();
    // The kind takes the top 4 bits and the id the low 28.
    const uint32_t key = (uint32_t(kind) << 28) | (uint32_t(id) & 0x0FFFFFFFu);

    int32_t found = -1;
    int32_t last = -1;
    for (int32_t child = p.nodes[size_t(p.currentNode)].firstChild; child >= 0;
         child = p.nodes[size_t(child)].nextSibling) {
        if (p.nodes[size_t(child)].key == key) {
            found = child;
            break;
        }
        last = child;
    }
    if (found < 0) {
        found = int32_t(p.nodes.size());
        ProfilerNode node;
        node.key = key;
        p.nodes.push_back(node);
        if (last < 0) p.nodes[size_t(p.currentNode)].firstChild = found;
        else p.nodes[size_t(last)].nextSibling = found;
    }
    p.currentNode = found;
    // With t0 1000 and overhead 40, start is 960. If Push itself takes 5, overhead becomes 45, and
    // a Pop at 1105 gets 1105 - 45 - 960 = 100.
    const int64_t start = t0 - p.overhead;
    p.markers.push_back(ProfilerMarker{kind, id, found, start});
    p.overhead += Profiler_Now() - t0;
    return start;
}

void Profiler::Pop()
{
    ProfilerState& p = Profiler_State();
    if (!s_profilingThisFrame || p.markers.empty()) return;
    const ProfilerMarker marker = p.markers.back();
    p.markers.pop_back();
    // Includes the time of nested sections, whose markers were popped earlier.
    const uint32_t elapsed = uint32_t(Profiler_Now() - p.overhead - marker.start);
    ProfilerNode& node = p.nodes[size_t(marker.node)];
    ++node.calls;
    node.totalTime += elapsed;
    node.frameTime += elapsed;
    p.currentNode = p.markers.empty() ? 0 : p.markers.back().node;
}

void Profiler::BeginStep()
{
    if (!s_profilingThisFrame) return;
    ProfilerState& p = Profiler_State();
    // Taken before the Push, whose cost then drops out through overhead in EndStep.
    p.stepStart = Profiler_Now() - p.overhead;
    p.lastStepTime = 0;
    Push(kKindRunner, kDoAStep);
}

void Profiler::EndStep()
{
    if (!s_profilingThisFrame) return;
    ProfilerState& p = Profiler_State();
    Pop();
    const int64_t step = Profiler_Now() - (p.overhead + p.stepStart);
    p.totalStepTime += step;
    p.lastStepTime = step;
}

void Profiler::EndFrame()
{
    ProfilerState& p = Profiler_State();
    p.inFrame = false;
    if (!s_profilingThisFrame) return;
    s_profilingThisFrame = false;
    ++p.frameCount;
    const int64_t now = Profiler_Now();
    const int64_t frameTime = now - p.overhead - p.frameStart;
    p.totalFrameTime += frameTime;

    if (p.frameStreamOn) {
        const uint32_t count = uint32_t(p.nodes.size());
        p.stream.push_back(uint32_t(frameTime));
        p.stream.push_back(uint32_t(p.lastStepTime));
        p.stream.push_back(count);
        if (count >= 2) {
            for (ProfilerNode& node : p.nodes) {
                const uint32_t kind = node.key >> 28, id = node.key & 0x0FFFFFFFu;
                // Kind 1 with id 5 is written as 100005.
                p.stream.push_back(kind * 100000u + id);
                p.stream.push_back(node.frameTime);
                node.frameTime = 0;
                // First child in the low half, next sibling in the high half; -1 becomes 0xFFFF.
                p.stream.push_back((uint32_t(node.firstChild) & 0xFFFFu) |
                                   ((uint32_t(node.nextSibling) & 0xFFFFu) << 16));
            }
        }
    }

    if (p.dumpOn && p.dumpInterval > 0) {
        // The first measured frame only starts the interval. The clock counts microseconds, hence
        // the factor 1000000.
        if (!p.dumped) {
            p.lastDump = now;
            p.dumped = true;
        }
        if (now - p.lastDump > int64_t(p.dumpInterval) * 1000000) {
            Dump();
            p.lastDump = now;
        }
    }
}

// Must run before Shutdown, which clears dumpOn and the collected tree.
void Profiler::DumpAtEnd()
{
    if (Profiler_State().dumpOn) Dump();
}

// Disabling stops measurement mid-frame, and sections still open go uncounted; enabling waits for
// the next BeginFrame.
void Profiler::SetEnabled(bool enabled)
{
    Profiler_State().enabled = enabled;
    if (!enabled) s_profilingThisFrame = false;
}

void Profiler::SetPaused(bool paused)
{
    Profiler_State().paused = paused;
    if (paused) s_profilingThisFrame = false;
}

void Profiler::Shutdown()
{
    Profiler_State() = ProfilerState{};
    s_profilingThisFrame = false;
    s_frameOverhead = 0;
}

int Profiler::NodeCount() { return int(Profiler_State().nodes.size()); }
int Profiler::FrameCount() { return Profiler_State().frameCount; }
// The pointer holds only until Start or Shutdown replaces the state.
const char* Profiler::DumpPath() { return Profiler_State().dumpFile.c_str(); }

// Enabled and paused flags stay as they are. Sections open at this moment lose their markers, so
// their later Pops find the stack empty and do nothing.
void Profiler_RestartCollection()
{
    ProfilerState& p = Profiler_State();
    p.frameCount = 0;
    p.totalFrameTime = p.totalStepTime = p.totalFrameToFrame = 0;
    ResetTree(p);
}
