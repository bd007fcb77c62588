// Host queries: opening URLs (only http and https, as an argument vector),
// folder paths as values, the locale, and the clipboard builtins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_Window.h"
#include "run/OS_Queries.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

// Checks the queries a game makes of its host: opening web addresses, folder values, the locale,
// the display and machine fallbacks, and the clipboard. No browser is started, because
// FakeLauncher stands in for the launcher, records each argument vector in g_launches and answers
// with g_launchSucceeds. Refusal messages are gathered in g_console through the console's log
// hook. The clipboard tests bring up the video layer and call the builtins by name through the
// function table.
std::vector<std::vector<std::string>> g_launches;
std::string g_console;
bool g_launchSucceeds = true;

// The vector ends at a null pointer. The texts are copied, so the record does not depend on how
// long the caller keeps them.
bool FakeLauncher(const char* const* argv)
{
    std::vector<std::string> args;
    for (const char* const* a = argv; *a; ++a) args.emplace_back(*a);
    g_launches.push_back(args);
    return g_launchSucceeds;
}

struct OpenURL : ::testing::Test {
    void SetUp() override
    {
        g_launches.clear();
        g_launchSucceeds = true;
        OS_SetUrlLauncher(FakeLauncher);
    }
    // The launcher setting outlasts the fixture, so the fake is taken out again.
    void TearDown() override { OS_SetUrlLauncher(nullptr); }
};

TEST(NormaliseURL, BackslashesAndDoubledSlashesButNotTheScheme)
{
    const char* cases[][2] = {
        {"http://example.com//a///b", "http://example.com/a/b"},
        {"https:\\\\example.com\\path\\\\file", "https://example.com/path/file"},
        {"http:///x", "http://x"},
        {"//x", "/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[128];
        OS_NormaliseURL(c[0], out, sizeof out);
        EXPECT_STREQ(out, c[1]) << c[0];
    }
}

TEST_F(OpenURL, WebAddressesStartTheBrowserWithAnArgumentVector)
{
    EXPECT_EQ(OS_OpenURL("HTTPS://example.com//a b;$(rm -rf x)"), 0.0);
    ASSERT_EQ(g_launches.size(), 1u);
    // The address stays a single argument, with its space and shell characters unsplit, and the
    // scheme keeps its capitals; only the doubled slash is reduced.
    EXPECT_EQ(g_launches[0], (std::vector<std::string>{"xdg-open", "HTTPS://example.com/a b;$(rm -rf x)"}));
    EXPECT_EQ(OS_OpenURL("http://example.com"), 0.0);
    EXPECT_EQ(g_launches.size(), 2u);

    g_launchSucceeds = false;
    // A launch that was tried and failed gives 1, the same answer as a refused address.
    EXPECT_EQ(OS_OpenURL("http://example.com"), 1.0);
}

TEST_F(OpenURL, OtherSchemesAreRefused)
{
    // The whole prefix has to match: httpx and a single slash after http: are refused, and so are
    // texts a program could take for an option or a path.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "mailto:a@b.c",
                            "--help", "/usr/bin/xterm", "httpx://example.com", "http:/example.com", ""}) {
        EXPECT_EQ(OS_OpenURL(url), 1.0) << url;
    }
    EXPECT_EQ(OS_OpenURL(nullptr), 1.0);
    EXPECT_TRUE(g_launches.empty());
}

TEST_F(OpenURL, ControlCharactersAndMissingHostsAreRefused)
{
    struct Case {
        const char* url;
        const char* message;
    };
    const char* control = "OpenURL: addresses with control characters are not opened.\n";
    const char* noHost = "OpenURL: addresses without a host are not opened.\n";
    const Case cases[] = {
        {"http://example.com/\n--help", control}, {"https://exa\tmple.com", control},
        {"http://example.com/\x1b[2J", control},  {"http://example.com/\x7f", control},
        {"http://", noHost},                       {"https:///", noHost},
        {"http://?q=1", noHost},                   {"http://#top", noHost},
        {"http://user@/x", noHost},                {"http://:8080/x", noHost},
    };
    // The hook captures nothing, which is why the text is gathered in a global.
    Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
    for (const Case& c : cases) {
        g_console.clear();
        EXPECT_EQ(OS_OpenURL(c.url), 1.0) << c.url;
        // Comparing the whole text also proves that each refusal logs exactly one message.
        EXPECT_EQ(g_console, c.message) << c.url;
    }
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_TRUE(g_launches.empty());

    // A host with a user part, a port or in brackets is a host.
    for (const char* url : {"http://a@example.com:8080/x", "http://[::1]:80/", "https://example.com?q"})
        EXPECT_EQ(OS_OpenURL(url), 0.0) << url;
    EXPECT_EQ(g_launches.size(), 3u);
}

