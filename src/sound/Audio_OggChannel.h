// Ogg stream channels and the stream pools that own them. A channel plays
// one Ogg Vorbis stream (a file, or a compressed sound's bytes in memory)
// on one voice's source through two AL buffers that take turns in the
// source's queue; a pool is one worker thread ("OggThread") with one
// channel per voice it serves.
//
// Units: a frame is one sample of every channel of the stream; positions
// and lengths inside a channel count frames, requests arrive in seconds and
// starts and seeks reach the decoder in whole milliseconds.
//
// Buffer data: the AL layer keeps a pointer to what alBufferData is given.
// Buffer 0 always plays from staging half 0 and buffer 1 from half 1, and a
// half is written again only after its buffer has been unqueued.
//
// Locks: the pool lock "OggMutex" (re-entrant) guards each channel's request
// fields, its loop flag and range writes, its position marks and `inUse`,
// and the pool's error text and quit request. It is never held together
// with another pool's lock; the AL context lock may be taken inside it,
// never the other way round. The worker reads `state`, `looping`,
// `loopStart` and `loopEnd` outside the lock, so those are atomics.
//
// Worker threads never print and never touch a voice: errors go into the
// pool's error text, which the main thread prints, and the main thread's
// tick releases a voice once its channel's `inUse` is clear.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "host/Thread.h"

struct cAudio_Sound;
class CNoise;
struct SOggStreamPool;

constexpr int32_t kOggHalfBytes = 16384;
constexpr int32_t kOggErrorTextSize = 2048;

enum OggCommand : uint8_t {
    OGGCMD_START = 0x01,
    OGGCMD_LOOP = 0x02,
    OGGCMD_START_PAUSED = 0x04,
    OGGCMD_STOP = 0x08,  // only as the whole byte
    OGGCMD_SEEK = 0x10,
};

enum OggChannelState : int32_t {
    OGGSTATE_IDLE = 0,
    OGGSTATE_OPENING = 1,
    OGGSTATE_OPENED = 2,
    OGGSTATE_PLAYING = 3,
    OGGSTATE_LOOPING = 4,
    OGGSTATE_DRAINING = 5,
};

