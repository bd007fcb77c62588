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
#include "host/Error.h"
#include "host/Random.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Object_Table.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_PlayerObjects.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Rollback.h"
#include "run/Run_Frame.h"
#include "script/Compiled_Api.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/Script_Struct.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr int32_t kInputSize = 2;

// The frame's input block as the game's step reads it.
uint8_t g_frameInput[kInputSize * 4];
// The frame at which the first mover destroys obj_victim (-1 never), and
// how often obj_victim's Destroy event ran.
int64_t g_destroyAt = -1;
int g_victimDestroyed = 0;
// player_id as each player object's Create event saw it.
std::vector<double> g_shipCreated;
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

void ShipCreated(VXObjectBase* self)
{
    const RValue* id = self->FindMemberByName("player_id");
    g_shipCreated.push_back(id ? id->val : -100);
}

class SyncGameTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        GameDataBuilder game;
        for (const char* name : {"obj_mover", "obj_noisy", "obj_victim"}) {
            GameDataObject& o = game.objects.emplace_back();
            o.name = name;
            o.managed = true;
            o.events = {{EVENT_STEP, 0, EventName(name, EVENT_STEP, 0)}};
        }
        game.objects.back().events.push_back({EVENT_DESTROY, 0, EventName("obj_victim", EVENT_DESTROY, 0)});
        GameDataObject& ship = game.objects.emplace_back();
        ship.name = "obj_ship";
        ship.managed = true;
        ship.events = {{EVENT_CREATE, 0, EventName("obj_ship", EVENT_CREATE, 0)}};
        GameDataObject& plain = game.objects.emplace_back();
        plain.name = "obj_plain";
        plain.events = {{EVENT_CREATE, 0, EventName("obj_plain", EVENT_CREATE, 0)}};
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
                                      if (Rollback_GetCurrentFrame() != g_destroyAt) return;
                                      for (CInstance* v = Room_Current()->activeHead; v; v = v->next)
                                          if (v->objectIndex == Object_FindByName("obj_victim") &&
                                              !v->Has(kInstanceSkipMask) && !Instance_DeferDestroy(v, true))
                                              Instance_Destroy(v);
                                  }},
                                 {EventName("obj_victim", EVENT_STEP, 0), [](VXObjectBase*) {}},
                                 {EventName("obj_ship", EVENT_CREATE, 0), &ShipCreated},
                                 {EventName("obj_plain", EVENT_CREATE, 0), &ShipCreated},
                                 {EventName("obj_victim", EVENT_DESTROY, 0),
                                  [](VXObjectBase*) { ++g_victimDestroyed; }},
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
        m_errors = Error_State();
        Error_State().headless = true;
        Error_State().showDialogs = false;
    }
    void TearDown() override
    {
        g_noisy = false;
        g_destroyAt = -1;
        g_victimDestroyed = 0;
        g_shipCreated.clear();
        Error_State() = m_errors;
        RollbackMode_Set(false);
        Rollback_SetActive(0);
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
    ErrorState m_errors;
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

// A managed instance destroyed during a frame of a running sync test is
// marked, not destroyed: the re-simulation of its frame loads it back and
// destroys it again, nothing is reported, and its Destroy event runs once,
// when the frame is confirmed.
TEST_F(SyncGameTest, DestroyOfAManagedInstanceWaitsForTheConfirmedFrame)
{
    Rollback_SetActive(1);
    CInstance* victim = Room_Current()->AddInstance(300, 300, Object_FindByName("obj_victim"));
    g_destroyAt = 10;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 11; ++f) DriverFrame(0);
    // Frame 10 ran (twice): marked at frame 10, not yet confirmed.
    EXPECT_TRUE(victim->Has(INSTANCE_DESTROY_PENDING));
    EXPECT_EQ(victim->deferredDestroyFrame, 10);
    EXPECT_TRUE(victim->Has(INSTANCE_PENDING_RUNS_DESTROY));
    EXPECT_EQ(g_victimDestroyed, 0);
    for (int f = 0; f < 5; ++f) DriverFrame(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_victimDestroyed, 1);
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        EXPECT_NE(i->objectIndex, Object_FindByName("obj_victim"));
    EXPECT_EQ(Instance_DeferredDestroyCount(), 0);
}

