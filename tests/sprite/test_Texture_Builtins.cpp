// The texture and texture-group builtins over a file with an external group
// and a group in the data file.
#include <cstring>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Builtins.h"
#include "sprite/Texture_Fixture.h"
#include "sprite/Texture_Load.h"

namespace {

// An opaque white image, four bytes a pixel. The size is widened before the multiplication, so the
// byte count is not computed in 32 bits. The images share one name, so the tests reach their pages
// through the group.
GameDataImage Solid(uint32_t w, uint32_t h)
{
    return GameDataImage{"i", w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0xFF)};
}

class TextureBuiltins : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        int id;
        // The builtins stay registered from one test to the next, so a later SetUp in the same
        // process must not add them again.
        if (!Function_Find("texture_is_ready", &id)) Texture_RegisterBuiltins();
        GameDataBuilder game;
        // The order fixes the group indexes used below: atlas 0, Default 1, empty 2. The 4 and 7
        // are the sprites that texturegroup_get_sprites gives back for atlas.
        game.textures.groups.push_back(GameData_TextureGroup("atlas", "", ".vxtex", 1, {}, {4, 7}));
        game.textures.groups.push_back(GameData_TextureGroup("Default", "", "", 0));
        game.textures.groups.push_back(GameData_TextureGroup("empty", "", "", 1));
        // Each 20 by 20 image fills a page of size 20, so atlas gets two pages. The last argument
        // is the index of the receiving group; nothing is packed into group 2, which stays without
        // textures.
        GameData_PackImages(game.textures, {Solid(20, 20), Solid(20, 20)}, 20, GameDataPageFormat::PNG, false, 0);
        GameData_PackImages(game.textures, {Solid(4, 4)}, 20, GameDataPageFormat::PNG, false, 1);
        ASSERT_TRUE(LoadTextures(game));
    }

    // Calls the builtin; the result as a real, or the array's reals.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        // The arguments are released once the builtin has returned. The result keeps its
        // reference, which AsReal or AsList gives up after reading it.
        for (RValue& a : args) RValue_ReleaseRefs(&a);
        return result;
    }
    static RValue Text(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }
    static RValue Real(double d)
    {
        RValue v;
        v.InitReal(d);
        return v;
    }
    static double AsReal(RValue v)
    {
        const double d = v.AsReal();
        RValue_ReleaseRefs(&v);
        return d;
    }
    // A result that is no array becomes {-999}, so it cannot pass for the empty list expected of
    // an unknown group.
    static std::vector<double> AsList(RValue v)
    {
        std::vector<double> out;
        if (RefDynamicArrayOfRValue* array = v.Kind() == VALUE_ARRAY ? v.arr : nullptr)
            for (int32_t i = 0; i < array->Length(); ++i) out.push_back(array->ElementAt(i)->AsReal());
        else
            out.push_back(-999);
        RValue_ReleaseRefs(&v);
        return out;
    }
};

TEST_F(TextureBuiltins, ReadinessPrefetchAndFlush)
{
    // A group without textures has nothing to wait for and counts as ready, while an unknown name
    // gives 0.
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Text("empty")})), 1);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Text("atlas")})), 0);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Text("nothing")})), 0);
    // Here -1 is the normal result of prefetch and flush; their effect shows in the readiness
    // asked for next.
    EXPECT_EQ(AsReal(Call("texture_prefetch", {Text("atlas")})), -1);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Text("atlas")})), 1);
    // A number names a single texture. Both forms act on the same state: flushing atlas by name
    // also makes this texture unready.
    const int32_t first = TextureGroup_Get(0)->textures[0];
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Real(first)})), 1);
    EXPECT_EQ(AsReal(Call("texture_flush", {Text("atlas")})), -1);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Text("atlas")})), 0);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Real(first)})), 0);
    EXPECT_EQ(AsReal(Call("texture_prefetch", {Real(first)})), -1);
    EXPECT_EQ(AsReal(Call("texture_is_ready", {Real(first)})), 1);
}

