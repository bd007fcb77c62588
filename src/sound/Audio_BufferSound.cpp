// Buffer sounds and play queues: the two tables, creation and release, the
// queueing of ranges on a queue's voice and the return of finished buffers.
#include "sound/Audio_BufferSound.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/IBuffer.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Turns byte ranges of script buffers into playable sounds and strings them together on play
// queues. Audio_QueueBufferSound makes a buffer sound with the queue's stored format, finds or
// allocates a voice and appends the AL buffer to that voice's source; Audio_ProcessPlayQueues
// later takes finished buffers off, frees their records and posts an event for each. Both tables
// build ids from a base plus the slot number and reuse freed slots, so an id can later name
// another record. The queued mark joins the two sides: while it is set, Audio_FreeBufferSound
// refuses the record, and taking the buffer off the source clears it.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kAsyncAudioPlayback = 74;

// One entry of the buffer sound table; it owns its record, and a null sound marks the slot as
// empty.
struct BufferSlot {
    std::unique_ptr<cAudio_Sound> sound;
    // The AL buffer stands in a source's queue: the AL layer does not
    // count that use, so the record must outlive it.
    bool queued = false;
    // Lets TakeSlot test an entry the same way it tests the bare unique_ptr of the queue table.
    explicit operator bool() const { return sound != nullptr; }
};

std::vector<BufferSlot> g_bufferSounds;
std::vector<std::unique_ptr<cAudio_Sound>> g_playQueues;
// No slot below these is empty: a new record looks from there.
size_t g_bufferSoundsFree = 0;
size_t g_playQueuesFree = 0;

bool FormatAccepted(int32_t format) { return format == kFormatU8 || format == kFormatS16; }
bool ChannelsAccepted(int32_t channels) { return channels >= 0 && channels <= 2; }

// Maps an id to its entry, or to null for an id out of range or an empty slot; 100003 gives slot
// 3. The pointer leads into the vector, so it holds only until TakeSlot appends a slot.
BufferSlot* BufferSlotOf(int32_t id)
{
    // Widened first, since an id near the lowest int32 value would overflow in the subtraction.
    // The -1 of a failed creation becomes slot -100001 and is refused.
    const int64_t slot = int64_t(id) - kBufferSoundIdBase;
    if (slot < 0 || slot >= int64_t(g_bufferSounds.size()) || !g_bufferSounds[size_t(slot)].sound) return nullptr;
    return &g_bufferSounds[size_t(slot)];
}

cAudio_Sound* QueueOf(int32_t id)
{
    const int64_t slot = int64_t(id) - kPlayQueueIdBase;
    if (slot < 0 || slot >= int64_t(g_playQueues.size())) return nullptr;
    return g_playQueues[size_t(slot)].get();
}

// The first empty slot, or a new one at the end; -1 past the id range.
template <typename Table>
int32_t TakeSlot(Table& table, size_t& firstFree)
{
    // Starting at the hint skips slots known to be taken: with 0 to 4 full and a hint of 5, the
    // first look is at slot 5.
    size_t i = firstFree;
    while (i < table.size() && table[i]) ++i;
    if (i == table.size()) {
        // Slot 100000 of the buffer sounds would get id 200000, which is the first id of the play
        // queues.
        if (table.size() >= size_t(kSoundTableSlots)) return -1;
        table.emplace_back();
    }
    // The caller is expected to fill the slot, so the next search starts past it; whoever empties
    // a slot must lower the hint again, as DropBufferSlot does.
    firstFree = i + 1;
    return int32_t(i);
}

void ReleaseBufferRef(int32_t buffer)
{
    // A buffer that no longer exists has no count to lower, so it is passed over in silence.
    if (!Buffer_Get(buffer)) return;
    if (Buffer_ReleaseRef(buffer) == BUFFER_RELEASE_UNDERFLOW)
        DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
}

