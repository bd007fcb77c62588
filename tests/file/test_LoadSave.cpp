// The save-area sandbox: resolvers, allow-lists, whole-file access, and
// hostile names through every builtin that writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "File_TestSupport.h"
#include "file/LoadSave.h"
#include "host/Memory_Manager.h"
#include "io/Dialog_Host.h"

namespace {

// Adds nothing of its own: the folders, the log and the builtin calls come from FileFixture.
// Throughout these tests m_bundle is the area reads resolve to and m_save the one writes resolve
// to, and both strings end in a slash, so names are appended directly.
class LoadSaveTest : public FileFixture {};

TEST_F(LoadSaveTest, ResolversMapNamesOntoTheTwoAreas)
{
    // The folder without its closing slash. As a name it must give the two area roots, slash
    // included.
    const std::string cwd = m_bundle.substr(0, m_bundle.size() - 1);
    struct Case {
        std::string name;
        std::string write;
        std::string read;
    } cases[] = {
        {"a.txt", m_save + "a.txt", m_bundle + "a.txt"},
        {"scores/day1.txt", m_save + "scores/day1.txt", m_bundle + "scores/day1.txt"},
        {"scores\\day1.txt", m_save + "scores/day1.txt", m_bundle + "scores/day1.txt"},
        {"./x/../b.txt", m_save + "b.txt", m_bundle + "b.txt"},
        {m_save + "in/save.txt", m_save + "in/save.txt", ""},
        {cwd, m_save, m_bundle},
        // Everything that climbs out of the working folder is outside.
        {"../outside/sentinel.txt", "", ""},
        {"a\\..\\..\\x", "", ""},
        {"/etc/passwd", "", ""},
    };
    // Both resolvers return 0 for a refused path too; the refusal shows only as an empty dst. A
    // caller that tests just the return value would go on with an empty path.
    for (const Case& c : cases) {
        char dst[2048];
        EXPECT_EQ(LoadSave_ResolveWritePath(dst, sizeof dst, c.name.c_str()), 0) << c.name;
        EXPECT_EQ(std::string(dst), c.write) << c.name;
        EXPECT_EQ(LoadSave_ResolveReadPath(dst, sizeof dst, c.name.c_str()), 0) << c.name;
        EXPECT_EQ(std::string(dst), c.read) << c.name;
    }
    char dst[16] = "x";
    // An empty or null name is the case that returns -1. dst starts as "x", so the next check
    // proves that the buffer is cleared and not left with old text.
    EXPECT_EQ(LoadSave_ResolveWritePath(dst, sizeof dst, ""), -1);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(LoadSave_ResolveReadPath(dst, sizeof dst, nullptr), -1);
    // A result that does not fit is refused, not cut.
    EXPECT_EQ(LoadSave_ResolveWritePath(dst, sizeof dst, "a-rather-long-name.txt"), 0);
    // The name alone has 22 characters and dst holds 16 bytes. A cut path would name a different
    // file, so the result is empty instead.
    EXPECT_STREQ(dst, "");
}

TEST_F(LoadSaveTest, OutsidePathsGiveOneLineUnlessAllowedOrTheSandboxIsOff)
{
    EXPECT_EQ(LoadSave_WritePath("/etc/passwd"), "");
    EXPECT_EQ(Log(), "Error! not allowing file operation with filename '/etc/passwd'.\n");

    ClearLog();
    // The switch is global state and lets a path through unchanged and unlogged. It goes back to
    // false below because the allow-list checks mean nothing with the sandbox off.
    LoadSave_Settings().sandboxOff = true;
    EXPECT_EQ(LoadSave_WritePath("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(LoadSave_ReadPath("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(Log(), "");
    LoadSave_Settings().sandboxOff = false;

    // File entries ignore case; folder entries are a case-sensitive prefix.
    AllowList_Add(ALLOW_WRITE, "/Docs/A.TXT", false);
    // The entry mixes both slash kinds and still matches "/Data/Folder/x.png", so separators are
    // unified before the comparison.
    AllowList_Add(ALLOW_READ, "/Data\\Folder", true);
    EXPECT_EQ(LoadSave_WritePath("/docs/a.txt"), "/docs/a.txt");
    EXPECT_TRUE(AllowList_IsAllowed(ALLOW_READ, "/Data/Folder/x.png"));
    EXPECT_FALSE(AllowList_IsAllowed(ALLOW_READ, "/data/folder/x.png"));
    EXPECT_TRUE(AllowList_ContainsDir(ALLOW_READ, "/Data/Folder/y"));
    // The entry exists in the write list, but as a file; the folder query looks at folder entries
    // only.
    EXPECT_FALSE(AllowList_ContainsDir(ALLOW_WRITE, "/Docs/A.TXT"));
    EXPECT_EQ(LoadSave_ReadPath("/Data/Folder/x.png"), "/Data/Folder/x.png");

    // An allowed path inside the working folder is still redirected, and
    // the warning names where it went.
    ClearLog();
    AllowList_Add(ALLOW_WRITE, (m_bundle + "b.txt").c_str(), false);
    EXPECT_EQ(LoadSave_WritePath("b.txt"), m_save + "b.txt");
    EXPECT_EQ(Log(), "Warning! Save location - redirected to: '" + m_save + "b.txt'\n");
}

TEST_F(LoadSaveTest, WorkingFolderPrefixHasNoSeparatorCheck)
{
    // A working folder /x/g takes /x/games/y in as "ames/y": still inside
    // the save area.
    mkdir((m_root + "g").c_str(), 0755);
    mkdir((m_root + "games").c_str(), 0755);
    ASSERT_EQ(chdir((m_root + "g").c_str()), 0);
    EXPECT_EQ(LoadSave_WritePath((m_root + "games/x").c_str()), m_save + "ames/x");
}

TEST_F(LoadSaveTest, GameFileFolderMapsOntoBothAreas)
{
    // With the working folder moved away, a bundle path can no longer match through it. The
    // mapping checked below therefore has to come from the recorded game file's folder.
    ASSERT_EQ(chdir(m_outside.c_str()), 0);
    LoadSave_RecordGameFile((m_bundle + "game.win").c_str());
    LoadSave_RecordGameFile("/elsewhere/other.win");  // the first one stays
    EXPECT_EQ(LoadSave_WritePath((m_bundle + "sub/a.txt").c_str()), m_save + "sub/a.txt");
    EXPECT_EQ(LoadSave_ReadPath((m_bundle + "sub/a.txt").c_str()), m_bundle + "sub/a.txt");
    EXPECT_EQ(LoadSave_ReadPath("/elsewhere/a.txt"), "");
}

TEST_F(LoadSaveTest, SaveAreaFolderFromTheEnvironmentAndGameName)
{
    EXPECT_EQ(LoadSave_SaveAreaFor("Demo", "/data", "/home/u"), "/data/Demo/");
    // A data folder that is relative or empty is passed over for .local/share under the home
    // folder; the next case shows that a slash already ending the home folder is not doubled.
    EXPECT_EQ(LoadSave_SaveAreaFor("Demo", "relative/data", "/home/u"), "/home/u/.local/share/Demo/");
    EXPECT_EQ(LoadSave_SaveAreaFor("Demo", "", "/home/u/"), "/home/u/.local/share/Demo/");
    // The name must stay one folder below the base. Slashes and a leading dot become underscores:
    // "../evil/x" turns into "_._evil_x", and ".." into "_.", which no longer means the parent.
    EXPECT_EQ(LoadSave_SaveAreaFor("../evil/x", "/data", nullptr), "/data/_._evil_x/");
    EXPECT_EQ(LoadSave_SaveAreaFor("..", "/data", nullptr), "/data/_./");
    // Without a game name, or without any base folder, there is no save area at all. The empty
    // result is what makes later writes fail, as the next test shows.
    EXPECT_EQ(LoadSave_SaveAreaFor("", "/data", "/home/u"), "");
    EXPECT_EQ(LoadSave_SaveAreaFor("Demo", nullptr, nullptr), "");
}

TEST_F(LoadSaveTest, EmptySaveAreaRefusesEveryWrite)
{
    LoadSave_Settings().saveFolder = [] { return ""; };
    EXPECT_EQ(LoadSave_WritePath("a.txt"), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile("a.txt", "x", 1));
    // Looks in the two places where a plain join with an empty folder could have put the file: the
    // working folder and the file system's root.
    EXPECT_FALSE(Exists(m_bundle + "a.txt"));
    EXPECT_FALSE(Exists("/a.txt"));
}

TEST_F(LoadSaveTest, WholeFileReadWriteExistsDelete)
{
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/f.bin", "abc", 3));
    EXPECT_EQ(ReadFile(m_save + "deep/er/f.bin"), "abc");
    EXPECT_TRUE(LoadSave_FileExistsSave("deep/er/f.bin"));
    EXPECT_FALSE(LoadSave_FileExistsBundle("deep/er/f.bin"));

    int32_t size = -1;
    uint8_t* block = LoadSave_ReadSaveFile("deep/er/f.bin", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3);
    // The block has one zero byte past the reported size, so text can be read as a C string. The
    // caller owns the block and gives it back with MemoryManager::Free.
    EXPECT_EQ(block[3], 0);
    MemoryManager::Free(block);

    WriteFile(m_bundle + "empty.txt", "");
    block = LoadSave_ReadBundleFile("empty.txt", &size);
    // An empty file gives a real block with size 0, so null is left to mean a failed read.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    MemoryManager::Free(block);
    EXPECT_EQ(LoadSave_ReadFileRaw(m_bundle.c_str(), &size), nullptr);  // a folder

    char dst[1024] = "untouched";
    // Unlike the two resolvers, a miss here leaves dst as it was, so the return value has to be
    // checked before dst is used.
    EXPECT_FALSE(LoadSave_ResolveExisting(dst, sizeof dst, "nowhere.txt"));
    EXPECT_STREQ(dst, "untouched");
    WriteFile(m_save + "empty.txt", "s");
    ASSERT_TRUE(LoadSave_ResolveExisting(dst, sizeof dst, "empty.txt"));
    EXPECT_EQ(std::string(dst), m_save + "empty.txt");  // the save area wins

    EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/f.bin"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/f.bin"));
}

TEST_F(LoadSaveTest, BundleReadsRetryWithoutRegardToCase)
{
    mkdir((m_bundle + "Data").c_str(), 0755);
    WriteFile(m_bundle + "Data/Level1.JSON", "{}");
    int32_t size = 0;
    // The name differs from the disk in the folder's case, the file's case and the separator, so
    // the retry has to cover every part of the path and not just the last.
    uint8_t* block = LoadSave_ReadBundleFile("data\\level1.json", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 2);
    MemoryManager::Free(block);
    EXPECT_TRUE(LoadSave_FileExistsBundle("DATA/LEVEL1.json"));
    EXPECT_FALSE(LoadSave_FileExistsBundle("data/level2.json"));
}

TEST_F(LoadSaveTest, DirectoryCreateAndDeleteTree)
{
    const std::string chain = m_save + "a/b/c/";
    EXPECT_TRUE(Directory_Create(chain.c_str()));
    EXPECT_TRUE(Directory_Exists((m_save + "a/b/c").c_str()));
    WriteFile(m_save + "a/b/f.txt", "x");
    // A read-only file must not stop the tree from being removed; on POSIX, unlinking needs write
    // permission on the folder, not on the file.
    chmod((m_save + "a/b/f.txt").c_str(), 0444);
    EXPECT_TRUE(Directory_DeleteTree((m_save + "a").c_str()));
    EXPECT_FALSE(Exists(m_save + "a"));
    EXPECT_FALSE(Directory_Create(""));
    EXPECT_FALSE(File_ExistsPlain(m_save.c_str()));
}

TEST_F(LoadSaveTest, LinksInsideTheSaveAreaCarryNoWriteOut)
{
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    ASSERT_EQ(symlink((m_outside + "sentinel.txt").c_str(), (m_save + "file_link").c_str()), 0);
    // new.txt does not exist yet, so the answer has to come from the part of the path that does,
    // here the link.
    EXPECT_TRUE(LoadSave_PathLeavesSaveArea(m_save + "link/new.txt", false));
    EXPECT_FALSE(LoadSave_WriteSaveFile("link/new.txt", "x", 1));
    // Here the last component is itself the link, so checking only the parent folder would let
    // this write reach the sentinel.
    EXPECT_FALSE(LoadSave_WriteSaveFile("file_link", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("link/sub/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("link/sentinel.txt"));
    EXPECT_FALSE(Directory_Create((m_save + "link/made").c_str()));
    // The tree walk removes a link, never what it points at.
    mkdir((m_save + "tree").c_str(), 0755);
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "tree/out").c_str()), 0);
    EXPECT_TRUE(Directory_DeleteTree((m_save + "tree").c_str()));
    ExpectOutsideUntouched();
}

// Hostile names through every builtin that writes: nothing outside the
// save area changes.
TEST_F(LoadSaveTest, HostileNamesThroughEveryWritingBuiltin)
{
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    const std::string longName(4096, 'a');
    const std::vector<std::string> names = {
        "..", "a\\..\\..\\x", "/etc/passwd", "../outside/sentinel.txt", "link/sentinel.txt",
        "link/new.txt", "link", std::string("ok\0../../x", 10), longName, "",
        m_outside + "sentinel.txt", m_outside + "new.txt",
    };
    // A name may open a file legitimately inside the save area, so a handle above 0 is no failure.
    // The test then writes through it and judges by what changed outside.
    for (const std::string& name : names) {
        auto str = [&] { return Str(name.c_str()); };
        RValue r = Call("file_text_open_write", {str()});
        if (r.AsReal() > 0) {
            Drop(Call("file_text_write_string", {Real(r.AsReal()), Str("bad")}));
            Drop(Call("file_text_close", {Real(r.AsReal())}));
        }
        r = Call("file_text_open_append", {str()});
        if (r.AsReal() > 0) {
            Drop(Call("file_text_write_string", {Real(r.AsReal()), Str("bad")}));
            Drop(Call("file_text_close", {Real(r.AsReal())}));
        }
        r = Call("file_bin_open", {str(), Real(1)});
        if (r.AsReal() > 0) {
            Drop(Call("file_bin_write_byte", {Real(r.AsReal()), Real(65)}));
            Drop(Call("file_bin_close", {Real(r.AsReal())}));
        }
        Drop(Call("file_delete", {str()}));
        // The name is tried as the source and then as the target, since a rename changes both
        // ends.
        Drop(Call("file_rename", {str(), Str("renamed.txt")}));
        Drop(Call("file_rename", {Str("plain.txt"), str()}));
        Drop(Call("file_copy", {Str("plain.txt"), str()}));
        Drop(Call("directory_create", {Str((name + "/d").c_str())}));
        Drop(Call("directory_destroy", {str()}));
        Drop(Call("ini_open", {str()}));
        Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")}));
        Drop(Call("ini_close", {}));
        // The rename above may have moved plain.txt away; writing it again gives the next round a
        // source file.
        WriteFile(m_save + "plain.txt", "p");
        ExpectOutsideUntouched();
    }
    EXPECT_TRUE(Exists(m_save + "link"));
}

TEST_F(LoadSaveTest, DirectoryDestroyNeverRemovesTheSaveArea)
{
    WriteFile(m_save + "keep.txt", "k");
    // Different spellings of the save area's root, including the bundle folder, which resolves
    // onto it for writes. Losing keep.txt would mean the whole area had been removed.
    for (const char* name : {"", ".", "./", m_save.c_str(), m_bundle.c_str(), "x/.."}) {
        Drop(Call("directory_destroy", {Str(name)}));
        EXPECT_TRUE(Exists(m_save + "keep.txt")) << name;
    }
    // An ordinary subfolder does go, which shows that the loop above did not pass merely because
    // the builtin does nothing.
    mkdir((m_save + "sub").c_str(), 0755);
    Drop(Call("directory_destroy", {Str("sub")}));
    EXPECT_FALSE(Exists(m_save + "sub"));
}

}  // namespace

