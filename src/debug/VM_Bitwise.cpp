// The bitwise and shift instructions: "and", "or", "xor", "shl" and "shr".
// The typed forms run through the shared binary core (VM_TypedBinary) on
// the integer views of their operands: a double truncated to 64 bits, an
// int sign-extended where the other side is 64 bits wide, a bool's 32-bit
// slot. Shift counts are masked to 31 or 63 by the row's width. The object
// forms convert both operands to 32-bit integers.
#include "debug/VM_Bitwise.h"

#include <cstdio>

#include "debug/VM_Operand.h"
#include "host/Error.h"
#include "script/JS_Conversions.h"
#include "script/Script_Exception.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

namespace {

// Bit of the instruction word that turns ">>" into a logical shift. VM_DoShr tests it for the
// typed and the object form alike.
constexpr uint32_t kUnsignedShift = 0x8000u;

// The four messages for one operand, built by joining adjacent string literals, so both arguments
// must be literals. SIDE("DoAnd", "1") begins "DoAnd :1: illegal array use", and an empty number
// gives "DoShl :: illegal array use".
#define SIDE(name, n)                                                                                          \
    {                                                                                                          \
        name " :" n ": illegal array use", name " :" n ": illegal pointer use", name " :" n ": undefined value", \
            name " :" n ": Malformed variable"                                                                 \
    }
// The initialiser is positional: the right side's messages come first, then the left side's,
// numbered "2". The order has to follow the fields of VMBinaryTexts.
#define TEXTS(name, right)                                                                                      \
    {                                                                                                           \
        right, SIDE(name, "2"), name " :: Execution Error", name " :: Execution Engine - Cannot operate on string type", \
            name " :: Execution Engine - Cannot operate on string type", nullptr                               \
    }
const VMBinaryTexts kAndTexts = TEXTS("DoAnd", SIDE("DoAnd", "1"));
const VMBinaryTexts kOrTexts = TEXTS("DoOr", SIDE("DoOr", "1"));
const VMBinaryTexts kXorTexts = TEXTS("DoXor", SIDE("DoXor", "1"));
// The left shift words its right side without a number.
const VMBinaryTexts kShlTexts = TEXTS("DoShl", SIDE("DoShl", ""));
const VMBinaryTexts kShrTexts = TEXTS("DoShr", SIDE("DoShr", "1"));
#undef TEXTS
#undef SIDE

// The default branch reads the 64-bit field whatever the type is, so callers must first limit the
// operand pair to double, int, long and bool.
int64_t View64(const VMOperand& o)
{
    switch (o.type) {
    case VM_TYPE_DOUBLE: return VM_Trunc64(o.d);
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: return int64_t(o.i);
    default: return o.l;
    }
}

enum class Bit : uint8_t { And, Or, Xor };

// Picks the result's type from the pair of operand types. A pair with no case returns NoOperation
// and leaves out unwritten.
VMOutcome Logic(Bit kind, const VMOperand& l, const VMOperand& r, VMResult* out)
{
    // Working in 64 bits also serves the 32-bit pairs: sign extension leaves the low 32 bits as
    // they were, and the int case cuts the result back to them.
    auto apply = [kind](int64_t x, int64_t y) {
        return kind == Bit::And ? (x & y) : kind == Bit::Or ? (x | y) : (x ^ y);
    };
    switch (VMOperand_Pair(l, r)) {
    case 0x00:
    case 0x02:
    case 0x03:
    case 0x20:
    case 0x30:
        // The result goes back to double after the integer operation: 6.9 & 3 truncates to 6 & 3
        // and gives 2.0. Results beyond 2^53 can lose low bits here.
        out->type = VM_TYPE_DOUBLE;
        out->d = double(apply(View64(l), View64(r)));
        return VMOutcome::Done;
    case 0x04:
    case 0x40: {
        // Xor has no form for a bool beside a double, though it does take two bools below.
        if (kind == Bit::Xor) return VMOutcome::NoOperation;
        // The bool may stand on either side. Sorting the operands into number and flag is harmless
        // because And and Or give the same result in either order.
        const bool boolRight = r.type == VM_TYPE_BOOL;
        const int64_t number = View64(boolRight ? l : r);
        // The raw slot matters when it holds something other than 0 or 1. With a slot of 2 and the
        // number 6, And computes 6 & 2 = 2, while Or computes 6 | 0 = 6.
        const int32_t flag = boolRight ? r.i : l.i;
        // And takes the bool slot's value; or only a slot holding exactly 1.
        const int64_t b = kind == Bit::And ? int64_t(flag) : (flag == 1 ? 1 : 0);
        out->type = VM_TYPE_DOUBLE;
        out->d = double(apply(number, b));
        return VMOutcome::Done;
    }
    case 0x22:
        out->type = VM_TYPE_INT;
        out->i = int32_t(apply(l.i, r.i));
        return VMOutcome::Done;
    case 0x23:
    case 0x32:
    case 0x33:
        // One 64-bit side widens the other with its sign: int -1 & long 0x100000000 keeps
        // 0x100000000, where a zero-extended int would give 0.
        out->type = VM_TYPE_LONG;
        out->l = apply(View64(l), View64(r));
        return VMOutcome::Done;
    case 0x44: {
        // Two bools combine as truth values, not as bits: slots 2 and 1 give true under And,
        // although 2 & 1 is 0. The result slot is therefore 0 or 1.
        const bool x = l.i != 0, y = r.i != 0;
        out->type = VM_TYPE_BOOL;
        out->i = kind == Bit::And ? (x && y) : kind == Bit::Or ? (x || y) : (x != y);
        return VMOutcome::Done;
    }
    default:
        return VMOutcome::NoOperation;
    }
}

// The wrappers from here on fix the operation and give it the signature a VMBinaryOp row holds.
// The texts and the activation go unused, since the operations raise no errors themselves.
VMOutcome AndOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Logic(Bit::And, l, r, out);
}
VMOutcome OrOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Logic(Bit::Or, l, r, out);
}
VMOutcome XorOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Logic(Bit::Xor, l, r, out);
}

