// Input playback (see Input_Playback.h).
#include "io/Input_Playback.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"

namespace {

constexpr int32_t kAsyncSystemEvent = 75;


struct Playback {
    std::string name;
    // Owned byte streams: a recording under way (kept after a failed
    // compression) and the unpacked stream being played.
    bool hasRecord = false;
    std::vector<uint8_t> record;
    bool hasPlay = false;
    std::vector<uint8_t> play;
    // Byte offset in play of the next frame block. Only a load sets it to the first block;
    // InputPlayback_PlayFrame moves it on.
    size_t playPos = 0;
    // Frames recorded so far, or the count read from a loaded header. Playback ends by the data
    // left, not by this number.
    int frameCount = 0;
    size_t frameCountPos = 0;
    // Which blocks a frame holds, set by the start of a recording or by a load, whichever came
    // last.
    int flags = 0;
    int framesDone = 0;
    bool playing = false;
    bool recording = false;
};

Playback g_pb;

// Lowest byte first whatever the machine's own order, so the magic 0x5151 is stored as 51 51 00
// 00.
void PutWord(std::vector<uint8_t>& out, uint32_t w)
{
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not
// overflow a signed int. Reading bytewise also allows any alignment, which matters because the
// name before the frame blocks can have any length.
uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Writes 4 words, 3 for each of the 5 buttons and 2 for the wheel: 21 in all, which must stay
// equal to kPlaybackDeviceWords. GetDevice reads the same order, so a change here needs the same
// change there and makes older recordings unreadable.
void PutDevice(std::vector<uint8_t>& out, int d)
{
    const IOFrameState& f = IO_Frame();
    PutWord(out, uint32_t(f.mouseX[d]));
    PutWord(out, uint32_t(f.mouseY[d]));
    PutWord(out, uint32_t(f.mouseLastButton[d]));
    PutWord(out, uint32_t(f.mouseButton[d]));
    for (int b = 0; b < kMouseButtons; ++b) {
        const int i = d * kMouseButtons + b;
        PutWord(out, f.mouseDown[i] ? 1 : 0);
        PutWord(out, f.mouseReleased[i] ? 1 : 0);
        PutWord(out, f.mousePressed[i] ? 1 : 0);
    }
    PutWord(out, f.wheelUp[d] ? 1 : 0);
    PutWord(out, f.wheelDown[d] ? 1 : 0);
}

// 2 words, 256 keys of 3 words and 3 any-key words make the 773 of kPlaybackKeyboardWords. The
// last typed character and the typed text are not part of the block, so playback leaves them as
// they are.
void PutKeyboard(std::vector<uint8_t>& out)
{
    const IOFrameState& f = IO_Frame();
    PutWord(out, uint32_t(f.lastKey));
    PutWord(out, uint32_t(f.currentKey));
    for (int k = 0; k < kInputKeys; ++k) {
        PutWord(out, f.keyDown[k] ? 1 : 0);
        PutWord(out, f.keyReleased[k] ? 1 : 0);
        PutWord(out, f.keyPressed[k] ? 1 : 0);
    }
    PutWord(out, f.anyKeyPressed ? 1 : 0);
    PutWord(out, f.anyKeyReleased ? 1 : 0);
    PutWord(out, f.anyKeyHeld ? 1 : 0);
}

// Checks no bounds: InputPlayback_PlayFrame has made sure the whole block is there. Returns the
// position just after the block, 16 + 60 + 8 = 84 bytes on, where the next one starts.
const uint8_t* GetDevice(const uint8_t* p, int d)
{
    IOFrameState& f = IO_Frame();
    f.mouseX[d] = int32_t(GetWord(p));
    f.mouseY[d] = int32_t(GetWord(p + 4));
    f.mouseLastButton[d] = int32_t(GetWord(p + 8));
    f.mouseButton[d] = int32_t(GetWord(p + 12));
    p += 16;
    for (int b = 0; b < kMouseButtons; ++b, p += 12) {
        const int i = d * kMouseButtons + b;
        f.mouseDown[i] = GetWord(p) != 0;
        f.mouseReleased[i] = GetWord(p + 4) != 0;
        f.mousePressed[i] = GetWord(p + 8) != 0;
    }
    f.wheelUp[d] = GetWord(p) != 0;
    f.wheelDown[d] = GetWord(p + 4) != 0;
    return p + 8;
}

const uint8_t* GetKeyboard(const uint8_t* p)
{
    IOFrameState& f = IO_Frame();
    f.lastKey = int32_t(GetWord(p));
    f.currentKey = int32_t(GetWord(p + 4));
    p += 8;
    for (int k = 0; k < kInputKeys; ++k, p += 12) {
        f.keyDown[k] = GetWord(p) != 0;
        f.keyReleased[k] = GetWord(p + 4) != 0;
        f.keyPressed[k] = GetWord(p + 8) != 0;
    }
    f.anyKeyPressed = GetWord(p) != 0;
    f.anyKeyReleased = GetWord(p + 4) != 0;
    f.anyKeyHeld = GetWord(p + 8) != 0;
    return p + 12;
}

bool Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    // compressBound gives the worst case, so the output buffer cannot be too small. compress then
    // sets size to the bytes really written, and the second resize cuts the buffer to that.
    uLongf size = compressBound(uLong(in.size()));
    out.resize(size);
    if (compress(out.data(), &size, in.data(), uLong(in.size())) != Z_OK) return false;
    out.resize(size);
    return true;
}

// Inflates a whole zlib stream, refusing one that would unpack past the cap.
bool Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    out.clear();
    uint8_t chunk[16384];
    int rc = Z_OK;
    // Unpacks in pieces of 16 KB, because the unpacked size is not known beforehand. Any code but
    // Z_OK ends the loop.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // Tested before the piece is appended, so out never grows past the cap; a stream of
        // exactly the cap still passes. The error code set here only has to differ from
        // Z_STREAM_END.
        if (out.size() + got > kPlaybackMaxStream) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Only a stream that reached its own end counts, so a file cut short is refused even though
    // part of it unpacked.
    return rc == Z_STREAM_END;
}

}  // namespace

