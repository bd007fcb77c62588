// Asset lookup by name over every kind, in its fixed order, and the name of
// an (index, kind) pair; through the builtins where game code reaches them.
#include <string>
#include <utility>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"
#include "path/Path_Table.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "sequence/Timeline_Table.h"

namespace {

// Fake tables of three kinds: objects and sprites share a name; the
// background table holds one tileset.
int32_t FindObject(const char* name) { return std::string(name) == "shared" ? 2 : -1; }
const char* ObjectName(int32_t index) { return index == 2 ? "shared" : nullptr; }
int32_t FindSprite(const char* name)
{
    const std::string n = name;
    return n == "shared" ? 5 : n == "spr_only" ? 6 : n == "12" ? 12 : -1;
}
const char* SpriteName(int32_t index) { return index == 6 ? "spr_only" : nullptr; }
int32_t FindBackground(const char* name) { return std::string(name) == "ts_ground" ? 0 : -1; }
const char* BackgroundName(int32_t index) { return index == 0 ? "ts_ground" : nullptr; }

class AssetLookupTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    // Loads the sample game (whose rooms hand their own table over), then
    // puts the fake tables in place of the loaded ones.
    bool LoadWithFakes(const GameDataBuilder& game)
    {
        if (!LoadAndPrepare(game)) return false;
        Asset_SetTableLookup(kAssetObject, {FindObject, ObjectName});
        Asset_SetTableLookup(kAssetSprite, {FindSprite, SpriteName});
        Asset_SetTableLookup(kAssetTileset, {FindBackground, BackgroundName});
        return true;
    }

    // Calls builtin `name` with one argument.
    static double Call(const char* name, const RValue& argument)
    {
        int index;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue arg = argument;
        RValue* args[] = {&arg};
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, 1, index, args);
        return result.AsReal();
    }
    static RValue Text(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text);
        return v;
    }
};

}  // namespace

TEST_F(AssetLookupTest, KindOrderDecidesBetweenEqualNames)
{
    ASSERT_TRUE(LoadWithFakes(SampleGame())) << Log();
    struct Case {
        const char* name;
        double index, kind;
    };
    const Case cases[] = {
        {"shared", 2, kAssetObject},  // the object hides the sprite
        {"spr_only", 6, kAssetSprite},
        {"ts_ground", 0, kAssetTileset},  // a version-2 file reports tilesets
        // A script by its table name, and one whose table name is its
        // compiled name by that and by its plain name.
        {"scr_hello", 100001, kAssetScript},
        {"dvl_Script_anon_scr_hello_1", 100002, kAssetScript},
        {"anon_scr_hello_1", 100002, kAssetScript},
        {"", -1, -1},
        {"room_start", 0, kAssetRoom},  // the loaded rooms' own table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue name = Text(c.name);
        EXPECT_EQ(Call("asset_get_index", name), c.index);
        EXPECT_EQ(Call("asset_get_type", name), c.kind);
        RValue_ReleaseRefs(&name);
    }
    // A number is looked up as its text.
    RValue twelve = RValue_Undefined();
    twelve.InitReal(12);
    EXPECT_EQ(Call("asset_get_index", twelve), 12);
    EXPECT_EQ(Call("asset_get_type", twelve), kAssetSprite);
}

TEST_F(AssetLookupTest, VersionOneFilesReportBackgrounds)
{
    GameDataBuilder game = SampleGame();
    game.header.majorVersion = 1;
    ASSERT_TRUE(LoadWithFakes(game)) << Log();
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("ts_ground", &kind), 0);
    EXPECT_EQ(kind, kAssetBackground);
    EXPECT_STREQ(Asset_GetName(0, kAssetBackground), "ts_ground");
    EXPECT_STREQ(Asset_GetName(0, kAssetTileset), "ts_ground");
}

TEST_F(AssetLookupTest, NamesOfIndexAndKind)
{
    ASSERT_TRUE(LoadWithFakes(SampleGame())) << Log();
    EXPECT_STREQ(Asset_GetName(6, kAssetSprite), "spr_only");
    EXPECT_STREQ(Asset_GetName(100001, kAssetScript), "scr_hello");
    EXPECT_STREQ(Asset_GetName(1, kAssetScript), "scr_hello");
    EXPECT_STREQ(Asset_GetName(0, kAssetRoom), "room_start");
    for (auto [index, kind] : {std::pair{6, -1}, {6, 14}, {-1, 1}, {7, 1}, {3, 6}, {99, 3}})
        EXPECT_EQ(Asset_GetName(index, kind), nullptr) << index << " " << kind;
}

// A name asked for before the tables change answers for the tables as they
// are after: assets added at run time, an object renamed to a room's name
// (the object's kind comes first), assets removed. Misses are asked again.
TEST_F(AssetLookupTest, AnswersFollowAssetsAddedRenamedAndRemoved)
{
    ASSERT_TRUE(LoadAndPrepare(SampleGame())) << Log();
    auto find = [](const std::string& name) {
        int32_t kind = kAssetNone;
        const int32_t index = Asset_FindByName(name.c_str(), &kind);
        return std::pair{index, index < 0 ? int32_t(kAssetNone) : kind};
    };
    const std::string room = "__newroom" + std::to_string(Room_Number());
    const std::string path = "__newpath" + std::to_string(Path_Count());
    const std::string timeline = "__newtimeline" + std::to_string(TimeLine_Length());
    for (const std::string& name : {room, path, timeline}) EXPECT_EQ(find(name).first, -1) << name;

    const int roomIndex = Room_Add();
    const int32_t pathIndex = Path_Add();
    const int32_t timelineIndex = TimeLine_Add();
    ASSERT_EQ(Path_Name(pathIndex), path);
    EXPECT_EQ(find(room), (std::pair{roomIndex, int32_t(kAssetRoom)}));
    EXPECT_EQ(find(path), (std::pair{pathIndex, int32_t(kAssetPath)}));
    EXPECT_EQ(find(timeline), (std::pair{timelineIndex, int32_t(kAssetTimeline)}));

    const int32_t object = Object_AddInternal();
    Object_Data(object)->SetName(room.c_str());
    EXPECT_EQ(find(room), (std::pair{object, int32_t(kAssetObject)}));
    Object_Delete(object);
    EXPECT_EQ(find(room), (std::pair{roomIndex, int32_t(kAssetRoom)}));

    Path_Delete(pathIndex);
    TimeLine_Delete(timelineIndex);
    EXPECT_EQ(find(path).first, -1);
    EXPECT_EQ(find(timeline).first, -1);
}
