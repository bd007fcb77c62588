// The text library over stand-in builtins (Lettering_Recorder.h): the
// state record, keys and handles, the markup reader's table, layout and
// direct drawing read back from the draw recorder, the sweeper and the
// evicting cache under collections, the adaptor and the class helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Foundation_Fixture.h"
#include "Lettering_Recorder.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "script/GC_Main.h"
#include "script/Script_Exception.h"

namespace {

namespace Rec = LetteringRecorder;

CompiledVariable v_current_time{"current_time"};
CompiledVariable v_GUI_outline{"GUI_outline"};
CompiledVariable v_Draw{"Draw"};
CompiledVariable v_Bake{"Bake"};
CompiledVariable v_GetWidth{"GetWidth"};
CompiledVariable v_GetHeight{"GetHeight"};
CompiledVariable v___element{"__element"};
CompiledVariable v___elementsArray{"__elementsArray"};
CompiledVariable v___colourDict{"__colourDict"};
CompiledVariable v___budget{"__budget"};
CompiledVariable v___budgetUsed{"__budgetUsed"};
CompiledVariable v___budgetUsedPrev{"__budgetUsedPrev"};
CompiledVariable v___defaultFont{"__defaultFont"};
CompiledVariable v___elementSweepIndex{"__elementSweepIndex"};
CompiledVariable v___fragmentArray{"__fragmentArray"};
CompiledVariable v___spriteArray{"__spriteArray"};
CompiledVariable v___colour{"__colour"};
CompiledVariable v___string{"__string"};
CompiledVariable v___scale{"__scale"};
CompiledVariable v___x{"__x"};
CompiledVariable v___y{"__y"};
CompiledVariable v___width{"__width"};
CompiledVariable v___image{"__image"};
CompiledVariable v___sprite{"__sprite"};
CompiledVariable v___key{"__key"};
CompiledVariable v___lastDraw{"__lastDraw"};
CompiledVariable v_draw{"draw"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledBuiltin b_names{"variable_struct_get_names"};

class LetteringTest : public FoundationFixture {
protected:
    void RegisterBuiltins() override
    {
        FoundationFixture::RegisterBuiltins();
        Rec::Register();
    }
    void SetUp() override
    {
        FoundationFixture::SetUp();
        Rec::Clear();
        LetteringCache::SetCap(16384);
        SetTime(1000);
    }
    void TearDown() override
    {
        Rec::Clear();
        LetteringCache::Reset();
        FoundationFixture::TearDown();
    }
    static void SetTime(double ms) { Compiled_SetGlobal(v_current_time, ScriptVar(ms)); }
    ScriptVar System() { return Run(dvl_Script___LetteringSystem); }
    ScriptVar Ext(const ScriptVar& text, const ScriptVar& h = {}, const ScriptVar& v = {}, const ScriptVar& font = {},
                  const ScriptVar& scale = {})
    {
        return Run(dvl_Script_LetteringExt, text, h, v, font, scale);
    }
    static ScriptVar Call(const ScriptVar& target, const CompiledVariable& method, std::vector<ScriptVar> args = {})
    {
        std::vector<RValue*> argv;
        for (ScriptVar& a : args) argv.push_back(&a.Value());
        VXObjectBase* global = Variable_GlobalObject();
        return Compiled_CallMethodArgs(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), global,
                                       int(argv.size()), argv.data());
    }
    static bool Same(const ScriptVar& a, const ScriptVar& b)
    {
        return RValue_AsObject(&a.Value()) && RValue_AsObject(&a.Value()) == RValue_AsObject(&b.Value());
    }
    int32_t Elements() { return Compiled_GetMember(System(), v___elementsArray).Length(); }
    // The parser's records of one line (as "colour:text@x" and
    // "sprite#image@x,y"), and its end state.
    std::string Parse(const char* line, double colour = -1)
    {
        ScriptVar runs = ScriptVar::NewArray(), sprites = ScriptVar::NewArray();
        const ScriptVar state =
            Run(dvl_Script___LetteringStringFragment, ScriptVar(line), ScriptVar(12.0), ScriptVar(1.0),
                ScriptVar(colour), runs, sprites);
        std::string out;
        for (int32_t i = 0; i < runs.Length(); ++i) {
            const ScriptVar r = runs[i];
            out += Show(Compiled_GetMember(r, v___colour)) + ":" + Show(Compiled_GetMember(r, v___string)) + "@" +
                   Show(Compiled_GetMember(r, v___x)) + " ";
        }
        for (int32_t i = 0; i < sprites.Length(); ++i) {
            const ScriptVar s = sprites[i];
            out += "spr" + Show(Compiled_GetMember(s, v___sprite)) + "#" + Show(Compiled_GetMember(s, v___image)) +
                   "@" + Show(Compiled_GetMember(s, v___x)) + "," + Show(Compiled_GetMember(s, v___y)) + " ";
        }
        out += "| " + Show(Compiled_GetMember(state, v___x)) + " " + Show(Compiled_GetMember(state, v___colour));
        return out;
    }
};

TEST_F(LetteringTest, TheStateIsMadeOnceWithItsBannerFormatsDictionaryAndSweeper)
{
    const ScriptVar first = System();
    const ScriptVar second = System();
    EXPECT_TRUE(Same(first, second));
    ASSERT_EQ(Rec::Get().trace.size(), 1u);
    EXPECT_EQ(Rec::Get().trace[0], "Lettering: Welcome to Lettering! This is version 1.0, 2000-01-01");
    const std::vector<std::string> calls = {
        "format_begin", "custom 2 1", "texcoord",   "format_end",          "format_begin",
        "custom 2 1",   "colour",     "texcoord",   "format_end",          "time_source_create 0 1 1 -1",
        "time_source_start 2"};
    EXPECT_EQ(Rec::Get().calls, calls);
    EXPECT_EQ(Compiled_GetMember(first, v___budget).Real(), 200);
    EXPECT_EQ(Compiled_GetMember(first, v___defaultFont).Real(), 3);
    const ScriptVar dict = Compiled_GetMember(first, v___colourDict);
    EXPECT_EQ(Run(dvl_Script_LetteringGetColor, ScriptVar("c_orange")).Real(), 4235519);
    EXPECT_EQ(Run(dvl_Script_LetteringGetColor, ScriptVar("/colour")).Real(), -1);
    EXPECT_EQ(Compiled_CallBuiltin(b_names, Variable_GlobalObject(), Variable_GlobalObject(), dict).Length(), 25);
    EXPECT_EQ(Run(dvl_Script_LetteringGetBudget).Real(), 200);
    Run(dvl_Script_LetteringSetBudget);
    EXPECT_EQ(Run(dvl_Script_LetteringGetBudget).Kind(), uint32_t(VALUE_UNDEFINED));
    // A font below 0 gives font 3; what cannot be ordered against 0 (a
    // font's name, undefined) is kept as given, without an error.
    CaptureErrors();
    const struct {
        ScriptVar font;
        const char* kept;
    } fonts[] = {{ScriptVar(-2.0), "3"},   {ScriptVar(-1.0), "3"},       {ScriptVar(0.0), "0"},
                 {ScriptVar("-1"), "3"},   {ScriptVar("GUI_outline"), "GUI_outline"},
                 {ScriptVar(), "undefined"}};
    for (const auto& row : fonts) {
        Run(dvl_Script_LetteringSetDefaultFont, row.font);
        EXPECT_EQ(Show(Run(dvl_Script_LetteringGetDefaultFont)), row.kept) << Show(row.font);
    }
    EXPECT_TRUE(s_errors.empty()) << s_errors.front();
}

TEST_F(LetteringTest, TraceAndErrorTextsTakeTheirPiecesAsValues)
{
    System();
    Rec::Get().trace.clear();
    Run(dvl_Script___LetteringTrace, ScriptVar("a"), ScriptVar(1.0), ScriptVar(2.5));
    Run(dvl_Script___LetteringTrace, ScriptVar("100% %s %n"));
    Run(dvl_Script___LetteringTrace);
    const std::vector<std::string> lines = {"Lettering: a12.50", "Lettering: 100% %s %n", "Lettering: "};
    EXPECT_EQ(Rec::Get().trace, lines);
    CaptureErrors();
    Run(dvl_Script___LetteringError, ScriptVar("x %s"));
    EXPECT_EQ(LastError(), "Lettering 1.0:\nx %s\n ");
}

TEST_F(LetteringTest, KeysFoldDefaultsAndPrintNumbersAsTheEngineDoes)
{
    const ScriptVar text("Hello");
    const ScriptVar base = Ext(text);
    // Omitted, undefined and the default font are one key.
    EXPECT_TRUE(Same(base, Ext(text, ScriptVar(), ScriptVar(), ScriptVar(3.0), ScriptVar(1.0))));
    EXPECT_TRUE(Same(base, Ext(text, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(), ScriptVar(1.0))));
    struct Pair {
        ScriptVar h1, v1, s1, h2, v2, s2;
        bool same;
    };
    const Pair pairs[] = {
        {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(2.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(int32_t(2)), true},
        {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.234), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.2341), true},
        {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.001), false},
        {ScriptVar(1.0), ScriptVar(0.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), false},
        {ScriptVar(3.0), ScriptVar(0.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), true},
    };
    for (const Pair& p : pairs) {
        const ScriptVar a = Ext(text, p.h1, p.v1, ScriptVar(), p.s1);
        const ScriptVar b = Ext(text, p.h2, p.v2, ScriptVar(), p.s2);
        EXPECT_EQ(Same(a, b), p.same) << Show(p.s1) << " / " << Show(p.s2);
    }
    const ScriptVar inf = Ext(text, ScriptVar(), ScriptVar(), ScriptVar(), ScriptVar(INFINITY));
    EXPECT_EQ(Show(Compiled_GetMember(Compiled_GetMember(inf, v___element), v___key)), "Hello:0:3:inf:D");
    // The plain entry point keeps its own elements.
    const ScriptVar plain = Run(dvl_Script_Lettering, text);
    EXPECT_FALSE(Same(plain, base));
    EXPECT_EQ(Show(Compiled_GetMember(Compiled_GetMember(plain, v___element), v___key)), "Hello:0:3:1:A");
    // A new default font is a new key.
    Run(dvl_Script_LetteringSetDefaultFont, ScriptVar(7.0));
    EXPECT_FALSE(Same(base, Ext(text)));
    // The empty text is the null handle, cached nowhere.
    const int32_t before = Elements();
    const ScriptVar null = Ext(ScriptVar(""));
    EXPECT_TRUE(Same(null, Run(dvl_Script_Lettering, ScriptVar(""))));
    EXPECT_EQ(Elements(), before);
    EXPECT_EQ(Call(null, v_GetWidth).Real(), 0);
    EXPECT_EQ(Call(null, v_GetHeight).Real(), 0);
    EXPECT_EQ(Call(null, v_Draw, {ScriptVar(1.0), ScriptVar(2.0)}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call(null, v_Bake).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(Rec::Get().texts.empty());
}

TEST_F(LetteringTest, TheMarkupReaderIsTotal)
{
    System();
    struct Row {
        const char* line;
        const char* records;
        const char* trace;  // the unrecognised tag's trace, or ""
    };
    const Row rows[] = {
        {"", "| 0 -1", ""},
        {"plain", "-1:plain@0 | 50 -1", ""},
        {"[c_red]ab[/c]cd", "255:ab@0 -1:cd@20 | 40 -1", ""},
        {"[c_red]", "| 0 255", ""},
        {"ab[cd", "-1:ab@0 | 20 -1", ""},
        {"a]b", "-1:a]b@0 | 30 -1", ""},
        {"[[c_lime]x", "65280:x@0 | 10 65280", ""},
        {"[]x", "-1:x@0 | 10 -1", "Lettering: Command tag \"\" not recognised"},
        {"[ c_red]x", "-1:x@0 | 10 -1", "Lettering: Command tag \" c_red\" not recognised"},
        {"a[sprTag]b", "-1:a@0 -1:b@26 spr10#0@10,0 | 36 -1", ""},
        {"[sprTag,2,4,-3]", "spr10#2@4,-3 | 16 -1", ""},
        {"[sprWhite,1]", "spr11#1@4,6 | 8 -1", ""},
        {"[sprWhite,abc]x", "-1:x@0 | 10 -1", "Lettering: Command tag \"sprWhite,abc\" not recognised"},
        {"[sprWhite,1,2,3,4]x", "-1:x@0 | 10 -1", "Lettering: Command tag \"sprWhite,1,2,3,4\" not recognised"},
        {"[sprWhite,1e999]x", "-1:x@0 | 10 -1", "Lettering: Command tag \"sprWhite,1e999\" not recognised"},
        {"[objNotASprite]x", "-1:x@0 | 10 -1", "Lettering: Command tag \"objNotASprite\" not recognised"},
        {"Lv 5 [[12]", "-1:Lv 5 @0 | 50 -1", "Lettering: Command tag \"12\" not recognised"},
        {"[a\tb]", "| 0 -1", "Lettering: Command tag \"a?b\" not recognised"},
    };
    for (const Row& row : rows) {
        Rec::Get().trace.clear();
        EXPECT_EQ(Parse(row.line), row.records) << row.line;
        if (*row.trace) {
            ASSERT_EQ(Rec::Get().trace.size(), 1u) << row.line;
            EXPECT_EQ(Rec::Get().trace[0], row.trace);
        } else {
            EXPECT_TRUE(Rec::Get().trace.empty()) << row.line;
        }
    }
    // Hostile sizes: 10^4 "[" yield nothing; a 10 KB tag is quoted to 64
    // bytes.
    Rec::Get().trace.clear();
    EXPECT_EQ(Parse(std::string(10000, '[').c_str()), "| 0 -1");
    const std::string tag = "[" + std::string(10240, 'x') + "]";
    EXPECT_EQ(Parse(tag.c_str()), "| 0 -1");
    ASSERT_EQ(Rec::Get().trace.size(), 1u);
    EXPECT_EQ(Rec::Get().trace[0], "Lettering: Command tag \"" + std::string(64, 'x') + "\" not recognised");
}

TEST_F(LetteringTest, LiteralTextShowsItsBracketsAndSetsNoColour)
{
    System();
    const ScriptVar literal = Run(dvl_Script_LetteringLiteral, ScriptVar("[c_red]x"));
    EXPECT_EQ(Show(literal), "\xEE\x81\x9B" "c_red]x");
    const ScriptVar handle = Ext(literal);
    Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    ASSERT_EQ(Rec::Get().texts.size(), 1u);
    EXPECT_EQ(Rec::Get().texts[0].text, "\xEE\x81\x9B" "c_red]x");
    EXPECT_EQ(Rec::Get().texts[0].colour, 16777215);
    // Decomposition keeps code points whole and pads with 0.
    const ScriptVar parts = Run(dvl_Script___LetteringStringDecompose, ScriptVar("ab\xC3\xA9" "cd"), ScriptVar(7.0));
    ASSERT_EQ(parts.Length(), 7);
    EXPECT_EQ(Show(parts[2]), "\xC3\xA9");
    EXPECT_EQ(Show(parts[6]), "0");
    EXPECT_EQ(Run(dvl_Script___LetteringStringDecompose, ScriptVar("")).Length(), 0);
}

TEST_F(LetteringTest, FormattedLinesAlignOneByOneAndDrawAtTheirScale)
{
    // Lines 20 and 10 wide, 12 high, centred both ways at scale 2.
    const ScriptVar handle = Ext(ScriptVar("[c_red]ab\nc"), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(), ScriptVar(2.0));
    EXPECT_EQ(Call(handle, v_GetWidth).Real(), 40);
    EXPECT_EQ(Call(handle, v_GetHeight).Real(), 48);
    Rec::Get().font = 9;
    Rec::Get().colour = 5;
    Call(handle, v_Draw, {ScriptVar(100.0), ScriptVar(100.0), ScriptVar(65280.0), ScriptVar(0.5)});
    const std::vector<Rec::TextDraw>& texts = Rec::Get().texts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "ab");
    EXPECT_EQ(texts[0].x, 80);
    EXPECT_EQ(texts[0].y, 76);
    EXPECT_EQ(texts[1].x, 90);
    EXPECT_EQ(texts[1].y, 100);
    // The colour carries across the line break; the caller's colour only
    // reaches runs without one. Scale, alpha, font and alignments 0.
    EXPECT_EQ(texts[0].colour, 255);
    EXPECT_EQ(texts[1].colour, 255);
    EXPECT_EQ(texts[1].xscale, 2);
    EXPECT_EQ(texts[1].alpha, 0.5);
    EXPECT_EQ(texts[1].font, 3);
    EXPECT_EQ(texts[1].hAlign, 0);
    // After the draw: the library's defaults.
    EXPECT_EQ(Rec::Get().font, -1);
    EXPECT_EQ(Rec::Get().colour, 16777215);
    EXPECT_EQ(Rec::Get().alpha, 1);

    // Right and bottom: offsets -20 and -10, first top at -24.
    Rec::Get().texts.clear();
    Call(Ext(ScriptVar("[/c]ab\nc"), ScriptVar(2.0), ScriptVar(2.0)), v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_EQ(Rec::Get().texts[0].x, -20);
    EXPECT_EQ(Rec::Get().texts[0].y, -24);
    EXPECT_EQ(Rec::Get().texts[1].x, -10);
    EXPECT_EQ(Rec::Get().texts[0].colour, 16777215);

    // A sprite record at (3, -2) drawn at (50, 60) at scale 2 lands at
    // (56, 56), white, unrotated, with the draw alpha, after the text.
    Call(Ext(ScriptVar("[sprTag,0,3,-2]x"), ScriptVar(), ScriptVar(), ScriptVar(), ScriptVar(2.0)), v_Draw,
         {ScriptVar(50.0), ScriptVar(60.0), ScriptVar(), ScriptVar(0.25)});
    ASSERT_EQ(Rec::Get().sprites.size(), 1u);
    const Rec::SpriteDraw& sprite = Rec::Get().sprites[0];
    EXPECT_EQ(sprite.x, 56);
    EXPECT_EQ(sprite.y, 56);
    EXPECT_EQ(sprite.xscale, 2);
    EXPECT_EQ(sprite.colour, 16777215);
    EXPECT_EQ(sprite.alpha, 0.25);

    // Only sprites: no size, nothing aligned.
    const ScriptVar only = Ext(ScriptVar("[sprTag]"), ScriptVar(1.0), ScriptVar(1.0));
    EXPECT_EQ(Call(only, v_GetWidth).Real(), 0);
    EXPECT_EQ(Call(only, v_GetHeight).Real(), 0);

    // Empty lines are lines, and so is the one after a trailing break.
    struct Lines {
        const char* text;
        double height;
    } lines[] = {{"[/c]a\n\nb", 36}, {"[/c]a\n", 24}, {"[/c]a\n\n", 36}};
    for (const Lines& row : lines) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Call(Ext(ScriptVar(row.text)), v_GetHeight).Real(), row.height);
    }
}

