// Engine options: options.ini's Windows keys and the options chunk's two
// layouts, with its named constants.
#include <cstring>

#include "File_TestSupport.h"
#include "data/Game_Options.h"
#include "file/IniFile.h"
#include "file/LoadSave.h"
#include "file/Options.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "script/RefArray.h"

namespace {

class OptionsTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Options_Get() = EngineOptions{};
        Options_Switches() = OptionsIniSwitches{};
        s_strings.clear();
    }
    void TearDown() override
    {
        Options_Get() = EngineOptions{};
        Options_Switches() = OptionsIniSwitches{};
        Game_Options() = GameOptions{};
        RefArray_SetCopyOnWrite(true);
        Options_SetWindowSink(nullptr);
        Timing_SetSleepMargin(10);
        FileFixture::TearDown();
    }

    // Texts of the named constants, by a made-up offset (index + 1).
    static inline std::vector<std::string> s_strings;
    static uint32_t Text(const char* text)
    {
        s_strings.emplace_back(text);
        return uint32_t(s_strings.size());
    }
    static const char* StringAt(uint32_t offset)
    {
        return offset >= 1 && offset <= s_strings.size() ? s_strings[offset - 1].c_str() : nullptr;
    }
    static void Put(std::vector<uint8_t>& record, uint32_t at, int32_t value)
    {
        if (record.size() < at + 4) record.resize(at + 4, 0);
        std::memcpy(record.data() + at, &value, 4);
    }
};

TEST_F(OptionsTest, NewLayoutFlagsAndConstants)
{
    std::vector<uint8_t> record;
    Put(record, 0, -1);
    Put(record, 4, 2);
    Put(record, 8, int32_t(OPTIONS_SANDBOX_OFF | 1));  // cursor bit 4 off
    Put(record, 16, 150);
    Put(record, 60, 4);
    const std::pair<const char*, const char*> constants[] = {
        {"@@DrawColour", "0xFF0000"}, {"@@SleepMargin", "7"}, {"@@VersionMinor", "3"}, {"@@Other", "x"}};
    uint32_t at = 64;
    for (const auto& [name, value] : constants) {
        Put(record, at, int32_t(Text(name)));
        Put(record, at + 4, int32_t(Text(value)));
        at += 8;
    }
    Options_Switches().inAWindow = true;
    Options_Reset();
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    const EngineOptions& o = Options_Get();
    EXPECT_EQ(o.flags, OPTIONS_SANDBOX_OFF);  // full screen forced off by -inawindow
    EXPECT_EQ(o.scale, 150);
    EXPECT_EQ(o.drawColour, 16711680u);
    EXPECT_EQ(Game_Options().drawColour, 16711680u);
    EXPECT_FALSE(Game_Options().showCursor);
    EXPECT_EQ(o.sleepMargin, 7);
    EXPECT_EQ(o.version[1], 3);

    // The sandbox switch reaches the resolver: an outside path is used
    // unchanged, without an error line.
    EXPECT_EQ(LoadSave_WritePath("/elsewhere/x.txt"), "/elsewhere/x.txt");
    EXPECT_EQ(Log(), "");
}

// Bit 21 makes every shown error end the game; a file without the chunk
// (reset only) turns it off again.
TEST_F(OptionsTest, AbortOnEveryErrorReachesTheErrorReport)
{
    std::vector<uint8_t> record;
    Put(record, 0, -1);
    Put(record, 4, 2);
    Put(record, 8, int32_t(OPTIONS_ABORT_ON_ALL_ERRORS));
    Put(record, 60, 0);
    Options_Reset();
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    EXPECT_TRUE(Error_State().abortOnAllErrors);
    Options_Reset();
    EXPECT_FALSE(Error_State().abortOnAllErrors);

    std::vector<uint8_t> old(144, 0);
    Put(old, 128, 1);
    ASSERT_TRUE(Options_ReadChunk(old.data(), uint32_t(old.size()), StringAt));
    EXPECT_TRUE(Error_State().abortOnAllErrors);
}

TEST_F(OptionsTest, RefusedAndTruncatedRecordsChangeNothing)
{
    std::vector<uint8_t> v3;
    Put(v3, 0, -1);
    Put(v3, 4, 3);
    Put(v3, 60, 0);
    std::vector<uint8_t> manyConstants;
    Put(manyConstants, 0, -1);
    Put(manyConstants, 4, 2);
    Put(manyConstants, 60, 1000000);
    std::vector<uint8_t> shortOld(100, 0);
    for (const auto* record : {&v3, &manyConstants, &shortOld}) {
        EXPECT_FALSE(Options_ReadChunk(record->data(), uint32_t(record->size()), StringAt));
        EXPECT_EQ(Options_Get().flags, OPTIONS_ARRAY_COPY_ON_WRITE);
        EXPECT_EQ(Options_Get().scale, 100);
    }
}

