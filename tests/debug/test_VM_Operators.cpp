// The operator instructions (arithmetic, comparison, bitwise, unary and
// conversion): tables of operands run through each handler on a hand-built
// stack, checking the slot left (its
// size, kind and value), the messages raised and the fatal texts; the
// typed results of variables are checked against the compiled path's
// operators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../script/Value_TestSupport.h"
#include "VM_OperatorSupport.h"
#include "debug/VM_Arith.h"
#include "debug/VM_Bitwise.h"
#include "debug/VM_Exec.h"
#include "script/RValue_Operators.h"
#include "script/Script_Var.h"
#include "script/Script_Exception.h"
#include "script/VXObjectBase.h"

namespace {

// A NaN equals nothing, itself included, so rows that expect it are compared through SameNumber
// and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One record covers the outcomes of all the tables. The slot says which field holds the expected
// value: num for double, float, int and bool slots, whole for long, text for strings; for a
// variable slot the kind makes the same choice. A default Want expects an empty stack, no fatal
// text and no raised message.
struct Want {
    int32_t slot = -1;  // VM type of the slot left, -1 none
    uint32_t kind = VALUE_UNDEFINED;  // of a whole value
    double num = 0;
    // A double holds whole numbers exactly only up to 2^53, so a payload such as INT64_MAX would
    // be rounded if it travelled through num.
    int64_t whole = 0;  // long and int64 payloads, exactly
    const char* text = nullptr;
    // When set, Verify checks the size of the slot left but does not read its contents.
    const char* fatal = nullptr;
    // Compared with the first captured message only, so later messages in the same row are
    // allowed.
    const char* raised = nullptr;
};

Want WD(double d) { return {VM_TYPE_DOUBLE, 0, d}; }
Want WI(int32_t i) { return {VM_TYPE_INT, 0, double(i)}; }
// The payload goes into whole, past a num of 0; the zero before it is the kind, which counts only
// for variable slots.
Want WL(int64_t i) { return {VM_TYPE_LONG, 0, 0, i}; }
Want WS(const char* s) { return {VM_TYPE_STRING, 0, 0, 0, s}; }
Want WReal(double d) { return {VM_TYPE_VARIABLE, VALUE_REAL, d}; }
Want WInt32(int32_t i) { return {VM_TYPE_VARIABLE, VALUE_INT32, double(i)}; }
Want WInt64(int64_t i) { return {VM_TYPE_VARIABLE, VALUE_INT64, 0, i}; }
Want WText(const char* s) { return {VM_TYPE_VARIABLE, VALUE_STRING, 0, 0, s}; }
// With the default slot of -1 the handler must leave the stack empty. Where a slot is named, the
// row states that an instruction that failed still left something of that size.
Want Fatal(const char* text, int32_t slot = -1)
{
    Want w;
    w.slot = slot;
    w.fatal = text;
    return w;
}
// Wraps another Want, so a row can expect a raised message beside a value, as in 1 + "abc", which
// still gives 1, or beside a fatal text, as in 1 - "abc".
Want Raised(Want w, const char* message)
{
    w.raised = message;
    return w;
}

// One binary instruction. The same opcode goes into the instruction word and picks the handler
// through HandlerOf, so the two cannot disagree in a row.
struct Case {
    const char* name;
    uint8_t opcode;
    int32_t form;
    VMTestOperand left, right;
    Want want;
    uint32_t extra = 0;  // more bits of the word (the unsigned shift)
};

// A unary instruction (or a conversion to `target`) on one operand.
struct UnaryCase {
    const char* name;
    uint8_t opcode;
    int32_t form;
    VMTestOperand operand;
    Want want;
    // Used by the conversion rows; the negation and not rows leave it at 0.
    int32_t target = 0;
};

// Callers use the result without a test for null, so an opcode needs its own case here before a
// table may name it.
VMHandler HandlerOf(uint8_t opcode)
{
    switch (opcode) {
    case VM_OP_ADD: return VM_DoAdd;
    case VM_OP_SUB: return VM_DoSub;
    case VM_OP_MUL: return VM_DoMul;
    case VM_OP_DIV: return VM_DoDiv;
    case VM_OP_REM: return VM_DoRem;
    case VM_OP_MOD: return VM_DoMod;
    case VM_OP_SET: return VM_DoSet;
    case VM_OP_AND: return VM_DoAnd;
    case VM_OP_OR: return VM_DoOr;
    case VM_OP_XOR: return VM_DoXor;
    case VM_OP_SHL: return VM_DoShl;
    case VM_OP_SHR: return VM_DoShr;
    case VM_OP_NEG: return VM_DoNeg;
    case VM_OP_NOT: return VM_DoNot;
    case VM_OP_CONV: return VM_DoConv;
    default: return nullptr;
    }
}

// No tolerance: apart from NaN the values must be equal. Any NaN matches any other whatever its
// sign, and -0 matches 0, which is why Verify looks at the sign bit separately.
bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Runs a table row in three steps: Prepare empties the captured texts, a new VMStackRig executes
// the one instruction, and Verify compares what is left. Nothing on the stack carries over from
// row to row.
class VMArithTest : public ValueFixture {
protected:
    void SetUp() override
    {
        // Unsuppressed: both raised and fatal texts reach the fixture's
        // capture in order, and the handlers go on.
        ValueFixture::SetUp();
        // The text is kept outside the rig, so one left by an earlier test would be taken for this
        // test's.
        VM_FirstFatalText().clear();
    }
    void TearDown() override
    {
        // Put back before the base class tears down, so that whatever a test left in this shared
        // flag does not silence the next one.
        Error_State().suppressed = false;
        ValueFixture::TearDown();
    }

