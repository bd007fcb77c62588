// Command-line tokens, arguments joined back into one line, and the option
// table.
#include <gtest/gtest.h>

#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "instance/Game_Process.h"
#include "run/Run_CommandLine.h"

namespace {

// Puts the options, the game file and the exit file back to their starting state, since the parser
// writes its results into these process-wide objects. It works by construction alone: a test
// declares one before parsing, and nothing is undone when it goes out of scope. The token list,
// the console settings and the overlay flags are not covered, so tests that look at those have to
// allow for earlier values.
struct Fresh {
    Fresh()
    {
        Runner_Options() = RunnerOptions{};
        Runner_GameFile().clear();
        Runner_ExitFile().clear();
    }
};

TEST(CommandLine, TokensDropQuotesWhereverTheyStand)
{
    std::string line = "runner  -game \"/tmp/my game/data.win\" a\"b c\"d \t end";
    std::vector<std::string> tokens;
    std::string tok;
    // There is no step in the loop header because the tokenizer returns the position to go on
    // from.
    for (size_t pos = 0; pos < line.size();) {
        pos = CommandLine_NextToken(pos, line, tok);
        // Empty tokens are dropped here, so this test says nothing about empty arguments; the
        // round trips below check those.
        if (!tok.empty()) tokens.push_back(tok);
    }
    // Quotes inside a word only keep its blanks together: a"b c"d comes out as the single token ab
    // cd.
    EXPECT_EQ(tokens, (std::vector<std::string>{"runner", "-game", "/tmp/my game/data.win", "ab cd", "end"}));
}

TEST(CommandLine, ArgvRoundTripsThroughTheTokenizer)
{
    // Writable arrays, because argv holds char* and string literals are const.
    char a0[] = "runner", a1[] = "-game", a2[] = "/x y/data.win", a3[] = "";
    char* argv[] = {a0, a1, a2, a3};
    Fresh fresh;
    ParseCommandLine(CommandLine_FromArgv(4, argv).c_str());
    EXPECT_EQ(Runner_GameFile(), "/x y/data.win");
    // Four, because the empty last argument has to survive as a token of its own. The check also
    // guards the access to element 0 below.
    ASSERT_EQ(CommandLine_Tokens().size(), 4u);
    EXPECT_EQ(CommandLine_Tokens()[0], "runner");
}

// Arguments from outside (a game path, a game's launch parameters) joined
// into one line must read back as exactly those arguments: a quote or a
// backslash in one may not end it early and let the rest become options.
TEST(CommandLine, HostileArgumentsRoundTripExactly)
{
    // game_change's launch parameters become the arguments of the runner it
    // starts, which joins them and reads them back.
    std::vector<std::string> launched = {"runner"};
    for (const std::string& a : Process_SplitParameters("-game \"x\\\" -output /nonexistent/p\" -noaudio"))
        launched.push_back(a);
    // The escaped quote must not end the quoted part. Then the string splits into three arguments,
    // with "-output /nonexistent/p" inside the second, which makes four with the runner's name.
    ASSERT_EQ(launched.size(), 4u);
    const std::vector<std::vector<std::string>> cases = {
        launched,
        {"runner", "-game", "/tmp/x\" -output /nonexistent/pwned \""},
        {"runner", "-game", "a\"b", "-exit", "\"\"\""},
        {"runner", "-game", "C:\\dir\\", "next"},
        {"runner", "\\\"", "\\", "\\\\\"", "tail\\"},
        {"runner", "", " ", "\t\n", "a b\"c d"},
        {"runner", "\"-output\"", "x"},
        {"runner", "\x01\x1f\"\x7f\xc3\xa9"},
    };
    for (const std::vector<std::string>& args : cases) {
        Fresh fresh;
        // argv needs pointers to writable characters and args is const. The copies are not changed
        // after the pointers are taken, so these stay valid for the join.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        const std::string line = CommandLine_FromArgv(int(argv.size()), argv.data());
        ParseCommandLine(line.c_str());
        // Compares the whole list, so a token left over from the previous case would fail as well
        // as one split or lost.
        EXPECT_EQ(CommandLine_Tokens(), args) << line;
        // An argument that merely contains -output must not set the output file. Fresh does not
        // reset this setting, so a file set by one case would show in the later ones too.
        EXPECT_EQ(Console_Settings().outputFile, nullptr) << line;
    }
    Fresh fresh;
    // Quotes just the one argument and writes the rest of the line by hand, so CommandLine_Quote
    // is also tested apart from the argv join.
    ParseCommandLine(("r -game " + CommandLine_Quote(cases[0][2])).c_str());
    EXPECT_EQ(Runner_GameFile(), cases[0][2]);
}

TEST(CommandLine, OptionTable)
{
    // The checks are lambdas without captures, which convert to plain function pointers; each sees
    // only the options that its line produced.
    struct Case {
        const char* line;
        bool (*check)(const RunnerOptions&);
    };
    // Each line begins with "r" in the place of the program name, so the options start at the
    // second token.
    const Case cases[] = {
        {"r -noaudio -oldexec -ext -inawindow",
         [](const RunnerOptions& o) { return !o.audio && !o.codeExecution && !o.nativeExtensions && o.inAWindow; }},
        {"r -headless", [](const RunnerOptions& o) { return o.headless && o.minidump && !o.fullMinidump; }},
        // The debugger link: a port in 0..65535 in digits, anything else
        // leaves the link off (-1) or the ping off (0).
        {"r -debugport 0 -debugwait -debugping 6511",
         [](const RunnerOptions& o) { return o.debugPort == 0 && o.debugWait && o.debugPing == 6511; }},
        {"r -debugport 6510", [](const RunnerOptions& o) { return o.debugPort == 6510 && !o.debugWait; }},
        {"r -debugport 65536 -debugping -1", [](const RunnerOptions& o) { return o.debugPort == -1 && o.debugPing == 0; }},
        {"r -debugport 12x", [](const RunnerOptions& o) { return o.debugPort == -1; }},
        {"r -debugport", [](const RunnerOptions& o) { return o.debugPort == -1; }},
        {"r -fullminidump", [](const RunnerOptions& o) { return o.minidump && o.fullMinidump; }},
        {"r -noerrors", [](const RunnerOptions& o) { return !o.showErrorDialogs; }},
        {"r -sleepmargin 3", [](const RunnerOptions& o) { return o.sleepMarginSet && o.sleepMargin == 3; }},
        {"r -profiledump prof.txt 5",
         [](const RunnerOptions& o) { return o.profileDumpFile == "prof.txt" && o.profileDumpSeconds == 5; }},
        {"r -monitor main", [](const RunnerOptions& o) { return o.monitorChoice == 0; }},
        {"r -monitor span", [](const RunnerOptions& o) { return o.monitorChoice == 2; }},
        {"r -monitor 3", [](const RunnerOptions& o) { return o.monitorChoice == 1 && o.monitorNumber == 3; }},
        // An option that takes an argument given last reads an empty one.
        {"r -monitor", [](const RunnerOptions& o) { return o.monitorChoice == 1 && o.monitorNumber == 0; }},
        {"r -record in.rec", [](const RunnerOptions& o) { return o.recording && o.recordFile == "in.rec"; }},
        {"r -playback in.rec", [](const RunnerOptions& o) { return o.playback && o.recordFile == "in.rec"; }},
        {"r -audiodebug", [](const RunnerOptions& o) { return o.debugOverlayMask == 0x40000010u; }},
        {"r -dir d -vxdebugpath p -software -runTest",
         [](const RunnerOptions& o) { return o.dir == "d" && o.vxDebugPath == "p" && o.software && o.runTest; }},
        {"r -NOAUDIO -unknown x", [](const RunnerOptions& o) { return o.audio; }},  // case-sensitive
        {"r -wallpaper -novb -nodirectinput",
         [](const RunnerOptions& o) { return o.wallpaper && o.ignoreVertexBufferMethod && o.noDirectInput; }},
    };
    for (const Case& c : cases) {
        // Needed for each case, because some options outlast a parse: the -noerrors case would
        // otherwise leave showErrorDialogs off for those after it.
        Fresh fresh;
        ParseCommandLine(c.line);
        EXPECT_TRUE(c.check(Runner_Options())) << c.line;
    }
}

TEST(CommandLine, DefaultsResetAtEveryParse)
{
    // Only one reset for both parses; a second one between them would hide what the parser itself
    // resets.
    Fresh fresh;
    ParseCommandLine("r -noaudio -oldexec -noerrors");
    ParseCommandLine("r");
    EXPECT_TRUE(Runner_Options().audio);
    EXPECT_TRUE(Runner_Options().codeExecution);
    // Not one of the reset group: kept for the next pass.
    EXPECT_FALSE(Runner_Options().showErrorDialogs);
}

TEST(CommandLine, DebugOnlyBeforeAGameFileIsKnown)
{
    {
        // Each block needs its own reset. With a game file still set from an earlier parse, -debug
        // would be ignored here too.
        Fresh fresh;
        ParseCommandLine("r -debug -game a.win");
        EXPECT_EQ(Runner_Options().debugOverlayMask, 0x40000002u);
        EXPECT_TRUE(Runner_Options().debug);
    }
    {
        Fresh fresh;
        // The same options the other way round: by the time -debug is read the game file is known,
        // so it has no effect.
        ParseCommandLine("r -game a.win -debug");
        EXPECT_EQ(Runner_Options().debugOverlayMask, 0u);
        EXPECT_FALSE(Runner_Options().debug);
    }
}

TEST(CommandLine, DebugOptionsOpenTheOverlayWindows)
{
    // The overlay's flags are global and not part of Fresh, so the test saves them and puts them
    // back at the end.
    const uint32_t saved = DebugOverlay_Flags();
    const struct {
        const char* line;
        uint32_t flags;
    } cases[] = {{"r -debug", kOverlayOn | kOverlayFrameStats}, {"r -audiodebug", kOverlayOn | kOverlayAudio}};
    for (const auto& c : cases) {
        Fresh fresh;
        // The comparison below is exact, so the windows opened by the previous case have to be
        // closed first.
        DebugOverlay_SetFlags(0);
        ParseCommandLine(c.line);
        EXPECT_EQ(DebugOverlay_Flags(), c.flags) << c.line;
    }
    DebugOverlay_SetFlags(saved);
}

TEST(CommandLine, LaterPathReplacesEarlierAndExitIsKept)
{
    Fresh fresh;
    // The second -game overwrites the first, while -exit fills a separate path and leaves the game
    // file alone.
    ParseCommandLine("r -game a.win -game b.win -exit c.win");
    EXPECT_EQ(Runner_GameFile(), "b.win");
    EXPECT_EQ(Runner_ExitFile(), "c.win");
}

}  // namespace
