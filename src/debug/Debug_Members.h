// Walking the own members of a script object for the debugger's sections:
// the slot array (when its slots hold variables) in slot order, then the
// member map's occupied entries in entry order. Slots of the array that were
// never assigned (unset) are storage, not members, and are passed over; what
// a map entry holds is handed on whatever its kind, each section deciding
// for itself about unset values.
#pragma once
#include <cstdint>

#include "script/VXObjectBase.h"

template <class Visit>
void Debug_VisitOwnMembers(const VXObjectBase* object, Visit&& visit)
{
    if (!object) return;
    if (object->slots && object->slotBase == kFirstVariableId)
        for (uint32_t i = 0; i < object->slotCount; ++i)
            if (object->slots[i].Kind() != VALUE_UNSET) visit(object->SlotId(i), &object->slots[i]);
    if (const MemberMap* map = object->members)
        for (int32_t i = 0; map->entries && i < map->capacity; ++i) {
            const auto& entry = map->entries[i];
            if (int32_t(entry.hash) > 0 && entry.value) visit(entry.key, entry.value);
        }
}

// True when the object holds members in either form.
inline bool Debug_HasMembers(const VXObjectBase* object)
{
    return object && ((object->slots && object->slotBase == kFirstVariableId) || object->members);
}