// Without a rollback game the destroy is immediate.
TEST_F(SyncGameTest, DestroyIsImmediateWithoutARollbackGame)
{
    CInstance* victim = Room_Current()->AddInstance(300, 300, Object_FindByName("obj_victim"));
    EXPECT_FALSE(Instance_DeferDestroy(victim, true));
    Rollback_SetActive(1);
    CInstance* plain = Room_Current()->AddInstance(0, 0, Object_FindByName("obj_plain"));
    EXPECT_FALSE(Instance_DeferDestroy(plain, true));
    EXPECT_TRUE(Instance_DeferDestroy(victim, false));
    EXPECT_FALSE(victim->Has(INSTANCE_PENDING_RUNS_DESTROY));
    // Once: a second destroy changes nothing.
    Rollback_SetCurrentFrame(4);
    EXPECT_TRUE(Instance_DeferDestroy(victim, true));
    EXPECT_EQ(victim->deferredDestroyFrame, 0);
    EXPECT_FALSE(victim->Has(INSTANCE_PENDING_RUNS_DESTROY));
    EXPECT_EQ(Instance_DeferredDestroyCount(), 1);
}

// The persistent-reference check: the variables of persistent managed
// instances, with the arrays and structs they hold (each walked once), are
// searched for references to instances that a saved state cannot keep
// (unmanaged, destroyed or being destroyed); each gives a warning naming
// its variable. Non-persistent instances are not walked.
TEST_F(SyncGameTest, PersistentReferencesThatAStateCannotKeepAreReported)
{
    const std::vector<CInstance*> movers = Managed();
    ASSERT_EQ(movers.size(), 2u);
    CInstance* keeper = movers[0];
    CInstance* plain = Room_Current()->AddInstance(10, 10, Object_FindByName("obj_plain"));
    CInstance* victim = Room_Current()->AddInstance(20, 20, Object_FindByName("obj_victim"));
    victim->instanceFlags |= INSTANCE_DESTROY_PENDING;
    auto put = [](CInstance* on, const char* name, CInstance* to) {
        RValue ref = RValue_Undefined();
        RValue_SetInstanceRef(ref, to->id);
        on->AddValue(name, &ref, 0);
    };
    const std::string warning = "Warning! Object referenced in variable '";
    auto warned = [&warning](const std::string& log, const std::string& variable) {
        int n = 0;
        const std::string line = warning + variable + "' does not exist in the current room. Likely caused by "
                                 "creating the object in a different room. This reference will be replaced with "
                                 "'undefined' in Rollback state.\n";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    put(keeper, "friend", movers[1]);
    put(movers[1], "stray", plain);  // not persistent: never walked
    Log().clear();
    Rollback_CheckPersistentReferences();
    EXPECT_EQ(Log().find(warning), std::string::npos) << "no persistent instance";
    keeper->instanceFlags |= INSTANCE_PERSISTENT;
    Rollback_CheckPersistentReferences();
    EXPECT_EQ(Log().find(warning), std::string::npos) << "a reference to the room's managed instance";

    put(keeper, "target", plain);
    RValue list = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&list);
    RefArray_SetLength(array, 3);
    RValue_SetInstanceRef(*array->ElementAt(0), movers[1]->id);
    RValue_SetInstanceRef(*array->ElementAt(1), plain->id);
    RValue_SetInstanceRef(*array->ElementAt(2), victim->id);
    keeper->AddValue("list", &list, 0);
    RValue shape = RValue_Undefined();
    Struct_Create(&shape);
    RValue owner = RValue_Undefined();
    RValue_SetInstanceRef(owner, victim->id);
    shape.obj->AddValue("owner", &owner, 0);
    shape.obj->AddValue("itself", &shape, 0);
    keeper->AddValue("shape", &shape, 0);
    keeper->AddValue("again", &shape, 0);
    Log().clear();
    Rollback_CheckPersistentReferences();
    const std::string log = Log();
    EXPECT_EQ(warned(log, "friend"), 0) << log;
    EXPECT_EQ(warned(log, "stray"), 0) << log;
    EXPECT_EQ(warned(log, "target"), 1) << log;
    EXPECT_EQ(warned(log, "list"), 2) << log;
    EXPECT_EQ(warned(log, "owner"), 1) << log;

    // A deactivated managed instance is saved with the state: kept.
    movers[1]->instanceFlags |= INSTANCE_DEACTIVATED;
    Room_Current()->UpdateActiveLists();
    ASSERT_EQ(Room_Current()->deactivatedHead, movers[1]);
    Log().clear();
    Rollback_CheckPersistentReferences();
    EXPECT_EQ(warned(Log(), "friend"), 0) << Log();
    EXPECT_EQ(warned(Log(), "target"), 1) << Log();
    movers[1]->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    Room_Current()->UpdateActiveLists();
    shape.obj->AddValue("itself", &owner, 0);  // no cycle left behind
    RValue_ReleaseRefs(&shape);
    RValue_ReleaseRefs(&list);
}

