// The sync-group page of the debug overlay: the switch word that
// audio_sync_group_debug writes, and what the page draws for no group, a
// group not yet started, and a group playing and paused on its thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Audio_VoiceFixture.h"
#include "Ogg_Clips.h"
#include "host/Debug_Overlay.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggSync.h"
#include "sound/Audio_Stream.h"

namespace {

// Swaps the overlay's text and rectangle drawing for recorders, so a test can call Draw() and
// check the strings, positions and colours that land in g_texts and g_rects. The recorders are
// free functions, so the two lists are global, and Draw() empties both first to keep one page per
// check. The fixture installs the recorders over one looping clip, and its teardown removes them
// before the audio shuts down. A group's tracks are drawn once Audio_SetSyncGroupDebug has
// selected it.
struct Drawn {
    float x, y;
    uint32_t colour;
    std::string text;
};
struct Rect {
    float x, y, w, h;
    uint32_t colour;
};
std::vector<Drawn> g_texts;
std::vector<Rect> g_rects;

// Records the text on top (outline copies left out).
int32_t RecordText(float x, float y, float, float, uint32_t colour, const char* text, int32_t)
{
    // Opaque black is taken to mean an outline copy, so page text drawn in that colour would go
    // unrecorded.
    if (colour != 0xFF000000u) g_texts.push_back({x, y, colour, text});
    return 0;
}
void RecordRect(float x, float y, float w, float h, uint32_t colour) { g_rects.push_back({x, y, w, h, colour}); }

class SyncDebugTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        GameDataBuilder game;
        game.rooms.emplace_back().name = "room_start";
        GameDataSound loop;
        loop.name = "snd_loop";
        loop.flags = 102;
        // Four seconds at 8000 Hz make 32000 frames, the number expected as synclen once the group
        // plays.
        static const OggClip clip = OggClip_Make(1, 8000, 3, 4.0);
        loop.bytes = clip.bytes;
        game.sounds.push_back(loop);
        LoadSounds(game, 128);
        DebugTextDrawer drawer;
        drawer.drawText = RecordText;
        drawer.drawRect = RecordRect;
        // The expected rows at 100, 130 and 160 are two such lines apart, and a bar is one line
        // high.
        drawer.lineHeight = 15;
        Debug_SetTextDrawer(drawer);
    }
    void TearDown() override
    {
        Debug_SetTextDrawer(DebugTextDrawer{});
        Audio_SetSyncGroupDebug(-1);
        COggAudio::Shutdown();
        VoiceTest::TearDown();
    }
    void Draw()
    {
        g_texts.clear();
        g_rects.clear();
        COggAudio::DrawDebug();
    }
};

TEST_F(SyncDebugTest, TheSwitchWordAndThePageWithoutAGroup)
{
    Audio_SetSyncGroupDebug(3);
    EXPECT_EQ(DebugOverlay_Flags(), 0x40000020u);
    EXPECT_EQ(COggAudio::DebugSyncGroup(), 3);
    Draw();
    ASSERT_EQ(g_texts.size(), 1u);
    // The used count outlives groups destroyed earlier in the process.
    EXPECT_EQ(g_texts[0].text, "Audio Sync Count " + std::to_string(OggSync_UsedCount()));
    EXPECT_EQ(g_texts[0].x, 10);
    EXPECT_EQ(g_texts[0].y, 100);
    EXPECT_TRUE(g_rects.empty());

    // -1 switches the whole overlay off and draws nothing.
    DebugOverlay_SetFlags(0x40000082u);
    // Bits that selecting a group does not set are set beforehand, to show that -1 clears the
    // whole word.
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(DebugOverlay_Flags(), 0u);
    Draw();
    EXPECT_TRUE(g_texts.empty());
}

TEST_F(SyncDebugTest, AGroupsTracksAreColouredByItsSourcesState)
{
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    Audio_SetSyncGroupDebug(group);
    Draw();
    ASSERT_EQ(g_texts.size(), 3u);
    EXPECT_EQ(g_texts[0].text, "Audio Sync Count " + std::to_string(OggSync_UsedCount()) + " Debug " +
                                   std::to_string(group) + ", 1 channels, 0 fails");
    EXPECT_EQ(g_texts[1].text, "0 buffers queued");
    EXPECT_EQ(g_texts[1].y, 130);
    // Not started: the source is initial (yellow) and no length is shown.
    EXPECT_EQ(g_texts[2].y, 160);
    // Red sits in the low byte: 0xFF0000FF is red, 0xFF00FFFF yellow and 0xFFFF0000 blue.
    EXPECT_EQ(g_texts[2].colour, 0xFF00FFFFu);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(g_texts[2].text.rfind("Channel 0 : snd_loop : 0 bytes 1 channels 8000 hz synclen ", 0), 0u)
        << g_texts[2].text;
    ASSERT_EQ(g_rects.size(), 1u) << "only the marker";
    EXPECT_EQ(g_rects[0].colour, 0xFF0000FFu);

    COggAudio::StartSyncGroup(group);
    // Each round sleeps 2 ms so that the group's thread gets time to run. After 500 rounds, at
    // least a second, it gives up and one last done() decides the result.
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            m_layer->Block(480);
            COggAudio::Tick(Audio_VoicePool());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return COggAudio::IsSyncGroupPlaying(group); }));
    ASSERT_TRUE(waitFor([&] { return COggAudio::GetSyncGroupTrackPosition(group) > 0.05f; }));
    Draw();
    ASSERT_EQ(g_texts.size(), 3u);
    EXPECT_EQ(g_texts[2].colour, 0xFF00FF00u) << "playing at full gain";
    EXPECT_EQ(g_texts[2].text.rfind("Channel 0 : snd_loop : 32000 bytes 1 channels 8000 hz synclen 32000 (", 0), 0u)
        << g_texts[2].text;
    // A white bar per queued buffer, 105 apart, then the red marker.
    const size_t bars = g_rects.size() - 1;
    // How many buffers are queued depends on how far the thread has got, so no number is fixed;
    // text and bars must only agree.
    EXPECT_GE(bars, 1u);
    EXPECT_EQ(g_texts[1].text, std::to_string(bars) + " buffers queued");
    for (size_t i = 0; i < bars; ++i) {
        // Three bars would stand at 10, 115 and 220.
        EXPECT_EQ(g_rects[i].x, 10 + 105 * float(i));
        EXPECT_EQ(g_rects[i].y, 130);
        EXPECT_EQ(g_rects[i].w, 100);
        EXPECT_EQ(g_rects[i].h, 15);
        EXPECT_EQ(g_rects[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(g_rects.back().colour, 0xFF0000FFu);
    EXPECT_EQ(g_rects.back().w, 1);

    COggAudio::PauseSyncGroup(group);
    // The group's thread carries out the pause later, so a page drawn at once could still show
    // green.
    ASSERT_TRUE(waitFor([&] { return COggAudio::IsSyncGroupPaused(group); }));
    Draw();
    EXPECT_EQ(g_texts[2].colour, 0xFFFF0000u) << "paused";
    COggAudio::DestroySyncGroup(group);
}

}  // namespace
