// FFmpeg behind the video decoder. Errors inside a stream (a packet the
// decoder refuses) skip that packet; a read error ends the source.
#include "function/Video_Decoder.h"

#include <cstring>
#include <string>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// The containers a video may come in (libavformat's demuxer names).
constexpr const char* kFormats = "mov,mp4,matroska,webm,ogg,avi,mpegts,flv,mpeg";
// As a time base for av_rescale_q: 90000 units of 1/90000 s become 10000000 ticks, one second.
constexpr AVRational kTicks = {1, 10000000};  // 100-ns units
constexpr int kIoBufferSize = 1 << 15;
// Bytes the scaler may write past a frame's last row (four seen for a
// one-pixel-wide frame scaled up; one SIMD row of room is kept).
constexpr size_t kScaleSlack = 64;
// Network reads give up after this long without data (microseconds).
constexpr const char* kNetworkTimeout = "10000000";

bool HasScheme(const char* url, const char** schemeEnd)
{
    const char* sep = std::strstr(url, "://");
    if (!sep || sep == url) return false;
    for (const char* p = url; p < sep; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (p > url && ((c >= '0' && c <= '9') ||
                                                                                          c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    *schemeEnd = sep;
    return true;
}

}  // namespace

// Also cleans up after an open that failed halfway, since each of these calls accepts a null. The
// I/O context goes after the format that reads through it; with custom I/O, avformat_close_input
// leaves it to its owner. Its buffer is freed through m_io because libavformat may have replaced
// the one first allocated.
VideoDecoder::~VideoDecoder()
{
    sws_freeContext(m_scale);
    swr_free(&m_resample);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

// libavformat polls this during blocking work and gives up on a nonzero answer. Without a flag
// installed, nothing is ever aborted.
int VideoDecoder::Interrupt(void* opaque)
{
    auto* self = static_cast<VideoDecoder*>(opaque);
    return self->m_abort && self->m_abort->load() ? 1 : 0;
}

// Hands out what is left, up to the length asked for: with 10 bytes left and 32768 wanted it
// returns 10, and the next call returns AVERROR_EOF. The end needs that code, since a plain 0 is
// not an end-of-file answer.
int VideoDecoder::ReadMemory(void* opaque, uint8_t* out, int length)
{
    MemorySource& m = static_cast<VideoDecoder*>(opaque)->m_memory;
    const size_t left = m.size - m.position;
    const size_t n = left < size_t(length) ? left : size_t(length);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(out, m.data + m.position, n);
    m.position += n;
    return int(n);
}

int64_t VideoDecoder::SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemorySource& m = static_cast<VideoDecoder*>(opaque)->m_memory;
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off before the
    // comparisons.
    whence &= ~AVSEEK_FORCE;
    // A size query, which must not move the position.
    if (whence == AVSEEK_SIZE) return int64_t(m.size);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(m.position);
    else if (whence == SEEK_END) base = int64_t(m.size);
    else if (whence != SEEK_SET) return -1;
    // Bounding the offset first keeps the sum from overflowing: with 1000 bytes it lies between
    // -1000 and 2000. The second test then narrows it to 0..1000, where 1000 is legal and makes
    // the next read report the end.
    if (offset > int64_t(m.size) || offset < -int64_t(m.size)) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m.size)) return -1;
    m.position = size_t(target);
    return target;
}

bool VideoDecoder::OpenUrl(const char* url)
{
    if (!url || !*url) return false;
    const char* schemeEnd = nullptr;
    if (HasScheme(url, &schemeEnd)) {
        const size_t n = size_t(schemeEnd - url);
        // The length is compared as well, so a longer scheme that merely starts with "http" is
        // refused.
        const bool web = (n == 4 && strncasecmp(url, "http", 4) == 0) || (n == 5 && strncasecmp(url, "https", 5) == 0);
        if (!web) return false;
        return Open(url, false);
    }
    // The prefix pins the name to the file protocol. Without it, FFmpeg would read a name like
    // "concat:a" as a protocol of its own. Open also recognises files by this prefix.
    std::string file = std::string("file:") + url;
    return Open(file.c_str(), false);
}

bool VideoDecoder::OpenMemory(const uint8_t* data, size_t size)
{
    // Set before Open, which already reads through these fields while probing. The bytes are not
    // copied.
    m_memory = MemorySource{data, size, 0};
    return Open("", true);
}

