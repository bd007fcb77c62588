// JSON of script values: the writing and reading rules, depth limits and
// the outside parsing corpus against the golden table of plain json-c.
#include <json-c/json.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "File_TestSupport.h"
#include "Json_SameValue.h"
#include "file/Json.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

class JsonTest : public FileFixture {
protected:
    void TearDown() override
    {
        Json_SetSpecialTexts(true);
        Json_SetOnDemandBytes(size_t(16) << 20);
        FileFixture::TearDown();
    }

    static std::string Stringify(const RValue& v, bool pretty = false)
    {
        RValue copy = RValue_Undefined();
        RValue_CopyInit(&copy, &v);
        std::vector<RValue> args{copy};
        if (pretty) args.push_back(Real(1));
        RValue r = Call("json_stringify", args);
        std::string text = TextOf(r);
        RValue_ReleaseRefs(&r);
        return text;
    }
    static RValue Int64(int64_t i)
    {
        RValue v = RValue_Undefined();
        v.AssignInt64(i);
        return v;
    }
    // json_parse of text, then json_stringify of the result.
    std::string RoundTrip(const char* text)
    {
        RValue v = Call("json_parse", {Str(text)});
        std::string out = Stringify(v);
        RValue_ReleaseRefs(&v);
        return out;
    }
};

TEST_F(JsonTest, NumbersAndSpecialValuesAreWrittenExactly)
{
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(1), "1.0"},
        {Real(0.1), "0.10000000000000001"},
        {Real(-0.0), "-0.0"},
        {Real(1e21), "1e+21"},
        {Real(NAN), "\"@@nan$$\""},
        {Real(INFINITY), "\"@@infinity$$\""},
        {Real(-INFINITY), "\"@@-infinity$$\""},
        {Int64(-1), "-1"},
        {Int64(2147483646), "2147483646"},
        {Int64(-2147483647), "-2147483647"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(4294967296), "4294967296.0"},
        {Int64(9007199254740993), "\"@i64@20000000000001$i64$\""},
        {Int64(-9007199254740993), "\"@i64@ffdfffffffffffff$i64$\""},
        {RValue_Undefined(), "null"},
        {Str("a/b\"c\\\x01\x1f\t\n\xc3\xa9"), "\"a\\/b\\\"c\\\\\\u0001\\u001f\\t\\n\xc3\xa9\""},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Stringify(c.value), c.text) << c.text;
        RValue_ReleaseRefs(&c.value);
    }
    RValue b = RValue_Undefined();
    b.InitBool(true);
    EXPECT_EQ(Stringify(b), "true");
    RValue p = RValue_Undefined();
    p.kind = VALUE_PTR;
    p.ptr = nullptr;
    EXPECT_EQ(Stringify(p), "null");
}

TEST_F(JsonTest, StructsArraysFormsAndCycles)
{
    RValue s = RValue_Undefined();
    Struct_Create(&s);
    JS_MakePlainObject(&s);
    RValue arr = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&arr);
    RefArray_SetLength(array, 2);
    array->ElementAt(0)->InitReal(1);
    RValue_SetString(array->ElementAt(1), "x");
    s.obj->AddValue("list", &arr, VALUE_FLAG_MEMBER);
    RValue_ReleaseRefs(&arr);
    const std::string plain = Stringify(s);
    EXPECT_EQ(plain, "{\"list\":[1.0,\"x\"]}");
    EXPECT_EQ(Stringify(s, true), "{\n  \"list\":[\n    1.0,\n    \"x\"\n  ]\n}");

    // A struct that holds itself ends with null where it comes round.
    s.obj->AddValue("self", &s, VALUE_FLAG_MEMBER);
    const std::string cyclic = Stringify(s);
    EXPECT_NE(cyclic.find("\"self\":null"), std::string::npos) << cyclic;

    // A method member is left out.
    RValue parsed = Call("json_parse", {Str("{\"a\":1,\"b\":{\"c\":[true,null]}}")});
    EXPECT_EQ(Stringify(parsed), "{\"a\":1.0,\"b\":{\"c\":[1.0,null]}}");
    ASSERT_EQ(parsed.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(parsed.obj->className, "___struct___");
    RValue_ReleaseRefs(&parsed);
    RValue_ReleaseRefs(&s);
}

