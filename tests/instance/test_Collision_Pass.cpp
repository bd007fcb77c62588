// The collision pass in running games: each colliding pair raises its
// Collision events once per step, the instance that queried first being
// the first to run its event; solid pairs are pushed back before their
// events and stay apart afterwards; instances that stay overlapping keep
// meeting; solids that turn round in their events are tested where they
// moved on to; crowds of movers raise exactly the events of a test of every
// pair; animated precise instances keep querying while they stand still;
// during a rollback session managed instances stay out of the tree and
// meet over the object pairs, in the pairs' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Lists.h"
#include "instance/Collision_RTree.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Rollback.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

GameDataInstance At(int x, int y, const char* object)
{
    GameDataInstance i;
    i.x = x;
    i.y = y;
    i.object = object;
    return i;
}

// The instances of the current room in creation order.
std::vector<CInstance*> Instances()
{
    std::vector<CInstance*> out;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) out.push_back(i);
    return out;
}

class CollisionPassTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_RECTANGLE);  // sprite 0
    }
    void TearDown() override
    {
        RoomGameTest::TearDown();
        Sprite_Shutdown();
    }

    // obj_a and obj_b, each with a Collision event with the other (logging
    // "<object> hits at <x>"); obj_b solid when asked.
    GameDataBuilder Game(bool solidB, std::vector<GameDataInstance> instances)
    {
        GameDataBuilder game;
        for (const char* name : {"obj_a", "obj_b"}) {
            GameDataObject o;
            o.name = name;
            o.sprite = 0;
            o.solid = solidB && std::string(name) == "obj_b";
            const int other = std::string(name) == "obj_a" ? 1 : 0;
            o.events.push_back({4, other, EventName(name, 4, other)});
            game.objects.push_back(o);
        }
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_0";
        room.instances = std::move(instances);
        return game;
    }

    void CheckCrowd(int movers, int standing);

    std::map<std::string, EventHandler> Handlers()
    {
        auto hit = [this](std::string who) {
            return [this, who](VXObjectBase* self) {
                log.push_back(who + "@" + std::to_string(int(Instance_Cast(self)->x)));
            };
        };
        return {{EventName("obj_a", 4, 1), hit("a")}, {EventName("obj_b", 4, 0), hit("b")}};
    }
};

TEST_F(CollisionPassTest, EachPairOnceThePairsLaterQuerierFirst)
{
    GameDataBuilder game = Game(false, {At(0, 0, "obj_a"), At(24, 0, "obj_b")});
    ASSERT_TRUE(Start(game, Handlers()));
    std::vector<CInstance*> in = Instances();
    ASSERT_EQ(in.size(), 2u);
    CInstance* a = in[0];
    CInstance* b = in[1];
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "");  // apart

    // Both move into each other in the same step: one pair. b moved last,
    // stands at the head of the event list and queries first.
    a->SetHSpeed(6);
    b->SetHSpeed(-6);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "b@18 a@6");

    // Standing still but overlapping: the candidate of each pair queries in
    // the next step, so the pair meets once a step, the sides taking turns
    // (stopping marked both, b last).
    log.clear();
    a->SetHSpeed(0);
    b->SetHSpeed(0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "b@18 a@6");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "b@18 a@6 a@6 b@18");

    // A destroyed instance never queries nor collides; a deactivated one is
    // skipped in its pairs.
    log.clear();
    for (uint32_t flag : {INSTANCE_DESTROYED, INSTANCE_DEACTIVATED}) {
        b->instanceFlags |= flag;
        a->SetPosition(a->x + 1, 0);
        b->SetPosition(b->x - 1, 0);
        HandleCollision();
        EXPECT_EQ(Joined(), "") << flag;
        b->instanceFlags &= ~flag;
    }
}

