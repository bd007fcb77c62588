// The FFmpeg media session: a thread ("VideoThread") that decodes one
// source ahead of a wall clock, hands each video frame to the sink when its
// time comes, and feeds the audio into a source of the engine's audio layer
// of its own (relative to the listener, on the main bus).
//
// Requests (start, start at, pause, close) are queued under the session's
// lock and carried out by the thread, which posts the matching event; after
// the closed event the thread posts nothing and only waits to be shut down.
// The audio source and its buffers are made on the main thread at open and
// deleted there after the thread has ended; in between only the thread
// queues and unqueues them (the audio layer locks every call itself). The
// bytes of a queued buffer are not touched until it comes off the source.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "function/Video_Backend.h"
#include "function/Video_Decoder.h"
#include "platform/Platform_Thread.h"
#include "sound/VXOpenAL.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<VideoClock> g_clock{nullptr};

Clock::time_point Now()
{
    const VideoClock clock = g_clock.load();
    return clock ? Clock::time_point(std::chrono::nanoseconds(clock())) : Clock::now();
}

constexpr int kAudioBuffers = 8;
constexpr size_t kAudioBufferFrames = 2048;
// Decoded audio kept ahead of the source at most (stereo frames): about
// two seconds, beyond which a source with sparse video stops buffering.
constexpr size_t kAudioBacklogFrames = 96000;

class FFmpegBackend final : public VideoBackend {
public:
    ~FFmpegBackend() override { Shutdown(); }

    bool Open(const char* url, VideoSink* sink, VideoSourceInfo* info) override
    {
        m_sink = sink;
        const bool audioOut = alcGetCurrentContext() != nullptr;
        if (audioOut) m_decoder.SetAudioRate(Audio_GetOutputSampleRate() > 0 ? Audio_GetOutputSampleRate() : 44100);
        m_decoder.SetAbortFlag(&m_abort);
        if (!m_decoder.OpenUrl(url)) return false;
        *info = m_decoder.Info();
        m_canSeek = m_decoder.CanSeek();
        if (audioOut && m_decoder.HasAudio()) MakeAudioSource();
        int error = 0;
        m_thread = Platform_ThreadStart([](void* self) { static_cast<FFmpegBackend*>(self)->Run(); }, this,
                                        "VideoThread", 1, &error);
        if (!m_thread) FreeAudioSource();
        return m_thread != nullptr;
    }

    bool Start() override { return Request([this] { m_startRequested = true; }); }
    bool StartAt(int64_t position) override
    {
        if (!m_canSeek && position != 0) return false;
        return Request([this, position] {
            m_seekRequested = true;
            m_seekTo = position;
        });
    }
    bool Pause() override { return Request([this] { m_pauseRequested = true; }); }
    bool Close() override { return Request([this] { m_closeRequested = true; }); }

    void Shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
            m_abort = true;
        }
        m_wake.notify_all();
        if (m_thread) Platform_ThreadJoin(m_thread);
        m_thread = nullptr;
        FreeAudioSource();
    }

    bool Time(int64_t* position) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *position = ClockNow();
        return true;
    }

    bool GetVolume(float* volume) override
    {
        if (!m_source) return false;
        *volume = m_volume.load();
        return true;
    }

    bool SetVolume(float volume) override
    {
        if (!m_source) return false;
        m_volume.store(volume);
        alSourcef(m_source, AL_GAIN, volume);
        return true;
    }