// A native property's getter, reading the member "hp" of the object it is
// read on, doubled.
RValue& DoubledHp(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_ReleaseRefs(&result);
    const RValue* hp = self ? self->FindMemberByName("hp") : nullptr;
    result = RValue_Undefined();
    result.InitReal(hp ? hp->val * 2 : -1);
    return result;
}

TEST_F(JsonTest, NativePropertiesAreWrittenAsTheirGettersValues)
{
    RValue s = RValue_Undefined();
    Struct_Create(&s);
    JS_MakePlainObject(&s);
    s.obj->AddReal("hp", 21, VALUE_FLAG_MEMBER);
    s.obj->AddObject("power", Property_Create(nullptr, DoubledHp, nullptr), VALUE_FLAG_MEMBER);
    const std::string text = Stringify(s);
    EXPECT_NE(text.find("\"power\":42.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"hp\":21.0"), std::string::npos) << text;
    RValue_ReleaseRefs(&s);
}

TEST_F(JsonTest, DeepValuesStopAt128Levels)
{
    // 200 nested arrays: the writer cuts at 128 levels with null.
    RValue top = RValue_Undefined();
    RefDynamicArrayOfRValue* inner = RValue_InitArray(&top);
    for (int i = 0; i < 200; ++i) {
        RefArray_SetLength(inner, 1);
        RValue* slot = inner->ElementAt(0);
        *slot = RValue_Undefined();
        inner = RValue_InitArray(slot);
    }
    const std::string text = Stringify(top);
    EXPECT_EQ(text, std::string(128, '[') + "null" + std::string(128, ']'));
    RValue_ReleaseRefs(&top);

    // Reading: as json-c counts, 128 levels parse and 129 do not, so what
    // the writer makes reads back.
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    RValue v = Call("json_parse", {Str(ok.c_str())});
    EXPECT_EQ(v.Kind(), VALUE_ARRAY);
    EXPECT_TRUE(Errors().empty());
    RValue_ReleaseRefs(&v);
    v = Call("json_parse", {Str(deep.c_str())});
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Errors(), std::vector<std::string>{"JSON parse error"});
}

