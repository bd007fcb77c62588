// Debug output and commands, the collector's script controls, the game
// speed, extension package queries and native library calls.
#pragma once
#include <cstdint>
#include <vector>

struct RValue;

// Registers the group (part of "Misc.."): the gc_* builtins only for a
// version-2 game file (header word 11 above 1), the external_* builtins
// only while the header's info flag 0x1000 is clear.
void Function_Debug_Init();

// Prints a value on the debug console: its text, in pieces of 1023 bytes
// when longer than 1024, then a newline; also to the debugger's log while
// one listens.
void Debug_PrintValue(const RValue* value);

// The switches debug_event flips, read by the interpreter and the
// debugger above this layer.
struct DebugSwitches {
    bool vmTrace = false;
    // The interpreter's ignore-bad-references switch: on, a variable
    // access through a value that names nothing reads undefined or writes
    // nothing instead of raising its error.
    bool badRefsIgnore = false;
    bool breakOnError = false;
};
DebugSwitches& Debug_Switches();
// The remote debugger's log queue, registered by the debugger while it
// runs; null when none. Kinds: 1 script messages and dialogs, 2 game flow,
// 4 graphics resources.
using DebugLogSink = void (*)(int kind, const char* text);
void Debug_SetLogSink(DebugLogSink sink);
// An entry of the log queue (the kind is the debugger's grouping), sent
// while a debugger listens to a game of major version 2 or above whose
// debugging is not turned off in its header: a release build logs nothing.
void Debug_LogQueueAdd(int kind, const char* text);

// The tables that "ResourceCounts" reports, in report order (the engine's
// list is installed with the debug builtins: Function_ResourceCounts.h).
struct ResourceCount {
    int32_t count = 0;
    int32_t maxIndex = 0;
    int32_t allocated = 0;
};
struct ResourceCounter {
    const char* member;  // "list" gives listCount, listMaxIndex, ...
    const char* label;   // printed: "DS Lists"
    bool hasIndexTable;  // MaxIndex and ArrayAllocatedSize members too
    ResourceCount (*count)();
};
std::vector<ResourceCounter>& Debug_ResourceCounters();
