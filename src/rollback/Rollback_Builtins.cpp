// The twenty rollback builtins: configuring a game (player object, input,
// mock input, manual start, late join, preferences, frame delay and
// latency), creating, joining, starting and leaving it, reading a player's
// input, information and preferences, chat and the session switches. The
// wallpaper and unsupported-platform registrars live with their builtins
// (Wallpaper_Config.cpp, Platform_Unsupported.cpp).
#include "rollback/Rollback_Builtins.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw/GR_Draw.h"
#include "file/File_Builtins.h"
#include "file/IniFile.h"
#include "file/Options.h"
#include "function/Function_Support.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_PlayerObjects.h"
#include "rollback/Rollback_Serializer.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "run/Run_Frame.h"
#include "function/Function_Math.h"
#include "script/IBuffer.h"
#include "sprite/Sprite_Table.h"

namespace {

// Registers the rollback builtins and carries them out against one shared session state.
// Configuration calls store their settings there, and several of them are refused once gameCreated
// is set. Creating a game reads those settings, starts a sync-test or single-player session, adds
// a record for each player, registers them and hands over the default preferences. Later calls
// pass requests on to that session or read what it has gathered about the players. Two functions
// at the end look up launch parameters and build the API server's address.
const char* const kGameName = "dravon";

// A new sprite of one 64 x 64 frame holding a filled circle of radius 32
// at its centre in the draw colour: a player's avatar.
int32_t NewAvatarSprite()
{
    constexpr int32_t kSize = 64;
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return index;
    const uint32_t colour = GR_Draw_GetColour();
    // The lowest byte of the colour goes to the first pixel channel: 0x0000FF splits into 255, 0,
    // 0.
    const uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4, 0);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            // Distances run from the centre of the image to the centre of each pixel, from -31.5
            // at column 0 to 31.5 at column 63, which keeps the circle symmetric. The corner (0,
            // 0) gives 992.25 + 992.25 = 1984.5, above 1024, and stays transparent; (0, 31) gives
            // 992.25 + 0.25 = 992.5 and is filled.
            const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
            if (dx * dx + dy * dy > (kSize / 2.0) * (kSize / 2.0)) continue;
            uint8_t* p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
        }
    sprite->LoadFromPixels(rgba.data(), kSize, kSize, 1, 0, false, false, 0, 0, false);
    return index;
}

// The player's record: made when missing, then every field set, with a
// new avatar sprite.
void AddPlayerRecord(int32_t player, bool guest)
{
    PlayerInfo& info = Rollback_SessionState().playerInfo[player];
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
    info.avatarSprite = NewAvatarSprite();
}

// What creating and joining a game do first: managed instances leave the
// event lists and their variables are the session's, the game counts as
// created and the random seed is the session's.
void EnterRollbackMode()
{
    RollbackSessionState& s = Rollback_SessionState();
    Run_ExcludeManagedInstances();
    RollbackMode_Set(true);
    // RefusedAfterCreation tests this flag, so the builtins that use it have to run before a game
    // is created or joined.
    s.gameCreated = true;
    Math_SetSeedLock(true);
}

// A value encoded into a preference record; false, with the record
// untouched, when its encoding does not fit the record's 800 bytes.
bool EncodePrefs(const RValue& value, PlayerPrefs* out)
{
    // The value is serialised into a scratch buffer first, because its size is known only
    // afterwards and the record must stay as it was when the size does not fit.
    RollbackSerializer writer;
    IBuffer buffer;
    writer.WriteValue(&buffer, nullptr, &value);
    const int64_t size = buffer.Position();
    if (size < 0 || size > int64_t(sizeof out->data)) return false;
    out->set = true;
    out->size = uint32_t(size);
    // Zeroing the whole area keeps the tail of a longer earlier value from staying behind a
    // shorter new one.
    std::memset(out->data, 0, sizeof out->data);
    if (size > 0) std::memcpy(out->data, buffer.Data(), size_t(size));
    return true;
}

// A required argument the call left out: reported as its getter reports a
// value of the wrong kind, and true; the builtin then does nothing else.
// (The argument block holds only the arguments passed.)
bool Missing(int argc, int n, const char* expecting)
{
    // n counts from 0 and the message from 1: with argc 1 and n 1 the call is reported for
    // argument 2. Callers must return on true, since args[n] does not exist then.
    if (argc > n) return false;
    Error_Raise("%s argument %d incorrect type (undefined) expecting %s", Builtin_CurrentName(), n + 1, expecting);
    return true;
}
// Shared by the builtins that read their first argument with VXGI32, so that a missing argument is
// worded like one of the wrong kind.
constexpr const char* kNumber = "a Number (VXGI32)";

