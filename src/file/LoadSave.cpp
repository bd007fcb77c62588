// The save-area sandbox and whole-file access (LoadSave.h).
#include "file/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwctype>
#include <vector>

#include "host/Console.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "io/Dialog_Queue.h"

namespace {

// Kept with its trailing '/', or empty when the recorded path had no folder part. BeginsWith
// refuses an empty prefix, so an empty folder matches no path.
std::string g_gameFileFolder;
bool g_gameFileRecorded = false;

struct AllowEntry {
    // Stored with every '\\' turned into '/', so it compares directly with the text that the
    // lookups convert in the same way.
    std::string path;
    // True lets the entry match as a prefix; false asks for the whole path, compared without
    // regard to case.
    bool directory;
};
// The lists live inside the function so they are built at the first call, whatever order the
// program's static objects start in. The returned reference is the live list, with no lock around
// it.
std::vector<AllowEntry>& AllowList(AllowListKind list)
{
    static std::vector<AllowEntry> lists[2];
    return lists[list == ALLOW_WRITE ? 1 : 0];
}

// The hook is asked on each call, so a changed save folder takes effect at once. No hook gives an
// empty text, which the callers treat as no save area.
std::string SaveFolder()
{
    const auto fn = LoadSave_Settings().saveFolder;
    return fn ? std::string(fn()) : std::string();
}

std::string BundleFolder()
{
    const auto fn = LoadSave_Settings().bundleFolder;
    return fn ? std::string(fn()) : std::string();
}

// Empty when getcwd fails. The loop strips trailing slashes but keeps a lone "/", so the root
// folder stays a usable prefix.
std::string WorkingFolder()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    std::string cwd = buffer;
    while (cwd.size() > 1 && cwd.back() == '/') cwd.pop_back();
    return cwd;
}

// An empty prefix matches nothing, although every text begins with it: otherwise an unset save,
// bundle or game folder would claim every path on the disk.
bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The folder without its trailing '/', so that the folder itself counts.
std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// A path that does not fit, with its closing zero, leaves an empty text rather than a cut one,
// because a cut path would name another file. The result is passed through unchanged either way,
// so a caller learns of the misfit from the empty text alone.
int Deliver(char* dst, size_t size, const std::string& path, int result)
{
    if (!dst || size == 0) return result;
    if (path.size() + 1 > size) {
        dst[0] = 0;
        return result;
    }
    std::memcpy(dst, path.c_str(), path.size() + 1);
    return result;
}

// One code point of UTF-8 (invalid bytes stand for themselves).
uint32_t NextCodePoint(const char*& p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    uint32_t c = s[0];
    // The lead byte tells how many bytes follow. The loop below drops that to 0 when one of them
    // is not 10xxxxxx; the closing zero of the text fails that test too, so reading stops there.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    for (int i = 1; i <= extra; ++i)
        if ((s[i] & 0xC0) != 0x80) extra = 0;
    if (extra) {
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 following
        // bytes. For C3 A9, C3 becomes 3, and 3 << 6 | 0x29 gives E9.
        c &= 0x3F >> extra;
        for (int i = 1; i <= extra; ++i) c = (c << 6) | (s[i] & 0x3F);
    }
    p += 1 + extra;
    return c;
}

// Steps through both texts by code point, so letters whose two cases differ in byte length still
// line up. The folding is towlower's and follows the current locale. Both texts must end together.
bool EqualIgnoringCase(const char* a, const char* b)
{
    while (*a && *b) {
        if (std::towlower(wint_t(NextCodePoint(a))) != std::towlower(wint_t(NextCodePoint(b)))) return false;
    }
    return *a == 0 && *b == 0;
}

