// The event entries compiled code calls directly (see Function_Event.h).
#include "function/Function_Event.h"

#include "host/Error.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"

void event_inherited_direct(VXObjectBase* self, VXObjectBase* other)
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

void event_perform_object_direct(VXObjectBase* self, VXObjectBase* other, int32_t object, int32_t type,
                                 int32_t subtype)
{
    PerformEvent(self, other, object, type, subtype);
}
