// Native libraries: loading, the definition table, export lookup and calls
// (DLL_Library.h).
#include "extension/DLL_Library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "extension/DLL_Paths.h"
#include "extension/DLL_TypedCall.h"
#include "extension/Extension_Settings.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"
#include "host/Console.h"
#include "script/Builtin_Args.h"
#include "script/RefString.h"

namespace {

// One instance is shared by loading, defining, calling and freeing. The records sit behind
// unique_ptr, so a pointer handed out by DLL_Definition stays good when the vector grows; only
// clearing the table in DLL_FreeAll ends it.
struct DLLState {
    // Indexed by definition number; records are never removed before
    // shutdown, so an index stays valid for the run.
    std::vector<std::unique_ptr<DLLDefinition>> definitions;
    // The last path that failed to load and its diagnosis: a library that
    // keeps failing is inspected once.
    std::string diagnosedPath;
    std::string diagnosis;
};

DLLState& State()
{
    static DLLState state;
    return state;
}

// Stems of the names tried after the plain name fails, in this order.
constexpr const char* kNameVariants[] = {
    "lib%s.so",  "%s.so",        "%s_x64.so",   "lib%s_x64.so",
    "%s_arm.so", "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so",
};

// Cuts the text to fit and always terminates it: with size 4, "abcdef" becomes "abc". The zero
// test also keeps size - 1 from wrapping around.
void CopyOut(const std::string& text, char* out, size_t size)
{
    if (!out || size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// dlerror hands out a message once and then forgets it, so a second call in a row gives "".
std::string DlError()
{
    const char* error = dlerror();
    return error ? error : "";
}

void* Open(const std::string& path, std::string* error)
{
    // Drops a message left by an earlier dl call, so that the text read below belongs to this
    // dlopen.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here, where it can be reported,
    // instead of at its first call. RTLD_LOCAL keeps its exports from satisfying the references of
    // libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) *error = DlError();
    return handle;
}

void* Symbol(void* handle, const char* name)
{
    dlerror();
    return dlsym(handle, name);
}

// The number after '@' in a decorated name: 4 for a text, 8 for a real. Flags {1, 0, 1} give 4 + 8
// + 4 = 16; null flags count every argument as a real.
int32_t DecoratedBytes(int32_t count, const int32_t* strings)
{
    int32_t bytes = 0;
    for (int32_t i = 0; i < count && i < kDLLMaxArguments; ++i) bytes += strings && strings[i] ? 4 : 8;
    return bytes;
}

// The value of a text result: a copy of the text; a function that returns
// no text gives the empty string, so the result is always a string value.
void SetTextResult(RValue* result, const char* text) { RValue_SetString(result, text ? text : ""); }

// Turns the script values into both native forms, then picks the routine whose function type fits
// the definition. argc must be 0 to 16, since it indexes fixed arrays; DLL_Call checks that first.
void CallTyped(const DLLDefinition& definition, int32_t argc, RValue* args, RValue* result)
{
    NativeArgument converted[kDLLMaxArguments];
    uint32_t textMask = 0;
    for (int32_t i = 0; i < argc; ++i) {
        RValue& arg = args[i];
        switch (arg.Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            converted[i].real = VXGR(args, i);
            break;
        // A pointer value travels as a text argument: its address is passed on unchanged.
        case VALUE_PTR:
            converted[i].text = static_cast<const char*>(arg.ptr);
            break;
        case VALUE_STRING:
            converted[i].text = RValue_StringText(&arg);
            break;
        // Other kinds keep the defaults of NativeArgument, real 0 and a null text.
        default:
            break;
        }
        // The definition decides the type passed, not the script value. Flags {1, 0, 1} give mask
        // 5. A string given for a real argument therefore arrives as 0, and a number given for a
        // text arrives as null.
        if (definition.stringArgument[i]) textMask |= 1u << i;
    }
    const bool textResult = definition.resultIsString != 0;
    // Above four arguments there are only all-real routines, so the mask is not consulted;
    // DLL_Define has already refused text flags for such counts.
    NativeCall call = argc > kDLLMaxMixedArguments ? DLL_RealsCall(argc, textResult)
                                                    : DLL_MixedCall(argc, textMask, textResult);
    // The result then stays the real 0 that DLL_Call put there.
    if (!call) return;
    NativeResult out;
    call(definition.address, converted, &out);
    if (textResult)
        SetTextResult(result, out.text);
    else
        result->AssignReal(out.real);
}

void CallRegisterCallbacks(void* address)
{
    using Register = void (*)(void*, void*, void*, void*);
    const RegisterCallbackFunctions functions = RunnerInterface_RegisterCallbackFunctions();
    reinterpret_cast<Register>(address)(functions.postMapEvent, functions.createDsMap,
                                        functions.dsMapAddReal, functions.dsMapAddString);
}

}  // namespace

// Resolves the name, looks for a handle to reuse, then opens the plain path and after it the
// variants. A null return has always printed its reason on the main console.
void* DLL_Load(const char* name, const char* function, bool reuse, char* path, size_t size)
{
    DLLState& state = State();
    const char* given = name ? name : "";
    std::string refusal;
    std::string resolved;
    // With -ext a library is still opened (the path rule limits which):
    // its builtin-signature functions run; plain calls answer 0 (DLL_Call).
    resolved = DLLPath_Library(given, &refusal);
    // Filled in before any return, because DLL_Define and DLL_GetProc use this path to identify
    // the library.
    CopyOut(resolved.empty() ? given : resolved, path, size);
    if (!refusal.empty()) {
        MainConsole.Output("dlopen(\"%s\") for function \"%s\" failed (\"%s\")\n", given, function ? function : "",
                           refusal.c_str());
        return nullptr;
    }

    // Only the newest record of this path counts. A reused handle takes no further dlopen
    // reference, which fits DLL_Free closing a library once for all its definitions. If that
    // record was freed, the search ends and the library is opened again.
    if (reuse) {
        for (auto it = state.definitions.rbegin(); it != state.definitions.rend(); ++it)
            if ((*it)->path == resolved) {
                if ((*it)->handle) return (*it)->handle;
                break;
            }
    }

    // Always a path with a folder: dlopen never searches the system's
    // library folders for it.
    const std::string& full = resolved;
    std::string error;
    void* handle = Open(full, &error);
    // The resolved path always contains a '/', so the split cannot miss. "/game/my.lib.dll" gives
    // the folder "/game/", the file "my.lib.dll" and, cut at the first dot, the stem "my".
    const size_t slash = full.find_last_of('/');
    const std::string folder = full.substr(0, slash + 1);
    const std::string file = full.substr(slash + 1);
    const size_t dot = file.find('.');
    if (!handle && dot != std::string::npos) {
        const std::string stem = file.substr(0, dot);
        for (const char* variant : kNameVariants) {
            char variantName[4096];
            // The stem is an argument and not part of the format, so a '%' in it is copied
            // literally.
            std::snprintf(variantName, sizeof variantName, variant, stem.c_str());
            // No error text is taken here: the message printed below stays that of the plain name.
            // When a variant opens, *path also keeps the plain name's path, so later defines and
            // frees by the same name still match.
            handle = Open(folder + variantName, nullptr);
            if (handle) break;
        }
    }
    if (handle) return handle;

    // Only the latest failing path is remembered; failures alternating between two paths are
    // inspected each time. The message itself is printed on every failure.
    if (resolved != state.diagnosedPath) {
        state.diagnosedPath = resolved;
        state.diagnosis = DLL_DiagnoseFile(full.c_str());
    }
    MainConsole.Output("dlopen(\"%s\") for function \"%s\" failed (\"%s\")%s%s\n", resolved.c_str(),
                       function ? function : "", error.empty() ? "?" : error.c_str(),
                       state.diagnosis.empty() ? "" : ". ", state.diagnosis.c_str());
    return nullptr;
}

// Tries the three spellings in a fixed order, and the first hit sets *callKind. When none is
// found, *callKind is left untouched.
void* DLL_GetProc(void* handle, const char* path, const char* name, int32_t* callKind,
                  int32_t argumentCount, const int32_t* stringArguments)
{
    if (!handle || !name) return nullptr;
    if (void* address = Symbol(handle, name)) {
        *callKind = DLL_CALL_PLAIN;
        return address;
    }
    // For "Foo" with flags {1, 0} this is "_Foo@12".
    const std::string decorated =
        "_" + std::string(name) + "@" + std::to_string(DecoratedBytes(argumentCount, stringArguments));
    if (void* address = Symbol(handle, decorated.c_str())) {
        *callKind = DLL_CALL_DECORATED;
        return address;
    }
    const std::string builtin = std::string(VX_BUILTIN_EXPORT_PREFIX) + name;
    if (void* address = Symbol(handle, builtin.c_str())) {
        *callKind = DLL_CALL_BUILTIN;
        return address;
    }
    if (stringArguments) {
        std::string types;
        for (int32_t i = 0; i < argumentCount && i < kDLLMaxArguments; ++i) {
            if (i > 0) types += ", ";
            types += std::to_string(stringArguments[i]);
        }
        MainConsole.Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name,
                           path ? path : "", types.c_str());
    }
    return nullptr;
}

// The argument checks come before loading, so a refused signature never opens a library. There is
// one record per path and name: defining the same function again returns the old index with the
// new types.
int32_t DLL_Define(const char* library, const char* name, int32_t convention,
                   int32_t argumentCount, const int32_t* stringArguments, bool resultIsString)
{
    if (!name) name = "";
    if (argumentCount > kDLLMaxArguments) {
        DebugConsole.Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                            name, argumentCount);
        return -1;
    }
    // Null flags mean all reals, so there is nothing to check. Five arguments with flags {0, 0, 0,
    // 0, 1} are refused.
    if (argumentCount > kDLLMaxMixedArguments && stringArguments) {
        for (int32_t i = 0; i < argumentCount; ++i) {
            if (stringArguments[i]) {
                DebugConsole.Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                    name);
                return -1;
            }
        }
    }

    char path[4096];
    void* handle = DLL_Load(library, name, true, path, sizeof path);
    if (!handle) return -1;

    DLLState& state = State();
    int32_t index = -1;
    // The test decrements i after comparing, so the body sees size - 1 down to 0 and the unsigned
    // counter is never used below zero.
    for (size_t i = state.definitions.size(); i-- > 0;) {
        const DLLDefinition& d = *state.definitions[i];
        if (d.path == path && d.name == name) {
            index = int32_t(i);
            break;
        }
    }
    if (index >= 0 && !state.definitions[size_t(index)]->handle) {
        // A record whose library was freed takes the library loaded now;
        // otherwise the definition would answer 0 for the rest of the run.
        DLLDefinition& d = *state.definitions[size_t(index)];
        // Looked up into locals, so a failed lookup leaves the freed record as it was.
        int32_t kind = DLL_CALL_PLAIN;
        void* address = DLL_GetProc(handle, path, name, &kind, argumentCount, stringArguments);
        if (!address) return -1;
        d.handle = handle;
        d.address = address;
        d.callKind = kind;
    }
    if (index < 0) {
        auto record = std::make_unique<DLLDefinition>();
        record->handle = handle;
        record->path = path;
        record->name = name;
        record->address = DLL_GetProc(handle, path, name, &record->callKind, argumentCount, stringArguments);
        // The record is dropped before it enters the table, so a missing export uses up no index.
        if (!record->address) return -1;
        state.definitions.push_back(std::move(record));
        index = int32_t(state.definitions.size() - 1);
    }

    DLLDefinition& d = *state.definitions[size_t(index)];
    d.argumentCount = argumentCount;
    // Writes all 16 slots, so a redefinition with fewer arguments leaves no old text flags behind,
    // and any nonzero flag becomes 1.
    for (int32_t i = 0; i < kDLLMaxArguments; ++i)
        d.stringArgument[i] = stringArguments && i < argumentCount && stringArguments[i] ? 1 : 0;
    d.resultIsString = resultIsString ? 1 : 0;
    d.convention = convention;
    // Called directly, not through the call routines: -ext does not stop it.
    if (std::strstr(name, "RegisterCallbacks")) CallRegisterCallbacks(d.address);
    return index;
}