TEST(DirectoryValue, SeparatorAddedOnlyWhenMissing)
{
    // A trailing backslash already counts as a separator, so nothing is added to the third path.
    // The empty path becomes a lone slash.
    const char* cases[][2] = {
        {"/home/a/save", "/home/a/save/"},
        {"/home/a/save/", "/home/a/save/"},
        {"C:\\games\\", "C:\\games\\"},
        {"", "/"},
    };
    for (const auto& c : cases) {
        RValue v = RValue_Undefined();
        Path_ToDirectoryValue(&v, c[0]);
        ASSERT_EQ(v.Kind(), unsigned(VALUE_STRING));
        EXPECT_STREQ(RValue_StringText(&v), c[1]);
        RValue_ReleaseRefs(&v);
    }
}

TEST(Locale, LanguageAndRegionFromTheEnvironment)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are removed before LANG is tried.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_AT.UTF-8@euro", 1);
    // From de_AT.UTF-8@euro, the language ends at the underscore and the region at the dot.
    EXPECT_STREQ(OS_GetLanguage(), "de");
    EXPECT_STREQ(OS_GetRegion(), "AT");
    setenv("LC_ALL", "pt_BR", 1);
    EXPECT_STREQ(OS_GetLanguage(), "pt");
    EXPECT_STREQ(OS_GetRegion(), "BR");
    // LANG still says de_AT here, so en and US show that LC_ALL decides and that the C locale has
    // these fallbacks.
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_STREQ(OS_GetLanguage(), "en");
    EXPECT_STREQ(OS_GetRegion(), "US");
    unsetenv("LC_ALL");
    EXPECT_GT(OS_GetVersion(), 65536.0);
}

TEST(HostQueries, FallbacksWithoutADisplay)
{
    // The video layer is not up: the system cannot say.
    EXPECT_EQ(Display_GetDpiX(), 96);
    EXPECT_EQ(Display_GetDpiY(), 96);
    char* guid = OS_GetMachineGuid();
    ASSERT_NE(guid, nullptr);
    EXPECT_GT(std::string(guid).size(), 0u);
    // The caller owns the returned text and frees it through the memory manager.
    MemoryManager::Free(guid);
}

struct Clipboard : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(Platform_VideoInit());
        // The table is emptied first, so the names looked up are those registered on the next
        // line.
        Function_Clear();
        OS_RegisterBuiltins();
    }
    void TearDown() override
    {
        Function_Clear();
        Platform_VideoQuit();
    }

    // Finds the builtin's id by name and passes pointers to the caller's arguments, which stay the
    // caller's to release, as does the result. With argc 0, args is never read and may be null.
    static RValue Call(const char* name, RValue* args, int argc)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, argc, id, pointers.data());
        return result;
    }
};

TEST_F(Clipboard, SetGetAndEmpty)
{
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "copied \xE2\x9C\x93");
    RValue r = Call("clipboard_set_text", &text, 1);
    EXPECT_EQ(r.Kind(), unsigned(VALUE_UNDEFINED));
    EXPECT_EQ(Call("clipboard_has_text", nullptr, 0).AsReal(), 1.0);
    RValue got = Call("clipboard_get_text", nullptr, 0);
    EXPECT_STREQ(RValue_StringText(&got), "copied \xE2\x9C\x93");
    // got is assigned again further down, so its string is released before it is overwritten.
    RValue_ReleaseRefs(&got);

    // A number is not a text: answered 0 and the clipboard is left alone.
    RValue number;
    number.InitReal(5);
    EXPECT_EQ(Call("clipboard_set_text", &number, 1).AsReal(), 0.0);
    EXPECT_EQ(Call("clipboard_has_text", nullptr, 0).AsReal(), 1.0);

    RValue_SetString(&text, "");
    Call("clipboard_set_text", &text, 1);
    // Setting an empty text leaves the clipboard counting as without text, and reading it then
    // gives an empty string, not undefined.
    EXPECT_EQ(Call("clipboard_has_text", nullptr, 0).AsReal(), 0.0);
    got = Call("clipboard_get_text", nullptr, 0);
    EXPECT_STREQ(RValue_StringText(&got), "");
    RValue_ReleaseRefs(&got);
    RValue_ReleaseRefs(&text);

    // The fixture makes no window, yet the answer still has the pointer kind.
    RValue handle = Call("window_handle", nullptr, 0);
    EXPECT_EQ(handle.Kind(), unsigned(VALUE_PTR));
}

}  // namespace
