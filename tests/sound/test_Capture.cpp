// Recording: the ring buffer, the packet conversions, recorders driven by
// a capture back end that plays a known signal, and SDL's dummy capture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "Audio_BuiltinFixture.h"
#include "host/Console.h"
#include "platform/Platform_Capture.h"
#include "sound/ALC_Capture.h"
#include "sound/Audio_Recording.h"

namespace {

// A 440 Hz sine in the chosen format; packets of `frames` frames, only as
// many as the test allows, so that the test knows what was captured.
class SignalBackend final : public PlatformCaptureBackend {
public:
    class Stream final : public PlatformCaptureStream {
    public:
        explicit Stream(SignalBackend* owner) : m_owner(owner) {}
        PlatformCaptureFormat Format() const override { return m_owner->format; }
        uint32_t NextPacketFrames() override
        {
            m_owner->asks.fetch_add(1);
            // The recording thread's nice value, as it first asks.
            int unset = kNiceUnset;
            m_owner->recorderNice.compare_exchange_strong(unset, getpriority(PRIO_PROCESS, 0));
            return m_owner->allowed.load() > 0 ? m_owner->packetFrames : 0;
        }
        uint32_t TakePacket(void* dest, uint32_t capacity, bool* fits, bool* silent) override
        {
            const PlatformCaptureFormat f = m_owner->format;
            const uint32_t frames = m_owner->packetFrames;
            const uint32_t bytes = frames * uint32_t(f.channels * f.bits / 8);
            *silent = false;
            *fits = bytes <= capacity;
            for (uint32_t i = 0; i < frames && *fits; ++i, ++m_frame) {
                for (int c = 0; c < f.channels; ++c) {
                    const double x = SignalBackend::Sample(m_frame, c, f.frequency);
                    if (f.bits == 32) static_cast<float*>(dest)[i * f.channels + c] = float(x);
                    else static_cast<int16_t*>(dest)[i * f.channels + c] = int16_t(x * 20000);
                }
            }
            m_owner->asksAtTake.store(m_owner->asks.load());
            m_owner->taken.fetch_add(1);
            m_owner->allowed.fetch_sub(1);
            return frames;
        }

    private:
        SignalBackend* m_owner;
        uint64_t m_frame = 0;
    };

