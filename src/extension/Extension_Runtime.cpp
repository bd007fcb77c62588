// Extension functions at run time (Extension_Runtime.h).
#include "extension/Extension_Runtime.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "data/Script_Table.h"
#include "extension/DLL_Library.h"
#include "extension/Extension_Package.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Script_Struct.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

// Turns the package records into tables indexed by function id and sends calls through them.
// Extension_Prepare has to run after the packages are loaded and before any call: it sizes the
// tables, defines the native functions and calls the initialisers. Calls from game code arrive
// with an id of 500000 or more, are reduced to an index, checked against the tables and passed to
// DLL_Call with the native index stored there. Start-up and shut-down functions share one routine,
// which prefers a script over a library function.
struct RunnerTables {
    // Stays 0 without functions, and is also 0 when the only id is 0; Extension_Prepare makes one
    // slot in both cases.
    int32_t largestId = 0;
    // What DLL_Define returned for the function, or -1 for an id that was not defined.
    std::vector<int32_t> nativeIndex;
    std::vector<int32_t> callKind;
    std::vector<CExtensionFunction*> functions;  // null until set
};

RunnerTables& Tables()
{
    static RunnerTables tables;
    return tables;
}

// Both pointers are null until Extension_SetInstanceHook runs, and TemporaryInstance then makes a
// plain struct.
ExtensionInstanceHook& InstanceHook()
{
    static ExtensionInstanceHook hook;
    return hook;
}

bool IsRunnerPackage(const CExtensionPackage& package) { return package.owner == kExtensionRunnerOwner; }

// Script files carry an extension beginning with "dvl": their functions are
// scripts of the game, not exports of a library.
bool IsScriptFile(const std::string& fileName)
{
    // Only the part after the last dot counts, and only its first three characters, in lower case:
    // "a.b.dvl" and "a.dvlx" match, "dvl.so" does not. A name that ends in a dot compares an empty
    // part and does not match.
    const size_t dot = fileName.find_last_of('.');
    return dot != std::string::npos && fileName.compare(dot + 1, 3, "dvl") == 0;
}

bool ValidIndex(int32_t index)
{
    // The size test matters while the tables are empty: largestId is then 0, so index 0 would pass
    // the first two tests and read an empty vector.
    return index >= 0 && index <= Tables().largestId && size_t(index) < Tables().callKind.size();
}

void CallInitialiser(const CExtensionFile& file)
{
    // The entry point is looked up like any other function of the library, with no arguments and a
    // real result.
    const int32_t index = DLL_Define(file.fileName.c_str(), VX_EXTENSION_INITIALISE, 0, 0, nullptr, false);
    const DLLDefinition* definition = DLL_Definition(index);
    // Without a definition or a handle there is no address to call, and the file simply goes
    // without an initialiser.
    if (!definition || !definition->handle) return;
    // One table for the run, at one address: a library may keep it.
    static VXRunnerInterface table;
    RunnerInterface_Fill(&table);
    reinterpret_cast<VXExtensionInitialiseFunction>(definition->address)(&table, sizeof table);
}

// The temporary instance, destroyed (or, a plain struct, let go) on every
// way out of the call.
class TemporaryInstance {
public:
    explicit TemporaryInstance(int32_t objectIndex)
    {
        const ExtensionInstanceHook& hook = InstanceHook();
        if (hook.create) {
            m_instance = hook.create(objectIndex);
            m_destroy = hook.destroy;
        }
        // Reached without a hook and also when the hook returns null, so Get has an instance in
        // both cases.
        if (!m_instance) {
            RValue holder = RValue_Undefined();
            Struct_Create(&holder);
            JS_MakePlainObject(&holder);
            m_instance = holder.obj;
            // The hook's destroy must not be given a struct that its create did not make.
            m_destroy = nullptr;
        }
    }
    ~TemporaryInstance()
    {
        if (m_destroy && m_instance) m_destroy(m_instance);
    }
    // A copy would destroy the same instance a second time.
    TemporaryInstance(const TemporaryInstance&) = delete;
    TemporaryInstance& operator=(const TemporaryInstance&) = delete;
    VXObjectBase* Get() const { return m_instance; }

private:
    VXObjectBase* m_instance = nullptr;
    void (*m_destroy)(VXObjectBase*) = nullptr;
};

