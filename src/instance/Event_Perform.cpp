// Running object events (see Event_Perform.h).
#include "instance/Event_Perform.h"

#include "data/Script_Table.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Code_Table.h"
#include "script/Script_Exception.h"
#include "script/Script_Var.h"
#include "sequence/Timeline_Table.h"

CurrentEvent& Event_Current()
{
    static CurrentEvent current;
    return current;
}

int32_t& Event_Depth()
{
    static int32_t depth = 0;
    return depth;
}

bool& Event_ArgumentRelative()
{
    static bool relative = false;
    return relative;
}

namespace {

// Saves the current event and the error location and restores them however
// the event is left. The location is saved whole: code the event runs may
// change more of it (a room's creation code) than the three fields set
// here.
struct CurrentEventScope {
    ErrorLocation& at;
    CurrentEvent saved = Event_Current();
    ErrorLocation savedLocation;
    CurrentEventScope(ErrorLocation& location, int32_t object, int32_t type, int32_t subtype)
        : at(location), savedLocation(location)
    {
        Event_Current() = CurrentEvent{object, type, subtype};
        at.objectIndex = object;
        at.eventType = type;
        at.eventNumber = subtype;
    }
    ~CurrentEventScope()
    {
        Event_Current() = saved;
        at = savedLocation;
    }
};

struct DepthScope {
    DepthScope() { ++Event_Depth(); }
    ~DepthScope() { --Event_Depth(); }
};

// Runs an event's code (an object's event or a timeline moment) with
// argument_relative cleared for its duration.
void ExecuteCode(CCode* code, VXObjectBase* self, VXObjectBase* other)
{
    struct RelativeScope {
        bool saved = Event_ArgumentRelative();
        RelativeScope() { Event_ArgumentRelative() = false; }
        ~RelativeScope() { Event_ArgumentRelative() = saved; }
    } relative;
    ScriptVar result;
    Code_ExecuteChecked(self, other, code, result.Value(), 0);
}

void ExecuteEvent(const CEvent* event, VXObjectBase* self, VXObjectBase* other)
{
    ExecuteCode(event->code, self, other);
}

// Steps 5 and 6 of running an event: guard the depth, publish the event
// and run it.
void RunEvent(VXObjectBase* self, VXObjectBase* other, const CEvent* event, int32_t type, int32_t subtype)
{
    DepthScope depth;
    if (Event_Depth() > kMaxEventDepth) {
        Error_Raise("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    CurrentEventScope scope(Error_Location(), event->owner, type, subtype);
    ExecuteEvent(event, self, other);
}

// Step 4: the event of the object, then steps 5 and 6.
void RunObjectEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    const CObject* object = Object_Data(objectIndex);
    if (!object) return;
    if (const CEvent* event = object->GetEvent(type, subtype)) RunEvent(self, other, event, type, subtype);
}

bool MayRunWhilePending(int32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 7 || type == 14;
}

// Steps 2 and 3 for an instance: whether an event of the type may run on it
// now.
bool FilterAllows(const CInstance* instance, int32_t type, int32_t pendingRoom, const ErrorState& errors)
{
    const CRoom* room = Room_Current();
    if (!room) return false;
    if (type == EVENT_CLEANUP) return !errors.errorOccurred;
    if (pendingRoom == kRoomNothingPending) return true;
    return (instance->Has(INSTANCE_PERSISTENT) || room->persistent) && MayRunWhilePending(type);
}

// Steps 1 to 3: whether an event of the type may run on self now.
bool EventMayRun(VXObjectBase* self, int32_t type)
{
    if (!Instance_Is(self)) {
        Error_Raise("Attempt to dispatch event on non-instance object");
        // Nothing below may treat the record as an instance.
        return false;
    }
    return FilterAllows(static_cast<const CInstance*>(self), type, Run_PendingRoom(), Error_State());
}

void RunResolvedSafely(CInstance* self, const CEvent* event, int32_t type, int32_t subtype)
{
    try {
        RunEvent(self, self, event, type, subtype);
    } catch (const VXDVLException& e) {
        ReportUncaughtException(e.Value());
    }
}

// The dispatch state of one event pass. A run of events of the pass that no
// visit separates shares one publication of the running event: the saved
// state (current event, error location, argument_relative, the depth taken)
// is put back only when something else is to run (a visit, an event that
// takes the general path, an uncaught exception) or the pass ends. Each
// event is handed exactly the state RunEvent would give it: the depth one
// above the pass's, the current event and the location of its own event on
// top of the saved location, argument_relative clear, the error flag clear
// and a fresh undefined result.
//
// Everything that changes the current event while code runs puts it back
// before it returns or unwinds (the scopes above, a room's creation code),
// so after an event of the publication returns it still holds what was
// published for that event: a further event of the same object's event (the
// common case, every instance of one object in a row) finds it in place.
// The location, argument_relative and the error flag, which an event's code
// may leave changed, are set again for every event, the location by one copy
// of the whole made once per object's event.
class PassDispatch {
public:
    PassDispatch(int32_t type, int32_t subtype)
        : m_type(type), m_subtype(subtype), m_location(Error_Location()), m_errors(Error_State()),
          m_pendingRoom(Run_PendingRoom())
    {
    }
    ~PassDispatch() { Settle(); }
    PassDispatch(const PassDispatch&) = delete;
    PassDispatch& operator=(const PassDispatch&) = delete;

    // Steps 2 and 3 (self is an instance by its type: step 1 holds). With
    // no room change pending every event but Clean Up passes as soon as
    // there is a room.
    bool MayRun(const CInstance* self) const
    {
        if (m_pendingRoom == kRoomNothingPending && m_type != EVENT_CLEANUP) return Room_Current() != nullptr;
        return FilterAllows(self, m_type, m_pendingRoom, m_errors);
    }

    // Runs the event found in self's object whose compiled function is
    // `function` (null: the code runs through Code_ExecuteChecked).
    void Run(CInstance* self, const CEvent* event, CompiledFunction function)
    {
        // An event is announced only while published, and only with its
        // compiled function: the next event of the same run needs nothing
        // more.
        if (event != m_announced && !Begin(self, event, function)) return;
        m_location = m_eventLocation;
        Event_ArgumentRelative() = false;
        m_errors.errorOccurred = false;
        try {
            function(self, self, m_result, 0, nullptr);
        } catch (const VXDVLException& e) {
            Settle();
            ReportUncaughtException(e.Value());
            return;
        }
        RValue_ReleaseRefs(&m_result);
        m_result = RValue_Undefined();
    }

    // Puts back what the publication saved.
    void Settle()
    {
        if (!m_published) return;
        RValue_ReleaseRefs(&m_result);
        m_result = RValue_Undefined();
        Event_ArgumentRelative() = m_savedRelative;
        Event_Current() = m_savedEvent;
        m_location = m_savedLocation;
        --Event_Depth();
        m_published = false;
        m_announced = nullptr;
    }

private:
    // Publishes and announces `event`; false when it ran on the general path
    // instead (no compiled function, or no depth left for a publication).
    bool Begin(CInstance* self, const CEvent* event, CompiledFunction function)
    {
        if (!function) {
            Settle();
            RunResolvedSafely(self, event, m_type, m_subtype);
            return false;
        }
        if (!m_published) {
            // Nested dispatches put the depth back, so the test made here
            // holds for every event of the publication.
            if (Event_Depth() + 1 > kMaxEventDepth) {
                RunResolvedSafely(self, event, m_type, m_subtype);
                return false;
            }
            Publish();
        }
        Announce(event);
        return true;
    }

    void Publish()
    {
        m_savedEvent = Event_Current();
        m_savedLocation = m_location;
        m_savedRelative = Event_ArgumentRelative();
        ++Event_Depth();
        m_published = true;
    }

    // The current event of `event`, and its location on top of the saved
    // location made ready.
    void Announce(const CEvent* event)
    {
        Event_Current() = CurrentEvent{event->owner, m_type, m_subtype};
        m_eventLocation = m_savedLocation;
        m_eventLocation.objectIndex = event->owner;
        m_eventLocation.eventType = m_type;
        m_eventLocation.eventNumber = m_subtype;
        m_announced = event;
    }

    int32_t m_type, m_subtype;
    ErrorLocation& m_location;
    ErrorState& m_errors;
    const int32_t& m_pendingRoom;
    bool m_published = false;
    bool m_savedRelative = false;
    // The event whose state the publication holds now (null: none yet).
    const CEvent* m_announced = nullptr;
    CurrentEvent m_savedEvent;
    ErrorLocation m_savedLocation;
    ErrorLocation m_eventLocation;  // the announced event's
    RValue m_result = RValue_Undefined();
};

// How many instances ahead of the one running a pass starts fetching.
constexpr size_t kPassPrefetchDistance = 64;

// One object's instances in a pass (see Perform_Event_Pass), the loop made
// apart for passes with and without a visit.
template <bool kVisits>
void RunObjectInstances(PassDispatch& dispatch, CObject* object, const CEvent* event,
                        CompiledFunction function, int64_t n, EventPassVisit visit, void* context)
{
    // The walk is bound by fetching the instances: it starts fetching each
    // some nodes ahead of its turn.
    object->instances.WalkAll(
        kPassPrefetchDistance, [](const CInstance* ahead) { Instance_PrefetchPassFields(ahead); },
        [&](CInstance* instance) {
            if (instance->Has(kInstanceSkipMask) || instance->creationEventPass > n) return;
            if constexpr (kVisits) {
                dispatch.Settle();
                if (!visit(instance, context)) return;
            }
            if (dispatch.MayRun(instance)) dispatch.Run(instance, event, function);
        });
}

}  // namespace

void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (!EventMayRun(self, type)) return;
    RunObjectEvent(self, other, objectIndex, type, subtype);
    if (type == EVENT_CREATE) Instance_LearnSlotLayout(self, objectIndex);
}