    // Left is the sine, right half of it.
    static double Sample(uint64_t frame, int channel, int rate)
    {
        const double s = std::sin(2.0 * M_PI * 440.0 * double(frame) / double(rate));
        return channel == 0 ? s : 0.5 * s;
    }
    std::vector<std::string> ListDevices() override { return names; }
    PlatformCaptureStream* Open(int position) override
    {
        opened.push_back(position);
        return new Stream(this);
    }
    // Lets n more packets through and waits until the device took them and
    // wrote the last to its ring: the device asks for the next packet only
    // after that.
    void Deliver(int n)
    {
        const int target = taken.load() + n;
        allowed.fetch_add(n);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((taken.load() < target || asks.load() <= asksAtTake.load()) &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<std::string> names{"Mic A", "Mic B"};
    PlatformCaptureFormat format{48000, 2, 32};
    uint32_t packetFrames = 480;
    std::atomic<int> allowed{0};
    std::atomic<int> taken{0};
    // Calls of NextPacketFrames, and their count when a packet was last taken.
    std::atomic<uint64_t> asks{0};
    std::atomic<uint64_t> asksAtTake{0};
    std::vector<int> opened;
    static constexpr int kNiceUnset = 1000;
    std::atomic<int> recorderNice{kNiceUnset};
};

TEST(CaptureRing, HoldsOneByteLessThanItsSizeAndReadsWhatIsThere)
{
    RingBuffer ring(kCaptureRingBytes);
    std::vector<uint8_t> in(70000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
    EXPECT_EQ(ring.Write(in.data(), 70000), 63999);
    EXPECT_EQ(ring.Write(in.data(), 10), 0);
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(ring.Read(out.data(), 63995), 63995);
    EXPECT_EQ(ring.Readable(), 4);
    EXPECT_EQ(ring.Read(out.data(), 10), 4);
    EXPECT_EQ(std::memcmp(out.data(), in.data() + 63995, 4), 0);
    // Across the end of the data, in whole samples: 7 bytes store 6.
    EXPECT_EQ(ring.Write(in.data(), 7, 2), 6);
    EXPECT_EQ(ring.Read(out.data(), 100), 6);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), 6), 0);
    // A full ring never splits a sample: the free 63999 take 63998.
    const CaptureDrops before = ALC_CaptureDrops();
    EXPECT_EQ(ring.Write(in.data(), 64000, 2), 63998);
    EXPECT_EQ(ALC_CaptureDrops().ringBytes - before.ringBytes, 2u);
}

TEST(CaptureConvert, EachGrantedFormat)
{
    struct Case {
        const char* name;
        int channels, bits, rate;
        uint32_t frames;
        int samples;   // -1: no conversion; 0: dropped
        int stride;    // frames per output sample
    };
    const Case cases[] = {
        {"16000 mono float: one per frame", 1, 32, 16000, 160, 160, 1},
        {"48000 mono float: every third", 1, 32, 48000, 480, 160, 3},
        {"48000 stereo float: every third, mixed", 2, 32, 48000, 480, 160, 3},
        {"16-bit mono: unchanged at its rate", 1, 16, 44100, 441, 441, 1},
        {"16-bit stereo: unhandled", 2, 16, 48000, 480, -1, 0},
        {"more than 2048 out: dropped", 1, 32, 16000, 2049, 0, 0},
        {"16-bit mono over 2048: dropped", 1, 16, 16000, 2049, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packet(size_t(c.frames) * size_t(c.channels) * size_t(c.bits / 8));
        for (uint32_t i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch) {
                const double x = SignalBackend::Sample(i, ch, c.rate);
                if (c.bits == 32) reinterpret_cast<float*>(packet.data())[i * c.channels + ch] = float(x);
                else reinterpret_cast<int16_t*>(packet.data())[i * c.channels + ch] = int16_t(x * 20000);
            }
        std::vector<int16_t> out(kCaptureOutputSamples, 0);
        const int m = Capture_Convert(c.channels, c.bits, c.rate, packet.data(), c.frames, out.data(),
                                      kCaptureOutputSamples);
        ASSERT_EQ(m, c.samples);
        for (int k = 0; k < m; ++k) {
            const uint32_t frame = uint32_t(k * c.stride);
            int16_t want;
            if (c.bits == 16) {
                want = int16_t(SignalBackend::Sample(frame, 0, c.rate) * 20000);
            } else {
                const float l = float(SignalBackend::Sample(frame, 0, c.rate));
                const float r = float(SignalBackend::Sample(frame, 1, c.rate));
                want = c.channels == 1 ? int16_t(l * 32767.0f) : int16_t((l * 32767.0f + r * 32767.0f) * 0.5f);
            }
            ASSERT_EQ(out[size_t(k)], want) << k;
        }
    }
    // Beyond full scale stays at full scale instead of wrapping.
    const float loud[3] = {1.5f, -2.0f, NAN};
    int16_t out[3];
    ASSERT_EQ(Capture_Convert(1, 32, 16000, loud, 3, out, 3), 3);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], -32767);
}

