// Value operators and the three-way comparison: the operator table as rows
// of (operator, left, right) cases, the comparison's order of kinds, and a
// randomized check that comparisons of comparable values are antisymmetric.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Error.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// A value described by kind and content; strings are made on demand.
struct V {
    // The kind picks which payload member counts: d for reals and bools, i for int32, int64, ref,
    // pointer and struct, s for strings. Undefined and unset use none, so U and UNSET below set
    // the kind alone.
    uint32_t kind;
    double d = 0;
    int64_t i = 0;
    const char* s = nullptr;  // a string with a null record when null
};
V R(double d) { return {VALUE_REAL, d}; }
V B(double d) { return {VALUE_BOOL, d}; }
V I32(int32_t i) { return {VALUE_INT32, 0, i}; }
V I64(int64_t i) { return {VALUE_INT64, 0, i}; }
V S(const char* s) { return {VALUE_STRING, 0, 0, s}; }
V Ref(int32_t id) { return {VALUE_REF, 0, id}; }
V Ptr(intptr_t p) { return {VALUE_PTR, 0, p}; }
V Struct(intptr_t p) { return {VALUE_OBJECT, 0, p}; }
const V U{VALUE_UNDEFINED};
const V UNSET{VALUE_UNSET};

// Owns one value for the length of a test step.
struct Val {
    // A default Val starts as undefined, so the destructor has a valid value to release even if
    // the test never stores anything in it.
    RValue v = RValue_Undefined();
    Val() = default;
    explicit Val(const V& d)
    {
        v.flags = 0;
        v.kind = d.kind;
        // The payload is zeroed before the switch, so kinds that reach the default branch, such as
        // undefined and unset, carry 0 instead of leftover bits.
        v.v64 = 0;
        switch (d.kind) {
        case VALUE_REAL:
        case VALUE_BOOL: v.val = d.d; break;
        case VALUE_INT32: v.v32 = int32_t(d.i); break;
        case VALUE_INT64:
        case VALUE_PTR:
        case VALUE_OBJECT: v.v64 = d.i; break;
        // The id goes through uint32_t before it is combined with the tag bits. Without that a
        // negative id would sign-extend to 64 bits and overwrite the upper half.
        case VALUE_REF: v.v64 = int64_t(kInstanceRefBits | uint32_t(d.i)); break;
        case VALUE_STRING:
            // A null s gives a string kind with no record at all, which the tables keep apart from
            // the empty string "".
            if (d.s) RValue_InitString(&v, d.s);
            else v.str = nullptr;
            break;
        default: break;
        }
    }
    // Copying is disabled because two Vals holding the same string record would each release it in
    // their destructors, one time too many for the reference that was taken.
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    ~Val() { RValue_ReleaseRefs(&v); }
};

// Builds the text shown in failure traces. Pointers, structs, undefined and unset fall to the
// default and print their kind number without a payload.
std::string Describe(const V& d)
{
    switch (d.kind) {
    case VALUE_REAL: return "real " + std::to_string(d.d);
    case VALUE_BOOL: return "bool " + std::to_string(d.d);
    case VALUE_INT32: return "int32 " + std::to_string(d.i);
    case VALUE_INT64: return "int64 " + std::to_string(d.i);
    case VALUE_STRING: return d.s ? "string \"" + std::string(d.s) + "\"" : "string (no record)";
    case VALUE_REF: return "ref " + std::to_string(d.i);
    default: return "kind " + std::to_string(d.kind);
    }
}

::testing::AssertionResult Holds(const RValue& v, const V& want)
{
    // The kind is compared first, because a payload means nothing under another kind: int32 3 does
    // not satisfy a wanted real 3.
    if (v.Kind() != want.kind) {
        return ::testing::AssertionFailure() << "kind " << v.Kind() << ", want " << Describe(want);
    }
    bool same = true;
    switch (want.kind) {
    case VALUE_REAL:
    // NaN never equals itself, so a wanted NaN is matched with isnan. Other numbers must match
    // exactly; no epsilon is applied to operator results.
    case VALUE_BOOL: same = std::isnan(want.d) ? std::isnan(v.val) : v.val == want.d; break;
    case VALUE_INT32: same = v.v32 == int32_t(want.i); break;
    case VALUE_INT64: same = v.v64 == want.i; break;
    case VALUE_STRING: {
        const char* text = RValue_StringText(&v);
        // A wanted null text is met by a value without a string record, not by "". This is what
        // separates the row where two null strings add up to a null string from the row where two
        // empty strings give an empty one.
        same = want.s ? (text && std::strcmp(text, want.s) == 0) : text == nullptr;
        break;
    }
    // For the remaining kinds, among them undefined, pointer and ref, the matching kind is enough.
    // A row expecting Ptr(0) therefore proves the kind stayed a pointer, not that its address did.
    default: break;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "payload " << v.val << " / " << v.v64 << " / "
                                         << (v.Kind() == VALUE_STRING && RValue_StringText(&v) ? RValue_StringText(&v) : "")
                                         << ", want " << Describe(want);
}

// Shared between the error hook, which appends, and the fixture, which empties it in SetUp and
// whenever TakeError reads it. An error a test does not take stays here and turns up in its next
// TakeError.
std::vector<std::string> g_errors;

// Stands in for suppressed errors that still tell the test what was said:
// the report returns, and the operator carries on.
void RecordError(const char* message, const char*, const char*, int, const std::vector<std::string>&)
{
    g_errors.push_back(message);
}

// A type of its own lets EXPECT_THROW tell a script error leaving an operator from some other
// runtime_error.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void ThrowError(const char* message, const char*, const char*, int, const std::vector<std::string>&)
{
    // Nothing is added to g_errors on this path, so tests using this hook check the exception and
    // the operands, not TakeError.
    throw ScriptError(message);
}

// Hooks and Math_Epsilon are global state. SetUp puts both into a known condition and TearDown
// resets them, so a test may install ThrowError or change the epsilon without affecting the tests
// that follow.
class Operators : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_errors.clear();
        Error_SetScriptHooks(nullptr, RecordError);
        Math_Epsilon = 0.00001;
    }
    void TearDown() override
    {
        Error_SetScriptHooks(nullptr, nullptr);
        Math_Epsilon = 0.00001;
    }
    // The single error raised since the last call ("" for none).
    std::string TakeError()
    {
        // Several errors are joined with " | ", so a second, unexpected report makes the
        // comparison with a single message fail instead of being lost. Reading also clears the
        // list, which lets each check start from nothing.
        std::string joined;
        for (const std::string& e : g_errors) joined += (joined.empty() ? "" : " | ") + e;
        g_errors.clear();
        return joined;
    }
};

