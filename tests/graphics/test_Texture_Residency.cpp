// Texture-table pages on the device textures: a released page is no longer
// ready, and uploads and releases are logged by the texture debug level.
#include <cstdio>
#include <string>
#include <vector>

#include "Graphics_Fixture.h"
#include "host/Console.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureGroup.h"
#include "sprite/Texture_Builtins.h"

namespace {

// Checks when a texture page counts as resident and which log lines its uploads and releases
// print. The fixture calls the script functions through the function table and sends console
// output to plain standard output, where the test captures it and compares it exactly. The debug
// level, the group table and the console setting are global, so TearDown puts them back before the
// graphics fixture shuts down.
class TextureResidency : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        int id;
        // The function table outlives a single test, so the functions are registered just when the
        // lookup fails.
        if (!Function_Find("texture_is_ready", &id)) Texture_RegisterBuiltins();
        // Straight to standard output, where the test reads it.
        savedVersion2 = Console_Settings().version2;
        Console_Settings().version2 = false;
    }
    void TearDown() override
    {
        GR_Texture_SetDebugLevel(0);
        TextureGroup_Clear();
        Console_Settings().version2 = savedVersion2;
        GraphicsTest::TearDown();
    }

    // Runs a one-argument script function by name. It takes over the argument and releases its
    // references after the call, so callers can pass a fresh string without cleaning up. The
    // result is read as a number before it is released too.
    static double Call(const char* name, RValue arg)
    {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, 1, &arg);
        RValue_ReleaseRefs(&arg);
        const double value = result.AsReal();
        RValue_ReleaseRefs(&result);
        return value;
    }
    static RValue Id(int32_t id)
    {
        RValue v;
        v.InitReal(id);
        return v;
    }
    static RValue Text(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }

    bool savedVersion2 = false;
};

TEST_F(TextureResidency, AReleasedPageIsNotReadyAndItsLinesFollowTheLevel)
{
    // Four pixels of four bytes; the 1 by 1 page reads just the first four.
    const uint8_t pixels[16] = {};
    const int32_t grouped = GR_Texture_CreateFromRGBA(2, 2, pixels);
    const int32_t loose = GR_Texture_CreateFromRGBA(1, 1, pixels);
    ASSERT_GE(grouped, 0);
    ASSERT_GE(loose, 0);
    TextureGroup group;
    group.name = "Default";
    group.textures = {grouped};
    // The link is needed in both directions: the group lists the page, and the page stores the
    // group's index.
    GR_Texture_Find(grouped)->group = TextureGroup_Add(group);

    const std::string g = std::to_string(grouped), l = std::to_string(loose);
    const std::string groupedUp = "Texture unpacked - Group: \"Default\", Texture ID: " + g + ", Width: 2, Height 2\n";
    const std::string looseUp = "Texture unpacked - Group: None, Texture ID: " + l + ", Width: 1, Height 1\n";
    const std::string groupedDown = "Texture flushed - Group: \"Default\", Texture ID: " + g + ", Width: 2, Height 2\n";
    const std::string looseDown = "Texture flushed - Group: None, Texture ID: " + l + ", Width: 1, Height 1\n";
    // Level 0 prints nothing, level 1 reports the grouped page, and level 2 adds the page without
    // a group. The lines stand in the order of the calls below.
    const struct {
        int32_t level;
        std::string lines;
    } rows[] = {
        {0, ""},
        {1, groupedUp + groupedDown},
        {2, groupedUp + looseUp + groupedDown + looseDown},
    };
    for (const auto& row : rows) {
        Call("texture_debug_messages", Id(row.level));
        // Empties the stdio buffer first, so earlier output does not end up in the capture.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Call("texture_prefetch", Id(grouped)), -1);
        EXPECT_EQ(Call("texture_prefetch", Id(loose)), -1);
        // A string argument addresses a group by name and a number addresses a single page.
        EXPECT_EQ(Call("texture_is_ready", Text("Default")), 1) << row.level;
        EXPECT_EQ(Call("texture_is_ready", Id(loose)), 1) << row.level;
        // Preparing a resident page again uploads nothing.
        Call("texture_prefetch", Id(grouped));
        // The releases also leave both pages unloaded for the next row, whose prefetches must
        // upload again.
        EXPECT_EQ(Call("texture_flush", Text("Default")), -1);
        EXPECT_EQ(Call("texture_flush", Id(loose)), -1);
        EXPECT_EQ(Call("texture_is_ready", Text("Default")), 0) << row.level;
        EXPECT_EQ(Call("texture_is_ready", Id(grouped)), 0) << row.level;
        EXPECT_EQ(Call("texture_is_ready", Id(loose)), 0) << row.level;
        // Pushes buffered lines into the capture before it is read.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.lines) << row.level;
    }
}

}  // namespace
