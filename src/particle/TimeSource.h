// Time sources: timers that call a script callback when a period has
// passed, once, a given number of times or for ever, counted in seconds
// (microseconds inside) or in game steps. They form three trees under
// built-in roots that exist for the whole run and are never destroyed:
//
//   root 0  wall-clock time; the usual parent of script sources
//   root 1  step time (delta_time); the only root with a state
//   root 2  the call_later sources; hidden from the time_source_* builtins
//
// Roots 0 and 2 receive the wall-clock time of every main-loop pass
// (CTimeSource::Advance); the time-source phase of the update
// (TimeSource_Tick) hands all time down the trees first and fires the due
// sources afterwards, parents before children, children in creation order.
//
// Ownership and lifetime:
// - A parent owns its children (its child array deletes them); deleting a
//   source deletes its subtree. Script sources are numbered from 3 by one
//   process-wide counter; numbers are never reused.
// - A source is never deleted while its callback, or (for a subtree) any
//   callback in it, runs: a destroy request then only marks it, and the
//   tree update deletes it when it next reaches it (right after the
//   callback and subtree for the running source). Marked sources never fire.
// - The callback's method object and the source's copy of the callback
//   arguments belong to the collector; the source keeps them alive through
//   the collector's kept-alive set (a TSCallback_GCProxy for the method,
//   the copy itself for the arguments) until it is reconfigured or deleted.
//   A callback that reconfigures its own source keeps the callback and the
//   argument list it was called with until it returns.
//
// Main thread only; no locks.
#pragma once
#include <cstdint>
#include <vector>

#include "script/RValue.h"

class CConfigurableTimeSource;
class TSCallback_GCProxy;
class VXObjectBase;

enum TimeSourceKind : int32_t {
    TIMESOURCE_BUILTIN = 0,           // roots 0 and 2
    TIMESOURCE_BUILTIN_STATEFUL = 1,  // root 1
    TIMESOURCE_SCRIPT = 2,            // time_source_create
    TIMESOURCE_SELF_DESTRUCTING = 3,  // call_later
};

enum TimeSourceState : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};

enum TimeSourceUnits : int32_t { TIMESOURCE_UNITS_SECONDS = 0, TIMESOURCE_UNITS_FRAMES = 1 };
enum TimeSourceExpiry : int32_t { TIMESOURCE_EXPIRY_NEAREST = 0, TIMESOURCE_EXPIRY_AFTER = 1 };

// The largest period: the largest double below 2^63, in microseconds or
// steps.
constexpr int64_t kTimeSourceMaxPeriod = 9223372036854774784LL;

class CTimeSource {
public:
    // Roots only (index 0 and 2 here, 1 through CStatefulTimeSource).
    explicit CTimeSource(int32_t index) : CTimeSource(TIMESOURCE_BUILTIN, index) {}
    virtual ~CTimeSource() = default;
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Destruction of a child or, given this root itself, of all its
    // children (the root stays).
    virtual void DestroyChild(CTimeSource* source);
    // The source whose child array holds this one; a root is its own.
    virtual CTimeSource* GetParent() { return this; }
    // Roots: adds delta microseconds to the time received and not yet passed
    // on. Script sources: see CConfigurableTimeSource::Advance.
    virtual void Advance(int64_t delta) { m_pendingTime += delta; }
    // The first source of this subtree whose callback runs (depth first, in
    // order); a root searches its descendants only.
    virtual CConfigurableTimeSource* FindInCallback();
    // Marks the source (never a root) and, when recursive, every descendant.
    virtual void MarkForDestruction(bool recursive);

