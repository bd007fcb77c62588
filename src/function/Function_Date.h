// The date and time builtins.
#pragma once
#include <ctime>

// Registers the date builtins (part of the "Misc.." group).
void Function_Date_Init();
// The current time as calendar fields, local or UTC by the setting (the
// current_* builtin variables read it).
struct tm date_current_tm();
// Seconds from the start of the year to the given moment (month 1-12); 0
// for a negative year.
int Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second);
// The time-zone setting: false local time (at start-up), true UTC.
void Date_SetUtc(bool utc);
