// The overlay's frame-statistics and audio windows: what they record and
// show, computed without a Dear ImGui frame, and the windows drawn over
// frames of the renderer with their open state kept in the flag word.
#include <imgui.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "debug/Debug_OverlayHost.h"
#include "debug/Debug_OverlayWindows.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "host/Debug_Overlay.h"
#include "host/Debug_Profiler.h"
#include "sound/VXOpenAL.h"

namespace {

// A profiler frame of sections with the given durations in microseconds:
// "Total" first, then one section for each further duration.
std::unique_ptr<DebugProfiler> Frame(std::initializer_list<int64_t> micros)
{
    auto p = std::make_unique<DebugProfiler>();
    static const char* const names[] = {"Total", "Update", "Draw", "Text", "GUI"};
    int i = 0;
    for (int64_t d : micros) {
        DebugProfilerSection& s = p->sections[i];
        s.start = 1000;
        s.end = 1000 + d;
        s.colour = 0xFF102030u + uint32_t(i);
        s.name = names[i % 5];
        ++i;
    }
    p->sectionCount = i;
    return p;
}

DebugFpsWindow NewFpsWindow()
{
    DebugFpsWindow w;
    w.name = "FPS";
    return w;
}

TEST(DebugFpsWindow, TheFirstFiveDrawsAreSkippedThenEachDrawAddsOnePointPerLine)
{
    DebugFpsWindow w = NewFpsWindow();
    const auto p = Frame({16000, 3000, 4000});
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(DebugFps_Record(w, *p, 0.016f)) << i;
    EXPECT_TRUE(w.history.empty());
    EXPECT_EQ(w.time, 0.0f);
    ASSERT_TRUE(DebugFps_Record(w, *p, 0.016f));
    ASSERT_EQ(w.history.size(), 3u);
    for (const ScrollingBuffer& line : w.history) ASSERT_EQ(line.data.Size, 1);
    // The total, then the sections' running sums.
    EXPECT_FLOAT_EQ(w.history[0].data[0].y, 0.016f);
    EXPECT_FLOAT_EQ(w.history[1].data[0].y, 0.003f);
    EXPECT_FLOAT_EQ(w.history[2].data[0].y, 0.007f);
    EXPECT_FLOAT_EQ(w.history[2].data[0].x, 0.016f);
    EXPECT_DOUBLE_EQ(w.yMax, double(0.01f));

    // Sections adding up to 0.05 s leave the axis alone, 0.02 s raise it.
    ASSERT_TRUE(DebugFps_Record(w, *Frame({60000, 20000, 30000}), 0.016f));
    EXPECT_DOUBLE_EQ(w.yMax, double(0.01f));
    ASSERT_TRUE(DebugFps_Record(w, *Frame({30000, 10000, 10000}), 0.016f));
    EXPECT_DOUBLE_EQ(w.yMax, double(0.1f));
    EXPECT_EQ(w.history[1].data.Size, 3);
    EXPECT_FLOAT_EQ(w.time, 0.048f);

    // Another section count empties every line; the axis stays.
    ASSERT_TRUE(DebugFps_Record(w, *Frame({16000, 1000}), 0.016f));
    ASSERT_EQ(w.history.size(), 2u);
    EXPECT_EQ(w.historyCount, 2);
    EXPECT_EQ(w.history[0].data.Size, 1);
    EXPECT_EQ(w.history[1].data.Size, 1);
    EXPECT_DOUBLE_EQ(w.yMax, double(0.1f));
}

TEST(DebugFpsWindow, AFrameOfTheTotalAloneDrawsOnlyItsLine)
{
    DebugFpsWindow w = NewFpsWindow();
    w.skipFrames = 0;
    ASSERT_TRUE(DebugFps_Record(w, *Frame({16000}), 0.016f));
    ASSERT_EQ(w.history.size(), 1u);
    EXPECT_EQ(w.yMax, 0.0);
    // A section still open at the frame's end counts no time.
    auto open = Frame({16000, 5000, 2000});
    open->sections[2].end = 0;
    DebugFpsWindow v = NewFpsWindow();
    v.skipFrames = 0;
    ASSERT_TRUE(DebugFps_Record(v, *open, 0.016f));
    EXPECT_FLOAT_EQ(v.history[2].data[0].y, 0.005f);
}

TEST(DebugFpsWindow, TheAxisStepsToTheNextPowerOfTenAndNeverShrinks)
{
    const struct {
        double yMax, sum, want;
    } cases[] = {
        {0.0, 0.007, double(0.01f)}, {0.0, 0.02, double(0.1f)}, {0.01, 0.05, 0.01},
        {0.1, 0.007, 0.1},           {0.0, 0.0, 0.0},           {0.0, 0.0333, double(0.1f)},
        {0.0, 1.0 / 30.0, 0.0},      {0.0, 0.0004, double(0.001f)},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DebugFps_RaiseAxis(c.yMax, c.sum), c.want) << c.yMax << " " << c.sum;
}

TEST(DebugFpsWindow, TheTitleTruncatesTheRateAndKeepsTheWindowsIdentity)
{
    const DebugFpsWindow w = NewFpsWindow();
    auto p = Frame({16000});
    p->tswaps = 12;
    p->vbatches = 30;
    p->frameRate = 59.7f;
    char title[256];
    DebugFps_Title(w, *p, title);
    EXPECT_STREQ(title, "FPS - tswaps=12, vbatches=30, 59fps###FPS");
    // A frame of no measured length has an infinite rate.
    p->frameRate = 1000000.0f / 0.0f;
    DebugFps_Title(w, *p, title);
    EXPECT_STREQ(title, "FPS - tswaps=12, vbatches=30, 0fps###FPS");
}

TEST(DebugFpsWindow, ThePalettesComeFromTheFirstRebuiltFrame)
{
    EXPECT_EQ(DebugFps_SwapRedBlue(0x80112233u), 0x80332211u);
    EXPECT_EQ(DebugFps_SwapRedBlue(0xFF00FF00u), 0xFF00FF00u);
    DebugFpsWindow w = NewFpsWindow();
    w.skipFrames = 0;
    auto p = Frame({16000, 1000, 1000, 1000});  // sections 1 to 3
    ASSERT_TRUE(DebugFps_Record(w, *p, 0.016f));
    const uint32_t s1 = DebugFps_SwapRedBlue(p->sections[1].colour), s2 = DebugFps_SwapRedBlue(p->sections[2].colour);
    // Key 0 and the last section's key are white; past them the palette
    // repeats from key 1.
    const uint32_t fps[] = {0xFFFFFFFFu, s1, s2, 0xFFFFFFFFu, s1, s2, 0xFFFFFFFFu};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(w.fpsColours[k], fps[k]) << k;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w.barColours[k], fps[k + 1]) << k;
    EXPECT_EQ(w.barColours[kFpsColormapKeys - 1], w.fpsColours[1 + (kFpsColormapKeys - 1) % 3]);
    // Made once: later frames' colours change nothing.
    auto other = Frame({16000, 1000});
    other->sections[1].colour = 0xFF0000FFu;
    ASSERT_TRUE(DebugFps_Record(w, *other, 0.016f));
    EXPECT_EQ(w.fpsColours[1], s1);
}

