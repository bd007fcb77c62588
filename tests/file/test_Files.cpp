// Buffered file handles, the text and binary file slots and the
// file-system and file-name builtins.
#include <sys/stat.h>

#include "File_TestSupport.h"
#include "file/Files.h"
#include "file/LoadSave.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class FilesTest : public FileFixture {
protected:
    double Num(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // An undefined result becomes -999, so a test can tell it from the 0, 1 and -1 that the
        // builtins return as ordinary answers.
        const double d = r.Kind() == VALUE_UNDEFINED ? -999 : r.AsReal();
        RValue_ReleaseRefs(&r);
        return d;
    }
    std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        std::string t = TextOf(r);
        RValue_ReleaseRefs(&r);
        return t;
    }
};

// A lone line feed is written as a carriage return and line feed, and a pair already in the text
// is not doubled: "a\nb\r\nc" gives two pairs. The third comes from file_text_writeln, and the
// number is followed by a blank. The missing folder "dir" is created on the way.
TEST_F(FilesTest, TextWritingTurnsLineFeedsIntoPairs)
{
    const double f = Num("file_text_open_write", {Str("dir/out.txt")});
    ASSERT_EQ(f, 1);
    Drop(Call("file_text_write_string", {Real(f), Str("a\nb\r\nc")}));
    Drop(Call("file_text_writeln", {Real(f)}));
    Drop(Call("file_text_write_real", {Real(f), Real(2.5)}));
    EXPECT_FALSE(Exists(m_save + "dir/out.txt"));  // nothing until the close
    Drop(Call("file_text_close", {Real(f)}));
    EXPECT_EQ(ReadFile(m_save + "dir/out.txt"), "a\r\nb\r\nc\r\n2.5 ");
}