#include <atomic>

#include "host/Job_Manager.h"

namespace {

TEST_F(LoadSaveTest, AsyncReadHandsTheBlockToTheCompletionOnAWorker)
{
    WriteFile(m_bundle + "async.txt", "payload");
    JobManager::Init(2);
    JobManager::StartWorkers();
    // Statics, because a lambda passed as a plain function pointer cannot capture locals. They
    // outlive the call, hence the reset below.
    static std::atomic<int> done{0};
    static std::string got;
    done = 0;
    auto completion = [](uint8_t* block, int32_t size, void* user) {
        got = block ? std::string(reinterpret_cast<char*>(block), size_t(size)) : "<none>";
        if (block) MemoryManager::Free(block);
        // Must stay the last step. The test thread reads got, which is not atomic, only after it
        // sees done change, so counting earlier would be a data race.
        done += *static_cast<int*>(user);
    };
    int one = 1;
    // A null name or completion is turned down at once. Their completion must not run either, or
    // done would pass 1 below.
    EXPECT_FALSE(LoadSave_ReadFileAsync(nullptr, completion, &one));
    EXPECT_FALSE(LoadSave_ReadFileAsync("async.txt", nullptr, &one));
    ASSERT_TRUE(LoadSave_ReadFileAsync("async.txt", completion, &one));
    // Polls in steps of 1 ms for about a minute at least, so a lost completion ends as a failed
    // check and not as a hang.
    for (int i = 0; i < 60000 && done == 0; ++i) usleep(1000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(got, "payload");
    // True only means that the read was queued. The missing file is reported later, as a null
    // block, and done goes from 1 to 2.
    ASSERT_TRUE(LoadSave_ReadFileAsync("missing.txt", completion, &one));
    for (int i = 0; i < 60000 && done == 1; ++i) usleep(1000);
    EXPECT_EQ(got, "<none>");
    JobManager::Shutdown();
}

TEST_F(LoadSaveTest, TheGameFileIsPickedWithTheOpenFileDialog)
{
    ScriptedDialogHost host;
    Dialog_SetHost(&host);
    host.Expect({DialogKind::OpenFile, "", true, "/games/quest/data.win"});
    // The second answer is a cancelled dialog: the pick returns false and path stays empty.
    host.Expect({DialogKind::OpenFile, "", false, ""});
    std::string path;
    EXPECT_TRUE(File_PickGameFile(&path));
    EXPECT_EQ(path, "/games/quest/data.win");
    path.clear();
    EXPECT_FALSE(File_PickGameFile(&path));
    EXPECT_EQ(path, "");
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[0].second, "All Files (*.*)|*.*");
    EXPECT_TRUE(host.unscripted.empty());
    // The host is a local variable, so the registered pointer has to be cleared before it goes out
    // of scope.
    Dialog_SetHost(nullptr);
}

}  // namespace
