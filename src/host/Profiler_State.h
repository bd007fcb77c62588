// The profiler's state, shared by its collection (Profiler.cpp), its report
// (Profiler_Report.cpp) and its copy for the remote debugger
// (debug/Profiler_Buffer.cpp); nothing else includes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ProfilerSources;  // host/Profiler.h

struct ProfilerMarker {
    int32_t kind;
    int32_t id;
    int32_t node;
    int64_t start;  // overhead-corrected microseconds
};

// A node of the call tree: one section under one parent path. Node 0 is the
// root (key 0).
struct ProfilerNode {
    uint32_t key = 0;  // kind in the top 4 bits, id below
    uint64_t calls = 0;
    uint64_t totalTime = 0;  // microseconds
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint32_t frameTime = 0;  // microseconds in the current frame (frame stream)
};

struct ProfilerState {
    int64_t overhead = 0;
    std::vector<ProfilerMarker> markers;
    std::vector<ProfilerNode> nodes;
    bool initialised = false;
    bool enabled = false;
    bool paused = false;
    bool inFrame = false;
    bool frameStreamOn = false;
    bool dumpOn = false;
    std::string dumpFile;
    bool dumped = false;  // the interval's clock has started
    int64_t lastDump = 0;
    std::vector<std::string> codeNames;  // by code index, made at the first dump
    bool codeNamesMade = false;
    int dumpInterval = 0;
    int frameCount = 0;
    int builtinCount = 0;
    int codeCount = 0;
    int64_t frameStart = 0;
    bool frameStartKnown = false;
    int64_t totalFrameTime = 0;
    int64_t totalFrameToFrame = 0;
    int64_t stepStart = 0;
    int64_t totalStepTime = 0;
    int64_t lastStepTime = 0;
    int32_t currentNode = 0;
    std::vector<uint32_t> stream;  // the frame stream's words
};

ProfilerState& Profiler_State();
// The sources the run layer installed (Profiler::SetSources).
const ProfilerSources& Profiler_Sources();
// The profiler's clock (Profiler::SetClock).
int64_t Profiler_Now();
// Frame count, totals, markers and tree start afresh (after WriteToBuffer).
void Profiler_RestartCollection();
