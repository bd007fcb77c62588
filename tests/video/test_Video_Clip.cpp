// Clips encoded here by FFmpeg's own encoders (a few frames of four
// coloured quadrants) played by the FFmpeg session to "video_end", their
// pattern read back from video_draw's surface; a cut-off file ends too, and
// a source the decoder refuses leaves no player.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Video_Fixture.h"
#include "function/Video_Backend.h"
#include "function/Video_Decoder.h"
#include "function/Video_Player.h"
#include "sound/Audio_Main.h"
#include "sound/VXOpenAL.h"

#include "GameData_VideoClip.h"

namespace {

// One container and encoder to try. The file member is only a name inside the test's directory and
// does not enter the clip's shape.
struct ClipKind {
    const char* format;
    const char* file;
    const char* encoder;
    bool audio;
};

VideoClipShape ShapeOf(const ClipKind& kind)
{
    VideoClipShape shape;
    shape.format = kind.format;
    shape.encoder = kind.encoder;
    shape.audio = kind.audio;
    return shape;
}

// The default shape. ShapeOf changes the format, encoder and audio flag alone, so the size, frame
// count and rate read from here also describe the clips it shapes, unless a test alters its own
// copy.
const VideoClipShape kClip;

// The steady clock, which a test may move ahead at once.
std::atomic<int64_t> g_clockAhead{0};
// Nanoseconds, like the offset added to them. The offset is atomic, so a test can move it while
// another thread reads the clock.
int64_t MovableClock()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           g_clockAhead.load();
}

class VideoClipTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // The process id and the test name keep the directories apart when several test processes
        // run at once.
        m_dir = std::filesystem::temp_directory_path() /
                ("video_clip_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The base class shuts the player down first; only then is the clock put back and the
        // clip's directory deleted.
        VideoTest::TearDown();
        Video_SetClock(nullptr);
        // With an error code the removal reports failure quietly instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Encode(const ClipKind& kind)
    {
        const std::string path = (m_dir / kind.file).string();
        std::string error;
        const bool written = GameData_WriteVideoClip(path, ShapeOf(kind), &error);
        EXPECT_TRUE(written) << error;
        // A failed encode gives an empty path, which the tests assert on before they play it.
        return written ? path : std::string();
    }

    // The drawn frame shows the four quadrants (lossy codecs: within a
    // tolerance, sampled away from the edges).
    static bool ShowsPattern(int32_t surface)
    {
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> px = Pixels(surface, &w, &h);
        if (w != kClip.width || h != kClip.height || px.size() != size_t(w) * h * 4) return false;
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                // The centre of each quadrant: at a width of 64, x would be 16 for the left half
                // and 48 for the right, as far from the edges as possible.
                const int x = qx * w / 2 + w / 4, y = qy * h / 2 + h / 4;
                uint8_t rgb[3];
                GameData_VideoClipQuadrantRgb(kClip, x, y, rgb);
                // Rows are packed without padding, four bytes a pixel, which the size check above
                // has confirmed.
                const uint8_t* p = &px[(size_t(y) * w + x) * 4];
                // A channel may be off by 24 and still pass. Alpha gets no tolerance, since the
                // codec does not carry it.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(p[c]) - int(rgb[c])) > 24) return false;
                if (p[3] != 255) return false;
            }
        return true;
    }

    // The flags latch: once set they stay set. One drawn frame with all four quadrants is enough
    // for pattern, so draws before the first decoded frame do no harm.
    struct Outcome {
        bool started = false;
        bool ended = false;
        bool pattern = false;
    };
    // Steps the player (update, draw, event hand-out) until "video_end" or
    // a time limit.
    static Outcome PlayToEnd(const std::string& path)
    {
        Outcome o;
        Call("video_open", {path.c_str()});
        // If the end never comes, the loop gives up and ended stays false, so the caller's check
        // fails instead of the test hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!o.ended && std::chrono::steady_clock::now() < limit) {
            Video_Tick();
            const std::vector<double> d = Draw();
            // The second result is a surface only when the first is 0; without a video all three
            // are -1.
            if (d[0] == 0 && ShowsPattern(int32_t(d[1]))) o.pattern = true;
            for (const auto& [kind, type] : Events()) {
                EXPECT_EQ(kind, kVideoAsyncKind);
                if (type == "video_start") o.started = true;
                if (type == "video_end") o.ended = true;
            }
            // No test clock is set here, so playback needs real time to pass.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return o;
    }

    std::filesystem::path m_dir;
};

