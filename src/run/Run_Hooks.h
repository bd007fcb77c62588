// The hooks through which the layers below the run layer reach the state
// and code of the layers above them (cmake/Layers.cmake): what the error
// report and the profiler name, what the script runtime reads of the loaded
// game, the builtin and builtin-variable registrars, the chunk readers of
// objects and rooms, the header's instance ids, the pending game end, the
// frame loop's values, the process exit code and the extension folders.
#pragma once

// Installs every hook; the first step of pre-initialisation. Tests that run
// code across the layers call it as the runner does.
void Run_InstallHooks();
