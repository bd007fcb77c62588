// Whole-sound decoding at load and reading a sound's stream information,
// each with a channel of its own on the caller's stack as the decoder's
// holder (no pool, no source).
#include <algorithm>
#include <cstring>

#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// The stated length comes from the data: a block above this is refused.
// alBufferData counts bytes in 32 bits, which bounds it in any case.
uint64_t g_sizeCap = uint64_t(512) << 20;

}  // namespace

void OggDecode_SetSizeCap(uint64_t bytes) { g_sizeCap = bytes; }

uint64_t OggDecode_SizeCap() { return g_sizeCap; }

uint32_t DecompressOgg(cAudio_Sound* sound)
{
    if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
    const char* name = sound->fileName.c_str();
    DebugConsole.Output("Decoding ogg %s ...\n", name);
    SOggChannel ch;
    ch.sound = sound;
    if (!ch.OpenMemory(nullptr)) {
        DebugConsole.Output("Error %d opening ogg stream for %s\n", ch.openResult, name);
        return 0;
    }
    const vorbis_info* info = ov_info(&ch.decoder, -1);
    const int channels = info ? info->channels : 0;
    if (channels < 1 || channels > 2) {
        DebugConsole.Output("Ogg stream for %s has %d channels; only mono and stereo sounds play\n", name,
                            channels);
        return 0;
    }
    const int32_t format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    const int64_t frames = ov_pcm_total(&ch.decoder, -1);
    const uint64_t bytesPerFrame = uint64_t(2 * channels);
    // In 64 bits: a stated length never wraps to a small block.
    const uint64_t size = frames > 0 && uint64_t(frames) <= g_sizeCap / bytesPerFrame
                              ? uint64_t(frames) * bytesPerFrame
                              : 0;
    const uint64_t cap = std::min<uint64_t>(g_sizeCap, uint64_t(INT32_MAX) & ~uint64_t(3));
    uint8_t* block =
        size > 0 && size <= cap ? static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true))
                                : nullptr;
    // A stream of no frames needs no block: its empty data goes to the
    // buffer below, which refuses it.
    if (!block && frames != 0) {
        DebugConsole.Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                            (long long)(frames > 0 ? frames * int64_t(bytesPerFrame) : frames), name);
        return 0;
    }
    uint64_t got = 0;
    while (got < size) {
        const uint64_t left = size - got;
        const int want = left > uint64_t(INT32_MAX) ? INT32_MAX : int(left);
        const long n = ov_read(&ch.decoder, reinterpret_cast<char*>(block + got), want, nullptr);
        if (n > 0) {
            got += uint64_t(n);
            continue;
        }
        if (n < 0) DebugConsole.Output("ov_read error: %ld\n", n);
        break;
    }
    if (got != size)
        DebugConsole.Output("Ogg unexpected decompressed size: %llu (expected: %llu)\n", (unsigned long long)got,
                            (unsigned long long)size);
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, block, int32_t(got), int32_t(info->rate));
    Audio_CheckALError("DecompressOgg: alBufferData");
    // The buffer owns the block once it holds it; a refused block (nothing
    // decoded, no context) is not the buffer's and goes here. Judged by the
    // buffer itself: a group's load thread runs this, and the layer's last
    // error may be another thread's.
    int32_t held = 0;
    if (buffer != 0) alGetBufferi(buffer, AL_SIZE, &held);
    if (buffer != 0 && got > 0 && uint64_t(held) == got) alBufferOwnData(buffer);
    else MemoryManager::Free(block);
    return buffer;
}

void OggStream_ReadInfo(cAudio_Sound* sound)
{
    if (!sound) return;
    SOggChannel ch;
    ch.sound = sound;
    if (!sound->streamed) {
        if (!ch.OpenMemory(nullptr)) return;
    } else {
        if (sound->streamPath.empty()) {
            const std::string path = LoadSave_ReadPath(sound->fileName.c_str());
            if (path.empty() || !LoadSave_FileExistsBundle(sound->fileName.c_str())) {
                DebugConsole.Output("can't find file for %s at %s\n", sound->fileName.c_str(), path.c_str());
                return;
            }
            sound->streamPath = path;
        }
        if (!ch.OpenFile(sound->streamPath.c_str(), nullptr)) return;
    }
    const vorbis_info* info = ov_info(&ch.decoder, -1);
    if (!info) return;
    const int64_t total = ov_pcm_total(&ch.decoder, -1);
    sound->lengthSeconds = total == -131 || info->rate <= 0 ? 0.0f : float(total) / float(info->rate);
    sound->sampleRate = int32_t(info->rate);
    sound->channels = info->channels;
    sound->lengthSamples = total;
    ch.Stop(nullptr);
}
