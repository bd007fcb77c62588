// The time-source tree: classes, the per-step advance and firing, the
// configuration with its checks and messages, and deferred destruction (see
// TimeSource.h for the ownership rules).
#include "particle/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Exception.h"
#include "script/Script_Owner.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"
#include "script/VXObjectBase.h"

// Keeps a time source's method callback reachable: a native proxy in the
// collector's kept-alive set whose marking marks the method object.
class TSCallback_GCProxy final : public VXSelfDeletingObject {
public:
    explicit TSCallback_GCProxy(VXObjectBase* callbackTarget)
        : VXSelfDeletingObject(0, VALUE_UNSET), target(callbackTarget)
    {
        GCObjectTable_RegisterNew(this);
        kind = OBJECT_KIND_CONTAINER;
        GCContainer_Add(this);
    }

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override
    {
        if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
        if (target) target->Mark(force);
        return true;
    }

    VXObjectBase* target;
};

namespace {

// The next script source's index. The roots are built in the order 0, 1,
// 2, each setting it to its own index + 1, which leaves it at 3.
int32_t& NextIndex()
{
    static int32_t next = 0;
    return next;
}

// Step 7 of the configuration: microseconds or steps, at least 1, at most
// kTimeSourceMaxPeriod; not a number gives the minimum.
int64_t PeriodOf(double period, int32_t units)
{
    double value;
    if (units == TIMESOURCE_UNITS_SECONDS) value = std::trunc(std::max(period, 0.000001) * 1000000.0);
    else value = std::trunc(std::max(period, 1.0));
    if (std::isnan(period) || !(value >= 1.0)) return 1;
    if (!(value <= double(kTimeSourceMaxPeriod))) return kTimeSourceMaxPeriod;
    return int64_t(value);
}

}  // namespace

// --- CTimeSource (roots 0 and 2)

CTimeSource::CTimeSource(int32_t kind, int32_t index) : m_kind(kind), m_index(index)
{
    if (kind != TIMESOURCE_SCRIPT && kind != TIMESOURCE_SELF_DESTRUCTING) NextIndex() = index + 1;
}

void CTimeSource::DestroyChild(CTimeSource* source)
{
    if (source == this) DeleteChildren();
    else RemoveChild(static_cast<CConfigurableTimeSource*>(source));
}

CConfigurableTimeSource* CTimeSource::FindInCallback()
{
    for (CConfigurableTimeSource* child : m_children)
        if (CConfigurableTimeSource* found = child->FindInCallback()) return found;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    if (!recursive) return;
    for (CConfigurableTimeSource* child : m_children) child->MarkForDestruction(true);
}

void CTimeSource::PassTime()
{
    for (CConfigurableTimeSource* child : m_children) child->AdvanceOne(m_pendingTime);
    m_pendingTime = 0;
}

// A snapshot of the children is walked, so that sources made during the
// pass wait for the next tick. Each entry is looked up in the live array
// and skipped when a callback removed it; an address that a new source
// took over is told apart by its index, which is at least the first index
// given out after the snapshot. An entry stands at or before its snapshot
// position (removals only move entries down; new ones go to the end), and
// after the entry before it: the walk resumes from there unless something
// was removed in the meantime.
void CTimeSource::UpdateTree()
{
    if (m_children.empty()) return;
    // The snapshot's block is not cleared: it is filled at once.
    const size_t count = m_children.size();
    struct Snapshot {
        CConfigurableTimeSource** items;
        ~Snapshot() { MemoryManager::Free(items); }
    } snapshot{static_cast<CConfigurableTimeSource**>(
        MemoryManager::Alloc(count * sizeof(CConfigurableTimeSource*), __FILE__, __LINE__, false))};
    std::memcpy(snapshot.items, m_children.data(), count * sizeof(CConfigurableTimeSource*));
    const int32_t firstNew = NextIndex();

    size_t from = 0;
    uint64_t removalsSeen = m_removals;
    for (size_t k = 0; k < count; ++k) {
        if (removalsSeen != m_removals) {
            from = 0;
            removalsSeen = m_removals;
        }
        const size_t limit = std::min(k + 1, m_children.size());
        size_t at = from;
        while (at < limit && m_children[at] != snapshot.items[k]) ++at;
        if (at >= limit || m_children[at]->m_index >= firstNew) continue;
        CConfigurableTimeSource* child = m_children[at];
        if (child->m_markedForDestruction) {
            RemoveChild(child);
            from = at;
            removalsSeen = m_removals;
            continue;
        }
        if (child->m_state == TIMESOURCE_STATE_ACTIVE && child->IsDue()) child->Fire();
        if (!child->m_children.empty()) child->UpdateTree();
        // The callbacks above may have removed earlier siblings; the child
        // itself is never deleted while a callback in its subtree runs.
        if (removalsSeen == m_removals) from = at + 1;
        if (child->m_markedForDestruction) {
            const auto it = std::find(m_children.begin(), m_children.end(), child);
            const size_t place = size_t(it - m_children.begin());
            RemoveChild(child);
            from = place;
            removalsSeen = m_removals;
        }
    }
}

