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
//
// The survey (GC_State.h) is its other work. Its inputs are written by the
// main thread before `open` is set (release) and only read by the thread;
// each segment is taken by one side with a compare-and-swap of its state
// (free, surveying, surveyed, the sweep's), and the thread writes a
// segment's clean bits before marking it surveyed (release), under the lock
// so that a sweep waiting for that segment is woken. The thread takes a
// segment only after standing aside, so the sweep never waits for one
// longer than the survey of a segment takes. GCSurvey_End closes the survey
// and waits, under the lock, until the thread has left it.
//
// A test may hold the batches (GCThread_HoldBatches): the thread then takes
// up no batch handed to it, so that one stays in flight while the test
// looks, unless the main thread waits for it (it would wait for ever).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "host/Thread.h"
#include "host/Timing.h"
#include "script/GC_Main.h"
#include "script/GC_State.h"
#include "script/Object_Table.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int kNormalPriority = 1;
constexpr int64_t kLongestSpan = 40000;  // microseconds
// Objects destroyed between two looks at whether the main thread collects,
// and how often the thread looks while it does (microseconds). Each look
// on a processor the two share takes it from the call for a moment and
// leaves the caches a little colder: at a quarter of a millisecond, a long
// sweep call (tens of milliseconds with a million live objects) lost a
// few percent of its time to them; a millisecond late for work that the
// game's frame leaves room for costs nothing.
constexpr size_t kPiece = 256;
constexpr int64_t kCallPoll = 1000;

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
    std::atomic<bool> batchesHeld{false};     // tests: GCThread_HoldBatches
    bool mainWaits = false;                   // under the lock: GCThread_WaitIdle waits

    std::vector<VXObjectBase*> batch;  // main before requested++, then thread
    GCFreeOutput output;               // thread before done++, then main

    struct Survey {
        // Main thread while closed; read by the thread while open.
        VXObjectBase* const* entries = nullptr;
        int32_t first = 0, end = 0;
        int32_t passStart = 0, passEnd = 0;
        int generation = 0;
        int32_t markBase = 0;               // the first word of `marks`: index markBase * 32
        std::vector<uint32_t> marks;        // the mark bits as the sweep began
        std::vector<uint8_t> generations;   // the generations from `first`
        // Bit k: the entry first + k is clean. The words of a segment are
        // written only by the side that took it.
        std::vector<uint32_t> clean;
        std::unique_ptr<std::atomic<uint8_t>[]> state;  // per segment
        std::atomic<int32_t> segments{0};
        int32_t stateRoom = 0;
        std::atomic<int32_t> next{0};       // the next segment the thread tries
        std::atomic<int32_t> surveyed{0};
        std::atomic<bool> open{false};
        bool inUse = false;                 // under the lock: the thread is in it
        bool begun = false;                 // main thread: Begin ran, End not yet
    } survey;
    std::condition_variable surveyDone;     // a segment surveyed, or the thread left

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

