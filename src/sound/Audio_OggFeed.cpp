// Feeding streams: filling one buffer (with the wrap at the loop end),
// starting, servicing and seeking a stream, the feeding pass over a pool's
// channels, the pool's thread and its record.
#include <algorithm>
#include <cstdarg>

#include "host/Console.h"
#include "host/Timing.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Keeps streamed voices playing by decoding into two AL buffers per channel and refilling those
// the source has finished. The pool's control methods mostly record commands and values under the
// lock; OggThread_Pass copies and clears them, then opens, starts, seeks or stops channels. A
// start runs Start, Prime and FillBuffer, and later passes run the channel's Service until a fill
// comes back empty and the queue drains. The pass runs on the pool's thread, or from the pool's
// own Service when that thread did not start.
bool g_polling = false;
bool g_failThreadStarts = false;

int32_t FormatFor(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Sleeps for what the pass left of a step of 16: a pass measured at 5 sleeps 11, one measured at
// 20 goes straight on. Returns once a pass reports quit.
int64_t OggThread(CThread* thread)
{
    auto* pool = static_cast<SOggStreamPool*>(thread->UserData());
    int64_t t = Timing_Time();
    if (OggThread_Pass(pool)) return 0;
    for (;;) {
        const int64_t elapsed = (Timing_Time() - t) / 1000;
        if (16 - elapsed > 0) Thread_Sleep(16 - elapsed);
        t = Timing_Time();
        if (OggThread_Pass(pool)) return 0;
    }
}

}  // namespace

bool OggStream_Polling() { return g_polling; }

void OggStream_FailThreadStarts(bool fail) { g_failThreadStarts = fail; }

void OggStream_ResetPolling() { g_polling = false; }

bool OggStream_ThreadStartsFail() { return g_failThreadStarts; }

// Fills the current staging half from the decoder, uploads it to the given buffer and returns the
// byte count. 0 means nothing was uploaded: the data has ended, a read failed or there is no
// staging memory. The half is switched on every way out.
int32_t SOggChannel::FillBuffer(SOggStreamPool* pool, uint32_t buffer, bool loop)
{
    uint8_t* dst = staging[currentHalf];
    int64_t pos = decodePosition;
    const int32_t bytesPerFrame = 2 * Channels();
    const int32_t framesPerFill = kOggHalfBytes / bytesPerFrame;
    if (pool) pool->Lock();
    const int64_t s = loopStart;
    const int64_t e = GetLoopEnd();
    if (pool) pool->Unlock();
    // A mark pairs a frame offset inside this buffer with the stream position heard there; a jump
    // adds another. With a loop from 1000 to 50000 and a fill starting at 48000, the marks are {0,
    // 48000} and {2000, 1000}.
    std::vector<OggMark> marks{{0, decodePosition}};
    int32_t filled = 0;
    // A jump that is followed by nothing before the next one would spin for
    // ever (data that ends at the loop start): the fill stops jumping.
    bool emptySinceJump = false;
    while (dst && filled < kOggHalfBytes) {
        int32_t want = kOggHalfBytes - filled;
        const bool before = pos < e;
        const bool inRange = InLoopRange(pos);
        if (inRange && loop) {
            // The read stops exactly at the loop end, so no frame past it gets in before the jump.
            // In that example a stereo fill has room for 4096 frames but asks for 2000, which is
            // 8000 bytes.
            const int64_t frames = std::min<int64_t>(framesPerFill - filled / bytesPerFrame, e - pos);
            want = int32_t(frames) * bytesPerFrame;
        }
        const long n = ov_read(&decoder, reinterpret_cast<char*>(dst + filled), want, nullptr);
        if (n > 0) {
            filled += int32_t(n);
            emptySinceJump = false;
            pos = ov_pcm_tell(&decoder);
            // The jump needs a read that began before the loop end. A position already at or past
            // it, after a seek for instance, plays on to the end of the data.
            if (pos >= e && before && loop) {
                const int r = ov_pcm_seek(&decoder, s);
                pos = ov_pcm_tell(&decoder);
                marks.push_back({filled / bytesPerFrame, pos});
                emptySinceJump = true;
                if (r != 0) {
                    if (pool) pool->LogError("ov_pcm_seek returned %d -> %s\n", r, OggErrorText(r));
                    break;
                }
            }
        } else if (n < 0) {
            if (pool) pool->LogError("ov_read returned %ld -> %s\n", n, OggErrorText(int(n)));
            // An error drops what this fill had decoded; Service takes the 0 as the end of the
            // stream.
            filled = 0;
            currentHalf ^= 1;
            return 0;
        } else {
            // No more data. A looping stream inside its range goes back to the loop start and
            // keeps filling the same buffer; otherwise the short buffer is used as it is.
            if (!(loop && inRange) || emptySinceJump) break;
            const int r = ov_pcm_seek(&decoder, s);
            pos = ov_pcm_tell(&decoder);
            marks.push_back({filled / bytesPerFrame, pos});
            emptySinceJump = true;
            if (r != 0) {
                if (pool) pool->LogError("ov_raw_seek returned %d -> %s\n", r, OggErrorText(r));
                break;
            }
        }
    }
    if (filled > 0) {
        // Upload, decode position and marks change under one lock, so another thread that takes it
        // does not find a new buffer without its marks.
        if (pool) pool->Lock();
        alBufferData(buffer, FormatFor(Channels()), dst, filled, Rate());
        decodePosition = ov_pcm_tell(&decoder);
        bufferMarks.push_back(std::move(marks));
        if (pool) pool->Unlock();
    }
    currentHalf ^= 1;
    return filled;
}