// The loader's reader keeps the defaults for another layout version and lets
// the game load on; a record cut short still fails the load.
TEST_F(OptionsTest, TheLoaderGoesOnPastARefusedVersion)
{
    std::vector<uint8_t> v3;
    Put(v3, 0, -1);
    Put(v3, 4, 3);
    Put(v3, 8, int32_t(OPTIONS_SANDBOX_OFF));
    Put(v3, 60, 0);
    Options_Reset();
    EXPECT_TRUE(Options_LoadChunk(v3.data(), uint32_t(v3.size()), nullptr));
    EXPECT_EQ(Options_Get().flags & OPTIONS_SANDBOX_OFF, 0u);
    EXPECT_EQ(Options_Get().scale, 100);
    std::vector<uint8_t> shortOld(100, 0);
    EXPECT_FALSE(Options_LoadChunk(shortOld.data(), uint32_t(shortOld.size()), nullptr));
}

// The window colour goes on with its top byte set, and bits 9 and 27 reach
// those who read them; both layouts.
TEST_F(OptionsTest, WindowColourAndSwitchesReachTheWindowSink)
{
    static EngineOptions seen;
    static int calls;
    calls = 0;
    static bool seenColour;
    Options_SetWindowSink([](const EngineOptions& o, bool colour) {
        seen = o;
        seenColour = colour;
        ++calls;
    });
    std::vector<uint8_t> record;
    Put(record, 0, -1);
    Put(record, 4, 2);
    Put(record, 8, int32_t(OPTIONS_INTEGER_COLLISION));
    Put(record, 20, 0x123456);
    Put(record, 60, 0);
    Options_Reset();
    calls = 0;
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seenColour);
    EXPECT_EQ(seen.windowColour, 0x123456u);
    EXPECT_EQ(seen.flags & OPTIONS_FULLSCREEN_SWITCH, 0u);
    EXPECT_NE(seen.flags & OPTIONS_INTEGER_COLLISION, 0u);

    std::vector<uint8_t> old(144, 0);
    Put(old, 32, 0x00FF00);
    Put(old, 60, 1);  // bit 9
    ASSERT_TRUE(Options_ReadChunk(old.data(), uint32_t(old.size()), StringAt));
    EXPECT_EQ(seen.windowColour, 0x00FF00u);
    EXPECT_NE(seen.flags & OPTIONS_FULLSCREEN_SWITCH, 0u);
    EXPECT_EQ(seen.flags & OPTIONS_INTEGER_COLLISION, 0u);
}

// A game file without the chunk (reset only) gets the default switches passed
// on: Alt+Enter allowed, the cursor shown, no freeze while inactive; the
// window colour is not passed on.
TEST_F(OptionsTest, ResetPassesTheDefaultSwitchesOn)
{
    static EngineOptions seen;
    static int calls;
    static bool seenColour;
    calls = 0;
    Options_SetWindowSink([](const EngineOptions& o, bool colour) {
        seen = o;
        seenColour = colour;
        ++calls;
    });
    std::vector<uint8_t> record;
    Put(record, 0, -1);
    Put(record, 4, 2);
    Put(record, 8, int32_t(OPTIONS_FREEZE_ON_LOST_FOCUS));  // bits 4 and 9 off
    Put(record, 60, 0);
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    EXPECT_TRUE(Game_Options().freezeOnLostFocus);
    EXPECT_FALSE(Game_Options().showCursor);
    EXPECT_EQ(seen.flags & OPTIONS_FULLSCREEN_SWITCH, 0u);

    calls = 0;
    Options_Reset();
    EXPECT_FALSE(Game_Options().freezeOnLostFocus);
    EXPECT_TRUE(Game_Options().showCursor);
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(seenColour);
    EXPECT_NE(seen.flags & OPTIONS_FULLSCREEN_SWITCH, 0u);

    std::vector<uint8_t> old(144, 0);
    Put(old, 88, 1);  // bit 15
    ASSERT_TRUE(Options_ReadChunk(old.data(), uint32_t(old.size()), StringAt));
    EXPECT_TRUE(Game_Options().freezeOnLostFocus);
}

