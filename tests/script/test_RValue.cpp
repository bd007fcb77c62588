// RValue: releasing and copying, the conversions to numbers, integers,
// bools and text, kind names and the hash.
#include <cmath>
#include <cstdio>
#include <limits>

#include "Value_TestSupport.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

using RValueTest = ValueFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- Lifecycle and copying.

TEST_F(RValueTest, ReleaseLeavesUndefinedSoASecondReleaseCountsNothing)
{
    ScriptVar keep("text");
    RValue copy;
    // CopyInit treats its target as raw memory and releases nothing there, which is why copy may
    // be left uninitialised. It counts the new holder, taking the text from 1 to 2.
    RValue_CopyInit(&copy, &keep.Value());
    ASSERT_EQ(keep.Value().str->refcount, 2);
    // Takes the count from 2 to 1 and marks the value undefined. If the kind stayed a string, the
    // next release would take the count to 0 and free the text that keep still holds.
    RValue_Release(&copy);
    EXPECT_EQ(copy.Kind(), VALUE_UNDEFINED);
    RValue_Release(&copy);
    RValue_ReleaseRefs(&copy);
    EXPECT_EQ(keep.Value().str->refcount, 1);
    EXPECT_STREQ(keep.Text(), "text");
}

// Counts destructor runs in a static member, so the count can still be read after the object is
// gone.
struct CountedObject : RValueOwnedObject {
    static inline int deleted = 0;
    ~CountedObject() override { ++deleted; }
};

TEST_F(RValueTest, OwnerFlagIsNeverCopiedSoTheObjectIsDeletedOnce)
{
    CountedObject::deleted = 0;
    RValue owner = RValue_Undefined();
    owner.ptr = new CountedObject;
    owner.kind = VALUE_PTR;
    // Two flags are set so that the test can tell them apart: a copy keeps the member flag and
    // loses only the ownership flag.
    owner.flags = VALUE_FLAG_OWNS_PTR | VALUE_FLAG_MEMBER;

    RValue copied;
    RValue_CopyInit(&copied, &owner);
    // Unlike CopyInit, Assign lets go of what the target held, so the target must be a valid value
    // beforehand.
    RValue assigned = RValue_Undefined();
    RValue_Assign(&assigned, &owner);
    EXPECT_EQ(copied.flags, uint32_t(VALUE_FLAG_MEMBER));
    EXPECT_EQ(assigned.flags & VALUE_FLAG_OWNS_PTR, 0u);
    // Both copies point at the owner's object without owning it, so releasing them must not delete
    // it.
    RValue_ReleaseRefs(&copied);
    RValue_ReleaseRefs(&assigned);
    EXPECT_EQ(CountedObject::deleted, 0);

    // Overwriting the owner lets its object go.
    owner.AssignReal(1.0);
    EXPECT_EQ(CountedObject::deleted, 1);
    // The owner is a plain number by now, so this release finds nothing to delete and the count
    // stays at 1.
    RValue_ReleaseRefs(&owner);
    EXPECT_EQ(CountedObject::deleted, 1);
}

TEST_F(RValueTest, AssignToItselfAndFromAnUncountedCopyKeepsTheText)
{
    ScriptVar s("abc");
    RValue_Assign(&s.Value(), &s.Value());
    EXPECT_EQ(s.Value().str->refcount, 1);
    // A builtin's argument is a bitwise copy the callee does not count:
    // assigning it over the only counted holder must not free the text.
    RValue bitwise = s.Value();
    // Two values name the text here but its count is 1. Releasing the target before counting the
    // source would take the count to 0 and free the text about to be assigned.
    RValue_Assign(&s.Value(), &bitwise);
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_EQ(s.Value().str->refcount, 1);
}

TEST_F(RValueTest, AssigningAnElementToTheOnlyHolderOfItsArrayKeepsAValidCopy)
{
    RValue a = RValue_Undefined();
    RValue_InitArray(&a);
    RValue_SetString(RValue_ArrayGetForWrite(&a, 0), "element");
    // The source lies inside the array that the target holds. The element has to be secured before
    // the target's hold on the array goes, or the source could vanish in the middle of the
    // assignment.
    RValue_Assign(&a, a.arr->ElementAt(0));
    ASSERT_EQ(a.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_StringText(&a), "element");
    EXPECT_EQ(a.str->refcount, 2);  // the array (collector-owned) still holds it
    // Drops only the reference held by a, from 2 to 1; the other one belongs to the array's
    // element.
    RValue_ReleaseRefs(&a);
}

