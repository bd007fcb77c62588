// The room entry of save-states: a live room with views, legacy tiles, a
// tilemap, a tile element, a camera and instances written and read back,
// and entries cut short or with counts the bytes cannot hold refused.
#include <gtest/gtest.h>

#include <cstring>

#include "Layer_Builtin_Fixture.h"
#include "data/Game_File.h"
#include "instance/CInstance.h"
#include "room/Camera.h"
#include "script/IBuffer.h"

namespace {

// Round-trips a live room through a growing buffer: FillRoom puts one of each saved kind into the
// fixture's room, Serialise writes it, and a fresh CRoom reads it back to be compared. Cameras are
// held by a global manager and are written and read ahead of the room. The tests also share the
// error state, the version2 flag and the lookup of instances by id, so SetUp keeps copies of the
// first two and TearDown puts them back. The last test feeds altered and shortened entries to the
// same reader and expects a refusal that leaves the room empty.
class RoomSaveTest : public LayerBuiltinTest {
protected:
    void SetUp() override
    {
        LayerBuiltinTest::SetUp();
        Camera_Manager().Clear();
        // Copied before the two flags below are forced, so that TearDown restores the state as it
        // stood before this test.
        m_errors = Error_State();
        Error_State().headless = true;
        Error_State().suppressed = true;
        // Instances stand on layers in these games.
        m_version2 = g_GameFile.version2;
        g_GameFile.version2 = true;
    }
    void TearDown() override
    {
        // Instances go first, while version2 still has the value they were made under.
        room.FreeActiveInstances();
        room.FreeDeactivatedInstances();
        Camera_Manager().Clear();
        Error_State() = m_errors;
        g_GameFile.version2 = m_version2;
        LayerBuiltinTest::TearDown();
    }

    // The fixture's room, filled with something of every kind the entry
    // holds; the tilemap layer's id is returned.
    int32_t FillRoom()
    {
        room.caption = "Saved";
        room.width = 2000;
        room.speed = 60;
        room.colour = 0x123456;
        room.backgrounds[2].index = 4;
        room.backgrounds[2].hspeed = 1.5f;
        room.viewsEnabled = true;
        RoomView& view = room.views[0];
        view.enabled = true;
        // Fractions of both signs tell cutting from rounding and from flooring: 10.75 must come
        // back as 10, not 11, and -3.5 as -3, not -4.
        view.viewX = 10.75f;
        view.viewY = -3.5f;
        view.followObject = 7;
        view.cameraId = Camera_Manager().CreateCamera();
        RoomTile tile;
        tile.x = 32;
        tile.index = 2;
        tile.id = 10000005;
        tile.alpha = 0.5f;
        // Two entries, so that the restored lastTile can be checked as the index of the last one,
        // 1.
        room.tiles = {tile, tile};

        // With eight tiles, index 5 set below is inside the tileset and the tilemap accepts it.
        const int32_t tileset = AddTileset(8);
        CLayer* layer = CLayerManager::AddLayer(&room, 100, "Tiles");
        const double map = CallReal("layer_tilemap_create", {Real(layer->id), Real(0), Real(0), Real(tileset),
                                                             Real(4), Real(3)});
        // Mirrored and rotated words come back as they were stored.
        CallReal("tilemap_set", {Real(map), Real(5 | 1 << 28 | 1 << 30), Real(2), Real(1)});
        CallReal("layer_tile_create", {Real(layer->id), Real(8), Real(9), Real(3), Real(0), Real(0), Real(16),
                                       Real(16)});
        CInstance* active = room.AddInstanceOnLayer(5, 6, layer, -1);
        active->hspeed = 2;
        CInstance* held = room.AddInstanceOnLayer(7, 8, layer, -1);
        held->instanceFlags |= INSTANCE_DEACTIVATED;
        // The deactivated flag was written straight into the instance, so the change is announced
        // by hand before the lists are brought up to date. The round trip relies on one instance
        // ending up in each list.
        room.activeListChanged = true;
        room.UpdateActiveLists();
        return layer->id;
    }

