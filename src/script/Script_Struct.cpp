// Plain structs and the small shared helpers of compiled code.
#include "script/Script_Struct.h"

#include <cstdarg>
#include <cstdio>

#include "host/Console.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/VXObjectBase.h"

// Creates structs and supplies their shared setup and a few small helpers. Struct_Create only
// allocates the object and stores it in the value. JS_MakePlainObject then works on an object the
// value already holds, so it has to come second.
void Struct_Create(RValue* value)
{
    RValue_ReleaseRefs(value);
    const int32_t slots = GameData_MemberSlotCount();
    // Clamping first keeps a count of -1 from becoming 4294967295 slots in the unsigned cast.
    VXObjectBase* object =
        VXObjectBase_Alloc(uint32_t(slots > 0 ? slots : 0), int32_t(VALUE_UNSET), 0, false);
    value->obj = object;
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

void JS_MakePlainObject(RValue* value)
{
    VXObjectBase* object = RValue_AsObject(value);
    if (!object) return;
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    // The fixed flag is not touched, so on a fresh object VXObjectBase_SetClassNameOnce can still
    // replace this name.
    object->className = "Object";
    JS_InstallStandardHooks(object);
    VXObjectBase_SetPrototype(object, JS_ObjectPrototype());
}

void VXObjectBase_SetClassNameOnce(VXObjectBase* object, const char* name)
{
    if (!object || (object->flags & OBJECT_FLAG_CLASSNAME_FIXED)) return;
    object->className = name;
    object->flags |= OBJECT_FLAG_CLASSNAME_FIXED;
}

void VXObjectBase_SetPrototype(VXObjectBase* object, VXObjectBase* prototype)
{
    if (!object) return;
    object->prototype = prototype;
    // A null prototype just clears the link; there is no object to report.
    if (prototype) GC_WriteBarrier(object, prototype);
}

const char* Code_EmptyText() { return ""; }

void Console_Printf(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    DebugConsole.Output("%s", text);
}
