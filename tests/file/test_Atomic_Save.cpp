// Saves that never cost the old file, and reads that never leave the save
// area: every writer against a full disk and a refused rename, every reader
// against links planted in the save area, and names holding a NUL byte.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>

#include "File_TestSupport.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "file/LoadSave.h"
#include "file/Zip.h"
#include "http/Http_Builtins.h"
#include "instance/Instance_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

// Each writer saves `text` under `name` in its own way.
struct Writer {
    // Goes to SCOPED_TRACE, so a failure tells which writer caused it.
    const char* label;
    std::function<void(const std::string& name, const std::string& text)> save;
};

// Adds buffers and a file size limit to the file fixture. The limit and the signal setting belong
// to the whole process, so both are remembered in SetUp and put back in TearDown.
class AtomicSaveTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Buffer_FreeAll();
        // Must follow FileFixture::SetUp, which empties the builtin table.
        Function_Buffer_Init();
        // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is
        // ignored, the write fails with EFBIG instead and the saving code can report it.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_oldLimit);
    }
    void TearDown() override
    {
        // Lifted even if a test stopped half-way, and before the signal setting returns, so that
        // no later write can end the process.
        LiftFileSizeLimit();
        std::signal(SIGXFSZ, m_oldSignal);
        Buffer_FreeAll();
        FileFixture::TearDown();
    }
    // Files longer than bytes can no longer be written (as on a full disk).
    void LimitFileSize(rlim_t bytes)
    {
        rlimit limit = m_oldLimit;
        // Only the soft limit drops. The hard limit stays, so an ordinary process may raise the
        // soft one again.
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void LiftFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_oldLimit); }
    // Entries of a save-area folder whose names show a temporary.
    std::vector<std::string> Temporaries(const std::string& folder)
    {
        std::vector<std::string> found;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name).find(".tmp") != std::string::npos) found.push_back(e->d_name);
            closedir(dir);
        }
        return found;
    }
    static RValue Bytes(const std::string& bytes)
    {
        RValue v = RValue_Undefined();
        // Passes the length, so NUL bytes inside the text are kept; Str takes a C string and would
        // stop at the first one.
        RValue_SetStringLength(&v, bytes.data(), uint32_t(bytes.size()));
        return v;
    }
    // Takes over a builtin's result: reads the number, then releases the value, so that a call can
    // stand directly inside an expectation.
    static double RealOf(RValue v)
    {
        const double d = v.AsReal();
        Drop(v);
        return d;
    }

    // The routes by which a file gets saved, each wrapped to take a name and a text, so one test
    // can hold them all to the same rules. A new way of saving belongs in this list.
    static std::vector<Writer> Writers()
    {
        using F = AtomicSaveTest;
        return {
            {"file_text", [](const std::string& name, const std::string& text) {
                 RValue file = F::Call("file_text_open_write", {F::Str(name.c_str())});
                 F::Drop(F::Call("file_text_write_string", {F::Real(file.AsReal()), F::Str(text.c_str())}));
                 F::Drop(F::Call("file_text_close", {F::Real(file.AsReal())}));
             }},
            {"file_bin", [](const std::string& name, const std::string& text) {
                 RValue file = F::Call("file_bin_open", {F::Str(name.c_str()), F::Real(1)});
                 // The cast keeps bytes above 127 positive: where char is signed, 0xFF would
                 // otherwise be passed as -1 and not 255.
                 for (char c : text) F::Drop(F::Call("file_bin_write_byte", {F::Real(file.AsReal()), F::Real(uint8_t(c))}));
                 F::Drop(F::Call("file_bin_close", {F::Real(file.AsReal())}));
             }},
            {"ini", [](const std::string& name, const std::string& text) {
                 F::Drop(F::Call("ini_open", {F::Str(name.c_str())}));
                 // The text is stored under a section and key, so the file comes out longer than
                 // the text alone.
                 F::Drop(F::Call("ini_write_string", {F::Str("s"), F::Str("k"), F::Str(text.c_str())}));
                 F::Drop(F::Call("ini_close", {}));
             }},
            {"file_copy", [](const std::string& name, const std::string&) {
                 // Ignores the text and copies source.bin, which the test must have written to the
                 // save area beforehand.
                 F::Drop(F::Call("file_copy", {F::Str("source.bin"), F::Str(name.c_str())}));
             }},
            {"buffer_save", [](const std::string& name, const std::string& text) {
                 const double buffer = Buffer_Create(int32_t(text.size()), 0, 1);
                 F::Drop(F::Call("buffer_write", {F::Real(buffer), F::Real(13), F::Str(text.c_str())}));
                 F::Drop(F::Call("buffer_save", {F::Real(buffer), F::Str(name.c_str())}));
                 // Deleted whether or not the save worked, so no buffer is left for the next
                 // writer.
                 Buffer_Delete(int32_t(buffer));
             }},
            // The path of save-states, the highscore table and input recordings.
            {"whole file", [](const std::string& name, const std::string& text) {
                 LoadSave_WriteSaveFile(name.c_str(), text.data(), int64_t(text.size()));
             }},
        };
    }

    __sighandler_t m_oldSignal = SIG_DFL;
    rlimit m_oldLimit {};
};