    void Check(const Case& c)
    {
        // The tables run in a loop, so the row's name in the trace is what tells a reader of a
        // failure which row it was.
        SCOPED_TRACE(c.name);
        Prepare();
        VMStackRig rig;
        rig.Binary(HandlerOf(c.opcode), c.opcode, c.form, c.left, c.right, c.extra);
        Verify(rig, c.want);
    }
    void Check(const UnaryCase& c)
    {
        SCOPED_TRACE(c.name);
        Prepare();
        VMStackRig rig;
        rig.Push(c.operand);
        // The word is packed here by hand: opcode from bit 24, conversion target from bit 20,
        // operand type from bit 16, form from bit 8. Target 9 with form 0 thus adds 0x00900000.
        // Types get four bits each, so 15 is the largest that fits.
        const uint32_t word = uint32_t(c.opcode) << 24 | uint32_t(c.target) << 20 | uint32_t(c.operand.type) << 16 |
                              uint32_t(c.form) << 8;
        // The handler returns the new top of the stack, which has to be stored back before the rig
        // can measure or read the result. The third argument is null, as these rows give the
        // handler nothing beyond the word.
        rig.top = HandlerOf(c.opcode)(word, rig.top, nullptr, &rig.activation);
        Verify(rig, c.want);
    }
    // Both stores are shared by all rows of a test. Without this a message from one row would make
    // the next row fail, or pass for the wrong reason.
    void Prepare()
    {
        s_errors.clear();
        VM_FirstFatalText().clear();
    }
    // The checks run from the outside in: stack depth, fatal text, raised messages, then the
    // value. The slot's contents are read only when no fatal text was expected and a slot should
    // be there.
    void Verify(VMStackRig& rig, const Want& w)
    {
        EXPECT_EQ(rig.Depth(), w.slot < 0 ? 0 : VM_SlotBytes(w.slot));
        EXPECT_EQ(VM_FirstFatalText(), w.fatal ? w.fatal : "");
        if (w.raised) {
            EXPECT_FALSE(s_errors.empty());
            // EXPECT_FALSE records a failure but lets the function go on, and front() on an empty
            // vector is undefined, hence the second test.
            if (!s_errors.empty()) {
                EXPECT_EQ(s_errors.front(), w.raised);
            }
        } else if (!w.fatal) {
            // A row with a fatal text is not held to silence, because fatal texts land in the same
            // list. The part after << is evaluated only when the expectation fails, so front() is
            // not called on an empty list.
            EXPECT_TRUE(s_errors.empty()) << s_errors.front();
        }
        if (w.fatal || w.slot < 0) return;
        switch (w.slot) {
        case VM_TYPE_DOUBLE:
            // The sign is looked at only when the expected value is a zero or a NaN with its sign
            // bit set. WD(-0.0) therefore refuses +0, while WD(kNaN), as for 0 / 0, takes a NaN of
            // either sign.
            EXPECT_TRUE(SameNumber(rig.Read<double>(), w.num)) << rig.Read<double>();
            // -0 and 0 differ here (and the sign of a NaN that neg flips).
            if (w.num == 0 || (std::isnan(w.num) && std::signbit(w.num))) {
                EXPECT_EQ(std::signbit(rig.Read<double>()), std::signbit(w.num));
            }
            break;
        case VM_TYPE_FLOAT:
            // The expected double is narrowed first, so double(0.1f) comes back as exactly 0.1f.
            EXPECT_EQ(rig.Read<float>(), float(w.num));
            break;
        case VM_TYPE_INT:
        case VM_TYPE_BOOL:
            // A bool slot is compared as its raw 32 bits, not as true or false: negating a true
            // must leave -1. Every int32 fits a double exactly, so nothing is lost in num.
            EXPECT_EQ(rig.Read<int32_t>(), int32_t(w.num));
            break;
        case VM_TYPE_LONG:
            EXPECT_EQ(rig.Read<int64_t>(), w.whole);
            break;
        case VM_TYPE_STRING: {
            RefString* s = rig.Read<RefString*>();
            // ASSERT rather than EXPECT, since the next lines follow the pointer. It leaves Verify
            // only; the table's loop goes on with the next row.
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s->text, w.text);
            // The slot must hold the only count on its text. A handler that forgot to give up a
            // count of its own would show 2 here. The Dec below then gives up the slot's count.
            EXPECT_EQ(s->refcount, 1);
            s->Dec();
            break;
        }
        case VM_TYPE_VARIABLE: {
            RValue v = rig.Read<RValue>();
            // The exact kind matters, not just the number: an int32 result that came back as a
            // real of the same value is a failure.
            EXPECT_EQ(v.kind, w.kind);
            if (w.kind == VALUE_REAL) {
                EXPECT_TRUE(SameNumber(v.val, w.num)) << v.val;
            } else if (w.kind == VALUE_INT32) {
                EXPECT_EQ(v.v32, int32_t(w.num));
            } else if (w.kind == VALUE_INT64) {
                EXPECT_EQ(v.v64, w.whole);
            } else if (w.kind == VALUE_STRING) {
                EXPECT_STREQ(RValue_StringText(&v), w.text);
            }
            // The value read stands for the slot's own reference, so the test has to give it up
            // once it is done comparing.
            RValue_ReleaseRefs(&v);
            break;
        }
        default:
            break;
        }
    }
};

constexpr uint8_t ADD = VM_OP_ADD, SUB = VM_OP_SUB, MUL = VM_OP_MUL, DIV = VM_OP_DIV, REM = VM_OP_REM,
                  MOD = VM_OP_MOD;

// The result slot follows the wider number: int with long gives long, and a double on either side
// gives double. A text on the right of a number is read as a whole number even beside a double: 1
// + "2.7" adds 2 and gives 3, and 0 + "2147483648" wraps in 32 bits to -2147483648. "12abc" counts
// as 12. "abc" raises a message but adds 0, so the sum still comes out.
TEST_F(VMArithTest, AddTypedPairs)
{
    // A text on the left joins with another text but not with a double, and float and bool slots
    // are refused; those fatal rows leave nothing on the stack. With a variable the result is a
    // variable: int32 + int stays int32, int64 + int stays int64, and true + 3 becomes the real 4.
    const Case cases[] = {
        {"double+double", ADD, 0, OpD(1.5), OpD(2), WD(3.5)},
        {"double+int", ADD, 0, OpD(0.5), OpI(2), WD(2.5)},
        {"int+int wraps", ADD, 0, OpI(2147483647), OpI(1), WI(-2147483647 - 1)},
        {"int+long", ADD, 0, OpI(1), OpL(int64_t(1) << 40), WL((int64_t(1) << 40) + 1)},
        {"long+long wraps", ADD, 0, OpL(INT64_MAX), OpL(1), WL(INT64_MIN)},
        {"long+double", ADD, 0, OpL(3), OpD(0.25), WD(3.25)},
        {"double+text 2.7 adds 2", ADD, 0, OpD(1), OpS("2.7"), WD(3)},
        {"double+text -2.7 adds -2", ADD, 0, OpD(1), OpS("-2.7"), WD(-1)},
        {"double+text 2^31 wraps", ADD, 0, OpD(0), OpS("2147483648"), WD(-2147483648.0)},
        {"double+text abc", ADD, 0, OpD(1), OpS("abc"), Raised(WD(1), "unable to convert string \"abc\" to float")},
        {"int+text 0b101", ADD, 0, OpI(1), OpS("0b101"), WI(6)},
        {"long+text 12abc", ADD, 0, OpL(1), OpS("12abc"), WL(13)},
        {"int+text abc", ADD, 0, OpI(1), OpS("abc"), Raised(WI(1), "unable to convert string \"abc\" to int64")},
        {"text+text", ADD, 0, OpS("ab"), OpS("cd"), WS("abcd")},
        {"missing text joins as empty", ADD, 0, OpS(nullptr), OpS("cd"), WS("cd")},
        {"text+double", ADD, 0, OpS("1"), OpD(1), Fatal("DoAdd :: Execution Error")},
        {"float pair", ADD, 0, OpF(1), OpD(1), Fatal("DoAdd :: Execution Error")},
        {"bool pair", ADD, 0, OpB(1), OpI(1), Fatal("DoAdd :: Execution Error")},
        {"var int32 + int", ADD, 0, OpV(ValInt32(2)), OpI(3), WInt32(5)},
        {"var int64 + int", ADD, 0, OpV(ValInt64(2)), OpI(3), WInt64(5)},
        {"var bool + int", ADD, 0, OpV(ValBool(true)), OpI(3), WReal(4)},
        {"var texts", ADD, 0, OpV(ValString("x")), OpV(ValString("y")), WText("xy")},
        {"var real + text", ADD, 0, OpV(ValReal(1)), OpS("2"), WReal(3)},
        {"var array right", ADD, 0, OpD(1), OpV(ValKind(VALUE_ARRAY)), Fatal("DoAdd :1: illegal array use", 5)},
        {"var ptr left", ADD, 0, OpV(ValKind(VALUE_PTR)), OpD(1), Fatal("DoAdd :2: illegal pointer use", 5)},
        {"var float", ADD, 0, OpV(ValReal(1)), OpF(1), Fatal("DoAdd :: Execution Error")},
    };
    // A failed row does not end the loop, so one run reports all the rows that differ.
    for (const Case& c : cases) Check(c);
}

// In the numbered texts :1: stands for the right operand and :2: for the left, the reverse of
// reading order. Multiply has no numbers: an array on its right says "illegal array use", the same
// array on its left "Variable is malformed".
TEST_F(VMArithTest, VariableErrorsNameTheirSide)
{
    // The side's text comes first; the Execution Error follows it.
    struct Side {
        uint8_t opcode;
        bool right;
        RValue value;
        const char* text;
    };
    const Side sides[] = {
        {ADD, true, ValKind(VALUE_ARRAY), "DoAdd :1: illegal array use"},
        {ADD, false, ValKind(VALUE_PTR), "DoAdd :2: illegal pointer use"},
        {SUB, true, ValKind(VALUE_UNDEFINED), "DoSub :1: undefined value"},
        {DIV, false, ValKind(VALUE_UNSET), "DoDiv :2: Malformed variable"},
        {REM, true, ValKind(VALUE_OBJECT), "DoRem :1: Malformed variable"},
        {MOD, false, ValKind(0x01000000u), "DoMod :2: Malformed variable"},
        {MUL, true, ValKind(VALUE_ARRAY), "illegal array use"},
        {MUL, false, ValKind(VALUE_ARRAY), "Variable is malformed"},
    };
    for (const Side& s : sides) {
        // The other operand is a plain 1, so only the side under test can cause the text, which
        // also serves as the row's name. A slot the size of a variable must stay on the stack
        // after the failure.
        const Case c = {s.text, s.opcode, 0, s.right ? OpD(1) : OpV(s.value), s.right ? OpV(s.value) : OpD(1),
                        Fatal(s.text, VM_TYPE_VARIABLE)};
        Check(c);
    }
}

