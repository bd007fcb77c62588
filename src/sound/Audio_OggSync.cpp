// Sync groups: the group record, the group table and its requests, and the
// group's thread that decodes and mixes its tracks in lockstep.
#include "sound/Audio_OggSync.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/Console.h"
#include "host/Timing.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// Plays several tracks as one by summing them into a single AL source with two buffers, so they
// cannot drift apart. The main thread leaves a request with the group; the group's thread takes it
// in Pass, where StartTracks opens the tracks and fills both buffers, and later passes refill
// through MixTracks, DecodeAndMix and MixInto. Requests, gains and positions are exchanged under
// the group's lock, while the decoders belong to the thread. OggSync_Tick hands the gains over,
// flushes errors and destroys a group whose thread has given up.
constexpr int32_t kMixBytes = kOggHalfBytes;

// Slots past `g_used` are empty; a destroyed group's slot is reused first.
std::vector<std::unique_ptr<SOggSyncGroup>> g_groups;
// High-water mark of slots: it grows with new slots and is not lowered when a group goes.
int32_t g_used = 0;
int32_t g_debugGroup = 0;

// Null for an index out of range, an empty slot or a group that is not alive; callers then do
// nothing or answer with -1.
SOggSyncGroup* Group(int32_t index)
{
    if (index < 0 || size_t(index) >= g_groups.size()) return nullptr;
    SOggSyncGroup* group = g_groups[size_t(index)].get();
    return group && group->alive ? group : nullptr;
}

void DestroyAt(size_t slot)
{
    if (!g_groups[slot]) return;
    // Stop waits for the thread, so it has let go of the group before reset deletes it.
    g_groups[slot]->Stop();
    g_groups[slot].reset();
}

int64_t OggSyncThread(CThread* thread)
{
    auto* group = static_cast<SOggSyncGroup*>(thread->UserData());
    for (;;) {
        const int64_t t = Timing_Time();
        if (group->Pass()) return 0;
        const int64_t wait = 16 - (Timing_Time() - t) / 1000;
        if (wait > 0) Thread_Sleep(wait);
    }
}

}  // namespace

SOggSyncGroup::~SOggSyncGroup()
{
    if (alive) Stop();
}

// Sets up the fields, staging memory, source and lock before the thread starts, as it uses them at
// once. If the thread does not start, everything is released and alive is false again. Without
// startThread the caller runs Pass itself.
bool SOggSyncGroup::Create(int32_t index, int32_t n, bool startThread)
{
    // Room for n tracks; each is made when it is added.
    trackCapacity = n;
    error = OggErrorLog{};
    finished = quitRequested = false;
    groupIndex = index;
    // Two 16384-byte halves from the first 128-byte boundary.
    stagingBlock = static_cast<uint8_t*>(std::calloc(1, 2 * kMixBytes + 127));
    // Adding 127 and clearing the low seven bits rounds up to a multiple of 128: 0x1010 becomes
    // 0x1080, and the second half starts at 0x5080. stagingBlock keeps the address that free
    // needs.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(stagingBlock) + 127) & ~uintptr_t(127);
    staging[0] = reinterpret_cast<int16_t*>(at);
    staging[1] = reinterpret_cast<int16_t*>(at + kMixBytes);
    alGenSources(1, &alSource);
    alSourcef(alSource, AL_GAIN, 0.0f);
    alSourcei(alSource, AL_DISTANCE_MODEL, 0);
    alSourcei(alSource, AL_DIRECT_OUTPUT, 1);
    alGenBuffers(2, alBuffers);
    currentHalf = 0;
    Mutex_Create(&lock, "OggMutex");
    // Set before the thread is tried, because Free destroys the lock only for a live group.
    alive = true;
    if (!startThread) return true;
    if (OggStream_ThreadStartsFail() || !thread.Start(OggSyncThread, this, "Ogg Sync Thread", 0)) {
        DebugConsole.Output("Error %d creating ogg thread\n",
                            OggStream_ThreadStartsFail() ? 11 : int(thread.LastError()));
        Free();
        return false;
    }
    threadStarted = true;
    return true;
}