std::string Slashes(const char* path)
{
    std::string text = path ? path : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Uses lstat, which looks at the entry itself; stat would report the link's target. A missing
// entry is not a link.
bool IsSymlink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The save folder itself does not count as below, since the path must be longer than it. This is a
// comparison of texts, so the path should come in the normalised form of LoadSave_FullPath.
bool BelowSaveArea(const std::string& path)
{
    const std::string save = SaveFolder();
    return !save.empty() && BeginsWith(path, save) && path.size() > save.size();
}

// The folder that holds the path's last entry, opened, with that entry's
// name. Below the save area the walk starts at a descriptor of the save
// area and goes one folder at a time without following a link, so no link
// planted inside the area (nor one swapped in meanwhile) leads out of it.
// -1 when a folder is missing or a link is in the way.
int OpenParentFolder(const std::string& path, std::string* leaf)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return -1;
    *leaf = path.substr(cut + 1);
    // A path ending in '/' has no last entry, and "." or ".." would name a folder other than the
    // one being opened.
    if (leaf->empty() || *leaf == "." || *leaf == "..") return -1;
    const int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // Outside the save area the folder is opened the ordinary way, links included; whether such a
    // path may be used at all is settled earlier by the path functions.
    if (!BelowSaveArea(path)) return open(cut == 0 ? "/" : path.substr(0, cut).c_str(), folderFlags);
    const std::string save = SaveFolder();
    int folder = open(WithoutSlash(save).c_str(), folderFlags);
    // With save area "/s/G/" and path "/s/G/a/b.txt", at starts at 5 and cut is 6: one step opens
    // "a" and the leaf is "b.txt". For "/s/G/x" cut is 4, so the loop does not run and the save
    // folder itself is returned.
    size_t at = save.size();
    while (folder >= 0 && at < cut) {
        size_t end = path.find('/', at);
        if (end == std::string::npos || end > cut) end = cut;
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        // ".." would climb out without any link, so it is refused like one. O_NOFOLLOW makes
        // openat fail on a link.
        const int next = part == "." || part == ".." ? -1 : openat(folder, part.c_str(), folderFlags | O_NOFOLLOW);
        // One descriptor is held at a time. After a failed step folder becomes -1, which ends the
        // loop and is the result.
        close(folder);
        folder = next;
    }
    return folder;
}

// Opens a path for reading; below the save area no link is followed.
int OpenForReading(const char* path)
{
    std::string leaf;
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    if (!BelowSaveArea(path)) return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int folder = OpenParentFolder(path, &leaf);
    if (folder < 0) return -1;
    const int fd = openat(folder, leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    close(folder);
    return fd;
}

}  // namespace

// Unlike a check for writing, the last entry counts too. Paths outside the save area, and its
// root, give false.
bool LoadSave_LinkedOutOfSaveArea(const std::string& path)
{
    return BelowSaveArea(path) && LoadSave_PathLeavesSaveArea(path, true);
}

// An object that goes away before Commit drops its temporary file and leaves the old file as it
// was. After Commit there is nothing left to drop.
LoadSaveAtomicFile::~LoadSaveAtomicFile() { Abandon(); }

