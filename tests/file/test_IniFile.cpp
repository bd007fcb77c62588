// Ini files: the text format read and written, and the ini_* builtins.
#include "File_TestSupport.h"
#include "file/IniFile.h"

namespace {

class IniTest : public FileFixture {
protected:
    void TearDown() override
    {
        Ini_DropCurrent();
        FileFixture::TearDown();
    }
    static std::string Value(const IniFile& ini, const char* section, const char* key)
    {
        IniKey* k = ini.Find(section, key);
        return k ? k->value : "<none>";
    }
    std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        std::string t = TextOf(r);
        RValue_ReleaseRefs(&r);
        return t;
    }
    double Num(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        const double d = r.AsReal();
        RValue_ReleaseRefs(&r);
        return d;
    }
};

TEST_F(IniTest, ParsesValuesQuotesCommentsAndWritesBackReversed)
{
    // Both line endings must parse alike, while Write uses "\r\n" whichever was read.
    for (const char* eol : {"\r\n", "\n"}) {
        std::string text = std::string("[a]") + eol + "x=1" + eol + "; note" + eol +
                           "y=\"two words\" ; c" + eol + "[b]" + eol + "z = 3";
        IniFile ini;
        ASSERT_TRUE(IniFile_OpenFromString(&ini, text.c_str()));
        EXPECT_EQ(Value(ini, "a", "x"), "1") << eol;
        EXPECT_EQ(Value(ini, "a", "y"), "two words") << eol;
        EXPECT_EQ(Value(ini, "b", "z"), "3") << eol;
        ini.dirty = false;
        // Sections and the keys inside them come out last first, each value in quotes. The
        // comments are gone, and so are the spaces around the '=' of z.
        EXPECT_EQ(ini.Write(), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"two words\"\r\nx=\"1\"\r\n");
    }
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"[s]\nv = abc   ; note", "v", "abc"},
        {"[s]\nv='q ; r'", "v", "q ; r"},
        {"[s]\nk=\r\nj=2", "k", "<none>"},       // '=' then a line end: not stored
        {"[s]\nk=", "k", ""},                     // at the very end: stored empty
        {"[s]\nv=\"a\"b\" tail", "v", "a"},       // ends at the closing quote
        {"k=1\n[s]\nk=2", "k", "2"},              // keys before a section are ignored
        {"\xEF\xBB\xBF[s]\nk=bom", "k", "bom"},
        {"[s]\nno equals\nk=v", "no equals\nk", "v"},  // a line without '=' joins the next
        {"[s]\n[s]\nk=late", "k", "late"},
        {"[s ]\nk=1", "k", "<none>"},             // names keep their spaces
        {"", "k", "<none>"},
        {"[open\nk=1", "k", "<none>"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        // The return value is left unchecked, since some of these texts hold no usable section;
        // what counts is what a lookup in "s" finds.
        IniFile_OpenFromString(&ini, c.text);
        EXPECT_EQ(Value(ini, "s", c.key), c.value) << c.text;
    }
    IniFile two;
    IniFile_OpenFromString(&two, "[a]\nk=first\n[a]\nk=second");
    EXPECT_EQ(Value(two, "a", "k"), "second");  // the section that comes last
    // A key held only by the earlier section of that name is not seen.
    IniFile hidden;
    IniFile_OpenFromString(&hidden, "[a]\nonly=1\n[a]\nk=second");
    EXPECT_EQ(Value(hidden, "a", "only"), "<none>");
    EXPECT_EQ(Value(hidden, "a", "k"), "second");
}