// Waits while a test holds the batches, unless the main thread waits for
// this one or the thread is being stopped.
void WaitWhileHeld(ThreadState& t)
{
    if (!t.batchesHeld.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> hold(t.lock);
    t.resume.wait(hold, [&t] {
        return !t.batchesHeld.load(std::memory_order_acquire) || t.mainWaits ||
               t.stop.load(std::memory_order_acquire);
    });
}

void DestroyBatch(ThreadState& t)
{
    WaitWhileHeld(t);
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

enum : uint8_t { kSegmentFree, kSegmentSurveying, kSegmentSurveyed, kSegmentSwept };
constexpr uint32_t kNeedsMainThread =
    OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_CARDS_QUEUED | OBJECT_FLAG_CARDED;
constexpr int32_t kSurveyFetch = 8;  // candidates ahead whose records are fetched

bool SurveyLeft(const ThreadState& t)
{
    return t.survey.open.load(std::memory_order_acquire) &&
           t.survey.next.load(std::memory_order_relaxed) < t.survey.segments;
}

// The objects of segment k the sweep will free (unmarked, of the pass,
// young enough), judged by the copies, then read.
void SurveySegment(ThreadState::Survey& v, int32_t k)
{
    const int32_t from = v.first + k * kGCSurveySegment;
    const int32_t to = std::min(v.end, from + kGCSurveySegment);
    int32_t candidates[kGCSurveySegment];
    int32_t n = 0;
    for (int32_t i = std::max(from, v.passStart); i < std::min(to, v.passEnd); ++i) {
        if (v.generations[size_t(i - v.first)] > v.generation) continue;
        const int32_t word = (i >> 5) - v.markBase;
        if (word >= 0 && size_t(word) < v.marks.size() && ((v.marks[size_t(word)] >> (i & 31)) & 1u)) continue;
        candidates[n++] = i;
    }
    uint32_t* clean = v.clean.data() + size_t(k) * (kGCSurveySegment / 32);
    std::fill(clean, clean + kGCSurveySegment / 32, 0u);
    for (int32_t c = 0; c < n; ++c) {
        if (c + kSurveyFetch < n) {
            if (const VXObjectBase* ahead = v.entries[candidates[c + kSurveyFetch]]) GC_FetchRecord(ahead);
        }
        const int32_t i = candidates[c];
        const VXObjectBase* object = v.entries[i];
        if (!object || object->tableIndex != i || (object->flags & kNeedsMainThread) || object->weakRefs ||
            !VXObjectBase_IsPlain(object)) {
            continue;
        }
        const int32_t bit = i - from;
        clean[bit >> 5] |= 1u << (bit & 31);
    }
}

// Surveys segments while any is left and no call is under way (a call that
// ends the survey wakes it).
void Survey(ThreadState& t)
{
    ThreadState::Survey& v = t.survey;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        if (!v.open.load(std::memory_order_acquire)) return;
        v.inUse = true;
    }
    auto free = [&t, &v] {
        return !t.mainCollecting.load(std::memory_order_acquire) || t.stop.load(std::memory_order_acquire) ||
               !v.open.load(std::memory_order_acquire);
    };
    while (!t.stop.load(std::memory_order_acquire)) {
        if (!free()) {
            std::unique_lock<std::mutex> hold(t.lock);
            while (!t.resume.wait_for(hold, std::chrono::microseconds(kCallPoll), free)) {
            }
        }
        if (!v.open.load(std::memory_order_acquire)) break;
        const int32_t k = v.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= v.segments.load(std::memory_order_relaxed)) break;
        uint8_t expected = kSegmentFree;
        if (!v.state[size_t(k)].compare_exchange_strong(expected, kSegmentSurveying, std::memory_order_acq_rel)) {
            continue;
        }
        SurveySegment(v, k);
        {
            std::lock_guard<std::mutex> hold(t.lock);
            v.state[size_t(k)].store(kSegmentSurveyed, std::memory_order_release);
            v.surveyed.fetch_add(1, std::memory_order_relaxed);
        }
        t.surveyDone.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(t.lock);
        v.inUse = false;
    }
    t.surveyDone.notify_all();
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
        // The survey first: the sweep's next call waits on it.
        if (SurveyLeft(t)) Survey(t);
        if (work) DestroyBatch(t);
        if (deadline < 0) continue;
        sleep = NextSleep(sleep, deadline - Timing_Time());
        if (sleep > 0) {
            std::unique_lock<std::mutex> hold(t.lock);
            t.wake.wait_for(hold, std::chrono::microseconds(sleep),
                            [&t] { return t.stop.load(std::memory_order_acquire) || HasWork(t) || SurveyLeft(t); });
        }
    }
    return 0;
}

}  // namespace

bool GCThread_Active() { return State().active; }