// Opens a temporary file beside the target; the target is not touched before Commit. A negative
// mode takes over the permissions of the existing regular file, or 0644 when there is none.
bool LoadSaveAtomicFile::Begin(const char* path, int mode)
{
    // Lets one object serve for several files in turn: an unfinished one is dropped first.
    Abandon();
    m_failed = false;
    m_path = path ? path : "";
    if (m_path.empty()) return false;
    LoadSave_CreateParentFolders(m_path.c_str());
    if (LoadSave_PathLeavesSaveArea(m_path, false)) return Fail("a folder on its way is a link");
    // OpenParentFolder can refuse a path without any system call failing; clearing errno keeps an
    // older error from being printed as the reason.
    errno = 0;
    m_folder = OpenParentFolder(m_path, &m_leaf);
    if (m_folder < 0) return Fail(errno ? std::strerror(errno) : "no folder");
    struct stat old {};
    const bool exists = fstatat(m_folder, m_leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // The rename in Commit would replace the link itself and leave its target unchanged, so a link
    // is refused here.
    if (exists && S_ISLNK(old.st_mode)) return Fail("it is a link");
    if (mode < 0) mode = exists && S_ISREG(old.st_mode) ? int(old.st_mode & 07777) : 0644;
    // A hidden name beside the file: a rename within one folder is atomic.
    static unsigned s_counter = 0;
    // For "save.dat" in process 812 the first name is ".save.dat.812.0.tmp". The process id
    // separates running programs and the counter separates files within one. O_EXCL turns a taken
    // name into EEXIST, which tries the next number; any other error ends the loop.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", long(getpid()), s_counter++);
        m_temp = "." + m_leaf + suffix;
        m_fd = openat(m_folder, m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        // The name was not created by this object, and Abandon, called from Fail, would otherwise
        // unlink a file belonging to someone else.
        m_temp.clear();
        return Fail(std::strerror(errno));
    }
    // The file is created as 0600; fchmod then sets the exact mode, which the mode given to open
    // would not do because the process's umask is taken off it.
    if (fchmod(m_fd, mode_t(mode)) != 0) return Fail(std::strerror(errno));
    return true;
}

// May be called repeatedly between Begin and Commit; the pieces follow one another. A length of 0
// succeeds without writing.
bool LoadSaveAtomicFile::Write(const void* bytes, int64_t length)
{
    if (m_fd < 0) return false;
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        // One call to write may take less than it is offered, and Linux caps a call just below 2
        // GiB. Pieces of at most 1 GiB stay under that, so 3 GiB take at least three rounds.
        const size_t chunk = length > int64_t(1) << 30 ? size_t(1) << 30 : size_t(length);
        const ssize_t n = ::write(m_fd, at, chunk);
        // A signal arrived before anything was written; nothing has moved, so the same piece is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n < 0 ? std::strerror(errno) : "nothing written");
        at += n;
        length -= n;
    }
    return true;
}

// The order matters: the bytes reach the disk, the descriptor is closed, and then the rename puts
// the new file in the old one's place. A failure at any step leaves the old file under its name.
bool LoadSaveAtomicFile::Commit()
{
    if (m_fd < 0) return false;
    if (fsync(m_fd) != 0) return Fail(std::strerror(errno));
    const int fd = m_fd;
    // Cleared before close, because the descriptor is given up even when close reports an error;
    // Abandon would otherwise close the number again, by then perhaps another file's.
    m_fd = -1;
    if (close(fd) != 0) return Fail(std::strerror(errno));
    if (renameat(m_folder, m_temp.c_str(), m_folder, m_leaf.c_str()) != 0) return Fail(std::strerror(errno));
    m_temp.clear();
    // The folder is not synced: the file's bytes are on disk before the
    // rename, so after a crash the name holds the old file or the new one,
    // each whole. A second sync would cost a second journal commit on
    // every save for nothing but making the newest one durable sooner.
    close(m_folder);
    m_folder = -1;
    return true;
}

// Can be called in any state and more than once, as every member is reset to its closed value.
void LoadSaveAtomicFile::Abandon()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_folder >= 0) {
        // Must come before the folder is closed, since the name is relative to that descriptor.
        if (!m_temp.empty()) unlinkat(m_folder, m_temp.c_str(), 0);
        close(m_folder);
    }
    m_folder = -1;
    m_temp.clear();
}

// Prints the first failure after a Begin and stays quiet for later ones. Abandon leaves m_fd at
// -1, so further Write and Commit calls return false. The constant false lets callers return this
// call directly.
bool LoadSaveAtomicFile::Fail(const char* reason)
{
    if (!m_failed) DebugConsole.Output("Error! could not save file '%s': %s\n", m_path.c_str(), reason);
    m_failed = true;
    Abandon();
    return false;
}

