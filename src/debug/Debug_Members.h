// Walking the own members of a script object for the debugger's sections
// (VXObjectBase::VisitOwnMembers): the slot array when its slots hold
// variables, unset slots passed over, then the member map's entries; what a
// map entry holds is handed on whatever its kind, each section deciding for
// itself about unset values.
#pragma once
#include <cstdint>

#include "script/VXObjectBase.h"

template <class Visit>
void Debug_VisitOwnMembers(const VXObjectBase* object, Visit&& visit)
{
    if (object) object->VisitOwnMembers(visit);
}

// True when the object holds members in either form.
inline bool Debug_HasMembers(const VXObjectBase* object)
{
    return object && ((object->slots && object->slotBase == kFirstVariableId) || object->members);
}
