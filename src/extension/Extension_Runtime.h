// Extension functions at run time: defining the native functions of the
// packages and calling the libraries' initialisers (Extension_Prepare, in
// the header pass), the files' start-up and shut-down functions at game
// start and end, and calls of extension functions by id.
//
// The runner tables map a function id (0 .. the largest id) to its native
// definition (DLL_Library.h) and call kind. They are rebuilt by
// Extension_Prepare and emptied by Extension_Free. Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// Call kinds of the runner tables.
constexpr int32_t kExtensionCallNone = -1;
constexpr int32_t kExtensionCallNative = 0;
constexpr int32_t kExtensionCallById = 2;

// Start-up and shut-down functions run with a temporary instance as self
// and other: one of the internal object (objectIndex -1) for start-up, one
// of object 0 for shut-down, both at (0, 0) and destroyed after the call.
// The instance layer installs the pair at start-up; without it, a new
// plain struct stands in (left to the collector).
struct ExtensionInstanceHook {
    VXObjectBase* (*create)(int32_t objectIndex) = nullptr;
    void (*destroy)(VXObjectBase* instance) = nullptr;
};
void Extension_SetInstanceHook(const ExtensionInstanceHook& hook);

// Defines every native function of the packages that are not the runner's
// own, from files that are not script files ("dvl" extensions), and calls
// each library's VXExtensionInitialise with the callback table.
void Extension_Prepare();
// Runs every file's start-up function: a script "dvl_Script_<name>" when
// there is one, else the package's function of that name. False, after
// raising "Could not locate initialization function %s", when neither
// exists; the remaining files are not visited.
bool Extension_Initialize();
// The same with the shut-down functions ("Could not locate finalization
// function %s").
bool Extension_Finalize();

// The largest function id of the runner tables (0 without functions).
int32_t Extension_LargestId();
// The table entries of a function id; -1 outside the tables.
int32_t Extension_CallKind(int32_t index);
int32_t Extension_NativeIndex(int32_t index);

// For an id of 500000 or more: Extension_CallByIndex (id - 500000).
// False otherwise.
bool Extension_CallById(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc,
                        RValue* args, RValue* result);
// Calls function index through its native definition. False for an index
// outside the tables or a function that is not a native one.
bool Extension_CallByIndex(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc,
                           RValue* args, RValue* result);
// Compiled code's call of function id (500000 + index) with pointers to its
// arguments: the arguments are copied with counting, the native function
// called, the copies released. The result is released first.
void Extension_CallFromCode(VXObjectBase* self, VXObjectBase* other, RValue& result, int32_t argc,
                            int32_t id, RValue** args);