// Each writer goes through three rounds: a plain save, one that runs out of room and one whose
// target name is a folder. The log is cleared before each, so a message can only come from the
// round being checked.
TEST_F(AtomicSaveTest, EveryWriterReplacesWholeOrLeavesTheOldFile)
{
    // Eight times the 1024-byte limit set below, so the limited save cannot fit.
    const std::string big(8192, 'N');
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.label);
        // Written while no limit is set, because the limit would cut the fixture's own files short
        // too.
        WriteFile(m_save + "source.bin", big);
        // Success: the new bytes, no temporary, no message.
        WriteFile(m_save + "slot.sav", "OLD");
        ClearLog();
        writer.save("slot.sav", big);
        // At least, not exactly, the text's size, since a format may add bytes of its own, as the
        // ini does.
        EXPECT_GE(ReadFile(m_save + "slot.sav").size(), big.size());
        EXPECT_EQ(ReadFile(m_save + "slot.sav").find("OLD"), std::string::npos);
        EXPECT_EQ(Log().find("could not save"), std::string::npos) << Log();
        EXPECT_TRUE(Temporaries(m_save).empty());

        // The disk fills half-way: the old bytes stay, one line says why.
        WriteFile(m_save + "slot.sav", "OLD");
        ClearLog();
        LimitFileSize(1024);
        writer.save("slot.sav", big);
        // Lifted straight after the save, so that the next WriteFile is not limited.
        LiftFileSizeLimit();
        // The exact old bytes: a file emptied or partly overwritten before the failure would show
        // here.
        EXPECT_EQ(ReadFile(m_save + "slot.sav"), "OLD");
        EXPECT_NE(Log().find("could not save file '" + m_save + "slot.sav': File too large"), std::string::npos)
            << Log();
        EXPECT_TRUE(Temporaries(m_save).empty());

        // The rename is refused (a folder holds the name): it stays whole.
        ASSERT_EQ(mkdir((m_save + "taken").c_str(), 0755), 0);
        // The inner file makes damage to the folder visible.
        WriteFile(m_save + "taken/inner.txt", "inner");
        ClearLog();
        // No limit applies now, so the data itself can be written and only putting it under the
        // taken name fails.
        writer.save("taken", "new");
        EXPECT_EQ(ReadFile(m_save + "taken/inner.txt"), "inner");
        EXPECT_NE(Log().find("could not save file '" + m_save + "taken': Is a directory"), std::string::npos)
            << Log();
        EXPECT_TRUE(Temporaries(m_save).empty());
        // The folder must go before the next writer's turn, or its mkdir would fail and ASSERT_EQ
        // would end the test.
        unlink((m_save + "taken/inner.txt").c_str());
        rmdir((m_save + "taken").c_str());
    }
}

TEST_F(AtomicSaveTest, AReplacedFileKeepsItsPermissions)
{
    WriteFile(m_save + "private.sav", "old");
    // A replacement put in place by a rename is a new file with its own mode, so the old 0600
    // survives only if it is carried over.
    chmod((m_save + "private.sav").c_str(), 0600);
    ASSERT_TRUE(LoadSave_WriteSaveFile("private.sav", "new", 3));
    struct stat st {};
    ASSERT_EQ(stat((m_save + "private.sav").c_str(), &st), 0);
    // The mask strips the file type bits, which stat reports in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(m_save + "private.sav"), "new");
}

