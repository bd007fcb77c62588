// The operand-fetch core of the operator instructions: one slot of the
// value stack read under its declared type, a variable resolved to the
// plain type its value holds, and the slot the result goes to. Every
// binary handler (arithmetic, bitwise, comparison) reads its two operands
// through VMOperand_Fetch and writes through VMResult_Store; only the
// operation and the message texts differ between handlers.
//
// Ownership: a fetched operand owns the slot's reference (a string slot's
// count, whatever a whole value holds) and releases it when it goes out of
// scope, so every way out of a handler, a native exception included, gives
// them back.
#pragma once
#include <cmath>
#include <cstdint>

#include "debug/VM_Exec.h"
#include "script/RValue.h"
#include "script/VM_Opcodes.h"

struct RefString;

// Resolved types beyond the VM types 0..6.
constexpr int32_t kVMResolvedNone = -1;  // a variable that did not resolve
constexpr int32_t kVMResolvedRef = 10;
constexpr int32_t kVMResolvedUndefined = 15;

// The fatal texts of one side's variable (null: the handler's own rule).
struct VMSideTexts {
    const char* array;
    const char* pointer;
    const char* undefined;
    const char* malformed;
};

enum class VMResolve : uint8_t {
    Arithmetic,  // array, ptr, undefined and other kinds are fatal
    Compare,     // ptr, object and array compare as references, undefined as itself
};

class VMOperand {
public:
    VMOperand() = default;
    VMOperand(const VMOperand&) = delete;
    VMOperand& operator=(const VMOperand&) = delete;
    ~VMOperand() { Release(); }

    int32_t declared = 0;
    int32_t type = kVMResolvedNone;  // resolved type
    bool isArray = false;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    float f = 0;
    // A string operand's record (owned through `plain` or `whole`); null
    // for a missing one.
    RefString* s = nullptr;

    const char* Text() const;
    void Release();
    // Gives up the string reference (it moved into the result).
    void ForgetString();

private:
    friend uint8_t* VMOperand_Fetch(uint8_t*, int32_t, VMOperand*, VMResolve, const VMSideTexts&, VMActivation*);
    RValue m_whole = RValue_Undefined();
    bool m_ownsWhole = false;
    bool m_ownsString = false;
};

// Reads the slot at `at` under the declared type into op and returns the
// address past it. A variable that does not resolve reports the side's
// text through VM_FatalError and leaves op->type at kVMResolvedNone.
uint8_t* VMOperand_Fetch(uint8_t* at, int32_t declared, VMOperand* op, VMResolve mode, const VMSideTexts& texts,
                         VMActivation* a);

// A string operand read as a double (subtraction, division, remainder and
// the bitwise handlers): a text that cannot be read raises the float
// message, then stringError fatally, and leaves the operand unresolved.
void VMOperand_StringToDouble(VMOperand* op, const char* stringError, VMActivation* a);

// A computed result: its type (double, int, long, bool, string) and value.
struct VMResult {
    int32_t type = kVMResolvedNone;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;  // owned (count 1) until stored
};

// Writes result into a slot of type slotType at `at`: a whole value takes
// its kind from the result's type; a plain slot takes the value as is.
void VMResult_Store(uint8_t* at, int32_t slotType, const VMResult& result);

// A slot read as a script value (the object forms): numbers become reals,
// a bool a bool holding the slot's 32-bit value, a string a string value
// sharing the slot's reference, a variable the value itself, type 9
// undefined, other codes unset. The value owns what it holds. Returns the
// address past the slot.
uint8_t* VMStack_ReadTyped(uint8_t* at, int32_t declared, RValue* out);
inline bool VMValue_IsUnset(const RValue& v) { return (v.kind & kValueKindMask) == VALUE_UNSET; }

// The resolved pair byte: left type x 16 + right type.
inline uint8_t VMOperand_Pair(const VMOperand& l, const VMOperand& r)
{
    return uint8_t((l.type & 0xF) << 4 | (r.type & 0xF));
}

// A number read straight from its slot: a typed double or int, or a whole
// value of kind real or bool (each resolves to a double in the general
// fetch). False for every other slot, which the general fetch decides.
inline bool VMOperand_FastNumber(const uint8_t* at, int32_t declared, double* d, bool* isDouble, int32_t* bytes)
{
    switch (declared) {
    case VM_TYPE_DOUBLE:
        *d = VMStack_Read<double>(at);
        *isDouble = true;
        *bytes = 8;
        return true;
    case VM_TYPE_INT:
        *d = double(VMStack_Read<int32_t>(at));
        *isDouble = false;
        *bytes = 4;
        return true;
    case VM_TYPE_VARIABLE: {
        const uint32_t kind = VMStack_Read<uint32_t>(at + 12);
        if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
        *d = VMStack_Read<double>(at);
        *isDouble = true;
        *bytes = 16;
        return true;
    }
    default:
        return false;
    }
}

