// The date builtins, run under two time zones: UTC and a POSIX zone five
// and a half hours east of it (no zone database needed).
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Function_TestSupport.h"
#include "function/Function_Date.h"

namespace {

class DateBuiltins : public FunctionFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        FunctionFixture::SetUp();
        const char* old = std::getenv("TZ");
        m_oldZone = old ? old : "";
        m_hadZone = old != nullptr;
        setenv("TZ", GetParam(), 1);
        tzset();
        Date_SetUtc(false);
    }
    void TearDown() override
    {
        if (m_hadZone) setenv("TZ", m_oldZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        Date_SetUtc(false);
        FunctionFixture::TearDown();
    }
    static double Create(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Call("date_create_datetime", {double(y), double(mo), double(d), double(h), double(mi), double(s)}).Real();
    }
    std::string m_oldZone;
    bool m_hadZone = false;
};

TEST_P(DateBuiltins, CreateAndTakeApart)
{
    // In local time: the fields come back as they were given.
    const double d = Create(2024, 2, 29, 13, 45, 10);
    EXPECT_EQ(Call("date_get_year", {d}).Real(), 2024);
    EXPECT_EQ(Call("date_get_month", {d}).Real(), 2);
    EXPECT_EQ(Call("date_get_day", {d}).Real(), 29);
    EXPECT_EQ(Call("date_get_hour", {d}).Real(), 13);
    EXPECT_EQ(Call("date_get_minute", {d}).Real(), 45);
    EXPECT_EQ(Call("date_get_second", {d}).Real(), 10);
    EXPECT_EQ(Call("date_get_weekday", {d}).Real(), 4);
    EXPECT_EQ(Call("date_get_day_of_year", {Create(2024, 1, 1)}).Real(), 1);
    EXPECT_EQ(Call("date_get_week", {Create(2024, 1, 6)}).Real(), 0);
    EXPECT_EQ(Call("date_get_week", {Create(2024, 1, 7)}).Real(), 1);
    EXPECT_EQ(Call("date_get_day", {Call("date_inc_month", {Create(2023, 1, 31), 1.0})}).Real(), 3);
    EXPECT_EQ(Call("date_get_day", {Call("date_inc_month", {Create(2024, 1, 31), 1.0})}).Real(), 2);
    EXPECT_EQ(Call("date_leap_year", {Create(2000, 6, 1)}).Real(), 1);
    EXPECT_EQ(Call("date_days_in_month", {Create(2023, 2, 1)}).Real(), 28);
    EXPECT_EQ(Call("date_compare_date", {Create(2024, 3, 1, 1), Create(2024, 3, 1, 23)}).Real(), 0);
    EXPECT_EQ(Call("date_compare_time", {Create(2024, 3, 1, 10), Create(2025, 7, 9, 10)}).Real(), 0);
    EXPECT_EQ(Call("date_get_hour", {Call("date_date_of", {d})}).Real(), 0);
    EXPECT_NEAR(Call("date_month_span", {0.0, 30.4375}).Real(), 1.0, 1e-12);
    EXPECT_TRUE(s_errors.empty()) << LastError();

    // In UTC: 1970-01-01 00:00 is day 25569 and half a second.
    Call("date_set_timezone", {1.0});
    EXPECT_EQ(Call("date_get_timezone").Real(), 1);
    EXPECT_DOUBLE_EQ(Create(1970, 1, 1), 25569 + 0.5 / 86400);
    EXPECT_EQ(Call("date_get_hour", {25569.25}).Real(), 6);
}

TEST_P(DateBuiltins, TimesOutsideTheSpanAreRefused)
{
    Call("date_set_timezone", {1.0});
    EXPECT_EQ(Create(1899, 12, 30), 0);
    EXPECT_EQ(LastError(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Before 1970 and after 3000 nothing is taken apart.
    for (double date : {25568.5, 401769.0 + 1, 1e12}) {
        EXPECT_EQ(Call("date_get_year", {date}).Real(), -1) << date;
        EXPECT_EQ(Call("date_get_day_of_year", {date}).Real(), 0);
        EXPECT_EQ(Call("date_days_in_year", {date}).Real(), 365);
        EXPECT_EQ(Show(Call("date_datetime_string", {date})), "invalid time");
    }
    // A construction that fails is the time -1, which the increments, the
    // day and the time of a date return unchecked.
    const double failed = 25569 - 0.5 / 86400;
    EXPECT_DOUBLE_EQ(Call("date_inc_year", {Create(1971, 1, 1), -5.0}).Real(), failed);
    EXPECT_DOUBLE_EQ(Call("date_inc_day", {Create(1970, 1, 1), -1.0}).Real(), failed);
    EXPECT_DOUBLE_EQ(Call("date_inc_year", {Create(2999, 6, 1), 3.0}).Real(), failed);
    s_errors.clear();
    EXPECT_EQ(Create(3001, 1, 1), 0);
    EXPECT_EQ(LastError(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Taking apart truncates towards zero: the date of a failed
    // construction is 1970's first second, a whole second earlier is not.
    EXPECT_EQ(Call("date_get_year", {failed}).Real(), 1970);
    EXPECT_EQ(Call("date_get_second", {failed}).Real(), 0);
    EXPECT_EQ(Call("date_get_year", {25569 - 1.5 / 86400}).Real(), -1);
    // Compared by their reals instead.
    EXPECT_EQ(Call("date_compare_date", {100.0, 200.0}).Real(), -1);
    EXPECT_EQ(Call("date_compare_time", {300.0, 200.0}).Real(), 1);
    EXPECT_EQ(Call("date_compare_date", {100.0, 100.0}).Real(), 0);
    EXPECT_EQ(Call("date_valid_datetime", {2023.0, 2.0, 29.0, 0.0, 0.0, 0.0}).Real(), 0);
    EXPECT_EQ(Call("date_valid_datetime", {2024.0, 2.0, 29.0, 0.0, 0.0, 0.0}).Real(), 1);
    EXPECT_EQ(Call("date_valid_datetime", {1969.0, 12.0, 31.0, 23.0, 59.0, 59.0}).Real(), 0);
    EXPECT_EQ(Call("date_valid_datetime", {2000.0, 1.0, 1.0, 24.0, 0.0, 0.0}).Real(), 0);
}

TEST_P(DateBuiltins, LocalFieldsFollowTheZone)
{
    // Noon UTC is 17:30 in the zone east of UTC.
    const double noonUtc = 25569 + 10000 + 0.5;
    const double expected = std::string(GetParam()) == "UTC" ? 12 : 17;
    EXPECT_EQ(Call("date_get_hour", {noonUtc}).Real(), expected);
    Call("date_set_timezone", {1.0});
    EXPECT_EQ(Call("date_get_hour", {noonUtc}).Real(), 12);
    EXPECT_EQ(Call("date_is_today", {Call("date_current_datetime")}).Real(), 1);
    EXPECT_NE(Show(Call("date_date_string", {noonUtc})), "invalid time");
}

INSTANTIATE_TEST_SUITE_P(Zones, DateBuiltins, ::testing::Values("UTC", "XST-5:30"));

}  // namespace
