// What the overlay's audio window reads of the mixing layer: the sources
// with their state, and copies of the last mixed blocks. Both are copies
// taken under the context's lock, so the window draws them without holding
// it and without touching memory the output device owns. Main thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AudioDebugSource {
    uint32_t id = 0;
    int32_t state = 0;  // AL_INITIAL, AL_PLAYING, AL_PAUSED, AL_STOPPED
    uint32_t buffersQueued = 0;
    uint32_t buffersProcessed = 0;
    float appliedGain = 0.0f;  // the gain the mixer used for the last block
    uint32_t sampleOffset = 0;
    bool hasBuffer = false;
    uint32_t bufferId = 0;
    bool hasName = false;
    std::string bufferName;  // the sound's name the buffer was loaded for
    bool voiceActive = false;  // an active voice plays through the source
};

// The current context's sources in creation order (none without a
// context); the vector's storage is reused.
void Audio_DebugSources(std::vector<AudioDebugSource>& out);

// One mixed block in the device's format: frames of `channels` interleaved
// samples of `bytesPerSample` bytes (2: signed 16-bit, 4: float).
struct AudioDebugBlock {
    std::vector<uint8_t> samples;
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
};

// Every slot of the mixer's block log written so far: slot 0 holds the
// newest block of the last device update (the log starts again at each),
// later slots older ones from an update that mixed more blocks.
void Audio_DebugMixBlocks(std::vector<AudioDebugBlock>& out);
