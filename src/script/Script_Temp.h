// Temporary values for results handed out by pointer (a native property's
// value read through a slot).
//
// Lifetime: the ring holds 16 values; each is released when its turn comes
// again, so a pointer stays valid until 15 further temporaries have been
// taken. Main thread only.
#pragma once

#include "script/RValue.h"

RValue* Script_TempValue();
// Releases every temporary (shutdown and tests).
void Script_ReleaseTempValues();
