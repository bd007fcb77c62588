// JSON of ds_map trees: json_encode, json_decode, the engine's map/text
// conversions and the secure map files that use them and the save area.
#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>

#include "File_TestSupport.h"
#include "ds/DS_Builtins.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Secure.h"
#include "ds/DS_Table.h"
#include "extension/Extension_Settings.h"
#include "file/Json.h"
#include "script/RefString.h"

namespace {

class JsonMapsTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Function_Data_Structures_Init();
        s_save = m_save;
        Extension_Settings().saveFolder = [] { return s_save.c_str(); };
    }
    void TearDown() override
    {
        DsAll_Destroy();
        DsSecure_SetJson({});
        Extension_Settings().saveFolder = nullptr;
        FileFixture::TearDown();
    }
    static inline std::string s_save;

    static double Num(RValue v)
    {
        const double d = v.AsReal();
        Drop(v);
        return d;
    }
    static std::string Encode(double map, bool pretty = false)
    {
        std::vector<RValue> args{Real(map)};
        if (pretty) args.push_back(Real(1));
        RValue r = Call("json_encode", args);
        std::string text = TextOf(r);
        Drop(r);
        return text;
    }
    // json_decode of a text, written back with json_encode ("-1" when it fails).
    static std::string DecodeText(const char* text) { return Written(Num(Call("json_decode", {Str(text)}))); }
    static std::string Written(double map) { return map < 0 ? "-1" : Encode(map); }
};

TEST_F(JsonMapsTest, EncodeWritesMapsWithNestedContainersAndCycles)
{
    const double m = Num(Call("ds_map_create", {}));
    Drop(Call("ds_map_add", {Real(m), Str("a"), Real(1)}));
    Drop(Call("ds_map_add", {Real(m), Str("b"), Str("x/y")}));
    // Members come in the map's iteration order (its buckets).
    EXPECT_EQ(Encode(m), R"({"b":"x\/y","a":1.0})");
    EXPECT_EQ(Encode(m, true), "{\n  \"b\":\"x\\/y\",\n  \"a\":1.0\n}");

    const double l = Num(Call("ds_list_create", {}));
    Drop(Call("ds_list_add", {Real(l), Real(2), Str("s")}));
    Drop(Call("ds_map_add_list", {Real(m), Str("l"), Real(l)}));
    // The map's own index, marked as a map: the top map is not on the
    // visited set, so one inner copy is written before the cycle ends.
    const double self = Num(Call("ds_map_create", {}));
    Drop(Call("ds_map_add_map", {Real(self), Str("self"), Real(self)}));
    EXPECT_EQ(Encode(self), R"({"self":{"self":null}})");
    EXPECT_EQ(Encode(m), R"({"l":[2.0,"s"],"b":"x\/y","a":1.0})");
    std::string spaced = "unchanged";
    ASSERT_TRUE(DsMap_ToJsonString(int32_t(m), &spaced));
    EXPECT_EQ(spaced, R"({ "l": [ 2.0, "s" ], "b": "x\/y", "a": 1.0 })");

    // Missing maps: an empty text, and the engine entry leaves its text.
    for (double bad : {-1.0, 999.0, 0.5e10}) EXPECT_EQ(Encode(bad), "") << bad;
    spaced = "unchanged";
    EXPECT_FALSE(DsMap_ToJsonString(999, &spaced));
    EXPECT_EQ(spaced, "unchanged");
    Drop(Call("ds_map_delete", {Real(self), Str("self")}));  // before teardown walks the cycle
}

