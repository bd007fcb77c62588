// Native libraries: loading shared objects by name (with name variants when
// the plain name fails), explaining why a file could not be loaded, the
// table of native-function definitions, finding exports and calling them
// with script values turned into reals and texts.
//
// A definition names a library, an exported function, its argument types
// (at most 4 of real or text, or 5 to 16 reals) and whether it returns a
// text. The export is looked up as the plain name, the decorated name or
// the builtin-signature name (VXExtension_Api.h), and how it was found
// decides how it is called.
//
// Lifetime: definitions live until shutdown (DLL_FreeAll); libraries stay
// loaded until DLL_Free or DLL_FreeAll. The process's working folder is
// never changed: a library is loaded by its full path. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "script/RValue.h"

class VXObjectBase;

constexpr int kDLLMaxArguments = 16;
// Mixed reals and texts are allowed up to this many arguments.
constexpr int kDLLMaxMixedArguments = 4;

// How an export was found, and so how it is called.
enum DLLCallKind : int32_t {
    DLL_CALL_PLAIN = 0,      // the name itself
    DLL_CALL_DECORATED = 1,  // "_<name>@<argument bytes>"
    DLL_CALL_BUILTIN = 2,    // "VXBuiltin_<name>": the builtin signature
};

struct DLLDefinition {
    std::string path;        // the resolved path the library was loaded from
    void* handle = nullptr;  // null after DLL_Free
    std::string name;        // the exported name as defined
    void* address = nullptr;
    int32_t callKind = DLL_CALL_PLAIN;
    int32_t argumentCount = 0;
    int32_t stringArgument[kDLLMaxArguments] = {};  // 1: a text, 0: a real
    int32_t resultIsString = 0;
    // The convention flag of the definition. Both conventions call the same
    // way on this platform; the flag is kept as given.
    int32_t convention = 0;
};

// Loads a library. The name must be a plain file name; it is resolved in
// the game's folder only (DLLPath_Library) into *path (at most size bytes;
// the name as given when refused); with reuse, a library some definition
// already loaded from that path is returned as it is. When loading fails
// and the file name holds a '.', the stem before its first '.' is tried as
// "lib<stem>.so", "<stem>.so", "<stem>_x64.so", "lib<stem>_x64.so",
// "<stem>_arm.so", "lib<stem>_arm.so", "<stem>_arm64.so" and
// "lib<stem>_arm64.so" in the game's folder. On failure prints
//   dlopen("<path>") for function "<function>" failed ("<reason>")[. <diagnosis>]
// on the main console and returns null. With -ext a library is still
// opened: only its plain and decorated functions are not called.
void* DLL_Load(const char* name, const char* function, bool reuse, char* path, size_t size);
// Why the file at path cannot be a loadable library for this runner, or
// "" when it looks loadable (DLL_DiagnoseFile's texts are in its source).
std::string DLL_DiagnoseFile(const char* path);

// Defines a native function; returns its index or -1 (refusals are
// printed on the debug console). stringArguments holds argumentCount flags
// (may be null for none).
int32_t DLL_Define(const char* library, const char* name, int32_t convention,
                   int32_t argumentCount, const int32_t* stringArguments, bool resultIsString);
// The export's address and how it was found, or null (printing what was
// looked for when stringArguments is given).
void* DLL_GetProc(void* handle, const char* path, const char* name, int32_t* callKind,
                  int32_t argumentCount, const int32_t* stringArguments);
// Calls definition index with the arguments. The result becomes the real 0
// first; nothing is called for an unknown index, a freed library, an
// argument count other than the definition's, or (for plain and decorated
// exports) when native calls are switched off with -ext.
void DLL_Call(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
              RValue* result);
// Unloads the library loaded from path (the resolved path, or the name it
// was defined with); every definition from it keeps its record with no
// handle, and calls through it answer the real 0.
void DLL_Free(const char* path);
// The definition of an index, or null.
const DLLDefinition* DLL_Definition(int32_t index);
int32_t DLL_DefinitionCount();
// Loads the library (no reuse) and calls function with one text argument:
// 0 when it was found and called, else -1.
int32_t DLL_LoadAndCall(const char* library, const char* function, const char* argument);
// The pre-graphics start-up library: the first of the '|'-separated names
// that exists in the game's folder (DLLPath_Library) is loaded and its
// function called with the argument; "Failed to initialized extension,
// tried files: %s." on the debug console when none exists.
int32_t DLL_PreGraphicsInit(const char* files, const char* function, const char* argument);
// Shutdown: unloads every library and forgets every definition and the
// diagnosis cache.
void DLL_FreeAll();
