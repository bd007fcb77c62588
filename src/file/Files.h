// The file slots of the file builtins.
#pragma once

// Shutdown: closes every open binary file slot and drops the pending file
// requests.
void Files_Shutdown();