TEST_F(JsonMapsTest, DecodeBuildsMapsAndWrapsWhatIsNotAnObject)
{
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {R"({"a":1,"b":"x","c":{"d":[1,{"e":2}]}})", R"({"b":"x","c":{"d":[1.0,{"e":2.0}]},"a":1.0})"},
        {" \t{\"a\":1} \n", R"({"a":1.0})"},
        {"\xEF\xBB\xBF{\"a\":1}", R"({"a":1.0})"},
        {R"({"a":1,"a":2})", R"({"a":2.0})"},
        {R"({"big":4294967296,"neg":-4294967296})", R"({"big":2147483647.0,"neg":-2147483648.0})"},
        {R"({"t":true,"f":false,"n":"@@nan$$","i":"@i64@ff$i64$"})", R"({"f":0.0,"n":"@@nan$$","t":1.0,"i":255})"},
        {"abc", R"({"default":"abc"})"},
        {"[1,2]", R"({"default":[1.0,2.0]})"},
        {"{bad}", R"({"default":"{bad}"})"},
        {"", R"({"default":""})"},
        {R"(tab\tbed)", R"({"default":"tab\tbed"})"},
        // The text goes in unescaped: an inner quote fails even wrapped
        // twice, and so does a text whose quotes would add members of its own.
        {R"(say "hi")", "-1"},
        {R"(a", "admin": "1)", "-1"},
        {R"([1], "admin": [2])", "-1"},
        {R"(back\slash)", "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeText(c.text), c.written) << c.text;

    EXPECT_EQ(Written(Num(Call("json_decode", {Real(5)}))), R"({"default":"5.00"})");

    // Null: a null pointer as a member, undefined as a list element.
    const double m = Num(Call("json_decode", {Str(R"({"a":[null],"b":null})")}));
    ASSERT_GE(m, 0);
    CDS_Map* map = DsMap_Table().Get(int32_t(m));
    RValue key = Str("b");
    const DsMapEntry* b = map->Find(&key);
    Drop(key);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value.Kind(), uint32_t(VALUE_PTR));
    key = Str("a");
    const DsMapEntry* a = map->Find(&key);
    Drop(key);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->value.kind & kDsMarkList);
    const CDS_List* list = DsList_Table().Get(int32_t(a->value.val));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Get(0)->Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JsonMapsTest, FromJsonStringBuildsOrFills)
{
    EXPECT_EQ(DsMap_FromJsonString("[1]", -1), -1);
    EXPECT_EQ(DsMap_FromJsonString("{", -1), -1);
    const int32_t m = DsMap_FromJsonString(R"({"a":1})", -1);
    ASSERT_GE(m, 0);
    EXPECT_EQ(DsMap_FromJsonString(R"({"a":5,"b":2})", m), -1);
    EXPECT_EQ(Encode(m), R"({"b":2.0,"a":1.0})");  // an existing key stays
}

TEST_F(JsonMapsTest, SecureFilesRoundTripInsideTheSaveAreaOnly)
{
    Json_InstallSecureMaps();
    const double m = Num(Call("json_decode", {Str(R"({"name":"p1","score":12,"items":[1,"two"]})")}));
    Drop(Call("ds_map_secure_save", {Real(m), Str("slot.dat")}));
    ASSERT_TRUE(Exists(m_save + "slot.dat"));
    // Not in the clear (a whole member: two characters could turn up in the
    // coded bytes by chance).
    EXPECT_EQ(ReadFile(m_save + "slot.dat").find(R"("name":"p1")"), std::string::npos);
    const double loaded = Num(Call("ds_map_secure_load", {Str("slot.dat")}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Encode(loaded), Encode(m));

    // Names that lead out of the save area write and read nothing.
    WriteFile(m_outside + "stolen.dat", ReadFile(m_save + "slot.dat"));
    for (const std::string& name : {std::string("../outside/x.dat"), m_outside + "abs.dat",
                                    std::string("a\\..\\..\\outside\\y.dat")}) {
        Drop(Call("ds_map_secure_save", {Real(m), Str(name.c_str())}));
    }
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("../outside/stolen.dat")})), -1);
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str((m_outside + "stolen.dat").c_str())})), -1);
    std::remove((m_outside + "stolen.dat").c_str());
    ExpectOutsideUntouched();
}

}  // namespace

// After a number ended by the text's end the tokener can report its parse
// end one past the terminating NUL; the trailing-text check must not read
// there (the text sits in a block of exactly its size).
TEST(JsonParseWhole, ParseEndPastTheTextIsNotRead)
{
    struct Case {
        std::string text;
        int whole;  // 1 parsed whole, 0 refused, -1 either (ASan watches the read)
    };
    const Case cases[] = {{"[3e100" + std::string(130, '/') + "615][3e100615]", -1},
                          {"[1]3e10", 0},
                          {"3e100", 1},
                          {"[1] ", 1}};
    for (const Case& c : cases) {
        std::unique_ptr<char[]> block(new char[c.text.size() + 1]);
        std::memcpy(block.get(), c.text.c_str(), c.text.size() + 1);
        json_object* value = Json_ParseWhole(block.get());
        if (c.whole >= 0) {
            EXPECT_EQ(value != nullptr, c.whole == 1) << c.text;
        }
        if (value) json_object_put(value);
    }
}
