// The arithmetic instructions: "add", "sub", "mul", "div", "rem" and "mod".
//
// Each handler has an object form (script-object conversions, one whole
// real or string value as the result) and a typed form. The typed form is
// one routine for all six (TypedBinary): fetch the right operand on top,
// then the left one below it, resolve variables by their kind, reserve the
// result slot from the declared pair (VM_OperatorSlots.h), run the
// operation of the resolved pair, store. The handlers differ only in their
// operation and their texts, which stand in the tables below.
//
// Integer arithmetic wraps in two's complement; the most negative integer
// divided by -1 wraps too (quotient the same value, remainder 0) instead of
// trapping.
#include <cmath>
#include <cstring>
#include <string>

#include "debug/VM_Arith.h"
#include "debug/VM_Operand.h"
#include "host/Error.h"
#include "script/JS_Conversions.h"
#include "script/RValue_Parse.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

namespace {

// Computes the six arithmetic instructions on the operand stack, where the right operand lies on
// top of the left. A handler first looks at the instruction's form field: the object form reads
// whole values, converts them and pushes a whole result. In the typed form, add, sub, mul and div
// try RealPair for pairs with a double, and whatever it declines goes to VM_TypedBinary with the
// operation's table entry. The operation functions choose their case from the pair of operand
// types, fill a VMResult and answer with an outcome: done, already reported, or no such operation.
#define SIDE(name, n)                                                                                          \
    {                                                                                                          \
        name " :" n ": illegal array use", name " :" n ": illegal pointer use", name " :" n ": undefined value", \
            name " :" n ": Malformed variable"                                                                 \
    }

// The last text is the zero-divisor report. It may be null here because AddOp has no path to
// DivideByZero; an operation that does call it needs a real text in this place.
const VMBinaryTexts kAddTexts = {SIDE("DoAdd", "1"), SIDE("DoAdd", "2"), "DoAdd :: Execution Error", nullptr, nullptr,
                              nullptr};
const VMBinaryTexts kSubTexts = {SIDE("DoSub", "1"),
                              SIDE("DoSub", "2"),
                              "DoSub:: Execution Error",
                              "DoSub :: Execution Engine - Cannot operate on string type",
                              "DoSub :: Execution Engine - Cannot operate on string type",
                              nullptr};
const VMBinaryTexts kMulTexts = {
    {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
    {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"},
    "DoMul :: Execution Error",
    nullptr,
    nullptr,
    nullptr};
const VMBinaryTexts kDivTexts = {SIDE("DoDiv", "1"),
                              SIDE("DoDiv", "2"),
                              "DoDiv :: Execution Error",
                              "DoDiv :1: Execution Engine - Cannot operate on string type",
                              "DoDiv :: Execution Engine - Cannot operate on string type",
                              "DoDiv :: Divide by zero"};
const VMBinaryTexts kRemTexts = {SIDE("DoRem", "1"),
                              SIDE("DoRem", "2"),
                              "DoRem :: Execution Error",
                              "DoRem :1: Execution Engine - Cannot operate on string type",
                              "DoRem :: Execution Engine - Cannot operate on string type",
                              "DoRem :: Divide by zero"};
const VMBinaryTexts kModTexts = {SIDE("DoMod", "1"),
                              SIDE("DoMod", "2"),
                              "DoMod :: Execution Error",
                              "DoMod :: Execution Engine - Cannot operate on string type",
                              "DoMod :: Execution Engine - Cannot operate on string type",
                              "DoMod :: Divide by zero"};
#undef SIDE

// The left type stands in the high four bits and the right type in the low four, with 0 for
// double, 2 for int, 3 for long and 6 for string. So 0x26 is an int on the left and a string on
// the right.
inline uint8_t Pair(const VMOperand& l, const VMOperand& r) { return VMOperand_Pair(l, r); }

// Keeps the low 32 bits: 2147483648 comes back as -2147483648.
int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Signed overflow is undefined in C++, so the sum is taken on unsigned values, where it wraps, and
// converted back. Sub64 and Mul64 do the same.
int64_t Add64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t Sub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
int64_t Mul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
// Quotient and remainder with the most negative value / -1 wrapped.
int64_t Quot64(int64_t a, int64_t b) { return b == -1 ? int64_t(0 - uint64_t(a)) : a / b; }
// The divisor must not be 0 here; the operations send that case to DivideByZero before they
// divide. For -1 the remainder is 0 whatever the dividend, so the division that could trap is
// skipped.
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
int32_t Quot32(int32_t a, int32_t b) { return b == -1 ? int32_t(0 - uint32_t(a)) : a / b; }
int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

void SetDouble(VMResult* out, double d)
{
    out->type = VM_TYPE_DOUBLE;
    out->d = d;
}
void SetInt(VMResult* out, int32_t i)
{
    out->type = VM_TYPE_INT;
    out->i = i;
}
void SetLong(VMResult* out, int64_t l)
{
    out->type = VM_TYPE_LONG;
    out->l = l;
}

// The shared numeric pairs of sub and mul: f on doubles, g on 64 bits.
template <class F, class G>
VMOutcome Numeric(const VMOperand& l, const VMOperand& r, VMResult* out, F f, G g)
{
    // A double on either side makes the result a double, two ints give an int, and a long with an
    // int or a long gives a long. Two ints are computed in 64 bits and then cut: 2000000000 +
    // 2000000000 gives 4000000000, which wraps to -294967296. For other pairs the result is left
    // unset.
    switch (Pair(l, r)) {
    case 0x00: SetDouble(out, f(l.d, r.d)); return VMOutcome::Done;
    case 0x02: SetDouble(out, f(l.d, double(r.i))); return VMOutcome::Done;
    case 0x03: SetDouble(out, f(l.d, double(r.l))); return VMOutcome::Done;
    case 0x20: SetDouble(out, f(double(l.i), r.d)); return VMOutcome::Done;
    case 0x30: SetDouble(out, f(double(l.l), r.d)); return VMOutcome::Done;
    case 0x22: SetInt(out, Wrap32(g(int64_t(l.i), int64_t(r.i)))); return VMOutcome::Done;
    case 0x23: SetLong(out, g(int64_t(l.i), r.l)); return VMOutcome::Done;
    case 0x32: SetLong(out, g(l.l, int64_t(r.i))); return VMOutcome::Done;
    case 0x33: SetLong(out, g(l.l, r.l)); return VMOutcome::Done;
    default: return VMOutcome::NoOperation;
    }
}

// Gives the parsers and the %s of the error message an empty text in place of a null pointer.
const char* TextOf(const VMOperand& o) { return o.Text() ? o.Text() : ""; }

VMOutcome AddOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    switch (Pair(l, r)) {
    case 0x06: {
        // The parsed number loses its fraction before the addition, but the left operand keeps its
        // own: 1.5 plus the text "2.7" is 3.5.
        double d = 0;
        if (!RValue_ParseNumber(TextOf(r), &d)) Error_Raise("unable to convert string \"%s\" to float", TextOf(r));
        SetDouble(out, l.d + double(VM_Trunc32(d)));
        return VMOutcome::Done;
    }
    case 0x26:
    case 0x36: {
        bool failed = false;
        const int64_t v = RValue_ParseInt64(TextOf(r), true, &failed);
        // The parsed value is wrapped to 32 bits first and the sum is wrapped again, so an int
        // operand yields an int: 5 plus a parsed 4294967297 gives 5 + 1 = 6. A long operand keeps
        // all 64 bits.
        if (Pair(l, r) == 0x26) SetInt(out, Wrap32(int64_t(l.i) + int64_t(Wrap32(v))));
        else SetLong(out, Add64(l.l, v));
        return VMOutcome::Done;
    }
    case 0x66: {
        // A missing string record or a record without text counts as empty, and the appends below
        // are then skipped, so neither null is followed.
        const uint32_t ll = l.s && l.s->text ? l.s->Length() : 0;
        const uint32_t rl = r.s && r.s->text ? r.s->Length() : 0;
        // The sum is widened to 64 bits before the comparison; in 32 bits two large lengths could
        // wrap to a small number and pass. If the raise returns, an empty string is stored so that
        // the outcome Done still has a valid result.
        if (uint64_t(ll) + rl > 0x7FFFFFFFu) {
            Error_Raise("string too long (%llu bytes)", static_cast<unsigned long long>(uint64_t(ll) + rl));
            out->type = VM_TYPE_STRING;
            out->s = RefString_New("", 0);
            return VMOutcome::Done;
        }
        std::string text;
        text.reserve(size_t(ll) + rl);
        if (ll) text.append(l.s->text, ll);
        if (rl) text.append(r.s->text, rl);
        out->type = VM_TYPE_STRING;
        out->s = RefString_New(text.data(), uint32_t(text.size()));
        return VMOutcome::Done;
    }
    default:
        return Numeric(
            l, r, out, [](double x, double y) { return x + y; }, Add64);
    }
}

VMOutcome SubOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    // There is no case for strings, so any pair with a string ends as NoOperation.
    return Numeric(
        l, r, out, [](double x, double y) { return x - y; }, Sub64);
}

VMOutcome MulOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts&, VMActivation*)
{
    const uint8_t pair = Pair(l, r);
    // A double or int on the left repeats the string on the right: 2.9 times "ab" cuts the count
    // to 2 and gives "abab". A string on the left, or a long count, is not taken here and ends in
    // Numeric as NoOperation.
    if (pair == 0x06 || pair == 0x26) {
        const int64_t count = pair == 0x06 ? VM_Trunc32(l.d) : l.i;
        const uint64_t length = r.s && r.s->text ? r.s->Length() : 0;
        out->type = VM_TYPE_STRING;
        // Leaving here for zero and negative counts matters for the next check too, since a
        // negative count cast to uint64_t would become huge and be reported as too long.
        if (count <= 0 || length == 0) {
            out->s = RefString_New("", 0);
            return VMOutcome::Done;
        }
        if (length * uint64_t(count) > 0x7FFFFFFFu) {
            Error_Raise("string too long (%llu bytes)", static_cast<unsigned long long>(length * uint64_t(count)));
            out->s = RefString_New("", 0);
            return VMOutcome::Done;
        }
        std::string text;
        text.reserve(size_t(length * uint64_t(count)));
        for (int64_t k = 0; k < count; ++k) text.append(r.s->text, size_t(length));
        out->s = RefString_New(text.data(), uint32_t(text.size()));
        return VMOutcome::Done;
    }
    return Numeric(
        l, r, out, [](double x, double y) { return x * y; }, Mul64);
}

