// Buffer sounds and play queues: sounds that game code makes at run time
// from PCM bytes it holds in byte buffers.
//
// A buffer sound (ids 100000 + slot) plays a byte range of one buffer in
// place: its AL buffer points at the buffer's bytes, and it holds a
// reference on the buffer for its whole life, which blocks buffer_delete
// and buffer_resize, so those bytes never move or vanish under the mixer.
// A play queue (ids 200000 + slot) is a sound without data of its own: each
// range queued to it becomes a buffer sound whose AL buffer is appended to
// the source of the queue's voice; once per tick the finished ones come off
// the source, are freed and reported to game code (async kind 74).
//
// Everything here runs on the main thread (builtins and the audio tick).
#pragma once
#include <cstdint>

class CNoise;
struct cAudio_Sound;

constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kPlayQueueIdBase = 200000;
// Slots per table: a slot past this would give an id of another range.
constexpr int32_t kSoundTableSlots = 100000;

// Formats are the buffer data types buffer_u8 (1) and buffer_s16 (4);
// channels 1 is stereo, 0 and 2 one channel. -1 on every refusal, which
// leaves no record, AL buffer or buffer reference behind.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// The id of the queue's voice, or -1.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// 1 when freed, else 0. A buffer sound whose AL buffer still stands in a
// queue is not freed here: it goes when it comes off the queue.
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_FreePlayQueue(int32_t queueId);

// Takes the finished buffers off the voice's source, frees their buffer
// sounds and, for a play-queue voice, posts one event per buffer.
void Audio_ProcessPlayQueue(CNoise* voice, int32_t queueId, bool shutdown);
// The tick's step: every queue whose voice still serves it.
void Audio_ProcessPlayQueues();

cAudio_Sound* Audio_GetBufferSound(int32_t id);
cAudio_Sound* Audio_GetPlayQueue(int32_t id);
// The voice that serves the queue now, or null; a voice that was handed to
// another sound is forgotten here.
CNoise* Audio_QueueVoice(int32_t queueId);
// The pool is about to delete its voices: no queue may keep one.
void Audio_ForgetQueueVoices();
// Shutdown: releases every record of both tables and their references.
void Audio_FreeBufferSounds();
void Audio_UpdateBufferSoundGains();
