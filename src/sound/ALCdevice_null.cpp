// The device frame's block step and the null device: blocks of 1600 frames
// at 48000 Hz, stereo 16-bit, paced by the microsecond clock (or a clock a
// test puts in) and thrown away. A thread that was held up renders the
// blocks it owes back to back.
#include <vector>

#include "host/Thread.h"
#include "host/Timing.h"
#include "sound/VXOpenAL.h"

namespace {

std::atomic<ALC_OutputTap> g_tap{nullptr};
std::atomic<void*> g_tapUser{nullptr};
std::atomic<ALC_Clock> g_nullClock{nullptr};

int64_t NullClockNow()
{
    const ALC_Clock clock = g_nullClock.load();
    return clock ? clock() : Timing_Time();
}

class ALCdevice_null final : public ALCdevice_struct {
public:
    ~ALCdevice_null() override { m_thread.WaitForExit(); }
    void StartMixThread() override { m_thread.Start(&ThreadProc, this, "ALCdevice_null thread", 1); }
    void StopMixThread() override { m_thread.RequestStop(); }

private:
    static int64_t ThreadProc(CThread* thread);
    CThread m_thread;
};

int64_t ALCdevice_null::ThreadProc(CThread* thread)
{
    auto* d = static_cast<ALCdevice_null*>(thread->UserData());
    const size_t bytes = size_t(BytesFromFormat(d->format)) * size_t(ChannelsFromFormat(d->format)) * d->updateSize;
    std::vector<uint8_t> buffer(bytes, 0);
    int64_t t0 = NullClockNow();
    while (!thread->StopRequested()) {
        int64_t due = (NullClockNow() - t0) * int64_t(d->frequency) / 1000000;
        if (due < int64_t(d->updateSize)) {
            Thread_Sleep(1);
            continue;
        }
        while (due >= int64_t(d->updateSize)) {
            d->MixBlock(buffer.data(), d->updateSize);
            due -= d->updateSize;
            t0 += int64_t(uint64_t(d->updateSize) * 1000000u / uint32_t(d->frequency));
        }
    }
    return 0;
}

}  // namespace

void ALC_SetOutputTap(ALC_OutputTap tap, void* user)
{
    g_tapUser.store(user);
    g_tap.store(tap);
}

void ALCdevice_struct::MixBlock(void* output, uint32_t frames)
{
    ALC_MixData(this, output, frames);
    if (ALC_OutputTap tap = g_tap.load())
        tap(output, int(frames), ChannelsFromFormat(format), BytesFromFormat(format), g_tapUser.load());
    ALC_UpdateSources(this, frames);
    m_blocks.fetch_add(1, std::memory_order_relaxed);
}

ALCdevice_struct* ALC_CreateNullDevice() { return new ALCdevice_null; }

void ALC_SetNullDeviceClock(ALC_Clock clock) { g_nullClock.store(clock); }