TEST_F(VideoClipTest, EncodedClipsPlayToTheEndShowingTheirPattern)
{
    // Only the last clip carries sound, so the others play without an audio stream.
    const ClipKind kinds[] = {
        {"mp4", "clip.mp4", "libx264", false},
        {"webm", "clip.webm", "libvpx-vp9", false},
        {"ogg", "clip.ogv", "libtheora", false},
        {"matroska", "clip.mkv", "mpeg4", true},
    };
    for (const ClipKind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const std::string path = Encode(kind);
        ASSERT_FALSE(path.empty()) << "this FFmpeg cannot encode the clip";
        const Outcome o = PlayToEnd(path);
        EXPECT_TRUE(o.started);
        EXPECT_TRUE(o.ended);
        EXPECT_TRUE(o.pattern);
        // The next turn depends on this state as well, because video_open is refused until the
        // previous video has shut down.
        EXPECT_EQ(Video_State(), kVideoShutDown);
        EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    }
}

TEST_F(VideoClipTest, ACutOffFileEndsTheVideo)
{
    const std::string path = Encode({"matroska", "whole.mkv", "mpeg4", true});
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = (m_dir / "cut.mkv").string();
    // Keeps three fifths of the file, so 6000 bytes of 10000: the beginning is whole and the data
    // breaks off later. The temporary stream closes at the end of the statement, before the player
    // opens the file.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 3 / 5));
    const Outcome o = PlayToEnd(cut);
    EXPECT_TRUE(o.started);
    EXPECT_TRUE(o.ended);
}

TEST_F(VideoClipTest, SourcesThatCannotPlayLeaveNoPlayer)
{
    const std::string junk = (m_dir / "junk.mp4").string();
    std::ofstream(junk, std::ios::binary) << "not a video at all";
    for (const std::string& name : {junk, (m_dir / "missing.webm").string(), std::string("ftp://127.0.0.1/a.mp4"),
                                    std::string("concat:") + junk, std::string("")}) {
        SCOPED_TRACE(name);
        Call("video_open", {name.c_str()});
        // State -1 means that no player exists at all, unlike kVideoShutDown, where the player
        // stays for reuse.
        EXPECT_EQ(Video_State(), -1);
    }
    // An update after the refusals must not bring out a late start or end event either.
    Video_Tick();
    EXPECT_TRUE(Events().empty());
}

// Pausing holds the clock (ten seconds pass at once and the position stays),
// seeking moves it and plays on, a loop restarts the clip without an end
// until looping is switched off.
TEST_F(VideoClipTest, PauseSeekAndLoopOnARealClip)
{
    VideoClipShape shape = ShapeOf({"matroska", "long.mkv", "mpeg4", true});
    shape.frames = 25;  // one second
    const std::string path = (m_dir / "long.mkv").string();
    ASSERT_TRUE(GameData_WriteVideoClip(path, shape, nullptr));
    auto waitFor = [](auto done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            Video_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The condition runs once more after the loop, so it must still hold when asked twice in a
        // row.
        return done();
    };
    // The offset is global and is cleared before the clock is installed; the clock is in place
    // before the open, so the session runs on it from the start.
    g_clockAhead = 0;
    Video_SetClock(&MovableClock);
    Call("video_open", {path.c_str()});
    EXPECT_NEAR(Num("video_get_duration"), 1000, 50);
    // Status 2 is playing and 3 is paused.
    ASSERT_TRUE(waitFor([] { return Num("video_get_status") == 2; }));
    Call("video_pause");
    ASSERT_TRUE(waitFor([] { return Num("video_get_status") == 3; }));
    const double held = Num("video_get_position");
    // Ten seconds in nanoseconds, far beyond the one-second clip. If a paused video followed the
    // clock, its position could not stay equal to held.
    g_clockAhead += int64_t(10) * 1000000000;
    Video_Tick();
    EXPECT_EQ(Num("video_get_position"), held);

    // The position is in milliseconds. Seeking from the pause also resumes playback, which is why
    // status 2 is awaited next and the position may already be past 600.
    Call("video_seek_to", {600.0});
    ASSERT_TRUE(waitFor([] { return Num("video_get_status") == 2; }));
    EXPECT_GE(Num("video_get_position"), 600);
    // From 600 on, the position can only fall below 300 by starting over, so the wait below proves
    // the restart.
    Call("video_enable_loop", {1.0});
    // Back near the start once the loop restarted.
    ASSERT_TRUE(waitFor([] { return Num("video_get_position") < 300; }));
    Call("video_enable_loop", {0.0});
    bool ended = false;
    // Each poll empties the queue, so the result is kept in ended; the extra call at the end of
    // waitFor finds no events but still returns true.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& event : Events()) ended = ended || event.second == "video_end";
        return ended;
    }));
    EXPECT_EQ(Video_State(), kVideoShutDown);
}

