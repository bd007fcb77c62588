// Buffer files and asynchronous save and load groups (Buffer_Files.h).
#include "ds/Buffer_Files.h"

#include <algorithm>
#include <cstring>

#include "ds/Buffer_Args.h"
#include "ds/Buffer_Table.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

constexpr int32_t kAsyncSaveLoadEvent = 72;
constexpr size_t kPathSize = 2048;

// The open group and what it has queued (never saves and loads at once).
struct GroupState {
    // While true, jobs that ask for grouping are queued in the lists below instead of becoming
    // requests of their own.
    bool open = false;
    // Becomes the folder that the group's files are looked up and written in, see NodeName.
    std::string name;
    std::vector<BufferAsyncNode> saves;
    // Each queued load holds one buffer reference, which must be released if the job is dropped.
    // Queued saves hold none, since they carry their own copy of the bytes.
    std::vector<BufferAsyncNode> loads;
};
GroupState& Group()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are set up.
    static GroupState state;
    return state;
}

// The stored group options: nothing on this platform reads them, apart
// from the reset of "accountindex" at each group end.
struct GroupOptions {
    // Indexed in step with kTextOptions, as integers is with kIntegerOptions. A new option name
    // needs a slot at the same position, and the loops in F_BufferAsyncGroupOption use the same
    // counts.
    std::string texts[6];
    bool showDialog = false;
    int32_t integers[7] = {0, 0, 0, -1, 0, 0, 0};
};
GroupOptions& Options()
{
    static GroupOptions options;
    return options;
}
const char* const kTextOptions[] = {"subtitle",  "ps4_titleid",     "ps4_fingerprint",
                                    "ps5_titleid", "ps5_fingerprint", "slottitle"};
const char* const kIntegerOptions[] = {"savepadindex",     "saveslotsize",       "vita_outofspace_msg",
                                       "accountindex",     "ps_create_backup",   "ps5_nospace_dialog",
                                       "ps5_retrysavewhennospace"};
// Must stay the position of "accountindex" in kIntegerOptions, and of the -1 in the defaults of
// GroupOptions.
constexpr int kAccountIndex = 3;

// A drive letter and colon followed by a separator, a leading separator, or
// the "\\?\" prefix.
bool IsAbsoluteName(const std::string& name)
{
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    // The separator is required: "C:/a.sav" is absolute, but "C:a.sav" is not and gets the group's
    // folder put in front.
    if (name.size() >= 3 && name[1] == ':' && (name[2] == '/' || name[2] == '\\')) return true;
    return name.compare(0, 4, "\\\\?\\") == 0;
}

// The name a node's file goes by: inside the group's folder unless the name
// is absolute or the request has no folder. The result is resolved by the
// save area like any script name, so a ".." in either part cannot lead out.
std::string NodeName(const ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const std::string& filename)
{
    // With group "slot1", "a.sav" becomes "slot1/a.sav". A null group name was turned into
    // "default" by the constructor, and an empty one set noFolder, which leaves the filename
    // alone.
    if (request.noFolder || IsAbsoluteName(filename)) return filename;
    return request.groupName + "/" + filename;
}

