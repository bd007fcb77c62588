// What the operator instructions leave on the value stack: the result slot
// of a binary operator, a comparison or a conversion, chosen from the types
// the instruction declares. The interpreter reserves exactly this slot and
// the verifier follows exactly this stack effect, so the two agree by
// construction.
//
// Binary operators take the right operand (first type, on top) and the left
// operand (second type, below it); the pair byte is left x 16 + right. The
// result replaces both: a whole value when one side is a variable and the
// other a kind the operator combines with it, else the plain slot of the
// operation's result type, or no slot at all for a pair without an
// operation (the handler then reports it as a fatal error).
#pragma once
#include <cstdint>

// The form field of an operator instruction (bits 8..11).
inline int32_t VM_FormField(uint32_t word) { return int32_t((word >> 8) & 0xF); }

// The slot the typed form of a binary operator leaves: a VM type (double,
// int, long, bool, variable, string) or -1 for none. left and right are
// the declared types.
int32_t VM_BinaryResultSlot(uint8_t opcode, int32_t left, int32_t right);
// Whether the instruction word selects the object form (script-object
// conversions, one whole value as the result).
bool VM_BinaryObjectForm(uint8_t opcode, uint32_t word);
// Bytes of a slot of a VM type in the operator instructions (types 7 and
// above take none).
int32_t VM_SlotBytes(int32_t type);

// The record "pushenv" leaves for its block: five 8-byte entries from the
// top, [e0][e1][e2][saved other][saved self]. e0 tells the shape: 0 a
// single target (or a skipped block), -1 a list (e1 the next position, e2
// the list), anything else the pair's second target. One size for every
// shape keeps the block's stack depth known at load.
constexpr int32_t kVMWithRecordBytes = 40;
// The instruction word of "pushi.e -9": a "pushenv" right after it takes
// its scope from a value on the stack (scope -9), one more whole value.
constexpr uint32_t kVMPushScopeValueWord = 0x840FFFF7u;
// Whether the pushenv at offset takes a whole value after its scope: the
// word just before it is kVMPushScopeValueWord. The verifier makes sure
// that word is an instruction of its own and that no branch leads to the
// pushenv, so the interpreter's test here agrees with what it followed.
bool VM_WithTakesValue(const uint8_t* code, int32_t offset);
// "popenv" with 0xF0 in bits 16..23 leaves the block early.
inline bool VM_IsWithBreakOut(uint32_t word) { return ((word >> 16) & 0xFF) == 0xF0; }
// "pushenv" with bit 23 set takes an object value.
inline bool VM_IsWithObjectForm(uint32_t word) { return (word & 0x800000u) != 0; }
