// The rollback frame driver and frame sync (see Rollback_FrameDriver.h).
#include "rollback/Rollback_FrameDriver.h"

#include "function/Function_Math.h"
#include "host/Console.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_PlayerObjects.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "room/Run_Room.h"
#include "run/Run_Frame.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"

namespace {

const char* const kLockBeforeStart = "Managed object can't be changed before the game has started";
const char* const kLockDuringDraw = "Managed object can't be changed during the draw event";

// The session's generator in place of the engine's (saved into engine).
void SessionRandomIn(RandomState* engine)
{
    // The engine's state must be saved before the session's overwrites it. Each call needs a
    // matching SessionRandomOut with the same RandomState, or the engine's sequence is lost.
    Random_SaveState(engine);
    Random_RestoreState(&Rollback_SessionState().sessionRandom);
    Math_SetSeedLock(true);
}

// The engine's generator back, the session's kept.
void SessionRandomOut(const RandomState* engine)
{
    // Saved first, so that the numbers drawn this frame carry over into the session's next one.
    Random_SaveState(&Rollback_SessionState().sessionRandom);
    Math_SetSeedLock(false);
    Random_RestoreState(engine);
}

}  // namespace

// Sent from two places: the frame driver posts the first start, and Rollback_SyncFrame posts again
// after each room change with both flags false.
void Rollback_PostStartEvent(bool firstStart, bool lateJoin)
{
    RollbackSessionState& s = Rollback_SessionState();
    RValue event = Rollback_NewStruct();
    RValue v = RValue_Undefined();
    v.InitReal(s.playerCount);
    event.obj->AddValue("num_players", &v, 0);
    v.InitReal(s.localPlayerId);
    event.obj->AddValue("player_id", &v, 0);
    v.InitBool(firstStart);
    event.obj->AddValue("first_start", &v, 0);
    v.InitBool(lateJoin);
    event.obj->AddValue("late_join", &v, 0);
    Rollback_SetEvent(0, event);
    Perform_Event_All(EVENT_OTHER, 77);
}

bool Rollback_SyncFrame()
{
    RollbackSessionState& s = Rollback_SessionState();
    if (!s.session) return false;
    int32_t size = 0;
    uint8_t* block = RollbackInput_GetFrameBlock(&size);
    int32_t flags = 0;
    // Without inputs nothing has been simulated and no counter moved, so the same frame can be
    // tried again later.
    if (Rollback_GetFrameInputs(s.session, block, size, &flags) != kRollbackOK) return false;
    RollbackInput_CommitFrame();
    Run_DoUpdate();
    // The update itself may have asked for a reset; the frame is then given up before the counters
    // advance.
    if (s.resetPending) return false;
    const int64_t frame = Rollback_GetCurrentFrame();
    // A room change must be agreed by the session. If it is refused, the request is cleared and
    // the function leaves before the frame number moves, so the frame runs again and may ask anew.
    if (Run_PendingRoom() != kRoomNothingPending) {
        if (Rollback_SyncOnFrame(s.session, true) != kRollbackOK) {
            DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n", long(frame),
                                Run_PendingRoom());
            Run_PendingRoom() = kRoomNothingPending;
            return false;
        }
        DebugConsole.Output("Success sync_on_frame: %ld, change room to %d.\n", long(frame), Run_PendingRoom());
    }
    Rollback_SetCurrentFrame(frame + 1);
    Rollback_SetConfirmedFrame(uint64_t(int64_t(Rollback_GetConfirmedFrame(s.session))));
    // Still pending here only if the session agreed. The new room gets its player objects before
    // the start event, so scripts handling that event find them.
    if (Run_PendingRoom() != kRoomNothingPending) {
        if (Run_HandleRoomChangeNow()) return false;
        Rollback_CheckPersistentReferences();
        Rollback_CreatePlayerObjects();
        Rollback_PostStartEvent(false, false);
    }
    // Last, so that the session moves on only after a completed frame, including any room change;
    // every early return above skips it.
    Rollback_NextFrame(s.session);
    return true;
}

void Rollback_FrameDriver(StepContext*)
{
    RollbackSessionState& s = Rollback_SessionState();
    // Tested before the session, so the teardown happens even when the session is already gone.
    // Clearing the frame callback hands the game step back to the engine.
    if (s.resetPending) {
        DebugConsole.Output("Resetting the game state\n");
        Rollback_ResetSessionState();
        Rollback_SetCurrentFrame(0);
        Run_SetFrameCallback(nullptr);
        Rollback_SetActive(0);
        RollbackInput_Reset();
        return;
    }
    if (!s.session) return;
    RandomState engine;
    SessionRandomIn(&engine);
    Run_BeginStep();
    // Polled before the wait is tested, so a time sync arriving now already holds back this frame,
    // and the session is still served while waiting.
    Rollback_Poll(s.session);
    bool waiting = false;
    if (s.waitUntil > 0) {
        if (Timing_Time() < s.waitUntil) waiting = true;
        else s.waitUntil = 0;
    }
    if (!waiting) {
        Run_PollInput();
        if (!s.gameRunning) {
            ManagedInstanceLockScope lock(kLockBeforeStart);
            Run_DoUpdate();
        } else {
            bool simulate = true;
            if (!s.startEventSent) {
                // Set before posting, so the first start is announced once. If its scripts ask for
                // another room, simulation is put off to a later frame.
                s.startEventSent = true;
                Rollback_PostStartEvent(true, s.lateJoin);
                simulate = Run_PendingRoom() == kRoomNothingPending;
            }
            if (simulate) {
                if (s.playersPending) {
                    s.playersPending = false;
                    Rollback_CheckPersistentReferences();
                    if (!s.lateJoin) Rollback_CreatePlayerObjects();
                }
                // With no local player there is no input to submit, and the frame runs on the
                // session's inputs alone. Otherwise a refused input means no simulation this time.
                if (s.localPlayerId == -1) {
                    Rollback_SyncFrame();
                } else {
                    int32_t size = 0;
                    const uint8_t* local = RollbackInput_PollLocal(&size);
                    if (Rollback_SubmitLocalInput(s.session, s.localPlayerId, local, size) == kRollbackOK)
                        Rollback_SyncFrame();
                }
            }
        }
        // Drawing uses the engine's generator, so random numbers taken there do not shift the
        // session's sequence, which has to stay the same however often a machine draws.
        SessionRandomOut(&engine);
        {
            ManagedInstanceLockScope lock(kLockDuringDraw);
            Run_Draw();
        }
        SessionRandomIn(&engine);
    }
    // Runs on waiting frames too, because it stands outside the block that waiting skips.
    Run_CollectGarbage();
    // The frame may have ended the game and its session meanwhile.
    SessionRandomOut(&engine);
}