TEST_F(LetteringTest, TextWithoutTagsIsDrawnWholeByTheEngine)
{
    const ScriptVar one = Ext(ScriptVar("a\nbc"), ScriptVar(1.0), ScriptVar(2.0));
    Call(one, v_Draw, {ScriptVar(10.0), ScriptVar(20.0), ScriptVar(255.0)});
    const ScriptVar half = Ext(ScriptVar("a\nbc"), ScriptVar(), ScriptVar(), ScriptVar(), ScriptVar(0.5));
    Call(half, v_Draw, {ScriptVar(10.0), ScriptVar(20.0), ScriptVar(), ScriptVar(), ScriptVar("effects")});
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_EQ(Rec::Get().texts[0].text, "a\nbc");
    EXPECT_EQ(Rec::Get().texts[0].hAlign, 1);
    EXPECT_EQ(Rec::Get().texts[0].vAlign, 2);
    EXPECT_EQ(Rec::Get().texts[0].colour, 255);
    EXPECT_EQ(Rec::Get().texts[1].xscale, 0.5);
    EXPECT_EQ(Rec::Get().texts[1].colour, 16777215);
    // Sizes: aligned axes from the layout, the others measured on demand
    // with the draw font left as found.
    EXPECT_EQ(Call(one, v_GetWidth).Real(), 20);
    EXPECT_EQ(Call(one, v_GetHeight).Real(), 24);
    Rec::Get().font = 7;
    EXPECT_EQ(Call(half, v_GetWidth).Real(), 10);
    EXPECT_EQ(Rec::Get().font, 7);
    // The plain element and the native draw: markup shows as typed.
    Rec::Get().texts.clear();
    Call(Run(dvl_Script_Lettering, ScriptVar("[c_red]x")), v_Draw, {ScriptVar(1.0), ScriptVar(2.0)});
    Run(dvl_Script_LetteringDrawNative, ScriptVar(1.0), ScriptVar(2.0), ScriptVar("[c_red]y"));
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_EQ(Rec::Get().texts[0].text, "[c_red]x");
    EXPECT_EQ(Rec::Get().texts[1].text, "[c_red]y");
    EXPECT_EQ(Rec::Get().texts[1].font, 3);
    EXPECT_EQ(Rec::Get().font, -1);
}

COMPILED_FUNCTION(test_lettering_raise)
{
    CompiledFrame frame(test_lettering_raise_entry, self, result, argc, args);
    Compiled_Throw(ScriptVar("draw failed"));
}

// The immediate draw: its defaults, the font cut to its whole number, the
// scale on both axes, and the library's draw state after it whatever it was.
TEST_F(LetteringTest, TheImmediateDrawTakesItsDefaultsAndLeavesTheLibrarysState)
{
    Run(dvl_Script_LetteringSetDefaultFont, ScriptVar(7.0));
    Run(dvl_Script_LetteringDrawNative, ScriptVar(1.0), ScriptVar(2.0), ScriptVar("a"));
    const ScriptVar none;
    Run(dvl_Script_LetteringDrawNative, ScriptVar(3.0), ScriptVar(4.0), ScriptVar("b"), ScriptVar(255.0),
        ScriptVar(0.5), ScriptVar(1.0), ScriptVar(2.0), ScriptVar(9.7), ScriptVar(2.0), ScriptVar("effects"));
    Run(dvl_Script_LetteringDrawNative, ScriptVar(5.0), ScriptVar(6.0), ScriptVar("c"), none, none, none, none,
        ScriptVar(-3.5));
    ASSERT_EQ(Rec::Get().texts.size(), 3u);
    const Rec::TextDraw& a = Rec::Get().texts[0];
    EXPECT_EQ((std::vector<double>{a.x, a.y, a.xscale, a.yscale, a.colour, a.alpha, a.font, a.hAlign, a.vAlign}),
              (std::vector<double>{1, 2, 1, 1, 16777215, 1, 7, 0, 0}));
    const Rec::TextDraw& b = Rec::Get().texts[1];
    EXPECT_EQ((std::vector<double>{b.x, b.y, b.xscale, b.yscale, b.colour, b.alpha, b.font, b.hAlign, b.vAlign}),
              (std::vector<double>{3, 4, 2, 2, 255, 0.5, 9, 1, 2}));
    EXPECT_EQ(Rec::Get().texts[2].font, -3);
    EXPECT_EQ((std::vector<double>{Rec::Get().font, Rec::Get().colour, Rec::Get().alpha, Rec::Get().hAlign,
                                   Rec::Get().vAlign}),
              (std::vector<double>{-1, 16777215, 1, 0, 0}));
}

TEST_F(LetteringTest, HandlesStampTheirDrawAndNotWhenItRaises)
{
    const ScriptVar handle = Ext(ScriptVar("x"));
    const ScriptVar element = Compiled_GetMember(handle, v___element);
    EXPECT_EQ(Show(element), Show(Compiled_GetMember(element, v___key)));
    SetTime(5000);
    Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    EXPECT_EQ(Compiled_GetMember(element, v___lastDraw).Real(), 5000);
    Call(handle, v_Bake);
    Compiled_SetMember(element, v_Draw, Method(test_lettering_raise));
    SetTime(6000);
    EXPECT_THROW(Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)}), VXDVLException);
    EXPECT_EQ(Compiled_GetMember(element, v___lastDraw).Real(), 5000);
}

TEST_F(LetteringTest, TheAdaptorDrawsInItsFontAndPutsTheFilterBack)
{
    Compiled_SetGlobal(v_GUI_outline, ScriptVar(7.0));
    ScriptVar chain = Run(dvl_Script_lettering, ScriptVar("[c_red]Red[/c] white"));
    chain = Call(chain, v_base_format, {ScriptVar("ignored"), ScriptVar(65280.0)});
    chain = Call(chain, v_scale, {ScriptVar(0.5)});
    chain = Call(chain, v_align, {ScriptVar(1.0)});
    Call(chain, v_draw, {ScriptVar(100.0), ScriptVar(50.0), ScriptVar(99.0)});
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_EQ(Rec::Get().texts[0].font, 7);
    EXPECT_EQ(Rec::Get().texts[0].colour, 255);
    EXPECT_EQ(Rec::Get().texts[1].colour, 65280);
    EXPECT_EQ(Rec::Get().texts[0].x, 100 - 0.5 * 90 / 2);
    EXPECT_EQ(Rec::Get().texts[0].y, 50);
    EXPECT_FALSE(Rec::Get().filter);
    // Each chain starts from the defaults: white, scale 1, left and top.
    Rec::Get().texts.clear();
    Call(Run(dvl_Script_lettering, ScriptVar("[/c]x")), v_draw, {ScriptVar(1.0), ScriptVar(2.0)});
    ASSERT_EQ(Rec::Get().texts.size(), 1u);
    EXPECT_EQ(Rec::Get().texts[0].colour, 16777215);
    EXPECT_EQ(Rec::Get().texts[0].xscale, 1);
    EXPECT_EQ(Rec::Get().texts[0].x, 1);
    // A cached text draws under the filter as it finds it on, without
    // switching it; one found off is switched on for the draw and back.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "filter on" : "filter off");
        Rec::Get().filter = on;
        Rec::Get().calls.clear();
        Rec::Get().texts.clear();
        Call(Run(dvl_Script_lettering, ScriptVar("[/c]x")), v_draw, {ScriptVar(1.0), ScriptVar(2.0)});
        ASSERT_EQ(Rec::Get().texts.size(), 1u);
        EXPECT_EQ(Rec::Get().filter, on);
        const std::vector<std::string> switched = {"filter on", "filter off"};
        EXPECT_EQ(Rec::Get().calls, on ? std::vector<std::string>() : switched);
    }
    // The filter comes back when the entry point raises.
    Rec::Get().filter = true;
    Rec::Get().calls.clear();
    chain = Call(Run(dvl_Script_lettering, ScriptVar("x")), v_align, {ScriptVar("a"), ScriptVar("b")});
    EXPECT_THROW(Call(chain, v_draw, {ScriptVar(1.0), ScriptVar(2.0)}), VXDVLException);
    EXPECT_TRUE(Rec::Get().filter);
    const std::vector<std::string> filters = {"filter on"};
    EXPECT_EQ(Rec::Get().calls, filters);
}

// The adaptor draws a cached text from what its first draw read off the
// element: every later draw makes the calls the handle's own Draw makes for
// the same text, colour, scale and alignment, and follows a change of any
// of them, a bake, a replaced Draw and a cleared cache.
TEST_F(LetteringTest, TheAdaptorsRepeatedDrawsAreTheHandlesDraws)
{
    Compiled_SetGlobal(v_GUI_outline, ScriptVar(7.0));
    auto adapt = [&](const char* text, const ScriptVar& colour, const ScriptVar& scale, double h) {
        ScriptVar chain = Run(dvl_Script_lettering, ScriptVar(text));
        if (colour.Kind() != VALUE_UNDEFINED) chain = Call(chain, v_base_format, {ScriptVar("GUI_outline"), colour});
        if (scale.Kind() != VALUE_UNDEFINED) chain = Call(chain, v_scale, {scale});
        chain = Call(chain, v_align, {ScriptVar(h), ScriptVar(0.0)});
        Call(chain, v_draw, {ScriptVar(100.0), ScriptVar(50.0)});
    };
    auto show = [](const std::vector<Rec::TextDraw>& draws) {
        std::string out;
        for (const Rec::TextDraw& d : draws)
            out += d.text + "@" + Show(ScriptVar(d.x)) + "," + Show(ScriptVar(d.y)) + " x" + Show(ScriptVar(d.xscale)) +
                   " c" + Show(ScriptVar(d.colour)) + " a" + Show(ScriptVar(d.alpha)) + " f" +
                   Show(ScriptVar(d.font)) + " h" + Show(ScriptVar(d.hAlign)) + ";";
        return out;
    };
    struct Case {
        const char* text;
        ScriptVar colour, scale;
        double h;
    };
    const Case cases[] = {
        {"[c_red]Red[/c] white", ScriptVar(65280.0), ScriptVar(0.5), 0},
        {"[c_red]Red[/c] white", ScriptVar(255.0), ScriptVar(0.5), 0},   // another colour
        {"[c_red]Red[/c] white", ScriptVar(255.0), ScriptVar(2.0), 1},   // another scale and alignment
        {"[c_red]Red[/c]\n[c_lime]two", ScriptVar(), ScriptVar(), 2},
        {"Level 7", ScriptVar(65280.0), ScriptVar(0.5), 0},
        {"Level 8", ScriptVar(65280.0), ScriptVar(0.5), 0},               // another text
        {"Level 8", ScriptVar(), ScriptVar(), 1},                         // scale 1: draw_text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string(c.text);
        // The handle's own draw of the same text, colour, scale and alignment.
        Rec::Get().texts.clear();
        const ScriptVar handle = Ext(ScriptVar(text.c_str()), ScriptVar(c.h), ScriptVar(), ScriptVar(7.0), c.scale);
        Call(handle, v_Draw, {ScriptVar(100.0), ScriptVar(50.0), c.colour});
        const std::string expected = show(Rec::Get().texts);
        ASSERT_FALSE(expected.empty());
        for (int draw = 0; draw < 3; ++draw) {
            Rec::Get().texts.clear();
            Rec::Get().font = 3;
            Rec::Get().alpha = 0.5;
            SetTime(2000 + draw);
            adapt(c.text, c.colour, c.scale, c.h);
            EXPECT_EQ(show(Rec::Get().texts), expected);
            EXPECT_EQ(Rec::Get().font, -1);
            EXPECT_EQ(Rec::Get().alpha, 1);
            EXPECT_EQ(Compiled_GetMember(Compiled_GetMember(handle, v___element), v___lastDraw).Real(), 2000 + draw);
        }
    }
    // A bake: the next draw submits the buffer.
    const ScriptVar handle = Ext(ScriptVar("Level 8"), ScriptVar(0.0), ScriptVar(), ScriptVar(7.0), ScriptVar(0.5));
    Call(handle, v_Bake);
    Rec::Get().texts.clear();
    adapt("Level 8", ScriptVar(65280.0), ScriptVar(0.5), 0);
    EXPECT_TRUE(Rec::Get().texts.empty());
    EXPECT_EQ(Rec::Get().submits.size(), 1u);
    // A Draw a script put in: called, and a raise leaves the stamp.
    const ScriptVar element = Compiled_GetMember(handle, v___element);
    Compiled_SetMember(element, v_Draw, Method(test_lettering_raise));
    SetTime(9000);
    EXPECT_THROW(adapt("Level 8", ScriptVar(65280.0), ScriptVar(0.5), 0), VXDVLException);
    EXPECT_NE(Compiled_GetMember(element, v___lastDraw).Real(), 9000);
    EXPECT_FALSE(Rec::Get().filter);
    // A cleared cache: a new element, drawn as before.
    Run(dvl_Script___LetteringClearCache);
    GC_FullCollect();
    Rec::Get().texts.clear();
    adapt("Level 8", ScriptVar(65280.0), ScriptVar(0.5), 0);
    adapt("Level 8", ScriptVar(65280.0), ScriptVar(0.5), 0);
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_EQ(show({Rec::Get().texts[1]}), "Level 8@100,50 x0.50 c65280 a1 f7 h0;");
}