enum class Shift : uint8_t { Left, Right, RightUnsigned };

// Shifts in 32 or 64 bits depending on the pair. Unlike Logic, it has no case for a bool on either
// side, so such a pair returns NoOperation.
VMOutcome Shifted(Shift kind, const VMOperand& l, const VMOperand& r, VMResult* out)
{
    const uint8_t pair = VMOperand_Pair(l, r);
    // For these two pairs the left side's 32-bit value is shifted and the count wraps at 32. The
    // other accepted pairs shift 64 bits.
    const bool narrow = pair == 0x20 || pair == 0x22;
    bool wellFormed = false;
    switch (pair) {
    case 0x00: case 0x02: case 0x03: case 0x20: case 0x22: case 0x23: case 0x30: case 0x32: case 0x33:
        wellFormed = true;
        break;
    default:
        break;
    }
    if (!wellFormed) return VMOutcome::NoOperation;
    const int64_t count = View64(r);
    if (narrow) {
        const uint32_t x = uint32_t(l.i);
        // Masking keeps the C++ shift defined for any count: 33 shifts by 1 and -1 shifts by 31.
        const uint32_t n = uint32_t(count & 31);
        uint32_t bits;
        // The left shift runs on the unsigned value, so bits may move into or past the sign bit.
        // Right goes through the signed type to copy the sign: -8 >> 1 is -4, while the unsigned
        // kind gives 2147483644.
        if (kind == Shift::Left) bits = x << n;
        else if (kind == Shift::Right) bits = uint32_t(int32_t(x) >> n);
        else bits = x >> n;
        // Only the double result can show an unsigned value above the int range. Shifting -1 right
        // by 0 unsigned gives -1 for pair 0x22 and 4294967295.0 for pair 0x20.
        if (pair == 0x22) {
            out->type = VM_TYPE_INT;
            out->i = int32_t(bits);
        } else {
            out->type = VM_TYPE_DOUBLE;
            out->d = kind == Shift::RightUnsigned ? double(bits) : double(int32_t(bits));
        }
        return VMOutcome::Done;
    }
    const uint64_t x = uint64_t(View64(l));
    // The wide count keeps six bits, so 1 << 33 is 8589934592 here, where the narrow path gives 2.
    const uint32_t n = uint32_t(count & 63);
    uint64_t bits;
    if (kind == Shift::Left) bits = x << n;
    else if (kind == Shift::Right) bits = uint64_t(int64_t(x) >> n);
    else bits = x >> n;
    if (pair == 0x23 || pair == 0x32 || pair == 0x33) {
        out->type = VM_TYPE_LONG;
        out->l = int64_t(bits);
    } else {
        out->type = VM_TYPE_DOUBLE;
        out->d = kind == Shift::RightUnsigned ? double(bits) : double(int64_t(bits));
    }
    return VMOutcome::Done;
}

