// What a native extension library sees of the runner: the symbol names the
// runner looks for, the builtin signature, and the runner-callback table
// handed to the library's initialiser.
//
// Symbol conventions (shared objects, found with dlsym):
//   <name>               a plain function taking and returning reals
//                        (double) and texts (const char*): at most four
//                        arguments of either type, or five to sixteen
//                        reals. The extension record gives the types.
//   _<name>@<bytes>      the decorated form of the same, <bytes> being 8
//                        per real and 4 per text (kept for libraries that
//                        export such names; C cannot declare them).
//   VXBuiltin_<name>     a function with the builtin signature below: it
//                        receives the script values themselves and writes
//                        its result value. Declare it extern "C".
//   VXExtensionInitialise
//                        optional, extern "C"; called once when the
//                        library's functions have been defined, with the
//                        callback table and its size in bytes (792).
//
// A library includes this header for the value layout (script/RValue.h:
// only its inline members may be used, every other operation goes through
// the callback table) and the table. The table is filled anew before each
// initialiser call; it stays at its address, and its pointers valid, for
// the run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// The prefix of builtin-signature exports.
#define VX_BUILTIN_EXPORT_PREFIX "VXBuiltin_"
// The initialiser's export name.
#define VX_EXTENSION_INITIALISE "VXExtensionInitialise"

// A function with the builtin signature: result (undefined on entry), self,
// other, argument count, argument values (the caller's; not to be released).
using VXBuiltinExport = void (*)(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                 RValue* args);