// The sweeper and the cache under collections. Handles a test keeps are
// held in a global (C++ locals are no collection roots).
CompiledVariable v_held{"lettering_test_held"};

TEST_F(LetteringTest, TheSweeperRemovesUndrawnTextsWhoseHandlesAreGone)
{
    System();
    Compiled_SetGlobal(v_held, Ext(ScriptVar("kept")));
    for (int i = 0; i < 3; ++i) Ext(ScriptVar(("gone" + std::to_string(i)).c_str()));
    ASSERT_EQ(Elements(), 4);
    GC_FullCollect();
    // Drawn exactly 1000 ms ago: kept.
    SetTime(2000);
    for (int i = 0; i < 8; ++i) Rec::Tick();
    EXPECT_EQ(Elements(), 4);
    SetTime(2001);
    for (int i = 0; i < 8; ++i) Rec::Tick();
    EXPECT_EQ(Elements(), 1);
    EXPECT_EQ(LetteringCache::Size(), 1u);
    // The held handle is still the one the entry point gives.
    EXPECT_TRUE(Same(Compiled_GetGlobal(v_held), Ext(ScriptVar("kept"))));
    // The budget account moves on every tick.
    Compiled_SetMember(System(), v___budgetUsed, ScriptVar(77.0));
    Rec::Tick();
    EXPECT_EQ(Compiled_GetMember(System(), v___budgetUsedPrev).Real(), 77);
    EXPECT_EQ(Compiled_GetMember(System(), v___budgetUsed).Real(), 0);
}

// Each tick inspects the square root of the count (fixed before it
// starts), round-robin from one past the last index; an element that slides
// into a freed slot waits for a later tick.
TEST_F(LetteringTest, TheSweeperWalksRoundRobinFromOnePastItsIndex)
{
    System();
    for (const char* text : {"e0", "e1", "e2", "e3"}) Ext(ScriptVar(text));
    GC_FullCollect();
    SetTime(5000);
    const auto keys = [this] {
        const ScriptVar array = Compiled_GetMember(System(), v___elementsArray);
        std::string out;
        for (int32_t i = 0; i < array.Length(); ++i) out += Show(Compiled_GetMember(array[i], v___key)).substr(0, 2);
        return out + "@" + Show(Compiled_GetMember(System(), v___elementSweepIndex));
    };
    const std::vector<std::string> after = {"e0e2@2", "e0@1", "@0"};
    for (const std::string& expected : after) {
        Rec::Tick();
        EXPECT_EQ(keys(), expected);
    }
}

TEST_F(LetteringTest, DistinctTextsDrawnOnceLeaveTheCacheAndHeldHandlesKeepTheirs)
{
    System();
    const ScriptVar keptHandle = Ext(ScriptVar("held"));
    Compiled_SetGlobal(v_held, keptHandle);
    double now = 1000;
    int32_t peak = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        for (int i = 0; i < 10; ++i) {
            const std::string text = "timer " + std::to_string(frame * 10 + i);
            Call(Ext(ScriptVar(text.c_str())), v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
        }
        if (frame % 10 == 0) GC_FullCollect();
        now += 100;
        SetTime(now);
        Rec::Tick();
        peak = std::max(peak, Elements());
    }
    EXPECT_LT(Elements(), 800);
    EXPECT_EQ(size_t(Elements()), LetteringCache::Size());
    // The draw path's index follows the cache, not its cap: the swept
    // texts' entries do not pile up (10,000 of them were drawn).
    EXPECT_LT(LetteringCache::IndexSize(), 2 * std::max<size_t>(LetteringCache::Size(), 1024));
    EXPECT_TRUE(Same(Compiled_GetGlobal(v_held), Ext(ScriptVar("held"))));

    // A text whose handle is gone but whose element is cached comes back
    // in a new handle around the same element.
    const ScriptVar first = Ext(ScriptVar("again"));
    const ScriptVar element = Compiled_GetMember(first, v___element);
    Compiled_SetGlobal(v_held, element);
    GC_FullCollect();
    const ScriptVar second = Ext(ScriptVar("again"));
    EXPECT_TRUE(Same(Compiled_GetMember(second, v___element), Compiled_GetGlobal(v_held)));
}

// Texts that differ only in their last byte, short or long, or only in
// their scale keep their own elements however often they are asked for.
TEST_F(LetteringTest, CloseTextsKeepTheirOwnElements)
{
    const std::string longer(45, 'x'), edge(39, 'y');
    const std::vector<std::string> texts = {"a", "b", longer + "1", longer + "2", edge + "1", edge + "2"};
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string& text : texts) {
            for (const double scale : {1.0, 0.5}) {
                SCOPED_TRACE(text + " " + std::to_string(scale));
                const ScriptVar handle = Ext(ScriptVar(text.c_str()), {}, {}, ScriptVar(7.0), ScriptVar(scale));
                const ScriptVar element = Compiled_GetMember(handle, v___element);
                EXPECT_EQ(Compiled_GetMember(element, v___string).Text(), text);
                EXPECT_EQ(Compiled_GetMember(element, v___scale).Real(), scale);
            }
        }
    }
    EXPECT_EQ(Elements(), int32_t(2 * texts.size()));
}

// A text value drawn again finds the element of its own characters, never
// that of another value whose memory it took: each call below passes a value
// of its own, freed after the call, so the next value may lie where the last
// one lay (the engine's pools hand a freed record's memory to the next one;
// the elements keep the records of the values that made them, not these).
// Values kept find theirs again after thousands of others were drawn, and at
// another scale another element.
TEST_F(LetteringTest, AKeptTextValueFindsTheElementOfItsOwnValues)
{
    auto elementOf = [&](const ScriptVar& value, double scale) {
        return Compiled_GetMember(Ext(value, {}, {}, ScriptVar(7.0), ScriptVar(scale)), v___element);
    };
    std::vector<std::pair<ScriptVar, ScriptVar>> kept;   // a text value, its element
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "line " + std::to_string(i);
        ScriptVar element;
        for (int call = 0; call < 3; ++call) {   // made, then found
            element = elementOf(ScriptVar(text.c_str()), 1.0);
            ASSERT_EQ(Compiled_GetMember(element, v___string).Text(), text);
        }
        if (i % 3 == 0) {
            const ScriptVar value(text.c_str());
            for (int call = 0; call < 2; ++call) EXPECT_TRUE(Same(elementOf(value, 1.0), element));
            kept.emplace_back(value, element);
        }
    }
    for (const auto& [value, element] : kept) {
        SCOPED_TRACE(value.Text());
        EXPECT_TRUE(Same(elementOf(value, 1.0), element));
        const ScriptVar half = elementOf(value, 0.5);
        EXPECT_EQ(std::string(Compiled_GetMember(half, v___string).Text()), std::string(value.Text()));
        EXPECT_EQ(Compiled_GetMember(half, v___scale).Real(), 0.5);
        EXPECT_TRUE(Same(elementOf(value, 1.0), element));
    }
    EXPECT_EQ(Elements(), 3000 + int32_t(kept.size()));
}

// The adaptor takes a cached text's live handle without the entry point;
// a handle the collector took is made anew around the same element.
TEST_F(LetteringTest, TheAdaptorRewrapsACachedTextWhoseHandleWasCollected)
{
    Compiled_SetGlobal(v_GUI_outline, ScriptVar(7.0));
    auto adapt = [&] {
        const ScriptVar chain = Call(Run(dvl_Script_lettering, ScriptVar("Level 9")), v_scale, {ScriptVar(0.5)});
        Call(chain, v_draw, {ScriptVar(10.0), ScriptVar(20.0)});
    };
    adapt();
    Compiled_SetGlobal(v_held, Compiled_GetMember(Ext(ScriptVar("Level 9"), {}, {}, ScriptVar(7.0), ScriptVar(0.5)),
                                                  v___element));
    GC_FullCollect();
    Rec::Get().texts.clear();
    adapt();
    adapt();
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    for (const Rec::TextDraw& d : Rec::Get().texts) {
        EXPECT_EQ(d.text, "Level 9");
        EXPECT_EQ(d.x, 10);
        EXPECT_EQ(d.xscale, 0.5);
    }
    EXPECT_EQ(Elements(), 1);
    EXPECT_TRUE(Same(Compiled_GetMember(Ext(ScriptVar("Level 9"), {}, {}, ScriptVar(7.0), ScriptVar(0.5)), v___element),
                     Compiled_GetGlobal(v_held)));
}

