// Code entries and running them: CCode (one piece of game code: a script, an
// object event, a room's or an instance's creation code, a timeline moment or
// a constant), the runner-wide list of all code entries, the runtime code
// table that rooms and instances index by position, and Code_Execute, the one
// routine through which the engine runs a code entry.
//
// Ownership: a CCode belongs to whoever made it (the loaders, Code_Add for
// the runtime code table). The runtime code table's entries live until the
// game data is released (Code_Free); the loaders' until they free them. A
// destructor takes its entry off the list of all entries.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;
class VMBuffer;
class CCode;

// A compiled function of the game: a script, an event or creation code, an
// anonymous function or a constructor. Self and other are instances or
// structs. The arguments are the caller's values, passed by pointer and read
// in place; args may be null when argc is 0. Returns result.
using CompiledFunction = RValue& (*)(VXObjectBase* self, VXObjectBase* other, RValue& result,
                                     int argc, RValue** args);

// A name with the id compiled code refers to it by; the runner writes the
// ids once, while the game loads.
struct SNameId {
    const char* name;
    int32_t id;
};

// One entry of the compiled-script table, in code-index order. Compiled
// names: dvl_Script_<name>, dvl_GlobalScript_<script>,
// dvl_Object_<object>_<event>_<n>.
struct SCompiledScript {
    const char* name;
    CompiledFunction function;
    SNameId* info;  // the name again and its function id; may be null
};

struct SStackTraceFrame;

// The code-link record: what the compiled game hands the loader (see
// data/Code_Binding.h), made by Compiled_LinkRecord.
struct SCodeLink {
    // An image to run instead of a game file (a game built into the
    // program, or a test's bytes); null in a normal run. Not owned; the
    // readers' in-place fix-ups write into it.
    uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    // The number of leading variable-reference entries that name the game's
    // own global variables.
    int32_t firstVariableCount = 0;
    // The variable-name capacity, and the member-slot count of every new
    // instance, struct and method object.
    int32_t secondVariableCount = 0;
    uint32_t codeEntryCount = 0;
    // Both tables end with a null pointer. Variable ids start as -1,
    // builtin ids as 0.
    SNameId** variableRefs = nullptr;
    SNameId** builtinRefs = nullptr;
    // codeEntryCount entries, in code-index order.
    const SCompiledScript* compiledScripts = nullptr;
    // Where compiled code keeps its innermost stack-trace frame.
    SStackTraceFrame** stackTraceHead = nullptr;
};

// Hands the runner the compiled game's script table (count entries, valid
// for the whole run); code index i of the game data runs entry i. Until it is
// given the game data carries no code, and Code_Add stores empty slots.
void Code_SetCompiledTable(const SCompiledScript* table, uint32_t count);
uint32_t Code_CompiledCount();

// A code entry's bytecode, as the game file's code chunk gives it (code
// index = the entry's record). The table below owns the buffer; the code
// bytes lie in the game file's image. Entries the verifier refused keep
// their record (for their name) and run nothing.
struct CodeBytecode {
    VMBuffer* buffer = nullptr;
    int32_t entry = 0;      // byte offset of the first instruction
    int32_t arguments = 0;  // declared argument count
    int32_t locals = 0;
    int32_t flags = 0;      // the argument field's top three bits
    const char* name = "";  // the record's name (in the image)
    bool refused = false;
};

// The bytecode table, by code index: the loader fills it and frees it
// (before the image goes). Entries made before and after see it: a CCode
// picks its record up when made, and Code_SetBytecode hands a new record to
// the entries that exist already.
void Code_SetBytecode(int32_t index, const CodeBytecode& bytecode);
// The record of a code index, or null.
CodeBytecode* Code_FindBytecode(int32_t index);
int32_t Code_BytecodeCount();  // records held
int32_t Code_BytecodeIndexLimit();  // one past the highest index with a record
void Code_FreeBytecode();
// Whether the game carries code of either kind (entries are made for it).
bool Code_HasCode();

// Runs a bytecode entry (the interpreter installs it at start-up; without
// it a bytecode entry runs nothing).
using CodeBytecodeRunner = void (*)(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue& result,
                                    int argc, RValue* args);
void Code_SetBytecodeRunner(CodeBytecodeRunner runner);

class CCode {
public:
    // Code index i (bit 31, a flag of the data file, is dropped) of the
    // compiled-script table, with the loader's kind (stored plus one). An
    // index with no table entry makes an entry with no function, which runs
    // nothing.
    CCode(int32_t index, int32_t kind);
    // Takes the entry off the list of all entries and releases its constant.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    static constexpr int32_t kKindConstant = 3;

    // The name starts "dvl_Script" or "dvl_GlobalScript" (asked of the name
    // when wanted: a large game makes hundreds of thousands of entries whose
    // names are never read while it loads).
    bool IsScript() const;

    CCode* next = nullptr;                     // list of all entries, newest first
    CCode* previous = nullptr;                 // the newer neighbour; null at the head
    int32_t kind;                              // 1 or 2 code, 3 a constant value
    RValue value;                              // the constant of kind 3; unset otherwise
    const char* name = "";                     // compiled name; "" without a table entry
    int32_t index;                             // code index in the game data
    const SCompiledScript* compiled = nullptr; // null without a table entry
    VXObjectBase* staticStruct = nullptr;      // made on first use; kept alive by the collector
    // The bytecode record of the index (null without one); the fields below
    // are its copies, 0 for compiled code.
    const CodeBytecode* bytecode = nullptr;
    VMBuffer* vmBuffer = nullptr;
    int32_t entryOffset = 0;
    int32_t argumentCount = 0;
    int32_t localsCount = 0;
    int32_t codeFlags = 0;

    // The entry's static struct (Script_GetStatic of its code index), made
    // on first use and cached in staticStruct.
    VXObjectBase* GetStatic();
};

// The list of all code entries (newest first) and its length.
CCode* Code_ListHead();
int Code_ListCount();

// Appends a slot to the runtime code table: a new CCode for the index when
// the game data carries code and index is not -1, else an empty slot.
// Returns the slot's position; 0, adding nothing, when the table cannot
// grow.
int Code_Add(int32_t index, int32_t kind);
// The entry at position; null outside 0 .. count - 1 and for an empty slot.
CCode* Code_Get(int position);
int Code_Count();
// Empties the runtime code table: deletes its entries and gives its slots
// back. Positions handed out before are void (the game data is released).
void Code_Free();

// Runs the code with self and other; always true. With -oldexec nothing
// runs. A null entry runs nothing. Clears the error-occurred flag first.
// Compiled entries are called with no arguments; a constant entry copies its
// value (counted) into result. An entry without a compiled function whose
// record has bytecode (not refused) runs it through the interpreter, in a
// profiler section of kind code; argc is handed on with no values.
bool Code_Execute(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result, int argc);
// Code_Execute never reports failure, so these two forms run it and no
// more. Checked: room start, instance creation and global code (a failure
// would raise the pending error text). OrError: scripts (a failure would
// make the result the string "ERROR").
bool Code_ExecuteChecked(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result,
                         int argc);
bool Code_ExecuteOrError(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result,
                         int argc);
// The compiled function Code_Execute calls for the entry, or null when it
// would do anything else (nothing with -oldexec or without an entry, a
// constant's copy, no function). A caller that runs one entry for many
// selves (an event pass) looks the function up once and calls it itself,
// clearing the error-occurred flag before each call as Code_Execute does.
CompiledFunction Code_DirectFunction(const CCode* code);
