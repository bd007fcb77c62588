// The player's state machine on a fake session whose events the tests send
// themselves, the YUY2 conversion, and video_draw's surfaces.
#include <cmath>
#include <cstring>
#include <thread>

#include "Video_Fixture.h"
#include "draw/GR_Surface.h"
#include "function/Video_Backend.h"
#include "function/Video_Player.h"

namespace {

// What the fake backend was told and what it shall answer. It lives outside the backend, so the
// counts can still be read after the player has destroyed its session.
struct FakeSession {
    bool openOk = true;
    VideoSourceInfo info;
    // Set by Open and not cleared afterwards, so alive has to be checked before it is used.
    VideoSink* sink = nullptr;
    int opens = 0, starts = 0, pauses = 0, closes = 0, shutdowns = 0;
    std::vector<int64_t> startAts;
    bool volumeService = false;
    float volume = 1.0f;
    int64_t time = 0;
    bool alive = false;  // between Open and Shutdown
};
FakeSession g_fake;

class FakeBackend final : public VideoBackend {
public:
    // Clears alive too, so a session destroyed without a Shutdown also counts as gone.
    ~FakeBackend() override { g_fake.alive = false; }
    bool Open(const char*, VideoSink* sink, VideoSourceInfo* info) override
    {
        // The call is counted and the session marked alive even when openOk is false, so a failed
        // open still leaves something the player has to stop.
        ++g_fake.opens;
        g_fake.sink = sink;
        g_fake.alive = true;
        *info = g_fake.info;
        return g_fake.openOk;
    }
    // This and the other commands only record the call and report success. The player's state
    // moves on when the test sends the matching event, so each step in between can be checked.
    bool Start() override { return ++g_fake.starts, true; }
    bool StartAt(int64_t position) override { return g_fake.startAts.push_back(position), true; }
    bool Pause() override { return ++g_fake.pauses, true; }
    bool Close() override { return ++g_fake.closes, true; }
    void Shutdown() override
    {
        ++g_fake.shutdowns;
        g_fake.alive = false;
    }
    bool Time(int64_t* position) override { return *position = g_fake.time, true; }
    bool GetVolume(float* volume) override
    {
        // Without the service both volume calls fail and leave the values untouched, as for a
        // stream that is not ready yet.
        if (!g_fake.volumeService) return false;
        *volume = g_fake.volume;
        return true;
    }
    bool SetVolume(float volume) override
    {
        if (!g_fake.volumeService) return false;
        g_fake.volume = volume;
        return true;
    }
};

std::unique_ptr<VideoBackend> MakeFake() { return std::make_unique<FakeBackend>(); }

void Send(int32_t type, int32_t status = 0, uint32_t caps = 0)
{
    // A failed assertion returns from Send alone, before the sink is touched; the calling test
    // runs on.
    ASSERT_TRUE(g_fake.alive);
    VideoEvent e;
    e.type = type;
    e.status = status;
    // Only a capabilities event is marked as carrying them; for other types the caps argument has
    // no flag to go with it.
    e.hasCapabilities = type == kVideoEventCapabilities;
    e.capabilities = caps;
    g_fake.sink->OnVideoEvent(e);
}

using EventList = std::vector<std::pair<int32_t, std::string>>;
const EventList kStart = {{70, "video_start"}};
const EventList kEnd = {{70, "video_end"}};

// YUY2 bytes of the studio-range colours.
struct Yuv {
    uint8_t y, u, v;
};
// Luma runs from 16 for black to 235 for white, and 128 in both chroma bytes means no colour.
constexpr Yuv kBlack{16, 128, 128}, kWhite{235, 128, 128}, kRed{81, 90, 240}, kBlue{41, 240, 110};

class VideoPlayerTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // The record is global, so counts and settings from the previous test are wiped here.
        g_fake = FakeSession{};
        // The duration in 100-nanosecond units, then width, height and stride: 25000000 is 2500
        // milliseconds, and a row of 4 pixels takes 8 bytes.
        g_fake.info = {25000000, 4, 2, 8};
        Video_SetBackendFactory(MakeFake);
    }
    // Opened and started: state 2, the start event taken.
    void Play()
    {
        // Opening already calls Start on the session, but the status stays 1 until the started
        // event arrives.
        Call("video_open", {"clip.mp4"});
        ASSERT_EQ(Num("video_get_status"), 1);
        Send(kVideoEventStarted);
        ASSERT_EQ(Events(), kStart);
    }
    // Ending through the update: close requested, closed, shut down.
    void FinishClose()
    {
        // Expects the state kVideoEnding and no earlier close in the test. The first update asks
        // the session to close, the closed event only records that it did, and the second update
        // shuts it down.
        Video_Tick();
        EXPECT_EQ(Video_State(), kVideoClosing);
        EXPECT_EQ(g_fake.closes, 1);
        Send(kVideoEventClosed);
        EXPECT_EQ(Video_State(), kVideoClosed);
        Video_Tick();
        EXPECT_EQ(Video_State(), kVideoShutDown);
        EXPECT_FALSE(g_fake.alive);
    }
};