    // Roots: each child's Advance with the pending time, then pending 0.
    void PassTime();
    // Fires the due children and updates their subtrees; removes marked
    // ones (see TimeSource.cpp).
    void UpdateTree();
    // A new script source under this one, in state initial. Configuration
    // errors raise (the source is then not made: the exception passes on).
    CConfigurableTimeSource* CreateChild(double period, int32_t units, const RValue& callback,
                                         const RValue* arguments, int64_t repetitions, int32_t expiryType);
    // A call_later source: running at once, no arguments, expiry after,
    // repetitions -1 (repeat) or 1.
    CConfigurableTimeSource* CreateSelfDestructingChild(double period, int32_t units, const RValue& callback,
                                                        bool repeat);
    // Deletes the child (and its subtree) at once and closes the gap;
    // nothing when it is not a child.
    void RemoveChild(CConfigurableTimeSource* child);
    // This source when the index matches, else the first in a depth-first
    // search of the children in order; null when absent.
    CTimeSource* FindByIndex(int32_t index);
    // Adds 1 for this source and for each descendant.
    void CountSources(int32_t* counter) const;

    int32_t GetType() const { return m_kind; }
    int32_t GetIndex() const { return m_index; }
    int64_t PendingTime() const { return m_pendingTime; }
    const std::vector<CConfigurableTimeSource*>& GetChildren() const { return m_children; }
    size_t ChildCount() const { return m_children.size(); }

    // Deletes every child (the roots at shutdown).
    void DeleteChildren();

protected:
    CTimeSource(int32_t kind, int32_t index);

    int64_t m_pendingTime = 0;
    std::vector<CConfigurableTimeSource*> m_children;  // owned, creation order
    uint64_t m_removals = 0;  // children removed so far (UpdateTree's walk)
    int32_t m_kind;
    int32_t m_index;
};

class CStatefulTimeSource : public CTimeSource {
public:
    // Root 1 (state running).
    explicit CStatefulTimeSource(int32_t index);

    // Root 1: itself and every descendant running.
    virtual void Start();
    // Running sources become paused, the rest keep their state; the same for
    // every descendant by its own state.
    void Pause();
    // Paused sources become running; the same for every descendant.
    void Resume();
    // The state of this source and of every descendant.
    void SetState(int32_t state);
    int32_t GetState() const { return m_state; }

protected:
    CStatefulTimeSource(int32_t kind, int32_t index, int32_t state);

    int32_t m_state;
};

class alignas(64) CConfigurableTimeSource : public CStatefulTimeSource {
public:
    CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units, const RValue& callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType);
    ~CConfigurableTimeSource() override;

    void DestroyChild(CTimeSource* source) override;
    CTimeSource* GetParent() override { return m_parent; }
    // Remembers delta as this tick's; a running source counts it (seconds)
    // or one step (frames); every child gets the same delta whatever this
    // source's state.
    void Advance(int64_t delta) override;
    CConfigurableTimeSource* FindInCallback() override;
    void MarkForDestruction(bool recursive) override;
    // Restarts a source that ran out with its full count, then sets it and
    // every descendant running.
    void Start() override;
    // A source not in state initial with repetitions left becomes stopped
    // with elapsed 0; the same test for every descendant.
    void Stop();
    // This source and every descendant initial; this one's counters reset.
    void Reset();
    // One firing: the counters, then the callback (see TimeSource.cpp).
    virtual void Fire();

    // Due in this tick's update: elapsed reached the period, or (expiry
    // nearest, seconds) the time to go is below the overshoot of one more
    // tick like this one.
    bool IsDue() const;

    // Period in seconds or steps.
    double GetPeriod() const;
    // max(period - elapsed, 0), in seconds or steps.
    double GetTimeRemaining() const;
    int64_t GetRepsCompleted() const { return m_repsCompleted; }
    int64_t GetRepsRemaining() const { return m_repsRemaining; }
    int32_t GetUnits() const { return m_units; }
    int32_t GetExpiryType() const { return m_expiryType; }
    int64_t GetElapsed() const { return m_elapsed; }
    int64_t GetPeriodRaw() const { return m_period; }
    bool IsInCallback() const { return m_inCallback; }
    bool IsMarkedForDestruction() const { return m_markedForDestruction; }

