// Debug output and commands, the collector controls and the game speed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Function_TestSupport.h"
#include "data/Game_File.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Table.h"
#include "function/Function_Debug.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "host/Timing.h"
#include "script/Code_Frame.h"
#include "script/GC_Main.h"

namespace {

// Drives the debug, collector and game-speed builtins by name through Call and checks their
// results, their errors and the console text they print. SetUp makes the header say major version
// 2 before the base fixture runs, since the collector builtins are registered only for that
// version. It then sends console output to s_lines through the overlay hook. TearDown undoes these
// global settings, so a test restores by itself only what else it changes, such as header flags,
// overlay bits or log sinks.
class DebugBuiltins : public FunctionFixture {
protected:
    // Static because the hook lambda captures nothing. The list outlives each test, so SetUp
    // empties it.
    static inline std::vector<std::string> s_lines;
    void SetUp() override
    {
        m_savedVersion = g_GameFile.header.majorVersion;
        // Has to come before the base SetUp: builtins registered there would otherwise follow the
        // old version.
        g_GameFile.header.majorVersion = 2;
        FunctionFixture::SetUp();
        s_lines.clear();
        Console_Settings().version2 = true;
        Console_Settings().overlayLogHook = [](const char* text) { s_lines.emplace_back(text); };
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = nullptr;
        Console_Settings().version2 = false;
        g_GameFile.header.majorVersion = m_savedVersion;
        // Drops the speed that CollectorAndSpeed leaves behind, about 60 frames per second.
        FrameTimer::SetFPS(0);
        FunctionFixture::TearDown();
    }
    int32_t m_savedVersion = 0;
};

TEST_F(DebugBuiltins, MessagesAndPieces)
{
    // Inside a template the whole number 1.0 prints as 1, while a lone 3.5 prints with two
    // decimals. Every message gets a line feed.
    Call("show_debug_message", {"{0} and {1}", 1.0, "x"});
    Call("show_debug_message", {3.5});
    Call("show_debug_message_ext", {"<{0}>", Arr({"y"})});
    EXPECT_EQ(s_lines, (std::vector<std::string>{"1 and x\n", "3.50\n", "<y>\n"}));
    s_lines.clear();
    // 3000 letters and the line feed are 3001 characters. Two pieces of 1023 take 2046 of them,
    // which leaves 955: 954 letters and the line feed.
    Call("show_debug_message", {std::string(3000, 'a').c_str()});
    ASSERT_EQ(s_lines.size(), 3u);
    EXPECT_EQ(s_lines[0].size(), 1023u);
    EXPECT_EQ(s_lines[1].size(), 1023u);
    EXPECT_EQ(s_lines[2], std::string(954, 'a') + "\n");
    // The template must be a string. The error carries the name of string_build_ext, not that of
    // the builtin called.
    Call("show_debug_message_ext", {1.0, Arr({})});
    EXPECT_EQ(LastError(), "string_build_ext :: argument 0 is not a string");
}

TEST_F(DebugBuiltins, TheOverlaySwitchIsABitOfTheOverlaysOneFlagWord)
{
    const uint32_t saved = DebugOverlay_Flags();
    // Starts from a single unrelated bit, so the checks below show that showing and hiding both
    // leave it alone.
    DebugOverlay_SetFlags(kOverlayTextureGroups);
    Call("show_debug_overlay", {Bool(true)});
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayFrameStats | kOverlayTextureGroups);
    // Hiding clears the window's bit only.
    Call("show_debug_overlay", {Bool(false)});
    // The frame statistics bit goes, while the overlay's own on bit stays set after hiding.
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayTextureGroups);
    DebugOverlay_SetFlags(saved);
}

