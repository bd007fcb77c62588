// Objects read from writer-made game files: the table, names, parents,
// inherited and expanded events, the per-kind lists and collision flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "instance/CObject.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Load.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"

namespace {

// Fixture for tests that build a game in memory, load it and query the object table. Object state
// is reached through free functions and outlives a single test, so each test ends by releasing it.
class ObjectLoadTest : public GameFileTest {
protected:
    void TearDown() override
    {
        // The event lists go before the objects they index, and the base fixture's own cleanup
        // runs last.
        ObjectLists_Free();
        Object_FreeAll();
        GameFileTest::TearDown();
    }

    // Loads the game with one compiled entry per code name.
    bool LoadGame(GameDataBuilder& game)
    {
        SetCompiledCode(game.codeNames);
        // LoadGameData runs only if Load succeeds, so a false result can come from either step;
        // callers assert on it before touching an object.
        return Load(game) && LoadGameData();
    }

    // Copies one event list into a vector so it can be compared whole, order included. A list with
    // count 0 gives an empty vector.
    static std::vector<int32_t> List(int32_t type, int32_t subtype)
    {
        const ObjectList& list = ObjectLists_Get(type, subtype);
        return std::vector<int32_t>(list.objects, list.objects + list.count);
    }
};

// obj_base (0) <- obj_mid (1) <- obj_leaf (2); obj_other (3) stands alone.
GameDataBuilder FamilyGame()
{
    // Events are {type, subtype, code name}. For type 4 the subtype is the index of the other
    // object, so obj_other handles obj_base (0) and obj_leaf (2) but declares nothing for obj_mid
    // (1). The tests rely on that omission, and on obj_leaf having no events of its own.
    GameDataBuilder game;
    game.codeNames = {"dvl_Object_obj_base_Step_0", "dvl_Object_obj_base_Destroy_0",
                      "dvl_Object_obj_mid_Step_0",  "dvl_Object_obj_other_Collision_0",
                      "dvl_Object_obj_other_Collision_1", "dvl_Object_obj_base_Alarm_0"};
    game.objects = {
        {.name = "obj_base",
         .events = {{3, 0, "dvl_Object_obj_base_Step_0"}, {1, 0, "dvl_Object_obj_base_Destroy_0"},
                    {2, 3, "dvl_Object_obj_base_Alarm_0"}}},
        {.name = "obj_mid", .parent = "obj_base", .events = {{3, 0, "dvl_Object_obj_mid_Step_0"}}},
        {.name = "obj_leaf", .parent = "obj_mid"},
        {.name = "obj_other",
         .events = {{4, 0, "dvl_Object_obj_other_Collision_0"},
                    {4, 2, "dvl_Object_obj_other_Collision_1"}}},
    };
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_start";
    return game;
}

TEST_F(ObjectLoadTest, TableNamesParentsAndTheInternalObject)
{
    GameDataBuilder game = FamilyGame();
    ASSERT_TRUE(LoadGame(game));
    // Four records plus the internal object, which takes the next index, 4.
    EXPECT_EQ(Object_Count(), 5);
    EXPECT_STREQ(Object_Name(0), "obj_base");
    EXPECT_STREQ(Object_Name(2), "obj_leaf");
    EXPECT_STREQ(Object_Name(4), "__VXInternalObject__4");
    // 5 is one past the end. 512 falls in the same bucket as index 0, so a lookup that stopped at
    // the bucket without comparing the index would wrongly answer obj_base.
    for (int32_t missing : {5, -1, 512, 100000}) EXPECT_STREQ(Object_Name(missing), "<undefined>");
    EXPECT_EQ(Object_FindByName("obj_other"), 3);
    EXPECT_EQ(Object_FindByName("obj_none"), -1);

    CObject* leaf = Object_Data(2);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->parent, Object_Data(1));
    EXPECT_EQ(leaf->parent->parent, Object_Data(0));
    // Children are keyed by object index, so the link is checked from both ends.
    EXPECT_NE(Object_Data(0)->children.Find(1), nullptr);
    EXPECT_TRUE(Object_IsAncestor(leaf, 0));
    EXPECT_TRUE(Object_IsAncestor(leaf, 1));
    // An object does not count as its own ancestor.
    EXPECT_FALSE(Object_IsAncestor(leaf, 2));
    EXPECT_FALSE(Object_IsAncestor(leaf, 3));