VMOutcome DivideByZero(const VMBinaryTexts& t, VMActivation* a)
{
    // The text is passed as an argument, not as the format. The result stays unset, so callers
    // must return this outcome at once without storing anything.
    VM_FatalError(a, "%s", t.divideByZero);
    return VMOutcome::Reported;
}

VMOutcome DivOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts& t, VMActivation* a)
{
    // Integer pairs divide as integers and cut toward zero, so 7 / 2 is 3 and -7 / 2 is -3; only
    // they report a zero divisor. With a double on either side the default case does a real
    // division, where 1.0 / 0 gives infinity.
    switch (Pair(l, r)) {
    case 0x22:
        if (r.i == 0) return DivideByZero(t, a);
        SetInt(out, Quot32(l.i, r.i));
        return VMOutcome::Done;
    case 0x23:
    case 0x32:
    case 0x33: {
        // Both sides are widened to 64 bits, so one division serves the three pairs that contain a
        // long.
        const int64_t x = l.type == VM_TYPE_INT ? l.i : l.l, y = r.type == VM_TYPE_INT ? r.i : r.l;
        if (y == 0) return DivideByZero(t, a);
        SetLong(out, Quot64(x, y));
        return VMOutcome::Done;
    }
    default:
        // The integer function is a placeholder to satisfy the template: the four integer pairs
        // were handled above, so Numeric never gets to call it from here.
        return Numeric(
            l, r, out, [](double x, double y) { return x / y; }, [](int64_t, int64_t) { return int64_t(0); });
    }
}

