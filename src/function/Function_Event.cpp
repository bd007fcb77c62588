// The event entries compiled code calls directly (see Function_Event.h).
#include "function/Function_Event.h"

#include "instance/Event_Perform.h"

void event_inherited_direct(VXObjectBase* self, VXObjectBase* other) { PerformEvent_Inherited(self, other); }

void event_perform_object_direct(VXObjectBase* self, VXObjectBase* other, int32_t object, int32_t type,
                                 int32_t subtype)
{
    PerformEvent(self, other, object, type, subtype);
}
