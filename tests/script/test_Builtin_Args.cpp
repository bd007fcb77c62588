// The argument getters: their conversions by kind, their messages and
// fallbacks, and the scratch texts and method values they hand out.
#include <cmath>
#include <cstring>
#include <limits>

#include "Builtin_TestSupport.h"
#include "script/Builtin_Args.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

using BuiltinArgs = BuiltinFixture;

// Sets a real through InitReal on a value that starts as undefined. The result holds no reference,
// so a test may drop it without releasing anything.
RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// Stores the 64 bits as they are and only then tags them, so nothing is converted or counted. The
// caller must pass the form the kind uses: a true bool is 0x3FF0000000000000, the bits of the
// double 1.0, and an object is its address as an integer.
RValue Payload(uint32_t kind, uint64_t bits)
{
    RValue v = RValue_Undefined();
    v.v64 = int64_t(bits);
    v.kind = kind;
    return v;
}

// Owns a string value for the length of a test.
struct Text {
    // The constructor's string is released once, in the destructor. A test that places v in a case
    // table must keep the Text alive until the table is done with.
    RValue v = RValue_Undefined();
    explicit Text(const char* text) { RValue_SetString(&v, text); }
    ~Text() { RValue_ReleaseRefs(&v); }
};

// Each row is one value with the result expected from three getters. VXGI32 takes the low half of
// the 64-bit truncation: 4294967297 is 2^32 + 1 and leaves 1, and -3e9 leaves 0x4D2FA200. VXGU32
// parts from it for reals below the int32 range, which give 0x80000000.
TEST_F(BuiltinArgs, IntegerGettersTruncateAndKeepTheLow32Bits)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        RValue v;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
    };
    // The low half of INT64_MIN is zero, which is why the NaN and 1e300 rows expect 0 from the
    // 32-bit getters beside INT64_MIN from VXGI64.
    const Case cases[] = {
        {Real(4294967297.0), 1, 1, 4294967297},
        {Real(-1.0), -1, 0xFFFFFFFF, -1},
        {Real(4294967296.0), 0, 0, 4294967296},
        {Real(3.9), 3, 3, 3},
        {Real(-3.9), -3, 0xFFFFFFFD, -3},
        {Real(-3e9), 0x4D2FA200, 0x80000000, -3000000000},  // below int32: the indefinite 32-bit value
        // NaN and doubles beyond int64 take the indefinite value, never UB.
        {Real(kNaN), 0, 0, INT64_MIN},
        {Real(1e300), 0, 0, INT64_MIN},
        {Real(-1e300), 0, 0x80000000, INT64_MIN},
        {Payload(VALUE_BOOL, 0x3FF0000000000000), 1, 1, 1},
        {Payload(VALUE_INT32, 0xFFFFFFFF), -1, 0xFFFFFFFF, -1},  // sign-extended for int64
        {Payload(VALUE_INT64, 0x100000005), 5, 5, 0x100000005},
        {Payload(VALUE_REF, kInstanceRefBits | 100005), 100005, 100005, 100005},
    };
    for (const Case& c : cases) {
        // The local copy serves as an argument block of one, which the getters read at index 0.
        RValue v = c.v;
        EXPECT_EQ(VXGI32(&v, 0), c.i32) << v.kind << " " << v.val;
        EXPECT_EQ(VXGU32(&v, 0), c.u32) << v.kind << " " << v.val;
        EXPECT_EQ(VXGI64(&v, 0), c.i64) << v.kind << " " << v.val;
    }
    // Numbers that do not fit are changed without a message; only a wrong kind or a refused text
    // raises one.
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(BuiltinArgs, RealFloatAndPointerGettersByKind)
{
    // The bits that mark an instance reference must not reach the number: only the id 100005 comes
    // back, from VXGR as a real and from VXGPtrOrInt as an integer.
    RValue ref = Payload(VALUE_REF, kInstanceRefBits | 100005);
    // 2^40 needs more than 32 bits but is exact in a double, so a getter that went through a
    // 32-bit integer would fail here.
    RValue i64 = Payload(VALUE_INT64, uint64_t(1) << 40);
    // Far above the largest float, so the narrowing in VXGF gives infinity instead of an error.
    RValue huge = Real(1e300);
    // An address that is only compared and never followed. VXGPtrOrInt gives the same address as
    // an integer.
    RValue ptr = Payload(VALUE_PTR, 0xABC0);
    EXPECT_EQ(VXGR(&ref, 0), 100005.0);
    EXPECT_EQ(VXGR(&i64, 0), 1099511627776.0);
    EXPECT_EQ(VXGF(&huge, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(VXGPointer(&ptr, 0), reinterpret_cast<void*>(0xABC0));
    EXPECT_EQ(VXGPtrOrInt(&ptr, 0), 0xABC0);
    EXPECT_EQ(VXGPtrOrInt(&ref, 0), 100005);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(BuiltinArgs, TextsMustStartWithADigitExceptForTheFloatGetter)
{
    // The first two lookalikes differ in outcome: "12" converts, while "12abc" passes the
    // first-digit check and fails only in the conversion.
    Text twelve("12"), trailing("12abc"), hex("0x1F"), minus("-5"), letter("x12"), empty("");
    EXPECT_EQ(VXGI32(&twelve.v, 0), 12);
    EXPECT_EQ(VXGR(&hex.v, 0), 31.0);
    // JS_ToNumber makes NaN of trailing characters; NaN truncates to the
    // indefinite integer.
    EXPECT_TRUE(std::isnan(VXGR(&trailing.v, 0)));
    // This 0 is not the fallback: the NaN becomes INT64_MIN and its low 32 bits are 0. The check
    // below that no message was raised tells the two apart.
    EXPECT_EQ(VXGI32(&trailing.v, 0), 0);
    EXPECT_EQ(VXGF(&minus.v, 0), -5.0f);
    EXPECT_TRUE(s_errors.empty());

    // From here each call is refused, gives 0 and raises one message, which makes the three
    // counted at the end. VXGR refuses the same "-5" that VXGF has just converted.
    EXPECT_EQ(VXGR(&minus.v, 0), 0.0);
    EXPECT_EQ(VXGI64(&empty.v, 0), 0);
    EXPECT_EQ(VXGF(&letter.v, 0), 0.0f);
    EXPECT_EQ(s_errors.size(), 3u);
}

TEST_F(BuiltinArgs, BooleanGetterByKind)
{
    struct Case {
        RValue v;
        bool expected;
    };
    // Numbers are true only above one half, so 0.5 is false, 0.51 is true and the int32 -1 is
    // false although it is not zero. A bool holding NaN is true, which a plain "greater than 0.5"
    // test would get wrong. Pointers are true when not null.
    const Case cases[] = {
        {Real(0.5), false},
        {Real(0.51), true},
        {Payload(VALUE_BOOL, 0x7FF8000000000000), true},  // NaN bool
        {Payload(VALUE_BOOL, 0), false},
        {Payload(VALUE_PTR, 0), false},
        {Payload(VALUE_PTR, 8), true},
        {Payload(VALUE_INT32, 0xFFFFFFFF), false},
        {Payload(VALUE_INT64, 1), true},
        {Payload(VALUE_REF, kInstanceRefBits), false},
        {RValue_Undefined(), false},  // without a message
    };
    for (const Case& c : cases) {
        RValue v = c.v;
        EXPECT_EQ(VXGB(&v, 0), c.expected) << v.kind << " " << v.v64;
    }
    EXPECT_TRUE(s_errors.empty());
}

// Every getter's message and fallback: argument numbers from 1 with the
// kind name, but from 0 without it for the array and callable getters.
TEST_F(BuiltinArgs, MessagesNameTheBuiltinTheArgumentAndTheKind)
{
    Text word("word");
    // A kind without a name of its own in the messages; the rows that use it expect "unknown".
    RValue unset = Payload(VALUE_UNSET, 0);
    RValue vec3 = Payload(VALUE_VEC3, 0);
    RValue boolean = Payload(VALUE_BOOL, 0x3FF0000000000000);
    struct Case {
        RValue v;
        std::function<bool(RValue*)> get;  // true when the fallback came back
        const char* message;
    };
    // The messages are compared whole, so a changed wording in a getter needs the same change
    // here. VXGI64, VXGPointer and VXGPtrOrInt add no getter name in brackets, and VXGPtrOrInt
    // falls back to -1 where the other number getters give 0.
    const Case cases[] = {
        {RValue_Undefined(), [](RValue* a) { return VXGR(a, 2) == 0.0; },
         "probe argument 3 incorrect type (undefined) expecting a Number (VXGR)"},
        {word.v, [](RValue* a) { return VXGF(a, 2) == 0.0f; },
         "probe argument 3 incorrect type (string) expecting a Number (VXGF)"},
        {word.v, [](RValue* a) { return VXGI32(a, 2) == 0; },
         "probe argument 3 incorrect type (string) expecting a Number (VXGI32)"},
        {unset, [](RValue* a) { return VXGU32(a, 2) == 0; },
         "probe argument 3 incorrect type (unknown) expecting a Number (VXGU32)"},
        {vec3, [](RValue* a) { return VXGI64(a, 2) == 0; },
         "probe argument 3 incorrect type (vec3) expecting a Number"},
        {word.v, [](RValue* a) { return VXGB(a, 2) == false; },
         "probe argument 3 incorrect type (string) expecting a Boolean (VXGB)"},
        {unset, [](RValue* a) { return std::strcmp(VXGS(a, 2), "") == 0; },
         "probe argument 3 incorrect type (unknown) expecting a String (VXGS)"},
        {Real(1), [](RValue* a) { return VXGPointer(a, 2) == nullptr; },
         "probe argument 3 incorrect type (number) expecting a Pointer"},
        {boolean, [](RValue* a) { return VXGPtrOrInt(a, 2) == -1; },
         "probe argument 3 incorrect type (bool) expecting a Number or Pointer"},
        {Real(1), [](RValue* a) { return VXGStruct(a, 2) == nullptr; },
         "probe argument 3 incorrect type (number) needs to be a struct"},
        {Real(1), [](RValue* a) { return VXGArray(a, 2) == nullptr; }, "probe :: argument 2 is not an array"},
        {word.v, [](RValue* a) { return VXGCallable(nullptr, nullptr, a, 2) == nullptr; },
         "probe :: argument 2 is neither a method or a function"},
    };
    for (const Case& c : cases) {
        // Emptied for each row so that the count below belongs to this getter alone.
        s_errors.clear();
        // The bad value sits at index 2 behind two valid numbers. A number getter that read the
        // wrong slot would find nothing to complain about and the row would fail.
        RValue args[3] = {Real(0), Real(0), c.v};
        bool fellBack = false;
        RunAs("probe", args, 3, [&](RValue* a) { fellBack = c.get(a); });
        EXPECT_TRUE(fellBack) << c.message;
        // An assertion that ends the test, since the next line reads the first message and must
        // not do so on an empty list.
        ASSERT_EQ(s_errors.size(), 1u) << c.message;
        EXPECT_EQ(s_errors[0], c.message);
    }

    // Argument 0: the array getter prints 0, the number getters 1.
    s_errors.clear();
    // A number is wrong for both getters, so one value yields both messages, in the order of the
    // calls.
    RValue first = Real(7);
    RunAs("probe", &first, 1, [](RValue* a) {
        VXGArray(a, 0);
        VXGPointer(a, 0);
    });
    EXPECT_EQ(s_errors, (std::vector<std::string>{"probe :: argument 0 is not an array",
                                                  "probe argument 1 incorrect type (number) expecting a Pointer"}));
}

TEST_F(BuiltinArgs, StructAndArrayGettersRefuseTheWrongObjects)
{
    VXObjectBase* structObject = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue object = Payload(VALUE_OBJECT, reinterpret_cast<uintptr_t>(structObject));
    EXPECT_EQ(VXGStruct(&object, 0), structObject);
    EXPECT_TRUE(VXGB(&object, 0));
    // VXGStruct has to compare the whole kind field; masking off the upper bits first would accept
    // this value.
    object.kind |= 0x01000000;  // bits above the kind: not exactly kind 6
    EXPECT_EQ(VXGStruct(&object, 0), nullptr);
    object.kind = VALUE_OBJECT;
    // The value is still an object, but the object itself is now an instance, so the second check
    // of VXGStruct refuses it. The kind is put back afterwards, leaving the object as it was
    // allocated.
    structObject->kind = OBJECT_KIND_INSTANCE;
    EXPECT_EQ(VXGStruct(&object, 0), nullptr);
    structObject->kind = OBJECT_KIND_STRUCT;
    // One message from the changed value kind and one from the changed object kind; the two calls
    // that succeeded added none.
    EXPECT_EQ(s_errors.size(), 2u);

    s_errors.clear();
    RValue array = RValue_Undefined();
    // The getter must hand out this very store, not a copy, so the checks compare pointers.
    RefDynamicArrayOfRValue* store = RValue_InitArray(&array);
    EXPECT_EQ(VXGArray(&array, 0), store);
    // The flag alone refuses nothing: the array is turned down only when the caller passes true as
    // the third argument.
    store->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(VXGArray(&array, 0), store);
    RunAs("probe", &array, 1, [&](RValue* a) { EXPECT_EQ(VXGArray(a, 0, true), nullptr); });
    EXPECT_EQ(s_errors, std::vector<std::string>{"probe :: argument 0 cannot be an immutable array"});
    RValue_ReleaseRefs(&array);
}

TEST_F(BuiltinArgs, StringGetterGivesTheTextOrAScratchCopyOfTheValuesText)
{
    Text word("word");
    EXPECT_EQ(VXGS(&word.v, 0), word.v.str->text);  // no copy

    struct Case {
        RValue v;
        const char* text;
    };
    // A real with a fraction is written with two decimals, so 2.5 becomes "2.50", while the whole
    // number 3 has none.
    const Case cases[] = {
        {Real(2.5), "2.50"},
        {Real(3), "3"},
        {Payload(VALUE_BOOL, 0x3FF0000000000000), "1"},
        {RValue_Undefined(), "undefined"},
        {Payload(VALUE_INT64, uint64_t(1) << 40), "1099511627776"},
        {Payload(VALUE_REF, kInstanceRefBits | 100005), "ref 100005"},
    };
    // Keeps the pointers, not copies of the texts, so that the second loop can detect a scratch
    // text overwritten by a later one.
    std::vector<const char*> handedOut;
    for (const Case& c : cases) {
        RValue v = c.v;
        const char* text = VXGS(&v, 0);
        EXPECT_STREQ(text, c.text);
        handedOut.push_back(text);
    }
    // Earlier texts stay intact while later ones (and an overflow into an
    // extra block) are taken in the same frame.
    Code_ScratchAlloc(4096);
    for (size_t i = 0; i < handedOut.size(); ++i) EXPECT_STREQ(handedOut[i], cases[i].text);

    // A string value with a null pointer. VXGS must not follow it, and raises no message, unlike
    // for a value of the wrong kind.
    RValue missing = Payload(VALUE_STRING, 0);
    EXPECT_STREQ(VXGS(&missing, 0), "");
    EXPECT_TRUE(s_errors.empty());
}

void Nop(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

// A stand-in for the `method` builtin: records its arguments and answers a
// marker value.
struct MethodStandIn {
    // The state is static because the builtin table takes a plain function; -1 stands for "not
    // called yet".
    static inline int argc = -1;
    static inline RValue first, second;
    static void Body(RValue& result, VXObjectBase*, VXObjectBase*, int n, RValue* args)
    {
        argc = n;
        first = args[0];
        second = args[1];
        result.InitReal(-77);
    }
};

TEST_F(BuiltinArgs, CallableGetterMakesMethodValuesOfBuiltinIndices)
{
    // The order matters: "target" has to take index 0, the number handed to the getter below, and
    // "method" then takes index 1.
    Function_Add("target", Nop, 0, 0);
    Function_Add("method", MethodStandIn::Body, 2, 0);

    RValue index = Payload(VALUE_INT32, 0);
    // The getter finds the index of a builtin, calls "method" with undefined and that index, and
    // returns the result in storage of its own, which is why the pointer differs from &index and
    // the value is the marker -77.
    RValue* made = VXGCallable(nullptr, nullptr, &index, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, &index);
    EXPECT_EQ(made->val, -77.0);
    EXPECT_EQ(MethodStandIn::argc, 2);
    EXPECT_EQ(MethodStandIn::first.kind, VALUE_UNDEFINED);
    EXPECT_EQ(MethodStandIn::second.AsInt32(), 0);

    // A method value is handed back itself.
    auto* method = new CScriptRef();
    RValue methodValue = Payload(VALUE_OBJECT, reinterpret_cast<uintptr_t>(method));
    EXPECT_EQ(VXGCallable(nullptr, nullptr, &methodValue, 0), &methodValue);
    EXPECT_TRUE(s_errors.empty());

    // Numbers that name nothing: the builtin count, a negative number, a
    // script id while no script exists.
    for (double id : {2.0, -1.0, 100000.0}) {
        RValue v = Real(id);
        EXPECT_EQ(VXGCallable(nullptr, nullptr, &v, 0), nullptr) << id;
    }
    // One message for each of the three numbers.
    EXPECT_EQ(s_errors.size(), 3u);
}

}  // namespace