// One shared object, handed out by reference: what a caller sets here is what the path functions
// read on their next call.
LoadSaveSettings& LoadSave_Settings()
{
    static LoadSaveSettings settings;
    return settings;
}

// With home "/home/u" and no XDG folder, the name ".my/game" gives
// "/home/u/.local/share/_my_game/". The closing '/' matters: the prefix tests then do not take a
// neighbouring folder with a longer name for the save area.
std::string LoadSave_SaveAreaFor(const char* gameName, const char* xdgDataHome, const char* home)
{
    std::string name = gameName ? gameName : "";
    if (name.empty()) return std::string();
    for (size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; unsigned, they pass and UTF-8 names survive.
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Replacing a leading '.' also disposes of the names "." and "..", which would move the
        // save area to another folder.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) name[i] = '_';
    }
    const std::string base = LoadSave_UserDataFolder(xdgDataHome, home);
    return base.empty() ? base : base + name + "/";
}

std::string LoadSave_UserDataFolder(const char* xdgDataHome, const char* home)
{
    std::string base;
    // A relative value is ignored and home is tried instead, so the result never depends on the
    // working folder.
    if (xdgDataHome && xdgDataHome[0] == '/') base = xdgDataHome;
    else if (home && home[0] == '/') base = WithoutSlash(home) + "/.local/share";
    else return std::string();
    return WithoutSlash(base) + "/";
}

// The first path wins until LoadSave_ResetGameFileFolder. A path without a folder counts as
// recorded too, with an empty folder. "C:\\g\\data.win" gives "C:/g/".
void LoadSave_RecordGameFile(const char* gameFilePath)
{
    if (g_gameFileRecorded || !gameFilePath) return;
    g_gameFileRecorded = true;
    const std::string path = gameFilePath;
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) cut = path.find_last_of('\\');
    g_gameFileFolder = cut == std::string::npos ? std::string() : Slashes(path.substr(0, cut + 1).c_str());
}

void LoadSave_ResetGameFileFolder()
{
    g_gameFileRecorded = false;
    g_gameFileFolder.clear();
}

// Works on the text alone: nothing needs to exist and links are not resolved. With working folder
// "/g", "a/../b\\c.txt" gives "/g/b/c.txt".
std::string LoadSave_FullPath(const char* name)
{
    std::string text = Slashes(name);
    if (text.empty()) return std::string();
    if (text[0] != '/') text = WorkingFolder() + "/" + text;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "..") {
            // ".." at the root stays at the root, so the result cannot begin with a climb.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    // The result has no trailing '/', except for the root itself. This is why folders kept with
    // one are compared through WithoutSlash or with full + "/".
    return full.empty() ? std::string("/") : full;
}

// Tries the save area, the working folder, the game file's folder, then the sandbox switch and the
// allow list. In working folder "/home/u/g", "a.txt" becomes the save folder plus "a.txt". An
// empty result means refused, and the file functions here turn it into a failure.
std::string LoadSave_WritePath(const char* name)
{
    if (!name || !*name) return std::string();
    const std::string full = LoadSave_FullPath(name);
    const std::string cwd = WorkingFolder();
    const std::string save = SaveFolder();
    // Looked up before the branches because it is needed twice: to let an outside path through,
    // and for the notice at the end.
    const bool allowed = AllowList_IsAllowed(ALLOW_WRITE, full.c_str());
    std::string dst;
    bool inside = true;
    if (save.empty()) {
        // No game name, no save area: nothing may be written anywhere.
        DebugConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return std::string();
    }
    if (BeginsWith(full, save) || full == WithoutSlash(save)) {
        // A path inside the save area is itself, even when the save area
        // lies inside the working folder: a resolved path resolves to the
        // same path again, never to a second save area within the first.
        dst = full;
    } else if (BeginsWith(full, cwd)) {
        // No separator check after the folder, on purpose: a working folder
        // /tmp/g takes /tmp/games/x in as "ames/x". The rest is normalised
        // already, so it cannot climb out of the save area.
        size_t rest = cwd.size();
        if (rest < full.size() && full[rest] == '/') ++rest;
        dst = save + full.substr(std::min(rest, full.size()));
    } else if (BeginsWith(full + "/", g_gameFileFolder)) {
        dst = save + full.substr(std::min(g_gameFileFolder.size(), full.size()));
    } else {
        inside = false;
        if (LoadSave_Settings().sandboxOff || allowed) {
            dst = full;
        } else {
            DebugConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        }
    }
    // Reached when an allowed path was nevertheless claimed by one of the first three branches, so
    // its allow list entry did not decide the destination.
    if (inside && allowed) DebugConsole.Output("Warning! Save location - redirected to: '%s'\n", dst.c_str());
    return dst;
}

