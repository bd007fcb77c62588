// Running object events: every event the engine or a script raises goes
// through PerformEvent, which decides whether the event may run (room
// changes in progress, clean-up after an error), finds it in the object's
// event map, guards against runaway recursion, publishes which event is
// running and runs its code with a self and an other.
//
// Main thread only.
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;
struct CEvent;

// Other-event subtypes the engine raises.
enum : int32_t {
    EVENT_OTHER_OUTSIDE = 0,
    EVENT_OTHER_BOUNDARY = 1,
    EVENT_OTHER_GAME_START = 2,
    EVENT_OTHER_GAME_END = 3,
    EVENT_OTHER_ROOM_START = 4,
    EVENT_OTHER_ROOM_END = 5,
    EVENT_OTHER_ANIMATION_END = 7,
    EVENT_OTHER_END_OF_PATH = 8,
    EVENT_OTHER_OUTSIDE_VIEW0 = 40,
    EVENT_OTHER_BOUNDARY_VIEW0 = 50,
};
constexpr int32_t EVENT_CLEANUP = 12;
constexpr int32_t kTimelineEventType = 100000;
constexpr int32_t kMaxEventDepth = 32;

// The event running now: its owning object, type and subtype.
struct CurrentEvent {
    int32_t object = -1;
    int32_t type = -1;
    int32_t subtype = -1;
};
CurrentEvent& Event_Current();
int32_t& Event_Depth();
// Read by `argument_relative`; cleared while an event's code runs.
bool& Event_ArgumentRelative();

// Runs the event (type, subtype) of the object objectIndex on self. Self
// must be an instance. While a room change is pending only the Create,
// Destroy, Alarm, Other and Pre-Create events of persistent instances (or
// of any instance of a persistent room) run; Clean Up runs unless a
// runtime error was just raised. More than 32 nested events raise the
// recursion error instead of running.
void PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with self's own object; a script exception escaping the
// event goes to the uncaught-exception report. A self that is not an
// instance raises the dispatch error as PerformEvent does.
void Perform_Event_Safe(VXObjectBase* self, VXObjectBase* other, int32_t type, int32_t subtype);
// The parent object's handler of the running event, on self with other;
// raises "Attempt to dispatch event on non-instance object" when the
// running event's object does not exist.
void PerformEvent_Inherited(VXObjectBase* self, VXObjectBase* other);
// Perform_Event_Safe with self as other and the event already found in
// self's object.
void Perform_Event_Resolved(CInstance* self, const CEvent* event, int32_t type, int32_t subtype);

// The common shape of an event pass with pass number n: for every object of
// the per-kind object list of (type, subtype) that has the event, its own
// instances from first to last (the next node read before the event runs),
// skipping those with a skip-mask flag or a creation pass above n; the
// visit, when given, decides for each whether the event runs, which it then
// does as Perform_Event_Resolved runs it.
//
// What holds between two events of the pass is set up once: the event's
// compiled function is found once per object, and while no visit runs
// between them, the running event is published once for a run of events
// instead of being saved and restored around each. Every event still finds
// the state Perform_Event_Resolved gives it, and the pass leaves the state
// as it found it.
using EventPassVisit = bool (*)(CInstance* instance, void* context);
void Perform_Event_Pass(int32_t type, int32_t subtype, int64_t n, EventPassVisit visit = nullptr,
                        void* context = nullptr);
// The event on every active instance of the current room (nothing while a
// room change is pending).
void Perform_Event_All(int32_t type, int32_t subtype);
// The object's event without the instance check and the room-change filter.
void PerformEvent_Object(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t type,
                         int32_t subtype);
// One moment of a timeline.
void TimeLine_PerformMoment(VXObjectBase* self, VXObjectBase* other, int32_t timelineIndex, int32_t momentIndex);

// The map a running broadcast hands its handlers as event_data (-1 when
// none; gestures publish their own while theirs run).
void Event_SetDataMap(int32_t map);
int32_t Event_DataMap();
