// The unary instructions "neg" and "not", and the conversion "conv".
//
// The typed forms of neg and not change the slot on top in place (a plain
// string's 8-byte slot becomes a 16-byte whole value); conv replaces the
// top slot by the declared target's slot. The object forms read the slot as
// a script value and push their result; after a reference error or a failed
// conversion they push nothing and the entry stops.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "debug/VM_Bitwise.h"
#include "debug/VM_Operand.h"
#include "host/Error.h"
#include "script/JS_Conversions.h"
#include "script/RValue_Parse.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

namespace {

// A slot read as one script value for an object form; unset throws the
// form's reference error and stops the entry (false).
bool ReadOne(uint32_t word, uint8_t* top, VMHeldValue* value, uint8_t** end, const char* unsetText, VMActivation* a)
{
    *end = VMStack_ReadTyped(top, VM_FirstType(word), &value->v);
    // By now *end is past the slot, so a caller that returns it on failure has popped the operand,
    // and the caller's VMHeldValue releases what was read. Undefined passes this test; only unset
    // fails it.
    if (!VMValue_IsUnset(value->v)) return true;
    JS_ThrowReferenceError(unsetText);
    // When the throw returns, nothing is pushed. The entry has to stop, or the next instruction
    // would read a slot that is not there.
    VM_StopEntry(a);
    return false;
}

// Maps a conversion's return code: 0 goes on, 1 raises the given text, and other codes stop the
// entry without a message from here. On false the caller returns with its operand popped and
// nothing pushed.
bool Converted(int code, const char* text, VMActivation* a)
{
    if (code == 0) return true;
    if (code == 1) Error_Raise("%s", text);
    VM_StopEntry(a);
    return false;
}

uint8_t* PushReal(uint8_t* end, double d)
{
    RValue r = RValue_Undefined();
    r.val = d;
    r.kind = VALUE_REAL;
    return VMStack_PushWhole(end, r);
}

// Truth results take a plain 4-byte slot, unlike PushReal's 16-byte whole value, so the
// instruction that follows must be declared to match.
uint8_t* PushInt(uint8_t* end, int32_t i)
{
    end -= 4;
    VMStack_Write(end, i);
    return end;
}

// Flips the top bit of the double, so 0.0 becomes -0.0 and a NaN changes its sign but keeps its
// other bits.
double FlipSign(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits ^= uint64_t(1) << 63;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The value is truncated first, then complemented as 64 bits: 5.7 becomes 5 and then -6.0. NaN
// truncates to the most negative long, whose complement rounds to 2^63 as a double.
double NotOfDouble(double d) { return double(~VM_Trunc64(d)); }

// A text read as a number; false (after the float message and the fatal
// string-type text) when nothing can be read.
bool TextNumber(const char* text, const char* fatal, double* out, VMActivation* a)
{
    // A missing text takes the failure path and is quoted as an empty string.
    if (text && RValue_ParseNumber(text, out)) return true;
    Error_Raise("unable to convert string \"%s\" to float", text ? text : "");
    VM_FatalError(a, "%s", fatal);
    return false;
}

enum class Unary : uint8_t { Neg, Not };

// The typed forms of neg and not.
uint8_t* TypedUnary(Unary kind, uint32_t word, uint8_t* top, VMActivation* a)
{
    const bool neg = kind == Unary::Neg;
    const char* stringFatal =
        neg ? "DoNeg :: Execution Engine - Cannot operate on string type" : "DoNot :: Execution Engine - Cannot operate on string type";
    // The numeric cases write back to the slot they read, so the size and declared type stay the
    // same and top does not move.
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE: {
        const double d = VMStack_Read<double>(top);
        VMStack_Write(top, neg ? FlipSign(d) : NotOfDouble(d));
        return top;
    }
    case VM_TYPE_FLOAT: {
        float f = VMStack_Read<float>(top);
        if (neg) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            bits ^= 0x80000000u;
            std::memcpy(&f, &bits, 4);
        } else {
            // Uses the 32-bit truncation, not the 64-bit one of doubles: 2.5 becomes 2 and then
            // -3.
            f = float(~VM_Trunc32(double(f)));
        }
        VMStack_Write(top, f);
        return top;
    }
    case VM_TYPE_INT: {
        // Unsigned arithmetic makes negation wrap: the most negative int gives itself back, where
        // signed negation would be undefined.
        const uint32_t i = VMStack_Read<uint32_t>(top);
        VMStack_Write(top, neg ? 0u - i : ~i);
        return top;
    }
    case VM_TYPE_BOOL: {
        const uint32_t i = VMStack_Read<uint32_t>(top);
        // Not is logical here, giving 0 or 1, while an int is complemented bit by bit. Neg turns a
        // true of 1 into -1 in the same bool slot, which readers of the slot must expect.
        VMStack_Write(top, neg ? 0u - i : uint32_t(i == 0 ? 1 : 0));
        return top;
    }
    case VM_TYPE_LONG: {
        const uint64_t l = VMStack_Read<uint64_t>(top);
        VMStack_Write(top, neg ? 0 - l : ~l);
        return top;
    }
    case VM_TYPE_STRING: {
        RefString* s = VMStack_Read<RefString*>(top);
        double d = 0;
        const bool read = TextNumber(s ? s->text : nullptr, stringFatal, &d, a);
        // The slot's reference is consumed here, and only after TextNumber has read and perhaps
        // quoted the text.
        if (s) s->Dec();
        RValue r = RValue_Undefined();
        if (read) {
            r.val = neg ? -d : NotOfDouble(d);
            r.kind = VALUE_REAL;
        }
        // The slot grows from 8 to 16 bytes while its upper end stays put: a string at 1000 to
        // 1007 becomes a whole value at 992 to 1007. After a failed read it holds undefined, so
        // the stack keeps a well-formed slot.
        top -= 8;
        VMStack_Write(top, r);
        return top;
    }
    case VM_TYPE_VARIABLE:
        break;
    default:
        return top;
    }
    // Works on a copy whose references still belong to the slot. Numeric cases change the payload
    // and keep the kind; the copy is written back at the end.
    RValue v = VMStack_Read<RValue>(top);
    switch (v.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        v.val = neg ? FlipSign(v.val) : NotOfDouble(v.val);
        break;
    case VALUE_INT32:
        // Computed unsigned so that it wraps, then stored with the upper half zero: negating 1
        // gives a payload of 0x00000000FFFFFFFF.
        v.v64 = uint32_t(neg ? 0u - uint32_t(v.v32) : ~uint32_t(v.v32));
        break;
    case VALUE_INT64:
        v.v64 = int64_t(neg ? 0 - uint64_t(v.v64) : ~uint64_t(v.v64));
        break;
    case VALUE_STRING: {
        double d = 0;
        const bool read = TextNumber(RValue_StringText(&v), stringFatal, &d, a);
        // The text belongs to v, so it is released only after the read. Resetting v then keeps the
        // write-back from putting the dropped pointer on the stack again.
        RValue_ReleaseRefs(&v);
        v = RValue_Undefined();
        if (read) {
            v.val = neg ? -d : NotOfDouble(d);
            v.kind = VALUE_REAL;
        }
        break;
    }
    case VALUE_ARRAY:
        VM_FatalError(a, neg ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use");
        // The slot is left untouched in these error cases, so the stack still owns the value.
        return top;
    case VALUE_PTR:
        VM_FatalError(a, neg ? "DoNeg :1: illegal pointer use" : "DoNot :: Malformed variable");
        return top;
    case VALUE_UNDEFINED:
        VM_FatalError(a, neg ? "DoNeg :1: undefined value" : "DoNot :: Malformed variable");
        return top;
    default:
        VM_FatalError(a, neg ? "DoNeg :1: Malformed variable" : "DoNot :: Malformed variable");
        return top;
    }
    VMStack_Write(top, v);
    return top;
}

// --- Conversion.

constexpr int32_t kConvUnresolved = -1;

// The source slot read out: type tells which field counts, and a bool shares i with an int.
// TypedConv drops s at its end unless Convert moved it into the result.
struct Source {
    int32_t type = kConvUnresolved;
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;  // owned
};


RefString* Formatted(const char* text)
{
    return RefString_New(text, uint32_t(std::strlen(text)));
}

// A missing record or text reads as the empty string, so the parsers are not handed null.
const char* TextOf(const Source& s) { return s.s && s.s->text ? s.s->text : ""; }

// The conversion of a resolved source into the declared target, written at
// `at`. False for a pair without a conversion.
bool Convert(const Source& src, int32_t target, uint8_t* at, bool* keptString)
{
    // Large enough for each form below: the longest is the most negative long, at 20 characters.
    char text[64];
    bool failed = false;
    switch (target) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT: {
        double d;
        switch (src.type) {
        case VM_TYPE_DOUBLE: d = src.d; break;
        case VM_TYPE_FLOAT: d = double(src.f); break;
        case VM_TYPE_INT: d = double(src.i); break;
        case VM_TYPE_LONG: d = double(src.l); break;
        case VM_TYPE_BOOL: d = src.i != 0 ? 1.0 : 0.0; break;
        case VM_TYPE_STRING: d = RValue_ParseReal(TextOf(src), true, &failed); break;
        default: return false;
        }
        if (target == VM_TYPE_DOUBLE) VMStack_Write(at, src.type == VM_TYPE_FLOAT ? double(src.f) : d);
        // A long rounds once, straight to the nearest single (through a
        // double it could round twice).
        else if (src.type == VM_TYPE_LONG) VMStack_Write(at, float(src.l));
        else VMStack_Write(at, src.type == VM_TYPE_FLOAT ? src.f : float(d));
        return true;
    }
    case VM_TYPE_INT:
    case VM_TYPE_LONG: {
        int64_t l;
        switch (src.type) {
        // The truncation is chosen by target, so 3e9 to int gives the most negative int, not the
        // low 32 bits of a 64-bit result.
        case VM_TYPE_DOUBLE: l = target == VM_TYPE_INT ? VM_Trunc32(src.d) : VM_Trunc64(src.d); break;
        case VM_TYPE_FLOAT:
            l = target == VM_TYPE_INT ? VM_Trunc32(double(src.f)) : VM_Trunc64(double(src.f));
            break;
        case VM_TYPE_INT: l = src.i; break;
        case VM_TYPE_LONG: l = src.l; break;
        case VM_TYPE_BOOL: l = src.i != 0 ? 1 : 0; break;
        case VM_TYPE_STRING: l = RValue_ParseInt64(TextOf(src), true, &failed); break;
        default: return false;
        }
        // A long or a parsed text going to int keeps its low 32 bits, so 4294967297 becomes 1.
        if (target == VM_TYPE_INT) VMStack_Write(at, int32_t(uint32_t(uint64_t(l))));
        else VMStack_Write(at, l);
        return true;
    }
    case VM_TYPE_BOOL: {
        int32_t b;
        switch (src.type) {
        // A number is true only above 0.5, so 0.5 and negative numbers are false. Ints and longs
        // must likewise be above zero, whereas a bool slot is true for anything but 0, a negated
        // true of -1 included.
        case VM_TYPE_DOUBLE: b = src.d > 0.5; break;
        case VM_TYPE_FLOAT: b = double(src.f) > 0.5; break;
        case VM_TYPE_INT: b = src.i > 0; break;
        case VM_TYPE_LONG: b = src.l > 0; break;
        case VM_TYPE_BOOL: b = src.i != 0; break;
        case VM_TYPE_STRING: b = RValue_ParseBool(TextOf(src), true, &failed) ? 1 : 0; break;
        default: return false;
        }
        VMStack_Write(at, b);
        return true;
    }
    case VM_TYPE_VARIABLE: {
        RValue v = RValue_Undefined();
        switch (src.type) {
        case VM_TYPE_DOUBLE: v.val = src.d; v.kind = VALUE_REAL; break;
        case VM_TYPE_FLOAT: v.val = double(src.f); v.kind = VALUE_REAL; break;
        case VM_TYPE_INT: v.val = double(src.i); v.kind = VALUE_REAL; break;
        // A long keeps its own kind because a double could not hold every value; an int fits
        // exactly and becomes a real.
        case VM_TYPE_LONG: v.v64 = src.l; v.kind = VALUE_INT64; break;
        case VM_TYPE_BOOL: v.val = src.i != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
        case VM_TYPE_STRING:
            // The reference moves into the new value with no count added. keptString tells
            // TypedConv not to drop it.
            v.str = src.s;
            v.kind = VALUE_STRING;
            *keptString = true;
            break;
        default: return false;
        }
        VMStack_Write(at, v);
        return true;
    }
    case VM_TYPE_STRING: {
        switch (src.type) {
        // This format keeps six significant digits: 1234567.0 becomes 1.23457e+06.
        case VM_TYPE_DOUBLE: std::snprintf(text, sizeof text, "%g", src.d); break;
        case VM_TYPE_FLOAT: std::snprintf(text, sizeof text, "%g", double(src.f)); break;
        case VM_TYPE_INT: std::snprintf(text, sizeof text, "%d", src.i); break;
        case VM_TYPE_LONG: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(src.l)); break;
        case VM_TYPE_BOOL: std::snprintf(text, sizeof text, "%s", src.i != 0 ? "true" : "false"); break;
        case VM_TYPE_STRING:
            VMStack_Write(at, src.s);
            *keptString = true;
            return true;
        default: return false;
        }
        // The slot takes over the new string; the source held none, so there is nothing to drop.
        VMStack_Write(at, Formatted(text));
        return true;
    }
    default:
        return false;
    }
}

