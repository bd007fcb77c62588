// The clip writer over libavformat and libavcodec. Lossless or near
// lossless settings keep the quadrants' colours within a few steps, so
// that a reader can check them after decoding.
#include "GameData_VideoClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Encodes a synthetic test clip: four flat colour quadrants, an optional moving white bar and an
// optional square-wave tone. ClipWriter opens the encoders and the muxer, then alternates one
// video frame with its stretch of audio, and both pass through Send to the file. The pixel and
// quadrant functions at the end compute the expected picture from the same table the encoder draws
// from, so a reader can compare decoded frames with them.
struct Quadrant {
    VideoClipYuv yuv;
    uint8_t rgb[3];
};
// Ordered top left, top right, bottom left, bottom right, as QuadrantAt indexes it. Each row pairs
// limited-range YUV with the RGB it stands for, so the two must be changed together.
constexpr Quadrant kQuadrants[4] = {{{81, 90, 240}, {255, 0, 0}},
                                    {{145, 54, 34}, {0, 255, 0}},
                                    {{41, 240, 110}, {0, 0, 255}},
                                    {{235, 128, 128}, {255, 255, 255}}};
constexpr int kAudioRate = 44100;

// Adds 2 for the lower half and 1 for the right half: in a 64 x 48 clip, pixel (40, 10) gives
// index 1, green. With an odd size the middle row or column belongs to the lower or right half.
const Quadrant& QuadrantAt(const VideoClipShape& shape, int x, int y)
{
    return kQuadrants[(y >= shape.height / 2 ? 2 : 0) + (x >= shape.width / 2 ? 1 : 0)];
}

// Owns the contexts for a single clip. Write fills the members without releasing earlier values,
// so use a new object for each file.
class ClipWriter {
public:
    explicit ClipWriter(const VideoClipShape& shape) : m_shape(shape) {}
    ~ClipWriter()
    {
        // Cleanup works from whatever stage Write reached, since freeing a null codec context does
        // nothing. The file is closed separately because avformat_free_context does not close pb.
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        if (m_out) {
            if (m_out->pb) avio_closep(&m_out->pb);
            avformat_free_context(m_out);
        }
    }