TEST_F(RValueTest, ConstStringKeepsItsTextThroughCopiesAndReleases)
{
    static const char kLiteral[] = "constant";
    RValue constant = RValue_Undefined();
    RValue_SetConstString(&constant, kLiteral);
    // Each pass makes a counted copy and destroys it at the closing brace, so the count goes from
    // 1 to 2 and back three times.
    for (int i = 0; i < 3; ++i) {
        ScriptVar copy(constant);
    }
    // Compares addresses and not characters: the record must refer to the literal itself and not
    // to a duplicate.
    EXPECT_EQ(constant.str->text, kLiteral);
    EXPECT_EQ(constant.str->refcount, 1);
    // A static literal must never reach the memory manager, and this is how the record says that
    // its text is not to be freed.
    EXPECT_FALSE(constant.str->OwnsText());
    RValue_Release(&constant);  // frees the record only
}

TEST_F(RValueTest, ConcatenationOfMissingAndEmptyTexts)
{
    char* both = String_Concat("", "");
    EXPECT_STREQ(both, "");
    char* one = String_Concat("abc", nullptr);
    EXPECT_STREQ(one, "abc");
    // Two missing texts give null, while two empty ones give an allocated empty string. A single
    // missing text counts as empty.
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    // The caller owns a concatenated text and gives it back through the memory manager that made
    // it.
    MemoryManager::Free(both);
    MemoryManager::Free(one);
}

// --- Text.

struct TextCase {
    RValue value;
    const char* text;
};

