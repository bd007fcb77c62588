// Variable ids and names: every name that scripts use for an instance or
// struct member or a global has one id, wherever it is used.
//
// Id space:
//   0 .. builtin count - 1   builtin variables (Builtin_Variables.h)
//   100000 + n               named variable n (kFirstVariableId + n)
// Ids are given while the game data and the compiled code's variable table
// are bound at load, and later whenever code names a member that has no id
// yet. Compiled code carries ids bound at load and never looks names up.
//
// Tables: one name map (text -> id, owning copies of its keys) and one
// name-by-id array (slot n names id 100000 + n; a slot may be empty). Both
// naming schemes of the data formats (the variable chunk of format 15 and
// later, and the older list) draw from this one array, so two names never
// share an id.
//
// Texts handed out (Variable_GetName, the code-locals records) belong to the
// tables and stay valid until Variable_InitTables or Variable_FreeTables.
// Main thread only.
#pragma once
#include <cstdint>

// Empties every name table: the name-by-id array gets room for `capacity`
// names, the global-name list for `globalCount`; a new name map. The global
// count is also the number of globals a save snapshot holds.
void Variable_InitTables(int32_t globalCount, int32_t capacity);
// Counts the tables made and freed: what keys members by the ids of one
// set of tables compares it to know that the ids changed.
int32_t Variable_TablesGeneration();
// Shutdown: frees every table (ids handed out become unknown).
void Variable_FreeTables();

// The name's id, added when new: the name map's id; else a builtin
// variable's index; else the first empty slot of the name-by-id array.
// -1 only for a null name or when no memory can be had.
int32_t Variable_Instance_FindOrAdd(const char* name);
// Binding the compiled code's globals (format 15 and later): the name's id
// when it has one; else a builtin variable's index; else a new id at the
// end of the name-by-id array. A global and a member of the same name
// share one id.
int32_t Variable_Global_Find(const char* name);
// Binding names of the older format: a builtin variable's index; else the
// name's id when it has one; else a new id at the end of the array.
int32_t Variable_Global_FindOrAdd(const char* name);
// The name map's id, or -1. Never adds.
int32_t Variable_Instance_Find(const char* name);
// Never adds: a builtin variable's index, else (kinds 0, 1, 2 and 4) the
// name map's id, else -1. With kind 0 this is the id that
// Variable_Instance_FindOrAdd would give, when the name has one.
int32_t Variable_FindByKind(const char* name, int32_t kind);
// Never null: below 100000 the builtin variable's name (or "<unknown
// built-in variable>"); else the name of the id, or "<unknown variable>".
const char* Variable_GetName(int32_t id);
// The slots of the name-by-id array in use (ids 100000 up to 100000 +
// count - 1; a slot may have no name).
int32_t Variable_NameSlotCount();
// Puts the name under the given id (the loader's ids from the compiled
// code): into the name map, and for ids from 100000 into the name-by-id
// array, which grows to hold it. False for a null name, a negative id or an
// id beyond kVariableIdLimit.
bool Variable_AddName(const char* name, int32_t id);
// Ids are 27-bit numbers in the compiled code's reference chains.
constexpr int32_t kVariableIdLimit = (1 << 27) - 1;

// The global-name list: the compiled code's globals in table order, added
// by the loader after it has bound each one.
void Variable_GlobalList_Add(const char* name);
int32_t Variable_GlobalList_Count();
// The name at position i, or null.
const char* Variable_GlobalList_Get(int32_t i);
// The number of globals given to Variable_InitTables.
int32_t Variable_GlobalCount();

// The code-locals table: per code entry of the game data's function chunk,
// the entry's name and the names of its locals (null where the data gives
// no text).
struct VariableCodeLocals {
    char* name;
    int32_t count;
    char** locals;
};
// Builds the table from the function chunk's locals section: a u32 count,
// then per entry {u32 locals count, u32 name offset, per local {u32 index,
// u32 name offset}}; offsets into the game-data image, 0 for none. The old
// table is dropped first. False, with an empty table, when the section
// overruns `size` bytes.
bool Variable_LoadCodeLocals(const uint8_t* list, uint32_t size);
int32_t Variable_CodeLocalsCount();
// Record i, or null.
const VariableCodeLocals* Variable_CodeLocalsAt(int32_t i);