// An integer divisor from a double counts as zero when its magnitude is
// below 1.
bool BelowOne(double d) { return VM_Trunc32(std::fabs(d)) == 0; }

VMOutcome RemOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts& t, VMActivation* a)
{
    // The result is the whole quotient, not what is left over: both sides are cut to integers and
    // divided, so 7.5 with 2.0 gives 7 / 2 = 3.0. Pairs with a double answer with a double, apart
    // from double with long, which answers with a long.
    switch (Pair(l, r)) {
    case 0x00:
        // The divisor is cut to an integer below, so 0.5 or -0.5 would turn into 0 and must be
        // caught before the division, not only an exact 0.
        if (BelowOne(r.d)) return DivideByZero(t, a);
        SetDouble(out, double(Quot64(VM_Trunc64(l.d), VM_Trunc64(r.d))));
        return VMOutcome::Done;
    case 0x02:
        if (r.i == 0) return DivideByZero(t, a);
        SetDouble(out, double(Quot64(VM_Trunc64(l.d), r.i)));
        return VMOutcome::Done;
    case 0x03:
        if (r.l == 0) return DivideByZero(t, a);
        SetLong(out, Quot64(VM_Trunc64(l.d), r.l));
        return VMOutcome::Done;
    case 0x20:
        if (BelowOne(r.d)) return DivideByZero(t, a);
        // This pair divides in 32 bits, as the left side is an int: 7 with 2.9 becomes 7 / 2 = 3,
        // stored as 3.0.
        SetDouble(out, double(Quot32(l.i, VM_Trunc32(r.d))));
        return VMOutcome::Done;
    case 0x30:
        if (BelowOne(r.d)) return DivideByZero(t, a);
        SetDouble(out, double(Quot64(l.l, VM_Trunc64(r.d))));
        return VMOutcome::Done;
    case 0x22:
    case 0x23:
    case 0x32:
    case 0x33:
        // For integers the whole quotient is what DivOp computes. The texts passed on are still
        // this instruction's own, so a zero divisor is reported under its name.
        return DivOp(l, r, out, t, a);
    default:
        return VMOutcome::NoOperation;
    }
}

