// The stream channel record: its buffers, the file and memory sources, the
// loop range, closing a stream, the vorbisfile result texts and the error
// text the workers write.
#include "sound/Audio_OggChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/LoadSave.h"
#include "host/Console.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

// The memory source: every read and seek stays inside the sound's bytes.
size_t OggMemory_Read(void* dst, size_t size, size_t count, void* source)
{
    auto* ch = static_cast<SOggChannel*>(source);
    uint64_t n = uint64_t(uint32_t(size * count));
    // Limiting the position to the size keeps the subtraction from wrapping. With 100 bytes and
    // position 90, a request for 64 copies 10, and the next read returns 0, which vorbisfile takes
    // as the end of the data.
    const uint32_t left = ch->memorySize - std::min(ch->memoryReadPos, ch->memorySize);
    if (n > left) n = left;
    if (n) std::memcpy(dst, ch->memoryData + ch->memoryReadPos, size_t(n));
    ch->memoryReadPos += uint32_t(n);
    return size_t(n);
}

int OggMemory_Seek(void* source, ogg_int64_t offset, int whence)
{
    auto* ch = static_cast<SOggChannel*>(source);
    // Negative offsets work through unsigned wrap-around: from the end of 100 bytes, -20 gives 80.
    // A move before the start wraps to a huge value, so the single comparison below catches both
    // ends.
    const uint32_t off = uint32_t(int32_t(offset));
    uint32_t target;
    switch (whence) {
    case SEEK_SET: target = off; break;
    case SEEK_CUR: target = ch->memoryReadPos + off; break;
    case SEEK_END: target = ch->memorySize + off; break;
    default: return -1;
    }
    if (target > ch->memorySize) {
        // Unlike fseek, a refused seek moves the position to the end, so reads after it return
        // nothing. A target equal to the size is accepted.
        ch->memoryReadPos = ch->memorySize;
        return -1;
    }
    ch->memoryReadPos = target;
    return 0;
}

// Nothing is released: the bytes belong to the sound and must outlive the open decoder.
int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* source) { return long(static_cast<SOggChannel*>(source)->memoryReadPos); }

namespace {

const ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};

// floor(rate × seconds) in double precision as frames.
int64_t FramesAt(int32_t rate, double seconds)
{
    const double f = std::floor(double(rate) * seconds);
    // Converting a double outside the int64 range is undefined, so extremes are replaced first.
    // The negated comparison also catches NaN, which becomes 0. An ordinary case: 44100 Hz at 1.5
    // s gives 66150.
    if (!(f > -9.2e18)) return f != f ? 0 : INT64_MIN / 2;
    if (f > 9.2e18) return INT64_MAX / 2;
    return int64_t(f);
}

}  // namespace

const char* OggErrorText(int code)
{
    switch (code) {
    case -1: return "The call returned a 'false' status.";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)";
    case -128: return "A read from media returned an error.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.";
    case -131: return "Invalid argument value.";
    case -132: return "Bitstream/page/packet is not Vorbis data.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -134: return "Vorbis version mismatch.";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
    case -136: return "Invalid packet submitted to vorbis_synthesis.";
    case -137: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
    case -138: return "Bitstream is not seekable.";
    // Code 0 also ends here, so ask for a text only after a failure.
    default: return "Unknown return/error code.";
    }
}

void OggErrorLog::Append(const char* fmt, va_list args)
{
    // A message is cut to 254 characters and its terminator.
    char message[255];
    std::vsnprintf(message, sizeof message, fmt, args);
    pending = true;
    const size_t used = std::strlen(text);
    // The text never passes 2047 characters: with 2000 used, a message of 100 adds 47. Later
    // messages are dropped until Flush empties it.
    const size_t room = size_t(kOggErrorTextSize - 1) - used;
    const size_t add = std::min(room, std::strlen(message));
    std::memcpy(text + used, message, add);
    text[used + add] = 0;
}

void OggErrorLog::Flush(int32_t index)
{
    if (!pending) return;
    DebugConsole.Output("Error (thread index %d): ", index);
    // Printed through "%s" so that a percent sign in a logged path is not read as a format.
    DebugConsole.Output("%s", text);
    text[0] = 0;
    pending = false;
}

SOggChannel::SOggChannel() = default;

// The AL buffers go before the staging block because the AL layer keeps pointers into it. AL
// refuses to delete a buffer that is still queued, so a channel with a source must be stopped
// first.
SOggChannel::~SOggChannel()
{
    if (buffersCreated) {
        alDeleteBuffers(2, alBuffers);
        buffersCreated = false;
    }
    std::free(stagingBlock);
    if (decoderOpen) ov_clear(&decoder);
}

// Call once per channel, since a second call would lose the first buffers and block. The error
// check before alGenBuffers clears an older error, so the one after it reports this call alone.
void SOggChannel::Attach(int32_t source)
{
    alSource = source;
    Audio_CheckALError("SOggChannel before alGenBuffers");
    alGenBuffers(2, alBuffers);
    Audio_CheckALError("SOggChannel alGenBuffers");
    buffersCreated = true;
    stagingBlock = static_cast<uint8_t*>(std::calloc(1, 2 * kOggHalfBytes));
    staging[0] = stagingBlock;
    staging[1] = stagingBlock ? stagingBlock + kOggHalfBytes : nullptr;
}