// A save area inside the working folder: a path already resolved into it
// stays where it is when it is resolved again (as a handle's close does).
TEST_F(AtomicSaveTest, ASaveAreaInsideTheWorkingFolderIsNotEnteredTwice)
{
    const std::string inner = m_bundle + "save/";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    UseSaveFolder(inner);
    EXPECT_EQ(LoadSave_WritePath("a.txt"), inner + "a.txt");
    // Resolving must give the same answer twice. Were the save area put in front again, this path
    // would end in save/save/a.txt.
    EXPECT_EQ(LoadSave_WritePath((inner + "a.txt").c_str()), inner + "a.txt");
    RValue file = Call("file_text_open_write", {Str("slot.txt")});
    Drop(Call("file_text_write_string", {Real(file.AsReal()), Str("kept")}));
    Drop(Call("file_text_close", {Real(file.AsReal())}));
    EXPECT_EQ(ReadFile(inner + "slot.txt"), "kept");
    // A second save folder inside the first would be the trace of a path resolved twice.
    EXPECT_FALSE(Exists(inner + "save"));
    // Inis are opened and closed by their own builtins, so they get the same check.
    Drop(Call("ini_open", {Str("o.ini")}));
    Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")}));
    Drop(Call("ini_close", {}));
    EXPECT_TRUE(Exists(inner + "o.ini"));
    EXPECT_FALSE(Exists(inner + "save"));
}

