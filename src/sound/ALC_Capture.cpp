// The capture device, its ring buffer, the packet conversions and the
// capture calls of the mixing layer.
#include "sound/ALC_Capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "host/Console.h"
#include "platform/Platform_Capture.h"

namespace {

// Records from a platform stream on a thread of its own and hands 16-bit mono samples to the
// caller through a ring. alcGetString must run before alcCaptureOpenDevice, which looks the name
// up in the list that call left in g_listed. The thread starts with the device and runs until
// CloseCapture; start and stop merely switch between real samples and zeros. Two process-wide
// counters collect what was lost on the way.
std::atomic<uint64_t> g_droppedRingBytes{0};
std::atomic<uint64_t> g_droppedPackets{0};
// The last listing as the name list hands it out.
std::string g_nameList;
// Same order as the backend's listing, because an index in here is the position passed to the
// backend's Open.
std::vector<std::string> g_listed;

// Counts the terminators too: a single name of up to 1022 characters fits, with one NUL to end it
// and one to close the list.
constexpr size_t kNameListBytes = 1024;

// Scaled and clamped: a sample beyond full scale stays at full scale
// instead of wrapping when stored in 16 bits.
inline float Scaled(float x)
{
#if defined(__SSE__)
    // maxss keeps its second operand for a NaN: a NaN ends at -1, and the
    // clamp costs no branch.
    const __m128 v = _mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(-1.0f)), _mm_set_ss(1.0f));
    return _mm_cvtss_f32(v) * 32767.0f;
#else
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so a NaN ends at -1 here as well.
    return std::min(1.0f, std::max(-1.0f, x)) * 32767.0f;
#endif
}

// Stereo is mixed down to the mean of both channels, each clamped before the sum. Full scale left
// and silence right give 16383.5, stored as 16383, since the cast cuts towards zero.
template <bool Stereo>
inline int16_t Taken(const float* in, uint32_t p)
{
    if constexpr (Stereo) return int16_t((Scaled(in[2 * p]) + Scaled(in[2 * p + 1])) * 0.5f);
    return int16_t(Scaled(in[p]));
}

template <bool Stereo>
int ResampleFloat(const float* in, uint32_t frames, int rate, int16_t* out, int capacity)
{
    // Input frames per output sample in 14-bit fixed point: 48000 Hz gives 49152, exactly 3
    // frames, and 44100 Hz gives 45158, about 2.756. Frames are picked, not interpolated.
    const uint32_t step = uint32_t(float(rate) / 16000.0f * 16384.0f);
    // A rate of 0 would divide by zero below and never move the position on.
    if (step == 0) return 0;
    // Output samples: one per position p = floor(k * step / 16384) < frames.
    const uint64_t count = (uint64_t(frames) * 16384u + step - 1) / step;
    // Tested before the first write, so a packet is converted whole or not at all. The count is
    // rounded up: 480 frames at 48000 Hz give 160 samples, 441 frames at 44100 Hz give 161.
    if (count > uint64_t(capacity)) return 0;
    int m = 0;
    if ((step & 0x3FFF) == 0) {
        // A whole ratio (16000 Hz, 32000, 48000): the fraction stays 0.
        const uint32_t stride = step >> 14;
        for (uint32_t p = 0; p < frames; p += stride) out[m++] = Taken<Stereo>(in, p);
        return m;
    }
    uint32_t fraction = 0;
    uint32_t p = 0;
    while (p < frames) {
        out[m++] = Taken<Stereo>(in, p);
        // With a step of 45158 (2 whole frames and 12390/16384) the frames taken are 0, 2, 5, 8.
        // The remainder carried in fraction keeps the average rate right.
        fraction += step;
        p += fraction >> 14;
        fraction &= 0x3FFF;
    }
    return m;
}

}  // namespace

RingBuffer::RingBuffer(int32_t size)
    : m_data(new uint8_t[size_t(size)]()), m_size(size)
{
    Mutex_Create(&m_lock, "VXRingBufferMutex");
}

// Takes no lock, so both the reader and the writer must be done with the ring by now.
RingBuffer::~RingBuffer()
{
    delete[] m_data;
    Mutex_Destroy(&m_lock);
}