// A refusal once a game is created or joined: reported, true.
bool RefusedAfterCreation(const char* builtin)
{
    if (!Rollback_SessionState().gameCreated) return false;
    Error_Raise("%s must be called before rollback_create_game and rollback_join_game.", builtin);
    return true;
}

// Only stores the flag. rollback_create_game hands it to the session it starts, whose backend then
// holds back the running event until a start is requested.
FUNCTION_BUILTIN(F_RollbackUseManualStart)
{
    if (RefusedAfterCreation("rollback_use_manual_start")) return;
    Rollback_SessionState().manualStart = true;
}

// No setting is stored: the call has no effect but the error raised when a game was already
// created or joined.
FUNCTION_BUILTIN(F_RollbackUseLateJoin) { RefusedAfterCreation("rollback_use_late_join"); }

FUNCTION_BUILTIN(F_RollbackChat)
{
    const RollbackSessionState& s = Rollback_SessionState();
    if (s.sessionType == kSessionNetworked && !s.serverAssigned) {
        Error_Raise("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                    "rollback_game_info event.");
        return;
    }
    if (Missing(argc, 0, "a String (VXGS)")) return;
    // Read as the builtin reads them; no session here sends chat.
    (void)VXGS(args, 0);
    if (argc > 1) (void)VXGI32(args, 1);
}

FUNCTION_BUILTIN(F_RollbackUsePlayerPrefs)
{
    if (RefusedAfterCreation("rollback_use_player_prefs")) return;
    RollbackSessionState& s = Rollback_SessionState();
    // Set before the value is encoded, so the call also works without an argument. A value that
    // does not fit leaves preferences switched on and the earlier defaults in place.
    s.usePrefs = true;
    if (argc >= 1 && !EncodePrefs(args[0], &s.defaultPrefs))
        Error_Raise("rollback_use_player_prefs failed to set the preferences.");
}

FUNCTION_BUILTIN(F_RollbackSetPlayerPrefs)
{
    RollbackSessionState& s = Rollback_SessionState();
    if (Missing(argc, 0, "a value")) return;
    if (!s.usePrefs) Error_Raise("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (s.gameRunning) {
        Error_Raise("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    // Encoding goes into a local record, so a value that does not fit changes neither the defaults
    // nor the session.
    PlayerPrefs prefs;
    if (!EncodePrefs(args[0], &prefs)) {
        Error_Raise("rollback_set_player_prefs failed to set the preferences.");
        return;
    }
    // With no session ready to take them, the preferences become the defaults, which
    // rollback_create_game sends to the session after registering a player.
    if (!s.session || (s.sessionType == kSessionNetworked && !s.serverAssigned)) {
        s.defaultPrefs = prefs;
        return;
    }
    if (Rollback_SetLocalPlayerPrefs(s.session, prefs.data, int32_t(prefs.size)) != kRollbackOK)
        Error_Raise("rollback_set_player_prefs failed to set the preferences.");
}

FUNCTION_BUILTIN(F_RollbackGetPlayerPrefs)
{
    const RollbackSessionState& s = Rollback_SessionState();
    if (!s.usePrefs) Error_Raise("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    const int32_t player = argc >= 1 ? VXGI32(args, 0) : s.localPlayerId;
    // A networked game that has no server assignment yet keeps the local player's preferences only
    // as the defaults, so they are answered from there and not from playerPrefs.
    if (s.sessionType == kSessionNetworked && !s.serverAssigned && player == s.localPlayerId && s.defaultPrefs.set) {
        Rollback_PrefsToValue(s.defaultPrefs, &result);
        return;
    }
    const auto found = s.playerPrefs.find(player);
    // For a player with no stored preferences the result is left as the caller prepared it.
    if (found != s.playerPrefs.end() && found->second.set) Rollback_PrefsToValue(found->second, &result);
}

FUNCTION_BUILTIN(F_RollbackDefinePlayer)
{
    if (Missing(argc, 0, kNumber)) return;
    RollbackSessionState& s = Rollback_SessionState();
    const int32_t object = VXGI32(args, 0);
    // Naming the same object again after creation is accepted, and such a call can still change
    // the layer.
    if (s.gameCreated && object != s.playerObject) {
        Error_Raise("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // A layer argument of another kind than a string is ignored.
    if (argc > 1 && args[1].Kind() == VALUE_STRING) s.playerLayer = VXGS(args, 1);
    s.playerObject = object;
}

FUNCTION_BUILTIN(F_RollbackCreateGame)
{
    if (Missing(argc, 0, kNumber)) return;
    RollbackSessionState& s = Rollback_SessionState();
    // A second game before the reset ends the first.
    if (s.session) Rollback_DeleteSession();
    EnterRollbackMode();
    // This is only a warning and creation goes on. A self that does not cast to an instance gives
    // no warning.
    if (CInstance* instance = Instance_Cast(self); instance && !instance->Has(INSTANCE_MANAGED))
        DebugConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const int32_t count = VXGI32(args, 0);
    if (count < 1 || count > 4) {
        // Reported, and nothing is created.
        Error_Raise("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", count);
        return;
    }
    s.playerCount = count;
    // Has to come before RollbackInput_GetInputSize is read for the sync-test session below, so
    // that a game which defined no input still has a definition to measure.
    RollbackInput_EnsureDefault();
    // Leaving out the second argument means sync test: rollback_create_game(2) runs the sync test
    // with two players, (1, false) is single player, and (2, false) asks for a networked game,
    // which is reported and gets no session.
    const bool syncTest = argc < 2 || VXGB(args, 1);
    if (!syncTest && count > 1) {
        // The type is kept although no session is made, so later calls that test for a networked
        // game without a server assignment, such as rollback_chat, take that branch.
        s.sessionType = kSessionNetworked;
        Error_Raise("Multiplayer rollback is only supported in the lumiorz target.");
        return;
    }
    auto* session = new RollbackSession;
    Rollback_InitSession(session);
    // The state and Rollback_CurrentSession both hold this one pointer, so whatever replaces or
    // ends the session has to keep the two in step.
    s.session = session;
    Rollback_CurrentSession() = session;
    if (syncTest) {
        DebugConsole.Output("Starting in local synctest mode, all events will fire twice.\n");
        Rollback_ShowNotice("Starting in local synctest mode, all events will fire twice.");
        s.sessionType = kSessionSyncTest;
        // The local backends copy the manual start and preference flags when they are constructed,
        // so the state must hold their final values by now.
        Rollback_StartReplayCheckSession(session, Rollback_GetSessionListener(), kGameName, count,
                                         RollbackInput_GetInputSize(), s.manualStart, s.usePrefs);
        // A choice made with rollback_use_random_input before any session existed reaches the
        // session here.
        Rollback_SetRandomInput(session, s.randomInput);
        Run_SetFrameCallback(&Rollback_FrameDriver);
        Rollback_SetActive(1);
        s.localPlayerId = 0;
        // Records are indexed from 0 while player numbers count from 1. With a count of 2, player
        // 0 is registered as {0, 1}, local and no guest, and player 1 as {1, 2}, remote and a
        // guest.
        for (int32_t i = 0; i < count; ++i) {
            AddPlayerRecord(i, i != 0);
            RollbackPlayer player{i == 0 ? 0 : 1, i + 1};
            int32_t handle = -1;
            Rollback_RegisterPlayer(session, &player, &handle);
            // Defaults stored without rollback_use_player_prefs still go to
            // the session, which refuses them (and that is reported).
            if (s.defaultPrefs.set &&
                Rollback_SetPlayerPrefs(session, s.defaultPrefs.data, int32_t(s.defaultPrefs.size), i) != kRollbackOK)
                Error_Raise("rollback_create_game failed to set the default player preferences.");
        }
        return;
    }
    DebugConsole.Output("Starting in single player mode.\n");
    Rollback_ShowNotice("Starting in single player mode.");
    s.sessionType = kSessionSinglePlayer;
    // Reached only with a count of 1 and the sync test switched off, since larger counts returned
    // above.
    Rollback_StartSinglePlayerSession(session, Rollback_GetSessionListener(), s.manualStart, s.usePrefs);
    Run_SetFrameCallback(&Rollback_FrameDriver);
    s.localPlayerId = 0;
    AddPlayerRecord(0, false);
    // The number has to be 1: the single-player backend answers kRollbackPlayerOutOfRange to any
    // other.
    RollbackPlayer player{0, 1};
    int32_t handle = -1;
    Rollback_RegisterPlayer(session, &player, &handle);
    // Sending the defaults now also meets the backend's condition for starting, as StartGame
    // refuses while preferences are in use and none have been sent.
    if (s.defaultPrefs.set &&
        Rollback_SetLocalPlayerPrefs(session, s.defaultPrefs.data, int32_t(s.defaultPrefs.size)) != kRollbackOK)
        Error_Raise("rollback_create_game failed to set the default player preferences.");
}

// A struct argument, or null.
VXObjectBase* StructArg(int argc, RValue* args, int n)
{
    // The count is checked first because args holds only the arguments passed. The pointer is
    // borrowed from the argument, and no reference is added for the caller.
    return n < argc && args[n].Kind() == VALUE_OBJECT ? args[n].obj : nullptr;
}

FUNCTION_BUILTIN(F_RollbackDefineInput)
{
    if (RefusedAfterCreation("rollback_define_input")) return;
    // An argument that is missing or not a struct is ignored without a report.
    if (VXObjectBase* definition = StructArg(argc, args, 0)) RollbackInput_Define(definition);
}

FUNCTION_BUILTIN(F_RollbackDefineMockInput)
{
    if (RefusedAfterCreation("rollback_define_mock_input")) return;
    // The struct is the second argument, so finding it also proves that args[0] exists for the
    // read below.
    VXObjectBase* definition = StructArg(argc, args, 1);
    if (!definition) return;
    const double player = args[0].Kind() == VALUE_REAL ? args[0].val : RValue_ToReal(&args[0]);
    // The fraction is dropped toward zero, so 1.9 names player 1.
    RollbackInput_DefineMock(int32_t(std::trunc(player)), definition);
}

FUNCTION_BUILTIN(F_RollbackDefineInputFrameDelay)
{
    if (Missing(argc, 0, kNumber)) return;
    RollbackSessionState& s = Rollback_SessionState();
    // Stored with or without a session, and passed on at once when one exists. The single-player
    // backend answers kRollbackUnsupported, and that answer is not reported.
    s.inputFrameDelay = VXGI32(args, 0);
    if (s.session) Rollback_SetInputFrameDelay(s.session, s.inputFrameDelay);
}

FUNCTION_BUILTIN(F_RollbackDefineExtraNetworkLatency)
{
    if (Missing(argc, 0, kNumber)) return;
    RollbackSessionState& s = Rollback_SessionState();
    // Handled like the frame delay: kept in the state, forwarded to an existing session, and the
    // session's answer is not looked at.
    s.extraNetworkLatency = VXGI32(args, 0);
    if (s.session) Rollback_SetExtraNetworkLatency(s.session, s.extraNetworkLatency);
}

FUNCTION_BUILTIN(F_RollbackJoinGame)
{
    // The answer stays false because no session is made. The mode, the seed lock and gameCreated
    // are still set by the next call, so configuration builtins that check for a created game are
    // refused from then on.
    result.InitBool(false);
    EnterRollbackMode();
    DebugConsole.Output("Warning: You can only join multiplayer games in the lumiorz target.\n");
}

// The player a reading builtin names: the argument, else self's
// "player_id" (0, reported, when no such variable exists).
int32_t PlayerIndexOf(VXObjectBase* self, int argc, RValue* args, const char* builtin)
{
    // An explicit argument wins, so self and its player_id are not looked at and may be missing.
    if (argc >= 1) return VXGI32(args, 0);
    RValue* member = self ? self->FindMemberByName("player_id") : nullptr;
    if (!member) {
        Error_Raise("Could not find player_id on this instance, you need to pass it in to %s().", builtin);
        return 0;
    }
    const double value = member->Kind() == VALUE_REAL ? member->val : RValue_ToReal(member);
    return int32_t(std::trunc(value));
}

// A refused read answers a null struct reference: an object value that
// refers to no object.
void SetNullStruct(RValue& result)
{
    // What the result held is released first, because the fields are overwritten directly below
    // and a reference still in them would be lost.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    result.obj = nullptr;
    result.kind = VALUE_OBJECT;
}

FUNCTION_BUILTIN(F_RollbackGetInput)
{
    // Done before the check, so the early return below already answers the null struct.
    SetNullStruct(result);
    const RollbackSessionState& s = Rollback_SessionState();
    if (!s.gameRunning) {
        Error_Raise("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerIndexOf(self, argc, args, "rollback_get_input");
    RValue input = RollbackInput_GetPlayerInput(player, s.sessionType == kSessionSyncTest);
    // The temporary is released only after the result was assigned from it; releasing first could
    // give up the struct before the result refers to it.
    RValue_Assign(&result, &input);
    RValue_ReleaseRefs(&input);
}

FUNCTION_BUILTIN(F_RollbackGetInfo)
{
    SetNullStruct(result);
    if (!Rollback_SessionState().gameRunning) {
        Error_Raise("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    // The player is worked out only once the game runs, so a call made too early raises the one
    // error above and not a second one about player_id.
    const int32_t player = PlayerIndexOf(self, argc, args, "rollback_get_info");
    RValue info = Rollback_GetPlayerInfo(player);
    RValue_Assign(&result, &info);
    RValue_ReleaseRefs(&info);
}

FUNCTION_BUILTIN(F_RollbackStartGame)
{
    RollbackSessionState& s = Rollback_SessionState();
    // Does nothing without a session or once the game runs. The local backends merely note the
    // request here; the running event follows from a later Tick.
    if (s.session && !s.gameRunning) Rollback_StartGame(s.session);
}

FUNCTION_BUILTIN(F_RollbackLeaveGame)
{
    // Undoes the first two steps of EnterRollbackMode in reverse order, and only then ends the
    // game.
    RollbackMode_Set(false);
    Run_IncludeManagedInstances();
    Rollback_EndGame();
}

FUNCTION_BUILTIN(F_RollbackUseRandomInput)
{
    if (Missing(argc, 0, "a Boolean (VXGB)")) return;
    RollbackSessionState& s = Rollback_SessionState();
    // Kept in the state as well as passed on, because rollback_create_game reads it when it starts
    // a sync-test session.
    s.randomInput = VXGB(args, 0);
    if (s.session) Rollback_SetRandomInput(s.session, s.randomInput);
}

// Called without an argument it switches the display on.
FUNCTION_BUILTIN(F_RollbackDisplayEvents) { Rollback_SessionState().displayEvents = argc < 1 || VXGB(args, 0); }

FUNCTION_BUILTIN(F_RollbackSyncOnFrame)
{
    result.InitBool(false);
    // Without a session the answer stays false. The single-player backend accepts every frame
    // number and does nothing, so there the answer is true.
    if (RollbackSession* session = Rollback_SessionState().session)
        result.InitBool(Rollback_SyncOnFrame(session, false) == kRollbackOK);
}

}  // namespace

void Function_Multiplayer_Init()
{
    // The order of these calls fixes the builtin table indices, so entries must not be moved or
    // inserted in between. The number given is no guarantee of what a builtin receives:
    // rollback_create_game is entered with 1 yet reads an optional second argument, which is why
    // the functions test argc themselves.
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0, 0);
    Function_Add("rollback_use_late_join", F_RollbackUseLateJoin, 0, 0);
    Function_Add("rollback_chat", F_RollbackChat, 2, 0);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1, 0);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1, 0);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1, 0);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1, 0);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1, 0);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1, 0);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1, 0);
    Function_Add("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1, 0);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1, 0);
    Function_Add("rollback_join_game", F_RollbackJoinGame, 1, 0);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1, 0);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1, 0);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1, 0);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1, 0);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1, 0);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1, 0);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1, 0);
}

