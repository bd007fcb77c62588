// Plain structs as compiled code makes them, and the small shared helpers of
// compiled code: the class name set once, the prototype link, the shared
// empty text and the debug print handed to native extensions.
#pragma once

#include "script/RValue.h"

class VXObjectBase;

// value (released first) := kind 6 holding a new empty struct: the game
// data's default member-slot count, unset default kind, extensible.
void Struct_Create(RValue* value);
// Makes the object a value holds a plain struct: extensible, class
// "Object", the standard property hooks and the shared "Object" prototype
// (through the write barrier). Nothing for a value without an object.
void JS_MakePlainObject(RValue* value);
// Sets the class name unless it was already fixed, then fixes it.
void VXObjectBase_SetClassNameOnce(VXObjectBase* object, const char* name);
// Links the prototype (through the write barrier).
void VXObjectBase_SetPrototype(VXObjectBase* object, VXObjectBase* prototype);
// The shared empty text.
const char* Code_EmptyText();
// Formats into 1024 bytes (longer texts are cut) and writes the text to the
// debug console.
void Console_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