class RecordingTest : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        Platform_SetCaptureBackend(&m_backend);
        Start(4);
    }
    void TearDown() override
    {
        Audio_StopAllRecordings();
        Platform_SetCaptureBackend(nullptr);
        AudioBuiltinTest::TearDown();
    }
    struct Delivered {
        int kind;
        int32_t channel;
        int32_t length;
        std::vector<int16_t> samples;
    };
    // The recording events of one tick, with the samples of their buffers
    // (the buffer goes once the event has been handed out).
    static std::vector<Delivered> Tick()
    {
        Audio_Tick();
        static std::vector<Delivered> got;
        got.clear();
        Async_HandOut([](int32_t kind, int32_t map) {
            const CDS_Map* m = DsMap_Table().Get(map);
            if (!m) return;
            Delivered d{kind, -1, -1, {}};
            int32_t buffer = -1;
            m->ForEach([&](const DsMapEntry& e) {
                const std::string key = RValue_StringText(&e.key);
                if (key == "buffer_id") buffer = int32_t(e.value.val);
                if (key == "channel_index") d.channel = int32_t(e.value.val);
                if (key == "data_len") d.length = int32_t(e.value.val);
            });
            if (const IBuffer* b = Buffer_Get(buffer)) {
                EXPECT_EQ(b->UsedSize(), d.length);
                d.samples.resize(size_t(b->UsedSize() / 2));
                std::memcpy(d.samples.data(), b->Data(), d.samples.size() * 2);
            }
            got.push_back(d);
        });
        return got;
    }
    SignalBackend m_backend;
};

TEST_F(RecordingTest, DevicesAndRecorders)
{
    // Before the first count the list is empty.
    EXPECT_EQ(Real("audio_start_recording", {0}), -1.0);
    EXPECT_EQ(Real("audio_get_recorder_info", {0}), -1.0);
    EXPECT_NE(Log().find("audio_start_recording: device 0 not available\n"), std::string::npos);
    EXPECT_NE(Log().find("audio_get_recorder_info: device 0 no longer attached\n"), std::string::npos);

    EXPECT_EQ(Real("audio_get_recorder_count"), 2.0);
    const int32_t info = int32_t(Real("audio_get_recorder_info", {1}));
    const CDS_Map* map = DsMap_Table().Get(info);
    ASSERT_NE(map, nullptr);
    std::map<std::string, std::string> entries;
    map->ForEach([&](const DsMapEntry& e) { entries[Text(e.key)] = Text(e.value); });
    EXPECT_EQ(entries, (std::map<std::string, std::string>{
                           {"name", "Mic B"}, {"index", "1"}, {"data_format", "4"}, {"sample_rate", "16000"},
                           {"channels", "0"}}));
    Log().clear();
    EXPECT_EQ(Real("audio_get_recorder_info", {3}), -1.0);
    EXPECT_EQ(Real("audio_start_recording", {-1}), -1.0);
    EXPECT_EQ(Log(), "audio_get_recorder_info: device 3 not available\n"
                     "audio_start_recording: device -1 out of range\n");

    // Numbers are reused lowest first; each list position opens its device.
    EXPECT_EQ(Real("audio_start_recording", {1}), 0.0);
    EXPECT_EQ(Real("audio_start_recording", {0}), 1.0);
    EXPECT_EQ(m_backend.opened, (std::vector<int>{1, 0}));
    Log().clear();
    EXPECT_EQ(Real("audio_start_recording", {0}), -1.0);
    EXPECT_EQ(Log(), "audio_start_recording: device 0 already recording\n");
    EXPECT_EQ(Real("audio_stop_recording", {0}), 0.0);
    EXPECT_EQ(Real("audio_start_recording", {1}), 0.0);
    Log().clear();
    EXPECT_EQ(Real("audio_stop_recording", {5}), -1.0);
    EXPECT_EQ(Real("audio_stop_recording", {1}), 0.0);
    EXPECT_EQ(Real("audio_stop_recording", {1}), -1.0);
    EXPECT_EQ(Log(), "audio_stop_recording : recorder 5 is not currently recording\n"
                     "audio_stop_recording : recorder 1 is not currently recording\n");
    // A name no longer listed does not open.
    m_backend.names = {"Other"};
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    Log().clear();
    EXPECT_EQ(alcCaptureOpenDevice("Mic A", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(Log(), "could not find device Mic A\n");
    // Shutdown stops every slot, the empty one (1) too, which says so.
    Log().clear();
    Audio_StopAllRecordings();
    EXPECT_EQ(Log(), "audio_stop_recording : recorder 1 is not currently recording\n");
    EXPECT_EQ(Real("audio_stop_recording", {0}), -1.0);
}

TEST_F(RecordingTest, EventsCarryTheConvertedSignalAboveATenthOfASecond)
{
    Real("audio_get_recorder_count");
    ASSERT_EQ(Real("audio_start_recording", {0}), 0.0);
    // Ten packets of 480 frames at 48000 Hz give 1600 samples: not yet.
    m_backend.Deliver(10);
    EXPECT_TRUE(Tick().empty());
    m_backend.Deliver(1);
    std::vector<Delivered> got = Tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 73);
    EXPECT_EQ(got[0].channel, 0);
    EXPECT_EQ(got[0].length, 3520);
    ASSERT_EQ(got[0].samples.size(), 1760u);
    for (size_t k = 0; k < got[0].samples.size(); ++k) {
        const float l = float(SignalBackend::Sample(3 * k, 0, 48000));
        const float r = float(SignalBackend::Sample(3 * k, 1, 48000));
        ASSERT_EQ(got[0].samples[k], int16_t((l * 32767.0f + r * 32767.0f) * 0.5f)) << k;
    }
    EXPECT_TRUE(Tick().empty());
    // The recording thread runs at normal priority: the nice value of the
    // thread that started it.
    EXPECT_EQ(m_backend.recorderNice.load(), getpriority(PRIO_PROCESS, 0));
}

TEST_F(RecordingTest, AStalledReaderFillsTheRingAndCountsTheDrops)
{
    Real("audio_get_recorder_count");
    ASSERT_EQ(Real("audio_start_recording", {0}), 0.0);
    ALCdevice_capture* device = Audio_GetRecording(0)->device;
    const CaptureDrops before = ALC_CaptureDrops();
    // 250 packets of 160 samples: 80000 bytes for a ring of 63998.
    m_backend.Deliver(250);
    int32_t waiting = 0;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 31999);
    EXPECT_EQ(ALC_CaptureDrops().ringBytes - before.ringBytes, 80000u - 63998u);
    // A packet larger than the conversion area is dropped whole.
    m_backend.packetFrames = 4096;
    m_backend.Deliver(1);
    EXPECT_EQ(ALC_CaptureDrops().packets - before.packets, 1u);
    const std::vector<Delivered> got = Tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].length, 63998);
}

