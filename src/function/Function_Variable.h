// Variables and struct members by name, deep copies, static structs and
// alarms.
#pragma once

struct RValue;
class VXObjectBase;

// Registers the variable, struct, static and alarm builtins (part of the
// "Misc.." group).
void Function_Variable_Init();
// The set and remove of compiled code: target, name and value as the
// builtins read them, with the caller's self and other.
void variable_struct_set_direct(VXObjectBase* self, VXObjectBase* other, RValue* target, RValue* name,
                                RValue* value);
void variable_struct_remove_direct(VXObjectBase* self, VXObjectBase* other, RValue* target, RValue* name);
