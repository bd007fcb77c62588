// Display names of events.
#include "instance/Event_Names.h"

#include <cstdio>

#include "instance/Object_Names.h"
#include "io/Error_Names.h"

// Builds an event's readable name from its type and subtype: types that need no detail return a
// fixed string, the others format the subtype, as a number or through a name lookup, into a static
// buffer.
const char* Event_GetName(int type, int subtype)
{
    // A longer name is cut to 511 characters plus the terminator; the fixed names are returned
    // directly and leave this buffer untouched.
    static char buffer[512];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(buffer, sizeof buffer, " Step Event%d", subtype); break;
    case 4: std::snprintf(buffer, sizeof buffer, " Step Event%s", Object_Name(subtype)); break;
    case 5: std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", Error_KeyName(subtype)); break;
    case 9: std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", Error_KeyName(subtype)); break;
    case 10: std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", Error_KeyName(subtype)); break;
    case 6: std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", Error_MouseEventName(subtype)); break;
    case 7:
        // Subtype 59 still reads as an Other event, 60 is the first Async one.
        if (subtype > 59) std::snprintf(buffer, sizeof buffer, "Async Event: %s", Error_AsyncEventName(subtype));
        else std::snprintf(buffer, sizeof buffer, "Other Event: %s", Error_OtherEventName(subtype));
        break;
    case 8: return "Draw Event";
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return buffer;
}
