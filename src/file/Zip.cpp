// Zip archives (Zip.h): every libzip call of the engine is here.
#include "file/Zip.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "ds/Buffer_Files.h"
#include "file/Async_Request.h"
#include "file/File_Name.h"
#include "file/LoadSave.h"
#include "file/Zip_Create.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

// Unpacks zip archives into folders and builds new ones in memory. Zip_ReadEntries turns archive
// bytes into a list in which an entry either holds its data or, past a memory limit, just an index
// into the archive; Zip_WriteEntries writes the former and streams the latter, so the archive
// bytes must stay alive until then. zip_unzip runs both steps in one call, while zip_unzip_async
// hands one UnzipJob from a reading job to a writing job and ends in an event. Zip_BuildBlocks
// goes the other way, from named blocks to archive bytes.
zip_t* OpenFromMemory(const void* data, size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 makes libzip borrow the bytes: it neither copies nor frees them, so data must outlive
    // the archive.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A successful open takes over the source; after a failed one it is still ours to free.
    if (!archive) zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

}  // namespace

// Zip_ReadEntries reads these limits without a lock, on a worker for zip_unzip_async, so they must
// not change while such a job runs.
ZipSettings& Zip_Settings()
{
    static ZipSettings settings;
    return settings;
}

bool Zip_IsSafeEntryName(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (std::strlen(name) >= 2 && name[1] == ':') return false;  // a drive
    const char* part = name;
    while (true) {
        const char* end = std::strpbrk(part, "/\\");
        const size_t length = end ? size_t(end - part) : std::strlen(part);
        // Only a part that is exactly ".." is refused: "a/../b" fails at its second part, while
        // "a..b" and "..." pass. Both separators end a part, because LoadSave_FullPath later turns
        // '\' into '/'.
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!end) return true;
        part = end + 1;
    }
}

bool Zip_ReadEntries(const uint8_t* data, size_t size, std::vector<ZipEntry>* entries, int64_t* entryCount)
{
    entries->clear();
    if (entryCount) *entryCount = 0;
    zip_t* archive = OpenFromMemory(data, size);
    if (!archive) return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Counts what the archive lists, entries skipped below included; zip_unzip returns this
    // number.
    if (entryCount) *entryCount = count;
    const ZipSettings& caps = Zip_Settings();
    int64_t total = 0;
    int64_t held = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0) continue;
        // An empty file, or a folder entry of size 0, is dropped here and so creates nothing.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;
        const char* name = (st.valid & ZIP_STAT_NAME) ? st.name : nullptr;
        if (!Zip_IsSafeEntryName(name)) {
            DebugConsole.Output("UNZIP: skipping entry with an unsafe name: %s\n", name ? name : "");
            continue;
        }
        // The limits are tested against the listed size, before memory is taken. An entry that is
        // too large is passed over without ending the loop: with a total limit of 100 and 80
        // accepted, one of 30 is skipped but a later one of 20 still fits.
        if (int64_t(st.size) > caps.maxEntrySize || total + int64_t(st.size) > caps.maxTotalSize) {
            DebugConsole.Output("UNZIP: skipping entry over the size limit: %s\n", name);
            continue;
        }
        total += int64_t(st.size);
        // With maxHeld at 50 and 40 bytes held, an entry of 20 is deferred while a later one of 10
        // is still unpacked here.
        if (held + int64_t(st.size) > caps.maxHeld) {
            // Unpacked when it is written, straight into its file.
            ZipEntry entry{name, {}, int64_t(i), int64_t(st.size)};
            entries->push_back(std::move(entry));
            continue;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) continue;
        // An archiveIndex of -1 tells Zip_WriteEntries that the bytes are in the entry; 0 or more
        // sends it to StreamEntry.
        ZipEntry entry{name, std::vector<uint8_t>(size_t(st.size)), -1, int64_t(st.size)};
        zip_uint64_t got = 0;
        while (got < st.size) {
            const zip_int64_t n = zip_fread(file, entry.bytes.data() + got, st.size - got);
            // A read may return fewer bytes than asked for, hence the loop; 0 is an early end and
            // a negative count an error.
            if (n <= 0) break;
            got += zip_uint64_t(n);
        }
        zip_fclose(file);
        // An entry that ends early is kept with the bytes that did arrive, and only those count
        // towards held.
        if (got < st.size) {
            Console_PrintfStdout("read underflow detected\n");
            entry.bytes.resize(size_t(got));
        }
        entry.size = int64_t(entry.bytes.size());
        held += entry.size;
        entries->push_back(std::move(entry));
    }
    // Closes without writing anything back. The names were copied into the entries, so the list
    // does not depend on the open archive.
    zip_discard(archive);
    return true;
}

