// The collector thread ("GC Thread"): destroys the objects a sweep freed,
// in the background, paced to the frame time.
//
// Handshake (the only state both threads touch): the main thread hands over
// a batch only while the thread has no work (it completes the previous
// batch first), writing `batch` and then incrementing `requested` (release).
// The thread, having seen requested ahead of done (acquire), destroys the
// batch into `output` and then increments `done` (release). The main thread
// reads `output` only once done has caught up with requested (acquire).
// What destruction on the thread may and may not do is stated at the top of
// GC_Free.cpp and GC_Main.cpp: it never changes an array count, a
// value-owned native object or the value-cell pool.
//
// The thread's work belongs in the time the game runs, not in a collection
// call: where the two threads share a processor (a process pinned to one
// core, or a busy machine), whatever the thread destroys while the main
// thread is inside a call lengthens that call's pause by as much. So it
// stands aside while a call is under way (`mainCollecting`), looking again
// every kCallPoll rather than being woken as the call ends: the woken
// thread would usually take the processor at once, before the call had
// returned. A call that waits for the thread (GCThread_WaitIdle) lets it
// work meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/Thread.h"
#include "host/Timing.h"
#include "script/GC_Main.h"
#include "script/GC_State.h"

namespace {

constexpr int kNormalPriority = 1;
constexpr int64_t kLongestSpan = 40000;  // microseconds
// Objects destroyed between two looks at whether the main thread collects,
// and how often the thread looks while it does (microseconds).
constexpr size_t kPiece = 256;
constexpr int64_t kCallPoll = 250;

struct ThreadState {
    bool running = false;       // main thread: started and not stopped
    bool switchOn = true;       // main thread: "MultithreadGCOn" / "Off"
    bool active = false;        // main thread: latched at each sweep
    bool outputPending = false; // main thread: a batch not yet completed

    std::mutex lock;
    std::condition_variable wake;  // the thread waits: work or stop
    std::condition_variable idle;  // the main thread waits: done caught up
    std::condition_variable resume;  // the thread stands aside: a call waits for it, or stop
    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> mainCollecting{false};  // in a call and not waiting for the thread

    std::vector<VXObjectBase*> batch;  // main before requested++, then thread
    GCFreeOutput output;               // thread before done++, then main

    std::atomic<int64_t> collectionTime{0};
    std::atomic<double> framesPerSecond{60.0};

    // Last, so that at exit it is destroyed (and the thread joined) before
    // the lock and the conditions the thread waits on.
    CThread thread;
};

ThreadState& State()
{
    static ThreadState state;
    return state;
}

bool HasWork(const ThreadState& t)
{
    return t.done.load(std::memory_order_acquire) != t.requested.load(std::memory_order_acquire);
}

// Waits while the main thread is inside a collection call (and the thread
// is not being stopped).
void StandAside(ThreadState& t)
{
    auto free = [&t] {
        return !t.mainCollecting.load(std::memory_order_acquire) || t.stop.load(std::memory_order_acquire);
    };
    if (free()) return;
    std::unique_lock<std::mutex> hold(t.lock);
    while (!t.resume.wait_for(hold, std::chrono::microseconds(kCallPoll), free)) {
    }
}

void DestroyBatch(ThreadState& t)
{
    int64_t spent = 0;
    const size_t count = t.batch.size();
    for (size_t at = 0; at < count; at += kPiece) {
        StandAside(t);
        const int64_t start = Timing_Time();
        GCFree_DestroyRange(t.batch.data() + at, std::min(kPiece, count - at), &t.output);
        spent += Timing_Time() - start;
    }
    t.batch.clear();
    t.collectionTime.store(spent, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(t.lock);
        t.done.fetch_add(1, std::memory_order_release);
    }
    t.idle.notify_all();
}

// The sleep after each iteration approaches 70 percent of what is left of
// the frame, slowly (2 percent of the gap per iteration) from below and at
// once from above.
int64_t NextSleep(int64_t sleep, int64_t remaining)
{
    if (sleep < 0) return 0;
    const double cap = double(remaining) * 0.7;
    if (double(sleep) > cap) sleep = int64_t(cap);
    else sleep += int64_t(double(remaining - sleep) * 0.02);
    return sleep < 0 ? 0 : sleep;
}

int64_t ThreadProc(CThread* self)
{
    ThreadState& t = State();
    int64_t previousStart = -1;
    int64_t sleep = -1;
    while (!t.stop.load(std::memory_order_acquire) && !self->StopRequested()) {
        const int64_t now = Timing_Time();
        const bool work = HasWork(t);
        int64_t deadline = -1;
        if (previousStart >= 0) {
            const double fps = std::max(1.0, t.framesPerSecond.load(std::memory_order_relaxed));
            const int64_t frame = int64_t(1000000.0 / fps);
            const int64_t elapsed = now - previousStart;
            const int64_t span = work ? std::min(elapsed, frame) : frame;
            deadline = now + std::min(span, kLongestSpan);
        }
        previousStart = now;
        if (work) DestroyBatch(t);
        if (deadline < 0) continue;
        sleep = NextSleep(sleep, deadline - Timing_Time());
        if (sleep > 0) {
            std::unique_lock<std::mutex> hold(t.lock);
            t.wake.wait_for(hold, std::chrono::microseconds(sleep),
                            [&t] { return t.stop.load(std::memory_order_acquire) || HasWork(t); });
        }
    }
    return 0;
}

}  // namespace

