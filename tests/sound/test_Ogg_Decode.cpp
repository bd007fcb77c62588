// Ogg Vorbis decoding against the outside tools: clips made by oggenc decode
// whole (DecompressOgg) and through a channel's fills to oggdec's samples,
// and their stream information matches ogginfo. Also the channel's fill
// geometry, the loop wrap with its position marks, the memory source's
// bounds, the refusal of streams above two channels and the error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Audio_TestLayer.h"
#include "Ogg_Clips.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Sound.h"

namespace {

// Tremor decodes in fixed point, oggdec in floating point: the samples may
// differ by a few steps of 16 bits, never more than this.
constexpr int kTolerance = 8;

int MaxDifference(const int16_t* a, const int16_t* b, size_t count)
{
    int worst = 0;
    for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

struct ClipCase {
    int channels;
    int rate;
    int quality;
};

const std::vector<OggClip>& Clips()
{
    static const std::vector<OggClip> clips = [] {
        std::vector<OggClip> out;
        for (const ClipCase& c : std::vector<ClipCase>{
                 {1, 22050, 0}, {1, 44100, 6}, {1, 48000, 0}, {2, 22050, 6}, {2, 44100, 0}, {2, 48000, 6}})
            out.push_back(OggClip_Make(c.channels, c.rate, c.quality, 0.75));
        return out;
    }();
    return clips;
}

// A sound record over a clip's bytes, as the loader binds a compressed one.
struct ClipSound {
    explicit ClipSound(const OggClip& clip, const char* name = "clip")
    {
        sound.fileName = name;
        sound.compressed = true;
        sound.compressedData = clip.bytes.data();
        sound.compressedSize = uint32_t(clip.bytes.size());
    }
    cAudio_Sound sound;
};

const ALbuffer* FindBuffer(uint32_t name)
{
    ALCLock hold;
    return hold.ctx ? ALC_FindBuffer(hold.ctx, name) : nullptr;
}

// What the consoles print while the capture lives.
struct ConsoleCapture {
    ConsoleCapture() : saved(Console_Settings().overlayLogHook)
    {
        Text().clear();
        Console_Settings().overlayLogHook = [](const char* line) { Text() += line; };
    }
    ~ConsoleCapture() { Console_Settings().overlayLogHook = saved; }
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    void (*saved)(const char*);
};

class OggDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const OggClip& clip : Clips()) ASSERT_FALSE(clip.bytes.empty()) << "oggenc made no clip";
    }
    TestLayer m_layer;
};

TEST_F(OggDecodeTest, WholeDecodeMatchesOggdecAndInfoMatchesOgginfo)
{
    for (const OggClip& clip : Clips()) {
        SCOPED_TRACE(testing::Message() << clip.channels << " ch " << clip.rate << " Hz q" << clip.quality);
        ClipSound s(clip);
        const uint32_t buffer = DecompressOgg(&s.sound);
        ASSERT_NE(buffer, 0u);
        const ALbuffer* b = FindBuffer(buffer);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->format, clip.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        EXPECT_EQ(b->frequency, clip.rate);
        EXPECT_EQ(b->flags & 1u, 1u) << "the buffer owns its block";
        ASSERT_EQ(int64_t(b->frameCount), clip.Frames());
        EXPECT_LE(MaxDifference(reinterpret_cast<const int16_t*>(b->data), clip.reference.data(),
                                clip.reference.size()),
                  kTolerance);
        alDeleteBuffers(1, &buffer);

        OggStream_ReadInfo(&s.sound);
        EXPECT_EQ(s.sound.sampleRate, clip.infoRate);
        EXPECT_EQ(s.sound.channels, clip.infoChannels);
        EXPECT_EQ(s.sound.lengthSamples, clip.Frames());
        EXPECT_NEAR(s.sound.lengthSeconds, clip.infoSeconds, 0.002);
    }
}

