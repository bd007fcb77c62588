// The breakpoint table: the code words the remote debugger replaced by the
// break word (0xFFFF0000), so that they can be put back and run.
//
// 256 entries, every one usable. A free entry's address is
// kBreakpointFree.
// Arming and disarming write only entries in use. Main thread, or the
// debugger link's thread while the main loop is blocked (never both).
#pragma once
#include <cstdint>

class CCode;
struct DebugCondition;
struct VMActivation;

constexpr uintptr_t kBreakpointFree = 0xFFFFFFFFu;
constexpr int32_t kBreakpointEntries = 256;

struct BreakpointEntry {
    uint32_t savedWord = 0;
    uintptr_t address = kBreakpointFree;
    // The condition (debug/Debug_Watch.h), owned; none when the size is 0.
    int32_t conditionSize = 0;
    DebugCondition* condition = nullptr;
};

BreakpointEntry* Breakpoint_Table();
// The start-up reset: every entry free with a saved word of 0.
void VM_InitBreakpoints();
// Refused (false) unless Breakpoint_Accepts. An address already present
// changes nothing; otherwise the first free entry takes it with the word
// standing there now and a copy of the condition bytes. False when none is
// free.
bool Breakpoint_Add(uint8_t* address, int32_t conditionSize, const uint8_t* condition);
// Removing an entry (one or all) whose break word stands in the code puts
// the saved word back.
void Breakpoint_Remove(const uint8_t* address);
void Breakpoint_RemoveAll();
// The entry of an address, or null.
BreakpointEntry* Breakpoint_Find(const uint8_t* address);
// Writes each used entry's saved word back / the break word over it.
void Breakpoint_DisarmAll();
void Breakpoint_ArmAll();
// Set by the debugger: arming does nothing while it is on.
bool& Debug_BreakpointsOff();
// The only addresses that are ever read or written: an instruction start
// (word index map >= 0) inside the bytecode of a loaded code entry. Adding
// converts the entry's buffer first, so that its map exists; arming and
// disarming skip an entry whose address no longer passes.
bool Breakpoint_AddressValid(const uint8_t* address);
// The check of an address the debugger names: converts the buffer that
// holds it (when one does) and then checks as above.
bool Breakpoint_Accepts(const uint8_t* address);

// The debugger's step request: mode -1 none, 0 into, 1 over, 2 out (above
// 2 as 1); the line, code entry and total depth where it began.
int32_t& VM_StepMode();
int32_t& VM_StepOriginLine();
const CCode*& VM_StepOriginCode();
int32_t& VM_StepOriginDepth();
// The debugger's pause request: the pause command sets it, and the debug
// loop stops before the next instruction it runs and clears it; letting the
// game go on (resume, disconnect) withdraws a request no loop has served.
bool& VM_PauseRequest();
// The sum of call depth + 1 over the running activation and its outer ones.
int32_t VM_TotalDepth();
// Whether the step request stops before the instruction at the running
// activation's instruction offset.
bool VM_StepStops(const VMActivation* a);
