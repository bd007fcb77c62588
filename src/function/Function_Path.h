// The path builtins (path_exists .. path_shift), registered by the resource
// group in their place after the scripts and before the timelines.
#pragma once

void Path_RegisterBuiltins();
