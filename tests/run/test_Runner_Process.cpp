// The runner as a process: start-up to shutdown on the demo game, headless
// and with the frame loop, the in-process restart, start-up failures, the
// renaming of '@' files and the restart's quoting of the exit file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "host/Console.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "run/Run_Main.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Starts the runner with the arguments; when stopAfterMs is set, sends
// SIGTERM (the window-close path) that long after the frame loop started.
RunResult RunRunner(const std::vector<std::string>& args, int stopAfterMs = -1, const char* exe = RUNNER_EXE)
{
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    RunResult result;
    auto start = std::chrono::steady_clock::now();
    auto loopStart = start;
    bool looping = false;
    bool signalled = false;
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready > 0) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            result.output.append(buf, size_t(n));
        }
        auto now = std::chrono::steady_clock::now();
        if (!looping && result.output.find("Entering main loop.") != std::string::npos) {
            looping = true;
            loopStart = now;
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        auto loopMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - loopStart).count();
        if (stopAfterMs >= 0 && looping && !signalled && loopMs >= stopAfterMs) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        // Only a runner that hangs meets this: a busy machine running the
        // sanitized build may take minutes over the demo's rooms.
        if (ms > 900000) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(RunnerProcess, HeadlessStartsAndShutsDownInOrder)
{
    RunResult r = RunRunner({"-game", DEMO_DATA, "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "Vexa Games Runner v1.0(0)[r0]"), 1u) << r.output;
    size_t window = r.output.find("Create Window");
    size_t mainLoop = r.output.find("Entering main loop.");
    ASSERT_NE(window, std::string::npos) << r.output;
    ASSERT_NE(mainLoop, std::string::npos) << r.output;
    EXPECT_LT(window, mainLoop);
}

TEST(RunnerProcess, ExitFileGivesExactlyTwoPasses)
{
    RunResult r = RunRunner({"-game", DEMO_DATA, "-headless", "-exit", DEMO_DATA});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "Vexa Games Runner v1.0(0)[r0]"), 2u) << r.output;
    EXPECT_EQ(Count(r.output, "Entering main loop."), 2u) << r.output;
}

// The restart's command line quotes the exit file: a quote in its path may
// not end the path and turn the rest into options of the next pass.
TEST(RunnerProcess, ExitFileWithAQuoteStaysOnePath)
{
    const fs::path dir = fs::temp_directory_path() / ("runner_exit_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exitFile = (dir / "x").string() + "\" -output " + (dir / "taken.txt").string() + " \"";
    RunResult r = RunRunner({"-game", DEMO_DATA, "-headless", "-exit", exitFile});
    EXPECT_EQ(Count(r.output, "Entering main loop."), 1u) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: " + exitFile + "\n"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "taken.txt"));
    fs::remove_all(dir);
}

// The runner opens the output and closes it cleanly, also with -exit's
// second pass after it (which runs without -audiodebug); the audio
// window's line counts the blocks and the underruns.
TEST(RunnerProcess, AudioOpensAndClosesOnEveryPass)
{
    RunResult r = RunRunner({"-game", DEMO_DATA, "-headless", "-audiodebug", "-exit", DEMO_DATA});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "Entering main loop."), 2u) << r.output;
    EXPECT_EQ(Count(r.output, "Audio output: 48000 Hz, 2 channels, "), 1u) << r.output;
    EXPECT_EQ(Count(r.output, " underruns\n"), 1u) << r.output;
    RunResult off = RunRunner({"-game", DEMO_DATA, "-headless", "-audiodebug", "-noaudio"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(Count(off.output, "Audio output"), 0u) << off.output;
}

TEST(RunnerProcess, FrameLoopRunsUntilTheWindowCloses)
{
    RunResult r = RunRunner({"-game", DEMO_DATA}, 500);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Closing prints the line once, and the quit it posts ends the loop.
    EXPECT_EQ(Count(r.output, "###game_end###254\n"), 1u) << r.output;
}

TEST(RunnerProcess, DemoGamePlaysItsRoomsAndEndsByGameEnd)
{
    // Each room for 120 steps, then game_end from the last room.
    RunResult r = RunRunner({"-game", DEMO_DATA});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "###game_end###0\n"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "###game_end###254"), 0u) << r.output;
}

