// Particle systems in rooms: their elements on layers, depth moves applied
// once between phases, layer moves, clearing back to depth 0, and room
// changes that end the systems not persistent and carry the others to a
// layer of the name they stood on.
#include <gtest/gtest.h>

#include "RoomGame_Fixture.h"
#include "data/Game_File.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"

namespace {

class ParticleRooms : public RoomGameTest {
protected:
    void TearDown() override
    {
        Particle_ResetAll();
        RoomGameTest::TearDown();
    }
    static GameDataLayer Assets(const char* name, int32_t id, int32_t depth)
    {
        GameDataLayer layer;
        layer.name = name;
        layer.id = id;
        layer.kind = 3;
        layer.depth = depth;
        return layer;
    }
    static GameDataRoom Room(const char* name, std::vector<GameDataLayer> layers)
    {
        GameDataRoom room;
        room.name = name;
        room.layers = std::move(layers);
        return room;
    }
    static CLayer* LayerOf(int32_t system)
    {
        return CLayerManager::GetLayerFromID(Room_Current(), ParticleSystem_GetLayer(system));
    }
};

TEST_F(ParticleRooms, DepthAndLayerMovesReplaceTheElement)
{
    GameDataBuilder game;
    game.rooms.push_back(Room("r0", {Assets("Designer", 1, 100), Assets("Named", 2, 50)}));
    ASSERT_TRUE(Start(game, {})) << Log();

    const int32_t s = ParticleSystem_CreateEmpty(-1, true);
    ASSERT_NE(LayerOf(s), nullptr);
    EXPECT_TRUE(LayerOf(s)->dynamic);
    EXPECT_EQ(LayerOf(s)->depth, 0);

    // Set three times in one phase: moved once, to the last depth.
    const int32_t before = ParticleSystem_Get(s)->element_id;
    ParticleSystem_SetDepth(s, 10);
    ParticleSystem_SetDepth(s, 20);
    ParticleSystem_SetDepth(s, 30);
    EXPECT_EQ(LayerOf(s)->depth, 0);
    const int32_t next = Layer_NextElementId();
    UpdateActiveLists();
    EXPECT_EQ(LayerOf(s)->depth, 30);
    EXPECT_TRUE(LayerOf(s)->dynamic);
    EXPECT_EQ(ParticleSystem_Get(s)->element_id, next);
    EXPECT_NE(ParticleSystem_Get(s)->element_id, before);
    EXPECT_EQ(Layer_NextElementId(), next + 1);

    const struct {
        float depth;
        int32_t layer;
    } depths[] = {{12.9f, 12}, {-0.7f, 0}, {-5.5f, -5}};
    for (const auto& d : depths) {
        ParticleSystem_SetDepth(s, d.depth);
        UpdateActiveLists();
        EXPECT_EQ(LayerOf(s)->depth, d.layer) << d.depth;
    }
    // A designer layer at the depth is passed over.
    ParticleSystem_SetDepth(s, 100);
    UpdateActiveLists();
    EXPECT_TRUE(LayerOf(s)->dynamic);
    EXPECT_EQ(LayerOf(s)->depth, 100);
    EXPECT_NE(LayerOf(s)->name, "Designer");

    // On a named layer, at its depth; then by id elsewhere.
    const int32_t t = ParticleSystem_CreateEmpty(2, false);
    EXPECT_EQ(ParticleSystem_GetLayer(t), 2);
    EXPECT_EQ(ParticleSystem_Get(t)->depth, 50);
    ParticleSystem_SetLayer(s, 1);
    EXPECT_EQ(ParticleSystem_GetLayer(s), 1);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 100);
    EXPECT_EQ(ParticleSystem_CreateEmpty(77, false), -1);  // no such layer

    // Clearing: no emitters, defaults, back at depth 0.
    for (int i = 0; i < 3; ++i) ParticleEmitter_Create(t);
    ParticleSystem_SetDrawOrder(t, false);
    ParticleSystem_SetAutomaticDraw(t, false);
    ParticleSystem_Clear(t, true);
    const CParticleSystem* cleared = ParticleSystem_Get(t);
    EXPECT_EQ(cleared->EmitterCount(), 0);
    EXPECT_EQ(cleared->depth, 0);
    EXPECT_TRUE(cleared->oldtonew);
    EXPECT_TRUE(cleared->automatic_draw);
    EXPECT_TRUE(cleared->automatic_update);
    EXPECT_EQ(LayerOf(t)->depth, 0);

    // Slots: lowest free first; a destroyed system's element leaves its
    // layer, and an emptied dynamic layer goes.
    const int32_t dynamicLayer = ParticleSystem_GetLayer(t);
    ParticleSystem_Destroy(t);
    EXPECT_EQ(CLayerManager::GetLayerFromID(Room_Current(), dynamicLayer), nullptr);
    EXPECT_EQ(ParticleSystem_CreateEmpty(-1, false), t);
    EXPECT_EQ(ParticleSystem_GetLayer(99), -1);
}

TEST_F(ParticleRooms, RoomChangesEndTheTransientAndCarryThePersistentByLayerName)
{
    GameDataBuilder game;
    game.rooms.push_back(Room("r0", {Assets("Effects", 1, 40), Assets("Only0", 2, 60)}));
    game.rooms.push_back(Room("r1", {Assets("effects", 5, 70)}));
    ASSERT_TRUE(Start(game, {})) << Log();

    const int32_t named = ParticleSystem_CreateEmpty(1, true);
    const int32_t transient = ParticleSystem_CreateEmpty(1, false);
    const int32_t byDepth = ParticleSystem_CreateEmpty(-1, true);
    ParticleSystem_SetDepth(byDepth, 25);
    UpdateActiveLists();
    const int32_t lonely = ParticleSystem_CreateEmpty(2, true);
    const int32_t type = ParticleType_Create();
    ParticleSystem_CreateParticles(named, 0, 0, type, 3);

    Run_PendingRoom() = 1;
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Room_Current()->name, std::string("r1"));

    EXPECT_FALSE(ParticleSystem_Exists(transient));
    // By name, without regard to case, in the new room.
    ASSERT_NE(LayerOf(named), nullptr);
    EXPECT_EQ(LayerOf(named)->id, 5);
    EXPECT_EQ(ParticleSystem_CountParticles(named), 3);
    // From a dynamic layer to the first dynamic layer of its depth.
    EXPECT_TRUE(LayerOf(byDepth)->dynamic);
    EXPECT_EQ(LayerOf(byDepth)->depth, 25);
    // A name the room lacks: a layer of that name at the system's depth.
    EXPECT_EQ(LayerOf(lonely)->name, "Only0");
    EXPECT_EQ(LayerOf(lonely)->depth, 60);
    EXPECT_FALSE(LayerOf(lonely)->dynamic);
}

TEST_F(ParticleRooms, NoSystemsWithoutRoomLayers)
{
    GameDataBuilder game;
    game.rooms.push_back(Room("r0", {}));
    ASSERT_TRUE(Start(game, {})) << Log();
    const bool layerMode = g_GameFile.version2;
    g_GameFile.version2 = false;
    EXPECT_EQ(ParticleSystem_CreateEmpty(-1, true), -1);
    CParticleSystemAsset asset;
    EXPECT_EQ(ParticleSystem_Create(&asset, -1, true, nullptr), -1);
    g_GameFile.version2 = layerMode;
    int32_t length = 0;
    EXPECT_EQ(ParticleSystem_CountLive(nullptr, &length), 0);
    EXPECT_EQ(length, 0);
}

}  // namespace