// Looks only inside the given package, unlike Extension_FindFunction, so a file can't start a
// function of the same name in another package.
const CExtensionFunction* FindPackageFunction(const CExtensionPackage& package, const std::string& name)
{
    for (const auto& file : package.files)
        for (const auto& function : file->functions)
            if (function->name == name) return function.get();
    return nullptr;
}

constexpr int32_t kInternalObject = -1;

// Runs the start-up (or shut-down) function of every file that names one.
bool RunFileFunctions(bool startUp)
{
    for (const auto& package : Extension_Packages()) {
        if (!package) continue;
        for (const auto& file : package->files) {
            const std::string& name = startUp ? file->startUp : file->shutDown;
            if (name.empty()) continue;
            // The calls below pass a count of 0, yet all sixteen slots hold a real 0, so a slot
            // that is read anyway has a defined value.
            RValue holder[kExtensionArgumentTypes];
            for (RValue& value : holder) {
                value = RValue_Undefined();
                value.InitReal(0);
            }
            TemporaryInstance instance(startUp ? kInternalObject : 0);
            VXObjectBase* self = instance.Get();
            // Declared after the instance and therefore destroyed before it.
            ScriptVar result;

            // A start-up name of "init" looks for the script "dvl_Script_init" first. When it
            // exists, the library function is not looked up at all.
            const int32_t script = Script_Find(("dvl_Script_" + name).c_str());
            if (script >= 0) {
                Script_Perform(script, self, self, 0, &result.Value(), holder);
                continue;
            }
            const CExtensionFunction* function = FindPackageFunction(*package, name);
            if (!function) {
                char message[1024];
                std::snprintf(message, sizeof message,
                              startUp ? "Could not locate initialization function %s"
                                      : "Could not locate finalization function %s",
                              name.c_str());
                // The finished message goes through "%s" so that a percent sign in the function's
                // name isn't read as a format.
                Error_Raise("%s", message);
                return false;
            }
            const int32_t id = function->id;
            // The runner's own packages are visited by this loop but add nothing to the tables, so
            // an id of theirs may lie outside and is passed over without an error.
            if (!ValidIndex(id)) continue;
            if (Tables().callKind[size_t(id)] == kExtensionCallNative)
                DLL_Call(self, self, Tables().nativeIndex[size_t(id)], 0, holder, &result.Value());
            else if (Tables().callKind[size_t(id)] == kExtensionCallById)
                Extension_CallById(self, self, id, 0, holder, &result.Value());
        }
    }
    return true;
}

}  // namespace

void Extension_SetInstanceHook(const ExtensionInstanceHook& hook) { InstanceHook() = hook; }

// Works in two passes over the same packages. The first finds the largest id so that the tables
// get their full size before the second stores into them by id.
void Extension_Prepare()
{
    // Builtin calls of extension function ids come here.
    Function_SetExtensionEntry(Extension_CallFromCode);
    RunnerTables& tables = Tables();
    // Entries of an earlier load hold pointers to its function records, so they are dropped before
    // anything new is stored.
    tables = RunnerTables{};
    const auto& packages = Extension_Packages();
    for (const auto& package : packages) {
        if (!package || IsRunnerPackage(*package)) continue;
        // Functions of script files count here as well. Their ids get a slot, but it keeps
        // kExtensionCallNone because the second pass skips those files.
        for (const auto& file : package->files)
            for (const auto& function : file->functions)
                if (function->id > tables.largestId) tables.largestId = function->id;
    }
    // Ids start at 0, so a largest id of 4 needs 5 slots.
    const size_t slots = size_t(tables.largestId) + 1;
    tables.nativeIndex.assign(slots, -1);
    tables.callKind.assign(slots, kExtensionCallNone);
    tables.functions.assign(slots, nullptr);

    for (const auto& package : packages) {
        if (!package || IsRunnerPackage(*package)) continue;
        for (const auto& file : package->files) {
            if (IsScriptFile(file->fileName)) continue;
            for (const auto& function : file->functions) {
                // Set only on this path: functions of script files and of the runner's own
                // packages keep a null package.
                function->package = package.get();
                // Ids were checked by the chunk reader: 0 .. functions - 1.
                const size_t id = size_t(function->id);
                tables.functions[id] = function.get();
                int32_t strings[kExtensionArgumentTypes];
                // Marks string arguments with 1 and everything else with 0; slots past the
                // declared arguments are covered too.
                for (int32_t t = 0; t < kExtensionArgumentTypes; ++t)
                    strings[t] = function->ArgumentType(t) == kExtensionTypeString ? 1 : 0;
                const int32_t count = function->argumentCount;
                tables.nativeIndex[id] =
                    DLL_Define(file->fileName.c_str(), function->externalName.c_str(),
                               function->kind != kExtensionKindFirstConvention ? 1 : 0, count, strings,
                               function->returnType == kExtensionTypeString);
                tables.callKind[id] = kExtensionCallNative;
            }
            // Comes after all functions of this file are defined and before the next file is
            // touched, and also runs for a file without functions.
            CallInitialiser(*file);
        }
    }
}