// The whole file, from the save area when it is there, else the bundle;
// null when neither has it.
uint8_t* ReadExisting(const char* name, int32_t* size)
{
    // The caller owns the returned block and frees it with MemoryManager::Free.
    char path[kPathSize] = {0};
    if (!LoadSave_ResolveExisting(path, sizeof path, name)) return nullptr;
    uint8_t* block = LoadSave_ReadFileRaw(path, size);
    // A negative size counts as a failed read even though a block came back, so the block is freed
    // here and callers need to test only for null.
    if (block && *size < 0) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

void SaveStep(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (const BufferAsyncNode& node : request->nodes) {
        const std::string name = NodeName(*request, node.filename);
        // One failed write marks the whole request with status 0, but the loop goes on, so the
        // remaining files are still written.
        if (!LoadSave_WriteSaveFile(name.c_str(), node.bytes.data(), int64_t(node.bytes.size()))) request->status = 0;
    }
}

void LoadStep(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (const BufferAsyncNode& node : request->nodes) {
        const std::string name = NodeName(*request, node.filename);
        int32_t size = 0;
        uint8_t* block = ReadExisting(name.c_str(), &size);
        // A file missing from the group's folder is tried again under its plain name:
        // "slot1/a.sav" first, then "a.sav". The comparison avoids a second lookup when no folder
        // was added.
        if (!block && name != node.filename) block = ReadExisting(node.filename.c_str(), &size);
        if (!block) {
            // As with saves, one missing file sets the status for the request while the other
            // loads still take place.
            request->status = 0;
            continue;
        }
        // A buffer that the engine deleted meanwhile takes nothing.
        if (IBuffer* buffer = Buffer_Get(node.buffer))
            IBuffer_CopyMemoryIn(buffer, block, size, 0, node.size, node.offset, true, false, false);
        // The bytes have been copied by now, or the buffer is gone; either way the block is still
        // owned here.
        MemoryManager::Free(block);
    }
}

// The request's process step, run by the hand-out before it looks at the
// state: the files once, then the request is finished and handed out in
// the same pass.
void ProcessStep(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (request->processed) return;
    // Set before the file work, so a later pass over the same request does not read or write the
    // files again.
    request->processed = true;
    if (request->isSave) SaveStep(request);
    else LoadStep(request);
    // Finished whether or not the files worked: success or failure is told by status alone.
    request->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
}

int32_t Complete(HTTP_REQ_CONTEXT* record, void*, int32_t* map)
{
    // The cast holds because the ASYNC_SAVE_LOAD_REQ_CONTEXT constructor is what installs this
    // function. It passes the call on to the typed completion, and a request without one yields
    // event 0.
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    return request->bufferCompletion ? request->bufferCompletion(request, map) : 0;
}

void ReleaseNodes(const std::vector<BufferAsyncNode>& nodes)
{
    // Meant for load nodes, which took one reference each. Calling it for saves would release
    // references that were never taken.
    for (const BufferAsyncNode& node : nodes) Buffer_AsyncReleaseRef(node.buffer);
}

int32_t MakeSaveRequest(std::vector<BufferAsyncNode> nodes, const char* groupName, bool groupEnd,
                        BufferAsyncCompletion completion, void* fileContext)
{
    // Not deleted here, because the constructor marks the request as owned by the request list.
    // The caller gets only the id.
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(nodes), groupName, true, groupEnd, completion,
                                                    fileContext);
    return request->id;
}

// The used bytes from offset (clamped into [0, used]) for size bytes (all
// when below 0 or past the end).
std::vector<uint8_t> SaveBytes(IBuffer* buffer, int64_t offset, int64_t size)
{
    const int64_t used = buffer->UsedSize();
    offset = std::clamp<int64_t>(offset, 0, used);
    // With 10 bytes used, offset 4 and size 20 pass the end, so size becomes 6. An offset of 10 or
    // more gives an empty copy.
    if (size < 0 || offset + size > used) size = used - offset;
    const uint8_t* from = buffer->Data() + offset;
    return std::vector<uint8_t>(from, from + size);
}

}  // namespace

// --- Whole-file forms.

bool IBuffer_Save(IBuffer* buffer, const char* filename, int64_t offset, int64_t size)
{
    if (!buffer) return false;
    const int64_t used = buffer->UsedSize();
    // Clamps to the last used byte, not to the end as SaveBytes does. With 10 bytes used, offset
    // 50 becomes 9 and a size of -1 then writes one byte.
    offset = std::clamp<int64_t>(offset, 0, std::max<int64_t>(used - 1, 0));
    if (size < 0) size = used;
    // An empty buffer comes out as offset 0 and size 0, so the write is still made, with no bytes.
    size = std::max<int64_t>(std::min(size, used - offset), 0);
    return LoadSave_WriteSaveFile(filename, buffer->Data() + offset, size);
}

bool IBuffer_Load(IBuffer* buffer, const char* filename, int64_t sourceOffset, int64_t sourceSize,
                  int64_t destOffset)
{
    if (!buffer || !filename) return false;
    // Web addresses are refused before any file lookup, so a load by name cannot be taken for a
    // download.
    if (!std::strncmp(filename, "http://", 7) || !std::strncmp(filename, "https://", 8)) return false;
    int32_t length = 0;
    uint8_t* block = ReadExisting(filename, &length);
    if (!block) return false;
    // The copy clamps the source range and cuts or grows at the destination.
    if (length > 0)
        IBuffer_CopyMemoryIn(buffer, block, length, sourceOffset, sourceSize, std::max<int64_t>(destOffset, 0),
                             true, buffer->Kind() == BUFFER_WRAP, false);
    MemoryManager::Free(block);
    // An empty file reaches this too: it was found, so it counts as loaded although the buffer was
    // not touched.
    return true;
}

