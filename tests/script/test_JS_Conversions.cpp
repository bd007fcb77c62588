// Conversions and comparisons by the language's object rules: number text,
// texts to numbers, equality, ordering and the integer conversions.
#include <cmath>
#include <cstring>
#include <limits>

#include "host/UTF8.h"
#include "Value_TestSupport.h"
#include "host/Memory_Manager.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/Variable_Instances.h"
#include "script/VXObjectBase.h"

namespace {

using JSTest = ValueFixture;

// NaN compares unequal even to itself, so a table row that expects it can't go through EXPECT_EQ
// on the number. The loop over texts tests such rows with std::isnan instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs JS_ToString and records a test failure when its status is not 0, yet still returns whatever
// text is there. EXPECT is needed here because ASSERT works only in functions returning void. The
// std::string is built before the local value is destroyed.
std::string StringOf(const RValue& v)
{
    ScriptVar out;
    EXPECT_EQ(JS_ToString(&out.Value(), &v), 0);
    return out.Text();
}

TEST_F(JSTest, NumberTextIsTheShortestRoundTripInTheLanguagesForm)
{
    struct Case {
        double d;
        const char* text;
    };
    // The rows sit on either side of the switches to exponent form: 1e20 is written out in full
    // and 1e21 is not, 0.000001 stays plain and 1e-7 does not. Negative zero loses its sign.
    // 5e-324 and 1.7976931348623157e308 are the smallest and largest positive finite doubles.
    const Case cases[] = {
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.5e21, "1500000000000000000000"},
        {1.5e22, "1.5e+22"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {-0.0, "0"},
        {-42, "-42"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {2147483648.0, "2147483648"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e300, "1e+300"},
    };
    for (const Case& c : cases) EXPECT_EQ(StringOf(Real(c.d)), c.text) << c.d;
    EXPECT_EQ(StringOf(Int32(5)), "5");
    // The exact last digits show that a 64-bit integer is not printed by the shortest round-trip
    // rule for doubles, which would end this number in 6000 instead of 5808.
    EXPECT_EQ(StringOf(Int64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(StringOf(Kind(VALUE_NULL)), "null");
    EXPECT_EQ(StringOf(Kind(VALUE_UNDEFINED)), "undefined");
    EXPECT_EQ(StringOf(ScriptVar(true).Value()), "true");
    EXPECT_EQ(StringOf(Kind(VALUE_VEC3)), "[[unknown]]");
}

TEST_F(JSTest, TextsToNumbers)
{
    struct Case {
        const char* text;
        double d;
    };
    // Blank or empty text is 0, but a prefix without digits ("0x", "-") or trailing junk ("12abc")
    // makes the whole text NaN. The literal with the ideographic space is split because a hex
    // escape takes in every hex digit after it, so an unsplit "\x807" would be one escape.
    const Case cases[] = {
        {"  12  ", 12}, {"0x1F", 31}, {"0x", kNaN}, {"", 0}, {"   ", 0}, {"1e3", 1000},
        {"12abc", kNaN}, {"-Infinity", -kInf}, {"+Infinity", kInf}, {"Infinity", kInf},
        {"Infinityx", kNaN}, {"abc", kNaN}, {".5", 0.5}, {"-", kNaN},
        {"\xE3\x80\x80" "7\xE2\x80\xA8", 7},  // ideographic space, line separator
    };
    for (const Case& c : cases) {
        ScriptVar text(c.text);
        ScriptVar out;
        ASSERT_EQ(JS_ToNumber(&out.Value(), &text.Value()), 0);
        ASSERT_EQ(out.Kind(), VALUE_REAL) << c.text;
        if (std::isnan(c.d)) EXPECT_TRUE(std::isnan(out.Value().val)) << c.text;
        else EXPECT_EQ(out.Value().val, c.d) << c.text;
    }
    // 0x80000000 is 2147483648, one more than the largest int32, and comes back as an int64 to be
    // read from v64. The shorter 0x1F above came back as a real, so check the kind before choosing
    // the field.
    ScriptVar big("0x80000000");
    ScriptVar out;
    JS_ToNumber(&out.Value(), &big.Value());
    ASSERT_EQ(out.Kind(), VALUE_INT64);
    EXPECT_EQ(out.Value().v64, 2147483648ll);
    RValue null = Kind(VALUE_NULL);
    JS_ToNumber(&out.Value(), &null);
    EXPECT_EQ(out.Value().val, 0.0);
    ScriptVar truth(true);
    JS_ToNumber(&out.Value(), &truth.Value());
    EXPECT_EQ(out.Value().val, 1.0);
}

TEST_F(JSTest, MalformedUtf8IsDecodedWithinTheText)
{
    // A text ending in the lead byte of a four-byte sequence, held in a block
    // of exactly its size: decoding must not read past it.
    char* bytes = static_cast<char*>(MemAlloc(3));
    // Copies exactly three bytes, leaving out the literal's terminator, so no zero byte in the
    // block can stop a decoder that ignores the end pointer.
    std::memcpy(bytes, "1 \xF0", 3);
    const char* at = bytes + 2;
    // A cut sequence yields 0 and moves the cursor to the end, so a loop that runs until the end
    // still finishes.
    EXPECT_EQ(utf8_next_char_in(&at, bytes + 3), 0u);
    EXPECT_EQ(at, bytes + 3);
    MemoryManager::Free(bytes);

    // The lead byte alone gives the length: two-byte characters with lead
    // bytes D0 to DF (Cyrillic, Hebrew, Arabic) are two bytes, and F8 to FF
    // count as three.
    const struct {
        const char* text;
        uint32_t codePoint;
        int length;
    } leads[] = {{"\xD0\xA0!", 0x420, 2}, {"\xC3\xA9", 0xE9, 2}, {"\xE2\x82\xAC", 0x20AC, 3},
                 {"\xF0\x9F\x98\x80", 0x1F600, 4}, {"\x80" "A", 0x01, 2}, {"\xFF\x80\x80!", 0x0F000, 3}};
    // Continuation bytes are masked, not checked. D0 A0 gives (0x10 << 6) | 0x20 = 0x420, while 80
    // followed by 'A' gives 0x41 & 0x3F = 1 and uses up the letter. The "!" after some sequences
    // shows that the cursor stops before the next character.
    for (const auto& lead : leads) {
        const char* p = lead.text;
        EXPECT_EQ(utf8_next_char_in(&p, lead.text + std::strlen(lead.text)), lead.codePoint) << lead.text;
        EXPECT_EQ(p - lead.text, lead.length);
    }

    // The two bytes left of the space do not count as white space, so they are junk after the 1.
    // Skipping them would give 1 instead of NaN.
    ScriptVar cut("1 \xE3\x80");  // a cut three-byte space
    ScriptVar out;
    JS_ToNumber(&out.Value(), &cut.Value());
    EXPECT_TRUE(std::isnan(out.Value().val));
}

TEST_F(JSTest, WhiteSpaceCategories)
{
    // The set goes beyond visible blanks: it takes in format characters (200B, FEFF), a spacing
    // combining mark (0903), private use (E000) and a surrogate (D800).
    const uint32_t spaces[] = {0x20, 0x09, 0x0D, 0xA0, 0x2028, 0x3000, 0x200B, 0xFEFF, 0x0903, 0xE000, 0xD800};
    for (uint32_t c : spaces) EXPECT_TRUE(IsUnicodeSpace(c)) << std::hex << c;
    // 0x85 is refused although the control characters 09 and 0D are accepted. 0x110000 is one past
    // the last Unicode code point, so out-of-range input must answer false.
    const uint32_t others[] = {'a', '0', 0x85, 0x0300, 0x4E00, 0x110000};
    for (uint32_t c : others) EXPECT_FALSE(IsUnicodeSpace(c)) << std::hex << c;
}

TEST_F(JSTest, AbstractEquality)
{
    struct Case {
        RValue x, y;
        bool equal;
    };
    ScriptVar one("1"), a("a"), a2("a");
    RValue truth = ScriptVar(true).Value();
    // INT64_MAX and INT64_MAX - 1 both round to 2^63 as doubles, so they differ only if they are
    // compared as integers. The checks after the loop pick rows by index: add new rows at the end.
    const Case cases[] = {
        {one.Value(), Real(1), true},
        {Kind(VALUE_NULL), Kind(VALUE_UNDEFINED), true},
        {truth, Real(1), true},
        {Kind(VALUE_NULL), Real(0), false},
        {Int32(5), Int32(5), true},
        {Int32(5), Real(5), true},
        {Int64(INT64_MAX), Int64(INT64_MAX - 1), false},
        {Real(kNaN), Real(kNaN), false},
        {Real(0.0), Real(-0.0), true},
        {a.Value(), a2.Value(), true},
        {a.Value(), one.Value(), false},
    };
    for (const Case& c : cases) {
        RValue out = RValue_Undefined();
        ASSERT_EQ(JS_AbstractEquals(&out, &c.x, &c.y), 0);
        EXPECT_EQ(out.val, c.equal ? 1.0 : 0.0) << TextOf(c.x) << " == " << TextOf(c.y);
    }
    // Strict equality looks past the numeric kind, so int32 5 equals real 5, but it does not
    // convert text: "1" and 1 were equal in the loop and are not here.
    EXPECT_TRUE(JS_StrictEquals(&cases[4].x, &cases[5].y));
    EXPECT_FALSE(JS_StrictEquals(&cases[0].x, &cases[0].y));
    EXPECT_TRUE(JS_SameValue(&cases[9].x, &cases[9].y));
    EXPECT_FALSE(JS_SameValue(&cases[7].x, &cases[7].y));
}

TEST_F(JSTest, LessThanOfTextsAndNumbers)
{
    struct Case {
        const char* x;
        const char* y;
        bool less;
    };
    const Case cases[] = {
        {"a", "ab", true}, {"b", "a", false}, {"ab", "a", false}, {"", "a", true}, {"a", "", false},
        {"\xC3\xA9", "\xE2\x82\xAC", true},  // U+00E9 < U+20AC by code point
    };
    for (const Case& c : cases) {
        ScriptVar x(c.x), y(c.y), out;
        ASSERT_EQ(JS_LessThan(&out.Value(), &x.Value(), &y.Value(), true), 0);
        EXPECT_EQ(out.Value().val, c.less ? 1.0 : 0.0) << c.x << " < " << c.y;
    }
    ScriptVar out;
    RValue nan = Real(kNaN), one = Real(1), inf = Real(kInf);
    // A comparison with NaN answers undefined, not 0, so a caller has to look at the kind before
    // reading val as a yes or no.
    JS_LessThan(&out.Value(), &nan, &one, true);
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    JS_LessThan(&out.Value(), &one, &inf, true);
    EXPECT_EQ(out.Value().val, 1.0);
    RValue minusZero = Real(-0.0), zero = Real(0.0);
    JS_LessThan(&out.Value(), &minusZero, &zero, false);
    EXPECT_EQ(out.Value().val, 0.0);
}

TEST_F(JSTest, IntegerConversionsWrapModulo2To32)
{
    struct Case {
        double d;
        double int32, uint32;
    };
    // Fractions are cut toward zero before wrapping: -1.5 becomes -1, and as unsigned 2^32 - 1 =
    // 4294967295. 2147483648 is past the signed range, so 2^32 is subtracted, giving -2147483648.
    // NaN and infinity become 0.
    const Case cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-1.5, -1, 4294967295.0},
        {-1, -1, 4294967295.0},
        {4294967297.0, 1, 1},
        {kNaN, 0, 0},
        {-kInf, 0, 0},
        {1e20, 1661992960.0, 0},
    };
    for (const Case& c : cases) {
        ScriptVar i, u;
        RValue v = Real(c.d);
        JS_ToInt32(&i.Value(), &v);
        JS_ToUint32(&u.Value(), &v);
        // Both results are read from val as doubles, even though they hold integer values.
        EXPECT_EQ(i.Value().val, c.int32) << c.d;
        EXPECT_EQ(u.Value().val, c.uint32) << c.d;
    }
}

// A script method writes its answer into the result it is given and returns that same reference.
RValue& ValueOfSeven(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(7);
    return result;
}

RValue& ToStringBox(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_SetString(&result, "box");
    return result;
}

TEST_F(JSTest, ObjectsConvertThroughTheirMethods)
{
    VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // StringOf can't be used until a toString exists, because it expects status 0 and JS_ToString
    // reports 1 for this object. JS_ToNumber reports success and gives NaN.
    RValue value = Kind(VALUE_OBJECT);
    value.obj = object;
    ScriptVar out;
    // Neither method: not a number, and no text.
    ASSERT_EQ(JS_ToNumber(&out.Value(), &value), 0);
    EXPECT_TRUE(std::isnan(out.Value().val));
    EXPECT_EQ(JS_ToString(&out.Value(), &value), 1);

    // toString is added alone first, so the text is checked before valueOf exists. Once both are
    // present, a result of 7 shows that the number conversion chose valueOf, since "box" is no
    // number.
    auto* toString = new CScriptRef();
    toString->function = ToStringBox;
    object->AddObject("toString", toString, VALUE_FLAG_MEMBER);
    EXPECT_EQ(StringOf(value), "box");
    auto* valueOf = new CScriptRef();
    valueOf->function = ValueOfSeven;
    object->AddObject("valueOf", valueOf, VALUE_FLAG_MEMBER);
    JS_ToNumber(&out.Value(), &value);
    EXPECT_EQ(out.Value().val, 7.0);
    EXPECT_EQ(RValue_ToInt32(&value), 7);
    // The object stands on the right, so equality has to convert that side through valueOf to find
    // 7 == 7.
    RValue seven = Real(7);
    ASSERT_EQ(JS_AbstractEquals(&out.Value(), &seven, &value), 0);
    EXPECT_EQ(out.Value().val, 1.0);
    EXPECT_TRUE(JS_IsCallable(object->FindMemberByName("valueOf")));
    EXPECT_FALSE(JS_IsCallable(&value));
    EXPECT_TRUE(JS_ToBoolean(&value));
}

TEST_F(JSTest, AnInstanceIsItsIdWhateverItsMethods)
{
    VariableInstanceHooks hooks{};
    hooks.id = [](const VXObjectBase*) { return int32_t(100007); };
    Variable_SetInstanceHooks(&hooks);
    VXObjectBase* instance = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
    // This method would answer 7, so getting 100007 below proves that the id hook wins over a
    // valueOf member.
    auto* valueOf = new CScriptRef();
    valueOf->function = ValueOfSeven;
    instance->AddObject("valueOf", valueOf, VALUE_FLAG_MEMBER);
    RValue value = Kind(VALUE_OBJECT);
    value.obj = instance;
    ScriptVar out;
    ASSERT_EQ(JS_ToNumber(&out.Value(), &value), 0);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.Value().val, 100007.0);
    JS_ToInt32(&out.Value(), &value);
    EXPECT_EQ(out.Value().val, 100007.0);
    // The hooks are a local of this test, so they are withdrawn before it goes out of scope.
    Variable_SetInstanceHooks(nullptr);
}

}  // namespace