// The managed-instance lock: creating, destroying and changing a managed
// instance and writing its variables are reported while it is held (the
// innermost reason ends the message); unmanaged instances are free, and
// outside a rollback game variables are not checked.
TEST_F(SyncGameTest, TheLockRefusesChangesToManagedInstances)
{
    const char* const draw = "Managed object can't be changed during the draw event";
    CInstance* mover = Managed()[0];
    const int32_t hp = Variable_Instance_FindOrAdd("hp");
    RValue one = RValue_Undefined();
    one.InitReal(1);
    auto lastError = [] { return std::string(Error_LastText()); };
    auto contains = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    EXPECT_STREQ(ManagedInstanceLock_Reason(), "No error");

    // The variable writes reach the instances through the engine's hooks.
    Instance_InstallHooks();
    RollbackMode_Set(true);
    {
        ManagedInstanceLockScope outer("Managed object can't be changed before the game has started");
        ManagedInstanceLockScope inner(draw);
        EXPECT_EQ(ManagedInstanceLock_Depth(), 2);
        CInstance* made = Room_Current()->AddInstance(10, 10, Object_FindByName("obj_noisy"));
        EXPECT_NE(made, nullptr) << "the instance is still made";
        EXPECT_TRUE(contains(lastError(), std::string("Unable to create managed object during draw or destroy event and "
                                                      "before the rollback start event. ") + draw))
            << lastError();
        Error_ResetRun();  // each error is shown
        Variable_SetMember(mover, hp, kNoArrayIndex, &one);
        const RValue* unwritten = mover->FindMemberByName("hp");
        EXPECT_TRUE(!unwritten || unwritten->Kind() != VALUE_REAL) << "not written";
        EXPECT_TRUE(contains(lastError(), std::string("Writing to variable 'hp' in managed object 'obj_mover' which is "
                                                      "read-only. ") + draw))
            << lastError();
        Error_ResetRun();  // each error is shown
        ManagedInstanceLock_CheckDestroy(mover);
        EXPECT_TRUE(contains(lastError(), "Unable to destroy managed object during draw or destroy event and before "
                                          "the rollback start event."))
            << lastError();
        Error_ResetRun();  // each error is shown
        // instance_change's check, then its change.
        ManagedInstanceLock_CheckChange(made);
        Instance_Change(made, Object_FindByName("obj_victim"), false);
        EXPECT_TRUE(contains(lastError(), std::string("Unable to change managed object: ") + draw)) << lastError();
        // Unmanaged instances are not locked.
        const std::string seen = lastError();
        CInstance* plain = Room_Current()->AddInstance(10, 10, Object_FindByName("obj_plain"));
        EXPECT_TRUE(Variable_SetMember(plain, hp, kNoArrayIndex, &one));
        EXPECT_EQ(lastError(), seen);
    }
    EXPECT_EQ(ManagedInstanceLock_Depth(), 0);
    EXPECT_TRUE(Variable_SetMember(mover, hp, kNoArrayIndex, &one));
    // A reference to an unmanaged instance never goes into a managed one.
    CInstance* plain = Room_Current()->AddInstance(10, 10, Object_FindByName("obj_plain"));
    RValue ref = RValue_Undefined();
    RValue_SetInstanceRef(ref, plain->id);
    Error_ResetRun();  // each error is shown
    Variable_SetMember(mover, hp, kNoArrayIndex, &ref);
    EXPECT_EQ(mover->FindMemberByName("hp")->Kind(), uint32_t(VALUE_REAL)) << "not written";
    EXPECT_TRUE(contains(lastError(), "Writing reference to unmanaged object 'obj_plain' to variable 'hp' in managed "
                                      "object 'obj_mover'."))
        << lastError();
    // Outside a rollback game the lock does not reach variables.
    RollbackMode_Set(false);
    ManagedInstanceLockScope lock(draw);
    EXPECT_TRUE(Variable_SetMember(mover, hp, kNoArrayIndex, &ref));
    EXPECT_EQ(mover->FindMemberByName("hp")->Kind(), uint32_t(VALUE_REF));
}

