// The with-scope and duplication handlers (VM_With.cpp); the signature of
// every handler (see VM_Arith.h).
#pragma once
#include <cstdint>

class VXObjectBase;
struct VMActivation;

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoDup(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
// Frees the with lists an activation still holds (it ended inside blocks).
void VM_FreeWithLists(VMActivation* a);
// The first instance a number designates for the activation's self and
// other (self, other, all, an object with its descendants, an instance id)
// that is neither destroyed nor being destroyed; null when none. Self and
// other may be structs.
VXObjectBase* VM_FirstDesignated(VMActivation* a, int32_t n);