// Subtraction reads a text as a double, unlike addition: 15.5 - "10" is 5.5, and 1 - "0.5" leaves
// a double slot although the left is an int. Unreadable text is fatal here as well as raised.
// Multiplying a number by a text repeats it with the count cut to a whole number, so 2.9 gives
// "abab" and 0 or -1 gives an empty text; the number must be on the left.
TEST_F(VMArithTest, SubMulDivRemModTypedPairs)
{
    // Whole division cuts toward zero and is fatal on a zero divisor; doubles give infinity or NaN
    // instead. REM leaves the whole quotient of the truncated operands: 7.9 and 2.5 become 7 / 2 =
    // 3, and a divisor of 0.5 becomes 0 and is fatal. MOD leaves the remainder with the sign of
    // the left operand: 7 mod -3 is 1, -7 mod 3 is -1, -4 mod 2 is -0. The most negative value by
    // -1 needs care because its true quotient does not fit the type.
    const Case cases[] = {
        {"sub int wraps", SUB, 0, OpI(-2147483647 - 1), OpI(1), WI(2147483647)},
        {"sub text read as double", SUB, 0, OpD(15.5), OpS("10"), WD(5.5)},
        {"sub int - text gives double slot", SUB, 0, OpI(1), OpS("0.5"), WD(0.5)},
        {"sub text - var gives whole", SUB, 0, OpS("5"), OpV(ValInt32(2)), WReal(3)},
        {"sub text abc", SUB, 0, OpD(1), OpS("abc"), Raised(Fatal("DoSub :: Execution Engine - Cannot operate on string type", 0), "unable to convert string \"abc\" to float")},
        {"sub long", SUB, 0, OpL(INT64_MIN), OpI(1), WL(INT64_MAX)},
        {"mul ints", MUL, 0, OpI(6), OpI(7), WI(42)},
        {"mul vars int32", MUL, 0, OpV(ValInt32(6)), OpV(ValInt32(7)), WInt32(42)},
        {"mul long wraps", MUL, 0, OpL(INT64_MAX), OpL(2), WL(-2)},
        {"mul repeats 2.9 times", MUL, 0, OpD(2.9), OpS("ab"), WS("abab")},
        {"mul repeats 0 times", MUL, 0, OpI(0), OpS("ab"), WS("")},
        {"mul repeats -1 times", MUL, 0, OpI(-1), OpS("ab"), WS("")},
        {"mul text*double", MUL, 0, OpS("ab"), OpD(2), Fatal("DoMul :: Execution Error")},
        {"mul long*text", MUL, 0, OpL(2), OpS("ab"), Fatal("DoMul :: Execution Error")},
        {"mul var repeat", MUL, 0, OpV(ValReal(3)), OpV(ValString("x")), WText("xxx")},
        {"div ints", DIV, 0, OpI(7), OpI(2), WI(3)},
        {"div negative ints", DIV, 0, OpI(-7), OpI(2), WI(-3)},
        {"div double by int", DIV, 0, OpD(7), OpI(2), WD(3.5)},
        {"div double by zero", DIV, 0, OpD(1), OpD(0), WD(kInf)},
        {"div zero by zero", DIV, 0, OpD(0), OpD(0), WD(kNaN)},
        {"div int by zero", DIV, 0, OpI(1), OpI(0), Fatal("DoDiv :: Divide by zero", VM_TYPE_INT)},
        {"div var int64 by zero", DIV, 0, OpV(ValInt64(5)), OpI(0), Fatal("DoDiv :: Divide by zero", VM_TYPE_VARIABLE)},
        {"div most negative by -1", DIV, 0, OpI(-2147483647 - 1), OpI(-1), WI(-2147483647 - 1)},
        {"div long most negative by -1", DIV, 0, OpL(INT64_MIN), OpL(-1), WL(INT64_MIN)},
        {"div right var text", DIV, 0, OpD(1), OpV(ValString("x")), Raised(Fatal("DoDiv :1: Execution Engine - Cannot operate on string type", 5), "unable to convert string \"x\" to float")},
        {"rem doubles", REM, 0, OpD(7.9), OpD(2.5), WD(3)},
        {"rem divisor below 1", REM, 0, OpD(5), OpD(0.5), Fatal("DoRem :: Divide by zero", 0)},
        {"rem NaN divisor passes", REM, 0, OpD(5), OpD(kNaN), WD(0)},
        {"rem ints", REM, 0, OpI(-7), OpI(2), WI(-3)},
        {"rem double by long keeps long", REM, 0, OpD(9.5), OpL(2), WL(4)},
        {"rem int by double", REM, 0, OpI(9), OpD(2.5), WD(4)},
        {"rem most negative by -1", REM, 0, OpL(INT64_MIN), OpL(-1), WL(INT64_MIN)},
        {"mod ints", MOD, 0, OpI(7), OpI(-3), WI(1)},
        {"mod negative ints", MOD, 0, OpI(-7), OpI(3), WI(-1)},
        {"mod tiny divisor", MOD, 0, OpD(5), OpD(1e-11), Fatal("DoMod :: Divide by zero", 0)},
        {"mod int zero", MOD, 0, OpI(5), OpI(0), Fatal("DoMod :: Divide by zero", VM_TYPE_INT)},
        {"mod doubles", MOD, 0, OpD(5.5), OpD(2), WD(1.5)},
        {"mod keeps a zero's sign", MOD, 0, OpD(-4), OpI(2), WD(-0.0)},
        {"mod of whole doubles", MOD, 0, OpD(-7), OpD(3), WD(-1)},
        {"mod past 2^53", MOD, 0, OpD(1e17), OpD(7), WD(std::fmod(1e17, 7))},
        {"mod most negative by -1", MOD, 0, OpI(-2147483647 - 1), OpI(-1), WI(0)},
        {"mod text", MOD, 0, OpS("7"), OpI(4), WD(3)},
    };
    for (const Case& c : cases) Check(c);
}

// A nonzero form selects the object variants, and for the operators in this table the result is a
// variable. Division by zero is not fatal here: 1 / 0 is infinity and 0 / 0 is NaN.
TEST_F(VMArithTest, ObjectForms)
{
    // Form 1 of add joins when a text is involved, so "a" + 1.5 is "a1.5", while form 2 reads both
    // sides as numbers, so "1" + "2" is 3. Mod keeps the left sign, -5.5 mod 2 being -1.5, gives
    // NaN for a divisor of 0, and returns the left operand unchanged for an infinite divisor.
    const Case cases[] = {
        {"add joins text and number", ADD, 1, OpS("a"), OpD(1.5), WText("a1.5")},
        {"add numbers", ADD, 1, OpD(1), OpI(2), WReal(3)},
        {"numeric add of texts", ADD, 2, OpS("1"), OpS("2"), WReal(3)},
        {"sub of texts", SUB, 1, OpS("5"), OpS("2"), WReal(3)},
        {"div by zero", DIV, 1, OpD(1), OpD(0), WReal(kInf)},
        {"zero by zero", DIV, 1, OpD(0), OpI(0), WReal(kNaN)},
        {"mod 5.5 2", MOD, 1, OpD(5.5), OpD(2), WReal(1.5)},
        {"mod -5.5 2", MOD, 1, OpD(-5.5), OpD(2), WReal(-1.5)},
        {"mod by 0", MOD, 1, OpD(5), OpD(0), WReal(kNaN)},
        {"mod by inf", MOD, 1, OpD(5), OpD(kInf), WReal(5)},
        {"mul", MUL, 1, OpB(1), OpD(4), WReal(4)},
        // A bool slot reads as its own 32-bit value (a negated true is -1).
        {"add of a bool slot holding -1", ADD, 1, OpB(-1), OpD(0.5), WReal(-0.5)},
    };
    for (const Case& c : cases) Check(c);
}