// Links planted in the save area toward a secret outside it: no builtin
// reads, lists, copies or reports what lies behind them.
TEST_F(AtomicSaveTest, ReadsNeverFollowALinkOutOfTheSaveArea)
{
    // Lies beside the save area and the bundle but inside the scratch tree, so TearDown removes it
    // as well.
    const std::string secret = m_root + "secret/";
    ASSERT_EQ(mkdir(secret.c_str(), 0755), 0);
    // A valid ini, so that a leak would show as the value "leaked" and not pass for a parse
    // failure.
    WriteFile(secret + "s.ini", "[s]\r\nk=\"leaked\"\r\n");
    ASSERT_EQ(symlink((secret + "s.ini").c_str(), (m_save + "flink").c_str()), 0);
    // Gives the second name a link in the middle of its path, which a check of the last part alone
    // would miss.
    ASSERT_EQ(symlink(secret.c_str(), (m_save + "dlink").c_str()), 0);
    WriteFile(m_save + "own.txt", "own");
    for (const std::string name : {"flink", "dlink/s.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RealOf(Call("file_exists", {Str(name.c_str())})), 0);
        EXPECT_EQ(RealOf(Call("file_text_open_read", {Str(name.c_str())})), -1);
        EXPECT_EQ(RealOf(Call("file_bin_open", {Str(name.c_str()), Real(0)})), -1);
        EXPECT_EQ(RealOf(Call("file_attributes", {Str(name.c_str()), Real(0x37)})), 0);
        EXPECT_EQ(RealOf(Call("file_copy", {Str(name.c_str()), Str("copy.ini")})), -1);
        EXPECT_FALSE(Exists(m_save + "copy.ini"));
        EXPECT_EQ(RealOf(Call("buffer_load", {Str(name.c_str())})), -1);
        Drop(Call("ini_open", {Str(name.c_str())}));
        // Getting the fallback back shows that ini_open took nothing from behind the link.
        RValue value = Call("ini_read_string", {Str("s"), Str("k"), Str("none")});
        EXPECT_EQ(TextOf(value), "none");
        Drop(value);
        Drop(Call("ini_close", {}));
        int32_t size = 0;
        EXPECT_EQ(LoadSave_ReadSaveFile(name.c_str(), &size), nullptr);
    }
    EXPECT_EQ(RealOf(Call("directory_exists", {Str("dlink")})), 0);
    // Listings name the save area's own files and no link.
    RValue first = Call("file_find_first", {Str("*"), Real(0x37)});
    std::vector<std::string> listed;
    // An empty name ends the listing. TextOf copies the text, so each result can be dropped before
    // the name is used.
    for (std::string name = TextOf(first); !name.empty();) {
        listed.push_back(name);
        RValue next = Call("file_find_next", {});
        name = TextOf(next);
        Drop(next);
    }
    Drop(first);
    Drop(Call("file_find_close", {}));
    // The exact list also shows that the refused copies left no file behind.
    EXPECT_EQ(listed, std::vector<std::string>{"own.txt"});
    RValue inside = Call("file_find_first", {Str("dlink/*"), Real(0x37)});
    EXPECT_EQ(TextOf(inside), "");
    Drop(inside);
    Drop(Call("file_find_close", {}));
    EXPECT_EQ(ReadFile(secret + "s.ini"), "[s]\r\nk=\"leaked\"\r\n");
}

// A NUL byte inside a name would cut it short and name another file: the
// builtins refuse it whole, with a line.
TEST_F(AtomicSaveTest, NamesHoldingANulByteAreRefusedWhole)
{
    // This is the file the bad name would reach if cut at its NUL byte, so a builtin that cuts it
    // finds a real file to act on.
    WriteFile(m_save + "ok", "present");
    // Two letters, the NUL and ".txt" make seven. Without the length the string would end at "ok".
    const std::string name("ok\0.txt", 7);
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        // The result expected on refusal. NaN means that the result is not compared and only the
        // log line counts.
        double refused;
    };
    std::vector<Case> cases;
    cases.push_back({"file_exists", {Bytes(name)}, 0});
    cases.push_back({"file_text_open_read", {Bytes(name)}, -1});
    cases.push_back({"file_text_open_write", {Bytes(name)}, -1});
    cases.push_back({"file_text_open_append", {Bytes(name)}, -1});
    cases.push_back({"file_bin_open", {Bytes(name), Real(1)}, -1});
    cases.push_back({"file_delete", {Bytes(name)}, 0});
    cases.push_back({"file_rename", {Bytes(name), Str("moved")}, 0});
    cases.push_back({"file_copy", {Bytes(name), Str("copied")}, -1});
    // The target name is checked as well as the source, so both positions get a case.
    cases.push_back({"file_copy", {Str("ok"), Bytes(name)}, -1});
    cases.push_back({"directory_create", {Bytes(name)}, 0});
    cases.push_back({"file_attributes", {Bytes(name), Real(0x37)}, 0});
    // Inis, buffers, save-states, downloads and archives: each refuses the
    // name before any file is touched.
    int id = -1;
    // The fixtures register only file and buffer builtins; the other groups are added here if they
    // are not found.
    if (!Function_Find("zip_unzip", &id)) Zip_RegisterBuiltins();
    if (!Function_Find("http_get_file", &id)) Http_RegisterBuiltins();
    if (!Function_Find("game_save", &id)) Function_Game_Init();
    // A real buffer, and a real archive below, so that a refusal comes from the name and not from
    // a bad handle.
    const double buffer = Buffer_Create(16, 0, 1);
    RValue zip = Call("zip_create", {});
    const double none = std::nan("");
    cases.push_back({"ini_open", {Bytes(name)}, none});
    cases.push_back({"buffer_save", {Real(buffer), Bytes(name)}, 0});
    cases.push_back({"buffer_save_ext", {Real(buffer), Bytes(name), Real(0), Real(4)}, none});
    cases.push_back({"buffer_save_async", {Real(buffer), Bytes(name), Real(0), Real(4)}, -1});
    cases.push_back({"buffer_load", {Bytes(name)}, -1});
    cases.push_back({"buffer_load_ext", {Real(buffer), Bytes(name), Real(0)}, none});
    cases.push_back({"buffer_load_partial", {Real(buffer), Bytes(name), Real(0), Real(4), Real(0)}, none});
    cases.push_back({"buffer_load_async", {Real(buffer), Bytes(name), Real(0), Real(4)}, -1});
    cases.push_back({"game_save", {Bytes(name)}, none});
    cases.push_back({"game_load", {Bytes(name)}, none});
    cases.push_back({"http_get_file", {Str("http://127.0.0.1:9/x"), Bytes(name)}, -1});
    cases.push_back({"zip_unzip", {Bytes(name), Str("out")}, 0});
    cases.push_back({"zip_unzip", {Str("ok"), Bytes(name)}, 0});
    cases.push_back({"zip_unzip_async", {Bytes(name), Str("out")}, -1});
    cases.push_back({"zip_add_file", {zip, Str("inside.txt"), Bytes(name)}, -1});
    cases.push_back({"zip_add_file", {zip, Bytes(name), Str("ok")}, -1});
    cases.push_back({"zip_save", {zip, Bytes(name)}, -1});
    for (Case& c : cases) {
        ClearLog();
        // The arguments move into Call, which releases them, so c.args must not be used
        // afterwards.
        RValue r = Call(c.builtin, std::move(c.args));
        // NaN compares unequal even to itself, so the marker needs isnan rather than ==.
        if (!std::isnan(c.refused)) {
            EXPECT_EQ(r.AsReal(), c.refused) << c.builtin;
        }
        Drop(r);
        // Holds for every case, including those without a compared result, and the line must name
        // the builtin that refused.
        EXPECT_NE(Log().find(std::string(c.builtin) + ": a file name holds a NUL byte"), std::string::npos)
            << c.builtin << ": " << Log();
    }
    // The delete, rename and write cases would have changed or removed this file had one of them
    // used the cut name.
    EXPECT_EQ(ReadFile(m_save + "ok"), "present");
    EXPECT_FALSE(Exists(m_save + "moved"));
    EXPECT_FALSE(Exists(m_save + "copied"));
    EXPECT_FALSE(Exists(m_save + "out"));
    Drop(zip);
    Buffer_Delete(int32_t(buffer));
}

}  // namespace