TEST_F(LetteringTest, PastTheCapAMissEvictsTheLeastRecentlyDrawnUnheldText)
{
    System();
    LetteringCache::SetCap(3);
    Compiled_SetGlobal(v_held, Ext(ScriptVar("a")));
    SetTime(2000);
    Call(Ext(ScriptVar("b")), v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    SetTime(1500);
    Call(Ext(ScriptVar("c")), v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    GC_FullCollect();
    Ext(ScriptVar("d"));
    EXPECT_EQ(Elements(), 3);
    EXPECT_EQ(LetteringCache::Find("c:0:3:1:D"), nullptr);
    EXPECT_NE(LetteringCache::Find("a:0:3:1:D"), nullptr);
    EXPECT_NE(LetteringCache::Find("b:0:3:1:D"), nullptr);
    // Nothing to evict: the cache grows rather than break a held handle.
    LetteringCache::SetCap(1);
    Compiled_SetGlobal(v_held, Ext(ScriptVar("e")));
    Ext(ScriptVar("f"));
    EXPECT_EQ(Run(dvl_Script___LetteringClearCache).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Elements(), 0);
    EXPECT_EQ(LetteringCache::Size(), 0u);
}

// An eighth of the cap leaves at a time: neighbours in the elements array
// go together and a held element between them stays, the rest keeping
// their order.
TEST_F(LetteringTest, AnEvictionTakesTheOldestEighthAndKeepsTheOrderOfTheRest)
{
    System();
    LetteringCache::SetCap(24);
    auto text = [](int i) { return "t" + std::to_string(i); };
    for (int i = 0; i < 24; ++i) {
        const ScriptVar handle = Ext(ScriptVar(text(i).c_str()));
        if (i == 7) Compiled_SetGlobal(v_held, handle);
        SetTime(i == 5 ? 100 : i == 6 ? 110 : i == 9 ? 120 : i == 7 ? 50 : 1000 + i);
        Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    }
    GC_FullCollect();
    Ext(ScriptVar("new"));
    std::vector<std::string> keys;
    const ScriptVar array = Compiled_GetMember(System(), v___elementsArray);
    for (int32_t i = 0; i < array.Length(); ++i) keys.emplace_back(Compiled_GetMember(array[i], v___key).Text());
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i) {
        if (i != 5 && i != 6 && i != 9) expected.push_back(text(i) + ":0:3:1:D");
    }
    expected.push_back("new:0:3:1:D");
    EXPECT_EQ(keys, expected);
    for (int i : {5, 6, 9}) EXPECT_EQ(LetteringCache::Find(text(i) + ":0:3:1:D"), nullptr);
    EXPECT_EQ(LetteringCache::Size(), 22u);
}

// A walk that found every handle held waits for an eighth of the cap of
// new texts before the next one; then the texts let go meanwhile leave as
// usual, the oldest first.
TEST_F(LetteringTest, AfterAWalkFindsEveryTextHeldTheNextWaitsForAnEighthOfTheCap)
{
    System();
    LetteringCache::SetCap(16);
    std::vector<ScriptVar> held;
    for (int i = 0; i < 17; ++i) {
        SetTime(1000 + i);
        held.push_back(Ext(ScriptVar(("h" + std::to_string(i)).c_str())));
        Call(held.back(), v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    }
    EXPECT_EQ(LetteringCache::Size(), 17u);
    held.clear();
    GC_FullCollect();
    Ext(ScriptVar("after 1"));
    EXPECT_EQ(LetteringCache::Size(), 18u);
    Ext(ScriptVar("after 2"));
    EXPECT_EQ(LetteringCache::Size(), 17u);
    EXPECT_EQ(LetteringCache::Find("h0:0:3:1:D"), nullptr);
    EXPECT_EQ(LetteringCache::Find("h1:0:3:1:D"), nullptr);
    EXPECT_NE(LetteringCache::Find("h2:0:3:1:D"), nullptr);
}

// The class helper: a parent's body before the child's, statics made once
// (the parent's first), and a construction from inside the statics'
// routine that sees them half made instead of making them again.
std::vector<std::string> g_order;
COMPILED_FUNCTION(test_class_parent)
{
    CompiledFrame frame(test_class_parent_entry, self, result, argc, args);
    g_order.push_back("parent body " + std::to_string(argc));
    return frame.Return();
}
COMPILED_FUNCTION(test_class_child)
{
    CompiledFrame frame(test_class_child_entry, self, result, argc, args);
    g_order.push_back("child body " + std::to_string(argc));
    return frame.Return();
}
extern const CompiledClass k_testChild;
const CompiledClass k_testParent{test_class_parent_entry, nullptr,
                                 [](VXObjectBase*) { g_order.push_back("parent statics"); }};
const CompiledClass k_testChild{test_class_child_entry, &k_testParent, [](VXObjectBase*) {
                                    g_order.push_back("child statics");
                                    Compiled_New(k_testChild);
                                }};

TEST_F(LetteringTest, ClassesRunTheParentFirstAndMakeTheirStaticsOnce)
{
    g_order.clear();
    Compiled_New(k_testChild, ScriptVar(1.0));
    Compiled_New(k_testChild, ScriptVar(1.0), ScriptVar(2.0));
    const std::vector<std::string> order = {"parent statics", "child statics", "parent body 0", "child body 0",
                                            "parent body 0", "child body 1",  "parent body 0", "child body 2"};
    EXPECT_EQ(g_order, order);
    // Members an instance lacks come from the class's statics, then the
    // parent's: the base's toString answers through an element.
    const ScriptVar handle = Ext(ScriptVar("k"));
    EXPECT_EQ(Show(Compiled_GetMember(handle, v___element)), "k:0:3:1:D");
}


// --- Baking.

CompiledVariable v___tickMethod{"__tickMethod"};
CompiledVariable v___Destroy{"__Destroy"};
CompiledVariable v___vertexBuffer{"__vertexBuffer"};
CompiledVariable v___vertexBaker{"__vertexBaker"};
CompiledVariable v___glyphX{"__glyphX"};
CompiledVariable v___glyphY{"__glyphY"};
CompiledVariable v___fontGlyphStruct{"__fontGlyphStruct"};
CompiledVariable v___BakeVertexBufferTimed{"__BakeVertexBufferTimed"};
CompiledVariable v_offset{"offset"};
CompiledVariable v_yOffset{"yOffset"};
CompiledVariable v_fastGlyphs{"fastGlyphs"};
CompiledVariable v_isDynamic{"__isDynamic"};
CompiledVariable v_fontGlyphs{"glyphs"};
CompiledBuiltin b_fromHash{"struct_get_from_hash"};
CompiledBuiltin b_glyphNames{"variable_struct_get_names"};
const char kGlyphOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
CompiledVariable v_w{"w"};
CompiledVariable v_h{"h"};
CompiledVariable v_dropShadowAlpha{"dropShadowAlpha"};
CompiledVariable v_dropShadowSoftness{"dropShadowSoftness"};
CompiledVariable v_dropShadowEnable{"dropShadowEnable"};
CompiledVariable v_dropShadowOffsetX{"dropShadowOffsetX"};
CompiledVariable v_dropShadowOffsetY{"dropShadowOffsetY"};
CompiledVariable v_dropShadowColour{"dropShadowColour"};
CompiledVariable v___lineStringArray{"__lineStringArray"};
CompiledVariable v___BakeVertexBuffer{"__BakeVertexBuffer"};

CompiledBuiltin b_variable_struct_get{"variable_struct_get"};
CompiledBuiltin b_array_push_test{"array_push"};

class LetteringBakeTest : public LetteringTest {
protected:
    template <class... A>
    static ScriptVar Builtin(const CompiledBuiltin& b, const A&... args)
    {
        return Compiled_CallBuiltin(b, Variable_GlobalObject(), Variable_GlobalObject(), args...);
    }
    // The results of ticking until true (at most `most` ticks), as "F..T".
    static std::string Ticks(const ScriptVar& baker, int most = 64)
    {
        std::string out;
        for (int i = 0; i < most; ++i) {
            const bool done = Call(baker, v___tickMethod).Bool();
            out += done ? 'T' : 'F';
            if (done) break;
        }
        return out;
    }
    static const Rec::Buffer& BufferOf(const ScriptVar& holder)
    {
        return Rec::Get().buffers.at(size_t(Compiled_GetMember(holder, v___vertexBuffer).Int()));
    }
    void SetBudget(double budget, double used)
    {
        Compiled_SetMember(System(), v___budget, ScriptVar(budget));
        Compiled_SetMember(System(), v___budgetUsed, ScriptVar(used));
    }
    static ScriptVar Piece(const char* text, double x, double y, double colour = -1)
    {
        ScriptVar p = Compiled_NewStruct();
        Compiled_SetMember(p, v___string, ScriptVar(text));
        Compiled_SetMember(p, v___x, ScriptVar(x));
        Compiled_SetMember(p, v___y, ScriptVar(y));
        Compiled_SetMember(p, v___colour, ScriptVar(colour));
        return p;
    }
};

TEST_F(LetteringBakeTest, ThePlainBakerWritesLinesInBoundedTicks)
{
    System();
    // Ticks until the freeze, and vertices (3 for the degenerate triangle,
    // 6 a glyph; spaces and unknown characters write none).
    struct Row {
        const char* text;
        const char* ticks;
        size_t vertices;
    } rows[] = {
        {"A", "FFFT", 9},
        {"A B", "FFFT", 15},
        {"A?B", "FFFT", 15},
        {"a\n\nb", "FFFFFFFT", 15},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "FFFFFT", 3 + 6 * 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ScriptVar baker = Compiled_New(k_LetteringClassBaker, ScriptVar(row.text), ScriptVar(3.0), ScriptVar());
        EXPECT_EQ(Ticks(baker), row.ticks);
        const Rec::Buffer& b = BufferOf(baker);
        EXPECT_TRUE(b.ended && b.frozen);
        EXPECT_EQ(b.vertices.size(), row.vertices);
        // Every tick after the finish answers true and writes nothing.
        EXPECT_EQ(Ticks(baker), "T");
        EXPECT_EQ(BufferOf(baker).vertices.size(), row.vertices);
    }
    // A text of 10^5 glyphs: ticks of at most 20 characters (120 vertices).
    {
        const ScriptVar big = Compiled_New(k_LetteringClassBaker, ScriptVar(std::string(100000, 'A').c_str()),
                                           ScriptVar(3.0), ScriptVar());
        size_t ticks = 0, before = 3, most = 0;
        while (!Call(big, v___tickMethod).Bool()) {
            const size_t now = BufferOf(big).vertices.size();
            most = std::max(most, now - before);
            before = now;
            ++ticks;
        }
        EXPECT_EQ(ticks, 2u + (100000 + 1 + 19) / 20);
        EXPECT_EQ(most, 120u);
        EXPECT_EQ(BufferOf(big).vertices.size(), 3u + 6 * 100000);
    }
    // The quad: one pixel left of and above the glyph's place, its own size,
    // in the triangle order (l,b) (r,b) (r,t) (r,t) (l,t) (l,b); the third
    // line's top two line heights down.
    const ScriptVar baker = Compiled_New(k_LetteringClassBaker, ScriptVar("AQ\n\nB"), ScriptVar(3.0), ScriptVar());
    const ScriptVar q = Builtin(b_variable_struct_get, Compiled_GetMember(baker, v___fontGlyphStruct), ScriptVar("Q"));
    Compiled_SetMember(q, v_offset, ScriptVar(2.0));
    Compiled_SetMember(q, v_yOffset, ScriptVar(3.0));
    Compiled_SetMember(q, v_w, ScriptVar(5.0));
    Compiled_SetMember(q, v_h, ScriptVar(7.0));
    Ticks(baker);
    const std::vector<Rec::Vertex>& v = BufferOf(baker).vertices;
    ASSERT_EQ(v.size(), 3u + 18);
    const double expected[6][2] = {{11, 9}, {16, 9}, {16, 2}, {16, 2}, {11, 2}, {11, 9}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[9 + i].x, expected[i][0]);
        EXPECT_EQ(v[9 + i].y, expected[i][1]);
    }
    // Q is the 17th glyph of the page, 10 texels apart, less the padding.
    EXPECT_DOUBLE_EQ(v[9].u, 159.0 / 1024);
    EXPECT_DOUBLE_EQ(v[10].u, 164.0 / 1024);
    EXPECT_DOUBLE_EQ(v[9].v, 6.0 / 256);
    EXPECT_DOUBLE_EQ(v[11].v, -1.0 / 256);
    EXPECT_EQ(v[15].y, 24 - 2 - 1 + 14);   // B: line 3, yOffset -2, padded h 14
}

TEST_F(LetteringBakeTest, LinesAreAlignedByTheirWidthInTheTextsFont)
{
    System();
    for (double align : {1.0, 2.0}) {
        const ScriptVar baker = Compiled_New(k_LetteringClassBaker, ScriptVar("ABCD"), ScriptVar(3.0), ScriptVar(align));
        Rec::Get().font = 7;
        Call(baker, v___tickMethod);
        Rec::Get().widthFonts.clear();
        Call(baker, v___tickMethod);
        EXPECT_EQ(Compiled_GetMember(baker, v___glyphX).Real(), align == 1 ? -20 : -40);
        EXPECT_EQ(Rec::Get().widthFonts, std::vector<double>{3});
        EXPECT_EQ(Rec::Get().font, 7);
    }
}

TEST_F(LetteringBakeTest, TheFreezeWaitsForTheBudgetExceptInAnImmediateBake)
{
    System();
    struct Row {
        double budget, used;
        bool freezes;
    } rows[] = {{200, 0, true}, {1000, 300, true}, {0, 0, true}, {200, 50, false}, {1000, 500, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.budget) + " " + std::to_string(row.used));
        const ScriptVar baker = Compiled_New(k_LetteringClassBaker, ScriptVar("A"), ScriptVar(3.0), ScriptVar());
        SetBudget(200, 0);
        EXPECT_EQ(Ticks(baker, 3), "FFF");
        SetBudget(row.budget, row.used);
        EXPECT_EQ(Call(baker, v___tickMethod).Bool(), row.freezes);
        EXPECT_EQ(BufferOf(baker).frozen, row.freezes);
    }
    // A handle's Bake finishes whatever the frame's budget.
    SetBudget(200, 50);
    const ScriptVar handle = Run(dvl_Script_Lettering, ScriptVar("AB"));
    Call(handle, v_Bake);
    const ScriptVar element = Compiled_GetMember(handle, v___element);
    EXPECT_EQ(Compiled_GetMember(element, v___vertexBaker).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(BufferOf(element).frozen);
    // The timed step does nothing once the frame's budget is spent.
    const ScriptVar timed = Compiled_GetMember(Run(dvl_Script_Lettering, ScriptVar("CD")), v___element);
    SetBudget(200, 200);
    Call(timed, v___BakeVertexBufferTimed);
    EXPECT_EQ(Compiled_GetMember(timed, v___vertexBaker).Kind(), uint32_t(VALUE_UNDEFINED));
    SetBudget(200, 199);
    Call(timed, v___BakeVertexBufferTimed);
    EXPECT_EQ(Compiled_GetMember(timed, v___vertexBaker).Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_GE(Compiled_GetMember(System(), v___budgetUsed).Real(), 199);
}

TEST_F(LetteringBakeTest, TheFormattedBakerColoursEachRunAndThePiecesBakerEndsWithTheLastCharacter)
{
    System();
    // "[c_red]red[/c] blue": red in its own colour, then blue in the caller's.
    ScriptVar runs = ScriptVar::NewArray();
    runs[0] = Piece("red", 0, 0, 255);
    runs[1] = Piece(" blue", 30, 0, -1);
    const ScriptVar ext = Compiled_New(k_LetteringClassBakerExt, runs, ScriptVar(3.0));
    EXPECT_EQ(Ticks(ext), "FFFFT");
    const std::vector<Rec::Vertex>& v = BufferOf(ext).vertices;
    ASSERT_EQ(v.size(), 3u + 42);
    EXPECT_EQ(v[0].colour, 0u);
    EXPECT_EQ(v[3].colour, 0xFF0000FFu);
    EXPECT_EQ(v[3 + 18].colour, 0x00FFFFFFu);
    EXPECT_EQ(v[3 + 18].x, 30 + 10 + 1 - 1);   // after the space
    // No run at all: ended at the first tick, frozen at the second.
    EXPECT_EQ(Ticks(Compiled_New(k_LetteringClassBakerExt, ScriptVar::NewArray(), ScriptVar(3.0))), "FT");
    // The baker walks the element's own array: a run appended after the
    // baker was made is baked too.
    ScriptVar growing = ScriptVar::NewArray();
    growing[0] = Piece("AB", 0, 0);
    const ScriptVar late = Compiled_New(k_LetteringClassBakerExt, growing, ScriptVar(3.0));
    Builtin(b_array_push_test, growing, Piece("C", 20, 16, 255));
    EXPECT_EQ(Ticks(late), "FFFFT");
    ASSERT_EQ(BufferOf(late).vertices.size(), 3u + 18);
    EXPECT_EQ(BufferOf(late).vertices[3 + 12].colour, 0xFF0000FFu);
    // A run of 20 characters needs a second tick for its end; a stretch of 20
    // ends with its last character; an empty stretch costs two ticks and
    // does not move the next one.
    ScriptVar twenty = ScriptVar::NewArray();
    twenty[0] = Piece("AAAAAAAAAAAAAAAAAAAA", 0, 0);
    EXPECT_EQ(Ticks(Compiled_New(k_LetteringClassBakerExt, twenty, ScriptVar(3.0))), "FFFT");
    EXPECT_EQ(Ticks(Compiled_New(k_LetteringClassBakerFitPerChar, twenty, ScriptVar(3.0), ScriptVar(1.0))), "FFT");
    ScriptVar stretches = ScriptVar::NewArray();
    stretches[0] = Piece("ABC", 5, 32);
    stretches[1] = Piece("", 0, 0);
    stretches[2] = Piece("AAAAAAAAAAAAAAAAAAAAA", 7, 44);
    const ScriptVar fit = Compiled_New(k_LetteringClassBakerFitPerChar, stretches, ScriptVar(3.0));
    EXPECT_EQ(Ticks(fit), "FFFFFFFT");
    const std::vector<Rec::Vertex>& f = BufferOf(fit).vertices;
    ASSERT_EQ(f.size(), 3u + 6 * 24);
    EXPECT_EQ(f[3].x, 5 + 1 - 1);
    EXPECT_EQ(f[3 + 18].x, 7 + 1 - 1);
    EXPECT_EQ(f[3 + 18 + 4].y, 44 - 2 - 1);
}

// The font description is kept per font name and rewritten once: ordinary
// and distance-field glyphs get a one-texel margin and their offsets from
// the line top; a dynamic font's records stay as the engine gave them.
TEST_F(LetteringBakeTest, TheFontCacheRewritesEachKindOfGlyphOnce)
{
    System();
    const struct {
        double font;
        double dx, y, w, h, offset, yOffset;   // dx: x against the engine's
    } rows[] = {{3, -1, -1, 10, 14, 1, -2}, {9, -1, -1, 10, 14, -7, -10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.font);
        const int before = Rec::Get().fontInfoRequests;
        const ScriptVar info = Run(dvl_Script_LetteringCacheFontInfo, ScriptVar(row.font));
        EXPECT_TRUE(Same(Run(dvl_Script_LetteringCacheFontInfo, ScriptVar(row.font)), info));
        EXPECT_EQ(Rec::Get().fontInfoRequests, before + 1);
        EXPECT_EQ(Compiled_GetMember(info, v_isDynamic).Bool(), false);
        const ScriptVar glyphs = Compiled_GetMember(info, v_fontGlyphs);
        for (const char* name : {"B", "x", "y"}) {
            SCOPED_TRACE(name);
            const ScriptVar g = Builtin(b_variable_struct_get, glyphs, ScriptVar(name));
            ASSERT_EQ(g.Kind(), uint32_t(VALUE_OBJECT));
            const double place = std::string(kGlyphOrder).find(name[0]);
            EXPECT_EQ(Builtin(b_variable_struct_get, g, ScriptVar("x")).Real(), 10 * place + row.dx);
            EXPECT_EQ(Builtin(b_variable_struct_get, g, ScriptVar("y")).Real(), row.y);
            EXPECT_EQ(Compiled_GetMember(g, v_w).Real(), row.w);
            EXPECT_EQ(Compiled_GetMember(g, v_h).Real(), row.h);
            EXPECT_EQ(Compiled_GetMember(g, v_offset).Real(), row.offset);
            EXPECT_EQ(Compiled_GetMember(g, v_yOffset).Real(), row.yOffset);
            // Shared with the table by code point, not copied.
            const ScriptVar fast =
                Builtin(b_fromHash, Compiled_GetMember(info, v_fastGlyphs), ScriptVar(double(name[0])));
            EXPECT_TRUE(Same(fast, g));
        }
    }
    const ScriptVar dynamic = Run(dvl_Script_LetteringCacheFontInfo, ScriptVar(8.0));
    EXPECT_EQ(Compiled_GetMember(dynamic, v_isDynamic).Bool(), true);
    EXPECT_EQ(Builtin(b_glyphNames, Compiled_GetMember(dynamic, v_fastGlyphs)).Length(), 0);
}

TEST_F(LetteringBakeTest, TheFitBakerWrapsByWordsAndAlignsTheBlock)
{
    System();
    // Characters 10 wide, the space 10, lines 12 high.
    struct Row {
        const char* text;
        double wrap, vAlign;
        std::vector<std::string> lines;
        double top;
    } rows[] = {
        {"aaaaa bbb cc", 100, 0, {"aaaaa bbb", "cc"}, 0},
        {"aaaaa bbbb", 100, 0, {"aaaaa bbbb"}, 0},
        {"aaaaaaaaaaaaaaa b", 100, 0, {"aaaaaaaaaaaaaaa", "b"}, 0},
        {"ab\ncd", -1, 1, {"ab", "cd"}, -12},
        {"ab  cd  ", -1, 2, {"ab  cd"}, -12},
        {"ab\n", -1, 0, {"ab", ""}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ScriptVar baker = Compiled_New(k_LetteringClassBakerFit, ScriptVar(row.text), ScriptVar(3.0), ScriptVar(),
                                             ScriptVar(row.vAlign), row.wrap < 0 ? ScriptVar() : ScriptVar(row.wrap));
        Call(baker, v___tickMethod);
        Call(baker, v___tickMethod);
        const ScriptVar lines = Compiled_GetMember(baker, v___lineStringArray);
        std::vector<std::string> got;
        for (int32_t i = 0; i < lines.Length(); ++i) got.push_back(Show(lines[i]));
        EXPECT_EQ(got, row.lines);
        EXPECT_EQ(Compiled_GetMember(baker, v___glyphY).Real(), row.top);
    }
    // 45 characters: decompose, layout, line, three character ticks, freeze.
    const ScriptVar long45 = Compiled_New(k_LetteringClassBakerFit,
                                          ScriptVar("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), ScriptVar(3.0));
    EXPECT_EQ(Ticks(long45), "FFFFFFT");
    // Centred by the whole width, halved toward zero.
    const ScriptVar centred = Compiled_New(k_LetteringClassBakerFit, ScriptVar("abc"), ScriptVar(3.0), ScriptVar(1.0));
    Ticks(centred, 3);
    EXPECT_EQ(Compiled_GetMember(centred, v___glyphX).Real(), -15);
}

TEST_F(LetteringBakeTest, BakedElementsDrawTheirBufferAndDestroyedOnesNothing)
{
    // A plain text at the middle, scale 2: the buffer at y minus half the
    // scaled height, the caller's colour and alpha, shader 1.
    const ScriptVar plain =
        Run(dvl_Script_Lettering, ScriptVar("AB"), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(3.0), ScriptVar(2.0));
    Call(plain, v_Bake);
    Call(plain, v_Draw, {ScriptVar(100.0), ScriptVar(50.0), ScriptVar(255.0), ScriptVar(0.5)});
    ASSERT_EQ(Rec::Get().submits.size(), 1u);
    const Rec::Submit& s = Rec::Get().submits[0];
    EXPECT_EQ(s.shader, 1);
    EXPECT_EQ(s.position, (std::vector<double>{100, 50 - 12, 0.5, 2}));
    EXPECT_EQ(s.second, std::vector<double>{255});
    EXPECT_EQ(s.texture, 1);
    EXPECT_TRUE(Rec::Get().texts.empty());
    EXPECT_EQ(Rec::Get().shader, -1);
    // A vertical alignment outside 0..2 draws as top.
    const ScriptVar odd = Run(dvl_Script_Lettering, ScriptVar("AB"), ScriptVar(), ScriptVar(7.0));
    Call(odd, v_Bake);
    Call(odd, v_Draw, {ScriptVar(1.0), ScriptVar(2.0)});
    EXPECT_EQ(Rec::Get().submits.back().position, (std::vector<double>{1, 2, 1, 1}));
    EXPECT_EQ(Rec::Get().submits.back().second, std::vector<double>{16777215});
    // A formatted text: shader 0, its sprites after the buffer.
    const ScriptVar ext = Ext(ScriptVar("[c_red]A[sprWhite]B"));
    Call(ext, v_Bake);
    Call(ext, v_Draw, {ScriptVar(10.0), ScriptVar(20.0)});
    EXPECT_EQ(Rec::Get().submits.back().shader, 0);
    EXPECT_EQ(Rec::Get().submits.back().position, (std::vector<double>{10, 20, 1, 1}));
    EXPECT_EQ(Rec::Get().sprites.size(), 1u);
    const Rec::Buffer& runs = BufferOf(Compiled_GetMember(ext, v___element));
    ASSERT_EQ(runs.vertices.size(), 3u + 12);
    EXPECT_EQ(runs.vertices[3].colour, 0xFF0000FFu);
    // Destroyed before and after its bake, twice: each buffer deleted once;
    // a held handle then draws nothing once baked, and directly before.
    const ScriptVar unbaked = Run(dvl_Script_Lettering, ScriptVar("CD"));
    const ScriptVar element = Compiled_GetMember(unbaked, v___element);
    Call(element, v___BakeVertexBuffer);
    const size_t buffers = Rec::Get().buffers.size();
    Call(element, v___Destroy);
    Call(element, v___Destroy);
    EXPECT_TRUE(Rec::Get().buffers[buffers - 1].deleted);
    Run(dvl_Script___LetteringClearCache);
    Run(dvl_Script___LetteringClearCache);
    for (const Rec::Buffer& b : Rec::Get().buffers) EXPECT_TRUE(b.deleted);
    const size_t submits = Rec::Get().submits.size();
    Rec::Get().texts.clear();
    for (const ScriptVar& held : {plain, unbaked, ext})
        Call(held, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    EXPECT_EQ(Rec::Get().submits.size(), submits);
    std::string drawn;
    for (const Rec::TextDraw& t : Rec::Get().texts) drawn += t.text + ";";
    EXPECT_EQ(drawn, "CD;");
    Call(plain, v_Bake);
    EXPECT_EQ(Rec::Get().buffers.size(), buffers);
    EXPECT_TRUE(std::find(Rec::Get().calls.begin(), Rec::Get().calls.end(), "vertex_delete_buffer of no buffer") ==
                Rec::Get().calls.end());
    // A dynamic font never bakes.
    const ScriptVar dynamic = Run(dvl_Script_Lettering, ScriptVar("AB"), ScriptVar(), ScriptVar(), ScriptVar(8.0));
    Call(dynamic, v_Bake);
    Rec::Get().texts.clear();
    Call(dynamic, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
    EXPECT_EQ(Rec::Get().buffers.size(), buffers);
    EXPECT_EQ(Rec::Get().texts.size(), 1u);
}

TEST_F(LetteringBakeTest, DistanceFieldTextsDrawTheirShadowFirstAndPutTheFilterBack)
{
    const ScriptVar record = Run(dvl_Script_LetteringSDFDropShadow);
    EXPECT_EQ(Builtin(b_names, record).Length(), 6);
    EXPECT_TRUE(Compiled_GetMember(record, v_dropShadowEnable).Bool());
    EXPECT_EQ(Compiled_GetMember(record, v_dropShadowSoftness).Real(), 5);
    EXPECT_EQ(Compiled_GetMember(record, v_dropShadowAlpha).Real(), 0.33);
    EXPECT_EQ(Compiled_GetMember(record, v_dropShadowOffsetX).Real(), 0);
    EXPECT_EQ(Compiled_GetMember(record, v_dropShadowColour).Real(), 0);
    // An explicit undefined takes the default; 0, false and "" are kept;
    // every call makes a record of its own.
    const ScriptVar given = Run(dvl_Script_LetteringSDFDropShadow, ScriptVar(), ScriptVar(false), ScriptVar(0.0),
                                ScriptVar(""), ScriptVar());
    EXPECT_EQ(Compiled_GetMember(given, v_dropShadowOffsetX).Real(), 0);
    EXPECT_EQ(Compiled_GetMember(given, v_dropShadowOffsetY).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Compiled_GetMember(given, v_dropShadowSoftness).Real(), 0);
    EXPECT_EQ(Compiled_GetMember(given, v_dropShadowColour).Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(Compiled_GetMember(given, v_dropShadowAlpha).Real(), 0.33);
    EXPECT_NE(Run(dvl_Script_LetteringSDFDropShadow).Value().obj, record.Value().obj);
    // Softness 8, 40 and 0 with spread 8; offset (2, 3) at scale 2; the
    // shadow in green at alpha 0.5 of the draw's 0.8.
    struct Row {
        double softness, expected;
    } rows[] = {{8, 0.25}, {40, 0.5}, {0, 0}};
    for (const bool formatted : {false, true}) {
        const ScriptVar handle =
            formatted ? Ext(ScriptVar("[c_red]A[/c]B"), ScriptVar(), ScriptVar(), ScriptVar(9.0), ScriptVar(2.0))
                      : Run(dvl_Script_Lettering, ScriptVar("AB"), ScriptVar(), ScriptVar(), ScriptVar(9.0),
                            ScriptVar(2.0));
        Call(handle, v_Bake);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.softness);
            Rec::Get().submits.clear();
            Rec::Get().filter = false;
            const ScriptVar shadow = Run(dvl_Script_LetteringSDFDropShadow, ScriptVar(2.0), ScriptVar(3.0),
                                         ScriptVar(row.softness), ScriptVar(double(0x00FF00)), ScriptVar(0.5));
            Call(handle, v_Draw, {ScriptVar(100.0), ScriptVar(50.0), ScriptVar(), ScriptVar(0.8), shadow});
            ASSERT_EQ(Rec::Get().submits.size(), 2u);
            const Rec::Submit& s = Rec::Get().submits[0];
            EXPECT_EQ(s.shader, formatted ? 2 : 4);
            EXPECT_EQ(s.position, (std::vector<double>{104, 56, 0.5 * 0.8, 2}));
            EXPECT_EQ(s.second, (std::vector<double>{0, 1, 0, row.expected}));
            EXPECT_TRUE(s.filter);
            EXPECT_EQ(Rec::Get().submits[1].shader, formatted ? 5 : 3);
            EXPECT_EQ(Rec::Get().submits[1].position, (std::vector<double>{100, 50, 0.8, 2}));
            EXPECT_FALSE(Rec::Get().filter);
        }
        // Without effects, or with the switch off: the main pass alone.
        Rec::Get().submits.clear();
        Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0)});
        const ScriptVar off = Run(dvl_Script_LetteringSDFDropShadow);
        Compiled_SetMember(off, v_dropShadowEnable, ScriptVar(false));
        Call(handle, v_Draw, {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(), ScriptVar(), off});
        ASSERT_EQ(Rec::Get().submits.size(), 2u);
        EXPECT_EQ(Rec::Get().submits[1].shader, formatted ? 5 : 3);
    }
}

// --- Box elements: shrink and fit.

CompiledVariable v_box_scale{"__scale"};
CompiledVariable v_box_nullWrapper{"__nullWrapper"};
CompiledVariable v_box_stretchesArray{"__stretchesArray"};
CompiledVariable v_box_stacktrace{"stacktrace"};
CompiledVariable v_box_yOffset{"__yOffset"};

class LetteringBoxTest : public LetteringBakeTest {
protected:
    // An entry point with the seven arguments (undefined where not given).
    ScriptVar Box(CompiledFunction entry, const ScriptVar& text, const ScriptVar& h, const ScriptVar& v,
                  const ScriptVar& scale, const ScriptVar& w, const ScriptVar& ht, const ScriptVar& font = {})
    {
        return Run(entry, text, h, v, font, scale, w, ht);
    }
    static ScriptVar Element(const ScriptVar& handle) { return Compiled_GetMember(handle, v___element); }
    static std::string Key(const ScriptVar& handle) { return Show(Compiled_GetMember(Element(handle), v___key)); }
    static double Member(const ScriptVar& handle, const CompiledVariable& v)
    {
        return Compiled_GetMember(Element(handle), v).Real();
    }
    // The recorded text draws as "text@x,y*scale colour".
    static std::string Texts()
    {
        std::string out;
        for (const Rec::TextDraw& t : Rec::Get().texts) {
            out += t.text + "@" + Show(ScriptVar(t.x)) + "," + Show(ScriptVar(t.y)) + "*" +
                   Show(ScriptVar(t.xscale)) + " " + Show(ScriptVar(t.colour)) + "; ";
        }
        return out;
    }
    std::string DrawAt(const ScriptVar& handle, double x, double y, double colour = 16777215)
    {
        Rec::Get().texts.clear();
        Rec::Get().sprites.clear();
        Call(handle, v_Draw, {ScriptVar(x), ScriptVar(y), ScriptVar(colour)});
        return Texts();
    }
    const ScriptVar inf{INFINITY};
    const ScriptVar none{};
};

TEST_F(LetteringBoxTest, BoxKeysCarryTheBoxAndNegativeBoxesGiveTheNullHandle)
{
    const ScriptVar text("Hello");
    EXPECT_EQ(Key(Box(dvl_Script_LetteringShrink, text, none, none, none, none, none)), "Hello:0:3:1:inf:inf:C");
    EXPECT_EQ(Key(Box(dvl_Script_LetteringShrinkExt, text, ScriptVar(1.0), ScriptVar(1.0), ScriptVar(1.5),
                      ScriptVar(200.0), ScriptVar(100.0))),
              "Hello:4:3:1.50:200:100:F");
    // Scales that print alike share an element; explicit defaults are the
    // omitted ones.
    const ScriptVar a = Box(dvl_Script_LetteringShrink, text, none, none, ScriptVar(1.234), none, none);
    EXPECT_TRUE(Same(a, Box(dvl_Script_LetteringShrink, text, none, none, ScriptVar(1.2349), none, none)));
    const ScriptVar d = Box(dvl_Script_LetteringShrink, text, none, none, none, none, none);
    EXPECT_TRUE(Same(d, Box(dvl_Script_LetteringShrink, text, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.0), inf,
                            inf, ScriptVar(3.0))));
    // Box sizes against 0 as the runtime orders them; nothing is cached
    // for a null result.
    struct Row {
        ScriptVar width;
        bool null;
    } rows[] = {
        {ScriptVar(-1.0), true}, {ScriptVar(0.0), false}, {ScriptVar("-5"), true},
        {ScriptVar(), false},    {ScriptVar(-INFINITY), true},
    };
    const ScriptVar null = Compiled_GetMember(System(), v_box_nullWrapper);
    const CompiledFunction entries[] = {dvl_Script_LetteringShrink, dvl_Script_LetteringShrinkExt,
                                        dvl_Script_LetteringFit, dvl_Script_LetteringFitExt};
    for (const Row& row : rows) {
        for (CompiledFunction entry : entries) {
            const int32_t before = Elements();
            const ScriptVar w = Box(entry, ScriptVar("boxed"), none, none, none, row.width, none);
            const ScriptVar h = Box(entry, ScriptVar("boxed"), none, none, none, none, row.width);
            EXPECT_EQ(Same(w, null), row.null) << Show(row.width);
            EXPECT_EQ(Same(h, null), row.null) << Show(row.width);
            if (row.null) {
                EXPECT_EQ(Elements(), before);
            }
        }
    }
    // A text that reads as no number cannot be ordered against 0, so it is
    // not below it: it goes into the key and on to the element, whose
    // layout uses it as it uses a number. An unbounded width never looks at
    // the height; where the layout computes with the text, the element
    // raises and nothing is cached.
    const ScriptVar abc("abc");
    const auto raisedBy = [&](CompiledFunction entry, const ScriptVar& w, const ScriptVar& ht) {
        try {
            Box(entry, text, none, none, none, w, ht);
        } catch (const VXDVLException& e) {
            const ScriptVar trace = Compiled_GetMember(ScriptVar(e.Value()), v_box_stacktrace);
            return trace.Length() > 0 ? Show(trace[0]) : std::string("?");
        }
        return std::string();
    };
    const std::pair<CompiledFunction, const char*> unbounded[] = {{dvl_Script_LetteringShrink, "C"},
                                                                  {dvl_Script_LetteringFit, "B"}};
    for (const auto& [entry, suffix] : unbounded) {
        const int32_t before = Elements();
        const ScriptVar h = Box(entry, text, none, none, none, none, abc);
        EXPECT_EQ(Key(h), std::string("Hello:0:3:1:inf:abc:") + suffix);
        EXPECT_EQ(Elements(), before + 1);
        EXPECT_TRUE(Same(Box(entry, text, none, none, none, inf, abc), h));
        EXPECT_EQ(DrawAt(h, 0, 0), "Hello@0,0*1 16777215; ");
    }
    EXPECT_EQ(raisedBy(dvl_Script_LetteringShrink, abc, none).rfind("dvl_Script___LetteringClassShrink ", 0), 0u);
    EXPECT_EQ(raisedBy(dvl_Script_LetteringShrink, ScriptVar(100.0), abc).rfind("dvl_Script___LetteringClassShrink ", 0),
              0u);
    // The fit element's wrap setting keeps the width as given.
    const int32_t before = Elements();
    EXPECT_EQ(Key(Box(dvl_Script_LetteringFit, text, none, none, none, abc, none)), "Hello:0:3:1:abc:inf:B");
    EXPECT_EQ(Elements(), before + 1);
    EXPECT_EQ(raisedBy(dvl_Script_LetteringFit, abc, ScriptVar(100.0)).rfind("dvl_Script___LetteringClassFit ", 0), 0u);
    EXPECT_EQ(raisedBy(dvl_Script_LetteringShrinkExt, none, abc).rfind("dvl_Script___LetteringClassExtShrink ", 0), 0u);
    EXPECT_EQ(raisedBy(dvl_Script_LetteringFitExt, abc, none).rfind("dvl_Script___LetteringClassExtFit ", 0), 0u);
    for (CompiledFunction entry : entries) {
        const int32_t before = Elements();
        raisedBy(entry, abc, abc);
        EXPECT_TRUE(Same(Box(entry, ScriptVar(""), none, none, none, ScriptVar(10.0), ScriptVar(10.0)), null));
        EXPECT_EQ(Elements(), before);
    }
}

// A box size the runtime cannot divide or order meets the element's layout
// where the layout first divides or compares it, and raises the runtime's
// own error for that operation there: a division's in the shrink
// elements' ratios and the searches' first pass, a comparison's in the fit
// element's first test.
CompiledVariable v_box_message{"message"};
TEST_F(LetteringBoxTest, ABoxSizeRaisesTheErrorOfTheFirstOperationOnIt)
{
    const ScriptVar abc("abc");
    const ScriptVar array = Arr({1.0});
    const ScriptVar hundred(100.0);
    struct Row {
        CompiledFunction entry;
        bool perCharacter;
        ScriptVar width, height;
        const char* raised;
    } rows[] = {
        {dvl_Script_LetteringShrink, false, abc, none,
         "dvl_Script___LetteringClassShrink (line 23) | unable to convert string \"abc\" to number"},
        {dvl_Script_LetteringShrink, false, array, none,
         "dvl_Script___LetteringClassShrink (line 23) | invalid type for /= lhs=[ 1 ] (type=2), rhs=50 (type=0)"},
        {dvl_Script_LetteringShrinkExt, false, hundred, array,
         "dvl_Script___LetteringClassExtShrink (line 43) | invalid type for /= lhs=[ 1 ] (type=2), rhs=12 (type=0)"},
        {dvl_Script_LetteringFit, false, hundred, abc,
         "dvl_Script___LetteringClassFit (line 51) | unable to convert string \"abc\" to float"},
        {dvl_Script_LetteringFit, false, abc, abc,
         "dvl_Script___LetteringClassFit (line 51) | unable to convert string \"abc\" to number"},
        {dvl_Script_LetteringFit, false, hundred, array, "dvl_Script___LetteringClassFit (line 51) | Illegal array use"},
        {dvl_Script_LetteringFit, true, abc, abc,
         "dvl_Script___LetteringClassFit (line 46) | unable to convert string \"abc\" to float"},
        {dvl_Script_LetteringFit, false, array, none, ""},
        {dvl_Script_LetteringFitExt, false, array, none,
         "dvl_Script___LetteringClassExtFit (line 25) | invalid type for /= lhs=[ 1 ] (type=2), rhs=1 (type=0)"},
        {dvl_Script_LetteringFitExt, true, hundred, abc,
         "dvl_Script___LetteringClassExtFit (line 25) | unable to convert string \"abc\" to number"},
    };
    for (const Row& row : rows) {
        Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(row.perCharacter));
        std::string raised;
        try {
            Box(row.entry, ScriptVar("Hello"), none, none, none, row.width, row.height);
        } catch (const VXDVLException& e) {
            const ScriptVar error(e.Value());
            raised = Show(Compiled_GetMember(error, v_box_stacktrace)[0]) + " | " +
                     Show(Compiled_GetMember(error, v_box_message));
        }
        EXPECT_EQ(raised, row.raised) << Show(row.width) << " x " << Show(row.height) << " " << row.perCharacter;
    }
}

TEST_F(LetteringBoxTest, ShrinkNeverEnlargesAndTheHeightCanWin)
{
    // 20 characters: 200 x 12 at scale 1.
    const ScriptVar text("ABCDEFGHIJKLMNOPQRST");
    struct Row {
        double scale, width, height;
        double fitted, drawnScale;
        const char* sizes;
    } rows[] = {
        {1, 100, INFINITY, 0.5, 0.5, "100 6"},
        {1, 400, 100, 1, 1, "200 12"},
        {1, 100, 3, 0.25, 0.25, "50 3"},
        {2, 1000, 1000, 2, 2, "400 24"},
        {1, INFINITY, 5, 1, 1, "200 12"},
        {1, 0, INFINITY, 0, 0, "0 0"},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Box(dvl_Script_LetteringShrink, text, none, none, ScriptVar(row.scale),
                                     ScriptVar(row.width), ScriptVar(row.height));
        EXPECT_EQ(Member(handle, v_box_scale), row.fitted) << row.width << " " << row.height;
        EXPECT_EQ(Show(Call(handle, v_GetWidth)) + " " + Show(Call(handle, v_GetHeight)), row.sizes);
        DrawAt(handle, 0, 0);
        ASSERT_EQ(Rec::Get().texts.size(), 1u);
        EXPECT_EQ(Rec::Get().texts[0].xscale, row.drawnScale);
    }
    // Baked, the middle and the bottom draw the buffer at y minus half and
    // all of the fitted height (6 at scale 0.5); an unbounded width at
    // scale 1 measures the unscaled height.
    struct Baked {
        double vAlign, width, dy;
    } baked[] = {{1, 100, -3}, {2, 100, -6}, {2, INFINITY, -12}, {0, 100, 0}};
    for (const Baked& b : baked) {
        Rec::Get().submits.clear();
        const ScriptVar handle =
            Box(dvl_Script_LetteringShrink, text, none, ScriptVar(b.vAlign), none, ScriptVar(b.width), none);
        Call(handle, v_Bake);
        Call(handle, v_Draw, {ScriptVar(10.0), ScriptVar(50.0)});
        ASSERT_EQ(Rec::Get().submits.size(), 1u);
        EXPECT_EQ(Rec::Get().submits[0].position[1], 50 + b.dy) << b.vAlign << " " << b.width;
    }
}

// The middle alignment moves the shrunk text up by exactly half its scaled
// height at every scale, unbounded width or not (lines 15 high in font 5).
TEST_F(LetteringBoxTest, TheShrunkMiddleIsHalfTheScaledHeight)
{
    struct Row {
        double vAlign, scale, width, yOffset;
    } rows[] = {
        {1, 1, INFINITY, -7.5}, {1, 1, 1000, -7.5}, {1, 0.5, 10, -3.75}, {1, 2, INFINITY, -15},
        {2, 1, 1000, -15},      {0, 1, 1000, 0},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Box(dvl_Script_LetteringShrink, ScriptVar("AB"), none, ScriptVar(row.vAlign),
                                     ScriptVar(row.scale), ScriptVar(row.width), none, ScriptVar(5.0));
        EXPECT_EQ(Member(handle, v_box_yOffset), row.yOffset) << row.vAlign << " " << row.scale << " " << row.width;
    }
}

// The plain element moves a middle block up by exactly half its scaled
// height, at scale 1 too (lines 15 high in font 5, 12 in font 3), and a
// baked draw lands there (font 5 has no glyphs to bake).
TEST_F(LetteringBoxTest, ThePlainMiddleIsHalfTheScaledHeight)
{
    struct Row {
        const char* text;
        double font, vAlign, scale, yOffset;
    } rows[] = {
        {"AB", 5, 1, 1, -7.5}, {"A\nB", 5, 1, 1, -15}, {"A\nB\nC", 5, 1, 1, -22.5}, {"AB", 5, 1, 2, -15},
        {"AB", 5, 2, 1, -15},  {"AB", 5, 0, 1, 0},      {"A\nB\nC", 3, 1, 1, -18},   {"AB", 3, 1, 0.5, -3},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Run(dvl_Script_Lettering, ScriptVar(row.text), none, ScriptVar(row.vAlign),
                                     ScriptVar(row.font), ScriptVar(row.scale));
        EXPECT_EQ(Member(handle, v_box_yOffset), row.yOffset) << row.text << " " << row.vAlign << " " << row.scale;
        if (row.font == 5) continue;
        Rec::Get().submits.clear();
        Call(handle, v_Bake);
        Call(handle, v_Draw, {ScriptVar(10.0), ScriptVar(50.0)});
        ASSERT_EQ(Rec::Get().submits.size(), 1u);
        EXPECT_EQ(Rec::Get().submits[0].position[1], 50 + row.yOffset) << row.text;
    }
}

TEST_F(LetteringBoxTest, FormattedShrinkFitsRunsAndCarriesColourFromTheLastRun)
{
    // 30 characters behind a tag: 300 x 12 unscaled.
    const ScriptVar line("[c_red]ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    const ScriptVar wide = Box(dvl_Script_LetteringShrinkExt, line, none, none, none, ScriptVar(150.0), none);
    EXPECT_EQ(Show(Call(wide, v_GetWidth)) + " " + Show(Call(wide, v_GetHeight)), "150 6");
    const ScriptVar low = Box(dvl_Script_LetteringShrinkExt, line, none, none, none, ScriptVar(150.0), ScriptVar(3.0));
    EXPECT_EQ(Member(low, v_box_scale), 0.25);
    // Font scale 2 with fit 0.5: runs drawn at 1; the size leaves the font
    // scale out.
    const ScriptVar both = Box(dvl_Script_LetteringShrinkExt, line, none, none, ScriptVar(2.0), ScriptVar(150.0), none);
    EXPECT_EQ(DrawAt(both, 0, 0), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd@0,0*1 255; ");
    EXPECT_EQ(Call(both, v_GetWidth).Real(), 150);
    // A text that fits keeps scale 1: the formatted shrink never enlarges.
    const ScriptVar fits = Box(dvl_Script_LetteringShrinkExt, ScriptVar("[c_red]ab"), none, none, none, ScriptVar(1000.0),
                               ScriptVar(1000.0));
    EXPECT_EQ(Member(fits, v_box_scale), 1);
    // Lines aligned by their own widths (100 and 60), centred and right.
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("[/c]ABCDEFGHIJ\nABCDEF"), ScriptVar(1.0), none, none,
                         inf, inf),
                     0, 0),
              "ABCDEFGHIJ@-50,0*1 16777215; ABCDEF@-30,12*1 16777215; ");
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("[/c]ABCDEFGHIJ\nABCDEF"), ScriptVar(2.0), none, none,
                         inf, inf),
                     0, 0),
              "ABCDEFGHIJ@-100,0*1 16777215; ABCDEF@-60,12*1 16777215; ");
    // Five lines of 12 shrunk to 0.5 about the middle: from y - 15 down.
    const ScriptVar five = Box(dvl_Script_LetteringShrinkExt, ScriptVar("[/c]ABCDEFGHIJKLMNOPQRST\na\nb\nc\nd"), none,
                               ScriptVar(1.0), none, ScriptVar(100.0), none);
    EXPECT_EQ(DrawAt(five, 0, 100).substr(0, 28), "ABCDEFGHIJKLMNOPQRST@0,85*0.");
    // The next line starts in the last run's colour: a tag at a line's end
    // does not carry over.
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("[c_red]ab\ncd"), none, none, none, inf, inf), 0, 0, 7),
              "ab@0,0*1 255; cd@0,12*1 255; ");
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("ab[c_red]\ncd"), none, none, none, inf, inf), 0, 0, 7),
              "ab@0,0*1 7; cd@0,12*1 7; ");
    // Without "[": one run drawn by the engine, draw_text at fit 1 and
    // transformed at the fit scale, whatever the font scale.
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("a]b"), none, none, ScriptVar(2.0), inf, inf), 0, 0),
              "a]b@0,0*1 16777215; ");
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringShrinkExt, ScriptVar("abcd"), none, none, ScriptVar(2.0), ScriptVar(20.0),
                         inf),
                     0, 0),
              "abcd@0,0*0.50 16777215; ");
}