    ErrorState m_errors;
    bool m_version2 = false;
};

TEST_F(RoomSaveTest, ARoomWithTilemapTilesAndCameraRoundTrips)
{
    // The ids are noted now because the instances behind both heads are freed before the load.
    const int32_t layerId = FillRoom();
    const int32_t cameraId = room.views[0].cameraId;
    const int32_t activeId = room.activeHead->id;
    const int32_t heldId = room.deactivatedHead->id;
    IBuffer buffer(256, BUFFER_GROW, 1);
    Camera_Manager().Serialise(&buffer);
    room.Serialise(&buffer);
    const int64_t size = buffer.Position();

    // A camera made after the save is gone after the load.
    Camera_Manager().CreateCamera();
    // With the originals freed, a later lookup by id can only find instances that the load
    // registered.
    room.FreeActiveInstances();
    room.FreeDeactivatedInstances();
    buffer.Seek(0, 0);
    ASSERT_TRUE(Camera_Manager().Deserialise(&buffer));
    EXPECT_NE(Camera_Manager().GetCamera(cameraId), nullptr);
    // Takes cameraId + 1 to be the camera made after the save, which rests on ids being handed out
    // in sequence.
    EXPECT_EQ(Camera_Manager().GetCamera(cameraId + 1), nullptr);

    CRoom restored;
    ASSERT_TRUE(restored.Deserialise(&buffer, true));
    // The reader must stop exactly where the writer did; a field skipped or read twice would shift
    // whatever follows the room in a save.
    EXPECT_EQ(buffer.Position(), size);
    EXPECT_EQ(restored.caption, "Saved");
    EXPECT_EQ(restored.width, 2000);
    EXPECT_EQ(restored.speed, 60);
    EXPECT_EQ(restored.colour, 0x123456u);
    EXPECT_EQ(restored.backgrounds[2].index, 4);
    EXPECT_EQ(restored.backgrounds[2].hspeed, 1.5f);
    EXPECT_TRUE(restored.viewsEnabled);
    // The view rectangle is saved as whole numbers, cut towards zero.
    EXPECT_EQ(restored.views[0].viewX, 10);
    EXPECT_EQ(restored.views[0].viewY, -3);
    EXPECT_EQ(restored.views[0].followObject, 7);
    EXPECT_EQ(restored.views[0].cameraId, cameraId);
    ASSERT_EQ(restored.tiles.size(), 2u);
    EXPECT_EQ(restored.tiles[1].id, 10000005);
    EXPECT_EQ(restored.tiles[1].x, 32);
    EXPECT_EQ(restored.tiles[1].alpha, 0.5f);
    EXPECT_EQ(restored.lastTile, 1);

    CLayer* layer = CLayerManager::GetLayerFromID(&restored, layerId);
    ASSERT_NE(layer, nullptr);
    // One bit for each element kind, so the order of the elements and repeats do not matter: 1 + 2
    // + 4 = 7 means all three were seen.
    int kinds = 0;
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind == LAYER_ELEMENT_TILEMAP) {
            auto* map = static_cast<CLayerTilemapElement*>(e);
            ASSERT_EQ(map->width * map->height, 12);
            uint32_t word;
            // The words are held as bytes, so the cell is copied out: column 2 of row 1 in a map 4
            // wide is word 1 * 4 + 2 = 6, at byte 24.
            std::memcpy(&word, map->tiles + 4 * (1 * 4 + 2), 4);
            EXPECT_EQ(word, 5u | 1u << 28 | 1u << 30);
            kinds |= 1;
        } else if (e->kind == LAYER_ELEMENT_TILE) {
            EXPECT_EQ(static_cast<CLayerTileElement*>(e)->spriteIndex, 3);
            kinds |= 2;
        } else if (e->kind == LAYER_ELEMENT_INSTANCE) {
            kinds |= 4;
        }
    }
    EXPECT_EQ(kinds, 7);

    // The saved current room registers its instances.
    ASSERT_EQ(restored.activeCount, 1);
    ASSERT_EQ(restored.deactivatedCount, 1);
    EXPECT_EQ(restored.activeHead->id, activeId);
    EXPECT_EQ(restored.activeHead->hspeed, 2);
    EXPECT_EQ(restored.deactivatedHead->id, heldId);
    EXPECT_TRUE(restored.deactivatedHead->Has(INSTANCE_IN_DEACTIVATED_LIST));
    EXPECT_EQ(CInstance_Find(activeId), restored.activeHead);
    EXPECT_EQ(CInstance_Find(heldId), restored.deactivatedHead);
    EXPECT_TRUE(restored.activeHead->Has(INSTANCE_ON_LAYER));

    // Any other room of the save does not.
    buffer.Seek(0, 0);
    // The cameras are read again only to bring the buffer to the start of the room entry.
    ASSERT_TRUE(Camera_Manager().Deserialise(&buffer));
    CRoom other;
    ASSERT_TRUE(other.Deserialise(&buffer, false));
    ASSERT_EQ(other.activeCount, 1);
    // Both rooms now hold an instance with this id, and the lookup must still give the one from
    // the current room.
    EXPECT_EQ(CInstance_Find(activeId), restored.activeHead);
    EXPECT_EQ(restored.activeHead->id, other.activeHead->id);
    EXPECT_FALSE(other.activeHead->Has(INSTANCE_ON_LAYER));
}

