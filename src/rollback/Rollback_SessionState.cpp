// The rollback session state (see Rollback_SessionState.h).
#include "rollback/Rollback_SessionState.h"

#include <vector>

#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_State.h"
#include "script/Object_Family.h"
#include "script/Script_Struct.h"

namespace {

// The object the state roots, or null.
VXObjectBase* Rooted(const RValue& v) { return v.kind == VALUE_OBJECT ? v.obj : nullptr; }

}  // namespace

RollbackSessionState& Rollback_SessionState()
{
    static RollbackSessionState state;
    return state;
}

// The id is stored even when the parameter is unchanged. A parameter that is not an object, such
// as a number, counts as none and is stored as undefined.
void Rollback_SetEvent(int64_t id, const RValue& param)
{
    RollbackSessionState& s = Rollback_SessionState();
    s.eventId = id;
    VXObjectBase* old = Rooted(s.eventParam);
    VXObjectBase* next = param.kind == VALUE_OBJECT ? param.obj : nullptr;
    if (next == old) return;
    // The new object is rooted before the old one gives up its root; equal pointers have already
    // returned above, so one object is never added twice.
    if (next) GCContainer_Add(next);
    if (old) GCContainer_Remove(old);
    s.eventParam = RValue_Undefined();
    if (next) {
        s.eventParam.kind = VALUE_OBJECT;
        s.eventParam.obj = next;
    }
}

void Rollback_DeleteSession()
{
    RollbackSessionState& s = Rollback_SessionState();
    if (!s.session) return;
    RollbackSession* session = s.session;
    // Cleared before the session ends, so code that reads the state during Rollback_EndSession
    // finds no session, and a second call returns at once.
    s.session = nullptr;
    if (Rollback_CurrentSession() == session) Rollback_CurrentSession() = nullptr;
    Rollback_EndSession(session);
    delete session;
}

void Rollback_ResetSessionState()
{
    Rollback_DeleteSession();
    // The game is over: managed instances' variables are free again.
    RollbackMode_Set(false);
    RollbackSessionState& s = Rollback_SessionState();
    // Gives up the event parameter's root while its pointer is still known; the assignment at the
    // end would overwrite the pointer and leave the root behind.
    Rollback_SetEvent(0, RValue_Undefined());
    // Fields not copied below fall back to their defaults: resetPending to false, localPlayerId to
    // -1, both player maps to empty.
    RollbackSessionState fresh;
    // Kept across the reset.
    fresh.inputFrameDelay = s.inputFrameDelay;
    fresh.extraNetworkLatency = s.extraNetworkLatency;
    fresh.playerObject = s.playerObject;
    fresh.playerLayer = s.playerLayer;
    fresh.displayEvents = s.displayEvents;
    fresh.randomInput = s.randomInput;
    fresh.manualStart = s.manualStart;
    fresh.sessionRandom = s.sessionRandom;
    fresh.waitUntil = s.waitUntil;
    s = fresh;
}

void Rollback_EndGame()
{
    RollbackSessionState& s = Rollback_SessionState();
    s.resetPending = true;
    s.gameRunning = false;
}

void Rollback_SetPlayerStatus(int32_t player, const char* text)
{
    auto found = Rollback_SessionState().playerInfo.find(player);
    // A lookup with find, so an unknown player gets no empty record.
    if (found != Rollback_SessionState().playerInfo.end()) found->second.status = text;
}

void Rollback_ShowNotice(const char*, ...) {}

RValue Rollback_NewStruct()
{
    RValue v = RValue_Undefined();
    Struct_Create(&v);
    JS_MakePlainObject(&v);
    return v;
}