// fmod, with whole numbers below 2^53 taken as integers: the same result
// exactly (the remainder of two such numbers is exact either way), the
// sign of a zero remainder kept from the dividend.
inline double VM_Fmod(double x, double y)
{
    constexpr double kExact = 9007199254740992.0, kInt32 = 2147483648.0;
    if (std::fabs(x) < kInt32 && std::fabs(y) < kInt32) {
        // The common case in 32 bits: a narrower division, the same result.
        const int32_t a = int32_t(x), b = int32_t(y);
        if (double(a) == x && double(b) == y && b != 0) {
            const int32_t r = a % b;
            return r == 0 ? std::copysign(0.0, x) : double(r);
        }
    }
    if (std::fabs(x) < kExact && std::fabs(y) < kExact) {
        const int64_t a = int64_t(x), b = int64_t(y);
        if (double(a) == x && double(b) == y && b != 0) {
            const int64_t r = a % b;
            return r == 0 ? std::copysign(0.0, x) : double(r);
        }
    }
    return std::fmod(x, y);
}

// A remainder's double divisor this small is a division by zero.
inline bool VM_TinyDivisor(double d) { return std::fabs(d) < 1e-10; }

// The difference left - right that the typed comparisons test. Of two
// doubles, infinities that cancel count as equal and two NaNs as 2e apart
// (greater, unequal); any other NaN difference stays NaN, which no
// comparison holds (not even "not equal"). A double with an int or a long
// is the plain difference.
inline double VM_NumberDifference(double left, double right, bool bothDouble, double e)
{
    const double t = left - right;
    if (t == t) [[likely]]
        return t;
    if (bothDouble) {
        if (std::isinf(left) && std::isinf(right)) return 0.0;
        if (std::isnan(left) && std::isnan(right)) return 2.0 * e;
    }
    return t;
}

// The typed comparisons (form field 1 to 6) of a difference within e.
inline bool VM_CompareDecide(int32_t cmp, double d, double e)
{
    switch (cmp) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return -e <= d && d <= e;
    case 4: return d < -e || d > e;
    case 5: return d >= -e;
    case 6: return d > e;
    default: return false;
    }
}

// --- The typed form of a binary operator.

// What an operation made of the resolved pair.
enum class VMOutcome : uint8_t {
    Done,
    NoOperation,  // the pair has none: the Execution Error
    Reported,     // the operation reported its own fatal error
};

struct VMBinaryTexts {
    VMSideTexts right;
    VMSideTexts left;
    const char* execution;
    const char* stringRight;  // a right-hand variable's text that is no number
    const char* stringLeft;   // every other such text
    const char* divideByZero;
};

using VMOperation = VMOutcome (*)(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts& t,
                                  VMActivation* a);

struct VMBinaryOp {
    uint8_t opcode;
    bool stringsAsDouble;  // every string operand is read as a double first
    VMOperation operation;
    const VMBinaryTexts* texts;
};

// Fetch both operands (right on top), resolve them, reserve the slot of
// the declared pair, run the operation, store; returns the new top.
uint8_t* VM_TypedBinary(const VMBinaryOp& op, uint32_t word, uint8_t* top, VMActivation* a);

// --- Object forms.

// A popped script value, released on every way out.
struct VMHeldValue {
    RValue v = RValue_Undefined();
    VMHeldValue() = default;
    VMHeldValue(const VMHeldValue&) = delete;
    VMHeldValue& operator=(const VMHeldValue&) = delete;
    ~VMHeldValue() { RValue_ReleaseRefs(&v); }
};
// A conversion's target: starts unset with a zero payload.
struct VMTempValue : VMHeldValue {
    VMTempValue()
    {
        v.v64 = 0;
        v.kind = VALUE_UNSET;
    }
};
// Pushes one whole value (flags cleared) below end; returns the new top.
uint8_t* VMStack_PushWhole(uint8_t* end, const RValue& v);

// Ends the running code entry after this instruction without a report (an
// object form that pushed nothing after an error that returned).
void VM_StopEntry(VMActivation* a);

// Truncations of the conversions: toward zero, the most negative value of
// the width for NaN and out of range.
int32_t VM_Trunc32(double d);
int64_t VM_Trunc64(double d);
