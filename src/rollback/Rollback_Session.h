// The rollback session: the record of the running rollback game and the
// thin C-style calls over it. Each call forwards one request to the
// session's backend and returns its result unchanged; without a backend it
// answers kRollbackNoSession (1), and the confirmed-frame query -1.
//
// At most one session exists (Rollback_CurrentSession). The start calls
// install a backend, destroying the one installed before; ending a session
// deletes its backend through the backend's virtual destructor.
// Main thread only.
#pragma once
#include <cstdint>

#include "rollback/Rollback_Backend.h"

class SessionListener;

struct RollbackSession {
    Backend* backend = nullptr;  // owned
    RollbackSessionStats stats;
};

// The current session, or null.
RollbackSession*& Rollback_CurrentSession();

// Zeroes the record (no backend, statistics 0) and returns it.
RollbackSession* Rollback_InitSession(RollbackSession* session);
// Deletes the backend; the record stays, zeroed.
void Rollback_EndSession(RollbackSession* session);

// Install a backend; always 0.
int32_t Rollback_StartSinglePlayerSession(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs);
int32_t Rollback_StartReplayCheckSession(RollbackSession* session, SessionListener* listener, const char* gameName,
                                         int32_t playerCount, int32_t inputSize, bool manualStart, bool usePrefs);

// Tick, then the report into the session's statistics.
int32_t Rollback_Poll(RollbackSession* session);
int32_t Rollback_RegisterPlayer(RollbackSession* session, const RollbackPlayer* player, int32_t* handle);
int32_t Rollback_SubmitLocalInput(RollbackSession* session, int32_t handle, const uint8_t* input, int32_t size);
int32_t Rollback_GetFrameInputs(RollbackSession* session, uint8_t* out, int32_t size, int32_t* disconnectFlags);
int32_t Rollback_NextFrame(RollbackSession* session);
// A frame number: -1 without a backend.
int32_t Rollback_GetConfirmedFrame(RollbackSession* session);
int32_t Rollback_StartGame(RollbackSession* session);
int32_t Rollback_SyncOnFrame(RollbackSession* session, bool flag);
int32_t Rollback_SetRandomInput(RollbackSession* session, bool on);
int32_t Rollback_SetInputFrameDelay(RollbackSession* session, int32_t frames);
int32_t Rollback_SetExtraNetworkLatency(RollbackSession* session, int32_t latency);
// Preferences of the given player (SetPlayerPrefsFor) and of the local
// player (SetPlayerPrefs).
int32_t Rollback_SetPlayerPrefs(RollbackSession* session, const uint8_t* data, int32_t size, int32_t player);
int32_t Rollback_SetLocalPlayerPrefs(RollbackSession* session, const uint8_t* data, int32_t size);
int32_t Rollback_SendChat(RollbackSession* session, const char* text, int32_t receiver);
