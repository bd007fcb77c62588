// Demuxing and decoding of one video source with FFmpeg's libraries: the
// container is read by libavformat (from a file, an http or https URL, or
// bytes in memory), the first video stream is decoded and scaled to YUY2
// rows of a fixed size, the first audio stream decoded and resampled to
// interleaved 16-bit stereo. Used by one thread at a time.
//
// What is opened: a name with a scheme ("x://") only when the scheme is
// http or https; any other name as a plain file, never through another
// protocol. Only the common video containers are probed, so a source can
// not pull in a playlist or a demuxer that opens further files.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "function/Video_Backend.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

class VideoDecoder {
public:
    enum Output { kVideoFrame, kAudioChunk, kEnd };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The largest frame (width x height) a source may have; larger ones are
    // refused at open.
    void SetPixelLimit(uint64_t pixels) { m_pixelLimit = pixels; }
    // Decoder threads (0: FFmpeg's choice).
    void SetThreads(int threads) { m_threads = threads; }
    // The sample rate audio is resampled to.
    void SetAudioRate(int rate) { m_audioRate = rate; }
    // Aborts a blocking read (network) once the flag is set.
    void SetAbortFlag(const std::atomic<bool>* flag) { m_abort = flag; }

    bool OpenUrl(const char* url);
    // The bytes must outlive the decoder.
    bool OpenMemory(const uint8_t* data, size_t size);

    const VideoSourceInfo& Info() const { return m_info; }
    bool HasVideo() const { return m_video != nullptr; }
    bool HasAudio() const { return m_audio != nullptr; }
    bool CanSeek() const;

    // Decodes until one output is ready. kVideoFrame fills Frame() (YUY2,
    // Info().stride x height bytes), kAudioChunk fills Audio() (stereo
    // frames); *time is the output's presentation time in 100-ns units.
    // kEnd once the source is exhausted or broken off (a truncated file
    // ends like a complete one).
    Output Next(int64_t* time);
    std::span<const uint8_t> Frame() const { return {m_frame.data(), size_t(m_info.stride) * m_info.height}; }
    const std::vector<int16_t>& Audio() const { return m_audioOut; }

    // Repositions to a time in 100-ns units; outputs before it are skipped.
    bool Seek(int64_t position);

private:
    bool Open(const char* url, bool memory);
    bool OpenStreams();
    AVCodecContext* OpenDecoder(int stream);
    bool ReceiveFrom(AVCodecContext* decoder, bool video, int64_t* time, bool* got);
    bool ScaleVideo();
    bool ResampleAudio();
    int64_t FrameTime(int stream) const;

    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AVFrame* m_decoded = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scale = nullptr;
    SwrContext* m_resample = nullptr;
    bool m_draining = false;
    bool m_videoDone = true;
    bool m_audioDone = true;
    int64_t m_skipBefore = 0;
    VideoSourceInfo m_info;
    // The scaled frame, with room past its last row: the scaler writes a few
    // bytes beyond the end for some sizes (a one-pixel-wide frame scaled up).
    std::vector<uint8_t> m_frame;
    std::vector<int16_t> m_audioOut;
    uint64_t m_pixelLimit = uint64_t(8192) * 4320;
    int m_threads = 0;
    int m_audioRate = 44100;
    const std::atomic<bool>* m_abort = nullptr;

    // The memory source.
    struct MemorySource {
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t position = 0;
    } m_memory;
    static int ReadMemory(void* opaque, uint8_t* out, int length);
    static int64_t SeekMemory(void* opaque, int64_t offset, int whence);
    static int Interrupt(void* opaque);
};
