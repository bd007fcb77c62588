// Controller mapping strings: parsing, the text form, the database's order
// and platform filter, the reads of the standard layout, and values that
// must stay within their own text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/Gamepad_Mapping.h"

namespace {

const char kGuid[] = "03000000300f00000a01000000000000";

struct MappingPtr {
    GamepadMapping* m;
    explicit MappingPtr(const char* text) : m(Gamepad_ParseMapping(text)) {}
    ~MappingPtr() { Gamepad_FreeMapping(m); }
    GamepadMapping* operator->() const { return m; }
};

class GamepadMappingTest : public ::testing::Test {
protected:
    void TearDown() override { Gamepad_ClearMappingDatabase(); }
};

TEST_F(GamepadMappingTest, ParsesEntriesAndWritesTextFormInKeyOrder)
{
    MappingPtr m("03000000300f00000a01000000000000,Pad,leftx:a0,dpup:h0.1,a:b2,platform:Windows");
    ASSERT_TRUE(m.m);
    EXPECT_EQ(m->guid, kGuid);
    EXPECT_EQ(m->name, "Pad");
    EXPECT_EQ(m->platform, 0);
    EXPECT_EQ(m->entries[kMapA].kind, kInputButton);
    EXPECT_EQ(m->entries[kMapA].index, 2);
    EXPECT_EQ(m->entries[kMapDpUp].kind, kInputHat);
    EXPECT_EQ(m->entries[kMapDpUp].index, 0);
    EXPECT_EQ(m->entries[kMapDpUp].hatMask, 1);
    EXPECT_EQ(m->entries[kMapLeftX].kind, kInputAxis);
    EXPECT_EQ(m->entries[kMapB].kind, kInputNone);
    EXPECT_EQ(m->entries[kMapB].index, -1);
    EXPECT_EQ(Gamepad_MappingText(*m.m),
              std::string(kGuid) + ",Pad,platform:Windows,a:b2,dpup:h0.1,leftx:a0,");
}

TEST_F(GamepadMappingTest, HalfAxesTildeSignsAndPlatforms)
{
    MappingPtr m("g,n,+leftx:+a3,-leftx:-a3,lefttrigger:a2~,PLATFORM:Linux");
    EXPECT_EQ(m->entries[kMapLeftXPlus].flags, kMapPositiveHalf);
    EXPECT_EQ(m->entries[kMapLeftXMinus].flags, kMapNegativeHalf);
    EXPECT_EQ(m->entries[kMapLeftTrigger].flags, kMapTilde);
    EXPECT_EQ(m->platform, 6);
    // Signs and ~ are not written back.
    EXPECT_EQ(Gamepad_MappingText(*m.m), "g,n,platform:linux,lefttrigger:a2,+leftx:a3,-leftx:a3,");
    EXPECT_EQ(MappingPtr("g,n,platform:Mac OS X")->platform, 1);
    EXPECT_EQ(MappingPtr("g,n,platform:android")->platform, 4);
    EXPECT_EQ(MappingPtr("g,n,platform:Amiga")->platform, 0);
}

TEST_F(GamepadMappingTest, BadTextsAndValues)
{
    EXPECT_EQ(Gamepad_ParseMapping("no second comma,"), nullptr);
    EXPECT_EQ(Gamepad_ParseMapping("none"), nullptr);
    EXPECT_EQ(Gamepad_ParseMapping(nullptr), nullptr);
    // Empty value, a bad letter, an unknown key: the entry stays unset. A
    // pair without a colon ends the pairs; a later key overwrites.
    MappingPtr m("g,n,a:,b:z3,c:b1,x:b1,x:b4,y b5,y:b6");
    ASSERT_TRUE(m.m);
    EXPECT_EQ(m->entries[kMapA].kind, kInputNone);
    EXPECT_EQ(m->entries[kMapB].kind, kInputNone);
    EXPECT_EQ(m->entries[kMapX].index, 4);
    EXPECT_EQ(m->entries[kMapY].kind, kInputNone);
}

// Values are read within their own text: a short "h" or a lone "a" must not
// take digits or the ~ of the following pair.
TEST_F(GamepadMappingTest, ValuesStayWithinTheirOwnText)
{
    struct Case {
        const char* text;
        int entry, kind, index, mask, flags;
    } cases[] = {
        {"g,n,dpup:h,a:b7", kMapDpUp, kInputHat, 0, 0, 0},
        {"g,n,dpup:h0,a:b7", kMapDpUp, kInputHat, 0, 0, 0},
        {"g,n,dpup:h0.,a:b7", kMapDpUp, kInputHat, 0, 0, 0},
        {"g,n,leftx:a,b:~7", kMapLeftX, kInputAxis, 0, -1, 0},
        {"g,n,leftx:a1,b:~7", kMapLeftX, kInputAxis, 1, -1, 0},
        {"g,n,leftx:+a", kMapLeftX, kInputAxis, 0, -1, kMapPositiveHalf},
        {"g,n,a:b99999999999999", kMapA, kInputButton, INT32_MAX, -1, 0},
        {"g,n,a:b-4", kMapA, kInputButton, -4, -1, 0},
    };
    for (const Case& c : cases) {
        // An exact-size copy so a read past the value shows under ASan.
        const size_t n = std::strlen(c.text);
        char* text = new char[n];
        std::memcpy(text, c.text, n);
        GamepadMapping* m = Gamepad_ParseMapping(text, n);
        ASSERT_TRUE(m) << c.text;
        const GamepadMappingInput& e = m->entries[c.entry];
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.index, c.index) << c.text;
        EXPECT_EQ(e.hatMask, c.mask) << c.text;
        EXPECT_EQ(e.flags, c.flags) << c.text;
        Gamepad_FreeMapping(m);
        delete[] text;
    }
}

