// The profiler's collection serialised for the remote debugger: the
// debugger reads it into a buffer of script values, which the host below
// the script runtime cannot write.
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// Writes the profiler's frame totals, its call tree and its optional frame stream as a fixed
// sequence of typed numbers, then starts a new collection, so each successful call hands over its
// data once.
void WriteNumber(IBuffer* buffer, int type, double value)
{
    RValue v;
    v.InitReal(value);
    buffer->Write(type, &v);
}

}  // namespace

void Profiler::WriteToBuffer(IBuffer* buffer)
{
    ProfilerState& p = Profiler_State();
    // Inside a frame, or before any frame is counted, a single 0 is the whole reply and the
    // collection goes on undisturbed.
    if (p.inFrame || p.frameCount == 0) {
        WriteNumber(buffer, BUFFER_S32, 0);
        return;
    }
    WriteNumber(buffer, BUFFER_S32, p.frameCount);
    WriteNumber(buffer, BUFFER_F32, double(p.totalFrameTime) / 1000.0);
    WriteNumber(buffer, BUFFER_F32, double(p.totalStepTime) / 1000.0);
    WriteNumber(buffer, BUFFER_F32, double(p.totalFrameToFrame) / 1000.0);
    WriteNumber(buffer, BUFFER_S32, double(p.nodes.size()));
    if (p.nodes.size() >= 2) {
        for (const ProfilerNode& node : p.nodes) {
            // The bits above the low 28 become a multiple of 100000 added to the low part: key
            // 0x20000005 is sent as 200005.
            WriteNumber(buffer, BUFFER_U32, double((node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu)));
            WriteNumber(buffer, BUFFER_U32, double(uint32_t(node.calls)));
            WriteNumber(buffer, BUFFER_U32, double(uint32_t(node.totalTime)));
            WriteNumber(buffer, BUFFER_S32, node.firstChild);
            WriteNumber(buffer, BUFFER_S32, node.nextSibling);
        }
    }
    if (p.frameStreamOn) {
        WriteNumber(buffer, BUFFER_U32, 1);
        for (uint32_t word : p.stream) WriteNumber(buffer, BUFFER_U32, word);
        // The words have been sent, so the next reply must not repeat them.
        p.stream.clear();
    } else {
        WriteNumber(buffer, BUFFER_U32, 0);
    }
    Profiler_RestartCollection();
}
