// Global variables: the global object (whose members are the globals), the
// global flag table, global reads and writes by id, and the globals
// snapshot of a game save.
//
// Lifetimes: the global object is made while the game data loads and
// belongs to the collector like every object; this module only holds the
// pointer. The flag table lives from Variable_Global_Init to
// Variable_Global_FreeFlags (called by Variable_BuiltIn_Free at shutdown).
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;
class IBuffer;

// The global object (null until the game data makes it).
VXObjectBase* Variable_GlobalObject();
void Variable_SetGlobalObject(VXObjectBase* object);

// The flag table: one byte per global id from kFirstVariableId, 10000
// entries, all zero.
constexpr int32_t kGlobalFlagCount = 10000;
void Variable_Global_Init();
void Variable_Global_FreeFlags();
// The flag byte of a global id; 0 outside the table.
uint8_t Variable_GlobalFlags(int32_t id);

// Reads global id as RValue_GetIndexed does, the global object being the
// member owner; the slot is made when missing (with `write`, as an empty
// array). An unset global that bears the name of a builtin function reads
// as a method value calling that builtin. False when there is no global
// object.
bool Variable_Global_Get(int32_t id, int32_t index, RValue* out, bool write, bool grow);
// Writes global id through RValue_SetIndexed. The slot keeps the member
// flags it had; a slot written for the first time gets flags 7. Nothing
// without a global object.
void Variable_Global_SetIndexed(int32_t id, int32_t index, const RValue* value);

// The globals snapshot: the global count n (Variable_GlobalCount) as s32;
// the globals with ids kFirstVariableId + i, i from 0 to n - 1, in the
// value binary form; the flag table's length as s32 and each flag byte as
// an s32.
void Variable_Global_Serialise(IBuffer* buffer);
// Reads a snapshot back. A snapshot of another global count ("Save game
// format has changed" on the main console) or one that ends early is
// refused with false and changes nothing. Otherwise the globals are
// replaced (what they held is released) and the flag table is resized to
// the snapshot's, each flag read as 0 or 1.
bool Variable_Global_Deserialise(IBuffer* buffer);
