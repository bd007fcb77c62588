// Display names of events, as error reports print them.
#pragma once

// "Create Event", " Step Event0" and the like; the text lives in one shared
// buffer, valid until the next call.
const char* Event_GetName(int type, int subtype);
