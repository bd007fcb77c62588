// The capture device of the mixing layer and its ring buffer.
//
// A recording thread ("ALCdevice_capture_wasapi recording") takes each
// packet of the platform's capture stream, converts it to signed 16-bit
// mono meant for 16000 Hz and appends it to a 64000-byte ring, from which
// the main thread reads. The ring's lock "VXRingBufferMutex" guards the
// positions and the copies; only the writer moves the write position and
// only the reader the read position.
//
// Bounds: a packet larger than the conversion areas (8192 raw bytes, 2048
// output samples) is dropped whole and counted; the ring stores whole
// samples only, and what does not fit is dropped and counted too.
#pragma once
#include <atomic>
#include <cstdint>

#include "host/Thread.h"
#include "sound/VXOpenAL.h"

class PlatformCaptureStream;

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;
constexpr int kCaptureScratchBytes = 8192;
constexpr int kCaptureOutputSamples = 2048;
constexpr int kCaptureRingBytes = 64000;

class RingBuffer {
public:
    explicit RingBuffer(int32_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    int32_t Readable();
    // Up to length bytes, oldest first; the bytes read.
    int32_t Read(void* destination, int32_t length);
    // Up to length bytes, cut down to whole units of `unit` bytes; the rest
    // is dropped. The bytes written.
    int32_t Write(const void* source, int32_t length, int32_t unit = 1);

private:
    Mutex m_lock;
    uint8_t* m_data;
    int32_t m_size;
    int32_t m_read = 0;
    int32_t m_write = 0;
};

// Converts one packet of `frames` frames of the granted format into 16-bit
// samples; the samples written, 0 for a packet that would give more than
// outCapacity, -1 for a format without a conversion.
int Capture_Convert(int channels, int bits, int rate, const void* packet, uint32_t frames, int16_t* out,
                    int outCapacity);

class ALCdevice_capture final : public ALCdevice_struct {
public:
    explicit ALCdevice_capture(PlatformCaptureStream* stream);
    ~ALCdevice_capture() override;

    int InputCount() override { return m_ring.Readable() / 2; }
    void StartCapture() { m_recording.store(true, std::memory_order_relaxed); }
    void StopCapture() { m_recording.store(false, std::memory_order_relaxed); }
    // Reads up to count samples; the samples read.
    int32_t CaptureSamples(void* destination, int32_t count) { return m_ring.Read(destination, count * 2) / 2; }
    // Ends the thread and closes the stream.
    void CloseCapture();

private:
    static int64_t ThreadProc(CThread* thread);
    void TakePackets();

    CThread m_thread;
    RingBuffer m_ring{kCaptureRingBytes};
    PlatformCaptureStream* m_stream;
    std::atomic<bool> m_recording{false};
    int m_rate = 16000;
    int m_channels = 0;
    int m_bits = 0;
    alignas(4) uint8_t m_scratch[kCaptureScratchBytes];
    int16_t m_output[kCaptureOutputSamples];
};

// The capture calls. The name list is a run of NUL-terminated names ended
// by an empty one, built afresh at each call and valid until the next.
const char* alcGetString(ALCdevice_struct* device, int32_t query);
ALCdevice_capture* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_capture* device);
void alcCaptureStop(ALCdevice_capture* device);
void alcCaptureSamples(ALCdevice_capture* device, void* destination, int32_t count);
bool alcCaptureCloseDevice(ALCdevice_capture* device);

// What the capture path dropped since start-up: bytes the full ring could
// not take and packets too large to convert (the audio window shows them).
struct CaptureDrops {
    uint64_t ringBytes = 0;
    uint64_t packets = 0;
};
CaptureDrops ALC_CaptureDrops();
