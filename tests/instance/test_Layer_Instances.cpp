// Instances on layers in running writer-made games: placement by layer and
// by depth, depth changes that move or merge dynamic layers, the element
// order as instances are deactivated and come back, layer depth changes,
// and the room's layer duties of each frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Rollback.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

class LayerInstancesTest : public RoomGameTest {
protected:
    // One object, one room with the given layers and no instances.
    bool StartWith(std::vector<GameDataLayer> layers, int32_t majorVersion = 2)
    {
        GameDataBuilder game;
        game.header.majorVersion = majorVersion;
        GameDataObject a;
        a.name = "obj_a";
        game.objects.push_back(a);
        GameDataRoom room;
        room.name = "r0";
        room.layers = std::move(layers);
        game.rooms.push_back(room);
        if (!Start(game, {})) return false;
        this->room = Room_Current();
        return this->room != nullptr;
    }
    CInstance* At(float depth)
    {
        auto* i = new CInstance(0, 0, ++Instance_IdCounter(), 0, true);
        i->depth = depth;
        room->AddExistingInstance(i);
        return i;
    }
    CLayer* LayerOf(const CInstance* i) { return CLayerManager::GetLayerFromID(room, i->layer); }
    std::vector<int32_t> Depths()
    {
        std::vector<int32_t> d;
        for (CLayer* l = room->firstLayer; l; l = l->next) d.push_back(l->depth);
        return d;
    }
    static std::vector<CInstance*> Held(const CLayer* layer)
    {
        std::vector<CInstance*> held;
        for (CLayerElement* e = layer->first; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_INSTANCE) held.push_back(static_cast<CLayerInstanceElement*>(e)->instance);
        return held;
    }

    CRoom* room = nullptr;
};

GameDataLayer Static(const char* name, int32_t id, int32_t depth)
{
    GameDataLayer l;
    l.name = name;
    l.id = id;
    l.depth = depth;
    return l;
}

TEST_F(LayerInstancesTest, PlacementByDepthUsesDynamicLayersOnly)
{
    ASSERT_TRUE(StartWith({Static("S", 1, 50)})) << Log();
    CInstance* a = At(50);
    CLayer* made = LayerOf(a);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->dynamic);
    EXPECT_EQ(made->previous, CLayerManager::GetLayerFromID(room, 1));  // after the static one
    // Depths are truncated toward zero: -10.7 and -10.2 share a layer at -10.
    CInstance* b = At(-10.7f);
    CInstance* c = At(-10.2f);
    EXPECT_EQ(LayerOf(b), LayerOf(c));
    EXPECT_EQ(LayerOf(b)->depth, -10);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{-10, 50, 50}));
    // Adding it once more is reported and changes nothing.
    CLayer* other = CLayerManager::AddLayer(room, 0, "Other");
    b->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    CLayerManager::AddInstanceToLayer(room, other, b);
    EXPECT_NE(Log().find("Attempting to add instance " + std::to_string(b->id) + " multiple times to a layer"),
              std::string::npos);
    EXPECT_EQ(other->count, 0);
    b->instanceFlags |= INSTANCE_ON_LAYER;
    // A layer that does not exist creates nothing.
    EXPECT_EQ(Instance_CreateOnLayerId(0, 0, 0, 12345, nullptr), nullptr);
}

TEST_F(LayerInstancesTest, DepthChangesMoveMergeOrLeaveDynamicLayers)
{
    ASSERT_TRUE(StartWith({})) << Log();
    CInstance* a = At(100);
    CLayer* first = LayerOf(a);
    // Alone and less than 20 away: the layer moves with it.
    a->depth = 110;
    CLayerManager::UpdateInstanceDepth(room, a);
    EXPECT_EQ(LayerOf(a), first);
    EXPECT_EQ(first->depth, 110);
    // Toward a dynamic layer already at the depth: the two merge.
    CInstance* b = At(120);
    CLayer* second = LayerOf(b);
    a->depth = 120;
    CLayerManager::UpdateInstanceDepth(room, a);
    EXPECT_EQ(LayerOf(a), second);
    EXPECT_EQ(Held(second), (std::vector<CInstance*>{a, b}));
    EXPECT_EQ(room->layerCount, 1);
    // 20 or more away: it leaves (its layer stays, holding b) for a layer at
    // the new depth, whose depth it takes.
    a->depth = 150.5f;
    CLayerManager::UpdateInstanceDepth(room, a);
    EXPECT_EQ(LayerOf(a)->depth, 150);
    EXPECT_EQ(a->depth, 150.0f);
    EXPECT_EQ(Held(second), (std::vector<CInstance*>{b}));
    // b leaves an emptied dynamic layer behind: it goes.
    const int32_t secondId = second->id;
    b->depth = 200;
    CLayerManager::UpdateInstanceDepth(room, b);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, secondId), nullptr);
    EXPECT_EQ(Depths(), (std::vector<int32_t>{150, 200}));
}

