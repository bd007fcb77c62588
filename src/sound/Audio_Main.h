// The audio system's life cycle, its per-frame tick and the audio lock.
//
// The audio lock ("Audio Mixer Mutex") is held by the mixer for every block
// it mixes, and by the frame tick from the audio tick through the game step,
// the present and the room change, so the mixer never sees half-updated
// audio state.
#pragma once

// First step of game preparation: opens the audio device and context.
void Audio_Init();
// Per-frame update; the frame tick calls it with the audio lock held.
void Audio_Tick();
// Posts the audio system's status as an asynchronous event (start-up,
// after the game has started).
void Audio_PostSystemStatus();
// Shutdown: releases the audio layer.
void Audio_Shutdown();

// Takes and leaves the audio lock (re-entrant; made on first use).
void Audio_Lock();
void Audio_Unlock();

// Registers the audio builtins (the "Sound.." group).
void Function_Sound_Init();
