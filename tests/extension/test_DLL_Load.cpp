// Loading native libraries: name variants, libraries that are not there or
// not for this machine, and the diagnosis of files that cannot be loaded.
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

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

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
    const std::string dir = TempPath("_load/");
    std::filesystem::create_directories(dir);
    const std::string missing = dir + "libnothere.so";
    const std::string wrong = dir + "libwrong.so";
    WriteBytes(wrong, Elf(3, kOtherMachine));
    GameDataBuilder game = GameWith({NativeFunction("vxt_add", {2, 2})}, missing);
    GameDataExtensionFile& other = game.extensions[0].files.emplace_back();
    other.fileName = wrong;
    other.functions = {NativeFunction("vxt_mixed", {2, 1, 2, 1})};
    ASSERT_TRUE(Load(game)) << Log();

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
    EXPECT_EQ(DLL_Load(wrong.c_str(), "again", true, path, sizeof path), nullptr);
    EXPECT_NE(Log().find(why), std::string::npos) << Log();
}

TEST_F(ExtensionTest, NameVariantsFindTheSharedObject)
{
    const std::string folder = Folder(kTestLibrary);
    char path[4096];
    // "vxtestext.dll" fails as given; its stem finds libvxtestext.so.
    void* handle = DLL_Load((folder + "vxtestext.dll").c_str(), "f", false, path, sizeof path);
    EXPECT_NE(handle, nullptr) << Log();
    EXPECT_EQ(std::string(path), folder + "vxtestext.dll");
    // A name without a '.' is tried as given only.
    EXPECT_EQ(DLL_Load((folder + "vxtestext").c_str(), "f", false, path, sizeof path), nullptr);
    EXPECT_NE(Log().find("File doesn't exist."), std::string::npos) << Log();

    const int32_t types[2] = {0, 0};
    const int32_t index = DLL_Define((folder + "vxtestext.dll").c_str(), "vxt_add", 1, 1, types, false);
    ASSERT_GE(index, 0) << Log();
    EXPECT_EQ(DLL_Define((folder + "vxtestext.dll").c_str(), "vxt_add", 1, 2, types, false), index);
    EXPECT_EQ(DLL_Definition(index)->argumentCount, 2);
    // A name the library does not export.
    EXPECT_EQ(DLL_Define(kTestLibrary, "vxt_none", 0, 1, types, false), -1);
    EXPECT_NE(Log().find("Could not find function \"vxt_none\" in \"" + std::string(kTestLibrary) +
                         "\" with argument types [0].\n"),
              std::string::npos)
        << Log();
    if (handle) dlclose(handle);
}
