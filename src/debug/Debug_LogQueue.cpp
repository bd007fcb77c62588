// The debugger's log queue and console capture buffer (see the header for
// who may touch them when).
//
// The queue's array and every entry's text come from the tracked
// allocator; the array always keeps one free entry (it doubles when count
// + 1 reaches its capacity) and is never given back. The capture block is
// made on the first line and kept for the run.
#include "debug/Debug_LogQueue.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <string>

#include "debug/Debug_Values.h"
#include "function/Function_Debug.h"
#include "host/Console_Capture.h"
#include "host/Memory_Manager.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

struct DebugLogEntry {
    uint32_t kind;
    char* text;  // owned, exactly its length + 1 bytes
};

struct DebugLogQueue {
    DebugLogEntry* entries = nullptr;
    uint16_t count = 0;
    uint16_t capacity = kDebugLogQueueFirstCapacity;
    // Set while an add or a drain runs: two at once means the queue had two
    // owners.
    std::atomic<bool> busy{false};
};

struct DebugLogText {
    std::mutex lock;
    char* text = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;
};

DebugLogQueue& Queue()
{
    static DebugLogQueue queue;
    return queue;
}

DebugLogText& Capture()
{
    static DebugLogText capture;
    return capture;
}

class QueueOwner {
public:
    QueueOwner()
    {
        [[maybe_unused]] const bool taken = Queue().busy.exchange(true);
        assert(!taken && "the debugger's log queue was used from two threads at once");
    }
    ~QueueOwner() { Queue().busy.store(false); }
    QueueOwner(const QueueOwner&) = delete;
    QueueOwner& operator=(const QueueOwner&) = delete;
};

void WriteU16(IBuffer* reply, uint32_t value)
{
    RValue v = RValue_Undefined();
    v.InitReal(double(value & 0xFFFFu));
    reply->Write(BUFFER_U16, &v);
}

void Sink(int kind, const char* text) { DebugLogQueue_Add(kind, text); }
void CaptureSink(const char* line) { Debug_CaptureConsoleText(line); }

}  // namespace

void DebugLogQueue_Add(int32_t kind, const char* text)
{
    if (!text) return;
    QueueOwner owner;
    DebugLogQueue& q = Queue();
    if (q.count >= kDebugLogQueueLimit) return;
    if (!q.entries) {
        q.entries = static_cast<DebugLogEntry*>(MemAlloc(sizeof(DebugLogEntry) * q.capacity, true));
    } else if (q.count + 1 >= q.capacity) {
        const uint16_t grown = uint16_t(q.capacity * 2);
        auto* entries = static_cast<DebugLogEntry*>(MemAlloc(sizeof(DebugLogEntry) * grown, true));
        if (!entries) return;
        std::memcpy(entries, q.entries, sizeof(DebugLogEntry) * q.count);
        MemoryManager::Free(q.entries);
        q.entries = entries;
        q.capacity = grown;
    }
    if (!q.entries) return;
    const size_t length = strnlen(text, kDebugLogTextLimit);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (!copy) return;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    q.entries[q.count++] = {uint32_t(kind), copy};
}

int32_t DebugLogQueue_Count() { return Queue().count; }
int32_t DebugLogQueue_Capacity() { return Queue().capacity; }

const char* DebugLogQueue_Text(int32_t index)
{
    const DebugLogQueue& q = Queue();
    return index >= 0 && index < q.count ? q.entries[index].text : nullptr;
}

void DebugLogQueue_Drain(IBuffer* reply)
{
    QueueOwner owner;
    DebugLogQueue& q = Queue();
    WriteU16(reply, q.count);
    for (int32_t i = 0; i < q.count; ++i) {
        WriteU16(reply, q.entries[i].kind);
        Debug_WriteString(reply, q.entries[i].text);
        MemoryManager::Free(q.entries[i].text);
        q.entries[i].text = nullptr;
    }
    q.count = 0;
}

void Debug_CaptureConsoleText(const char* line)
{
    if (!line) return;
    DebugLogText& c = Capture();
    // The block is made outside the lock: a failing allocation prints on
    // the consoles, which would come back here.
    if (Debug_CaptureCapacity() == 0) {
        auto* block = static_cast<char*>(MemAlloc(kDebugCaptureSize, true));
        if (!block) return;
        std::lock_guard<std::mutex> hold(c.lock);
        if (c.text) {
            MemoryManager::Free(block);
        } else {
            c.text = block;
            c.used = 0;
            c.capacity = kDebugCaptureSize;
        }
    }
    std::lock_guard<std::mutex> hold(c.lock);
    const size_t length = std::strlen(line);
    if (size_t(c.used) + length >= size_t(kDebugCaptureSize - 1)) return;
    std::memcpy(c.text + c.used, line, length + 1);
    c.used += int32_t(length);
}

int32_t Debug_CaptureUsed()
{
    DebugLogText& c = Capture();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.used;
}

int32_t Debug_CaptureCapacity()
{
    DebugLogText& c = Capture();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.capacity;
}

void Debug_DrainCaptureText(IBuffer* reply)
{
    // Taken out under the lock and written after it: writing the reply may
    // print, and a printed line comes back here.
    std::string text;
    {
        DebugLogText& c = Capture();
        std::lock_guard<std::mutex> hold(c.lock);
        if (c.text) {
            text.assign(c.text, size_t(c.used));
            c.used = 0;
            c.text[0] = '\0';
        }
    }
    Debug_WriteString(reply, text.c_str());
}

void DebugLog_Install() { Debug_SetLogSink(Sink); }

void DebugLog_SetCapture(bool on) { Console_SetCaptureHook(on ? CaptureSink : nullptr); }