// Each row runs twice, because an unset operand ends differently depending on whether anyone can
// catch the error: first with no handler, where it is reported and the entry stops, then with the
// probe set, where it leaves as a C++ exception whose text can be read.
TEST_F(VMArithTest, ObjectFormUnsetRaisesAReferenceErrorAndPushesNothing)
{
    struct Unset {
        uint8_t opcode;
        int32_t form;
        bool leftUnset, rightUnset;
        // Matched letter for letter. Where both operands are unset, as in the first ADD row and
        // the SHL row, the text about the left one is expected.
        const char* message;
    };
    const Unset cases[] = {
        {ADD, 1, true, true, "could not find variable before '+' operator"},
        {ADD, 2, false, true, "could not find variable after '+'"},
        {MUL, 1, false, true, "could not find lhs variable on multiply"},
        {SUB, 1, true, false, "could not find variable before '-'"},
        {DIV, 1, false, true, "could not find lhs variable on div"},
        {MOD, 1, true, false, "could not find lhs variable on mod"},
        {VM_OP_SHL, 1, true, true, "could not find variable before '<<'"},
        {VM_OP_SHR, 3, false, true, "could not find variable after '>>'"},
        {VM_OP_XOR, 1, false, true, "could not find variable after '^'"},
        {VM_OP_SET, 12, true, false, "could not find variable before comparison"},
    };
    for (const Unset& c : cases) {
        SCOPED_TRACE(c.message);
        // The row demands exactly one message, so the list has to start empty.
        s_errors.clear();
        VMStackRig rig;
        // Type 7 reads as an unset value in the object forms (the
        // comparison's forms read it as undefined: give it a real unset).
        const VMTestOperand unset = c.opcode == VM_OP_SET ? OpV(ValKind(VALUE_UNSET)) : OpT(VM_TYPE_DEBUGSTRING);
        const VMTestOperand num = OpD(1);
        rig.Binary(HandlerOf(c.opcode), c.opcode, c.form, c.leftUnset ? unset : num, c.rightUnset ? unset : num);
        // Both operands must be gone and no result put in their place.
        EXPECT_EQ(rig.Depth(), 0);
        // ASSERT, because the lines after it index the first message.
        ASSERT_EQ(s_errors.size(), 1u);
        // No script handler in a test: the thrown ReferenceError is
        // reported as unhandled.
        EXPECT_EQ(s_errors[0].rfind("Unable to find a handler for exception", 0), 0u) << s_errors[0];
        // The entry stops: nothing was pushed for the next instruction.
        EXPECT_EQ(rig.activation.pc, rig.activation.codeSize);

        // With a handler to take it, the ReferenceError leaves natively
        // and carries the form's text.
        ScriptException_SetHandlerProbe([] { return true; });
        // A second rig is needed: the first one's activation has already been run to its end by
        // the reported error.
        VMStackRig caught;
        // Stays empty if nothing is thrown, so a handler that returned normally fails the
        // comparison below.
        std::string message;
        try {
            caught.Binary(HandlerOf(c.opcode), c.opcode, c.form, c.leftUnset ? unset : num,
                          c.rightUnset ? unset : num);
        } catch (const VXDVLException& e) {
            VXObjectBase* error = e.Value().obj;
            // A thrown value without an object or without a message member ends as an empty text
            // and a failed row, not as a crash of the test program.
            const RValue* text = error ? error->FindMemberByName("message") : nullptr;
            message = text && RValue_StringText(text) ? RValue_StringText(text) : "";
        }
        // The probe is set through a free function and outlasts the rig. It has to come off before
        // the next row, whose first half depends on there being no handler.
        ScriptException_SetHandlerProbe(nullptr);
        EXPECT_EQ(message, c.message);
    }
}