TEST_F(VideoPlayerTest, DefaultsWithoutAVideoAndAFailedOpenLeavesNone)
{
    EXPECT_EQ(Num("video_get_status"), 0);
    EXPECT_EQ(Num("video_get_duration"), 0);
    EXPECT_EQ(Num("video_get_position"), 0);
    EXPECT_EQ(Num("video_get_volume"), 1);
    EXPECT_EQ(Num("video_is_looping"), 0);
    EXPECT_EQ(Num("video_get_format"), 0);
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));

    // From here on Open fails, though the fake still counts as alive until it is stopped.
    g_fake.openOk = false;
    EXPECT_EQ(Num("video_open", {"missing.mp4"}), 0);
    EXPECT_EQ(Video_State(), -1);
    EXPECT_EQ(g_fake.shutdowns, 1) << "the failed session is stopped before the player goes";
    EXPECT_EQ(Num("video_get_status"), 0);
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    Video_Tick();
    EXPECT_TRUE(Events().empty());
}

TEST_F(VideoPlayerTest, NormalCourseWithPauseCloseAndReuse)
{
    Call("video_open", {"clip.mp4"});
    EXPECT_EQ(g_fake.starts, 1);
    EXPECT_EQ(Num("video_get_duration"), 2500);
    // The start arrives on another thread, as the session's events do.
    std::thread([] { Send(kVideoEventStarted); }).join();
    EXPECT_EQ(Num("video_get_status"), 2);
    EXPECT_EQ(Events(), kStart);

    // Positions are in 100-nanosecond units, 10000 to the millisecond, so 12345 reads as 1.2345.
    g_fake.time = 12345;
    EXPECT_DOUBLE_EQ(Num("video_get_position"), 1.2345);
    Call("video_pause");
    EXPECT_EQ(g_fake.pauses, 1);
    Send(kVideoEventPaused);
    EXPECT_EQ(Num("video_get_status"), 3);
    Call("video_close");  // only a playing video closes
    // A close wrongly accepted during the pause would reach the session in this update.
    Video_Tick();
    EXPECT_EQ(Num("video_get_status"), 3);
    EXPECT_EQ(g_fake.closes, 0);

    Call("video_resume");
    // Resuming is a plain second Start, not a StartAt with a position.
    EXPECT_EQ(g_fake.starts, 2);
    Send(kVideoEventStarted);
    // The list covers everything since the first start, so it also shows that the pause raised no
    // event of its own.
    EXPECT_EQ(Events(), kStart);
    // Looping is switched on to show that an explicit close ends the video all the same; the flag
    // matters only when the presentation ends by itself.
    Call("video_enable_loop", {1.0});
    Call("video_close");
    EXPECT_EQ(Video_State(), kVideoEnding);
    // Scripts see 0 as soon as the ending begins, although the session is still open.
    EXPECT_EQ(Num("video_get_status"), 0);
    FinishClose();
    EXPECT_EQ(Events(), kEnd);

    // The shut-down player is reused; its looping flag stays.
    Call("video_open", {"next.mp4"});
    EXPECT_EQ(g_fake.opens, 2);
    EXPECT_EQ(Num("video_get_status"), 1);
    EXPECT_EQ(Num("video_is_looping"), 1);
}

TEST_F(VideoPlayerTest, SecondOpenIsRefusedWhileAVideoIsNotShutDown)
{
    Play();
    Call("video_open", {"other.mp4"});
    EXPECT_EQ(g_fake.opens, 1);
    EXPECT_TRUE(g_fake.alive);
    EXPECT_EQ(Num("video_get_status"), 2);
}