// Consecutive fills of a channel give oggdec's samples, 8192 mono or 4096
// stereo frames a fill, alternating halves, each with its one mark.
TEST_F(OggDecodeTest, ChannelFillsMatchOggdecInBufferSizedSteps)
{
    for (const OggClip& clip : Clips()) {
        SCOPED_TRACE(testing::Message() << clip.channels << " ch " << clip.rate << " Hz q" << clip.quality);
        ClipSound s(clip);
        SOggChannel ch;
        ch.Attach(-1);
        ch.sound = &s.sound;
        ASSERT_TRUE(ch.OpenMemory(nullptr));
        ch.info = ov_info(&ch.decoder, -1);
        ch.totalFrames = ov_pcm_total(&ch.decoder, -1);
        std::vector<int16_t> decoded;
        const int64_t perFill = clip.channels == 1 ? 8192 : 4096;
        for (int fill = 0;; ++fill) {
            const int32_t half = ch.currentHalf;
            EXPECT_EQ(half, fill & 1);
            const int32_t bytes = ch.FillBuffer(nullptr, ch.alBuffers[fill & 1], false);
            if (bytes == 0) break;
            const int64_t frames = bytes / (2 * clip.channels);
            if (int64_t(decoded.size()) / clip.channels + frames < clip.Frames()) {
                EXPECT_EQ(frames, perFill);
            }
            ASSERT_EQ(ch.bufferMarks.back().size(), 1u);
            EXPECT_EQ(ch.bufferMarks.back()[0].streamFrame, int64_t(decoded.size()) / clip.channels);
            const auto* pcm = reinterpret_cast<const int16_t*>(ch.staging[half]);
            decoded.insert(decoded.end(), pcm, pcm + bytes / 2);
        }
        ASSERT_EQ(decoded.size(), clip.reference.size());
        EXPECT_LE(MaxDifference(decoded.data(), clip.reference.data(), decoded.size()), kTolerance);
        ch.Stop(nullptr);
    }
}

// The loop range in frames and the wrap: a buffer that crosses the loop end
// holds frames up to the one before it, then frames from the loop start on,
// with a mark at the wrap; with no loop points the stream wraps at its end.
TEST_F(OggDecodeTest, LoopWrapsAtTheLoopEndWithAMark)
{
    const OggClip clip = OggClip_Make(1, 8000, 3, 3.0);
    ClipSound s(clip);
    struct Case {
        double start, end;
        int64_t loopStart, loopEnd;
    };
    for (const Case& c : {Case{1.0, 2.0, 8000, 16000}, Case{0.0, 0.0, 0, 24000}, Case{2.5, 0.0, 20000, 24000}}) {
        SCOPED_TRACE(c.start);
        SOggChannel ch;
        ch.Attach(-1);
        ch.sound = &s.sound;
        ASSERT_TRUE(ch.OpenMemory(nullptr));
        ch.info = ov_info(&ch.decoder, -1);
        ch.totalFrames = ov_pcm_total(&ch.decoder, -1);
        ASSERT_EQ(ch.totalFrames, 24000);
        ch.SetLoopStart(c.start);
        ch.SetLoopEnd(c.end);
        EXPECT_EQ(ch.loopStart, c.loopStart);
        EXPECT_EQ(ch.loopEnd, c.loopEnd);
        // Play through twice the stream's length and check every frame.
        std::vector<int16_t> played;
        while (played.size() < 48000) {
            const int32_t half = ch.currentHalf;
            const int32_t bytes = ch.FillBuffer(nullptr, ch.alBuffers[half], true);
            ASSERT_GT(bytes, 0);
            const auto* pcm = reinterpret_cast<const int16_t*>(ch.staging[half]);
            const auto& marks = ch.bufferMarks.back();
            for (size_t m = 1; m < marks.size(); ++m) EXPECT_EQ(marks[m].streamFrame, c.loopStart);
            played.insert(played.end(), pcm, pcm + bytes / 2);
        }
        int64_t frame = 0;
        for (size_t i = 0; i < 48000; ++i) {
            ASSERT_LE(std::abs(played[i] - clip.reference[size_t(frame)]), kTolerance) << "at " << i;
            if (++frame == c.loopEnd) frame = c.loopStart;
        }
        ch.Stop(nullptr);
    }
}

// Data that ends at the loop start (a stream shorter than it states): the
// jump to the loop start reads nothing, and the fill stops jumping instead
// of spinning; the next fill hands nothing over, so the channel drains.
TEST_F(OggDecodeTest, AFillThatReadsNothingBetweenJumpsStops)
{
    const OggClip clip = OggClip_Make(1, 8000, 3, 1.0);
    ClipSound s(clip);
    SOggChannel ch;
    ch.Attach(-1);
    ch.sound = &s.sound;
    ASSERT_TRUE(ch.OpenMemory(nullptr));
    ch.info = ov_info(&ch.decoder, -1);
    ch.totalFrames = 8000 + 4000;
    ch.loopStart = 8000;
    ch.loopEnd = 12000;
    EXPECT_EQ(ch.FillBuffer(nullptr, ch.alBuffers[0], true), 16000);
    EXPECT_EQ(ch.FillBuffer(nullptr, ch.alBuffers[1], true), 0);
    ch.Stop(nullptr);
}