int InputPlayback_FrameWords(int flags)
{
    int words = 0;
    // All devices win over device 0 alone, as in recording and playing. Flags 7 give 10 * 21 + 773
    // = 983 words, flags 5 give 21 + 773 = 794.
    if (flags & kPlaybackAllDevices) words += kMouseDevices * kPlaybackDeviceWords;
    else if (flags & kPlaybackMouse0) words += kPlaybackDeviceWords;
    if (flags & kPlaybackKeyboard) words += kPlaybackKeyboardWords;
    return words;
}

void InputPlayback_StartRecording(int flags)
{
    if (g_pb.playing) {
        MainConsole.Output("Input already playing back, can't record\n");
        return;
    }
    if (g_pb.recording) {
        MainConsole.Output("Input already recording, can't record\n");
        return;
    }
    // True after a save whose compression failed: that recording is kept until a later save gets
    // through or InputPlayback_Reset drops it.
    if (g_pb.hasRecord) {
        MainConsole.Output("Record buffer already set, can't record\n");
        return;
    }
    g_pb.hasRecord = true;
    g_pb.record.clear();
    g_pb.record.reserve(1024);
    g_pb.recording = true;
    g_pb.flags = flags;
    RandomState random;
    Random_SaveState(&random);
    std::vector<uint8_t>& out = g_pb.record;
    PutWord(out, uint32_t(kPlaybackMagic));
    PutWord(out, random.seed);
    PutWord(out, random.index);
    for (uint32_t w : random.words) PutWord(out, w);
    PutWord(out, 0);
    // 20 words are written by now, so this is offset 80. The count is not known yet; a 0 holds its
    // place until InputPlayback_Save fills it in.
    g_pb.frameCountPos = out.size();
    PutWord(out, 0);
    PutWord(out, uint32_t(flags));
    out.insert(out.end(), g_pb.name.begin(), g_pb.name.end());
    out.push_back(0);
    g_pb.frameCount = 0;
    g_pb.framesDone = 0;
}

