// The runner-callback table: every slot pointed at the runner operation it
// names. The buffer, ds_map, ds_list, HTTP and sprite slots call the hooks
// the layers above install (reporting "none" the way each slot reports a
// missing object until they are); the asynchronous event
// queue and the file allow-lists go to the file layer's services.
#include "extension/Runner_Interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "extension/DLL_Paths.h"
#include "extension/Extension_Package.h"
#include "extension/Extension_Settings.h"
#include "extension/VXExtension_Api.h"
#include "host/Base64.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "platform/Platform_Window.h"
#include "script/IBuffer.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// Shared by DebugOutput and RaiseError, which format into a stack array of this size: vsnprintf
// keeps at most 1023 characters and the terminator, and longer messages are cut. ReleaseOutput
// measures its text first and has no such limit.
constexpr size_t kFormatSize = 1024;

// --- Output, messages, errors, memory.

void DebugOutput(const char* fmt, ...)
{
    char text[kFormatSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text is passed as an argument to "%s", so a percent sign inside it is not read
    // as a second format.
    DebugConsole.Output("%s", text);
}

// Formats in two passes: the first only measures the text, the second writes it into a block of
// exactly that size, so nothing is cut.
void ReleaseOutput(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and args stays unread for the second
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // vsnprintf returns a negative number when formatting fails, and then nothing is printed. The
    // length leaves out the terminator, hence the extra byte: "abc" measures 3 and gets 4.
    if (length >= 0) {
        std::vector<char> text(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        MainConsole.Output("%s", text.data());
    }
    va_end(args);
}

void ShowMessage(const char* text)
{
    // Nobody can answer a box without a display or when running headless:
    // the text goes to the console instead.
    if (Extension_Settings().headless || !Platform_HasDisplay() ||
        !Platform_ShowMessageBox(g_GameFile.header.displayName.c_str(), text ? text : ""))
        MainConsole.Output("%s\n", text ? text : "");
}

void RaiseError(const char* fmt, ...)
{
    char text[kFormatSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // This call may not return, so va_end has already run and the text sits in a stack array:
    // nothing is left to release afterwards.
    Error_Raise("%s", text);
}

// Blocks handed to a library come from the memory manager, so they must go back through the
// Realloc and Free slots, not the library's own C heap. The file and line passed on are those of
// this forwarder, not of the library's call.
void* Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void* Realloc(void* block, size_t size) { return MemoryManager::Realloc(block, size, __FILE__, __LINE__); }
void Free(void* block) { MemoryManager::Free(block); }

// --- Values.

void* ValueToPointer(const RValue* value) { return reinterpret_cast<void*>(RValue_ToPointer(value)); }
// The value is read without a null check, so the caller must pass a real one. ArrayLength, by
// contrast, accepts null.
uint32_t KindOf(const RValue* value) { return value->Kind(); }

void FreeValue(RValue* value)
{
    // References must be released before the overwrite, which would lose the pointer to them.
    // Being undefined afterwards, the value holds nothing that a second call could release again.
    // The RValue's own storage stays with the caller.
    RValue_ReleaseRefs(value);
    *value = RValue_Undefined();
}

void CreateRealArray(RValue* value, int count, const double* reals)
{
    // The old contents are dropped first, so the value must be initialised on entry; an
    // uninitialised one would have garbage released.
    RValue_ReleaseRefs(value);
    *value = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(value);
    // The array is made before the count is looked at, so a count of 0 or less leaves the value as
    // RValue_InitArray set it up, and reals is not read. Otherwise reals must hold at least count
    // doubles.
    if (count <= 0 || !RefArray_SetLength(array, count)) return;
    for (int i = 0; i < count; ++i) array->ElementAt(i)->InitReal(reals[i]);
}

void TimingWait(int64_t micros) { Timing_Wait(micros, false); }

// --- Locks: a named recursive lock behind an opaque handle.

void* LockCreate(const char* name)
{
    auto* lock = new Mutex;
    // The lock keeps its own copy of the name, so the library's string may go away after the call.
    // LockDestroy frees that copy.
    Mutex_Create(lock, Code_StrDup(name ? name : ""));
    return lock;
}

void LockDestroy(void* handle)
{
    auto* lock = static_cast<Mutex*>(handle);
    if (!lock) return;
    // The label is fetched while the lock still exists and freed only after Mutex_Destroy; the
    // Mutex itself goes last. The const_cast is sound because the block came from Code_StrDup in
    // LockCreate, so only handles made there may be passed.
    char* label = const_cast<char*>(lock->label);
    Mutex_Destroy(lock);
    MemoryManager::Free(label);
    delete lock;
}

void LockTake(void* handle)
{
    // A null handle is ignored here and in LockRelease, so a pair of calls on a lock that was not
    // created does nothing.
    if (handle) Mutex_Lock(static_cast<Mutex*>(handle));
}

void LockRelease(void* handle)
{
    if (handle) Mutex_Unlock(static_cast<Mutex*>(handle));
}

// --- Files (the runner's own resolution, DLL_Paths.h).

bool FileExistsBundle(const char* path) { return path && DLLPath_IsFile(DLLPath_ReadSide(path)); }
// Differs from FileExistsBundle only in the resolution: the same path is looked up on the write
// side, so the two can give different answers.
bool FileExistsSave(const char* path) { return path && DLLPath_IsFile(DLLPath_WriteSide(path)); }

// The size counts the terminator: a path of 9 characters needs a size of 10, and a size of 9 is
// refused. On failure the buffer is left untouched; a path is not shortened to fit.
bool CopyPath(char* buffer, int32_t size, const std::string& path)
{
    if (!buffer || size <= 0 || path.size() >= size_t(size)) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// True means only that the resolved path fitted into the buffer. Whether anything exists there is
// a question for FileExistsBundle.
bool ResolveReadPath(char* buffer, int32_t size, const char* path)
{
    return path && CopyPath(buffer, size, DLLPath_ReadSide(path));
}

bool ResolveWritePath(char* buffer, int32_t size, const char* path)
{
    return path && CopyPath(buffer, size, DLLPath_WriteSide(path));
}

int32_t IsDirectory(const char* path) { return DLLPath_IsDirectory(path) ? 1 : 0; }

bool Base64Encode(const void* data, size_t length, char* out, size_t capacity)
{
    // Four characters for each started group of three bytes, plus four spare. For a length of 5
    // that is 4 * (7 / 3) + 4 = 12, so a capacity of 12 passes and 11 fails.
    const size_t needed = 4 * ((length + 2) / 3) + 4;
    // The INT32_MAX tests protect the casts below and also catch a length so large that the sum
    // above wraps round: the largest size_t would give a needed size of just 4.
    if (capacity < 4 || capacity < needed || length > size_t(INT32_MAX) || capacity > size_t(INT32_MAX))
        return false;
    Base64_Encode(data, int32_t(length), out, int32_t(capacity));
    return true;
}

// --- Structs.

VXObjectBase* StructOf(RValue* value) { return value ? RValue_AsObject(value) : nullptr; }

void StructCreate(RValue* value)
{
    Struct_Create(value);
    JS_MakePlainObject(value);
}

void StructAddBool(RValue* object, const char* name, bool value)
{
    // As in the other StructAdd functions, a null value or one that holds no object makes the call
    // do nothing, without an error.
    if (VXObjectBase* o = StructOf(object)) o->AddBool(name, value, VALUE_FLAG_MEMBER);
}
void StructAddReal(RValue* object, const char* name, double value)
{
    if (VXObjectBase* o = StructOf(object)) o->AddReal(name, value, VALUE_FLAG_MEMBER);
}
void StructAddInt(RValue* object, const char* name, int32_t value)
{
    if (VXObjectBase* o = StructOf(object)) o->AddInt(name, value, VALUE_FLAG_MEMBER);
}
void StructAddInt64(RValue* object, const char* name, int64_t value)
{
    if (VXObjectBase* o = StructOf(object)) o->AddInt64(name, value, VALUE_FLAG_MEMBER);
}
void StructAddValue(RValue* object, const char* name, const RValue* value)
{
    VXObjectBase* o = StructOf(object);
    if (!o || !value) return;
    // Keeps the parent object rooted until the function returns, which covers the whole AddValue
    // call.
    GCRootScope parent(o);
    o->AddValue(name, value, VALUE_FLAG_MEMBER);
}
void StructAddString(RValue* object, const char* name, const char* text)
{
    if (VXObjectBase* o = StructOf(object)) o->AddString(name, text, VALUE_FLAG_MEMBER);
}

RValue* StructGetMember(RValue* object, const char* name)
{
    VXObjectBase* o = StructOf(object);
    RValue* member = o && name ? o->FindMemberByName(name) : nullptr;
    // A member can have storage and still be unset. It is reported as missing here, just as
    // StructGetKeys leaves it out of its count.
    return member && member->Kind() != VALUE_UNSET ? member : nullptr;
}

int32_t StructGetKeys(RValue* object, const char** names, int32_t* count)
{
    VXObjectBase* o = StructOf(object);
    // A null names or count gives no room, so the call only counts. With 5 members and *count at
    // 3, three names are written, *count stays 3 and 5 is returned; a result above *count tells
    // the caller to retry with a larger array.
    const int32_t room = count && names ? *count : 0;
    int32_t total = 0, filled = 0;
    auto visit = [&](int32_t id, const RValue* value) {
        if (!value || value->Kind() == VALUE_UNSET) return;
        // The pointer is stored as Variable_GetName returns it; no copy of the name is made for
        // the caller.
        if (filled < room) names[filled++] = Variable_GetName(id);
        ++total;
    };
    if (o) {
        // An object keeps members in two places, the slot array and the members map, and either
        // may be absent. Both are walked, slots first, through the same visit, so the limit and
        // the total span the two.
        for (uint32_t i = 0; o->slots && i < o->slotCount; ++i) visit(o->SlotId(i), &o->slots[i]);
        if (o->members)
            for (const auto& entry : *o->members) visit(entry.key, entry.value);
    }
    // With names null this writes 0, so the member total must be taken from the return value.
    if (count) *count = filled;
    return total;
}

RValue* GetStruct(RValue* args, int i)
{
    RValue* value = &args[i];
    // The kind alone is not enough: an object value with a null pointer is refused too. The result
    // points into args itself and is valid only as long as that array.
    if (value->Kind() == VALUE_OBJECT && value->obj) return value;
    // The message counts arguments from 1, so index 0 is reported as argument 1.
    Error_Raise("%s argument %d incorrect type (%s) expecting a struct (object)", Builtin_CurrentName(), i + 1,
                RValue_KindName(value));
    // Reached when Error_Raise returns, so a library must still check for null.
    return nullptr;
}

// --- Extension options by package name.

void OptionValue(const char* extension, const char* option, RValue* out)
{
    // The previous contents are released before the option is written, so out must be an
    // initialised value on entry.
    RValue_ReleaseRefs(out);
    Extension_GetOptionValue(Extension_FindPackage(extension), option, out);
}

const char* OptionString(const char* extension, const char* option)
{
    RValue value = RValue_Undefined();
    Extension_GetOptionValue(Extension_FindPackage(extension), option, &value);
    if (value.Kind() == VALUE_UNDEFINED) return "";
    TextBuffer text;
    // The text is built in a buffer of its own, so the value's references can be released before
    // the copy is made.
    RValue_ToString(&value, &text);
    RValue_ReleaseRefs(&value);
    // Handed out like the argument getters' texts: valid until the next frame.
    const size_t length = std::strlen(text.Text());
    // The extra byte is the terminator, which the copy below includes. The temporary buffer is
    // freed whether or not this allocation succeeds.
    char* copy = static_cast<char*>(Code_ScratchAlloc(length + 1));
    if (copy) std::memcpy(copy, text.Text(), length + 1);
    TextBuffer_Free(&text);
    // A failed allocation gives an empty text, so the caller gets a readable string in every case.
    return copy ? copy : "";
}

double OptionReal(const char* extension, const char* option)
{
    RValue value = RValue_Undefined();
    Extension_GetOptionValue(Extension_FindPackage(extension), option, &value);
    double real = 0;
    // Reals and bools are read directly and texts are parsed, so "2.5" gives 2.5. Other kinds,
    // including undefined for a missing option, keep the initial 0.
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real = value.val;
        break;
    case VALUE_STRING:
        // The reset covers a parse that fails after it has already written to real.
        if (!RValue_ParseNumber(RValue_StringText(&value), &real)) real = 0;
        break;
    default:
        break;
    }
    // Released only after the switch, because the text being parsed belongs to the value.
    RValue_ReleaseRefs(&value);
    return real;
}

bool ExtensionFlag() { return g_GameFile.extensionFlag; }

int32_t ArrayLength(const RValue* value)
{
    // A null value, another kind and an array value without storage all give -1, which keeps 0 for
    // an array that is really empty.
    return value && value->Kind() == VALUE_ARRAY && value->arr ? value->arr->length : -1;
}

// --- Buffers. The two content services run under "g_pBufferMutex"; the
// object accessors hand out the buffer itself, valid while the script keeps
// it.

constinit RunnerBufferHooks g_bufferHooks{};

// The one lookup behind BufferGetContent, BufferWriteContent and BufferGet. Without an installed
// hook it gives null, which they treat as an index with no buffer.
IBuffer* HookedBuffer(int32_t index) { return g_bufferHooks.get ? g_bufferHooks.get(index) : nullptr; }

// Holds the service lock for a scope, so every early return releases it. With no lock installed it
// does nothing. The hook is read again on release, so the buffer hooks must not be replaced while
// one of these is alive.
struct ServiceLock {
    ServiceLock()
    {
        if (g_bufferHooks.serviceLock) Mutex_Lock(g_bufferHooks.serviceLock);
    }
    ~ServiceLock()
    {
        if (g_bufferHooks.serviceLock) Mutex_Unlock(g_bufferHooks.serviceLock);
    }
};

bool BufferGetContent(int32_t index, void** data, int32_t* size)
{
    // The outputs are cleared before anything can fail, so a library that ignores a false result
    // sees null and 0, not stale values.
    if (data) *data = nullptr;
    if (size) *size = 0;
    // Taken before the lookup, so finding the buffer, reading its size and copying its bytes all
    // happen under one hold.
    ServiceLock hold;
    IBuffer* buffer = HookedBuffer(index);
    if (!buffer || !data || !size) return false;
    // An empty buffer gives no block and a size of 0.
    const int32_t used = buffer->UsedSize();
    // True with no block means the buffer exists but is empty; false is kept for a missing buffer
    // or a null output pointer.
    if (used <= 0) return true;
    void* block = MemAlloc(uint64_t(used));
    std::memcpy(block, buffer->Data(), size_t(used));
    *data = block;
    *size = used;
    return true;
}

int32_t BufferWriteContent(int32_t index, int32_t offset, const void* data, int32_t size, bool grow, bool wrap)
{
    ServiceLock hold;
    IBuffer* buffer = HookedBuffer(index);
    // A missing buffer gives -1; otherwise the result is whatever IBuffer_CopyMemoryIn returns,
    // narrowed to 32 bits.
    if (!buffer) return -1;
    return int32_t(IBuffer_CopyMemoryIn(buffer, static_cast<const uint8_t*>(data), size, 0, size, offset, grow,
                                        wrap, false));
}

int32_t BufferCreate(int32_t size, int32_t kind, int32_t alignment)
{
    return g_bufferHooks.create ? g_bufferHooks.create(size, kind, alignment) : -1;
}
void* BufferGet(int32_t index) { return HookedBuffer(index); }
// The handle is cast straight back to IBuffer, here and in BufferData, so it must be a pointer
// that BufferGet returned. A null handle gives 0, the same answer as a buffer positioned at its
// start.
int32_t BufferTell(void* buffer) { return buffer ? int32_t(static_cast<IBuffer*>(buffer)->Position()) : 0; }
void* BufferData(void* buffer) { return buffer ? static_cast<IBuffer*>(buffer)->Data() : nullptr; }

// --- Stand-ins for services the runner does not have yet.

constinit const int32_t g_alwaysZero = 0;
// Fallback counter, used only if the file services offer none when RunnerInterface_Fill runs.
constinit int32_t g_asyncRequestId = 0;

// Raised by DsMapClear, DsListClear and DsListAddInt64 when their hook is missing. The other map
// and list slots answer quietly with -1, false or no action.
void NoDataStructure() { Error_Raise("Data structure with index does not exist."); }

// --- HTTP requests, served by the HTTP client through its hooks.

RunnerHttpHooks g_httpHooks;

int32_t HttpGet(const char* url, int32_t kind, void* onResult, void* onCleanup, void* user)
{
    return g_httpHooks.get ? g_httpHooks.get(url, kind, onResult, onCleanup, user) : -1;
}
int32_t HttpPost(const char* url, const char* body, int32_t kind, void* onResult, void* onCleanup, void* user)
{
    return g_httpHooks.post ? g_httpHooks.post(url, body, kind, onResult, onCleanup, user) : -1;
}
int32_t HttpRequest(const char* url, const char* method, int32_t headerMap, const void* body, int32_t bodyLength,
                    int32_t kind, void* onResult, void* onCleanup, void* user)
{
    return g_httpHooks.request
               ? g_httpHooks.request(url, method, headerMap, body, bodyLength, kind, onResult, onCleanup, user)
               : -1;
}
// --- Sprites filled by downloads, served by the sprite table's hooks. The
// completion and cleanup are only called through the HTTP client, which
// recognises slot 36 and calls the sprite table's own forms; these
// forward in case a library calls them anyway.
RunnerSpriteHooks g_spriteHooks;

int32_t SpriteAddAsyncComplete(void* request, void* record, int32_t* map)
{
    using Completion = int32_t (*)(void*, void*, int32_t*);
    if (!g_spriteHooks.complete || !request) return -1;
    // The hook is stored as a plain pointer and cast back here, so the function installed as
    // complete must have exactly this signature. The same holds for freeRecord below.
    return reinterpret_cast<Completion>(g_spriteHooks.complete)(request, record, map);
}
void SpriteLoadRecordFree(void* request)
{
    if (g_spriteHooks.freeRecord && request) reinterpret_cast<void (*)(void*)>(g_spriteHooks.freeRecord)(request);
}
void* SpriteAddForAsyncLoad(int32_t* outIndex, int32_t xorig, int32_t yorig, int32_t frames, int32_t flags)
{
    return g_spriteHooks.prepare ? g_spriteHooks.prepare(outIndex, xorig, yorig, frames, flags) : nullptr;
}
void AsyncPostMapEvent(int32_t map, int32_t kind)
{
    // The service is looked up on each call, so one installed after the table was filled still
    // takes effect. Without it the event is dropped, and the map is not destroyed here.
    if (const auto post = Extension_FileServices().postMapEvent) post(map, kind);
}
void AsyncPostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t kind)
{
    if (const auto post = Extension_FileServices().postMapEventWithBuffer) post(map, buffer, kind);
}
RunnerDsHooks g_dsHooks;

int32_t CreateDsMap(int32_t count, ...)
{
    // Tested before va_start, so this early return needs no va_end.
    if (!g_dsHooks.createMap) return -1;
    va_list triples;
    va_start(triples, count);
    // Variable arguments cannot be passed on as they are, so the hook gets the va_list and must
    // read three per count: a count of 2 means six arguments. A wrong count or argument type is
    // undefined behaviour.
    const int32_t index = g_dsHooks.createMap(count, triples);
    va_end(triples);
    return index;
}
// The test for the hook comes first, so a missing one gives false without a call. The other
// DsMapAdd functions that return bool work the same way.
bool DsMapAddReal(int32_t m, const char* k, double v) { return g_dsHooks.mapAddReal && g_dsHooks.mapAddReal(m, k, v); }
bool DsMapAddString(int32_t m, const char* k, const char* v)
{
    return g_dsHooks.mapAddString && g_dsHooks.mapAddString(m, k, v);
}
bool DsMapAddInt64(int32_t m, const char* k, int64_t v)
{
    return g_dsHooks.mapAddInt64 && g_dsHooks.mapAddInt64(m, k, v);
}
int32_t DsListCreate() { return g_dsHooks.listCreate ? g_dsHooks.listCreate() : -1; }
void DsMapAddList(int32_t m, const char* k, int32_t l)
{
    if (g_dsHooks.mapAddList) g_dsHooks.mapAddList(m, k, l);
}
void DsListAddMap(int32_t l, int32_t m)
{
    if (g_dsHooks.listAddMap) g_dsHooks.listAddMap(l, m);
}
// Without a hook this raises an error, whereas DsMapDestroy simply returns.
void DsMapClear(int32_t m) { g_dsHooks.mapClear ? g_dsHooks.mapClear(m) : NoDataStructure(); }
void DsListClear(int32_t l) { g_dsHooks.listClear ? g_dsHooks.listClear(l) : NoDataStructure(); }
void DsListAddInt64(int32_t l, int64_t v) { g_dsHooks.listAddInt64 ? g_dsHooks.listAddInt64(l, v) : NoDataStructure(); }
// The allow-lists: a folder is added when no folder entry covers it yet, a
// file when the list does not allow it yet.
bool Allowed(int list, const char* path, bool directoriesOnly)
{
    const auto allowed = Extension_FileServices().allowed;
    // A null path or a missing service counts as not allowed. The callers below use list 0 for
    // reading and list 1 for writing.
    return path && allowed && allowed(list, path, directoriesOnly);
}
void Allow(int list, const char* path, bool directory)
{
    const auto allow = Extension_FileServices().allow;
    // Asking first avoids repeated entries. The directory flag also narrows the question: a folder
    // is compared with folder entries only, so a matching file entry does not stop it from being
    // added.
    if (path && allow && !Allowed(list, path, directory)) allow(list, path, directory);
}
void AllowReadDirectory(const char* path) { Allow(0, path, true); }
void AllowReadFile(const char* path) { Allow(0, path, false); }
void AllowWriteDirectory(const char* path) { Allow(1, path, true); }
void AllowWriteFile(const char* path) { Allow(1, path, false); }
// Looks at folder entries only, while WriteAllowed below also accepts a file's own entry.
bool ReadDirectoryAllowed(const char* path) { return Allowed(0, path, true); }
bool WriteAllowed(const char* path) { return Allowed(1, path, false); }
void AllowRead(const char* path, bool directory)
{
    // Goes straight to the service without asking Allowed first, so unlike AllowReadFile it also
    // passes on a path that is already covered.
    if (const auto allow = Extension_FileServices().allow; allow && path) allow(0, path, directory);
}
bool DsMapAddBool(int32_t m, const char* k, bool v) { return g_dsHooks.mapAddBool && g_dsHooks.mapAddBool(m, k, v); }
bool DsMapAddValue(int32_t m, const char* k, const RValue* v)
{
    return g_dsHooks.mapAddValue && g_dsHooks.mapAddValue(m, k, v);
}
void DsMapDestroy(int32_t m)
{
    if (g_dsHooks.mapDestroy) g_dsHooks.mapDestroy(m);
}

}  // namespace

// Copies the whole set, so a field left null removes a hook installed earlier. The lock is only
// pointed to and must outlive its use here. The table's functions read the hooks when called, so
// libraries already holding the table see the change.
void RunnerInterface_SetBufferHooks(const RunnerBufferHooks& hooks) { g_bufferHooks = hooks; }
void RunnerInterface_SetDsHooks(const RunnerDsHooks& hooks) { g_dsHooks = hooks; }
void RunnerInterface_SetHttpHooks(const RunnerHttpHooks& hooks) { g_httpHooks = hooks; }
void RunnerInterface_SetSpriteHooks(const RunnerSpriteHooks& hooks) { g_spriteHooks = hooks; }
// Refers to the live set, so a later RunnerInterface_SetSpriteHooks shows through a reference that
// was kept.
const RunnerSpriteHooks& RunnerInterface_SpriteHooks() { return g_spriteHooks; }
bool RunnerInterface_IsSpriteCompletion(const void* fn)
{
    // Compares addresses with the very function that RunnerInterface_Fill puts in the table, so
    // wrapping that slot in another function would break the match.
    return fn && fn == reinterpret_cast<const void*>(&SpriteAddAsyncComplete);
}

// The table is cleared first, so a slot missing from the list below would be null. Most entries
// are thin forwarders that look up their hook at each call, so hooks may be installed before or
// after this runs.
void RunnerInterface_Fill(VXRunnerInterface* t)
{
    *t = VXRunnerInterface{};
    t->DebugConsoleOutput = DebugOutput;
    t->ReleaseConsoleOutput = ReleaseOutput;
    t->ShowMessage = ShowMessage;
    t->ErrorRaise = RaiseError;
    t->Alloc = Alloc;
    t->Realloc = Realloc;
    t->Free = Free;
    t->StrDup = Code_StrDup;
    t->GetBool = VXGB;
    t->GetFloat = VXGF;
    t->GetReal = VXGR;
    t->GetInt32 = VXGI32;
    t->GetUint32 = VXGU32;
    t->GetInt64 = VXGI64;
    t->GetPointer = VXGPointer;
    t->GetPtrOrInt = VXGPtrOrInt;
    t->GetString = VXGS;
    t->ValueToBool = RValue_ToBool;
    t->ValueToReal = RValue_ToReal;
    t->ValueToPointer = ValueToPointer;
    t->ValueToInt64 = RValue_ToInt64;
    t->ValueToInt32 = RValue_ToInt32;
    t->ValueHash = RValue_Hash;
    t->SetIndexed = RValue_SetIndexed;
    t->GetIndexed = RValue_GetIndexed;
    t->CopyTo = RValue_CopyTo;
    t->KindOf = KindOf;
    t->FreeValue = FreeValue;
    t->SetString = RValue_SetString;
    t->CreateRealArray = CreateRealArray;
    t->ScriptFindIndexByName = Script_FindIndexByName;
    // Set explicitly to keep the place: removing the slot would shift every later one and break
    // libraries built against the fixed order.
    t->Reserved31 = nullptr;
    t->FunctionFind = Function_Find;
    t->HttpGet = HttpGet;
    t->HttpPost = HttpPost;
    t->HttpRequest = HttpRequest;
    t->SpriteAddAsyncComplete = SpriteAddAsyncComplete;
    t->SpriteLoadRecordFree = SpriteLoadRecordFree;
    t->SpriteAddForAsyncLoad = SpriteAddForAsyncLoad;
    t->TimingTime = Timing_Time;
    t->TimingWait = TimingWait;
    t->LockCreate = LockCreate;
    t->LockDestroy = LockDestroy;
    t->LockTake = LockTake;
    t->LockRelease = LockRelease;
    t->AsyncPostMapEvent = AsyncPostMapEvent;
    t->AsyncPostMapEventWithBuffer = AsyncPostMapEventWithBuffer;
    t->CreateDsMap = CreateDsMap;
    t->DsMapAddReal = DsMapAddReal;
    t->DsMapAddString = DsMapAddString;
    t->DsMapAddInt64 = DsMapAddInt64;
    t->BufferGetContent = BufferGetContent;
    t->BufferWriteContent = BufferWriteContent;
    t->BufferCreate = BufferCreate;
    t->AlwaysZero = &g_alwaysZero;
    // Unlike the hooks, this pointer is chosen once, at fill time. With the services' counter,
    // libraries draw request ids from the same sequence as the file layer; services installed
    // later are seen only after another fill.
    t->AsyncRequestIdCounter =
        Extension_FileServices().requestIds ? Extension_FileServices().requestIds : &g_asyncRequestId;
    t->DsListCreate = DsListCreate;
    t->DsMapAddList = DsMapAddList;
    t->DsListAddMap = DsListAddMap;
    t->DsMapClear = DsMapClear;
    t->DsListClear = DsListClear;
    t->FileExistsBundle = FileExistsBundle;
    t->ResolveReadPath = ResolveReadPath;
    t->FileExistsSave = FileExistsSave;
    t->ResolveWritePath = ResolveWritePath;
    t->Base64Encode = Base64Encode;
    t->DsListAddInt64 = DsListAddInt64;
    t->AllowReadDirectory = AllowReadDirectory;
    t->AllowReadFile = AllowReadFile;
    t->AllowWriteDirectory = AllowWriteDirectory;
    t->AllowWriteFile = AllowWriteFile;
    t->KindName = RValue_KindName;
    t->DsMapAddBool = DsMapAddBool;
    t->DsMapAddValue = DsMapAddValue;
    t->DsMapDestroy = DsMapDestroy;
    t->StructCreate = StructCreate;
    t->StructAddBool = StructAddBool;
    t->StructAddReal = StructAddReal;
    t->StructAddInt = StructAddInt;
    t->StructAddValue = StructAddValue;
    t->StructAddString = StructAddString;
    t->ReadDirectoryAllowed = ReadDirectoryAllowed;
    t->WriteAllowed = WriteAllowed;
    t->AllowRead = AllowRead;
    t->IsDirectory = IsDirectory;
    t->BufferGet = BufferGet;
    t->BufferTell = BufferTell;
    t->BufferData = BufferData;
    t->SavePrefix = Extension_SaveFolder;
    // The same function also serves the StructAddInt slot, so a change to it affects both.
    t->StructAddInt32 = StructAddInt;
    t->StructAddInt64 = StructAddInt64;
    t->StructGetMember = StructGetMember;
    t->StructGetKeys = StructGetKeys;
    t->GetStruct = GetStruct;
    t->ExtensionOptionValue = OptionValue;
    t->ExtensionOptionString = OptionString;
    t->ExtensionOptionReal = OptionReal;
    t->ExtensionFlag = ExtensionFlag;
    t->ArrayLength = ArrayLength;
}

RegisterCallbackFunctions RunnerInterface_RegisterCallbackFunctions()
{
    // The order must follow the fields of RegisterCallbackFunctions, since the void pointers leave
    // the compiler no types to check. A receiver must cast each one back to its exact signature,
    // which for CreateDsMap includes the variable arguments.
    return {reinterpret_cast<void*>(AsyncPostMapEvent), reinterpret_cast<void*>(CreateDsMap),
            reinterpret_cast<void*>(DsMapAddReal), reinterpret_cast<void*>(DsMapAddString)};
}