// `scripts/run -game data.win` plays the demo from the runner's folder,
// its bundle: the splash shown at start-up and the files the demo adds at
// run time lie there, as beside the written demo.
TEST(RunnerProcess, TheDemoBesideTheRunnerHasItsSplashAndFiles)
{
    const fs::path runnerFolder = fs::path(RUNNER_EXE).parent_path();
    const fs::path demoFolder = fs::path(DEMO_DATA).parent_path();
    for (const char* name : {"data.win", "splash.png", "star.png", "clip.mkv"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(runnerFolder / name));
        EXPECT_TRUE(fs::is_regular_file(demoFolder / name));
    }
}

TEST(RunnerProcess, MissingGameFileFailsWithExitCodeOne)
{
    RunResult r = RunRunner({"-game", "/nonexistent/data.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: /nonexistent/data.win"), std::string::npos) << r.output;
}

// Sets an environment variable for as long as it lives (unset when the
// value is null), then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// A game file that is not where the command line names it is read from the
// folder of the save areas (the game's own save area is named by its
// header, not read yet): $XDG_DATA_HOME, else ~/.local/share. A link there
// is not followed.
TEST(RunnerProcess, AGameFileMissingBesideTheGameIsReadFromTheSaveAreasFolder)
{
    const fs::path dir = fs::temp_directory_path() / ("runner_savegame_" + std::to_string(getpid()));
    const std::string xdg = (dir / "xdg").string(), home = (dir / "home").string();
    const std::string shared = home + "/.local/share";
    const std::string missing = (dir / "missing" / "data.win").string();
    struct Case {
        const char* what;
        const char* xdgValue;   // XDG_DATA_HOME (null: unset)
        std::string placedIn;   // the folder the game file is copied into ("": none)
        bool asLink;            // placed as a link to the file
        int exitCode;
        std::string saveArea;   // the game's own save area, once its header is read
    };
    const Case cases[] = {
        {"in XDG_DATA_HOME", xdg.c_str(), xdg, false, 0, xdg + "/demo/"},
        {"in ~/.local/share, XDG_DATA_HOME unset", nullptr, shared, false, 0, shared + "/demo/"},
        {"in ~/.local/share, XDG_DATA_HOME relative", "relative/data", shared, false, 0, shared + "/demo/"},
        {"only in ~/.local/share while XDG_DATA_HOME is set", xdg.c_str(), shared, false, 1, ""},
        {"a link in XDG_DATA_HOME", xdg.c_str(), xdg, true, 1, ""},
        {"nowhere", xdg.c_str(), "", false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(xdg);
        fs::create_directories(shared);
        if (!c.placedIn.empty()) {
            if (c.asLink) fs::create_symlink(DEMO_DATA, c.placedIn + "/data.win");
            else fs::copy_file(DEMO_DATA, c.placedIn + "/data.win");
        }
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdgValue), homeEnv("HOME", home.c_str());
        RunResult r = RunRunner({"-game", missing, "-headless"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(Count(r.output, "Entering main loop."), 1u) << r.output;
            EXPECT_EQ(Count(r.output, "SavePrePend = " + c.saveArea + "\n"), 1u) << r.output;
        } else {
            EXPECT_NE(r.output.find("Unable to find game!!: " + missing), std::string::npos) << r.output;
        }
    }
    fs::remove_all(dir);
}

// A game that cannot start still hands over to its exit file: the second
// pass runs that game; the process reports the failed pass.
TEST(RunnerProcess, AGameThatFailsToStartStillRunsItsExitFile)
{
    RunResult r = RunRunner({"-game", "/nonexistent/data.win", "-headless", "-exit", DEMO_DATA});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: /nonexistent/data.win"), std::string::npos) << r.output;
    EXPECT_EQ(Count(r.output, "Entering main loop."), 1u) << r.output;
}

TEST(RunnerProcess, UnreadableDataFailsWithExitCodeOne)
{
    fs::path bad = fs::temp_directory_path() / ("runner_bad_" + std::to_string(getpid()) + ".win");
    std::ofstream(bad) << "FORM garbage";
    RunResult r = RunRunner({"-game", bad.string(), "-headless"});
    fs::remove(bad);
    EXPECT_EQ(r.exitCode, 1) << r.output;
}

// The games of the runner whose logic fails (fatal/Fatal_Game.cpp): one
// whose instance fails on its third step while a tone plays, and one whose
// global script fails before the first room.
// The compiled-code table of that runner, in its order.
std::vector<std::string> FatalCodeNames()
{
    std::vector<std::string> names = {"dvl_Object_obj_fatal_Create_0", "dvl_Object_obj_fatal_Step_0",
                                      "dvl_Object_obj_fatal_CleanUp_0", "dvl_GlobalScript_fatal"};
    std::sort(names.begin(), names.end());
    return names;
}

std::string WriteFatalGame(bool failBeforeFirstRoom)
{
    GameDataBuilder game;
    game.header.gameName = "fatal_game";
    game.codeNames = FatalCodeNames();
    // Its options turn audio on, so the tone plays until the error.
    game.options = GameDataOptions{};
    GameDataSound tone;
    tone.name = "snd_tone";
    tone.bytes = GameData_SineWav(440.0, 1.0, 48000, 0.25);
    game.sounds.push_back(tone);
    GameDataObject object;
    object.name = "obj_fatal";
    object.events = {{0, 0, "dvl_Object_obj_fatal_Create_0"},
                     {3, 0, "dvl_Object_obj_fatal_Step_0"},
                     {12, 0, "dvl_Object_obj_fatal_CleanUp_0"}};
    game.objects.push_back(object);
    GameDataRoom room;
    room.name = "room_fatal";
    room.speed = 60;
    GameDataInstance instance;
    instance.object = "obj_fatal";
    room.instances.push_back(instance);
    game.rooms.push_back(room);
    if (failBeforeFirstRoom) game.globalScripts.push_back("dvl_GlobalScript_fatal");
    const fs::path path = fs::temp_directory_path() / ("runner_fatal_" + std::to_string(getpid()) +
                                                      (failBeforeFirstRoom ? "_start" : "_step") + ".win");
    std::string error;
    EXPECT_TRUE(game.Write(path.string(), &error)) << error;
    return path.string();
}

// An uncaught error ends the game through the runner's own shutdown: the
// frame unwinds, the rooms go without running more game code (the
// instance's Clean Up event stays silent), the audio output closes, and the
// process exits with status 1 with nothing for the sanitizers to report.
TEST(RunnerProcess, UncaughtErrorShutsDownInOrderWithExitCodeOne)
{
    const std::string game = WriteFatalGame(false);
    RunResult r = RunRunner({"-game", game, "-audiodebug"}, -1, FATAL_RUNNER_EXE);
    fs::remove(game);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const size_t playing = r.output.find("fatal game: tone playing");
    const size_t report = r.output.find("fatal game: the error nothing catches");
    const size_t ending = r.output.find("Ending the game after an uncaught error (exit code 1)\n");
    const size_t audioClosed = r.output.find(" underruns\n");
    ASSERT_NE(playing, std::string::npos) << r.output;
    ASSERT_NE(report, std::string::npos) << r.output;
    ASSERT_NE(ending, std::string::npos) << r.output;
    ASSERT_NE(audioClosed, std::string::npos) << r.output;
    EXPECT_LT(playing, report);
    EXPECT_LT(report, ending);
    EXPECT_LT(ending, audioClosed);
    EXPECT_EQ(Count(r.output, "fatal game: clean up"), 0u) << r.output;
    EXPECT_EQ(Count(r.output, "Ending the game after an uncaught error"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "Sanitizer"), 0u) << r.output;
    EXPECT_EQ(Count(r.output, "runtime error:"), 0u) << r.output;
}

// A game that fails before its first room exits 1 as well.
TEST(RunnerProcess, ErrorBeforeTheFirstRoomExitsWithOne)
{
    const std::string game = WriteFatalGame(true);
    for (const char* mode : {"-headless", "-noaudio"}) {
        SCOPED_TRACE(mode);
        RunResult r = RunRunner({"-game", game, mode}, -1, FATAL_RUNNER_EXE);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_EQ(Count(r.output, "Ending the game after an uncaught error (exit code 1)\n"), 1u) << r.output;
        EXPECT_EQ(Count(r.output, "fatal game: the error nothing catches"), 1u) << r.output;
        EXPECT_EQ(Count(r.output, "fatal game: tone playing"), 0u) << r.output;
        EXPECT_EQ(Count(r.output, "Sanitizer"), 0u) << r.output;
    }
    fs::remove(game);
}

// An error raised while the game data loads is a script exception: nothing
// catches it, so it ends the game as uncaught, with exit code 1.
TEST(RunnerProcess, AnErrorWhileTheDataLoadsEndsTheGameAsUncaught)
{
    GameDataBuilder game;
    game.header.gameName = "unbound_game";
    game.codeNames = FatalCodeNames();
    game.functions = {"show_debug_message", "no_such_function"};
    GameDataRoom room;
    room.name = "room_unbound";
    game.rooms.push_back(room);
    const fs::path path = fs::temp_directory_path() / ("runner_unbound_" + std::to_string(getpid()) + ".win");
    std::string error;
    ASSERT_TRUE(game.Write(path.string(), &error)) << error;
    RunResult r = RunRunner({"-game", path.string(), "-headless"}, -1, FATAL_RUNNER_EXE);
    fs::remove(path);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(Count(r.output, "Unable to find function no_such_function"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "Ending the game after an uncaught error (exit code 1)\n"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "Failed to load the game"), 0u) << r.output;
    EXPECT_EQ(Count(r.output, "Entering main loop."), 0u) << r.output;
    EXPECT_EQ(Count(r.output, "Sanitizer"), 0u) << r.output;
}

// A game whose object runs bytecode that throws a text nothing catches
// (on the runner above, whose compiled code the game leaves unused): run
// headless, the runner reports it framed by the rule lines and exits with
// status 1 through its orderly shutdown.
TEST(RunnerProcess, AnUncaughtThrowInBytecodeExitsHeadlessWithOne)
{
    GameDataBuilder game;
    game.header.gameName = "throwing_game";
    game.codeNames = FatalCodeNames();
    GameDataBytecode create;
    create.name = "dvl_Object_obj_throw_Create_0";
    std::string error;
    ASSERT_TRUE(Bcasm_Assemble(".line 1\npush.s \"nothing catches this\"\nconv.s.v\ncall @@throw@@ 1\npopz.v\n",
                               &create.program, &error))
        << error;
    game.bytecode.push_back(create);
    GameDataObject object;
    object.name = "obj_throw";
    object.events = {{0, 0, create.name}};
    game.objects.push_back(object);
    GameDataRoom room;
    room.name = "room_throw";
    room.speed = 60;
    GameDataInstance instance;
    instance.object = "obj_throw";
    room.instances.push_back(instance);
    game.rooms.push_back(room);
    const fs::path path = fs::temp_directory_path() / ("runner_throw_" + std::to_string(getpid()) + ".win");
    ASSERT_TRUE(game.Write(path.string(), &error)) << error;

    RunResult r = RunRunner({"-game", path.string(), "-headless"}, -1, FATAL_RUNNER_EXE);
    fs::remove(path);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string rule(92, '#');
    const size_t first = r.output.find(rule + "\n");
    ASSERT_NE(first, std::string::npos) << r.output;
    const size_t message = r.output.find("Unable to find a handler for exception nothing catches this\n", first);
    ASSERT_NE(message, std::string::npos) << r.output;
    const size_t second = r.output.find(rule + "\n", message);
    ASSERT_NE(second, std::string::npos) << r.output;
    // The stack lines are the running functions' frames: the builtin that
    // threw (interpreted code links no frame of its own).
    const size_t stackLine = r.output.find("@@throw@@\n", second);
    const size_t ending = r.output.find("Ending the game after an uncaught error (exit code 1)\n");
    EXPECT_NE(stackLine, std::string::npos) << r.output;
    ASSERT_NE(ending, std::string::npos) << r.output;
    EXPECT_LT(second, ending);
    EXPECT_EQ(Count(r.output, "Ending the game after an uncaught error"), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "Sanitizer"), 0u) << r.output;
    EXPECT_EQ(Count(r.output, "runtime error:"), 0u) << r.output;
}

