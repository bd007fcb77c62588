// Vertex formats built element by element, and their builtins' errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Graphics_Builtins.h"
#include "graphics/VertexFormat.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"

namespace {

// Calls the vertex format builtins by name through the function table and collects the message of
// each raised error in s_errors. The table, the formats, the error state and the hooks are all
// global, so SetUp puts them in a known state and TearDown clears them again for the next test.
class VertexFormatTest : public ::testing::Test {
protected:
    // Static because the error hook is a lambda without captures, which can reach only static
    // storage.
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        Function_Clear();
        VertexFormat_RegisterBuiltins();
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }
    void TearDown() override
    {
        VertexFormat_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
        Function_Clear();
    }

    // Finds the builtin's id by name, then passes the arguments as reals through an array of
    // pointers. A builtin that sets no result leaves it undefined.
    RValue Call(const char* name, std::vector<double> arguments = {})
    {
        int id = -1;
        // An ASSERT macro cannot stand here, since it returns without a value and this method
        // returns an RValue.
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> values;
        for (double d : arguments) {
            RValue v = RValue_Undefined();
            v.InitReal(d);
            values.push_back(v);
        }
        // The addresses are taken only once values is full. A push_back can move the vector's
        // storage and would leave pointers taken earlier dangling.
        std::vector<RValue*> pointers;
        for (RValue& v : values) pointers.push_back(&v);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, int(values.size()), id, pointers.data());
        return result;
    }
    int32_t End() { return int32_t(Call("vertex_format_end").AsReal()); }
};

TEST_F(VertexFormatTest, ElementsGetOffsetsStrideAndUsageMask)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_textcoord");
    int32_t id = End();
    EXPECT_NE(id & kVertexFormatScriptBit, 0);
    VertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    // Position takes 8 bytes, colour 4 and the texture coordinate 8, so the offsets run 0, 8, 12
    // and the stride is 8 + 4 + 8 = 20.
    EXPECT_EQ(f->stride, 20);
    ASSERT_EQ(f->elements.size(), 3u);
    EXPECT_EQ(f->elements[0].offset, 0);
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    // 0x16 is 2 + 4 + 16, bits 1, 2 and 4: one bit for each of the three different usages.
    EXPECT_EQ(f->usageMask, 0x16u);
    EXPECT_EQ(VertexFormat_Stride(id), 20);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(VertexFormatTest, RepeatedUsagesGetRisingSemanticIndices)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_textcoord");
    // Both spellings, textcoord and texcoord, are registered and add the same usage, so the second
    // call counts as a repeat of the first.
    Call("vertex_format_add_texcoord");
    VertexFormat* f = VertexFormat_Get(End());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->descs.size(), 2u);
    EXPECT_STREQ(VertexFormat_SemanticName(f->descs[0].usage), "TEXCOORD");
    EXPECT_EQ(f->descs[0].semanticIndex, 0);
    EXPECT_EQ(f->descs[1].semanticIndex, 1);
}

TEST_F(VertexFormatTest, The33rdElementIsTooMany)
{
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal");
    EXPECT_TRUE(s_errors.empty());
    Call("vertex_format_add_normal");
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "vertex_format_add_normal(): Too many elements");
    // The refused element neither changes the format nor closes it: it can still be ended, with
    // the 32 elements it had.
    EXPECT_EQ(VertexFormat_Get(End())->elements.size(), 32u);
}

TEST_F(VertexFormatTest, CustomElementsMapBlendUsagesToTexcoords)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {6, 6});
    // An argument past the two it reads is ignored.
    s_errors.clear();
    Call("vertex_format_add_custom", {1, 5, 0});
    EXPECT_TRUE(s_errors.empty());
    VertexFormat* f = VertexFormat_Get(End());
    ASSERT_NE(f, nullptr);
    // Each of the two elements adds 4 bytes. Usages 6 and 5 were passed in, and both are stored as
    // usage 4.
    EXPECT_EQ(f->stride, 8);
    EXPECT_EQ(f->elements[0].usage, 4);
    EXPECT_EQ(f->elements[1].usage, 4);
}

TEST_F(VertexFormatTest, CustomElementsRaiseTheirSiblingsErrors)
{
    // No format has been started for any of these rows, yet only the last one says so: type and
    // usage are checked before the open format is. Types 0 and 7 lie just outside the accepted 1
    // to 6.
    const struct {
        std::vector<double> arguments;
        const char* error;
    } cases[] = {
        {{0, 1}, "vertex_format_add_custom(): illegal types"},
        {{7, 1}, "vertex_format_add_custom(): illegal types"},
        {{1, 0}, "vertex_format_add_custom(): illegal usage"},
        {{1, 15}, "vertex_format_add_custom(): illegal usage"},
        {{1, 1}, "vertex_format_add_custom(): haven't started a new format."},
    };
    for (const auto& c : cases) {
        s_errors.clear();
        Call("vertex_format_add_custom", c.arguments);
        ASSERT_EQ(s_errors.size(), 1u);
        EXPECT_EQ(s_errors[0], c.error);
    }
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {1, 1});
    s_errors.clear();
    Call("vertex_format_add_custom", {1, 1});
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "vertex_format_add_custom(): Too many elements");
    // Type 1 takes 4 bytes, so 32 elements make 128. A 33rd that had slipped in would make it 132.
    EXPECT_EQ(VertexFormat_Get(End())->stride, 32 * 4);
}

TEST_F(VertexFormatTest, BeginEndMisuseAndIdsThatAreNeverReused)
{
    Call("vertex_format_end");
    EXPECT_EQ(s_errors.back(), "vertex_format_end(): Can't end format, you haven't started one yet.");
    Call("vertex_format_begin");
    // The second begin is refused but leaves the first format open, which is why the add and the
    // end below still work.
    Call("vertex_format_begin");
    EXPECT_EQ(s_errors.back(), "vertex_format_begin(): Can't start a new format, still creating another one.");
    Call("vertex_format_add_position_3d");
    int32_t first = End();
    Call("vertex_format_delete", {double(first)});
    EXPECT_EQ(VertexFormat_Get(first), nullptr);
    // A deleted id has no format any more, and its stride reads as 1 rather than 0.
    EXPECT_EQ(VertexFormat_Stride(first), 1);
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");
    // The new format has the same single element as the deleted one and still gets another id, so
    // an old id cannot come to mean a new format.
    EXPECT_NE(End(), first);
    // A number that is not the id of a built format is taken as the stride itself.
    EXPECT_EQ(VertexFormat_Stride(24), 24);
}

}  // namespace