void SOggSyncGroup::Stop()
{
    if (!alive) return;
    if (threadStarted) {
        {
            MutexLock hold(&lock);
            quitRequested = true;
        }
        thread.WaitForExit();
    } else {
        // No thread (test driven): close what a thread would have closed.
        int32_t s = 0;
        alGetSourcei(alSource, AL_SOURCE_STATE, &s);
        EndThread(s);
    }
    {
        MutexLock hold(&lock);
        // The tick will not reach this group again, so its last errors are printed here.
        if (error.pending) DebugConsole.Output("%s", error.text);
        error = OggErrorLog{};
    }
    Free();
}

void SOggSyncGroup::Free()
{
    // The staging block doubles as the sign that source and buffers exist. They go in this order
    // because AL does not delete a buffer a source still holds.
    if (stagingBlock) {
        alSourceStop(alSource);
        alSourcei(alSource, AL_BUFFER, 0);
        alDeleteBuffers(2, alBuffers);
        alDeleteSources(1, &alSource);
    }
    if (alive) Mutex_Destroy(&lock);
    for (SOggChannel* track : tracks) delete track;
    tracks.clear();
    threadTracks.clear();
    trackGains.clear();
    trackInUse.clear();
    commandSnapshot.clear();
    std::free(stagingBlock);
    stagingBlock = nullptr;
    threadStarted = false;
    alive = false;
}

int32_t SOggSyncGroup::AddTrack(cAudio_Sound* sound)
{
    // Only this thread adds tracks, so the count is read without the lock;
    // the new track is made outside it (its buffers take the layer's lock).
    if (trackCount < trackCapacity) {
        auto* fresh = new SOggChannel;
        fresh->Attach(-1);
        MutexLock hold(&lock);
        tracks.push_back(fresh);
        trackGains.push_back(1.0f);
        trackInUse.push_back(0);
    }
    {
        MutexLock hold(&lock);
        const int32_t t = trackCount;
        if (t < trackCapacity) {
            // Until this line tracks may be one longer than trackCount, so loops bounded by the
            // count do not see a track that is still being set up.
            trackCount = t + 1;
            SOggChannel* track = tracks[size_t(t)];
            track->inUse = true;
            trackInUse[size_t(t)] = 1;
            track->commands = OGGCMD_START;
            track->listenerMask = 1;
            track->seekSeconds = 0.0f;
            track->requestedSound = sound;
            trackGains[size_t(t)] = sound ? sound->gain.Get() : 1.0f;
            return t;
        }
    }
    DebugConsole.Output("Warning: Audio sync groups cannot contain more than %d tracks.\n", trackCapacity);
    return -1;
}

bool SOggSyncGroup::ReportErrors()
{
    MutexLock hold(&lock);
    error.Flush(groupIndex);
    return finished;
}

// Takes the furthest track, so a closed or shorter one does not hold the position back. Mixed
// positions 30000 and 20000 with lengths 48000 and 20000 give 30000.
void SOggSyncGroup::UpdatePosition()
{
    MutexLock hold(&lock);
    int64_t mixed = 0, length = 0;
    for (int32_t i = 0; i < trackCount; ++i) {
        mixed = std::max(mixed, tracks[size_t(i)]->mixPosition);
        length = std::max(length, tracks[size_t(i)]->syncLength);
    }
    groupPosition = std::min(mixed, length);
}

void SOggSyncGroup::LogError(const char* fmt, ...)
{
    MutexLock hold(&lock);
    va_list args;
    va_start(args, fmt);
    error.Append(fmt, args);
    va_end(args);
}

// Adds one track to the group's half, moving the gain in a straight line. From 0 to 1 over four
// samples it is 0, 0.25, 0.5, 0.75; the next fill starts at the target, so a gain change makes no
// step. The half must have been zeroed before the first track.
void SOggSyncGroup::MixInto(const int16_t* src, int32_t bytes, float from, float to)
{
    int16_t* dst = staging[currentHalf];
    const int32_t n = bytes / 2;
    for (int32_t i = 0; i < n; ++i) {
        const float g = from + (to - from) * (float(i) / float(n));
        const float v = std::trunc(g * float(src[i]) + float(dst[i]));
        dst[i] = int16_t(std::clamp(v, -32767.0f, 32767.0f));
    }
}