inline bool TinyDivisor(double d) { return VM_TinyDivisor(d); }
inline double Fmod(double x, double y) { return VM_Fmod(x, y); }

VMOutcome ModOp(const VMOperand& l, const VMOperand& r, VMResult* out, const VMBinaryTexts& t, VMActivation* a)
{
    switch (Pair(l, r)) {
    case 0x00:
    case 0x20:
    case 0x30: {
        // A double divisor is tested by VM_TinyDivisor rather than compared with 0, unlike the
        // integer divisors below, which need the exact test only.
        if (TinyDivisor(r.d)) return DivideByZero(t, a);
        const double x = l.type == VM_TYPE_DOUBLE ? l.d : l.type == VM_TYPE_INT ? double(l.i) : double(l.l);
        SetDouble(out, Fmod(x, r.d));
        return VMOutcome::Done;
    }
    case 0x02:
        if (r.i == 0) return DivideByZero(t, a);
        SetDouble(out, Fmod(l.d, double(r.i)));
        return VMOutcome::Done;
    case 0x03:
        if (r.l == 0) return DivideByZero(t, a);
        SetDouble(out, Fmod(l.d, double(r.l)));
        return VMOutcome::Done;
    case 0x22:
        if (r.i == 0) return DivideByZero(t, a);
        // The remainder takes the sign of the left operand, as C++ defines it: -7 with 3 gives -1,
        // and 7 with -3 gives 1.
        SetInt(out, Rem32(l.i, r.i));
        return VMOutcome::Done;
    case 0x23:
    case 0x32:
    case 0x33: {
        const int64_t x = l.type == VM_TYPE_INT ? l.i : l.l, y = r.type == VM_TYPE_INT ? r.i : r.l;
        if (y == 0) return DivideByZero(t, a);
        SetLong(out, Rem64(x, y));
        return VMOutcome::Done;
    }
    default:
        return VMOutcome::NoOperation;
    }
}

