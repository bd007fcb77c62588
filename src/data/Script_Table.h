// Scripts: the game's named function assets. The "SCPT" chunk lists them by
// name with the code index of their body; binding points each at its entry
// of the compiled-script table. Also the "GLOB" list: code run once, with
// the global object as self and other, when the game is prepared.
//
// Script ids: a script's slot in the table, or slot + 100000 (the form
// values and function ids use). Every lookup that takes an id accepts both.
//
// Lifetime: the table is emptied by Script_Init (before the chunks are read)
// and Script_Free (shutdown), filled by SCPT_Load and bound by
// Script_Prepare. A CScript* stays valid until the table is next emptied.
// A script's name points into the game file's image; the table's name
// copies are its own. Main thread only.
#pragma once
#include <cstdint>

#include "script/Code_Table.h"
#include "script/GameData_View.h"
#include "script/RValue.h"

class VXObjectBase;

// The reader of the "SCPT" chunk: {u32 count, count u32 offsets of
// {u32 name offset, u32 code index}}; offset 0 leaves the slot empty.
// Refuses records outside the image, names that do not end inside it and
// code indices that do not name a "dvl_Script_" entry of the compiled code.
bool SCPT_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The reader of the "GLOB" chunk: {u32 count, count u32 code indices}, each
// naming a "dvl_GlobalScript_" entry.
bool GLOB_Load(uint8_t* data, uint32_t size, uint8_t* base);

// Whether game code has asked for the game to end, which the rooms above
// the loader keep (the pending room); the run layer installs it at
// start-up. The GLOB run stops once it says so; without it, never early.
void Script_SetGameEndCheck(bool (*requested)());
// The start-up wait for a debugger, which the debugger link installs: run
// by Script_Prepare once the scripts are bound and before any GLOB code, so
// that a debugger can set its breakpoints before game code runs.
void Script_SetDebuggerWait(void (*wait)());

void Script_Init();
void Script_Free();
// Binds every script to its compiled entry, waits for a debugger when the
// start-up asks for it, and runs the GLOB code, in chunk order, while no
// game end has been requested. Always true.
bool Script_Prepare();

// By plain slot only; null outside the table or for an empty slot.
CScript* Script_Data(int32_t index);
int32_t Script_Count();
bool Script_Exists(int32_t id);
// The slot whose name is exactly `name` (the last such slot), or -1.
int32_t Script_Find(const char* name);
// The id (slot + 100000) of the last slot named `name` or "dvl_Script_"
// followed by `name`, or -1.
int32_t Script_FindIndexByName(const char* name);
// The name without a leading "dvl_Script_", or "<undefined>".
const char* Script_Name(int32_t id);
// The script bound to that compiled function, or null. Cached.
CScript* Script_FindByFunction(CompiledFunction function);
// The script whose code object has that index, or null. Cached; scripts
// bound to compiled code have no code object, so here always null.
CScript* Script_FindByCodeIndex(int32_t codeIndex);

// The arguments of the running script call, behind the builtin variables
// `argument`, `argument0` .. `argument15` and `argument_count`.
struct ScriptArguments {
    RValue* values = nullptr;
    int32_t count = 0;
};
ScriptArguments& Script_CurrentArguments();

// Calls script id with self and other and `argc` values from `args` (null
// when argc is 0); the result goes to `result`. The current arguments are
// the call's for its length and restored after, so nested calls see their
// own. False, calling nothing, for an id that names no script or a script
// without a compiled function.
bool Script_Perform(int32_t id, VXObjectBase* self, VXObjectBase* other, int argc, RValue* result,
                    RValue* args);

// The GLOB code indices as read (bit 31 included).
uint32_t Script_GlobalCodeCount();
int32_t Script_GlobalCodeIndex(uint32_t i);
