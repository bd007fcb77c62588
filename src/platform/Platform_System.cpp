// Operating-system queries over POSIX.
#include "platform/Platform_System.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

// The leak checker's interface, when the build has one (address space
// reserved here is a root region for it).
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define RUNNER_LEAK_CHECKER 1
#endif
#endif
#ifdef RUNNER_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace {

// The locale name that decides the user's language: "en_GB.UTF-8@euro" and
// the like.
std::string LocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

bool IsPlainLocale(const std::string& name)
{
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

std::string Platform_OSName()
{
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return u.sysname;
}

bool Platform_OSVersion(int* major, int* minor)
{
    utsname u{};
    if (uname(&u) != 0) return false;
    return std::sscanf(u.release, "%d.%d", major, minor) == 2;
}

std::string Platform_LocaleLanguage()
{
    const std::string name = LocaleName();
    if (IsPlainLocale(name)) return "en";
    return name.substr(0, name.find_first_of("_.@"));
}

std::string Platform_LocaleRegion()
{
    const std::string name = LocaleName();
    if (IsPlainLocale(name)) return "US";
    const size_t start = name.find('_');
    if (start == std::string::npos) return "";
    return name.substr(start + 1, name.find_first_of(".@", start + 1) - (start + 1));
}

bool Platform_MachineId(std::string* id)
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string line;
        if (file && std::getline(file, line) && !line.empty()) {
            *id = line;
            return true;
        }
    }
    return false;
}

bool Platform_NetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
        const int family = a->ifa_addr->sa_family;
        connected = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

bool Platform_DebugBreak()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    std::fclose(status);
    if (tracer == 0) return false;
    std::raise(SIGTRAP);
    return true;
}

bool Platform_SpawnDetached(const char* const* argv)
{
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    // The browser launcher exits soon; waiting for it off the main thread
    // keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

const char* Program_GetExePath()
{
    static std::string path;
    if (path.empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) path.assign(buf, size_t(n));
    }
    return path.c_str();
}

// Under the leak checker the reservation is a root region: what it holds
// (pointers to heap blocks) counts as reachable, as in a heap block, and
// only its usable pages are read.
void* Platform_ReserveAddress(size_t bytes)
{
    void* base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
#ifdef RUNNER_LEAK_CHECKER
    __lsan_register_root_region(base, bytes);
#endif
    return base;
}

namespace {

size_t PageSize()
{
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? size_t(size) : size_t(4096);
    }();
    return page;
}

}  // namespace

bool Platform_CommitAddress(void* base, size_t offset, size_t bytes)
{
    const size_t start = offset / PageSize() * PageSize();
    return mprotect(static_cast<char*>(base) + start, offset + bytes - start, PROT_READ | PROT_WRITE) == 0;
}

void Platform_DecommitAddress(void* base, size_t offset, size_t bytes)
{
    const size_t page = PageSize();
    const size_t start = (offset + page - 1) / page * page;
    const size_t end = (offset + bytes) / page * page;
    if (!base || end <= start) return;
    // Mapped afresh over the same addresses: the old pages' memory goes and
    // the range stays reserved, as it was before it was committed.
    mmap(static_cast<char*>(base) + start, end - start, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
         -1, 0);
}

void Platform_ReleaseAddress(void* base, size_t bytes)
{
    if (!base) return;
#ifdef RUNNER_LEAK_CHECKER
    __lsan_unregister_root_region(base, bytes);
#endif
    munmap(base, bytes);
}