    EXPECT_EQ(Object_AddInternal(), 5);
    EXPECT_STREQ(Object_Name(5), "__VXInternalObject__5");
    EXPECT_TRUE(Object_Delete(5));
    EXPECT_FALSE(Object_Exists(5));
}

TEST_F(ObjectLoadTest, NearestAncestorsHandlerIsInherited)
{
    GameDataBuilder game = FamilyGame();
    ASSERT_TRUE(LoadGame(game));
    const CObject* base = Object_Data(0);
    const CObject* mid = Object_Data(1);
    const CObject* leaf = Object_Data(2);
    // The parent's Step wins over the grandparent's; Destroy comes from the
    // grandparent.
    ASSERT_NE(leaf->GetEvent(3, 0), nullptr);
    // Pointers are compared, not contents: an inherited entry is the ancestor's own CEvent, shared
    // by the descendants.
    EXPECT_EQ(leaf->GetEvent(3, 0), mid->GetEvent(3, 0));
    EXPECT_EQ(leaf->GetEvent(1, 0), base->GetEvent(1, 0));
    // The owner stays the index of the object that declared the event, here obj_base, even when it
    // is reached through obj_leaf.
    EXPECT_EQ(leaf->GetEvent(1, 0)->owner, 0);
    EXPECT_STREQ(leaf->GetEvent(3, 0)->code->name, "dvl_Object_obj_mid_Step_0");
    EXPECT_EQ(leaf->GetOwnEvent(3, 0), nullptr);
    EXPECT_NE(mid->GetOwnEvent(3, 0), nullptr);
    EXPECT_FALSE(leaf->HasEvent(3, 1));

    // Every event obj_leaf has is inherited, so removing those leaves its map with no used
    // entries.
    Object_Data(2)->RemoveInheritedEvents();
    EXPECT_EQ(leaf->events.used, 0);
}

TEST_F(ObjectLoadTest, CollisionWithAParentCoversItsDescendants)
{
    GameDataBuilder game = FamilyGame();
    ASSERT_TRUE(LoadGame(game));
    const CObject* other = Object_Data(3);
    CEvent* withBase = other->GetEvent(4, 0);
    CEvent* withLeaf = other->GetEvent(4, 2);
    ASSERT_NE(withBase, nullptr);
    // No record declares (4, 1); loading fills it with the obj_base handler because obj_mid
    // descends from obj_base.
    EXPECT_EQ(other->GetEvent(4, 1), withBase);  // obj_mid, a child of obj_base
    EXPECT_EQ(other->GetEvent(4, 2), withLeaf);  // its own handler for obj_leaf stays
    EXPECT_NE(withLeaf, withBase);
}

