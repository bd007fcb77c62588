// The game's clock and duration texts: timeToString's skipped zero units
// and its part count, getTimeUnit's strict comparisons and its tables kept
// in the function's static struct, and get_ms_now in UTC and east of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <ctime>
#include <string>

#include "Foundation_Fixture.h"
#include "function/Function_Date.h"

namespace {

class TimeUtilitiesTest : public FoundationFixture {};

TEST_F(TimeUtilitiesTest, TimeToStringTable)
{
    struct Row {
        double ms;
        ScriptVar parts;
        const char* text;
    };
    // 90061000 ms is 86400000 + 3600000 + 60000 + 1000, one of each unit. Undefined parts show at
    // most two units, and 4 shows them all. Remainders are cut, not rounded: 59999 gives 59s, and
    // 49 hours plus 61 seconds in three parts loses its last second.
    const Row rows[] = {
        {90061000, ScriptVar(), "1d 1h"},
        {90061000, ScriptVar(4.0), "1d 1h 1m 1s"},
        {90061000, ScriptVar(1.0), "1d"},
        {86460000, ScriptVar(), "1d 1m"},  // zero hours skipped, no part used
        {999, ScriptVar(), ""},
        {0, ScriptVar(), ""},
        {-5000, ScriptVar(), ""},
        {59999, ScriptVar(), "59s"},
        {3600000, ScriptVar(), "1h"},
        {3600000 * 49.0 + 61000, ScriptVar(3.0), "2d 1h 1m"},
        // Spans past 100,000 days (a server's "for ever") are clamped to it.
        {86400000 * 99999.0 + 3600000, ScriptVar(), "99999d 1h"},
        {1e308, ScriptVar(), "100000d"},
        {HUGE_VAL, ScriptVar(4.0), "100000d"},
        {-1e308, ScriptVar(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        ScriptVar text = Run(dvl_Script_timeToString, ScriptVar(row.ms), row.parts);
        // The kind is asserted first, so that the text is read only from a string, also where the
        // expected text is empty.
        ASSERT_EQ(text.Kind(), VALUE_STRING);
        EXPECT_STREQ(text.Text(), row.text);
    }
    // Digits in a text are divided as a number; undefined raises.
    EXPECT_STREQ(Run(dvl_Script_timeToString, ScriptVar("61000")).Text(), "1m 1s");
    CaptureErrors();
    Run(dvl_Script_timeToString, ScriptVar());
    EXPECT_FALSE(s_errors.empty());
}

TEST_F(TimeUtilitiesTest, GetTimeUnitTableAndItsStatics)
{
    struct Row {
        double ms;
        double time;
        const char* name;
    };
    // A value moves to the next unit only when it exceeds the divisor: 1000 stays in ms and 60000
    // stays 60 seconds, while 1500 becomes 1.5 seconds. 691200000 ms is 8 days, which is more than
    // 7 and so becomes 8/7 weeks.
    const Row rows[] = {
        {500, 500, "ms"},          {1000, 1000, "ms"},     {1500, 1.5, "second(s)"},
        {60000, 60, "second(s)"},  {90000, 1.5, "minute(s)"}, {3600000, 60, "minute(s)"},
        {7200000, 2, "hour(s)"},   {691200000, 8.0 / 7, "week(s)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        ScriptVar unit = Run(dvl_Script_getTimeUnit, ScriptVar(row.ms));
        VXObjectBase* o = RValue_AsObject(&unit.Value());
        ASSERT_NE(o, nullptr);
        // Asserted before the members are looked up, because the lookups below are dereferenced at
        // once.
        ASSERT_TRUE(o->HasMember("time") && o->HasMember("name"));
        EXPECT_DOUBLE_EQ(o->FindMemberByName("time")->val, row.time);
        EXPECT_STREQ(RValue_StringText(o->FindMemberByName("name")), row.name);
    }
    // Undefined compares with nothing: returned as it is, in "ms".
    ScriptVar unit = Run(dvl_Script_getTimeUnit, ScriptVar());
    VXObjectBase* o = RValue_AsObject(&unit.Value());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FindMemberByName("time")->Kind(), VALUE_UNDEFINED);
    EXPECT_STREQ(RValue_StringText(o->FindMemberByName("name")), "ms");

    // The tables are members of the function's static struct.
    VXObjectBase* statics = nullptr;
    // The static struct is fetched by the function's index in the link record, so the record is
    // searched by name first. This comes after the calls above, when getTimeUnit has already run.
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) {
        if (std::string(link.compiledScripts[i].name) == "dvl_Script_getTimeUnit")
            statics = Script_GetCodeStatic(int32_t(i));
    }
    ASSERT_NE(statics, nullptr);
    EXPECT_TRUE(statics->HasMember("divisors"));
    EXPECT_TRUE(statics->HasMember("names"));
}

// Runs each test once per time zone parameter. TZ and the date mode belong to the whole process,
// so TearDown puts the zone back and returns to local mode for the tests that follow.
class ClockTest : public FoundationFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        FoundationFixture::SetUp();
        const char* old = std::getenv("TZ");
        // An unset TZ is told apart from an empty one, as restoring them differs. The old value is
        // copied because setenv may invalidate the pointer from getenv.
        m_hadZone = old != nullptr;
        m_oldZone = old ? old : "";
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone) setenv("TZ", m_oldZone.c_str(), 1);
        else unsetenv("TZ");
        // The C library rereads TZ here; changing the environment alone need not reach its time
        // functions.
        tzset();
        Date_SetUtc(false);
        FoundationFixture::TearDown();
    }
    std::string m_oldZone;
    bool m_hadZone = false;
};

TEST_P(ClockTest, MillisecondsSinceTheEpochInUtcMode)
{
    Date_SetUtc(true);
    // The two time() readings bracket both calls. The 1 ms of slack below absorbs the rounding of
    // a clock counted in days.
    const double before = double(std::time(nullptr));
    const double first = Run(dvl_Script_get_ms_now).Real();
    const double second = Run(dvl_Script_get_ms_now).Real();
    const double after = double(std::time(nullptr));
    // Whole seconds times 1000, within the days' floating-point error.
    EXPECT_NEAR(first / 1000, std::round(first / 1000), 1e-6);
    EXPECT_GE(first, before * 1000 - 1);
    EXPECT_LE(second, after * 1000 + 1);
    // If the second turned over between the readings, the two results may rightly differ by 1000,
    // so equality is checked only within one second.
    if (after == before) {
        EXPECT_EQ(first, second);
    }
}

TEST_P(ClockTest, LocalModeEastOfUtcRaisesTheDateError)
{
    Date_SetUtc(false);
    CaptureErrors();
    Run(dvl_Script_get_ms_now);
    // At UTC, local mode changes nothing and no error comes. Three hours east, local midnight of 1
    // January 1970 is 21:00 UTC on 31 December 1969, before the epoch the message names.
    if (std::string(GetParam()) == "UTC") {
        EXPECT_TRUE(s_errors.empty());
    } else {
        ASSERT_FALSE(s_errors.empty());
        EXPECT_EQ(s_errors.front(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    }
}

// POSIX zone strings count westward, so "UTC-3" is three hours east of UTC.
INSTANTIATE_TEST_SUITE_P(Zones, ClockTest, ::testing::Values("UTC", "UTC-3"));

}  // namespace