// Fills both buffers and starts the source; neither may still be queued. Short data can leave the
// second empty, and then one is queued. False means not even the first got data, and the caller
// must close the channel.
bool SOggChannel::Prime(SOggStreamPool* pool, bool loop)
{
    currentHalf = 0;
    const int32_t bytes0 = FillBuffer(pool, alBuffers[0], loop);
    if (bytes0 <= 0) return false;
    const int32_t bytes1 = FillBuffer(pool, alBuffers[1], loop);
    alSourceQueueBuffers(uint32_t(alSource), bytes1 > 0 ? 2 : 1, alBuffers);
    alSourcePlayWithMask(uint32_t(alSource), playMask);
    return true;
}

// Takes a channel whose decoder is open through to playing. On failure it closes the channel and
// clears inUse itself, so the callers need no result.
void SOggChannel::Start(SOggStreamPool* pool)
{
    vorbis_info* streamInfo = ov_info(&decoder, -1);
    if (!streamInfo || streamInfo->channels < 1 || streamInfo->channels > 2) {
        // Only mono and stereo have an AL format; anything else would be
        // handed over with the wrong frame size.
        if (pool)
            pool->LogError("Ogg stream has %d channels; only mono and stereo streams play\n",
                           streamInfo ? streamInfo->channels : 0);
        Stop(pool);
        if (pool) pool->Lock();
        inUse = false;
        if (pool) pool->Unlock();
        return;
    }
    state = looping ? OGGSTATE_LOOPING : OGGSTATE_PLAYING;
    const uint32_t source = uint32_t(alSource);
    alGetError();
    // A source holding a static buffer refuses queued ones, so that buffer is detached first.
    alSourcei(source, AL_BUFFER, 0);
    if (const int32_t code = alGetError())
        if (pool) pool->LogError("AL Error %x detaching buffer", unsigned(code));
    // Loops are made in FillBuffer. A looping source would replay its queue and report no buffer
    // as processed, so no refill would happen.
    alSourcei(source, AL_LOOPING, 0);
    if (const int32_t code = alGetError())
        if (pool) pool->LogError("AL Error %x set looping to false", unsigned(code));
    if (startMs > 0) {
        const int32_t total = int32_t(ov_time_total(&decoder, -1));
        // A start at or past the end goes to the end of the data: 9000 ms into a 5000 ms stream is
        // cut to 5000 and takes the raw seek. A stream that does not loop then has nothing to
        // prime and closes.
        startMs = std::min(startMs, total);
        if (startMs < total) ov_time_seek(&decoder, startMs);
        else ov_raw_seek(&decoder, ov_raw_total(&decoder, -1));
    }
    if (pool) pool->Lock();
    info = streamInfo;
    decodePosition = ov_pcm_tell(&decoder);
    totalFrames = ov_pcm_total(&decoder, -1);
    SetLoopStart(requestedLoopStart);
    SetLoopEnd(requestedLoopEnd);
    if (pool) pool->Unlock();
    if (!Prime(pool, looping)) {
        Stop(pool);
        if (pool) pool->Lock();
        inUse = false;
        if (pool) pool->Unlock();
        return;
    }
    if (startPaused) alSourcePause(source);
}

