// SDL2's capture behind the capture interface.
#include "platform/Platform_Capture.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr int kRate = 16000;
// SDL converts to 16000 Hz mono float; a packet is at most this many
// frames, which keeps it inside the reader's fixed areas.
constexpr uint32_t kPacketFrames = 1024;

// Reads recorded frames from SDL's own queue instead of a callback: the device is opened without
// one, so SDL gathers samples until TakePacket dequeues them. The stream owns the device and one
// hold on the audio subsystem, both given up when it is deleted.
class SdlCaptureStream final : public PlatformCaptureStream {
public:
    SdlCaptureStream(SDL_AudioDeviceID device, const SDL_AudioSpec& have) : m_device(device)
    {
        m_format.frequency = have.freq;
        m_format.channels = have.channels;
        m_format.bits = 32;
    }
    ~SdlCaptureStream() override
    {
        SDL_CloseAudioDevice(m_device);
        // Balances the SDL_InitSubSystem that Open left standing; SDL counts these calls, so other
        // audio users keep theirs.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    PlatformCaptureFormat Format() const override { return m_format; }
    uint32_t NextPacketFrames() override
    {
        const uint32_t frameBytes = uint32_t(m_format.channels) * 4u;
        const uint32_t frames = SDL_GetQueuedAudioSize(m_device) / frameBytes;
        // A backlog leaves in slices: 1500 queued frames give a packet of 1024, then one of 476 if
        // nothing more arrives.
        return frames < kPacketFrames ? frames : kPacketFrames;
    }
    uint32_t TakePacket(void* dest, uint32_t capacity, bool* fits, bool* silent) override
    {
        // Counted afresh, since the queue may have grown after the caller's last look; the
        // capacity check uses this count, at most 1024 frames or 4096 bytes of mono.
        const uint32_t frames = NextPacketFrames();
        const uint32_t bytes = frames * uint32_t(m_format.channels) * 4u;
        *silent = false;
        *fits = bytes <= capacity;
        if (*fits) SDL_DequeueAudio(m_device, dest, bytes);
        else SDL_ClearQueuedAudio(m_device);
        return frames;
    }

private:
    SDL_AudioDeviceID m_device;
    PlatformCaptureFormat m_format;
};

class SdlCaptureBackend final : public PlatformCaptureBackend {
public:
    std::vector<std::string> ListDevices() override
    {
        // Both lists are emptied before SDL can fail, so a failed listing leaves Open with no
        // position to accept.
        m_names.clear();
        m_named.clear();
        std::vector<std::string> out;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
        // A negative count, SDL's answer when it cannot tell, simply skips the loop.
        const int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 1);
            const bool named = name && name[0] != '\0';
            // Without a name the device is listed by its id, so every
            // position still names its own device.
            char id[32];
            std::snprintf(id, sizeof id, "Capture device %d", i);
            m_names.emplace_back(named ? name : id);
            // Grows in step with m_names, as Open uses one position for both.
            m_named.push_back(named);
            out.push_back(m_names.back());
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return out;
    }
    PlatformCaptureStream* Open(int position) override
    {
        if (position < 0 || size_t(position) >= m_names.size()) return nullptr;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = kRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 512;
        // A device without a name can only be reached as the default one.
        const char* name = m_named[size_t(position)] ? m_names[size_t(position)].c_str() : nullptr;
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        // SDL opens devices paused; without this the queue would stay empty.
        SDL_PauseAudioDevice(device, 0);
        return new SdlCaptureStream(device, have);
    }

private:
    std::vector<std::string> m_names;
    std::vector<bool> m_named;
};

PlatformCaptureBackend* g_installed = nullptr;

}  // namespace

PlatformCaptureBackend* Platform_CaptureBackend()
{
    static SdlCaptureBackend sdl;
    return g_installed ? g_installed : &sdl;
}

void Platform_SetCaptureBackend(PlatformCaptureBackend* backend) { g_installed = backend; }