// A frame opens "Text" once for every text it draws: the plots show one
// legend entry and one colour for each name. A name keeps the colour it
// took when its plot first met it (the k-th name met takes key k plus the
// plot's offset), as a plot keeps each item's colour.
TEST(DebugFpsWindow, SectionsOfOneNameAreOneItemThatKeepsItsColour)
{
    auto p = Frame({16000, 1, 1, 1, 1, 1, 1});
    const std::string text = "Text";  // another copy of the name
    const char* names[] = {"Total", "Garbage Collector", "Text", "Update", text.c_str(), "Text", "Draw"};
    for (int i = 0; i < 7; ++i) p->sections[i].name = names[i];
    uint32_t palette[kFpsColormapKeys];
    for (int k = 0; k < kFpsColormapKeys; ++k) palette[k] = 0xFF000000u + uint32_t(k);
    std::vector<std::string> known;
    std::vector<DebugFpsItem> items;
    std::vector<int> itemOf;
    DebugFps_Items(*p, 7, palette, 1, &known, &items, &itemOf);
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char* name;
        uint32_t colour;
    } first[] = {{"Garbage Collector", palette[1]}, {"Text", palette[2]}, {"Update", palette[3]}, {"Draw", palette[4]}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(items[k].name, first[k].name) << k;
        EXPECT_EQ(items[k].colour, first[k].colour) << k;
    }
    EXPECT_EQ(itemOf, (std::vector<int>{0, 0, 1, 2, 1, 1, 3}));

    // A later frame in another order, with a new name: the legend follows
    // this frame's order, the colours stay, the new name takes the next key.
    const char* later[] = {"Total", "Draw", "Scroll", "Text"};
    for (int i = 0; i < 4; ++i) p->sections[i].name = later[i];
    DebugFps_Items(*p, 4, palette, 1, &known, &items, &itemOf);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_STREQ(items[0].name, "Draw");
    EXPECT_EQ(items[0].colour, palette[4]);
    EXPECT_STREQ(items[1].name, "Scroll");
    EXPECT_EQ(items[1].colour, palette[5]);
    EXPECT_EQ(items[2].colour, palette[2]);
    // The bars' plot has no line before its sections: its keys start at 0.
    std::vector<std::string> bars;
    DebugFps_Items(*p, 4, palette, 0, &bars, &items, &itemOf);
    EXPECT_EQ(items[0].colour, palette[0]);
    // The total alone: no items.
    DebugFps_Items(*p, 1, palette, 1, &known, &items, &itemOf);
    EXPECT_TRUE(items.empty());
}