// --- Requests.

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<BufferAsyncNode> nodes_, const char* group,
                                                         bool isSave_, bool groupEnd_,
                                                         BufferAsyncCompletion completion_, void* fileContext_)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, true),
      nodes(std::move(nodes_)),
      groupName(group ? group : "default"),
      isSave(isSave_),
      groupEnd(groupEnd_),
      noFolder(group && !*group),
      fileContext(fileContext_),
      bufferCompletion(completion_)
{
    // Both fields are set under the request mutex, so other code that holds it sees either both or
    // neither.
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    preDispatch = ProcessStep;
    ownedByList = true;
}

void Buffer_AsyncReleaseRef(int32_t buffer)
{
    // Failures go only to the console and raise no script error, so a loop that releases many
    // nodes carries on past a bad one.
    switch (Buffer_ReleaseRef(buffer)) {
    case BUFFER_RELEASED: break;
    case BUFFER_RELEASE_BAD_INDEX:
        DebugConsole.Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", buffer);
        break;
    case BUFFER_RELEASE_MISSING:
        DebugConsole.Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", buffer);
        break;
    case BUFFER_RELEASE_UNDERFLOW: DebugConsole.Output("Decrementing buffer ref count to less than zero\n"); break;
    }
}

int32_t Buffer_AsyncDefaultCompletion(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t* map)
{
    // This is where a finished load gives back the references taken when it was queued. Complete
    // does not do it, so any other completion used for loads has to release them itself.
    if (!request->isSave) ReleaseNodes(request->nodes);
    // The map functions are hooks that may be unset. Without create, *map becomes -1 and no fields
    // are added, but the event number is still returned.
    const AsyncMapService& maps = Async_MapService();
    *map = maps.create ? maps.create() : -1;
    if (*map >= 0 && maps.addReal) {
        maps.addReal(*map, "id", request->id);
        maps.addReal(*map, "status", request->status);
        maps.addReal(*map, "error", request->error);
    }
    return kAsyncSaveLoadEvent;
}

int32_t Buffer_AsyncAddSaveJob(int32_t buffer, const char* filename, int64_t offset, int64_t size,
                               BufferAsyncCompletion completion, void* user, void* fileContext, bool inGroup,
                               const char* groupName)
{
    GroupState& group = Group();
    // Tested before inGroup is looked at, so while loads are queued a save that asks for no group
    // is refused too.
    if (!group.loads.empty()) {
        Error_Raise("mixing async save and loads in the same group");
        return -1;
    }
    IBuffer* source = Buffer_GetChecked(buffer);
    if (!source) return -1;
    BufferAsyncNode node;
    node.buffer = buffer;
    node.filename = filename ? filename : "";
    node.offset = std::clamp<int64_t>(offset, 0, source->UsedSize());
    // The bytes are copied when the job is made, not when the file is written. Later changes to
    // the buffer, or its deletion, do not affect the save, and that is why no reference is taken.
    node.bytes = SaveBytes(source, offset, size);
    node.size = int64_t(node.bytes.size());
    node.user = user;
    if (inGroup && group.open) {
        group.saves.push_back(std::move(node));
        // Here -1 means queued, not failed: the group gets one id for all its files when it ends.
        return -1;
    }
    std::vector<BufferAsyncNode> nodes;
    nodes.push_back(std::move(node));
    return MakeSaveRequest(std::move(nodes), groupName, false, completion, fileContext);
}

int32_t Buffer_AsyncAddLoadJob(int32_t buffer, const char* filename, int64_t offset, int64_t size,
                               BufferAsyncCompletion completion, void* user, void* fileContext, bool inGroup,
                               const char* groupName)
{
    GroupState& group = Group();
    if (!group.saves.empty()) {
        Error_Raise("mixing async save and loads in the same group");
        return -1;
    }
    // Checks the index and keeps a reference on the buffer until the load is over. It comes after
    // the mixing test because that early return would otherwise leave the reference behind.
    if (!Buffer_AddRef(buffer)) {
        Error_Raise("Illegal Buffer Index %d", buffer);
        return -1;
    }
    BufferAsyncNode node;
    node.buffer = buffer;
    node.filename = filename ? filename : "";
    // Offset and size are stored as given and applied only when LoadStep copies the file in.
    node.offset = offset;
    node.size = size;
    node.user = user;
    if (inGroup && group.open) {
        group.loads.push_back(std::move(node));
        return -1;
    }
    std::vector<BufferAsyncNode> nodes;
    nodes.push_back(std::move(node));
    // The last argument is false so that a load started on its own leaves the lists of an open
    // group alone.
    return Buffer_AsyncStartLoad(std::move(nodes), groupName, false, completion, fileContext, false);
}

