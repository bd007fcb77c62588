// The rollback state: its layout, saving twice, and loading with and
// without the instance-id list (kept, removed, recreated and restored
// instances, the room switch, the size check of the tail).
#include <gtest/gtest.h>

#include <cstring>

#include "Rollback_Fixture.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "rollback/Rollback_State.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Frame.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// The round trip under test is Save into a byte block plus an id list, some change to the room,
// then Load and a look at what came back. The previous input block, the frame number and the
// deferred-destroy count are kept outside the fixture, so TearDown puts them back by hand before
// the base class takes down the rest.
class StateTest : public RollbackTest {
protected:
    void TearDown() override
    {
        // The block's length is part of the size of a saved state, so bytes left here would change
        // the sizes the next test sees.
        RollbackInput_GetPreviousBlock().bytes.clear();
        Rollback_SetCurrentFrame(0);
        Instance_DeferredDestroyCount() = 0;
        RollbackTest::TearDown();
    }
    // ids starts with the number of managed instances and then holds their ids, so two movers give
    // {2, id, id} and an empty room gives {0}.
    struct Saved {
        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
    };
    static Saved Save()
    {
        Saved s;
        EXPECT_TRUE(RollbackState_Save(&s.state, &s.ids));
        return s;
    }
    // The list's length goes over in bytes, 4 for each entry including the count: two movers make
    // 3 entries, 12 bytes. Without the list a null pointer is passed, but the length stays as it
    // was.
    static bool Load(const Saved& s, bool withList = true)
    {
        return RollbackState_LoadState(s.state.data(), int32_t(s.state.size()), withList ? s.ids.data() : nullptr,
                                       int32_t(s.ids.size() * 4));
    }
    static int32_t Count(const CRoom* room)
    {
        int32_t n = 0;
        for (CInstance* i = room->activeHead; i; i = i->next) ++n;
        return n;
    }
};

TEST_F(StateTest, EmptyStateIsHeaderCountInputAndRandomState)
{
    for (CInstance* i : Movers()) Room_Current()->DeleteInstance(i, true);
    RollbackInput_GetPreviousBlock().bytes = {1, 2, 3};
    Rollback_SetCurrentFrame(7);
    const Saved s = Save();
    // The three input bytes begin at offset 16 and the random state follows at 19, which leaves 72
    // of the 91 bytes for it.
    EXPECT_EQ(s.state.size(), 88u + 3u);
    EXPECT_EQ(s.ids, std::vector<int32_t>{0});
    uint64_t frame = 0;
    std::memcpy(&frame, s.state.data(), 8);
    EXPECT_EQ(frame, 7u);
    RandomState random;
    // Taken after the save, so the comparison also shows that saving does not move the generator
    // on.
    Random_SaveState(&random);
    EXPECT_EQ(std::memcmp(s.state.data() + 16 + 3, &random, sizeof random), 0);
}

TEST_F(StateTest, SavingTwiceGivesIdenticalBytesAndOnlyManagedInstances)
{
    std::vector<CInstance*> movers = Movers();
    // One struct is reached from both movers and one mover refers to the other, so the save has to
    // cope with shared values and references between instances.
    VXObjectBase* shared = NewStruct();
    Set(shared, "hp", Real(3));
    Set(movers[0], "target", Ref(movers[1]->id));
    Set(movers[0], "a", Obj(shared));
    Set(movers[1], "b", Obj(shared));
    const Saved first = Save();
    EXPECT_EQ(first.ids, (std::vector<int32_t>{2, movers[0]->id, movers[1]->id}));
    EXPECT_EQ(Save().state, first.state);
}

TEST_F(StateTest, LoadWithItsListRestoresAndRemovesWhatCameLater)
{
    std::vector<CInstance*> movers = Movers();
    CInstance* a = movers[0];
    CInstance* b = movers[1];
    Set(a, "hp", Real(10));
    Rollback_SetCurrentFrame(3);
    const Saved s = Save();
    // Drawn after the save: the load has to rewind the generator for the same number to come out
    // again.
    const uint32_t next = Random_Next();

    // After the frame: a changes and gains a variable, a new mover comes,
    // b is destroyed (deferred to frame 5).
    Set(a, "hp", Real(99));
    Set(a, "later", Real(1));
    a->x = 50;
    CInstance* created = Make(70, 0, mover);
    // A deferred destroy is the flag, the frame and the global count together; the load has to
    // undo the flag and the count as a pair.
    b->instanceFlags |= INSTANCE_DESTROY_PENDING;
    b->deferredDestroyFrame = 5;
    ++Instance_DeferredDestroyCount();
    Rollback_SetCurrentFrame(6);
    const int32_t createdId = created->id;
    // Drops what the setup logged, so that only the load's own events are compared below.
    log.clear();

    ASSERT_TRUE(Load(s));
    EXPECT_EQ(Rollback_GetCurrentFrame(), 3);
    EXPECT_EQ(Random_Next(), next);
    EXPECT_EQ(Movers(), movers);  // no instance made, none lost
    EXPECT_EQ(CInstance_Find(createdId), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"cleanup70"});  // Clean Up only, no Destroy
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(Member(a, "hp")->val, 10);
    EXPECT_EQ(Member(a, "later")->val, 1);  // loading only adds or replaces
    EXPECT_FALSE(b->Has(INSTANCE_DESTROY_PENDING));
    EXPECT_EQ(Instance_DeferredDestroyCount(), 0);
    EXPECT_EQ(Count(Room_Current()), 3);  // the plain instance stays
    EXPECT_TRUE(errors.empty()) << LastError();
    // Saving again gives the saved state back.
    Rollback_SetCurrentFrame(3);
    // The check of Random_Next above used up a number, so the generator is set back from the last
    // bytes of the saved state before saving again.
    RandomState saved;
    std::memcpy(&saved, s.state.data() + s.state.size() - sizeof saved, sizeof saved);
    Random_RestoreState(&saved);
    // The load left this variable on the instance; unless it is unset, the second save would not
    // match the first.
    RValue_SetUnset(const_cast<RValue*>(Member(a, "later")));
    EXPECT_EQ(Save().state, s.state);
}

