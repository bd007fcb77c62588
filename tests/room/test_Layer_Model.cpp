// The layer model on its own: layer order by depth, the two id counters,
// finding elements by id through the cache, attaching order, dynamic
// layers, the pools' growth, copies and save-state records of layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/Layer.h"
#include "room/Room.h"
#include "script/IBuffer.h"

namespace {

class LayerModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLayerPools();
        Layer_LastRuntimeLayerId() = 0;
        Layer_HighestStaticLayerId() = 0;
    }

    // The ids of the room's layers in list order.
    static std::vector<int32_t> LayerIds(const CRoom& room)
    {
        std::vector<int32_t> ids;
        for (CLayer* l = room.firstLayer; l; l = l->next) ids.push_back(l->id);
        return ids;
    }
    static std::vector<int32_t> ElementIds(const CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->first; e; e = e->next) ids.push_back(e->id);
        return ids;
    }
    static CLayerSpriteElement* Sprite(float x = 0)
    {
        auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::NewElement(LAYER_ELEMENT_SPRITE));
        e->x = x;
        return e;
    }

    CRoom room;
};

// One table of operations on one room, each followed by the expected layer
// list (ids), the layer the operation touched and its elements.
TEST_F(LayerModelTest, OperationsKeepDepthOrderIdsAndTheMaps)
{
    Layer_HighestStaticLayerId() = 57;  // the data file held layers up to 57
    CLayer* a = CLayerManager::AddLayer(&room, 100, "A");
    CLayer* b = CLayerManager::AddLayer(&room, 100, "B");
    CLayer* front = CLayerManager::AddLayer(&room, -5, "Front");
    EXPECT_EQ(a->id, 58);
    EXPECT_EQ(b->id, 59);
    // A third layer at 100 follows both; a nearer one goes first.
    CLayer* c = CLayerManager::AddLayer(&room, 100, nullptr);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{front->id, 58, 59, c->id}));
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "front"), front);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, ""), nullptr);  // unnamed layers are skipped
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, 59), b);

    // Element ids count up by one per element, for the whole process.
    const int32_t first = Layer_NextElementId();
    const int32_t s1 = CLayerManager::AddElementToLayer(&room, a, Sprite(1), false);
    const int32_t s2 = CLayerManager::AddElementToLayer(&room, a, Sprite(2), false);
    EXPECT_EQ(s1, first);
    EXPECT_EQ(s2, first + 1);
    // Not appended: newest first, after the leading run of active instances
    // (none here).
    EXPECT_EQ(ElementIds(a), (std::vector<int32_t>{s2, s1}));
    // An instance element goes to the front.
    auto* inst = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(LAYER_ELEMENT_INSTANCE));
    inst->instanceId = 4242;
    const int32_t i1 = CLayerManager::AddElementToLayer(&room, a, inst, false);
    EXPECT_EQ(ElementIds(a), (std::vector<int32_t>{i1, s2, s1}));
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, 4242), a->id);

    // Found by id, with its layer; freed, it is found no more, even straight
    // after a lookup filled the cache.
    CLayer* owner = nullptr;
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, s1, &owner)->id, s1);
    EXPECT_EQ(owner, a);
    CLayerManager::RemoveElement(&room, s1, true, false);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, s1), nullptr);
    EXPECT_EQ(ElementIds(a), (std::vector<int32_t>{i1, s2}));

    // The dynamic-only flag passes over the static layers at 100 and makes a
    // dynamic one after them; without it the first layer at the depth takes
    // the element, and a depth without a layer fails.
    const int32_t d1 = CLayerManager::AddElementAtDepth(&room, 100, Sprite(), false, true);
    CLayer* dynamic = nullptr;
    CLayerManager::GetElementFromID(&room, d1, &dynamic);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->dynamic);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{front->id, 58, 59, c->id, dynamic->id}));
    const int32_t onA = CLayerManager::AddElementAtDepth(&room, 100, Sprite(), false, false);
    CLayerManager::GetElementFromID(&room, onA, &owner);
    EXPECT_EQ(owner, a);
    EXPECT_EQ(CLayerManager::AddElementAtDepth(&room, 7, Sprite(), false, false), -1);

    // The last element of a dynamic layer takes the layer with it; a static
    // layer stays, empty.
    const int32_t dynamicId = dynamic->id;
    CLayerManager::RemoveElement(&room, d1, true, false);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, dynamicId), nullptr);
    const int32_t onFront = CLayerManager::AddElementToLayer(&room, front, Sprite(), false);
    CLayerManager::RemoveElement(&room, onFront, true, false);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, front->id), front);
    EXPECT_EQ(front->count, 0);

    // Destroying a layer frees its elements out of the maps.
    CLayerManager::DestroyLayer(&room, a->id);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, 58), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, s2), nullptr);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(&room, 4242), -1);
    EXPECT_EQ(room.ElementMap().used, 0);
    EXPECT_EQ(room.InstanceMap().used, 0);
    EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{front->id, 59, c->id}));
}