// Any number a script stores is a depth: beyond the int range it clamps to
// the range's end, NaN counts as 0, at placement and at a change alike.
TEST_F(LayerInstancesTest, DepthsBeyondTheIntRangeClampAndNaNCountsAsZero)
{
    ASSERT_TRUE(StartWith({})) << Log();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float depth;
        int32_t layer;
    } cases[] = {{1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0},
                 {2147483520.0f, 2147483520}, {-7.9f, -7}};
    for (const auto& c : cases) {
        CInstance* placed = At(c.depth);
        ASSERT_NE(LayerOf(placed), nullptr);
        EXPECT_EQ(LayerOf(placed)->depth, c.layer) << c.depth;
        CInstance* moved = At(-3000);
        moved->depth = c.depth;
        CLayerManager::UpdateInstanceDepth(room, moved);
        EXPECT_EQ(LayerOf(moved)->depth, c.layer) << c.depth;
    }
}

TEST_F(LayerInstancesTest, LayerDepthChangesGoBeforeOrAfterLayersOfTheNewDepth)
{
    ASSERT_TRUE(StartWith({Static("A", 1, 0), Static("B", 2, 50), Static("C", 3, 50), Static("D", 4, 100)})) << Log();
    auto order = [&] {
        std::string names;
        for (CLayer* l = room->firstLayer; l; l = l->next) names += l->name;
        return names;
    };
    CLayerManager::ChangeLayerDepth(room, CLayerManager::GetLayerFromID(room, 4), 50, false);
    EXPECT_EQ(order(), "ADBC");  // decreased: before them
    CLayerManager::ChangeLayerDepth(room, CLayerManager::GetLayerFromID(room, 1), 50, false);
    EXPECT_EQ(order(), "DBCA");  // increased: after them
    CLayerManager::ChangeLayerDepth(room, CLayerManager::GetLayerFromID(room, 3), -5, false);
    EXPECT_EQ(order(), "CDBA");  // to the front
}

TEST_F(LayerInstancesTest, DeactivatedInstancesStandAtTheEndOfTheirLayer)
{
    GameDataLayer layer = Static("L", 1, 0);
    ASSERT_TRUE(StartWith({layer})) << Log();
    CLayer* l = CLayerManager::GetLayerFromID(room, 1);
    std::vector<CInstance*> made;
    for (int i = 0; i < 3; ++i) made.push_back(room->AddInstanceOnLayer(0, 0, l, 0));
    EXPECT_EQ(Held(l), (std::vector<CInstance*>{made[2], made[1], made[0]}));
    made[2]->instanceFlags |= INSTANCE_DEACTIVATED;
    room->UpdateActiveLists();
    EXPECT_EQ(Held(l), (std::vector<CInstance*>{made[1], made[0], made[2]}));
    made[2]->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    room->UpdateActiveLists();
    EXPECT_EQ(Held(l), (std::vector<CInstance*>{made[2], made[1], made[0]}));
}

TEST_F(LayerInstancesTest, DestroyingALayerDestroysItsInstances)
{
    ASSERT_TRUE(StartWith({Static("L", 1, 0)})) << Log();
    CLayer* l = CLayerManager::GetLayerFromID(room, 1);
    CInstance* a = room->AddInstanceOnLayer(0, 0, l, 0);
    const int64_t freeElements = Layer_PoolStats(LAYER_ELEMENT_INSTANCE).free;
    CLayerManager::DestroyLayer(room, 1);
    EXPECT_TRUE(a->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(a->Has(INSTANCE_ON_LAYER));
    EXPECT_EQ(a->layer, -1);
    EXPECT_EQ(Layer_PoolStats(LAYER_ELEMENT_INSTANCE).free, freeElements + 1);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, a->id), -1);
}

