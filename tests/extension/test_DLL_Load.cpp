// Loading native libraries: name variants, libraries that are not there or
// not for this machine, the diagnosis of files that cannot be loaded, and
// the places a library may never come from (and -ext, which stops only the
// plain and decorated calls).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Extension_TestSupport.h"

namespace {

#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = 62;
constexpr uint16_t kOtherMachine = 183;
const std::string kOwnName = "62 (x64/AMD64)";
const std::string kOtherName = "183 (ARM64)";
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = 183;
constexpr uint16_t kOtherMachine = 62;
const std::string kOwnName = "183 (ARM64)";
const std::string kOtherName = "62 (x64/AMD64)";
#endif

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An ELF header of 128 bytes: class, byte order, file type and machine.
std::vector<uint8_t> Elf(uint16_t type, uint16_t machine, uint8_t elfClass = 2, uint8_t order = 1)
{
    std::vector<uint8_t> bytes(128, 0);
    bytes[0] = 0x7F;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = elfClass;
    bytes[5] = order;
    bytes[6] = 1;
    auto half = [&](size_t at, uint16_t v) {
        bytes[at + (order == 2 ? 1 : 0)] = uint8_t(v);
        bytes[at + (order == 2 ? 0 : 1)] = uint8_t(v >> 8);
    };
    half(16, type);
    half(18, machine);
    return bytes;
}

std::vector<uint8_t> Starting(std::vector<uint8_t> head, size_t size)
{
    head.resize(size, 0);
    return head;
}

}  // namespace

TEST_F(ExtensionTest, DiagnosisOfFilesThatCannotBeLoaded)
{
    const std::string dir = TempPath("_diag/");
    std::filesystem::create_directories(dir + "folder");
    const std::string mismatch = " mismatch - shared object is type ";
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty.so", {}, "The file is empty."},
        {"small.so", std::vector<uint8_t>(64, 1), "The file is too small to be a valid shared object."},
        {"junk.so", std::vector<uint8_t>(65, 0x41),
         "The file is not a valid shared object (expected a 0x7f454c46 signature, got 0x41414141)."},
        {"win.dll", Starting({'M', 'Z', 0x90, 0}, 200),
         "The file is not a valid shared object (expected a 0x7f454c46 signature, got 0x4d5a9000). Looks like a "
         "Windows binary (DLL)."},
        {"mac.dylib", Starting({0xCF, 0xFA, 0xED, 0xFE}, 200),
         "The file is not a valid shared object (expected a 0x7f454c46 signature, got 0xcffaedfe). Looks like a Mac "
         "binary (DyLib)."},
        {"badclass.so", Elf(3, kOwnMachine, 7), "The file is not a valid shared object (unknown ELF class 7 or byte order 1)."},
        {"program.so", Elf(2, kOwnMachine), "The file is not a shared object (ELF file type 2, expected 3)."},
        {"x86.so", Elf(3, 3, 1), "Machine type" + mismatch + "3 (x86/I386), game is type " + kOwnName + "."},
        {"odd.so", Elf(3, 999), "Possible machine type" + mismatch + "999 (Unknown), game is type " + kOwnName + "."},
        {"bigendian.so", Elf(3, 20, 2, 2), "Possible machine type" + mismatch + "20 (POWERPC), game is type " + kOwnName + "."},
        {"own.so", Elf(3, kOwnMachine), ""},
    };
    for (const Case& c : cases) {
        WriteBytes(dir + c.file, c.bytes);
        EXPECT_EQ(DLL_DiagnoseFile((dir + c.file).c_str()), c.expected) << c.file;
    }
    EXPECT_EQ(DLL_DiagnoseFile((dir + "nothere.so").c_str()), "File doesn't exist.");
    EXPECT_EQ(DLL_DiagnoseFile((dir + "folder").c_str()), "Path points to a directory, not a file.");
    WriteBytes(dir + "locked.so", Elf(3, kOwnMachine));
    chmod((dir + "locked.so").c_str(), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(DLL_DiagnoseFile((dir + "locked.so").c_str()), "Couldn't open the file for inspection.");
    }
}

