// The sound output stream: SDL2 audio behind a ring of finished frames.
//
// The engine's mixing thread produces blocks and pushes them into the ring;
// the system's audio callback only copies finished frames out of it. The
// callback takes no engine lock and never waits: when the ring holds fewer
// frames than it asks for, it plays what is there, fills the rest with
// silence and counts an underrun. Samples are 32-bit floats, interleaved.
#pragma once
#include <cstdint>

struct PlatformAudioOutput;  // opaque

struct PlatformAudioGrant {
    int frequency = 0;
    int channels = 0;
    // Frames the system asks for in one callback.
    int callbackFrames = 0;
};

// Opens the default output device asking float32 at the given rate and
// channel count; the system may change the rate and the channel count
// (never the sample type). The ring holds ringFrames frames of the granted
// channel count. Null when the system refuses; the stream starts paused.
PlatformAudioOutput* Platform_AudioOpen(int frequency, int channels, int ringFrames,
                                        PlatformAudioGrant* granted);
void Platform_AudioClose(PlatformAudioOutput* out);
// Starts and pauses the system's callbacks.
void Platform_AudioStart(PlatformAudioOutput* out);
void Platform_AudioPause(PlatformAudioOutput* out);

// Producer side (one thread): frames the ring can take now, pushing at most
// that many, and waiting until the callback frees space (false on time-out).
uint32_t Platform_AudioWritableFrames(PlatformAudioOutput* out);
void Platform_AudioPush(PlatformAudioOutput* out, const float* frames, uint32_t count);
bool Platform_AudioWaitForSpace(PlatformAudioOutput* out, int timeoutMillis);

// Callbacks that found the ring short, counted once frames first arrived.
uint64_t Platform_AudioUnderruns(PlatformAudioOutput* out);

// Test hook: while set, every open is refused as if no device existed.
void Platform_AudioRefuseOpens(bool refuse);
