// SDL2 audio output behind a single-producer, single-consumer ring. The
// positions only grow; the producer owns the write position and the
// callback the read position, each published with release order after its
// frames are copied, so neither side ever takes a lock.
#include "platform/Platform_Audio.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/Platform_SDL.h"

// Moves mixed float frames from one pushing thread to SDL's audio callback. Platform_AudioOpen
// builds the stream paused, Platform_AudioPush copies frames in and advances writePos, and
// AudioCallback copies them out, advances readPos and posts a semaphore that
// Platform_AudioWaitForSpace sleeps on. The two positions tell how full the ring is: their
// difference is the number of frames held, and a position modulo the capacity gives its slot.
// Platform_AudioClose must come last, with no other call still using the stream.
struct PlatformAudioOutput {
    SDL_AudioDeviceID device = 0;
    SDL_sem* space = nullptr;
    int channels = 0;
    uint32_t capacity = 0;  // frames
    std::vector<float> ring;
    // Counts frames, not samples, and is never wrapped, so full and empty stay distinct: with a
    // capacity of 1024, equal positions mean empty and a difference of 1024 means full.
    std::atomic<uint64_t> readPos{0};
    std::atomic<uint64_t> writePos{0};
    std::atomic<uint64_t> underruns{0};
    std::atomic<bool> fed{false};
};

namespace {

std::atomic<bool> g_refuseOpens{false};

void AudioCallback(void* user, Uint8* stream, int bytes)
{
    auto* out = static_cast<PlatformAudioOutput*>(user);
    const uint32_t frameBytes = uint32_t(out->channels) * sizeof(float);
    const uint32_t wanted = uint32_t(bytes) / frameBytes;
    const uint64_t read = out->readPos.load(std::memory_order_relaxed);
    // The acquire load pairs with the release store in Platform_AudioPush, so the samples below
    // this position are visible before they are copied.
    const uint64_t avail = out->writePos.load(std::memory_order_acquire) - read;
    const uint32_t n = avail < wanted ? uint32_t(avail) : wanted;
    float* dst = reinterpret_cast<float*>(stream);
    // A run that crosses the end is copied in two parts. With a capacity of 1024, a read slot of
    // 1000 and n of 100, the first copy takes 24 frames and the second takes 76 from the ring's
    // start.
    uint32_t first = uint32_t(read % out->capacity);
    uint32_t part = n < out->capacity - first ? n : out->capacity - first;
    const size_t ch = size_t(out->channels);
    std::memcpy(dst, out->ring.data() + first * ch, part * frameBytes);
    std::memcpy(dst + part * ch, out->ring.data(), (n - part) * frameBytes);
    if (n < wanted) {
        std::memset(dst + size_t(n) * ch, 0, size_t(bytes) - size_t(n) * frameBytes);
        if (out->fed.load(std::memory_order_relaxed))
            out->underruns.fetch_add(1, std::memory_order_relaxed);
    }
    // Frees the slots only after both copies; storing earlier would let the producer overwrite
    // samples still being read.
    out->readPos.store(read + n, std::memory_order_release);
    SDL_SemPost(out->space);
}

}  // namespace

PlatformAudioOutput* Platform_AudioOpen(int frequency, int channels, int ringFrames,
                                        PlatformAudioGrant* granted)
{
    if (g_refuseOpens.load() || ringFrames <= 0) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* out = new PlatformAudioOutput;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(channels);
    want.samples = 512;
    want.callback = AudioCallback;
    want.userdata = out;
    out->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (out->device == 0 || have.format != AUDIO_F32SYS || have.channels == 0 || have.freq <= 0) {
        if (out->device != 0) SDL_CloseAudioDevice(out->device);
        delete out;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The device opens paused, so the callback does not run before the channel count, the capacity
    // and the ring it depends on are filled in.
    out->channels = have.channels;
    // The ring must hold at least what one callback takes plus one push.
    uint32_t capacity = uint32_t(ringFrames);
    // A request of 256 frames with 512-frame callbacks is raised to 1024.
    if (capacity < uint32_t(have.samples) * 2) capacity = uint32_t(have.samples) * 2;
    out->capacity = capacity;
    out->ring.assign(size_t(capacity) * size_t(have.channels), 0.0f);
    out->space = SDL_CreateSemaphore(0);
    granted->frequency = have.freq;
    granted->channels = have.channels;
    granted->callbackFrames = have.samples;
    return out;
}

void Platform_AudioClose(PlatformAudioOutput* out)
{
    if (!out) return;
    SDL_CloseAudioDevice(out->device);  // waits for a running callback
    // The callback posts this semaphore, so it may go only after the device is closed.
    SDL_DestroySemaphore(out->space);
    delete out;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Platform_AudioStart(PlatformAudioOutput* out) { SDL_PauseAudioDevice(out->device, 0); }

void Platform_AudioPause(PlatformAudioOutput* out) { SDL_PauseAudioDevice(out->device, 1); }

uint32_t Platform_AudioWritableFrames(PlatformAudioOutput* out)
{
    const uint64_t used = out->writePos.load(std::memory_order_relaxed) -
                          out->readPos.load(std::memory_order_acquire);
    // The callback can only raise readPos meanwhile, so for the producer the result may be too low
    // but not too high.
    return out->capacity - uint32_t(used);
}

void Platform_AudioPush(PlatformAudioOutput* out, const float* frames, uint32_t count)
{
    const uint32_t room = Platform_AudioWritableFrames(out);
    // Frames beyond the free room are dropped without a report.
    if (count > room) count = room;
    const uint64_t write = out->writePos.load(std::memory_order_relaxed);
    const size_t ch = size_t(out->channels);
    const uint32_t first = uint32_t(write % out->capacity);
    const uint32_t part = count < out->capacity - first ? count : out->capacity - first;
    std::memcpy(out->ring.data() + first * ch, frames, part * ch * sizeof(float));
    std::memcpy(out->ring.data(), frames + part * ch, (count - part) * ch * sizeof(float));
    out->writePos.store(write + count, std::memory_order_release);
    out->fed.store(true, std::memory_order_relaxed);
}

bool Platform_AudioWaitForSpace(PlatformAudioOutput* out, int timeoutMillis)
{
    // The count grows by one for each callback, whether or not it took frames, so a true result
    // can stem from an earlier callback; the free room must be read again afterwards.
    return SDL_SemWaitTimeout(out->space, Uint32(timeoutMillis)) == 0;
}

uint64_t Platform_AudioUnderruns(PlatformAudioOutput* out)
{
    return out->underruns.load(std::memory_order_relaxed);
}

void Platform_AudioRefuseOpens(bool refuse) { g_refuseOpens.store(refuse); }
