// The sync test over a running game: the session's backend saves every
// frame through the engine's listener (the rollback state of the room's
// managed instances), rolls back one frame and simulates it again with the
// game's own update. Movers that step by the frame's input and the seeded
// random generator stay deterministic; a mover that stamps itself with a
// count kept outside the game state is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "host/Random.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Object_Table.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "instance/Instance_Builtins.h"
#include "run/Run_Frame.h"
#include "script/RValue.h"
#include "script/Variable_Names.h"

namespace {

constexpr int32_t kInputSize = 2;

// The frame's input block as the game's step reads it.
uint8_t g_frameInput[kInputSize * 4];
// A count outside every saved state: what makes obj_noisy non-deterministic
// once switched on.
int g_hidden = 0;
bool g_noisy = false;

void SetReal(CInstance* instance, const char* name, double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    instance->AddValue(name, &v, 0);
}

// One frame under the session: every player's input, the update, the frame
// counter, the frame closed in the session (which may roll back and run
// this again through the listener).
bool SyncFrame()
{
    RollbackSession* session = Rollback_CurrentSession();
    int32_t flags = 0;
    if (Rollback_GetFrameInputs(session, g_frameInput, kInputSize, &flags) != kRollbackOK) return false;
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    Rollback_SetCurrentFrame(Rollback_GetCurrentFrame() + 1);
    Rollback_SetConfirmedFrame(uint64_t(Rollback_GetConfirmedFrame(session)));
    Rollback_NextFrame(session);
    return true;
}

class SyncGameTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        GameDataBuilder game;
        for (const char* name : {"obj_mover", "obj_noisy"}) {
            GameDataObject& o = game.objects.emplace_back();
            o.name = name;
            o.managed = true;
            o.events = {{EVENT_STEP, 0, EventName(name, EVENT_STEP, 0)}};
        }
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_rollback";
        for (auto [x, y] : {std::pair{100, 100}, {200, 150}}) {
            GameDataInstance& i = room.instances.emplace_back();
            i.x = x;
            i.y = y;
            i.object = "obj_mover";
        }
        ASSERT_TRUE(Start(game, {{EventName("obj_mover", EVENT_STEP, 0),
                                  [](VXObjectBase* self) {
                                      // Right on input bit 0, and a random drift.
                                      CInstance* i = Instance_Cast(self);
                                      i->x += (g_frameInput[0] & 1) ? 3.0f : 1.0f;
                                      i->y += float(Random_Int(3) - 1);
                                  }},
                                 {EventName("obj_noisy", EVENT_STEP, 0), [](VXObjectBase* self) {
                                      SetReal(Instance_Cast(self), "stamp", g_noisy ? ++g_hidden : 0);
                                  }}}));
        Random_SetSeed(1234);
        Rollback_SetCurrentFrame(0);
        Rollback_InitSession(&m_session);
        Rollback_CurrentSession() = &m_session;
        Rollback_StartReplayCheckSession(&m_session, Rollback_GetSessionListener(), "dravon", 1, kInputSize, false,
                                         false);
        Rollback_SetAdvanceHook(&SyncFrame);
        RollbackPlayer player{0, 1};
        int32_t handle = -1;
        ASSERT_EQ(Rollback_RegisterPlayer(&m_session, &player, &handle), kRollbackOK);
    }
    void TearDown() override
    {
        g_noisy = false;
        Rollback_EndSession(&m_session);
        Rollback_CurrentSession() = nullptr;
        Rollback_SetAdvanceHook(nullptr);
        Rollback_ResetSessionState();
        RollbackInput_Reset();
        Rollback_SetCurrentFrame(0);
        Rollback_SetConfirmedFrame(0);
        RoomGameTest::TearDown();
    }
    // One frame of the driver: tick, this machine's input, the frame.
    void DriverFrame(uint8_t input)
    {
        Rollback_Poll(&m_session);
        const uint8_t bytes[kInputSize] = {input, 0};
        ASSERT_EQ(Rollback_SubmitLocalInput(&m_session, 0, bytes, kInputSize), kRollbackOK);
        ASSERT_TRUE(SyncFrame());
    }
    std::vector<CInstance*> Managed() const
    {
        std::vector<CInstance*> out;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->Has(INSTANCE_MANAGED)) out.push_back(i);
        return out;
    }

    RollbackSession m_session;
};

TEST_F(SyncGameTest, DeterministicMoversRunThreeHundredFramesWithoutReport)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int f = 0; f < 300; ++f) DriverFrame(f < 60 ? 1 : 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.find("Diff"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 300);
    EXPECT_EQ(Rollback_GetConfirmedFrame(&m_session), 299);
    const std::vector<CInstance*> movers = Managed();
    ASSERT_EQ(movers.size(), 2u);
    // 60 frames at 3, 240 at 1, each frame simulated again from the saved
    // state: the room ends as one run would leave it.
    EXPECT_FLOAT_EQ(movers[0]->x, 100 + 60 * 3 + 240);
    EXPECT_FLOAT_EQ(movers[1]->x, 200 + 60 * 3 + 240);
    EXPECT_EQ(m_session.stats.savedInstanceCount, 2);
    EXPECT_GT(m_session.stats.savedInstanceBytes, 2 * 194);
}

TEST_F(SyncGameTest, PlantedNonDeterminismIsReportedWithBothStatesAndTheirDiff)
{
    // Made at run time, as instance_create does: its first reload must
    // match it (nothing reported before the noise starts).
    Room_Current()->AddInstance(50, 50, Object_FindByName("obj_noisy"));
    testing::internal::CaptureStderr();
    for (int f = 0; f < 5; ++f) DriverFrame(0);
    g_noisy = true;
    testing::internal::CaptureStdout();
    DriverFrame(0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The checksum line names frame 6 of the sync (frame 0 is the start).
    EXPECT_EQ(err.rfind("Checksum for frame 6 does not match saved (", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    const size_t firstDump = out.find("--------------------------\n");
    const size_t secondDump = out.find("--------------------------\n", out.find("--------------------------\n", firstDump + 1) + 1);
    const size_t diff = out.find("============= Diff =============");
    const size_t stamp = out.find("diff in varMap.stamp: ");
    ASSERT_NE(firstDump, std::string::npos) << out;
    ASSERT_NE(secondDump, std::string::npos) << out;
    ASSERT_NE(diff, std::string::npos) << out;
    ASSERT_NE(stamp, std::string::npos) << out;
    EXPECT_LT(firstDump, secondDump);
    EXPECT_LT(secondDump, diff);
    EXPECT_LT(diff, stamp);
    // Only the stamp differs.
    EXPECT_EQ(out.find("diff in", stamp + 1), std::string::npos) << out.substr(diff);
}

}  // namespace