TEST_F(FilesTest, TextReadingStringsRealsAndLines)
{
    // The literal is split after the three bytes of the UTF-8 mark because a hex escape takes in
    // every hex digit that follows, and "a" and "b" are such digits.
    WriteFile(m_bundle + "in.txt", "\xEF\xBB\xBF" "ab\r\ncd\n12 34\nlast");
    const double f = Num("file_text_open_read", {Str("in.txt")});
    ASSERT_EQ(f, 1);
    EXPECT_EQ(Text("file_text_read_string", {Real(f)}), "ab");  // the mark is skipped
    // Reading a string stops in front of the line break and doesn't consume it, so the handle is
    // at the end of a line, and the next file_text_readln returns just the break.
    EXPECT_EQ(Num("file_text_eoln", {Real(f)}), 1);
    EXPECT_EQ(Text("file_text_readln", {Real(f)}), "\r\n");
    EXPECT_EQ(Text("file_text_readln", {Real(f)}), "cd\n");
    // Each number is read without its line's break: after 12 and 34 the line feed is still there
    // for file_text_readln.
    EXPECT_EQ(Num("file_text_read_real", {Real(f)}), 12);
    EXPECT_EQ(Num("file_text_read_real", {Real(f)}), 34);
    EXPECT_EQ(Text("file_text_readln", {Real(f)}), "\n");
    // A failed number read gives 0 and consumes nothing, so the whole word can still be read as a
    // string.
    EXPECT_EQ(Num("file_text_read_real", {Real(f)}), 0);  // "last" is no number
    EXPECT_EQ(Text("file_text_read_string", {Real(f)}), "last");
    EXPECT_EQ(Num("file_text_eof", {Real(f)}), 1);
    EXPECT_EQ(Text("file_text_readln", {Real(f)}), "");
    EXPECT_EQ(Text("file_text_read_string", {Real(f)}), "");
    Drop(Call("file_text_close", {Real(f)}));

    // From a string the mark stays.
    const double s = Num("file_text_open_from_string", {Str("\xEF\xBB\xBFx")});
    EXPECT_EQ(Text("file_text_read_string", {Real(s)}), "\xEF\xBB\xBFx");
    Drop(Call("file_text_close", {Real(s)}));
    EXPECT_EQ(Num("file_text_open_from_string", {Real(3)}), -1);
    EXPECT_NE(Log().find("ERROR!!! :: wrong type for filename\n"), std::string::npos);

    ClearLog();
    EXPECT_EQ(Num("file_text_open_read", {Str("missing.txt")}), -1);
    EXPECT_EQ(Log(), "ERROR!!! :: Failed to open file: missing.txt\n");
    // A missing file is an expected outcome: it is logged and returns -1, but raises no script
    // error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FilesTest, AppendCopiesABundleFileIntoTheSaveArea)
{
    WriteFile(m_bundle + "log.txt", "old");
    // The save area has no "log.txt" yet, so the bundle's content is the start of the text. The
    // result "old+new" goes to the save area, and the bundle's file is left as it was.
    const double f = Num("file_text_open_append", {Str("log.txt")});
    Drop(Call("file_text_write_string", {Real(f), Str("+new")}));
    Drop(Call("file_text_close", {Real(f)}));
    EXPECT_EQ(ReadFile(m_save + "log.txt"), "old+new");
    EXPECT_EQ(ReadFile(m_bundle + "log.txt"), "old");
}

TEST_F(FilesTest, SlotMisuseRaisesTheErrors)
{
    // Slots 0, 32 and 40 lie outside the range of slots, while 1 and 3 are in range but not open.
    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {"file_text_read_string", {1}, "File is not opened for reading."},
        {"file_text_write_string", {40, 0}, "File not opened for writing."},
        {"file_text_close", {0}, "Trying to close text file that has not been opened."},
        {"file_bin_close", {3}, "Trying to close unopened file."},
        {"file_bin_rewrite", {3}, "Trying to rewrite unopened file."},
        {"file_bin_size", {32}, "File is not opened."},
    };
    for (const Case& c : cases) {
        Errors().clear();
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        Drop(Call(c.builtin, args));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.builtin;
    }
    Errors().clear();
    // Closing a text slot that is in range but not open is silent, unlike slot 0 above, which
    // raises an error.
    Drop(Call("file_text_close", {Real(5)}));  // a closed slot in range: nothing
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FilesTest, BinarySlotsSizesSeeksAndTheSlotLimit)
{
    WriteFile(m_bundle + "data.bin", std::string(10, 'x'));
    // Writing a bundle file lands in the save area.
    double f = Num("file_bin_open", {Str("data.bin"), Real(2)});
    ASSERT_EQ(f, 1);
    EXPECT_EQ(Num("file_bin_size", {Real(f)}), 10);
    // The seek goes past the 10 bytes, and the write at 100 makes the file 101 long with zeros in
    // between. Only the low byte of the value is kept: 0x141 becomes 0x41, which is "A".
    Drop(Call("file_bin_seek", {Real(f), Real(100)}));
    Drop(Call("file_bin_write_byte", {Real(f), Real(0x141)}));
    EXPECT_EQ(Num("file_bin_size", {Real(f)}), 101);
    EXPECT_EQ(Num("file_bin_position", {Real(f)}), 101);
    Drop(Call("file_bin_seek", {Real(f), Real(-5)}));
    // Reading an "x" shows that the seek to -5 put the position back among the original ten bytes
    // instead of leaving it at 101.
    EXPECT_EQ(Num("file_bin_read_byte", {Real(f)}), 'x');
    Drop(Call("file_bin_close", {Real(f)}));
    const std::string written = ReadFile(m_save + "data.bin");
    ASSERT_EQ(written.size(), 101u);
    EXPECT_EQ(written[50], '\0');
    EXPECT_EQ(written[100], 'A');
    EXPECT_EQ(ReadFile(m_bundle + "data.bin"), std::string(10, 'x'));

    // Mode 0 of a missing file fails; reading past the end raises.
    EXPECT_EQ(Num("file_bin_open", {Str("none.bin"), Real(0)}), -1);
    EXPECT_EQ(Log(), "Error opening binary file none.bin\n");
    f = Num("file_bin_open", {Str("data.bin"), Real(0)});
    // The file is 101 bytes long, so position 200 has nothing to read. The builtin still returns a
    // number, 0, and only the raised error tells it from a real zero byte.
    Drop(Call("file_bin_seek", {Real(f), Real(200)}));
    EXPECT_EQ(Num("file_bin_read_byte", {Real(f)}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error reading byte."});
    // Rewriting empties the content even for a slot opened with mode 0, and the close writes the
    // empty file back.
    Drop(Call("file_bin_rewrite", {Real(f)}));
    EXPECT_EQ(Num("file_bin_size", {Real(f)}), 0);
    Drop(Call("file_bin_close", {Real(f)}));
    EXPECT_EQ(ReadFile(m_save + "data.bin"), "");

    // 31 slots; the 32nd open fails, a closed slot is taken again.
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(Num("file_bin_open", {Str(("f" + std::to_string(i)).c_str()), Real(1)}), i);
    Errors().clear();
    EXPECT_EQ(Num("file_bin_open", {Str("f32"), Real(1)}), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot open another file (maximum exceeded)."});
    // Slots are taken from the lowest free number, so once 5 is closed the next open returns 5.
    Drop(Call("file_bin_close", {Real(5)}));
    EXPECT_EQ(Num("file_bin_open", {Str("again"), Real(1)}), 5);
    Files_Shutdown();  // writes every open binary slot back
    EXPECT_TRUE(Exists(m_save + "f31"));
    EXPECT_TRUE(Exists(m_save + "again"));
}

TEST_F(FilesTest, WholeFileBuiltins)
{
    WriteFile(m_bundle + "only_bundle.txt", "b");
    WriteFile(m_save + "s.txt", "s");
    EXPECT_EQ(Num("file_exists", {Str("only_bundle.txt")}), 1);
    EXPECT_EQ(Num("file_exists", {Str("s.txt")}), 1);
    EXPECT_EQ(Num("file_exists", {Str("none")}), 0);
    // A bundle file can be found and copied but not changed: the delete returns 0 and leaves it in
    // place, and the rename below returns undefined.
    EXPECT_EQ(Num("file_delete", {Str("only_bundle.txt")}), 0);
    EXPECT_TRUE(Exists(m_bundle + "only_bundle.txt"));
    EXPECT_EQ(Num("file_rename", {Str("only_bundle.txt"), Str("x.txt")}), -999);  // undefined
    // The target folds to "t.txt" before it is used, so no folder "sub" has to exist.
    EXPECT_EQ(Num("file_rename", {Str("s.txt"), Str("sub/../t.txt")}), 1);
    EXPECT_EQ(ReadFile(m_save + "t.txt"), "s");
    // Here 0 means success and -1 failure, unlike the other builtins in this test, where 1 is
    // success.
    EXPECT_EQ(Num("file_copy", {Str("only_bundle.txt"), Str("c/copy.txt")}), 0);
    EXPECT_EQ(ReadFile(m_save + "c/copy.txt"), "b");
    EXPECT_EQ(Num("file_copy", {Str("none"), Str("e/d.txt")}), -1);
    EXPECT_EQ(Log(), "Unable to open source file none\n");
    EXPECT_EQ(Num("directory_exists", {Str("e")}), 1);  // made before the source was looked for
    EXPECT_FALSE(Exists(m_save + "e/d.txt"));
    EXPECT_EQ(Num("file_delete", {Str("t.txt")}), 1);
    EXPECT_FALSE(Exists(m_save + "t.txt"));

    EXPECT_EQ(Num("directory_create", {Str("d1/d2")}), 1);
    EXPECT_EQ(Num("directory_exists", {Str("d1/d2")}), 1);
    // The folder still holds "d2", so it is removed together with what is in it.
    Drop(Call("directory_destroy", {Str("d1")}));
    EXPECT_EQ(Num("directory_exists", {Str("d1")}), 0);
}

TEST_F(FilesTest, FindAndAttributes)
{
    WriteFile(m_save + "a.sav", "1");
    WriteFile(m_bundle + "b.SAV", "2");
    WriteFile(m_bundle + "a.sav", "3");
    WriteFile(m_bundle + "c.txt", "4");
    mkdir((m_save + "folder.sav").c_str(), 0755);
    std::vector<std::string> found;
    // The search ends with an empty string. The pattern ignores case, so "b.SAV" matches; "a.sav"
    // exists in both places but is reported once; and "folder.sav" is left out because folders
    // were not asked for.
    for (std::string n = Text("file_find_first", {Str("*.sav"), Real(0)}); !n.empty();
         n = Text("file_find_next", {}))
        found.push_back(n);
    // The order of a folder listing is not fixed, so the names are sorted before the comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.sav", "b.SAV"}));
    EXPECT_EQ(Text("file_find_first", {Str("*.sav"), Real(16)}).empty(), false);
    // Starts at 1 because file_find_first has already returned the first name. Attribute 16 adds
    // folders, so the total is the two files and "folder.sav".
    int withFolders = 1;
    while (!Text("file_find_next", {}).empty()) ++withFolders;
    EXPECT_EQ(withFolders, 3);
    Drop(Call("file_find_close", {}));
    EXPECT_EQ(Text("file_find_next", {}), "");
    EXPECT_EQ(Text("file_find_first", {Str("*.none"), Real(0)}), "");
    // Attributes no int32 holds ask for files only, as 0 does.
    EXPECT_EQ(Text("file_find_first", {Str("folder*"), Real(1e20)}), "");
    EXPECT_EQ(Text("file_find_first", {Str("c.*"), Real(std::nan(""))}), "c.txt");

    // The result is the part of the entry's attributes that the mask also holds: 16 for a folder,
    // and 0 for a plain file under the mask 16. A missing name gives 0 as well, so 0 doesn't prove
    // that a file exists.
    EXPECT_EQ(Num("file_attributes", {Str("folder.sav"), Real(0x37)}), 16);
    EXPECT_EQ(Num("file_attributes", {Str("c.txt"), Real(16)}), 0);
    EXPECT_EQ(Num("file_attributes", {Str("none"), Real(0x37)}), 0);
}

TEST_F(FilesTest, FileNames)
{
    // With this file in place, a bare "here.txt" resolves to the save folder, while "nowhere.txt"
    // has no folder to report and gives an empty string.
    WriteFile(m_save + "here.txt", "h");
    struct Case {
        const char* builtin;
        const char* name;
        std::string result;
    } cases[] = {
        {"filename_name", "C:\\a\\b.txt", "b.txt"},
        {"filename_name", "b.txt", "b.txt"},
        {"filename_path", "/x/y/b.txt", "/x/y/"},
        {"filename_path", "here.txt", m_save},
        {"filename_path", "nowhere.txt", ""},
        {"filename_dir", "/x/y/b.txt", "/x/y"},
        {"filename_dir", "here.txt", m_save.substr(0, m_save.size() - 1)},
        {"filename_ext", "C:\\a.b\\c", ".b\\c"},
        {"filename_ext", "noext", ""},
        {"filename_drive", "C:\\a", ""},
    };
    // The path form keeps the trailing separator and the dir form drops it. The extension runs
    // from the last dot even when a separator follows, so "C:\a.b\c" gives ".b\c".
    for (const Case& c : cases) EXPECT_EQ(Text(c.builtin, {Str(c.name)}), c.result) << c.builtin << " " << c.name;
    // An existing extension is replaced together with its dot, so "a.png" with "txt" gives "atxt".
    // A name without one gets a dot added if the new extension lacks it, giving "a.txt", and an
    // empty extension leaves "a" alone.
    struct Change {
        const char* name;
        const char* ext;
        const char* result;
    } changes[] = {{"a.png", ".txt", "a.txt"}, {"a.png", "txt", "atxt"}, {"a", "txt", "a.txt"},
                   {"a", ".txt", "a.txt"},     {"a", "", "a"}};
    for (const Change& c : changes)
        EXPECT_EQ(Text("filename_change_ext", {Str(c.name), Str(c.ext)}), c.result) << c.name << c.ext;

    // Built by hand because this state, a string kind with a null pointer, can't be reached from a
    // piece of text. The builtin has to report it and return an empty string instead of reading
    // through the pointer.
    RValue missing = RValue_Undefined();
    missing.kind = VALUE_STRING;
    missing.str = nullptr;
    EXPECT_EQ(Text("filename_path", {missing}), "");
    EXPECT_EQ(Errors(), std::vector<std::string>{"null string passed to filename_path"});
}

TEST_F(FilesTest, ParametersAndEnvironment)
{
    // The list must be static: the lambda captures nothing, and it returns a reference that has to
    // stay valid after the call.
    static const std::vector<std::string> tokens = {"runner", "-game", "my game.win"};
    LoadSave_Settings().parameters = []() -> const std::vector<std::string>& { return tokens; };
    EXPECT_EQ(Num("parameter_count", {}), 3);
    EXPECT_EQ(Text("parameter_string", {Real(2)}), "my game.win");
    // Valid indices are 0 to 2 here; one below and one above both give an empty string and no
    // crash.
    EXPECT_EQ(Text("parameter_string", {Real(-1)}), "");
    EXPECT_EQ(Text("parameter_string", {Real(3)}), "");
    setenv("RUNNER_FILE_TEST_VAR", "v a l", 1);
    EXPECT_EQ(Text("environment_get_variable", {Str("RUNNER_FILE_TEST_VAR")}), "v a l");
    EXPECT_EQ(Text("environment_get_variable", {Str("RUNNER_FILE_TEST_UNSET")}), "");
}

}  // namespace

#include "file/TempDir.h"

namespace {

TEST(TempDir, EnvironmentThenSystemFolder)
{
    // Listed in the order in which they take effect: "temp" is preferred to "tmp".
    const char* names[] = {"temp", "tmp", "TMPDIR"};
    std::string saved[3];
    bool had[3];
    // The variables are cleared first, or the environment of the test run would decide the result.
    // The values are copied because a pointer from getenv may not survive unsetenv, and `had`
    // keeps a variable set to an empty text apart from one that was not set.
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        unsetenv(names[i]);
    }
    TempDir_Init();
    EXPECT_EQ(TempDir_Get(), "/tmp");
    setenv("tmp", "/scratch/b", 1);
    // The folder is worked out by TempDir_Init and then kept, so each change to the environment
    // needs another call before TempDir_Get is asked.
    TempDir_Init();
    EXPECT_EQ(TempDir_Get(), "/scratch/b");
    setenv("temp", "/scratch/a", 1);
    TempDir_Init();
    EXPECT_EQ(TempDir_Get(), "/scratch/a");
    for (int i = 0; i < 3; ++i) {
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
        else unsetenv(names[i]);
    }
    // Runs once more after the variables are restored, so that later tests in the same process
    // don't keep "/scratch/a".
    TempDir_Init();
}

}  // namespace
