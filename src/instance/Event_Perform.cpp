// Running object events (see Event_Perform.h).
#include "instance/Event_Perform.h"

#include "data/Script_Table.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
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
// the event is left.
struct CurrentEventScope {
    CurrentEvent saved = Event_Current();
    ErrorLocation savedLocation = Error_Location();
    CurrentEventScope(int32_t object, int32_t type, int32_t subtype)
    {
        Event_Current() = CurrentEvent{object, type, subtype};
        ErrorLocation& at = Error_Location();
        at.objectIndex = object;
        at.eventType = type;
        at.eventNumber = subtype;
    }
    ~CurrentEventScope()
    {
        Event_Current() = saved;
        Error_Location() = savedLocation;
    }
};

struct DepthScope {
    DepthScope() { ++Event_Depth(); }
    ~DepthScope() { --Event_Depth(); }
};

// Runs the event's code with argument_relative cleared for its duration.
void ExecuteEvent(const CEvent* event, VXObjectBase* self, VXObjectBase* other)
{
    struct RelativeScope {
        bool saved = Event_ArgumentRelative();
        RelativeScope() { Event_ArgumentRelative() = false; }
        ~RelativeScope() { Event_ArgumentRelative() = saved; }
    } relative;
    ScriptVar result;
    Code_ExecuteChecked(self, other, event->code, result.Value(), 0);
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
    CurrentEventScope scope(event->owner, type, subtype);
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

// Steps 1 to 3: whether an event of the type may run on self now.
bool EventMayRun(VXObjectBase* self, int32_t type)
{
    if (!Instance_Is(self)) {
        Error_Raise("Attempt to dispatch event on non-instance object");
        // Nothing below may treat the record as an instance.
        return false;
    }
    CRoom* room = Room_Current();
    if (!room) return false;
    if (type == EVENT_CLEANUP) return !Error_State().errorOccurred;
    if (Run_PendingRoom() == kRoomNothingPending) return true;
    const auto* instance = static_cast<const CInstance*>(self);
    return (instance->Has(INSTANCE_PERSISTENT) || room->persistent) && MayRunWhilePending(type);
}

}  // namespace

void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (EventMayRun(self, type)) RunObjectEvent(self, other, objectIndex, type, subtype);
}

void Perform_Event_Resolved(CInstance* self, const CEvent* event, int32_t type, int32_t subtype)
{
    try {
        if (EventMayRun(self, type)) RunEvent(self, self, event, type, subtype);
    } catch (const VXDVLException& e) {
        ReportUncaughtException(e.Value());
    }
}

void Perform_Event_Safe(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!self) return;
    try {
        PerformEvent(self, other, self->objectIndex, type, subtype);
    } catch (const VXDVLException& e) {
        ReportUncaughtException(e.Value());
    }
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
    const CTimeLine* timeline = Timeline_Data(timelineIndex);
    if (!timeline || momentIndex < 0 || size_t(momentIndex) >= timeline->moments.size()) return;
    const TimelineMoment& moment = timeline->moments[size_t(momentIndex)];
    CurrentEventScope scope(timelineIndex, kTimelineEventType, moment.time);
    if (moment.scriptValue & 1) {
        ScriptVar result;
        Script_Perform(int32_t(moment.scriptValue >> 1), self, other, 0, &result.Value(), nullptr);
    } else if (moment.event) {
        ExecuteEvent(moment.event, self, other);
    }
}