TEST_F(VideoPlayerTest, TheEndOfPresentationLoopsOrEnds)
{
    Play();
    // 0.7 switches looping on while 0.5 below switches it off, so a value must be above one half
    // to count as true.
    Call("video_enable_loop", {0.7});
    Send(kVideoEventEnded);
    // The restart happens within the event itself, before any update, and the state never leaves
    // playing.
    EXPECT_EQ(g_fake.startAts, std::vector<int64_t>{0});
    EXPECT_EQ(Video_State(), kVideoPlaying);
    Video_Tick();
    // A loop restart is silent: scripts get neither an end nor a second start.
    EXPECT_TRUE(Events().empty());

    Call("video_enable_loop", {0.5});
    EXPECT_EQ(Num("video_is_looping"), 0);
    Send(kVideoEventEnded);
    EXPECT_EQ(Video_State(), kVideoEnding);
    FinishClose();
    EXPECT_EQ(Events(), kEnd);
}

TEST_F(VideoPlayerTest, EventsThatEndAndAFailedStatusThatStopsFollowing)
{
    struct Case {
        int32_t type;
        int32_t status;
        int32_t state;
    };
    // The last column is the state expected after the event. The failed status must come last,
    // since that player stops following events and the checks after the loop go on with it.
    const Case cases[] = {
        {kVideoEventSinkInvalidated, 0, kVideoEnding},
        {kVideoEventError, 0, kVideoEnding},
        {kVideoEventStopped, 0, kVideoStopped},
        {kVideoEventTopologyStatus, 0, kVideoPlaying},
        {999, 0, kVideoPlaying},
        {kVideoEventError, -5, kVideoPlaying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The cases leave their players in various states, and Play needs one that is shut down or
        // its open would be refused.
        Video_Shutdown();
        Play();
        Send(c.type, c.status);
        EXPECT_EQ(Video_State(), c.state);
    }
    // After the failed status no event is followed: the video never shuts
    // down and a new one is refused.
    Send(kVideoEventPaused);
    Send(kVideoEventClosed);
    Video_Tick();
    EXPECT_EQ(Video_State(), kVideoPlaying);
    Call("video_open", {"other.mp4"});
    // One open for each of the six cases; the seventh was refused.
    EXPECT_EQ(g_fake.opens, 6);
}

TEST_F(VideoPlayerTest, VolumeWaitsForTheStreamThenApplies)
{
    Play();
    Call("video_set_volume", {0.25});
    EXPECT_EQ(Num("video_get_volume"), 1) << "no volume service yet";
    // An update without the service must keep the requested 0.25 waiting, so that the next one can
    // still apply it.
    Video_Tick();
    g_fake.volumeService = true;
    Video_Tick();
    EXPECT_FLOAT_EQ(g_fake.volume, 0.25f);
    EXPECT_EQ(Num("video_get_volume"), 0.25);
    Call("video_set_volume", {0.75});  // applied at once now
    EXPECT_FLOAT_EQ(g_fake.volume, 0.75f);
}

TEST_F(VideoPlayerTest, SeekingNeedsTheCapabilityAndAPosition)
{
    Play();
    Call("video_seek_to", {1500.0});
    // Without the seek capability the request is dropped, not kept for later: the list at the end
    // does not hold it twice.
    EXPECT_TRUE(g_fake.startAts.empty());
    Send(kVideoEventCapabilities, 0, kVideoCanSeek);
    // 1500.00009 milliseconds are 15000000.9 units, and the fraction is cut off, not rounded up.
    // The NaN and 1e300, which would not fit 64 bits, never reach the session.
    Call("video_seek_to", {1500.00009});
    Call("video_seek_to", {std::nan("")});
    Call("video_seek_to", {1e300});
    EXPECT_EQ(g_fake.startAts, std::vector<int64_t>{15000000});
}

TEST(VideoConvert, StudioRangeColoursAndSampleEnd)
{
    struct Case {
        Yuv in;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {kBlack, 0, 0, 0},
        {kWhite, 255, 255, 255},
        {kRed, 255, 0, 0},  // not orange: V drives red, U blue
        {kBlue, 0, 0, 255},
    };
    for (const Case& c : cases) {
        // Two pixels share one U and one V, in the order Y, U, Y, V, so both pixels come out in
        // the same colour.
        const uint8_t sample[4] = {c.in.y, c.in.u, c.in.y, c.in.v};
        uint8_t out[8];
        Video_ConvertYUY2(sample, 4, 4, 2, 1, out);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(out[p * 4 + 0], c.r) << int(c.in.y);
            EXPECT_EQ(out[p * 4 + 1], c.g) << int(c.in.y);
            EXPECT_EQ(out[p * 4 + 2], c.b) << int(c.in.y);
            EXPECT_EQ(out[p * 4 + 3], 255);
        }
    }

    // Width 3 (an unpaired last column) over a stride of 8; the sample ends
    // inside the second row's second pair: that pair and what follows stay.
    const uint8_t sample[14] = {235, 128, 235, 128, 16, 128, 16, 128, 81, 90, 81, 240, 41, 240};
    // Row 0 takes bytes 0 to 7 and row 1 starts at byte 8. Bytes 8 to 11 make its first pair, but
    // only 12 and 13 are left for the second, so its third pixel is not written.
    uint8_t out[3 * 2 * 4];
    // The filler shows which output bytes the conversion left alone.
    std::memset(out, 0xAB, sizeof out);
    Video_ConvertYUY2(sample, sizeof sample, 8, 3, 2, out);
    const uint8_t want[3 * 2 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255,
                                     255, 0, 0, 255, 255, 0, 0, 255, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(std::memcmp(out, want, sizeof out), 0);
}

TEST_F(VideoPlayerTest, DrawMakesTheFrameSurfaceAndCopiesTheFrame)
{
    Play();
    // No sample has arrived yet, but the surface is already there.
    const std::vector<double> first = Draw();
    ASSERT_EQ(first[0], 0);
    EXPECT_EQ(first[2], -1);
    const int32_t surface = int32_t(first[1]);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px = Pixels(surface, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);

    // Row 0 red, row 1 blue; a short sample (one row) leaves row 1 as it
    // was, and the frame holds width x height x 4 bytes whatever the
    // sample's size.
    const uint8_t rows[16] = {kRed.y, kRed.u, kRed.y, kRed.v, kRed.y, kRed.u, kRed.y, kRed.v,
                              kBlue.y, kBlue.u, kBlue.y, kBlue.v, kBlue.y, kBlue.u, kBlue.y, kBlue.v};
    // Eight bytes are exactly one row of four pixels at two bytes each.
    g_fake.sink->OnVideoSample(rows, 8);
    EXPECT_EQ(Draw()[1], surface) << "the same surface while the size stays";
    px = Pixels(surface, &w, &h);
    ASSERT_EQ(px.size(), 32u);
    EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Row 1 starts at byte 16, four pixels of four bytes in. A converted pixel has alpha 255, so 0
    // means nothing was written.
    EXPECT_EQ(px[16 + 3], 0) << "no second row converted";
    g_fake.sink->OnVideoSample(rows, sizeof rows);
    Draw();
    px = Pixels(surface, &w, &h);
    EXPECT_EQ((std::vector<uint8_t>(px.begin() + 28, px.end())), (std::vector<uint8_t>{0, 0, 255, 255}));

    std::vector<uint8_t> big(64, 0x5A);
    // Asks for 4 x 4 pixels, 64 bytes, while the frame holds 4 x 2 x 4 = 32; byte 32 is the first
    // one past it.
    EXPECT_TRUE(Video_FetchFrame(big.data(), 4, 4));
    EXPECT_EQ(big[32], 0x5A) << "no more than the frame's bytes are copied";

    Call("video_close");
    FinishClose();
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_FALSE(Video_FetchFrame(big.data(), 4, 4));
}

TEST_F(VideoPlayerTest, DrawWithoutAVideoStreamKeepsTheDefaultSize)
{
    // Must be set before Play, since Open hands the info over at that moment.
    g_fake.info = {0, 0, 0, 0};
    Play();
    const std::vector<double> r = Draw();
    ASSERT_EQ(r[0], 0);
    EXPECT_EQ(GR_Surface_GetWidth(int32_t(r[1])), 1280);
    EXPECT_EQ(GR_Surface_GetHeight(int32_t(r[1])), 720);
}

}  // namespace
