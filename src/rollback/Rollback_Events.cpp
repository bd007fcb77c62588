// The engine's handling of session events: a line on the debug console, the
// session state brought up to date, and (but for running and time sync)
// the Other event 78 of every active instance with rollback_event_id and
// rollback_event_param describing the event. Texts from the session are
// data ("%s"), never formats.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/Console.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_PlayerObjects.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Run_Frame.h"
#include "script/IBuffer.h"
#include "script/VXObjectBase.h"

namespace {

void SetInt(VXObjectBase* object, const char* name, int32_t value)
{
    RValue v = RValue_Undefined();
    v.InitReal(value);
    object->AddValue(name, &v, 0);
}

// A text field of the record, cut at its end when it has no terminator.
std::string Text(const SessionEvent& event, int offset, int limit)
{
    const char* at = reinterpret_cast<const char*>(event.At(offset));
    // Bytes from the offset to the end of the record. The smaller of this and limit bounds the
    // scan, so a limit too large for the record cannot carry strnlen beyond the event.
    const int room = int(sizeof(SessionEvent)) - offset;
    return std::string(at, strnlen(at, size_t(limit < room ? limit : room)));
}

// A disconnected player's instance goes as instance_destroy would take it:
// with its events, and only marked while the rollback game may still need
// it.
void DestroyPlayerInstance(int32_t id)
{
    // Players are tracked by instance id, not by pointer, so the instance may already be gone by
    // now; then there is nothing to do.
    CInstance* instance = CInstance_Find(id);
    if (!instance || instance->Has(kInstanceSkipMask)) return;
    ManagedInstanceLock_CheckDestroy(instance);
    // True means the destruction has been taken care of by marking, and going on to
    // Instance_Destroy would remove an instance that a rollback may still bring back.
    if (Instance_DeferDestroy(instance, true)) return;
    Instance_Destroy(instance);
}

void OnRunning()
{
    RollbackSessionState& s = Rollback_SessionState();
    DebugConsole.Output("Game is running! You are player %u.\n", unsigned(s.localPlayerId));
    // An entry of -1 is a player without an instance yet. A late joiner does not enter itself
    // here.
    if (!s.lateJoin) s.playerInstances[s.localPlayerId] = -1;
    // A sync test enters every player from 0 to playerCount - 1, not just the local one.
    if (s.sessionType == kSessionSyncTest)
        for (int32_t p = 0; p < s.playerCount; ++p) s.playerInstances[p] = -1;
    // These two session types set the input's player count here; otherwise it is set by the
    // kEventServerAssignment case.
    if (s.sessionType == kSessionSinglePlayer || s.sessionType == kSessionSyncTest)
        RollbackInput_SetPlayerCount(s.playerCount);
    // From here on the frame driver simulates through Rollback_SyncFrame instead of running plain
    // updates with managed instances locked.
    s.gameRunning = true;
    // A fresh start puts the seed and the animation of managed instances at a common starting
    // point. A late joiner enters a game already under way, so it must not rewind them.
    if (!s.lateJoin) {
        Random_SetSeed(uint32_t(s.seed));
        // Every managed instance of the room, deactivated ones included.
        if (CRoom* room = Room_Current())
            for (CInstance* list : {room->activeHead, room->deactivatedHead})
                for (CInstance* i = list; i; i = i->next)
                    if (i->Has(INSTANCE_MANAGED) && !i->Has(INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING))
                        i->imageIndex = 0;
    }
}

}  // namespace

