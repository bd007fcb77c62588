// Finding the game file, checking its container head and mapping it into
// memory (RunnerLoadGame).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "data/Code_Binding.h"
#include "data/Debug_Companion.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "script/Working_Directory.h"

namespace {

// Pages are brought in this many bytes at a time, with a look at the close
// request between pieces: a huge file on a slow disk must not hold the
// runner for longer than one piece takes.
constexpr uint64_t kMapPiece = uint64_t(32) << 20;

enum class MapResult { Mapped, Unreadable, Refused };

// Reads exactly `length` bytes at `offset`; false on a short file or error.
bool ReadAt(int fd, uint8_t* into, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t n = pread(fd, into, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

// Brings the mapped pages in, piece by piece, with a look at the close
// request before each.
MapResult BringIn(uint8_t* image, uint32_t size)
{
    uint64_t at = 0;
    while (at < size) {
        if (GameFile_CloseRequested()) {
            MainConsole.Output("Loading the game file was stopped by a close request\n");
            return MapResult::Refused;
        }
        const uint64_t length = size - at < kMapPiece ? size - at : kMapPiece;
        if (madvise(image + at, length, MADV_POPULATE_READ) == 0) {
            at += length;
        } else if (errno == EINVAL) {
            // A kernel without the call: the pages come in as the passes
            // touch them.
            madvise(image + at, size - at, MADV_WILLNEED);
            return MapResult::Mapped;
        } else if (errno != EINTR) {
            return MapResult::Unreadable;
        }
    }
    return MapResult::Mapped;
}

// The container head is checked against the file's size before anything
// else is read, so a file that is not a game (or whose container lies about
// its size) costs one small read however large it is. The rest is mapped
// privately: the readers' in-place fix-ups copy the pages they change, and
// nothing reaches the file.
MapResult MapGameFile(const char* path, uint8_t** image, uint32_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return MapResult::Unreadable;
    struct stat info;
    uint8_t head[8] = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return MapResult::Unreadable;
    }
    const uint64_t length = uint64_t(info.st_size);
    const size_t headLength = length < sizeof head ? size_t(length) : sizeof head;
    if (!ReadAt(fd, head, headLength, 0)) {
        close(fd);
        return MapResult::Unreadable;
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
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return MapResult::Unreadable;
    const MapResult brought = BringIn(static_cast<uint8_t*>(mapped), uint32_t(length));
    if (brought != MapResult::Mapped) {
        munmap(mapped, length);
        return brought;
    }
    *image = static_cast<uint8_t*>(mapped);
    *size = uint32_t(length);
    return MapResult::Mapped;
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
    if (link.image) {
        // The record's image is the game; the readers' fix-ups write into it
        // in place, as they would into a loaded file.
        QuietConsole.Output("Reading File %s\n", name);
        image = link.image;
        size = link.imageSize;
    } else if (*name) {
        QuietConsole.Output("RunnerLoadGame() - %s\n", name);
        QuietConsole.Output("VXG Game launching. Game file: %s\n", name);
        QuietConsole.Output("Reading File %s\n", name);
        const MapResult result = MapGameFile(name, &image, &size);
        if (result == MapResult::Refused) return false;
        mapped = result == MapResult::Mapped;
        if (mapped)
            QuietConsole.Output("Loaded File %s(%d)\n", name, int32_t(size));
        else
            MainConsole.Output("FAILED to load File %s\n", name);
    }
    if (!image) {
        MainConsole.Output("Unable to find game!!: %s\n", name);
        return false;
    }

    g_GameFile.path = name;
    WorkingDirectory_Init(name);
    if (*name) DebugCompanion_Load(name);
    g_GameFile.image = image;
    g_GameFile.size = size;
    g_GameFile.mapped = mapped;
    if (size >= 4 && (Image_U32(image) == GameFile_Tag("FORM") ||
                      Image_U32(image) == GameFile_Tag("MROF")))
        QuietConsole.Output("IFF wad found\n");
    return true;
}