// Refills finished buffers, then deals with a stopped source: a draining stream is closed, while
// one that ran dry before its refill is started again.
void SOggChannel::Service(SOggStreamPool* pool, bool loop)
{
    const uint32_t source = uint32_t(alSource);
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t b = 0;
        if (pool) pool->Lock();
        alSourceUnqueueBuffers(source, 1, &b);
        // The mark leaves with its buffer, so the front mark belongs to the oldest buffer in the
        // queue.
        if (!bufferMarks.empty()) bufferMarks.pop_front();
        if (pool) pool->Unlock();
        if (b == 0) break;
        if (FillBuffer(pool, b, loop) > 0) alSourceQueueBuffers(source, 1, &b);
        else state = OGGSTATE_DRAINING;
    }
    int32_t sourceState = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
    if (sourceState != AL_STOPPED) return;
    if (state == OGGSTATE_DRAINING) {
        // Played out. The voice is left to the main thread's tick, which
        // releases it once it finds the channel no longer in use.
        Stop(pool);
        if (pool) pool->Lock();
        inUse = false;
        if (pool) pool->Unlock();
        return;
    }
    alSourcePlayWithMask(source, playMask);
}

bool OggThread_Pass(SOggStreamPool* pool)
{
    pool->Lock();
    const bool quit = pool->quitRequested;
    // The main thread adds channels under the lock as voices reach them;
    // the pass works on the ones made so far, through its own copy.
    const int32_t count = pool->channelCount;
    // Channel may grow the pool's vector during the pass, which can move its storage; this copy
    // stays valid.
    pool->passChannels.assign(pool->channels.begin(), pool->channels.begin() + count);
    pool->commandSnapshot.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel* ch = pool->passChannels[size_t(i)];
        pool->commandSnapshot[size_t(i)] = ch->commands;
        ch->sound = ch->requestedSound;
        ch->voice = ch->requestedVoice;
        // Cleared as it is copied, so a command runs once and one given during the pass waits for
        // the next.
        ch->commands = 0;
        ch->seekMs = int32_t(ch->seekSeconds * 1000.0f);
        ch->playMask = ch->listenerMask;
    }
    pool->Unlock();
    if (quit) {
        MutexLock hold(&pool->lock);
        for (SOggChannel* ch : pool->channels) {
            if (ch->state == OGGSTATE_IDLE) continue;
            ch->Stop(pool);
            ch->inUse = false;
        }
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel* ch = pool->passChannels[size_t(i)];
        const uint8_t c = pool->commandSnapshot[size_t(i)];
        if (ch->state == OGGSTATE_OPENING) continue;
        if (ch->state == OGGSTATE_OPENED) {
            ch->Start(pool);
            continue;
        }
        // Both a start and a bare stop close the running stream. The stop also clears inUse; a
        // start keeps it, or the voice could be released under its new sound.
        if ((c & OGGCMD_START) || c == OGGCMD_STOP) {
            if (ch->state != OGGSTATE_IDLE) ch->Stop(pool);
            if (c == OGGCMD_STOP) {
                MutexLock hold(&pool->lock);
                ch->inUse = false;
            }
        }
        if (c & OGGCMD_START) {
            ch->startMs = (c & OGGCMD_SEEK) ? ch->seekMs : 0;
            ch->startPaused = (c & OGGCMD_START_PAUSED) != 0;
            ch->state = OGGSTATE_OPENING;
            ch->looping = (c & OGGCMD_LOOP) != 0;
            const cAudio_Sound* sound = ch->sound;
            const bool opened = sound && sound->streamed ? ch->OpenFile(sound->streamPath.c_str(), pool)
                                                         : ch->OpenMemory(pool);
            if (opened) {
                ch->Start(pool);
            } else {
                // A failed open lets go of its voice like the other failing
                // starts do.
                ch->state = OGGSTATE_IDLE;
                MutexLock hold(&pool->lock);
                ch->inUse = false;
            }
        } else if ((c & OGGCMD_SEEK) && ch->state != OGGSTATE_IDLE) {
            int32_t sourceState = 0;
            alGetSourcei(uint32_t(ch->alSource), AL_SOURCE_STATE, &sourceState);
            // Read before Prime, which starts the source, so a paused voice stays paused at its
            // new place.
            const bool paused = sourceState == AL_PAUSED;
            ch->Unqueue(pool);
            ov_time_seek(&ch->decoder, ch->seekMs);
            ch->decodePosition = ov_pcm_tell(&ch->decoder);
            if (ch->Prime(pool, ch->state == OGGSTATE_LOOPING)) {
                alSourcef(uint32_t(ch->alSource), AL_SAMPLE_OFFSET, 0.0f);
                if (paused) alSourcePause(uint32_t(ch->alSource));
            } else {
                ch->Stop(pool);
                MutexLock hold(&pool->lock);
                ch->inUse = false;
            }
        }
        if (ch->state != OGGSTATE_IDLE) ch->Service(pool, ch->state == OGGSTATE_LOOPING);
    }
    return false;
}