// Runs on the thread's side. Clearing the in-use flag makes MixTracks pass over the track until
// StartTracks opens it again.
void SOggSyncGroup::CloseTrack(SOggChannel* track)
{
    if (track->decoderOpen) ov_clear(&track->decoder);
    track->decoderOpen = false;
    track->info = nullptr;
    track->state = OGGSTATE_IDLE;
    MutexLock hold(&lock);
    track->inUse = false;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i] == track) trackInUse[i] = 0;
}

void SOggSyncGroup::Unqueue()
{
    // AL gives back only processed buffers, and stopping the source makes the whole queue
    // processed.
    alSourceStop(alSource);
    int32_t queued = 0;
    alGetSourcei(alSource, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(alSource, 1, &b);
    }
}

// Decodes one half into the track's own staging memory, then adds it to the group's. Returns the
// bytes decoded; at 0 the caller closes the track. A track that ends early mixes what it has, and
// the rest of the half keeps the other tracks or silence.
int32_t SOggSyncGroup::DecodeAndMix(SOggChannel* track, int32_t index)
{
    auto* dst = reinterpret_cast<char*>(track->staging[track->currentHalf]);
    int32_t filled = 0;
    bool emptySinceJump = false;
    while (filled < kMixBytes) {
        const long n = ov_read(&track->decoder, dst + filled, kMixBytes - filled, nullptr);
        if (n > 0) {
            filled += int32_t(n);
            emptySinceJump = false;
        } else if (n < 0) {
            LogError("ov_read returned %ld -> %s\n", n, OggErrorText(int(n)));
            track->currentHalf ^= 1;
            return 0;
        } else {
            // Data that ends where its lap starts would jump for ever.
            if (!loop || track->syncLength <= 0 || emptySinceJump) break;
            // At the end the position equals the length, so a track of 100000 frames goes to
            // 100000 % 100000 = 0 and fills the rest of the same half without a gap.
            const int e = ov_pcm_seek(&track->decoder, ov_pcm_tell(&track->decoder) % track->syncLength);
            emptySinceJump = true;
            if (e != 0) {
                LogError("ov_pcm_seek returned %d -> %s\n", e, OggErrorText(e));
                break;
            }
        }
    }
    if (filled == 0) {
        track->currentHalf ^= 1;
        return 0;
    }
    float gain;
    {
        MutexLock hold(&lock);
        gain = trackGains[size_t(index)];
    }
    MixInto(reinterpret_cast<const int16_t*>(dst), filled, track->lastGain, gain);
    track->lastGain = gain;
    // Bytes become frames: 16384 stereo bytes are 4096. From 98000 in a loop of 100000 that gives
    // 102096, wrapped to 2096, where the decoder stands too.
    track->mixPosition += filled / (2 * std::max(channels, 1));
    if (loop && track->syncLength > 0) track->mixPosition %= track->syncLength;
    track->currentHalf ^= 1;
    return filled;
}

void SOggSyncGroup::MixTracks()
{
    int32_t count;
    std::vector<uint8_t> inUse;
    {
        MutexLock hold(&lock);
        count = trackCount;
        inUse = trackInUse;
        TakeNewTracks();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!inUse[size_t(i)]) continue;
        SOggChannel* track = threadTracks[size_t(i)];
        const int64_t pos = ov_pcm_tell(&track->decoder);
        // Puts a decoder that is elsewhere back on the track's own count. A looping fill that ends
        // exactly at 100000 leaves the decoder there but mixPosition at 0, so it seeks to the
        // start.
        if (pos != track->mixPosition && track->mixPosition <= track->syncLength)
            ov_pcm_seek(&track->decoder, track->mixPosition);
        if (DecodeAndMix(track, i) <= 0) CloseTrack(track);
    }
    UpdatePosition();
}