void GCSurvey_Begin(const GCCollectorState& s, int32_t first, int32_t end)
{
    ThreadState& t = State();
    ThreadState::Survey& v = t.survey;
    GCSurvey_End();
    if (!t.active || !t.running || end <= first) return;
    v.entries = GCObjectTable_Get().entries;
    v.first = first;
    v.end = end;
    v.passStart = s.passStart;
    v.passEnd = s.passEnd;
    v.generation = s.collectGeneration;
    // The copies keep their room from sweep to sweep.
    v.markBase = first >> 5;
    const size_t words = s.markBits.size();
    const size_t fromWord = std::min(size_t(v.markBase), words);
    const size_t toWord = std::min(size_t(end + 31) >> 5, words);
    v.marks.assign(s.markBits.begin() + ptrdiff_t(fromWord), s.markBits.begin() + ptrdiff_t(toWord));
    const size_t known = std::min(s.indexGeneration.size(), size_t(end));
    v.generations.assign(size_t(end - first), kGCNoGeneration);
    if (known > size_t(first)) std::copy(s.indexGeneration.begin() + first, s.indexGeneration.begin() + ptrdiff_t(known), v.generations.begin());
    const int32_t segments = (end - first + kGCSurveySegment - 1) / kGCSurveySegment;
    v.clean.resize(size_t(segments) * (kGCSurveySegment / 32));
    if (v.stateRoom < segments) {
        v.state = std::make_unique<std::atomic<uint8_t>[]>(size_t(segments) * 2);
        v.stateRoom = segments * 2;
    }
    for (int32_t k = 0; k < segments; ++k) v.state[size_t(k)].store(kSegmentFree, std::memory_order_relaxed);
    v.segments.store(segments, std::memory_order_relaxed);
    v.next.store(0, std::memory_order_relaxed);
    v.surveyed.store(0, std::memory_order_relaxed);
    v.begun = true;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        v.open.store(true, std::memory_order_release);
    }
    t.wake.notify_one();
}

bool GCSurvey_Take(int32_t index)
{
    ThreadState& t = State();
    ThreadState::Survey& v = t.survey;
    if (!v.begun || index < v.first || index >= v.end) return false;
    std::atomic<uint8_t>& state = v.state[size_t((index - v.first) / kGCSurveySegment)];
    uint8_t now = state.load(std::memory_order_acquire);
    if (now == kSegmentFree && state.compare_exchange_strong(now, kSegmentSwept, std::memory_order_acq_rel)) {
        return false;
    }
    if (now == kSegmentSurveying) {
        std::unique_lock<std::mutex> hold(t.lock);
        t.surveyDone.wait(hold, [&state] { return state.load(std::memory_order_acquire) == kSegmentSurveyed; });
        return true;
    }
    return now == kSegmentSurveyed;
}

bool GCSurvey_Clean(int32_t index)
{
    const ThreadState::Survey& v = State().survey;
    const int32_t bit = index - v.first;
    return (v.clean[size_t(bit >> 5)] >> (bit & 31)) & 1u;
}

void GCSurvey_End()
{
    ThreadState& t = State();
    ThreadState::Survey& v = t.survey;
    if (!v.begun) return;
    v.begun = false;
    std::unique_lock<std::mutex> hold(t.lock);
    v.open.store(false, std::memory_order_release);
    // A thread standing aside looks again at once.
    t.resume.notify_all();
    t.surveyDone.wait(hold, [&v] { return !v.inUse; });
}

int32_t GCSurvey_Surveyed() { return State().survey.surveyed.load(std::memory_order_relaxed); }

bool GCSurvey_Pending()
{
    ThreadState& t = State();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.survey.inUse || SurveyLeft(t);
}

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
    t.mainWaits = true;  // a held batch goes on too
    t.resume.notify_all();
    t.idle.wait(hold, [&t] { return !HasWork(t); });
    t.mainWaits = false;
    t.mainCollecting.store(collecting, std::memory_order_release);
}

void GCThread_HoldBatches(bool hold)
{
    ThreadState& t = State();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        t.batchesHeld.store(hold, std::memory_order_release);
    }
    t.resume.notify_all();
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
