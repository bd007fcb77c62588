// Audio sync groups: tracks (compressed or streamed sounds) that one thread
// ("Ogg Sync Thread") decodes and mixes sample by sample into one block, so
// that they start, pause, resume and stop together on the group's own
// source. The main thread writes requests (stop 1, play 2, pause 3, resume
// 4) and adds tracks under the group lock; the thread carries them out on
// its next pass, about every 16 ms.
//
// Format: the group plays at the rate and channel count of the first track
// that opens at a start; a track that differs, or that has more than two
// channels, is skipped with a line in the group's error text.
//
// Gains: a track's sound gain is main-thread state; the tick publishes it
// to the track under the group lock, and the thread reads it there.
//
// A group whose thread could not start keeps its index as an empty group:
// it holds nothing, and every request and query on it does nothing.
#pragma once
#include <cstdint>

#include "sound/Audio_OggChannel.h"

struct SOggSyncGroup {
    enum Request : int32_t { REQ_NONE = 0, REQ_STOP = 1, REQ_PLAY = 2, REQ_PAUSE = 3, REQ_RESUME = 4 };
    enum State : int32_t { STATE_STOPPED = 0, STATE_PLAYING = 1, STATE_PAUSED = 2 };

    SOggSyncGroup() = default;
    ~SOggSyncGroup();
    SOggSyncGroup(const SOggSyncGroup&) = delete;
    SOggSyncGroup& operator=(const SOggSyncGroup&) = delete;

    // Makes room for n tracks, the source and buffers; with startThread,
    // starts the thread and, when that fails, frees everything again (false).
    bool Create(int32_t index, int32_t n, bool startThread = true);
    void Stop();
    void Free();
    // The new track's index; -1 (with a warning) when full.
    int32_t AddTrack(cAudio_Sound* sound);
    // Prints the pending error text; true when the thread has given up.
    bool ReportErrors();
    void UpdatePosition();
    void LogError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Adds bytes of 16-bit samples into the current mix half with a linear
    // gain ramp from `from` to `to`, clipping to ±32767.
    void MixInto(const int16_t* src, int32_t bytes, float from, float to);

    // The thread's work.
    bool Pass();
    bool StartTracks();
    void MixTracks();
    int32_t DecodeAndMix(SOggChannel* track, int32_t index);
    void CloseTrack(SOggChannel* track);
    void EndThread(int32_t sourceState);
    void Unqueue();
    // Brings the thread's copy of the track list up to date (lock held).
    void TakeNewTracks();

    OggErrorLog error;
    bool finished = false;
    bool quitRequested = false;
    bool threadStarted = false;
    // The group's resources exist (its lock, tracks, source and buffers).
    bool alive = false;
    // The tracks added so far (grown under the lock, by the main thread),
    // and the thread's own copy of the list, which it reads without the lock.
    std::vector<SOggChannel*> tracks;
    std::vector<SOggChannel*> threadTracks;
    // Each track's sound gain as the tick published it (group lock).
    std::vector<float> trackGains;
    std::vector<uint8_t> trackInUse;
    int32_t trackCapacity = 0;
    int32_t trackCount = 0;
    int32_t groupIndex = -1;
    int64_t groupPosition = 0;
    int32_t underruns = 0;
    int32_t sampleRate = 0;
    int32_t alFormat = 0;
    int32_t channels = 0;
    std::vector<uint8_t> commandSnapshot;
    Mutex lock;
    CThread thread;
    int32_t state = STATE_STOPPED;
    int32_t request = REQ_NONE;
    bool loop = false;
    uint8_t* stagingBlock = nullptr;
    int16_t* staging[2] = {nullptr, nullptr};
    uint32_t alBuffers[2] = {0, 0};
    uint32_t alSource = 0;
    int32_t currentHalf = 0;
    // Thread-local: the first restart while playing is not an underrun.
    bool restarted = false;
};

// The tick's share: publishes the tracks' gains, prints each group's error
// text and destroys the groups whose thread gave up.
void OggSync_Tick();
// Stops and destroys every group (shutdown).
void OggSync_DestroyAll();
// The group table's used count (slots up to the last group made).
int32_t OggSync_UsedCount();
