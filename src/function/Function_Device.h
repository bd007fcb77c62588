// Device and application builtins that need nothing of the window or the
// host's system queries (the run layer registers those).
#pragma once

// Registers them (part of the "Vexa.." group).
void Function_Device_Init();
