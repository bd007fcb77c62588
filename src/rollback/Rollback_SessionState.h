// The engine's one record of the rollback game. The rollback builtins fill
// its settings before the game is created and start the session; the
// session listener fills the player and game fields from the core's events;
// the frame driver reads it every frame, advances its frame counter and
// resets it when the game ends.
//
// The event parameter is held as a collector root from the time it is
// posted until it is replaced or the state is reset, so rollback_event_param
// never yields a freed struct. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "host/Random.h"
#include "script/RValue.h"

struct RollbackSession;

struct PlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    bool guest = false;
    std::string userId;
};

// A player's preferences as they travel: the byte size, whether set, and
// the value's encoding in a fixed 800-byte area (the first size bytes count).
struct PlayerPrefs {
    uint32_t size = 0;
    bool set = false;
    uint8_t data[800] = {};
};

enum RollbackSessionType : int32_t {
    kSessionSinglePlayer = 0,
    kSessionSyncTest = 1,
    kSessionNetworked = 2,
    kSessionNone = 3,
};

struct RollbackSessionState {
    bool playersPending = true;
    bool startEventSent = false;
    bool gameCreated = false;
    bool resetPending = false;
    bool serverAssigned = false;
    bool gameRunning = false;
    bool lateJoin = false;
    int32_t playerCount = 0;
    std::map<int32_t, int32_t> playerInstances;
    std::map<int32_t, PlayerInfo> playerInfo;
    int32_t localPlayerId = -1;
    int32_t inputFrameDelay = -1;       // kept by the reset
    int32_t extraNetworkLatency = 0;    // kept
    int32_t seed = 0;
    int32_t playerObject = -1;          // kept
    std::string playerLayer;            // kept
    int32_t sessionType = kSessionNone;
    bool displayEvents = true;          // kept
    bool randomInput = true;            // kept
    bool manualStart = false;           // kept
    bool usePrefs = false;
    PlayerPrefs defaultPrefs;
    std::map<int32_t, PlayerPrefs> playerPrefs;
    // The current frame is the engine's rollback frame (Rollback_GetCurrentFrame),
    // which the state load also sets.
    int64_t eventId = 0;
    RValue eventParam = RValue_Undefined();  // an object, or undefined; a collector root
    RandomState sessionRandom{};             // kept
    RollbackSession* session = nullptr;      // owned
    int64_t waitUntil = 0;                   // kept; microseconds, 0 none
};

RollbackSessionState& Rollback_SessionState();

// The values of the frame driver's reset: the session ends, the settings
// the table marks as kept stay.
void Rollback_ResetSessionState();
// Posts nothing: sets the event id and the parameter (object or undefined;
// the state takes its own reference and roots it).
void Rollback_SetEvent(int64_t id, const RValue& param);
// Sets reset pending and clears game running; the frame driver resets.
void Rollback_EndGame();
// The player's status when it has a record; otherwise nothing.
void Rollback_SetPlayerStatus(int32_t player, const char* text);
// A new plain struct (the class "Object"'s, so it prints its members):
// the structs of the session's events.
RValue Rollback_NewStruct();
// The on-screen notice of event texts: nothing on this platform.
void Rollback_ShowNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the session: deletes its backend and frees the record.
void Rollback_DeleteSession();

// The frame's input block of all players (player count x input size bytes)
// and the previous frame's, which the rollback state carries
// (Rollback_Input.cpp, with the definitions).
int32_t RollbackInput_GetInputSize();
void RollbackInput_SetPlayerCount(int32_t players);
uint8_t* RollbackInput_GetFrameBlock(int32_t* size);
// The frame block becomes the previous frame's block.
void RollbackInput_CommitFrame();
// The frame driver's reset: the per-player blocks and the mock definitions
// go; the definition, the local block and the frame blocks stay.
void RollbackInput_Reset();