// ---------------------------------------------------------------------------
// The operator table.

struct OpCase {
    // result is the left operand after the compound form and also r after the plain form. When
    // error is set, result is what remains once the report has returned: mostly the untouched left
    // operand, but NaN for a real modulo 0.
    RValueOp op;
    V a;
    V b;
    V result;
    const char* error = "";
};

const char* kTypeError = "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)";

// Builds the expected message from the operator, both operand texts and both kind numbers. For
// real 7 divided by a null pointer it gives: invalid type for /= lhs=7 (type=0), rhs=null
// (type=3).
std::string TypeError(const char* op, const char* lhs, int lkind, const char* rhs, int rkind)
{
    char text[256];
    std::snprintf(text, sizeof text, kTypeError, op, lhs, lkind, rhs, rkind);
    return text;
}

// Increment and decrement take no right operand, so b is ignored for them; their table rows fill
// the place with U.
void RunCompound(RValueOp op, RValue* a, const RValue* b)
{
    switch (op) {
    case RVALUE_OP_ADD: RValue_AddAssign(a, b); break;
    case RVALUE_OP_SUB: RValue_SubAssign(a, b); break;
    case RVALUE_OP_MUL: RValue_MulAssign(a, b); break;
    case RVALUE_OP_DIV: RValue_DivAssign(a, b); break;
    case RVALUE_OP_MOD: RValue_ModAssign(a, b); break;
    case RVALUE_OP_INC: RValue_Increment(a); break;
    case RVALUE_OP_DEC: RValue_Decrement(a); break;
    default: break;
    }
}

// Four operators have a plain function of their own. Modulo reaches the default branch and goes
// through RValue_ApplyBinary, so a row with MOD tests that entry point too.
void RunPlain(RValueOp op, RValue* r, const RValue* a, const RValue* b)
{
    switch (op) {
    case RVALUE_OP_ADD: RValue_Add(r, a, b); break;
    case RVALUE_OP_SUB: RValue_Sub(r, a, b); break;
    case RVALUE_OP_MUL: RValue_Mul(r, a, b); break;
    case RVALUE_OP_DIV: RValue_Div(r, a, b); break;
    default: RValue_ApplyBinary(op, r, a, b); break;
    }
}