// Opens the tracks from their beginning and queues two full buffers. False means a track could not
// be opened; finished is then set and the tick destroys the group. True can also mean that no
// track had a playable format, with state left as it was.
bool SOggSyncGroup::StartTracks()
{
    // The old queue goes first: no buffer is refilled or queued twice.
    Unqueue();
    std::memset(staging[0], 0, 2 * kMixBytes);
    int32_t count;
    std::vector<cAudio_Sound*> sounds;
    {
        MutexLock hold(&lock);
        count = trackCount;
        TakeNewTracks();
        for (int32_t i = 0; i < count; ++i) {
            threadTracks[size_t(i)]->mixPosition = 0;
            sounds.push_back(threadTracks[size_t(i)]->sound);
        }
        groupPosition = 0;
    }
    currentHalf = 0;
    bool formatSet = false;
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel* track = threadTracks[size_t(i)];
        {
            MutexLock hold(&lock);
            // Starts at the target gain, so the first fill has no ramp.
            track->lastGain = trackGains[size_t(i)];
        }
        if (track->decoderOpen) CloseTrack(track);
        const cAudio_Sound* sound = sounds[size_t(i)];
        track->sound = sounds[size_t(i)];
        const bool opened = sound && sound->streamed ? track->OpenFile(sound->streamPath.c_str(), nullptr)
                                                     : track->OpenMemory(nullptr);
        if (!opened) {
            LogError("failed to open stream file!");
            MutexLock hold(&lock);
            finished = true;
            return false;
        }
        vorbis_info* info = ov_info(&track->decoder, -1);
        const int32_t trackChannels = info ? info->channels : 0;
        const int32_t trackRate = info ? int32_t(info->rate) : 0;
        if (trackChannels < 1 || trackChannels > 2) {
            LogError("sync track %d has %d channels; only mono and stereo tracks play\n", i, trackChannels);
            CloseTrack(track);
            continue;
        }
        // The first playable track sets the format. Samples are added without conversion, so a
        // 48000 Hz track in a 44100 Hz group would run at the wrong speed and is left out.
        if (!formatSet) {
            formatSet = true;
            MutexLock hold(&lock);
            channels = trackChannels;
            sampleRate = trackRate;
            alFormat = trackChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        } else if (trackChannels != channels || trackRate != sampleRate) {
            LogError("sync track %d (%d Hz, %d channels) differs from its group (%d Hz, %d channels) and is skipped\n",
                     i, trackRate, trackChannels, sampleRate, channels);
            CloseTrack(track);
            continue;
        }
        // The overlay's page reads the length under the lock.
        const int64_t length = ov_pcm_total(&track->decoder, -1);
        {
            MutexLock hold(&lock);
            track->inUse = true;
            trackInUse[size_t(i)] = 1;
            track->syncLength = length;
        }
        track->state = loop ? OGGSTATE_LOOPING : OGGSTATE_PLAYING;
        track->info = info;
        track->currentHalf = 0;
        if (DecodeAndMix(track, i) <= 0) CloseTrack(track);
    }
    if (!formatSet) return true;
    UpdatePosition();
    alBufferData(alBuffers[0], alFormat, staging[0], kMixBytes, sampleRate);
    currentHalf = 1;
    MixTracks();
    alBufferData(alBuffers[1], alFormat, staging[1], kMixBytes, sampleRate);
    alSourceQueueBuffers(alSource, 2, alBuffers);
    alSourcef(alSource, AL_GAIN, 1.0f);
    alSourcePlay(alSource);
    currentHalf = 0;
    MutexLock hold(&lock);
    state = STATE_PLAYING;
    return true;
}

// The caller holds the lock. Appends what AddTrack has added since the last call, so an index
// means the same track in both lists.
void SOggSyncGroup::TakeNewTracks()
{
    for (size_t i = threadTracks.size(); i < tracks.size(); ++i) threadTracks.push_back(tracks[i]);
}

void SOggSyncGroup::EndThread(int32_t sourceState)
{
    if (sourceState == AL_PLAYING || sourceState == AL_PAUSED) alSourceStop(alSource);
    Unqueue();
    {
        MutexLock hold(&lock);
        TakeNewTracks();
    }
    for (SOggChannel* track : threadTracks)
        if (track->state != OGGSTATE_IDLE || track->decoderOpen) CloseTrack(track);
}