// Maps the working folder and the game file's folder onto the bundle. Save files are not looked
// for here; those are read through LoadSave_WritePath. A refusal is an empty text with no message.
std::string LoadSave_ReadPath(const char* name)
{
    if (!name || !*name) return std::string();
    const std::string full = LoadSave_FullPath(name);
    const std::string cwd = WorkingFolder();
    const std::string bundle = BundleFolder();
    if (BeginsWith(full, cwd)) {
        // A bundle inside the working folder: the path already points into it and must not get the
        // bundle folder in front a second time.
        if (BeginsWith(full, bundle)) return full;
        size_t rest = cwd.size();
        if (rest < full.size() && full[rest] == '/') ++rest;
        return bundle + full.substr(std::min(rest, full.size()));
    }
    if (!g_gameFileFolder.empty() && BeginsWith(full + "/", g_gameFileFolder))
        return bundle + full.substr(std::min(g_gameFileFolder.size(), full.size()));
    if (LoadSave_Settings().sandboxOff || AllowList_IsAllowed(ALLOW_READ, full.c_str())) return full;
    return std::string();
}

// The result is -1 for a missing or empty name alone. A refused path gives 0 with an empty dst, so
// callers have to look at the text as well.
int LoadSave_ResolveWritePath(char* dst, size_t size, const char* name)
{
    if (!name || !*name) return Deliver(dst, size, std::string(), -1);
    return Deliver(dst, size, LoadSave_WritePath(name), 0);
}

int LoadSave_ResolveReadPath(char* dst, size_t size, const char* name)
{
    if (!name || !*name) return Deliver(dst, size, std::string(), -1);
    return Deliver(dst, size, LoadSave_ReadPath(name), 0);
}

const char* AllowList_Add(AllowListKind list, const char* path, bool directory)
{
    auto& entries = AllowList(list);
    // The newest entry goes first and is therefore tested first. The returned text belongs to the
    // list and holds until the list next changes.
    entries.insert(entries.begin(), AllowEntry{Slashes(path), directory});
    return entries.front().path.c_str();
}

bool AllowList_IsAllowed(AllowListKind list, const char* path)
{
    if (!path) return false;
    const std::string text = Slashes(path);
    // Folder entries compare by exact case, file entries ignore it.
    for (const AllowEntry& entry : AllowList(list)) {
        if (entry.directory ? BeginsWith(text, entry.path) : EqualIgnoringCase(text.c_str(), entry.path.c_str()))
            return true;
    }
    return false;
}

bool AllowList_ContainsDir(AllowListKind list, const char* path)
{
    if (!path) return false;
    const std::string text = Slashes(path);
    for (const AllowEntry& entry : AllowList(list))
        if (entry.directory && BeginsWith(text, entry.path)) return true;
    return false;
}

void AllowList_Clear()
{
    AllowList(ALLOW_READ).clear();
    AllowList(ALLOW_WRITE).clear();
}

// Takes the path with or without its trailing '/', and with either kind of slash.
bool LoadSave_IsSaveAreaRoot(const std::string& path)
{
    const std::string save = SaveFolder();
    return !save.empty() && WithoutSlash(Slashes(path.c_str())) == WithoutSlash(save);
}

