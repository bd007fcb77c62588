// Room layers built from writer-made layer records: the version gate, the
// record header, effect parameters gathered into slots, the element order
// of each kind, and records the room check refuses.
#include <gtest/gtest.h>

#include <vector>

#include "data/GameFile_Fixture.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

class LayerDataTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    void TearDown() override
    {
        Room_Shutdown();
        GameFileTest::TearDown();
    }
    // The sample game with one more room holding these layers; its
    // definition room once loaded.
    CRoom* LoadRoom(std::vector<GameDataLayer> layers, int16_t version = 2)
    {
        GameDataBuilder game = SampleGame();
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_layers";
        room.recordVersion = version;
        room.layers = std::move(layers);
        if (!Load(game) || !LoadGameData()) return nullptr;
        return Room_Data(int(game.rooms.size()) - 1);
    }
    static std::vector<uint32_t> Kinds(const CLayer* layer)
    {
        std::vector<uint32_t> kinds;
        for (const CLayerElement* e = layer->first; e; e = e->next) kinds.push_back(e->kind);
        return kinds;
    }
};

GameDataLayer Layer(const char* name, int32_t id, uint32_t kind, int32_t depth)
{
    GameDataLayer l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

TEST_F(LayerDataTest, RecordVersionOneHasNoLayersAndVersionTwoHasThem)
{
    const std::vector<GameDataLayer> layers{Layer("Back", 3, 1, 100)};
    CRoom* v1 = LoadRoom(layers, 1);
    ASSERT_NE(v1, nullptr) << Log();
    EXPECT_EQ(v1->firstLayer, nullptr);
    Room_Shutdown();
    CRoom* v2 = LoadRoom(layers, 2);
    ASSERT_NE(v2, nullptr) << Log();
    ASSERT_NE(v2->firstLayer, nullptr);
    EXPECT_EQ(v2->firstLayer->name, "Back");
    EXPECT_EQ(v2->sequenceList, nullptr);
    Room_Shutdown();
    CRoom* v3 = LoadRoom(layers, 3);
    ASSERT_NE(v3, nullptr) << Log();
    EXPECT_NE(v3->firstLayer, nullptr);
}

TEST_F(LayerDataTest, HeaderFieldsAndDepthOrderAndStoredIds)
{
    GameDataLayer back = Layer("Back", 57, 2, 100);
    back.xOffset = 1.5f;
    back.yOffset = -2;
    back.hSpeed = 0.25f;
    back.vSpeed = 3;
    back.visible = false;
    back.effectEnabled = false;
    CRoom* room = LoadRoom({back, Layer("Front", 4, 2, -10), Layer("", 9, 99, 100)});
    ASSERT_NE(room, nullptr) << Log();
    std::vector<int32_t> ids;
    for (CLayer* l = room->firstLayer; l; l = l->next) ids.push_back(l->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 57, 9}));  // equal depths in record order
    CLayer* b = CLayerManager::GetLayerFromID(room, 57);
    EXPECT_EQ(b->xoffset, 1.5f);
    EXPECT_EQ(b->yoffset, -2);
    EXPECT_EQ(b->hspeed, 0.25f);
    EXPECT_EQ(b->vspeed, 3);
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(b->effectEnabled);
    EXPECT_FALSE(b->dynamic);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 9)->first, nullptr);  // unknown kind: a bare layer
    EXPECT_GE(Layer_HighestStaticLayerId(), 57);
    EXPECT_GT(CLayerManager::AddLayer(room, 0, nullptr)->id, 57);
}

