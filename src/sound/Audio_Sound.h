// Sound records and the game data's sound chunks: the sound-asset and
// sound-name tables filled from SOND, the data pointers bound from AUDO
// (the game data's for group 0, a group file's for the others), the group
// names from AGRP, sound ids and their resolution, and the preparation that
// turns a sound's stored bytes into an AL buffer.
//
// The chunks come from outside: every offset, count and length is checked
// against the file that holds it before it is used. A fault is one line on
// the debug console and leaves the sound without data (silent when played);
// it never fails the load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sound/Audio_GainRamp.h"

class CNoise;

struct cAudio_Sound {
    cAudio_Sound() = default;
    ~cAudio_Sound();
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;

    bool UsesStreamer() const { return compressed || streamed; }
    // Deletes the AL buffer when the AL layer still knows it.
    void FreeBuffer();
    // Starts the configured voice on this sound; true when it started.
    bool Play(CNoise* voice);

    std::string fileName;
    GainRamp gain{1.0f};
    float pitch = 1.0f;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    // The sound's entry in an AUDO chunk: a 32-bit length, then the bytes
    // (checked to lie inside their file when bound).
    const uint8_t* data = nullptr;
    int32_t bufferIndex = 0;
    int32_t audioIndex = 0;
    int32_t alBuffer = -1;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    uint32_t compressedSize = 0;
    std::string streamPath;
    float lengthSeconds = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t lengthSamples = 0;
    float trackPosition = 0.0f;
    int32_t groupId = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr;
    bool isPlayQueue = false;
};

// The kind a SOND flags word gives: streamed, compressed, decompress on load.
struct SoundKind {
    bool streamed;
    bool compressed;
    bool decompressOnLoad;
};
SoundKind Audio_SoundKindFromFlags(int32_t flags);

// Chunk readers (registered with the loader by Audio_RegisterChunkReaders).
// Each answers true: a faulty record is reported and skipped.
bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// Binds the sounds of `group` to the entries of an AUDO chunk held in the
// file [fileBase, fileBase + fileSize).
bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* fileBase, uint64_t fileSize,
                int32_t group);
bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
void Audio_RegisterChunkReaders();

// Sound ids: 0..99999 assets, 100000 + n buffer sounds, 200000 + n play
// queues, 300000 + n streams; 400000 and above resolve as id mod 100000.
cAudio_Sound* Audio_GetSound(int32_t id);
int32_t Audio_SoundCount();

void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);
// Group 0 at the end of game preparation.
void Audio_PrepareSounds();
// The sounds of a freshly loaded group; each prepared sound is counted by
// countLoaded (may be null).
void Audio_PrepareGroupSounds(int32_t group, void (*countLoaded)(int32_t group));
std::vector<int32_t> Audio_GetGroupAssets(int32_t group);

int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);

// The group names read from AGRP (empty when absent or skipped).
const std::vector<std::string>& Audio_GroupNames();

// The tick's sound-gain step: every record's gain fade moves to now. Every
// sound table takes part as it comes (assets now; buffer sounds, play
// queues and streams with their tables), streams too, so that a fade set on
// a stream's id progresses like any other sound's.
void Audio_UpdateSoundGains();

// Frees every sound record (their AL buffers too) and the names.
void Audio_FreeSounds();
