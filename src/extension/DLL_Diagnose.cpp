// Why a file could not be loaded as a native library: the checks of
// DLL_DiagnoseFile, first matching case wins.
//
//   "File doesn't exist."
//   "Path points to a directory, not a file."
//   "Couldn't open the file for inspection."
//   "The file is empty."  /  "The file is too small to be a valid shared object." (64 bytes or less)
//   "Couldn't check the ELF signature for the file."
//   "The file is not a valid shared object (expected a 0x7f454c46 signature, got 0x%08x)."
//       + " Looks like a Windows binary (DLL)." or " Looks like a Mac binary (DyLib)."
//   "The file is not a valid shared object (unknown ELF class %d or byte order %d)."
//   "The file is not a shared object (ELF file type %u, expected 3)."
//   "[Possible ]Machine type mismatch - shared object is type %u (%s), game is type %u (%s)."
//
// A file for this runner's machine gives "". Machine codes are those of
// the ELF header; "Machine type" is certain for the four common 64- and
// 32-bit desktop machines, "Possible machine type" for a code that could as
// well be a damaged header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "extension/DLL_Library.h"

namespace {

constexpr uint16_t kMachineI386 = 3;
constexpr uint16_t kMachineIA64 = 50;
constexpr uint16_t kMachineX86_64 = 62;
constexpr uint16_t kMachineAArch64 = 183;

#if defined(__x86_64__)
constexpr uint16_t kRunnerMachine = kMachineX86_64;
#elif defined(__aarch64__)
constexpr uint16_t kRunnerMachine = kMachineAArch64;
#elif defined(__i386__)
constexpr uint16_t kRunnerMachine = kMachineI386;
#else
#error "the runner's ELF machine code is not known for this target"
#endif

struct MachineName {
    uint16_t code;
    const char* name;
};

constexpr MachineName kMachineNames[] = {
    {0, "NONE"},        {2, "SPARC"},       {3, "x86/I386"},    {8, "MIPS"},
    {20, "POWERPC"},    {21, "POWERPC64"},  {22, "S390"},       {40, "ARM"},
    {42, "SH"},         {43, "SPARCV9"},    {50, "IA64"},       {62, "x64/AMD64"},
    {183, "ARM64"},     {243, "RISCV"},     {258, "LOONGARCH"},
};

const char* MachineNameOf(uint16_t code)
{
    for (const MachineName& entry : kMachineNames)
        if (entry.code == code) return entry.name;
    return "Unknown";
}

bool WellKnownMachine(uint16_t code)
{
    return code == kMachineI386 || code == kMachineIA64 || code == kMachineX86_64 ||
           code == kMachineAArch64;
}

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0) close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool ReadAt(int fd, off_t at, void* out, size_t length)
{
    return pread(fd, out, length, at) == ssize_t(length);
}

uint16_t Half(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

std::string Format(const char* fmt, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, values...);
    return text;
}

}  // namespace

std::string DLL_DiagnoseFile(const char* path)
{
    struct stat st {};
    if (stat(path, &st) != 0) return "File doesn't exist.";
    if (S_ISDIR(st.st_mode)) return "Path points to a directory, not a file.";
    FileHandle file(open(path, O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0) return "Couldn't open the file for inspection.";
    if (st.st_size == 0) return "The file is empty.";
    if (st.st_size <= 64) return "The file is too small to be a valid shared object.";

    uint8_t ident[6];
    if (!ReadAt(file.Get(), 0, ident, 4)) return "Couldn't check the ELF signature for the file.";
    const uint32_t signature = uint32_t(ident[0]) << 24 | uint32_t(ident[1]) << 16 |
                               uint32_t(ident[2]) << 8 | ident[3];
    if (signature != 0x7F454C46u) {
        std::string text = Format(
            "The file is not a valid shared object (expected a 0x7f454c46 signature, got 0x%08x).",
            signature);
        if (ident[0] == 'M' && ident[1] == 'Z') {
            text += " Looks like a Windows binary (DLL).";
        } else if (signature == 0xCEFAEDFEu || signature == 0xCFFAEDFEu ||
                   signature == 0xCAFEBABEu) {
            text += " Looks like a Mac binary (DyLib).";
        }
        return text;
    }
    uint8_t header[20];
    if (!ReadAt(file.Get(), 0, header, sizeof header))
        return "Couldn't check the ELF signature for the file.";
    const int elfClass = header[4], byteOrder = header[5];
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        return Format("The file is not a valid shared object (unknown ELF class %d or byte order %d).",
                      elfClass, byteOrder);
    const bool bigEndian = byteOrder == 2;
    const uint16_t type = Half(header + 16, bigEndian);
    if (type != 3)
        return Format("The file is not a shared object (ELF file type %u, expected 3).", unsigned(type));
    const uint16_t machine = Half(header + 18, bigEndian);
    if (machine == kRunnerMachine) return "";
    return Format("%s mismatch - shared object is type %u (%s), game is type %u (%s).",
                  WellKnownMachine(machine) ? "Machine type" : "Possible machine type",
                  unsigned(machine), MachineNameOf(machine), unsigned(kRunnerMachine),
                  MachineNameOf(kRunnerMachine));
}
