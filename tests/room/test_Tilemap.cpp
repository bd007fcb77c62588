// Tile words and tilemaps: the tile-word builtins, resize, masks against the
// tileset's tile count, pixel-to-cell arithmetic, refused sizes, the
// tileset queries and the tile-element builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Layer_Builtin_Fixture.h"
#include "room/Layer_Internal.h"
#include "room/Tilemap.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"

namespace {

using TilemapTest = LayerBuiltinTest;

// Drives tile words, tilemaps, tile elements and tileset queries mostly through the script
// builtins, called by name with real or text arguments, and compares the returned numbers and the
// logged error texts. A tile word carries its index in the low bits, with mirror at bit 28, flip
// at bit 29 and rotate at bit 30. Errors gather in s_errors over a whole test, so the counts
// checked include earlier calls of that test. Tests that add layers to the shared room clear them
// at their end. The first test is a table of single calls on tile words.
TEST_F(TilemapTest, TileWordBuiltins)
{
    // Only the index decides emptiness, so a mirrored tile 0 (0x10000000) is empty, and emptying
    // 0x50000003 keeps its flags as 0x50000000. Flag arguments are numbers read as booleans: 0.4
    // clears the flip bit, 0.6 sets the rotate bit.
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"tile_get_empty", {double(0x10000000)}, 1},
        {"tile_get_empty", {5}, 0},
        {"tile_set_index", {double(0x30000001), 7}, double(0x30000007)},
        // The new index is not masked: its high bits land above the index.
        {"tile_set_index", {0, double(0x80001)}, double(0x80001)},
        {"tile_set_index", {0, double(0x10000001)}, double(0x10000001)},
        {"tile_set_empty", {double(0x50000003)}, double(0x50000000)},
        {"tile_set_mirror", {3, 1}, double(0x10000003)},
        {"tile_set_flip", {double(0x20000003), 0.4}, 3},
        {"tile_set_rotate", {3, 0.6}, double(0x40000003)},
        {"tile_get_index", {double(0x7000ABCD)}, double(0xABCD)},
        {"tile_get_mirror", {double(0x10000000)}, 1},
        {"tile_get_flip", {double(0x10000000)}, 0},
        {"tile_get_rotate", {double(0x40000000)}, 1},
        // The signed word: bit 31 gives a negative number.
        {"tile_set_empty", {double(0x80000005u)}, -2147483648.0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(CallReal(c.name, args), c.want) << c.name;
    }
    EXPECT_EQ(CallReal("tile_get_index", {}), -1);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "tilemap_tile_get_index() - wrong number of arguments");
}

