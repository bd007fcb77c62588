// The language and tag tables the writer's LANG and TAGS chunks give, the
// tag store's operations, and the asset-tag builtins.
#include <algorithm>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "data/Asset_Tags.h"
#include "data/Language_Table.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// Sprites 0 .. 3 named spr_0 .. spr_3, objects 0 and 1 named obj_0, obj_1.
int32_t FindSprite(const char* name)
{
    for (int32_t i = 0; i < 4; ++i)
        if (std::string(name) == "spr_" + std::to_string(i)) return i;
    return -1;
}
const char* SpriteName(int32_t index)
{
    static const char* const names[] = {"spr_0", "spr_1", "spr_2", "spr_3"};
    // An index outside 0 .. 3 has no name; AssetQueriesWalkTheStore relies on this with sprite 9.
    return index >= 0 && index < 4 ? names[index] : nullptr;
}
int32_t FindObject(const char* name) { return std::string(name) == "obj_0" ? 0 : std::string(name) == "obj_1" ? 1 : -1; }
const char* ObjectName(int32_t index) { return index == 0 ? "obj_0" : index == 1 ? "obj_1" : nullptr; }

// An asset without an entry and an entry without tags both give an empty list here. Where the
// difference matters, a test asks TagManager_GetTags itself.
std::vector<std::string> Tags(int32_t index, int32_t kind)
{
    std::vector<std::string> tags;
    if (const AssetTagEntry* entry = TagManager_GetTags(index, kind))
        for (int32_t i = 0; i < entry->count; ++i) tags.emplace_back(entry->tags[i]);
    return tags;
}

using Names = std::vector<std::string>;

// The store's operations take their lists by pointer and rewrite them.
struct List {
    explicit List(std::initializer_list<const char*> texts) : texts(texts) {}
    const char** data() { return texts.data(); }
    int32_t size() const { return int32_t(texts.size()); }
    std::vector<const char*> texts;
};

// Runs the tag store and its builtins against the fake sprite and object names above, mostly
// without loading a file. Script errors are caught in s_errors instead of ending the run, so a
// test can check their text.
class AssetTagTest : public GameFileTest {
protected:
    // Static because the error hook is a lambda without captures and has no fixture to reach.
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        GameFileTest::SetUp();
        s_errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Asset_SetTableLookup(kAssetSprite, {FindSprite, SpriteName});
        Asset_SetTableLookup(kAssetObject, {FindObject, ObjectName});
        // Normally the header pass does this. Most tests here load no file, and for those that do,
        // the check by name keeps the later pass from registering twice.
        RegisterTestBuiltins();
    }
    void TearDown() override
    {
        // The store is shared by all tests. StoreOperations, for one, needs sprites 0 and 3 to
        // start without tags.
        TagManager_Free();
        GameFileTest::TearDown();
        GCObjectTable_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
    }

    // A builtin call by name; the result is the caller's.
    static ScriptVar Call(const char* name, std::vector<ScriptVar> args)
    {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        // The pointers refer into args, which is this function's own copy and must not grow once
        // they are taken.
        for (ScriptVar& arg : args) pointers.push_back(&arg.Value());
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), index, pointers.data());
        return result;
    }
    static ScriptVar Array(std::vector<ScriptVar> elements)
    {
        ScriptVar array;
        RefDynamicArrayOfRValue* a = RValue_InitArray(&array.Value());
        // The length comes first so that ElementAt has a slot for each copy below.
        RefArray_SetLength(a, int32_t(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) RValue_CopyInit(a->ElementAt(int32_t(i)), &elements[i].Value());
        return array;
    }
    static Names Strings(const ScriptVar& array)
    {
        Names out;
        EXPECT_EQ(array.Value().Kind(), VALUE_ARRAY);
        // EXPECT_EQ notes a failure but carries on, so this check is what keeps arr from being
        // read on a value that is no array.
        if (array.Value().Kind() != VALUE_ARRAY) return out;
        RefDynamicArrayOfRValue* a = array.Value().arr;
        for (int32_t i = 0; i < a->Length(); ++i) {
            const RValue* e = a->ElementAt(i);
            // Numbers become whole-number text, which lets lists of asset ids be compared like
            // lists of names: 2.0 gives "2".
            out.emplace_back(e->Kind() == VALUE_STRING ? RValue_StringText(e) : std::to_string(int(e->val)));
        }
        return out;
    }
    // Reads the number field without any conversion, so it suits only builtins that return a real.
    static double Real(const ScriptVar& v) { return v.Value().val; }
};

}  // namespace