// Compiled code's in-place writes of a number member obey the lock as the
// general write does: refused with its report while a rollback game holds
// the lock, in place once the lock is lowered or outside a rollback game.
CompiledVariable v_lockedHp{"hp"};

TEST_F(SyncGameTest, InPlaceWritesObeyTheLockAsTheGeneralWrite)
{
    const char* const draw = "Managed object can't be changed during the draw event";
    CInstance* mover = Managed()[0];
    v_lockedHp.ref.id = Variable_Instance_FindOrAdd("hp");
    Compiled_SetMember(mover, v_lockedHp, ScriptVar(1.0));
    Instance_InstallHooks();
    const std::string refused = std::string("Writing to variable 'hp' in managed object 'obj_mover' which is "
                                            "read-only. ") + draw;
    for (const bool rollback : {false, true}) {
        SCOPED_TRACE(rollback ? "rollback game" : "no rollback game");
        RollbackMode_Set(rollback);
        {
            ManagedInstanceLockScope lock(draw);
            Error_ResetRun();
            const std::string before = Error_LastText();
            Compiled_SetReal(mover, v_lockedHp, 5.0);
            EXPECT_EQ(Compiled_GetReal(mover, v_lockedHp), rollback ? 1.0 : 5.0);
            if (rollback) EXPECT_NE(std::string(Error_LastText()).find(refused), std::string::npos) << Error_LastText();
            else EXPECT_EQ(std::string(Error_LastText()), before);
            Error_ResetRun();
            Compiled_AddReal(mover, v_lockedHp, 1.0);
            EXPECT_EQ(Compiled_GetReal(mover, v_lockedHp), rollback ? 1.0 : 6.0);
            Error_ResetRun();
            Compiled_SetMember(mover, v_lockedHp, ScriptVar(8.0));
            EXPECT_EQ(Compiled_GetReal(mover, v_lockedHp), rollback ? 1.0 : 8.0);
            Error_ResetRun();
        }
        // Lowered: written in place.
        Compiled_SetReal(mover, v_lockedHp, 1.0);
        EXPECT_EQ(Compiled_GetReal(mover, v_lockedHp), 1.0);
    }
    RollbackMode_Set(false);
}