void InputPlayback_RecordFrame()
{
    if (!g_pb.hasRecord) {
        MainConsole.Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++g_pb.frameCount;
    ++g_pb.framesDone;
    if (g_pb.flags & kPlaybackAllDevices) {
        for (int d = 0; d < kMouseDevices; ++d) PutDevice(g_pb.record, d);
    } else if (g_pb.flags & kPlaybackMouse0) {
        PutDevice(g_pb.record, 0);
    }
    if (g_pb.flags & kPlaybackKeyboard) PutKeyboard(g_pb.record);
}

void InputPlayback_Save(const char* name)
{
    g_pb.recording = false;
    if (!g_pb.hasRecord) {
        MainConsole.Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    const uint32_t count = uint32_t(g_pb.frameCount);
    // Patches the final count over the placeholder in PutWord's byte order: 300 frames become 2C
    // 01 00 00.
    for (int i = 0; i < 4; ++i) g_pb.record[g_pb.frameCountPos + size_t(i)] = uint8_t(count >> (8 * i));
    std::vector<uint8_t> packed;
    if (!Compress(g_pb.record, packed)) {
        MainConsole.Output("Unable to Compress buffer\n");
        return;
    }
    // Through the save area's rules: a name that leaves it is refused.
    LoadSave_WriteSaveFile(name ? name : "", packed.data(), int64_t(packed.size()));
    g_pb.hasRecord = false;
    g_pb.record.clear();
    g_pb.record.shrink_to_fit();
}

// Every check comes before the first change of state, so a refused file leaves the random
// generator and an earlier loaded stream untouched.
bool InputPlayback_LoadBytes(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream;
    if (!Decompress(data, size, stream)) {
        MainConsole.Output("Unable to decompress input playback\n");
        return false;
    }
    // Magic, seed, index, 16 words, reserved, count, flags: 22 words.
    constexpr size_t kHeaderWords = 22;
    if (stream.size() < kHeaderWords * 4) {
        MainConsole.Output("Input playback is too short\n");
        return false;
    }
    const uint8_t* p = stream.data();
    const int32_t magic = int32_t(GetWord(p));
    if (magic != kPlaybackMagic) {
        MainConsole.Output("Version mismatch in input playback %d to %d \n", magic, kPlaybackMagic);
        return false;
    }
    RandomState random;
    random.seed = GetWord(p + 4);
    random.index = GetWord(p + 8);
    for (int i = 0; i < 16; ++i) random.words[i] = GetWord(p + 12 + 4 * i);
    // The generator is set back at load time, not when playback starts, so random numbers drawn in
    // between move the sequence on.
    Random_RestoreState(&random);
    const int32_t frames = int32_t(GetWord(p + 80));
    const int flags = int(GetWord(p + 84));
    size_t pos = kHeaderWords * 4;
    const void* end = std::memchr(stream.data() + pos, 0, stream.size() - pos);
    // The name starts at byte 88: "ab" ends at 90 and the first block is at 91. Without a
    // terminator the name takes all that is left and playPos lands on the end, so the first played
    // frame ends the playback.
    const size_t nameEnd = end ? size_t(static_cast<const uint8_t*>(end) - stream.data()) : stream.size();
    g_pb.name.assign(reinterpret_cast<const char*>(stream.data() + pos), nameEnd - pos);
    g_pb.playPos = end ? nameEnd + 1 : stream.size();
    g_pb.frameCount = frames;
    g_pb.flags = flags;
    // Must follow the last use of stream.size(), since the move leaves the local vector empty.
    g_pb.play = std::move(stream);
    g_pb.hasPlay = true;
    g_pb.framesDone = 0;
    MainConsole.Output("Found input playback of %d frames \n", frames);
    return true;
}

void InputPlayback_Load(const char* name)
{
    const char* n = name ? name : "";
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(n, &size);
    // The bundle's file wins when both areas hold the name.
    if (!bytes) bytes = LoadSave_ReadSaveFile(n, &size);
    if (!bytes) {
        MainConsole.Output("Unable to load file unable to playback input %s\n", n);
        return;
    }
    InputPlayback_LoadBytes(bytes, size_t(size));
    // The file image is ours to free; InputPlayback_LoadBytes keeps only its own unpacked copy.
    MemoryManager::Free(bytes);
}

void InputPlayback_StartPlayback()
{
    if (g_pb.playing) {
        MainConsole.Output("Input already playing back\n");
        return;
    }
    if (g_pb.recording) {
        MainConsole.Output("Input already recording, can't playback\n");
        return;
    }
    // Does not rewind: to play a finished stream again, load it again first. A missing stream is
    // reported by InputPlayback_PlayFrame, not here.
    g_pb.playing = true;
}

// Overwrites the chosen parts of the frame state with one recorded block, so it has to run after
// the live input has been taken into that state and before game code reads it.
void InputPlayback_PlayFrame()
{
    if (g_pb.recording) {
        MainConsole.Output("Recording, can't playback frame\n");
        return;
    }
    if (!g_pb.hasPlay) {
        MainConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    const size_t size = g_pb.play.size();
    const size_t block = size_t(InputPlayback_FrameWords(g_pb.flags)) * 4;
    // A block is read only when it lies wholly inside the data.
    if (g_pb.playPos + 16 >= size || block > size - g_pb.playPos) {
        MainConsole.Output("Ending playback as we have reached the end of the buffer %d\n", int(size));
        g_pb.playing = false;
        Async_PostMapEvent(CreateDsMap(1, "type", 0.0, "ReplayPlaybackStopped"), kAsyncSystemEvent);
        return;
    }
    ++g_pb.framesDone;
    const uint8_t* p = g_pb.play.data() + g_pb.playPos;
    // Same order as InputPlayback_RecordFrame: devices first, then the keyboard. The readers
    // together advance p by exactly the block size checked above.
    if (g_pb.flags & kPlaybackAllDevices) {
        for (int d = 0; d < kMouseDevices; ++d) p = GetDevice(p, d);
    } else if (g_pb.flags & kPlaybackMouse0) {
        p = GetDevice(p, 0);
    }
    if (g_pb.flags & kPlaybackKeyboard) p = GetKeyboard(p);
    g_pb.playPos = size_t(p - g_pb.play.data());
}

bool InputPlayback_Recording() { return g_pb.recording; }
bool InputPlayback_Playing() { return g_pb.playing; }
int InputPlayback_FrameCount() { return g_pb.frameCount; }
int InputPlayback_FramesDone() { return g_pb.framesDone; }
const std::string& InputPlayback_Name() { return g_pb.name; }
// Drops both buffers and the name too, so a recording not yet saved is lost.
void InputPlayback_Reset() { g_pb = Playback{}; }

// The pointer holds only until the recording next changes, as recording a frame may move the
// buffer and a save empties it.
const uint8_t* InputPlayback_RecordData(size_t* size)
{
    *size = g_pb.record.size();
    return g_pb.record.data();
}
