// The current owner (see Script_Owner.h). Main thread only.
#include "script/Script_Owner.h"

namespace {
VXObjectBase* g_currentOwner = nullptr;
}

void Script_SetCurrentOwner(VXObjectBase* owner) { g_currentOwner = owner; }
VXObjectBase* Script_CurrentOwner() { return g_currentOwner; }