// Ties an opcode to its operation and its texts for VM_TypedBinary. The opcode must match the one
// the handler passes to RealPair, since both routes have to agree on the result slot.
const VMBinaryOp kAdd = {VM_OP_ADD, false, AddOp, &kAddTexts};
const VMBinaryOp kSub = {VM_OP_SUB, true, SubOp, &kSubTexts};
const VMBinaryOp kMul = {VM_OP_MUL, false, MulOp, &kMulTexts};
const VMBinaryOp kDiv = {VM_OP_DIV, true, DivOp, &kDivTexts};
const VMBinaryOp kRem = {VM_OP_REM, true, RemOp, &kRemTexts};
const VMBinaryOp kMod = {VM_OP_MOD, true, ModOp, &kModTexts};

// --- Object forms.

struct ObjectTexts {
    // CheckSet throws the two unset texts as reference errors; Converted raises the two conversion
    // texts as ordinary errors.
    const char* unsetLeft;
    const char* unsetRight;
    const char* convertLeft;
    const char* convertRight;
};

// Reads both operands (right on top); returns the address past both.
// False when a reference error was thrown (it unwinds when a handler is
// there; when it returns, the entry stops).
uint8_t* ReadBoth(uint32_t word, uint8_t* top, VMHeldValue* left, VMHeldValue* right)
{
    // The word's first type describes the top of the stack, hence the right operand. The address
    // this read returns is where the left one starts, so the two reads cannot change places.
    uint8_t* below = VMStack_ReadTyped(top, VM_FirstType(word), &right->v);
    return VMStack_ReadTyped(below, VM_SecondType(word), &left->v);
}

bool CheckSet(const VMHeldValue& left, const VMHeldValue& right, const ObjectTexts& t, VMActivation* a)
{
    // The left side is looked at first, so when both are unset only its text is thrown.
    const char* message = VMValue_IsUnset(left.v) ? t.unsetLeft : VMValue_IsUnset(right.v) ? t.unsetRight : nullptr;
    if (!message) return true;
    JS_ThrowReferenceError(message);
    VM_StopEntry(a);
    return false;
}

// A conversion's code: 0 goes on; 1 reports the side's text; either stops
// the entry (nothing was pushed).
bool Converted(int code, const char* text, VMActivation* a)
{
    if (code == 0) return true;
    if (code == 1) Error_Raise("%s", text);
    VM_StopEntry(a);
    return false;
}


// Serves the object forms other than plain add. The left side is converted completely before the
// right, and each early exit returns the address past both operands, which leaves them consumed
// with no result pushed.
uint8_t* ObjectNumeric(uint32_t word, uint8_t* top, VMActivation* a, const ObjectTexts& t,
                       double (*f)(double, double))
{
    VMHeldValue left, right;
    uint8_t* end = ReadBoth(word, top, &left, &right);
    if (!CheckSet(left, right, t, a)) return end;
    VMTempValue x, y;
    if (!Converted(JS_ToNumber(&x.v, &left.v), t.convertLeft, a)) return end;
    if (!Converted(JS_ToNumber(&y.v, &right.v), t.convertRight, a)) return end;
    RValue r = RValue_Undefined();
    r.val = f(x.v.AsReal(), y.v.AsReal());
    r.kind = VALUE_REAL;
    return VMStack_PushWhole(end, r);
}