TEST_F(GamepadMappingTest, DatabaseIsNewestFirstAndFiltersPlatform)
{
    const char text[] = "# comment\r\n"
                        "03000000300f00000a01000000000000,Old,a:b0\n\n"
                        "03000000300F00000A01000000000000,New,a:b1\r"
                        "mac,Mac,platform:Mac OS X\n"
                        "other,Other,platform:Plan9\n"
                        "broken line\n"
                        "last,Last,a:b5";  // no final line feed
    EXPECT_EQ(Gamepad_ParseDatabase(text, sizeof text - 1), 5);
    EXPECT_EQ(Gamepad_ParseDatabase(nullptr, 10), 0);
    const uint8_t guid[16] = {3, 0, 0, 0, 0x30, 0x0f, 0, 0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0};
    GamepadMapping* found = Gamepad_FindMapping(guid);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "New");
    EXPECT_TRUE(found->inDatabase);
    EXPECT_EQ(Gamepad_FindMappingText("mac"), nullptr);
    EXPECT_NE(Gamepad_FindMappingText("other"), nullptr);
    ASSERT_TRUE(Gamepad_FindMappingText("last"));
    EXPECT_EQ(Gamepad_FindMappingText("last")->entries[kMapA].index, 5);
    EXPECT_EQ(Gamepad_MappingDatabase()->name, "Last");
    EXPECT_EQ(Gamepad_AddMapping("bad"), nullptr);
}

// The built-in rows cover the common pads, each under the GUID a slot
// formats for its device, and each is found on this platform.
TEST_F(GamepadMappingTest, BuiltinRowsAllParseAndAreFoundByTheirSlotGuid)
{
    const std::string& builtin = Gamepad_BuiltinMappings();
    int rows = 0;
    for (char c : builtin) rows += c == '\n';
    ASSERT_EQ(Gamepad_ParseDatabase(builtin.data(), builtin.size()), rows - 1);  // less the comment
    EXPECT_GE(rows - 1, 200);
    for (const GamepadMapping* m = Gamepad_MappingDatabase(); m; m = m->next) {
        ASSERT_EQ(m->guid.size(), 32u) << m->guid;
        EXPECT_EQ(m->guid.substr(0, 8), "03000000") << m->guid;
        EXPECT_EQ(m->guid.substr(20), "000000000000") << m->guid;
        EXPECT_EQ(m->platform, kGamepadThisPlatform) << m->guid;
        EXPECT_EQ(Gamepad_FindMappingText(m->guid.c_str()), m) << m->guid;  // one row per GUID
    }
    // A few pads players plug in: a DualShock 4, a DualSense, a Switch Pro
    // Controller and a Logitech pad in its DirectInput mode.
    for (const char* guid : {"030000004c050000c405000000000000", "030000004c050000e60c000000000000",
                             "030000007e0500000920000000000000", "030000006d04000016c2000000000000"}) {
        const GamepadMapping* m = Gamepad_FindMappingText(guid);
        ASSERT_TRUE(m) << guid;
        EXPECT_EQ(m->entries[kMapA].kind, kInputButton) << guid;
        EXPECT_EQ(m->entries[kMapLeftX].kind, kInputAxis) << guid;
    }
}