// One round: takes the request, acts on it, then refills while playing. True ends the thread. The
// lock is taken for short steps and not held over the decoding.
bool SOggSyncGroup::Pass()
{
    int32_t r;
    bool quit;
    {
        MutexLock hold(&lock);
        r = request;
        // One slot, emptied as it is read: a second request before the pass replaces the first.
        request = REQ_NONE;
        quit = quitRequested || finished;
        commandSnapshot.resize(tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            SOggChannel* track = tracks[i];
            commandSnapshot[i] = track->commands;
            track->sound = track->requestedSound;
            track->commands = 0;
            track->seekMs = int32_t(track->seekSeconds * 1000.0f);
        }
    }
    int32_t s = 0;
    alGetSourcei(alSource, AL_SOURCE_STATE, &s);
    if (quit) {
        EndThread(s);
        return true;
    }
    switch (r) {
    case REQ_PLAY:
        if (s != AL_PLAYING && !StartTracks()) {
            // A track did not open: the thread gives up at once.
            EndThread(s);
            return true;
        }
        break;
    case REQ_STOP: {
        Unqueue();
        MutexLock hold(&lock);
        for (int32_t i = 0; i < trackCount; ++i) tracks[size_t(i)]->mixPosition = 0;
        groupPosition = 0;
        state = STATE_STOPPED;
        break;
    }
    case REQ_PAUSE: {
        if (s == AL_PLAYING) alSourcePause(alSource);
        MutexLock hold(&lock);
        state = STATE_PAUSED;
        break;
    }
    case REQ_RESUME: {
        if (s == AL_PAUSED) alSourcePlay(alSource);
        MutexLock hold(&lock);
        state = STATE_PLAYING;
        break;
    }
    default: break;
    }
    int32_t now;
    bool active = false;
    {
        MutexLock hold(&lock);
        now = state;
        for (int32_t i = 0; i < trackCount; ++i) active = active || tracks[size_t(i)]->IsActive();
    }
    if (now != STATE_PLAYING) {
        restarted = false;
        return false;
    }
    int32_t processed = 0;
    alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
    if (active) {
        for (int32_t i = 0; i < processed; ++i) {
            uint32_t b = 0;
            alSourceUnqueueBuffers(alSource, 1, &b);
            // Mixing adds to the half, so the old samples must go first.
            std::memset(staging[currentHalf], 0, kMixBytes);
            MixTracks();
            // Uploaded whole even if tracks ended early, which keeps the buffers equal in size, as
            // GetSyncGroupTrackPosition assumes.
            alBufferData(b, alFormat, staging[currentHalf], kMixBytes, sampleRate);
            alSourceQueueBuffers(alSource, 1, &b);
            currentHalf ^= 1;
        }
        if (s != AL_PLAYING) {
            // The source state was read before the request was handled, so the pass that starts
            // playback still finds the source not playing. That first time sets restarted; later
            // ones, with tracks still active, mean the refill came too late and count as
            // underruns.
            if (restarted) {
                MutexLock hold(&lock);
                ++underruns;
            } else {
                restarted = true;
            }
            alSourcePlay(alSource);
        }
    } else {
        // No track is active: the queued buffers play out without a refill, and the state changes
        // to stopped when the queue is empty.
        for (int32_t i = 0; i < processed; ++i) {
            uint32_t b = 0;
            alSourceUnqueueBuffers(alSource, 1, &b);
        }
        int32_t queued = 0;
        alGetSourcei(alSource, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) {
            MutexLock hold(&lock);
            state = STATE_STOPPED;
        }
    }
    return false;
}

int32_t COggAudio::CreateSyncGroup(bool loop)
{
    auto group = std::make_unique<SOggSyncGroup>();
    group->loop = loop;
    int32_t slot = 0;
    while (slot < g_used && g_groups[size_t(slot)]) ++slot;
    if (slot == g_used) ++g_used;
    if (size_t(slot) >= g_groups.size()) g_groups.resize(size_t(slot) + 8);
    const int32_t pools = std::max(PoolCount(), 1);
    // The track limit is one pool's share: 128 channels in 4 pools give 32. If the thread does not
    // start, the slot holds a group that is not alive, and calls with its index find no group.
    group->Create(slot, ChannelCount() / pools);
    g_groups[size_t(slot)] = std::move(group);
    return slot;
}

void COggAudio::DestroySyncGroup(int32_t index)
{
    if (index >= 0 && size_t(index) < g_groups.size()) DestroyAt(size_t(index));
}

