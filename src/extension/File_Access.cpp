// File access for image loading and saving (File_Access.h).
#include "extension/File_Access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extension/Extension_Settings.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"

namespace {

// Turns names into paths inside the save or bundle folder and reads whole files, directly or on a
// worker. Resolve decides on each name and reports a refusal as an empty path, which IsRegularFile
// treats as no file, so a refused name fails in the readers without a separate test. The reading
// and folder functions take their path as given, so a name has to be resolved before it reaches
// them.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 30;

// Compares whole parts between slashes: "a/../b" has a parent part, "a..b" and "..." do not.
bool HasParentPart(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// A plain prefix test that relies on the folder ending in '/': "/save/" does not match "/save2/x".
// An empty or relative folder matches nothing.
bool Inside(const std::string& path, const char* folder)
{
    const size_t n = folder ? std::strlen(folder) : 0;
    return n > 0 && folder[0] == '/' && path.compare(0, n, folder) == 0;
}

// The name inside `folder`, or "" when refused.
std::string Resolve(const char* name, const char* folder)
{
    if (!name || !*name) return std::string();
    const std::string text = name;
    if (HasParentPart(text)) return std::string();
    if (text[0] == '/') {
        if (Inside(text, Extension_SaveFolder()) || Inside(text, Extension_BundleFolder())) return text;
        return std::string();
    }
    if (!folder || !*folder) return std::string();
    return std::string(folder) + text;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct ReadJob {
    std::string path;
    FileReadFn done;
    void* user;
};

void RunRead(void* data)
{
    auto* job = static_cast<ReadJob*>(data);
    std::vector<uint8_t> bytes;
    uint8_t* block = nullptr;
    uint64_t size = 0;
    // An empty file is reported like a failed read, with a null block and size 0.
    if (FileAccess_ReadWhole(job->path, &bytes) && !bytes.empty()) {
        block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        size = bytes.size();
    }
    job->done(block, size, job->user);
    delete job;
}

}  // namespace

std::string FileAccess_WriteSide(const char* name) { return Resolve(name, Extension_SaveFolder()); }

bool FileAccess_InSaveArea(const char* name)
{
    return IsRegularFile(Resolve(name, Extension_SaveFolder()));
}

std::string FileAccess_ReadSide(const char* name)
{
    const std::string save = Resolve(name, Extension_SaveFolder());
    if (IsRegularFile(save)) return save;
    // An absolute name resolves the same way for both folders, so a second try would change
    // nothing.
    if (name && name[0] == '/') return save;
    return Resolve(name, Extension_BundleFolder());
}

bool FileAccess_ReadWhole(const std::string& path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    if (!IsRegularFile(path)) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // A failed ftell leaves -1 and is caught here, before the size is used for the buffer.
    ok = ok && size >= 0 && uint64_t(size) <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(size_t(size));
        // An empty file counts as a successful read with no bytes.
        ok = size == 0 || std::fread(bytes->data(), 1, size_t(size), file) == size_t(size);
    }
    std::fclose(file);
    if (!ok) bytes->clear();
    return ok;
}

bool FileAccess_CreateFolders(const std::string& path)
{
    // The search starts at 1 to skip a leading slash. For "/a/b/c.png" it makes "/a" and "/a/b";
    // the last part is never made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool FileAccess_ReadAsync(const std::string& path, FileReadFn done, void* user)
{
    if (!done || path.empty()) return false;
    auto* job = new ReadJob{path, done, user};
    // Once queued, the job belongs to the worker, which deletes it after the callback; only a
    // refused job is deleted here.
    if (JobManager::AddJob(RunRead, job, -1, nullptr, 0, false, JobManager::DeleteData<ReadJob>) < 0) {
        delete job;
        return false;
    }
    return true;
}
