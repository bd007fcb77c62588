// Library path resolution (DLL_Paths.h).
#include "extension/DLL_Paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/Game_File.h"
#include "extension/Extension_Settings.h"

namespace {

// Joins by plain concatenation: no '/' is inserted, so the prefix must bring its own. name must
// not be null.
std::string Beside(const char* prefix, const char* name)
{
    if (name[0] == '/') return name;
    return std::string(prefix ? prefix : "") + name;
}

// The canonical form of an existing folder, with a trailing '/'; "" when it
// does not exist.
std::string RealFolder(const std::string& folder)
{
    char buffer[PATH_MAX];
    // realpath resolves links and ".." parts, so two spellings of one folder compare equal
    // afterwards.
    if (folder.empty() || !realpath(folder.c_str(), buffer)) return std::string();
    std::string real = buffer;
    if (real.back() != '/') real += '/';
    return real;
}

}  // namespace

std::string DLLPath_WriteSide(const char* name) { return Beside(Extension_SaveFolder(), name); }
std::string DLLPath_ReadSide(const char* name) { return Beside(Extension_BundleFolder(), name); }

// Anything that exists and is not a directory counts, with links followed; "" is never a file.
bool DLLPath_IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DLLPath_IsDirectory(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool DLLPath_IsPlainName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

std::string DLLPath_Library(const char* name, std::string* reason)
{
    // Each refusal goes through here, so an empty result always comes with its reason when one was
    // asked for.
    auto refuse = [reason](const char* why) {
        if (reason) *reason = why;
        return std::string();
    };
    if (!DLLPath_IsPlainName(name)) return refuse("not a plain file name");
    // Only an absolute game path names a folder; without one the lookup
    // would fall back on the working folder.
    const std::string& game = g_GameFile.path;
    if (game.empty() || game[0] != '/') return refuse("no game folder to look in");
    // "/games/a/b.dat" gives "/games/a/".
    const std::string folder = game.substr(0, game.find_last_of('/') + 1);
    const std::string realGame = RealFolder(folder);
    if (realGame.empty()) return refuse("no game folder to look in");
    const char* save = Extension_SaveFolder();
    const std::string realSave = save && *save == '/' ? RealFolder(save) : std::string();
    // A prefix test on canonical paths. The trailing '/' on both makes "/data/save/" cover
    // "/data/save/x/" but not "/data/saved/".
    if (!realSave.empty() && realGame.compare(0, realSave.size(), realSave) == 0)
        return refuse("the game's folder is in its save area");
    // Uses the folder as the game path spells it, not the canonical form. Whether the file exists
    // is not checked here.
    return folder + name;
}