TEST_F(AssetTagTest, LanguageAndTagTablesFromTheWriter)
{
    GameDataBuilder game = SampleGame();
    game.languageEntries = {"greeting", "farewell"};
    // Each language gives its texts in the order of languageEntries, so texts[1] is the one for
    // "farewell".
    game.languages = {{"English", "en-GB", {"Hello", "Goodbye"}}, {"French", "fr-FR", {"Bonjour", "Au revoir"}}};
    game.tagNames = {"spare"};
    // The writer's records put the kind before the index, while Tags takes the index first: {1, 5,
    // ...} is read back with Tags(5, 1).
    game.assetTags = {{1, 5, {"ui", "hud"}}, {0, 2, {"ui"}}, {6, 100001, {"logic"}}};
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();

    ASSERT_EQ(Language_Count(), 2);
    ASSERT_EQ(Language_EntryCount(), 2);
    EXPECT_EQ(Language_Current(), 0);
    EXPECT_STREQ(Language_EntryName(1), "farewell");
    EXPECT_STREQ(Language_Get(1)->name, "French");
    EXPECT_STREQ(Language_Get(1)->region, "fr-FR");
    EXPECT_STREQ(Language_Get(1)->texts[1], "Au revoir");
    EXPECT_EQ(Language_Get(2), nullptr);

    EXPECT_EQ(Tags(5, 1), (Names{"ui", "hud"}));
    EXPECT_EQ(Tags(2, 0), (Names{"ui"}));
    EXPECT_EQ(Tags(100001, 6), (Names{"logic"}));
    // Only the low 24 bits of an index count: 2^24 + 5 is sprite 5.
    EXPECT_EQ(TagManager_AssetKey(5, 1), (1 << 24) + 5);
    // The kind sits above those 24 bits. With kind 1, index 5 and index 16777221 both give the key
    // 16777221 and so reach the same entry.
    EXPECT_EQ(Tags((1 << 24) + 5, 1), (Names{"ui", "hud"}));
    // A tag named in the head but on no asset is known to the store.
    List spare{"spare"};
    EXPECT_EQ(TagManager_InternTags(spare.data(), 1, false), 1);
}