// The struct for scripts is made up front and filled by the cases. A case that ends in break
// reaches the common tail, which posts it; a case that returns true leaves the struct unused.
bool Rollback_HandleEvent(const SessionEvent& event)
{
    RollbackSessionState& s = Rollback_SessionState();
    RValue param = Rollback_NewStruct();
    VXObjectBase* st = param.obj;
    // Read before the code is known, so its meaning depends on the case: a player number in most
    // of them, but a number of frames in kEventTimeSync.
    const int32_t player = event.Field(0);
    switch (event.code) {
    case kEventConnected:
        DebugConsole.Output("Connected to player %d.\n", player);
        SetInt(st, "player_id", player);
        s.playerInstances[player] = -1;
        break;
    case kEventSynchronizing: {
        // The console line appears for count 1 only, so 100 / total is the share of one step: a
        // total of 5 prints 20%, and 3 prints 33% by integer division. Scripts receive every
        // count.
        const int32_t count = event.Field(1), total = event.Field(2);
        // A total of 0 has no progress to show.
        if (count == 1 && total != 0)
            DebugConsole.Output("Synchronizing with player %d, progress: %d%%\n", player, 100 / total);
        SetInt(st, "player_id", player);
        SetInt(st, "count", count);
        SetInt(st, "total", total);
        break;
    }
    case kEventSynchronized:
        DebugConsole.Output("Synchronized with player %d.\n", player);
        SetInt(st, "player_id", player);
        break;
    case kEventRunning:
        OnRunning();
        return true;
    case kEventDisconnected: {
        DebugConsole.Output("Disconnected from player %u.\n", unsigned(player));
        SetInt(st, "player_id", player);
        auto found = s.playerInstances.find(player);
        if (found != s.playerInstances.end()) {
            // An entry of -1 has no instance to destroy, but it is erased all the same, so
            // AllPlayersReady stops waiting for this player.
            if (found->second != -1) DestroyPlayerInstance(found->second);
            s.playerInstances.erase(found);
        }
        Rollback_SetPlayerStatus(player, "DISCONNECTED");
        break;
    }
    case kEventTimeSync: {
        // A frame rate of zero or less would break the division below, so 60 stands in for it.
        const double fps = FrameTimer::GetFPS() > 0 ? FrameTimer::GetFPS() : 60.0;
        // Field 0 is how many frames to hold back, turned into microseconds: 3 frames at 60 per
        // second give 3 * 1000000 / 60 = 50000. The frame driver keeps polling but neither
        // simulates nor draws until that time.
        s.waitUntil = int64_t(double(Timing_Time()) + double(player) * 1000000.0 / fps);
        return true;
    }
    case kEventInterrupted:
        DebugConsole.Output("Connection to player %u interrupted, timeout: %d\n", unsigned(player), event.Field(1));
        SetInt(st, "player_id", player);
        SetInt(st, "timeout", event.Field(1));
        // Only the status changes; the player's entry and instance stay, since the connection may
        // resume.
        Rollback_SetPlayerStatus(player, "INTERRUPTED");
        break;
    case kEventResumed:
        DebugConsole.Output("Connection to player %u resumed.\n", unsigned(player));
        SetInt(st, "player_id", player);
        Rollback_SetPlayerStatus(player, "RESUMED");
        break;
    case kEventGameFull:
        DebugConsole.Output("Game is full!\n");
        break;
    case kEventServerAssignment: {
        const int32_t count = event.Field(1), start = event.Field(2);
        DebugConsole.Output("Server says you are player %d of total %d players.\n", player, count);
        SetInt(st, "player_id", player);
        SetInt(st, "num_players", count);
        // OnRunning seeds again for a fresh start but skips late joiners, so for them this is the
        // seeding that counts.
        Random_SetSeed(uint32_t(s.seed));
        Rollback_SetCurrentFrame(0);
        // A start of zero or more marks a late join and replaces the frame 0 set just above; a
        // negative start leaves the game beginning at frame 0.
        if (start >= 0) {
            s.lateJoin = true;
            Rollback_SetCurrentFrame(start);
        }
        s.localPlayerId = player;
        s.playerCount = count;
        s.serverAssigned = true;
        // The delay, latency and preferences were kept in the session state and are handed to the
        // session now. Preferences go along only if they are both wanted and set.
        if (s.session) {
            Rollback_SetInputFrameDelay(s.session, s.inputFrameDelay);
            Rollback_SetExtraNetworkLatency(s.session, s.extraNetworkLatency);
            if (s.usePrefs && s.defaultPrefs.set)
                Rollback_SetLocalPlayerPrefs(s.session, s.defaultPrefs.data, int32_t(s.defaultPrefs.size));
        }
        RollbackInput_SetPlayerCount(count);
        break;
    }
    case kEventVersionUnsupported:
        DebugConsole.Output("Client version unsupported\n");
        break;
    case kEventUnsupportedProtocol: {
        // Offset 5 plus 811 ends at byte 816, the same end as 4 plus 812 in kEventGameEnded.
        const std::string text = Text(event, 5, 811);
        DebugConsole.Output("Unsupported protocol version. Error: %s\n", text.c_str());
        Rollback_ShowNotice("%s", text.c_str());
        Rollback_EndGame();
        break;
    }
    case kEventGameEnded: {
        const std::string text = Text(event, 4, 812);
        DebugConsole.Output("The game has ended. Error: %s\n", text.c_str());
        Rollback_ShowNotice("%s", text.c_str());
        RollbackMode_Set(false);
        Run_IncludeManagedInstances();
        // The case ends in break, so scripts still get their event after the game has been ended.
        Rollback_EndGame();
        break;
    }
    case kEventChat: {
        const int32_t to = event.Field(1);
        const std::string text = Text(event, 12, SessionEvent::kChatTextBytes);
        // The notice is the console line without its line end.
        char line[SessionEvent::kChatTextBytes + 96];
        // The 96 spare bytes of line hold the fixed wording, two numbers of up to 11 characters
        // and the terminator, 66 bytes at most, so a full-length text is not cut. A recipient of
        // -1 means everyone.
        if (to == -1)
            std::snprintf(line, sizeof line, "Received chat message from player %d to everyone: \"%s\".", player,
                          text.c_str());
        else
            std::snprintf(line, sizeof line, "Received chat message from player %d to %d: \"%s\".", player, to,
                          text.c_str());
        DebugConsole.Output("%s\n", line);
        // displayEvents governs the on-screen notice alone; the console line and the script event
        // come either way.
        if (s.displayEvents) Rollback_ShowNotice("%s", line);
        st->AddString("message", text.c_str(), 0);
        SetInt(st, "from", player);
        SetInt(st, "to", to);
        break;
    }
    case kEventPreferencesSet: {
        DebugConsole.Output("Preferences set for player %d.\n", player);
        PlayerPrefs prefs;
        const uint32_t size = uint32_t(event.Field(1));
        // Preferences that do not fit are dropped whole rather than cut. A negative size is caught
        // too, because as unsigned it becomes huge: -1 turns into 4294967295.
        prefs.size = size <= sizeof prefs.data ? size : 0;
        prefs.set = true;
        std::memcpy(prefs.data, event.At(12), prefs.size);
        // The bytes came through the session: read as foreign data.
        RValue value = RValue_Undefined();
        Rollback_PrefsToValue(prefs, &value);
        st->AddValue("preferences", &value, 0);
        // The local value gives up its references only after AddValue has put it into the struct.
        RValue_ReleaseRefs(&value);
        SetInt(st, "player_id", player);
        s.playerPrefs[player] = prefs;
        break;
    }
    case kEventLatencyTooHigh:
        DebugConsole.Output("Latency too high, not allowed to join game.\n");
        break;
    case kEventPlayerJoined:
        DebugConsole.Output("Player %d joined the game.\n", player);
        // Without a player layer no object is made, yet the event is still posted.
        if (CLayer* layer = Rollback_PlayerLayer()) Rollback_CreatePlayerObject(layer, player);
        break;
    // An unknown code changes no state but still reaches scripts, with an empty struct.
    default:
        break;
    }
    // The event variables must be in place before the event runs, because scripts read them from
    // inside it.
    Rollback_SetEvent(event.code, param);
    Perform_Event_All(EVENT_OTHER, 78);
    return true;
}
