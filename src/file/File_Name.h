// File names taken from builtin arguments. A script string may hold a NUL
// byte; the system would cut the name there and open another file than the
// one named, so such a name is refused whole.
#pragma once
#include "script/RValue.h"

// The text of argument n, or null after one console line naming the
// builtin when the text holds a NUL byte.
const char* File_NameArg(RValue* args, int n, const char* builtin);
