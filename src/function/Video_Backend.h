// The media session behind the video player: one opened video whose decoder
// runs on a thread of its own, reporting session events and decoded YUY2
// frames to a sink. The player (Video_Player.cpp) follows the events with
// its state machine; the FFmpeg back-end (Video_FFmpeg.cpp) serves real
// files and URLs, and tests install a fake through Video_SetBackendFactory.
//
// Threads. Every call of VideoBackend may come from the main thread or from
// the sink's own event handler on the back-end thread (a looping player
// restarts from there); the back-end queues the request and answers at
// once. The sink is called only on the back-end thread, one call at a
// time, and never after Shutdown has returned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Session event types (the numbers the player's state machine keys on).
enum VideoEventType : int32_t {
    kVideoEventError = 1,
    kVideoEventStarted = 103,
    kVideoEventPaused = 104,
    kVideoEventStopped = 105,
    kVideoEventClosed = 106,
    kVideoEventCapabilities = 110,
    kVideoEventTopologyStatus = 111,
    kVideoEventEnded = 211,
    kVideoEventSinkInvalidated = 312,
};

// Session capability bits: the source can seek.
constexpr uint32_t kVideoCanSeek = 2;

struct VideoEvent {
    int32_t type = 0;
    int32_t status = 0;         // below 0: the session failed
    bool hasCapabilities = false;
    uint32_t capabilities = 0;  // with kVideoEventCapabilities
};

class VideoSink {
public:
    virtual void OnVideoEvent(const VideoEvent& event) = 0;
    // One decoded frame as YUY2 bytes: rows of the stride the back-end
    // reported at open, `count` bytes in all.
    virtual void OnVideoSample(const uint8_t* bytes, size_t count) = 0;

protected:
    ~VideoSink() = default;
};

// What opening learns of the source. Sizes stay 0 without a video stream.
struct VideoSourceInfo {
    int64_t duration = 0;  // 100-ns units
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;   // bytes per YUY2 row of each sample
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    // Resolves the source and its streams, synchronously. False when the
    // source cannot be opened or holds nothing to play; the back-end then
    // calls the sink no more.
    virtual bool Open(const char* url, VideoSink* sink, VideoSourceInfo* info) = 0;
    // Plays from the current position; kVideoEventStarted follows.
    virtual bool Start() = 0;
    // Plays from a position in 100-ns units; kVideoEventStarted follows.
    virtual bool StartAt(int64_t position) = 0;
    virtual bool Pause() = 0;
    // Ends the session; kVideoEventClosed is the last event.
    virtual bool Close() = 0;
    // Stops the thread and releases the source. Returns once no sink call
    // runs or can run any more.
    virtual void Shutdown() = 0;
    // The presentation clock in 100-ns units; false when it can't tell.
    virtual bool Time(int64_t* position) = 0;
    // The audio stream's volume; false while the stream has no volume
    // service (no audio stream, or no audio output).
    virtual bool GetVolume(float* volume) = 0;
    virtual bool SetVolume(float volume) = 0;
};

using VideoBackendFactory = std::unique_ptr<VideoBackend> (*)();
// Null restores the FFmpeg back-end.
void Video_SetBackendFactory(VideoBackendFactory factory);
std::unique_ptr<VideoBackend> Video_CreateFFmpegBackend();
// The clock the FFmpeg back-end presents by, in nanoseconds from any start;
// null restores the steady clock. Tests move a clock of their own.
using VideoClock = int64_t (*)();
void Video_SetClock(VideoClock clock);