namespace {

// Unpacks the archive's entry into the file, a block at a time, no more
// than its listed size.
bool StreamEntry(zip_t* archive, const ZipEntry& entry, const char* path)
{
    zip_file_t* file = archive ? zip_fopen_index(archive, zip_uint64_t(entry.archiveIndex), 0) : nullptr;
    if (!file) return false;
    LoadSaveAtomicFile out;
    bool ok = out.Begin(path);
    // The block is the smaller of the entry and 65536 bytes: with full reads, 100000 bytes pass
    // through as 65536 and then 34464.
    std::vector<uint8_t> block(size_t(std::min<int64_t>(entry.size, int64_t(1) << 16)));
    int64_t left = entry.size;
    while (ok && left > 0) {
        const zip_int64_t n = zip_fread(file, block.data(), zip_uint64_t(std::min<int64_t>(left, int64_t(block.size()))));
        // An error abandons the file, but an early end leaves ok true, so the shorter file is
        // committed, just as a held entry that came up short is still written.
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.Write(block.data(), n);
        left -= n;
    }
    zip_fclose(file);
    if (ok && left > 0) Console_PrintfStdout("read underflow detected\n");
    if (ok) return out.Commit();
    out.Abandon();
    return false;
}

}  // namespace

bool Zip_WriteEntries(const std::string& folder, const std::vector<ZipEntry>& entries, const uint8_t* archiveBytes,
                      size_t archiveSize, bool namePath)
{
    // A failed entry does not stop the others; the result turns false if at least one failed.
    bool ok = true;
    zip_t* archive = nullptr;
    const std::string root = LoadSave_FullPath(folder.c_str());
    for (const ZipEntry& entry : entries) {
        std::string target = folder + "/" + entry.name;
        // Cut before the check below, so the path that is tested is the one that gets written.
        if (target.size() > 1023) target.resize(1023);
        // The name was checked part by part; the joined path is checked
        // again, as a whole, against the folder.
        const std::string full = LoadSave_FullPath(target.c_str());
        // The added "/" makes the match end at a folder boundary: with root "/s/out", "/s/out/a"
        // passes and "/s/outer/a" does not.
        if (full.compare(0, root.size() + 1, root + "/") != 0) {
            DebugConsole.Output("UNZIP: skipping entry with an unsafe name: %s\n", entry.name.c_str());
            ok = false;
            continue;
        }
        bool written;
        if (entry.archiveIndex >= 0) {
            // Opened for the first deferred entry and reused for the later ones. If it cannot be
            // opened, StreamEntry receives null and reports failure.
            if (!archive && archiveBytes) archive = OpenFromMemory(archiveBytes, archiveSize);
            written = StreamEntry(archive, entry, full.c_str());
        } else {
            written = LoadSave_WriteFileRaw(full.c_str(), entry.bytes.data(), int64_t(entry.bytes.size()));
        }
        if (!written) {
            if (namePath) DebugConsole.Output("Couldn't write file: %s\n", target.c_str());
            else DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
            ok = false;
        }
    }
    if (archive) zip_discard(archive);
    return ok;
}

std::vector<uint8_t> Zip_Build(const std::vector<ZipEntry>& files)
{
    std::vector<ZipBlock> blocks;
    // The blocks point at the bytes held in files, so nothing is copied before libzip reads them.
    for (const ZipEntry& f : files) blocks.push_back({f.name, f.bytes.data(), f.bytes.size()});
    std::vector<uint8_t> out;
    if (Zip_BuildBlocks(blocks, &out) != ZIP_BUILD_OK) out.clear();
    return out;
}

