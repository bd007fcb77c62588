// The Ogg stream service: pools by voice, the voice requests, the track
// position and the per-frame tick.
#include "sound/Audio_Ogg.h"

#include <algorithm>
#include <memory>

#include "host/Console.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_OggSync.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Stream.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Holds g_poolCount entries from Init to Shutdown, none of them null. An entry has no worker until
// GetPool creates the pool on first need.
std::vector<std::unique_ptr<SOggStreamPool>> g_pools;
int32_t g_poolCount = 0;
// A whole multiple of the pool count: 30 sources on 4 pools give 28 channels, 7 to a pool, and
// voices 28 and 29 get none.
int32_t g_channelCount = 0;

int32_t SourceState(int32_t v)
{
    int32_t state = 0;
    alGetSourcei(Audio_SourceNameAt(v), AL_SOURCE_STATE, &state);
    return state;
}

// The pool and channel of a voice that has one, without creating the pool
// or the channel.
SOggStreamPool* ActivePool(int32_t v, int32_t* channel)
{
    // The pool count is tested first because it is the divisor below. Shutdown sets it to 0, which
    // turns lookups away even though g_channelCount keeps its old value.
    if (g_poolCount <= 0 || v < 0 || v >= g_channelCount) return nullptr;
    SOggStreamPool* pool = g_pools[size_t(v % g_poolCount)].get();
    *channel = v / g_poolCount;
    // Channels are made only as voices reach them. With 4 pools, voice 9 is channel 2 of pool 1
    // and is refused here until that pool has at least 3 channels.
    return pool->active && *channel < pool->channelCount ? pool : nullptr;
}

}  // namespace

void COggAudio::Init(int32_t poolCount, int32_t sourceCount)
{
    g_pools.clear();
    g_poolCount = poolCount > 0 ? poolCount : 0;
    g_channelCount = g_poolCount ? sourceCount - sourceCount % g_poolCount : 0;
    for (int32_t k = 0; k < g_poolCount; ++k) g_pools.push_back(std::make_unique<SOggStreamPool>());
}

void COggAudio::Shutdown()
{
    for (auto& pool : g_pools) pool->Stop();
    g_pools.clear();
    g_poolCount = 0;
    OggSync_DestroyAll();
}

// A sync group takes the sound as a track and needs no voice, so the group is tested before the
// voice. The result is then a track index. Otherwise it is the channel index within the pool,
// which does not identify the voice: with 4 pools, voices 8 to 11 all give 2.
int32_t COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t syncGroup)
{
    if (!sound) return -1;
    if (sound->streamed && sound->streamPath.empty()) {
        DebugConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                            sound->fileName.c_str());
        return -1;
    }
    if (syncGroup != -1) return AddSyncTrack(syncGroup, sound);
    if (!voice) return -1;
    int32_t c = 0;
    SOggStreamPool* pool = GetPool(voice->sourceIndex, &c);
    if (!pool) return -1;
    pool->StartChannel(c, sound, voice);
    return c;
}

// OggStream_ReadInfo resolves a streamed sound's path itself.
void COggAudio::ReadSoundInfo(cAudio_Sound* sound) { OggStream_ReadInfo(sound); }

// Goes through ActivePool, so asking never starts a pool; the answer is null until the voice's
// channel has been made.
SOggChannel* COggAudio::FindChannel(int32_t v)
{
    int32_t c = 0;
    SOggStreamPool* pool = ActivePool(v, &c);
    return pool ? pool->channels[size_t(c)] : nullptr;
}

SOggStreamPool* COggAudio::GetPool(int32_t v, int32_t* channel)
{
    // A voice past the last whole set of four has no channel.
    if (g_poolCount <= 0 || v < 0 || v >= g_channelCount) return nullptr;
    const int32_t k = v % g_poolCount;
    SOggStreamPool* pool = g_pools[size_t(k)].get();
    *channel = v / g_poolCount;
    // Even a loop or position setter on an untouched voice brings its pool up here. The channel
    // index is already written when creation fails, so callers must test the returned pool and not
    // the index.
    if (!pool->active && !pool->Create(k, g_poolCount, g_channelCount / g_poolCount)) return nullptr;
    return pool;
}

// A playing source is paused directly. One that is neither playing nor paused may have a start
// still waiting for the worker, so the pause is left as a flag for that start to honour.
void COggAudio::PauseVoice(int32_t v)
{
    int32_t c = 0;
    SOggStreamPool* pool = GetPool(v, &c);
    if (!pool) return;
    const int32_t state = SourceState(v);
    if (state == AL_PLAYING) alSourcePause(Audio_SourceNameAt(v));
    else if (state != AL_PAUSED) pool->SetStartPaused(c, true);
}

// Mirrors PauseVoice: a paused source plays on with the voice's listener mask (1 without a voice),
// and a source that has not begun only loses its start-paused flag.
void COggAudio::ResumeVoice(int32_t v, CNoise* voice)
{
    int32_t c = 0;
    SOggStreamPool* pool = GetPool(v, &c);
    if (!pool) return;
    const int32_t state = SourceState(v);
    if (state == AL_PAUSED) alSourcePlayWithMask(Audio_SourceNameAt(v), voice ? voice->GetListenerMask() : 1u);
    else if (state != AL_PLAYING) pool->SetStartPaused(c, false);
}