TEST_F(TextureBuiltins, GroupListsLoadsAndModes)
{
    EXPECT_EQ(AsList(Call("texturegroup_get_sprites", {Text("atlas")})), (std::vector<double>{4, 7}));
    EXPECT_EQ(AsList(Call("texturegroup_get_sprites", {Text("missing")})), std::vector<double>{});
    EXPECT_EQ(AsList(Call("texturegroup_get_textures", {Text("atlas")})).size(), 2u);
    // The number 0 is not taken as group index 0: the call gives -1 and atlas is still unloaded
    // afterwards.
    EXPECT_EQ(AsReal(Call("texturegroup_load", {Real(0)})), -1);
    EXPECT_EQ(AsReal(Call("texturegroup_get_status", {Text("Default")})), 2);
    EXPECT_EQ(AsReal(Call("texturegroup_get_status", {Text("atlas")})), 0);
    // With asynchronous loading off, the load finishes inside the call, so status 3 can be
    // expected at once, without an Update of the manager.
    TextureLoadManager_Get()->asyncLoading = false;
    EXPECT_EQ(AsReal(Call("texturegroup_load", {Text("atlas")})), 0);
    EXPECT_EQ(AsReal(Call("texturegroup_get_status", {Text("atlas")})), 3);
    EXPECT_EQ(AsReal(Call("texturegroup_unload", {Text("atlas")})), 0);
    EXPECT_EQ(AsReal(Call("texturegroup_unload", {Text("Default")})), -1);
    EXPECT_EQ(AsReal(Call("texturegroup_get_status", {Text("atlas")})), 0);

    TextureLoadManager* m = TextureLoadManager_Get();
    Call("texturegroup_set_mode", {});
    EXPECT_TRUE(m->implicitLoading);
    // A first argument of 1 selects explicit loading. The third asks for sprite 999, which this
    // game does not have, and the fallback ends as -1.
    Call("texturegroup_set_mode", {Real(1), Real(0), Real(999)});
    EXPECT_FALSE(m->implicitLoading);
    EXPECT_EQ(m->fallbackSprite, -1);
}

TEST_F(TextureBuiltins, DebugLinesByLevel)
{
    // One texture with a group and one without, so the log call runs for both kinds; the level is
    // the only thing checked.
    const int32_t grouped = TextureGroup_Get(1)->textures[0];
    const uint8_t pixel[4] = {};
    const int32_t loose = GR_Texture_CreateFromRGBA(1, 1, pixel);
    EXPECT_EQ(AsReal(Call("texture_debug_messages", {Real(1)})), -1);
    EXPECT_EQ(GR_Texture_DebugLevel(), 1);
    GR_Texture_LogFlushed(grouped, 4, 4);
    GR_Texture_LogFlushed(loose, 1, 1);
    GR_Texture_SetDebugLevel(0);
}

}  // namespace

namespace {

struct Drawn {
    float x, y;
    std::string text;
};
std::vector<Drawn> g_texts;

int32_t RecordText(float x, float y, float, float, uint32_t colour, const char* text, int32_t)
{
    // Text in other colours is dropped, so the expected list below holds only what is drawn in
    // opaque white.
    if (colour == 0xFFFFFFFFu) g_texts.push_back({x, y, text});
    return 0;
}
// A fixed six units per character lets widths be worked out by hand: "atlas" is 30 wide.
int32_t SixEach(const char* text, int32_t) { return int32_t(std::strlen(text)) * 6; }

TEST_F(TextureBuiltins, TheDebugSwitchShowsThePageOfGroupsAndTheirStatus)
{
    DebugOverlay_SetFlags(0);
    Call("texturegroup_set_mode", {Real(0), Real(1)});
    EXPECT_EQ(DebugOverlay_Flags(), 0x40000080u);
    Call("texturegroup_set_mode", {Real(0), Real(0)});
    EXPECT_EQ(DebugOverlay_Flags(), 0x40000000u) << "off clears the page's bit only";
    DebugOverlay_SetFlags(0);

    // This group takes index 3 but gets no row because of its name prefix, so the wide group added
    // next is status(4) in the expected list.
    TextureGroup hidden;
    hidden.name = "__VX__skeleton";
    TextureGroup_Add(hidden);
    TextureGroup wide;
    wide.name = "a_group_whose_name_is_quite_long";  // 32 x 6 = 192 wide
    TextureGroup_Add(wide);
    DebugTextDrawer drawer;
    drawer.drawText = RecordText;
    drawer.textWidth = SixEach;
    drawer.lineHeight = 15;
    Debug_SetTextDrawer(drawer);
    g_texts.clear();
    TextureGroup_DrawDebugInfo();
    // The drawer is global; putting an empty one back keeps later drawing away from RecordText.
    Debug_SetTextDrawer(DebugTextDrawer{});

    const char* statuses[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
    auto status = [&](int32_t i) { return std::string(statuses[TextureGroup_GetStatus(i)]); };
    // The widest name shown, a gap of 20 and the left margin of 10 put the status column at 222.
    const float column = 192 + 20 + 10;
    // The heading row lies two line heights of 15 below the title, at 130, and each group follows
    // 15 further down, in index order.
    const std::vector<Drawn> want = {
        {10, 100, "Texture Group Info"},
        {10, 130, "Name:"},
        {column, 130, "Status:"},
        {10, 145, "atlas"},
        {column, 145, status(0)},
        {10, 160, "Default"},
        {column, 160, status(1)},
        {10, 175, "empty"},
        {column, 175, status(2)},
        {10, 190, "a_group_whose_name_is_quite_long"},
        {column, 190, status(4)},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(g_texts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_texts[i].x, want[i].x) << i;
        EXPECT_EQ(g_texts[i].y, want[i].y) << i;
        EXPECT_EQ(g_texts[i].text, want[i].text) << i;
    }
}

}  // namespace
