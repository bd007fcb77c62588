// The members of a script struct (its laid-out slots, then its member map in
// the map's order), unset cells left out, collected first so that storing
// into another struct while walking them cannot move what is being walked.
// Main thread only.
#pragma once
#include <utility>
#include <vector>

#include "script/CHashMap.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

inline std::vector<std::pair<const char*, RValue*>> Rollback_StructMembers(VXObjectBase* object)
{
    std::vector<std::pair<const char*, RValue*>> out;
    if (!object) return out;
    object->VisitLaidOutMembers([&](int32_t id, RValue* value) {
        if (const char* name = Variable_GetName(id)) out.emplace_back(name, value);
    });
    if (!object->members) return out;
    for (int32_t i = 0; i < object->members->capacity; ++i) {
        const auto& entry = object->members->entries[i];
        if (entry.hash == 0 || !entry.value || entry.value->Kind() == VALUE_UNSET) continue;
        const char* name = Variable_GetName(entry.key);
        if (name) out.emplace_back(name, entry.value);
    }
    return out;
}
