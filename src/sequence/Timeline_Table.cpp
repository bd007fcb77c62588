// The timeline table and the moment list of one timeline (see
// Timeline_Table.h).
#include "sequence/Timeline_Table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/Asset_Lookup.h"
#include "host/Error.h"
#include "script/Code_Table.h"

// Holds the game's timelines in a table of slots, each timeline being two parallel vectors of
// times and action words that change together. TimeLine_Init registers the name lookup, the loader
// fills the table through TimeLine_SetLoaded, and TimeLine_Add and TimeLine_Delete change single
// slots later; these last three call Asset_NamesChanged. Compiled events are deleted through
// DeleteAction, which puts them off while a TimelineMomentGuard exists, because the running code
// may belong to one of them.
TimelineEvent::~TimelineEvent() { delete code; }

namespace {

struct TimelineSlot {
    std::unique_ptr<CTimeLine> timeline;
    const char* name = nullptr;            // into the image, or ownedName
    // A heap buffer keeps its address when the slot vector grows and moves its slots, so name can
    // go on pointing into it.
    std::unique_ptr<char[]> ownedName;     // the names TimeLine_Add made
};

std::vector<TimelineSlot>& Slots()
{
    static std::vector<TimelineSlot> slots;
    return slots;
}

// Script 5 becomes 11, and shifting 11 right by one gives 5 back. Widening to 64 bits first keeps
// the doubling from overflowing.
TimelineAction ScriptAction(int32_t script) { return TimelineAction(int64_t(script) * 2 + 1); }

struct MomentGuardState {
    int depth = 0;
    std::vector<TimelineEvent*> dropped;  // deleted when depth returns to 0
};

MomentGuardState& GuardState()
{
    static MomentGuardState state;
    return state;
}

const char* NameOrNull(int32_t index) { return TimeLine_Exists(index) ? Slots()[size_t(index)].name : nullptr; }

}  // namespace

// --- CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::DeleteAction(TimelineAction action)
{
    TimelineEvent* event = TimelineAction_Event(action);
    if (!event) return;
    if (GuardState().depth > 0) GuardState().dropped.push_back(event);
    else delete event;
}

TimelineMomentGuard::TimelineMomentGuard() { ++GuardState().depth; }

TimelineMomentGuard::~TimelineMomentGuard()
{
    MomentGuardState& state = GuardState();
    if (--state.depth > 0) return;
    std::vector<TimelineEvent*> dropped;
    // The list is moved out before the first delete, so the loop walks a vector that nothing else
    // can append to.
    dropped.swap(state.dropped);
    for (TimelineEvent* event : dropped) delete event;
}

void CTimeLine::Clear()
{
    for (size_t i = m_actions.size(); i-- > 0;)
        if (TimelineAction_IsScript(m_actions[i])) m_actions[i] = 0;
    for (TimelineAction action : m_actions) DeleteAction(action);
    // Swapping with an empty vector also gives the memory back, which clear() need not do.
    std::vector<TimelineAction>().swap(m_actions);
    std::vector<int32_t>().swap(m_times);
}

int32_t CTimeLine::GetMomentTime(int32_t i) const
{
    return i >= 0 && i < GetMomentCount() ? m_times[size_t(i)] : 0;
}