private:
    friend void TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units,
                                     const RValue& callback, const RValue* arguments, int64_t repetitions,
                                     int32_t expiryType);
    friend class CTimeSource;
    friend class CSelfDestructingTimeSource;

    // What a configuration drops: kept until the running callback returns.
    struct Retired {
        TSCallback_GCProxy* proxy = nullptr;
        RefDynamicArrayOfRValue* argumentCopy = nullptr;
        std::vector<RValue*> argumentList;
    };
    // Advance without the virtual call (the tick's pass over every source).
    void AdvanceOne(int64_t delta)
    {
        m_delta = delta;
        if (m_state == TIMESOURCE_STATE_ACTIVE) {
            if (m_units == TIMESOURCE_UNITS_SECONDS) m_elapsed = AddClamped(m_elapsed, delta);
            else if (m_units == TIMESOURCE_UNITS_FRAMES) m_elapsed = AddClamped(m_elapsed, 1);
        }
        for (CConfigurableTimeSource* child : m_children) child->AdvanceOne(delta);
    }
    // a + b, kept within int64 (elapsed never needs more).
    static int64_t AddClamped(int64_t a, int64_t b)
    {
        int64_t sum;
        if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
        return sum;
    }
    void DropCallback(Retired* keep);
    void DropArguments(Retired* keep);
    static void Release(Retired& retired);
    // The counters of a firing; false when the repetitions ran out (the
    // caller's rule then decides), else elapsed is moved to the next period.
    bool CountFiring();
    void CallCallback();

    // Laid out by use: the fields each tick reads in the cache line after
    // the base's, those a firing reads in the next, the rest after them.
    alignas(64) int64_t m_elapsed = 0;
    int64_t m_period = 1;
    int64_t m_delta = 0;  // received in this tick's Advance
    RValue m_callback;
    int32_t m_units = TIMESOURCE_UNITS_SECONDS;
    int32_t m_expiryType = TIMESOURCE_EXPIRY_AFTER;
    bool m_markedForDestruction = false;
    bool m_inCallback = false;
    int64_t m_repsRemaining = 0;
    alignas(64) int64_t m_repsCompleted = 0;
    std::vector<RValue*> m_argumentList;
    std::vector<Retired> m_retired;  // only while the callback runs
    int64_t m_repetitions = 0;
    CTimeSource* m_parent;
    TSCallback_GCProxy* m_proxy = nullptr;
    RefDynamicArrayOfRValue* m_argumentCopy = nullptr;
};

// Made by call_later: when it runs out it is marked for destruction (its
// state stays running) instead of stopping, and the tree update deletes it
// in the same tick.
class CSelfDestructingTimeSource final : public CConfigurableTimeSource {
public:
    using CConfigurableTimeSource::CConfigurableTimeSource;
    void Fire() override;
};

// Configures a source: checks (runtime errors "Illegal time source unit
// type: %d", "Time source callback must be a method or function", "Time
// source callback arguments must be an array", "Illegal time source
// repetition value: %d", "Illegal time source expiry type: %d"), period
// warnings on the debug console, then period, units, repetitions, expiry,
// callback and a copy of the arguments (none when null). The source and
// (state only) its descendants become initial.
void TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue& callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType);

// Root 0, 1 or 2; null for any other index. The roots are made on first use
// and live until the process ends.
CTimeSource* TimeSource_GetRoot(int index);
inline CStatefulTimeSource* TimeSource_GameRoot()
{
    return static_cast<CStatefulTimeSource*>(TimeSource_GetRoot(1));
}

// The time-source phase of the update: roots 0 and 2 pass their pending
// wall-clock time on, root 1 receives deltaTime (the step's delta_time)
// and passes it on; then the trees of roots 0, 2 and 1 fire, in this order.
void TimeSource_Tick(int64_t deltaTime);

// Deletes every script source, empties the roots' pending time, sets root 1
// running and numbers the next source 3, as at program start (shutdown, and
// tests that start afresh).
void TimeSource_FreeAll();