uint8_t* ObjectAdd(uint32_t word, uint8_t* top, VMActivation* a)
{
    static const ObjectTexts texts = {"could not find variable before '+' operator",
                                      "could not find variable after '+' operator",
                                      "Could not convert left-hand-side of add operator to a number",
                                      "Could not convert right-hand-side of add operator to a number"};
    VMHeldValue left, right;
    uint8_t* end = ReadBoth(word, top, &left, &right);
    if (!CheckSet(left, right, texts, a)) return end;
    VMTempValue pl, pr;
    // Both sides are reduced to primitives before the kind of addition is chosen. A string on
    // either side then means joining, so 1 and "2" give "12", while 1 and 2 give 3.
    if (!Converted(F_JS_ToPrimitive(&pl.v, &left.v, 0),
                   "Could not convert left-hand-side of add operator to a primitive", a))
        return end;
    if (!Converted(F_JS_ToPrimitive(&pr.v, &right.v, 0),
                   "Could not convert right-hand-side of add operator to a primitive", a))
        return end;
    if (pl.v.Kind() == VALUE_STRING || pr.v.Kind() == VALUE_STRING) {
        VMTempValue sl, sr;
        JS_ToString(&sl.v, &pl.v);
        JS_ToString(&sr.v, &pr.v);
        const uint32_t ll = RValue_StringLength(&sl.v), rl = RValue_StringLength(&sr.v);
        RValue r = RValue_Undefined();
        if (uint64_t(ll) + rl > 0x7FFFFFFFu) {
            Error_Raise("string too long (%llu bytes)", static_cast<unsigned long long>(uint64_t(ll) + rl));
            RValue_SetString(&r, "");
        } else {
            std::string text;
            if (ll) text.append(RValue_StringText(&sl.v), ll);
            if (rl) text.append(RValue_StringText(&sr.v), rl);
            RValue_SetStringLength(&r, text.data(), uint32_t(text.size()));
        }
        return VMStack_PushWhole(end, r);
    }
    VMTempValue x, y;
    // The numbers are made from the primitives already obtained, so an object operand does not go
    // through its primitive conversion a second time.
    if (!Converted(JS_ToNumber(&x.v, &pl.v), texts.convertLeft, a)) return end;
    if (!Converted(JS_ToNumber(&y.v, &pr.v), texts.convertRight, a)) return end;
    RValue r = RValue_Undefined();
    r.val = x.v.AsReal() + y.v.AsReal();
    r.kind = VALUE_REAL;
    return VMStack_PushWhole(end, r);
}

double Plus(double x, double y) { return x + y; }
double Minus(double x, double y) { return x - y; }
double Times(double x, double y) { return x * y; }
double Over(double x, double y) { return x / y; }
double Remainder(double x, double y)
{
    // A zero divisor gives NaN here instead of the error that ModOp reports. An infinite divisor
    // returns the left side unchanged, so 5 with infinity is 5, and a left zero is returned as it
    // is, keeping its sign.
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return NAN;
    if (std::isinf(y) || x == 0) return x;
    return std::fmod(x, y);
}

// The typed form's numeric pairs with a double result (a double on either
// side, the other a double or an int), computed without the general fetch:
// the same result in the same slot. Null when the pair is not one of them.
template <class F>
uint8_t* RealPair(uint8_t opcode, uint32_t word, uint8_t* top, F f)
{
    double x, y;
    bool leftDouble, rightDouble;
    int32_t leftBytes, rightBytes;
    // The right operand is on top, so it is read first and its size locates the left one. Every
    // null return comes before anything is written, which lets the caller go on to the general
    // routine with the stack intact.
    if (!VMOperand_FastNumber(top, VM_FirstType(word), &y, &rightDouble, &rightBytes)) return nullptr;
    if (!VMOperand_FastNumber(top + rightBytes, VM_SecondType(word), &x, &leftDouble, &leftBytes)) return nullptr;
    if (!leftDouble && !rightDouble) return nullptr;  // two ints: integer arithmetic
    const int32_t slot = VM_BinaryResultSlot(opcode, VM_SecondType(word), VM_FirstType(word));
    if (slot < 0) return nullptr;
    // The result ends where the left operand ended. With 8 bytes on each side, an 8-byte slot
    // starts at top + 8 and a 16-byte slot at top. It can overlap the operands, which is no
    // problem because x and y are already copies.
    uint8_t* result = top + rightBytes + leftBytes - VM_SlotBytes(slot);
    const double d = f(x, y);
    if (slot == VM_TYPE_VARIABLE) {
        // The real value VMResult_Store makes, written field by field so
        // that the next handler's reads of its fields need not wait.
        const uint32_t flags = 0, kind = VALUE_REAL;
        std::memcpy(result, &d, 8);
        std::memcpy(result + 8, &flags, 4);
        std::memcpy(result + 12, &kind, 4);
        return result;
    }
    VMResult value;
    value.type = VM_TYPE_DOUBLE;
    value.d = d;
    VMResult_Store(result, slot, value);
    return result;
}

}  // namespace