TEST_F(RecordingTest, AFormatWithoutAConversionRecordsNothing)
{
    static std::mutex lock;
    static std::string said;
    said.clear();
    Console_Settings().overlayLogHook = [](const char* text) {
        std::lock_guard<std::mutex> hold(lock);
        said += text;
    };
    m_backend.format = PlatformCaptureFormat{48000, 2, 16};
    Real("audio_get_recorder_count");
    ASSERT_EQ(Real("audio_start_recording", {0}), 0.0);
    m_backend.Deliver(20);
    EXPECT_TRUE(Tick().empty());
    Real("audio_stop_recording", {0});
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_NE(said.find("Unhandled input format : 2 channels, 16 bits per sample\n"), std::string::npos);
}

// SDL's dummy driver has one capture device that delivers silence at real
// time pace.
TEST_F(RecordingTest, SdlDummyCaptureRecordsSilenceInRealTime)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
    Platform_SetCaptureBackend(nullptr);
    ASSERT_GE(Real("audio_get_recorder_count"), 1.0);
    const std::string name = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    EXPECT_EQ(name, "System audio capture device");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Real("audio_start_recording", {0}), 0.0);
    int64_t samples = 0;
    int events = 0;
    // Until a tenth of a second of silence came in, however slowly a loaded
    // machine runs the device's thread (the minute is only there for a
    // device that never delivers).
    while (samples < 1600 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        for (const Delivered& d : Tick()) {
            ++events;
            samples += int64_t(d.samples.size());
            for (int16_t s : d.samples) ASSERT_EQ(s, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(events, 1);
    EXPECT_GE(samples, 1600);
    // Never ahead of real time: under twice the clock.
    EXPECT_LT(double(samples), 2.0 * 16000.0 * seconds + 1600);
    EXPECT_EQ(Real("audio_stop_recording", {0}), 0.0);
}

}  // namespace