uint8_t* TypedConv(uint32_t word, uint8_t* top, VMActivation* a)
{
    // The word's first type is the slot on top, the second the target.
    const int32_t from = VM_FirstType(word), to = VM_SecondType(word);
    Source src;
    src.type = from;
    switch (from) {
    case VM_TYPE_DOUBLE: src.d = VMStack_Read<double>(top); break;
    case VM_TYPE_FLOAT: src.f = VMStack_Read<float>(top); break;
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: src.i = VMStack_Read<int32_t>(top); break;
    case VM_TYPE_LONG: src.l = VMStack_Read<int64_t>(top); break;
    case VM_TYPE_STRING: src.s = VMStack_Read<RefString*>(top); break;
    case VM_TYPE_VARIABLE: {
        RValue v = VMStack_Read<RValue>(top);
        src.type = kConvUnresolved;
        switch (v.kind) {
        case VALUE_REAL:
        // A bool inside a whole value is treated as a double from here on, so true converts to the
        // text 1, while a plain bool slot gives the word true.
        case VALUE_BOOL: src.type = VM_TYPE_DOUBLE; src.d = v.val; break;
        case VALUE_STRING: src.type = VM_TYPE_STRING; src.s = v.str; break;
        case VALUE_INT32:
        case VALUE_REF: src.type = VM_TYPE_INT; src.i = v.v32; break;
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_INT64: src.type = VM_TYPE_LONG; src.l = v.v64; break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // Only a bool target accepts undefined and null; the payload's low 32 bits then
            // decide, nonzero being true.
            if (to == VM_TYPE_BOOL) {
                src.type = VM_TYPE_BOOL;
                src.i = v.v32;
            } else {
                VM_FatalError(a, "DoConv :1: illegal undefined/null use");
            }
            break;
        case VALUE_ARRAY:
            VM_FatalError(a, "DoConv :1: illegal array use");
            break;
        case VALUE_UNSET:
            // The unset variable stays on the stack; the entry stops.
            VM_FatalError(a, "DoConv :1: Could not find variable");
            return top;
        default:
            VM_FatalError(a, "DoConv :1: Malformed variable");
            break;
        }
        // The slot is about to be overwritten, so an unresolved value gives its references back
        // here. A string that did resolve is handled through src.s below.
        if (src.type == kConvUnresolved) RValue_ReleaseRefs(&v);
        break;
    }
    default:
        src.type = kConvUnresolved;
        break;
    }
    // The new slot ends where the old one did. A double at 1000 converted to int lands at 1004; an
    // int at 1000 converted to a whole value starts at 1000 + 4 - 16 = 988. Overlap does no harm,
    // since src already holds the value.
    uint8_t* result = top + VM_SlotBytes(from) - VM_SlotBytes(to);
    bool keptString = false;
    if (src.type == kConvUnresolved || !Convert(src, to, result, &keptString)) {
        // A variable that did not resolve has already reported its own text above, so the general
        // error is left to resolved sources without a conversion and to type codes past string.
        if (src.type != kConvUnresolved) VM_FatalError(a, "DoConv :: Execution Error");
        else if (from > VM_TYPE_STRING) VM_FatalError(a, "DoConv :: Execution Error");
        // The reserved slot holds nothing to release.
        std::memset(result, 0, size_t(VM_SlotBytes(to)));
    }
    // Done last because Convert reads the text through src.s.
    if (src.s && !keptString) src.s->Dec();
    return result;
}

}  // namespace