CConfigurableTimeSource* CTimeSource::CreateChild(double period, int32_t units, const RValue& callback,
                                                  const RValue* arguments, int64_t repetitions,
                                                  int32_t expiryType)
{
    auto* child = new CConfigurableTimeSource(this, period, units, callback, arguments, repetitions, expiryType);
    m_children.push_back(child);
    return child;
}

CConfigurableTimeSource* CTimeSource::CreateSelfDestructingChild(double period, int32_t units,
                                                                 const RValue& callback, bool repeat)
{
    auto* child = new CSelfDestructingTimeSource(this, period, units, callback, nullptr, repeat ? -1 : 1,
                                                 TIMESOURCE_EXPIRY_AFTER);
    child->m_kind = TIMESOURCE_SELF_DESTRUCTING;
    child->m_state = TIMESOURCE_STATE_ACTIVE;
    m_children.push_back(child);
    return child;
}

void CTimeSource::RemoveChild(CConfigurableTimeSource* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    m_children.erase(it);
    ++m_removals;
    delete child;
}

CTimeSource* CTimeSource::FindByIndex(int32_t index)
{
    if (m_index == index) return this;
    for (CConfigurableTimeSource* child : m_children)
        if (CTimeSource* found = child->FindByIndex(index)) return found;
    return nullptr;
}

void CTimeSource::CountSources(int32_t* counter) const
{
    ++*counter;
    for (const CConfigurableTimeSource* child : m_children) child->CountSources(counter);
}

void CTimeSource::DeleteChildren()
{
    std::vector<CConfigurableTimeSource*> children;
    children.swap(m_children);
    ++m_removals;
    for (CConfigurableTimeSource* child : children) delete child;
}

// --- CStatefulTimeSource (root 1)

CStatefulTimeSource::CStatefulTimeSource(int32_t index)
    : CStatefulTimeSource(TIMESOURCE_BUILTIN_STATEFUL, index, TIMESOURCE_STATE_ACTIVE)
{
}

CStatefulTimeSource::CStatefulTimeSource(int32_t kind, int32_t index, int32_t state)
    : CTimeSource(kind, index), m_state(state)
{
}

void CStatefulTimeSource::Start() { SetState(TIMESOURCE_STATE_ACTIVE); }

void CStatefulTimeSource::Pause()
{
    if (m_state == TIMESOURCE_STATE_ACTIVE) m_state = TIMESOURCE_STATE_PAUSED;
    for (CConfigurableTimeSource* child : m_children) child->Pause();
}

void CStatefulTimeSource::Resume()
{
    if (m_state == TIMESOURCE_STATE_PAUSED) m_state = TIMESOURCE_STATE_ACTIVE;
    for (CConfigurableTimeSource* child : m_children) child->Resume();
}

void CStatefulTimeSource::SetState(int32_t state)
{
    m_state = state;
    for (CConfigurableTimeSource* child : m_children) child->SetState(state);
}

// --- CConfigurableTimeSource

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units,
                                                 const RValue& callback, const RValue* arguments,
                                                 int64_t repetitions, int32_t expiryType)
    : CStatefulTimeSource(TIMESOURCE_SCRIPT, NextIndex()++, TIMESOURCE_STATE_INITIAL), m_parent(parent)
{
    RValue_SetUnset(&m_callback);
    // A configuration error raised as an exception leaves before anything
    // is kept, so the half-made source holds nothing to release.
    TimeSource_Configure(this, period, units, callback, arguments, repetitions, expiryType);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    m_parent = nullptr;
    DropCallback(nullptr);
    DropArguments(nullptr);
    DeleteChildren();
}

void CConfigurableTimeSource::DestroyChild(CTimeSource* source)
{
    RemoveChild(static_cast<CConfigurableTimeSource*>(source));
}

void CConfigurableTimeSource::Advance(int64_t delta) { AdvanceOne(delta); }

CConfigurableTimeSource* CConfigurableTimeSource::FindInCallback()
{
    if (m_inCallback) return this;
    return CTimeSource::FindInCallback();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    if (m_repsRemaining == 0) {
        m_repsRemaining = m_repetitions;
        m_elapsed = 0;
    }
    SetState(TIMESOURCE_STATE_ACTIVE);
}