void DLL_Call(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
              RValue* result)
{
    // Set before any check, so each early return below answers 0.
    result->AssignReal(0);
    const DLLDefinition* definition = DLL_Definition(index);
    if (!definition || !definition->handle) return;
    if (definition->callKind == DLL_CALL_BUILTIN) {
        // This signature takes the script values and their count as they are; neither the -ext
        // switch nor the count check below applies to it.
        reinterpret_cast<VXBuiltinExport>(definition->address)(*result, self, other, argc, args);
        return;
    }
    if (!Extension_Settings().nativeExtensions) return;
    if (argc != definition->argumentCount || argc < 0 || argc > kDLLMaxArguments) return;
    CallTyped(*definition, argc, args, result);
}

void DLL_Free(const char* path)
{
    if (!path) return;
    // A script frees a library by the name it defined it with; the
    // definitions keep the path that name resolved to.
    const std::string resolved = DLLPath_Library(path, nullptr);
    void* freed = nullptr;
    for (auto& definition : State().definitions) {
        // Both forms are needed. DLL_FreeAll passes a full path, which DLLPath_Library refuses for
        // its '/', so that call matches by the first comparison alone.
        if (definition->path != path && (resolved.empty() || definition->path != resolved)) continue;
        // Definitions of one library share its handle, so it is closed at the first live one and
        // only cleared in the others.
        if (!freed && definition->handle) {
            freed = definition->handle;
            dlclose(freed);
        }
        // The address keeps its old value; the null handle is what stops DLL_Call from using it.
        definition->handle = nullptr;
    }
}

