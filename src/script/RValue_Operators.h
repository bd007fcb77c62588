// Value operators and comparison: the arithmetic that compiled game code
// does on values, and the one three-way comparison that it, the sorting and
// searching builtins and the data structures share.
//
// API (every value by pointer; "r" is a live value whose old content is
// released, and it may be the same value as an operand):
//
//   compound, in place           plain, r = a op b
//   RValue_AddAssign (a, b)      RValue_Add (r, a, b)
//   RValue_SubAssign (a, b)      RValue_Sub (r, a, b)
//   RValue_MulAssign (a, b)      RValue_Mul (r, a, b)
//   RValue_DivAssign (a, b)      RValue_Div (r, a, b)
//   RValue_ModAssign (a, b)
//   RValue_Increment (a)         RValue_PostIncrement (r, a): r = a++
//   RValue_Decrement (a)
//   RValue_AddAssignInt (a, i)   RValue_AddInt (r, a, i)
//   constant right operand:      RValue_AddReal, RValue_SubInt, RValue_MulInt,
//                                RValue_MulReal, RValue_DivReal (r, a, c)
//   constant left operand:       RValue_IntAdd, RValue_IntSub, RValue_IntMul,
//                                RValue_RealMul (r, c, a)
//   RValue_RepeatString (a, text, n), RValue_ReportBinaryOpError (op, a, b)
//   RValue_ApplyOperator (op, a, b), RValue_ApplyBinary (op, r, a, b): the
//       general path behind all of these (r = a % b is the MOD form)
//
//   RValue_Compare (a, b, epsilon, ordered) -> 0 equal, -1 less, 1 greater,
//       -2 incomparable (every ordered test below is then false)
//   RValue_Equal, RValue_NotEqual, RValue_Less, RValue_LessEqual,
//   RValue_Greater, RValue_GreaterEqual (a, b), their int32 forms
//   RValue_EqualInt, RValue_NotEqualInt, RValue_LessInt, RValue_LessEqualInt,
//   RValue_GreaterInt, RValue_GreaterEqualInt (a, i), RValue_EqualInt64 (a, i)
//   and Math_Epsilon, the tolerance they all read.
//
// Which kinds combine, and how, is one table keyed by (operator, left kind,
// right kind) in RValue_Operators.cpp. The routines here only add the
// real-real fast path in front of it: a kind test and one floating-point
// instruction, no call.
//
// Errors go through Error_Raise. When errors are suppressed it returns, and
// the left operand is left as the rules say: unchanged after a type error, a
// refused string addition or an integer division by zero.
#pragma once
#include <cmath>
#include <cstdint>

#include "script/RValue.h"

// The comparison tolerance of script values: 0.00001 at start-up, changed
// only by math_set_epsilon. Main thread only.
extern double Math_Epsilon;

enum RValueOp : uint8_t {
    RVALUE_OP_ADD,
    RVALUE_OP_SUB,
    RVALUE_OP_MUL,
    RVALUE_OP_DIV,
    RVALUE_OP_MOD,
    RVALUE_OP_INC,
    RVALUE_OP_DEC,
    RVALUE_OP_COMPARE,
    RVALUE_OP_COUNT,
};

// The general path: a op= b by the operator table (not for COMPARE). For
// INC and DEC, b is ignored.
void RValue_ApplyOperator(RValueOp op, RValue* a, const RValue* b);
// r = a op b: a counted copy of a, the compound rule, then r released and
// replaced (so r may be a or b).
void RValue_ApplyBinary(RValueOp op, RValue* r, const RValue* a, const RValue* b);

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with the texts of
// both operands; op is the compound operator's text ("+=", "++" ...).
void RValue_ReportBinaryOpError(const char* op, const RValue* a, const RValue* b);

// The longest text that concatenation and repetition make: far beyond any
// text a game shows or saves, and well inside the 31-bit length of a string
// record. A longer result is refused with "string too long (%llu bytes)"
// before anything is allocated, and the left operand is left unchanged.
constexpr uint64_t kStringResultMaxBytes = uint64_t(1) << 30;

// a := the text of the string value `text` repeated n times (n <= 0 or a
// missing text: the empty string); a's old content is released.
void RValue_RepeatString(RValue* a, const RValue* text, int32_t n);

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool ordered);

