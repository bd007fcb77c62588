// Library path resolution (DLL_Paths.h).
#include "extension/DLL_Paths.h"

#include <sys/stat.h>

#include "run/Run_Main.h"

namespace {

std::string Beside(const char* prefix, const char* name)
{
    if (name[0] == '/') return name;
    return std::string(prefix ? prefix : "") + name;
}

}  // namespace

std::string DLLPath_WriteSide(const char* name) { return Beside(GetSavePrePend(), name); }
std::string DLLPath_ReadSide(const char* name) { return Beside(GetBundlePrePend(), name); }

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

std::string DLLPath_Resolve(const char* name)
{
    if (!name) return std::string();
    std::string save = DLLPath_WriteSide(name);
    if (DLLPath_IsFile(save)) return save;
    std::string read = DLLPath_ReadSide(name);
    if (DLLPath_IsFile(read)) return read;
    return name;
}

bool DLLPath_Exists(const char* name)
{
    return name && (DLLPath_IsFile(DLLPath_WriteSide(name)) || DLLPath_IsFile(DLLPath_ReadSide(name)));
}