TEST_F(IniTest, BuiltinsReadWriteFlushAndClose)
{
    WriteFile(m_bundle + "cfg.ini", "[game]\nlevel=4\nname=ann\n");
    Drop(Call("ini_open", {Str("cfg.ini")}));
    EXPECT_EQ(Num("ini_read_real", {Str("game"), Str("level"), Real(0)}), 4);
    EXPECT_EQ(Text("ini_read_string", {Str("game"), Str("name"), Str("d")}), "ann");
    // The default is given as a real, but the result is text, so 7 arrives as "7".
    EXPECT_EQ(Text("ini_read_string", {Str("game"), Str("none"), Real(7)}), "7");
    // The default of 9 is used only for a missing key. This key exists, so its text is converted,
    // and text without a number gives 0.
    EXPECT_EQ(Num("ini_read_real", {Str("game"), Str("name"), Real(9)}), 0);  // atof("ann")
    EXPECT_EQ(Num("ini_key_exists", {Str("game"), Str("level")}), 1);
    EXPECT_EQ(Num("ini_section_exists", {Str("other")}), 0);
    Drop(Call("ini_write_real", {Str("game"), Str("level"), Real(1)}));
    // A real is stored as text with six decimals, so 1 reads back as "1.000000" through the string
    // builtin.
    EXPECT_EQ(Text("ini_read_string", {Str("game"), Str("level"), Str("")}), "1.000000");
    // This section, key and value together act as a command: the file is written at once, the ini
    // stays open, and no such section is stored.
    Drop(Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")}));
    EXPECT_EQ(ReadFile(m_save + "cfg.ini"), "[game]\r\nname=\"ann\"\r\nlevel=\"1.000000\"\r\n");
    EXPECT_EQ(Num("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
    Drop(Call("ini_key_delete", {Str("game"), Str("name")}));
    // Deleting a section that does not exist leaves the rest as it was.
    Drop(Call("ini_section_delete", {Str("nothing")}));
    // Closing returns the full text and also writes it to the save area; the bundle's file keeps
    // its original contents.
    EXPECT_EQ(Text("ini_close", {}), "[game]\r\nlevel=\"1.000000\"\r\n");
    EXPECT_EQ(ReadFile(m_save + "cfg.ini"), "[game]\r\nlevel=\"1.000000\"\r\n");
    EXPECT_EQ(ReadFile(m_bundle + "cfg.ini"), "[game]\nlevel=4\nname=ann\n");

    // Now the save area's copy is read first.
    Drop(Call("ini_open", {Str("cfg.ini")}));
    // The bundle still says 4, so a result of 1 shows which copy was opened.
    EXPECT_EQ(Num("ini_read_real", {Str("game"), Str("level"), Real(0)}), 1);
    // A clean ini is not written again when another one replaces it.
    WriteFile(m_save + "cfg.ini", "changed");
    Drop(Call("ini_open_from_string", {Str("[q]\nv=\"with \"quote\"")}));
    EXPECT_EQ(ReadFile(m_save + "cfg.ini"), "changed");
    // The value ends at the second quote, so the rest of the line is dropped.
    EXPECT_EQ(Text("ini_read_string", {Str("q"), Str("v"), Str("")}), "with ");
    Drop(Call("ini_write_string", {Str("q"), Str("w"), Str("a\"b")}));
    // The key added last is written first, in line with the reversed order of parsed keys.
    EXPECT_EQ(Text("ini_close", {}), "[q]\r\nw=\"a\"b\"\r\nv=\"with \"\r\n");
    // With no ini open, closing gives an empty text.
    EXPECT_EQ(Text("ini_close", {}), "");
}

TEST_F(IniTest, NoOpenIniRaises)
{
    struct Case {
        const char* builtin;
        int argc;
        const char* error;
    } cases[] = {
        {"ini_read_string", 3, "Trying to read from undefined INI file"},
        {"ini_read_real", 3, "Trying to read from undefined INI file"},
        {"ini_key_exists", 2, "Trying to read from undefined INI file"},
        {"ini_section_exists", 1, "Trying to read from undefined INI file"},
        {"ini_write_string", 3, "Trying to write to undefined INI file"},
        {"ini_write_real", 3, "Trying to write to undefined INI file"},
        {"ini_key_delete", 2, "Trying to change undefined INI file"},
        {"ini_section_delete", 1, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases) {
        // Errors pile up across calls, so each case starts empty and can demand exactly one
        // message.
        Errors().clear();
        std::vector<RValue> args;
        // Even the number arguments are passed as "x", so the missing ini has to be the error
        // reported.
        for (int i = 0; i < c.argc; ++i) args.push_back(Str("x"));
        Drop(Call(c.builtin, args));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.builtin;
    }
    // An empty name opens nothing.
    Drop(Call("ini_open", {Str("")}));
    // Clearing here leaves only the error of the next call, which shows that the empty name left
    // no ini open.
    Errors().clear();
    Drop(Call("ini_section_exists", {Str("x")}));
    EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
