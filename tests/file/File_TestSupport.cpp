// Test support for the file layer (File_TestSupport.h).
#include "File_TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "file/File_Builtins.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Object_Table.h"
#include "script/RefString.h"

namespace {

// Gives each test a scratch tree under /tmp and points the load/save settings at its save and
// bundle folders. The settings lambdas capture nothing, so they read the two strings here, and
// console text and script errors likewise land in function-level statics. SetUp installs the hooks
// and registers the file builtins; TearDown undoes both and deletes the tree. Tests reach the
// builtins by name through Call, which looks up the index and releases the arguments afterwards.
std::string g_saveFolder;
std::string g_bundleFolder;

void RemoveTree(const std::string& path)
{
    struct stat st {};
    // lstat reports on a link itself, so a link to a folder is unlinked below and its target keeps
    // its contents. Tests plant such links.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            closedir(dir);
        }
        chmod(path.c_str(), 0755);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

std::string& FileFixture::Log()
{
    static std::string log;
    return log;
}

std::vector<std::string>& FileFixture::Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

void FileFixture::ClearLog()
{
    Log().clear();
    Errors().clear();
}

void FileFixture::SetUp()
{
    char cwd[PATH_MAX];
    m_oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    char pattern[] = "/tmp/runner_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = std::string(pattern) + "/";
    m_save = m_root + "save/";
    m_bundle = m_root + "bundle/";
    m_outside = m_root + "outside/";
    mkdir(m_save.c_str(), 0755);
    mkdir(m_bundle.c_str(), 0755);
    mkdir(m_outside.c_str(), 0755);
    WriteFile(m_outside + "sentinel.txt", "keep");
    // Relative names now start in the bundle, as the settings below expect.
    ASSERT_EQ(chdir(m_bundle.c_str()), 0);

    g_saveFolder = m_save;
    g_bundleFolder = m_bundle;
    LoadSaveSettings& settings = LoadSave_Settings();
    // The string is read at each call, so UseSaveFolder takes effect without installing the hook
    // again.
    settings.saveFolder = [] { return g_saveFolder.c_str(); };
    settings.bundleFolder = [] { return g_bundleFolder.c_str(); };
    settings.sandboxOff = false;
    LoadSave_ResetGameFileFolder();
    AllowList_Clear();

    ClearLog();
    Console_Settings().overlayLogHook = [](const char* text) { Log() += text; };
    Error_State() = ErrorState{};
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { Errors().emplace_back(message); });
    // The table is emptied first; a derived fixture must add its own builtins after this SetUp has
    // run.
    Function_Clear();
    Function_File_Init();
}

void FileFixture::TearDown()
{
    Function_Clear();
    Code_ScratchReset();
    GCObjectTable_FreeAll();
    Error_SetScriptHooks(nullptr, nullptr);
    Console_Settings().overlayLogHook = nullptr;
    LoadSave_Settings() = LoadSaveSettings{};
    LoadSave_ResetGameFileFolder();
    AllowList_Clear();
    // Leaves the tree before deleting it. ADD_FAILURE does not return, so the removal still runs.
    if (chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_oldCwd;
    // Cuts the closing '/'. If SetUp stopped before m_root was set, size() - 1 wraps round, substr
    // gives an empty path and RemoveTree returns at its lstat.
    RemoveTree(m_root.substr(0, m_root.size() - 1));
}

void FileFixture::UseSaveFolder(const std::string& folder) { g_saveFolder = folder; }

void FileFixture::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so use Exists to tell missing from empty.
std::string FileFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileFixture::Exists(const std::string& path)
{
    struct stat st {};
    // A link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

void FileFixture::ExpectOutsideUntouched()
{
    EXPECT_EQ(ReadFile(m_outside + "sentinel.txt"), "keep");
    int entries = 0;
    if (DIR* dir = opendir(m_outside.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
        closedir(dir);
    }
    EXPECT_EQ(entries, 1) << "something landed in the outside folder";
}

RValue FileFixture::Call(const char* name, std::vector<RValue> args)
{
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    // The pointers refer into args, which must not grow from here on.
    for (RValue& a : args) pointers.push_back(&a);
    RValue result = RValue_Undefined();
    if (index >= 0) Builtin_Call(nullptr, nullptr, result, int(args.size()), index, pointers.data());
    // The arguments' references end here, so callers pass values in and do not drop them again.
    for (RValue& a : args) RValue_ReleaseRefs(&a);
    return result;
}

RValue FileFixture::Str(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

RValue FileFixture::Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

std::string FileFixture::TextOf(const RValue& v)
{
    const char* text = RValue_StringText(&v);
    // Built from the stored length, so text holding a NUL byte is copied whole.
    return text ? std::string(text, RValue_StringLength(&v)) : std::string();
}