TEST_F(ExtensionTest, MissingAndWrongMachineLibrariesSayWhy)
{
    WriteBytes(m_gameFolder + "libwrong.so", Elf(3, kOtherMachine));
    GameDataBuilder game = GameWith({NativeFunction("vxt_add", {2, 2})}, "libnothere.so");
    GameDataExtensionFile& other = game.extensions[0].files.emplace_back();
    other.fileName = "libwrong.so";
    other.functions = {NativeFunction("vxt_mixed", {2, 1, 2, 1})};
    ASSERT_TRUE(Load(game)) << Log();

    const std::string missing = m_gameFolder + "libnothere.so";
    const std::string wrong = m_gameFolder + "libwrong.so";
    const std::string head = "dlopen(\"" + missing + "\") for function \"vxt_add\" failed (\"";
    const size_t at = Log().find(head);
    ASSERT_NE(at, std::string::npos) << Log();
    EXPECT_NE(Log().find("\"). File doesn't exist.\n", at), std::string::npos) << Log();
    const std::string why = "\"). Machine type mismatch - shared object is type " + kOtherName + ", game is type " +
                            kOwnName + ".\n";
    EXPECT_NE(Log().find("dlopen(\"" + wrong + "\") for function \"vxt_mixed\" failed (\""), std::string::npos) << Log();
    EXPECT_NE(Log().find(why), std::string::npos) << Log();
    EXPECT_EQ(Extension_NativeIndex(Extension_FindFunction("vxt_add")), -1);
    bool called = false;
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(1.0), ScriptVar(2.0)}, &called)), 0);
    EXPECT_TRUE(called);

    // A library that keeps failing is inspected once: with the file gone,
    // the next failure still gives the first diagnosis.
    std::filesystem::remove(wrong);
    Log().clear();
    char path[512];
    EXPECT_EQ(DLL_Load("libwrong.so", "again", true, path, sizeof path), nullptr);
    EXPECT_NE(Log().find(why), std::string::npos) << Log();
}

TEST_F(ExtensionTest, NameVariantsFindTheSharedObject)
{
    ASSERT_TRUE(Load(GameWith({}))) << Log();
    char path[4096];
    // "vxtestext.dll" fails as given; its stem finds libvxtestext.so.
    void* handle = DLL_Load("vxtestext.dll", "f", false, path, sizeof path);
    EXPECT_NE(handle, nullptr) << Log();
    EXPECT_EQ(std::string(path), m_gameFolder + "vxtestext.dll");
    // A name without a '.' is tried as given only.
    EXPECT_EQ(DLL_Load("vxtestext", "f", false, path, sizeof path), nullptr);
    EXPECT_NE(Log().find("File doesn't exist."), std::string::npos) << Log();

    const int32_t types[2] = {0, 0};
    const int32_t index = DLL_Define("vxtestext.dll", "vxt_add", 1, 1, types, false);
    ASSERT_GE(index, 0) << Log();
    EXPECT_EQ(DLL_Define("vxtestext.dll", "vxt_add", 1, 2, types, false), index);
    EXPECT_EQ(DLL_Definition(index)->argumentCount, 2);
    // A name the library does not export.
    EXPECT_EQ(DLL_Define(kTestLibrary, "vxt_none", 0, 1, types, false), -1);
    EXPECT_NE(Log().find("Could not find function \"vxt_none\" in \"" + m_gameFolder + kTestLibrary +
                         "\" with argument types [0].\n"),
              std::string::npos)
        << Log();
    if (handle) dlclose(handle);
}

