// The rollback session calls (see Rollback_Session.h).
#include "rollback/Rollback_Session.h"

#include "rollback/Rollback_SyncTest.h"

namespace {

// Gives the session its new backend and destroys the previous one. Both start calls go through
// here; on a first start the old pointer is null and the delete does nothing. The statistics are
// left alone until the next Rollback_Poll.
void Install(RollbackSession* session, Backend* backend)
{
    // The new backend is in place before the old one goes.
    Backend* old = session->backend;
    // Code run by the old backend's destructor that looks at the session already finds the new
    // one.
    session->backend = backend;
    delete old;
}

}  // namespace

// Returns a reference so that callers can set or clear the pointer; the session it points to is
// neither created nor freed here.
RollbackSession*& Rollback_CurrentSession()
{
    static RollbackSession* current = nullptr;
    return current;
}

// Overwrites the backend pointer without deleting it, so a session with a live backend must go
// through Rollback_EndSession instead.
RollbackSession* Rollback_InitSession(RollbackSession* session)
{
    *session = RollbackSession{};
    return session;
}

void Rollback_EndSession(RollbackSession* session)
{
    Backend* backend = session->backend;
    // Cleared before the delete, so a session call made during destruction answers
    // kRollbackNoSession rather than reaching a half-destroyed backend.
    session->backend = nullptr;
    delete backend;
    Rollback_InitSession(session);
}

int32_t Rollback_StartSinglePlayerSession(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs)
{
    Install(session, new SinglePlayerBackend(listener, manualStart, usePrefs));
    return kRollbackOK;
}

int32_t Rollback_StartReplayCheckSession(RollbackSession* session, SessionListener* listener, const char* gameName,
                                         int32_t playerCount, int32_t inputSize, bool manualStart, bool usePrefs)
{
    Install(session, new ReplayCheckBackend(listener, gameName, playerCount, inputSize, manualStart, usePrefs));
    return kRollbackOK;
}

int32_t Rollback_Poll(RollbackSession* session)
{
    if (!session->backend) return kRollbackNoSession;
    const int32_t result = session->backend->Tick();
    // Filled after the tick, and whatever the tick returned, so the statistics include this tick;
    // the tick's own result is what the caller gets.
    session->backend->FillReport(&session->stats);
    return result;
}

// Expands to two statements and returns on both paths, so it must be a function's whole body, with
// a parameter named session.
#define ROLLBACK_FORWARD(call) \
    if (!session->backend) return kRollbackNoSession; \
    return session->backend->call

int32_t Rollback_RegisterPlayer(RollbackSession* session, const RollbackPlayer* player, int32_t* handle)
{
    // The player is dereferenced only once a backend is known to exist.
    ROLLBACK_FORWARD(RegisterPlayer(*player, handle));
}

int32_t Rollback_SubmitLocalInput(RollbackSession* session, int32_t handle, const uint8_t* input, int32_t size)
{
    ROLLBACK_FORWARD(MergeLocalInput(handle, input, size));
}

int32_t Rollback_GetFrameInputs(RollbackSession* session, uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    ROLLBACK_FORWARD(ReadFrameInputs(out, size, disconnectFlags));
}

int32_t Rollback_NextFrame(RollbackSession* session) { ROLLBACK_FORWARD(EndFrame()); }

int32_t Rollback_GetConfirmedFrame(RollbackSession* session)
{
    // Not forwarded by the macro: its answer of 1 would read as frame 1.
    if (!session->backend) return -1;
    return session->backend->GetConfirmedFrame();
}

int32_t Rollback_StartGame(RollbackSession* session) { ROLLBACK_FORWARD(StartGame()); }

int32_t Rollback_SyncOnFrame(RollbackSession* session, bool flag) { ROLLBACK_FORWARD(SyncOnFrame(flag ? 1 : 0)); }

int32_t Rollback_SetRandomInput(RollbackSession* session, bool on) { ROLLBACK_FORWARD(SetRandomInput(on)); }

int32_t Rollback_SetInputFrameDelay(RollbackSession* session, int32_t frames)
{
    ROLLBACK_FORWARD(SetInputFrameDelay(frames));
}

int32_t Rollback_SetExtraNetworkLatency(RollbackSession* session, int32_t latency)
{
    ROLLBACK_FORWARD(SetExtraNetworkLatency(latency));
}

int32_t Rollback_SetPlayerPrefs(RollbackSession* session, const uint8_t* data, int32_t size, int32_t player)
{
    ROLLBACK_FORWARD(SetPlayerPrefsFor(data, size, player));
}

int32_t Rollback_SetLocalPlayerPrefs(RollbackSession* session, const uint8_t* data, int32_t size)
{
    ROLLBACK_FORWARD(SetPlayerPrefs(data, size));
}

int32_t Rollback_SendChat(RollbackSession* session, const char* text, int32_t receiver)
{
    ROLLBACK_FORWARD(SendChat(text, receiver));
}
