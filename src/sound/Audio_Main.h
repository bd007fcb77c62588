// The audio system's life cycle, its switches, its per-frame tick and the
// audio lock.
//
// The audio lock ("Audio Mixer Mutex") is held by the mixer for every block
// it mixes and by the bus operations, and by nothing else: the frame tick
// runs the audio tick under the buffer-table lock instead, so a long step
// or a room load never holds up the mixing thread. Whoever takes the audio
// lock or "ALC" does bounded work inside it (no file reads, no decoding,
// no large allocations), so the mixing thread waits about one block at
// most.
#pragma once
#include <cstdint>

// The -noaudio switch (set from the command line before Audio_Init) and the
// game's audio-enabled flag.
void Audio_SetNoAudio(bool on);
void Audio_SetEnabledFlag(bool on);
bool Audio_NoAudio();
// Back end of audio_system: 1 while audio runs.
int32_t Audio_IsEnabled();

// First step of game preparation: opens the output device and the context.
void Audio_Init();
// Per-frame update on the main thread.
void Audio_Tick();
// Posts the audio system's status once the game has started (also with
// audio off): a System event (async kind 75) whose map holds "event_type"
// "audio_system_status" and "status" "available". Audio_StatusPosts counts
// the posts.
void Audio_PostSystemStatus();
int Audio_StatusPosts();
// Shutdown: stops the sources, closes the device, frees the context.
void Audio_Shutdown();

// Takes and leaves the audio lock (re-entrant; made on first use).
void Audio_Lock();
void Audio_Unlock();

// Logs a pending AL error with a label; returns the code, 0 for none.
int32_t Audio_CheckALError(const char* label);

// What the audio window shows: blocks mixed, underruns of the output.
struct AudioDeviceStats {
    bool open = false;
    int frequency = 0;
    int channels = 0;
    uint64_t blocks = 0;
    uint64_t underruns = 0;
};
AudioDeviceStats Audio_GetDeviceStats();

// The audio window (audio_debug, -audiodebug). Its text line names the
// output, the blocks mixed and the underruns, and the waveforms come from
// ALC_CopyMixLog; while the window is shown, shutdown writes the line to the
// debug console as well.
void Audio_SetDebugWindow(bool on);
// audio_sync_group_debug: the overlay shows the group's page (the switch
// word becomes 0x40000020), or, for -1, nothing at all (the word is 0).
void Audio_SetSyncGroupDebug(int32_t index);
// The overlay's audio page (the sync-group view), drawn while it is on.
void Audio_DrawDebug();
bool Audio_DebugWindowShown();
// Writes the line (without a newline) into out; returns its length.
int Audio_DebugWindowText(char* out, int size);

// Registers the audio builtins (the "Sound.." group), the stream builtins
// among them.
void Function_Sound_Init();
void Function_Stream_Init();
// Properties, emitters, listener, falloff, buses and effects.
void Function_AudioSpace_Init();
// Buffer sounds, recording, the system queries, the MCI command and the
// deprecated music builtins.
void Function_SoundSystem_Init();
// The body of effect_clear, which the particle registrar adds.
struct RValue;
class VXObjectBase;
void Function_EffectClear(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