// The channel must have no stream open, because the decoder is overwritten. Neither open function
// sets info, and the loop setters do nothing until it is set.
bool SOggChannel::OpenFile(const char* path, SOggStreamPool* pool)
{
    // A link in the save area is refused like every read there.
    FILE* file = path ? LoadSave_OpenFile(path, "rb") : nullptr;
    if (!file) {
        if (pool) pool->LogError("Could not open Ogg file %s\n", path ? path : "");
        return false;
    }
    const int code = ov_open(file, &decoder, nullptr, 0);
    openResult = code;
    if (code != 0) {
        // vorbisfile owns the file only after a successful open, when ov_clear closes it; after a
        // failure it must be closed here.
        std::fclose(file);
        if (pool) pool->LogError("ov_open returned %d -> %s\n", code, OggErrorText(code));
        return false;
    }
    decoderOpen = true;
    state = OGGSTATE_OPENED;
    return true;
}

bool SOggChannel::OpenMemory(SOggStreamPool* pool)
{
    // Without a sound, the memory fields keep what the caller put there. A sound without data gets
    // size 0, so the open fails instead of reading a null pointer.
    if (sound) {
        memoryData = sound->compressedData;
        memorySize = memoryData ? sound->compressedSize : 0;
    }
    memoryReadPos = 0;
    const int code = ov_open_callbacks(this, &decoder, nullptr, 0, kMemoryCallbacks);
    openResult = code;
    if (code != 0) {
        if (pool) pool->LogError("ov_open_callbacks returned %d -> %s\n", code, OggErrorText(code));
        return false;
    }
    decoderOpen = true;
    state = OGGSTATE_OPENED;
    return true;
}

// The source must exist; Stop checks for -1 before calling.
void SOggChannel::Unqueue(SOggStreamPool* pool)
{
    const uint32_t source = uint32_t(alSource);
    // AL gives back only processed buffers, and stopping the source marks all queued ones as
    // processed.
    alSourceStop(source);
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (pool) pool->Lock();
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
    }
    bufferMarks.clear();
    if (pool) pool->Unlock();
}

// Repeated calls do nothing once idle. The request fields, inUse among them, are left for the
// caller to clear.
void SOggChannel::Stop(SOggStreamPool* pool)
{
    if (state == OGGSTATE_IDLE) return;
    if (alSource != -1) Unqueue(pool);
    // The decoder and info go in one locked step, so a holder of the lock does not find info
    // pointing into a closed stream.
    if (pool) pool->Lock();
    if (decoderOpen) ov_clear(&decoder);
    decoderOpen = false;
    info = nullptr;
    if (pool) pool->Unlock();
    state = OGGSTATE_IDLE;
}

// Keeps the start within 0 and one frame before the end, where loopEnd 0 means the stream's end.
// With 100000 frames at 44100 Hz, 3 s is 132300 and becomes 99999. The current end is the limit,
// so moving both points later needs the end set first.
void SOggChannel::SetLoopStart(double seconds)
{
    if (!info || info->rate <= 0) return;
    const int64_t f = FramesAt(int32_t(info->rate), seconds);
    const int64_t e = loopEnd > 0 ? int64_t(loopEnd) : totalFrames;
    loopStart = std::min(std::max<int64_t>(e - 1, 0), std::max<int64_t>(f, 0));
}

void SOggChannel::SetLoopEnd(double seconds)
{
    if (!info || info->rate <= 0) return;
    int64_t f = FramesAt(int32_t(info->rate), seconds);
    if (f == 0) f = totalFrames;
    // Keeps at least one frame in the loop and the end inside the stream. With start 66150 and
    // 100000 frames, an end of 44100 becomes 66151.
    loopEnd = std::min(totalFrames, std::max(f, std::min(totalFrames, int64_t(loopStart) + 1)));
}

void SOggChannel::SetLoop(bool flag)
{
    looping = flag;
    int32_t s = state;
    // Only a channel already playing or looping changes state. The exchange fails if the worker
    // has moved the state on meanwhile, so a drain that has just begun is not undone.
    if (s == OGGSTATE_PLAYING || s == OGGSTATE_LOOPING)
        state.compare_exchange_strong(s, flag ? OGGSTATE_LOOPING : OGGSTATE_PLAYING);
}

int64_t SOggChannel::GetLoopEnd() const
{
    const int64_t e = loopEnd;
    return e > 0 ? e : totalFrames;
}

// Half open: for a loop of 100 to 200, frame 199 is inside and 200 is not. An unset end gives
// false here, whereas GetLoopEnd substitutes the stream length.
bool SOggChannel::InLoopRange(int64_t frame) const
{
    const int64_t e = loopEnd;
    return e > 0 && loopStart <= frame && frame < e;
}

bool SOggChannel::IsActive() const
{
    const int32_t s = state;
    // Relies on the numeric order of the states; draining lies above the range and counts as
    // inactive, like idle.
    return s >= OGGSTATE_OPENING && s <= OGGSTATE_LOOPING;
}
