// The save-area sandbox: every file the engine opens on behalf of the game
// is named through these resolvers and read or written through the
// whole-file operations below.
//
// Two areas: the save area (per user, writable) and the bundle (the folder
// of the game file, read-only). A name is made absolute against the working
// folder, '\' becomes '/', and "." and ".." are folded away lexically
// before any test, so no spelling of a name reaches above the folder it
// starts from. A write lands in the save area; a read looks in the bundle.
// A path outside both is refused with one console line, unless the game
// switched the sandbox off (options bit 28) or put it on an allow-list.
//
// Below the save area no symbolic link is followed, for reads and writes
// alike: files are opened folder by folder from a descriptor of the save
// area with O_NOFOLLOW, so a link planted inside the save area carries
// neither a read nor a write out of it. Every write that replaces a file
// goes through LoadSaveAtomicFile: a failed save never costs the old file.
//
// Threads: everything here runs on the main thread, except the read of
// LoadSave_ReadFileAsync and LoadSave_ReadFileRaw, which touch only their
// own file. The allow-lists are filled and read on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where the folders come from: installed by the process host at start-up.
// Without a reader the folder is "" and every write is refused (an empty
// game name gives an empty save area).
struct LoadSaveSettings {
    const char* (*saveFolder)() = nullptr;    // ends in '/'
    const char* (*bundleFolder)() = nullptr;  // ends in '/'
    bool sandboxOff = false;                   // options bit 28
    // The command-line parameters (parameter_count, parameter_string).
    const std::vector<std::string>& (*parameters)() = nullptr;
};
LoadSaveSettings& LoadSave_Settings();

// The per-user data folder that holds the save areas: $XDG_DATA_HOME/ when
// that variable is an absolute path, else $HOME/.local/share/; "" when
// neither variable helps.
std::string LoadSave_UserDataFolder(const char* xdgDataHome, const char* home);
// The save area for a game name: $XDG_DATA_HOME/<name>/ when that variable
// is an absolute path, else $HOME/.local/share/<name>/. The name is made
// safe for one folder entry ('/', '\', control bytes and a leading '.'
// become '_'); "" when the name is empty or neither variable helps.
std::string LoadSave_SaveAreaFor(const char* gameName, const char* xdgDataHome, const char* home);

// Records the game file's folder once (the path up to its last '/', else
// its last '\'); later calls keep the first. Test code may reset it.
void LoadSave_RecordGameFile(const char* gameFilePath);
void LoadSave_ResetGameFileFolder();

// The absolute, normalised form of a name: '\' as '/', made absolute
// against the working folder, "." and ".." folded, no trailing '/'.
std::string LoadSave_FullPath(const char* name);

// The resolvers: 0 after a resolution (dst empty when refused), -1 with an
// empty dst for a missing or empty name. A result that does not fit size
// bytes is refused (dst empty).
int LoadSave_ResolveWritePath(char* dst, size_t size, const char* name);
int LoadSave_ResolveReadPath(char* dst, size_t size, const char* name);
// The same as texts ("" when refused or missing).
std::string LoadSave_WritePath(const char* name);
std::string LoadSave_ReadPath(const char* name);

// Allow-lists: entries are never removed for the run. Directory entries
// match by case-sensitive prefix, file entries by case-insensitive equality.
enum AllowListKind { ALLOW_READ = 0, ALLOW_WRITE = 1 };
const char* AllowList_Add(AllowListKind list, const char* path, bool directory);
bool AllowList_IsAllowed(AllowListKind list, const char* path);
bool AllowList_ContainsDir(AllowListKind list, const char* path);
void AllowList_Clear();  // tests

// Whole-file operations. Blocks come from the memory manager, hold size + 1
// bytes (a 0 after the data) and are freed by the caller with
// MemoryManager::Free.
uint8_t* LoadSave_ReadFileRaw(const char* path, int32_t* outSize);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* outSize);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* outSize);
bool LoadSave_FileExistsRaw(const char* path);
bool LoadSave_FileExistsBundle(const char* name);
bool LoadSave_FileExistsSave(const char* name);
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length);
// Writes a resolved path (the writers that resolved already).
bool LoadSave_WriteFileRaw(const char* path, const void* bytes, int64_t length);
bool LoadSave_DeleteSaveFile(const char* name);
// Opens a resolved path; a mode that writes goes through the link checks.
FILE* LoadSave_OpenFile(const char* path, const char* mode);
// The save-area path when the file exists there, else the bundle path when
// it exists there; false (dst untouched) otherwise.
bool LoadSave_ResolveExisting(char* dst, size_t size, const char* name);
// The bundle path as found on disk: an exact miss below the bundle folder
// is retried entry by entry without regard to case (names written for a
// system that ignores case). "" when nothing matches.
std::string LoadSave_FindBundleFile(const std::string& path);
// Reads a file on a job worker and calls completion(block or null, size,
// user) there; the completion owns the block.
using LoadSaveReadCompletion = void (*)(uint8_t* block, int32_t size, void* user);
bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCompletion completion, void* user);

// True when a path below the save area passes through a symbolic link (the
// last entry included when checkLast); such a path is never written.
bool LoadSave_PathLeavesSaveArea(const std::string& path, bool checkLast);
// True when a path below the save area passes through a link anywhere
// (its last entry included): such a path is never read, listed or reported.
bool LoadSave_LinkedOutOfSaveArea(const std::string& path);

// A file that replaces another only once it is whole: the bytes go to a
// hidden temporary in the same folder, are synced, and the temporary is
// renamed over the file. A failure at any step (disk full, quota, an I/O
// error, a refused rename) leaves the old file as it was, removes the
// temporary and prints one console line naming the file and the reason.
// Destroying an uncommitted file abandons it.
class LoadSaveAtomicFile {
public:
    LoadSaveAtomicFile() = default;
    LoadSaveAtomicFile(const LoadSaveAtomicFile&) = delete;
    LoadSaveAtomicFile& operator=(const LoadSaveAtomicFile&) = delete;
    ~LoadSaveAtomicFile();
    // mode: the new file's permissions; -1 keeps an old file's (else 0644).
    bool Begin(const char* path, int mode = -1);
    bool Write(const void* bytes, int64_t length);
    bool Commit();
    void Abandon();

private:
    bool Fail(const char* reason);
    std::string m_path;
    std::string m_leaf;
    std::string m_temp;
    int m_folder = -1;
    int m_fd = -1;
    bool m_failed = false;
};

// True when the path names the save area itself.
bool LoadSave_IsSaveAreaRoot(const std::string& path);

// Folders.
void LoadSave_CreateParentFolders(const char* path);
bool Directory_Create(const char* path);
bool Directory_CreateOne(const char* path);
bool Directory_Exists(const char* path);
bool File_ExistsPlain(const char* path);
// Asks the player for a game file with the open-file dialog (all files);
// false when the player cancels or no dialog can be shown.
bool File_PickGameFile(std::string* path);
bool Directory_DeleteTree(const char* path);
int File_Rename(const char* oldPath, const char* newPath);
