// Device and application builtins: base64, URLs, the pause step and the
// fixed answers.
#include <string>
#include <vector>

#include "Function_TestSupport.h"
#include "io/PauseEvent.h"
#include "run/Device_Builtins.h"
#include "run/OS_Queries.h"

namespace {

class DeviceBuiltins : public FunctionFixture {
protected:
    static inline std::vector<std::string> s_opened;
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Device_RegisterBuiltins();
        s_opened.clear();
        OS_SetUrlLauncher([](const char* const* argv) {
            for (int i = 0; argv[i]; ++i) s_opened.emplace_back(argv[i]);
            return true;
        });
    }
    void TearDown() override
    {
        OS_SetUrlLauncher(nullptr);
        FunctionFixture::TearDown();
    }
};

TEST_F(DeviceBuiltins, Base64)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"base64_encode", "", ""},        {"base64_encode", "A", "QQ=="}, {"base64_encode", "AB", "QUI="},
        {"base64_encode", "ABC", "QUJD"}, {"base64_decode", "QUJD", "ABC"}, {"base64_decode", "QU JD", "A"},
        {"base64_decode", "QQ==QUJD", "A"}, {"base64_decode", "Q", ""},  {"base64_decode", "AAAA", ""},
        {"base64_decode", "QUJD-_", "ABC"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Call(c.name, {c.in})), c.out) << c.name << " " << c.in;
    EXPECT_EQ(Show(Call("base64_decode", {Call("base64_encode", {"h\xC3\xA9llo"})})), "h\xC3\xA9llo");
}

TEST_F(DeviceBuiltins, UrlsOpenOnlyWebAddresses)
{
    EXPECT_EQ(Call("url_open", {"https://example.org/a"}).Real(), 0.0);
    ASSERT_FALSE(s_opened.empty());
    EXPECT_EQ(s_opened.back(), "https://example.org/a");
    s_opened.clear();
    const struct {
        std::vector<ScriptVar> args;
        const char* message;
    } refused[] = {
        {{"C:\\games\\missing.txt"},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{"FILE:/etc/passwd"}, "Requested URI protocol is not supported."},
        {{"JavaScript:alert(1)"}, "Requested URI protocol is not supported."},
        {{5.0}, "Illegal argument type"},
    };
    for (const auto& r : refused) {
        std::vector<ScriptVar> args = r.args;
        EXPECT_EQ(Call("url_open", args).Real(), 0.0);
        EXPECT_EQ(LastError(), r.message);
    }
    Call("url_open_ext", {});
    EXPECT_EQ(LastError(), "Illegal argument count");
    // Other schemes reach the host's opener, which refuses them.
    EXPECT_EQ(Call("url_open_full", {"mailto:someone", "_blank", ""}).Real(), 1.0);
    EXPECT_TRUE(s_opened.empty());
    EXPECT_EQ(Show(Call("url_get_domain", {1.0})), "localhost");
}

TEST_F(DeviceBuiltins, QueriesAndThePausedStep)
{
    EXPECT_EQ(Call("os_is_paused").Real(), 0.0);
    PauseEvent_Register();
    PauseEvent_Update();
    EXPECT_EQ(Call("os_is_paused").Real(), 1.0);
    PauseEvent_Update();
    EXPECT_EQ(Call("os_is_paused").Real(), 0.0);

    EXPECT_EQ(Call("os_is_network_connected", {4.0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(LastError(), "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
    s_errors.clear();
    EXPECT_EQ(Call("os_is_network_connected").Kind(), VALUE_BOOL);
    EXPECT_EQ(Show(Call("os_get_config")), "Default");
    EXPECT_EQ(Call("code_is_compiled").Real(), 1.0);
    EXPECT_EQ(Call("Vexa_GetDevice").Real(), -1.0);
    EXPECT_GE(Call("get_timer").Real(), 0.0);
    EXPECT_GT(Call("display_get_dpi_x").Real(), 0.0);
    Call("analytics_event_ext", {"e", "k"});
    EXPECT_TRUE(s_errors.empty());
    Call("analytics_event_ext", {"e", "k", Bool(true)});
    EXPECT_EQ(LastError(), "malformed analytics parameter must be string, number pair");
}

}  // namespace
