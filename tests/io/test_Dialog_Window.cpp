// The dialogs drawn in the window, answered as a person would: typed text
// (surrogate halves, Backspace, the 4096-unit cap), Enter, Escape, Tab and
// clicks on the laid-out controls; the game does not see what a dialog
// took; modal dialogs run the modal-frame loop and answer Cancel without
// one; file dialogs check their path; prompts are fitted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "file/Async_Request.h"
#include "io/Dialog_Queue.h"
#include "io/Dialog_Window.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Maps.h"

namespace {

class WindowDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IO_SetSystemKeyReader([](int) { return false; });
        IO_Init();
        IO_Update();
        Dialog_FreePending();
        DialogWindow_Reset();
        Dialog_SetHost(&Dialog_WindowHost());
    }
    void TearDown() override
    {
        Dialog_SetHost(nullptr);
        DialogWindow_SetModalFrame(nullptr);
        DialogWindow_Reset();
        Dialog_FreePending();
        for (int32_t m : maps) InputMap_Destroy(m);
        IO_SetSystemKeyReader(nullptr);
    }
    std::vector<int32_t> Deliver()
    {
        static std::vector<int32_t>* out;
        std::vector<int32_t> got;
        out = &got;
        Dialog_Pump();
        Async_HandOut([](int32_t kind, int32_t map) {
            if (kind == kAsyncDialogEvent) out->push_back(map);
        });
        maps.insert(maps.end(), got.begin(), got.end());
        return got;
    }
    static double Real(int32_t map, const char* key)
    {
        double v = -999;
        InputMap_FindReal(map, key, &v);
        return v;
    }
    static std::string Str(int32_t map, const char* key)
    {
        std::string v = "<none>";
        InputMap_FindString(map, key, &v);
        return v;
    }
    static void Type(const std::u16string& text)
    {
        for (char16_t unit : text) IO_OnChar(unit);
    }
    static void Key(int vk)
    {
        IO_OnKeyDown(vk, false);
        IO_OnKeyUp(vk);
    }
    // A left click in the middle of a control of the top dialog.
    static bool Click(const char* control)
    {
        int x, y, w, h;
        if (!DialogWindow_ControlRect(control, &x, &y, &w, &h)) return false;
        IO_OnMouseButtonDown(1, x + w / 2, y + h / 2);
        IO_OnMouseButtonUp(1, x + w / 2, y + h / 2);
        return true;
    }
    std::vector<int32_t> maps;
};

TEST_F(WindowDialogTest, TypedTextAndEnterAnswerTheInputAndTheGameSeesNoneOfIt)
{
    const int id = Dialog_QueueInput("Name?", "ab");
    ASSERT_TRUE(DialogWindow_Shown());
    // "c", a character above the basic plane, Backspace over it, then "d"
    // and a lone low half, which is dropped.
    Type(u"c\U0001F600");
    EXPECT_EQ(DialogWindow_FieldText(0), "abc\xF0\x9F\x98\x80");
    Type(u"\bd");
    IO_OnChar(0xDC00);
    Key(13);
    EXPECT_FALSE(DialogWindow_Shown());
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "");
    EXPECT_FALSE(IO_KeyPressed(13));
    EXPECT_FALSE(IO_KeyReleased(13));
    const std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "id"), id);
    EXPECT_EQ(Str(got[0], "result"), "abcd");
    EXPECT_EQ(Real(got[0], "status"), 1);
    // With no dialog up the same keys are the game's again.
    Type(u"x");
    Key(13);
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "x");
    EXPECT_TRUE(IO_KeyReleased(13));
}

TEST_F(WindowDialogTest, EditFieldsHoldAtMost4096UnitsWhole)
{
    Dialog_QueueInput("long?", "");
    for (int i = 0; i < 2047; ++i) Type(u"\U00010348");  // two units each
    Type(u"\U00010348");  // 4094 + 2 = 4096
    Type(u"z");           // over the cap
    const std::string text = DialogWindow_FieldText(0);
    EXPECT_EQ(text.size(), 2048u * 4);
    EXPECT_EQ(text.substr(text.size() - 4), "\xF0\x90\x8D\x88");
    Type(u"\b");
    Type(u"yz");  // 4094 + 2
    EXPECT_EQ(DialogWindow_FieldText(0).substr(2047 * 4), "yz");
}

TEST_F(WindowDialogTest, LoginMasksThePasswordTabSwitchesAndClicksAnswer)
{
    const int id = Dialog_QueueLogin("bob", "p#1");
    EXPECT_EQ(DialogWindow_ShownFieldText(1), "***");
    Type(u"x");
    Key(9);
    Type(u"2");
    EXPECT_EQ(DialogWindow_FieldText(0), "bobx");
    EXPECT_EQ(DialogWindow_FieldText(1), "p#12");
    EXPECT_EQ(DialogWindow_ShownFieldText(1), "****");
    // A click on the user field moves the focus back.
    ASSERT_TRUE(Click("edit0"));
    Type(u"\b");
    ASSERT_TRUE(Click("OK"));
    std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "id"), id);
    EXPECT_EQ(Str(got[0], "username"), "bob");
    EXPECT_EQ(Str(got[0], "password"), "p#12");
    EXPECT_EQ(Real(got[0], "status"), 4);
    // Cancel by click: status 0 and empty texts.
    Dialog_QueueLogin("ann", "pw");
    ASSERT_TRUE(Click("Cancel"));
    got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "status"), 0);
    EXPECT_EQ(Str(got[0], "username"), "");
}

