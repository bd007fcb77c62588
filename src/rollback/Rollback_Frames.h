// The rollback core's ring of saved frame states and the state checksum.
// At the end of every simulated frame the game state is serialised through
// the session listener and kept, with its checksum, in a ring of the last
// 22 frames (frame f in entry f mod 22); a frame still held can be loaded
// back. Buffers in the ring come from the listener's SaveState and go back
// only through its FreeBuffer.
#pragma once
#include <cstdint>
#include <vector>

#include "rollback/Rollback_FrameInput.h"

class SessionListener;

struct FrameInfo {
    uint8_t* state = nullptr;
    int32_t state_size = 0;
    int32_t* ids = nullptr;
    int32_t idBytes = 0;
    int32_t frame = 0;
    uint32_t checksum = 0;
};

struct SavedFrameConfig {
    SessionListener* listener = nullptr;
    int32_t predictionFrames = 0;
    int32_t playerCount = 0;
    int32_t inputSize = 0;
};

class SavedFrameRing {
public:
    static constexpr int kEntries = 22;

    SavedFrameRing() = default;
    virtual ~SavedFrameRing();
    SavedFrameRing(const SavedFrameRing&) = delete;
    SavedFrameRing& operator=(const SavedFrameRing&) = delete;

    // Takes the configuration, frame count 0, one input queue per player.
    void Init(const SavedFrameConfig& config);
    // Frame count + 1, then the new frame is saved.
    void NextFrame();
    // Saves the current frame's state into its entry, freeing the entry's
    // old buffers first, with its checksum.
    void SaveFrameInfo();
    // Loads frame f back; a frame the ring does not hold stops the process.
    void LoadFrameInfo(int32_t frame);
    // The entry of the frame last saved or loaded.
    FrameInfo& LastSavedInfo() { return m_ring[m_lastSaved < 0 ? 0 : m_lastSaved % kEntries]; }

    int32_t FrameCount() const { return m_frameCount; }
    int32_t LastSaved() const { return m_lastSaved; }
    const FrameInfo& Entry(int k) const { return m_ring[k]; }
    const std::vector<PlayerInputRing>& InputQueues() const { return m_queues; }
    const SavedFrameConfig& Config() const { return m_config; }

private:
    SessionListener* m_listener = nullptr;
    FrameInfo m_ring[kEntries];
    int32_t m_lastSaved = -1;
    SavedFrameConfig m_config;
    int32_t m_frameCount = 0;
    std::vector<PlayerInputRing> m_queues;
};

// Fletcher-32 over signed little-endian 16-bit words in blocks of 360, an
// odd last byte added unsigned, the halves joined by or.
uint32_t Rollback_Checksum(const uint8_t* data, int32_t size);