bool VideoDecoder::Open(const char* url, bool memory)
{
    // Damaged input is expected (and handled); the libraries stay quiet.
    av_log_set_level(AV_LOG_FATAL);
    // Allocated here rather than by avformat_open_input, so that the format list and the interrupt
    // callback are in place before the first byte is read.
    m_format = avformat_alloc_context();
    if (!m_format) return false;
    // The context frees this string itself, so it needs a copy from FFmpeg's allocator.
    m_format->format_whitelist = av_strdup(kFormats);
    m_format->interrupt_callback.callback = Interrupt;
    m_format->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    if (memory) {
        // Must come from av_malloc, because libavformat may free or replace the buffer.
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        m_io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadMemory, nullptr, SeekMemory) : nullptr;
        if (!m_io) {
            av_free(buffer);
            return false;
        }
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_format->protocol_whitelist = av_strdup("");
    } else if (std::strncmp(url, "file:", 5) == 0) {
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    } else {
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
        av_dict_set(&options, "rw_timeout", kNetworkTimeout, 0);
    }
    const int opened = avformat_open_input(&m_format, url, nullptr, &options);
    // Entries that FFmpeg didn't use stay in the dictionary, so it is freed whether or not the
    // open worked.
    av_dict_free(&options);
    if (opened < 0) return false;  // m_format was freed and cleared
    // Reads ahead to fill in what the header left out, such as the frame size that OpenStreams
    // depends on.
    if (avformat_find_stream_info(m_format, nullptr) < 0) return false;
    return OpenStreams();
}

// Null when there is no decoder for the codec or it fails to open; OpenStreams then carries on as
// if the stream weren't there.
AVCodecContext* VideoDecoder::OpenDecoder(int stream)
{
    const AVCodecParameters* par = m_format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    // Has to be set before avcodec_open2, which starts the threads.
    context->thread_count = m_threads;
    if (avcodec_parameters_to_context(context, par) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// One usable stream is enough: a video that is refused still leaves the sound, and the other way
// round.
bool VideoDecoder::OpenStreams()
{
    m_videoStream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioStream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoStream >= 0) {
        const AVCodecParameters* par = m_format->streams[m_videoStream]->codecpar;
        // Negative sizes become 0 before the cast, which would otherwise turn them into huge
        // numbers. Two positive ints can't overflow the 64-bit product.
        const uint64_t pixels = uint64_t(par->width > 0 ? par->width : 0) * uint64_t(par->height > 0 ? par->height : 0);
        if (par->width > 0 && par->height > 0 && pixels <= m_pixelLimit) m_video = OpenDecoder(m_videoStream);
        if (m_video) {
            m_info.width = uint32_t(par->width);
            m_info.height = uint32_t(par->height);
            // YUY2 packs two pixels into four bytes, so an odd width rounds up to a whole pair: 5
            // pixels need 3 pairs, 12 bytes.
            m_info.stride = (m_info.width + 1) / 2 * 4;
            m_frame.assign(size_t(m_info.stride) * m_info.height + kScaleSlack, 0);
        }
    }
    if (m_audioStream >= 0) {
        m_audio = OpenDecoder(m_audioStream);
        if (m_audio && m_audio->ch_layout.nb_channels > 0 && m_audio->sample_rate > 0) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&m_resample, &stereo, AV_SAMPLE_FMT_S16, m_audioRate, &m_audio->ch_layout,
                                    m_audio->sample_fmt, m_audio->sample_rate, 0, nullptr) < 0 ||
                swr_init(m_resample) < 0) {
                swr_free(&m_resample);
            }
        }
        // Keeps m_audio and m_resample together: a decoder whose output can't be converted is
        // dropped, and HasAudio() turns false.
        if (!m_resample) avcodec_free_context(&m_audio);
    }
    if (!m_video && !m_audio) return false;
    // A stream that isn't there counts as finished, so Next can reach kEnd with just one decoder.
    m_videoDone = m_video == nullptr;
    m_audioDone = m_audio == nullptr;
    m_decoded = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_decoded || !m_packet) return false;
    // An unknown length stays 0, which also makes CanSeek false.
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        m_info.duration = av_rescale_q(m_format->duration, AVRational{1, AV_TIME_BASE}, kTicks);
    return true;
}

bool VideoDecoder::CanSeek() const
{
    return m_format && m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) && m_info.duration > 0;
}

// Times are relative to the stream's own start. With a time base of 1/90000, a start of 9000 and a
// timestamp of 99000, the frame lies at 90000 units, 10000000 ticks. A frame without any timestamp
// gets 0.
int64_t VideoDecoder::FrameTime(int stream) const
{
    int64_t pts = m_decoded->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = m_decoded->pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    const AVStream* s = m_format->streams[stream];
    if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
    return av_rescale_q(pts, s->time_base, kTicks);
}