TEST_F(LayerDataTest, EffectParametersGatherIntoSlotsByName)
{
    // Without an effect type the parameters are stepped over: the instance
    // ids after them still read right.
    GameDataLayer plain = Layer("Plain", 1, 2, 0);
    plain.parameters = {{0, "x", "1"}, {0, "y", "2"}};
    GameDataLayer tinted = Layer("Tinted", 2, 6, 0);
    tinted.effectType = "_filter_tint";
    tinted.parameters = {{1, "A", "#FF0000FF"}, {1, "A", "red"}, {0, "B", "0.5"}, {2, "Tex", "pic.png"},
                         {2, "S", "noise"}};
    GameDataLayer instances = Layer("Ids", 3, 2, 0);
    instances.parameters = {{0, "a", "1"}, {0, "b", "2"}};
    CRoom* room = LoadRoom({plain, tinted, instances});
    ASSERT_NE(room, nullptr) << Log();
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 1)->effectInfo, nullptr);
    const LayerEffectInfo* info = CLayerManager::GetLayerFromID(room, 2)->effectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, "_filter_tint");
    EXPECT_FALSE(info->affectsSingleLayerOnly);  // an effect layer's effect reaches below it
    ASSERT_EQ(info->slotCount, 3);
    EXPECT_EQ(info->slots[0].name, "A");
    EXPECT_EQ(info->slots[0].type, LAYER_EFFECT_NUMBER);
    // "#FF0000FF": red, green, blue, alpha from the low byte; text that is
    // no colour gives four zeros.
    EXPECT_EQ(info->slots[0].floats, (std::vector<float>{1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(info->slots[1].name, "B");
    EXPECT_EQ(info->slots[1].floats, (std::vector<float>{0.5f}));
    EXPECT_EQ(info->slots[2].name, "S");  // the image file is skipped
    EXPECT_EQ(info->slots[2].type, LAYER_EFFECT_SAMPLER);
    EXPECT_EQ(info->slots[2].samplers, (std::vector<std::string>{"noise"}));
}

TEST_F(LayerDataTest, ElementsOfEachKindInReverseRecordOrder)
{
    GameDataLayer assets = Layer("Assets", 1, 3, 0);
    assets.tiles = {{.x = 1, .sprite = 0, .width = 16, .height = 16, .colour = 0x80FFFFFF},
                    {.x = 2, .sprite = 0, .width = 16, .height = 16}};
    assets.sprites = {{.name = "S", .index = 0, .x = 5, .frame = 2}};
    GameDataLayer background = Layer("Sky", 2, 1, 200);
    background.background = {.sprite = 0, .tileH = true, .colour = 0x40123456, .imageSpeed = 0.5f};
    GameDataLayer map = Layer("Map", 3, 4, 10);
    map.tileset = 0;
    map.width = 2;
    map.height = 1;
    map.tileWords = {5, 6};
    GameDataLayer none = Layer("NoTiles", 4, 4, 10);
    none.tileset = -1;
    CRoom* room = LoadRoom({assets, background, map, none});
    ASSERT_NE(room, nullptr) << Log();

    CLayer* a = CLayerManager::GetLayerFromID(room, 1);
    ASSERT_EQ(Kinds(a), (std::vector<uint32_t>{LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILE, LAYER_ELEMENT_TILE}));
    auto* s = static_cast<CLayerSpriteElement*>(a->first);
    EXPECT_STREQ(s->name, "S");
    EXPECT_EQ(s->x, 5);
    EXPECT_EQ(s->imageIndex, 2);
    EXPECT_EQ(s->headPosition, 2);
    // T2, then T1.
    EXPECT_EQ(static_cast<CLayerTileElement*>(a->first->next)->x, 2);
    auto* t1 = static_cast<CLayerTileElement*>(a->last);
    EXPECT_EQ(t1->x, 1);
    EXPECT_TRUE(t1->visible);
    EXPECT_NEAR(t1->alpha, 128 / 255.0f, 1e-6);
    EXPECT_EQ(t1->blend, 0xFFFFFFu);

    auto* bg = static_cast<CLayerBackgroundElement*>(CLayerManager::GetLayerFromID(room, 2)->first);
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(bg->background, nullptr);
    EXPECT_TRUE(bg->background->tileH);
    EXPECT_EQ(bg->background->blend, 0x123456u);
    EXPECT_NEAR(bg->background->alpha, 0x40 / 255.0f, 1e-6);
    EXPECT_EQ(bg->background->xscale, 1);
    EXPECT_STREQ(bg->name, "Sky");

    auto* tm = static_cast<CLayerTilemapElement*>(CLayerManager::GetLayerFromID(room, 3)->first);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->width, 2);
    EXPECT_EQ(tm->mask, 0x7FFFFFFFu);
    EXPECT_FALSE(tm->ownsTiles);  // read in place
    EXPECT_EQ(tm->tiles[4], 6);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 4)->first, nullptr);
}

// The maps of a room read from the file are made on their first use and
// hold what entering each element as it was made would have: every element
// under its id, and an instance listed on two layers under the element made
// last (the layer later in the file, not the later one in depth order).
TEST_F(LayerDataTest, ElementMapsMadeOnFirstUseHoldTheBuildOrder)
{
    GameDataLayer back = Layer("Back", 5, 2, 100);
    back.instances = {1};
    GameDataLayer front = Layer("Front", 4, 2, -10);
    front.instances = {0, 1};
    CRoom* room = LoadRoom({back, front});
    ASSERT_NE(room, nullptr) << Log();
    ASSERT_TRUE(room->layerMapsPending);
    CLayer* backLayer = CLayerManager::GetLayerFromID(room, 5);
    CLayer* frontLayer = CLayerManager::GetLayerFromID(room, 4);
    ASSERT_NE(backLayer, nullptr);
    ASSERT_NE(frontLayer, nullptr);
    const auto* shared = static_cast<const CLayerInstanceElement*>(backLayer->first);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, shared->instanceId), 4);
    EXPECT_FALSE(room->layerMapsPending);
    for (CLayer* layer : {backLayer, frontLayer})
        for (CLayerElement* e = layer->first; e; e = e->next) {
            CLayer* owner = nullptr;
            EXPECT_EQ(CLayerManager::GetElementFromID(room, e->id, &owner), e);
            EXPECT_EQ(owner, layer);
        }
    EXPECT_EQ(room->ElementMap().used, 3);
    EXPECT_EQ(room->InstanceMap().used, 2);
}

TEST_F(LayerDataTest, TheRoomCheckRefusesAnUnknownParameterKind)
{
    GameDataLayer odd = Layer("Odd", 1, 2, 0);
    odd.effectType = "_filter";
    odd.parameters = {{7, "x", "1"}};
    EXPECT_EQ(LoadRoom({odd}), nullptr);
    EXPECT_NE(Log().find("effect parameter of kind 7"), std::string::npos) << Log();
}

}  // namespace
