// The Ogg stream service: compressed sounds (Ogg Vorbis bytes in memory)
// and streamed sounds (Ogg Vorbis files read while they play) play on the
// voices of the audio core through four stream pools, each a worker thread
// with one channel per voice it serves: voice v (its source index) is
// channel v div 4 of pool v mod 4. Every operation here runs on the main
// thread and writes a request into the voice's channel under its pool's
// lock; the pool's next feeding pass carries it out. The per-frame tick
// prints the workers' error texts, releases the voices whose channels have
// finished and frees the stream records left for it.
//
// Also here: decoding a whole compressed sound into one AL buffer at load
// and reading a sound's stream information, both on the calling thread.
#pragma once
#include <cstdint>
#include <vector>

struct cAudio_Sound;
class CNoise;
struct SOggChannel;
struct SOggStreamPool;
struct SOggSyncGroup;

class COggAudio {
public:
    // Serves sourceCount sources with poolCount pools; no pool is made yet.
    static void Init(int32_t poolCount, int32_t sourceCount);
    static void Shutdown();
    // The channel index, or -1 when the sound cannot be played on the voice
    // (a streamed sound without a file, a voice that has no channel).
    static int32_t PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t syncGroup);
    // Resolves a streamed sound's path when needed, then reads its stream
    // information into the record.
    static void ReadSoundInfo(cAudio_Sound* sound);
    static SOggChannel* FindChannel(int32_t v);
    // Pool v mod poolCount, created when inactive; none when it cannot be.
    static SOggStreamPool* GetPool(int32_t v, int32_t* channel);
    static void PauseVoice(int32_t v);
    static void ResumeVoice(int32_t v, CNoise* voice);
    static void StopVoice(int32_t v);
    static void SetVoicePosition(int32_t v, float seconds);
    static void SetVoiceLoopStart(int32_t v, double seconds);
    static void SetVoiceLoopEnd(int32_t v, double seconds);
    static void SetVoiceLoop(int32_t v, bool loop);
    // The stream frame a streamed voice plays, as seconds: from the marks of
    // the buffer playing, its sample offset and the processed count, read
    // together under the pool lock. 0 while the sound's rate is unknown.
    static float GetVoiceTrackPosition(const CNoise* voice);
    static void Tick(const std::vector<CNoise*>& voices);

    // Sync groups (indices into the group table; an index that names no
    // group, or a group whose thread did not start, is ignored).
    static int32_t CreateSyncGroup(bool loop);
    static void DestroySyncGroup(int32_t index);
    // The new track's index; -1 for an index that names no group, and -1
    // with a warning for a full group.
    static int32_t AddSyncTrack(int32_t index, cAudio_Sound* sound);
    static void StartSyncGroup(int32_t index);
    static void StopSyncGroup(int32_t index);
    static void PauseSyncGroup(int32_t index);
    static void ResumeSyncGroup(int32_t index);
    static bool IsSyncGroupPaused(int32_t index);
    static bool IsSyncGroupPlaying(int32_t index);
    // Seconds, or -1 before the group has a format.
    static float GetSyncGroupTrackPosition(int32_t index);
    static void SetDebugSyncGroup(int32_t index);
    // The overlay's sync-group page for the group SetDebugSyncGroup named.
    static void DrawDebug();
    static int32_t DebugSyncGroup();
    static SOggSyncGroup* SyncGroupAt(int32_t index);
    // True when the service polls on the main thread (a thread did not
    // start).
    static bool PollsOnMainThread();
    static int32_t PoolCount();
    static int32_t ChannelCount();
    static SOggStreamPool* PoolAt(int32_t k);
};

// Decodes a compressed sound's Ogg bytes whole into one AL buffer whose
// block (from MemoryManager) the caller marks as owned; 0 on failure.
uint32_t DecompressOgg(cAudio_Sound* sound);
// Fills a sound's length, rate, channel count and frame count from its
// stream; fields stay as they were when the stream does not open.
void OggStream_ReadInfo(cAudio_Sound* sound);
// The largest decoded block DecompressOgg allocates (bytes); larger streams
// are refused with the allocation message.
void OggDecode_SetSizeCap(uint64_t bytes);
uint64_t OggDecode_SizeCap();