TEST_F(LetteringBoxTest, FormattedShrinkReadsHostileMarkupTotally)
{
    struct Row {
        const char* text;
        const char* draws;
        size_t sprites;
        const char* size;
    } rows[] = {
        {"[sprTag,abc]x", "x@0,0*1 16777215; ", 0, "10 12"},
        {"[sprTag,1,2,3,4]x", "x@0,0*1 16777215; ", 0, "10 12"},
        {"[sprTag,inf]x", "x@0,0*1 16777215; ", 0, "10 12"},
        {"ab[cd ef", "ab@0,0*1 16777215; ", 0, "20 12"},
        {"[[c_red]x", "x@0,0*1 255; ", 0, "10 12"},
        {"[c_red][sprTag][/c]", "", 1, "0 0"},
        {"\n[c_red]x", "x@0,12*1 255; ", 0, "10 24"},
        {"[sprTag,2,3,4]x", "x@16,0*1 16777215; ", 1, "26 12"},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Box(dvl_Script_LetteringShrinkExt, ScriptVar(row.text), none, none, none,
                                     ScriptVar(100.0), ScriptVar(100.0));
        EXPECT_EQ(DrawAt(handle, 0, 0), row.draws) << row.text;
        EXPECT_EQ(Rec::Get().sprites.size(), row.sprites) << row.text;
        EXPECT_EQ(Show(Call(handle, v_GetWidth)) + " " + Show(Call(handle, v_GetHeight)), row.size) << row.text;
    }
}