TEST_F(CollisionPassTest, SolidsArePushedBackBeforeTheirEventsAndStayApart)
{
    GameDataBuilder game = Game(true, {At(0, 0, "obj_a"), At(20, 0, "obj_b")});
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* a = Instances()[0];
    a->SetHSpeed(3);
    ASSERT_TRUE(Frame());  // 0 -> 3: still apart (a ends at 19)
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(a->x, 3);
    ASSERT_TRUE(Frame());  // 3 -> 6 overlaps the wall at 20: back to 3 before the events
    EXPECT_EQ(Joined(), "a@3 b@20");
    EXPECT_EQ(a->x, 3);    // moved on by hspeed again, still overlapping: back again
    EXPECT_EQ(a->hspeed, 3);

    // Wherever the step starts, the blocked mover ends it there.
    log.clear();
    a->SetPosition(4, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(a->x, 4);
    EXPECT_EQ(Joined(), "a@4 b@20");
}

TEST_F(CollisionPassTest, SolidsThatTurnBackInTheirEventsGoTheirNewWay)
{
    // Both meet at 0 and 30 moving 10 a step towards each other, are put
    // back, turn round in their events and move on apart: the second test
    // reads the boxes at their new places, not those they met at.
    GameDataBuilder game = Game(true, {At(0, 0, "obj_a"), At(30, 0, "obj_b")});
    auto turn = [](VXObjectBase* self) {
        CInstance* i = Instance_Cast(self);
        i->SetHSpeed(-i->hspeed);
    };
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 4, 1), turn}, {EventName("obj_b", 4, 0), turn}}));
    CInstance* a = Instances()[0];
    CInstance* b = Instances()[1];
    a->SetHSpeed(10);
    b->SetHSpeed(-10);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(a->x, -10);
    EXPECT_EQ(b->x, 40);
    EXPECT_EQ(a->hspeed, -10);
    EXPECT_EQ(b->hspeed, 10);
}

// Movers of one object colliding with itself, crowded so that many meet,
// at speeds that take them out of their fat boxes, some jumping across the
// room; with them, standing instances on a grid that keeps them apart from
// each other. Every step, each touching pair raises its events once each
// way, and no other pair does.
void CollisionPassTest::CheckCrowd(int movers, int standing)
{
    GameDataBuilder game;
    GameDataObject mover;
    mover.name = "obj_m";
    mover.sprite = 0;
    mover.events.push_back({4, 0, EventName("obj_m", 4, 0)});
    game.objects.push_back(mover);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_0";
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> at(0, 400);
    for (int k = 0; k < movers; ++k) room.instances.push_back(At(at(rng), at(rng), "obj_m"));
    for (int k = 0; k < standing; ++k) room.instances.push_back(At(k % 20 * 20, k / 20 * 20, "obj_m"));
    std::map<std::pair<CInstance*, CInstance*>, int> seen;
    auto hit = [&seen](VXObjectBase* self) {
        CInstance* e = Instance_Cast(self);
        CInstance* v = Instance_Cast(HandlerOther());
        ++seen[{std::min(e, v), std::max(e, v)}];
    };
    ASSERT_TRUE(Start(game, {{EventName("obj_m", 4, 0), hit}}));
    std::vector<CInstance*> all = Instances();
    std::uniform_real_distribution<float> speed(-4, 4);
    for (int k = 0; k < movers; ++k) {
        all[size_t(k)]->SetHSpeed(speed(rng));
        all[size_t(k)]->SetVSpeed(speed(rng));
    }
    size_t meetings = 0;
    for (int step = 0; step < 30; ++step) {
        for (int k = 0; k < 5; ++k) all[size_t(at(rng) % movers)]->SetPosition(float(at(rng)), float(at(rng)));
        seen.clear();
        ASSERT_TRUE(Frame());
        std::map<std::pair<CInstance*, CInstance*>, int> expected;
        for (size_t p = 0; p < all.size(); ++p)
            for (size_t q = p + 1; q < all.size(); ++q)
                if (Collision_Instance(all[p], all[q], true))
                    expected[{std::min(all[p], all[q]), std::max(all[p], all[q])}] = 2;
        ASSERT_EQ(seen, expected) << "step " << step;
        meetings += expected.size();
    }
    EXPECT_GT(meetings, 60u);  // the crowd does meet
    EXPECT_TRUE(Collision_Tree()->Validate());
}

// Most instances moving: one search of the tree for all pairs.
TEST_F(CollisionPassTest, PairsOfACrowdOfMoversAreThoseOfATestOfEveryPair) { CheckCrowd(300, 0); }

