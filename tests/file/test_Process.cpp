// Starting another process: arguments reach it as given, spaces and
// semicolons included, and no shell reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "File_TestSupport.h"
#include "instance/Game_Process.h"

namespace {

class ProcessTest : public FileFixture {};

TEST_F(ProcessTest, ArgumentsWithSpacesAndSemicolonsArriveWhole)
{
    // The shell here is the program started, not a reader of the line: its
    // script writes each argument it got between bars.
    const std::string parameters =
        "-c \"printf '|%s' \\\"$@\\\" > args.txt\" sh \"a b\" \"c;touch injected\" plain";
    ASSERT_TRUE(Process_Launch("/bin/sh", parameters.c_str(), m_outside.c_str(), true));
    EXPECT_EQ(ReadFile(m_outside + "args.txt"), "|a b|c;touch injected|plain");
    EXPECT_FALSE(Exists(m_outside + "injected"));
    EXPECT_FALSE(Process_Launch("/no/such/program", "", nullptr, true));
}

TEST_F(ProcessTest, TheGameItselfStartsInAFolderUnderTheCurrentOne)
{
    EXPECT_FALSE(Process_Launch(nullptr, "", "", true));
    EXPECT_EQ(Log(), "");
    const std::string current = std::filesystem::current_path().string();
    const struct {
        const char* given;
        std::string folder;
    } cases[] = {
        {"/no-such-folder", current + "/no-such-folder"},
        {"no-such-folder", current + "/no-such-folder"},
        {"\\no-such-folder", current + "/no-such-folder"},
    };
    for (const auto& c : cases) {
        ClearLog();
        // The folder is not there, so nothing is started.
        EXPECT_FALSE(Process_Launch("", "--gtest_list_tests", c.given, true));
        EXPECT_EQ(Log(), "Setting workingdir to " + c.folder +
                             "\nCreateProcess() failed with error code: 0x2\n")
            << c.given;
    }
}

TEST_F(ProcessTest, ParametersSplitLikeACommandLine)
{
    EXPECT_EQ(Process_SplitParameters("a  \"b c\" d\\\"e \"\""),
              (std::vector<std::string>{"a", "b c", "d\"e", ""}));
    EXPECT_TRUE(Process_SplitParameters(nullptr).empty());
}

}  // namespace