TimelineAction CTimeLine::GetMomentEvent(int32_t i) const
{
    return i >= 0 && i < GetMomentCount() ? m_actions[size_t(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < GetMomentCount(); ++i)
        if (m_times[size_t(i)] == time) return i;
    return -1;
}

int32_t CTimeLine::FindFirstAtOrAfter(double position) const
{
    const int32_t count = GetMomentCount();
    if (count == 0) return 0;
    // The last moment alone decides this, whatever the order of those before it. For times 10, 20,
    // 30, position 31 gives 3 and position 15 gives 1.
    if (position > double(m_times.back())) return count;
    for (int32_t i = 0; i < count; ++i)
        if (double(m_times[size_t(i)]) >= position) return i;
    return count;
}

int32_t CTimeLine::FindLastAtOrBefore(double position) const
{
    const int32_t count = GetMomentCount();
    if (count == 0 || position < double(m_times.front())) return -1;
    for (int32_t i = count - 1; i >= 0; --i)
        if (double(m_times[size_t(i)]) <= position) return i;
    return -1;
}

void CTimeLine::AddMoment(int32_t time, int32_t script)
{
    size_t at = 0;
    // With time at or past the front, the backward scan is sure to stop at an index of 0 or more,
    // so last never wraps. For times 10, 20, 30, adding 25 stops at index 1 and inserts at 2; a
    // time before the front goes in at 0.
    if (!m_times.empty() && time >= m_times.front()) {
        size_t last = m_times.size();
        while (last-- > 0)
            if (m_times[last] <= time) break;
        if (m_times[last] == time) return;
        at = last + 1;
    }
    m_times.insert(m_times.begin() + ptrdiff_t(at), time);
    m_actions.insert(m_actions.begin() + ptrdiff_t(at), ScriptAction(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    // The old event has to go before its word is overwritten, as the word is the only pointer the
    // timeline holds to it.
    DeleteAction(m_actions[size_t(i)]);
    m_actions[size_t(i)] = ScriptAction(script);
}

void CTimeLine::DeleteMoment(int32_t time)
{
    const size_t count = m_times.size();
    if (count == 0) return;
    size_t i = 0;
    while (i < count && m_times[i] < time) ++i;
    // Keeps the index in range for the comparison that follows when every moment is earlier.
    if (i == count) i = count - 1;
    if (m_times[i] != time) return;
    DeleteAction(m_actions[i]);
    // Later moments move down; the last place keeps its time and becomes
    // an empty moment.
    for (size_t k = i; k + 1 < count; ++k) {
        m_actions[k] = m_actions[k + 1];
        m_times[k] = m_times[k + 1];
    }
    // The last action was either deleted or copied one place down, so clearing its word keeps one
    // event from being owned twice. Deleting 20 from times 10, 20, 30 with actions a, b, c leaves
    // times 10, 30, 30 and actions a, c, 0.
    m_actions[count - 1] = 0;
}

void CTimeLine::AppendLoadedMoment(int32_t time, std::unique_ptr<TimelineEvent> event)
{
    m_times.push_back(time);
    // The event holds a pointer and is aligned for it, so the lowest bit of its address is clear
    // and the word can't be taken for a script.
    m_actions.push_back(event ? TimelineAction(reinterpret_cast<uintptr_t>(event.release())) : 0);
}

// Preparing a compiled event has nothing to do and succeeds; the current
// event is set as while the moment runs, and put back afterwards.
bool CTimeLine::Prepare(int32_t index)
{
    ErrorLocation& at = Error_Location();
    const ErrorLocation saved = at;
    at.objectIndex = index;
    at.eventType = 100000;
    for (int32_t time : m_times) at.eventNumber = time;
    // at is a reference to the shared location, so the saved copy must go back or later errors
    // would name this timeline.
    at = saved;
    return true;
}

// --- The table

void TimeLine_Init()
{
    Slots().clear();
    AssetTableLookup lookup;
    lookup.findByName = [](const char* name) { return TimeLine_Find(name); };
    lookup.nameOf = [](int32_t index) { return NameOrNull(index); };
    Asset_SetTableLookup(kAssetTimeline, lookup);
}

void TimeLine_Free()
{
    std::vector<TimelineSlot>().swap(Slots());
    Asset_NamesChanged();
}

bool TimeLine_Prepare()
{
    const auto& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].timeline && !slots[i].timeline->Prepare(int32_t(i))) return false;
    return true;
}

int32_t TimeLine_Count()
{
    int32_t count = 0;
    for (const TimelineSlot& slot : Slots()) count += slot.timeline ? 1 : 0;
    return count;
}

int32_t TimeLine_Length() { return int32_t(Slots().size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index)
{
    // Slots may move when the table grows, but the timeline is on the heap, so a pointer returned
    // here outlives a TimeLine_Add.
    const auto& slots = Slots();
    return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)].timeline.get() : nullptr;
}

const char* TimeLine_Name(int32_t index)
{
    return TimeLine_Exists(index) ? Slots()[size_t(index)].name : "<undefined>";
}

int32_t TimeLine_Find(const char* name)
{
    if (!name) return -1;
    const auto& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].timeline && slots[i].name && std::strcmp(slots[i].name, name) == 0) return int32_t(i);
    return -1;
}

int32_t TimeLine_Add()
{
    auto& slots = Slots();
    // Emptied slots are not reused, so the length is always a new index: a table of 3 slots gives
    // "__newtimeline3".
    const int32_t index = int32_t(slots.size());
    char text[128];
    std::snprintf(text, sizeof text, "__newtimeline%d", index);
    TimelineSlot slot;
    slot.ownedName.reset(new char[std::strlen(text) + 1]);
    std::strcpy(slot.ownedName.get(), text);
    slot.name = slot.ownedName.get();
    slot.timeline = std::make_unique<CTimeLine>();
    slots.push_back(std::move(slot));
    Asset_NamesChanged();
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    // The slot empties and every other timeline keeps its index, so an
    // instance running a later timeline goes on with it.
    TimelineSlot& slot = Slots()[size_t(index)];
    slot.timeline.reset();
    slot.name = nullptr;
    slot.ownedName.reset();
    Asset_NamesChanged();
    return true;
}

// Used by the loader (Timeline_Load.cpp): the table of a chunk, slot by
// slot.
void TimeLine_SetLoaded(std::vector<std::unique_ptr<CTimeLine>> timelines, std::vector<const char*> names)
{
    auto& slots = Slots();
    slots.clear();
    slots.resize(timelines.size());
    for (size_t i = 0; i < timelines.size(); ++i) {
        slots[i].timeline = std::move(timelines[i]);
        // names must be at least as long as timelines. An empty slot gets no name even if one was
        // read.
        slots[i].name = slots[i].timeline ? names[i] : nullptr;
    }
    Asset_NamesChanged();
}
