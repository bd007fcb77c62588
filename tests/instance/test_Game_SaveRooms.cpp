// Save-states of a running game through the room and camera sections: the
// live room comes back with its instances registered, and a damaged room
// section leaves the running game as it was.
#include <gtest/gtest.h>

#include "RoomGame_Fixture.h"
#include "ds/Buffer_Table.h"
#include "file/Game_SaveState.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/IBuffer.h"

namespace {

// Both tests judge a load by running one more frame: each obj_a instance logs its x in its step,
// so the log shows position, order and whether an instance is registered once.
class GameSaveRoomsTest : public RoomGameTest {
protected:
    bool StartGame()
    {
        GameDataBuilder game;
        GameDataObject a;
        a.name = "obj_a";
        a.events.push_back({3, 0, EventName("obj_a", 3, 0)});
        game.objects.push_back(a);
        GameDataRoom room;
        room.name = "r0";
        for (int x : {10, 20}) {
            GameDataInstance i;
            i.x = x;
            i.object = "obj_a";
            room.instances.push_back(i);
        }
        game.rooms.push_back(room);
        return Start(game, {{EventName("obj_a", 3, 0), [this](VXObjectBase* self) {
                                 log.push_back("step" + std::to_string(int(Instance_Cast(self)->x)));
                             }}});
    }
    // Runs even when an ASSERT ends a test early, so a load queued but not yet run cannot carry
    // over into the next test.
    void TearDown() override
    {
        if (m_buffer >= 0) Buffer_Delete(m_buffer);
        Game_ClearQueuedLoad();
        RoomGameTest::TearDown();
    }
    // Negative means no buffer was made, since TearDown deletes any index from 0 up.
    int32_t m_buffer = -1;
};

TEST_F(GameSaveRoomsTest, TheLiveRoomComesBackWithItsInstancesRegistered)
{
    ASSERT_TRUE(StartGame());
    CInstance* first = Room_Current()->activeHead;
    // The id is carried across the load because the instance is looked up afresh afterwards.
    const int32_t id = first->id;
    m_buffer = Buffer_Create(256, BUFFER_GROW, 1);
    Room_TileIdCounter() = 10000050;
    ASSERT_TRUE(Game_SaveToBufferIndex(m_buffer));
    // Changed after the save, so a load that restored nothing would leave 99 and 10000077 and fail
    // below.
    first->x = 99;
    Room_TileIdCounter() = 10000077;

    ASSERT_TRUE(Game_LoadFromBufferIndex(m_buffer));
    ASSERT_TRUE(Game_RunQueuedLoad());
    EXPECT_EQ(Run_CurrentRoomIndex(), 0);
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_EQ(Room_Current()->activeCount, 2);
    CInstance* restored = CInstance_Find(id);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored, Room_Current()->activeHead);
    EXPECT_EQ(restored->x, 10);
    EXPECT_EQ(Room_TileIdCounter(), 10000050);
    // In their object's lists: the step reaches both, once each.
    EXPECT_EQ(Instance_Number(kTargetAll), 2);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "step10 step20");
}

TEST_F(GameSaveRoomsTest, ADamagedRoomSectionLeavesTheGameAsItWas)
{
    ASSERT_TRUE(StartGame());
    m_buffer = Buffer_Create(256, BUFFER_GROW, 1);
    ASSERT_TRUE(Game_SaveToBufferIndex(m_buffer));
    // Going back 60 bytes from the write position drops the 8 of the virtual keys and 52 of the
    // instance record.
    IBuffer* buffer = Buffer_Get(m_buffer);
    // Cut inside the last instance record (the virtual keys after it take
    // 8 bytes).
    buffer->Truncate(buffer->Position() - 60);
    CRoom* room = Room_Current();
    // Tells the running game from the saved one, where this x is 10.
    room->activeHead->x = 99;

    // Queueing succeeds even with the cut data; the failure shows only when the queued load runs.
    ASSERT_TRUE(Game_LoadFromBufferIndex(m_buffer));
    EXPECT_FALSE(Game_RunQueuedLoad());
    EXPECT_EQ(Room_Current(), room);
    EXPECT_EQ(room->activeHead->x, 99);
    EXPECT_EQ(CInstance_Find(room->activeHead->id), room->activeHead);
    EXPECT_EQ(Instance_Number(kTargetAll), 2);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "step99 step20");
}

}  // namespace