SOggStreamPool::~SOggStreamPool()
{
    if (active) Stop();
}

bool SOggStreamPool::Create(int32_t k, int32_t poolCount, int32_t n)
{
    // The last channel's voice must exist: pool 1 of 4 with 8 channels ends at voice 1 + 4 * 7 =
    // 29, so at least 30 are needed. Refused before anything is made.
    if (n <= 0 || int64_t(k) + int64_t(poolCount) * (n - 1) >= Audio_ChannelCount()) return false;
    channelLimit = n;
    channelStride = poolCount;
    channelCount = 0;
    channels.clear();
    error = OggErrorLog{};
    quitRequested = false;
    poolIndex = k;
    commandSnapshot.clear();
    Mutex_Create(&lock, "OggMutex");
    // The lock and the fields above must be ready here, as the thread uses them at once. A failed
    // start is no error for the caller: the pool is polled instead.
    threadStarted = !g_failThreadStarts && thread.Start(OggThread, this, "OggThread", 2);
    if (!threadStarted) {
        DebugConsole.Output("Error %d creating ogg thread, swapping to main thread polling\n",
                            g_failThreadStarts ? 11 : int(thread.LastError()));
        g_polling = true;
    }
    active = true;
    return true;
}

void SOggStreamPool::Stop()
{
    if (!active) return;
    {
        MutexLock hold(&lock);
        quitRequested = true;
    }
    // Waited for without the lock, because the quit pass has to take it.
    thread.WaitForExit();
    // A polled pool has no thread to close its channels: the quit pass runs
    // here, so no buffer is deleted while a source still holds it.
    if (!threadStarted) OggThread_Pass(this);
    Free();
}