TEST_F(JsonTest, ReadingRules)
{
    struct Case {
        const char* text;
        const char* back;
    } cases[] = {
        {"[true,false,null]", "[1.0,0.0,null]"},
        {"[2147483647,2147483648,-2147483648,99999999999999999999]",
         "[2147483647.0,2147483648.0,-2147483648.0,\"@i64@7fffffffffffffff$i64$\"]"},
        {"[\"@@nan$$\",\"@@infinity$$\",\"@i64@20000000000001$i64$\",\"@@NAN$$\",\"x@@nan$$\"]",
         "[\"@@nan$$\",\"@@infinity$$\",\"@i64@20000000000001$i64$\",\"@@NAN$$\",\"x@@nan$$\"]"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3.0,\"b\":2.0}"},  // the last value, the first place
        {"\"ab\\u0000cd\"", "\"ab\""},
        {"3", "3.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.text), c.back) << c.text;

    RValue v = Call("json_parse", {Str("[\"@i64@$i64$\",\"@i64@f$i64\"]")});
    EXPECT_EQ(v.arr->ElementAt(0)->Kind(), VALUE_STRING);  // 10 bytes: too short
    EXPECT_EQ(v.arr->ElementAt(1)->Kind(), VALUE_STRING);  // no end mark
    RValue_ReleaseRefs(&v);
    // Long enough and with the end mark: an int64, 0 when no digit reads.
    v = Call("json_parse", {Str("[\"@i64@zz$i64$\",\"@i64@ff$i64$\",\"@i64@f$i64$\"]")});
    EXPECT_EQ(v.arr->ElementAt(0)->Kind(), VALUE_INT64);
    EXPECT_EQ(v.arr->ElementAt(0)->v64, 0);
    EXPECT_EQ(v.arr->ElementAt(1)->v64, 255);
    EXPECT_EQ(v.arr->ElementAt(2)->v64, 15);
    RValue_ReleaseRefs(&v);
    v = Call("json_parse", {Str("\"@i64@100000000$i64$\"")});
    EXPECT_EQ(v.Kind(), VALUE_INT64);
    EXPECT_EQ(v.v64, 0x100000000);
    RValue_ReleaseRefs(&v);
    v = Call("json_parse", {Str("2147483648")});
    EXPECT_EQ(v.Kind(), VALUE_INT64);
    RValue_ReleaseRefs(&v);

    // Turned off, special texts stay texts: a name typed by a player does
    // not arrive as a number.
    Json_SetSpecialTexts(false);
    v = Call("json_parse", {Str("\"@@infinity$$\"")});
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    RValue_ReleaseRefs(&v);
}

TEST_F(JsonTest, ParseErrors)
{
    for (const char* text : {"null", "", "{", "\xEF\xBB\xBF{}", "{\"a\"}"}) {
        Errors().clear();
        RValue v = Call("json_parse", {Str(text)});
        EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << text;
        EXPECT_EQ(Errors(), std::vector<std::string>{"JSON parse error"}) << text;
        RValue_ReleaseRefs(&v);
    }
    Errors().clear();
    Drop(Call("json_parse", {Real(3)}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"json_parse : expects a string argument"});
    Errors().clear();
    Drop(Call("json_stringify", {}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"json_stringify expects a parameter"});

    RValue out = RValue_Undefined();
    EXPECT_TRUE(Json_ParseToValue(&out, nullptr));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    EXPECT_FALSE(Json_ParseToValue(&out, "{"));
    EXPECT_TRUE(Json_ParseToValue(&out, "[1]"));
    EXPECT_EQ(out.Kind(), VALUE_ARRAY);
    RValue_ReleaseRefs(&out);
}

// The reader's two paths on one text: the same refusal, or the same value.
void ExpectPathsAgree(const std::string& text, const std::string& name)
{
    for (bool special : {true, false}) {
        Json_SetSpecialTexts(special);
        RValue fast = RValue_Undefined(), reference = RValue_Undefined();
        const bool accepted = Json_ParseToValue(&fast, text.c_str());
        EXPECT_EQ(accepted, Json_ParseToValueReference(&reference, text.c_str())) << name;
        EXPECT_TRUE(Json_SameValue(&fast, &reference)) << name;
        RValue_ReleaseRefs(&fast);
        RValue_ReleaseRefs(&reference);
    }
    Json_SetSpecialTexts(true);
}

// Texts where simdjson and json-c part ways, or nearly.
std::vector<std::string> PartingTexts()
{
    const std::string deep = std::string(kJsonMaxDepth - 9, '[') + std::string(kJsonMaxDepth - 9, ']');
    const std::string deeper = std::string(kJsonMaxDepth - 1, '[') + std::string(kJsonMaxDepth - 1, ']');
    return {
        "{\"a\":1,\"b\":2,\"a\":3}",                       // a name twice: one member
        "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"a\":[6]}",  // and the map sized for five
        "[-0, 0, -0.0, 1e-400, 2147483647, 2147483648, -2147483648, 9223372036854775807]",
        "[9223372036854775808, 18446744073709551615, 18446744073709551616, -9223372036854775809]",
        "[1e400, -1e400, 1.7976931348623157e308, 4.9e-324]",
        "[\"a\\u0000b\", \"@@nan$$\", \"@@infinity$$\", \"@i64@ff$i64$\", \"@@nan$$\\u0000x\"]",
        "{\"a\\u0000b\":1,\"a\\u0000c\":2}",
        "[\"\\ud800\", \"\\udc00\\ud800\", \"\\ud83d\\ude00\", \"\xff\", \"\t\"]",
        "null", " null ", "true", "12", "\"text\"", "[1] x", "{} {}", "[1,]", "{\"a\":1,}",
        "\xEF\xBB\xBF[1]", "\f[1]", "[1]\v", "[NaN, Infinity]", "['a']", "/* c */ [1]", "[01]", "[+1]",
        "[.5]", "[1.]", "", " ", "{\"\":{\"\":[]}}",
        deep, deeper,
    };
}

// json-c's value is the one given, whichever reader reads it.
TEST_F(JsonTest, BothReadersGiveJsonCsValues)
{
    for (const std::string& text : PartingTexts()) ExpectPathsAgree(text, text.size() < 80 ? text : "deep");
}

// Texts longer than the reader keeps its buffers for are read once: arrays
// and objects on demand, the rest into a document of their own. Each text
// is carried past that size by a long string: values of every kind in an
// array and in an object at the top, then one text for each way the
// reading refuses or declines, found only after the long string.
TEST_F(JsonTest, LongTextsGiveJsonCsValues)
{
    const std::string filler = "\"" + std::string(size_t(16) << 20, 'f') + "\"";
    const std::string values =
        "[-0, 0, -0.0, 1e-400, 2147483647, 2147483648, -2147483648, 9223372036854775807, 9223372036854775808,"
        " 18446744073709551615, 1.7976931348623157e308, 4.9e-324, 888888888888888888888003.30, -1234567890123456789012.5e-3,"
        " true, false, null,"
        " \"a\\u0000b\", \"@@nan$$\", \"@@infinity$$\", \"@i64@ff$i64$\", \"@@nan$$\\u0000x\", \"\\ud83d\\ude00\","
        " \"npc\", \"npc\", \"\", {\"a\\u0000b\":1,\"c\\u0000d\":2}, {\"\":{\"\":[]}}, [[], {}],"
        " {\"a\":1,\"b\":[2,{\"c\":null}],\"d\":\"npc\",\"e\":4.5,\"f\":\"@@-infinity$$\",\"g\":true}]";
    const std::string deep = std::string(kJsonMaxDepth - 9, '[') + std::string(kJsonMaxDepth - 9, ']');
    const std::string texts[] = {
        " \n\t[" + filler + "," + values + "]\r ",
        "{\"f\":" + filler + ",\"v\":" + values + "}",
        "[" + filler + ",{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"a\":[6]}]",
        "[" + filler + ",{\"a\\u0000b\":1,\"a\\u0000c\":2}]",
        "[" + filler + "] x", "[" + filler + ",1,]", "[" + filler + ",1", "{\"f\":" + filler + "} {}",
        "[" + filler + ",\"\xff\"]", "[" + filler + ",\"\\ud800\"]", "[" + filler + ",nul]", "[" + filler + ",tru]",
        "[" + filler + ",1e400]", "[" + filler + ",18446744073709551616]", "[" + filler + ",-9223372036854775809]",
        "[" + filler + "," + deep + "]",
        filler, "\f[" + filler + "]",
    };
    for (const std::string& text : texts) ExpectPathsAgree(text, text.substr(text.size() - 16));
}

// Numbers as json-c reads them, whichever way the text is read: through
// json-c's tree, simdjson's document, or on demand (every array text, as a
// text past 16 MiB is read). Decimals are rounded to the nearest double
// however many digits they have; integers beyond the 32-bit range are
// int64, beyond int64 the nearest end of it; -0 is the integer 0.
TEST_F(JsonTest, NumbersReadTheSameOnEveryPath)
{
    struct Case {
        const char* text;
        uint32_t kind;
        double real;
        int64_t integer;
    };
#define REAL(x) {#x, VALUE_REAL, x, 0}
    const Case cases[] = {
        // More than 19 significant digits, below 1 and above.
        REAL(0.92233720368547758080), REAL(0.30000000000000000001), REAL(-0.12345678901234567890123),
        REAL(0.99999999999999999999999), REAL(0.0000000000000000000012345678901234567890123),
        REAL(0.12345678901234567890e5), REAL(-0.12345678901234567890E-5), REAL(12345678901234567890.5),
        REAL(888888888888888888888003.30), REAL(4.94065645841246544176568792868221372e-324),
        // 19 digits or fewer, exponents.
        REAL(0.9223372036854775808), REAL(0.1), REAL(1E2), REAL(1e+2), REAL(1e-2), REAL(4.9e-324),
        REAL(1.7976931348623157e308),
        // Negative zero: the decimal forms keep the sign.
        REAL(-0.0), REAL(-0e0), REAL(-0.00000000000000000000000), {"-0", VALUE_REAL, 0.0, 0},
        // Past the doubles: json-c's reading (infinity, or 0 below the
        // smallest).
        {"1e400", VALUE_REAL, HUGE_VAL, 0}, {"-0.1000000000000000000001e400", VALUE_REAL, -HUGE_VAL, 0},
        {"1e-400", VALUE_REAL, 0.0, 0}, {"0.1000000000000000000001e-400", VALUE_REAL, 0.0, 0},
        {"1e00000000000000000002", VALUE_REAL, 100.0, 0},
        // Integers.
        {"2147483647", VALUE_REAL, 2147483647.0, 0}, {"-2147483647", VALUE_REAL, -2147483647.0, 0},
        {"2147483648", VALUE_INT64, 0, 2147483648}, {"-2147483648", VALUE_INT64, 0, -2147483648},
        {"9223372036854775807", VALUE_INT64, 0, INT64_MAX}, {"9223372036854775808", VALUE_INT64, 0, INT64_MAX},
        {"92233720368547758080", VALUE_INT64, 0, INT64_MAX}, {"-9223372036854775808", VALUE_INT64, 0, INT64_MIN},
        {"-9223372036854775809", VALUE_INT64, 0, INT64_MIN}, {"-92233720368547758080", VALUE_INT64, 0, INT64_MIN},
    };
#undef REAL
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string texts[] = {std::string("[") + c.text + "]", std::string("{\"n\":") + c.text + "}"};
        for (const std::string& text : texts) {
            RValue reference = RValue_Undefined();
            ASSERT_TRUE(Json_ParseToValueReference(&reference, text.c_str()));
            const RValue* number = reference.Kind() == VALUE_ARRAY ? reference.arr->ElementAt(0)
                                                                    : reference.obj->FindMemberByName("n");
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->Kind(), c.kind);
            if (c.kind == VALUE_REAL) {
                EXPECT_EQ(number->val, c.real);
                EXPECT_EQ(std::signbit(number->val), std::signbit(c.real));
            } else {
                EXPECT_EQ(number->v64, c.integer);
            }
            for (size_t onDemand : {size_t(16) << 20, size_t(0)}) {
                Json_SetOnDemandBytes(onDemand);
                RValue value = RValue_Undefined();
                EXPECT_TRUE(Json_ParseToValue(&value, text.c_str())) << onDemand;
                EXPECT_TRUE(Json_SameValue(&value, &reference)) << onDemand;
                RValue_ReleaseRefs(&value);
            }
            RValue_ReleaseRefs(&reference);
        }
    }
}

