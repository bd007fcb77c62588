// The date and time builtins over date reals (days since 1899-12-30 00:00,
// the time of day as the fraction; day 25569 is 1970-01-01).
//
// Calendar fields are local time or UTC by the time-zone setting. Only
// times from 1970-01-01 up to the start of the year 3000 are taken apart:
// the C library would accept more, but scripts rely on the failure values
// for times outside that span. Texts are formatted with a locale of their
// own; the process locale never changes.
#include "function/Function_Date.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "function/Function_Support.h"
#include "host/Error.h"
#include "script/RefString.h"

namespace {

// Day number of the Unix epoch in date reals. A date converts by subtracting this and multiplying
// by 86400, so 25570.5 is 129600 seconds, or 1970-01-02 12:00 UTC.
constexpr double kUnixEpochDay = 25569.0;
// Exclusive upper bound, tested in both directions: Decompose refuses to read such a time and
// Compose refuses to make it.
constexpr int64_t kLastSecond = 32503680000LL;  // 3000-01-01 00:00:00 UTC
// Chooses between the UTC and local C library calls in Decompose, Compose and date_current_tm.
// Date reals themselves count from the epoch in UTC, so switching it changes how a stored date is
// read, not its value.
bool s_utc = false;

void SetReal(RValue& result, double d) { result.AssignReal(d); }

// A missing argument reads as 0, which as a date is 1899-12-30 and so fails in Decompose.
double DateArg(int argc, RValue* args, int n) { return n < argc ? VXGR(args, n) : 0.0; }
int32_t IntArg(int argc, RValue* args, int n) { return n < argc ? VXGI32(args, n) : 0; }

// Takes a date real apart; false for a time outside the span.
bool Decompose(double date, struct tm* out)
{
    // Truncated towards zero: less than a second before 1970 is its first
    // second.
    const double seconds = (date - kUnixEpochDay) * 86400.0;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. It must precede the cast below, because converting an out-of-range double to an
    // integer is undefined.
    if (!(seconds > -1.0 && seconds < double(kLastSecond))) return false;
    const time_t t = time_t(int64_t(seconds));
    // The _r forms fill the caller's struct instead of a shared static one, so two dates can be
    // held at once, as CompareFields does.
    return (s_utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

// Makes a date real from fields (normalised); false when the time cannot
// be made, which lies outside the span taken apart. A failed construction
// is the time -1, a date just under 25569, which the callers that do not
// check it return.
bool Compose(struct tm* fields, double* out)
{
    // Lets mktime work out daylight saving for the new date. Fields that came from localtime_r
    // carry the flag of the old date, which would shift the hour by one after a step across a
    // clock change.
    fields->tm_isdst = -1;
    time_t t = s_utc ? timegm(fields) : mktime(fields);
    // The range test also catches the -1 that both library calls return on failure. Setting t to
    // -1 below gives every failure the same date, whatever time was computed.
    const bool made = t >= 0 && int64_t(t) < kLastSecond;
    if (!made) t = -1;
    *out = (double(t) + 0.5) / 86400.0 + kUnixEpochDay;
    // The half second added above keeps rounding in the division from dropping a date into the
    // previous second: second 10 is stored as 10.5, and Decompose truncates it back to 10. The
    // failure date works out at -0.5 and therefore reads back as the first second of 1970.
    return made;
}

// Gregorian rule on the full year number, not the years since 1900 of struct tm: 2000 is a leap
// year, 2100 is not.
bool IsLeap(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

// The month counts from 0 as in tm_mon, and a month outside 0 to 11 has 0 days.
int DaysInMonth(int year, int month0)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month0 < 0 || month0 > 11) return 0;
    return kDays[month0] + (month0 == 1 && IsLeap(year) ? 1 : 0);
}

// Locale used by Format alone. It is built on the first call, kept for the life of the process and
// handed to strftime_l, so setlocale is not needed.
locale_t DateLocale()
{
    static locale_t locale = [] {
        // newlocale returns null for a locale that is not installed, so the choices are tried in
        // turn, ending with "C", which the standard guarantees.
        locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (user) return user;
        locale_t fallback = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return fallback ? fallback : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

// Independent of the time-zone setting, since the clock already counts seconds from the epoch in
// UTC. The half second matches the one Compose adds.
FUNCTION_BUILTIN(F_DateCurrentDatetime) { SetReal(result, (double(std::time(nullptr)) + 0.5) / 86400.0 + kUnixEpochDay); }

FUNCTION_BUILTIN(F_DateCreateDatetime)
{
    struct tm f {};
    // Years before 1900 are clamped to 1900, which still lies before 1970, so Compose refuses them
    // and the error below is raised.
    f.tm_year = std::max(IntArg(argc, args, 0) - 1900, 0);
    // Months count from 1 in scripts and from 0 in struct tm. Fields out of range are carried over
    // rather than refused: month 13 of 2023 becomes January 2024.
    f.tm_mon = IntArg(argc, args, 1) - 1;
    f.tm_mday = IntArg(argc, args, 2);
    f.tm_hour = IntArg(argc, args, 3);
    f.tm_min = IntArg(argc, args, 4);
    f.tm_sec = IntArg(argc, args, 5);
    double date;
    // Compose has stored its failure date by now, but this builtin reports the error and returns 0
    // instead.
    if (!Compose(&f, &date)) {
        Error_Raise("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        SetReal(result, 0);
        return;
    }
    SetReal(result, date);
}

FUNCTION_BUILTIN(F_DateValidDatetime)
{
    const int year = IntArg(argc, args, 0), month = IntArg(argc, args, 1), day = IntArg(argc, args, 2);
    const int hour = IntArg(argc, args, 3), minute = IntArg(argc, args, 4), second = IntArg(argc, args, 5);
    // Tests the fields as given, with no carrying over: 30 February yields 0 here, while
    // F_DateCreateDatetime would turn it into a day in March. The month is tested before
    // DaysInMonth is asked about it.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1 : 0);
}

enum class Field { Year, Month, Week, Day, Hour, Minute, Second };

// Shared body of the date_inc_* builtins: takes the date apart, adds to one field and lets Compose
// normalise the rest. A date outside the span gives -1.
void Increment(RValue& result, int argc, RValue* args, Field field)
{
    struct tm f {};
    if (!Decompose(DateArg(argc, args, 0), &f)) {
        SetReal(result, -1);
        return;
    }
    const int amount = IntArg(argc, args, 1);
    switch (field) {
    case Field::Year: f.tm_year += amount; break;
    // The day is kept and any excess carried over, so 31 January plus one month is 31 February,
    // which becomes 3 March in a common year and 2 March in a leap year.
    case Field::Month: f.tm_mon += amount; break;
    case Field::Week: f.tm_mday += 7 * amount; break;
    // Steps the calendar day rather than adding 86400 seconds, so the local time of day is kept
    // across a daylight saving change.
    case Field::Day: f.tm_mday += amount; break;
    case Field::Hour: f.tm_hour += amount; break;
    case Field::Minute: f.tm_min += amount; break;
    case Field::Second: f.tm_sec += amount; break;
    }
    double date;
    // The outcome is not checked: a step out of the span returns the failure date just under
    // 25569, not -1.
    Compose(&f, &date);
    SetReal(result, date);
}

FUNCTION_BUILTIN(F_DateIncYear) { Increment(result, argc, args, Field::Year); }
FUNCTION_BUILTIN(F_DateIncMonth) { Increment(result, argc, args, Field::Month); }
FUNCTION_BUILTIN(F_DateIncWeek) { Increment(result, argc, args, Field::Week); }
FUNCTION_BUILTIN(F_DateIncDay) { Increment(result, argc, args, Field::Day); }
FUNCTION_BUILTIN(F_DateIncHour) { Increment(result, argc, args, Field::Hour); }
FUNCTION_BUILTIN(F_DateIncMinute) { Increment(result, argc, args, Field::Minute); }
FUNCTION_BUILTIN(F_DateIncSecond) { Increment(result, argc, args, Field::Second); }

// Adapts struct tm to the full year and 1-based month of Date_SecondsIntoYear. A dayOffset of 1
// makes whole days count from 1, so that 1 January divides out as day 1 rather than 0.
int SecondsIntoYear(const struct tm& f, int dayOffset)
{
    return Date_SecondsIntoYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday + dayOffset, f.tm_hour, f.tm_min, f.tm_sec);
}

enum class Get { Year, Month, Week, Day, Hour, Minute, Second, Weekday, DayOfYear, HourOfYear, MinuteOfYear, SecondOfYear };

// Shared body of the date_get_* builtins. On a date outside the span the of-year fields give 0 and
// the others -1.
void GetField(RValue& result, int argc, RValue* args, Get get)
{
    struct tm f {};
    if (!Decompose(DateArg(argc, args, 0), &f)) {
        const bool ofYear = get == Get::DayOfYear || get == Get::HourOfYear || get == Get::MinuteOfYear ||
                            get == Get::SecondOfYear;
        SetReal(result, ofYear ? 0 : -1);
        return;
    }
    double v = 0;
    switch (get) {
    case Get::Year: v = f.tm_year + 1900; break;
    case Get::Month: v = f.tm_mon + 1; break;
    // The 1-based day of the year divided by 7 and rounded down: 1 to 6 January are week 0, 7
    // January starts week 1.
    case Get::Week: v = std::floor(double(SecondsIntoYear(f, 1) / 86400) / 7.0); break;
    case Get::Day: v = f.tm_mday; break;
    case Get::Hour: v = f.tm_hour; break;
    case Get::Minute: v = f.tm_min; break;
    case Get::Second: v = f.tm_sec; break;
    // Counts from Sunday as 0 to Saturday as 6.
    case Get::Weekday: v = f.tm_wday; break;
    case Get::DayOfYear: v = SecondsIntoYear(f, 1) / 86400; break;
    // Integer division, so only completed hours count: 2 January 05:59 is hour 29.
    case Get::HourOfYear: v = SecondsIntoYear(f, 0) / 3600; break;
    case Get::MinuteOfYear: v = SecondsIntoYear(f, 0) / 60; break;
    case Get::SecondOfYear: v = SecondsIntoYear(f, 0); break;
    }
    SetReal(result, v);
}

// Defines one builtin for each Get value; the second argument must be the bare enumerator name.
#define GETTER(name, which) \
    FUNCTION_BUILTIN(name) { GetField(result, argc, args, Get::which); }
GETTER(F_DateGetYear, Year)
GETTER(F_DateGetMonth, Month)
GETTER(F_DateGetWeek, Week)
GETTER(F_DateGetDay, Day)
GETTER(F_DateGetHour, Hour)
GETTER(F_DateGetMinute, Minute)
GETTER(F_DateGetSecond, Second)
GETTER(F_DateGetWeekday, Weekday)
GETTER(F_DateGetDayOfYear, DayOfYear)
GETTER(F_DateGetHourOfYear, HourOfYear)
GETTER(F_DateGetMinuteOfYear, MinuteOfYear)
GETTER(F_DateGetSecondOfYear, SecondOfYear)
#undef GETTER

void Span(RValue& result, int argc, RValue* args, double scale)
{
    // Works on the reals directly, so dates outside the span are accepted, the order of the two
    // does not matter and the time zone plays no part. The result keeps its fraction: 36 hours are
    // 1.5 days.
    SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * scale);
}

// One year is taken as 365.25 days, and a month in the next builtin as a twelfth of that, whatever
// the calendar says.
FUNCTION_BUILTIN(F_DateYearSpan) { Span(result, argc, args, 0.0027378507871321013); }
FUNCTION_BUILTIN(F_DateMonthSpan) { Span(result, argc, args, 0.03285420944558522); }
FUNCTION_BUILTIN(F_DateWeekSpan) { Span(result, argc, args, 0.14285714285714285); }
FUNCTION_BUILTIN(F_DateDaySpan) { Span(result, argc, args, 1); }
FUNCTION_BUILTIN(F_DateHourSpan) { Span(result, argc, args, 24); }
FUNCTION_BUILTIN(F_DateMinuteSpan) { Span(result, argc, args, 1440); }
FUNCTION_BUILTIN(F_DateSecondSpan) { Span(result, argc, args, 86400); }

// Exact comparison, so fractions of a second count. NaN equals nothing and is greater than
// nothing, which makes the result -1.
double Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

FUNCTION_BUILTIN(F_DateCompareDatetime) { SetReal(result, Compare(DateArg(argc, args, 0), DateArg(argc, args, 1))); }

// Dates that cannot be taken apart are compared by their reals.
void CompareFields(RValue& result, int argc, RValue* args, bool date)
{
    const double a = DateArg(argc, args, 0);
    const double b = DateArg(argc, args, 1);
    struct tm fa {}, fb {};
    if (!Decompose(a, &fa) || !Decompose(b, &fb)) {
        SetReal(result, Compare(a, b));
        return;
    }
    auto key = [date](const struct tm& f) {
        // The time key is the second of the day, 48600 for 13:30:00. The fraction of a second is
        // already gone, so times within one second compare as equal.
        return date ? double(f.tm_year) * 366 + f.tm_mon * 31 + f.tm_mday : double(f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec);
    };
    SetReal(result, Compare(key(fa), key(fb)));
}

FUNCTION_BUILTIN(F_DateCompareDate) { CompareFields(result, argc, args, true); }
FUNCTION_BUILTIN(F_DateCompareTime) { CompareFields(result, argc, args, false); }

FUNCTION_BUILTIN(F_DateDateOf)
{
    struct tm f {};
    if (!Decompose(DateArg(argc, args, 0), &f)) return SetReal(result, -1);
    // Midnight in the set time zone. Compose still adds its half second, so even under UTC the
    // result is not a whole number.
    f.tm_hour = f.tm_min = f.tm_sec = 0;
    double date;
    Compose(&f, &date);
    SetReal(result, date);
}

FUNCTION_BUILTIN(F_DateTimeOf)
{
    struct tm f {};
    if (!Decompose(DateArg(argc, args, 0), &f)) return SetReal(result, -1);
    // Moves the time of day to 1 January 1970 in the set time zone; under UTC, noon gives about
    // 25569.5.
    f.tm_year = 70;
    f.tm_mon = 0;
    f.tm_mday = 1;
    f.tm_wday = 4;
    f.tm_yday = 0;
    double date;
    Compose(&f, &date);
    SetReal(result, date);
}

void Format(RValue& result, int argc, RValue* args, const char* pattern)
{
    struct tm f {};
    char text[1024];
    // strftime_l returns 0 when the text does not fit, and the buffer is then unspecified, so it
    // must not be read.
    if (!Decompose(DateArg(argc, args, 0), &f) || strftime_l(text, sizeof text, pattern, &f, DateLocale()) == 0) {
        RValue_SetString(&result, "invalid time");
        return;
    }
    RValue_SetString(&result, text);
}

FUNCTION_BUILTIN(F_DateDatetimeString) { Format(result, argc, args, "%c"); }
FUNCTION_BUILTIN(F_DateDateString) { Format(result, argc, args, "%x"); }
FUNCTION_BUILTIN(F_DateTimeString) { Format(result, argc, args, "%X"); }

FUNCTION_BUILTIN(F_DateDaysInMonth)
{
    struct tm f {};
    // A date outside the span has 0 days in its month, while F_DateDaysInYear falls back to 365.
    SetReal(result, Decompose(DateArg(argc, args, 0), &f) ? DaysInMonth(f.tm_year + 1900, f.tm_mon) : 0);
}

FUNCTION_BUILTIN(F_DateDaysInYear)
{
    struct tm f {};
    SetReal(result, Decompose(DateArg(argc, args, 0), &f) && IsLeap(f.tm_year + 1900) ? 366 : 365);
}

FUNCTION_BUILTIN(F_DateLeapYear)
{
    struct tm f {};
    SetReal(result, Decompose(DateArg(argc, args, 0), &f) && IsLeap(f.tm_year + 1900) ? 1 : 0);
}

FUNCTION_BUILTIN(F_DateIsToday)
{
    struct tm f {};
    if (!Decompose(DateArg(argc, args, 0), &f)) return SetReal(result, 0);
    const struct tm now = date_current_tm();
    // Both sets of fields were made under the same time-zone setting, so today begins at midnight
    // in that zone.
    SetReal(result, f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0);
}

FUNCTION_BUILTIN(F_DateSetTimezone)
{
    s_utc = IntArg(argc, args, 0) != 0;
    SetReal(result, 0);
}

FUNCTION_BUILTIN(F_DateGetTimezone) { SetReal(result, s_utc ? 1 : 0); }

}  // namespace

struct tm date_current_tm()
{
    struct tm f {};
    const time_t t = std::time(nullptr);
    if (s_utc) gmtime_r(&t, &f);
    else localtime_r(&t, &f);
    return f;
}

// Sums the lengths of the months before the given one, then adds the days and the time, counting
// each day as 86400 seconds. For 1 March 2024 00:00:00 that is 31 + 29 = 60 days, or 5184000. A
// month above 12 adds no more than the whole year.
int Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0) return 0;
    int days = 0;
    for (int m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(year, m);
    return (days + day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

void Date_SetUtc(bool utc) { s_utc = utc; }

// The date builtins take their table places in this order, so inserting or moving a line shifts
// the index of every builtin registered after it.
void Function_Date_Init()
{
    Function_Add("date_current_datetime", F_DateCurrentDatetime, 0, 0);
    Function_Add("date_create_datetime", F_DateCreateDatetime, 6, 0);
    Function_Add("date_valid_datetime", F_DateValidDatetime, 6, 0);
    Function_Add("date_inc_year", F_DateIncYear, 2, 0);
    Function_Add("date_inc_month", F_DateIncMonth, 2, 0);
    Function_Add("date_inc_week", F_DateIncWeek, 2, 0);
    Function_Add("date_inc_day", F_DateIncDay, 2, 0);
    Function_Add("date_inc_hour", F_DateIncHour, 2, 0);
    Function_Add("date_inc_minute", F_DateIncMinute, 2, 0);
    Function_Add("date_inc_second", F_DateIncSecond, 2, 0);
    Function_Add("date_get_year", F_DateGetYear, 1, 0);
    Function_Add("date_get_month", F_DateGetMonth, 1, 0);
    Function_Add("date_get_week", F_DateGetWeek, 1, 0);
    Function_Add("date_get_day", F_DateGetDay, 1, 0);
    Function_Add("date_get_hour", F_DateGetHour, 1, 0);
    Function_Add("date_get_minute", F_DateGetMinute, 1, 0);
    Function_Add("date_get_second", F_DateGetSecond, 1, 0);
    Function_Add("date_get_weekday", F_DateGetWeekday, 1, 0);
    Function_Add("date_get_day_of_year", F_DateGetDayOfYear, 1, 0);
    Function_Add("date_get_hour_of_year", F_DateGetHourOfYear, 1, 0);
    Function_Add("date_get_minute_of_year", F_DateGetMinuteOfYear, 1, 0);
    Function_Add("date_get_second_of_year", F_DateGetSecondOfYear, 1, 0);
    Function_Add("date_year_span", F_DateYearSpan, 2, 0);
    Function_Add("date_month_span", F_DateMonthSpan, 2, 0);
    Function_Add("date_week_span", F_DateWeekSpan, 2, 0);
    Function_Add("date_day_span", F_DateDaySpan, 2, 0);
    Function_Add("date_hour_span", F_DateHourSpan, 2, 0);
    Function_Add("date_minute_span", F_DateMinuteSpan, 2, 0);
    Function_Add("date_second_span", F_DateSecondSpan, 2, 0);
    Function_Add("date_compare_datetime", F_DateCompareDatetime, 2, 0);
    Function_Add("date_compare_date", F_DateCompareDate, 2, 0);
    Function_Add("date_compare_time", F_DateCompareTime, 2, 0);
    Function_Add("date_date_of", F_DateDateOf, 1, 0);
    Function_Add("date_time_of", F_DateTimeOf, 1, 0);
    Function_Add("date_datetime_string", F_DateDatetimeString, 1, 0);
    Function_Add("date_date_string", F_DateDateString, 1, 0);
    Function_Add("date_time_string", F_DateTimeString, 1, 0);
    Function_Add("date_days_in_month", F_DateDaysInMonth, 1, 0);
    Function_Add("date_days_in_year", F_DateDaysInYear, 1, 0);
    Function_Add("date_leap_year", F_DateLeapYear, 1, 0);
    Function_Add("date_is_today", F_DateIsToday, 1, 0);
    Function_Add("date_set_timezone", F_DateSetTimezone, 1, 0);
    Function_Add("date_get_timezone", F_DateGetTimezone, 0, 0);
}
