// The breakpoint table: the code words the remote debugger replaced by the
// break word (0xFFFF0000), so that they can be put back and run.
//
// 256 entries; finding, adding and removing consider the first 255, so the
// 256th always stays free. A free entry's address is kBreakpointFree.
// Arming and disarming write only entries in use. Main thread, or the
// debugger link's thread while the main loop is blocked (never both).
#pragma once
#include <cstdint>

constexpr uintptr_t kBreakpointFree = 0xFFFFFFFFu;
constexpr int32_t kBreakpointEntries = 256;

struct BreakpointEntry {
    uint32_t savedWord = 0;
    uintptr_t address = kBreakpointFree;
    int32_t conditionSize = 0;
    const uint8_t* condition = nullptr;
};

BreakpointEntry* Breakpoint_Table();
// The start-up reset: every entry free with a saved word of 0.
void VM_InitBreakpoints();
// An address already present changes nothing; otherwise the first free of
// the first 255 entries takes it with the word standing there now. False
// when none is free.
bool Breakpoint_Add(uint8_t* address, int32_t conditionSize, const uint8_t* condition);
void Breakpoint_Remove(const uint8_t* address);
// The entry of an address among the first 255, or null.
BreakpointEntry* Breakpoint_Find(const uint8_t* address);
// Writes each used entry's saved word back / the break word over it.
void Breakpoint_DisarmAll();
void Breakpoint_ArmAll();
// Set by the debugger: arming does nothing while it is on.
bool& Debug_BreakpointsOff();
