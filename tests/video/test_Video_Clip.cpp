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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 8, kRate = 25;

struct Quadrant {
    uint8_t y, u, v;     // studio-range YUV
    uint8_t r, g, b;     // what it shows
};
// Top left red, top right green, bottom left blue, bottom right white.
constexpr Quadrant kQuadrants[4] = {
    {81, 90, 240, 255, 0, 0}, {145, 54, 34, 0, 255, 0}, {41, 240, 110, 0, 0, 255}, {235, 128, 128, 255, 255, 255}};

const Quadrant& QuadrantAt(int x, int y) { return kQuadrants[(y >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0)]; }

struct ClipKind {
    const char* format;  // libavformat muxer
    const char* file;
    const char* encoder;
    bool audio;          // with a 16-bit PCM track
};

// The test's own writer; false when this FFmpeg lacks the encoder.
class ClipWriter {
public:
    ~ClipWriter()
    {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        if (m_out) {
            if (m_out->pb) avio_closep(&m_out->pb);
            avformat_free_context(m_out);
        }
    }

    bool Write(const ClipKind& kind, const std::string& path)
    {
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec* codec = avcodec_find_encoder_by_name(kind.encoder);
        if (!codec || avformat_alloc_output_context2(&m_out, nullptr, kind.format, path.c_str()) < 0) return false;
        m_videoStream = avformat_new_stream(m_out, nullptr);
        m_video = avcodec_alloc_context3(codec);
        m_video->width = kWidth;
        m_video->height = kHeight;
        m_video->time_base = {1, kRate};
        m_video->framerate = {kRate, 1};
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->gop_size = 4;
        m_video->thread_count = 1;
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER) m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        const std::string name = kind.encoder;
        if (name == "libx264") {
            av_dict_set(&options, "qp", "0", 0);
            av_dict_set(&options, "preset", "ultrafast", 0);
        } else if (name == "libvpx-vp9") {
            av_dict_set(&options, "lossless", "1", 0);
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
        } else {
            m_video->flags |= AV_CODEC_FLAG_QSCALE;
            m_video->global_quality = FF_QP2LAMBDA * 2;
        }
        const int opened = avcodec_open2(m_video, codec, &options);
        av_dict_free(&options);
        if (opened < 0) return false;
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
        m_videoStream->time_base = m_video->time_base;
        if (kind.audio && !AddAudio()) return false;
        if (avio_open(&m_out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        if (avformat_write_header(m_out, nullptr) < 0) return false;
        for (int i = 0; i < kFrames; ++i) {
            if (!EncodeVideo(i)) return false;
            if (m_audio && !EncodeAudio(i)) return false;
        }
        if (!Flush(m_video, m_videoStream) || (m_audio && !Flush(m_audio, m_audioStream))) return false;
        return av_write_trailer(m_out) == 0;
    }

private:
    bool AddAudio()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!codec) return false;
        m_audioStream = avformat_new_stream(m_out, nullptr);
        m_audio = avcodec_alloc_context3(codec);
        m_audio->sample_fmt = AV_SAMPLE_FMT_S16;
        m_audio->sample_rate = 44100;
        m_audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        m_audio->time_base = {1, 44100};
        if (avcodec_open2(m_audio, codec, nullptr) < 0) return false;
        avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
        m_audioStream->time_base = m_audio->time_base;
        return true;
    }

    bool EncodeVideo(int index)
    {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = kWidth;
        f->height = kHeight;
        bool ok = av_frame_get_buffer(f, 0) == 0;
        for (int y = 0; ok && y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Quadrant& q = QuadrantAt(x, y);
                f->data[0][y * f->linesize[0] + x] = q.y;
                f->data[1][y / 2 * f->linesize[1] + x / 2] = q.u;
                f->data[2][y / 2 * f->linesize[2] + x / 2] = q.v;
            }
        f->pts = index;
        ok = ok && Send(m_video, m_videoStream, f);
        av_frame_free(&f);
        return ok;
    }

    bool EncodeAudio(int index)
    {
        const int samples = 44100 / kRate;
        AVFrame* f = av_frame_alloc();
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = 44100;
        f->nb_samples = samples;
        av_channel_layout_copy(&f->ch_layout, &m_audio->ch_layout);
        bool ok = av_frame_get_buffer(f, 0) == 0;
        auto* pcm = reinterpret_cast<int16_t*>(f->data[0]);
        for (int i = 0; ok && i < samples * 2; ++i) pcm[i] = int16_t((i / 2 % 100 < 50) ? 3000 : -3000);
        f->pts = int64_t(index) * samples;
        ok = ok && Send(m_audio, m_audioStream, f);
        av_frame_free(&f);
        return ok;
    }

    bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        AVPacket* p = av_packet_alloc();
        bool ok = true;
        while (ok) {
            const int r = avcodec_receive_packet(codec, p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) {
                ok = false;
                break;
            }
            av_packet_rescale_ts(p, codec->time_base, stream->time_base);
            p->stream_index = stream->index;
            ok = av_interleaved_write_frame(m_out, p) == 0;
        }
        av_packet_free(&p);
        return ok;
    }

    bool Flush(AVCodecContext* codec, AVStream* stream) { return Send(codec, stream, nullptr); }

    AVFormatContext* m_out = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
};

class VideoClipTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        m_dir = std::filesystem::temp_directory_path() /
                ("video_clip_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        VideoTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Encode(const ClipKind& kind)
    {
        const std::string path = (m_dir / kind.file).string();
        ClipWriter writer;
        return writer.Write(kind, path) ? path : std::string();
    }

    // The drawn frame shows the four quadrants (lossy codecs: within a
    // tolerance, sampled away from the edges).
    static bool ShowsPattern(int32_t surface)
    {
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> px = Pixels(surface, &w, &h);
        if (w != kWidth || h != kHeight || px.size() != size_t(w) * h * 4) return false;
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                const int x = qx * kWidth / 2 + kWidth / 4, y = qy * kHeight / 2 + kHeight / 4;
                const Quadrant& q = QuadrantAt(x, y);
                const uint8_t* p = &px[(size_t(y) * w + x) * 4];
                if (std::abs(p[0] - q.r) > 24 || std::abs(p[1] - q.g) > 24 || std::abs(p[2] - q.b) > 24 || p[3] != 255)
                    return false;
            }
        return true;
    }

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
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!o.ended && std::chrono::steady_clock::now() < limit) {
            Video_Tick();
            const std::vector<double> d = Draw();
            if (d[0] == 0 && ShowsPattern(int32_t(d[1]))) o.pattern = true;
            for (const auto& [kind, type] : Events()) {
                EXPECT_EQ(kind, kVideoAsyncKind);
                if (type == "video_start") o.started = true;
                if (type == "video_end") o.ended = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return o;
    }

    std::filesystem::path m_dir;
};

TEST_F(VideoClipTest, EncodedClipsPlayToTheEndShowingTheirPattern)
{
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
        EXPECT_EQ(Video_State(), kVideoShutDown);
        EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    }
}

TEST_F(VideoClipTest, ACutOffFileEndsTheVideo)
{
    const std::string path = Encode({"matroska", "whole.mkv", "mpeg4", true});
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = (m_dir / "cut.mkv").string();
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
        EXPECT_EQ(Video_State(), -1);
    }
    Video_Tick();
    EXPECT_TRUE(Events().empty());
}

// With the audio system up, the clip's sound plays through the mixer and
// the volume service answers.
TEST_F(VideoClipTest, SoundPlaysThroughTheAudioLayer)
{
    static std::atomic<float> peak{0.0f};
    peak = 0.0f;
    ALC_SetOutputTap(
        [](const void* samples, int frames, int channels, int bytes, void*) {
            if (bytes != 4) return;
            const float* f = static_cast<const float*>(samples);
            for (int i = 0; i < frames * channels; ++i)
                if (std::fabs(f[i]) > peak.load()) peak.store(std::fabs(f[i]));
        },
        nullptr);
    Audio_Init();
    const std::string path = Encode({"matroska", "sound.mkv", "mpeg4", true});
    ASSERT_FALSE(path.empty());
    Call("video_open", {path.c_str()});
    EXPECT_EQ(Num("video_get_volume"), 1);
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
    // A square wave of 3000 / 32768 at half volume.
    EXPECT_NEAR(peak.load(), 0.0458f, 0.01f);
    Video_Shutdown();
    Audio_Shutdown();
    ALC_SetOutputTap(nullptr, nullptr);
}

TEST(VideoDecoderMemory, DecodesFromBytesAndRefusesOtherSchemes)
{
    // The decoder on bytes in memory, as the fuzz target drives it.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("video_mem_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "m.mkv").string();
    ClipWriter writer;
    ASSERT_TRUE(writer.Write({"matroska", "m.mkv", "mpeg4", true}, path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);

    VideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(decoder.Info().width, uint32_t(kWidth));
    EXPECT_EQ(decoder.Info().stride, uint32_t(kWidth * 2));
    EXPECT_TRUE(decoder.HasAudio());
    int frames = 0, chunks = 0;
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
    EXPECT_EQ(frames, kFrames);
    EXPECT_GT(chunks, 0);
    EXPECT_EQ(last, int64_t(kFrames - 1) * 10000000 / kRate);

    VideoDecoder small;
    small.SetPixelLimit(32 * 32);
    small.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(small.HasVideo()) << "a frame over the limit is not decoded";

    for (const char* url : {"file:///etc/passwd", "pipe:0", "data:video/mp4;base64,AAAA", "gopher://x/y"}) {
        VideoDecoder d;
        EXPECT_FALSE(d.OpenUrl(url)) << url;
    }
}

}  // namespace