const DLLDefinition* DLL_Definition(int32_t index)
{
    const auto& definitions = State().definitions;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= definitions.size()) return nullptr;
    return definitions[size_t(index)].get();
}

// Freed records are counted too, as they keep their index.
int32_t DLL_DefinitionCount() { return int32_t(State().definitions.size()); }

// Adds no definition, so the library opened here has no index and DLL_Free does not find it
// through this call.
int32_t DLL_LoadAndCall(const char* library, const char* function, const char* argument)
{
    // A direct call: -ext stops only the call routines behind DLL_Call.
    char path[4096];
    void* handle = DLL_Load(library, function, false, path, sizeof path);
    if (!handle) return -1;
    // One text argument, so the decorated name tried is "_<function>@4".
    const int32_t oneText[1] = {1};
    int32_t kind = DLL_CALL_PLAIN;
    void* address = DLL_GetProc(handle, path, function, &kind, 1, oneText);
    if (!address) return -1;
    reinterpret_cast<void (*)(const char*)>(address)(argument);
    return 0;
}

int32_t DLL_PreGraphicsInit(const char* files, const char* function, const char* argument)
{
    const std::string list = files ? files : "";
    size_t start = 0;
    // "a.so||b.so" gives "a.so", an empty name that is skipped, then "b.so"; start becomes 11,
    // past the length 10, and the loop ends.
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        const std::string name = list.substr(start, bar - start);
        // A refused name resolves to "", which is no file, so the next one is tried. The first
        // existing file settles the result: if loading it fails, later names are not tried.
        if (!name.empty() && DLLPath_IsFile(DLLPath_Library(name.c_str(), nullptr)))
            return DLL_LoadAndCall(name.c_str(), function, argument);
        start = bar + 1;
    }
    DebugConsole.Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
    return -1;
}

void DLL_FreeAll()
{
    DLLState& state = State();
    // DLL_Free clears the handle in every record of the path, so further definitions of the same
    // library are skipped here.
    for (auto& definition : state.definitions)
        if (definition->handle) DLL_Free(definition->path.c_str());
    state.definitions.clear();
    state.diagnosedPath.clear();
    state.diagnosis.clear();
}
