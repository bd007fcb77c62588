// The physics subsystem's process-wide switches, its builtin registrar and
// the hooks through which instances and rooms reach it.
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;

// Routes the engine's checks in front of physics library calls to runtime
// errors ("-debug" on the command line, or the "Debug" key of
// options.ini); otherwise they are ignored.
void Physics_EnableAssertReports();
// Registers the 98 physics builtins (the "Physics.." group), in their
// fixed order.
void Function_Physics_Init();
// Fills the instance and room hooks (Instance_Physics.h).
void Physics_InstallHooks();
// Program exit: the fixture definitions go.
void Physics_Shutdown();

// An instance argument of a physics builtin: -1 self, -2 other, an id of
// 100000 and up that instance, anything else an object index whose
// earliest listed instance (its own or a descendant's) is taken.
CInstance* Physics_FindInstance(int32_t id, VXObjectBase* self, VXObjectBase* other);