namespace rvalue_detail {
// The difference a - b of two numbers compared within epsilon, the one
// rule of compiled code and the interpreter: a NaN difference counts as
// equal when both are infinite (inf - inf), else as 2 * epsilon apart (a
// NaN on either side is greater and unequal, NaN against NaN included).
inline double RealDifference(double a, double b, double epsilon)
{
    const double t = a - b;
    if (t == t) [[likely]]
        return t;
    return (std::isinf(a) && std::isinf(b)) ? 0.0 : 2.0 * epsilon;
}

// The real-real rule of RValue_Compare (RealDifference's sign).
inline int32_t CompareReals(double a, double b, double epsilon)
{
    const double t = RealDifference(a, b, epsilon);
    if (std::fabs(t) <= epsilon) return 0;
    return t < 0 ? -1 : 1;
}

inline bool BothReal(const RValue* a, const RValue* b) { return (a->kind | b->kind) == VALUE_REAL; }

inline void SetRealResult(RValue* r, double d, uint32_t flags)
{
    RValue_ReleaseRefs(r);
    r->val = d;
    r->flags = flags;
    r->kind = VALUE_REAL;
}

constexpr RValue MakeReal(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

constexpr RValue MakeInt32(int32_t i)
{
    RValue v;
    v.v64 = uint32_t(i);  // the int32 in the low half, the high half clear
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

constexpr RValue MakeInt64(int64_t i)
{
    RValue v;
    v.v64 = i;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}
}  // namespace rvalue_detail

// Compound assignments.
inline void RValue_AddAssign(RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) a->val += b->val;
    else RValue_ApplyOperator(RVALUE_OP_ADD, a, b);
}
inline void RValue_SubAssign(RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) a->val -= b->val;
    else RValue_ApplyOperator(RVALUE_OP_SUB, a, b);
}
inline void RValue_MulAssign(RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) a->val *= b->val;
    else RValue_ApplyOperator(RVALUE_OP_MUL, a, b);
}
inline void RValue_DivAssign(RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) a->val /= b->val;
    else RValue_ApplyOperator(RVALUE_OP_DIV, a, b);
}
inline void RValue_ModAssign(RValue* a, const RValue* b)
{
    // A zero or NaN divisor takes the general path, which reports it.
    if (rvalue_detail::BothReal(a, b) && b->val != 0 && b->val == b->val) a->val = std::fmod(a->val, b->val);
    else RValue_ApplyOperator(RVALUE_OP_MOD, a, b);
}
inline void RValue_Increment(RValue* a)
{
    if (a->kind == VALUE_REAL) a->val += 1.0;
    else RValue_ApplyOperator(RVALUE_OP_INC, a, a);
}
inline void RValue_Decrement(RValue* a)
{
    if (a->kind == VALUE_REAL) a->val -= 1.0;
    else RValue_ApplyOperator(RVALUE_OP_DEC, a, a);
}
// a += i keeps an int32 or int64 a in its kind.
inline void RValue_AddAssignInt(RValue* a, int32_t i)
{
    if (a->kind == VALUE_REAL) {
        a->val += double(i);
    } else {
        RValue b = rvalue_detail::MakeInt32(i);
        RValue_ApplyOperator(RVALUE_OP_ADD, a, &b);
    }
}

// Plain operators.
inline void RValue_Add(RValue* r, const RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) rvalue_detail::SetRealResult(r, a->val + b->val, a->flags);
    else RValue_ApplyBinary(RVALUE_OP_ADD, r, a, b);
}
inline void RValue_Sub(RValue* r, const RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) rvalue_detail::SetRealResult(r, a->val - b->val, a->flags);
    else RValue_ApplyBinary(RVALUE_OP_SUB, r, a, b);
}
inline void RValue_Mul(RValue* r, const RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) rvalue_detail::SetRealResult(r, a->val * b->val, a->flags);
    else RValue_ApplyBinary(RVALUE_OP_MUL, r, a, b);
}
inline void RValue_Div(RValue* r, const RValue* a, const RValue* b)
{
    if (rvalue_detail::BothReal(a, b)) rvalue_detail::SetRealResult(r, a->val / b->val, a->flags);
    else RValue_ApplyBinary(RVALUE_OP_DIV, r, a, b);
}
// r = a++: r gets the old value, then a is incremented.
void RValue_PostIncrement(RValue* r, RValue* a);