// Drops a slot made for a creation that failed: the record and its AL
// buffer go, and no reference was taken yet.
void DropBufferSlot(int32_t slot)
{
    // Assigning an empty entry destroys the owned record and resets the queued mark for the slot's
    // next user.
    g_bufferSounds[size_t(slot)] = BufferSlot{};
    // The hint may only go down here: from 7, dropping slot 3 makes it 3, while dropping slot 9
    // leaves it at 7.
    g_bufferSoundsFree = std::min(g_bufferSoundsFree, size_t(slot));
}

// One returned buffer: its buffer sound is freed and, for a queue, game
// code hears which buffer came back.
void ReturnBuffer(uint32_t alName, int32_t queueId, bool report, bool shutdown)
{
    // Stays -1 in the event when no record owns the AL buffer.
    int32_t bufferId = -1;
    for (size_t i = 0; i < g_bufferSounds.size(); ++i) {
        BufferSlot& slot = g_bufferSounds[i];
        if (!slot.sound || slot.sound->alBuffer != int32_t(alName)) continue;
        // Read before the free below, which destroys the record.
        bufferId = slot.sound->bufferIndex;
        // Has to be cleared first, or Audio_FreeBufferSound would return 0 and keep both the
        // record and its buffer reference.
        slot.queued = false;
        Audio_FreeBufferSound(kBufferSoundIdBase + int32_t(i));
        break;
    }
    if (!report) return;
    const int32_t map = CreateDsMap(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferId), nullptr,
                                    "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    Async_PostMapEvent(map, kAsyncAudioPlayback);
}

// Takes every processed buffer off the source, oldest first.
void ReturnProcessed(uint32_t source, int32_t queueId, bool report, bool shutdown)
{
    // Stays negative if the query writes nothing, and then the loop does not run.
    int32_t processed = -1;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        // A name still at 0 means nothing came off the source, so there is no buffer to return.
        if (name == 0) break;
        ReturnBuffer(name, queueId, report, shutdown);
    }
}

// Compares addresses only and never reads through the pointer, so it can be asked about a voice
// that is already gone.
bool VoiceInPool(const CNoise* voice)
{
    const std::vector<CNoise*>& pool = Audio_VoicePool();
    return std::find(pool.begin(), pool.end(), voice) != pool.end();
}

}  // namespace