TEST(RenameAtFiles, MovesIntoFoldersAndSkipsHostileNames)
{
    fs::path dir = fs::temp_directory_path() / ("runner_at_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto touch = [&](const std::string& name) { std::ofstream(dir / name) << name; };
    touch("a@b@c.txt");
    touch("plain.txt");
    touch("@rooted.txt");
    touch("..@escape.txt");
    touch("a@@b.txt");
    touch(".hidden@x.txt");
    touch("ro@x.txt");
    fs::permissions(dir / "ro@x.txt", fs::perms::owner_write, fs::perm_options::remove);

    Runner_RenameAtFiles(dir.c_str());

    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "a@b@c.txt"));
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));
    for (const char* kept : {"@rooted.txt", "..@escape.txt", "a@@b.txt", ".hidden@x.txt"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
    EXPECT_TRUE(fs::exists(dir / "ro@x.txt"));
    fs::remove_all(dir);
}

// Moves never pass through a symbolic link and never replace a file; what
// cannot be done is skipped and reported.
TEST(RenameAtFiles, NoMoveFollowsALinkOrReplacesAFile)
{
    const std::string tag = std::to_string(getpid());
    const fs::path dir = fs::temp_directory_path() / ("runner_at_links_" + tag);
    const fs::path outside = fs::temp_directory_path() / ("runner_at_outside_" + tag);
    fs::remove_all(dir);
    fs::remove_all(outside);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "keep");
    fs::create_directories(outside);
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    fs::create_directory_symlink(outside, dir / "out");
    fs::create_directory_symlink(outside, dir / "a" / "deep");
    write(outside / "target.txt", "outside");
    fs::create_symlink(outside / "target.txt", dir / "linked@target.txt");
    write(dir / "out@f.txt", "through a link");
    write(dir / "a@deep@g.txt", "through a deeper link");
    write(dir / "keep" / "f.txt", "old");
    write(dir / "keep@f.txt", "new");
    write(dir / "a@fresh.txt", "moved");

    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    Runner_RenameAtFiles(dir.c_str());
    Console_Settings().overlayLogHook = nullptr;

    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), {}),
              std::vector<fs::path>{outside / "target.txt"});
    for (const char* kept : {"out@f.txt", "a@deep@g.txt", "keep@f.txt"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
        EXPECT_NE(console.find(std::string("Renaming \"") + kept + "\" skipped: "), std::string::npos) << console;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "linked@target.txt"));
    EXPECT_FALSE(fs::exists(dir / "linked"));
    std::string text;
    std::getline(std::ifstream(dir / "keep" / "f.txt"), text);
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "fresh.txt"));
    fs::remove_all(dir);
    fs::remove_all(outside);
}