int32_t RingBuffer::Readable()
{
    MutexLock hold(&m_lock);
    // Adding m_size keeps the difference from going negative once the writer has wrapped: size
    // 64000, read at 63000 and write at 500 give 1500 bytes.
    return (m_size + m_write - m_read) % m_size;
}

int32_t RingBuffer::Read(void* destination, int32_t length)
{
    if (length <= 0) return 0;
    MutexLock hold(&m_lock);
    const int32_t n = std::min((m_size + m_write - m_read) % m_size, length);
    // The copy splits at the end of the storage. With 1500 bytes waiting at 63000, the first piece
    // is 1000 bytes and the second takes 500 from the start; without a wrap the second piece is
    // empty.
    const int32_t first = std::min(n, m_size - m_read);
    auto* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, m_data + m_read, size_t(first));
    std::memcpy(out + first, m_data, size_t(n - first));
    m_read = (m_read + n) % m_size;
    return n;
}

int32_t RingBuffer::Write(const void* source, int32_t length, int32_t unit)
{
    if (length <= 0) return 0;
    MutexLock hold(&m_lock);
    // One byte stays free, so that equal positions can mean empty and not full. An empty ring of
    // 64000 bytes takes 63999.
    const int32_t space = (m_size + m_read - m_write - 1) % m_size;
    int32_t n = std::min(space, length);
    // Half a sample in the ring would shift the bytes of each sample read after it. With a unit of
    // 2, 63999 free bytes take 63998. The unit must not be 0.
    n -= n % unit;
    if (n > 0) {
        const int32_t first = std::min(n, m_size - m_write);
        const auto* in = static_cast<const uint8_t*>(source);
        std::memcpy(m_data + m_write, in, size_t(first));
        std::memcpy(m_data, in + first, size_t(n - first));
        m_write = (m_write + n) % m_size;
    }
    if (n < length) g_droppedRingBytes.fetch_add(uint64_t(length - n), std::memory_order_relaxed);
    return n;
}

int Capture_Convert(int channels, int bits, int rate, const void* packet, uint32_t frames, int16_t* out,
                    int outCapacity)
{
    if (channels == 1 && bits == 16) {
        if (frames > uint32_t(outCapacity)) return 0;
        std::memcpy(out, packet, size_t(frames) * 2);
        return int(frames);
    }
    // The cast needs a packet aligned for float, which alignas(4) on m_scratch provides.
    if (bits == 32 && channels == 1)
        return ResampleFloat<false>(static_cast<const float*>(packet), frames, rate, out, outCapacity);
    if (bits == 32 && channels == 2)
        return ResampleFloat<true>(static_cast<const float*>(packet), frames, rate, out, outCapacity);
    return -1;
}

// Takes over the stream, which must not be null; CloseCapture deletes it. The thread starts last
// because it reads the format fields set just before.
ALCdevice_capture::ALCdevice_capture(PlatformCaptureStream* stream) : m_stream(stream)
{
    const PlatformCaptureFormat f = stream->Format();
    m_rate = f.frequency;
    m_channels = f.channels;
    m_bits = f.bits;
    m_thread.Start(&ThreadProc, this, "ALCdevice_capture_wasapi recording", 1);
}

ALCdevice_capture::~ALCdevice_capture() { CloseCapture(); }

// The thread must have exited before the stream is deleted, since it calls the stream without a
// lock. Closing through alcCaptureCloseDevice runs this twice, the second time from the
// destructor, when m_stream is already null.
void ALCdevice_capture::CloseCapture()
{
    StopCapture();
    m_thread.RequestStop();
    m_thread.WaitForExit();
    delete m_stream;
    m_stream = nullptr;
}

int64_t ALCdevice_capture::ThreadProc(CThread* thread)
{
    auto* d = static_cast<ALCdevice_capture*>(thread->UserData());
    while (!thread->StopRequested()) {
        if (d->m_stream->NextPacketFrames() == 0) {
            // Nothing waits: a short nap instead of a busy poll, which
            // would take a whole core for as long as a recorder is open.
            Thread_Sleep(2);
            continue;
        }
        d->TakePackets();
    }
    return 0;
}