int32_t Buffer_AsyncStartLoad(std::vector<BufferAsyncNode> nodes, const char* groupName, bool groupEnd,
                              BufferAsyncCompletion completion, void* fileContext, bool clearLists)
{
    // nodes came in by value, so clearing the lists cannot touch the jobs being started. No
    // reference is released here, since those belong to nodes now.
    if (clearLists) {
        Group().saves.clear();
        Group().loads.clear();
    }
    const int count = int(nodes.size());
    // A single file skips this test, so on its own it may come from the bundle.
    if (count > 1) {
        // One request reads from one place: a group that would mix the
        // bundle and the save area is refused whole.
        bool fromBundle = false;
        for (const BufferAsyncNode& node : nodes) {
            DebugConsole.Output("LOAD: checking file %s\n", node.filename.c_str());
            if (LoadSave_FileExistsBundle(node.filename.c_str())) fromBundle = true;
        }
        if (fromBundle) {
            DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
            Error_Raise("Do not mix buffer loads from bundle and savedata in one group.");
            // A refused group never reaches its completion, so its references have to be given
            // back here.
            ReleaseNodes(nodes);
            return -1;
        }
    }
    DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    auto* request =
        new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(nodes), groupName, false, groupEnd, completion, fileContext);
    return request->id;
}

bool Buffer_AsyncGroupActive() { return Group().open; }

void Buffer_AsyncReset()
{
    GroupState& group = Group();
    // Must run before the state is replaced, since the list is the only record of these
    // references. Requests that have already started are not touched here.
    ReleaseNodes(group.loads);
    group = GroupState{};
    Options() = GroupOptions{};
}

// --- Builtins.

namespace {

void F_BufferSave(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(0);
    const char* name = a.Name(1, "buffer_save");
    if (!name) return;
    // Offset 0 and size -1 take all used bytes. Whether the write worked is not passed on: result
    // stays 0 either way.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Save(buffer, name, 0, -1);
}

void F_BufferSaveExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    const char* name = a.Name(1, "buffer_save_ext");
    if (!name) return;
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Save(buffer, name, a.I32(2), a.I32(3));
}

void F_BufferLoad(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    const char* name = a.Name(0, "buffer_load");
    if (!name) return;
    // Built whole before it takes a slot: a failed load leaves the table
    // as it was.
    IBuffer* buffer = new Buffer_Standard();
    // The new buffer is still outside the table, so on failure it is deleted directly and not
    // through an index.
    if (!IBuffer_Load(buffer, name, 0, -1, 0)) {
        delete buffer;
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    result.val = Buffer_Adopt(buffer);
}

void F_BufferLoadExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    const char* name = a.Name(1, "buffer_load_ext");
    if (!name) return;
    // Takes the whole file; argument 2 is the place in the buffer where it goes.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Load(buffer, name, 0, -1, a.I32(2));
}

void F_BufferLoadPartial(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    const char* name = a.Name(1, "buffer_load_partial");
    if (!name) return;
    // Arguments 2 and 3 choose the range of the file, and argument 4 the place in the buffer.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Load(buffer, name, a.I32(2), a.I32(3), a.I32(4));
}

void F_BufferSaveAsync(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    const char* name = a.Name(1, "buffer_save_async");
    if (!name) return;
    // Asks for grouping, so an open group queues the save and the script gets -1. With no group
    // open it becomes its own request, and the null group name puts the file in the "default"
    // folder.
    result.val = Buffer_AsyncAddSaveJob(a.I32(0), name, a.I32(2), a.I32(3), Buffer_AsyncDefaultCompletion,
                                        nullptr, nullptr, true, nullptr);
}

