// The end-of-playback manager: game code learns that a play it started has
// ended through the playback-ended event (async kind 80). Per AL source it
// keeps the plays started there and not yet reported, oldest first; the
// mixing thread notes sources that ran out of data, the main thread notes
// stops, and the audio tick turns the notes into events in the order they
// were taken.
//
// Invariant: a source's name stands in the note queue at most as often as
// its list holds plays; the first k plays of a list (k = its notes) are the
// ended ones. A note for a source without an unnoted play is dropped, which
// absorbs a stop after the data ran out and a second stop.
//
// Locks: "EndOfPlaybackManager Mutex" guards the lists and the notes. It is
// never held together with "ALC" (the mixer reports after releasing it),
// and the events are built and posted after it is released.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct WatchedPlay {
    int32_t voiceId = 0;
    int32_t soundId = 0;
    bool wasStopped = false;
};

class EndOfPlaybackManager {
public:
    // Main thread: a play that started on the voice's source.
    static void Watch(int32_t sourceIndex, int32_t voiceId, int32_t soundId);
    static void WatchName(uint32_t sourceName, int32_t voiceId, int32_t soundId);
    // Mixing thread, never with "ALC" held: sources whose data ran out.
    static void SourcesFinished(const uint32_t* names, size_t count);
    // Main thread: the play on the voice's source was stopped.
    static void VoiceStopped(int32_t sourceIndex);
    // Main thread, when the source pool is rebuilt: every play not yet
    // reported is reported as stopped, in ascending source-name order.
    static void ReportAllStopped();
    // Main thread: the plays whose end has been noted, in note order,
    // appended to out (Update's first half).
    static void TakeEnded(std::vector<WatchedPlay>& out);
    // Main thread, first step of the audio tick: posts one event per ended
    // play, with "sound_id", "asset_id" and "was_stopped".
    static void Update();
    // Forgets every play without events (audio shutdown: the source names
    // may be handed out again by a later start).
    static void Clear();
};