    bool Write(const std::string& path, std::string* error)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_shape.encoder);
        if (!codec) return Fail(error, std::string("no encoder ") + m_shape.encoder);
        if (avformat_alloc_output_context2(&m_out, nullptr, m_shape.format, path.c_str()) < 0 || !m_out)
            return Fail(error, std::string("no muxer ") + m_shape.format);
        m_videoStream = avformat_new_stream(m_out, nullptr);
        m_video = avcodec_alloc_context3(codec);
        if (!m_videoStream || !m_video) return Fail(error, "out of memory");
        m_video->width = m_shape.width;
        m_video->height = m_shape.height;
        // One tick per frame, so a frame's index serves directly as its timestamp.
        m_video->time_base = {1, m_shape.rate};
        m_video->framerate = {m_shape.rate, 1};
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->gop_size = 4;
        m_video->thread_count = 1;
        // Some containers keep codec headers in the file header, not in the packets. The flag only
        // works if set before avcodec_open2.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER) m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        const std::string name = m_shape.encoder;
        if (name == "libx264") {
            av_dict_set(&options, "qp", "0", 0);
            av_dict_set(&options, "preset", "ultrafast", 0);
        } else if (name == "libvpx-vp9") {
            av_dict_set(&options, "lossless", "1", 0);
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
        } else {
            // Other encoders run at a fixed quantiser of 2, given in lambda units, instead of a
            // target bit rate.
            m_video->flags |= AV_CODEC_FLAG_QSCALE;
            m_video->global_quality = FF_QP2LAMBDA * 2;
        }
        const int opened = avcodec_open2(m_video, codec, &options);
        // avcodec_open2 leaves unrecognised options in the dictionary, so it is freed whether or
        // not opening succeeded.
        av_dict_free(&options);
        if (opened < 0) return Fail(error, "the encoder refused the settings");
        // Copied after opening, when the encoder has produced its extradata.
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
        m_videoStream->time_base = m_video->time_base;
        // All streams must exist before the header is written.
        if (m_shape.audio && !AddAudio()) return Fail(error, "no PCM track");
        if (avio_open(&m_out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot write " + path);
        if (avformat_write_header(m_out, nullptr) < 0) return Fail(error, "cannot write the header");
        for (int i = 0; i < m_shape.frames; ++i) {
            if (!EncodeVideo(i)) return Fail(error, "video encoding failed");
            if (m_audio && !EncodeAudio(i)) return Fail(error, "audio encoding failed");
        }
        // A null frame drains the packets an encoder still holds; this has to come before the
        // trailer.
        if (!Send(m_video, m_videoStream, nullptr) || (m_audio && !Send(m_audio, m_audioStream, nullptr)))
            return Fail(error, "flushing failed");
        if (av_write_trailer(m_out) != 0) return Fail(error, "cannot write the trailer");
        return true;
    }

private:
    // Returns false so that callers can report and leave in one statement; error may be null.
    static bool Fail(std::string* error, const std::string& why)
    {
        if (error) *error = why;
        return false;
    }

    // Each step depends on the one before, so one null check at the end covers a missing encoder,
    // stream or context.
    bool AddAudio()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        m_audioStream = codec ? avformat_new_stream(m_out, nullptr) : nullptr;
        m_audio = m_audioStream ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_audio) return false;
        m_audio->sample_fmt = AV_SAMPLE_FMT_S16;
        m_audio->sample_rate = kAudioRate;
        m_audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        m_audio->time_base = {1, kAudioRate};
        if (avcodec_open2(m_audio, codec, nullptr) < 0) return false;
        avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
        m_audioStream->time_base = m_audio->time_base;
        return true;
    }

    bool EncodeVideo(int index)
    {
        AVFrame* f = av_frame_alloc();
        if (!f) return false;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = m_shape.width;
        f->height = m_shape.height;
        bool ok = av_frame_get_buffer(f, 0) == 0;
        for (int y = 0; ok && y < m_shape.height; ++y)
            for (int x = 0; x < m_shape.width; ++x) {
                const VideoClipYuv p = GameData_VideoClipPixel(m_shape, index, x, y);
                // Rows are addressed through linesize, which may exceed the width because of
                // alignment. Chroma is stored at half size, so four pixels write the same sample
                // and the last one decides it.
                f->data[0][y * f->linesize[0] + x] = p.y;
                f->data[1][y / 2 * f->linesize[1] + x / 2] = p.u;
                f->data[2][y / 2 * f->linesize[2] + x / 2] = p.v;
            }
        f->pts = index;
        ok = ok && Send(m_video, m_videoStream, f);
        av_frame_free(&f);
        return ok;
    }

    bool EncodeAudio(int index)
    {
        // Audio covering one video frame: 1470 samples at 30 frames a second.
        const int samples = kAudioRate / m_shape.rate;
        AVFrame* f = av_frame_alloc();
        if (!f) return false;
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = kAudioRate;
        f->nb_samples = samples;
        av_channel_layout_copy(&f->ch_layout, &m_audio->ch_layout);
        bool ok = av_frame_get_buffer(f, 0) == 0;
        // Stereo samples are interleaved, so i / 2 is the sample number and both channels get the
        // same value. Adding index * samples carries the wave's phase across frames.
        auto* pcm = reinterpret_cast<int16_t*>(f->data[0]);
        // A 441 Hz square wave.
        for (int i = 0; ok && i < samples * 2; ++i)
            pcm[i] = int16_t(((index * samples + i / 2) % 100 < 50) ? kVideoClipToneLevel : -kVideoClipToneLevel);
        f->pts = int64_t(index) * samples;
        ok = ok && Send(m_audio, m_audioStream, f);
        av_frame_free(&f);
        return ok;
    }

    // Passes one frame, or null to flush, to the encoder and writes all packets that are ready.
    // EAGAIN means it wants more input and EOF that it is drained; both end the loop as success.
    bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        AVPacket* p = av_packet_alloc();
        bool ok = p != nullptr;
        while (ok) {
            const int r = avcodec_receive_packet(codec, p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) {
                ok = false;
                break;
            }
            // The muxer may change a stream's time base when it writes the header, so encoder
            // timestamps are converted here.
            av_packet_rescale_ts(p, codec->time_base, stream->time_base);
            p->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves p blank, so it can be reused in
            // the next round.
            ok = av_interleaved_write_frame(m_out, p) == 0;
        }
        av_packet_free(&p);
        return ok;
    }

    VideoClipShape m_shape;
    AVFormatContext* m_out = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    // Both streams belong to m_out and are freed with it.
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
};

}  // namespace

VideoClipYuv GameData_VideoClipPixel(const VideoClipShape& shape, int frame, int x, int y)
{
    if (shape.movingBar && shape.frames > 0) {
        // A sixteenth of the width, but at least 2 pixels.
        const int bar = shape.width / 16 > 2 ? shape.width / 16 : 2;
        // Moves from the left edge in the first frame to the right edge in the last. At width 320
        // with 11 frames the bar is 20 wide, and frame 5 puts it at 5 * 300 / 10 = 150. A
        // single-frame clip divides by 1.
        const int at = frame * (shape.width - bar) / (shape.frames > 1 ? shape.frames - 1 : 1);
        if (x >= at && x < at + bar) return {235, 128, 128};
    }
    return QuadrantAt(shape, x, y).yuv;
}

// Ignores the moving bar, so a reader should sample pixels the bar does not cover in that frame.
void GameData_VideoClipQuadrantRgb(const VideoClipShape& shape, int x, int y, uint8_t rgb[3])
{
    const Quadrant& q = QuadrantAt(shape, x, y);
    for (int i = 0; i < 3; ++i) rgb[i] = q.rgb[i];
}

bool GameData_WriteVideoClip(const std::string& path, const VideoClipShape& shape, std::string* error)
{
    // Sets the log level for the whole process, not just this clip.
    av_log_set_level(AV_LOG_ERROR);
    ClipWriter writer(shape);
    return writer.Write(path, error);
}