// Few moving among many standing: a search for each mover.
TEST_F(CollisionPassTest, PairsOfFewMoversAreThoseOfATestOfEveryPair) { CheckCrowd(8, 300); }

TEST_F(CollisionPassTest, AnimatedPreciseInstancesKeepQuerying)
{
    // Sprite 1: precise, two frames, full masks.
    CSprite* precise = Sprite_Data(Sprite_AddBox(16, 16, 0, 0, 2, SPRITE_COLLISION_PRECISE));
    precise->AllocateMasks(1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) precise->SetMaskPixel(0, x, y, true);
    GameDataBuilder game = Game(false, {At(0, 0, "obj_a"), At(100, 0, "obj_b")});
    game.objects[0].sprite = 1;
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* a = Instances()[0];
    CInstance* b = Instances()[1];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Frame());
    // Nothing moved: b has left the event list, a stays on it.
    EXPECT_EQ(Collision_EventList().First(), a);
    EXPECT_TRUE(a->collisionEventLink.Linked());
    EXPECT_FALSE(b->collisionEventLink.Linked());
    EXPECT_EQ(Joined(), "");
}

TEST_F(CollisionPassTest, ManagedInstancesOfARollbackSessionMeetOverTheObjectPairs)
{
    // obj_a and obj_b managed (obj_b solid); one pair of objects.
    GameDataBuilder game = Game(true, {At(0, 0, "obj_a"), At(24, 0, "obj_b"), At(200, 0, "obj_a")});
    for (GameDataObject& o : game.objects) o.managed = true;
    ASSERT_TRUE(Start(game, Handlers()));
    std::vector<CInstance*> in = Instances();
    ASSERT_EQ(in.size(), 3u);
    CInstance* a = in[0];
    CInstance* b = in[1];
    CInstance* far = in[2];
    ASSERT_TRUE(a->Has(INSTANCE_MANAGED));
    struct Session {
        // As a rollback game's start and end set the tree up.
        Session()
        {
            Collision_SkipMask() |= INSTANCE_MANAGED;
            Collision_RebuildTree(true);
            Instance_RollbackFrames().active = 1;
        }
        ~Session()
        {
            Instance_RollbackFrames().active = 0;
            Collision_SkipMask() &= ~uint32_t(INSTANCE_MANAGED);
            Collision_RebuildTree(true);
        }
    } session;

    // Both move into each other: b moved last and would query the tree
    // first; over the object pairs a (of the pair's first object) comes
    // first. Solid b puts both back before the events, and again after
    // they moved on into each other.
    a->SetHSpeed(6);
    b->SetHSpeed(-6);
    far->SetHSpeed(1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "a@0 b@24");
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(b->x, 24);
    EXPECT_EQ(far->x, 201);
    // Moving kept them out of the tree.
    for (CInstance* i : in) EXPECT_FALSE(Collision_InTree(i));

    // Standing overlapping, they meet every step; a destroy pending takes
    // an instance out of its pairs.
    log.clear();
    a->SetHSpeed(0);
    b->SetHSpeed(0);
    a->SetPosition(12, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "a@12 b@24");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "a@12 b@24 a@12 b@24");
    log.clear();
    b->instanceFlags |= INSTANCE_DESTROY_PENDING;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "");
    b->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
}

TEST_F(CollisionPassTest, AManagedInstanceMeetsAnUnmanagedOneOnceAStep)
{
    // Managed a moves, queries the tree and finds b standing there; the
    // object pair meets them, once.
    GameDataBuilder game = Game(false, {At(0, 0, "obj_a"), At(24, 0, "obj_b")});
    game.objects[0].managed = true;
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* a = Instances()[0];
    CInstance* b = Instances()[1];
    Collision_SkipMask() |= INSTANCE_MANAGED;
    Collision_RebuildTree(true);
    Instance_RollbackFrames().active = 1;
    a->SetHSpeed(10);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "a@10 b@24");
    EXPECT_FALSE(Collision_InTree(a));
    EXPECT_TRUE(Collision_InTree(b));
    Instance_RollbackFrames().active = 0;
    Collision_SkipMask() &= ~uint32_t(INSTANCE_MANAGED);
    Collision_RebuildTree(true);
}

}  // namespace
