// Finding the game file, checking its container head and reading it into
// memory of its own (RunnerLoadGame).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include "data/Code_Binding.h"
#include "data/Debug_Companion.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "script/Working_Directory.h"

namespace {

// The file is read this many bytes at a time, with a look at the close
// request between pieces: a huge file on a slow disk must not hold the
// runner for longer than one piece takes.
constexpr uint64_t kReadPiece = uint64_t(32) << 20;

enum class MapResult { Mapped, Unreadable, Refused };

// Reads up to `length` bytes at `offset`; the count read (short at the end
// of the file), or -1 on an error.
int64_t ReadAt(int fd, uint8_t* into, size_t length, off_t offset)
{
    int64_t total = 0;
    while (length > 0) {
        const ssize_t n = pread(fd, into, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        into += n;
        length -= size_t(n);
        offset += n;
        total += n;
    }
    return total;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

MapResult Changed(const char* path)
{
    MainConsole.Output("Game file refused: %s changed while loading\n", path);
    return MapResult::Refused;
}

// Reads the whole file into `image`, piece by piece, with a look at the
// close request before each. A file that ends early or whose size or time
// moves meanwhile was changed under the load: refused.
MapResult ReadIn(int fd, const char* path, const struct stat& before, uint8_t* image, uint64_t size)
{
    uint64_t at = 0;
    while (at < size) {
        if (GameFile_CloseRequested()) {
            MainConsole.Output("Loading the game file was stopped by a close request\n");
            return MapResult::Refused;
        }
        const uint64_t length = size - at < kReadPiece ? size - at : kReadPiece;
#ifdef MADV_POPULATE_WRITE
        // The piece's pages are taken in one call rather than by a fault
        // each while the read fills them (a kernel without the call faults
        // them in as before).
        madvise(image + at, size_t(length), MADV_POPULATE_WRITE);
#endif
        const int64_t n = ReadAt(fd, image + at, size_t(length), off_t(at));
        if (n < 0) return MapResult::Unreadable;
        if (uint64_t(n) < length) return Changed(path);
        at += length;
    }
    struct stat after;
    uint8_t beyond = 0;
    if (fstat(fd, &after) != 0 || !SameFile(before, after) || ReadAt(fd, &beyond, 1, off_t(size)) != 0)
        return Changed(path);
    return MapResult::Mapped;
}

// The container head is checked against the file's size before anything
// else is read, so a file that is not a game (or whose container lies about
// its size) costs one small read however large it is. The rest is read into
// memory the runner owns: the readers' in-place fix-ups write there, nothing
// reaches the file, and a file truncated or rewritten once the load is done
// can no longer touch the game's bytes.
MapResult MapGameFile(const char* path, bool noLink, uint8_t** image, uint32_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | (noLink ? O_NOFOLLOW : 0));
    if (fd < 0) return MapResult::Unreadable;
    struct stat info;
    uint8_t head[8] = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return MapResult::Unreadable;
    }
    const uint64_t length = uint64_t(info.st_size);
    const size_t headLength = length < sizeof head ? size_t(length) : sizeof head;
    const int64_t headRead = ReadAt(fd, head, headLength, 0);
    if (headRead < 0) {
        close(fd);
        return MapResult::Unreadable;
    }
    if (uint64_t(headRead) < headLength) {
        close(fd);
        return Changed(path);
    }
    if (!GameFile_CheckContainerHead(head, headLength, length)) {
        close(fd);
        return MapResult::Refused;
    }
    if (length > std::numeric_limits<uint32_t>::max()) {
        close(fd);
        MainConsole.Output("The game file is too large: %llu bytes\n",
                           static_cast<unsigned long long>(length));
        return MapResult::Refused;
    }
    // Anonymous pages: taken piece by piece as the pieces are read (ReadIn),
    // given back at release.
    void* owned = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (owned == MAP_FAILED) {
        close(fd);
        return MapResult::Unreadable;
    }
    const MapResult read = ReadIn(fd, path, info, static_cast<uint8_t*>(owned), length);
    close(fd);
    if (read != MapResult::Mapped) {
        munmap(owned, length);
        return read;
    }
    *image = static_cast<uint8_t*>(owned);
    *size = uint32_t(length);
    return MapResult::Mapped;
}

// The file is there to be read as named (beside the game).
bool FileOpens(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The save-area side of a game file: its last name in the save-area
// folder; "" when there is no such folder.
std::string SaveAreaPath(const std::string& name)
{
    const auto folder = GameFile_Settings().saveFolder;
    const std::string base = folder ? folder() : std::string();
    if (base.empty()) return base;
    size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) cut = name.find_last_of('\\');
    const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    return leaf.empty() ? std::string() : base + leaf;
}

}  // namespace

bool RunnerLoadGame(const char* gameFile)
{
    const char* name = gameFile ? gameFile : "";
    QuietConsole.Output("RunnerLoadGame: %s\n", name);
    // A second game in the same process replaces the first.
    GameFile_Free();

    SCodeLink link;
    Code_InitNativeLink(&link);
    Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);

    uint32_t size = 0;
    uint8_t* image = nullptr;
    bool mapped = false;
    std::string path = name;
    if (link.image) {
        // The record's image is the game; the readers' fix-ups write into it
        // in place, as they would into a loaded file.
        QuietConsole.Output("Reading File %s\n", name);
        image = link.image;
        size = link.imageSize;
    } else if (*name) {
        // A game file that is not beside the game is read from the save
        // area, under its own name.
        bool fromSaveArea = false;
        if (!FileOpens(name)) {
            if (std::string saved = SaveAreaPath(path); !saved.empty()) {
                path = std::move(saved);
                fromSaveArea = true;
                QuietConsole.Output("not in bundle\n");
            }
        }
        QuietConsole.Output("RunnerLoadGame() - %s\n", path.c_str());
        QuietConsole.Output("VXG Game launching. Game file: %s\n", path.c_str());
        QuietConsole.Output("Reading File %s\n", path.c_str());
        const MapResult result = MapGameFile(path.c_str(), fromSaveArea, &image, &size);
        if (result == MapResult::Refused) return false;
        mapped = result == MapResult::Mapped;
        if (mapped)
            QuietConsole.Output("Loaded File %s(%d)\n", path.c_str(), int32_t(size));
        else
            MainConsole.Output("FAILED to load File %s\n", path.c_str());
    }
    if (!image) {
        char message[1024];
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", name);
        GameFile_ShowMessage(message);
        return false;
    }

    g_GameFile.path = path;
    WorkingDirectory_Init(name);
    if (*name) DebugCompanion_Load(path.c_str());
    g_GameFile.image = image;
    g_GameFile.size = size;
    g_GameFile.mapped = mapped;
    if (size >= 4 && (Image_U32(image) == GameFile_Tag("FORM") ||
                      Image_U32(image) == GameFile_Tag("MROF")))
        QuietConsole.Output("IFF wad found\n");
    return true;
}
