// The device builtins that use the host's system queries (the maker-prefixed
// group; the rest of the group is the general builtins').
#pragma once

void Device_RegisterBuiltins();
