// The current owner (see Script_Owner.h). Main thread only.
#include "script/Script_Owner.h"

constinit VXObjectBase* g_currentOwner = nullptr;
