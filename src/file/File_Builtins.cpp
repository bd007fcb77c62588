// The registrar of the "File.." group and the builtins that work on whole
// files and folders: existence, delete, rename, copy, folders, the file
// search, attributes, file names, parameters and the environment.
#include "file/File_Builtins.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/Csv.h"
#include "file/File_Name.h"
#include "file/Files.h"
#include "file/IniFile.h"
#include "file/Json.h"
#include "file/LoadSave.h"
#include "file/Zip.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "http/Http_Builtins.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

void SetText(RValue& result, const std::string& text)
{
    RValue_SetStringLength(&result, text.data(), uint32_t(text.size()));
}

// File attributes as the builtins see them: read-only 1, hidden 2,
// system 4 (never on this system), folder 16, archive 32 (plain files).
int32_t AttributesOf(const std::string& path, const char* entryName)
{
    struct stat st {};
    // The -1 cannot be mistaken for an attribute set: whatever exists gets either 16 or 32 below,
    // so a real result is at least 16.
    if (path.empty() || stat(path.c_str(), &st) != 0 || LoadSave_LinkedOutOfSaveArea(path)) return -1;
    int32_t a = 0;
    if (access(path.c_str(), W_OK) != 0) a |= 1;
    // A directory entry comes with its bare name; otherwise the name starts after the path's last
    // slash. A writable plain file "saves/.cfg" gives 2 + 32 = 34.
    const char* base = entryName ? entryName : std::strrchr(path.c_str(), '/');
    if (base && *base == '/') ++base;
    if (base && base[0] == '.') a |= 2;
    if (S_ISDIR(st.st_mode)) a |= 16;
    else a |= 32;
    return a;
}

void F_FileExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "file_exists");
    result.InitReal(name && (LoadSave_FileExistsBundle(name) || LoadSave_FileExistsSave(name)) ? 1 : 0);
}

void F_FileDelete(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "file_delete");
    // Only the save area is asked, so a file that exists in the bundle alone gives 0 and stays.
    if (!name || !LoadSave_FileExistsSave(name)) {
        result.InitReal(0);
        return;
    }
    result.InitReal(LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

void F_FileRename(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* fromArg = File_NameArg(args, 0, "file_rename");
    // The second argument is not read when the first gave no name; the single test below then
    // covers both.
    const char* toArg = fromArg ? File_NameArg(args, 1, "file_rename") : nullptr;
    if (!toArg) return result.InitReal(0);
    const std::string from = fromArg;
    const std::string to = toArg;
    if (!LoadSave_FileExistsSave(from.c_str())) return;
    const std::string oldPath = LoadSave_WritePath(from.c_str());
    const std::string newPath = LoadSave_WritePath(to.c_str());
    // File_Rename reports success as 0, which scripts see as 1.
    result.InitReal(File_Rename(oldPath.c_str(), newPath.c_str()) == 0 ? 1 : 0);
}

void F_FileCopy(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Here 0 means copied and -1 means failed, unlike the 1 and 0 of the neighbouring builtins.
    // Every early return below relies on this value.
    result.InitReal(-1);
    const char* sourceArg = File_NameArg(args, 0, "file_copy");
    const char* destinationArg = sourceArg ? File_NameArg(args, 1, "file_copy") : nullptr;
    if (!destinationArg) return;
    const std::string source = sourceArg;
    const std::string destination = destinationArg;
    char from[1024] = {0};
    LoadSave_ResolveExisting(from, sizeof from, source.c_str());
    char to[1024] = {0};
    LoadSave_ResolveWritePath(to, sizeof to, destination.c_str());
    // The destination's folders are made before the source is looked at.
    if (to[0]) LoadSave_CreateParentFolders(to);
    FILE* in = LoadSave_OpenFile(from, "rb");
    uint8_t* whole = nullptr;
    int32_t size = 0;
    if (!in) {
        // When the source cannot be opened as a file, the bundle is tried under the name the
        // script gave, not the resolved path. From here on exactly one of in and whole is set, and
        // each way out has to release it.
        whole = LoadSave_ReadBundleFile(source.c_str(), &size);
        if (!whole) {
            DebugConsole.Output("Unable to open source file %s\n", source.c_str());
            return;
        }
    }
    // The copy replaces the destination only once it is whole.
    LoadSaveAtomicFile out;
    if (!to[0] || !out.Begin(to)) {
        DebugConsole.Output("Unable to open destination file %s\n", destination.c_str());
        if (in) std::fclose(in);
        if (whole) MemoryManager::Free(whole);
        return;
    }
    bool ok = true;
    // A bundle file is already complete in memory and goes out in one write; an opened file is
    // copied in pieces of 64 KiB.
    if (whole) {
        ok = out.Write(whole, size);
        MemoryManager::Free(whole);
    } else {
        char chunk[65536];
        size_t n;
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = out.Write(chunk, int64_t(n));
        // fread returns 0 at the end of the file and on a read error alike. Without this test a
        // source that failed halfway would be committed as a complete copy.
        ok = ok && !std::ferror(in);
        std::fclose(in);
    }
    // Without the commit the result stays -1, whichever step failed.
    if (ok && out.Commit()) result.InitReal(0);
}

void F_DirectoryExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "directory_exists");
    if (!name) return result.InitReal(0);
    // A folder counts when either the write path or the read path leads to one.
    const bool found = Directory_Exists(LoadSave_WritePath(name).c_str()) ||
                       Directory_Exists(LoadSave_ReadPath(name).c_str());
    result.InitReal(found ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "directory_create");
    const std::string path = name ? LoadSave_WritePath(name) : std::string();
    // The length limit matches the 1024 byte path buffers used elsewhere in these builtins. A
    // missing name ends as an empty path and gives 0.
    result.InitReal(!path.empty() && path.size() < 1024 && Directory_Create(path.c_str()) ? 1 : 0);
}

