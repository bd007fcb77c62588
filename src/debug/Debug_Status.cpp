// The status report and the memory pair of the remote debugger.
//
// The report consumes what it sends: the frame-rate samples, the log
// entries and the console text are emptied, and the profiler's report
// starts its next collection, so each report carries what happened since
// the one before. The flags it receives stay in force until the next
// report or until the debugger disconnects (the link then turns the wait
// back on and the profiler off).
//
// Memory: the platform has no heap walk; glibc's own count of the bytes in
// use (mallinfo2) stands for the heap. The pools' bytes and the debugger's
// buffers (the server's receive chunk, the reply buffer, the capture
// buffer) are taken off it, down to zero at most.
#include "debug/Debug_Status.h"

#include <malloc.h>

#include "data/Game_File.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_LogQueue.h"
#include "debug/Debug_Values.h"
#include "host/Memory_Pools.h"
#include "host/Profiler.h"
#include "run/Run_Frame.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// The debug server reads its connections through one chunk of this size.
constexpr uint64_t kServerReceiveBytes = 65536;
constexpr uint64_t kValueCellBytes = 16;

// Two forms, by the data file's layout: the version-2 layout keeps each
// sample (up to the capacity), the older one a running sum and its count.
struct DebugFrameSamples {
    float samples[kDebugFrameSampleCapacity] = {};
    int32_t count = 0;
    float sum = 0.0f;
    int32_t summed = 0;
};

DebugFrameSamples& Samples()
{
    static DebugFrameSamples samples;
    return samples;
}

void WriteTyped(IBuffer* reply, int32_t type, double value)
{
    RValue v = RValue_Undefined();
    v.InitReal(value);
    reply->Write(type, &v);
}

void WriteFrameRate(IBuffer* reply)
{
    DebugFrameSamples& s = Samples();
    if (Data_IsVersion2()) {
        Debug_WriteU32(reply, uint32_t(s.count));
        for (int32_t i = 0; i < s.count; ++i) WriteTyped(reply, BUFFER_F32, s.samples[i]);
        Debug_WriteS32(reply, Run_FrameState().fps);
        s.count = 0;
    } else {
        // The average as a float quotient cut toward zero; no sample since
        // the last report gives 0.
        Debug_WriteS32(reply, s.summed > 0 ? int32_t(s.sum / float(s.summed)) : 0);
        s.sum = 0.0f;
        s.summed = 0;
    }
}

}  // namespace

void DebugFrameSamples_Record(float framesPerSecond)
{
    DebugFrameSamples& s = Samples();
    if (!Data_IsVersion2()) {
        s.sum += framesPerSecond;
        ++s.summed;
    } else if (s.count < kDebugFrameSampleCapacity) {
        s.samples[s.count++] = framesPerSecond;
    }
}

int32_t DebugFrameSamples_Count() { return Data_IsVersion2() ? Samples().count : Samples().summed; }

void Debug_WriteMemoryPair(IBuffer* reply)
{
    const uint64_t heap = uint64_t(mallinfo2().uordblks);
    const uint64_t pooled =
        MemoryManager_GetPoolUsage() + uint64_t(GCValueCell_InUse() > 0 ? GCValueCell_InUse() : 0) * kValueCellBytes;
    const uint64_t own = kServerReceiveBytes + uint64_t(reply->Size() > 0 ? reply->Size() : 0) +
                         uint64_t(Debug_CaptureCapacity());
    // Nothing below zero: where glibc's figure misses the heap (a
    // sanitizer's allocator serves it), a wrapped difference would read as
    // four gigabytes.
    const uint64_t taken = own + pooled;
    Debug_WriteU32(reply, uint32_t(heap > taken ? heap - taken : 0));
    Debug_WriteU64(reply, pooled);
}

void Debug_WriteStatusReport(IBuffer* reply, IBuffer* packet)
{
    const uint32_t tag = Debug_ReadU32(packet);
    const int32_t flags = Debug_ReadS32(packet);
    Debug_WriteU32(reply, Debugger_IsPaused() ? 1 : 0);
    Debug_WriteU32(reply, tag);
    WriteFrameRate(reply);
    Debug_WriteMemoryPair(reply);
    if (Data_IsVersion2()) DebugLogQueue_Drain(reply);
    Debug_DrainCaptureText(reply);
    Profiler::SetEnabled((flags & 1) != 0);
    Run_FrameState().frameTimingEnabled = (flags & 2) == 0;
    Profiler::WriteToBuffer(reply);
}