// Checks the arguments before taking a slot, so those refusals have nothing to undo; a failure
// after that goes through DropBufferSlot. The reference on the buffer is taken last, when no step
// that can refuse is left.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!FormatAccepted(format)) {
        Error_Raise("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        DebugConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    // A growing buffer may move its bytes on a write, while the AL buffer reads them in place.
    if (buffer->Kind() == BUFFER_GROW) {
        DebugConsole.Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    const int32_t used = buffer->UsedSize();
    if (used == 0) {
        DebugConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    rate = std::clamp(rate, 8000, 48000);
    if (!ChannelsAccepted(channels)) {
        Error_Raise("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (offset < 0) offset = 0;
    // Summed in 64 bits, so that two large arguments cannot wrap around to a small sum.
    if (int64_t(offset) + int64_t(length) > int64_t(used)) {
        DebugConsole.Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    // Length 0 asks for the rest of the buffer: with 1000 bytes used and offset 200 it becomes
    // 800.
    if (length == 0) length = used - offset;

    const int32_t slot = TakeSlot(g_bufferSounds, g_bufferSoundsFree);
    if (slot < 0) {
        DebugConsole.Output("audio_create_buffer_sound: no buffer sound id left\n");
        return -1;
    }
    BufferSlot& entry = g_bufferSounds[size_t(slot)];
    entry.sound = std::make_unique<cAudio_Sound>();
    uint32_t name = 0;
    alGenBuffers(1, &name);
    entry.sound->alBuffer = name != 0 ? int32_t(name) : -1;
    if (Audio_CheckALError("Audio_CreateBufferSound(1)") != 0 || name == 0) {
        DropBufferSlot(slot);
        return -1;
    }
    // The argument is a code, not a count: 2 gives one channel, just as 0 does.
    const bool stereo = channels == 1;
    const int32_t alFormat = format == kFormatU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                                 : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    // Sizes were checked against the used size above, so the range lies in
    // the buffer's bytes; the buffer's reference keeps them in place.
    alBufferData(name, alFormat, buffer->Data() + offset, length, rate);
    if (Audio_CheckALError("Audio_CreateBufferSound(2)") != 0) {
        DropBufferSlot(slot);
        DebugConsole.Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    cAudio_Sound* sound = entry.sound.get();
    sound->channels = stereo ? 2 : 1;
    sound->sampleRate = rate;
    const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
    // Bytes, over bytes per frame, over rate: 176400 bytes of 16-bit stereo are 44100 frames,
    // which last one second at 44100 Hz.
    sound->lengthSeconds = float(double(length) / double(sound->channels * bytesPerSample) / double(rate));
    sound->lengthSamples = length / (sound->channels * bytesPerSample);
    sound->bufferIndex = bufferIndex;
    Buffer_AddRef(bufferIndex);
    return kBufferSoundIdBase + slot;
}

// Makes a record only; no voice is taken until the first range is queued. Format, rate and
// channels are kept here and handed to Audio_CreateBufferSound for each range.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels)
{
    if (!ChannelsAccepted(channels)) {
        Error_Raise("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (!FormatAccepted(format)) {
        Error_Raise("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const int32_t slot = TakeSlot(g_playQueues, g_playQueuesFree);
    if (slot < 0) {
        DebugConsole.Output("audio_create_play_queue: no play queue id left\n");
        return -1;
    }
    auto queue = std::make_unique<cAudio_Sound>();
    // The queue has no AL buffer of its own, so ReturnBuffer's search by AL name concerns the
    // buffer sounds alone.
    queue->alBuffer = -1;
    queue->channels = 1;
    queue->lengthSeconds = 0.0f;
    queue->sampleRate = rate;
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->isPlayQueue = true;
    g_playQueues[size_t(slot)] = std::move(queue);
    const int32_t id = kPlayQueueIdBase + slot;
    DebugConsole.Output("create queue %d\n", id);
    return id;
}

// Besides answering, this drops a stale pointer, so that the next Audio_QueueBufferSound allocates
// a new voice. The pool test must stay ahead of the sound id test, because the id may be read only
// from a voice that still exists.
CNoise* Audio_QueueVoice(int32_t queueId)
{
    cAudio_Sound* queue = QueueOf(queueId);
    if (!queue || !queue->queueVoice) return nullptr;
    // The pool may have handed the voice to another sound (stolen, or
    // reused once its queue ran dry): it no longer serves this queue.
    if (!VoiceInPool(queue->queueVoice) || queue->queueVoice->soundId != queueId) queue->queueVoice = nullptr;
    return queue->queueVoice;
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length)
{
    // Tested before anything is made, so with audio off no buffer sound is left waiting for a
    // source.
    if (Audio_NoAudio() || !Audio_IsEnabled()) return -1;
    cAudio_Sound* queue = QueueOf(queueId);
    if (!queue) {
        DebugConsole.Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    // The range takes the queue's settings. A refusal comes back as -1, which the lookup below
    // turns into null.
    const int32_t id = Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length,
                                               queue->queueChannels);
    BufferSlot* entry = BufferSlotOf(id);
    if (!entry) {
        DebugConsole.Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", id);
        return -1;
    }
    CNoise* voice = Audio_QueueVoice(queueId);
    if (!voice) {
        AudioPlayParams request;
        AudioPlayParams_Init(request, queueId, 10.0, false);
        voice = Audio_AllocateVoice(queueId, request.priority);
        if (!voice) {
            DebugConsole.Output("audio_queue_buffer_sound: Failed to find free voice\n");
            // The record is not marked as queued yet, so this free goes through and gives back the
            // buffer reference.
            Audio_FreeBufferSound(id);
            return -1;
        }
        voice->Configure(request);
        // Remembered so that later ranges join the same source and follow this one in order.
        queue->queueVoice = voice;
    }
    const uint32_t source = Audio_SourceName(voice);
    const uint32_t name = uint32_t(entry->sound->alBuffer);
    alSourceQueueBuffers(source, 1, &name);
    // Marked only when the append succeeded: a buffer that is not in the source's queue would not
    // come back through ReturnBuffer to have the mark cleared.
    if (Audio_CheckALError("audio_queue_buffer_sound (queueing buffer)") == 0) entry->queued = true;
    // A looping source does not count its queued buffers as processed, so ranges would repeat and
    // not be returned.
    alSourcei(source, AL_LOOPING, 0);
    return voice->voiceId;
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    BufferSlot* entry = BufferSlotOf(id);
    if (!entry || entry->queued) return 0;
    // Voices playing this sound read the buffer's bytes in place, so they stop before the
    // reference that holds those bytes is given up.
    for (CNoise* voice : Audio_VoicePool())
        if (voice->soundId == id) Audio_StopVoice(voice, true);
    const int32_t bufferIndex = entry->sound->bufferIndex;
    ReleaseBufferRef(bufferIndex);
    DropBufferSlot(id - kBufferSoundIdBase);
    return 1;
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    cAudio_Sound* queue = QueueOf(queueId);
    if (!queue) return 0;
    if (CNoise* voice = Audio_QueueVoice(queueId)) {
        const uint32_t source = Audio_SourceName(voice);
        // Stopping a source that has not played does not mark its queue as processed. Starting it
        // first makes the stop mark every buffer, so that all of them can be taken off below.
        alSourcePlay(source);
        alSourceStop(source);
        // These events carry queue_shutdown 1, unlike those the tick posts for ranges that played
        // to their end.
        ReturnProcessed(source, queueId, Audio_IsPlayQueueId(voice->soundId), true);
        Audio_StopVoice(voice, true);
    }
    const size_t slot = size_t(queueId - kPlayQueueIdBase);
    g_playQueues[slot].reset();
    g_playQueuesFree = std::min(g_playQueuesFree, slot);
    return 1;
}

void Audio_ProcessPlayQueue(CNoise* voice, int32_t queueId, bool shutdown)
{
    if (!voice) return;
    ReturnProcessed(Audio_SourceName(voice), queueId, Audio_IsPlayQueueId(voice->soundId), shutdown);
}

void Audio_ProcessPlayQueues()
{
    for (size_t slot = 0; slot < g_playQueues.size(); ++slot) {
        if (!g_playQueues[slot]) continue;
        const int32_t id = kPlayQueueIdBase + int32_t(slot);
        // A voice in a soft stop waits for its reset, which returns all.
        CNoise* voice = nullptr;
        // Searches the pool by sound id and does not use queueVoice. Without a match the voice
        // stays null and the call below does nothing.
        for (CNoise* v : Audio_VoicePool()) {
            if (v->stopCountdown == 0 && v->soundId == id) {
                voice = v;
                break;
            }
        }
        Audio_ProcessPlayQueue(voice, id, false);
    }
}

cAudio_Sound* Audio_GetBufferSound(int32_t id)
{
    BufferSlot* entry = BufferSlotOf(id);
    return entry ? entry->sound.get() : nullptr;
}

cAudio_Sound* Audio_GetPlayQueue(int32_t id) { return QueueOf(id); }

void Audio_ForgetQueueVoices()
{
    for (auto& queue : g_playQueues)
        if (queue) queue->queueVoice = nullptr;
    // The sources go with the pool: nothing stands in a queue any more.
    for (BufferSlot& entry : g_bufferSounds) entry.queued = false;
}

// Releases straight from the table, without the queued test or the voice stop of
// Audio_FreeBufferSound, so playback has to be over by now.
void Audio_FreeBufferSounds()
{
    g_playQueues.clear();
    for (BufferSlot& entry : g_bufferSounds) {
        if (!entry.sound) continue;
        ReleaseBufferRef(entry.sound->bufferIndex);
        entry = BufferSlot{};
    }
    g_bufferSounds.clear();
    // The hints must go back with the tables: a hint of 5 on an empty table would make TakeSlot
    // return slot 5 without creating it.
    g_bufferSoundsFree = 0;
    g_playQueuesFree = 0;
}

void Audio_UpdateBufferSoundGains()
{
    for (BufferSlot& entry : g_bufferSounds)
        if (entry.sound) entry.sound->gain.Update();
    for (auto& queue : g_playQueues)
        if (queue) queue->gain.Update();
}