inline void RValue_AddInt(RValue* r, const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeInt32(i);
    if (a->kind == VALUE_REAL) rvalue_detail::SetRealResult(r, a->val + double(i), a->flags);
    else RValue_ApplyBinary(RVALUE_OP_ADD, r, a, &b);
}

// A constant right operand is made a number value and the general rule
// applies (so an int32 or int64 a becomes a real).
inline void RValue_AddReal(RValue* r, const RValue* a, double x)
{
    RValue b = rvalue_detail::MakeReal(x);
    RValue_Add(r, a, &b);
}
inline void RValue_SubInt(RValue* r, const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    RValue_Sub(r, a, &b);
}
inline void RValue_MulInt(RValue* r, const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    RValue_Mul(r, a, &b);
}
inline void RValue_MulReal(RValue* r, const RValue* a, double x)
{
    RValue b = rvalue_detail::MakeReal(x);
    RValue_Mul(r, a, &b);
}
inline void RValue_DivReal(RValue* r, const RValue* a, double x)
{
    RValue b = rvalue_detail::MakeReal(x);
    RValue_Div(r, a, &b);
}

// A constant left operand: r starts as the number (a real) and the compound
// rule applies with a on the right, so 3 * "ab" repeats the text.
inline void RValue_IntAdd(RValue* r, int32_t i, const RValue* a)
{
    RValue c = rvalue_detail::MakeReal(double(i));
    RValue_Add(r, &c, a);
}
inline void RValue_IntSub(RValue* r, int32_t i, const RValue* a)
{
    RValue c = rvalue_detail::MakeReal(double(i));
    RValue_Sub(r, &c, a);
}
inline void RValue_IntMul(RValue* r, int32_t i, const RValue* a)
{
    RValue c = rvalue_detail::MakeReal(double(i));
    RValue_Mul(r, &c, a);
}
inline void RValue_RealMul(RValue* r, double x, const RValue* a)
{
    RValue c = rvalue_detail::MakeReal(x);
    RValue_Mul(r, &c, a);
}

// Comparisons with the math epsilon. Equality tests are unordered (arrays
// and unparsable texts raise nothing, incomparable counts as not equal);
// ordered tests are false when the values are incomparable (-2).
inline int32_t RValue_CompareWithEpsilon(const RValue* a, const RValue* b, bool ordered)
{
    if (rvalue_detail::BothReal(a, b)) return rvalue_detail::CompareReals(a->val, b->val, Math_Epsilon);
    return RValue_Compare(a, b, Math_Epsilon, ordered);
}
inline bool RValue_Equal(const RValue* a, const RValue* b) { return RValue_CompareWithEpsilon(a, b, false) == 0; }
inline bool RValue_NotEqual(const RValue* a, const RValue* b) { return RValue_CompareWithEpsilon(a, b, false) != 0; }
inline bool RValue_Less(const RValue* a, const RValue* b)
{
    int32_t c = RValue_CompareWithEpsilon(a, b, true);
    return c < 0 && c != -2;
}
inline bool RValue_LessEqual(const RValue* a, const RValue* b)
{
    int32_t c = RValue_CompareWithEpsilon(a, b, true);
    return c <= 0 && c != -2;
}
inline bool RValue_Greater(const RValue* a, const RValue* b) { return RValue_CompareWithEpsilon(a, b, true) > 0; }
inline bool RValue_GreaterEqual(const RValue* a, const RValue* b) { return RValue_CompareWithEpsilon(a, b, true) >= 0; }

// The int32 forms compare with a number value made from i.
inline bool RValue_EqualInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_Equal(a, &b);
}
inline bool RValue_NotEqualInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_NotEqual(a, &b);
}
inline bool RValue_LessInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_Less(a, &b);
}
inline bool RValue_LessEqualInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_LessEqual(a, &b);
}
inline bool RValue_GreaterInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_Greater(a, &b);
}
inline bool RValue_GreaterEqualInt(const RValue* a, int32_t i)
{
    RValue b = rvalue_detail::MakeReal(double(i));
    return RValue_GreaterEqual(a, &b);
}
inline bool RValue_EqualInt64(const RValue* a, int64_t i)
{
    RValue b = rvalue_detail::MakeInt64(i);
    return RValue_Compare(a, &b, Math_Epsilon, false) == 0;
}