// A stream of less than one buffer is one fill; the next gives nothing.
TEST_F(OggDecodeTest, ShortStreamIsOneFill)
{
    const OggClip clip = OggClip_Make(2, 44100, 3, 0.05);
    ClipSound s(clip);
    SOggChannel ch;
    ch.Attach(-1);
    ch.sound = &s.sound;
    ASSERT_TRUE(ch.OpenMemory(nullptr));
    ch.info = ov_info(&ch.decoder, -1);
    ch.totalFrames = ov_pcm_total(&ch.decoder, -1);
    EXPECT_EQ(ch.FillBuffer(nullptr, ch.alBuffers[0], false), clip.Frames() * 4);
    EXPECT_EQ(ch.FillBuffer(nullptr, ch.alBuffers[1], false), 0);
    EXPECT_EQ(ch.currentHalf, 0);
    ch.Stop(nullptr);
}

TEST_F(OggDecodeTest, MoreThanTwoChannelsAreRefused)
{
    const OggClip clip = OggClip_Make(3, 22050, 0, 0.2);
    ClipSound s(clip, "surround");
    ConsoleCapture console;
    EXPECT_EQ(DecompressOgg(&s.sound), 0u);
    EXPECT_NE(ConsoleCapture::Text().find("surround has 3 channels"), std::string::npos) << ConsoleCapture::Text();
}

// The size comes from the stream's stated length and is checked against the
// cap before any allocation; data that decodes short keeps what it gave.
TEST_F(OggDecodeTest, DecodeFailuresAndTheSizeCap)
{
    const OggClip& clip = Clips()[0];
    {
        ClipSound s(clip, "capped");
        const uint64_t saved = OggDecode_SizeCap();
        OggDecode_SetSizeCap(1000);
        ConsoleCapture console;
        EXPECT_EQ(DecompressOgg(&s.sound), 0u);
        OggDecode_SetSizeCap(saved);
        EXPECT_NE(ConsoleCapture::Text().find("ERROR: failed to allocate buffer of " +
                                    std::to_string(clip.Frames() * 2) + " bytes for sound capped"),
                  std::string::npos)
            << ConsoleCapture::Text();
    }
    {
        // A stream of no frames: no block to allocate, and the buffer
        // refuses the empty data but is still handed back.
        const OggClip empty = OggClip_Make(1, 8000, 3, 0.0);
        ASSERT_FALSE(empty.bytes.empty());
        ClipSound s(empty, "silent");
        ConsoleCapture console;
        const uint32_t buffer = DecompressOgg(&s.sound);
        EXPECT_NE(buffer, 0u);
        EXPECT_EQ(ConsoleCapture::Text(), "Decoding ogg silent ...\nOpenAL error: " +
                                              std::to_string(AL_INVALID_VALUE) + " (DecompressOgg: alBufferData)\n");
        const ALbuffer* b = FindBuffer(buffer);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size, 0u);
        alDeleteBuffers(1, &buffer);
    }
    {
        ClipSound s(clip);
        s.sound.compressedSize = 0;
        ConsoleCapture console;
        EXPECT_EQ(DecompressOgg(&s.sound), 0u);
        EXPECT_EQ(ConsoleCapture::Text(), "");
    }
    {
        const std::vector<uint8_t> junk(500, 0x4f);
        cAudio_Sound sound;
        sound.fileName = "junk";
        sound.compressedData = junk.data();
        sound.compressedSize = uint32_t(junk.size());
        ConsoleCapture console;
        EXPECT_EQ(DecompressOgg(&sound), 0u);
        EXPECT_NE(ConsoleCapture::Text().find("Error -132 opening ogg stream for junk"), std::string::npos) << ConsoleCapture::Text();
        OggStream_ReadInfo(&sound);
        EXPECT_EQ(sound.sampleRate, 0);
    }
    {
        // A page gone from the middle: decoding stops at the hole, and the
        // buffer holds what came before it.
        const OggClip longer = OggClip_Make(2, 44100, 3, 6.0);
        std::vector<size_t> pages;
        for (size_t i = 0; i + 4 <= longer.bytes.size(); ++i)
            if (std::memcmp(&longer.bytes[i], "OggS", 4) == 0) pages.push_back(i);
        ASSERT_GE(pages.size(), 5u);
        std::vector<uint8_t> holed(longer.bytes.begin(), longer.bytes.begin() + ptrdiff_t(pages[3]));
        holed.insert(holed.end(), longer.bytes.begin() + ptrdiff_t(pages[4]), longer.bytes.end());
        cAudio_Sound sound;
        sound.fileName = "holed";
        sound.compressedData = holed.data();
        sound.compressedSize = uint32_t(holed.size());
        ConsoleCapture console;
        const uint32_t buffer = DecompressOgg(&sound);
        ASSERT_NE(buffer, 0u);
        const ALbuffer* b = FindBuffer(buffer);
        ASSERT_NE(b, nullptr);
        EXPECT_GT(b->frameCount, 0u);
        EXPECT_LT(int64_t(b->frameCount), longer.Frames());
        const std::string expect = "ov_read error: -3\nOgg unexpected decompressed size: " + std::to_string(b->size) +
                                   " (expected: " + std::to_string(longer.Frames() * 4) + ")";
        EXPECT_NE(ConsoleCapture::Text().find(expect), std::string::npos) << ConsoleCapture::Text();
        EXPECT_LE(MaxDifference(reinterpret_cast<const int16_t*>(b->data), longer.reference.data(), size_t(b->frameCount) * 2),
                  kTolerance);
        alDeleteBuffers(1, &buffer);
    }
}