void ALCdevice_capture::TakePackets()
{
    // Stereo float makes 8 bytes a frame, so the scratch area holds 1024 such frames. Negative
    // values count as 0 instead of turning huge as unsigned.
    const uint32_t frameBytes = uint32_t(std::max(m_channels, 0)) * uint32_t(std::max(m_bits, 0) / 8);
    // The limit of 64 packets brings the thread back to its stop test even when packets keep
    // arriving.
    for (int guard = 0; guard < 64 && m_stream->NextPacketFrames() != 0; ++guard) {
        bool fits = false;
        bool silent = false;
        const uint32_t frames = m_stream->TakePacket(m_scratch, kCaptureScratchBytes, &fits, &silent);
        if (!fits) {
            g_droppedPackets.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const uint64_t bytes = uint64_t(frames) * frameBytes;
        // Packets are taken while stopped too, which keeps the stream drained. They enter the ring
        // as zeros, so the sample count goes on growing.
        if (silent || !m_recording.load(std::memory_order_relaxed)) std::memset(m_scratch, 0, size_t(bytes));
        const int m = Capture_Convert(m_channels, m_bits, m_rate, m_scratch, frames, m_output, kCaptureOutputSamples);
        if (m < 0) {
            DebugConsole.Output("Unhandled input format : %d channels, %d bits per sample\n", m_channels, m_bits);
            continue;
        }
        // No output from a packet that had frames means it was too long: 2048 mono float frames at
        // 8000 Hz would give 4096 samples. An empty packet is not counted as a drop.
        if (m == 0 && frames != 0) {
            g_droppedPackets.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        m_ring.Write(m_output, m * 2, 2);
    }
}

const char* alcGetString(ALCdevice_struct* device, int32_t query)
{
    if (query == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device) {
            DebugConsole.Output("VXOpenAl alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        g_nameList.clear();
        g_listed = Platform_CaptureBackend()->ListDevices();
        for (size_t i = 0; i < g_listed.size(); ++i) {
            const std::string& name = g_listed[i];
            if (g_nameList.size() + name.size() + 2 > kNameListBytes) {
                DebugConsole.Output("out of space for device string %d\n", int(i));
                // Names that did not fit are cut from g_listed too, so only a name the caller was
                // shown can be opened.
                g_listed.resize(i);
                break;
            }
            g_nameList.append(name).push_back('\0');
        }
        g_nameList.push_back('\0');
        return g_nameList.c_str();
    }
    if (query == ALC_DEVICE_SPECIFIER) return device ? "VXOpenAL Device" : nullptr;
    DebugConsole.Output("VXOpenAl alcGetString currently does not support parameter %d\n", query);
    return nullptr;
}

ALCdevice_capture* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t)
{
    // The device fixes its own rate, format and buffer: only the name counts.
    int position = -1;
    // A null name matches nothing. Of several devices with the same name, the first is taken.
    for (size_t i = 0; i < g_listed.size() && name; ++i) {
        if (g_listed[i] == name) {
            position = int(i);
            break;
        }
    }
    if (position < 0) {
        DebugConsole.Output("could not find device %s\n", name ? name : "");
        return nullptr;
    }
    PlatformCaptureStream* stream = Platform_CaptureBackend()->Open(position);
    if (!stream) {
        DebugConsole.Output("could not open device %s\n", name);
        return nullptr;
    }
    // The device owns the stream from here on and its thread already runs; the ring gets zeros
    // until alcCaptureStart.
    return new ALCdevice_capture(stream);
}

void alcCaptureStart(ALCdevice_capture* device)
{
    if (device) device->StartCapture();
}

void alcCaptureStop(ALCdevice_capture* device)
{
    if (device) device->StopCapture();
}

// How many samples arrived is not reported, so the caller asks for the waiting count first,
// through alcGetIntegerv.
void alcCaptureSamples(ALCdevice_capture* device, void* destination, int32_t count)
{
    if (device && destination && count > 0) device->CaptureSamples(destination, count);
}

bool alcCaptureCloseDevice(ALCdevice_capture* device)
{
    if (!device) return false;
    device->CloseCapture();
    delete device;
    return true;
}

// Two separate loads: the recording thread may add to one counter between them, so the pair is not
// one exact moment.
CaptureDrops ALC_CaptureDrops()
{
    return CaptureDrops{g_droppedRingBytes.load(std::memory_order_relaxed),
                        g_droppedPackets.load(std::memory_order_relaxed)};
}
