/*
 * Sets up what a game-file test needs: a sample game for the data writer, functions that record
 * their calls in place of compiled code, and helpers that write bytes to disk, load them and
 * prepare the game. A test names its code entries first and loads afterwards, so the link record
 * is in place by then. Calls and console text gather in two function-local statics that outlive
 * each fixture, so SetUp empties them. TearDown frees scripts and fonts before the game file.
 */
#include "GameFile_Fixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <tuple>
#include <utility>

#include "data/Asset_Lookup.h"
#include "data/Script_Table.h"
#include "draw/Font_Table.h"
#include "host/Console.h"
#include "host/Error.h"
#include "room/Run_Room.h"
#include "run/Asset_Builtins.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"

int g_builtinRegistrations = 0;

namespace {

void TestBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.InitReal(1); }

// The entry number is a template argument because a plain function pointer carries no state: each
// instance is a function of its own that knows its index and returns it.
template <int N>
RValue& Recorded(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CompiledCall call{N, self, argc, {}, Script_CurrentArguments().count};
    for (int k = 0; k < argc; ++k) call.args.push_back(args[k]->AsReal());
    CompiledCalls().push_back(std::move(call));
    result.InitReal(N);
    return result;
}

template <int... N>
constexpr std::array<CompiledFunction, sizeof...(N)> MakeRecorders(std::integer_sequence<int, N...>)
{
    return {Recorded<N>...};
}
constexpr auto kRecorders = MakeRecorders(std::make_integer_sequence<int, 16>());

}  // namespace

void RegisterTestBuiltins()
{
    // Counted before the early return, so a repeated header pass shows up although it registers
    // nothing.
    ++g_builtinRegistrations;
    int id;
    if (Builtin_Find("test_builtin", &id)) return;
    Function_Add("test_builtin", TestBuiltin, 0, 0);
    Function_Resource_Register();
}

const std::vector<std::string> kSampleCode = {
    "dvl_Script_scr_add",              // 0
    "dvl_GlobalScript_scr_add",        // 1
    "dvl_Script_scr_hello",            // 2
    "dvl_GlobalScript_scr_hello",      // 3
    "dvl_Object_obj_player_Create_0",  // 4
    "dvl_Object_obj_player_Step_0",    // 5
    "dvl_Object_obj_enemy_Create_0",   // 6
    "dvl_Script_anon_scr_hello_1",     // 7
    "dvl_Script_game_end",             // 8
};

GameDataBuilder SampleGame()
{
    GameDataBuilder game;
    game.codeNames = kSampleCode;
    game.scripts = {{"scr_add", "dvl_Script_scr_add"},
                    {"scr_hello", "dvl_Script_scr_hello"},
                    {"dvl_Script_anon_scr_hello_1", "dvl_Script_anon_scr_hello_1"}};
    game.globalScripts = {"dvl_GlobalScript_scr_add", "dvl_GlobalScript_scr_hello"};
    game.gameEndScripts = {"dvl_Script_game_end"};
    GameDataObject& actor = game.objects.emplace_back();
    actor.name = "obj_actor";
    game.objects.push_back({.name = "obj_player",
                            .depth = -10,
                            .parent = "obj_actor",
                            .events = {{0, 0, "dvl_Object_obj_player_Create_0"},
                                       {3, 0, "dvl_Object_obj_player_Step_0"}}});
    game.objects.push_back({.name = "obj_enemy",
                            .solid = true,
                            .parent = "obj_actor",
                            .events = {{0, 0, "dvl_Object_obj_enemy_Create_0"}}});
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_start";
    for (auto [x, y, object] : {std::tuple{10, 20, "obj_player"}, std::tuple{30, 40, "obj_enemy"}}) {
        GameDataInstance& instance = room.instances.emplace_back();
        instance.x = x;
        instance.y = y;
        instance.object = object;
    }
    // One reference to a builtin and one to a script, so both kinds of callee are present.
    game.functions = {"test_builtin", "scr_add"};
    game.globalVariables = {"score"};
    game.variables = {"hp", "speed_max"};
    return game;
}