VMOutcome ShlOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Shifted(Shift::Left, l, r, out);
}
VMOutcome ShrOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Shifted(Shift::Right, l, r, out);
}
VMOutcome ShrUnsignedOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    return Shifted(Shift::RightUnsigned, l, r, out);
}

const VMBinaryOp kAnd = {VM_OP_AND, true, AndOp, &kAndTexts};
const VMBinaryOp kOr = {VM_OP_OR, true, OrOp, &kOrTexts};
const VMBinaryOp kXor = {VM_OP_XOR, true, XorOp, &kXorTexts};
const VMBinaryOp kShl = {VM_OP_SHL, true, ShlOp, &kShlTexts};
const VMBinaryOp kShr = {VM_OP_SHR, true, ShrOp, &kShrTexts};
// Same opcode and messages as kShr; only the function differs. VM_DoShr chooses between the two
// rows.
const VMBinaryOp kShrUnsigned = {VM_OP_SHR, true, ShrUnsignedOp, &kShrTexts};

// Texts of one object-form operator: the sign quoted when a variable is unset, and the messages
// for a failed conversion of each side.
struct ObjectTexts {
    const char* sign;
    const char* convertLeft;
    const char* convertRight;
};

using Combine = double (*)(double x, double y);

// Object form: left unset, right unset, then the two conversions (left
// first); the result is one whole real. Every failure pushes nothing and
// stops the entry. leftUnsigned/rightUnsigned pick JS_ToUint32.
uint8_t* ObjectBitwise(uint32_t word, uint8_t* top, VMActivation* a, const ObjectTexts& t, bool leftUnsigned,
                       bool rightUnsigned, Combine combine)
{
    VMHeldValue left, right;
    // The right operand lies on top, so the inner read takes it first and returns where the left
    // one starts. end is past both, and returning it on failure drops the two operands.
    uint8_t* end = VMStack_ReadTyped(VMStack_ReadTyped(top, VM_FirstType(word), &right.v), VM_SecondType(word), &left.v);
    if (VMValue_IsUnset(left.v) || VMValue_IsUnset(right.v)) {
        char message[64];
        std::snprintf(message, sizeof message, "could not find variable %s '%s'",
                      VMValue_IsUnset(left.v) ? "before" : "after", t.sign);
        JS_ThrowReferenceError(message);
        VM_StopEntry(a);
        return end;
    }
    VMTempValue x, y;
    const int cx = leftUnsigned ? JS_ToUint32(&x.v, &left.v) : JS_ToInt32(&x.v, &left.v);
    if (cx != 0) {
        // Only a result of 1 raises this text; other non-zero results stop the entry without a
        // message from here. Either way the right side is not converted.
        if (cx == 1) Error_Raise("%s", t.convertLeft);
        VM_StopEntry(a);
        return end;
    }
    const int cy = rightUnsigned ? JS_ToUint32(&y.v, &right.v) : JS_ToInt32(&y.v, &right.v);
    if (cy != 0) {
        if (cy == 1) Error_Raise("%s", t.convertRight);
        VM_StopEntry(a);
        return end;
    }
    RValue r = RValue_Undefined();
    // Both converted values are read as reals, which hold each 32-bit integer exactly, signed or
    // unsigned.
    r.val = combine(x.v.AsReal(), y.v.AsReal());
    r.kind = VALUE_REAL;
    return VMStack_PushWhole(end, r);
}