// The loop range in frames at 1000 Hz over a stream of 5000 frames: each
// setter clamps against what the other left, a channel reused keeps the
// last stream's range until it is set again, and without a stream's rate
// nothing changes.
TEST(OggLoopRange, SettersClampAgainstTheStreamAndEachOther)
{
    struct Case {
        const char* name;
        int64_t start, end;  // the range before
        bool setEnd;
        double seconds;
        int64_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {"end 0 is the stream's end", 0, 0, true, 0.0, 0, 5000},
        {"end before the start", 3000, 0, true, 1.0, 3000, 3001},
        {"end beyond the stream", 0, 0, true, 10.0, 0, 5000},
        {"end inside", 1000, 0, true, 2.5, 1000, 2500},
        {"start at the stream's end", 0, 0, false, 5.0, 4999, 0},
        {"start beyond the loop end", 0, 4000, false, 4.5, 3999, 4000},
        {"negative start", 0, 0, false, -1.0, 0, 0},
        {"reused: start beyond the old end", 0, 1000, false, 2.0, 999, 1000},
        {"fraction floors", 0, 0, false, 1.0009, 1000, 0},
    };
    vorbis_info info{};
    info.rate = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SOggChannel ch;
        ch.info = &info;
        ch.totalFrames = 5000;
        ch.loopStart = c.start;
        ch.loopEnd = c.end;
        if (c.setEnd) ch.SetLoopEnd(c.seconds);
        else ch.SetLoopStart(c.seconds);
        EXPECT_EQ(ch.loopStart, c.wantStart);
        EXPECT_EQ(ch.loopEnd, c.wantEnd);
        ch.info = nullptr;
    }
    SOggChannel none;
    none.totalFrames = 5000;
    none.SetLoopStart(2.0);
    none.SetLoopEnd(3.0);
    EXPECT_EQ(none.loopStart, 0);
    EXPECT_EQ(none.loopEnd, 0);
}

// A stream's file is opened like every other read: a plain file in the
// save area opens, a link planted there is refused.
TEST_F(OggDecodeTest, AStreamFileInTheSaveAreaOpensOnlyWithoutALink)
{
    static std::string s_save;
    s_save = ::testing::TempDir();
    if (s_save.empty() || s_save.back() != '/') s_save += '/';
    s_save += "ogg_save_" + std::to_string(getpid()) + "/";
    mkdir(s_save.c_str(), 0755);
    const auto savedFolder = LoadSave_Settings().saveFolder;
    LoadSave_Settings().saveFolder = [] { return s_save.c_str(); };
    const OggClip& clip = Clips()[0];
    const std::string plain = s_save + "plain.ogg";
    const std::string link = s_save + "link.ogg";
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.bytes.data()), std::streamsize(clip.bytes.size()));
    ASSERT_EQ(symlink(clip.path.c_str(), link.c_str()), 0);
    {
        SOggChannel ch;
        EXPECT_TRUE(ch.OpenFile(plain.c_str(), nullptr));
        EXPECT_EQ(ch.state, OGGSTATE_OPENED);
        ch.Stop(nullptr);
    }
    {
        SOggChannel ch;
        EXPECT_FALSE(ch.OpenFile(link.c_str(), nullptr));
        EXPECT_EQ(ch.state, OGGSTATE_IDLE);
    }
    LoadSave_Settings().saveFolder = savedFolder;
    std::remove(link.c_str());
    std::remove(plain.c_str());
    rmdir(s_save.c_str());
}