// The unary forms and the conversion's object forms: an unset operand
// throws the form's ReferenceError and pushes nothing.
TEST_F(VMArithTest, UnaryObjectFormsOnAnUnsetOperandThrowTheirText)
{
    const struct {
        uint8_t opcode;
        int32_t form;
        const char* message;
    } cases[] = {
        {VM_OP_NEG, 1, "could not find lhs variable in unary-"},
        {VM_OP_NEG, 2, "could not find lhs variable in unary - #2"},
        {VM_OP_NOT, 1, "could not find lhs variable in logical not"},
        {VM_OP_NOT, 2, "could not find lhs variable in binary not"},
        {VM_OP_CONV, 1, "could not find lhs variable on conv"},
        {VM_OP_CONV, 2, "could not find lhs variable on conv"},
    };
    // Set once for the whole table, since here each row expects the exception to leave natively;
    // it is taken off after the loop.
    ScriptException_SetHandlerProbe([] { return true; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        VMStackRig rig;
        // Nothing is pushed for the operand. The type in the word alone makes the handler take it
        // as unset, and the depth is 0 before the call as well as after it.
        const uint32_t word = uint32_t(c.opcode) << 24 | uint32_t(VM_TYPE_DEBUGSTRING) << 16 | uint32_t(c.form) << 8;
        std::string message;
        try {
            rig.top = HandlerOf(c.opcode)(word, rig.top, nullptr, &rig.activation);
        } catch (const VXDVLException& e) {
            VXObjectBase* error = e.Value().obj;
            const RValue* text = error ? error->FindMemberByName("message") : nullptr;
            message = text && RValue_StringText(text) ? RValue_StringText(text) : "";
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(rig.Depth(), 0);
    }
    ScriptException_SetHandlerProbe(nullptr);
}

// 0x40000000 copies of three letters would be 3221225472 characters. The handler must raise the
// error without building the text, and still leave a string slot holding an empty one, so that the
// stack keeps the shape the next instruction expects.
TEST_F(VMArithTest, RepeatedTextPastTheLengthFieldIsRefused)
{
    VMStackRig rig;
    rig.Binary(VM_DoMul, MUL, 0, OpI(0x40000000), OpS("abc"));
    // Eight bytes is one pointer. ASSERT, because reading a slot that is not there would give a
    // pointer to nothing known.
    ASSERT_EQ(rig.Depth(), 8);
    RefString* s = rig.Read<RefString*>();
    EXPECT_EQ(s->Length(), 0u);
    s->Dec();
    ASSERT_FALSE(s_errors.empty());
    // rfind with position 0 finds the text only at the start, so this is a prefix test and the
    // rest of the message is left open.
    EXPECT_EQ(s_errors[0].rfind("string too long", 0), 0u);
}

constexpr uint8_t AND = VM_OP_AND, OR = VM_OP_OR, XOR = VM_OP_XOR, SHL = VM_OP_SHL, SHR = VM_OP_SHR;
// Bit 15 of the word, above the form numbers used here, which start at bit 8. A row passes it as
// extra to make the right shift fill with zeros.
constexpr uint32_t kLogical = 0x8000;

// Doubles are cut to 64-bit whole numbers first: 6.7 and 3.2 become 6 & 3 = 2, and -1.5 becomes
// -1, so & 255 gives 255. Shift counts are taken modulo the width of the left operand: an int by
// 33 moves 1 place, a double by 64 moves none. Unsigned, the int -8 by 1 is 0xFFFFFFF8 >> 1 =
// 2147483644, while the double -8 by 60 leaves the top four of 64 bits, 15.
TEST_F(VMArithTest, BitwiseAndShifts)
{
    // The object forms work in 32 bits: 1 << 32 stays 1, and -1 >> 28 unsigned is 15. Bool slots
    // differ between the forms: a slot holding 2 adds no bit in the typed OR with 4, yet counts as
    // 2 in the object AND with 3. AND and OR accept a bool beside a double; XOR is fatal there.
    Case cases[] = {
        {"and doubles", AND, 0, OpD(6.7), OpD(3.2), WD(2)},
        {"and -1.5 and 255", AND, 0, OpD(-1.5), OpI(255), WD(255)},
        {"or ints", OR, 0, OpI(1), OpI(2), WI(3)},
        {"xor long int", XOR, 0, OpL(5), OpI(1), WL(4)},
        {"and bools", AND, 0, OpB(1), OpB(0), {VM_TYPE_BOOL, 0, 0}},
        {"or bools", OR, 0, OpB(1), OpB(0), {VM_TYPE_BOOL, 0, 1}},
        {"xor bools", XOR, 0, OpB(1), OpB(1), {VM_TYPE_BOOL, 0, 0}},
        {"and bool double", AND, 0, OpB(1), OpD(3), WD(1)},
        {"or bool 2 double", OR, 0, OpB(2), OpD(4), WD(4)},
        {"xor bool double", XOR, 0, OpB(1), OpD(3), Fatal("DoXor :: Execution Error")},
        {"and float", AND, 0, OpF(1), OpI(1), Fatal("DoAnd :: Execution Error")},
        {"shl ints by 33", SHL, 0, OpI(1), OpI(33), WI(2)},
        {"shl long by 63", SHL, 0, OpL(1), OpI(63), WL(INT64_MIN)},
        {"shl doubles by 64", SHL, 0, OpD(1), OpD(64), WD(1)},
        {"shl int by double 31", SHL, 0, OpI(1), OpD(31), WD(-2147483648.0)},
        {"shr int -8 by 1", SHR, 0, OpI(-8), OpI(1), WI(-4)},
        {"shr double -8 by 1", SHR, 0, OpD(-8), OpD(1), WD(-4)},
        {"shr unsigned int -8 by 1", SHR, 0, OpI(-8), OpI(1), WI(2147483644), kLogical},
        {"shr unsigned int -8 by 0", SHR, 0, OpI(-8), OpI(0), WI(-8), kLogical},
        {"shr unsigned double -8 by 60", SHR, 0, OpD(-8), OpD(60), WD(15), kLogical},
        {"shr long by var int32", SHR, 0, OpL(16), OpV(ValInt32(2)), WInt64(4)},
        {"and vars int32", AND, 0, OpV(ValInt32(6)), OpV(ValInt32(3)), WInt32(2)},
        {"and vars bool", AND, 0, OpV(ValBool(true)), OpV(ValBool(true)), WReal(1)},
        {"text and int", AND, 0, OpS("6"), OpI(3), WD(2)},
        {"text and var", AND, 0, OpS("6"), OpV(ValInt32(3)), WReal(2)},
        {"text abc", AND, 0, OpS("abc"), OpI(3),
         Raised(Fatal("DoAnd :: Execution Engine - Cannot operate on string type", 0),
                "unable to convert string \"abc\" to float")},
        {"shl right array", SHL, 0, OpI(1), OpV(ValKind(VALUE_ARRAY)), Fatal("DoShl :: illegal array use", 5)},
        {"shl left ptr", SHL, 0, OpV(ValKind(VALUE_PTR)), OpI(1), Fatal("DoShl :2: illegal pointer use", 5)},
        {"object and texts", AND, 1, OpS("12"), OpS("10"), WReal(8)},
        {"object shl by 32", SHL, 1, OpD(1), OpD(32), WReal(1)},
        {"object and of a bool slot holding 2", AND, 1, OpB(2), OpD(3), WReal(2)},
        {"object shr -1 by 28", SHR, 1, OpD(-1), OpD(28), WReal(-1)},
        {"object shr unsigned -1 by 28", SHR, 1, OpD(-1), OpD(28), WReal(15), kLogical},
    };
    for (const Case& c : cases) Check(c);
}

constexpr uint8_t NEG = VM_OP_NEG, NOT = VM_OP_NOT, CONV = VM_OP_CONV;

// Negation flips the sign rather than subtracting from 0, which would turn 0 into +0 and not -0.
// The most negative int wraps back to itself. A text becomes a real variable, with "3abc" read as
// 3, while an unreadable one is raised and then fatal. For NEG, form 2 of the object variants
// gives the operand's number without changing its sign.
TEST_F(VMArithTest, NegationAndNot)
{
    // Typed not cuts to a whole number and then flips the bits: 5.7 becomes 5 and gives -6, -1.5
    // becomes -1 and gives 0. A bool slot is the exception and is negated logically, so 5 gives 0.
    // In the object variants form 1 is the logical not and leaves an int slot, form 2 the bitwise
    // not and leaves a real.
    const UnaryCase cases[] = {
        {"neg 0", NEG, 0, OpD(0), WD(-0.0)},
        {"neg NaN keeps NaN", NEG, 0, OpD(kNaN), WD(-kNaN)},
        {"neg int min", NEG, 0, OpI(-2147483647 - 1), WI(-2147483647 - 1)},
        {"neg long", NEG, 0, OpL(5), WL(-5)},
        {"neg bool", NEG, 0, OpB(1), {VM_TYPE_BOOL, 0, -1}},
        {"neg float", NEG, 0, OpF(2.5), {VM_TYPE_FLOAT, 0, -2.5}},
        {"neg var bool keeps kind", NEG, 0, OpV(ValBool(true)), {VM_TYPE_VARIABLE, VALUE_BOOL, -1}},
        {"neg var int32", NEG, 0, OpV(ValInt32(4)), WInt32(-4)},
        {"neg text 3", NEG, 0, OpS("3"), WReal(-3)},
        {"neg text 3abc", NEG, 0, OpS("3abc"), WReal(-3)},
        {"neg text abc", NEG, 0, OpS("abc"),
         Raised(Fatal("DoNeg :: Execution Engine - Cannot operate on string type", 5),
                "unable to convert string \"abc\" to float")},
        {"neg var array", NEG, 0, OpV(ValKind(VALUE_ARRAY)), Fatal("DoNeg :1: illegal array use", 5)},
        {"neg type 9 changes nothing", NEG, 0, OpT(9), {}},
        {"object neg NaN", NEG, 1, OpD(kNaN), WReal(kNaN)},
        {"object number of text", NEG, 2, OpS("12"), WReal(12)},
        {"object neg", NEG, 1, OpI(3), WReal(-3)},
        {"not 5.7", NOT, 0, OpD(5.7), WD(-6)},
        {"not -1.5", NOT, 0, OpD(-1.5), WD(0)},
        {"not float 2.5", NOT, 0, OpF(2.5), {VM_TYPE_FLOAT, 0, -3}},
        {"not int 0", NOT, 0, OpI(0), WI(-1)},
        {"not long -1", NOT, 0, OpL(-1), WL(0)},
        {"not bool 0", NOT, 0, OpB(0), {VM_TYPE_BOOL, 0, 1}},
        {"not bool 5", NOT, 0, OpB(5), {VM_TYPE_BOOL, 0, 0}},
        {"not var bool", NOT, 0, OpV(ValBool(true)), {VM_TYPE_VARIABLE, VALUE_BOOL, -2}},
        {"not var ptr", NOT, 0, OpV(ValKind(VALUE_PTR)), Fatal("DoNot :: Malformed variable", 5)},
        {"logical not of empty text", NOT, 1, OpS(""), {VM_TYPE_INT, 0, 1}},
        {"logical not of 0.5", NOT, 1, OpD(0.5), {VM_TYPE_INT, 0, 0}},
        {"bitwise not of 5", NOT, 2, OpD(5), WReal(-6)},
    };
    for (const UnaryCase& c : cases) Check(c);
}

// SameNumber accepts a NaN of either sign and Verify does not look at the sign inside a variable,
// so the table above cannot see this. The input has its sign bit set, and the result is compared
// bit by bit.
TEST_F(VMArithTest, NegOfNaNInTheObjectFormHasTheSignBitClear)
{
    VMStackRig rig;
    rig.Push(OpD(-kNaN));
    // 0x100 is form 1 shifted to bit 8.
    rig.top = VM_DoNeg(uint32_t(NEG) << 24 | 0x100, rig.top, nullptr, &rig.activation);
    const RValue v = rig.Read<RValue>();
    EXPECT_EQ(uint64_t(v.v64), 0x7FFFFFFFFFFFFFFFull);
}

constexpr int32_t TD = VM_TYPE_DOUBLE, TF = VM_TYPE_FLOAT, TI = VM_TYPE_INT, TL = VM_TYPE_LONG, TB = VM_TYPE_BOOL,
                  TV = VM_TYPE_VARIABLE, TS = VM_TYPE_STRING;

// Doubles are cut toward zero; NaN and values out of range give the most negative whole number, so
// 3e9 to int is -2147483648. True needs more than 0.5: 0.5 and NaN are false, 0.51 is true, and
// negative whole numbers are false too. Long to int keeps the low 32 bits, so 2^32 + 5 becomes 5.
// An int put in a variable becomes a real, a long stays int64.
TEST_F(VMArithTest, Conversions)
{
    // Unreadable text, the empty one included, raises a message and converts to 0. A variable that
    // cannot convert is fatal and leaves a slot of the target's size, except an unset one, which
    // stays a variable. In the rounding row singles near 2^55 lie 2^32 apart, so 2^55 + 2^31 + 1
    // goes up to 2^55 + 2^32. The truth forms 1 and 3 leave an int slot and form 2 a real
    // variable, though the target field says bool or double.
    const UnaryCase cases[] = {
        {"2.9 to int", CONV, 0, OpD(2.9), WI(2), TI},
        {"-2.9 to int", CONV, 0, OpD(-2.9), WI(-2), TI},
        {"3e9 to int", CONV, 0, OpD(3e9), WI(-2147483647 - 1), TI},
        {"NaN to int", CONV, 0, OpD(kNaN), WI(-2147483647 - 1), TI},
        {"1e19 to long", CONV, 0, OpD(1e19), WL(INT64_MIN), TL},
        {"0.5 to bool", CONV, 0, OpD(0.5), {VM_TYPE_BOOL, 0, 0}, TB},
        {"0.51 to bool", CONV, 0, OpD(0.51), {VM_TYPE_BOOL, 0, 1}, TB},
        {"NaN to bool", CONV, 0, OpD(kNaN), {VM_TYPE_BOOL, 0, 0}, TB},
        {"int -1 to bool", CONV, 0, OpI(-1), {VM_TYPE_BOOL, 0, 0}, TB},
        {"long -5 to bool", CONV, 0, OpL(-5), {VM_TYPE_BOOL, 0, 0}, TB},
        {"long 2^32+5 to int", CONV, 0, OpL((int64_t(1) << 32) + 5), WI(5), TI},
        {"int -1 to long", CONV, 0, OpI(-1), WL(-1), TL},
        {"int 7 to variable", CONV, 0, OpI(7), WReal(7), TV},
        {"long 7 to variable", CONV, 0, OpL(7), WInt64(7), TV},
        {"bool to variable", CONV, 0, OpB(1), {VM_TYPE_VARIABLE, VALUE_BOOL, 1}, TV},
        {"text 0b101 to int", CONV, 0, OpS("0b101"), WI(5), TI},
        {"text 2.5 to int", CONV, 0, OpS("2.5"), WI(2), TI},
        {"text 12abc to long", CONV, 0, OpS("12abc"), WL(12), TL},
        {"text abc to int", CONV, 0, OpS("abc"), Raised(WI(0), "unable to convert string \"abc\" to int64"), TI},
        {"text 2^32+1 to int", CONV, 0, OpS("4294967297"), WI(1), TI},
        {"text 2.5 to double", CONV, 0, OpS("2.5"), WD(2.5), TD},
        {"text ' 12' to double", CONV, 0, OpS(" 12"), WD(12), TD},
        {"empty text to double", CONV, 0, OpS(""), Raised(WD(0), "unable to convert string \"\" to float"), TD},
        {"text TRUE to bool", CONV, 0, OpS("TRUE"), {VM_TYPE_BOOL, 0, 1}, TB},
        {"text 0.3 to bool", CONV, 0, OpS("0.3"), {VM_TYPE_BOOL, 0, 0}, TB},
        {"text yes to bool", CONV, 0, OpS("yes"),
         Raised({VM_TYPE_BOOL, 0, 0}, "unable to convert string \"yes\" to bool"), TB},
        {"bool to text", CONV, 0, OpB(1), WS("true"), TS},
        {"0.1 to text", CONV, 0, OpD(0.1), WS("0.1"), TS},
        {"1e6 to text", CONV, 0, OpD(1000000), WS("1e+06"), TS},
        {"int -3 to text", CONV, 0, OpI(-3), WS("-3"), TS},
        {"long to text", CONV, 0, OpL(INT64_MIN), WS("-9223372036854775808"), TS},
        {"double to float", CONV, 0, OpD(0.1), {VM_TYPE_FLOAT, 0, double(0.1f)}, TF},
        // Just past halfway between two singles: through a double it would
        // land on halfway and round down to even.
        {"long to float rounds once", CONV, 0, OpL((int64_t(1) << 55) + (int64_t(1) << 31) + 1),
         {VM_TYPE_FLOAT, 0, double((int64_t(1) << 55) + (int64_t(1) << 32))}, TF},
        {"var int32 to variable is real", CONV, 0, OpV(ValInt32(3)), WReal(3), TV},
        {"var object to long", CONV, 0, OpV(ValKind(VALUE_OBJECT, 0x1234)), WL(0x1234), TL},
        {"var undefined to bool", CONV, 0, OpV(ValKind(VALUE_UNDEFINED)), {VM_TYPE_BOOL, 0, 0}, TB},
        {"var undefined to double", CONV, 0, OpV(ValKind(VALUE_UNDEFINED)),
         Fatal("DoConv :1: illegal undefined/null use", TD), TD},
        {"var array", CONV, 0, OpV(ValKind(VALUE_ARRAY)), Fatal("DoConv :1: illegal array use", TD), TD},
        {"var unset stays", CONV, 0, OpV(ValKind(VALUE_UNSET)), Fatal("DoConv :1: Could not find variable", TV), TD},
        {"to type 9", CONV, 0, OpD(1), Fatal("DoConv :: Execution Error"), 9},
        {"truth of empty text", CONV, 1, OpS(""), WI(0), TB},
        {"truth of 2", CONV, 3, OpD(2), WI(1), TB},
        {"number of text 12", CONV, 2, OpS("12"), WReal(12), TD},
    };
    for (const UnaryCase& c : cases) Check(c);
}

// Follows one text record through three conversions by its count. It starts each round at 2, one
// for the variable and one for the test, and goes to 3 with the count taken for the stack slot.
TEST_F(VMArithTest, ConversionsOfTextsKeepOrGiveUpTheReference)
{
    RValue text = ValString("4");
    RefString* record = text.str;
    record->Inc();  // held by the test too
    for (int32_t target : {TV, TS, TD}) {
        VMStackRig rig;
        // Put places the bare pointer, so the Inc beside it supplies the count that the slot is
        // supposed to own.
        rig.Put(record);
        record->Inc();
        rig.top = VM_DoConv(uint32_t(CONV) << 24 | uint32_t(target) << 20 | uint32_t(TS) << 16, rig.top, nullptr,
                            &rig.activation);
        // Moved into a variable or a string slot (one count more), given
        // up by a number.
        EXPECT_EQ(record->refcount, target == TD ? 2 : 3) << target;
        // Gives up the count that moved into the result, so that the next round starts at 2 again.
        if (target != TD) record->Dec();
    }
    record->Dec();
    RValue_ReleaseRefs(&text);
}

constexpr uint8_t SET = VM_OP_SET;
// The form byte picks the test that VM_DoSet makes. These six are the typed ones;
// ObjectComparisons uses 7 to 15.
enum { LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6 };

// Doubles compare with a small tolerance: 0.1 + 0.2 equals 0.3, but 1 and 1.00002 differ. A NaN
// beside a number fails each test tried, != included. Texts go by character code, so "B" is below
// "a". Against an unreadable text == and != answer quietly, while < raises a message and leaves 0.
TEST_F(VMArithTest, TypedComparisons)
{
    // Two separate empty arrays: equal contents do not help, since the array rows compare by
    // reference.
    RValue array = RValue_Undefined(), other = RValue_Undefined();
    array.arr = RefDynamicArrayOfRValue::Create();
    array.kind = VALUE_ARRAY;
    other.arr = RefDynamicArrayOfRValue::Create();
    other.kind = VALUE_ARRAY;
    // Each operand holds a count of its own.
    auto counted = [](const RValue& v) {
        RValue copy;
        RValue_CopyInit(&copy, &v);
        return copy;
    };
    // Longs are ordered by the sign of their wrapped difference: INT64_MIN - 1 wraps to INT64_MAX,
    // which is positive, so INT64_MIN < 1 is 0. The bool and undefined rows wrap the same way in
    // 32 bits, 0x80000000 - 1 giving 0x7FFFFFFF and hence "greater". For a float slot infinity
    // against the text "inf" fails both == and !=, so the one cannot be taken as the opposite of
    // the other.
    const Case cases[] = {
        {"0.1+0.2 == 0.3", SET, EQ, OpD(0.1 + 0.2), OpD(0.3), WI(1)},
        {"1 == 1.00002", SET, EQ, OpD(1), OpD(1.00002), WI(0)},
        {"NaN != 5", SET, NE, OpD(kNaN), OpD(5), WI(0)},
        {"5 > NaN", SET, GT, OpD(5), OpD(kNaN), WI(0)},
        {"NaN < 5", SET, LT, OpD(kNaN), OpI(5), WI(0)},
        {"NaN != int 5", SET, NE, OpD(kNaN), OpI(5), WI(0)},
        {"var NaN >= 5", SET, GE, OpV(ValReal(kNaN)), OpD(5), WI(0)},
        {"NaN > NaN", SET, GT, OpD(kNaN), OpD(kNaN), WI(1)},
        {"inf == inf", SET, EQ, OpD(kInf), OpD(kInf), WI(1)},
        {"0.5 == false", SET, EQ, OpD(0.5), OpB(0), WI(1)},
        {"abc < abd", SET, LT, OpS("abc"), OpS("abd"), WI(1)},
        {"B < a", SET, LT, OpS("B"), OpS("a"), WI(1)},
        {"empty == missing", SET, EQ, OpS(""), OpS(nullptr), WI(1)},
        {"missing > text", SET, GT, OpS("a"), OpS(nullptr), WI(1)},
        {"3 == x", SET, EQ, OpI(3), OpS("x"), WI(0)},
        {"3 != x", SET, NE, OpI(3), OpS("x"), WI(1)},
        {"3 < x", SET, LT, OpI(3), OpS("x"), Raised(WI(0), "unable to convert string \"x\" to int64")},
        {"-1 < 0b1", SET, LT, OpI(-1), OpS("0b1"), WI(1)},
        {"long wrap", SET, LT, OpL(INT64_MIN), OpL(1), WI(0)},
        {"int >= long", SET, GE, OpI(5), OpL(5), WI(1)},
        {"same array ==", SET, EQ, OpV(counted(array)), OpV(counted(array)), WI(1)},
        {"arrays < by reference", SET, LT, OpV(counted(array)), OpV(counted(other)),
         WI(array.arr < other.arr ? 1 : 0)},
        {"array < 1", SET, LT, OpV(counted(array)), OpD(1), Fatal("illegal array use", VM_TYPE_INT)},
        {"1 == array", SET, EQ, OpD(1), OpV(counted(array)), WI(0)},
        {"undefined == undefined", SET, EQ, OpV(ValKind(VALUE_UNDEFINED)), OpT(15), WI(1)},
        {"undefined == 0", SET, EQ, OpV(ValKind(VALUE_UNDEFINED)), OpD(0), WI(0)},
        {"float == 1", SET, EQ, OpF(1), OpD(1), WI(0)},
        {"float != 1", SET, NE, OpF(1), OpI(1), WI(1)},
        {"float <= text", SET, LE, OpF(1), OpS("1"), WI(1)},
        {"unset right", SET, EQ, OpD(1), OpV(ValKind(VALUE_UNSET)), Fatal("DoSet :1: Malformed variable", VM_TYPE_INT)},
        {"var int32 vs real", SET, LT, OpV(ValInt32(1)), OpV(ValReal(1.5)), WI(1)},
        {"var bool < 1.5", SET, LT, OpV(ValBool(true)), OpD(1.5), WI(1)},
        {"var NaN == var NaN", SET, EQ, OpV(ValReal(kNaN)), OpV(ValReal(kNaN)), WI(0)},
        {"var -inf == -inf", SET, EQ, OpV(ValReal(-kInf)), OpD(-kInf), WI(1)},
        {"var inf > int", SET, GT, OpV(ValReal(kInf)), OpI(7), WI(1)},
        {"int <= var real", SET, LE, OpI(2), OpV(ValReal(2.00001)), WI(1)},
        {"bool == text true", SET, EQ, OpB(1), OpS("TRUE"), WI(1)},
        // A bool slot against a text, and two undefined values, differ in
        // 32 bits, wrapping.
        {"bool slot > text wraps", SET, GT, OpB(-2147483647 - 1), OpS("1"), WI(1)},
        {"text < bool slot wraps", SET, LT, OpS("0"), OpB(-2147483647 - 1), WI(1)},
        {"undefined payloads wrap", SET, GT, OpV(ValKind(VALUE_UNDEFINED, 0x80000000ll)),
         OpV(ValKind(VALUE_UNDEFINED, 1)), WI(1)},
        // Infinities that cancel are equal beside a double, not a float.
        {"inf == text inf", SET, EQ, OpD(kInf), OpS("inf"), WI(1)},
        {"text -inf == -inf", SET, EQ, OpS("-inf"), OpD(-kInf), WI(1)},
        {"float inf == text inf", SET, EQ, OpF(kInf), OpS("inf"), WI(0)},
        {"float inf != text inf", SET, NE, OpF(kInf), OpS("inf"), WI(0)},
        {"form 0 leaves 0", SET, 0, OpD(1), OpD(1), WI(0)},
    };
    for (const Case& c : cases) Check(c);
    // These are the counts the test got from Create. The copies made by counted had their own, so
    // the arrays must live until the table has run.
    RValue_ReleaseRefs(&array);
    RValue_ReleaseRefs(&other);
}

TEST_F(VMArithTest, ObjectComparisons)
{
    // A struct whose member "a" holds undefined: "in" finds it all the same.
    VXObjectBase* box = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    *box->GetOrCreateMemberByName("a") = RValue_Undefined();
    // Wraps the struct in a value so that it can stand as the right operand of "in".
    RValue boxValue = RValue_Undefined();
    boxValue.obj = box;
    boxValue.kind = VALUE_OBJECT;
    // The object forms number their tests differently from the typed ones: 7 to 10 are <, >, <=
    // and >=, so a typed form cannot be turned into its object twin by adding a constant. Forms 12
    // and 13 convert before comparing, so "1" equals 1; 14 and 15 also compare the type, so it
    // does not. "in" against a number raises a message and leaves no slot at all.
    const Case cases[] = {
        {"in finds an undefined member", SET, 11, OpS("a"), OpV(boxValue), WI(1)},
        {"in misses an absent member", SET, 11, OpS("b"), OpV(boxValue), WI(0)},
        {"olt", SET, 7, OpD(1), OpD(2), WI(1)},
        {"ogt", SET, 8, OpD(1), OpD(2), WI(0)},
        {"ole equal", SET, 9, OpD(2), OpD(2), WI(1)},
        {"oge NaN", SET, 10, OpD(kNaN), OpD(2), WI(0)},
        {"oeq text and number", SET, 12, OpS("1"), OpD(1), WI(1)},
        {"one", SET, 13, OpS("1"), OpD(1), WI(0)},
        {"seq text and number", SET, 14, OpS("1"), OpD(1), WI(0)},
        {"sne", SET, 15, OpS("1"), OpD(1), WI(1)},
        {"in on a number", SET, 11, OpS("a"), OpD(1), Raised(Want{}, "right-hand side of in operator must be an object")},
    };
    for (const Case& c : cases) Check(c);
}

// The typed results on variables (reals, int32 and int64 values) against
// the compiled path's operators: kind and value agree.
TEST_F(VMArithTest, VariablesAgreeWithTheCompiledOperators)
{
    // Chosen for the edges: both zeros, the ends of the int32 range, a number at the limit of what
    // a double holds exactly, the infinities and NaN, then both integer kinds so that the kind of
    // a mixed result is tested too.
    const RValue values[] = {ValReal(0),     ValReal(-0.0),          ValReal(1),       ValReal(-1),
                             ValReal(2.5),   ValReal(2147483647.0), ValReal(-2147483648.0),
                             ValReal(9007199254740993.0), ValReal(kInf), ValReal(-kInf), ValReal(kNaN),
                             ValInt32(7), ValInt32(-3), ValInt64(5), ValInt64(-9)};
    struct Pairing {
        uint8_t opcode;
        RValueOp op;
    };
    // REM has no partner in this list; its results are covered by the table of typed pairs.
    const Pairing ops[] = {{ADD, RVALUE_OP_ADD}, {SUB, RVALUE_OP_SUB}, {MUL, RVALUE_OP_MUL}, {DIV, RVALUE_OP_DIV},
                           {MOD, RVALUE_OP_MOD}};
    for (const Pairing& p : ops)
        for (const RValue& x : values)
            for (const RValue& y : values) {
                VMStackRig rig;
                // The branch below turns on whether this pair left a fatal text, so one from the
                // pair before must not remain.
                VM_FirstFatalText().clear();
                rig.Binary(HandlerOf(p.opcode), p.opcode, 0, OpV(x), OpV(y));
                // One whole variable, also after a refusal. ASSERT ends the test here, as the
                // result could not be read from a stack of another depth.
                ASSERT_EQ(rig.Depth(), 16);
                // Where the typed table refuses a pair the compiled path
                // answers (mod by a divisor below 1e-10), the table holds.
                if (!VM_FirstFatalText().empty()) {
                    // MOD is the only operator allowed to refuse, and only for a divisor of
                    // practically zero; any other fatal text fails here. The pair is then skipped,
                    // as there is no result to compare.
                    EXPECT_EQ(VM_FirstFatalText(), "DoMod :: Divide by zero");
                    EXPECT_LT(std::fabs(y.AsReal()), 1e-10);
                    continue;
                }
                RValue got = rig.Read<RValue>();
                RValue want = RValue_Undefined();
                RValue_ApplyBinary(p.op, &want, &x, &y);
                // Kinds are compared before values because the comparison after it goes through
                // AsReal, which would hide an int32 that came back as a real.
                EXPECT_EQ(got.Kind(), want.Kind()) << int(p.opcode) << " " << x.AsReal() << " " << y.AsReal();
                EXPECT_TRUE(SameNumber(got.AsReal(), want.AsReal()))
                    << int(p.opcode) << " " << x.AsReal() << " " << y.AsReal() << ": " << got.AsReal() << " "
                    << want.AsReal();
            }
}

// The six ordered and equality tests on variables (numbers of each kind,
// booleans) against the compiled path's comparison operators. NaN is left
// out: the interpreter's NaN rows are its own (TypedComparisons: a NaN
// against a number holds no comparison), while the compiled operators
// count a NaN as greater than anything.
TEST_F(VMArithTest, ComparisonsOfVariablesAgreeWithTheCompiledOperators)
{
    // 1.000001 sits beside 1 to test that both sides draw the line of equality in the same place,
    // and 1 appears as a real, an int32, an int64 and a true.
    const RValue values[] = {ValReal(0),         ValReal(-0.0),      ValReal(1),          ValReal(1.000001),
                             ValReal(-2.5),      ValReal(kInf),      ValReal(-kInf),
                             ValReal(9007199254740993.0), ValInt32(1), ValInt32(-3),      ValInt64(1),
                             ValInt64(-9),       ValBool(true),      ValBool(false)};
    using Test = bool (*)(const ScriptVar&, const ScriptVar&);
    // The lambdas capture nothing, so they convert to the plain function pointer type Test.
    const struct {
        int form;
        Test test;
    } forms[] = {
        {LT, [](const ScriptVar& a, const ScriptVar& b) { return a < b; }},
        {LE, [](const ScriptVar& a, const ScriptVar& b) { return a <= b; }},
        {EQ, [](const ScriptVar& a, const ScriptVar& b) { return a == b; }},
        {NE, [](const ScriptVar& a, const ScriptVar& b) { return a != b; }},
        {GE, [](const ScriptVar& a, const ScriptVar& b) { return a >= b; }},
        {GT, [](const ScriptVar& a, const ScriptVar& b) { return a > b; }},
    };
    for (const auto& f : forms)
        for (const RValue& x : values)
            for (const RValue& y : values) {
                Prepare();
                VMStackRig rig;
                rig.Binary(VM_DoSet, SET, f.form, OpV(x), OpV(y));
                // The answer must be an int slot even though both operands were variables. ASSERT,
                // because the slot is read next.
                ASSERT_EQ(rig.Depth(), VM_SlotBytes(VM_TYPE_INT));
                const bool want = f.test(ScriptVar(x), ScriptVar(y));
                EXPECT_EQ(rig.Read<int32_t>(), want ? 1 : 0)
                    << "form " << f.form << ": " << x.AsReal() << " (kind " << x.kind << ") vs " << y.AsReal()
                    << " (kind " << y.kind << ")";
                // All the operands are numbers or booleans, so no comparison has a reason to raise
                // anything.
                EXPECT_TRUE(s_errors.empty());
            }
}

// The integer slots against the machine's own integer operations (two's
// complement wrap, arithmetic right shift, the count taken modulo the
// width): and, or, xor, shifts, negation and bitwise not.
TEST_F(VMArithTest, IntegerSlotsAgreeWithNativeIntegerOperations)
{
    // Values at and around the ends of both widths. Cut to 32 bits some change completely, which
    // gives the int rows further cases: INT64_MAX becomes -1, INT64_MIN becomes 0 and
    // 0x123456789AB becomes 0x456789AB.
    const int64_t values[] = {0, 1, -1, 2, 7, -8, 255, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x123456789ABLL, INT64_MAX, INT64_MIN};
    for (int64_t a : values)
        for (int64_t b : values) {
            const int32_t a32 = int32_t(a), b32 = int32_t(b);
            // The expected results are worked out once per width. The shift counts are masked,
            // since C++ leaves a count of the full width or more undefined: b = -8 shifts a long
            // by 56 and an int by 24. The left shifts go through unsigned types so that bits
            // pushed out at the top are simply dropped.
            const struct {
                uint8_t opcode;
                int64_t wide;
                int32_t narrow;
            } rows[] = {
                {AND, a & b, a32 & b32},
                {OR, a | b, a32 | b32},
                {XOR, a ^ b, a32 ^ b32},
                {SHL, int64_t(uint64_t(a) << (b & 63)), int32_t(uint32_t(a32) << (b32 & 31))},
                {SHR, a >> (b & 63), a32 >> (b32 & 31)},
            };
            for (const auto& row : rows) {
                // The row names "long" and "int" repeat for each pair, so the opcode and both
                // operands go into the trace.
                SCOPED_TRACE(std::to_string(row.opcode) + ": " + std::to_string(a) + ", " + std::to_string(b));
                Check(Case{"long", row.opcode, 0, OpL(a), OpL(b), WL(row.wide)});
                Check(Case{"int", row.opcode, 0, OpI(a32), OpI(b32), WI(row.narrow)});
            }
        }
    for (int64_t a : values) {
        const int32_t a32 = int32_t(a);
        SCOPED_TRACE(std::to_string(a));
        // Written as 0 minus the unsigned value because -a would overflow for INT64_MIN; unsigned
        // arithmetic wraps and gives INT64_MIN back.
        Check(UnaryCase{"neg long", NEG, 0, OpL(a), WL(int64_t(0 - uint64_t(a)))});
        Check(UnaryCase{"neg int", NEG, 0, OpI(a32), WI(int32_t(0 - uint32_t(a32)))});
        Check(UnaryCase{"not long", NOT, 0, OpL(a), WL(~a)});
        Check(UnaryCase{"not int", NOT, 0, OpI(a32), WI(~a32)});
        // Narrowing keeps the low half of the bits, as the cast to int32 does, with no clamping to
        // the range.
        Check(UnaryCase{"long to int", CONV, 0, OpL(a), WI(a32), TI});
        // Widening must copy the sign: -1 stays -1 and does not become 4294967295.
        Check(UnaryCase{"int to long", CONV, 0, OpI(a32), WL(a32), TL});
    }
}

}  // namespace