TEST_F(TilemapTest, ResizeKeepsTheOverlapAndLeavesImageWordsAlone)
{
    // Words "in the image": not owned, never written.
    uint32_t image[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t copy[6] = {1, 2, 3, 4, 5, 6};
    // This element belongs to no layer, so the test has to release it by hand at the end.
    auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
    e->width = 3, e->height = 2;
    e->tiles = reinterpret_cast<uint8_t*>(image);
    // Marks the array as borrowed. The resize must allocate its own words and set ownsTiles, or a
    // later release would free stack memory.
    e->ownsTiles = false;

    ASSERT_TRUE(Tilemap_Resize(e, 2, 3));
    EXPECT_TRUE(e->ownsTiles);
    EXPECT_EQ(std::memcmp(image, copy, sizeof image), 0);
    // From 3x2 to 2x3, cells keep their column and row: row 1 began at old word 3, so it gives 4,
    // 5, where a flat copy would give 3, 4. The added row is zero.
    const uint32_t want[3][2] = {{1, 2}, {4, 5}, {0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Tilemap_Get(e, x, y), want[y][x]) << x << "," << y;
    // Below 1 becomes 1, keeping the first column.
    ASSERT_TRUE(Tilemap_Resize(e, 0, 3));
    EXPECT_EQ(e->width, 1);
    EXPECT_EQ(Tilemap_Get(e, 0, 1), 4u);
    // Sizes past the cell limit or overflowing are refused, unchanged.
    EXPECT_FALSE(Tilemap_Resize(e, int64_t(1) << 31, int64_t(1) << 31));
    // 16785409 cells overflow nothing, so here it is the cell limit that refuses.
    EXPECT_FALSE(Tilemap_Resize(e, 4097, 4097));
    EXPECT_EQ(e->width, 1);
    EXPECT_EQ(e->height, 3);
    // The words are released while the element still points at them; only then is the element
    // handed back.
    Layer_ReleaseOwned(e);
    Layer_ReturnElement(e);
}

TEST_F(TilemapTest, BuiltinsOnATilemapOfTheTargetRoom)
{
    const int32_t ts = AddTileset(8);
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "Ground");
    // The layer's offset counts in the pixel tests below: the map at x 100 starts at 108.
    layer->xoffset = 8;
    // The layer is found by name whatever the case of its letters, here GROUND for Ground.
    const double id = CallReal("layer_tilemap_create", {Text("GROUND"), Real(100), Real(50), Real(ts), Real(4), Real(3)});
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), 4);
    EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(3), Real(2)}), 0);
    EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(4), Real(0)}), -1);

    // The index is checked masked; the stored word is the caller's.
    EXPECT_EQ(CallReal("tilemap_set", {Real(id), Real(double(0x10000009)), Real(1), Real(1)}), 0);
    // This mask lacks bit 3, so index 9 is checked as 1, which is below the eight tiles, and the
    // call refused above now passes.
    Call("tilemap_set_mask", {Real(id), Real(double(0x7FFFFFF7))});
    EXPECT_EQ(CallReal("tilemap_set", {Real(id), Real(double(0x10000009)), Real(1), Real(1)}), 1);
    EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(1), Real(1)}), double(0x10000009));
    EXPECT_EQ(CallReal("tilemap_set", {Real(id), Real(2), Real(-1), Real(0)}), 0);

    // Pixels: left edge 100 + 8, 16-pixel cells.
    Call("tilemap_set_mask", {Real(id), Real(double(kTileDefaultMask))});
    EXPECT_EQ(CallReal("tilemap_get_cell_x_at_pixel", {Real(id), Real(108), Real(50)}), 0);
    EXPECT_EQ(CallReal("tilemap_get_cell_x_at_pixel", {Real(id), Real(108 + 63), Real(50)}), 3);
    // 64 / 16 is column 4, one past the last, so the answer is -1 and not the nearest column.
    EXPECT_EQ(CallReal("tilemap_get_cell_x_at_pixel", {Real(id), Real(108 + 64), Real(50)}), -1);
    // 47.5 / 16 is 2.97, cut to row 2, the last of the three.
    EXPECT_EQ(CallReal("tilemap_get_cell_y_at_pixel", {Real(id), Real(110), Real(50 + 47.5)}), 2);
    // Column 40 / 16 = 2 and row (70 - 50) / 16 = 1, the cell read back below.
    EXPECT_EQ(CallReal("tilemap_set_at_pixel", {Real(id), Real(5), Real(108 + 40), Real(70)}), 1);
    EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(2), Real(1)}), 5);
    EXPECT_EQ(CallReal("tilemap_get_at_pixel", {Real(id), Real(108 + 40), Real(70)}), 5);
    // Index 8 is the first one past a tileset of eight tiles.
    EXPECT_EQ(CallReal("tilemap_set_at_pixel", {Real(id), Real(8), Real(108), Real(50)}), 0);

    // Sizes: refused with an error and no change; set_width keeps rows.
    Call("tilemap_set_width", {Real(id), Real(double(int64_t(1) << 40))});
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), 4);
    // A width of 0 is raised to 1 without an error, as in Tilemap_Resize.
    Call("tilemap_set_width", {Real(id), Real(0)});
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), 1);
    EXPECT_EQ(CallReal("tilemap_get_height", {Real(id)}), 3);
    // 25000000 cells are past the limit, so creation gives -1 and logs the second error.
    EXPECT_EQ(CallReal("layer_tilemap_create", {Text("Ground"), Real(0), Real(0), Real(ts), Real(5000), Real(5000)}),
              -1);
    ASSERT_EQ(s_errors.size(), 2u);

    // Made by script: no name, so the layer's tilemap id is not found.
    EXPECT_EQ(CallReal("layer_tilemap_get_id", {Text("Ground")}), -1);
    EXPECT_EQ(CallReal("layer_tilemap_exists", {Text("ground"), Real(id)}), 1);
    EXPECT_EQ(CallReal("tilemap_set_global_mask", {Real(3)}), -1);
    EXPECT_EQ(CallReal("tilemap_get_global_mask", {}), 3);
    // The global mask belongs to no single map and would outlast this test, so the default is put
    // back.
    Call("tilemap_set_global_mask", {Real(double(kTileDefaultMask))});

    // Bad arguments do not crash: NaN, strings, other element kinds.
    // NaN and texts read as element 0, whatever kind it is.
    const double first = CallReal("tilemap_get_x", {Real(0)});
    EXPECT_EQ(CallReal("tilemap_get_x", {Real(NAN)}), first);
    EXPECT_EQ(CallReal("tilemap_get_x", {Text("ground")}), first);
    EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(NAN), Real(NAN)}), CallReal("tilemap_get", {Real(id), Real(0), Real(0)}));
    const double tile = CallReal("layer_tile_create",
                                 {Real(layer->id), Real(0), Real(0), Real(0), Real(0), Real(0), Real(4), Real(4)});
    // A valid id of another element kind is treated like a missing tilemap.
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(tile)}), -1);
    Call("tilemap_set", {Real(id), Real(1)});
    EXPECT_EQ(s_errors.back(), "tilemap_set() - wrong number of arguments\n");

    EXPECT_EQ(CallReal("layer_tilemap_destroy", {Real(id)}), -1);
    // The id is dead after the destroy, and a getter given it answers -1.
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), -1);
    CLayerManager::ClearRoomLayers(&room);
}

