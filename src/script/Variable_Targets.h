// Variable access through a target: a value (a struct or instance, or a
// number naming an instance or object), an instance id, an object index or
// one of the special ids, with the reports of failed accesses.
//
// Ids: 100000 and up an instance id; 0 .. 99999 an object index (the
// object's first active instance, or every one for writes); -1 self, -2
// other, -3 all instances, -4 noone, -5 the global object.
//
// Reports of failed reads, the first that applies: the index error ("Variable
// Index [..] out of range [..] ..."); no instance found ("Unable to find any
// instance for object index '%d' name '%s'"); otherwise the routine's own
// message. Each reported access starts with the error state cleared, so a
// report always describes the access that failed.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// Reads through a target value: a number, int32, int64, bool or ref names
// an id (-1 and -2 become self and other) read with
// Variable_GetByIdOrReport; a struct or instance is read with
// Variable_GetMember; any other kind reads nothing (false).
bool Variable_GetOnTarget(const RValue* target, int32_t id, int32_t index, RValue* out, VXObjectBase* self,
                          VXObjectBase* other);
// Reads through a target value with reports: a struct or instance with
// Variable_GetMember, anything else as an id with Variable_GetById.
bool Variable_GetOnTargetChecked(const RValue* target, int32_t id, int32_t index, RValue* out, bool write,
                                 bool grow);
// Reads by id with reports. A missing or destroyed instance and an object
// without instances give true with out unset and no report; noone gives
// undefined.
bool Variable_GetById(int32_t targetId, int32_t id, int32_t index, RValue* out, bool write, bool grow);
// Reads by id without reports: false with the instance-missing flag when
// no instance answers.
bool Variable_GetByIdQuiet(int32_t targetId, int32_t id, int32_t index, RValue* out, bool write, bool grow);
// Variable_GetByIdQuiet with the reports.
bool Variable_GetByIdOrReport(int32_t targetId, int32_t id, int32_t index, RValue* out);

// Writes through a target value: a struct or instance with
// Variable_SetMember, anything else as an id with Variable_SetById.
bool Variable_SetOnTarget(const RValue* target, int32_t id, int32_t index, const RValue* value);
// Writes plain member slots of the instances an id names (no builtin
// variables, prototype setters or managed-object rule). False for other
// negative ids.
bool Variable_SetById(int32_t targetId, int32_t id, int32_t index, const RValue* value);
// Writes through a target value with reports: a number, int32, int64, bool
// or ref as an id with Variable_SetByIdOrReport, a struct or instance with
// Variable_SetMember; false for any other kind.
bool RValue_SetVariableOn(const RValue* target, int32_t id, int32_t index, const RValue* value);
// Writes with Variable_SetMember on the instances an id names, reporting
// when none is found.
bool Variable_SetByIdOrReport(int32_t targetId, int32_t id, int32_t index, const RValue* value);

// The instance a write through an object index or instance id goes to (an
// instance of the object's list, preferring one waiting in the pending
// lists); null, reported, when there is none.
VXObjectBase* Instance_FindForTarget(int32_t targetId);

// A name for what an id refers to, for messages: an instance's object name;
// a struct's class name without its compiled prefix, or "struct"; "accessor";
// "function"; "<unknown_object>" (and the instance-missing flag) for
// nothing or no name. The text belongs to the object or is constant.
const char* Object_DescribeId(VXObjectBase* self, VXObjectBase* other, int32_t targetId);
