// The system output device over the platform's audio stream. The mixing
// thread mixes blocks of 480 frames into a ring of a few blocks and sleeps on the
// stream's wake-up while the ring is full; the system's callback copies
// finished frames out and never waits on the engine.
#include <algorithm>
#include <vector>

#include "host/Thread.h"
#include "platform/Platform_Audio.h"
#include "sound/VXOpenAL.h"

namespace {

constexpr int kRingBlocks = 4;
constexpr uint32_t kBlockFrames = 480;

class ALCdevice_sdl final : public ALCdevice_struct {
public:
    ~ALCdevice_sdl() override
    {
        m_thread.WaitForExit();
        Platform_AudioClose(m_out);
    }

    void OpenOutput(const char*) override
    {
        PlatformAudioGrant grant;
        m_out = Platform_AudioOpen(48000, 2, int(kBlockFrames) * kRingBlocks, &grant);
        const int32_t fmt = m_out ? ALC_FloatFormatForChannels(grant.channels) : 0;
        if (fmt == 0) {
            // No device, or a layout the mixer cannot fill: the null
            // device takes over.
            Platform_AudioClose(m_out);
            m_out = nullptr;
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        format = fmt;
        frequency = grant.frequency;
        outputChannels = grant.channels;
        // A fixed block (10 ms at 48000 Hz) so the ring always holds a
        // few, whatever rate the system grants.
        updateSize = kBlockFrames;
    }
    void StartOutput() override
    {
        if (m_out) Platform_AudioStart(m_out);
    }
    void StopOutput() override
    {
        if (m_out) Platform_AudioPause(m_out);
    }
    void StartMixThread() override
    {
        if (m_out) m_thread.Start(&ThreadProc, this, "ALCdevice_wasapi playback", 2);
    }
    void StopMixThread() override { m_thread.RequestStop(); }
    uint64_t Underruns() override { return m_out ? Platform_AudioUnderruns(m_out) : 0; }

private:
    static int64_t ThreadProc(CThread* thread);
    PlatformAudioOutput* m_out = nullptr;
    CThread m_thread;
};

int64_t ALCdevice_sdl::ThreadProc(CThread* thread)
{
    auto* d = static_cast<ALCdevice_sdl*>(thread->UserData());
    std::vector<float> block(size_t(d->updateSize) * size_t(d->outputChannels), 0.0f);
    while (!thread->StopRequested()) {
        if (Platform_AudioWritableFrames(d->m_out) >= d->updateSize) {
            // Silence where the mixer writes nothing (before the context
            // and the buses exist).
            std::fill(block.begin(), block.end(), 0.0f);
            d->MixBlock(block.data(), d->updateSize);
            Platform_AudioPush(d->m_out, block.data(), d->updateSize);
        } else {
            Platform_AudioWaitForSpace(d->m_out, 20);
        }
    }
    return 0;
}

}  // namespace

ALCdevice_struct* ALC_CreateSystemDevice() { return new ALCdevice_sdl; }