// A channel is made when its voice first reaches the streamer, with every
// channel before it, so the pool costs only what its voices use.
SOggChannel* SOggStreamPool::Channel(int32_t c)
{
    if (c < 0 || c >= channelLimit) return nullptr;
    while (channelCount <= c) {
        // Voices are dealt out in turn: pool 1 of 4 gets voices 1, 5 and 9 for its channels 0, 1
        // and 2.
        const int32_t v = poolIndex + channelStride * channelCount;
        auto* ch = new SOggChannel;
        ch->Attach(int32_t(Audio_SourceNameAt(v)));
        ch->voiceIndex = v;
        MutexLock hold(&lock);
        channels.push_back(ch);
        channelCount = int32_t(channels.size());
    }
    return channels[size_t(c)];
}

void SOggStreamPool::Free()
{
    for (SOggChannel* ch : channels) delete ch;
    channels.clear();
    passChannels.clear();
    channelCount = channelLimit = 0;
    Mutex_Destroy(&lock);
    commandSnapshot.clear();
    active = false;
}

void SOggStreamPool::Service()
{
    MutexLock hold(&lock);
    error.Flush(poolIndex);
    if (!g_polling || threadStarted) return;
    const int64_t now = Timing_Time();
    if ((now - lastPollTime) / 1000 < 16) return;
    lastPollTime = now;
    // The pass locks again while this method holds the lock, so polling relies on a mutex its
    // owner may re-enter.
    OggThread_Pass(this);
}

void SOggStreamPool::LogError(const char* fmt, ...)
{
    MutexLock hold(&lock);
    va_list args;
    va_start(args, fmt);
    error.Append(fmt, args);
    va_end(args);
}

void SOggStreamPool::StartChannel(int32_t c, cAudio_Sound* sound, CNoise* voice)
{
    SOggChannel* ch = Channel(c);
    {
        MutexLock hold(&lock);
        ch->commands = OGGCMD_START;
        ch->listenerMask = voice ? voice->GetListenerMask() : 1u;
        ch->seekSeconds = voice ? voice->GetStartOffset() : 0.0f;
        if (ch->seekSeconds > 0.0f) ch->commands |= OGGCMD_SEEK;
        if (voice && voice->loop) ch->commands |= OGGCMD_LOOP;
        ch->requestedLoopStart = voice ? voice->loopStart : 0.0;
        ch->requestedLoopEnd = voice ? voice->loopEnd : 0.0;
        ch->requestedSound = sound;
        ch->requestedVoice = voice;
        // Set now rather than by the pass, or the tick could take the waiting voice for a finished
        // one.
        ch->inUse = true;
    }
    const int32_t asset = voice ? voice->soundId : -1;
    const char* name = asset >= 0 && asset < Audio_SoundCount() ? Audio_GetSoundName(asset) : sound->fileName.c_str();
    alBufferSetLabel(ch->alBuffers[0], name);
    alBufferSetLabel(ch->alBuffers[1], name);
}

void SOggStreamPool::SetStartPaused(int32_t c, bool paused)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    // Has an effect only while the start waits; once a pass has taken it, the call does nothing.
    if (!(ch->commands & OGGCMD_START)) return;
    if (paused) ch->commands |= OGGCMD_START_PAUSED;
    else ch->commands &= uint8_t(~OGGCMD_START_PAUSED);
}

void SOggStreamPool::StopChannel(int32_t c)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    ch->commands = OGGCMD_STOP;
}

void SOggStreamPool::SetPosition(int32_t c, float seconds)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    // Added to what is waiting, so a start not yet taken begins at this position.
    ch->commands |= OGGCMD_SEEK;
    ch->seekSeconds = seconds;
}

// The voice's loop points as a start still to come will read them: a start
// that no pass has taken yet has no stream to set them on.
void SOggStreamPool::SetLoopStart(int32_t c, double seconds)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    ch->requestedLoopStart = seconds;
    ch->SetLoopStart(seconds);
}

void SOggStreamPool::SetLoopEnd(int32_t c, double seconds)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    ch->requestedLoopEnd = seconds;
    ch->SetLoopEnd(seconds);
}

void SOggStreamPool::SetLoop(int32_t c, bool loop)
{
    SOggChannel* ch = Channel(c);
    MutexLock hold(&lock);
    ch->SetLoop(loop);
}