TEST_F(StateTest, LoadRefillsOnlyArraysAndTextsNothingElseHolds)
{
    CInstance* a = Movers()[0];
    Set(a, "own", Array({Real(1)}));
    Set(a, "held", Array({Real(2)}));
    Set(a, "name", Str("abc"));
    const Saved s = Save();
    RefDynamicArrayOfRValue* own = Member(a, "own")->arr;
    own->ElementAt(0)->val = 5;
    RValue other = RValue_Undefined();
    // Both values now share one array, so the 7 written through this one also shows in the member
    // until the load gives the member an array of its own.
    RValue_CopyInit(&other, Member(a, "held"));  // a second holder
    other.arr->ElementAt(0)->val = 7;
    Set(a, "name", Str("xyz"));

    ASSERT_TRUE(Load(s));
    EXPECT_EQ(Member(a, "own")->arr, own);  // only the member held it: filled again
    EXPECT_EQ(own->ElementAt(0)->val, 1);
    EXPECT_NE(Member(a, "held")->arr, other.arr);  // the other holder keeps its array
    EXPECT_EQ(Member(a, "held")->arr->ElementAt(0)->val, 2);
    EXPECT_EQ(other.arr->ElementAt(0)->val, 7);
    EXPECT_STREQ(RValue_StringText(Member(a, "name")), "abc");
    RValue_Release(&other);
    EXPECT_EQ(Save().state, s.state);
}

TEST_F(StateTest, KeptInstanceGoesBackOnTheLayerItNames)
{
    CRoom* room = Room_Current();
    CInstance* a = Movers()[0];
    ASSERT_TRUE(a->Has(INSTANCE_ON_LAYER));
    const int32_t layer = a->layer;
    const Saved s = Save();
    // Off its layer since the frame, while it still names the layer.
    CLayerManager::RemoveInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, layer), a);
    // Named again after the removal, so that the instance points at a layer whose list does not
    // hold it.
    a->layer = layer;
    ASSERT_EQ(CLayerManager::GetInstanceLayerID(room, a->id), -1);
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, a->id), layer);
    EXPECT_TRUE(a->Has(INSTANCE_ON_LAYER));
    EXPECT_EQ(a->layer, layer);
}

TEST_F(StateTest, ListedInstanceThatIsGoneIsMadeAgainWithANewId)
{
    std::vector<CInstance*> movers = Movers();
    movers[1]->x = 42;
    const Saved s = Save();
    const int32_t goneId = movers[1]->id;
    Room_Current()->DeleteInstance(movers[1], true);
    ASSERT_TRUE(Load(s));
    std::vector<CInstance*> now = Movers();
    ASSERT_EQ(now.size(), 2u);
    // The kept instance is the same object, while the remade one has a new id, so an id remembered
    // from before the load no longer finds it.
    EXPECT_EQ(now[0], movers[0]);
    EXPECT_NE(now[1]->id, goneId);
    EXPECT_EQ(now[1]->objectIndex, mover);
    EXPECT_EQ(now[1]->x, 42);
}

TEST_F(StateTest, LoadWithoutListEntersTheSavedRoomAndRebuildsItsManagedInstances)
{
    const int32_t roomA = Run_CurrentRoomIndex();
    std::vector<CInstance*> movers = Movers();
    movers[0]->x = 11;
    const Saved s = Save();
    // With another room current, the load has to change rooms before it can rebuild the instances.
    SwitchRoom(roomA + 1);
    ASSERT_EQ(Run_CurrentRoomIndex(), roomA + 1);
    log.clear();

    ASSERT_TRUE(Load(s, false));
    EXPECT_EQ(Run_CurrentRoomIndex(), roomA);
    std::vector<CInstance*> now = Movers();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0]->x, 11);
    EXPECT_EQ(now[1]->x, 30);
    for (CInstance* i : now) {
        // ids[0] is the count, so the two saved instances are at 1 and 2.
        EXPECT_NE(i->id, s.ids[1]);
        EXPECT_NE(i->id, s.ids[2]);
        EXPECT_EQ(i->objectIndex, mover);
    }
    // The room's own movers left without events.
    for (const std::string& entry : log) EXPECT_EQ(entry.find("cleanup"), std::string::npos) << entry;
}

TEST_F(StateTest, TailOfAnotherSizeIsRefusedAfterTheInstances)
{
    const Saved s = Save();
    Movers()[0]->x = 99;
    // The block's length now differs from the one at the save, so the saved tail no longer fits.
    RollbackInput_GetPreviousBlock().bytes = {0, 0};
    Random_SetSeed(5);
    const uint32_t seeded = Random_Next();
    // Seeded again so that the next draw is the number just noted, unless the load touches the
    // generator.
    Random_SetSeed(5);
    // A refused load is not undone: the instances already have their saved values when it returns
    // false.
    EXPECT_FALSE(Load(s));
    EXPECT_EQ(Movers()[0]->x, 10);  // the instance section was applied
    EXPECT_EQ(Random_Next(), seeded);  // the random state was not
}

}  // namespace