TEST_F(ObjectLoadTest, EventListsAndCollisionFlags)
{
    GameDataBuilder game = FamilyGame();
    ASSERT_TRUE(LoadGame(game));
    // Inheritance is already resolved by loading, so the lists built here include objects that
    // only inherit an event. obj_other has no Step, Destroy or Alarm and appears in none of them.
    ObjectLists_Build();
    EXPECT_EQ(List(3, 0), (std::vector<int32_t>{0, 1, 2}));  // inherited Step counts
    EXPECT_EQ(List(1, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(List(2, 3), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(List(0, 0).empty());
    EXPECT_TRUE(List(4, 0).empty());  // collisions have no lists
    // obj_mid is a target through the expansion of the event with obj_base.
    for (int32_t i : {0, 1, 2, 3}) EXPECT_TRUE(Object_Data(i)->flags & OBJECT_COLLISION) << i;
    // No managed or physics object and option bit 57 clear: no pairs.
    EXPECT_TRUE(ObjectLists_ColPairs().empty());
    EXPECT_NE(Log().find("final size 0\n"), std::string::npos);
}

TEST_F(ObjectLoadTest, ManagedObjectsMakeCollisionPairs)
{
    GameDataBuilder game = FamilyGame();
    // One managed object is enough to turn pairs on: the pairs below include objects 0 and 1,
    // which are not managed.
    game.objects[2].managed = true;
    ASSERT_TRUE(LoadGame(game));
    ObjectLists_Build();
    EXPECT_TRUE(Object_Data(2)->flags & OBJECT_MANAGED);
    EXPECT_TRUE(ObjectLists_HasColPair(3, 0));
    // Asked with the lower index first, while the check above has the higher first; a pair is
    // found in either order.
    EXPECT_TRUE(ObjectLists_HasColPair(2, 3));
    EXPECT_TRUE(ObjectLists_HasColPair(1, 3));
    EXPECT_FALSE(ObjectLists_HasColPair(0, 2));
    // obj_other (3) with each of 0, 1 and 2. The pair with 1 comes from the expanded event, and no
    // pair is stored twice for its two orders.
    EXPECT_EQ(ObjectLists_ColPairs().size(), 3u);
}

TEST_F(ObjectLoadTest, KeyEventListsCoverEveryKeyCode)
{
    GameDataBuilder game;
    game.codeNames = {"dvl_Object_obj_keys_Keyboard_0", "dvl_Object_obj_keys_KeyPress_0",
                      "dvl_Object_obj_keys_KeyRelease_0", "dvl_Object_obj_keys_Other_0"};
    game.objects = {{.name = "obj_keys",
                     .events = {{5, 255, "dvl_Object_obj_keys_Keyboard_0"},
                                {9, 200, "dvl_Object_obj_keys_KeyPress_0"},
                                {10, 129, "dvl_Object_obj_keys_KeyRelease_0"},
                                {7, 129, "dvl_Object_obj_keys_Other_0"}}}};
    game.rooms.emplace_back().name = "room_start";
    ASSERT_TRUE(LoadGame(game));
    ObjectLists_Build();
    EXPECT_EQ(List(5, 255), std::vector<int32_t>{0});
    EXPECT_EQ(List(9, 200), std::vector<int32_t>{0});
    EXPECT_EQ(List(10, 129), std::vector<int32_t>{0});
    EXPECT_TRUE(List(7, 129).empty());  // Other lists stop at 128
}

TEST_F(ObjectLoadTest, FormatEightPhysicsDefaultsAndEventsAfterTheShortBlock)
{
    GameDataBuilder game = FamilyGame();
    // The version must be set before LoadGame, which builds the file from this header.
    game.header.formatVersion = 8;
    ASSERT_TRUE(LoadGame(game));
    const CObject* base = Object_Data(0);
    EXPECT_FLOAT_EQ(base->physicsFriction, 0.2f);
    EXPECT_TRUE(base->physicsAwake);
    EXPECT_FALSE(base->physicsKinematic);
    // Events follow the physics block in the record, so finding Step shows that the reader stepped
    // over the block's shorter form by the right amount.
    EXPECT_NE(base->GetEvent(3, 0), nullptr);
}

TEST_F(ObjectLoadTest, RecordFieldsAndTheSpriteFlagBit)
{
    // The sprite word and the index expected from it. The top bit is a flag and is dropped, so
    // 0x80000005 gives 5; all bits set is kept whole as -1, not 0x7FFFFFFF; 7 has no flag and
    // passes unchanged.
    struct Case {
        uint32_t word;
        int32_t sprite;
    };
    for (const Case c : {Case{0x80000005u, 5}, Case{0xFFFFFFFFu, -1}, Case{7, 7}}) {
        GameDataBuilder game = FamilyGame();
        game.objects[3].solid = true;
        game.objects[3].visible = false;
        game.objects[3].persistent = true;
        game.objects[3].depth = -7;
        game.objects[3].mask = 2;
        // LoadGame is not used here because the built bytes are patched before loading.
        SetCompiledCode(game.codeNames);
        std::vector<uint8_t> bytes = game.Build();
        const uint32_t objt = FindChunkData(bytes, "OBJT");
        // The chunk data starts with a 4-byte count, then one 4-byte record offset per object; 4 *
        // 3 selects object 3. The offset is from the start of the file, so it indexes bytes
        // directly.
        const uint32_t record = ReadU32(&bytes[objt + 4 + 4 * 3]);
        // The sprite word is the second in the record, 4 bytes in.
        WriteU32(bytes, record + 4, c.word);
        ASSERT_TRUE(LoadBytes(bytes) && LoadGameData());
        const CObject* object = Object_Data(3);
        EXPECT_EQ(object->sprite, c.sprite) << std::hex << c.word;
        // Only the low byte is compared. The visible flag must be missing from it, since visible
        // was set to false.
        EXPECT_EQ(object->flags & 0xFF, OBJECT_SOLID | OBJECT_PERSISTENT |
                                            OBJECT_COLLIDABLE | OBJECT_EXPANDED);
        EXPECT_EQ(object->depth, -7);
        EXPECT_EQ(object->mask, 2);
        // TearDown runs once, after the loop, so each pass releases its script and file data
        // before the next load.
        Script_Free();
        GameFile_Free();
    }
}

// The table keeps objects by index across gaps (records the chunk leaves
// out) and finds parents in it; its order is bucket 0 (indices 0, 512, ...)
// before bucket 1, so a name two objects share finds the one in the lower
// bucket first.
TEST_F(ObjectLoadTest, GapsParentsAndTableOrderAcrossBuckets)
{
    GameDataBuilder game;
    // 600 objects over 512 buckets put two entries in the low buckets, such as 1 and 513, and one
    // in the rest.
    for (int i = 0; i < 600; ++i) game.objects.push_back({.name = "obj_" + std::to_string(i)});
    game.objects[1].name = game.objects[512].name = "obj_twin";
    game.objects[513].parent = "obj_twin";  // the writer takes the first: index 1
    game.objects[520].parent = "obj_7";     // a gap below
    game.rooms.emplace_back().name = "room_start";
    SetCompiledCode(game.codeNames);
    std::vector<uint8_t> bytes = game.Build();
    const uint32_t objt = FindChunkData(bytes, "OBJT");
    // A zero record offset marks a record left out. The later objects keep their indices.
    for (int gap : {7, 300}) WriteU32(bytes, objt + 4 + 4 * gap, 0);
    ASSERT_TRUE(LoadBytes(bytes) && LoadGameData());

    // The count includes the gaps: 600 slots plus the internal object.
    EXPECT_EQ(Object_Count(), 601);
    EXPECT_FALSE(Object_Exists(7));
    EXPECT_FALSE(Object_Exists(300));
    EXPECT_TRUE(Object_Exists(299));
    EXPECT_STREQ(Object_Name(600), "__VXInternalObject__600");
    EXPECT_EQ(Object_FindByName("obj_twin"), 512);
    EXPECT_EQ(Object_FindByName("obj_7"), -1);
    // Parents are stored by index, so 513 links to object 1 although a search for the name answers
    // 512.
    EXPECT_EQ(Object_Data(513)->parent, Object_Data(1));
    EXPECT_NE(Object_Data(1)->children.Find(513), nullptr);
    // The index read from the record is kept when no such object exists; only the pointer stays
    // null, and the ancestor search below ends there with false.
    EXPECT_EQ(Object_Data(520)->parentIndex, 7);
    EXPECT_EQ(Object_Data(520)->parent, nullptr);
    EXPECT_FALSE(Object_IsAncestor(Object_Data(520), 0));

    std::vector<int32_t> order;
    Object_ForEach([&](CObject* object) { order.push_back(object->index); });
    // 601 slots less the two gaps.
    ASSERT_EQ(order.size(), 599u);
    EXPECT_EQ((std::vector<int32_t>(order.begin(), order.begin() + 5)), (std::vector<int32_t>{0, 512, 1, 513, 2}));
    // Bucket 511 comes last and holds only index 511, as the next index to fall there would be
    // 1023.
    EXPECT_EQ(order.back(), 511);

    EXPECT_TRUE(Object_Delete(512));
    // With 512 gone from bucket 0, the search goes on to bucket 1 and finds the other twin.
    EXPECT_EQ(Object_FindByName("obj_twin"), 1);
    // New internal objects take the next index after the highest one; the free indices 7, 300 and
    // 512 are not reused.
    EXPECT_EQ(Object_AddInternal(), 601);
    EXPECT_EQ(Object_Data(601)->index, 601);
    Script_Free();
    GameFile_Free();
}

}  // namespace
