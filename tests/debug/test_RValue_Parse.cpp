// Text to bool, real and 64-bit integer, with and without reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Error.h"
#include "script/RValue_Parse.h"

namespace {

// Checks text parsing through a table of cases per target type, each row giving the text, the
// expected value and whether the parse must fail. The value is a double shared by the tests: the
// bool test compares it with 0, the integer test casts it to int64_t.
struct ParseCase {
    const char* text;
    double value;
    bool failed;
};

class RValueParseTest : public ::testing::Test {
protected:
    // Static because the hook in SetUp is a lambda without captures, so it cannot reach a fixture
    // member through this.
    static inline std::vector<std::string> s_errors;
    void SetUp() override
    {
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }
    void TearDown() override { Error_SetScriptHooks(nullptr, nullptr); }
};

TEST_F(RValueParseTest, Bool)
{
    // True means above one half: 0.6 passes, exactly 0.5 does not, and 1e3 reads as 1000. A failed
    // parse gives false.
    const ParseCase cases[] = {{"0.6", 1, false}, {"0.5", 0, false}, {"TRUE", 1, false}, {"False", 0, false},
                               {"1e3", 1, false}, {"yes", 0, true},  {"", 0, true}};
    for (const ParseCase& c : cases) {
        bool failed = false;
        EXPECT_EQ(RValue_ParseBool(c.text, false, &failed), c.value != 0) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    EXPECT_TRUE(s_errors.empty());
    bool failed = false;
    RValue_ParseBool("yes", true, &failed);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "unable to convert string \"yes\" to bool");
}

TEST_F(RValueParseTest, Real)
{
    // Starts true so that the check after "12abc" proves a successful parse clears the flag.
    bool failed = true;
    EXPECT_EQ(RValue_ParseReal("12abc", false, &failed), 12);
    EXPECT_FALSE(failed);
    EXPECT_EQ(RValue_ParseReal("abc", true, &failed), 0);
    EXPECT_TRUE(failed);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "unable to convert string \"abc\" to float");
}

TEST_F(RValueParseTest, Int64)
{
    // Digits are read up to the first unusable character: "0b102" stops at the 2, leaving binary
    // 10, which is 2. Only a lowercase prefix counts, so "0B101" is the decimal 0 before the B.
    const ParseCase cases[] = {{"0b101", 5, false}, {"0b", 0, true},    {"0b102", 2, false}, {"0B101", 0, false},
                               {" -42", -42, false}, {"12abc", 12, false}, {"abc", 0, true}};
    for (const ParseCase& c : cases) {
        bool failed = false;
        EXPECT_EQ(RValue_ParseInt64(c.text, false, &failed), int64_t(c.value)) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    bool failed = false;
    // Twenty nines exceed the 64-bit range, so the result clamps to the nearest limit instead of
    // wrapping.
    EXPECT_EQ(RValue_ParseInt64("99999999999999999999", false, &failed), INT64_MAX);
    EXPECT_EQ(RValue_ParseInt64("-99999999999999999999", false, &failed), INT64_MIN);
    EXPECT_TRUE(s_errors.empty());
}

}  // namespace