TEST_F(TilemapTest, ATilemapMadeWithNoCellsHasNoWordsUntilItIsGivenASize)
{
    const int32_t ts = AddTileset(8);
    CLayerManager::AddLayer(&room, 0, "Ground");
    // Rows: width and height asked for, the width and height kept.
    const struct {
        double width, height;
        double wantWidth, wantHeight;
    } cases[] = {{0, 0, 0, 0}, {3, 0, 3, 0}, {-2, -3, 0, 0}};
    for (const auto& c : cases) {
        const double id = CallReal("layer_tilemap_create",
                                   {Text("Ground"), Real(0), Real(0), Real(ts), Real(c.width), Real(c.height)});
        ASSERT_GE(id, 0);
        EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), c.wantWidth) << c.width;
        EXPECT_EQ(CallReal("tilemap_get_height", {Real(id)}), c.wantHeight) << c.height;
        // With no cells, even 0,0 is outside the map: the call answers 0 and logs nothing.
        EXPECT_EQ(CallReal("tilemap_set", {Real(id), Real(1), Real(0), Real(0)}), 0) << c.width;
        EXPECT_EQ(s_errors.size(), 0u);
        // Given a height, the map gets its words.
        Call("tilemap_set_height", {Real(id), Real(2)});
        EXPECT_EQ(CallReal("tilemap_set", {Real(id), Real(1), Real(0), Real(1)}), 1) << c.width;
        EXPECT_EQ(CallReal("tilemap_get", {Real(id), Real(0), Real(1)}), 1) << c.width;
    }
    CLayerManager::ClearRoomLayers(&room);
}