void Perform_Event_Resolved(CInstance* self, const CEvent* event, int32_t type, int32_t subtype)
{
    if (EventMayRun(self, type)) RunResolvedSafely(self, event, type, subtype);
}

void Perform_Event_Pass(int32_t type, int32_t subtype, int64_t n, EventPassVisit visit, void* context)
{
    PassDispatch dispatch(type, subtype);
    const ObjectList& list = ObjectLists_Get(type, subtype);
    for (int32_t k = 0; k < list.count; ++k) {
        CObject* object = Object_Data(list.objects[k]);
        if (!object) continue;
        const CEvent* event = object->GetEvent(type, subtype);
        if (!event) continue;
        // Events and their code live until the object table is freed.
        const CompiledFunction function = Code_DirectFunction(event->code);
        if (visit) RunObjectInstances<true>(dispatch, object, event, function, n, visit, context);
        else RunObjectInstances<false>(dispatch, object, event, function, n, nullptr, nullptr);
    }
}

void Perform_Event_Safe(VXObjectBase* self, VXObjectBase* other, int32_t type, int32_t subtype)
{
    if (!self) return;
    const CInstance* instance = Instance_Cast(self);
    if (!instance) {
        PerformEvent(self, other, -1, type, subtype);
        return;
    }
    try {
        PerformEvent(self, other, instance->objectIndex, type, subtype);
    } catch (const VXDVLException& e) {
        ReportUncaughtException(e.Value());
    }
}