// Looks at each prefix in turn: with save area "/s/G/", "/s/G/a/b" tests "/s/G/a" and, with
// checkLast, "/s/G/a/b". Entries that do not exist pass, so it works before the folders are made.
// Outside the save area it gives false, which says nothing about permission.
bool LoadSave_PathLeavesSaveArea(const std::string& path, bool checkLast)
{
    const std::string save = SaveFolder();
    if (save.empty() || !BeginsWith(path, save)) return false;
    // Each entry below the save area, from the top down.
    size_t at = save.size();
    while (at < path.size()) {
        size_t end = path.find('/', at);
        // An entry followed by nothing but its '/' is still the last one.
        const bool last = end == std::string::npos || end + 1 >= path.size();
        if (end == std::string::npos) end = path.size();
        if (end > at && (!last || checkLast) && IsSymlink(path.substr(0, end))) return true;
        at = end + 1;
    }
    return false;
}

// Returns a block from MemoryManager::Alloc that the caller takes over, or null on failure. An
// empty file gives a block too, with size 0, so it can be told from a missing one.
uint8_t* LoadSave_ReadFileRaw(const char* path, int32_t* outSize)
{
    if (!path || !*path) return nullptr;
    const int fd = OpenForReading(path);
    if (fd < 0) return nullptr;
    // From here the FILE owns the descriptor, and fclose closes both; it needs closing by hand
    // just when fdopen fails.
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IOFBF, 32768);
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    const int64_t size = st.st_size;
    if (outSize) *outSize = int32_t(uint32_t(uint64_t(size)));
    // One byte more than the file, for a closing zero that lets text files be used as C strings.
    // It is not counted in outSize.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(size) + 1, __FILE__, __LINE__, false));
    block[size] = 0;
    const size_t got = size ? std::fread(block, 1, size_t(size), file) : 0;
    std::fclose(file);
    if (int64_t(got) < size) {
        // The file shrank under us: give what was there.
        block[got] = 0;
        if (outSize) *outSize = int32_t(got);
    }
    return block;
}

// Finds files whose names differ from the disk in case. With bundle "/b/", "/b/Snd/A.ogg" finds
// "/b/snd/a.ogg". Outside the bundle the exact spelling is required. Empty means not found.
std::string LoadSave_FindBundleFile(const std::string& path)
{
    if (path.empty()) return std::string();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return path;
    const std::string bundle = BundleFolder();
    if (!BeginsWith(path, bundle)) return std::string();
    std::string found = bundle;
    size_t at = bundle.size();
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        // The exact spelling is preferred and saves reading the folder. Otherwise the first name
        // that matches wins, in whatever order readdir gives them.
        std::string exact = found + (found.back() == '/' ? "" : "/") + part;
        if (stat(exact.c_str(), &st) == 0) {
            found = exact;
            continue;
        }
        DIR* dir = opendir(found.c_str());
        if (!dir) return std::string();
        std::string match;
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                match = entry->d_name;
                break;
            }
        }
        closedir(dir);
        if (match.empty()) return std::string();
        found += (found.back() == '/' ? "" : "/") + match;
    }
    return found;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* outSize)
{
    // A refused or missing file becomes an empty path, which LoadSave_ReadFileRaw answers with
    // null.
    const std::string path = LoadSave_FindBundleFile(LoadSave_ReadPath(name));
    return LoadSave_ReadFileRaw(path.c_str(), outSize);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* outSize)
{
    // Reads through the write path, so a file is looked for exactly where writing under the same
    // name puts it.
    const std::string path = LoadSave_WritePath(name);
    return LoadSave_ReadFileRaw(path.c_str(), outSize);
}