// The lines "saved frame <n> (<bytes> bytes, checksum <x>)" of a run's
// rollback log, without their time prefix.
std::vector<std::string> SavedFrameLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = output.find(" : saved frame ", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at + 3, end - at - 3));
        at = end;
    }
    return lines;
}

// Two runner processes play the demo with the same recorded input: R on
// the third frame takes them to room_rollback, whose host starts a
// two-player sync test; Right held for 60 frames moves player 0's ship and
// D held for 30 player 1's, and Escape ends the game. With rollback_log=1
// both log every saved frame, and the lines agree frame by frame.
TEST(RunnerProcess, TwoRunsOfTheSyncTestSaveTheSameFrames)
{
    const std::string recording = (fs::temp_directory_path() / ("rollback_input_" + std::to_string(getpid()))).string();
    constexpr int kFrames = 110;
    IO_SetFrameFile(recording, true, false);
    IO_Init();
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == 2) IO_OnKeyDown('R', false);
        if (frame == 3) IO_OnKeyUp('R');
        if (frame == 10) IO_OnKeyDown(39, false);
        if (frame == 70) IO_OnKeyUp(39);
        if (frame == 70) IO_OnKeyDown('D', false);
        if (frame == 100) IO_OnKeyUp('D');
        if (frame == 105) IO_OnKeyDown(27, false);
        IO_Update();
    }
    IO_Shutdown();
    IO_SetFrameFile("", false, false);
    ASSERT_EQ(fs::file_size(recording), size_t(kFrames * kFrameRecordSize));

    setenv("rollback_log", "1", 1);
    const RunResult first = RunRunner({"-game", DEMO_DATA, "-playback", recording});
    const RunResult second = RunRunner({"-game", DEMO_DATA, "-playback", recording});
    unsetenv("rollback_log");
    fs::remove(recording);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(first.output.find("Starting in local synctest mode, all events will fire twice."), std::string::npos)
        << first.output;
    const std::vector<std::string> a = SavedFrameLines(first.output), b = SavedFrameLines(second.output);
    // About a hundred frames in room_rollback, each saved twice from the
    // second on, and frame 0 before the first.
    ASSERT_GE(a.size(), 150u) << first.output;
    EXPECT_NE(first.output.find("Creating player object for player 1."), std::string::npos) << first.output;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.front().rfind("saved frame 0 (", 0), 0u) << a.front();
    EXPECT_EQ(first.output.find("does not match"), std::string::npos) << first.output;
}

}  // namespace