void CConfigurableTimeSource::Stop()
{
    if (m_state != TIMESOURCE_STATE_INITIAL && m_repsRemaining != 0) {
        m_state = TIMESOURCE_STATE_STOPPED;
        m_elapsed = 0;
    }
    for (CConfigurableTimeSource* child : m_children) child->Stop();
}

void CConfigurableTimeSource::Reset()
{
    SetState(TIMESOURCE_STATE_INITIAL);
    m_repsRemaining = m_repetitions;
    m_elapsed = 0;
    m_repsCompleted = 0;
}

bool CConfigurableTimeSource::IsDue() const
{
    if (m_elapsed >= m_period) return true;
    if (m_expiryType != TIMESOURCE_EXPIRY_NEAREST || m_units != TIMESOURCE_UNITS_SECONDS) return false;
    // r < d - r, in 128 bits: an early firing leaves elapsed down to
    // -period, so r reaches twice the largest period.
    const __int128 r = __int128(m_period) - m_elapsed;
    return r < __int128(m_delta) - r;
}

[[gnu::always_inline]] inline bool CConfigurableTimeSource::CountFiring()
{
    ++m_repsCompleted;
    if (m_repsRemaining > 0) --m_repsRemaining;
    if (m_repsRemaining == 0) return false;
    // An early firing makes the next period longer by the time it was
    // early; an overshoot carries over, whole periods beyond the first
    // do not.
    // (The common overshoot of less than a period needs no division.)
    m_elapsed -= m_period;
    if (m_elapsed >= m_period) m_elapsed %= m_period;
    return true;
}

// The callback runs with the global object as self and other (a bound
// method with its own self). What a reconfiguration drops meanwhile waits
// in m_retired until the call returns; an exception the callback lets out
// ends the game as one out of an event does.
[[gnu::always_inline]] inline void CConfigurableTimeSource::CallCallback()
{
    struct CallScope {
        CConfigurableTimeSource* source;
        explicit CallScope(CConfigurableTimeSource* s) : source(s) { source->m_inCallback = true; }
        ~CallScope()
        {
            source->m_inCallback = false;
            if (source->m_retired.empty()) return;
            for (Retired& retired : source->m_retired) Release(retired);
            source->m_retired.clear();
        }
    } scope(this);
    VXObjectBase* global = Variable_GlobalObject();
    const RValue callee = m_callback;
    const int argc = int(m_argumentList.size());
    RValue** argv = argc > 0 ? m_argumentList.data() : nullptr;
    RValue result = RValue_Undefined();
    try {
        Method_Call(global, global, result, argc, &callee, argv);
    } catch (const VXDVLException& e) {
        RValue_ReleaseRefs(&result);
        ReportUncaughtException(e.Value());
        return;
    }
    RValue_ReleaseRefs(&result);
}

void CConfigurableTimeSource::Fire()
{
    if (!CountFiring()) {
        m_state = TIMESOURCE_STATE_STOPPED;
        m_elapsed = m_period;
    }
    CallCallback();
}

void CSelfDestructingTimeSource::Fire()
{
    if (!CountFiring()) {
        m_markedForDestruction = true;
        m_elapsed = m_period;
    }
    CallCallback();
}

double CConfigurableTimeSource::GetPeriod() const
{
    return m_units == TIMESOURCE_UNITS_SECONDS ? double(m_period) / 1000000.0 : double(m_period);
}

double CConfigurableTimeSource::GetTimeRemaining() const
{
    const double remaining = std::max(double(m_period) - double(m_elapsed), 0.0);
    return m_units == TIMESOURCE_UNITS_SECONDS ? remaining / 1000000.0 : remaining;
}

void CConfigurableTimeSource::Release(Retired& retired)
{
    if (retired.proxy) {
        retired.proxy->target = nullptr;
        GCContainer_Remove(retired.proxy);
        retired.proxy = nullptr;
    }
    if (retired.argumentCopy) {
        GCContainer_Remove(retired.argumentCopy);
        retired.argumentCopy = nullptr;
    }
    retired.argumentList.clear();
}

void CConfigurableTimeSource::DropCallback(Retired* keep)
{
    if (m_callback.Kind() != VALUE_OBJECT) RValue_ReleaseRefs(&m_callback);
    RValue_SetUnset(&m_callback);
    if (!m_proxy) return;
    if (keep) {
        // The running call's method stays marked until it returns.
        keep->proxy = m_proxy;
    } else {
        Retired now;
        now.proxy = m_proxy;
        Release(now);
    }
    m_proxy = nullptr;
}

void CConfigurableTimeSource::DropArguments(Retired* keep)
{
    Retired dropped;
    dropped.argumentCopy = m_argumentCopy;
    dropped.argumentList = std::move(m_argumentList);
    m_argumentCopy = nullptr;
    m_argumentList.clear();
    if (keep) {
        keep->argumentCopy = dropped.argumentCopy;
        keep->argumentList = std::move(dropped.argumentList);
    } else {
        Release(dropped);
    }
}

void TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue& callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // 1-6: the checks. Under error suppression Error_Raise returns and the
    // values are used as given.
    if (units != TIMESOURCE_UNITS_SECONDS && units != TIMESOURCE_UNITS_FRAMES)
        Error_Raise("Illegal time source unit type: %d", units);
    if (units == TIMESOURCE_UNITS_SECONDS) {
        if (period < 0.000001)
            DebugConsole.Output("Warning: Second-based time source period was too low and will be clipped "
                                "(min: 1e-6).\n");
    } else if (units == TIMESOURCE_UNITS_FRAMES) {
        if (period < 1)
            DebugConsole.Output("Warning: Frame-based time source period was too low and will be clipped "
                                "(min: 1).\n");
        else if (period != std::trunc(period))
            DebugConsole.Output("Warning: Non-integral period for a frame-based time source will be converted to "
                                "an integer.\n");
    } else {
        DebugConsole.Output("Error: Time source units were invalid and so the period could not be validated.\n");
        Error_Raise("Illegal time source unit type: %d", units);
    }
    if (!RValue_IsCallable(&callback)) Error_Raise("Time source callback must be a method or function");
    const bool argumentsUsable = arguments && arguments->Kind() == VALUE_ARRAY && arguments->arr;
    if (arguments && !argumentsUsable) Error_Raise("Time source callback arguments must be an array");
    if (repetitions == 0 || repetitions < -1)
        Error_Raise("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
    if (expiryType != TIMESOURCE_EXPIRY_NEAREST && expiryType != TIMESOURCE_EXPIRY_AFTER)
        Error_Raise("Illegal time source expiry type: %d", expiryType);

    // 7-8.
    source->m_period = PeriodOf(period, units);
    source->m_units = units;
    source->m_repetitions = repetitions;
    source->m_expiryType = expiryType;

    // 9-12: what the source held goes (or waits for the running call).
    CConfigurableTimeSource::Retired* keep = nullptr;
    if (source->m_inCallback) keep = &source->m_retired.emplace_back();
    source->DropCallback(keep);
    if (VXObjectBase* object = RValue_AsObject(&callback)) {
        source->m_proxy = new TSCallback_GCProxy(object);
        source->m_callback = RValue_Undefined();
        source->m_callback.obj = object;
        source->m_callback.kind = VALUE_OBJECT;
    } else {
        RValue_CopyInit(&source->m_callback, &callback);
    }
    source->DropArguments(keep);
    if (argumentsUsable) {
        // The copy takes over a reference: the script's array keeps its own.
        RefDynamicArrayOfRValue* array = arguments->arr;
        array->IncRef();
        RefDynamicArrayOfRValue* copy =
            RefDynamicArrayOfRValue::CopyRange(array, Script_CurrentOwner(), 0, INT32_MAX);
        GCContainer_Add(copy);
        source->m_argumentCopy = copy;
        source->m_argumentList.resize(size_t(copy->Length()));
        for (int32_t i = 0; i < copy->Length(); ++i) source->m_argumentList[size_t(i)] = copy->ElementAt(i);
    }

    // 13.
    source->SetState(TIMESOURCE_STATE_INITIAL);
    source->m_elapsed = 0;
    source->m_repsRemaining = repetitions;
    source->m_repsCompleted = 0;
}

// --- The roots and the tick

CTimeSource* TimeSource_GetRoot(int index)
{
    // Built in the order 0, 1, 2 and never destroyed: they outlive every
    // static that a late source might touch.
    static CTimeSource* const root0 = new CTimeSource(0);
    static CStatefulTimeSource* const root1 = new CStatefulTimeSource(1);
    static CTimeSource* const root2 = new CTimeSource(2);
    switch (index) {
    case 0: return root0;
    case 1: return root1;
    case 2: return root2;
    default: return nullptr;
    }
}

void TimeSource_Tick(int64_t deltaTime)
{
    CTimeSource* wall = TimeSource_GetRoot(0);
    CTimeSource* game = TimeSource_GetRoot(1);
    CTimeSource* calls = TimeSource_GetRoot(2);
    wall->PassTime();
    calls->PassTime();
    game->Advance(deltaTime);
    game->PassTime();
    wall->UpdateTree();
    calls->UpdateTree();
    game->UpdateTree();
}

void TimeSource_FreeAll()
{
    for (int r = 0; r < 3; ++r) {
        CTimeSource* root = TimeSource_GetRoot(r);
        root->DeleteChildren();
        root->Advance(-root->PendingTime());
    }
    TimeSource_GameRoot()->SetState(TIMESOURCE_STATE_ACTIVE);
    NextIndex() = 3;
}