// Tests by opening, so it follows the same link rules as reading, and a file that may not be read
// counts as missing.
bool LoadSave_FileExistsRaw(const char* path)
{
    if (!path || !*path) return false;
    const int fd = OpenForReading(path);
    if (fd < 0) return false;
    struct stat st {};
    const bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file;
}

bool LoadSave_FileExistsBundle(const char* name)
{
    const std::string path = LoadSave_FindBundleFile(LoadSave_ReadPath(name));
    return LoadSave_FileExistsRaw(path.c_str());
}

bool LoadSave_FileExistsSave(const char* name)
{
    return LoadSave_FileExistsRaw(LoadSave_WritePath(name).c_str());
}

// Unlike LoadSaveAtomicFile this writes in place: "w" empties the file at once, and a crash can
// leave it half written.
FILE* LoadSave_OpenFile(const char* path, const char* mode)
{
    if (!path || !*path || !mode) return nullptr;
    const bool writes = std::strpbrk(mode, "wa+") != nullptr;
    if (!writes) {
        const int fd = OpenForReading(path);
        if (fd < 0) return nullptr;
        // Reads block as usual once open.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        FILE* file = fdopen(fd, mode);
        if (!file) {
            close(fd);
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IOFBF, 32768);
        return file;
    }
    // The last entry is left out because O_NOFOLLOW below makes open refuse a link there.
    if (LoadSave_PathLeavesSaveArea(path, false)) return nullptr;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_CREAT;
    const bool plus = std::strchr(mode, '+') != nullptr;
    // The flags have to agree with the mode given to fdopen. "w+" becomes O_CREAT | O_TRUNC |
    // O_RDWR, "a" becomes O_CREAT | O_APPEND | O_WRONLY, and "r+" does not create a missing file.
    if (std::strchr(mode, 'w')) flags |= O_TRUNC | (plus ? O_RDWR : O_WRONLY);
    else if (std::strchr(mode, 'a')) flags |= O_APPEND | (plus ? O_RDWR : O_WRONLY);
    else flags = O_CLOEXEC | O_NOFOLLOW | O_RDWR;  // "r+"
    const int fd = open(path, flags, 0644);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) {
        close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IOFBF, 32768);
    return file;
}

// Replaces the file whole or leaves the old one. A length of 0 skips Write and commits an empty
// file.
bool LoadSave_WriteFileRaw(const char* path, const void* bytes, int64_t length)
{
    if (!path || !*path) return false;
    LoadSaveAtomicFile file;
    if (!file.Begin(path)) return false;
    if (length > 0 && bytes && !file.Write(bytes, length)) return false;
    return file.Commit();
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length)
{
    const std::string path = LoadSave_WritePath(name);
    return LoadSave_WriteFileRaw(path.c_str(), bytes, length);
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    const std::string path = LoadSave_WritePath(name);
    // A link as the last entry is no obstacle: unlink removes the link and leaves its target
    // alone.
    if (path.empty() || LoadSave_PathLeavesSaveArea(path, false)) return false;
    return unlink(path.c_str()) == 0;
}

// The save area comes first, so a file saved by the game hides the bundle's file of the same name.
// When neither exists, dst is left untouched.
bool LoadSave_ResolveExisting(char* dst, size_t size, const char* name)
{
    if (LoadSave_FileExistsSave(name)) {
        LoadSave_ResolveWritePath(dst, size, name);
        return true;
    }
    if (LoadSave_FileExistsBundle(name)) {
        Deliver(dst, size, LoadSave_FindBundleFile(LoadSave_ReadPath(name)), 0);
        return true;
    }
    return false;
}

namespace {

struct AsyncRead {
    std::string path;
    LoadSaveReadCompletion completion;
    void* user;
};

void AsyncReadJob(void* data)
{
    auto* job = static_cast<AsyncRead*>(data);
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadFileRaw(job->path.c_str(), &size);
    // The completion runs inside the job and receives the block, which is not freed here. A failed
    // read arrives as null with size 0.
    job->completion(block, block ? size : 0, job->user);
    delete job;
}

}  // namespace

bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCompletion completion, void* user)
{
    if (!name || !completion) return false;
    // The name is resolved now and the job carries the finished path, so the lookup does not wait
    // for the job to run.
    auto* job = new AsyncRead{LoadSave_FindBundleFile(LoadSave_ReadPath(name)), completion, user};
    // At -1 the job was not queued: it is freed here and the completion is not called. Otherwise
    // AsyncReadJob frees it after the completion.
    if (JobManager::AddJob(AsyncReadJob, job, -1, nullptr, 0, false, JobManager::DeleteData<AsyncRead>) == -1) {
        delete job;
        return false;
    }
    return true;
}

void LoadSave_CreateParentFolders(const char* path)
{
    if (!path) return;
    std::string text = path;
    size_t cut = text.find_last_of('\\');
    if (cut == std::string::npos) cut = text.find_last_of('/');
    // No folder part, or a file directly under the root: there is nothing to create.
    if (cut == std::string::npos || cut == 0) return;
    text.resize(cut);
    Directory_Create(text.c_str());
}

bool Directory_CreateOne(const char* path)
{
    if (!path || !*path) return false;
    // The last entry is checked too, because mkdir answers EEXIST for a link, which the next line
    // would count as success.
    if (LoadSave_PathLeavesSaveArea(path, true)) return false;
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

// Calls itself for the parent until it meets a folder that exists, then creates on the way back.
// For "/a/b/c" with just "/a" present, it makes "/a/b" and then "/a/b/c".
bool Directory_Create(const char* path)
{
    if (!path || !*path) return false;
    std::string text = Slashes(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (Directory_Exists(text.c_str())) return !LoadSave_PathLeavesSaveArea(text, true);
    const size_t cut = text.find_last_of('/');
    if (cut == std::string::npos) return false;
    const std::string parent = cut == 0 ? std::string("/") : text.substr(0, cut);
    return Directory_Create(parent.c_str()) && Directory_CreateOne(text.c_str());
}

// stat follows links, so the last test is what turns down a folder reached through a link below
// the save area. The null test must stay first, since the path becomes a std::string there.
bool Directory_Exists(const char* path)
{
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && !LoadSave_LinkedOutOfSaveArea(path);
}

// Follows links and accepts regular files alone; neither the sandbox nor the save area plays a
// part.
bool File_ExistsPlain(const char* path)
{
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool File_PickGameFile(std::string* path)
{
    return Dialog_GetOpenFileName("All Files (*.*)|*.*", "", "", "", path);
}

// Empties the folder depth first, since rmdir removes none but empty folders. The first failure
// stops the walk, and what was deleted by then stays deleted.
bool Directory_DeleteTree(const char* path)
{
    if (!path || !*path) return false;
    const std::string root = path;
    // A link is never walked into: it is removed itself, so the walk stays
    // on the folder it was given.
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DIR* dir = opendir(root.c_str());
    if (!dir) return false;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        const std::string child = root + "/" + entry->d_name;
        struct stat cst {};
        // The entry went away between readdir and here, which is as good as deleted.
        if (lstat(child.c_str(), &cst) != 0) continue;
        if (S_ISDIR(cst.st_mode)) {
            if (!Directory_DeleteTree(child.c_str())) {
                ok = false;
                break;
            }
        } else if (unlink(child.c_str()) != 0) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok && rmdir(root.c_str()) == 0;
}

// Gives 0 on success and -1 otherwise. The last entries may be links, as rename moves or replaces
// the link itself; a link among the folders on either way is refused.
int File_Rename(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath || !*oldPath || !*newPath) return -1;
    if (LoadSave_PathLeavesSaveArea(oldPath, false) || LoadSave_PathLeavesSaveArea(newPath, false)) return -1;
    return std::rename(oldPath, newPath);
}