TEST_F(TilemapTest, TileElementBuiltins)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "Assets");
    const double id = CallReal("layer_tile_create",
                               {Text("ASSETS"), Real(10), Real(20), Real(3), Real(1), Real(2), Real(8), Real(9)});
    ASSERT_GE(id, 0);
    Call("layer_tile_visible", {Real(id), Real(NAN)});
    EXPECT_EQ(CallReal("layer_tile_get_visible", {Real(id)}), 1);
    Call("layer_tile_blend", {Real(id), Real(double(0xFF00FF))});
    EXPECT_EQ(CallReal("layer_tile_get_blend", {Real(id)}), double(0xFF00FF));
    RValue region = Call("layer_tile_get_region", {Real(id)});
    ASSERT_EQ(region.Kind(), VALUE_ARRAY);
    // The region is left, top, width and height as given at creation (1, 2, 8, 9), so element 3 is
    // the height.
    EXPECT_EQ(RValue_ToReal(region.arr->ElementAt(3)), 9);
    RValue_ReleaseRefs(&region);

    // Missing elements give each getter its own default.
    EXPECT_EQ(CallReal("layer_tile_get_xscale", {Real(9999)}), 1);
    EXPECT_EQ(CallReal("layer_tile_get_x", {Real(9999)}), 0);
    EXPECT_EQ(CallReal("layer_tile_get_sprite", {Real(9999)}), -1);
    EXPECT_EQ(CallReal("layer_tile_exists", {Real(id)}), 1);
    // With two arguments the layer comes first and the element second; with one, it is the element
    // alone.
    EXPECT_EQ(CallReal("layer_tile_exists", {Real(layer->id), Real(id)}), 1);
    Call("layer_tile_x", {Real(id)});
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "\"layer_tile_x\"() - wrong number of arguments");
    Call("layer_tile_exists", {});
    EXPECT_EQ(s_errors.back(), "layer_tile_exists() - takes one or two parameters");
    CLayerManager::ClearRoomLayers(&room);
}

TEST_F(TilemapTest, TilesetQueriesListOnlyAnimatedTilesInsideTheTable)
{
    // Tiles 0..5, three frames each: tile 5 animates [5, 7, 5]; tile 3
    // shows [3, 3, 0] (no animation).
    const int32_t ts = AddTileset(6, 3);
    CBackground* b = Background_Data(ts);
    // Writes into the tileset's own table, which is declared const, hence the cast. set(5, 1, 7)
    // changes word 16, at byte 64.
    auto set = [&](int t, int k, uint32_t v) {
        std::memcpy(const_cast<uint8_t*>(b->frames) + size_t(t * 3 + k) * 4, &v, 4);
    };
    set(5, 1, 7);
    set(3, 2, 0);
    EXPECT_EQ(b->FrameTile(6, 0), 0u);  // outside the table
    // Frame 3 is one past the last frame, and for tile 5 also past the end of the table, so 0 is
    // returned.
    EXPECT_EQ(b->FrameTile(5, 3), 0u);

    RValue name = Call("tileset_get_name", {Real(ts)});
    EXPECT_STREQ(RValue_StringText(&name), "ts_test");
    RValue_ReleaseRefs(&name);
    RValue missing = Call("tileset_get_info", {Real(ts + 1)});
    EXPECT_EQ(missing.Kind(), VALUE_UNDEFINED);

    RValue info = Call("tileset_get_info", {Real(ts)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    RValue* frames = info.obj->FindMemberByName("frames");
    ASSERT_NE(frames, nullptr);
    VXObjectBase* list = RValue_AsObject(frames);
    ASSERT_NE(list, nullptr);
    // Animated tiles are members named by their number as text; tile 3 has no animation and must
    // have no member.
    EXPECT_EQ(list->FindMemberByName("3"), nullptr);
    RValue* five = list->FindMemberByName("5");
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->Kind(), VALUE_ARRAY);
    ASSERT_EQ(five->arr->Length(), 3);
    EXPECT_EQ(RValue_ToReal(five->arr->ElementAt(1)), 7);
    EXPECT_EQ(RValue_ToReal(info.obj->FindMemberByName("tile_count")), 6);
    // The frames, list and five pointers all lead into this object, so it is released only after
    // their last use.
    RValue_ReleaseRefs(&info);
}

}  // namespace
