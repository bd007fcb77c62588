// Consoles: standard-output shaping, the output files, and the in-memory
// console.
#include <gtest/gtest.h>

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Console.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that carriage returns survive for comparison. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Captures what the consoles write to standard output.
class StdoutCapture {
public:
    StdoutCapture()
    {
        // Text already waiting in the stream belongs to the old destination and has to leave
        // before the descriptor is switched.
        std::fflush(stdout);
        path_ = fs::temp_directory_path() / ("console_" + std::to_string(getpid()) + ".txt");
        saved_ = dup(STDOUT_FILENO);
        FILE* f = std::fopen(path_.c_str(), "w");
        // Descriptor 1 now refers to the file by itself, so closing f does not end the capture.
        dup2(fileno(f), STDOUT_FILENO);
        std::fclose(f);
    }
    // Call it once for each capture and before checking anything: it puts the real standard output
    // back, closes the saved descriptor and deletes the file.
    std::string Finish()
    {
        // The flush must come before the descriptor is restored, or the buffered text would go to
        // the real output and be missing from the file.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::string text = ReadFile(path_);
        fs::remove(path_);
        return text;
    }

private:
    fs::path path_;
    int saved_;
};

TEST(Console, LineEndPairsBecomeOneNewlineAndLongTextIsCut)
{
    StdoutCapture capture;
    // Both \r\n and \n\r shrink to one newline, while a lone \r stays as it is.
    MainConsole.Output("%s", "a\r\nb\n\rc\rd");
    // One call writes at most 4095 characters, so 905 of the 5000 are dropped. The null format
    // after it prints nothing.
    MainConsole.Output("%s", std::string(5000, 'x').c_str());
    MainConsole.Output(nullptr);
    std::string out = capture.Finish();
    EXPECT_EQ(out, "a\nb\nc\rd" + std::string(4095, 'x'));
}

TEST(Console, EachConsoleWritesOnlyItsOwnFile)
{
    fs::path dir = fs::temp_directory_path() / ("console_files_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Console_SetOutputFile((dir / "main.txt").c_str());
    Console_SetDebugOutputFile((dir / "debug.txt").c_str());
    StdoutCapture capture;
    MainConsole.Output("main %d\n", 1);
    DebugConsole.Output("debug %d\n", 2);
    // The quiet console's text must turn up in neither file nor in standard output.
    QuietConsole.Output("quiet\n");
    std::string out = capture.Finish();
    // The output files are global settings, so they are unset before the folder is read and
    // removed.
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);

    EXPECT_EQ(ReadFile(dir / "main.txt"), "main 1\n");
    EXPECT_EQ(ReadFile(dir / "debug.txt"), "debug 2\n");
    EXPECT_EQ(out, "main 1\ndebug 2\n");
    fs::remove_all(dir);
}

// An older data file's lines reach standard output whole and unshaped, and
// still reach the output file, the debugger output and the overlay's log.
TEST(Console, OlderDataFileLinesStillReachTheOtherDestinations)
{
    // Static so that the hook, a lambda without captures, can append to it.
    static std::string hooked;
    hooked.clear();
    const fs::path dir = fs::temp_directory_path() / ("console_v1_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ConsoleSettings& settings = Console_Settings();
    settings.version2 = false;
    settings.overlayLogHook = [](const char* text) { hooked += text; };
    Console_SetOutputFile((dir / "main.txt").c_str());
    StdoutCapture capture;
    MainConsole.Output("%s", "a\r\nb\n");
    MainConsole.Output("%s", std::string(5000, 'x').c_str());
    const std::string out = capture.Finish();
    Console_SetOutputFile(nullptr);
    settings.overlayLogHook = nullptr;
    // The settings are shared by all consoles in the process, so the newer shaping is switched
    // back on for the tests that follow.
    settings.version2 = true;

    // Only standard output gets all 5000 characters. The file and the overlay hook get 4095,
    // though their line ends stay unshaped too.
    EXPECT_EQ(out, "a\r\nb\n" + std::string(5000, 'x'));
    EXPECT_EQ(ReadFile(dir / "main.txt"), "a\r\nb\n" + std::string(4095, 'x'));
    EXPECT_EQ(hooked, "a\r\nb\n" + std::string(4095, 'x'));
    fs::remove_all(dir);
}

TEST(Console, FormatCharactersInGameTextArePrintedAsText)
{
    StdoutCapture capture;
    // The text travels as an argument of "%s" and is never parsed as a format. Parsed as one, %s
    // and %n would fetch arguments that do not exist.
    const char* fromGame = "100%s %n %d";
    MainConsole.Output("%s", fromGame);
    EXPECT_EQ(capture.Finish(), fromGame);
}

// Lines wait in the stream until a flush; a crash's handler still writes
// the waiting ones, in order, without the stream.
TEST(Console, LinesWaitForTheFlushAndACrashStillWritesThem)
{
    // A terminal's stream writes each line itself.
    if (__flbf(stdout)) GTEST_SKIP() << "standard output is line-buffered";
    const fs::path path = fs::temp_directory_path() / ("console_wait_" + std::to_string(getpid()) + ".txt");
    // The descriptor is switched by hand here because the file is read between writes, while
    // StdoutCapture gives its text only at the end.
    const int saved = dup(STDOUT_FILENO);
    std::fflush(stdout);
    FILE* f = std::fopen(path.c_str(), "w");
    dup2(fileno(f), STDOUT_FILENO);
    std::fclose(f);
    MainConsole.Output("first\n");
    DebugConsole.Output("second\n");
    // Both lines are still in the stream's buffer, so the file is empty at this point.
    const std::string beforeFlush = ReadFile(path);
    Console_Flush();
    const std::string flushed = ReadFile(path);
    MainConsole.Output("third\n");
    Console_WritePendingOnCrash();
    const std::string crashed = ReadFile(path);
    // What the crash path wrote is not written a second time.
    __fpurge(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fs::remove(path);
    // The checks wait until standard output is restored, so that a failure message does not land
    // in the deleted file.
    EXPECT_EQ(beforeFlush, "");
    EXPECT_EQ(flushed, "first\nsecond\n");
    EXPECT_EQ(crashed, "first\nsecond\nthird\n");
}

TEST(ErrStreamConsole, GrowsPastItsFirstCapacity)
{
    TErrStreamConsole console;
    EXPECT_STREQ(console.GetText(), "");
    std::string piece(10000, 'y');
    for (int i = 0; i < 15; ++i) console.Output("%s", piece.c_str());
    const char* last = console.Append("%s", "end");
    // Fifteen pieces of 10000 characters and the 3 of "end" make 150003. Append returns the start
    // of the piece just added, not of the whole text.
    EXPECT_EQ(std::string(console.GetText()).size(), 150003u);
    EXPECT_STREQ(last, "end");
}

// One piece of output is cut to 16383 characters; the text itself keeps
// everything.
TEST(ErrStreamConsole, OnePieceIsCutTheTextIsNot)
{
    TErrStreamConsole console;
    const std::string piece(20000, 'z');
    console.Output("%s", piece.c_str());
    EXPECT_EQ(std::string(console.GetText()), std::string(16383, 'z'));
    for (int i = 0; i < 20; ++i) console.Output("%s", piece.c_str());
    // The first piece and the 20 after it are each cut to 16383, but their sum, 344043, is kept
    // whole.
    EXPECT_EQ(std::string(console.GetText()).size(), 21u * 16383u);
}

}  // namespace