// The memory source's callbacks (the data source is the channel): reads
// and seeks are bounded by the channel's memory bytes.
size_t OggMemory_Read(void* dst, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMemory_Close(void* channel);
long OggMemory_Tell(void* channel);

// The text of a vorbisfile result code.
const char* OggErrorText(int code);

// The 2047-character error text a worker appends to and the main thread
// prints; `pending` says there is something to print. Callers hold the
// owner's lock.
struct OggErrorLog {
    char text[kOggErrorTextSize] = {};
    bool pending = false;

    // Formats into 255 characters at most, then appends what still fits.
    void Append(const char* fmt, va_list args);
    // Prints "Error (thread index %d): " and the text, then clears it.
    void Flush(int32_t index);
};

// One position mark: the stream frame that plays at an offset of a buffer.
struct OggMark {
    int64_t bufferFrame;
    int64_t streamFrame;
};

struct SOggChannel {
    SOggChannel();
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Makes the two AL buffers and the staging block; source -1: none.
    void Attach(int32_t source);
    // Open a stream (state 2 on success). With a pool, failures are logged.
    bool OpenFile(const char* path, SOggStreamPool* pool);
    bool OpenMemory(SOggStreamPool* pool);
    // Stops the source, unqueues everything, closes the decoder; idle.
    void Stop(SOggStreamPool* pool);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoop(bool flag);
    int64_t GetLoopEnd() const;
    bool InLoopRange(int64_t frame) const;
    bool IsActive() const;

    // Feeding (the pass).
    int32_t FillBuffer(SOggStreamPool* pool, uint32_t buffer, bool loop);
    void Start(SOggStreamPool* pool);
    void Service(SOggStreamPool* pool, bool loop);
    // Stops the source, unqueues every buffer and empties the marks.
    void Unqueue(SOggStreamPool* pool);
    // Fills both buffers afresh and plays; false when the first gave nothing.
    bool Prime(SOggStreamPool* pool, bool loop);

    int32_t Channels() const { return info ? info->channels : 1; }
    int32_t Rate() const { return info ? int32_t(info->rate) : 0; }

    OggVorbis_File decoder{};
    bool decoderOpen = false;
    // The result of the last open (0 or a vorbisfile code).
    int32_t openResult = 0;
    vorbis_info* info = nullptr;
    uint8_t* stagingBlock = nullptr;
    uint8_t* staging[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    uint32_t alBuffers[2] = {0, 0};
    int32_t alSource = -1;
    int32_t voiceIndex = -1;
    cAudio_Sound* sound = nullptr;
    CNoise* voice = nullptr;
    // The bytes a memory source reads (the sound's Ogg data) and its place.
    const uint8_t* memoryData = nullptr;
    uint32_t memorySize = 0;
    uint32_t memoryReadPos = 0;
    std::atomic<int32_t> state{OGGSTATE_IDLE};
    std::atomic<bool> looping{false};
    int32_t startMs = 0;
    int64_t decodePosition = 0;
    int64_t totalFrames = 0;
    std::atomic<int64_t> loopStart{0};
    std::atomic<int64_t> loopEnd{0};
    // One entry per queued buffer holding data, oldest first.
    std::deque<std::vector<OggMark>> bufferMarks;
    bool buffersCreated = false;

    // Request fields (pool lock).
    bool inUse = false;
    uint8_t commands = 0;
    cAudio_Sound* requestedSound = nullptr;
    CNoise* requestedVoice = nullptr;
    uint32_t listenerMask = 1;
    float seekSeconds = 0.0f;
    // The voice's loop points in seconds, taken with the start request and
    // kept up to date by the voice's loop setters, so the worker never reads
    // the voice.
    double requestedLoopStart = 0.0;
    double requestedLoopEnd = 0.0;
    int32_t seekMs = 0;
    // The start being made pauses its source right after it plays.
    bool startPaused = false;
    // The listener mask the pass plays with, taken with the requests.
    uint32_t playMask = 1;

    // Sync-group tracks: the gain at the end of the last block mixed, the
    // frames mixed since the group started, the track's length (the lap of
    // a looping group).
    float lastGain = 1.0f;
    int64_t mixPosition = 0;
    int64_t syncLength = INT64_MAX;
};

struct SOggStreamPool {
    SOggStreamPool() = default;
    ~SOggStreamPool();
    SOggStreamPool(const SOggStreamPool&) = delete;
    SOggStreamPool& operator=(const SOggStreamPool&) = delete;

    // Serves the n channels of voices k, k + p, ... and starts the thread;
    // false (nothing made) when the last voice would have no source. The
    // channels themselves are made as their voices reach them.
    bool Create(int32_t k, int32_t poolCount, int32_t n);
    // Channel c, made first (with those before it) when it is not yet;
    // none outside the pool's n. Main thread only.
    SOggChannel* Channel(int32_t c);
    void Stop();
    void Free();
    void Lock() { Mutex_Lock(&lock); }
    void Unlock() { Mutex_Unlock(&lock); }
    // The tick's share: prints the error text; in polling mode runs a pass
    // at most every 16 ms when this pool has no thread of its own.
    void Service();
    void LogError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    void StartChannel(int32_t c, cAudio_Sound* sound, CNoise* voice);
    void SetStartPaused(int32_t c, bool paused);
    void StopChannel(int32_t c);
    void SetPosition(int32_t c, float seconds);
    void SetLoopStart(int32_t c, double seconds);
    void SetLoopEnd(int32_t c, double seconds);
    void SetLoop(int32_t c, bool loop);

    int64_t lastPollTime = 0;
    OggErrorLog error;
    bool quitRequested = false;
    bool active = false;
    bool threadStarted = false;
    // The channels made so far (grown under the lock) and how many: the
    // pass works on its own copy, taken under the lock.
    std::vector<SOggChannel*> channels;
    int32_t channelCount = 0;
    int32_t channelLimit = 0;
    int32_t channelStride = 0;
    std::vector<SOggChannel*> passChannels;
    int32_t poolIndex = -1;
    std::vector<uint8_t> commandSnapshot;
    Mutex lock;
    // Only a pool whose thread did not start is polled, so one pool's
    // passes never run on two threads at once.
    CThread thread;
};

// One feeding pass; true when the pool was asked to quit and has closed its
// channels.
bool OggThread_Pass(SOggStreamPool* pool);

// Main-thread polling: set by the first failed thread start, for the run.
bool OggStream_Polling();
// Test seams: make every later pool thread start fail (as the system would
// refuse it), and end polling mode.
void OggStream_FailThreadStarts(bool fail);
bool OggStream_ThreadStartsFail();
void OggStream_ResetPolling();
