// String constants of compiled code and the string switch: constant
// records that never free their text, copies that outlive the constant's
// own reference, and a switch that takes the first equal case.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"
#include "script/RValue_Operators.h"

namespace {

constinit CompiledString s_empty{""};
constinit CompiledString s_glyphs{
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\xE2\x82\xAC"};
constinit CompiledString s_outline{"GUI_outline"};
// The same text in a second unit has a constant of its own.
constinit CompiledString s_outlineOther{"GUI_outline"};
constinit CompiledString s_attack{"Attack"};
constinit CompiledString s_ping{"Ping"};
constinit CompiledString s_attack2{"Attack"};

constinit CompiledStringSwitch<3> k_messages{{&s_attack, &s_ping, &s_attack2}};

class CompiledStringsTest : public CompiledFixture {};

TEST_F(CompiledStringsTest, ConstantRecordsDoNotOwnTheirText)
{
    const RValue& empty = s_empty.Value();
    ASSERT_EQ(empty.Kind(), VALUE_STRING);
    EXPECT_EQ(empty.str->length, 0x80000000u);
    EXPECT_TRUE(RValue_Equal(&empty, &ScriptVar("").Value()));
    EXPECT_FALSE(RValue_Equal(&empty, &ScriptVar().Value()));

    // Bytes, not characters: 95 ASCII glyphs and a three-byte euro sign.
    EXPECT_EQ(s_glyphs.Value().str->Length(), 98u);
    EXPECT_FALSE(s_glyphs.Value().str->OwnsText());
    EXPECT_EQ(ScriptVar(s_glyphs) == ScriptVar("GUI_outline"), false);

    // One record per constant, even for the same text.
    EXPECT_NE(s_outline.Value().str, s_outlineOther.Value().str);
    EXPECT_TRUE(RValue_Equal(&s_outline.Value(), &s_outlineOther.Value()));
}

TEST_F(CompiledStringsTest, CopiesCountTheRecordAndOutliveTheirHolders)
{
    const int32_t before = s_outline.Value().str->refcount;
    ScriptVar* held = new ScriptVar(s_outline);
    ScriptVar copy(*held);
    EXPECT_EQ(s_outline.Value().str->refcount, before + 2);
    delete held;
    EXPECT_STREQ(copy.Text(), "GUI_outline");
    copy = ScriptVar();
    EXPECT_EQ(s_outline.Value().str->refcount, before);

    // Operations make new strings; the constant is never changed.
    ScriptVar joined = ScriptVar(s_outline) + ScriptVar("!");
    EXPECT_STREQ(joined.Text(), "GUI_outline!");
    EXPECT_NE(joined.Value().str, s_outline.Value().str);
    EXPECT_STREQ(RValue_StringText(&s_outline.Value()), "GUI_outline");
}

TEST_F(CompiledStringsTest, SwitchTakesTheFirstEqualCaseOrTheDefault)
{
    struct Row {
        ScriptVar subject;
        int expected;
    };
    const Row rows[] = {
        {ScriptVar(s_attack), 0},
        {ScriptVar(s_attack2), 0},            // the same text: the first case wins
        {ScriptVar("Pi") + ScriptVar("ng"), 1},  // built at run time
        {ScriptVar("ping"), -1},              // bytes, not case-folded
        {ScriptVar(""), -1},
        {ScriptVar(1.0), -1},
        {ScriptVar(), -1},
    };
    for (const Row& row : rows) EXPECT_EQ(k_messages.Select(row.subject), row.expected);
}

}  // namespace