void F_DirectoryDestroy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "directory_destroy");
    // "", "." and the save area itself name the whole save area: never
    // removed, whatever the spelling.
    if (!name || !*name) return;
    const std::string path = LoadSave_WritePath(name);
    // These tests look at the resolved path, not at the script's spelling, and have to come before
    // the call below, which removes the folder with all it holds.
    if (path.empty() || LoadSave_IsSaveAreaRoot(path) || LoadSave_PathLeavesSaveArea(path, true)) return;
    Directory_DeleteTree(path.c_str());
}

// The state of the one file search. The first call collects all matching names at once and the
// later calls only step through them, so files made or deleted in between do not change the list.
struct FileSearch {
    std::vector<std::string> names;
    // Position of the name handed out last.
    size_t index = 0;
    // Set only when the search found at least one name.
    bool active = false;
};
// Shared by the three file_find builtins: a new file_find_first discards the search before it, so
// two searches cannot be nested.
FileSearch g_search;

// A path that ends in a slash stands for the folder behind a link, not for the link itself, so the
// slashes go before the link test. A lone "/" is kept, as it would otherwise become empty.
std::string WithoutSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Adds the matches of one folder to g_search. It does not clear the list, so the caller can run it
// over several folders and get one joined result.
void SearchFolder(const std::string& mask, int32_t wanted)
{
    if (mask.empty()) return;
    const size_t cut = mask.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : mask.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    // A folder reached through a link out of the save area is not listed.
    if (LoadSave_LinkedOutOfSaveArea(WithoutSlashes(folder))) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        // Case is ignored, so "*.TXT" finds "a.txt". A leading dot gets no special treatment, so
        // "*" also matches hidden names.
        if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) != 0) continue;
        const int32_t a = AttributesOf(folder + name, name);
        if (a < 0) continue;
        // Folders are listed only when 16 is asked for. Plain files all pass when nothing besides
        // 16 is asked for; otherwise they must share a bit with the request. With wanted 0 or 16
        // every plain file passes; with wanted 2 a hidden file (34) passes and an ordinary one
        // (32) does not. The mask 0x37 is the sum of the known attributes, 1 + 2 + 4 + 16 + 32.
        if (a & 16) {
            if (!(wanted & 16)) continue;
        } else if ((wanted & ~16) != 0 && (a & 0x37 & wanted) == 0) {
            continue;
        }
        // The same name can turn up in both searched folders and must be handed out once. The
        // comparison is exact, so names that differ in case both stay.
        bool known = false;
        for (const std::string& n : g_search.names)
            if (n == name) known = true;
        if (!known) g_search.names.push_back(name);
    }
    closedir(dir);
}