TEST_F(LetteringBoxTest, FitSettlesItsModeFromTheBox)
{
    const ScriptVar text("AB CD");
    struct Row {
        double scale, width, height;
        const char* draw;
        const char* sizes;
    } rows[] = {
        // Unbounded width: one block at the font scale, the height ignored.
        {1, INFINITY, INFINITY, "AB CD@0,0*1 16777215; ", "50 12"},
        {2, INFINITY, 5, "AB CD@0,0*2 16777215; ", "100 24"},
        // Bounded width: wrapped at it, at the font scale.
        {1, 200, INFINITY, "AB CD|200@0,0*1 16777215; ", "50 12"},
        {0.5, 200, INFINITY, "AB CD|400@0,0*0.50 16777215; ", "25 6"},
        {1, 30, INFINITY, "AB CD|30@0,0*1 16777215; ", "20 24"},
        // Both bounded, fitting at the font scale: the same.
        {1, 200, 100, "AB CD|200@0,0*1 16777215; ", "50 12"},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Box(dvl_Script_LetteringFit, text, none, none, ScriptVar(row.scale),
                                     ScriptVar(row.width), ScriptVar(row.height));
        EXPECT_EQ(Compiled_GetMember(Element(handle), v___width).Kind(), uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(DrawAt(handle, 0, 0), row.draw) << row.width;
        EXPECT_EQ(Show(Call(handle, v_GetWidth)) + " " + Show(Call(handle, v_GetHeight)), row.sizes) << row.width;
    }
    EXPECT_EQ(Key(Box(dvl_Script_LetteringFit, text, none, none, none, ScriptVar(200.0), none)),
              "AB CD:0:3:1:200:inf:B");
}

TEST_F(LetteringBoxTest, TheWordSearchKeepsTheLargestTriedScaleThatFitted)
{
    // One word of 100 at a box 50 wide fits from scale 0.5 down: tried
    // 0.51, 0.2601, 0.387549, 0.44999901, 0.4805995149, 0.495593762301.
    const ScriptVar word = Box(dvl_Script_LetteringFit, ScriptVar("ABCDEFGHIJ"), none, none, none, ScriptVar(50.0),
                               ScriptVar(100.0));
    EXPECT_DOUBLE_EQ(Member(word, v_box_scale), 0.495593762301);
    EXPECT_DOUBLE_EQ(Call(word, v_GetWidth).Real(), 100 * 0.495593762301);
    EXPECT_DOUBLE_EQ(Call(word, v_GetHeight).Real(), 12 * 0.495593762301);
    // A line wider than the box whose wrapped form fits: every tried scale
    // fits, so F itself is never used.
    const ScriptVar line = Box(dvl_Script_LetteringFit, ScriptVar("ABCD EFGH"), none, none, ScriptVar(2.0),
                               ScriptVar(100.0), ScriptVar(200.0));
    EXPECT_DOUBLE_EQ(Member(line, v_box_scale), 2 * 0.986158712799);
    EXPECT_EQ(DrawAt(line, 0, 0).substr(0, 14), "ABCD EFGH|50@0");
    // Nothing fits: scale 0, no size.
    const ScriptVar none0 = Box(dvl_Script_LetteringFit, ScriptVar("ABCD EFGH"), none, none, none, ScriptVar(0.1),
                                ScriptVar(0.1));
    EXPECT_EQ(Member(none0, v_box_scale), 0);
    EXPECT_EQ(Show(Call(none0, v_GetWidth)) + " " + Show(Call(none0, v_GetHeight)), "0 0");
}

TEST_F(LetteringBoxTest, ThePerCharacterLayoutBreaksAnywhereAndCountsTrailingSpacesInTextOnly)
{
    Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(true));
    // Stretches as "text@x,y/width".
    const auto stretches = [&](const ScriptVar& handle) {
        std::string out;
        const ScriptVar array = Compiled_GetMember(Element(handle), v_box_stretchesArray);
        for (int32_t i = 0; i < array.Length(); ++i) {
            const ScriptVar st = array[i];
            out += Show(Compiled_GetMember(st, v___string)) + "@" + Show(Compiled_GetMember(st, v___x)) + "," +
                   Show(Compiled_GetMember(st, v___y)) + "/" + Show(Compiled_GetMember(st, v___width)) + " ";
        }
        return out;
    };
    struct Row {
        const char* text;
        double h, v, width, height;
        double scale;
        const char* stretches;
        const char* sizes;
    } rows[] = {
        // Fits at F: each line once; the space stays in the line's text,
        // not in its width, but in the widest.
        {"AB CD", 0, 0, 30, 100, 1, "AB @0,0/20 CD@0,12/20 ", "30 24"},
        // A long word broken where the line is full.
        {"ABCDEFGH", 0, 0, 30, 100, 1, "ABC@0,0/30 DEF@0,12/30 GH@0,24/20 ", "30 36"},
        // Too low for two lines: tried 1, 0.559, 0.33409, 0.4487941,
        // 0.504999109, laid out at 0.4487941.
        {"ab\ncd", 0, 0, 100, 12, 0.4487941, "ab@0,0/20 cd@0,12/20 ", "20 24"},
        // A break at the end adds no stretch and no height to the layout
        // (the measuring passes count the line after it).
        {"ab\n", 0, 0, 100, 12, 0.4487941, "ab@0,0/20 ", "20 12"},
        // Nothing fits: the floor 0.1, never tried.
        {"ABCDEFGHIJKLMNOPQRST", 0, 0, 1, 1, 0.1, nullptr, nullptr},
        // Alignment by each stretch's own width; the block by its height.
        {"ABCDEFGH", 1, 2, 30, 100, 1, "ABC@-15,-36/30 DEF@-15,-24/30 GH@-10,-12/20 ", "30 36"},
        {"ABCDEFGH", 2, 1, 30, 100, 1, "ABC@-30,-18/30 DEF@-30,-6/30 GH@-20,6/20 ", "30 36"},
        // A space that opens a line is left out of its text; an overflowing
        // space belongs to no line.
        {"ABC  DE", 0, 0, 30, 100, 1, "ABC@0,0/30 DE@0,12/30 ", "30 24"},
    };
    for (const Row& row : rows) {
        const ScriptVar handle = Box(dvl_Script_LetteringFit, ScriptVar(row.text), ScriptVar(row.h), ScriptVar(row.v),
                                     none, ScriptVar(row.width), ScriptVar(row.height));
        EXPECT_DOUBLE_EQ(Member(handle, v_box_scale), row.scale) << row.text;
        if (!row.stretches) continue;
        EXPECT_EQ(stretches(handle), row.stretches) << row.text;
        EXPECT_EQ(Show(Call(handle, v_GetWidth)) + " " + Show(Call(handle, v_GetHeight)), row.sizes) << row.text;
    }
    // A line that fills the box exactly fits, as the script compares
    // numbers: at scale 0.55 the limit 16.5 / 0.55 comes out a hair under 30.
    const ScriptVar exact = Box(dvl_Script_LetteringFit, ScriptVar("ABCDEF"), ScriptVar(0.0), ScriptVar(0.0),
                                ScriptVar(0.55), ScriptVar(16.5), ScriptVar(100.0));
    EXPECT_EQ(stretches(exact), "ABC@0,0/30 DEF@0,12/30 ");
    // Drawn at the scale, from the stretches' places, top-left aligned.
    const ScriptVar low = Box(dvl_Script_LetteringFit, ScriptVar("ab\ncd"), ScriptVar(2.0), none, none,
                              ScriptVar(100.0), ScriptVar(12.0));
    Rec::Get().texts.clear();
    Call(low, v_Draw, {ScriptVar(100.0), ScriptVar(50.0)});
    ASSERT_EQ(Rec::Get().texts.size(), 2u);
    EXPECT_DOUBLE_EQ(Rec::Get().texts[1].x, 100 - 20 * 0.4487941);
    EXPECT_DOUBLE_EQ(Rec::Get().texts[1].y, 50 + 12 * 0.4487941);
    EXPECT_EQ(Rec::Get().texts[1].hAlign, 0);
    // Baked: the per-character baker puts the stretches' glyphs in place;
    // the buffer is drawn at y unchanged.
    Call(low, v_Bake);
    Call(low, v_Draw, {ScriptVar(100.0), ScriptVar(50.0)});
    ASSERT_EQ(Rec::Get().submits.size(), 1u);
    EXPECT_EQ(Rec::Get().submits[0].position[1], 50);
    EXPECT_EQ(BufferOf(Element(low)).vertices.size(), 3u + 4 * 6);
    // Fitting at F unwrapped: the word layout's wrap setting.
    EXPECT_EQ(DrawAt(Box(dvl_Script_LetteringFit, ScriptVar("AB"), none, none, none, ScriptVar(100.0), ScriptVar(100.0)),
                     0, 0),
              "AB|100@0,0*1 16777215; ");
}