uint8_t* VM_DoAdd(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    // Form 1 is the addition that may join strings; form 2 converts both sides to numbers even
    // when one is a string. Other values are the typed form.
    const int32_t form = VM_FormField(word);
    if (form == 1) return ObjectAdd(word, top, a);
    if (form == 2) {
        static const ObjectTexts texts = {"could not find variable before '+'", "could not find variable after '+'",
                                          "Could not convert left-hand-side of add operator to a number # 2",
                                          "Could not convert right-hand-side of add operator to a number # 2"};
        return ObjectNumeric(word, top, a, texts, Plus);
    }
    if (uint8_t* done = RealPair(VM_OP_ADD, word, top, Plus)) return done;
    return VM_TypedBinary(kAdd, word, top, a);
}

uint8_t* VM_DoSub(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts texts = {"could not find variable before '-'", "could not find variable after '-'",
                                      "Could not convert left-hand-side of subtraction operator to a number",
                                      "Could not convert right-hand-side of subtraction operator to a number"};
    if (VM_FormField(word) == 1) return ObjectNumeric(word, top, a, texts, Minus);
    if (uint8_t* done = RealPair(VM_OP_SUB, word, top, Minus)) return done;
    return VM_TypedBinary(kSub, word, top, a);
}

uint8_t* VM_DoMul(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts texts = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                      "Could not convert left-hand-side of '*' operator to a number",
                                      "Could not convert right-hand-side of '*' operator to a number"};
    if (VM_FormField(word) == 1) return ObjectNumeric(word, top, a, texts, Times);
    if (uint8_t* done = RealPair(VM_OP_MUL, word, top, Times)) return done;
    return VM_TypedBinary(kMul, word, top, a);
}

uint8_t* VM_DoDiv(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts texts = {"could not find lhs variable on div", "could not find lhs variable on div",
                                      "Could not convert left-hand-side of '/' operator to a number",
                                      "Could not convert right-hand-side of '/' operator to a number"};
    if (VM_FormField(word) == 1) return ObjectNumeric(word, top, a, texts, Over);
    // Skipping DivOp changes nothing for a zero divisor, because pairs with a double divide as
    // reals there too.
    if (uint8_t* done = RealPair(VM_OP_DIV, word, top, Over)) return done;
    return VM_TypedBinary(kDiv, word, top, a);
}

uint8_t* VM_DoRem(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    // RealPair is not tried because a pair with a double needs the cut to integers and the divisor
    // check in RemOp. The form field is not looked at either.
    return VM_TypedBinary(kRem, word, top, a);
}

uint8_t* VM_DoMod(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    static const ObjectTexts texts = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                      "Could not convert left-hand-side of '%' operator to a number",
                                      "Could not convert right-hand-side of '%' operator to a number"};
    if (VM_FormField(word) == 1) return ObjectNumeric(word, top, a, texts, Remainder);
    // Pairs of doubles come here as well, since ModOp has to check the divisor before it computes
    // anything.
    return VM_TypedBinary(kMod, word, top, a);
}