void F_FileFindFirst(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The old search ends before the arguments are looked at, so it is gone even when this call
    // finds nothing or gets no mask.
    g_search = FileSearch{};
    const char* maskArg = File_NameArg(args, 0, "file_find_first");
    if (!maskArg) return SetText(result, "");
    const std::string mask = maskArg;
    // Truncated; a value no int32 holds (NaN, huge) asks for nothing.
    const int32_t wanted = Real_ToInt32(VXGR(args, 1), 0);
    // Both folders feed the same list: names under the write path come first, then those found
    // only under the read path. Within a folder they keep the order in which the system lists
    // them, which is not sorted.
    SearchFolder(LoadSave_WritePath(mask.c_str()), wanted);
    SearchFolder(LoadSave_ReadPath(mask.c_str()), wanted);
    // The search stays inactive here, so a following file_find_next also gives "".
    if (g_search.names.empty()) {
        SetText(result, "");
        return;
    }
    g_search.active = true;
    SetText(result, g_search.names[0]);
}

void F_FileFindNext(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    if (!g_search.active) {
        SetText(result, "");
        return;
    }
    // file_find_first has already given out entry 0, so the step comes before the read. With two
    // names, the first call here returns the second name, and further calls return "".
    ++g_search.index;
    SetText(result, g_search.index < g_search.names.size() ? g_search.names[g_search.index] : std::string());
}

void F_FileFindClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { g_search = FileSearch{}; }

void F_FileAttributes(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* nameArg = File_NameArg(args, 0, "file_attributes");
    if (!nameArg) return result.InitReal(0);
    const std::string name = nameArg;
    const int32_t wanted = VXGI32(args, 1);
    int32_t a = AttributesOf(LoadSave_WritePath(name.c_str()), nullptr);
    // The bundle is asked only when the write path gave nothing, so a saved file hides the
    // attributes of a bundle file with the same name.
    if (a < 0) a = AttributesOf(LoadSave_FindBundleFile(LoadSave_ReadPath(name.c_str())), nullptr);
    // Returns the bits both sides share: a read-only plain file (33) asked for 1 gives 1, and
    // asked for 16 gives 0. A missing file gives 0 as well, so 0 alone does not tell the two
    // apart.
    result.InitReal(a < 0 ? 0 : double(a & 0x37 & wanted));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& name) { return name.find_last_of("/\\"); }

// A string value without text reads as missing.
bool MissingText(const RValue* v) { return v->Kind() == VALUE_STRING && !RValue_StringText(v); }

void F_FilenameName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (MissingText(&args[0])) return SetText(result, "");
    const std::string name = VXGS(args, 0);
    const size_t cut = LastSeparator(name);
    // "a/b.txt" gives "b.txt"; a name that ends in a separator gives "".
    SetText(result, cut == std::string::npos ? name : name.substr(cut + 1));
}

void F_FilenamePath(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (MissingText(&args[0])) {
        Error_Raise("null string passed to filename_path");
        return SetText(result, "");
    }
    const std::string name = VXGS(args, 0);
    if (name.empty()) return SetText(result, "");
    size_t cut = LastSeparator(name);
    std::string p = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    // A bare file name has no folder part, so the folder is taken from where the file resolves to.
    // This branch cuts the separator off, and the step after it puts one back.
    if (p.empty()) {
        char path[1024] = {0};
        if (!LoadSave_ResolveExisting(path, sizeof path, name.c_str())) return SetText(result, "");
        const std::string resolved = path;
        cut = LastSeparator(resolved);
        p = cut == std::string::npos ? std::string() : resolved.substr(0, cut);
    }
    // A folder taken from the name itself still ends in its own separator, '/' or '\', and is left
    // as written.
    if (!p.empty() && !IsSeparator(p.back())) p += '/';
    SetText(result, p);
}

void F_FilenameDir(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (MissingText(&args[0])) {
        Error_Raise("null string passed to filename_dir");
        return SetText(result, "");
    }
    const std::string name = VXGS(args, 0);
    size_t cut = LastSeparator(name);
    std::string d = cut == std::string::npos ? std::string() : name.substr(0, cut);
    // This is also reached when the only separator is the first character: "/x" leaves nothing
    // before the cut and is resolved, while filename_path answers "/" for it.
    if (d.empty()) {
        char path[1024] = {0};
        if (LoadSave_ResolveExisting(path, sizeof path, name.c_str())) {
            const std::string resolved = path;
            cut = LastSeparator(resolved);
            d = cut == std::string::npos ? std::string() : resolved.substr(0, cut);
        }
    }
    // A doubled separator leaves one behind: "a//b" is cut to "a/" and ends as "a". The length
    // test keeps a lone "/".
    if (d.size() >= 2 && IsSeparator(d.back())) d.pop_back();
    SetText(result, d);
}