TEST(DebugFpsWindow, AHistoryLineIsARingOfTwoThousandPoints)
{
    ScrollingBuffer line;
    for (int i = 0; i < 2003; ++i) line.AddPoint(float(i), 1.0f);
    EXPECT_EQ(line.data.Size, 2000);
    EXPECT_EQ(line.offset, 3);
    EXPECT_EQ(line.data[0].x, 2000.0f);
    EXPECT_EQ(line.data[2].x, 2002.0f);
    EXPECT_EQ(line.data[3].x, 3.0f);  // the oldest
}

TEST(DebugAudioWindow, SourceRowsByState)
{
    AudioDebugSource playing;
    playing.id = 3;
    playing.state = AL_PLAYING;
    playing.appliedGain = 0.5f;
    playing.buffersQueued = 2;
    playing.buffersProcessed = 1;
    playing.sampleOffset = 4096;
    playing.voiceActive = true;
    playing.hasBuffer = true;
    playing.bufferId = 7;
    playing.hasName = true;
    playing.bufferName = "snd_hum%s";
    const std::string cells[] = {"3", "7", "1", "2", "32768", "snd_hum%s ", "00001000"};
    DebugAudioRow row;
    ASSERT_TRUE(DebugAudio_Row(playing, row));
    EXPECT_EQ(row.colour, 0xFFFFFFFFu);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row.cells[i], cells[i]) << i;

    AudioDebugSource paused = playing;
    paused.state = AL_PAUSED;
    ASSERT_TRUE(DebugAudio_Row(paused, row));
    EXPECT_EQ(row.colour, 0xFF00FFFFu);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row.cells[i], cells[i]) << i;

    AudioDebugSource idle = playing;
    idle.voiceActive = false;
    idle.state = AL_STOPPED;
    idle.appliedGain = -1.5f;
    ASSERT_TRUE(DebugAudio_Row(idle, row));
    EXPECT_EQ(row.colour, 0xFF0000FFu);
    EXPECT_EQ(row.cells[1], "-1");
    EXPECT_EQ(row.cells[4], "-98304");
    EXPECT_EQ(row.cells[5], "none      ");

    AudioDebugSource initial = playing;
    initial.state = AL_INITIAL;
    EXPECT_FALSE(DebugAudio_Row(initial, row));
    // A gain beyond the integers shows 0 rather than overflowing.
    AudioDebugSource loud = playing;
    loud.appliedGain = 1e30f;
    ASSERT_TRUE(DebugAudio_Row(loud, row));
    EXPECT_EQ(row.cells[4], "0");
}