int32_t COggAudio::AddSyncTrack(int32_t index, cAudio_Sound* sound)
{
    SOggSyncGroup* group = Group(index);
    return group ? group->AddTrack(sound) : -1;
}

namespace {

void Request(int32_t index, int32_t what)
{
    if (SOggSyncGroup* group = Group(index)) {
        MutexLock hold(&group->lock);
        // A play request for a group without tracks is dropped.
        if (what != SOggSyncGroup::REQ_PLAY || group->trackCount > 0) group->request = what;
    }
}

int32_t GroupState(int32_t index)
{
    SOggSyncGroup* group = Group(index);
    if (!group) return -1;
    MutexLock hold(&group->lock);
    return group->state;
}

}  // namespace

void COggAudio::StartSyncGroup(int32_t index) { Request(index, SOggSyncGroup::REQ_PLAY); }

void COggAudio::StopSyncGroup(int32_t index) { Request(index, SOggSyncGroup::REQ_STOP); }

void COggAudio::PauseSyncGroup(int32_t index) { Request(index, SOggSyncGroup::REQ_PAUSE); }

void COggAudio::ResumeSyncGroup(int32_t index) { Request(index, SOggSyncGroup::REQ_RESUME); }

bool COggAudio::IsSyncGroupPaused(int32_t index) { return GroupState(index) == SOggSyncGroup::STATE_PAUSED; }

bool COggAudio::IsSyncGroupPlaying(int32_t index)
{
    const int32_t state = GroupState(index);
    return state == SOggSyncGroup::STATE_PLAYING || state == SOggSyncGroup::STATE_PAUSED;
}

float COggAudio::GetSyncGroupTrackPosition(int32_t index)
{
    SOggSyncGroup* group = Group(index);
    if (!group) return -1.0f;
    int32_t rate, format;
    int64_t position;
    {
        MutexLock hold(&group->lock);
        rate = group->sampleRate;
        format = group->alFormat;
        position = group->groupPosition;
    }
    const int32_t c = ChannelsFromFormat(format);
    if (rate <= 0 || c <= 0) return -1.0f;
    int32_t s = 0, q = 0, p = 0;
    alGetSourcei(group->alSource, AL_SAMPLE_OFFSET, &s);
    alGetSourcei(group->alSource, AL_BUFFERS_QUEUED, &q);
    alGetSourcei(group->alSource, AL_BUFFERS_PROCESSED, &p);
    const int32_t pending = std::max(q - p, 0);
    // The position counts what has been mixed, which is ahead of what is heard by the pending
    // buffers. One buffer holds 8192 samples, or 4096 stereo frames: 12288 - 2 * 4096 + 1000 =
    // 5096 frames, about 0.116 s at 44100 Hz.
    const int64_t frames = position - int64_t(pending) * (8192 / c) + s;
    return float(double(frames) / double(rate));
}

void COggAudio::SetDebugSyncGroup(int32_t index) { g_debugGroup = index; }

int32_t COggAudio::DebugSyncGroup() { return g_debugGroup; }

int32_t OggSync_UsedCount() { return g_used; }

SOggSyncGroup* COggAudio::SyncGroupAt(int32_t index) { return Group(index); }

void OggSync_Tick()
{
    for (size_t slot = 0; slot < g_groups.size(); ++slot) {
        SOggSyncGroup* group = g_groups[slot].get();
        if (!group || !group->alive) continue;
        {
            // The tracks' gains as the thread is to mix them.
            MutexLock hold(&group->lock);
            for (int32_t i = 0; i < group->trackCount; ++i) {
                const cAudio_Sound* sound = group->tracks[size_t(i)]->requestedSound;
                if (sound) group->trackGains[size_t(i)] = sound->gain.Get();
            }
        }
        // Done after the lock is released, since DestroyAt waits for the thread and destroys the
        // lock.
        if (group->ReportErrors()) DestroyAt(slot);
    }
}

void OggSync_DestroyAll()
{
    // Waits for the threads one after another; the emptied slots stay and can be reused.
    for (size_t slot = 0; slot < g_groups.size(); ++slot) DestroyAt(slot);
}
