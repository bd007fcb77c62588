// The frame profiler's switches. Sections are counted only while a frame is
// being profiled; without a dump file the profiler stays disabled.
#include "host/Profiler.h"

bool Profiler::s_profilingThisFrame = false;
int64_t Profiler::s_frameOverhead = 0;

void Profiler::Start(const char*, int) { s_profilingThisFrame = false; }
void Profiler::BeginFrame() {}
void Profiler::EndFrame() { s_profilingThisFrame = false; }
int64_t Profiler::Push(int, int) { return 0; }
void Profiler::Pop() {}
void Profiler::BeginStep() {}
void Profiler::EndStep() {}
void Profiler::DumpAtEnd() {}
void Profiler::Shutdown() { s_profilingThisFrame = false; }