TEST_F(DebugBuiltins, CommandsByPrefix)
{
    // With true as second argument the command only returns its struct and prints nothing, as the
    // empty s_lines confirms.
    ScriptVar memory = Call("debug_event", {"DumpMe", Bool(true)});
    EXPECT_EQ(memory.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(s_lines.empty());
    ScriptVar used = Call("debug_event", {"GetUsedMem"});
    EXPECT_GT(Call("struct_get", {used, "usedMem"}).Real(), 0.0);
    // An unknown command still answers with a struct, one without members, so a caller can query
    // it without checking its kind first.
    ScriptVar none = Call("debug_event", {"NoSuchCommand"});
    EXPECT_EQ(Call("struct_names_count", {none}).Real(), 0.0);
    Call("debug_event", {"VMTraceOn"});
    EXPECT_TRUE(Debug_Switches().vmTrace);
    Call("debug_event", {"VMTraceOff"});
    EXPECT_FALSE(Debug_Switches().vmTrace);
    // The debugger-output switch is the consoles' own.
    Call("debug_event", {"OutputDebugOn"});
    EXPECT_TRUE(Console_Settings().debuggerOutput);
    Call("debug_event", {"OutputDebugOff"});
    EXPECT_FALSE(Console_Settings().debuggerOutput);
    // Replaces the registered counters by a single fake one, so the figures are known. Its key
    // "list" is the prefix of the member names: the 2 comes back as listCount and the 8 as
    // listArrayAllocatedSize.
    Debug_ResourceCounters().clear();
    Debug_ResourceCounters().push_back({"list", "DS Lists", true, [] { return ResourceCount{2, 5, 8}; }});
    ScriptVar counts = Call("debug_event", {"ResourceCounts", Bool(true)});
    Debug_ResourceCounters().clear();
    EXPECT_EQ(Call("struct_get", {counts, "listCount"}).Real(), 2.0);
    EXPECT_EQ(Call("struct_get", {counts, "listArrayAllocatedSize"}).Real(), 8.0);
    EXPECT_TRUE(s_lines.empty());
}

TEST_F(DebugBuiltins, CollectorAndSpeed)
{
    // The target time is global to the collector, so it is saved here and put back after the check
    // that a negative time becomes 0.
    const int64_t saved = GC_GetTargetFrameTime();
    Call("gc_target_frame_time", {-5.0});
    EXPECT_EQ(Call("gc_get_target_frame_time").Value().v64, 0);
    GC_SetTargetFrameTime(saved);
    Call("gc_enable", {Bool(false)});
    EXPECT_EQ(Call("gc_is_enabled").Real(), 0.0);
    // Switched on again at once, as the setting belongs to the collector and not to the fixture.
    Call("gc_enable", {Bool(true)});
    ScriptVar stats = Call("gc_get_stats");
    EXPECT_EQ(Call("struct_get", {stats, "num_generations"}).Real(), 5.0);
    // The array has one entry for each generation, so its length must agree with num_generations.
    EXPECT_EQ(Call("array_length", {Call("struct_get", {stats, "num_objects_in_generation"})}).Real(), 5.0);

    // The second argument picks the unit: 0 for frames per second, 1 for microseconds per frame.
    // 30 frames per second read back as 1000000 / 30 = 33333.33 microseconds, and 16666
    // microseconds as 1000000 / 16666 = 60.002 frames per second.
    Call("game_set_speed", {30.0, 0.0});
    EXPECT_EQ(Call("game_get_speed", {0.0}).Real(), 30.0);
    EXPECT_NEAR(Call("game_get_speed", {1.0}).Real(), 33333.33, 0.01);
    Call("game_set_speed", {16666.0, 1.0});
    EXPECT_NEAR(Call("game_get_speed", {0.0}).Real(), 60.0, 0.01);
    Call("game_set_speed", {-1.0, 0.0});
    EXPECT_EQ(LastError(), "game_set_speed() - game time can't run backwards");
    // The refused negative speed has left the previous one in force.
    EXPECT_NEAR(Call("game_get_speed", {0.0}).Real(), 60.0, 0.01);

    // The fifth argument is the number of parameters and their types follow it. Here five are
    // announced and the last has type 1, a string.
    Call("external_define", {"lib", "f", 0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(LastError(), "DLL functions with more than 4 arguments cannot have string arguments");
    // Past four arguments every type must be a number (0), not only "not a string".
    s_errors.clear();
    Call("external_define", {"lib", "f", 0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 2.0});
    EXPECT_EQ(LastError(), "DLL functions with more than 4 arguments cannot have string arguments");
    // Two parameters are announced but only one type follows.
    Call("external_define", {"lib", "f", 0.0, 0.0, 2.0, 0.0});
    EXPECT_EQ(LastError(), "Wrong number of arguments to external_define()");
    // An id that names no function yields -1.
    EXPECT_EQ(Call("external_call", {-1.0}).Real(), -1.0);
    Call("extension_exists", {});
    EXPECT_EQ(LastError(), "extension_exists() - requires one argument to be passed in");
    // For an unknown extension the existence query says 0, while the version query returns
    // undefined instead of an empty string.
    EXPECT_EQ(Call("extension_exists", {"nothing"}).Real(), 0.0);
    EXPECT_EQ(Call("extension_get_version", {"nothing"}).Kind(), VALUE_UNDEFINED);
}

// The collector builtins exist only for version-2 game files, the external
// ones only while native calls are allowed.
TEST_F(DebugBuiltins, RegistrationFollowsTheHeader)
{
    int id;
    EXPECT_TRUE(Function_Find("gc_collect", &id));
    EXPECT_TRUE(Function_Find("external_call", &id));
    g_GameFile.header.majorVersion = 1;
    const uint32_t flags = g_GameFile.header.infoFlags;
    g_GameFile.header.infoFlags |= kInfoFlag_NoExternalCalls;
    // The registry keeps what was registered under the old header, so it must be emptied before
    // the new registration can show what is left out.
    Function_Clear();
    Function_Misc_Init();
    EXPECT_FALSE(Function_Find("gc_collect", &id));
    EXPECT_FALSE(Function_Find("external_call", &id));
    EXPECT_TRUE(Function_Find("debug_event", &id));
    // Only the flags need restoring here, as TearDown puts back the version.
    g_GameFile.header.infoFlags = flags;
}

// The log queue's entries reach a listening debugger only for a game of
// major version 2 or above whose header leaves debugging on (a debugger
// attached to a release build hears none); the debug builtins hand the
// queue to the renderer's builtins.
TEST_F(DebugBuiltins, LogQueueFollowsTheHeader)
{
    static std::vector<std::string> s_sent;
    s_sent.clear();
    // The sink captures nothing and writes to the static list above, which is cleared first
    // because it survives a repeated run.
    Debug_SetLogSink([](int, const char* text) { s_sent.emplace_back(text); });
    const uint8_t disabled = g_GameFile.header.debuggerDisabled;
    g_GameFile.header.debuggerDisabled = 0;
    Debug_LogQueueAdd(4, "one");
    g_GameFile.header.debuggerDisabled = 1;
    Debug_LogQueueAdd(4, "two");
    g_GameFile.header.debuggerDisabled = 0;
    g_GameFile.header.majorVersion = 1;
    Debug_LogQueueAdd(4, "three");
    // Version 2 with debugging on must hold again before the flush below, or its message would be
    // dropped like "two" and "three".
    g_GameFile.header.majorVersion = 2;
    Function_Clear();
    Function_Misc_Init();
    int id;
    // Registers the renderer's builtins only if the flush is not there yet.
    if (!Function_Find("draw_texture_flush", &id)) GpuState_RegisterBuiltins();
    Call("draw_texture_flush", {});
    g_GameFile.header.debuggerDisabled = disabled;
    // Unhooked before the check, so later log entries no longer land in this test's list.
    Debug_SetLogSink(nullptr);
    EXPECT_EQ(s_sent, (std::vector<std::string>{"one", "Flushed all textures"}));
}

// Frames are listed from the innermost outwards and the list ends with "0". Stored lines count
// from zero and are shown one higher, so 41 reads 42; a line of -1 leaves the number out.
TEST_F(DebugBuiltins, CallstackListsTheRunningFrames)
{
    auto texts = [](const ScriptVar& a) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < int32_t(Call("array_length", {a}).Real()); ++i) out.push_back(Show(a[i]));
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(texts(Call("debug_get_callstack")), List{"0"});
    SStackTraceFrame outer("dvl_Script_outer", 0);
    SStackTraceFrame middle("dvl_Object_o_Step_0", 41);
    SStackTraceFrame inner("array_sort", -1);
    EXPECT_EQ(texts(Call("debug_get_callstack")), (List{"array_sort", "dvl_Object_o_Step_0:42", "dvl_Script_outer:1", "0"}));
    // The limit counts frames and not the closing "0": 2 gives three entries. Zero and negative
    // limits leave just the "0".
    EXPECT_EQ(texts(Call("debug_get_callstack", {2.0})), (List{"array_sort", "dvl_Object_o_Step_0:42", "0"}));
    EXPECT_EQ(texts(Call("debug_get_callstack", {0.0})), List{"0"});
    EXPECT_EQ(texts(Call("debug_get_callstack", {-3.0})), List{"0"});
}

// The counts report is for the game's developer (the -output file); the
// memory dump is a runner diagnostic (the -debugoutput file).
TEST_F(DebugBuiltins, ResourceCountsGoToTheOutputConsole)
{
    std::string outputPath = ::testing::TempDir() + "counts_output.txt";
    std::string debugPath = ::testing::TempDir() + "counts_debug.txt";
    // Files left by an earlier run are removed first, as old text in them could falsify both
    // checks.
    std::remove(outputPath.c_str());
    std::remove(debugPath.c_str());
    // The settings are given pointers into the local strings, so they must be reset before those
    // strings go out of scope.
    Console_Settings().outputFile = outputPath.data();
    Console_Settings().debugOutputFile = debugPath.data();
    Call("debug_event", {"ResourceCounts"});
    Console_Settings().outputFile = nullptr;
    Console_Settings().debugOutputFile = nullptr;
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A search backwards from position 0 can match only there, so this tests how the file begins.
    EXPECT_EQ(read(outputPath).rfind("Resource Counts\nDS Lists: ", 0), 0u);
    EXPECT_EQ(read(debugPath).find("Resource Counts"), std::string::npos);
    std::remove(outputPath.c_str());
    std::remove(debugPath.c_str());
}

// No fake counters here: one list and one grid are created and must show up in the figures. A
// count of exactly 1 requires that no other list or grid is alive.
TEST_F(DebugBuiltins, ResourceCountsAskTheEngineTables)
{
    const int32_t list = DsList_CreateIndex();
    const int32_t grid = DsGrid_CreateIndex(2, 2);
    ScriptVar counts = Call("debug_event", {"ResourceCounts"});
    EXPECT_EQ(Call("struct_get", {counts, "listCount"}).Real(), 1.0);
    EXPECT_EQ(Call("struct_get", {counts, "listMaxIndex"}).Real(), double(list));
    EXPECT_EQ(Call("struct_get", {counts, "gridCount"}).Real(), 1.0);
    EXPECT_EQ(Call("struct_get", {counts, "mapCount"}).Real(), 0.0);
    EXPECT_EQ(Call("struct_get", {counts, "timelineCount"}).Kind(), VALUE_REAL);
    // Surfaces report no highest index, so that member is missing and reads as undefined.
    EXPECT_EQ(Call("struct_get", {counts, "surfaceMaxIndex"}).Kind(), VALUE_UNDEFINED);
    // The report's lines in their order.
    const std::vector<std::string> labels = {
        "Resource Counts",  "DS Lists",          "DS Maps",         "DS Queues",      "DS Grids",
        "DS Priority",      "DS Stacks",         "MP Grids",        "Buffers",        "Surfaces",
        "Audio Emitters",   "Particle Systems",  "Particle Emitters", "Particle Types", "Time Sources",
        "Sprites",          "Paths",             "Fonts",           "Rooms",          "Timelines"};
    ASSERT_EQ(s_lines.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(s_lines[i].rfind(labels[i], 0), 0u) << s_lines[i];
    EXPECT_EQ(s_lines[1], "DS Lists: 1\n");
    DsList_DestroyIndex(list);
    DsMutexGuard lock;
    // The grid is deleted through its table slot under the data structure lock, and the slot is
    // nulled so the table keeps no dangling pointer.
    delete DsGrid_Table().slots[grid];
    DsGrid_Table().slots[grid] = nullptr;
}

}  // namespace
