// Building zip archives from files (Zip_Create.h).
#include "file/Zip_Create.h"

#include <cstring>

#include "ds/Buffer_Files.h"
#include "ds/Buffer_Table.h"
#include "file/File_Name.h"
#include "file/Zip.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Job_Manager.h"
#include "script/Builtin_Args.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefString.h"

namespace {

// Drops this save's reference on every loaded buffer but leaves the index in entry.buffer, so the
// next zip_save or the destructor can still delete the buffer. An entry without a queued load
// holds -1 and is passed over.
void ReleaseEntryRefs(VXZipFile* zip)
{
    for (VXZipFile::Entry& entry : zip->entries)
        if (entry.buffer >= 0) Buffer_ReleaseRef(entry.buffer);
}

// Main thread: the save is over; the event carries the outcome.
void EndSave(VXZipFile* zip, int32_t status)
{
    // requestId is the number zip_save returned, so a script can match this event to its call.
    Zip_PostEvent(zip->requestId, status);
    zip->saving = false;
    // Comes last, because the container is what keeps the object alive during a save; nothing here
    // may touch zip after it.
    GCContainer_Remove(zip);
}

// Main thread: a failure anywhere after the loads. Every reference still
// held goes, then the event.
void FailSave(void* data)
{
    // Reached as a queued job from ArchiveJob's failures, or called directly by LoadDone.
    // ArchiveJob takes this way out only before it gives up any reference, so nothing is released
    // twice.
    auto* zip = static_cast<VXZipFile*>(data);
    ReleaseEntryRefs(zip);
    if (zip->outputBuffer >= 0) Buffer_ReleaseRef(zip->outputBuffer);
    if (zip->workBuffer >= 0) Buffer_ReleaseRef(zip->workBuffer);
    EndSave(zip, -1);
}

// Ends the chain. Two things are checked apart: whether the output buffer still exists, which
// decides if there is a reference to release, and whether the request succeeded. Either failure
// turns the event's status into -1.
int32_t SaveDone(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t*)
{
    auto* zip = static_cast<VXZipFile*>(request->nodes.front().user);
    int32_t status = 0;
    const char* path = zip->outputPath.c_str();
    if (!Buffer_Get(zip->outputBuffer)) {
        DebugConsole.Output("File %s written, but buffer %d no longer exists\n", path, zip->outputBuffer);
        status = -1;
    } else {
        Buffer_ReleaseRef(zip->outputBuffer);
    }
    if (request->status == 0) {
        DebugConsole.Output("Couldn't write file: %s\n", path);
        status = -1;
    }
    EndSave(zip, status);
    return 0;
}

// Main thread: the finished archive is saved like any buffer.
void SaveJob(void* data)
{
    auto* zip = static_cast<VXZipFile*>(data);
    // Once the save is queued, the output buffer's reference stays until SaveDone releases it.
    // With a negative id no completion is coming, so the release and the event happen below.
    const int32_t id = Buffer_AsyncAddSaveJob(zip->outputBuffer, zip->outputPath.c_str(), 0, -1, SaveDone, zip,
                                              zip->fileContext, false, "");
    if (id < 0) {
        if (zip->outputBuffer >= 0) Buffer_ReleaseRef(zip->outputBuffer);
        EndSave(zip, -1);
    }
}

// The worker's end on failure: the rest runs on the main thread, which
// alone touches the keep-alive container.
void FailFromWorker(VXZipFile* zip) { JobManager::AddJob(FailSave, zip, -1, nullptr, 0, true); }

// Worker: reads only the buffers this save holds references to.
void ArchiveJob(void* data)
{
    auto* zip = static_cast<VXZipFile*>(data);
    const char* path = zip->outputPath.c_str();
    IBuffer* output = Buffer_Get(zip->outputBuffer);
    IBuffer* work = Buffer_Get(zip->workBuffer);
    if (!output || !work) {
        DebugConsole.Output("Couldn't save buffers for zip: %s\n", path);
        FailFromWorker(zip);
        return;
    }
    // The blocks point straight into the entry buffers without a copy, so those buffers must stay
    // alive and keep their size until Zip_BuildBlocks returns. The references released near the
    // end of this job keep them alive.
    std::vector<ZipBlock> blocks;
    for (const VXZipFile::Entry& entry : zip->entries) {
        // An entry's bytes are its buffer's whole size.
        if (IBuffer* buffer = Buffer_Get(entry.buffer))
            blocks.push_back({entry.archivePath, buffer->Data(), size_t(buffer->Size())});
    }
    std::vector<uint8_t> bytes;
    const ZipBuildResult built = Zip_BuildBlocks(blocks, &bytes);
    if (built == ZIP_BUILD_NOT_STARTED) {
        DebugConsole.Output("Couldn't start creation of zip: %s\n", path);
        FailFromWorker(zip);
        return;
    }
    const int64_t size = int64_t(bytes.size());
    // The chain stops at the first failure: after a failed build or a failed resize of the work
    // buffer, the output buffer is not resized.
    bool finished = built == ZIP_BUILD_OK && work->Resize(size) && output->Resize(size);
    // A build that succeeds with no bytes still counts as finished; there is just nothing to copy.
    if (finished && size > 0) {
        std::memcpy(work->Data(), bytes.data(), size_t(size));
        work->RaiseUsedSize(size);
        std::memcpy(output->Data(), work->Data(), size_t(size));
        output->RaiseUsedSize(size);
    }
    if (!finished) {
        DebugConsole.Output("Couldn't finish creation of zip: %s\n", path);
        FailFromWorker(zip);
        return;
    }
    // The archive now lies in the output buffer, so the sources and the work buffer have done
    // their part. Only the output's reference travels on to the save job.
    ReleaseEntryRefs(zip);
    Buffer_ReleaseRef(zip->workBuffer);
    if (JobManager::AddJob(SaveJob, zip, -1, nullptr, 0, true) == -1) {
        DebugConsole.Output("Unable to start job to write zip file %s\n", path);
        Buffer_ReleaseRef(zip->outputBuffer);
        Zip_PostEvent(zip->requestId, -1);
    }
}

// Runs for each queued load. A failure is logged and remembered in zip->status, yet the countdown
// goes on, because the other loads still use this archive and its buffers. With three loads of
// which the second fails, pendingLoads goes 3, 2, 1, 0, and the save is failed only at 0.
int32_t LoadDone(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t*)
{
    const BufferAsyncNode& node = request->nodes.front();
    auto* zip = static_cast<VXZipFile*>(node.user);
    if (!Buffer_Get(node.buffer)) {
        DebugConsole.Output("Couldn't load file: %s, as buffer %d no longer exists\n", node.filename.c_str(),
                           node.buffer);
        zip->status = -1;
    } else if (request->status == 0) {
        DebugConsole.Output("Couldn't load file: %s to add to zip: %s\n", node.filename.c_str(),
                           zip->outputPath.c_str());
        zip->status = -1;
    }
    // The entry buffers keep their references until the archive is built.
    if (--zip->pendingLoads > 0) return 0;
    // The last AddJob argument is false for this worker job and true for the jobs that must run on
    // the main thread. FailSave can be called directly, since this completion already runs there.
    if (zip->status == 0 && JobManager::AddJob(ArchiveJob, zip, -1, nullptr, 0, false) != -1) return 0;
    FailSave(zip);
    return 0;
}

// The kind is compared before the cast, so another kind of object, or a value that is no object,
// gives null and the caller raises its own error.
VXZipFile* ZipArg(RValue* args, int n)
{
    VXObjectBase* object = RValue_AsObject(&args[n]);
    return object && object->kind == kObjectKindZipFile ? static_cast<VXZipFile*>(object) : nullptr;
}

bool IsText(const RValue& v) { return v.Kind() == VALUE_STRING; }

// The index is reset after the delete, so a second call, or the destructor's test for >= 0, finds
// nothing left to delete.
void DeleteBuffer(int32_t* index)
{
    if (*index >= 0) Buffer_Delete(*index);
    *index = -1;
}

}  // namespace