bool VideoDecoder::ScaleVideo()
{
    const AVFrame* f = m_decoded;
    if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
    // Size and format come from the frame, as they may change in mid-stream; the cached context is
    // rebuilt only when they do. The output keeps the size found at open, so m_frame always fits.
    m_scale = sws_getCachedContext(m_scale, f->width, f->height, AVPixelFormat(f->format), int(m_info.width),
                                   int(m_info.height), AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scale) return false;
    uint8_t* planes[4] = {m_frame.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(m_info.stride), 0, 0, 0};
    return sws_scale(m_scale, f->data, f->linesize, 0, f->height, planes, strides) > 0;
}

bool VideoDecoder::ResampleAudio()
{
    // An upper bound that includes samples still held in the resampler. The vector is sized for it
    // and then cut to what was written: 1024 samples from 48000 to 44100 Hz give about 941, or
    // 1882 values in stereo.
    const int out = swr_get_out_samples(m_resample, m_decoded->nb_samples);
    if (out <= 0) return false;
    m_audioOut.resize(size_t(out) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(m_audioOut.data())};
    // extended_data rather than data, because planar audio with more than eight channels has
    // planes that data can't hold.
    const int got = swr_convert(m_resample, planes, out, const_cast<const uint8_t**>(m_decoded->extended_data),
                                m_decoded->nb_samples);
    // 0 is no error: the resampler kept the input for a later call.
    if (got <= 0) return false;
    m_audioOut.resize(size_t(got) * 2);
    return true;
}

// One frame of a decoder, when it has one: converted into its output.
// False when the decoder has nothing more until it is fed (or ever).
bool VideoDecoder::ReceiveFrom(AVCodecContext* decoder, bool video, int64_t* time, bool* got)
{
    *got = false;
    const int r = avcodec_receive_frame(decoder, m_decoded);
    if (r < 0) {
        // A decoder that was flushed has nothing more coming.
        if (r != AVERROR(EAGAIN) || m_draining) (video ? m_videoDone : m_audioDone) = true;
        return false;
    }
    *time = FrameTime(video ? m_videoStream : m_audioStream);
    // Frames before the seek target skip the conversion but still return true, so Next keeps
    // draining. The same happens when a conversion yields nothing.
    if (*time >= m_skipBefore) *got = video ? ScaleVideo() : ResampleAudio();
    av_frame_unref(m_decoded);
    return true;
}

// Empties both decoders before it reads a packet, which leaves them room to accept it. Video is
// drained first, so video and audio outputs need not come in time order.
VideoDecoder::Output VideoDecoder::Next(int64_t* time)
{
    if (!m_format || !m_packet) return kEnd;
    for (;;) {
        bool got = false;
        while (m_video && !m_videoDone && ReceiveFrom(m_video, true, time, &got))
            if (got) return kVideoFrame;
        while (m_audio && !m_audioDone && ReceiveFrom(m_audio, false, time, &got))
            if (got) return kAudioChunk;
        if (m_draining) {
            if (m_videoDone && m_audioDone) return kEnd;
            continue;
        }
        if (av_read_frame(m_format, m_packet) < 0) {
            // End of the source or a read that broke off: flush what the
            // decoders hold.
            m_draining = true;
            // A null packet puts the decoder into drain mode: it hands out its delayed frames and
            // then reports its end, which ReceiveFrom records as done.
            if (m_video) avcodec_send_packet(m_video, nullptr);
            if (m_audio) avcodec_send_packet(m_audio, nullptr);
            continue;
        }
        if (m_video && m_packet->stream_index == m_videoStream) avcodec_send_packet(m_video, m_packet);
        else if (m_audio && m_packet->stream_index == m_audioStream) avcodec_send_packet(m_audio, m_packet);
        // Releases the packet in every case, including one from a stream that isn't decoded.
        av_packet_unref(m_packet);
    }
}

bool VideoDecoder::Seek(int64_t position)
{
    if (!m_format) return false;
    if (position < 0) position = 0;
    const int64_t target = av_rescale_q(position, kTicks, AVRational{1, AV_TIME_BASE});
    // With the target as both wish and upper limit, the seek lands at or before it, where decoding
    // can begin. On failure the decoders and flags stay as they were.
    if (avformat_seek_file(m_format, -1, INT64_MIN, target, target, 0) < 0) return false;
    // Drops frames from the old position and ends drain mode, so a decoder that had reached its
    // end takes packets again.
    if (m_video) avcodec_flush_buffers(m_video);
    if (m_audio) avcodec_flush_buffers(m_audio);
    // Without these resets, a seek after the end would get kEnd from Next straight away.
    m_draining = false;
    m_videoDone = m_video == nullptr;
    m_audioDone = m_audio == nullptr;
    // For a seek to 5 s that lands on a key frame at 4 s, the frames in between are decoded, since
    // later ones build on them, but not returned.
    m_skipBefore = position;
    return true;
}
