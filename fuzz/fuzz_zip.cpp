// libFuzzer target: any bytes as a zip archive, extracted into a scratch
// save area. Whatever the entry names and sizes, nothing may appear outside
// the save area: the scratch tree beside it (a folder holding one sentinel
// file) is checked after every input.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "file/LoadSave.h"
#include "file/Zip.h"

namespace {

std::string g_root;
std::string g_save;

void RemoveTree(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

int CountEntries(const std::string& folder)
{
    int n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(dir);
    }
    return n;
}

void Setup()
{
    char pattern[] = "/tmp/runner_fuzz_zip_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_root = pattern;
    g_save = g_root + "/save/";
    mkdir(g_save.c_str(), 0755);
    mkdir((g_root + "/outside").c_str(), 0755);
    std::ofstream(g_root + "/outside/sentinel") << "keep";
    // The working folder stays where libFuzzer started: its corpus paths
    // are relative to it.
    LoadSave_Settings().saveFolder = [] { return g_save.c_str(); };
    LoadSave_Settings().bundleFolder = [] { return g_save.c_str(); };
    Zip_Settings().maxTotalSize = 1 << 20;
    std::atexit([] { RemoveTree(g_root); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_root.empty()) Setup();
    std::vector<ZipEntry> entries;
    int64_t count = 0;
    if (Zip_ReadEntries(data, size, &entries, &count)) Zip_WriteEntries(g_save + "x", entries, data, size);
    if (CountEntries(g_root) != 2 || CountEntries(g_root + "/outside") != 1) __builtin_trap();
    std::ifstream sentinel(g_root + "/outside/sentinel");
    std::string text;
    sentinel >> text;
    if (text != "keep") __builtin_trap();
    RemoveTree(g_save + "x");
    return 0;
}