// Going through int64_t keeps the casts defined across both 32-bit ranges. 4294967295.0 becomes -1
// in I32, and -1.0 becomes 0xFFFFFFFF in U32, where a direct cast would be out of range.
int32_t I32(double d) { return int32_t(int64_t(d)); }
uint32_t U32(double d) { return uint32_t(int64_t(d)); }

}  // namespace

uint8_t* VM_DoAnd(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts t = {"&", "DoAnd - could not convert lhs expr to a number",
                                  "DoAnd - could not convert rhs expr to a number"};
    // A non-zero form field selects the object form, which reads whole values and converts them;
    // zero goes to the typed core. The other handlers below split the same way.
    if (VM_FormField(word) != 0)
        return ObjectBitwise(word, top, a, t, false, false, [](double x, double y) { return double(I32(x) & I32(y)); });
    return VM_TypedBinary(kAnd, word, top, a);
}

uint8_t* VM_DoOr(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts t = {"|", "DoOr - could not convert lhs expr to a number",
                                  "DoOr - could not convert rhs expr to a number"};
    if (VM_FormField(word) != 0)
        return ObjectBitwise(word, top, a, t, false, false, [](double x, double y) { return double(I32(x) | I32(y)); });
    return VM_TypedBinary(kOr, word, top, a);
}

uint8_t* VM_DoXor(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts t = {"^", "DoXor - could not convert lhs expr to a number",
                                  "DoXor - could not convert rhs expr to a number"};
    if (VM_FormField(word) != 0)
        return ObjectBitwise(word, top, a, t, false, false, [](double x, double y) { return double(I32(x) ^ I32(y)); });
    return VM_TypedBinary(kXor, word, top, a);
}

uint8_t* VM_DoShl(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts t = {"<<", "DoShl - could not convert lhs expr to a number",
                                  "DoShl - could not convert rhs expr to a number"};
    // Both sides are converted as signed, then shifted as unsigned and read back as signed: 1 <<
    // 31 gives -2147483648 and 1 << 33 gives 2.
    if (VM_FormField(word) != 0)
        return ObjectBitwise(word, top, a, t, false, false,
                             [](double x, double y) { return double(int32_t(U32(x) << (U32(y) & 31))); });
    return VM_TypedBinary(kShl, word, top, a);
}

uint8_t* VM_DoShr(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts t = {">>", "DoShr - could not convert lhs expr to a number",
                                  "DoShr - could not convert rhs expr to a number"};
    const bool logical = (word & kUnsignedShift) != 0;
    if (VM_FormField(word) != 0) {
        // The logical form converts the left side as unsigned and keeps the result so: -1 shifted
        // by 0 gives 4294967295.
        if (logical)
            return ObjectBitwise(word, top, a, t, true, true,
                                 [](double x, double y) { return double(U32(x) >> (U32(y) & 31)); });
        // The left side stays signed so that its sign is copied in: -8 shifted by 33 uses a count
        // of 1 and gives -4.
        return ObjectBitwise(word, top, a, t, false, true,
                             [](double x, double y) { return double(I32(x) >> (U32(y) & 31)); });
    }
    return VM_TypedBinary(logical ? kShrUnsigned : kShr, word, top, a);
}