// Player objects: one managed instance per player on the player layer
// (named in any case), with the player's identity set before its Create
// event; an unmanaged player object is reported and still made; without a
// player object or a layer nothing is made.
TEST_F(SyncGameTest, PlayerObjectsCarryThePlayersIdentity)
{
    RollbackSessionState& s = Rollback_SessionState();
    s.playerCount = 2;
    s.sessionType = kSessionSyncTest;
    s.localPlayerId = 0;
    s.playerInfo[0] = {"player 0", "", -1, "JOINED", false, ""};
    s.playerInfo[1] = {"player 1", "", -1, "JOINED", true, ""};
    s.playerInstances = {{0, -1}, {1, -1}};
    s.playerLayer = "INSTANCES";
    auto text = [](CInstance* i, const char* name) {
        const RValue* v = i->FindMemberByName(name);
        return v && v->Kind() == VALUE_STRING ? std::string(RValue_StringText(v)) : std::string("<none>");
    };
    auto number = [](CInstance* i, const char* name) {
        const RValue* v = i->FindMemberByName(name);
        return v ? v->val : -100.0;
    };

    // No player object: a reminder per player, nothing made.
    testing::internal::CaptureStdout();
    Rollback_CreatePlayerObjects();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Creating 2 player objects in room."), std::string::npos) << out;
    EXPECT_EQ(s.playerInstances.at(0), -1);
    EXPECT_EQ(s.playerInstances.at(1), -1);

    s.playerObject = Object_FindByName("obj_ship");
    Rollback_CreatePlayerObjects();
    ASSERT_EQ(g_shipCreated, (std::vector<double>{0, 1}));
    CInstance* ships[2] = {CInstance_Find(s.playerInstances.at(0)), CInstance_Find(s.playerInstances.at(1))};
    ASSERT_NE(ships[0], nullptr);
    ASSERT_NE(ships[1], nullptr);
    const struct {
        const char* name;
        double local;
        const char* type;
    } expected[] = {{"player 0", 1, "User"}, {"player 1", 0, "Guest"}};
    for (int p = 0; p < 2; ++p) {
        CInstance* i = ships[p];
        EXPECT_TRUE(i->Has(INSTANCE_MANAGED));
        EXPECT_TRUE(i->Has(INSTANCE_CREATE_DONE));
        EXPECT_EQ(text(i, "player_name"), expected[p].name);
        EXPECT_EQ(number(i, "player_id"), p);
        EXPECT_EQ(i->FindMemberByName("player_local")->Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(number(i, "player_local"), expected[p].local);
        EXPECT_EQ(text(i, "player_type"), expected[p].type);
        EXPECT_EQ(text(i, "player_avatar_url"), "");
        EXPECT_EQ(number(i, "player_avatar_sprite"), -1);
        EXPECT_EQ(i->FindMemberByName("player_prefs")->Kind(), uint32_t(VALUE_UNDEFINED));
    }

    // An unmanaged player object: reported, made, set up.
    s.playerObject = Object_FindByName("obj_plain");
    s.playerInstances = {{0, -1}};
    s.playerInfo.erase(0);
    g_shipCreated.clear();
    Rollback_CreatePlayerObjects();
    EXPECT_NE(std::string(Error_LastText()).find("Player objects must be managed when running multiplayer games."),
              std::string::npos)
        << Error_LastText();
    CInstance* plain = CInstance_Find(s.playerInstances.at(0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(text(plain, "player_name"), "local player 0") << "a sync test player without a record";
    EXPECT_EQ(g_shipCreated, (std::vector<double>{0}));

    // No such layer: reported, nothing made.
    Error_ResetRun();
    s.playerLayer = "Ships";
    g_shipCreated.clear();
    Rollback_CreatePlayerObjects();
    EXPECT_NE(std::string(Error_LastText()).find("Could not get the layer to create players."), std::string::npos)
        << Error_LastText();
    EXPECT_TRUE(g_shipCreated.empty());

    // A player who joins the running game gets an object on the player
    // layer, or the missing layer's report.
    s.playerObject = Object_FindByName("obj_ship");
    SessionEvent joined;
    joined.code = kEventPlayerJoined;
    joined.SetField(0, 3);
    for (const char* layer : {"Ships", "instances"}) {
        SCOPED_TRACE(layer);
        s.playerLayer = layer;
        Error_ResetRun();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(Rollback_HandleEvent(joined));
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("Player 3 joined the game.\n", 0), 0u) << out;
        EXPECT_EQ(Rollback_SessionState().eventId, kEventPlayerJoined);
    }
    EXPECT_EQ(g_shipCreated, (std::vector<double>{3}));
    CInstance* joiner = CInstance_Find(s.playerInstances.at(3));
    ASSERT_NE(joiner, nullptr);
    EXPECT_EQ(text(joiner, "player_name"), "local player 3");
}

// Ready: at once while the game runs; before, every mapped player needs a
// record whose avatar is a sprite larger than one pixel.
TEST_F(SyncGameTest, AllPlayersReadyWaitsForEveryAvatar)
{
    RollbackSessionState& s = Rollback_SessionState();
    Rollback::DVSessionListener* listener = Rollback_GetSessionListener();
    EXPECT_TRUE(listener->AllPlayersReady()) << "no players";
    const int32_t dot = Sprite_AddBox(1, 1, 0, 0, 1, 1);
    const int32_t face = Sprite_AddBox(32, 1, 0, 0, 1, 1);
    s.playerInstances = {{0, -1}, {1, -1}};
    s.playerInfo[0].avatarSprite = face;
    EXPECT_FALSE(listener->AllPlayersReady()) << "player 1 has no record";
    for (const int32_t sprite : {-1, 9999, dot}) {
        s.playerInfo[1].avatarSprite = sprite;
        EXPECT_FALSE(listener->AllPlayersReady()) << sprite;
    }
    s.gameRunning = true;
    EXPECT_TRUE(listener->AllPlayersReady());
    s.gameRunning = false;
    s.playerInfo[1].avatarSprite = face;
    EXPECT_TRUE(listener->AllPlayersReady());
    Sprite_Delete(face);
    Sprite_Delete(dot);
}

}  // namespace