TEST_F(LayerModelTest, RuntimeLayerIdsFollowTheHighestStoredIdAcrossRooms)
{
    Layer_HighestStaticLayerId() = 57;
    EXPECT_EQ(CLayerManager::AddLayer(&room, 0, nullptr)->id, 58);
    CRoom next;
    EXPECT_EQ(CLayerManager::AddLayer(&next, 0, nullptr)->id, 59);
    // A higher stored id (a later room's data) moves the next one past it.
    CLayerManager::SetHighestStaticLayerID(80);
    EXPECT_EQ(CLayerManager::AddDynamicLayer(&next, 0)->id, 81);
}

TEST_F(LayerModelTest, APoolRunningEmptyGrowsByItsGrowthNumberWhichThenDoubles)
{
    // Take every free sprite element and one more.
    const LayerPoolStats before = Layer_PoolStats(LAYER_ELEMENT_SPRITE);
    ASSERT_GE(before.growth, 64);
    // The first growth after the initial 64 adds 64, the next 128: the
    // items made always equal the growth number.
    EXPECT_EQ(before.made, before.growth);
    std::vector<CLayerElement*> taken;
    for (int64_t i = 0; i <= before.free; ++i) taken.push_back(CLayerManager::NewElement(LAYER_ELEMENT_SPRITE));
    const LayerPoolStats after = Layer_PoolStats(LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(after.made, before.made + before.growth);
    EXPECT_EQ(after.growth, 2 * before.growth);
    // Given back, items read the pool values again.
    CLayer* layer = CLayerManager::AddLayer(&room, 0, nullptr);
    for (CLayerElement* e : taken) {
        static_cast<CLayerSpriteElement*>(e)->alpha = 0.25f;
        CLayerManager::AddElementToLayer(&room, layer, e, false);
    }
    CLayerManager::DestroyLayer(&room, layer->id);
    EXPECT_EQ(Layer_PoolStats(LAYER_ELEMENT_SPRITE).free, before.free + before.growth);
    auto* fresh = static_cast<CLayerSpriteElement*>(CLayerManager::NewElement(LAYER_ELEMENT_SPRITE));
    EXPECT_EQ(fresh->alpha, 1.0f);
    EXPECT_EQ(fresh->id, -1);
    EXPECT_EQ(fresh->layer, nullptr);
    CLayer* holder = CLayerManager::AddLayer(&room, 0, nullptr);
    CLayerManager::AddElementToLayer(&room, holder, fresh, false);
}

TEST_F(LayerModelTest, CopiesKeepIdsDropTheDynamicFlagAndResetTheTilemapMask)
{
    CLayer* layer = CLayerManager::AddDynamicLayer(&room, 10);
    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
    map->tileset = 2;
    map->width = 2;
    map->height = 1;
    map->tiles = new uint8_t[8]{1, 0, 0, 0, 2, 0, 0, 0};
    map->ownsTiles = true;
    map->mask = 0xFFFF;
    const int32_t mapId = CLayerManager::AddElementToLayer(&room, layer, map, false);
    const int32_t spriteId = CLayerManager::AddElementToLayer(&room, layer, Sprite(3), false);

    CRoom copy;
    CLayerManager::CopyRoomLayers(&copy, &room);
    CLayer* copied = CLayerManager::GetLayerFromID(&copy, layer->id);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->dynamic);
    auto* copiedMap = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(&copy, mapId));
    ASSERT_NE(copiedMap, nullptr);
    EXPECT_EQ(copiedMap->mask, 0x7FFFFFFFu);
    EXPECT_NE(copiedMap->tiles, map->tiles);  // a private copy
    EXPECT_EQ(copiedMap->tiles[4], 2);
    EXPECT_EQ(static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(&copy, spriteId))->x, 3);
}