TEST(DebugAudioWindow, MixPointsAreScaledAndWidenTheSharedRange)
{
    DebugAudioWindow w;
    EXPECT_EQ(w.plotMin, FLT_MAX);
    EXPECT_EQ(w.plotMax, FLT_MIN);
    AudioDebugBlock stereo16;
    const int16_t samples[] = {100, -16384, 16384, 0};
    stereo16.samples.resize(sizeof samples);
    std::memcpy(stereo16.samples.data(), samples, sizeof samples);
    stereo16.frames = 2;
    stereo16.channels = 2;
    stereo16.bytesPerSample = 2;
    EXPECT_FLOAT_EQ(DebugAudio_MixPoint(w, stereo16, 0, 1), -0.5f);
    EXPECT_FLOAT_EQ(w.plotMin, -0.5f);
    EXPECT_EQ(w.plotMax, FLT_MIN);
    EXPECT_FLOAT_EQ(DebugAudio_MixPoint(w, stereo16, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(w.plotMax, 0.5f);
    // Reads past the block give 0 (and widen nothing further).
    EXPECT_EQ(DebugAudio_MixPoint(w, stereo16, 2, 0), 0.0f);
    EXPECT_EQ(DebugAudio_MixPoint(w, stereo16, -1, 0), 0.0f);

    AudioDebugBlock mono32;
    const float f[] = {0.25f, -0.75f};
    mono32.samples.resize(sizeof f);
    std::memcpy(mono32.samples.data(), f, sizeof f);
    mono32.frames = 2;
    mono32.channels = 1;
    mono32.bytesPerSample = 4;
    EXPECT_EQ(DebugAudio_MixPoint(w, mono32, 1, 0), -0.75f);
    EXPECT_FLOAT_EQ(w.plotMin, -0.75f);
    mono32.bytesPerSample = 3;  // no such sample size
    EXPECT_EQ(DebugAudio_MixPoint(w, mono32, 0, 0), 0.0f);
}

// The windows over frames of the renderer, their state kept by the word.
class DebugOverlayWindowsTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        DebugOverlay_Install();
        DebugOverlay_Init();
    }
    void TearDown() override
    {
        DebugOverlay_SetFlags(0);
        Frame();
        Graphics_SetOverlayHook(nullptr);
        Debug_SetTextDrawer(DebugTextDrawer{});
        DebugText_Shutdown();
        DebugOverlay_ReleaseFont();
        GraphicsTest::TearDown();
    }
    void Frame()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        Graphics_Clear(0xFF00FF00u, 1.0f, 1);
        ASSERT_TRUE(Graphics_EndFrame(false));
    }
};

TEST_F(DebugOverlayWindowsTest, TheWindowsAreListedInTheMenusOrderAndFollowTheWord)
{
    DebugFpsWindow* fps = DebugOverlay_FpsWindow();
    DebugAudioWindow* audio = DebugOverlay_AudioWindow();
    EXPECT_STREQ(fps->name, "FPS");
    EXPECT_EQ(fps->flagMask, kOverlayOn | kOverlayFrameStats);
    EXPECT_STREQ(audio->name, "Audio");
    EXPECT_EQ(audio->flagMask, kOverlayOn | kOverlayAudio);
    ASSERT_EQ(fps->next, DebugOverlay_LogWindow());
    EXPECT_EQ(DebugOverlay_LogWindow()->next, audio);

    // Both windows drawn for a while (no audio context: the source table
    // shows its header alone).
    DebugOverlay_SetFlags(kOverlayOn | kOverlayFrameStats | kOverlayAudio);
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_TRUE(fps->open);
    EXPECT_TRUE(audio->open);
    EXPECT_EQ(fps->skipFrames, 0);
    ASSERT_FALSE(fps->history.empty());
    EXPECT_GE(fps->history[0].data.Size, 3);
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayFrameStats | kOverlayAudio);

    // Clearing a bit closes its window; the overlay bit alone opens none.
    DebugOverlay_SetFlags(kOverlayOn | kOverlayAudio);
    Frame();
    EXPECT_FALSE(fps->open);
    EXPECT_TRUE(audio->open);
    const int points = fps->history[0].data.Size;
    DebugOverlay_SetFlags(kOverlayOn);
    Frame();
    EXPECT_FALSE(audio->open);
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn);
    // A closed window records nothing: its clock stands still.
    EXPECT_EQ(fps->history[0].data.Size, points);
}

}  // namespace