TEST_F(AssetTagTest, EmptyLanguageTableAndUnknownTagsVersion)
{
    GameDataBuilder game = SampleGame();
    game.languages = {{"A", "a", {}}, {"B", "b", {}}, {"C", "c", {}}};
    game.assetTags = {{1, 0, {"ui"}}};
    std::vector<uint8_t> bytes = game.Build();
    const uint32_t tags = FindChunkData(bytes, "TAGS");
    ASSERT_NE(tags, 0u);
    // The first word of the chunk's data is its version. Only that word changes, so the rest of
    // the table is still as the writer made it.
    WriteU32(bytes, tags, 2);
    SetCompiledCode(kSampleCode);
    // Neither the empty language table nor the unknown version makes the load fail; the checks
    // below look at what was left out.
    ASSERT_TRUE(LoadBytes(bytes) && LoadGameData()) << Log();

    // Three languages and no entry: nothing is built.
    EXPECT_EQ(Language_Count(), 0);
    EXPECT_EQ(Language_EntryCount(), 0);
    EXPECT_EQ(Language_Current(), -1);
    // The wrong version is reported and the store stays empty.
    EXPECT_NE(Log().find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << Log();
    EXPECT_EQ(TagManager_GetTags(0, 1), nullptr);
}

// Tagged-asset records shared between entries would let a small file make
// far more tags than it holds: the reader refuses such a table.
TEST_F(AssetTagTest, AssetRecordsSharedBetweenEntriesAreRefused)
{
    GameDataBuilder game = SampleGame();
    std::vector<std::string> many;
    for (int t = 0; t < 300; ++t) many.push_back("t" + std::to_string(t));
    game.assetTags.push_back({1, 0, many});
    // As written the file holds 300 tags on sprite 0 and one on each of 299 others, 599 in all.
    // With every entry pointing at the first record it would claim 300 * 300 = 90000.
    for (int a = 1; a < 300; ++a) game.assetTags.push_back({1, a, {"t0"}});
    std::vector<uint8_t> bytes = game.Build();
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(LoadBytes(bytes) && LoadGameData()) << Log();  // as written, sound
    const uint32_t tags = FindChunkData(bytes, "TAGS");
    ASSERT_NE(tags, 0u);
    // Every asset entry becomes the first one, with its 300 tags.
    const uint32_t list = tags + 8 + 4 * ReadU32(&bytes[tags + 4]);
    const uint32_t count = ReadU32(&bytes[list]);
    ASSERT_EQ(count, 300u);
    // Entry a stands at list + 4 + 4 * a. Entry 0 is the source of the copy, so the loop starts at
    // 1.
    for (uint32_t a = 1; a < count; ++a) WriteU32(bytes, list + 4 + 4 * a, ReadU32(&bytes[list + 4]));
    // Either step may refuse the file; the log check below pins the reason.
    EXPECT_FALSE(LoadBytes(bytes) && LoadGameData());
    EXPECT_NE(Log().find("more asset tags than the file can hold"), std::string::npos) << Log();
}

TEST_F(AssetTagTest, StoreOperations)
{
    List aba{"a", "b", "a"};
    // The second "a" in the list is dropped, and the result is true because something was added.
    EXPECT_TRUE(TagManager_AddTags(0, 1, aba.data(), aba.size()));
    EXPECT_EQ(Tags(0, 1), (Names{"a", "b"}));
    List b{"b"};
    // Sprite 0 already has this tag, so nothing changes and the result is false.
    EXPECT_FALSE(TagManager_AddTags(0, 1, b.data(), b.size()));
    List empty{""};
    EXPECT_FALSE(TagManager_AddTags(0, 1, empty.data(), empty.size()));
    EXPECT_FALSE(TagManager_AddTags(-1, 1, b.data(), b.size()));

    List c{"c"};
    TagManager_AddTags(0, 1, c.data(), c.size());
    List a{"a"};
    EXPECT_TRUE(TagManager_RemoveTags(0, 1, a.data(), a.size()));
    // The order is not kept: the tags were a, b, c, and the last one moves into the place of the
    // removed one.
    EXPECT_EQ(Tags(0, 1), (Names{"c", "b"}));
    List unknown{"never"};
    EXPECT_FALSE(TagManager_RemoveTags(0, 1, unknown.data(), unknown.size()));

    // One query asked twice: onTagged is the answer for sprite 0, which has c and b by now,
    // onUntagged the one for sprite 3, which has no entry.
    struct Has {
        std::vector<const char*> list;
        bool all, onTagged, onUntagged;
    };
    // An empty list holds under "all" and fails under "any", but an asset without an entry answers
    // false in both modes.
    const Has cases[] = {
        {{"b", "c"}, true, true, false},   {{"b", "never"}, true, false, false},
        {{"b", "never"}, false, true, false}, {{"a"}, false, false, false},
        {{}, true, true, false},           {{}, false, false, false},
    };
    for (const Has& h : cases) {
        // The call may rewrite its list, so each of the two gets a fresh copy.
        std::vector<const char*> list = h.list;
        EXPECT_EQ(TagManager_HasTags(0, 1, list.data(), int32_t(list.size()), h.all), h.onTagged);
        list = h.list;
        EXPECT_EQ(TagManager_HasTags(3, 1, list.data(), int32_t(list.size()), h.all), h.onUntagged);
    }

    EXPECT_TRUE(TagManager_ClearTags(0, 1));
    EXPECT_TRUE(Tags(0, 1).empty());
    EXPECT_NE(TagManager_GetTags(0, 1), nullptr);  // the entry stays
    // Sprite 3 never had an entry, so there is nothing to clear.
    EXPECT_FALSE(TagManager_ClearTags(3, 1));
}

TEST_F(AssetTagTest, AssetQueriesWalkTheStore)
{
    List ui{"ui"};
    TagManager_AddTags(1, kAssetSprite, ui.data(), 1);
    TagManager_AddTags(1, kAssetObject, ui.data(), 1);
    TagManager_AddTags(9, kAssetSprite, ui.data(), 1);  // no sprite 9
    List other{"other"};
    TagManager_AddTags(2, kAssetSprite, other.data(), 1);

    // One matching tag is enough: "never" is on no asset and does not keep the others from being
    // found.
    List query{"ui", "never"};
    std::vector<const char*> names = TagManager_GetAssetNames(query.data(), query.size());
    // The order of the walk is not part of the check, so the result is sorted, by text and not by
    // pointer.
    std::sort(names.begin(), names.end(), [](const char* x, const char* y) { return std::string(x) < y; });
    EXPECT_EQ(Names(names.begin(), names.end()), (Names{"obj_1", "spr_1"}));

    List q1{"ui"};
    // Kind -1 asks for every kind. Ids come back without their kind, so sprite 1 and object 1 give
    // 1 twice, and sprite 9 is listed although it has no name.
    std::vector<int32_t> all = TagManager_GetAssetIds(q1.data(), -1, 1);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int32_t>{1, 1, 9}));
    // Every query gets a list of its own, since the store may have rewritten the one before.
    List q2{"ui"};
    EXPECT_EQ(TagManager_GetAssetIds(q2.data(), kAssetObject, 1), (std::vector<int32_t>{1}));
    List q3{"never"};
    EXPECT_TRUE(TagManager_GetAssetIds(q3.data(), -1, 1).empty());
}

