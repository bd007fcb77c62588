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