TEST_F(GamepadMappingTest, MappedValues)
{
    MappingPtr m("g,n,leftx:a0,lefttrigger:a2,+rightx:+a1,-rightx:-a1,a:b9,dpup:h0.1,dpdown:h1.4,"
                 "+lefty:b3,-lefty:b4");
    float axes[3] = {-0.5f, 0.3f, -1.0f};
    float buttons[10] = {};
    int32_t hats[1] = {1 | 2};
    auto value = [&](int entry, int buttonCount = 8) {
        return Gamepad_MappedValue(*m.m, entry, axes, 3, buttons, buttonCount, hats, 1);
    };
    EXPECT_FLOAT_EQ(value(kMapLeftX), -0.5f);
    EXPECT_FLOAT_EQ(value(kMapLeftTrigger), 0.0f);
    axes[2] = 0.0f;
    EXPECT_FLOAT_EQ(value(kMapLeftTrigger), 0.5f);
    axes[2] = 1.0f;
    EXPECT_FLOAT_EQ(value(kMapLeftTrigger), 1.0f);
    EXPECT_FLOAT_EQ(value(kMapRightX), 0.3f);
    axes[1] = -0.3f;
    EXPECT_FLOAT_EQ(value(kMapRightX), -0.3f);
    // Button 9 of an 8-button device reads 0.
    buttons[9] = 1.0f;
    EXPECT_FLOAT_EQ(value(kMapA), 0.0f);
    EXPECT_FLOAT_EQ(value(kMapA, 10), 1.0f);
    EXPECT_FLOAT_EQ(value(kMapDpUp), 1.0f);
    EXPECT_FLOAT_EQ(value(kMapDpDown), 0.0f);  // hat 1 does not exist
    // A button candidate always applies: the positive half wins.
    buttons[4] = 1.0f;
    EXPECT_FLOAT_EQ(value(kMapLeftY), 0.0f);
    EXPECT_FLOAT_EQ(value(kMapRightY), 0.0f);  // no candidate
}

TEST_F(GamepadMappingTest, NegativeAndLargeIndicesReadNothing)
{
    MappingPtr m("g,n,a:b-1,b:b2147483647,leftx:a-2,dpup:h-1.1,x:b1,rightx:a0");
    float axes[1] = {0.75f};
    float buttons[2] = {1.0f, 1.0f};
    int32_t hats[1] = {15};
    for (int e : {kMapA, kMapB, kMapDpUp})
        EXPECT_FLOAT_EQ(Gamepad_MappedValue(*m.m, e, axes, 1, buttons, 2, hats, 1), 0.0f) << e;
    EXPECT_FLOAT_EQ(Gamepad_MappedValue(*m.m, kMapLeftX, axes, 1, buttons, 2, hats, 1), -1.0f + 1.0f * 0.0f);
    bool named[2] = {true, true};
    Gamepad_MarkNamedButtons(*m.m, named, 2);
    EXPECT_FALSE(named[0]);
    EXPECT_TRUE(named[1]);
    Gamepad_MarkNamedAxes(*m.m, named, 2);
    EXPECT_TRUE(named[0]);
    EXPECT_FALSE(named[1]);
}

}  // namespace