uint8_t* VM_DoNeg(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    const int32_t form = VM_FormField(word);
    if (form == 1 || form == 2) {
        // The holder releases the operand on each way out, a native exception thrown by the
        // conversion included.
        VMHeldValue value;
        uint8_t* end;
        if (!ReadOne(word, top, &value, &end,
                     form == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2", a))
            return end;
        VMTempValue n;
        if (!Converted(JS_ToNumber(&n.v, &value.v), "Unary - could not convert expr to a number", a)) return end;
        double d = n.v.AsReal();
        // Form 2 only converts to a number and pushes it with its sign unchanged; form 1 also
        // negates.
        if (form == 1) {
            if (std::isnan(d)) {
                // Every NaN result gets this one bit pattern with the sign clear, whereas the
                // typed form flips the sign of whatever NaN it finds.
                const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
                std::memcpy(&d, &bits, 8);
            } else {
                d = -d;
            }
        }
        return PushReal(end, d);
    }
    // Other form values take the typed path, which works on the slot itself.
    return TypedUnary(Unary::Neg, word, top, a);
}

uint8_t* VM_DoNot(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    const int32_t form = VM_FormField(word);
    if (form == 1) {
        VMHeldValue value;
        uint8_t* end;
        if (!ReadOne(word, top, &value, &end, "could not find lhs variable in logical not", a)) return end;
        // The result is inverted here, so a value that counts as true pushes 0.
        return PushInt(end, JS_ToBoolean(&value.v) ? 0 : 1);
    }
    if (form == 2) {
        VMHeldValue value;
        uint8_t* end;
        if (!ReadOne(word, top, &value, &end, "could not find lhs variable in binary not", a)) return end;
        VMTempValue n;
        if (!Converted(JS_ToInt32(&n.v, &value.v), "Unary ~ could not convert expr to a number", a)) return end;
        // The converted number is complemented as 32 bits and pushed as a real: 5 gives -6.0.
        return PushReal(end, double(~int32_t(int64_t(n.v.AsReal()))));
    }
    return TypedUnary(Unary::Not, word, top, a);
}

uint8_t* VM_DoConv(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    const int32_t form = VM_FormField(word);
    if (form & 3) {
        VMHeldValue value;
        uint8_t* end;
        if (!ReadOne(word, top, &value, &end, "could not find lhs variable on conv", a)) return end;
        // Bit 0 is tested first, so it decides when both bits are set: the truth value is pushed
        // as an int. Bit 1 alone converts to a number and pushes a real.
        if (form & 1) return PushInt(end, JS_ToBoolean(&value.v) ? 1 : 0);
        VMTempValue n;
        if (!Converted(JS_ToNumber(&n.v, &value.v), "DoConv - could not convert expr to a number", a)) return end;
        return PushReal(end, n.v.AsReal());
    }
    return TypedConv(word, top, a);
}