bool GCThread_Active() { return State().active; }

void GCThread_LatchActive()
{
    ThreadState& t = State();
    t.active = t.switchOn && t.running;
}

bool GCThread_HasWork() { return HasWork(State()); }

bool GCThread_OutputPending() { return State().outputPending; }

void GCThread_WaitIdle()
{
    ThreadState& t = State();
    if (!HasWork(t)) return;
    if (!t.running) {
        // No thread to do it (stopped with a batch handed over): here.
        GCFree_DestroyBatch(&t.batch, &t.output);
        t.done.store(t.requested.load(std::memory_order_acquire), std::memory_order_release);
        return;
    }
    std::unique_lock<std::mutex> hold(t.lock);
    // A call that waits lets the thread work (StandAside) until it is done.
    const bool collecting = t.mainCollecting.exchange(false, std::memory_order_acq_rel);
    t.resume.notify_all();
    t.idle.wait(hold, [&t] { return !HasWork(t); });
    t.mainCollecting.store(collecting, std::memory_order_release);
}

void GCThread_EnterCall() { State().mainCollecting.store(true, std::memory_order_release); }

// Not woken here: the thread looks again within kCallPoll.
void GCThread_LeaveCall() { State().mainCollecting.store(false, std::memory_order_release); }

void GCThread_Submit(std::vector<VXObjectBase*>* objects)
{
    ThreadState& t = State();
    if (objects->empty()) {
        t.collectionTime.store(0, std::memory_order_relaxed);
        return;
    }
    // The caller completed the previous batch; the thread does not look at
    // `batch` until requested moves.
    t.batch.swap(*objects);
    objects->clear();
    t.outputPending = true;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        t.requested.fetch_add(1, std::memory_order_release);
    }
    t.wake.notify_one();
}

void GCThread_PublishFrameRate(double fps) { State().framesPerSecond.store(fps, std::memory_order_relaxed); }

int64_t GCThread_CollectionTime() { return State().collectionTime.load(std::memory_order_relaxed); }

void GC_StartThread()
{
    ThreadState& t = State();
    if (t.running) return;
    t.stop.store(false, std::memory_order_release);
    t.running = t.thread.Start(ThreadProc, nullptr, "GC Thread", kNormalPriority);
}

void GC_StopThread()
{
    ThreadState& t = State();
    if (t.running) {
        {
            std::lock_guard<std::mutex> hold(t.lock);
            t.stop.store(true, std::memory_order_release);
        }
        t.wake.notify_all();
        t.resume.notify_all();
        t.thread.RequestStop();
        t.thread.WaitForExit();
        t.running = false;
    }
    // A batch the thread left is destroyed here.
    GC_CompleteThreadWork();
    t.active = false;
}

void GC_CompleteThreadWork()
{
    ThreadState& t = State();
    GCThread_WaitIdle();
    if (!t.outputPending) return;
    t.outputPending = false;
    GCCollectorState& s = GC_State();
    if (s.liveCellsInFlight) {
        // The cells of the full pass's last batch were counted as live.
        int64_t cells = int64_t(t.output.defer.cellBatch.size());
        for (const GCDeferList::Entry& e : t.output.defer.decref) cells += e.recycleCell ? 1 : 0;
        s.liveCells = std::max<int64_t>(0, s.liveCells - cells);
        s.liveCellsInFlight = false;
    }
    GCFree_Complete(&t.output);
}

void GC_SetThreadSwitch(bool on) { State().switchOn = on; }
bool GC_ThreadSwitch() { return State().switchOn; }