// Physics does not stop the write: the error text is set, yet the entry is complete enough to
// load, and the room read back has physics off.
TEST_F(RoomSaveTest, ARoomWithPhysicsIsWrittenWithTheMessage)
{
    room.physics = true;
    IBuffer buffer(256, BUFFER_GROW, 1);
    room.Serialise(&buffer);
    EXPECT_STREQ(Error_LastText(), "ERROR: game_save unavailable for rooms using physics");
    buffer.Seek(0, 0);
    CRoom restored;
    EXPECT_TRUE(restored.Deserialise(&buffer, false));
    EXPECT_FALSE(restored.physics);
}

// Overwrites four bytes in place. The copy works at unaligned offsets; the caller keeps at + 4
// within the buffer.
void PutS32(IBuffer& b, int64_t at, int32_t v) { std::memcpy(b.Data() + at, &v, 4); }

TEST_F(RoomSaveTest, ShortOrInconsistentEntriesFailAndLeaveNothing)
{
    // An empty room ends in its four counts: tiles, layers, active and
    // deactivated instances.
    CRoom empty;
    IBuffer plain(256, BUFFER_GROW, 1);
    empty.Serialise(&plain);
    const int64_t end = plain.Position();
    struct Case {
        const char* what;
        // Each count takes four bytes, so 16 back from the end is the tile count, 12 the layers, 8
        // the active and 4 the deactivated instances.
        int64_t at;  // from the end
        int32_t value;
    };
    const Case cases[] = {
        {"a tile count beyond the bytes", 16, 1000000},
        {"a negative tile count", 16, -1},
        {"a layer count with no layers", 12, 2},
        {"an active count with no instances", 8, 1},
        {"a deactivated count beyond the bytes", 4, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBuffer bad(256, BUFFER_GROW, 1);
        // Each case starts from a new copy of the good entry, so exactly one count is wrong at a
        // time.
        bad.WriteRaw(plain.Data(), 1, int(end));
        PutS32(bad, end - c.at, c.value);
        bad.Seek(0, 0);
        CRoom restored;
        EXPECT_FALSE(restored.Deserialise(&bad, true));
        EXPECT_TRUE(restored.tiles.empty());
        EXPECT_EQ(restored.firstLayer, nullptr);
        EXPECT_EQ(restored.activeHead, nullptr);
    }

    // A full entry cut anywhere fails cleanly, its instances freed.
    FillRoom();
    IBuffer full(256, BUFFER_GROW, 1);
    room.Serialise(&full);
    const int64_t size = full.Position();
    // Steps of 3 move the cut through every position within a four-byte field (0, 3, 6, 9 leave 0,
    // 3, 2, 1), so fields are split as well as dropped. The full size is never reached, as that
    // entry would load.
    for (int64_t cut = 0; cut < size; cut += 3) {
        SCOPED_TRACE(cut);
        IBuffer part(256, BUFFER_GROW, 1);
        part.WriteRaw(full.Data(), 1, cut);
        part.Seek(0, 0);
        CRoom restored;
        // Read as a room that is not current, because the fixture's room still holds live
        // instances with the same ids.
        EXPECT_FALSE(restored.Deserialise(&part, false));
        EXPECT_EQ(restored.activeHead, nullptr);
        EXPECT_EQ(restored.deactivatedHead, nullptr);
        EXPECT_EQ(restored.firstLayer, nullptr);
    }
}

}  // namespace