TEST_F(Operators, TableOfKindsAndOperators)
{
    // These strings are named locals because the rows below keep only their c_str() pointers,
    // which must stay valid until the loop at the end of the test has finished.
    const std::string addRefused = "unable to add a number to string";
    const std::string div0 = "divide by zero", mod0 = "unable to mod by 0";
    const std::string plusUndef = TypeError("+=", "undefined", 5, "1", 0);
    const std::string minusUndef = TypeError("-=", "undefined", 5, "1", 0);
    const std::string plusPtr = TypeError("+=", "null", 3, "1", 0);
    const std::string timesText = TypeError("*=", "ab", 1, "3", 0);
    const std::string timesUndef = TypeError("*=", "undefined", 5, "2", 0);
    const std::string divPtr = TypeError("/=", "7", 0, "null", 3);
    const std::string divPtr64 = TypeError("/=", "7", 10, "null", 3);
    const std::string divUndef = TypeError("/=", "undefined", 5, "2", 0);
    const std::string modPtr = TypeError("%=", "7", 0, "null", 3);
    const std::string modPtr32 = TypeError("%=", "7", 7, "null", 3);
    const std::string modPtr64 = TypeError("%=", "7", 10, "null", 3);
    const std::string modUndef = TypeError("%=", "undefined", 5, "2", 0);
    // An increment has no right operand, yet its message still names one. Both RValue_Increment
    // and the general path must report it as undefined, type 5.
    const std::string incUndef = TypeError("++", "undefined", 5, "undefined", 5);
    const std::string decUndef = TypeError("--", "undefined", 5, "undefined", 5);
    const std::string i32Undef = "I32 argument is undefined";

    const RValueOp ADD = RVALUE_OP_ADD, SUB = RVALUE_OP_SUB, MUL = RVALUE_OP_MUL, DIV = RVALUE_OP_DIV,
                   MOD = RVALUE_OP_MOD, INC = RVALUE_OP_INC, DEC = RVALUE_OP_DEC;
    // Integer results wrap within their width: 65536 * 65536 is 2^32, whose low 32 bits are 0, and
    // the largest int64 times 2 leaves -2. Mixed operands can change the kind of the left one:
    // int32 1 plus real 0.5 is real 1.5, and int32 7 divided by int64 2 is int64 3, truncated. A
    // repeat count is truncated as well, so 2.9 times "ab" gives "abab", while a zero or negative
    // count gives an empty string.
    const OpCase cases[] = {
        // +=
        {ADD, R(1), R(2), R(3)},
        {ADD, R(1), S("2"), R(3)},
        {ADD, B(1), R(1), B(2)},
        {ADD, S("a"), S("b"), S("ab")},
        {ADD, S(""), S(""), S("")},
        {ADD, S("a"), S(nullptr), S("a")},
        {ADD, S(nullptr), S(nullptr), S(nullptr)},
        {ADD, S("2"), R(1), S("2"), addRefused.c_str()},
        {ADD, S("2"), U, S("2"), addRefused.c_str()},
        {ADD, I32(kI32Max), I32(1), I32(kI32Min)},
        {ADD, I32(1), R(0.5), R(1.5)},
        {ADD, I32(1), I64(2), I64(3)},
        {ADD, I32(1), S("2"), I32(3)},
        {ADD, I32(1), B(1), I32(2)},
        {ADD, I32(1), U, I32(1), i32Undef.c_str()},
        {ADD, I64(1), R(0.5), R(1.5)},
        {ADD, I64(kI64Max), I32(1), I64(kI64Min)},
        {ADD, U, R(1), U, plusUndef.c_str()},
        {ADD, Ptr(0), R(1), Ptr(0), plusPtr.c_str()},
        // -=
        {SUB, R(5), S("2"), R(3)},
        {SUB, B(1), R(1), B(0)},
        {SUB, S("5"), R(2), R(3)},
        {SUB, S("5"), S("2"), R(3)},
        {SUB, I32(kI32Min), I32(1), I32(kI32Max)},
        {SUB, I32(1), R(0.5), R(0.5)},
        {SUB, I32(1), I64(3), I64(-2)},
        {SUB, I64(1), R(0.5), R(0.5)},
        {SUB, I64(kI64Min), I32(1), I64(kI64Max)},
        {SUB, U, R(1), U, minusUndef.c_str()},
        // *=: a number times a string repeats it; not the other way round
        {MUL, R(3), S("ab"), S("ababab")},
        {MUL, I32(2), S("ab"), S("abab")},
        {MUL, I64(2), S("x"), S("xx")},
        {MUL, B(1), S("ab"), S("ab")},
        {MUL, R(0), S("ab"), S("")},
        {MUL, R(-3), S("ab"), S("")},
        {MUL, R(2.9), S("ab"), S("abab")},
        {MUL, R(1e10), S("ab"), S("")},  // out of the int32 range: a negative count
        {MUL, R(3), S(nullptr), S("")},
        {MUL, S("ab"), R(3), S("ab"), timesText.c_str()},
        {MUL, B(1), R(3), B(3)},
        {MUL, R(2), S("x3"), S("x3x3")},
        {MUL, I32(65536), I32(65536), I32(0)},
        {MUL, I32(3), I64(2), I64(6)},
        {MUL, I32(3), R(0.5), R(1.5)},
        {MUL, I64(kI64Max), I32(2), I64(-2)},
        {MUL, I64(3), I64(2), I64(6)},
        {MUL, I64(3), R(0.5), R(1.5)},
        {MUL, U, R(2), U, timesUndef.c_str()},
        // /=
        {DIV, R(7), R(0), R(kInf)},
        {DIV, R(0), R(0), R(kNaN)},
        {DIV, R(7), Ptr(0), R(7), divPtr.c_str()},
        {DIV, B(1), R(2), B(0.5)},
        {DIV, S("7"), R(2), R(3.5)},
        {DIV, I32(7), I32(0), I32(7), div0.c_str()},
        {DIV, I32(-7), I32(2), I32(-3)},
        {DIV, I32(kI32Min), I32(-1), I32(kI32Min)},
        {DIV, I32(7), I64(0), I32(7), div0.c_str()},
        {DIV, I32(7), I64(2), I64(3)},
        {DIV, I32(7), R(2), R(3.5)},
        {DIV, I64(7), Ptr(0), I64(7), divPtr64.c_str()},
        {DIV, I64(7), I32(0), I64(7), div0.c_str()},
        {DIV, I64(7), I64(2), I64(3)},
        {DIV, I64(kI64Min), I64(-1), I64(kI64Min)},
        {DIV, I64(7), R(2), R(3.5)},
        {DIV, U, R(2), U, divUndef.c_str()},
        // %=
        {MOD, R(7.5), R(2), R(1.5)},
        {MOD, R(-7), R(2), R(-1)},
        {MOD, R(7), R(0), R(kNaN), mod0.c_str()},
        {MOD, R(7), R(kNaN), R(kNaN), mod0.c_str()},
        {MOD, R(7), Ptr(0), R(7), modPtr.c_str()},
        {MOD, S("7"), R(4), R(3)},
        {MOD, I32(-7), I32(2), I32(-1)},
        {MOD, I32(7), I32(0), I32(7), mod0.c_str()},
        {MOD, I32(kI32Min), I32(-1), I32(0)},
        {MOD, I32(7), Ptr(0), I32(7), modPtr32.c_str()},
        {MOD, I32(7), I64(4), I64(3)},
        {MOD, I32(7), R(2.5), R(2)},
        {MOD, I32(7), R(0), R(kNaN), mod0.c_str()},
        {MOD, I64(7), I32(4), I64(3)},
        {MOD, I64(7), I64(0), I64(7), mod0.c_str()},
        {MOD, I64(7), Ptr(0), I64(7), modPtr64.c_str()},
        {MOD, I64(7), R(2.5), R(2)},
        {MOD, U, R(2), U, modUndef.c_str()},
        // ++ and --: a bool becomes a real under ++ only
        {INC, R(1), U, R(2)},
        {INC, B(1), U, R(2)},
        {INC, S("5"), U, R(6)},
        {INC, I32(kI32Max), U, I32(kI32Min)},
        {INC, I64(kI64Max), U, I64(kI64Min)},
        {INC, U, U, U, incUndef.c_str()},
        {DEC, R(1), U, R(0)},
        {DEC, B(1), U, B(0)},
        {DEC, S("5"), U, R(4)},
        {DEC, I32(kI32Min), U, I32(kI32Max)},
        {DEC, I64(kI64Min), U, I64(kI64Max)},
        {DEC, U, U, U, decUndef.c_str()},
    };

    for (size_t n = 0; n < std::size(cases); ++n) {
        // Each row runs through up to three entry points with fresh operands, because the compound
        // forms overwrite the left one and would otherwise feed a changed value to the next form.
        const OpCase& c = cases[n];
        SCOPED_TRACE(::testing::Message() << "case " << n << ": " << Describe(c.a) << " op " << int(c.op) << " "
                                          << Describe(c.b));
        {
            // Compound form, in place (through the fast path when it applies).
            Val a(c.a), b(c.b);
            RunCompound(c.op, &a.v, &b.v);
            EXPECT_TRUE(Holds(a.v, c.result));
            // Errors are taken after each form, so a report missing from one form cannot be
            // covered by a report from another. The comparison is by content, since TakeError
            // returns a std::string.
            EXPECT_EQ(TakeError(), c.error);
        }
        {
            // The general path alone gives the same answer.
            Val a(c.a), b(c.b);
            RValue_ApplyOperator(c.op, &a.v, &b.v);
            EXPECT_TRUE(Holds(a.v, c.result));
            EXPECT_EQ(TakeError(), c.error);
        }
        // Increment and decrement work in place and have no plain form in RunPlain; its default
        // branch would hand them to RValue_ApplyBinary.
        if (c.op != RVALUE_OP_INC && c.op != RVALUE_OP_DEC) {
            // Plain form: r = a op b into a result holding a string; a stays.
            Val a(c.a), b(c.b), r(S("old"));
            RunPlain(c.op, &r.v, &a.v, &b.v);
            // When the error hook returns, r still receives the outcome. For "2" + 1 the addition
            // is refused, and r must end as "2", the left operand, with the earlier "old"
            // replaced.
            EXPECT_TRUE(Holds(r.v, c.result));
            EXPECT_TRUE(Holds(a.v, c.a));
            EXPECT_EQ(TakeError(), c.error);
        }
    }
}