ZipBuildResult Zip_BuildBlocks(const std::vector<ZipBlock>& blocks, std::vector<uint8_t>* out)
{
    out->clear();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        return ZIP_BUILD_NOT_STARTED;
    }
    // The archive lets go of its source when it closes; the finished bytes
    // are read from the source afterwards.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        // Two references are dropped: the one added by zip_source_keep and the original, which the
        // failed open did not take over.
        zip_source_free(target);
        zip_source_free(target);
        zip_error_fini(&error);
        return ZIP_BUILD_NOT_STARTED;
    }
    bool ok = true;
    for (const ZipBlock& block : blocks) {
        // The data is borrowed and is read only when zip_close writes the archive, so the caller's
        // blocks must live until then.
        zip_source_t* source = zip_source_buffer(archive, block.data, block.size, 0);
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry. A source that could not
        // be added is still ours to free.
        if (!source || zip_file_add(archive, block.name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            if (source) zip_source_free(source);
            ok = false;
            break;
        }
    }
    // zip_close is skipped after a failed add, and leaves the archive open when it fails itself;
    // either way zip_discard ends the archive and the next line drops the reference kept above.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        zip_error_fini(&error);
        return ZIP_BUILD_NOT_FINISHED;
    }
    ZipBuildResult result = ZIP_BUILD_NOT_FINISHED;
    zip_stat_t st;
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out->resize(size_t(st.size));
        const zip_int64_t n = st.size ? zip_source_read(target, out->data(), st.size) : 0;
        // A short read clears the output, so the caller gets the whole archive or no bytes.
        if (n == zip_int64_t(st.size)) result = ZIP_BUILD_OK;
        else out->clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return result;
}

void Zip_PostEvent(int32_t id, int32_t status)
{
    constexpr int32_t kAsyncSaveLoadEvent = 72;
    const AsyncMapService& maps = Async_MapService();
    // Without a map service the map stays -1, and the event is still posted but carries no id or
    // status.
    const int32_t map = maps.create ? maps.create() : -1;
    if (map >= 0 && maps.addReal) {
        maps.addReal(map, "id", id);
        maps.addReal(map, "status", status);
    }
    Async_PostMapEvent(map, kAsyncSaveLoadEvent);
}