// options.ini's SleepMargin and the chunk's "@@SleepMargin" reach the frame
// timer.
TEST_F(OptionsTest, SleepMarginReachesTheFrameTimer)
{
    WriteFile(m_bundle + "options.ini", "[Windows]\r\nSleepMargin=-5\r\n");
    Timing_SetSleepMargin(10);
    ASSERT_NE(Options_ReadIniFile((m_bundle + "game.win").c_str(), nullptr), nullptr);
    EXPECT_EQ(Timing_GetSleepMargin(), 0);
    WriteFile(m_bundle + "options.ini", "[Windows]\r\nSleepMargin=4\r\n");
    ASSERT_NE(Options_ReadIniFile((m_bundle + "game.win").c_str(), nullptr), nullptr);
    EXPECT_EQ(Timing_GetSleepMargin(), 4);

    std::vector<uint8_t> record;
    Put(record, 0, -1);
    Put(record, 4, 2);
    Put(record, 60, 1);
    Put(record, 64, int32_t(Text("@@SleepMargin")));
    Put(record, 68, int32_t(Text("7")));
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    EXPECT_EQ(Timing_GetSleepMargin(), 7);
}

TEST_F(OptionsTest, OldLayoutMapsFieldsOntoBits)
{
    std::vector<uint8_t> record(148, 0);
    Put(record, 0, 1);     // bit 0
    Put(record, 16, 1);    // bit 4
    Put(record, 20, 77);   // scale
    Put(record, 52, 5);    // bit 8
    Put(record, 132, 1);   // bit 22
    Put(record, 140, 0);
    Options_Get().flags |= OPTIONS_SANDBOX_OFF;
    ASSERT_TRUE(Options_ReadChunk(record.data(), uint32_t(record.size()), StringAt));
    EXPECT_EQ(Options_Get().flags, (1u << 0) | (1u << 4) | (1u << 8) | (1u << 22) | OPTIONS_ARRAY_COPY_ON_WRITE);
    EXPECT_EQ(Options_Get().scale, 77);
    EXPECT_FALSE(LoadSave_Settings().sandboxOff);
}

TEST_F(OptionsTest, ArrayCopyOnWriteFollowsItsBit)
{
    // The new layout carries the bit; the old one always turns it on.
    std::vector<uint8_t> off;
    Put(off, 0, -1);
    Put(off, 4, 2);
    Put(off, 8, int32_t(OPTIONS_SHOW_CURSOR));
    Put(off, 60, 0);
    std::vector<uint8_t> on = off;
    Put(on, 8, int32_t(OPTIONS_SHOW_CURSOR | OPTIONS_ARRAY_COPY_ON_WRITE));
    std::vector<uint8_t> old(148, 0);

    ASSERT_TRUE(Options_ReadChunk(off.data(), uint32_t(off.size()), StringAt));
    EXPECT_FALSE(RefArray_CopyOnWrite());
    ASSERT_TRUE(Options_ReadChunk(on.data(), uint32_t(on.size()), StringAt));
    EXPECT_TRUE(RefArray_CopyOnWrite());
    ASSERT_TRUE(Options_ReadChunk(off.data(), uint32_t(off.size()), StringAt));
    ASSERT_TRUE(Options_ReadChunk(old.data(), uint32_t(old.size()), StringAt));
    EXPECT_TRUE(RefArray_CopyOnWrite());
}

TEST_F(OptionsTest, IniWindowsKeysUnlessTheCommandLineGaveThem)
{
    WriteFile(m_bundle + "options.ini",
              "[Windows]\r\nVertexBufferMethod=2\r\nAlternateSyncMethod=1\r\nSleepMargin=-5\r\n"
              "[Ext]\r\nPreGraphicsInitFile=a.so|b.so\r\nPreGraphicsInitArg=go\r\n");
    static std::string loaded;
    loaded.clear();
    auto loader = [](const char* files, const char* argument) { loaded += std::string(files) + ":" + argument; };
    EXPECT_EQ(Options_IniPath((m_bundle + "game.win").c_str()), m_bundle + "options.ini");
    // A game file named without a folder has no options file: none is looked
    // for, neither at the file system's root nor elsewhere.
    EXPECT_EQ(Options_IniPath("game.win"), "");
    EXPECT_EQ(Options_ReadIniFile("game.win", loader), nullptr);
    ASSERT_NE(Options_ReadIniFile((m_bundle + "game.win").c_str(), loader), nullptr);
    EXPECT_EQ(Options_Get().vertexBufferMethod, 2);
    EXPECT_TRUE(Options_Get().manualVsync);
    EXPECT_EQ(Options_Get().sleepMargin, 0);
    EXPECT_EQ(loaded, "a.so|b.so:go");

    Options_Get() = EngineOptions{};
    Options_Switches().vertexBufferSwitch = true;
    Options_Switches().sleepMarginSwitch = true;
    Options_LoadIni(Options_Ini(), nullptr);
    EXPECT_EQ(Options_Get().vertexBufferMethod, -1);
    EXPECT_EQ(Options_Get().sleepMargin, -1);

    // Looking for the file is a start-up trace only: nothing is printed.
    ClearLog();
    EXPECT_EQ(Options_ReadIniFile((m_outside + "game.win").c_str(), loader), nullptr);
    EXPECT_EQ(Log(), "");
}

}  // namespace