TEST_F(AssetTagTest, TagBuiltins)
{
    EXPECT_EQ(Real(Call("asset_add_tags", {ScriptVar("spr_2"), ScriptVar("ui")})), 1);
    EXPECT_EQ(Real(Call("asset_add_tags", {ScriptVar("spr_2"), ScriptVar("ui")})), 0);
    // An asset given by number needs its kind as third argument, here 1 for a sprite; a name
    // settles the kind by itself.
    EXPECT_EQ(Real(Call("asset_add_tags", {ScriptVar(3.0), Array({ScriptVar("a"), ScriptVar("b"), ScriptVar("c")}),
                                           ScriptVar(1.0)})),
              1);
    EXPECT_EQ(Strings(Call("asset_get_tags", {ScriptVar(3.0), ScriptVar(1.0)})), (Names{"a", "b", "c"}));
    EXPECT_EQ(Real(Call("asset_remove_tags", {ScriptVar("spr_3"), Array({ScriptVar("a")})})), 1);
    // Found by name, this is the asset tagged as number 3 above. Removing "a" moved "c" to the
    // front, as in the store's own test.
    EXPECT_EQ(Strings(Call("asset_get_tags", {ScriptVar("spr_3")})), (Names{"c", "b"}));

    // has: the unknown tag fails "all" but not "any"; non-strings in the
    // list are skipped; an empty list answers the mode.
    EXPECT_EQ(Real(Call("asset_has_tags", {ScriptVar("spr_3"), Array({ScriptVar("b"), ScriptVar("never")})})), 0);
    EXPECT_EQ(Real(Call("asset_has_any_tag", {ScriptVar("spr_3"), Array({ScriptVar("b"), ScriptVar("never")})})), 1);
    EXPECT_EQ(Real(Call("asset_has_tags", {ScriptVar("spr_3"), Array({ScriptVar(1.0), ScriptVar("c")})})), 1);
    EXPECT_EQ(Real(Call("asset_has_tags", {ScriptVar("spr_3"), Array({})})), 1);
    // Nothing ever tagged spr_0, so even the empty list answers 0.
    EXPECT_EQ(Real(Call("asset_has_tags", {ScriptVar("spr_0"), Array({})})), 0);
    EXPECT_EQ(Real(Call("asset_has_any_tag", {ScriptVar("spr_3"), Array({})})), 0);

    EXPECT_EQ(Real(Call("asset_add_tags", {ScriptVar("obj_0"), ScriptVar("ui")})), 1);
    // By now "ui" is on sprite 2 and object 0. Kind -1 finds both, while kind 0 below finds only
    // the object.
    Names ids = Strings(Call("tag_get_asset_ids", {ScriptVar("ui"), ScriptVar(-1.0)}));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Names{"0", "2"}));
    EXPECT_EQ(Strings(Call("tag_get_asset_ids", {ScriptVar("ui"), ScriptVar(0.0)})), (Names{"0"}));
    Names names = Strings(Call("tag_get_assets", {Array({ScriptVar("ui")})}));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"obj_0", "spr_2"}));

    EXPECT_EQ(Real(Call("asset_clear_tags", {ScriptVar("spr_3")})), 1);
    // A name that no table knows gives 0 and raises no script error, as the last check confirms.
    EXPECT_EQ(Real(Call("asset_clear_tags", {ScriptVar("nothing")})), 0);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(AssetTagTest, TagBuiltinsReportBadArguments)
{
    Log().clear();
    EXPECT_EQ(Real(Call("asset_add_tags", {ScriptVar("spr_1"), ScriptVar(4.0)})), 0);
    EXPECT_NE(Log().find("asset_add_tags: parameter 2 should be string or array of strings\n"), std::string::npos)
        << Log();
    // Both test builtins name "asset_has_tag" and parameter 2.
    for (const char* builtin : {"asset_has_tags", "asset_has_any_tag"}) {
        Log().clear();
        EXPECT_EQ(Real(Call(builtin, {ScriptVar("spr_1"), ScriptVar(4.0)})), 0);
        EXPECT_NE(Log().find("asset_has_tag: parameter 2 should be string or array of strings\n"), std::string::npos)
            << builtin << ": " << Log();
    }
    // An asset by name never reads its third argument (an array would be a
    // number argument's type error).
    s_errors.clear();
    // Only the errors matter here, so the result is dropped.
    Real(Call("asset_has_tags", {ScriptVar("spr_1"), ScriptVar("a"), Array({ScriptVar(1.0)})}));
    EXPECT_TRUE(s_errors.empty());
    // A bad argument still yields an array, an empty one; Strings would report any other kind of
    // value.
    EXPECT_TRUE(Strings(Call("tag_get_assets", {ScriptVar(4.0)})).empty());
    EXPECT_NE(Log().find("tag_get_assets: parameter 1 should be string or array of strings\n"), std::string::npos)
        << Log();

    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    };
    // The first number stands for an asset index, which does not tell the kind. A call can
    // therefore fail on its argument count or, with a count that would do for a name, on the
    // missing type: {1, 2} for asset_remove_tags is an index and a tag without a kind.
    const Case cases[] = {
        {"asset_add_tags", {1}, "asset_add_tags() - wrong number of arguments"},
        {"asset_remove_tags", {1, 2}, "asset_remove_tags() - asset type argument is required"},
        {"asset_has_tags", {1, 2, 3, 4}, "asset_has_tag() - wrong number of arguments"},
        {"asset_has_any_tag", {1, 2}, "asset_has_any_tag() - asset type argument is required"},
        {"asset_clear_tags", {1}, "asset_clear_tags() - asset type argument is required"},
        {"asset_get_tags", {1, 2, 3}, "tag_get_assets() - wrong number of arguments"},
        {"asset_get_tags", {1}, "asset_get_tags() - asset type argument is required"},
        {"tag_get_asset_ids", {1}, "tag_get_asset_ids() - wrong number of arguments"},
        {"tag_get_assets", {}, "tag_get_assets() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count below covers this call alone.
        s_errors.clear();
        std::vector<ScriptVar> args;
        for (double d : c.args) args.emplace_back(d);
        Call(c.builtin, std::move(args));
        // Stops the test unless there is exactly one error, since the next line reads the first
        // element.
        ASSERT_EQ(s_errors.size(), 1u) << c.builtin;
        EXPECT_EQ(s_errors[0], c.message);
    }
}