namespace {

// The archive: the save area's copy when there is one, else the bundle's,
// else the save-area path (which then does not open).
std::string ArchivePath(const char* name)
{
    char path[1024] = {0};
    if (!LoadSave_ResolveExisting(path, sizeof path, name)) LoadSave_ResolveWritePath(path, sizeof path, name);
    return path;
}

// The archive file at a resolved path and its entries (Zip_ReadEntries);
// false when it cannot be read or is no archive (`loaded`, when given,
// tells the two apart).
bool ReadArchive(const std::string& path, std::vector<uint8_t>* bytes, std::vector<ZipEntry>* entries,
                 int64_t* count, bool* loaded = nullptr)
{
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadFileRaw(path.c_str(), &size);
    if (loaded) *loaded = block != nullptr;
    if (!block) return false;
    // The bytes are kept in a vector beside the entries, because deferred entries are unpacked
    // from them during writing.
    bytes->assign(block, block + size);
    MemoryManager::Free(block);
    return Zip_ReadEntries(bytes->data(), bytes->size(), entries, count);
}

// One zip_unzip_async: the archive is read and unpacked in memory on a
// worker; its files are written on the main thread, which then posts the
// event {"id", "status"}.
struct UnzipJob {
    int32_t id;
    std::string archivePath;
    // Left empty when the destination was refused or is too long; UnzipWrite then writes nothing
    // and reports -1.
    std::string folder;
    bool loaded = false;
    bool opened = false;
    std::vector<uint8_t> archive;
    std::vector<ZipEntry> entries;
};

void UnzipWrite(void* data)
{
    auto* job = static_cast<UnzipJob*>(data);
    int32_t status = 0;
    if (!job->loaded) {
        DebugConsole.Output("Couldn't load zip file: %s\n", job->archivePath.c_str());
        status = -1;
    } else if (!job->opened) {
        DebugConsole.Output("Unable to open %s for decompression\n", job->archivePath.c_str());
        status = -1;
    } else if (job->folder.empty() ||
               !Zip_WriteEntries(job->folder, job->entries, job->archive.data(), job->archive.size(), true)) {
        status = -1;
    }
    // An archive with nothing to write is a success too: the event says so.
    Zip_PostEvent(job->id, status);
    // This is the last step of the chain, so the record ends here, after its id has gone out with
    // the event.
    delete job;
}

void UnzipRead(void* data)
{
    auto* job = static_cast<UnzipJob*>(data);
    job->opened = ReadArchive(job->archivePath, &job->archive, &job->entries, nullptr, &job->loaded);
    // Once queued, the record belongs to the writing job and must not be touched here. If the job
    // is refused it is still ours, and the event is posted with -1 so that the script does not
    // wait in vain.
    if (JobManager::AddJob(UnzipWrite, job, -1, nullptr, 0, true, JobManager::DeleteData<UnzipJob>) == -1) {
        DebugConsole.Output("Unable to start job to write files from zip %s\n", job->archivePath.c_str());
        Zip_PostEvent(job->id, -1);
        delete job;
    }
}

void F_ZipUnzipAsync(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Stands until the reading job is queued, so each early return reports -1.
    result.InitReal(-1);
    const char* nameArg = File_NameArg(args, 0, "zip_unzip_async");
    const char* destinationArg = nameArg ? File_NameArg(args, 1, "zip_unzip_async") : nullptr;
    if (!destinationArg) return;
    const std::string name = nameArg;
    const std::string destination = destinationArg;
    if (Buffer_AsyncGroupActive()) {
        Error_Raise("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() "
                    "block");
        return;
    }
    auto* job = new UnzipJob;
    {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        // The counter is shared, so the id is taken under the lock.
        job->id = (*Async_RequestIdCounter())++;
    }
    // Both paths are resolved here rather than in the worker, because the allow-lists behind the
    // resolvers may be read on the main thread only.
    job->archivePath = ArchivePath(name.c_str());
    const std::string folder = LoadSave_WritePath(destination.c_str());
    if (folder.size() < 1024) job->folder = folder;
    // Copied before queueing, since the jobs may finish and delete the record before AddJob
    // returns.
    const int32_t id = job->id;
    if (JobManager::AddJob(UnzipRead, job, -1, nullptr, 0, false, JobManager::DeleteData<UnzipJob>) == -1) {
        delete job;
        return;
    }
    result.InitReal(id);
}

void F_ZipUnzip(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(0);
    const char* nameArg = File_NameArg(args, 0, "zip_unzip");
    const char* destinationArg = nameArg ? File_NameArg(args, 1, "zip_unzip") : nullptr;
    if (!destinationArg) return;
    const std::string name = nameArg;
    const std::string destination = destinationArg;
    const std::string archivePath = ArchivePath(name.c_str());
    std::vector<uint8_t> archive;
    std::vector<ZipEntry> entries;
    int64_t count = 0;
    if (!ReadArchive(archivePath, &archive, &entries, &count)) {
        DebugConsole.Output("Unable to open %s for decompression\n", archivePath.c_str());
        return;
    }
    const std::string folder = LoadSave_WritePath(destination.c_str());
    if (!folder.empty() && folder.size() < 1024) Zip_WriteEntries(folder, entries, archive.data(), archive.size());
    // Set once the archive has been read, whatever was written: an archive of three entries, one
    // of them an empty folder, gives 3.
    result.InitReal(double(count));
}

}  // namespace

void Zip_RegisterBuiltins()
{
    Function_Add("zip_unzip", F_ZipUnzip, 2, 0);
    Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2, 0);
    Function_Add("zip_create", F_ZipCreate, -1, 0);
    Function_Add("zip_add_file", F_ZipAddFile, -1, 0);
    Function_Add("zip_save", F_ZipSave, -1, 0);
}
