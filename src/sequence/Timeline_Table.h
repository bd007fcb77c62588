// Timelines: game assets that list moments, each a time step and an action.
// An instance with a timeline runs the actions of the moments its timeline
// position passes (the instance layer's timeline stepping and moment
// runner).
//
// A moment's action is one word:
//   0                    no action (an empty moment)
//   lowest bit clear     a TimelineEvent: compiled code read from the game
//                        file, owned by the timeline
//   lowest bit set       (script index x 2) + 1: a script added while the
//                        game runs; not owned
// Moments read from the file keep the file's order; moments added later go
// in time order, never a second one at a time that has one. Removing a
// moment leaves an empty moment at the end that keeps the last time, so the
// moment count never drops but by Clear.
//
// The table: slots by index, each empty or holding a timeline and its name.
// A name read from the file points into the game file's image (which stays
// for the run) and may be null; a name made by TimeLine_Add is the table's
// own copy. Deleting a timeline empties its slot: the other timelines keep
// their indices. The table's length never shrinks while the game runs.
//
// Lifetime: timelines belong to the table from TimeLine_Init (called by the
// loader before any chunk) to TimeLine_Free; pointers from TimeLine_Data stay
// valid until that timeline is deleted. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CCode;

// The compiled code of a moment read from the game file.
struct TimelineEvent {
    explicit TimelineEvent(CCode* eventCode) : code(eventCode) {}
    ~TimelineEvent();
    TimelineEvent(const TimelineEvent&) = delete;
    TimelineEvent& operator=(const TimelineEvent&) = delete;
    CCode* code;  // owned; null when the game has no code for it
};

using TimelineAction = uint64_t;

inline bool TimelineAction_IsScript(TimelineAction action) { return (action & 1) != 0; }
inline int32_t TimelineAction_Script(TimelineAction action) { return int32_t(int64_t(action) >> 1); }
inline TimelineEvent* TimelineAction_Event(TimelineAction action)
{
    return (action & 1) || !action ? nullptr : reinterpret_cast<TimelineEvent*>(static_cast<uintptr_t>(action));
}

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Removes every moment, deleting the compiled events only.
    void Clear();
    // The number of moments, empty ones included.
    int32_t GetMomentCount() const { return int32_t(m_times.size()); }
    // Time or action of moment i; 0 outside 0 .. count - 1.
    int32_t GetMomentTime(int32_t i) const;
    TimelineAction GetMomentEvent(int32_t i) const;
    // The first moment at exactly that time, or -1.
    int32_t FindMoment(int32_t time) const;
    // The first moment at or after the position (the count when all are
    // earlier; 0 without moments).
    int32_t FindFirstAtOrAfter(double position) const;
    // The last moment at or before the position (-1 without moments or
    // before the first).
    int32_t FindLastAtOrBefore(double position) const;
    // Inserts a script moment in time order; nothing when a moment has that
    // time already.
    void AddMoment(int32_t time, int32_t script);
    // The moment at that time runs the script (its compiled event deleted).
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment at exactly that time (see the top of the file).
    void DeleteMoment(int32_t time);
    // Appends a moment read from the game file (the loader; event may be
    // null for a moment without code). Takes the event.
    void AppendLoadedMoment(int32_t time, std::unique_ptr<TimelineEvent> event);
    // The start-up pass: every moment's action prepared with the current
    // event set to (100000, the moment's time, the timeline's index).
    bool Prepare(int32_t index);

private:
    static void DeleteAction(TimelineAction action);

    std::vector<TimelineAction> m_actions;
    std::vector<int32_t> m_times;
};

// Held by the moment runner while a moment's action runs: compiled events
// that a timeline drops meanwhile (the moment clears or deletes its own
// timeline) are deleted when the outermost guard goes, not under the
// running code.
class TimelineMomentGuard {
public:
    TimelineMomentGuard();
    ~TimelineMomentGuard();
    TimelineMomentGuard(const TimelineMomentGuard&) = delete;
    TimelineMomentGuard& operator=(const TimelineMomentGuard&) = delete;
};

// Empties the table (every timeline deleted, the names it made freed) and
// hands the timeline lookups to the asset lookup.
void TimeLine_Init();
void TimeLine_Free();
// The start-up pass over every timeline in index order; false stops the
// start-up ("Failed to compile the actions in the time lines.").
bool TimeLine_Prepare();
// The number of timelines (empty slots not counted): the resource report's
// "timelineCount".
int32_t TimeLine_Count();
// The table's length, empty slots included (the debugger's game-data
// snapshot).
int32_t TimeLine_Length();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
// The name, null for a timeline read without one; "<undefined>" when no
// timeline is there.
const char* TimeLine_Name(int32_t index);
// The first timeline in index order with exactly that name, or -1.
int32_t TimeLine_Find(const char* name);
// A new empty timeline at the end, named "__newtimeline<index>"; its index.
int32_t TimeLine_Add();
// Deletes the timeline and empties its slot; false when there is none.
bool TimeLine_Delete(int32_t index);

// The "TMLN" chunk: {count, count offsets of timeline records (0: empty
// slot)}; record {name offset (0: none), moment count, count x {time, event
// record offset (0: no code)}}; event record {action count, offset of the
// first action record}; the action record holds the code index at byte 32,
// which must name a "dvl_Timeline_<timeline>_" entry. Refuses what leads
// outside the file with the loader's refusal line.
bool TMLN_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The table becomes the slots the loader read (a null timeline: an empty
// slot; names point into the image).
void TimeLine_SetLoaded(std::vector<std::unique_ptr<CTimeLine>> timelines, std::vector<const char*> names);
// Registers the chunk reader and the table's start and preparation with the
// loader (the run layer at start-up).
void TimeLine_RegisterLoader();
