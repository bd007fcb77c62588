// CObject: event lookup, inheritance from the parents and the expansion of
// Collision events to the descendants of their target (see CObject.h).
#include <vector>

#include "instance/CObject.h"
#include "instance/Object_Table.h"

CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const
{
    const auto* entry = events.Find(Event_Key(type, subtype));
    return entry ? entry->value : nullptr;
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const
{
    CEvent* event = GetEvent(type, subtype);
    return event && event->owner == index ? event : nullptr;
}

void CObject::CopyInheritedEvents()
{
    for (const CObject* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        for (const auto& entry : ancestor->events)
            if (!events.Find(entry.key)) events.Insert(entry.key, entry.value);
    }
}

void CObject::CopyParentEvents()
{
    if (!parent) return;
    for (const auto& entry : parent->events)
        if (!events.Find(entry.key)) events.Insert(entry.key, entry.value);
}

void CObject::RemoveInheritedEvents()
{
    // Removal shifts entries back, so the keys are gathered first.
    std::vector<int64_t> inherited;
    for (const auto& entry : events)
        if (entry.value->owner != index) inherited.push_back(entry.key);
    for (int64_t key : inherited) events.Remove(key);
}

namespace {

struct CollisionPair {
    CEvent* event;
    const CObject* target;
};

// The event applies to every child of target and, through them, to the
// whole subtree; a key the map already has (the object's own handler for
// that child) stops the descent there.
void InsertForChildren(EventMap& events, CEvent* event, const CObject* target)
{
    for (const auto& child : target->children) {
        const int64_t key = Event_Key(EVENT_COLLISION, child.key);
        if (events.Find(key)) continue;
        events.Insert(key, event);
        InsertForChildren(events, event, child.value);
    }
}

}  // namespace

void CObject::ExpandCollisionEvents()
{
    if (flags & OBJECT_EXPANDED) return;
    if (parent && !(parent->flags & OBJECT_EXPANDED)) parent->ExpandCollisionEvents();

    // Collected before inserting: the map must not change under its walk.
    std::vector<CollisionPair> pairs;
    for (const auto& entry : events) {
        if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
        const CObject* target = Object_Data(Event_KeySubtype(entry.key));
        if (target && target->children.used > 0) pairs.push_back({entry.value, target});
    }
    for (const CollisionPair& pair : pairs) InsertForChildren(events, pair.event, pair.target);

    if (parent) {
        for (const auto& entry : parent->events) {
            if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
            if (!Object_Exists(Event_KeySubtype(entry.key))) continue;
            if (!events.Find(entry.key)) events.Insert(entry.key, entry.value);
        }
    }
    flags |= OBJECT_EXPANDED;
}