// The callback table: 99 pointer-sized slots in this fixed order. Slots
// whose service the runner does not offer answer as stated on them.
struct VXRunnerInterface {
    // 0-7: output, messages, errors, memory.
    void (*DebugConsoleOutput)(const char* fmt, ...);    // formatted into 1024 bytes
    void (*ReleaseConsoleOutput)(const char* fmt, ...);  // main console, any length
    void (*ShowMessage)(const char* text);
    void (*ErrorRaise)(const char* fmt, ...);  // a runtime error (may not return)
    void* (*Alloc)(size_t size);
    void* (*Realloc)(void* block, size_t size);
    void (*Free)(void* block);
    char* (*StrDup)(const char* text);  // freed with Free
    // 8-16: argument getters (args, i), with the builtin getters' errors.
    bool (*GetBool)(RValue* args, int i);
    float (*GetFloat)(RValue* args, int i);
    double (*GetReal)(RValue* args, int i);
    int32_t (*GetInt32)(RValue* args, int i);
    uint32_t (*GetUint32)(RValue* args, int i);
    int64_t (*GetInt64)(RValue* args, int i);
    void* (*GetPointer)(RValue* args, int i);
    int64_t (*GetPtrOrInt)(RValue* args, int i);
    const char* (*GetString)(RValue* args, int i);  // valid until the next frame
    // 17-29: values.
    bool (*ValueToBool)(const RValue* value);
    double (*ValueToReal)(const RValue* value);
    void* (*ValueToPointer)(const RValue* value);
    int64_t (*ValueToInt64)(const RValue* value);
    int32_t (*ValueToInt32)(const RValue* value);
    uint32_t (*ValueHash)(const RValue* value);
    // Writes value into slot, or into element index of the slot's array
    // (index 0x80000000: no index).
    bool (*SetIndexed)(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index);
    bool (*GetIndexed)(RValue* out, RValue* slot, VXObjectBase* self, int32_t index, bool write,
                       bool grow);
    void (*CopyTo)(RValue* destination, const RValue* source);
    uint32_t (*KindOf)(const RValue* value);
    void (*FreeValue)(RValue* value);  // released and made undefined
    void (*SetString)(RValue* value, const char* text);
    void (*CreateRealArray)(RValue* value, int count, const double* reals);
    // 30-32: names.
    int32_t (*ScriptFindIndexByName)(const char* name);  // script id or -1
    void* Reserved31;                                     // always null
    bool (*FunctionFind)(const char* name, int* id);
    // 33-35: HTTP requests (http and https URLs only) on the runner's
    // workers; the request id, or -1 when no request was made. When the
    // request ends, onResult (may be null), as void (*)(int32_t map, void*
    // user), gets the final map of an http_get event ("id", "url", "result",
    // "http_status", "response_headers", "status") on the main thread; the
    // map then goes to game code as an async event of `kind` (below 60: no
    // event) and is destroyed after it. onCleanup (may be null), as void
    // (*)(void* user), runs last. HttpRequest builds its header lines from
    // the ds_map headerMap; bodyLength -1 means a zero-terminated text.
    int32_t (*HttpGet)(const char* url, int32_t kind, void* onResult, void* onCleanup, void* user);
    int32_t (*HttpPost)(const char* url, const char* body, int32_t kind, void* onResult,
                        void* onCleanup, void* user);
    int32_t (*HttpRequest)(const char* url, const char* method, int32_t headerMap, const void* body,
                           int32_t bodyLength, int32_t kind, void* onResult, void* onCleanup,
                           void* user);
    // 36-38: sprites filled by a download. SpriteAddForAsyncLoad appends an
    // empty sprite (its index through outIndex) and gives its 20-byte
    // download record {sprite, frames, x origin, y origin, flags: bit 0
    // precise, bit 1 remove background, bit 2 smooth}, or null where sprites
    // cannot be added. The library passes SpriteAddAsyncComplete as onResult
    // and SpriteLoadRecordFree as onCleanup of HttpGet with the record as
    // user: the reply then fills the sprite and game code gets the Image
    // Loaded event (kind 60; the kind passed is not used). Neither is
    // meant to be called directly.
    int32_t (*SpriteAddAsyncComplete)(void* request, void* record, int32_t* map);
    void (*SpriteLoadRecordFree)(void* request);
    void* (*SpriteAddForAsyncLoad)(int32_t* outIndex, int32_t xorig, int32_t yorig, int32_t frames,
                                   int32_t flags);
    // 39-44: time and locks.
    int64_t (*TimingTime)();  // microseconds since start
    void (*TimingWait)(int64_t micros);
    void* (*LockCreate)(const char* name);
    void (*LockDestroy)(void* lock);
    void (*LockTake)(void* lock);
    void (*LockRelease)(void* lock);
    // 45-60: asynchronous events, ds_maps, ds_lists and buffers by index.
    // The map (then the buffer) comes first and the event kind last, as the
    // runner's own posting operations take them.
    void (*AsyncPostMapEvent)(int32_t map, int32_t kind);
    void (*AsyncPostMapEventWithBuffer)(int32_t map, int32_t buffer, int32_t kind);
    // count, then count triples (const char* key, double real, const char*
    // text); the text wins when it is not null. The map's index, or -1.
    int32_t (*CreateDsMap)(int32_t count, ...);
    bool (*DsMapAddReal)(int32_t map, const char* key, double value);
    bool (*DsMapAddString)(int32_t map, const char* key, const char* value);
    bool (*DsMapAddInt64)(int32_t map, const char* key, int64_t value);
    // A new block (Free it) of the buffer's used size holding its bytes;
    // none and size 0 for an empty buffer; false when there is no buffer.
    bool (*BufferGetContent)(int32_t buffer, void** data, int32_t* size);
    int32_t (*BufferWriteContent)(int32_t buffer, int32_t offset, const void* data, int32_t size,
                                  bool grow, bool wrap);
    int32_t (*BufferCreate)(int32_t size, int32_t kind, int32_t alignment);
    const int32_t* AlwaysZero;          // a runner word that is always 0
    int32_t* AsyncRequestIdCounter;     // the counter request ids come from
    int32_t (*DsListCreate)();
    void (*DsMapAddList)(int32_t map, const char* key, int32_t list);
    void (*DsListAddMap)(int32_t list, int32_t map);
    void (*DsMapClear)(int32_t map);
    void (*DsListClear)(int32_t list);
    // 61-70: files.
    bool (*FileExistsBundle)(const char* path);
    bool (*ResolveReadPath)(char* buffer, int32_t size, const char* path);
    bool (*FileExistsSave)(const char* path);
    bool (*ResolveWritePath)(char* buffer, int32_t size, const char* path);
    bool (*Base64Encode)(const void* data, size_t length, char* out, size_t capacity);
    void (*DsListAddInt64)(int32_t list, int64_t value);
    void (*AllowReadDirectory)(const char* path);
    void (*AllowReadFile)(const char* path);
    void (*AllowWriteDirectory)(const char* path);
    void (*AllowWriteFile)(const char* path);
    // 71-80: kinds, ds_maps, structs.
    const char* (*KindName)(const RValue* value);
    bool (*DsMapAddBool)(int32_t map, const char* key, bool value);
    bool (*DsMapAddValue)(int32_t map, const char* key, const RValue* value);
    void (*DsMapDestroy)(int32_t map);
    void (*StructCreate)(RValue* value);
    void (*StructAddBool)(RValue* object, const char* name, bool value);
    void (*StructAddReal)(RValue* object, const char* name, double value);
    void (*StructAddInt)(RValue* object, const char* name, int32_t value);
    void (*StructAddValue)(RValue* object, const char* name, const RValue* value);
    void (*StructAddString)(RValue* object, const char* name, const char* text);
    // 81-88: allow-lists, directories, buffers, the save folder.
    bool (*ReadDirectoryAllowed)(const char* path);
    bool (*WriteAllowed)(const char* path);
    void (*AllowRead)(const char* path, bool isDirectory);
    int32_t (*IsDirectory)(const char* path);  // 1 or 0
    void* (*BufferGet)(int32_t index);         // the buffer object or null
    int32_t (*BufferTell)(void* buffer);
    void* (*BufferData)(void* buffer);
    const char* (*SavePrefix)();
    // 89-98: more struct members, extension options, flags, arrays.
    void (*StructAddInt32)(RValue* object, const char* name, int32_t value);  // as slot 78
    void (*StructAddInt64)(RValue* object, const char* name, int64_t value);
    RValue* (*StructGetMember)(RValue* object, const char* name);  // null when none
    // Fills at most *count names, sets *count to the number filled and
    // returns the member total.
    int32_t (*StructGetKeys)(RValue* object, const char** names, int32_t* count);
    RValue* (*GetStruct)(RValue* args, int i);  // null (and an error) when not a struct
    void (*ExtensionOptionValue)(const char* extension, const char* option, RValue* out);
    // The option as text (valid until the next frame; "" when none) and as
    // a real (0 when none).
    const char* (*ExtensionOptionString)(const char* extension, const char* option);
    double (*ExtensionOptionReal)(const char* extension, const char* option);
    bool (*ExtensionFlag)();  // info flag 0x10000 of the game file's header
    int32_t (*ArrayLength)(const RValue* value);  // -1 when not an array
};

constexpr size_t kRunnerInterfaceSlots = 99;
static_assert(sizeof(VXRunnerInterface) == kRunnerInterfaceSlots * sizeof(void*),
              "the callback table is 99 pointer-sized slots");

// VXExtensionInitialise (table, size in bytes); its result, if any, is not read.
using VXExtensionInitialiseFunction = void (*)(const VXRunnerInterface* table, size_t size);
