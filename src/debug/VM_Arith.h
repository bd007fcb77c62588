// The operator instructions' handlers, by family: arithmetic
// (VM_Arith.cpp), comparison (VM_Compare.cpp). Each takes the instruction
// word, the stack top, its operand position and the activation, and
// returns the new stack top.
#pragma once
#include <cstdint>

struct VMActivation;

uint8_t* VM_DoAdd(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoSub(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoMul(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoDiv(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoRem(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoMod(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoSet(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
