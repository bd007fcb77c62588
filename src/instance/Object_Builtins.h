// The object resource builtins (object_exists, object_get_name,
// object_set_parent, object_add, ...).
#pragma once
#include <cstdint>

void Object_RegisterBuiltins();
// Re-parents an object: its inherited events are rebuilt from the new
// chain, and the per-event object lists rebuilt. A missing parent or a
// cycle is refused with a runtime error.
void Object_SetParent(int32_t index, int32_t parentIndex);
// Before an object is deleted: its instances and children stop pointing at
// it.
void Object_Forget(int32_t index);