TEST_F(LetteringBoxTest, TheCharacterWrapIsReadWhenAnElementIsMade)
{
    const ScriptVar text("ABCDEFGH");
    const ScriptVar words = Box(dvl_Script_LetteringFit, text, none, none, none, ScriptVar(30.0), ScriptVar(20.0));
    Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(true));
    // The same key keeps its word layout; a new key takes the new mode.
    const ScriptVar again = Box(dvl_Script_LetteringFit, text, none, none, none, ScriptVar(30.0), ScriptVar(20.0));
    EXPECT_TRUE(Same(words, again));
    EXPECT_EQ(Compiled_GetMember(Element(again), v_box_stretchesArray).Kind(), uint32_t(VALUE_UNDEFINED));
    const ScriptVar chars = Box(dvl_Script_LetteringFit, text, none, none, none, ScriptVar(30.0), ScriptVar(21.0));
    EXPECT_EQ(Compiled_GetMember(Element(chars), v_box_stretchesArray).Length(), 2);
}

// Formatted fit rows: the draws (text and sprites) and the size.
struct ExtFitRow {
    const char* text;
    double hAlign, vAlign, scale, width, height;
    const char* draws;
    const char* size;
};

class LetteringExtFitTest : public LetteringBoxTest {
protected:
    void Check(const ExtFitRow& row)
    {
        const ScriptVar handle = Box(dvl_Script_LetteringFitExt, ScriptVar(row.text), ScriptVar(row.hAlign),
                                     ScriptVar(row.vAlign), ScriptVar(row.scale), ScriptVar(row.width),
                                     ScriptVar(row.height));
        std::string draws = DrawAt(handle, 0, 0, 7);
        for (const Rec::SpriteDraw& sp : Rec::Get().sprites) {
            draws += "spr" + Show(ScriptVar(sp.sprite)) + "#" + Show(ScriptVar(sp.image)) + "@" + Show(ScriptVar(sp.x)) +
                     "," + Show(ScriptVar(sp.y)) + "; ";
        }
        EXPECT_EQ(draws, row.draws) << row.text;
        EXPECT_EQ(Show(Call(handle, v_GetWidth)) + " " + Show(Call(handle, v_GetHeight)), row.size) << row.text;
    }
};

