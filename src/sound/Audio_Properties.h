// Properties of sounds and voices as game code reads and changes them:
// gain with fades, pitch, listener masks, length, track position, the loop
// flag and loop points, and the queries exists, name, type and group. Ids
// of 400000 and up are voices (found only while active and not stopping),
// smaller ones sounds. Main thread only.
#pragma once
#include <cstdint>

void Audio_SoundGain(int32_t id, float gain, int32_t ms);
float Audio_SoundGetGain(int32_t id);
void Audio_SoundPitch(int32_t id, float pitch);
float Audio_SoundGetPitch(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
uint32_t Audio_SoundGetListenerMask(int32_t id);
float Audio_SoundLength(int32_t id);
float Audio_SoundGetTrackPosition(int32_t id);
void Audio_SoundSetTrackPosition(int32_t id, float seconds);
void Audio_SoundLoop(int32_t id, bool loop);
bool Audio_SoundGetLoop(int32_t id);
void Audio_SoundLoopStart(int32_t id, double seconds);
void Audio_SoundLoopEnd(int32_t id, double seconds);
double Audio_SoundGetLoopStart(int32_t id);
double Audio_SoundGetLoopEnd(int32_t id);
bool Audio_Exists(int32_t id);
const char* Audio_GetName(int32_t id);
int32_t Audio_GetType(int32_t id);
int32_t Audio_SoundGetAudioGroup(int32_t id);