// Texts repeated within one JSON text share one counted record; texts that
// are only alike (same length, one a prefix of another, too long to share,
// cut at a NUL) each keep their own bytes, and the shared record goes with
// the last value that holds it.
TEST_F(JsonTest, RepeatedTextsShareOneCountedRecord)
{
    const std::string longText(40, 'n');
    const std::string text = "[\"npc\",\"npc\",\"npd\",\"np\",\"npc\\u0000x\",\"\",\"\",\"" + longText + "\",\"" +
                             longText + "\",{\"kind\":\"npc\"}]";
    ExpectPathsAgree(text, "repeated texts");
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Json_ParseToValue(&v, text.c_str()));
    RefDynamicArrayOfRValue* a = v.arr;
    const char* const expected[] = {"npc", "npc", "npd", "np", "npc", "", "", longText.c_str(), longText.c_str()};
    for (int32_t i = 0; i < 9; ++i) EXPECT_STREQ(RValue_StringText(a->ElementAt(i)), expected[i]) << i;
    RefString* npc = a->ElementAt(0)->str;
    EXPECT_EQ(a->ElementAt(1)->str, npc);
    EXPECT_NE(a->ElementAt(2)->str, npc);
    EXPECT_NE(a->ElementAt(7)->str, a->ElementAt(8)->str);
    RValue* member = a->ElementAt(9)->obj->FindMemberByName("kind");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->str, npc);
    // The two elements, the member, and the cut text "npc\0x" read as "npc".
    EXPECT_EQ(npc->refcount, 4);
    RValue keep = RValue_Undefined();
    RValue_CopyInit(&keep, a->ElementAt(1));
    RValue_ReleaseRefs(&v);
    GCObjectTable_FreeAll();  // the array and the struct release their texts
    EXPECT_STREQ(RValue_StringText(&keep), "npc");
    RValue_ReleaseRefs(&keep);

    // Every record of the first reading is gone: the next reading of the
    // same texts makes its own.
    ASSERT_TRUE(Json_ParseToValue(&v, "[\"npc\",\"npc\"]"));
    EXPECT_STREQ(RValue_StringText(v.arr->ElementAt(0)), "npc");
    EXPECT_EQ(v.arr->ElementAt(0)->str->refcount, 2);
    RValue_ReleaseRefs(&v);
}