TEST_F(WindowDialogTest, QuestionsMessagesAndClicksOutside)
{
    Dialog_QueueQuestion("Sure?");
    const int message = Dialog_QueueMessage("Hello");
    // A click outside a modeless dialog is the game's.
    IO_OnMouseButtonDown(1, 1, 1);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    IO_OnMouseButtonUp(1, 1, 1);
    ASSERT_TRUE(Click("No"));
    std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "value"), 0);
    EXPECT_EQ(Str(got[0], "result"), "");
    // The asynchronous message answers to OK only.
    ASSERT_EQ(Dialog_OnScreen(), message);
    Key(27);
    EXPECT_TRUE(DialogWindow_Shown());
    EXPECT_FALSE(Click("Cancel"));
    Key(13);
    got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "status"), 1);
}

TEST_F(WindowDialogTest, ModalOverAsyncRunsItsLoopAndLeavesTheRequestOpen)
{
    const int id = Dialog_QueueInput("async?", "");
    // The person answers the modal dialog on its second frame.
    static int frames;
    frames = 0;
    DialogWindow_SetModalFrame([] {
        if (++frames == 2) {
            for (char c : std::string("12.5abc")) IO_OnChar(uint32_t(c));
            IO_OnKeyDown(13, false);
        }
        return true;
    });
    std::string answer;
    EXPECT_TRUE(InputQuery("modal?", "", &answer));
    EXPECT_EQ(answer, "12.5abc");
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(Deliver().empty());
    EXPECT_EQ(Dialog_OnScreen(), id);
    EXPECT_EQ(DialogWindow_FieldText(0), "");
    // An ending game cancels a modal dialog; so does having no loop at all.
    DialogWindow_SetModalFrame([] { return false; });
    EXPECT_FALSE(ShowQuestion("quit?"));
    DialogWindow_SetModalFrame(nullptr);
    EXPECT_FALSE(InputQuery("nobody?", "x", &answer));
    EXPECT_TRUE(ShowErrorDialog("report", false)) << "no Ignore: Abort";
    EXPECT_FALSE(ShowErrorDialog("report", true));
}

TEST_F(WindowDialogTest, TheErrorReportOffersIgnoreOnlyWhenAllowed)
{
    static bool sawIgnore;
    static const char* press;
    const struct {
        bool allowIgnore;
        const char* press;
        bool abort;
    } cases[] = {{false, "Abort", true}, {true, "Abort", true}, {true, "Ignore", false}};
    for (const auto& c : cases) {
        press = c.press;
        DialogWindow_SetModalFrame([] {
            int x, y, w, h;
            sawIgnore = DialogWindow_ControlRect("Ignore", &x, &y, &w, &h);
            // Clear then Copy leaves the dialog up.
            Click("Clear");
            Click("Copy");
            Click(press);
            return true;
        });
        EXPECT_EQ(ShowErrorDialog("boom", c.allowIgnore), c.abort) << c.press;
        EXPECT_EQ(sawIgnore, c.allowIgnore);
    }
}

TEST_F(WindowDialogTest, FileDialogsAskForAnExistingFileOrFolder)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("dialog_window_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "save.txt";
    std::fclose(std::fopen(file.c_str(), "w"));
    static std::vector<std::function<void()>> steps;
    static size_t step;
    DialogWindow_SetModalFrame([] {
        if (step < steps.size()) steps[step++]();
        return true;
    });
    const struct {
        bool open;
        std::string typed;  // after the folder the dialog starts in
        std::string path;   // "" when the dialog must stay up
    } cases[] = {
        {true, "missing.txt", ""},
        {true, "save.txt", (dir / "save.txt").string()},
        {false, "new.txt", (dir / "new.txt").string()},
        {false, "notes", (dir / "notes.txt").string()},  // the filter's extension
        {false, "nofolder/new.txt", ""},
    };
    for (const auto& c : cases) {
        static std::string typed;
        typed = c.typed;
        step = 0;
        steps = {[] {
                     for (char ch : typed) IO_OnChar(uint32_t(ch));
                     IO_OnKeyDown(13, false);
                 },
                 [] { IO_OnKeyDown(27, false); }};
        std::string path;
        const bool chosen = c.open ? Dialog_GetOpenFileName("Text|*.txt", "", dir.string(), "", &path)
                                   : Dialog_GetSaveFileName("Text|*.txt", "", dir.string(), "", &path);
        EXPECT_EQ(chosen, !c.path.empty()) << c.typed;
        if (chosen) {
            EXPECT_EQ(path, c.path);
        }
        EXPECT_EQ(step, chosen ? 1u : 2u) << "a refused path keeps the dialog up";
    }
    fs::remove_all(dir);
}

TEST(DialogFilters, TheSaveDialogsDefaultExtension)
{
    const struct {
        const char* filter;
        const char* extension;
    } cases[] = {{"Text|*.txt", "txt"},     {"Text|*.txt|All|*.*", "txt"}, {"Pictures|*.png;*.jpg", "png"},
                 {"All|*.*", ""},           {"*.txt", ""},                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Dialog_DefaultExtension(c.filter), c.extension) << c.filter;
}

TEST_F(WindowDialogTest, PromptsAreFittedByLines)
{
    EXPECT_EQ(DialogWindow_PromptLines("a\nb\nc", 300), 4);
    EXPECT_EQ(DialogWindow_PromptLines("", 300), 2);
    EXPECT_EQ(DialogWindow_PromptLines("one\n", 300), 3);
}

}  // namespace
