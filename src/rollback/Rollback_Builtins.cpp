// The rollback builtins register here as they arrive: creating, starting
// and leaving a game and the session switches; the input, player and
// preference builtins follow with their parts. The wallpaper and
// unsupported-platform registrars live with their builtins
// (Wallpaper_Config.cpp, Platform_Unsupported.cpp).
#include "rollback/Rollback_Builtins.h"

#include <cmath>

#include "function/Function_Support.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "run/Run_Frame.h"
#include "function/Function_Math.h"

namespace {

const char* const kGameName = "dravon";

// The player's record: made when missing, then every field set.
void AddPlayerRecord(int32_t player, bool guest)
{
    PlayerInfo& info = Rollback_SessionState().playerInfo[player];
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.avatarSprite = -1;
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
}

FUNCTION_BUILTIN(F_RollbackUseManualStart)
{
    RollbackSessionState& s = Rollback_SessionState();
    if (s.gameCreated) {
        Error_Raise("rollback_use_manual_start must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    s.manualStart = true;
}

FUNCTION_BUILTIN(F_RollbackDefinePlayer)
{
    RollbackSessionState& s = Rollback_SessionState();
    const int32_t object = VXGI32(args, 0);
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
    RollbackSessionState& s = Rollback_SessionState();
    // A second game before the reset ends the first.
    if (s.session) Rollback_DeleteSession();
    Run_ExcludeManagedInstances();
    RollbackMode_Set(true);
    s.gameCreated = true;
    Math_SetSeedLock(true);
    if (CInstance* instance = Instance_Cast(self); instance && !instance->Has(INSTANCE_MANAGED))
        DebugConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const int32_t count = VXGI32(args, 0);
    if (count < 1 || count > 4) {
        // Reported, and nothing is created.
        Error_Raise("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", count);
        return;
    }
    s.playerCount = count;
    RollbackInput_EnsureDefault();
    const bool syncTest = argc < 2 || VXGB(args, 1);
    if (!syncTest && count > 1) {
        s.sessionType = kSessionNetworked;
        Error_Raise("Multiplayer rollback is only supported in the lumiorz target.");
        return;
    }
    auto* session = new RollbackSession;
    Rollback_InitSession(session);
    s.session = session;
    Rollback_CurrentSession() = session;
    if (syncTest) {
        DebugConsole.Output("Starting in local synctest mode, all events will fire twice.\n");
        Rollback_ShowNotice("Starting in local synctest mode, all events will fire twice.");
        s.sessionType = kSessionSyncTest;
        Rollback_StartReplayCheckSession(session, Rollback_GetSessionListener(), kGameName, count,
                                         RollbackInput_GetInputSize(), s.manualStart, s.usePrefs);
        Rollback_SetRandomInput(session, s.randomInput);
        Run_SetFrameCallback(&Rollback_FrameDriver);
        Rollback_SetActive(1);
        s.localPlayerId = 0;
        for (int32_t i = 0; i < count; ++i) {
            AddPlayerRecord(i, i != 0);
            RollbackPlayer player{i == 0 ? 0 : 1, i + 1};
            int32_t handle = -1;
            Rollback_RegisterPlayer(session, &player, &handle);
            if (s.usePrefs && s.defaultPrefs.set &&
                Rollback_SetPlayerPrefs(session, s.defaultPrefs.data, int32_t(s.defaultPrefs.size), i) != kRollbackOK)
                Error_Raise("rollback_create_game failed to set the default player preferences.");
        }
        return;
    }
    DebugConsole.Output("Starting in single player mode.\n");
    Rollback_ShowNotice("Starting in single player mode.");
    s.sessionType = kSessionSinglePlayer;
    Rollback_StartSinglePlayerSession(session, Rollback_GetSessionListener(), s.manualStart, s.usePrefs);
    Run_SetFrameCallback(&Rollback_FrameDriver);
    s.localPlayerId = 0;
    AddPlayerRecord(0, false);
    RollbackPlayer player{0, 1};
    int32_t handle = -1;
    Rollback_RegisterPlayer(session, &player, &handle);
    if (s.usePrefs && s.defaultPrefs.set &&
        Rollback_SetLocalPlayerPrefs(session, s.defaultPrefs.data, int32_t(s.defaultPrefs.size)) != kRollbackOK)
        Error_Raise("rollback_create_game failed to set the default player preferences.");
}

// A struct argument, or null.
VXObjectBase* StructArg(int argc, RValue* args, int n)
{
    return n < argc && args[n].Kind() == VALUE_OBJECT ? args[n].obj : nullptr;
}

FUNCTION_BUILTIN(F_RollbackDefineInput)
{
    if (Rollback_SessionState().gameCreated) {
        Error_Raise("rollback_define_input must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    if (VXObjectBase* definition = StructArg(argc, args, 0)) RollbackInput_Define(definition);
}

FUNCTION_BUILTIN(F_RollbackDefineMockInput)
{
    if (Rollback_SessionState().gameCreated) {
        Error_Raise("rollback_define_mock_input must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    VXObjectBase* definition = StructArg(argc, args, 1);
    if (!definition) return;
    const double player = args[0].Kind() == VALUE_REAL ? args[0].val : RValue_ToReal(&args[0]);
    RollbackInput_DefineMock(int32_t(std::trunc(player)), definition);
}

// The player of rollback_get_input: the argument, else self's "player_id".
int32_t PlayerIndexOf(VXObjectBase* self, int argc, RValue* args)
{
    if (argc >= 1) return VXGI32(args, 0);
    RValue* member = self ? self->FindMemberByName("player_id") : nullptr;
    if (!member) {
        Error_Raise("Could not find player_id on this instance, you need to pass it in to rollback_get_input().");
        return 0;
    }
    const double value = member->Kind() == VALUE_REAL ? member->val : RValue_ToReal(member);
    return int32_t(std::trunc(value));
}

FUNCTION_BUILTIN(F_RollbackGetInput)
{
    const RollbackSessionState& s = Rollback_SessionState();
    if (!s.gameRunning) {
        Error_Raise("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerIndexOf(self, argc, args);
    RValue input = RollbackInput_GetPlayerInput(player, s.sessionType == kSessionSyncTest);
    RValue_Assign(&result, &input);
    RValue_ReleaseRefs(&input);
}

FUNCTION_BUILTIN(F_RollbackStartGame)
{
    RollbackSessionState& s = Rollback_SessionState();
    if (s.session && !s.gameRunning) Rollback_StartGame(s.session);
}

FUNCTION_BUILTIN(F_RollbackLeaveGame)
{
    RollbackMode_Set(false);
    Run_IncludeManagedInstances();
    Rollback_EndGame();
}

FUNCTION_BUILTIN(F_RollbackUseRandomInput)
{
    RollbackSessionState& s = Rollback_SessionState();
    s.randomInput = VXGB(args, 0);
    if (s.session) Rollback_SetRandomInput(s.session, s.randomInput);
}

FUNCTION_BUILTIN(F_RollbackDisplayEvents) { Rollback_SessionState().displayEvents = argc < 1 || VXGB(args, 0); }

FUNCTION_BUILTIN(F_RollbackSyncOnFrame)
{
    result.InitBool(false);
    if (RollbackSession* session = Rollback_SessionState().session)
        result.InitBool(Rollback_SyncOnFrame(session, false) == kRollbackOK);
}

}  // namespace

void Function_Multiplayer_Init()
{
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0, 0);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1, 0);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1, 0);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1, 0);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1, 0);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1, 0);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1, 0);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1, 0);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1, 0);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 2, 0);
    Function_Add("rollback_get_input", F_RollbackGetInput, -1, 0);
}
