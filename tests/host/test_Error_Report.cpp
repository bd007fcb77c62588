// The runtime error report: headers by location, showing, and the end of the
// game after an aborting error.
#include <gtest/gtest.h>

#include <string>

#include "host/Error.h"
#include "run/Run_Hooks.h"

namespace {

struct ErrorFixture : ::testing::Test {
    static inline int quits = 0;
    static inline std::string dialogText;
    static inline int dialogs = 0;
    static inline bool ignoreOffered = false;
    void SetUp() override
    {
        // The names in the headers come from the layers above the host.
        Run_InstallHooks();
        Error_State() = ErrorState{};
        Error_State().showDialogs = true;
        Error_Location() = ErrorLocation{};
        quits = 0;
        dialogs = 0;
        Error_SetQuitHook([] { ++quits; });
        Error_SetDialog([](const char* text, bool allowIgnore) {
            ++dialogs;
            dialogText = text;
            ignoreOffered = allowIgnore;
            return false;  // Ignore
        });
        Error_SetScriptHooks(nullptr, nullptr);
    }
    void TearDown() override
    {
        Error_SetQuitHook(nullptr);
        Error_SetDialog(nullptr);
    }
};

TEST_F(ErrorFixture, HeaderNamesTheEventObjectAndAction)
{
    Error_Location().eventType = 3;
    Error_Location().eventNumber = 0;
    Error_ReportAndShow("boom", false, true);
    EXPECT_EQ(std::string(Error_LastText()),
              "ERROR in\naction number 1\nof  Step Event0\nfor object <undefined>:\n\n\nboom\n");
    EXPECT_TRUE(Error_State().errorOccurred);
    EXPECT_EQ(quits, 0);
}

TEST_F(ErrorFixture, RoomCreationCodeAndTimelineHeaders)
{
    Error_Location().eventType = -2;
    Error_ReportAndShow("bad", false, true);
    EXPECT_EQ(std::string(Error_LastText()).rfind("FATAL ERROR in Room Creation Code for room ", 0), 0u);

    Error_Location().eventType = 100000;
    Error_Location().eventNumber = 12;
    Error_ReportAndShow("bad", false, true);
    EXPECT_NE(std::string(Error_LastText()).find("at time step12\nof time line "), std::string::npos);
}

TEST_F(ErrorFixture, AbortEndsTheGameOnceAndLaterErrorsAreDropped)
{
    Error_Raise("first %d", 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(Error_State().endingAfterError);
    std::string first = Error_LastText();
    Error_Raise("second");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(std::string(Error_LastText()), first);
}

TEST_F(ErrorFixture, DialogOnlyWhenNotHeadlessAndDialogsOn)
{
    Error_State().headless = true;
    Error_Show("x", false);
    EXPECT_EQ(dialogs, 0);
    Error_State().headless = false;
    Error_State().showDialogs = false;
    Error_Show("x", false);
    EXPECT_EQ(dialogs, 0);
    Error_State().showDialogs = true;
    Error_Show("x", false);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(quits, 0);  // Ignore chosen
}

// The game's abort-on-every-error option takes the Ignore button away and
// ends the game even for an error shown without abort.
TEST_F(ErrorFixture, AbortOnEveryErrorOffersNoIgnore)
{
    Error_Show("x", false);
    EXPECT_TRUE(ignoreOffered);
    EXPECT_EQ(quits, 0);
    Error_State().abortOnAllErrors = true;
    Error_Show("y", false);
    EXPECT_FALSE(ignoreOffered);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(Error_State().endingAfterError);
}

TEST_F(ErrorFixture, SuppressedErrorsOnlySetTheFlag)
{
    Error_State().suppressed = true;
    Error_Raise("quiet");
    EXPECT_TRUE(Error_State().errorOccurred);
    EXPECT_EQ(quits, 0);
}

TEST_F(ErrorFixture, ThrowerReceivesReportAndStack)
{
    static std::string longMessage, script;
    static std::vector<std::string> stack;
    Error_SetScriptHooks(
        [] { return std::vector<ErrorStackEntry>{{"dvl_Script_inner", 4}, {"dvl_Script_outer", -1}}; },
        [](const char*, const char* lm, const char* s, int, const std::vector<std::string>& st) {
            longMessage = lm;
            script = s;
            stack = st;
        });
    Error_Raise("oops");
    EXPECT_EQ(script, "dvl_Script_inner");
    EXPECT_EQ(stack, (std::vector<std::string>{"dvl_Script_inner (line 4)", "dvl_Script_outer"}));
    EXPECT_NE(longMessage.find("oops"), std::string::npos);
    EXPECT_EQ(quits, 0);  // thrown, not shown
}

// Code the interpreter runs: the report names the script and line its
// debug information gives, with the source line, and takes an object
// event's action number from the digits ending the script's name; without
// debug information it names the code entry.
TEST_F(ErrorFixture, InterpretedCodeNamesItsPlace)
{
    static ErrorInterpreterPlace place;
    ErrorContext context;
    context.interpreterPlace = [](ErrorInterpreterPlace* p) {
        *p = place;
        return true;
    };
    Error_SetContext(context);
    Error_Location().eventType = 3;
    place = ErrorInterpreterPlace{"dvl_Object_obj_a_3_0", true, "dvl_Object_obj_a_Step_2", 7, "x = y / z;"};
    Error_ReportAndShow("boom", false, true);
    EXPECT_EQ(std::string(Error_LastText()), "ERROR in\naction number 2\nof <Unknown Event>\nfor object <undefined>:\n\n\n"
                                             "boom\n at dvl_Object_obj_a_Step_2 (line 7) - x = y / z;\n");
    place = ErrorInterpreterPlace{"dvl_Script_walk", false, "", 0, ""};
    Error_ReportAndShow("boom", false, true);
    EXPECT_EQ(std::string(Error_LastText()), "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\n"
                                             "boom\nat dvl_Script_walk\n");

    // Thrown, the exception carries the script and line.
    static std::string script;
    static int line = -1;
    Error_SetScriptHooks([] { return std::vector<ErrorStackEntry>{{"dvl_Script_walk", 0}}; },
                         [](const char*, const char*, const char* s, int l, const std::vector<std::string>&) {
                             script = s;
                             line = l;
                         });
    place = ErrorInterpreterPlace{"dvl_Script_walk", true, "walk", 12, "go();"};
    Error_Raise("oops");
    EXPECT_EQ(script, "walk");
    EXPECT_EQ(line, 12);
    Error_SetContext(ErrorContext{});
}

TEST(ErrorDialogText, LineEndsAndTabsAreLaidOut)
{
    std::string t = Error_FormatDialogText("a\tb\nc\r\nd\re");
    EXPECT_EQ(t, "\r\n" + std::string(43, '_') + "\r\na       b\r\nc\r\nd\r\ne");
    // Long texts full of tabs grow as needed.
    std::string many(5000, '\t');
    EXPECT_EQ(Error_FormatDialogText(many.c_str()).size(), 47u + 5000u * 7u);
}

}  // namespace
