// The timeline builtins (timeline_exists .. timeline_max_moment), registered
// by the resource group in their place after the scripts and paths.
#pragma once

void Timeline_RegisterBuiltins();