private:
    template <class F>
    bool Request(F set)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_closed) return false;
            set();
        }
        m_wake.notify_all();
        return true;
    }

    // Position of the presentation clock; the caller holds m_lock.
    int64_t ClockNow() const
    {
        if (!m_playing) return m_position;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Now() - m_anchor).count();
        return m_position + elapsed / 100;
    }

    void Post(int32_t type)
    {
        VideoEvent e;
        e.type = type;
        m_sink->OnVideoEvent(e);
    }

    void Run()
    {
        VideoEvent caps;
        caps.type = kVideoEventCapabilities;
        caps.hasCapabilities = true;
        caps.capabilities = m_canSeek ? kVideoCanSeek : 0;
        m_sink->OnVideoEvent(caps);

        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_quit) {
            if (m_closeRequested) {
                m_closed = true;
                m_playing = false;
                lock.unlock();
                StopAudio(true);
                Post(kVideoEventClosed);
                lock.lock();
                while (!m_quit) m_wake.wait(lock);
                break;
            }
            if (m_seekRequested) {
                m_seekRequested = m_startRequested = false;
                const int64_t to = m_seekTo;
                lock.unlock();
                StopAudio(true);
                const bool moved = m_decoder.Seek(to);
                m_pending = false;
                m_sourceDone = false;
                m_lastTime = 0;
                m_ended = !moved;
                lock.lock();
                if (moved) {
                    m_position = to;
                    m_playing = true;
                    m_anchor = Now();
                }
                lock.unlock();
                // A source that cannot go back ends where it is.
                Post(moved ? kVideoEventStarted : kVideoEventError);
                lock.lock();
                continue;
            }
            if (m_startRequested) {
                m_startRequested = false;
                if (!m_playing) {
                    m_playing = true;
                    m_anchor = Now();
                }
                lock.unlock();
                if (m_source) alSourcePlay(m_source);
                Post(kVideoEventStarted);
                lock.lock();
                continue;
            }
            if (m_pauseRequested) {
                m_pauseRequested = false;
                if (m_playing) {
                    m_position = ClockNow();
                    m_playing = false;
                }
                lock.unlock();
                if (m_source) alSourcePause(m_source);
                Post(kVideoEventPaused);
                lock.lock();
                continue;
            }
            if (!m_playing || m_ended) {
                m_wake.wait(lock);
                continue;
            }
            const int64_t now = ClockNow();
            lock.unlock();
            const int64_t wait = Step(now);
            lock.lock();
            if (wait > 0)
                m_wake.wait_for(lock, std::chrono::nanoseconds(wait * 100), [this] { return HasRequest(); });
        }
    }

    bool HasRequest() const
    {
        return m_quit || m_closeRequested || m_seekRequested || m_startRequested || m_pauseRequested;
    }

    // One pass while playing: decodes until a video frame waits for its
    // time, shows it when due, feeds the audio. Returns how long to wait
    // (100-ns units), 0 to go on at once.
    int64_t Step(int64_t now)
    {
        FeedAudio();
        while (!m_pending && !m_sourceDone && m_audio.size() / 2 <= kAudioBacklogFrames) {
            int64_t t = 0;
            const VideoDecoder::Output out = m_decoder.Next(&t);
            if (out == VideoDecoder::kEnd) {
                m_sourceDone = true;
            } else if (out == VideoDecoder::kVideoFrame) {
                m_pending = true;
                m_pendingTime = t;
            } else {
                const std::vector<int16_t>& a = m_decoder.Audio();
                m_audio.insert(m_audio.end(), a.begin(), a.end());
                m_lastTime = std::max(m_lastTime, t);
                FeedAudio();
            }
        }
        if (m_pending) {
            if (m_pendingTime > now) return std::min<int64_t>(m_pendingTime - now, 100000);
            const std::span<const uint8_t> f = m_decoder.Frame();
            m_sink->OnVideoSample(f.data(), f.size());
            m_lastTime = std::max(m_lastTime, m_pendingTime);
            m_pending = false;
            return 0;
        }
        if (!m_sourceDone) return 100000;
        // Everything decoded: the presentation ends once the clock has
        // passed the last output and the audio has played out.
        if (now < m_lastTime || AudioPlaying()) return 100000;
        m_sourceDone = false;
        m_ended = true;
        m_lastTime = 0;
        Post(kVideoEventEnded);
        return 0;
    }

    void MakeAudioSource()
    {
        alGetError();
        alGenSources(1, &m_source);
        alGenBuffers(kAudioBuffers, m_buffers);
        if (alGetError() != AL_NO_ERROR || !m_source) {
            FreeAudioSource();
            return;
        }
        alSourcei(m_source, AL_SOURCE_RELATIVE, 1);
        for (int i = 0; i < kAudioBuffers; ++i) m_free.push_back(i);
    }

    void FreeAudioSource()
    {
        if (!m_source) return;
        StopAudio(false);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(kAudioBuffers, m_buffers);
        m_source = 0;
    }

    int IndexOf(uint32_t name) const
    {
        for (int i = 0; i < kAudioBuffers; ++i)
            if (m_buffers[i] == name) return i;
        return -1;
    }

    // Takes every buffer off the source; with drop, the decoded backlog goes.
    void StopAudio(bool drop)
    {
        if (drop) m_audio.clear();
        if (!m_source) return;
        alSourceStop(m_source);
        Unqueue(AL_BUFFERS_QUEUED);
    }

    // Takes as many buffers off the source as its query `which` counts and
    // frees their slots.
    void Unqueue(int32_t which)
    {
        int32_t count = 0;
        alGetSourcei(m_source, which, &count);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t name = 0;
            alSourceUnqueueBuffers(m_source, 1, &name);
            const int k = IndexOf(name);
            if (k >= 0) m_free.push_back(k);
        }
    }

    void FeedAudio()
    {
        if (!m_source) {
            m_audio.clear();
            return;
        }
        Unqueue(AL_BUFFERS_PROCESSED);
        bool queuedAny = false;
        while (!m_free.empty() && !m_audio.empty()) {
            const int k = m_free.front();
            m_free.pop_front();
            const size_t n = std::min(m_audio.size(), kAudioBufferFrames * 2);
            m_storage[k].assign(m_audio.begin(), m_audio.begin() + std::ptrdiff_t(n));
            m_audio.erase(m_audio.begin(), m_audio.begin() + std::ptrdiff_t(n));
            alBufferData(m_buffers[k], AL_FORMAT_STEREO16, m_storage[k].data(), int32_t(n * sizeof(int16_t)),
                         Audio_GetOutputSampleRate() > 0 ? Audio_GetOutputSampleRate() : 44100);
            alSourceQueueBuffers(m_source, 1, &m_buffers[k]);
            queuedAny = true;
        }
        if (queuedAny) {
            int32_t st = 0;
            alGetSourcei(m_source, AL_SOURCE_STATE, &st);
            if (st != AL_PLAYING) alSourcePlay(m_source);
        }
    }

    bool AudioPlaying()
    {
        if (!m_source) return false;
        if (!m_audio.empty()) {
            FeedAudio();
            return true;
        }
        int32_t st = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &st);
        return st == AL_PLAYING;
    }

    VideoDecoder m_decoder;
    bool m_canSeek = false;  // set at open
    VideoSink* m_sink = nullptr;
    PlatformThread* m_thread = nullptr;
    std::atomic<bool> m_abort{false};

    // Under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_closed = false;
    bool m_closeRequested = false;
    bool m_startRequested = false;
    bool m_pauseRequested = false;
    bool m_seekRequested = false;
    int64_t m_seekTo = 0;
    bool m_playing = false;
    int64_t m_position = 0;  // clock at the anchor
    Clock::time_point m_anchor;

    // The thread's own.
    bool m_pending = false;
    int64_t m_pendingTime = 0;
    int64_t m_lastTime = 0;
    bool m_sourceDone = false;
    bool m_ended = false;
    std::deque<int16_t> m_audio;

    // Audio output: made at open, used by the thread, freed after it.
    uint32_t m_source = 0;
    uint32_t m_buffers[kAudioBuffers] = {};
    std::vector<int16_t> m_storage[kAudioBuffers];
    std::deque<int> m_free;
    std::atomic<float> m_volume{1.0f};
};

}  // namespace

std::unique_ptr<VideoBackend> Video_CreateFFmpegBackend() { return std::make_unique<FFmpegBackend>(); }

void Video_SetClock(VideoClock clock) { g_clock.store(clock); }
