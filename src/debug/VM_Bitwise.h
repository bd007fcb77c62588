// The bitwise, shift and unary instructions' handlers (VM_Bitwise.cpp,
// VM_Unary.cpp) and the conversion (VM_Conv.cpp); the same signature as
// every handler (see VM_Arith.h).
#pragma once
#include <cstdint>

struct VMActivation;

uint8_t* VM_DoAnd(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoOr(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoXor(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoShl(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoShr(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoNeg(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoNot(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoConv(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
