// Physics switches; filled in with the physics world.
#include "physics/Physics_Main.h"

void Physics_EnableAssertReports() {}

void Function_Physics_Init() {}
