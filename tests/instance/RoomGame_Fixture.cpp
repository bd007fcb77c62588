#include "RoomGame_Fixture.h"

#include <algorithm>
#include <array>
#include <utility>

#include "data/Code_Binding.h"
#include "draw/App_Surface.h"
#include "draw/Draw_Frame.h"
#include "draw/GR_Surface.h"
#include "draw/GUI_Transform.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "particle/TimeSource.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "rollback/Wallpaper_Config.h"
#include "run/Run_Globals.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/Script_Static.h"

namespace {

constexpr int kEntries = 48;
std::array<EventHandler*, kEntries> g_bound{};
VXObjectBase* g_other = nullptr;

template <int N>
RValue& Entry(VXObjectBase* self, VXObjectBase* other, RValue& result, int, RValue**)
{
    VXObjectBase* outer = g_other;
    g_other = other;
    if (g_bound[N] && *g_bound[N]) (*g_bound[N])(self);
    g_other = outer;
    return result;
}

template <int... N>
constexpr std::array<CompiledFunction, sizeof...(N)> MakeEntries(std::integer_sequence<int, N...>)
{
    return {Entry<N>...};
}
constexpr auto kEntryTable = MakeEntries(std::make_integer_sequence<int, kEntries>());

std::vector<SNameId> g_info;
std::vector<SCompiledScript> g_compiled;

}  // namespace

VXObjectBase* HandlerOther() { return g_other; }

EventHandler Note(std::vector<std::string>* log, std::string text)
{
    return [log, text](VXObjectBase*) { log->push_back(text); };
}

std::string EventName(const std::string& object, int type, int subtype)
{
    return "dvl_Object_" + object + "_" + std::to_string(type) + "_" + std::to_string(subtype);
}

void RoomGame_ResetDrawing()
{
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_Surface_FreeAll();
    AppSurface_Control() = AppSurfaceControl{};
    GR_Surface_App() = AppSurfaceState{};
    GUI_Settings() = GuiSettings{};
    Draw_SetWindowColourSource(nullptr);
    Draw_SetCursorSource(nullptr, nullptr);
}

bool RoomGameTest::Start(GameDataBuilder& game, std::map<std::string, EventHandler> handlers)
{
    // Errors of earlier tests leave nothing behind; errors print, never
    // wait for a dialog.
    Error_ResetRun();
    Error_State() = ErrorState{};
    Error_State().showDialogs = false;
    m_handlers = std::move(handlers);
    m_names.clear();
    for (auto& [name, handler] : m_handlers) m_names.push_back(name);
    std::sort(m_names.begin(), m_names.end());
    if (m_names.size() > size_t(kEntries)) return false;
    game.codeNames = m_names;
    g_info.clear();
    g_compiled.clear();
    g_info.reserve(m_names.size());
    g_bound.fill(nullptr);
    for (size_t i = 0; i < m_names.size(); ++i) {
        g_info.push_back(SNameId{m_names[i].c_str(), int32_t(100000 + i)});
        g_compiled.push_back(SCompiledScript{m_names[i].c_str(), kEntryTable[i], &g_info[i]});
        g_bound[i] = &m_handlers[m_names[i]];
    }
    SCodeLink link;
    link.codeEntryCount = uint32_t(g_compiled.size());
    link.compiledScripts = g_compiled.data();
    Code_SetNativeLink(link);
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    if (!Function_Find("event_user", &id)) Function_Event_Init();
    if (!LoadAndPrepare(game)) return false;
    Run_Flags().running = true;
    // As the frame loop does: it stops when the game ended at once.
    if (!Run_StartGame()) Run_Flags().running = false;
    return true;
}

bool RoomGameTest::Frame()
{
    if (!Run_Flags().running) return false;
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    if (!Run_HandleRoomChange()) return true;
    Run_Flags().running = false;
    return false;
}

std::string RoomGameTest::Joined() const
{
    std::string out;
    for (const std::string& s : log) out += (out.empty() ? "" : " ") + s;
    return out;
}

void RoomGameTest::TearDown()
{
    // The game's static structs belong to it (a library's state made on
    // first use among them, holding the game's vertex formats): the next
    // game makes its own, as the next process would. Forgotten before the
    // objects they are go.
    Script_ForgetStatics();
    // A game may have declared live-wallpaper settings; their structs go
    // with the object table.
    Wallpaper_Shutdown();
    // As the runner's shutdown does: the game's time sources go with it, or
    // the next game's ticks would call their callbacks.
    TimeSource_FreeAll();
    Run_FreeRooms();
    Instance_IdMapFreeAll();
    Run_PendingRoom() = kRoomNothingPending;
    Run_Flags().running = false;
    ObjectLists_Free();
    Object_FreeAll();
    Room_Shutdown();
    g_bound.fill(nullptr);
    // The exit code game_end stored (a game that gave one): the next game
    // starts from the process's.
    Game_EndExitCode() = 0;
    // A test may leave a location behind (an action number, a timeline);
    // the next test's reports start from none.
    Error_Location() = ErrorLocation{};
    GameFileTest::TearDown();
}