// No drive letters on this system.
void F_FilenameDrive(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { SetText(result, ""); }

void F_FilenameExt(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (MissingText(&args[0])) return SetText(result, "");
    const std::string name = VXGS(args, 0);
    // Only the last dot counts, and it belongs to the result: "a.tar.gz" gives ".gz".
    const size_t dot = name.find_last_of('.');
    SetText(result, dot == std::string::npos ? std::string() : name.substr(dot));
}

void F_FilenameChangeExt(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (MissingText(&args[0])) return SetText(result, "");
    const std::string name = VXGS(args, 0);
    const std::string ext = VXGS(args, 1);
    const size_t dot = name.find_last_of('.');
    // Everything from the last dot on is replaced: "a.txt" with ".png" gives "a.png", and with an
    // empty extension "a".
    if (dot != std::string::npos) return SetText(result, name.substr(0, dot) + ext);
    // A name without a dot gets one when the extension brings none: "a" with "png" gives "a.png".
    // An empty extension leaves the name as it is.
    if (!ext.empty() && ext[0] != '.') return SetText(result, name + "." + ext);
    SetText(result, name + ext);
}

const std::vector<std::string>* Parameters()
{
    // The settings hold a function, which may not be installed; null then makes the callers act as
    // if there were no parameters.
    const auto source = LoadSave_Settings().parameters;
    return source ? &source() : nullptr;
}

void F_ParameterCount(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.InitReal(double(Parameters_Count()));
}

void F_ParameterString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    std::string text;
    // The return value is not needed: an index out of range leaves text untouched, so the script
    // gets "".
    Parameters_Get(VXGI32(args, 0), &text);
    SetText(result, text);
}

void F_EnvironmentGetVariable(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const char* name = argc > 0 ? VXGS(args, 0) : "";
    // An empty name is not looked up. A variable that is not set gives "", the same as one that is
    // set but empty.
    const char* value = *name ? std::getenv(name) : nullptr;
    SetText(result, value ? value : "");
}

}  // namespace

int Parameters_Count()
{
    const std::vector<std::string>* list = Parameters();
    return list ? int(list->size()) : 0;
}

bool Parameters_Get(int n, std::string* out)
{
    const std::vector<std::string>* list = Parameters();
    // The index starts at 0. On failure *out keeps what it held, which parameter_string relies on.
    if (!list || n < 0 || size_t(n) >= list->size()) return false;
    *out = (*list)[size_t(n)];
    return true;
}

void Function_File_Init()
{
    // The number after each handler is its argument count. Most handlers index args without
    // looking at argc, so the count has to cover the highest index its handler reads; raise it
    // together with any new argument.
    Files_RegisterBuiltins();
    Function_Add("file_exists", F_FileExists, 1, 0);
    Function_Add("file_delete", F_FileDelete, 1, 0);
    Function_Add("file_rename", F_FileRename, 2, 0);
    Function_Add("file_copy", F_FileCopy, 2, 0);
    Function_Add("directory_exists", F_DirectoryExists, 1, 0);
    Function_Add("directory_create", F_DirectoryCreate, 1, 0);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1, 0);
    Function_Add("file_find_first", F_FileFindFirst, 2, 0);
    Function_Add("file_find_next", F_FileFindNext, 0, 0);
    Function_Add("file_find_close", F_FileFindClose, 0, 0);
    Function_Add("file_attributes", F_FileAttributes, 2, 0);
    Function_Add("filename_name", F_FilenameName, 1, 0);
    Function_Add("filename_path", F_FilenamePath, 1, 0);
    Function_Add("filename_dir", F_FilenameDir, 1, 0);
    Function_Add("filename_drive", F_FilenameDrive, 1, 0);
    Function_Add("filename_ext", F_FilenameExt, 1, 0);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2, 0);
    Function_Add("parameter_count", F_ParameterCount, 0, 0);
    Function_Add("parameter_string", F_ParameterString, 1, 0);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1, 0);
    // The remaining modules of the group add their own builtins, so this one call registers them
    // all.
    Ini_RegisterBuiltins();
    Json_RegisterBuiltins();
    Csv_RegisterBuiltins();
    Zip_RegisterBuiltins();
    Http_RegisterBuiltins();
}
