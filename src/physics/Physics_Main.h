// The physics subsystem's process-wide switches and its builtin registrar.
#pragma once

// Routes the physics library's failed internal checks to runtime errors
// ("-debug" on the command line, or the "Debug" key of options.ini);
// otherwise they are ignored.
void Physics_EnableAssertReports();
// Registers the physics builtins (the "Physics.." group).
void Function_Physics_Init();