VXZipFile::VXZipFile(int32_t level_) : VXSelfDeletingObject(0, VALUE_UNSET), level(level_)
{
    GCObjectTable_RegisterNew(this);
    // This is the value ZipArg tests before it casts a script object to VXZipFile.
    kind = kObjectKindZipFile;
    className = "ZipFile";
}

VXZipFile::~VXZipFile()
{
    int32_t holders = 0;
    for (Entry& entry : entries)
        if (entry.buffer >= 0) Buffer_DeleteUnlessHeld(entry.buffer, &holders);
    if (outputBuffer >= 0) Buffer_DeleteUnlessHeld(outputBuffer, &holders);
    if (workBuffer >= 0) Buffer_DeleteUnlessHeld(workBuffer, &holders);
}

void F_ZipCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    int32_t level = argc > 0 ? VXGI32(args, 0) : 0;
    // A level out of range is not an error: 12 prints the message and the object is made with
    // level 0.
    if (level < 0 || level > 9) {
        DebugConsole.Output("zip_create() - compression level must be between 0 and 9 but specified value was %d - "
                           "reverting to default\n",
                           level);
        level = 0;
    }
    RValue_ReleaseRefs(&result);
    result.obj = new VXZipFile(level);
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

void F_ZipAddFile(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // Set first, so that each early return below reports -1; only a stored entry turns it into 0.
    result.InitReal(-1);
    if (argc < 3) {
        Error_Raise("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* zip = ZipArg(args, 0);
    if (!zip) {
        Error_Raise("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (!IsText(args[1])) {
        Error_Raise("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (!IsText(args[2])) {
        Error_Raise("zip_add_file() - third argument should be path to source file");
        return;
    }
    if (zip->saving) {
        Error_Raise("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    // The source name is read only when the name inside the archive was accepted, so the one null
    // test covers both.
    const char* archivePath = File_NameArg(args, 1, "zip_add_file");
    const char* sourcePath = archivePath ? File_NameArg(args, 2, "zip_add_file") : nullptr;
    if (!sourcePath) return;
    // Whoever unpacks the archive must not be led out of their folder.
    if (!Zip_IsSafeEntryName(archivePath)) {
        DebugConsole.Output("zip_add_file() - refusing the unsafe path %s inside the zip file\n", archivePath);
        return;
    }
    VXZipFile::Entry entry;
    entry.archivePath = archivePath;
    entry.sourcePath = sourcePath;
    entry.value = argc > 3 ? VXGI32(args, 3) : 0;
    zip->entries.push_back(std::move(entry));
    result.val = 0;
}

void F_ZipSave(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (Buffer_AsyncGroupActive()) {
        Error_Raise("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    if (argc != 2) {
        Error_Raise("zip_save() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* zip = ZipArg(args, 0);
    if (!zip) {
        Error_Raise("zip_save() - first argument should be zip file object");
        return;
    }
    if (!IsText(args[1])) {
        Error_Raise("zip_save() - second argument should be output path");
        return;
    }
    if (zip->saving) {
        Error_Raise("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    const char* outputPath = File_NameArg(args, 1, "zip_save");
    if (!outputPath) return;
    // From here on the object is marked busy and kept alive, so a return below that starts no save
    // has to undo both.
    zip->saving = true;
    GCContainer_Add(zip);
    zip->outputPath = outputPath;
    // What an earlier save left behind goes first.
    DeleteBuffer(&zip->outputBuffer);
    DeleteBuffer(&zip->workBuffer);
    for (VXZipFile::Entry& entry : zip->entries) DeleteBuffer(&entry.buffer);
    zip->outputBuffer = Buffer_Create(0, BUFFER_GROW, 1);
    zip->workBuffer = Buffer_Create(0, BUFFER_GROW, 1);
    if (zip->outputBuffer < 0 || zip->workBuffer < 0) {
        DeleteBuffer(&zip->outputBuffer);
        DeleteBuffer(&zip->workBuffer);
        zip->saving = false;
        GCContainer_Remove(zip);
        Error_Raise("zip_save() - couldn't create buffer for output zip");
        return;
    }
    // The references are taken only once both buffers exist, which lets the failure path above
    // delete them plainly.
    Buffer_AddRef(zip->outputBuffer);
    Buffer_AddRef(zip->workBuffer);
    zip->status = 0;
    zip->requestId = -1;
    // Set before the first load is queued, so that a completion cannot meet a count that is still
    // being built up.
    zip->pendingLoads = int32_t(zip->entries.size());
    for (VXZipFile::Entry& entry : zip->entries) {
        const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
        const int32_t id = buffer < 0 ? -1
                                      : Buffer_AsyncAddLoadJob(buffer, entry.sourcePath.c_str(), 0, -1, LoadDone, zip,
                                                               zip->fileContext, false, "");
        if (id < 0) {
            --zip->pendingLoads;
            if (buffer >= 0) Buffer_Delete(buffer);
            continue;
        }
        entry.buffer = buffer;
        // The first queued load's id stands for the entire save: the script gets it as the result,
        // and the final event carries it.
        if (zip->requestId < 0) zip->requestId = id;
    }
    // Nothing was queued, as with an archive that has no entries, so no completion will come. The
    // save is undone here, zip_save returns -1 and no event is posted. The two buffers stay
    // recorded and are deleted by the next save or the destructor.
    if (zip->requestId < 0) {
        Buffer_ReleaseRef(zip->outputBuffer);
        Buffer_ReleaseRef(zip->workBuffer);
        zip->saving = false;
        GCContainer_Remove(zip);
        return;
    }
    result.val = zip->requestId;
}