TEST_F(LetteringExtFitTest, WordModeParsesParagraphsAndBreaksBetweenGroups)
{
    const ExtFitRow rows[] = {
        // Drawn from its entry, a line's words of one colour make one text
        // draw; the empty word between a space and a tag keeps its space.
        {"[c_red]Hello [/c]world", 0, 0, 1, INFINITY, INFINITY, "Hello @0,0*1 255; world@60,0*1 7; ", "110 12"},
        // Lines centred by their own widths, the block about its middle.
        {"ab\nc", 1, 1, 1, 100, 100, "ab@-10,-12*1 7; c@-5,0*1 7; ", "20 24"},
        // Wrapping: 30 + 10 + 30 fills 70; the third word opens line 2.
        {"abc abc abc", 0, 0, 1, 70, 100, "abc abc@0,0*1 7; abc@0,12*1 7; ", "70 24"},
        // F fits: scale 1 of font scale 2, drawn at 2.
        {"ab", 0, 0, 2, 100, 100, "ab@0,0*2 7; ", "40 24"},
        // A word of 100 in a box 50 wide fits from 0.5 down: tried 1, 0.559,
        // 0.33409, 0.4487941, 0.504999109; laid out at 0.4487941.
        {"ABCDEFGHIJ", 0, 0, 1, 50, 100, "ABCDEFGHIJ@0,0*0.45 7; ", "44.88 5.39"},
        // Nothing fits: the floor 0.1.
        {"ABCDEFGHIJ", 0, 0, 1, 1, 1, "ABCDEFGHIJ@0,0*0.10 7; ", "10 1.20"},
        // A word that fills its line exactly fits, as the script compares
        // numbers: at 0.55 the limit 16.5 / 0.55 is a hair under 30.
        {"abc abc", 0, 0, 0.55, 16.5, 100, "abc@0,0*0.55 7; abc@0,6.60*0.55 7; ", "16.50 13.20"},
        // Empty paragraphs count; breaks at the end add nothing.
        {"ab\n\ncd", 0, 0, 1, 100, 100, "ab@0,0*1 7; cd@0,24*1 7; ", "20 36"},
        {"ab\n", 0, 0, 1, 100, 100, "ab@0,0*1 7; ", "20 12"},
        {"\nx", 0, 0, 1, 100, 100, "x@0,12*1 7; ", "10 24"},
        // Markup rules: an unclosed piece is dropped, "]" alone is text, an
        // empty tag adds nothing, "[[" is no escape.
        {"ab[cd ef", 0, 0, 1, 100, 100, "ab@0,0*1 7; ", "20 12"},
        {"a]b", 0, 0, 1, 100, 100, "a]b@0,0*1 7; ", "30 12"},
        {"[]x", 0, 0, 1, 100, 100, "x@0,0*1 7; ", "10 12"},
        {"[[c_red]x", 0, 0, 1, 100, 100, "x@0,0*1 255; ", "10 12"},
        // Sprites: frame and offsets from finite numbers, centred in the
        // line; anything else is traced and adds nothing.
        {"[sprTag,2,3,4]x", 0, 0, 1, 100, 100, "x@16,0*1 7; spr10#2@3,4; ", "26 12"},
        {"[sprTag,abc]x", 0, 0, 1, 100, 100, "x@0,0*1 7; ", "10 12"},
        {"[sprTag,1,2,3,4]x", 0, 0, 1, 100, 100, "x@0,0*1 7; ", "10 12"},
        {"[c_red,1]x", 0, 0, 1, 100, 100, "x@0,0*1 7; ", "10 12"},
        {"[c_red][sprTag]", 0, 0, 1, 100, 100, "spr10#0@0,0; ", "16 12"},
        {"[c_red]", 0, 0, 1, 100, 100, "", "0 0"},
    };
    for (const ExtFitRow& row : rows) Check(row);
    const std::vector<std::string>& trace = Rec::Get().trace;
    EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                           [](const std::string& t) {
                               return t.find("Command tag \"c_red,1\" not recognised") != std::string::npos;
                           }),
              trace.end());
}

CompiledBuiltin b_struct_get{"variable_struct_get"};
CompiledVariable v_fit_key{"__key"};

// The records a script reads: a word (or a glyph) a struct of the fragment
// array, a sprite one of the sprite array, every member in its order.
TEST_F(LetteringExtFitTest, TheRecordsAreOnePerWordOrGlyphWithTheirMembers)
{
    // Each record holds the members named, and no other.
    const auto records = [](const ScriptVar& array, const std::vector<const char*>& members) {
        std::string out;
        for (int32_t i = 0; i < array.Length(); ++i) {
            const ScriptVar record = array[i];
            if (Builtin(b_names, record).Length() != int32_t(members.size())) out += "(other members) ";
            for (const char* name : members)
                out += std::string(name) + "=" + Show(Builtin(b_struct_get, record, ScriptVar(name))) + " ";
            out += "| ";
        }
        return out;
    };
    const std::vector<const char*> word = {"__colour", "__string", "__x", "__y", "__xOffset",
                                           "__yOffset", "__width", "__whitespaceFollows"};
    const std::vector<const char*> wordSprite = {"__sprite", "__image", "__x", "__y", "__xOffset",
                                                 "__yOffset", "__width", "__whitespaceFollows"};
    const std::vector<const char*> glyph = {"__colour", "__string", "__x", "__y", "__xOffset",
                                            "__yOffset", "__width", "__shift", "__whitespace", "__joinsRight"};
    const std::vector<const char*> glyphSprite = {"__sprite", "__image", "__x", "__y", "__xOffset",
                                                  "__yOffset", "__width", "__shift", "__whitespace", "__joinsRight"};
    struct Row {
        const char* text;
        bool perCharacter;
        const char* fragments;
        const char* sprites;
    } rows[] = {
        {"[c_red]Hello [/c]world", false,
         "__colour=255 __string=Hello __x=0 __y=0 __xOffset=0 __yOffset=0 __width=50 __whitespaceFollows=1 | "
         "__colour=255 __string= __x=60 __y=0 __xOffset=0 __yOffset=0 __width=0 __whitespaceFollows=0 | "
         "__colour=-1 __string=world __x=60 __y=0 __xOffset=0 __yOffset=0 __width=50 __whitespaceFollows=1 | ",
         ""},
        // A paragraph's last record is marked, a sprite too.
        {"[sprTag,2,3,4]x\nx[sprTag]", false,
         "__colour=-1 __string=x __x=16 __y=0 __xOffset=0 __yOffset=0 __width=10 __whitespaceFollows=1 | "
         "__colour=-1 __string=x __x=0 __y=12 __xOffset=0 __yOffset=0 __width=10 __whitespaceFollows=0 | ",
         "__sprite=10 __image=2 __x=3 __y=4 __xOffset=3 __yOffset=4 __width=16 __whitespaceFollows=0 | "
         "__sprite=10 __image=0 __x=10 __y=12 __xOffset=0 __yOffset=0 __width=16 __whitespaceFollows=1 | "},
        {"ab", true,
         "__colour=16777215 __string=a __x=0 __y=0 __xOffset=0 __yOffset=0 __width=10 __shift=10 __whitespace=0 "
         "__joinsRight=0 | "
         "__colour=16777215 __string=b __x=10 __y=0 __xOffset=0 __yOffset=0 __width=10 __shift=10 __whitespace=0 "
         "__joinsRight=0 | ",
         ""},
        // A sprite joins what follows it unless white space or the end does.
        {"[sprTag]x [sprTag]", true,
         "__colour=16777215 __string=x __x=16 __y=0 __xOffset=0 __yOffset=0 __width=10 __shift=10 __whitespace=0 "
         "__joinsRight=0 | ",
         "__sprite=10 __image=0 __x=0 __y=0 __xOffset=0 __yOffset=0 __width=16 __shift=16 __whitespace=0 "
         "__joinsRight=1 | "
         "__sprite=10 __image=0 __x=36 __y=0 __xOffset=0 __yOffset=0 __width=16 __shift=16 __whitespace=0 "
         "__joinsRight=0 | "},
    };
    for (const Row& row : rows) {
        Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(row.perCharacter));
        const ScriptVar element =
            Element(Box(dvl_Script_LetteringFitExt, ScriptVar(row.text), none, none, none, inf, inf));
        EXPECT_EQ(records(Compiled_GetMember(element, v___fragmentArray), row.perCharacter ? glyph : word),
                  row.fragments)
            << row.text;
        EXPECT_EQ(records(Compiled_GetMember(element, v___spriteArray), row.perCharacter ? glyphSprite : wordSprite),
                  row.sprites)
            << row.text;
    }
    // An element made without its entry point draws record by record, at
    // the places its entry's runs take.
    Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(false));
    const ScriptVar own = Compiled_New(k_LetteringClassExtFit, ScriptVar("own"), ScriptVar("[c_red]Hello [/c]world"),
                                       ScriptVar(0.0), ScriptVar(0.0), ScriptVar(3.0), ScriptVar(1.0), inf, inf);
    Rec::Get().texts.clear();
    Call(own, v_Draw, {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(7.0)});
    EXPECT_EQ(Texts(), "Hello@0,0*1 255; @60,0*1 255; world@60,0*1 7; ");
    // The entry's runs do not answer for an element with inline sprites:
    // its own draw draws both.
    const ScriptVar withSprite = Box(dvl_Script_LetteringFitExt, ScriptVar("a[sprTag]b"), none, none, none, inf, inf);
    LetteringCache::Entry* entry = LetteringCache::LastAnswered();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(Lettering_DrawEntry(*entry, withSprite, ScriptVar(0.0).Value(), ScriptVar(0.0).Value(),
                                     ScriptVar().Value(), ScriptVar().Value()));
    EXPECT_EQ(DrawAt(withSprite, 0, 0), "a@0,0*1 16777215; b@26,0*1 16777215; ");
    EXPECT_EQ(Rec::Get().sprites.size(), 1u);
}

TEST_F(LetteringExtFitTest, PerCharacterModeReadsMarkupCharacterByCharacter)
{
    Run(dvl_Script_LetteringSetCharacterWrap, ScriptVar(true));
    const ExtFitRow rows[] = {
        // Glyphs of width 8 and advance 10; the widest counts the last
        // advance. A line's characters of one colour draw as one run.
        {"ab", 0, 0, 1, 100, 100, "ab@0,0*1 16777215; ", "20 12"},
        // Broken where the line is full; each line centred by its pen.
        {"abcdef", 1, 0, 1, 35, 100, "abc@-15,0*1 16777215; def@-15,12*1 16777215; ", "30 24"},
        // "[[" is a literal "[" (no glyph: no room); "[[x]" shows "[x]".
        {"[[", 0, 0, 1, 100, 100, "[@0,0*1 16777215; ", "0 12"},
        {"[[x]", 0, 0, 1, 100, 100, "[x]@0,0*1 16777215; ", "10 12"},
        // Colour tags may carry parts; text before any tag is white.
        {"[c_red,1]x", 0, 0, 1, 100, 100, "x@0,0*1 255; ", "10 12"},
        {"[nosuchname,1]x", 0, 0, 1, 100, 100, "x@0,0*1 16777215; ", "10 12"},
        {"ab[c_red]cd", 0, 0, 1, 100, 100, "ab@0,0*1 16777215; cd@20,0*1 255; ", "40 12"},
        // An unclosed "[" swallows the rest, line breaks apart; a break
        // with no record after it adds no line.
        {"ab[c_red", 0, 0, 1, 100, 100, "ab@0,0*1 16777215; ", "20 12"},
        {"ab[c\nde", 0, 0, 1, 100, 100, "ab@0,0*1 16777215; ", "20 12"},
        {"ab[cd ef", 0, 0, 1, 100, 100, "ab@0,0*1 16777215; ", "20 12"},
        // After "[[" the tag's name is text: glyphless "[", "_" and "]"
        // take no room.
        {"[[c_red]x", 0, 0, 1, 100, 100, "[c_red]x@0,0*1 16777215; ", "50 12"},
        // A tab is one space; a leading break an empty first line.
        {"a\tb", 0, 0, 1, 100, 100, "a b@0,0*1 16777215; ", "30 12"},
        {"\nx", 0, 0, 1, 100, 100, "x@0,12*1 16777215; ", "10 24"},
        // Sprite tags as in word mode, numbers finite, at most three.
        {"[sprTag,abc]x", 0, 0, 1, 100, 100, "x@0,0*1 16777215; ", "10 12"},
        {"[sprTag,1,2,3,4]x", 0, 0, 1, 100, 100, "x@0,0*1 16777215; ", "10 12"},
        {"[sprTag,2,3,4]x", 0, 0, 1, 100, 100, "x@16,0*1 16777215; spr10#2@3,4; ", "26 12"},
        // A sprite joined to the glyph after it moves with it.
        {"abc [sprTag]x", 0, 0, 1, 50, 100,
         "abc@0,0*1 16777215; x@16,12*1 16777215; spr10#0@0,12; ", "40 24"},
        {"[c_red][sprTag][/c]", 0, 0, 1, 100, 100, "spr10#0@0,0; ", "16 12"},
    };
    for (const ExtFitRow& row : rows) Check(row);
    // An unknown tag is traced as the array of its parts, in the runtime's
    // text of an array.
    const std::vector<std::string>& trace = Rec::Get().trace;
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        "Lettering: Command tag [ \"nosuchname\",\"1\" ] not recognised"),
              trace.end());
}

TEST_F(LetteringExtFitTest, TheBoxEntriesKeepAnElementEachAndRebuildTheSameLayoutAfterEviction)
{
    const ScriptVar text("[c_red]ab cd");
    const ScriptVar box(30.0);
    const CompiledFunction entries[] = {dvl_Script_LetteringFit, dvl_Script_LetteringShrink, dvl_Script_LetteringFitExt,
                                        dvl_Script_LetteringShrinkExt};
    const char* const suffixes[] = {"B", "C", "E", "F"};
    std::vector<ScriptVar> handles;
    for (size_t i = 0; i < 4; ++i) {
        handles.push_back(Box(entries[i], text, none, none, none, box, box));
        EXPECT_EQ(Key(handles[i]), std::string("[c_red]ab cd:0:3:1:30:30:") + suffixes[i]);
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Same(Element(handles[i]), Element(handles[j])));
        // A second call is a hit on the same handle.
        EXPECT_TRUE(Same(handles[i], Box(entries[i], text, none, none, none, box, box)));
    }
    EXPECT_EQ(Elements(), 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(LetteringCache::Find(std::string("[c_red]ab cd:0:3:1:30:30:") + suffixes[i]), nullptr);
    // Each entry's layout as drawn, then every handle dropped and the
    // cache held to four: four misses of other texts evict all of them.
    std::vector<std::string> before;
    for (const ScriptVar& handle : handles) before.push_back(DrawAt(handle, 5, 5));
    handles.clear();
    GC_FullCollect();
    LetteringCache::SetCap(4);
    SetTime(2000);
    for (int i = 0; i < 4; ++i) {
        const std::string other = "other " + std::to_string(i);
        Call(Box(dvl_Script_LetteringFitExt, ScriptVar(other.c_str()), none, none, none, box, box), v_Draw,
             {ScriptVar(0.0), ScriptVar(0.0)});
    }
    for (size_t i = 0; i < 4; ++i) {
        const std::string key = std::string("[c_red]ab cd:0:3:1:30:30:") + suffixes[i];
        EXPECT_EQ(LetteringCache::Find(key.c_str()), nullptr) << key;
    }
    // The same keys make new elements with the same layouts.
    for (size_t i = 0; i < 4; ++i) {
        const ScriptVar again = Box(entries[i], text, none, none, none, box, box);
        EXPECT_EQ(DrawAt(again, 5, 5), before[i]) << suffixes[i];
    }
}

}  // namespace