// With the audio system up, the clip's sound plays through the mixer and
// the volume service answers.
TEST_F(VideoClipTest, SoundPlaysThroughTheAudioLayer)
{
    // Static for the captureless callback, atomic because the callback may run on the mixer's
    // thread, and reset below because a static outlives a repeated run.
    static std::atomic<float> peak{0.0f};
    peak = 0.0f;
    ALC_SetOutputTap(
        [](const void* samples, int frames, int channels, int bytes, void*) {
            // Only four-byte samples are read as floats. With another output format the peak would
            // stay 0 and the level check at the end would fail.
            if (bytes != 4) return;
            const float* f = static_cast<const float*>(samples);
            for (int i = 0; i < frames * channels; ++i)
                if (std::fabs(f[i]) > peak.load()) peak.store(std::fabs(f[i]));
        },
        nullptr);
    Audio_SetEnabledFlag(true);
    Audio_Init();
    const std::string path = Encode({"matroska", "sound.mkv", "mpeg4", true});
    ASSERT_FALSE(path.empty());
    Call("video_open", {path.c_str()});
    EXPECT_EQ(Num("video_get_volume"), 1);
    // The peak keeps the loudest sample, so the volume must be down before the tone is heard; a
    // moment at full volume would leave twice the expected level.
    Call("video_set_volume", {0.5});
    EXPECT_EQ(Num("video_get_volume"), 0.5);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        Video_Tick();
        for (const auto& event : Events()) ended = ended || event.second == "video_end";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended);
    // The tone at half volume.
    EXPECT_NEAR(peak.load(), 0.5f * kVideoClipToneLevel / 32768.0f, 0.01f);
    // The player must go while the audio system it plays through is still up. The shutdown in
    // TearDown would come after Audio_Shutdown.
    Video_Shutdown();
    Audio_Shutdown();
    Audio_SetEnabledFlag(false);
    ALC_SetOutputTap(nullptr, nullptr);
}

TEST(VideoDecoderMemory, DecodesFromBytesAndRefusesOtherSchemes)
{
    // The decoder on bytes in memory, as the fuzz target drives it.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("video_mem_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "m.mkv").string();
    ASSERT_TRUE(GameData_WriteVideoClip(path, ShapeOf({"matroska", "m.mkv", "mpeg4", true}), nullptr));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is gone before decoding starts, so the decoder has only the bytes to work from.
    std::filesystem::remove_all(dir);

    VideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(decoder.Info().width, uint32_t(kClip.width));
    // Two bytes a pixel, as YUY2 stores two pixels in four bytes.
    EXPECT_EQ(decoder.Info().stride, uint32_t(kClip.width * 2));
    EXPECT_TRUE(decoder.HasAudio());
    int frames = 0, chunks = 0;
    // Starting at -1 lets a first frame at time 0 pass the check for strictly rising times.
    int64_t t = 0, last = -1;
    for (VideoDecoder::Output o; (o = decoder.Next(&t)) != VideoDecoder::kEnd;) {
        if (o == VideoDecoder::kVideoFrame) {
            ++frames;
            EXPECT_GT(t, last);
            last = t;
        } else {
            ++chunks;
        }
    }
    EXPECT_EQ(frames, kClip.frames);
    EXPECT_GT(chunks, 0);
    // Times count 10000000 to the second. With 10 frames at a rate of 25, the last one would start
    // at 9 * 400000 = 3600000.
    EXPECT_EQ(last, int64_t(kClip.frames - 1) * 10000000 / kClip.rate);

    VideoDecoder small;
    // The limit is 1024 pixels, fewer than one frame of the clip has.
    small.SetPixelLimit(32 * 32);
    small.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(small.HasVideo()) << "a frame over the limit is not decoded";

    // A new decoder for each address, so no refusal can stem from an earlier one.
    for (const char* url : {"file:///etc/passwd", "pipe:0", "data:video/mp4;base64,AAAA", "gopher://x/y"}) {
        VideoDecoder d;
        EXPECT_FALSE(d.OpenUrl(url)) << url;
    }
}

}  // namespace