TEST_F(Operators, ConstantOperandForms)
{
    // One result value serves the whole test, so successive calls also replace a string by a
    // number and a number by a string.
    Val r;
    {
        // The constant on the left starts the result, so it repeats a text.
        Val text(S("ab"));
        RValue_IntMul(&r.v, 3, &text.v);
        EXPECT_TRUE(Holds(r.v, S("ababab")));
        RValue_RealMul(&r.v, 2.0, &text.v);
        EXPECT_TRUE(Holds(r.v, S("abab")));
        // With the text on the left the same multiplication is refused. The expected message gives
        // the 3 type 0, the number for a real, so the integer constant reaches the operator as a
        // real.
        RValue_MulInt(&r.v, &text.v, 3);
        EXPECT_EQ(TakeError(), TypeError("*=", "ab", 1, "3", 0));
        RValue_IntAdd(&r.v, 1, &text.v);  // a right-hand text is read as a number
        EXPECT_EQ(TakeError(), "unable to convert string \"ab\" to number");
        EXPECT_TRUE(Holds(r.v, R(1)));
    }
    {
        // AddInt keeps integer kinds; the other constants are number values.
        Val i32(I32(kI32Max)), i64(I64(5)), s(S("7"));
        // The integer kind survives here, so the largest int32 plus 1 wraps to the smallest
        // instead of becoming real 2147483648.
        RValue_AddInt(&r.v, &i32.v, 1);
        EXPECT_TRUE(Holds(r.v, I32(kI32Min)));
        RValue_AddInt(&r.v, &i64.v, 1);
        EXPECT_TRUE(Holds(r.v, I64(6)));
        RValue_AddReal(&r.v, &i32.v, 0.5);
        EXPECT_TRUE(Holds(r.v, R(2147483647.5)));
        // Unlike RValue_AddInt, this turns the int64 into a real: 5 - 2 gives real 3, and the
        // product below gives real 10. Routing these calls through the integer path would change
        // the kind scripts see.
        RValue_SubInt(&r.v, &i64.v, 2);
        EXPECT_TRUE(Holds(r.v, R(3)));
        RValue_MulInt(&r.v, &i64.v, 2);
        EXPECT_TRUE(Holds(r.v, R(10)));
        RValue_DivReal(&r.v, &s.v, 2.0);
        EXPECT_TRUE(Holds(r.v, R(3.5)));
        // The text "7" is read as a number, because only addition with a string on the left
        // refuses a number here: 10 - 7 gives real 3.
        RValue_IntSub(&r.v, 10, &s.v);
        EXPECT_TRUE(Holds(r.v, R(3)));
        RValue_AddInt(&r.v, &s.v, 1);
        EXPECT_EQ(TakeError(), "unable to add a number to string");
        EXPECT_TRUE(Holds(r.v, S("7")));

        Val x(I32(4));
        RValue_AddAssignInt(&x.v, -5);
        EXPECT_TRUE(Holds(x.v, I32(-1)));
    }
    {
        Val a(B(1));
        // The result takes the value from before the step with its kind, bool 1, while the operand
        // itself becomes real 2.
        RValue_PostIncrement(&r.v, &a.v);
        EXPECT_TRUE(Holds(r.v, B(1)));
        EXPECT_TRUE(Holds(a.v, R(2)));
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(Operators, ResultMayBeAnOperand)
{
    Val x(S("ab")), y(S("<"));
    // Both operands and the target are one value. The old text has to be read completely before
    // its record is released, or the second half of "abab" would come from freed memory.
    RValue_AddAssign(&x.v, &x.v);
    EXPECT_TRUE(Holds(x.v, S("abab")));
    // Here the target is the right operand, so starting the result by copying y into x would
    // destroy the text still to be appended.
    RValue_Add(&x.v, &y.v, &x.v);  // x = y + x
    EXPECT_TRUE(Holds(x.v, S("<abab")));
    RValue_Add(&x.v, &x.v, &y.v);  // x = x + y
    EXPECT_TRUE(Holds(x.v, S("<abab<")));
    // The result and the operand are the same value again. The text cannot be read as a number,
    // which is reported, and y must end up holding its earlier text.
    RValue_PostIncrement(&y.v, &y.v);
    EXPECT_EQ(TakeError(), "unable to convert string \"<\" to number");
    EXPECT_TRUE(Holds(y.v, S("<")));

    // A long concatenation goes through the heap rather than the stack.
    std::string longText(1000, 'q');
    Val big(S(longText.c_str()));
    RValue_AddAssign(&big.v, &big.v);
    EXPECT_EQ(RValue_StringLength(&big.v), 2000u);
}

TEST_F(Operators, RepetitionRefusesResultsTooLongToHold)
{
    // The product of count and length is checked before anything is made;
    // the left operand stays as it was.
    Val text(S("ab")), count(I32(kI32Max));
    // 2147483647 copies of 2 bytes make 4294967294. In signed 32-bit arithmetic that product would
    // wrap to -2 and pass a limit check, so the exact figure in the message shows that the
    // multiplication is done in a wider type.
    RValue_MulAssign(&count.v, &text.v);
    EXPECT_EQ(TakeError(), "string too long (4294967294 bytes)");
    EXPECT_TRUE(Holds(count.v, I32(kI32Max)));

    // Half the limit plus one, times the two bytes of "ab", lands just above the limit: with a
    // limit of 10 it would be 6 * 2 = 12. The message depends on the constant, so the test asks
    // just for some error.
    Val atLimit(R(double(kStringResultMaxBytes / 2 + 1)));
    RValue_MulAssign(&atLimit.v, &text.v);
    EXPECT_NE(TakeError(), "");
}

TEST_F(Operators, ErrorThatUnwindsLeavesOperandsAndResultAlone)
{
    // Replaces the recording hook for this test, so a report leaves the operator by exception and
    // no code after the report runs.
    Error_SetScriptHooks(nullptr, ThrowError);
    Val a(U), one(R(1)), text(S("keep")), r(S("result"));
    // With a returning hook r would receive the left operand. Here it must still hold "result",
    // which requires that nothing is written to r before the error is raised.
    EXPECT_THROW(RValue_Add(&r.v, &a.v, &one.v), ScriptError);
    EXPECT_TRUE(Holds(r.v, S("result")));
    EXPECT_THROW(RValue_Add(&r.v, &text.v, &one.v), ScriptError);
    EXPECT_TRUE(Holds(r.v, S("result")));
    EXPECT_TRUE(Holds(text.v, S("keep")));
    Val i(I32(7)), zero(I32(0));
    EXPECT_THROW(RValue_DivAssign(&i.v, &zero.v), ScriptError);
    EXPECT_TRUE(Holds(i.v, I32(7)));
    // The old value of a may not be stored in r before the increment has succeeded, otherwise r
    // would already be undefined when the exception passes.
    EXPECT_THROW(RValue_PostIncrement(&r.v, &a.v), ScriptError);
    EXPECT_TRUE(Holds(r.v, S("result")));
}

TEST_F(Operators, UnsetOperandReportsItsTextFirst)
{
    Val unset(UNSET), one(R(1));
    // Two reports are expected, in this order. Making the operand's text for the message raises
    // the first and yields an empty text, which then appears as lhs in the type error.
    RValue_AddAssign(&unset.v, &one.v);
    EXPECT_EQ(TakeError(), "STRING argument is unset | " + TypeError("+=", "", 16777215, "1", 0));
}

// ---------------------------------------------------------------------------
// Comparison.

struct CompareCase {
    V a;
    V b;
    // Passed to RValue_Compare as its last argument. It tells an ordering test from an equality
    // test, and some errors depend on it: bool 1 against "yes" gives 1 both ways but is reported
    // only when ordered.
    bool ordered;
    int32_t result;
    const char* error = "";
};

TEST_F(Operators, CompareFollowsTheOrderOfKinds)
{
    const char* unsetError = "Cannot compare unset variables";
    // Besides -1, 0 and 1 a row may expect -2, meaning the two values cannot be compared. With an
    // epsilon of 0.00001, 1 and 1.000005 differ by 0.000005 and count as equal, while 1 and
    // 1.00002 do not. Two equal infinities must give 0 although their difference is NaN. In single
    // precision 16777217 rounds to 16777216, so the real equals the int32.
    const CompareCase cases[] = {
        // unset against the number kinds, arrays and structs is reported
        {UNSET, R(1), false, 0, unsetError},
        {I64(1), UNSET, true, 0, unsetError},
        {UNSET, UNSET, false, 0, unsetError},
        {UNSET, S("a"), true, 1},
        {S("a"), UNSET, true, 1},
        {UNSET, U, true, 1},
        // reals and bools: epsilon, NaN
        {R(0.1 + 0.2), R(0.3), true, 0},
        {R(1), R(1.00002), true, -1},
        {R(1.00002), R(1), true, 1},
        {R(1), R(1.000005), true, 0},
        {R(kNaN), R(kNaN), false, 1},
        {R(kNaN), R(1), false, 1},
        {R(kInf), R(kInf), false, 0},
        {R(-kInf), R(kInf), false, -1},
        {B(2), R(2), false, 0},
        {B(1), B(0), true, 1},
        // real against int32 or ref: in single precision
        {R(16777217), I32(16777216), false, 0},
        {I32(16777216), R(16777217), false, 0},
        {R(1), I32(2), true, -1},
        {R(1e39), I32(5), true, 1},
        {Ref(5), R(5), false, 0},
        // real against int64: double
        {R(1), I64(2), true, -1},
        {I64(2), R(1), true, 1},
        {R(kNaN), I64(1), false, 1},
        {I64(1), R(kNaN), false, 1},
        // bool against integers: the bool truncated
        {B(1.7), I32(1), false, 0},
        {I32(2), B(1), true, 1},
        {B(1), I64(0), true, 1},
        {B(0), Ref(3), true, -1},
        // integers
        {I32(3), I32(4), true, -1},
        {I32(kI32Max), I32(-1), true, 1},
        {I32(-1), I64(-1), false, 0},
        {I64(kI64Max), I64(-1), true, 1},
        {Ref(7), I64(6), true, 1},
        {Ref(7), Ref(9), true, -1},
        {Ref(9), Ref(7), true, 1},
        {I32(7), Ref(7), false, 1},
        {Ref(7), I32(7), false, 1},
        // strings
        {S("a"), S("b"), true, -1},
        {S("b"), S("a"), true, 1},
        {S("a"), S("a"), true, 0},
        {S(nullptr), S(""), true, 0},
        {S(nullptr), S(nullptr), true, 0},
        {S(nullptr), S("x"), true, 1},
        {S("x"), S(nullptr), true, 1},
        // a number kind against a string: the text read as that kind
        {S("10"), R(10), true, 0},
        {R(10), S("10"), true, 0},
        {R(10), S("9.5"), true, 1},
        {S("abc"), R(0), false, 1},
        {R(0), S("abc"), true, 1, "unable to convert string \"abc\" to float"},
        {S(nullptr), R(0), true, 1, "unable to convert string \"\" to float"},
        {R(kInf), S("inf"), true, 0},
        {I32(5), S("0b101"), true, 0},
        {I64(7), S("8"), true, -1},
        {S("8"), I64(7), true, 1},
        {Ref(3), S("2"), true, 1},
        {S("x"), I32(1), true, 1, "unable to convert string \"x\" to int64"},
        {B(1), S("TRUE"), true, 0},
        {B(0), S("true"), true, -1},
        {S("0.5"), B(0), true, 0},
        {B(1), S("yes"), false, 1},
        {B(1), S("yes"), true, 1, "unable to convert string \"yes\" to bool"},
        // undefined: incomparable with numbers and structs
        {U, U, true, 0},
        {U, R(0), true, -2},
        {R(0), U, false, -2},
        {U, Struct(0), true, -2},
        {I32(0), U, true, -2},
        // pointers and structs by address: a lower address is "greater"
        {Ptr(16), Ptr(16), true, 0},
        {Ptr(16), Ptr(32), true, 1},
        {Ptr(32), Ptr(16), true, -1},
        {Struct(16), Struct(32), true, 1},
        // everything else
        {R(1), Ptr(16), true, -1},
        {Ptr(16), R(1), true, 1},
        {S("a"), U, true, 1},
        {U, S("a"), true, 1},
        {Struct(16), R(1), true, 1},
        {R(1), Struct(16), true, -1},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const CompareCase& c = cases[n];
        SCOPED_TRACE(::testing::Message() << "case " << n << ": " << Describe(c.a) << " vs " << Describe(c.b));
        Val a(c.a), b(c.b);
        // A row with an error still has a result, because the recording hook returns: real 0
        // against "abc" reports the failed conversion and then answers 1.
        EXPECT_EQ(RValue_Compare(&a.v, &b.v, Math_Epsilon, c.ordered), c.result);
        EXPECT_EQ(TakeError(), c.error);
    }
}

TEST_F(Operators, CompareArraysByIdentity)
{
    Val a, b, same, none(U), one(R(1));
    RValue_InitArray(&a.v);
    RValue_InitArray(&b.v);
    // The copy shares the array record of a, so identity holds and the comparison gives 0. b is
    // just as empty but has its own record and gives 1: contents play no part.
    RValue_CopyInit(&same.v, &a.v);
    Val nullArray;
    // V has no way to describe an array, so this one is set by hand. An array without a record is
    // not even equal to itself, yet it compares as equal to undefined.
    nullArray.v.kind = VALUE_ARRAY;
    nullArray.v.arr = nullptr;

    EXPECT_EQ(RValue_Compare(&a.v, &same.v, Math_Epsilon, true), 0);
    EXPECT_EQ(RValue_Compare(&a.v, &b.v, Math_Epsilon, true), 1);
    EXPECT_EQ(RValue_Compare(&nullArray.v, &nullArray.v, Math_Epsilon, true), 1);
    EXPECT_EQ(RValue_Compare(&nullArray.v, &none.v, Math_Epsilon, true), 0);
    EXPECT_EQ(RValue_Compare(&none.v, &a.v, Math_Epsilon, true), 1);
    EXPECT_EQ(TakeError(), "");

    // Against a number: reported only when ordered.
    EXPECT_FALSE(RValue_Equal(&a.v, &one.v));
    EXPECT_EQ(TakeError(), "");
    // The test still answers after the report: the array is not less than 1, and below 1 is
    // greater than the array.
    EXPECT_FALSE(RValue_Less(&a.v, &one.v));
    EXPECT_EQ(TakeError(), "Illegal array use");
    EXPECT_TRUE(RValue_Greater(&one.v, &a.v));
    EXPECT_EQ(TakeError(), "Illegal array use");
}

TEST_F(Operators, EpsilonIsReadByEveryComparison)
{
    Val a(R(1)), b(R(1.05)), i(I32(1));
    EXPECT_TRUE(RValue_Less(&a.v, &b.v));
    // The values stay as they are and only the global changes. Their difference of 0.05 is above
    // 0.00001 but within 0.1, so 1.05 now equals 1, also through the integer-constant form and
    // against an int32.
    Math_Epsilon = 0.1;
    EXPECT_TRUE(RValue_Equal(&a.v, &b.v));
    EXPECT_TRUE(RValue_EqualInt(&b.v, 1));
    EXPECT_TRUE(RValue_GreaterEqual(&i.v, &b.v));
    Math_Epsilon = 0;
    Val nan(R(kNaN));
    EXPECT_TRUE(RValue_Equal(&nan.v, &nan.v));  // a NaN difference counts as 2 * epsilon
}

TEST_F(Operators, IncomparableMakesEveryOrderedTestFalse)
{
    Val u(U);
    for (const V& other : {R(0), B(1), I32(0), I64(0), Ref(1), Struct(0)}) {
        SCOPED_TRACE(Describe(other));
        Val x(other);
        // Both orders are tried because the kind of the left operand may select a different branch
        // of the comparison.
        for (auto [l, r] : {std::pair{&u.v, &x.v}, std::pair{&x.v, &u.v}}) {
            // The three-way result for such a pair is -2, which is negative. A relational test
            // that merely checked for a result below 0 would wrongly answer true here.
            EXPECT_FALSE(RValue_Less(l, r));
            EXPECT_FALSE(RValue_LessEqual(l, r));
            EXPECT_FALSE(RValue_Greater(l, r));
            EXPECT_FALSE(RValue_GreaterEqual(l, r));
            EXPECT_FALSE(RValue_Equal(l, r));
            EXPECT_TRUE(RValue_NotEqual(l, r));
        }
    }
    // The forms taking an integer constant need the same treatment of -2, so they are checked
    // separately from the general ones.
    EXPECT_FALSE(RValue_LessInt(&u.v, 0));
    EXPECT_FALSE(RValue_LessEqualInt(&u.v, 0));
    EXPECT_FALSE(RValue_GreaterInt(&u.v, 0));
    EXPECT_FALSE(RValue_GreaterEqualInt(&u.v, 0));
    EXPECT_FALSE(RValue_EqualInt(&u.v, 0));
    EXPECT_TRUE(RValue_NotEqualInt(&u.v, 0));
    EXPECT_FALSE(RValue_EqualInt64(&u.v, 0));
    // Undefined operands are silently incomparable, even in ordered tests, whereas an unset
    // operand against a number is reported.
    EXPECT_EQ(TakeError(), "");
}

// Random values of the kinds that compare with one another both ways: every
// pair must give opposite answers in the two orders, equal values agree,
// and the relational tests agree with the three-way result.
TEST_F(Operators, RandomComparisonsAreAntisymmetric)
{
    // The seed is fixed and values are drawn with the remainder operator, not with library
    // distributions, so a failing round repeats on another run.
    std::mt19937_64 random(20240611);
    auto number = [&]() -> V {
        // Small integers and near neighbours, so that the epsilon and the
        // single-precision rule are crossed often.
        double base = double(int(random() % 41) - 20);
        // About a third of the draws are shifted by up to two steps of 0.000004. One step stays
        // within the epsilon, while -0.000008 against 0.000008 is 0.000016 apart and falls outside
        // it.
        double jitter = (random() % 3 == 0) ? double(int(random() % 5) - 2) * 4e-6 : 0;
        switch (random() % 7) {
        case 0: return B(double(random() % 3));
        case 1: return I32(int32_t(base));
        case 2: return I64(int64_t(base));
        case 3: return Ref(int32_t(random() % 20));
        case 4: return I64(int64_t(random()));
        case 5: return R(double(int64_t(random())) / 1024.0);
        default: return R(base + jitter);
        }
    };
    static const char* const kTexts[] = {"", "a", "ab", "b", "abc", "B", "zz"};
    // Each of these texts can be read as a number, so no conversion error arises; the check after
    // the loop relies on that.
    static const char* const kNumberTexts[] = {"0", "1", "-3", "12", "0b11", "2", "19"};

    for (int round = 0; round < 4000; ++round) {
        V x, y;
        // Values are drawn only from groups whose answers reverse with the order. NaN, undefined
        // and strings without a record are left out, because the table above expects the same
        // answer from both orders for such pairs.
        switch (random() % 4) {
        case 0: x = number(); y = number(); break;
        case 1: x = number(); y = S(kNumberTexts[random() % 7]); break;
        case 2: x = S(kTexts[random() % 7]); y = S(kTexts[random() % 7]); break;
        default: x = Ptr(intptr_t(8 * (random() % 4 + 1))); y = Ptr(intptr_t(8 * (random() % 4 + 1))); break;
        }
        // An int32 against a ref is not ordered (1 both ways): left out.
        uint32_t kinds = (1u << x.kind) | (1u << y.kind);
        // The mask holds the set of both kinds, so one test catches the pair in either order. The
        // shifts need kind numbers below 32, which rules out adding unset to the draws.
        if (kinds == ((1u << VALUE_INT32) | (1u << VALUE_REF))) continue;
        // The groups put the number on the left and the text on the right; swapping half of the
        // pairs also exercises the text on the left.
        if (random() % 2) std::swap(x, y);
        SCOPED_TRACE(Describe(x) + " vs " + Describe(y));
        Val a(x), b(y);
        int32_t ab = RValue_Compare(&a.v, &b.v, Math_Epsilon, true);
        int32_t ba = RValue_Compare(&b.v, &a.v, Math_Epsilon, true);
        // This excludes -2, and the checks below depend on it: with -2 the relational tests would
        // no longer follow the sign of the result.
        ASSERT_TRUE(ab == -1 || ab == 0 || ab == 1);
        ASSERT_EQ(ab, -ba);
        ASSERT_EQ(RValue_Less(&a.v, &b.v), ab < 0);
        ASSERT_EQ(RValue_GreaterEqual(&a.v, &b.v), ab >= 0);
        ASSERT_EQ(RValue_Equal(&a.v, &b.v), ab == 0);
        ASSERT_EQ(RValue_Compare(&a.v, &a.v, Math_Epsilon, true), 0);
    }
    // Errors pile up over all rounds, so one check here covers the whole loop.
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