void PerformEvent_Inherited(VXObjectBase* self, VXObjectBase* other)
{
    const CurrentEvent current = Event_Current();
    const CObject* owner = Object_Data(current.object);
    if (!owner) {
        Error_Raise("Attempt to dispatch event on non-instance object");
        return;
    }
    if (!owner->parent) return;
    PerformEvent(self, other, owner->parent->index, current.type, current.subtype);
}

void Perform_Event_All(int32_t type, int32_t subtype)
{
    CRoom* room = Room_Current();
    if (!room || Run_PendingRoom() != kRoomNothingPending) return;
    for (CInstance* instance = room->activeHead; instance;) {
        CInstance* next = instance->next;
        if (!instance->Has(kInstanceSkipMask)) PerformEvent(instance, instance, instance->objectIndex, type, subtype);
        instance = next;
    }
}

void PerformEvent_Object(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type,
                         int32_t subtype)
{
    RunObjectEvent(self, other, objectIndex, type, subtype);
}

void TimeLine_PerformMoment(VXObjectBase* self, VXObjectBase* other, int32_t timelineIndex, int32_t momentIndex)
{
    if (Run_PendingRoom() != kRoomNothingPending) return;
    const CTimeLine* timeline = TimeLine_Data(timelineIndex);
    if (!timeline) return;
    const TimelineAction action = timeline->GetMomentEvent(momentIndex);
    if (!action) return;
    // Should the moment clear or delete its own timeline, its code entry
    // outlives the call.
    TimelineMomentGuard guard;
    CurrentEventScope scope(Error_Location(), timelineIndex, kTimelineEventType, timeline->GetMomentTime(momentIndex));
    if (TimelineAction_IsScript(action)) {
        ScriptVar result;
        Script_Perform(TimelineAction_Script(action), self, other, 0, &result.Value(), nullptr);
    } else if (TimelineEvent* event = TimelineAction_Event(action); event->code) {
        ExecuteCode(event->code, self, other);
    }
}

namespace {
int32_t g_eventDataMap = -1;
}  // namespace

void Event_SetDataMap(int32_t map) { g_eventDataMap = map; }
int32_t Event_DataMap() { return g_eventDataMap; }