void COggAudio::StopVoice(int32_t v)
{
    int32_t c = 0;
    if (SOggStreamPool* pool = GetPool(v, &c)) pool->StopChannel(c);
}

void COggAudio::SetVoicePosition(int32_t v, float seconds)
{
    int32_t c = 0;
    // A negative time becomes 0 here, while the loop setters below hand their seconds on as given.
    if (SOggStreamPool* pool = GetPool(v, &c)) pool->SetPosition(c, std::max(seconds, 0.0f));
}

void COggAudio::SetVoiceLoopStart(int32_t v, double seconds)
{
    int32_t c = 0;
    if (SOggStreamPool* pool = GetPool(v, &c)) pool->SetLoopStart(c, seconds);
}

void COggAudio::SetVoiceLoopEnd(int32_t v, double seconds)
{
    int32_t c = 0;
    if (SOggStreamPool* pool = GetPool(v, &c)) pool->SetLoopEnd(c, seconds);
}

void COggAudio::SetVoiceLoop(int32_t v, bool loop)
{
    int32_t c = 0;
    if (SOggStreamPool* pool = GetPool(v, &c)) pool->SetLoop(c, loop);
}

float COggAudio::GetVoiceTrackPosition(const CNoise* voice)
{
    if (!voice) return 0.0f;
    cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return 0.0f;
    // The rate is read on first need, on the calling thread. It is the divisor at the end, so a
    // rate still unknown after this returns 0.
    if (sound->sampleRate <= 0) ReadSoundInfo(sound);
    if (sound->sampleRate <= 0) return 0.0f;
    int32_t c = 0;
    SOggStreamPool* pool = ActivePool(voice->sourceIndex, &c);
    if (!pool) return 0.0f;
    const SOggChannel* ch = pool->channels[size_t(c)];
    const uint32_t source = Audio_SourceNameAt(voice->sourceIndex);
    // The worker removes buffers and their marks under this lock, so the two source queries and
    // the marks below describe the same queue.
    MutexLock hold(&pool->lock);
    if (ch->bufferMarks.empty()) return 0.0f;
    int32_t processed = 0;
    int32_t offset = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    // Marks are kept oldest buffer first, so the number of processed buffers is the index of the
    // one playing; the clamp keeps it on the last entry when all are processed.
    const size_t entry = std::min(size_t(std::max(processed, 0)), ch->bufferMarks.size() - 1);
    const OggMark* found = nullptr;
    // The last mark at or before the offset wins, which relies on marks ascending within a buffer.
    // For marks (0, 95000) and (1000, 48000), where playback wrapped to the loop start, offset
    // 3400 gives 48000 + 2400 = 50400, or 1.05 s at 48000 Hz.
    for (const OggMark& mark : ch->bufferMarks[entry])
        if (mark.bufferFrame <= offset) found = &mark;
    if (!found) found = &ch->bufferMarks[entry].front();
    const int64_t frame = found->streamFrame + (int64_t(offset) - found->bufferFrame);
    return float(frame) / float(sound->sampleRate);
}

void COggAudio::Tick(const std::vector<CNoise*>& voices)
{
    for (auto& pool : g_pools) {
        if (!pool->active) continue;
        pool->Service();
        for (SOggChannel* ch : pool->channels) {
            const int32_t v = ch->voiceIndex;
            // A pool's channels serve rising voice numbers, so once one lies past the table the
            // rest do too.
            if (v < 0 || size_t(v) >= voices.size()) break;
            CNoise* voice = voices[size_t(v)];
            if (!voice->active || !voice->usesStreamer) continue;
            bool inUse;
            {
                // The flag is copied under the lock, and the lock is released before the voice is
                // reset.
                MutexLock hold(&pool->lock);
                inUse = ch->inUse;
            }
            if (!inUse) Audio_ResetVoice(voice);
        }
    }
    auto& streams = Audio_StreamTable();
    for (size_t i = streams.size(); i-- > 0;) {
        cAudio_Sound* record = streams[i].get();
        if (!record || !record->destroyed) continue;
        int32_t playing = 0;
        for (auto& pool : g_pools) {
            if (!pool->active) continue;
            MutexLock hold(&pool->lock);
            // A channel can still play one sound while a request for another waits, so both
            // pointers count as uses of the record.
            for (const SOggChannel* ch : pool->channels)
                if ((ch->sound == record || ch->requestedSound == record) && ch->inUse) ++playing;
        }
        // Only the slot is emptied, not erased, so the other records keep their indices.
        if (playing == 0) streams[i].reset();
    }
    OggSync_Tick();
}

bool COggAudio::PollsOnMainThread() { return OggStream_Polling(); }

int32_t COggAudio::PoolCount() { return g_poolCount; }

int32_t COggAudio::ChannelCount() { return g_channelCount; }

// May return a pool that is not active yet; callers check that themselves.
SOggStreamPool* COggAudio::PoolAt(int32_t k)
{
    return k >= 0 && k < g_poolCount ? g_pools[size_t(k)].get() : nullptr;
}