namespace {

// Whether the library file at path is loaded in this process (matched by
// file, not by name).
bool Loaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Runs the test's body in another working folder, and comes back.
struct InFolder {
    explicit InFolder(const std::string& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

}  // namespace

// A library named by the game comes only from the game's folder, by a plain
// file name. Each case puts a copy of the test library where the name
// would reach it; none of them may be opened (opening runs its code).
TEST_F(ExtensionTest, LibrariesLoadOnlyByPlainNameFromTheGamesFolder)
{
    namespace fs = std::filesystem;
    const std::string work = TempPath("_work/");
    const std::string outside = TempPath("_outside/");
    const std::string saveArea = std::string(getenv("XDG_DATA_HOME")) + "/Game/";
    const std::string test = fs::path(TempPath("")).filename().string();
    const std::string saved = "lib" + test + "_saved.so";
    for (const std::string& folder : {work, outside, saveArea}) fs::create_directories(folder);
    fs::copy_file(kBuiltTestLibrary, work + "libwork.so", fs::copy_options::overwrite_existing);
    fs::copy_file(kBuiltTestLibrary, outside + "libout.so", fs::copy_options::overwrite_existing);
    fs::copy_file(kBuiltTestLibrary, saveArea + saved, fs::copy_options::overwrite_existing);
    const std::string up = "../" + fs::path(outside).parent_path().filename().string() + "/libout.so";
    InFolder inWork(work);

    struct Case {
        std::string name;      // as the game file gives it
        std::string location;  // where a loadable copy lies
    };
    const std::vector<Case> cases = {
        {outside + "libout.so", outside + "libout.so"},  // absolute
        {up, outside + "libout.so"},                      // out of the game's folder
        {"libwork.so", work + "libwork.so"},              // only in the working folder
        {saved, saveArea + saved},                        // only in the save area
    };
    for (const Case& c : cases) {
        Log().clear();
        ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {2, 2})}, c.name))) << Log();
        EXPECT_EQ(Extension_NativeIndex(Extension_FindFunction("vxt_add")), -1) << c.name;
        EXPECT_FALSE(Loaded(c.location)) << c.name;
        EXPECT_NE(Log().find("for function \"vxt_add\" failed"), std::string::npos) << Log();
        DLL_FreeAll();
    }

    // The same plain name from the game's own folder loads.
    fs::copy_file(kBuiltTestLibrary, m_gameFolder + "libwork.so");
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {2, 2})}, "libwork.so"))) << Log();
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(1.0), ScriptVar(2.0)})), 3);
    EXPECT_TRUE(Loaded(m_gameFolder + "libwork.so"));
    EXPECT_FALSE(Loaded(work + "libwork.so"));
    DLL_FreeAll();

    // A game whose folder is the save area, or inside it, loads nothing:
    // the game could have written the library there itself.
    const std::string inSave = saveArea + test + "/";
    fs::create_directories(inSave);
    fs::copy_file(kBuiltTestLibrary, inSave + kTestLibrary, fs::copy_options::overwrite_existing);
    const std::string games[][2] = {{saveArea + test + ".win", saved}, {inSave + "game.win", kTestLibrary}};
    for (const auto& [game, library] : games) {
        Log().clear();
        m_gamePath = game;
        ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {2, 2})}, library))) << Log();
        EXPECT_EQ(Extension_NativeIndex(Extension_FindFunction("vxt_add")), -1) << game;
        EXPECT_NE(Log().find("failed (\"the game's folder is in its save area\")"), std::string::npos) << Log();
        fs::remove(game);
    }
    EXPECT_FALSE(Loaded(inSave + kTestLibrary));
    EXPECT_FALSE(Loaded(saveArea + saved));
    fs::remove_all(inSave);
    fs::remove(saveArea + saved);
    fs::remove_all(work);
    fs::remove_all(outside);
}

// A game file loaded by a name without a folder (as the loader's fuzz target
// hands over its inputs) has no folder to look in: a library that lies in the
// working folder stays closed.
TEST_F(ExtensionTest, AGameWithoutAFolderLoadsNoLibrary)
{
    InFolder inGame(m_gameFolder);
    m_gamePath = "game.win";
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {2, 2})}))) << Log();
    EXPECT_EQ(Extension_NativeIndex(Extension_FindFunction("vxt_add")), -1);
    EXPECT_FALSE(Loaded(m_gameFolder + kTestLibrary));
    EXPECT_NE(Log().find("failed (\"no game folder to look in\")"), std::string::npos) << Log();
}

// -ext: the library is opened and its builtin-signature functions run; its
// plain functions called through DLL_Call answer 0. The direct calls, the
// callback registration and the pre-graphics start-up function, still run.
TEST_F(ExtensionTest, ExtSwitchStopsOnlyThePlainAndDecoratedCalls)
{
    ParseCommandLine("r -ext");
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {2, 2}), NativeFunction("vxt_builtin", {}),
                               NativeFunction("vxt_RegisterCallbacks", {2, 2, 2, 2})})))
        << Log();
    EXPECT_TRUE(Loaded(m_gameFolder + kTestLibrary));
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(2.0), ScriptVar(3.0)})), 0);
    EXPECT_EQ(Text(Call("vxt_builtin", {ScriptVar(4.0)})), "argc=1 sum=4");
    void* handle = dlopen((m_gameFolder + kTestLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto started = reinterpret_cast<double (*)()>(dlsym(handle, "vxt_started"));
    auto registered = reinterpret_cast<double (*)()>(dlsym(handle, "vxt_registered"));
    ASSERT_TRUE(started && registered);
    const double before = started();
    EXPECT_EQ(DLL_LoadAndCall(kTestLibrary, "vxt_start_with", ""), 0);
    EXPECT_EQ(started(), before + 1);
    EXPECT_EQ(registered(), 4);
    dlclose(handle);
    ParseCommandLine(nullptr);
}