// A text over 16 MiB is read with a parser of its own, which is gone before
// the values are built: the values must not lean on it.
TEST_F(JsonTest, ATextReadOnceKeepsItsValues)
{
    const std::string big(size_t(17) << 20, 'a');
    const std::string text = "{\"big\":\"" + big + "\",\"list\":[1.5,\"npc\",{\"kind\":\"npc\"},null]}";
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Json_ParseToValue(&v, text.c_str()));
    ASSERT_EQ(v.Kind(), VALUE_OBJECT);
    const RValue* member = v.obj->FindMemberByName("big");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(RValue_StringLength(member), big.size());
    EXPECT_EQ(Stringify(*v.obj->FindMemberByName("list")), "[1.5,\"npc\",{\"kind\":\"npc\"},null]");
    RValue_ReleaseRefs(&v);
}

// The outside corpus: the engine's reader agrees with plain json-c case by
// case, and every accepted text converts to a value and back.
TEST_F(JsonTest, TestSuiteCasesMatchTheGoldenTable)
{
    std::ifstream golden(std::string(RUNNER_JSON_CASES) + "/golden.tsv");
    ASSERT_TRUE(golden.good());
    std::string line;
    int cases = 0;
    while (std::getline(golden, line)) {
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string name = line.substr(0, tab1);
        const bool accepted = line[tab1 + 1] == '1';
        const std::string expected = line.substr(tab2 + 1);
        const std::string text = ReadFile(std::string(RUNNER_JSON_CASES) + "/" + name);
        ExpectPathsAgree(text, name);
        json_object* parsed = Json_Parse(text.c_str());
        EXPECT_EQ(parsed != nullptr, accepted) << name;
        if (parsed) {
            EXPECT_EQ(Json_ToText(parsed, JSON_PLAIN), expected) << name;
            RValue value = RValue_Undefined();
            EXPECT_TRUE(Value_FromJson(&value, parsed)) << name;
            json_object* back = Json_FromValue(&value);
            if (back) json_object_put(back);
            RValue_ReleaseRefs(&value);
            json_object_put(parsed);
        }
        ++cases;
    }
    EXPECT_EQ(cases, 318);
}

}  // namespace