// A streamed sound's information: while its file is missing the message
// names the resolved path and the rate stays 0, and the next query tries
// again; a path already resolved is opened as it is.
TEST_F(OggDecodeTest, StreamedSoundInfoWaitsForItsFile)
{
    static std::string s_bundle;
    s_bundle = ::testing::TempDir();
    if (s_bundle.empty() || s_bundle.back() != '/') s_bundle += '/';
    s_bundle += "ogg_info_" + std::to_string(getpid()) + "/";
    mkdir(s_bundle.c_str(), 0755);
    const auto savedBundle = LoadSave_Settings().bundleFolder;
    LoadSave_Settings().bundleFolder = [] { return s_bundle.c_str(); };
    const OggClip& clip = Clips()[1];
    cAudio_Sound sound;
    sound.fileName = "snd_later.ogg";
    sound.streamed = true;
    sound.compressed = true;
    const std::string resolved = LoadSave_ReadPath("snd_later.ogg");
    ASSERT_FALSE(resolved.empty());
    {
        ConsoleCapture console;
        OggStream_ReadInfo(&sound);
        EXPECT_EQ(ConsoleCapture::Text(), "can't find file for snd_later.ogg at " + resolved + "\n");
    }
    EXPECT_EQ(sound.sampleRate, 0);
    EXPECT_TRUE(sound.streamPath.empty());
    std::ofstream(s_bundle + "snd_later.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.bytes.data()), std::streamsize(clip.bytes.size()));
    OggStream_ReadInfo(&sound);
    EXPECT_EQ(sound.streamPath, resolved);
    EXPECT_EQ(sound.sampleRate, clip.infoRate);
    EXPECT_EQ(sound.lengthSamples, clip.Frames());

    cAudio_Sound direct;
    direct.fileName = "not_in_the_bundle.ogg";
    direct.streamed = true;
    direct.streamPath = clip.path;
    OggStream_ReadInfo(&direct);
    EXPECT_EQ(direct.sampleRate, clip.infoRate);
    EXPECT_EQ(direct.channels, clip.infoChannels);
    LoadSave_Settings().bundleFolder = savedBundle;
    std::remove((s_bundle + "snd_later.ogg").c_str());
    rmdir(s_bundle.c_str());
}

TEST(OggMemorySource, ReadsAndSeeksStayInsideTheBytes)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SOggChannel ch;
    ch.memoryData = bytes;
    ch.memorySize = 10;
    uint8_t out[16] = {};
    EXPECT_EQ(OggMemory_Seek(&ch, 0, SEEK_END), 0);
    EXPECT_EQ(OggMemory_Tell(&ch), 10);
    EXPECT_EQ(OggMemory_Read(out, 1, 4, &ch), 0u);
    EXPECT_EQ(OggMemory_Seek(&ch, 7, SEEK_SET), 0);
    EXPECT_EQ(OggMemory_Read(out, 1, 16, &ch), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    struct Case {
        int64_t offset;
        int whence;
        int result;
        long after;
    };
    for (const Case& c : {Case{-1, SEEK_SET, -1, 10}, Case{11, SEEK_SET, -1, 10}, Case{-3, SEEK_CUR, 0, 2},
                          Case{-11, SEEK_END, -1, 10}, Case{4, 3, -1, 5}, Case{int64_t(1) << 32, SEEK_SET, 0, 0}}) {
        SCOPED_TRACE(c.offset);
        ch.memoryReadPos = 5;
        EXPECT_EQ(OggMemory_Seek(&ch, c.offset, c.whence), c.result);
        EXPECT_EQ(OggMemory_Tell(&ch), c.after);
    }
}

TEST(OggErrorLog, CutsMessagesAndTheTextAndFlushesOnce)
{
    auto append = [](OggErrorLog& log, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        log.Append(fmt, args);
        va_end(args);
    };
    OggErrorLog log;
    const std::string long300(300, 'x');
    append(log, "%s", long300.c_str());
    EXPECT_EQ(std::strlen(log.text), 254u);
    EXPECT_TRUE(log.pending);
    log.text[0] = 0;
    const std::string fill(2040, 'a');
    std::memcpy(log.text, fill.c_str(), fill.size() + 1);
    append(log, "%s", "0123456789");
    EXPECT_EQ(std::strlen(log.text), 2047u);
    EXPECT_EQ(std::string(log.text + 2040), "0123456");
    ConsoleCapture console;
    log.Flush(3);
    log.Flush(3);
    EXPECT_EQ(ConsoleCapture::Text(), "Error (thread index 3): " + fill + "0123456");
    EXPECT_FALSE(log.pending);
    EXPECT_STREQ(OggErrorText(-2), "Unknown return/error code.");
    EXPECT_STREQ(OggErrorText(0), "Unknown return/error code.");
    EXPECT_STREQ(OggErrorText(-132), "Bitstream/page/packet is not Vorbis data.");
}

}  // namespace