void F_BufferLoadAsync(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    const char* name = a.Name(1, "buffer_load_async");
    if (!name) return;
    // Follows the same grouping rule as the save form, but the buffer stays referenced until the
    // completion runs.
    result.val = Buffer_AsyncAddLoadJob(a.I32(0), name, a.I32(2), a.I32(3), Buffer_AsyncDefaultCompletion,
                                        nullptr, nullptr, true, nullptr);
}

void F_BufferAsyncGroupBegin(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    GroupState& group = Group();
    if (group.open) {
        Error_Raise("only one buffer group at a time");
        return;
    }
    const char* name = a.S(0);
    // The name becomes one folder level, so separators are refused along with whitespace. An empty
    // name passes and means that the group has no folder.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        Error_Raise("Group name should not contain whitespace or slash characters.");
        return;
    }
    group.name = name;
    group.open = true;
}

void F_BufferAsyncGroupEnd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.InitReal(-1);
    GroupState& group = Group();
    if (!group.open) {
        Error_Raise("no matching buffer_group_begin");
        return;
    }
    const std::string name = group.name;
    // At most one of the lists has entries, because each add function refuses a job while the
    // other list is filled. The order of these tests therefore does not matter.
    if (!group.loads.empty()) {
        std::vector<BufferAsyncNode> loads = std::move(group.loads);
        result.val = Buffer_AsyncStartLoad(std::move(loads), name.c_str(), true, Buffer_AsyncDefaultCompletion,
                                           nullptr, true);
    } else if (!group.saves.empty()) {
        std::vector<BufferAsyncNode> saves = std::move(group.saves);
        // Both lists have to be empty before the next group, or the mixing test would refuse its
        // first job.
        group.saves.clear();
        group.loads.clear();
        result.val =
            MakeSaveRequest(std::move(saves), name.c_str(), true, Buffer_AsyncDefaultCompletion, nullptr);
    } else {
        Error_Raise("no content in group to save");
    }
    Options().integers[kAccountIndex] = -1;
    // Reached for every group that was open, including an empty or refused one, so a script can
    // begin a new group after an error.
    group.open = false;
    group.name.clear();
}

void F_BufferAsyncGroupOption(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // Text options and "showdialog" change this to 1. Integer options, "temprloc" and unknown
    // names leave it at 0.
    result.InitReal(0);
    const std::string option = a.S(0);
    GroupOptions& options = Options();
    for (int i = 0; i < 6; ++i) {
        if (option != kTextOptions[i]) continue;
        const std::string value = a.S(1);
        // An empty value for a console option clears all four title and fingerprint texts, not
        // just the one named. "subtitle" and "slottitle" are left out of that, and an empty value
        // for either simply empties its own slot.
        if (value.empty() && option != "subtitle" && option != "slottitle") {
            for (int k = 0; k < 6; ++k)
                if (std::strcmp(kTextOptions[k], "subtitle") && std::strcmp(kTextOptions[k], "slottitle"))
                    options.texts[k].clear();
        } else {
            options.texts[i] = value;
        }
        result.val = 1;
        return;
    }
    if (option == "showdialog") {
        options.showDialog = VXGB(a.v, 1);
        result.val = 1;
        return;
    }
    if (option == "temprloc") {
        // Widening the writable area from a script would let it write
        // anywhere on the disk: the folder is not added.
        DebugConsole.Output("buffer_async_group_option: temprloc %s is not added to the writable folders\n", a.S(1));
        return;
    }
    for (int i = 0; i < 7; ++i) {
        if (option == kIntegerOptions[i]) {
            options.integers[i] = a.I32(1);
            return;
        }
    }
    DebugConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
}

}  // namespace

void Buffer_RegisterFileBuiltins()
{
    // The number after each function is its argument count. buffer_load_partial uses 5, the most
    // that BufferArgs holds.
    Function_Add("buffer_save", F_BufferSave, 2, 0);
    Function_Add("buffer_save_ext", F_BufferSaveExt, 4, 0);
    Function_Add("buffer_load", F_BufferLoad, 1, 0);
    Function_Add("buffer_load_ext", F_BufferLoadExt, 3, 0);
    Function_Add("buffer_load_partial", F_BufferLoadPartial, 5, 0);
    Function_Add("buffer_save_async", F_BufferSaveAsync, 4, 0);
    Function_Add("buffer_load_async", F_BufferLoadAsync, 4, 0);
    Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0);
    Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0);
    Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0);
}
