// The `with` statement: runs its body once per target with self the target
// and other the self the statement began in. Compiled code runs
//
//     SWithIterator it;
//     if (it.Begin(&self, &other, &target) > 0) {
//         do { body } while (it.Next(&self));
//     }
//     it.End(&self, &other);
//
// Targets are taken when the statement begins: an instance destroyed by an
// earlier pass of the body is still visited. They are visited in reverse
// order of collection (for all instances: from the last of the active list
// to the first).
//
// Instance targets (all, an object index, an instance id) belong to the
// instance layer: it installs a collector (Script_SetWithInstanceCollector).
// Until it does, those targets yield none and the body is skipped. Structs,
// instance values and self/other need no collector.
//
// Lifetime: an iterator lives on the machine stack of the function running
// the statement; End frees its list, or the destructor does when an
// exception leaves the body. The targets are not kept alive by the list:
// instances are held by the room, structs by the target value.
#pragma once
#include <cstdint>
#include <vector>

#include "script/RValue.h"

class VXObjectBase;

// Appends the targets of id, in the order the instance layer walks them
// (they are visited last first). id is -3 (all active instances), an
// object index 0 .. 99999 (its active instances and its descendants'), or
// an instance id from 100000 (that instance when it is active).
using WithInstanceCollector = void (*)(int32_t id, std::vector<VXObjectBase*>& out);
void Script_SetWithInstanceCollector(WithInstanceCollector collector);
// The installed collector's targets of id (none while none is installed):
// the interpreter's with-scopes collect through it too.
void Script_CollectWithTargets(int32_t id, std::vector<VXObjectBase*>& out);

struct SWithIterator {
    SWithIterator() = default;
    ~SWithIterator();
    SWithIterator(const SWithIterator&) = delete;
    SWithIterator& operator=(const SWithIterator&) = delete;

    // Saves self and other and takes the targets. Returns their number (the
    // body runs when it is above 0), or -1 for noone, global and undefined.
    // With targets, *self becomes the last one and *other the saved self.
    // An unusable target kind reports "invalid with reference" and yields
    // no target.
    int Begin(VXObjectBase** self, VXObjectBase** other, const RValue* target);
    // The next target into *self: true, or false when none is left (a
    // null target, which no collector gives, ends the walk too).
    bool Next(VXObjectBase** self)
    {
        if (!m_list || m_cursor <= 0) return false;
        VXObjectBase* target = m_list[--m_cursor];
        if (!target) return false;
        *self = target;
        return true;
    }
    // Frees the list and restores self and other.
    void End(VXObjectBase** self, VXObjectBase** other);
    // The first target collected, or null (the instance iterator's first
    // instance for an id).
    VXObjectBase* First() const { return m_count > 0 ? m_list[0] : nullptr; }

private:
    void Free();
    void TakeOne(VXObjectBase* target);

    VXObjectBase* m_savedSelf = nullptr;
    VXObjectBase* m_savedOther = nullptr;
    // [target 1, ..., target n], walked from the last. A single target
    // uses the inline entry; more are the gathering list's entries (a list
    // lent from the iterator's spares until Free), used as collected.
    VXObjectBase** m_list = nullptr;
    std::vector<VXObjectBase*>* m_gathered = nullptr;
    VXObjectBase* m_single = nullptr;
    int m_count = 0;
    int m_cursor = 0;
};
