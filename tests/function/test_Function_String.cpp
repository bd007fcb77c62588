// The string builtins: one table of cases, the walks by character, and the
// faults mended over the documented behaviour.
#include <string>

#include "host/UTF8.h"
#include "Function_TestSupport.h"
#include "function/Function_String.h"
#include "function/Function_Support.h"
#include "script/JS_Conversions.h"
#include "script/RefString.h"

namespace {

using StringBuiltins = FunctionFixture;

// Results are compared as text, so a number or a string can be expected in the same form: the real
// 5 and the string "5" both match "5".
struct Case {
    const char* name;
    std::vector<ScriptVar> args;
    const char* expected;  // the result's text
};

TEST_F(StringBuiltins, TableOfCases)
{
    // The second character takes two bytes, which separates positions in characters from positions
    // in bytes: 5 characters, 6 bytes, and byte 2 is 195 where character 2 has code 233.
    const std::string hello = "h\xC3\xA9llo";  // héllo
    // Positions count from 1, and the edges differ by builtin: position 0 reads the first
    // character in string_char_at, but string_delete leaves the text alone. string_ord_at gives 0
    // just past the end and -1 beyond. Counting overlaps ("aa" occurs 3 times in "aaaa"),
    // replacing does not ("aaa" becomes "ba"). A literal is split after a hex escape when the next
    // character is itself a hex digit and would be read into it.
    const std::vector<Case> cases = {
        {"string", {5.0}, "5"},
        {"string", {2.5}, "2.50"},
        {"string", {1.0 / 3.0}, "0.33"},
        {"string", {"a{0}b{1}{0}", 1.0, "x"}, "a1bx1"},
        {"string", {"{2}", 1.0}, "{2}"},
        {"string_format", {3.14159, 4.0, 2.0}, "   3.14"},
        {"string_format", {-5.0, 3.0, 0.0}, " -5"},
        {"string_format", {1234.5, 2.0, 1.0}, "1234.5"},
        {"ansi_char", {65.0}, "A"},
        {"ansi_char", {256.0}, ""},
        {"string_char_at", {hello.c_str(), 2.0}, "\xC3\xA9"},
        {"string_char_at", {hello.c_str(), 0.0}, "h"},
        {"string_char_at", {hello.c_str(), 6.0}, ""},
        {"string_ord_at", {hello.c_str(), 2.0}, "233"},
        {"string_ord_at", {"hello", 6.0}, "0"},
        {"string_ord_at", {"hello", 7.0}, "-1"},
        {"string_byte_at", {hello.c_str(), 2.0}, "195"},
        {"string_byte_at", {"", 1.0}, "0"},
        {"string_length", {hello.c_str()}, "5"},
        {"string_length", {12.5}, "5"},
        {"string_byte_length", {hello.c_str()}, "6"},
        {"string_copy", {"hello", 0.0, 2.0}, "he"},
        {"string_copy", {"hello", 4.0, 10.0}, "lo"},
        {"string_copy", {"hello", 9.0, 1.0}, ""},
        {"string_delete", {"hello", 0.0, 2.0}, "hello"},
        {"string_delete", {"hello", 2.0, 2.0}, "hlo"},
        {"string_insert", {"XY", "hello", 3.0}, "heXYllo"},
        {"string_insert", {"XY", "hello", 99.0}, "helloXY"},
        {"string_pos", {"lo", "hello"}, "4"},
        {"string_pos", {"", "hello"}, "1"},
        {"string_pos", {"llo", hello.c_str()}, "3"},
        {"string_last_pos", {"l", "hello"}, "4"},
        {"string_pos_ext", {"l", "hello", 4.0}, "4"},
        {"string_last_pos_ext", {"l", "hello", 3.0}, "3"},
        {"string_last_pos_ext", {"o", "hello", 10.0}, "5"},
        {"string_last_pos_ext", {"h", "hello", 0.0}, "0"},
        {"string_count", {"aa", "aaaa"}, "3"},
        {"string_count", {"", hello.c_str()}, "5"},
        {"string_starts_with", {"hello", ""}, "1"},
        {"string_ends_with", {"hello", "llo"}, "1"},
        {"string_repeat", {"ab", 3.0}, "ababab"},
        {"string_repeat", {"ab", -1.0}, ""},
        {"string_replace", {"a.b.c", ".", "--"}, "a--b.c"},
        {"string_replace_all", {"a.b.c", ".", "--"}, "a--b--c"},
        {"string_replace_all", {"aaa", "aa", "b"}, "ba"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_hash_to_newline", {"a#b\\#c"}, "a\r\nb#c"},
        {"string_letters", {"a1-b\xC3\xA9" "2"}, "ab"},
        {"string_digits", {"a1-b2"}, "12"},
        {"string_lettersdigits", {"a1-b2"}, "a1b2"},
        {"string_trim", {"\xC2\xA0\xE2\x80\x8Bword \t"}, "word"},
        {"string_trim_start", {"  x  "}, "x  "},
        {"string_trim_end", {"  x  "}, "  x"},
        {"string_lower", {"\xC3\x80" "B"}, "\xC3\xA0" "b"},
        {"string_upper", {"\xC3\xA0" "b"}, "\xC3\x80" "B"},
        // Mappings between code points of different encoded lengths
        // (U+0131 dotless i, two bytes, upper-cases to I, one byte).
        {"string_upper", {"\xC4\xB1"}, "I"},
        {"string_join", {", ", 1.0, "x"}, "1, x"},
        {"string_join", {", "}, ""},
        {"string_concat", {1.0, "x", 2.5}, "1x2.50"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptVar> args = c.args;
        EXPECT_EQ(Show(Call(c.name, args)), c.expected) << c.name;
    }
    // Out-of-range positions, negative repeat counts and unmatched placeholders are ordinary
    // input: none of the rows may raise.
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

TEST_F(StringBuiltins, SplitJoinAndTheRangeWalk)
{
    EXPECT_EQ(Show(Call("string_split", {"a,,b,", ","})), "[ \"a\",\"\",\"b\",\"\" ]");
    // The third argument drops empty parts, both the one between the commas and the one after the
    // last comma.
    EXPECT_EQ(Show(Call("string_split", {"a,,b,", ",", Bool(true)})), "[ \"a\",\"b\" ]");
    // The fourth argument limits the number of cuts, not of parts: one cut leaves two parts, and
    // the rest keeps its separators.
    EXPECT_EQ(Show(Call("string_split", {"a,,b,", ",", Bool(false), 1.0})), "[ \"a\",\",b,\" ]");
    EXPECT_EQ(Show(Call("string_split", {"abc", ""})), "[ \"abc\" ]");
    EXPECT_EQ(Show(Call("string_split_ext", {"a-b_c", Arr({"-", "_"})})), "[ \"a\",\"b\",\"c\" ]");
    EXPECT_EQ(Show(Call("string_split_ext", {"a-b_c", ScriptVar::NewArray()})), "[ \"a-b_c\" ]");
    ScriptVar letters = Arr({"a", "b", "c", "d", "e"});
    // Offsets count from 0, or from the end when negative, and a negative count walks backwards.
    // So {-1, -5} runs from index 4 down to 0. An offset past the end gives nothing going
    // forwards, but going backwards it starts at the last element: {5, -2} gives e, d.
    struct Walk {
        double offset, count;
        const char* joined;
    } walks[] = {{1, 2, "b,c"}, {-1, -5, "e,d,c,b,a"}, {-2, -2, "d,c"}, {10, 1, ""}, {5, -2, "e,d"}};
    for (const Walk& w : walks) {
        EXPECT_EQ(Show(Call("string_join_ext", {",", letters, w.offset, w.count})), w.joined) << w.offset;
        // The same walk without a separator must give the same letters, so the expected text is
        // derived by removing the commas; no element contains one.
        std::string concat = w.joined;
        concat.erase(std::remove(concat.begin(), concat.end(), ','), concat.end());
        EXPECT_EQ(Show(Call("string_concat_ext", {letters, w.offset, w.count})), concat) << w.offset;
    }
    Call("string_concat_ext", {5.0});
    // The message carries the name string_build_ext and counts arguments from 0.
    EXPECT_EQ(LastError(), "string_build_ext :: argument 0 is not an array");
    EXPECT_EQ(Show(Call("string_ext", {"{1}-{0}", Arr({"a", 2.0})})), "2-a");
    // A placeholder without a matching element stays in the text as written, and nothing is
    // raised.
    EXPECT_EQ(Show(Call("string_ext", {"{0}", ScriptVar::NewArray()})), "{0}");
}

// The callback is a plain function without captures, so it leaves its record here; the test
// empties it before each walk.
std::vector<std::string> s_visits;
SCRIPT_FUNCTION(RecordCharacter)
{
    // The callback gets the character first and its position second. Positions count characters
    // from 1, so the one after the two-byte character is 3, not 4.
    s_visits.push_back(FunctionFixture::Show(ScriptVar(*args[0])) + "@" + FunctionFixture::Show(ScriptVar(*args[1])));
    result = RValue_Undefined();
    return result;
}

TEST_F(StringBuiltins, ForeachWalksCharacters)
{
    // extra holds the optional start and count. A negative start counts from the end and a
    // negative count goes backwards: {-1, -2} visits character 3, then 2. A start of 9 in a text
    // of three is brought back to the last character, and 0.5 also lands there.
    struct Walk {
        std::vector<ScriptVar> extra;
        std::vector<std::string> visits;
    } walks[] = {
        {{}, {"a@1", "\xC3\xA9@2", "c@3"}},
        {{-1.0, -2.0}, {"c@3", "\xC3\xA9@2"}},
        {{2.0, 1.0}, {"\xC3\xA9@2"}},
        {{0.5}, {"c@3"}},
        {{9.0, -1.0}, {"c@3"}},
    };
    for (const Walk& w : walks) {
        s_visits.clear();
        // The literal is split because c is a hex digit: joined, it would become part of the
        // escape before it.
        std::vector<ScriptVar> args = {"a\xC3\xA9" "c", Method(RecordCharacter)};
        for (const ScriptVar& v : w.extra) args.push_back(v);
        Call("string_foreach", args);
        EXPECT_EQ(s_visits, w.visits);
    }
}

TEST_F(StringBuiltins, TrimListsAndTheirErrors)
{
    EXPECT_EQ(Show(Call("string_trim", {"xxabcxy", Arr({"x", "y"})})), "abc");
    // An empty string in the list is skipped instead of matching for ever.
    EXPECT_EQ(Show(Call("string_trim", {"xxabcx", Arr({"", "x"})})), "abc");
    // With nothing but an empty string in the list there is nothing to remove, so the text comes
    // back whole.
    EXPECT_EQ(Show(Call("string_trim_start", {"xxabc", Arr({""})})), "xxabc");
    Call("string_trim", {"a", Arr({1.0})});
    EXPECT_EQ(LastError(), "string_trim :: argument1 should be an array of strings");
    Call("string_trim_start", {});
    EXPECT_EQ(LastError(), "string_trim_start:: function expects either 1 or 2 arguments");
    Call("string_trim_end", {"a", 1.0});
    EXPECT_EQ(LastError(), "string_trim_end :: argument 1 is not an array");
    // Position 4 lies just past the three bytes: the text is returned unchanged and the error is
    // raised, so the string is not extended.
    EXPECT_EQ(Show(Call("string_set_byte_at", {"abc", 4.0, 65.0})), "abc");
    EXPECT_EQ(LastError(), "string_set_byte_at : index beyond end of string");
    // Writing a zero byte ends the text there, leaving only what came before position 2.
    EXPECT_EQ(Show(Call("string_set_byte_at", {"abc", 2.0, 0.0})), "a");
}

// Texts whose last character is cut short: every walk stops at the end.
TEST_F(StringBuiltins, CutCharactersStopAtTheEnd)
{
    // The lead bytes promise more than follows: three bytes with two present, four with two, and
    // two with one. A walk that trusted the lead byte would step past the end.
    for (const char* cut : {"ab\xE2\x82", "\xF0\x9F", "x\xC3"}) {
        const std::string text = cut;
        ScriptVar value(cut);
        // How a cut character is counted is left open; the count just cannot exceed the number of
        // bytes. The calls whose results are dropped are there to run their walks to the end.
        EXPECT_LE(Call("string_length", {value}).Real(), double(text.size()));
        Show(Call("string_char_at", {value, 3.0}));
        Show(Call("string_upper", {value}));
        Show(Call("string_trim", {value}));
        Show(Call("string_replace_all", {value, "b", "c"}));
        Show(Call("string_copy", {value, 1.0, 99.0}));
        // The third text ends in the first byte of the searched character, which must not count as
        // a match.
        EXPECT_EQ(Call("string_pos", {"\xC3\xA9", value}).Real(), 0.0);
        Call("string_last_pos", {"x", value});
        Call("string_split", {value, "\x82"});
    }
}

TEST_F(StringBuiltins, ScriptSizesAreCheckedIn64Bits)
{
    // 2^31 + 1 characters: refused, not wrapped.
    Call("string_repeat", {"ab", 1073741825.0});
    EXPECT_NE(LastError().find("string too long"), std::string::npos);
    // Without this, the message left by string_repeat would satisfy the check on string_format.
    s_errors.clear();
    // Width and decimals each fit in 32 bits, but their sum does not.
    Call("string_format", {1.0, 2147483647.0, 2147483647.0});
    EXPECT_NE(LastError().find("string too long"), std::string::npos);
    // No 256-byte limit: a wide field is written whole.
    EXPECT_EQ(Show(Call("string_format", {7.0, 300.0, 0.0})).size(), 300u);
    // 1e300 has 301 digits before the point; the point and two decimals make 304.
    EXPECT_EQ(Show(Call("string_format", {1e300, 0.0, 2.0})).size(), 304u);
}

}  // namespace

namespace {

// The byte searches that stand in for walks over characters give what the
// walk gives, on well-formed text and on text that is not.
TEST_F(StringBuiltins, SearchesAgreeWithAWalkOverCharacters)
{
    // The bytes can form whole two- and three-byte characters, but also stray continuation bytes
    // and cut sequences.
    const char alphabet[] = {'a', ',', '\xC3', '\xA9', '\x80', '\xE2', '\x82', '\xAC'};
    // The fixed seed gives the same texts on each run, so the round number in a failure is enough
    // to reproduce it.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the upper half is
        // used.
        return seed >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int length = int(next() % 24);
        // Odd rounds draw from the first two bytes alone, plain text with frequent matches. Even
        // rounds use all eight and give mostly malformed text. A length of 0 is possible, so the
        // empty text is covered too.
        for (int i = 0; i < length; ++i) text.push_back(alphabet[next() % (round % 2 ? 2 : 8)]);
        for (const char* part : {",", "a,", "\xC3\xA9", "a"}) {
            // The walk: every character start, by the lead-byte rule.
            std::vector<size_t> starts;
            const char* p = text.data();
            const char* end = p + text.size();
            while (p < end) {
                starts.push_back(size_t(p - text.data()));
                utf8_next_char_in(&p, end);
            }
            const std::string_view t(text), s(part);
            double count = 0, first = 0;
            for (size_t k = 0; k < starts.size(); ++k) {
                // A match counts only where a character starts. A byte search could also hit
                // inside a sequence that the walk steps over, and must discard it. For "a,a," and
                // "a," the walk counts 2, with the first at position 1.
                if (t.substr(starts[k], s.size()) == s) {
                    ++count;
                    if (first == 0) first = double(k + 1);
                }
            }
            ScriptVar value;
            RValue_SetStringLength(&value.Value(), text.data(), uint32_t(text.size()));
            EXPECT_EQ(Call("string_count", {part, value}).Real(), count) << round << " " << part;
            EXPECT_EQ(Call("string_pos", {part, value}).Real(), first) << round << " " << part;
        }
    }
}

}  // namespace
