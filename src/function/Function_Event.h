// The event entries compiled code calls directly.
#pragma once
#include <cstdint>

class VXObjectBase;

// event_inherited: the parent object's handler of the running event, on
// self; "Attempt to dispatch event on non-instance object" when the running
// event's object does not exist.
void event_inherited_direct(VXObjectBase* self, VXObjectBase* other);
// The handler of that object's event on self, with no exception catching
// of its own.
void event_perform_object_direct(VXObjectBase* self, VXObjectBase* other, int32_t object, int32_t type,
                                 int32_t subtype);
