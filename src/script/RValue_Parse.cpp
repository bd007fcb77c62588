// Text to bool, real and 64-bit integer (see RValue_Parse.h).
#include "script/RValue_Parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "host/Error.h"
#include "script/RValue.h"

// Turns text into script values, with *failed telling a real 0 or false from unreadable text. Bool
// and real share RValue_ParseNumber; the integer reader calls strtoll directly, so large values
// keep digits a double would round. The flag is set before the error is raised, so it holds even
// if the raise does not return.
bool RValue_ParseBool(const char* text, bool report, bool* failed)
{
    *failed = false;
    double number = 0;
    if (RValue_ParseNumber(text, &number)) return number > 0.5;
    if (strcasecmp(text, "true") == 0) return true;
    if (strcasecmp(text, "false") == 0) return false;
    *failed = true;
    if (report) Error_Raise("unable to convert string \"%s\" to bool", text);
    return false;
}

double RValue_ParseReal(const char* text, bool report, bool* failed)
{
    *failed = false;
    double number = 0;
    if (!RValue_ParseNumber(text, &number)) {
        *failed = true;
        if (report) Error_Raise("unable to convert string \"%s\" to float", text);
    }
    return number;
}

int64_t RValue_ParseInt64(const char* text, bool report, bool* failed)
{
    *failed = false;
    // The prefix counts only at the very start: "-0b1" is read in base 10 and gives 0, stopping at
    // the b.
    const bool binary = text[0] == '0' && text[1] == 'b';
    const char* start = binary ? text + 2 : text;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, binary ? 2 : 10);
    // No digit was consumed, as for an empty text or a bare "0b"; "12x" gives 12 without failing.
    if (end == start) {
        *failed = true;
        if (report) Error_Raise("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    return value;
}