// An element made for an instance that already stands on another layer
// takes it over: the old element leaves its list and both maps.
TEST_F(LayerInstancesTest, AnInstanceElementTakesItsInstanceOverFromAnother)
{
    ASSERT_TRUE(StartWith({Static("L1", 1, 0), Static("L2", 2, 10)})) << Log();
    CLayer* l1 = CLayerManager::GetLayerFromID(room, 1);
    CLayer* l2 = CLayerManager::GetLayerFromID(room, 2);
    CInstance* a = room->AddInstanceOnLayer(0, 0, l1, 0);
    const int32_t oldId = l1->first->id;
    auto* e = static_cast<CLayerInstanceElement*>(CLayerManager::NewElement(LAYER_ELEMENT_INSTANCE));
    e->instanceId = a->id;
    const int32_t newId = CLayerManager::AddElementToLayer(room, l2, e, true);
    EXPECT_EQ(l1->count, 0);
    EXPECT_EQ(CLayerManager::GetElementFromID(room, oldId), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(room, newId), e);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, a->id), 2);
    EXPECT_EQ(a->layer, 2);
    EXPECT_EQ(e->instance, a);
}

TEST_F(LayerInstancesTest, GamesOfMajorVersionOnePlaceNoInstances)
{
    ASSERT_TRUE(StartWith({Static("S", 1, 0)}, 1)) << Log();
    CInstance* a = At(0);
    EXPECT_EQ(a->layer, -1);
    EXPECT_FALSE(a->Has(INSTANCE_ON_LAYER));
    EXPECT_EQ(room->layerCount, 1);
}

// Frame duties: layers scroll, background elements animate by their speed
// type, and a deactivated instance at the front of a layer holds the
// layer's other elements still.
TEST_F(LayerInstancesTest, LayerAnimationStopsAtADeactivatedInstance)
{
    ASSERT_TRUE(StartWith({Static("L", 1, 0), Static("M", 2, 10)})) << Log();
    const int32_t sprite = Sprite_AddBox(8, 8, 0, 0, 2, 0);
    auto background = [&](CLayer* layer) {
        auto* e = static_cast<CLayerBackgroundElement*>(CLayerManager::NewElement(LAYER_ELEMENT_BACKGROUND));
        e->background = new LayerBackground{.spriteIndex = sprite, .imageSpeed = 0.5f, .speedType = 1};
        CLayerManager::AddElementToLayer(room, layer, e, true);
        return e->background;
    };
    CLayer* moving = CLayerManager::GetLayerFromID(room, 1);
    moving->hspeed = 2;
    LayerBackground* running = background(moving);
    CLayer* held = CLayerManager::GetLayerFromID(room, 2);
    LayerBackground* still = background(held);
    CInstance* sleeper = room->AddInstanceOnLayer(0, 0, held, 0);
    sleeper->instanceFlags |= INSTANCE_DEACTIVATED;  // its element stays first until the lists update
    std::vector<float> frames;
    for (int step = 0; step < 4; ++step) {
        room->UpdateLayers();
        frames.push_back(running->imageIndex);
    }
    EXPECT_EQ(frames, (std::vector<float>{0.5f, 1, 1.5f, 0}));
    EXPECT_EQ(moving->xoffset, 8);
    EXPECT_EQ(still->imageIndex, 0);
    sleeper->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    Sprite_Shutdown();
}

// A destroy the rollback layer deferred completes once its frame is
// confirmed; at room end every one stamped up to the current frame does.
TEST_F(LayerInstancesTest, DeferredDestroysCompleteUpToTheConfirmedOrAtRoomEndTheCurrentFrame)
{
    ASSERT_TRUE(StartWith({})) << Log();
    RollbackFrames& frames = Instance_RollbackFrames();
    const RollbackFrames saved = frames;
    frames.confirmed = 2;
    frames.current = 5;
    const struct {
        bool atRoomEnd;
        int64_t stamped;
        bool freed;
    } cases[] = {{false, 1, true}, {false, 3, false}, {true, 5, true}, {true, 6, false}};
    for (const auto& c : cases) {
        CInstance* i = At(0);
        const int32_t id = i->id;
        i->instanceFlags |= INSTANCE_DESTROY_PENDING;
        i->deferredDestroyFrame = c.stamped;
        ++Instance_DeferredDestroyCount();
        room->RemoveDestroyedInstances(c.atRoomEnd);
        EXPECT_EQ(CInstance_Find(id) == nullptr, c.freed) << c.atRoomEnd << " " << c.stamped;
        if (!c.freed) {
            i->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
            --Instance_DeferredDestroyCount();
        }
    }
    frames = saved;
}

}  // namespace