TEST_F(LayerModelTest, ASavedLayerComesBackWithItsFieldsAndNewElementIds)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 40, "Saved");
    layer->xoffset = 5;
    layer->visible = false;
    auto* tile = static_cast<CLayerTileElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILE));
    tile->visible = true;
    tile->spriteIndex = 3;
    tile->unnamed = 0.5f;
    tile->blend = 0x80FF00FF;
    const int32_t tileId = CLayerManager::AddElementToLayer(&room, layer, tile, false);
    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
    map->width = 1;
    map->height = 2;
    map->tiles = new uint8_t[8]{7, 0, 0, 0, 9, 0, 0, 0};
    map->ownsTiles = true;
    CLayerManager::AddElementToLayer(&room, layer, map, false);
    auto* inst = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(LAYER_ELEMENT_INSTANCE));
    inst->instanceId = 99;
    CLayerManager::AddElementToLayer(&room, layer, inst, false);

    IBuffer buffer(64, BUFFER_GROW, 1);
    CLayerManager::SerialiseLayer(layer, &buffer);
    const int64_t size = buffer.Position();
    buffer.Seek(0, 0);

    CRoom restored;
    ASSERT_TRUE(CLayerManager::DeserialiseRoomLayers(&restored, &buffer));
    EXPECT_EQ(buffer.Position(), size);
    CLayer* back = CLayerManager::GetLayerFromID(&restored, layer->id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "Saved");
    EXPECT_EQ(back->depth, 40);
    EXPECT_EQ(back->xoffset, 5);
    EXPECT_FALSE(back->visible);
    // Instances travel with the room's instances, not with the layer.
    EXPECT_EQ(back->count, 2);
    EXPECT_EQ(restored.InstanceMap().used, 0);
    for (CLayerElement* e = back->first; e; e = e->next) {
        EXPECT_GT(e->id, tileId);
        if (e->kind == LAYER_ELEMENT_TILE) {
            auto* t = static_cast<CLayerTileElement*>(e);
            EXPECT_EQ(t->spriteIndex, 3);
            EXPECT_EQ(t->unnamed, 0.5f);
            EXPECT_EQ(t->blend, 0x80FF00FFu);
        } else {
            ASSERT_EQ(e->kind, uint32_t(LAYER_ELEMENT_TILEMAP));
            EXPECT_EQ(static_cast<CLayerTilemapElement*>(e)->tiles[4], 9);
        }
    }
    // The restored id is taken: a layer made now gets a later one, so the
    // layer map keeps both.
    CLayer* later = CLayerManager::AddLayer(&restored, 0, nullptr);
    EXPECT_GT(later->id, layer->id);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&restored, layer->id), back);
}

void PutS32(IBuffer& b, int32_t x)
{
    RValue v = RValue_Undefined();
    v.InitReal(x);
    b.Write(BUFFER_S32, &v);
}

// A layer record's header: id 5, "Bad", depth 0, no offsets or speeds,
// visible, dynamic, no scripts, effect or shader.
void PutHeader(IBuffer& b)
{
    PutS32(b, 5);
    b.WriteString("Bad");
    for (int i = 0; i < 5; ++i) PutS32(b, 0);  // depth, then four floats written as zero bytes
    for (int32_t w : {1, 1, -1, -1, -1, -1}) PutS32(b, w);
}

// Records whose counts the bytes cannot hold, or that end early, restore
// nothing.
TEST_F(LayerModelTest, ABadLayerRecordFailsAndLeavesNoLayer)
{
    struct Case {
        const char* what;
        std::vector<int32_t> tail;
        bool tilemapName;
    };
    const Case cases[] = {
        {"a background count beyond the bytes", {1000000}, false},
        {"a negative count", {-1}, false},
        // 0 backgrounds, 1 tilemap: tileset, name, x, y, 65536 x 65536 cells
        {"a tilemap larger than the bytes left", {0, 1, 0}, true},
        {"a record that ends early", {0, 0, 1, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBuffer buffer(64, BUFFER_GROW, 1);
        PutHeader(buffer);
        for (int32_t w : c.tail) PutS32(buffer, w);
        if (c.tilemapName) {
            buffer.WriteString("");
            for (int32_t w : {0, 0, 0x10000, 0x10000, 0}) PutS32(buffer, w);
        }
        buffer.Seek(0, 0);
        const int64_t freeLayers = Layer_PoolStats(0).free;
        EXPECT_FALSE(CLayerManager::DeserialiseRoomLayers(&room, &buffer));
        EXPECT_EQ(room.firstLayer, nullptr);
        EXPECT_EQ(room.ElementMap().used, 0);
        EXPECT_EQ(Layer_PoolStats(0).free, freeLayers);
    }
}

}  // namespace
