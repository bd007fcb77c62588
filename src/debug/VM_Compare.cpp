// The comparison instruction "set": six typed comparisons within the
// runtime's epsilon, the relational and equality comparisons of script
// objects, strict equality and "in". The result is always one 4-byte int,
// 1 or 0, in place of both operands. The typed form reads its operands
// through the shared fetch core (VM_Operand.h) with the comparison's
// resolution: ptrs, objects and arrays compare as references, undefined as
// itself.
#include <cmath>
#include <cstring>

#include "debug/VM_Arith.h"
#include "debug/VM_Operand.h"
#include "host/Error.h"
#include "script/JS_Conversions.h"
#include "script/Object_Semantics.h"
#include "script/RValue_Operators.h"
#include "script/RValue_Parse.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

namespace {

// The numeric order matters: VM_DoSet sends codes from kObjLess up to ObjectSet and the lower ones
// to the typed comparison. The values come straight from the instruction word, so they are part of
// the bytecode format.
enum Comparison : int32_t {
    kNone = 0,
    kLess = 1,
    kLessEqual = 2,
    kEqual = 3,
    kNotEqual = 4,
    kGreaterEqual = 5,
    kGreater = 6,
    kObjLess = 7,
    kObjGreater = 8,
    kObjLessEqual = 9,
    kObjGreaterEqual = 10,
    kIn = 11,
    kObjEqual = 12,
    kObjNotEqual = 13,
    kStrictEqual = 14,
    kStrictNotEqual = 15,
};

// The right operand lies on top of the stack and is fetched first, hence ":1:" for it and ":2:"
// for the left one.
const VMSideTexts kRightTexts = {nullptr, nullptr, nullptr, "DoSet :1: Malformed variable"};
const VMSideTexts kLeftTexts = {nullptr, nullptr, nullptr, "DoSet :2: Malformed variable"};

inline bool Decide(int32_t cmp, double d, double e) { return VM_CompareDecide(cmp, d, e); }

// Byte-wise text order; a missing text equals the empty one.
int32_t CompareTexts(const char* x, const char* y)
{
    if (!x) x = "";
    if (!y) y = "";
    const int c = std::strcmp(x, y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Meaningful for codes 1 to 6 only. It separates the forms that refuse arrays from the two that
// answer for unlike operands.
bool Ordering(int32_t cmp) { return cmp != kEqual && cmp != kNotEqual; }

// left - right of two numbers, one of them a double (VM_NumberDifference).
inline double NumberDifference(double left, double right, bool bothDouble)
{
    return VM_NumberDifference(left, right, bothDouble, Math_Epsilon);
}

// x - y in 32 bits, wrapping.
int32_t Diff32(int32_t x, int32_t y) { return int32_t(uint32_t(x) - uint32_t(y)); }

// A pair without a comparison: only "not equal" holds.
int32_t Incomparable(int32_t cmp) { return cmp == kNotEqual ? 1 : 0; }

// Gives the parsers a non-null text; CompareTexts handles null itself and takes the raw pointers.
const char* TextOf(const VMOperand& o) { return o.Text() ? o.Text() : ""; }

// The typed comparison of the resolved pair; fatal errors are reported here.
int32_t Typed(int32_t cmp, const VMOperand& l, const VMOperand& r, VMActivation* a)
{
    // An array on the left can be ordered only against another array or undefined: array < 5 is
    // fatal, while array == 5 goes on to the pair switch. The 0 returned here is still pushed by
    // VM_DoSet, but the entry has been stopped by then.
    if (l.isArray && !(r.isArray || r.type == kVMResolvedUndefined || !Ordering(cmp))) {
        VM_FatalError(a, "illegal array use");
        return 0;
    }
    // The mirrored rule for an array on the right; a left array has been dealt with above.
    if (r.isArray && !l.isArray && l.type != kVMResolvedUndefined && Ordering(cmp)) {
        VM_FatalError(a, "illegal array use");
        return 0;
    }
    const double e = Math_Epsilon;
    // The left type is the high nibble and the right type the low one, so an int against a string
    // is 0x26 and a string against an int is 0x62. Most cases reduce the pair to d = left - right,
    // and Decide then judges d.
    const uint8_t pair = uint8_t((l.type & 0xF) << 4 | (r.type & 0xF));
    // Text that does not parse makes an equality test answer at once: "abc" == 5 gives 0 and "abc"
    // != 5 gives 1. An ordering carries on with whatever value the parser returned.
    auto failed = [&](bool f) { return f && !Ordering(cmp); };
    double d;
    switch (pair) {
    case 0x00: d = NumberDifference(l.d, r.d, true); break;
    case 0x02: d = l.d - double(r.i); break;
    case 0x20: d = double(l.i) - r.d; break;
    case 0x03: d = l.d - double(r.l); break;
    case 0x30: d = double(l.l) - r.d; break;
    case 0x04: d = double(VM_Trunc32(l.d - double(r.i))); break;
    case 0x40: d = double(VM_Trunc32(double(l.i) - r.d)); break;
    case 0x22:
    case 0x24:
    case 0x42:
    // Widened to 64 bits first, so the difference cannot overflow: -2147483648 against 1 gives
    // -2147483649 and keeps its sign.
    case 0x44: d = double(int64_t(l.i) - int64_t(r.i)); break;
    case 0x23:
    // Subtracted as integers before the conversion to double, so neighbours above 2^53 still
    // differ by 1. The unsigned arithmetic wraps, where signed overflow would be undefined.
    case 0x43: d = double(int64_t(uint64_t(int64_t(l.i)) - uint64_t(r.l))); break;
    case 0x32:
    case 0x34: d = double(int64_t(uint64_t(l.l) - uint64_t(int64_t(r.i)))); break;
    case 0x33: d = double(int64_t(uint64_t(l.l) - uint64_t(r.l))); break;
    case 0x06:
    case 0x60:
    case 0x16:
    case 0x61: {
        // The text may be on either side; the difference must stay left minus right. For "2.5" >
        // 2.0 the pair is 0x60, parsed is 2.5, num is 2 and d is 0.5.
        const bool textRight = (pair & 0xF) == VM_TYPE_STRING;
        bool bad = false;
        const double parsed = RValue_ParseReal(TextOf(textRight ? r : l), Ordering(cmp), &bad);
        if (failed(bad)) return cmp == kNotEqual;
        const double num = textRight ? (l.type == VM_TYPE_FLOAT ? double(l.f) : l.d)
                                     : (r.type == VM_TYPE_FLOAT ? double(r.f) : r.d);
        d = textRight ? num - parsed : parsed - num;
        // Infinities that cancel count as equal for a double; a float's
        // difference stays NaN.
        const bool single = l.type == VM_TYPE_FLOAT || r.type == VM_TYPE_FLOAT;
        if (std::isnan(d) && !single && std::isinf(num) && std::isinf(parsed)) d = 0;
        break;
    }
    case 0x26:
    case 0x62:
    case 0x36:
    case 0x63: {
        const bool textRight = (pair & 0xF) == VM_TYPE_STRING;
        bool bad = false;
        // Against an integer the text is parsed as a 64-bit integer, not as a real, and an int
        // operand is widened to match.
        const int64_t parsed = RValue_ParseInt64(TextOf(textRight ? r : l), Ordering(cmp), &bad);
        if (failed(bad)) return cmp == kNotEqual;
        const VMOperand& n = textRight ? l : r;
        const int64_t num = n.type == VM_TYPE_INT ? int64_t(n.i) : n.l;
        d = double(textRight ? int64_t(uint64_t(num) - uint64_t(parsed)) : int64_t(uint64_t(parsed) - uint64_t(num)));
        break;
    }
    case 0x46:
    case 0x64: {
        const bool textRight = (pair & 0xF) == VM_TYPE_STRING;
        bool bad = false;
        const int32_t parsed = RValue_ParseBool(TextOf(textRight ? r : l), Ordering(cmp), &bad) ? 1 : 0;
        if (failed(bad)) return cmp == kNotEqual;
        d = double(Diff32(textRight ? l.i : parsed, textRight ? parsed : r.i));
        break;
    }
    case 0x66:
        // Texts and references are decided with a tolerance of 0: the runtime's epsilon is meant
        // for numbers and must not blur them.
        return Decide(cmp, double(CompareTexts(l.Text(), r.Text())), 0) ? 1 : 0;
    case 0xAA:
        return Decide(cmp, double(int64_t(uint64_t(l.l) - uint64_t(r.l))), 0) ? 1 : 0;
    case 0xFF:
        d = double(Diff32(l.i, r.i));
        break;
    default:
        return Incomparable(cmp);
    }
    return Decide(cmp, d, e) ? 1 : 0;
}

uint8_t* ReadObjectOperand(uint8_t* at, int32_t declared, VMHeldValue* out)
{
    uint8_t* next = VMStack_ReadTyped(at, declared, &out->v);
    // A declared type the forms do not know reads as undefined.
    if (declared > VM_TYPE_STRING && declared != VM_TYPE_UNSET) out->v = RValue_Undefined();
    return next;
}

// The stack grows downwards, and end is the address just above both operands. Two 16-byte operands
// at top give end = top + 32, and the result lands at top + 28.
uint8_t* PushInt(uint8_t* end, int32_t value)
{
    end -= 4;
    VMStack_Write(end, value);
    return end;
}

// Nothing is pushed: the entry ends after this instruction.
uint8_t* Abandon(uint8_t* end, VMActivation* a)
{
    // VM_StopEntry sets the program counter to the code's end, so the loop runs no further
    // instruction that would expect the missing result.
    VM_StopEntry(a);
    return end;
}

uint8_t* ThrowReference(const char* message, uint8_t* end, VMActivation* a)
{
    JS_ThrowReferenceError(message);
    return Abandon(end, a);
}

uint8_t* ObjectSet(int32_t cmp, uint32_t word, uint8_t* top, VMActivation* a)
{
    VMHeldValue left, right;
    // The inner call reads the right operand from the top, and its return value is where the left
    // one starts. Swapping the two would exchange the operands.
    uint8_t* end = ReadObjectOperand(ReadObjectOperand(top, VM_FirstType(word), &right), VM_SecondType(word), &left);
    const bool leftUnset = VMValue_IsUnset(left.v), rightUnset = VMValue_IsUnset(right.v);
    switch (cmp) {
    case kObjLess:
    case kObjGreater:
    case kObjLessEqual:
    case kObjGreaterEqual: {
        if (leftUnset || rightUnset) return ThrowReference("could not find lhs variable on assignment", end, a);
        VMHeldValue answer;
        // All four orderings use one less-than: a < b and a >= b ask "a less than b", a > b and a
        // <= b ask "b less than a". The last argument tells JS_LessThan whether its first value is
        // the left operand, which keeps the operands' conversion order when they are swapped.
        const bool leftFirst = cmp == kObjLess || cmp == kObjGreaterEqual;
        const int code = leftFirst ? JS_LessThan(&answer.v, &left.v, &right.v, true)
                                   : JS_LessThan(&answer.v, &right.v, &left.v, false);
        if (code != 0) return Abandon(end, a);
        // Undefined means the values have no order, as with NaN, so all four forms answer 0.
        // Without this exit the negated forms below could answer 1.
        if (answer.v.Kind() == VALUE_UNDEFINED) return PushInt(end, 0);
        const double r = answer.v.AsReal();
        const bool strict = cmp == kObjLess || cmp == kObjGreater;
        // The strict forms take the answer as it is, the others negate it: 5 >= 3 asks 5 < 3, gets
        // 0, and 0 != 1 gives 1.
        return PushInt(end, strict ? r != 0.0 : r != 1.0);
    }
    case kObjEqual:
    case kObjNotEqual: {
        if (leftUnset) return ThrowReference("could not find variable before comparison", end, a);
        if (rightUnset) return ThrowReference("could not find variable after comparison", end, a);
        VMHeldValue answer;
        if (JS_AbstractEquals(&answer.v, &left.v, &right.v) != 0) return Abandon(end, a);
        const bool equal = answer.v.AsReal() != 0.0;
        return PushInt(end, cmp == kObjEqual ? equal : !equal);
    }
    case kStrictEqual:
    case kStrictNotEqual: {
        if (leftUnset) return ThrowReference("could not find variable before '==='/'!=='", end, a);
        if (rightUnset) return ThrowReference("could not find variable after '==='/'!=='", end, a);
        const bool equal = JS_StrictEquals(&left.v, &right.v);
        return PushInt(end, cmp == kStrictEqual ? equal : !equal);
    }
    // Also takes any code above kStrictNotEqual, since the switch has no other case for it.
    default: {  // kIn
        if (leftUnset) return ThrowReference("could not find variable before 'in'", end, a);
        if (rightUnset) return ThrowReference("could not find variable after 'in'", end, a);
        // Checked before the key is converted, so a bad right side fails without running the left
        // side's conversion.
        if (right.v.Kind() != VALUE_OBJECT) {
            Error_Raise("right-hand side of in operator must be an object");
            return Abandon(end, a);
        }
        VMHeldValue key;
        const int code = JS_ToString(&key.v, &left.v);
        // Only code 1 raises an error here; any other nonzero code just ends the entry.
        if (code == 1) Error_Raise("could not convert left-hand side of in operator to a string");
        if (code != 0) return Abandon(end, a);
        VMHeldValue found;
        // Starts as unset so that a lookup that writes nothing counts as absent.
        found.v.v64 = 0;
        found.v.kind = VALUE_UNSET;
        const char* name = RValue_StringText(&key.v);
        JS_GetProperty(right.v.obj, &found.v, name ? name : "");
        return PushInt(end, VMValue_IsUnset(found.v) ? 0 : 1);
    }
    }
}

}  // namespace

uint8_t* VM_DoSet(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    const int32_t cmp = VM_FormField(word);
    if (cmp >= kObjLess) return ObjectSet(cmp, word, top, a);
    if (cmp != kNone) {
        // Numbers, a double on either side: the typed comparison's pairs
        // 0x00, 0x02 and 0x20 without the general fetch.
        double x, y;
        bool leftDouble, rightDouble;
        int32_t leftBytes, rightBytes;
        // The left operand starts where the right one ends. With a double on the right and an int
        // on the left, end is top + 12 and the result goes to top + 8. Nothing is consumed when
        // the test fails, so the general fetch can start again from top; two ints take that way
        // and are compared as integers.
        if (VMOperand_FastNumber(top, VM_FirstType(word), &y, &rightDouble, &rightBytes) &&
            VMOperand_FastNumber(top + rightBytes, VM_SecondType(word), &x, &leftDouble, &leftBytes) &&
            (leftDouble || rightDouble)) {
            const double d = NumberDifference(x, y, leftDouble && rightDouble);
            return PushInt(top + rightBytes + leftBytes, Decide(cmp, d, Math_Epsilon) ? 1 : 0);
        }
    }
    VMOperand right, left;
    // Both operands are fetched even for form 0, because the fetch is what tells where they end.
    uint8_t* below = VMOperand_Fetch(top, VM_FirstType(word), &right, VMResolve::Compare, kRightTexts, a);
    uint8_t* end = VMOperand_Fetch(below, VM_SecondType(word), &left, VMResolve::Compare, kLeftTexts, a);
    int32_t result = 0;
    // Form 0 compares nothing and leaves 0.
    if (cmp != kNone) {
        // An operand that did not resolve to a type skips the pair switch: only "not equal" then
        // gives 1.
        const bool resolved = left.type != kVMResolvedNone && right.type != kVMResolvedNone;
        result = resolved ? Typed(cmp, left, right, a) : Incomparable(cmp);
    }
    return PushInt(end, result);
}
