// Test support for the operator instructions: a small value stack built by
// hand, one handler run on it, and the slot it left read back. No code
// entry is needed: a handler reads only its word and the stack.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/VM_Exec.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/VM_Opcodes.h"
#include "script/VM_OperatorSlots.h"

// One operand as the instruction declares it.
struct VMTestOperand {
    int32_t type;
    double d = 0;
    int64_t i = 0;
    const char* s = nullptr;  // a string slot's text (null: a null record)
    RValue v = RValue_Undefined();
};

inline VMTestOperand OpD(double d) { return {VM_TYPE_DOUBLE, d}; }
inline VMTestOperand OpF(double d) { return {VM_TYPE_FLOAT, d}; }
inline VMTestOperand OpI(int32_t i) { return {VM_TYPE_INT, 0, i}; }
inline VMTestOperand OpL(int64_t i) { return {VM_TYPE_LONG, 0, i}; }
inline VMTestOperand OpB(int32_t i) { return {VM_TYPE_BOOL, 0, i}; }
inline VMTestOperand OpS(const char* s) { return {VM_TYPE_STRING, 0, 0, s}; }
inline VMTestOperand OpV(const RValue& v) { return {VM_TYPE_VARIABLE, 0, 0, nullptr, v}; }
inline VMTestOperand OpT(int32_t type) { return {type}; }

// A variable's value of each kind (strings hold a new record).
inline RValue ValReal(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}
inline RValue ValInt32(int32_t i)
{
    RValue v = RValue_Undefined();
    v.v64 = uint32_t(i);
    v.kind = VALUE_INT32;
    return v;
}
inline RValue ValInt64(int64_t i)
{
    RValue v = RValue_Undefined();
    v.v64 = i;
    v.kind = VALUE_INT64;
    return v;
}
inline RValue ValBool(bool b)
{
    RValue v = RValue_Undefined();
    v.InitBool(b);
    return v;
}
inline RValue ValString(const char* s)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, s);
    return v;
}
inline RValue ValKind(uint32_t kind, int64_t payload = 0)
{
    RValue v = RValue_Undefined();
    v.v64 = payload;
    v.kind = kind;
    return v;
}

class VMStackRig {
public:
    alignas(16) uint8_t bytes[512] = {};
    uint8_t* end = bytes + sizeof bytes;
    uint8_t* top = end;
    VMActivation activation;

    VMStackRig() { activation.codeSize = 4; }

    void Push(const VMTestOperand& o)
    {
        switch (o.type) {
        case VM_TYPE_DOUBLE: Put(o.d); break;
        case VM_TYPE_FLOAT: Put(float(o.d)); break;
        case VM_TYPE_INT:
        case VM_TYPE_BOOL: Put(int32_t(o.i)); break;
        case VM_TYPE_LONG: Put(int64_t(o.i)); break;
        case VM_TYPE_STRING:
            Put(o.s ? RefString_New(o.s, uint32_t(std::strlen(o.s))) : static_cast<RefString*>(nullptr));
            break;
        case VM_TYPE_VARIABLE: Put(o.v); break;
        default: break;
        }
    }
    template <class T>
    void Put(const T& value)
    {
        top -= sizeof(T);
        std::memcpy(top, &value, sizeof(T));
    }
    // Runs the handler on left (below) and right (on top).
    uint8_t* Binary(VMHandler handler, uint8_t opcode, int32_t form, const VMTestOperand& left,
                    const VMTestOperand& right, uint32_t extra = 0)
    {
        Push(left);
        Push(right);
        const uint32_t word = uint32_t(opcode) << 24 | uint32_t(left.type & 0xF) << 20 |
                              uint32_t(right.type & 0xF) << 16 | uint32_t(form) << 8 | extra;
        activation.pc = 4;
        top = handler(word, top, nullptr, &activation);
        return top;
    }
    int32_t Depth() const { return int32_t(end - top); }
    template <class T>
    T Read() const
    {
        T value;
        std::memcpy(&value, top, sizeof(T));
        return value;
    }
};
