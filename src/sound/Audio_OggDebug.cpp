// The sync-group page of the debug overlay: the group named by
// audio_sync_group_debug, its queued buffers with a play-position marker,
// and a line per track coloured by the group source's state.
#include "host/Debug_Overlay.h"
#include "host/Thread.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggSync.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// Draws one page of text and bars at fixed places from values it gathers first. DrawDebug picks
// the group, takes its underruns, position and track list in one locked block, then asks the AL
// source for its queue and state without the lock and draws. SoundName and LineColour turn a
// track's sound and that state into the line's text and colour. A missing group leaves a single
// line with the slot count.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Packed with alpha in the top byte, then blue, green and red, so opaque red is 0xFF0000FF and
// opaque blue 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// Matches by pointer in the sound table; a sound that is not in it shows its file name instead.
const char* SoundName(const cAudio_Sound* sound)
{
    if (!sound) return "NULL";
    for (int32_t i = 0, n = Audio_SoundCount(); i < n; ++i)
        if (Audio_GetSound(i) == sound) return Audio_GetSoundName(i);
    return sound->fileName.c_str();
}

// A source that plays, or reports some other state, lands in the default: green above a gain of
// 0.01, red otherwise or without a sound.
uint32_t LineColour(int32_t state, const cAudio_Sound* sound)
{
    switch (state) {
    case AL_INITIAL: return kYellow;
    case AL_PAUSED: return kBlue;
    case AL_STOPPED: return kMagenta;
    default: return sound && sound->gain.Get() > 0.01f ? kGreen : kRed;
    }
}

struct TrackView {
    cAudio_Sound* sound;
    int64_t syncLength;
};

}  // namespace

void COggAudio::DrawDebug()
{
    const int32_t index = DebugSyncGroup();
    if (index == -1) return;
    const float line = Debug_LineHeight();
    SOggSyncGroup* group = SyncGroupAt(index);
    if (!group || !group->alive) {
        Debug_DrawTextf(10, 100, kBlack, kWhite, "Audio Sync Count %d", OggSync_UsedCount());
        return;
    }
    // What the group's thread writes is read under its lock; the thread's
    // decoders are never touched from here.
    std::vector<TrackView> tracks;
    int32_t underruns;
    int64_t position;
    {
        MutexLock hold(&group->lock);
        underruns = group->underruns;
        position = group->groupPosition;
        for (int32_t j = 0; j < group->trackCount; ++j) {
            const SOggChannel* t = group->tracks[size_t(j)];
            tracks.push_back({t->requestedSound, t->syncLength});
        }
    }
    Debug_DrawTextf(10, 100, kBlack, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                    OggSync_UsedCount(), index, int32_t(tracks.size()), underruns);
    int32_t queued = 0, offset = 0, state = 0;
    alGetSourcei(group->alSource, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->alSource, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(group->alSource, AL_SOURCE_STATE, &state);
    const float bars = 100 + 2 * line;
    for (int32_t i = 0; i < queued; ++i) Debug_DrawRect(float(10 + 105 * i), bars, 100, line, kWhite);
    const int32_t channels = !tracks.empty() && tracks[0].sound ? tracks[0].sound->channels : 1;
    // Frames become bytes, and 16384 bytes become 100 pixels: 2048 stereo frames are 8192 bytes,
    // so the marker stands 50 pixels in. The product is formed in 64 bits so a large offset cannot
    // overflow.
    Debug_DrawRect(10 + float(int64_t(offset) * 2 * channels * 100 / 16384), bars, 1, line, kRed);
    Debug_DrawTextf(10, bars, kBlack, kWhite, "%d buffers queued", queued);
    const bool known = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    float y = 100 + 4 * line;
    for (size_t j = 0; j < tracks.size(); ++j, y += line) {
        cAudio_Sound* sound = tracks[j].sound;
        int32_t soundChannels = 1, rate = 44100;
        int64_t total = 0;
        if (sound) {
            // A rate of zero or less counts as not read yet, so the sound's information is read
            // when its line is first drawn.
            if (sound->sampleRate <= 0) ReadSoundInfo(sound);
            soundChannels = sound->channels;
            rate = sound->sampleRate;
            if (known) total = sound->lengthSamples;
        }
        Debug_DrawTextf(10, y, kBlack, LineColour(state, sound),
                        "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", int32_t(j),
                        SoundName(sound), static_cast<long long>(total), soundChannels, rate,
                        static_cast<long long>(tracks[j].syncLength), static_cast<long long>(position));
    }
}