TEST_F(RValueTest, TextOfNumbersAndScalars)
{
    RValue truth = RValue_Undefined();
    truth.InitBool(true);
    RValue falsity = RValue_Undefined();
    falsity.InitBool(false);
    RValue ref = Kind(VALUE_REF);
    // The payload carries the reference's type bits together with its number; the text shows only
    // the number, 100005.
    ref.v64 = int64_t(kInstanceRefBits | 100005);
    RValue nullPtr = Kind(VALUE_PTR);
    // Whole numbers within the int64 range print without decimals and other finite ones with two.
    // -2^63 is still in range and prints whole, while 2^63 does not.
    const TextCase cases[] = {
        {Real(3), "3"},
        {Real(0.5), "0.50"},
        {Real(-2.25), "-2.25"},
        {Real(1.0 / 3.0), "0.33"},
        {Real(kNaN), "NaN"},
        {Real(-kInf), "-inf"},
        {Real(kInf), "inf"},
        {Real(-0.0), "0"},
        {Real(2147483648.0), "2147483648"},
        // 2^63 is past the int64 range: the two-decimal form, never a wrapped integer.
        {Real(9223372036854775808.0), "9223372036854775808.00"},
        {Real(-9223372036854775808.0), "-9223372036854775808"},
        {Real(1e20), "100000000000000000000.00"},
        {truth, "1"},
        {falsity, "0"},
        {Int64(int64_t(1) << 40), "1099511627776"},
        {Int32(-7), "-7"},
        {ref, "ref 100005"},
        {Kind(VALUE_UNDEFINED), "undefined"},
        {nullPtr, "null"},
        {Kind(VALUE_OBJECT), "null"},
        {Kind(VALUE_VEC3), ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.text;

    const std::string huge = TextOf(Real(1e300));
    // 1e300 has 301 digits before the point, and ".00" adds 3 more, so a short fixed buffer would
    // not hold the text.
    EXPECT_EQ(huge.size(), 301u + 3u);
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
    // Two decimals round as printf rounds the exact binary value: ties to
    // even, and values just under a tie down.
    for (double d : {0.125, 0.375, 2.675, 1.005, -0.001, -0.005, 123456.785, 1e-9, -1e15 - 0.5, 4503599627370495.5,
                     -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
        // The longest case, the lowest double, needs a sign, 309 digits, the point and two
        // decimals: 313 characters, well within 512.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.2f", d);
        // 0.125 is an exact tie and gives 0.12, 0.375 gives 0.38, and 2.675 is stored just below
        // the tie and gives 2.67.
        EXPECT_EQ(TextOf(Real(d)), expected) << d;
    }
    // Undefined, null pointers and even a kind with no text of its own are printed without an
    // error; only unset reports one, in a later test.
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(RValueTest, TextOfArraysQuotesStringsAndCutsRecursion)
{
    ScriptVar a = ScriptVar::NewArray();
    a[0] = ScriptVar(1.0);
    a[1] = ScriptVar("a");
    EXPECT_EQ(TextOf(a.Value()), "[ 1,\"a\" ]");
    // The opening and closing parts each bring their own space, so an empty array shows two.
    EXPECT_EQ(TextOf(ScriptVar::NewArray().Value()), "[  ]");

    a[2] = a;  // a[2] holds the array itself
    EXPECT_EQ(TextOf(a.Value()), "[ 1,\"a\",\"Warning: recursive array found\" ]");
    // The outermost call starts afresh: printing again gives the same.
    EXPECT_EQ(TextOf(a.Value()), "[ 1,\"a\",\"Warning: recursive array found\" ]");
}

// Has the signature of a compiled function, so it can be set directly as a method's body.
RValue& ToStringOfSelf(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    // Prints the struct itself again from inside its own toString.
    RValue me = RValue_Undefined();
    me.obj = self;
    me.kind = VALUE_OBJECT;
    TextBuffer inner;
    TextBuffer_AppendText(&inner, "<");
    RValue_ToString(&me, &inner);
    TextBuffer_AppendText(&inner, ">");
    // The text goes into the result before the buffer that holds it is freed.
    RValue_SetString(&result, inner.Text());
    TextBuffer_Free(&inner);
    return result;
}

TEST_F(RValueTest, TextOfStructsComesFromToStringAndCutsRecursion)
{
    VXObjectBase* plain = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v = Kind(VALUE_OBJECT);
    v.obj = plain;
    // With no toString to be found, a struct prints as nothing and reports no error.
    EXPECT_EQ(TextOf(v), "");

    // The method sits on the prototype: prototypes count.
    VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    auto* method = new CScriptRef();
    method->function = ToStringOfSelf;
    proto->AddObject("toString", method, VALUE_FLAG_MEMBER);
    plain->prototype = proto;
    // The outer conversion calls the method, which writes "<" and converts the same struct again.
    // That inner conversion finds the struct already being printed and gives the quoted warning
    // instead of calling the method once more, then ">" closes the text.
    EXPECT_EQ(TextOf(v), "<\"Warning: recursive struct found\">");
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(RValueTest, TextOfUnsetReportsAndAppendsNothing)
{
    EXPECT_EQ(TextOf(Kind(VALUE_UNSET)), "");
    EXPECT_EQ(LastError(), "STRING argument is unset");
}

// --- Number conversions.

TEST_F(RValueTest, ToInt32TruncatesAndGuardsTheRange)
{
    struct Case {
        RValue value;
        int32_t expected;
    };
    // These own the texts. The table below holds bitwise copies that are not counted, so the three
    // variables must outlive it.
    ScriptVar binary("0b101"), trailing("12abc"), blank(" 7");
    // Reals outside the int32 range and NaN give INT32_MIN, so that result may be either a real
    // minimum or a failed conversion. An int64 keeps its low 32 bits instead: 2^32 + 5 gives 5.
    const Case cases[] = {
        {binary.Value(), 5},
        {trailing.Value(), 12},
        {blank.Value(), 7},
        {Real(3.9), 3},
        {Real(-3.9), -3},
        {Real(3e10), INT32_MIN},
        {Real(2147483648.0), INT32_MIN},
        {Real(-2147483648.0), INT32_MIN},
        {Real(2147483647.0), INT32_MAX},
        {Real(1e300), INT32_MIN},
        {Real(kNaN), INT32_MIN},
        {Real(-0.0), 0},
        {Int64((int64_t(1) << 32) + 5), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_ToInt32(&c.value), c.expected) << TextOf(c.value);
    EXPECT_TRUE(s_errors.empty());

    ScriptVar bad("abc");
    // A failed conversion gives 0 and reports an error, so the 0 alone cannot be told from a
    // converted "0".
    EXPECT_EQ(RValue_ToInt32(&bad.Value()), 0);
    EXPECT_EQ(LastError(), "unable to convert string \"abc\" to integer");
    RValue undefined = Kind(VALUE_UNDEFINED);
    EXPECT_EQ(RValue_ToInt32(&undefined), 0);
    EXPECT_EQ(LastError(), "I32 argument is undefined");
    ScriptVar array = ScriptVar::NewArray();
    EXPECT_EQ(RValue_ToInt32(&array.Value()), 0);
    EXPECT_EQ(LastError(), "I32 argument is array");
}

TEST_F(RValueTest, ToInt64SaturatesInfinitiesAndGuardsTheRange)
{
    struct Case {
        double d;
        int64_t expected;
    };
    // Infinities go to the end of the range on their own side, but a finite value that is too
    // large gives INT64_MIN even when positive, as 1e20 does. NaN gives 0 here, unlike the int32
    // conversion. 2^53 + 1 has no double of its own, so the literal is already 2^53 before the
    // call.
    const Case cases[] = {
        {kInf, INT64_MAX},
        {-kInf, INT64_MIN},
        {kNaN, 0},
        {1e20, INT64_MIN},
        {9223372036854775808.0, INT64_MIN},
        {-9223372036854775808.0, INT64_MIN},
        {9007199254740993.0, 9007199254740992},
        {-2.5, -2},
    };
    for (const Case& c : cases) {
        RValue v = Real(c.d);
        EXPECT_EQ(RValue_ToInt64(&v), c.expected) << c.d;
    }
}

TEST_F(RValueTest, ToBoolOfTextsAndUndefined)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The words match in any of the tested letter cases. Other texts are read as numbers, where 2
    // is true and exactly one half is still false.
    const Case cases[] = {{"TRUE", true}, {"True", true}, {"false", false}, {"2", true}, {"0.5", false}};
    for (const Case& c : cases) {
        ScriptVar s(c.text);
        EXPECT_EQ(RValue_ToBool(&s.Value()), c.expected) << c.text;
    }
    EXPECT_TRUE(s_errors.empty());
    ScriptVar yes("yes");
    EXPECT_FALSE(RValue_ToBool(&yes.Value()));
    EXPECT_EQ(LastError(), "unable to convert string \"yes\" to bool");
    RValue undefined = Kind(VALUE_UNDEFINED);
    EXPECT_FALSE(RValue_ToBool(&undefined));
}

TEST_F(RValueTest, ToRealOfTextsAndUnconvertibleKinds)
{
    ScriptVar ref("ref 12");
    // The text form of a reference converts back to its number, here without the type bits.
    EXPECT_EQ(RValue_ToReal(&ref.Value()), 12.0);
    ScriptVar hex("0x10");
    EXPECT_EQ(RValue_ToReal(&hex.Value()), 16.0);

    RValue undefined = Kind(VALUE_UNDEFINED);
    EXPECT_EQ(RValue_ToReal(&undefined), 0.0);
    EXPECT_EQ(LastError(), "REAL argument incorrect type undefined");
    ScriptVar array = ScriptVar::NewArray();
    EXPECT_EQ(RValue_ToReal(&array.Value()), 0.0);
    EXPECT_EQ(LastError(), "REAL argument incorrect type array");
    RValue unset = Kind(VALUE_UNSET);
    // Only the message is checked for unset values and unreadable words; what the call returns is
    // left open.
    RValue_ToReal(&unset);
    EXPECT_EQ(LastError(), "REAL argument is unset");
    ScriptVar word("abc");
    RValue_ToReal(&word.Value());
    EXPECT_EQ(LastError(), "unable to convert string \"abc\" to number");

    // A struct without valueOf is not a number.
    RValue object = Kind(VALUE_OBJECT);
    object.obj = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // NaN and not 0, which is what undefined and arrays give.
    EXPECT_TRUE(std::isnan(RValue_ToReal(&object)));
}

TEST_F(RValueTest, KindNamesAndHash)
{
    RValue method = Kind(VALUE_OBJECT);
    method.obj = new CScriptRef();
    RValue object = Kind(VALUE_OBJECT);
    object.obj = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // Both values have the same kind, so the name has to come from the object they point at.
    EXPECT_STREQ(RValue_KindName(&method), "method");
    EXPECT_STREQ(RValue_KindName(&object), "struct");
    RValue odd = Kind(99);
    EXPECT_STREQ(RValue_KindName(&odd), "unknown");
    RValue unset = Kind(VALUE_UNSET);
    EXPECT_STREQ(RValue_KindName(&unset), "unknown");

    RValue truth = RValue_Undefined();
    truth.InitBool(true);
    RValue falsity = RValue_Undefined();
    falsity.InitBool(false);
    // The hash does not separate the two bools, so equal hashes do not mean equal values.
    EXPECT_EQ(RValue_Hash(&truth), RValue_Hash(&falsity));
    EXPECT_EQ(RValue_Hash(&truth), 0u);
    RValue undefined = Kind(VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Hash(&undefined), 1u);
    RValue huge = Real(1e300);
    // 1e300 is beyond the int32 range, so the hash is the same INT32_MIN that the int32 conversion
    // gives for it.
    EXPECT_EQ(RValue_Hash(&huge), uint32_t(INT32_MIN));
}

}  // namespace