std::vector<CompiledCall>& CompiledCalls()
{
    static std::vector<CompiledCall> calls;
    return calls;
}

std::string& GameFileTest::Log()
{
    static std::string log;
    return log;
}

void GameFileTest::SetUp()
{
    Log().clear();
    CompiledCalls().clear();
    g_builtinRegistrations = 0;
    // The runner's hooks between the layers, with the test's builtins in
    // place of the runner's groups.
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(RegisterTestBuiltins);
    ParseCommandLine(nullptr);
    Run_PendingRoom() = kRoomNothingPending;
    // A file naming code the runner does not know ends its run with an
    // error; each test starts a run of its own.
    Error_ResetRun();
    // An empty record, so no test starts with the table of the one before; SetCompiledCode
    // installs the new one.
    Code_SetNativeLink(SCodeLink{});
    // The lambda captures nothing and so can serve as a plain function pointer; it reaches the
    // text through the static Log().
    Console_Settings().overlayLogHook = [](const char* text) { Log() += text; };
}

void GameFileTest::TearDown()
{
    Script_Free();
    // Fonts read from the file keep its glyph records.
    Font_Shutdown();
    GameFile_Free();
    // The table lives in members of this fixture, which are destroyed after TearDown; the link
    // must not go on pointing at them.
    Code_SetNativeLink(SCodeLink{});
    Asset_ClearTableLookups();
    GameFile_Settings() = GameFileSettings{};
    Console_Settings().overlayLogHook = nullptr;
    // A path the test chose itself is left on disk.
    if (m_gamePath.empty()) std::remove(TempPath(".win").c_str());
}

void GameFileTest::SetCompiledCode(const std::vector<std::string>& names)
{
    ASSERT_LE(names.size(), kRecorders.size());
    m_codeNames = names;
    m_info.clear();
    m_compiled.clear();
    // Each compiled entry keeps the address of its m_info element. Without the reserve, push_back
    // could move the elements and leave earlier entries dangling.
    m_info.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        m_info.push_back(SNameId{m_codeNames[i].c_str(), int32_t(100000 + i)});
        m_compiled.push_back(SCompiledScript{m_codeNames[i].c_str(), kRecorders[i], &m_info[i]});
    }
    SCodeLink link;
    link.codeEntryCount = uint32_t(m_compiled.size());
    link.compiledScripts = m_compiled.data();
    Code_SetNativeLink(link);
}

void GameFileTest::SetLink(const SCodeLink& fields)
{
    SCodeLink link = fields;
    // Count and table in the caller's record are overwritten, so before SetCompiledCode this would
    // hand over an empty table.
    link.codeEntryCount = uint32_t(m_compiled.size());
    link.compiledScripts = m_compiled.data();
    Code_SetNativeLink(link);
}

std::string GameFileTest::TempPath(const std::string& suffix) const
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterized tests contain slashes, which would be read as directories.
    for (char& c : name)
        if (c == '/') c = '_';
    return ::testing::TempDir() + name + suffix;
}

bool GameFileTest::LoadBytes(const std::vector<uint8_t>& bytes)
{
    const std::string path = m_gamePath.empty() ? TempPath(".win") : m_gamePath;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // loader opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!RunnerLoadGame(path.c_str())) return false;
    return GetHeaderInformation(g_GameFile.image, g_GameFile.size);
}

bool GameFileTest::LoadAndPrepare(const GameDataBuilder& game)
{
    return Load(game) && LoadGameData() && PrepareGame();
}

uint32_t FindChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    // The first 8 bytes are the outer tag and size. Each chunk is a 4-byte tag, a 4-byte length
    // and its data, so a chunk at 8 with length 20 puts the next at 36. The smallest real result
    // is 16, which leaves 0 free for "not found".
    for (uint32_t at = 8; at + 8 <= bytes.size(); at += 8 + ReadU32(&bytes[at + 4]))
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at + 8;
    return 0;
}