bool Extension_Initialize() { return RunFileFunctions(true); }
bool Extension_Finalize() { return RunFileFunctions(false); }

int32_t Extension_LargestId() { return Tables().largestId; }

int32_t Extension_CallKind(int32_t index)
{
    // The -1 for an index outside the tables equals kExtensionCallNone, so callers can't tell the
    // two apart and need only one test.
    return ValidIndex(index) ? Tables().callKind[size_t(index)] : -1;
}

int32_t Extension_NativeIndex(int32_t index)
{
    return ValidIndex(index) ? Tables().nativeIndex[size_t(index)] : -1;
}

bool Extension_CallById(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc,
                        RValue* args, RValue* result)
{
    // Guards the subtraction below: 500003 becomes index 3, and a smaller id would become
    // negative.
    if (id < kFunctionIdExtension) return false;
    return Extension_CallByIndex(self, other, id - kFunctionIdExtension, argc, args, result);
}

bool Extension_CallByIndex(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc,
                           RValue* args, RValue* result)
{
    if (!ValidIndex(index)) return false;
    switch (Tables().callKind[size_t(index)]) {
    case kExtensionCallNative:
        DLL_Call(self, other, Tables().nativeIndex[size_t(index)], argc, args, result);
        // True means that the call was handed over; it says nothing about what the library did.
        return true;
    case kExtensionCallById:
        return Extension_CallById(self, other, index, argc, args, result);
    default:
        return false;
    }
}

void Extension_CallFromCode(VXObjectBase* self, VXObjectBase* other, RValue& result, int32_t argc,
                            int32_t id, RValue** args)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    if (argc < 0) argc = 0;
    constexpr int32_t kOnStack = 16;
    // Game code passes pointers to its arguments while DLL_Call takes one contiguous block. Up to
    // 16 arguments fit here without a heap allocation.
    RValue onStack[kOnStack];
    std::unique_ptr<RValue[]> onHeap;
    RValue* block = onStack;
    if (argc > kOnStack) {
        onHeap = std::make_unique<RValue[]>(size_t(argc));
        block = onHeap.get();
    }
    for (int32_t i = 0; i < argc; ++i) {
        block[i] = RValue_Undefined();
        RValue_CopyInit(&block[i], args[i]);
    }
    // Declared after onHeap, so its destructor runs first, while a heap block still exists. It
    // also covers leaving the function by an exception.
    struct Release {
        RValue* block;
        int32_t count;
        ~Release()
        {
            for (int32_t i = 0; i < count; ++i) {
                RValue_ReleaseRefs(&block[i]);
                block[i] = RValue_Undefined();
            }
        }
    } release{block, argc};
    const int32_t index = id - kFunctionIdExtension;
    // An id below 500000 gives a negative index, whose kind is -1; nothing is called and the
    // result stays undefined.
    if (Extension_CallKind(index) == kExtensionCallNative)
        DLL_Call(self, other, Extension_NativeIndex(index), argc, block, &result);
}

void Extension_Free()
{
    // The tables hold plain pointers into these records, so the two have to be emptied together.
    Extension_Packages().clear();
    Tables() = RunnerTables{};
}