std::string Rollback_GetLaunchParameter(const char* key)
{
    const size_t length = std::strlen(key);
    std::string parameter;
    // The key is compared with the start of each parameter from index 1 on, and the first match
    // that contains '=' wins. A match without '=' does not end the search.
    for (int i = 1; i < Parameters_Count(); ++i) {
        if (!Parameters_Get(i, &parameter) || parameter.empty() || parameter.size() < length) continue;
        if (parameter.compare(0, length, key) != 0) continue;
        const size_t equals = parameter.find('=');
        // Cuts at the first '=', so "api_env=a=b" gives "a=b". "api_env=" gives an empty string,
        // which callers cannot tell from a parameter that is absent.
        if (equals != std::string::npos) return parameter.substr(equals + 1);
    }
    return std::string();
}

std::string Rollback_ApiServer()
{
    // The launch parameter goes before the RollbackApiHost option, and localhost is the last
    // resort. An empty value at either step counts as not given.
    std::string host = Rollback_GetLaunchParameter("api_env");
    if (host.empty()) {
        const IniKey* key = Options_Ini() ? Options_Ini()->Find("DEFAULT", "RollbackApiHost") : nullptr;
        host = key && !key->value.empty() ? key->value : "localhost";
    }
    // The scheme is added here, so the parameter and the option must hold a bare host without one.
    return "https://" + host;
}
