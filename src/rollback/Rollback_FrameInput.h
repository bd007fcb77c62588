// The rollback core's records of input bytes: one frame of one player's
// input (FrameInputBlock) and a per-player queue of them (PlayerInputRing).
// The bytes are opaque here; which bits are which keys belongs to the input
// definitions.
#pragma once
#include <cstdint>

// The input area of a block: a player's packed input never exceeds 30 bytes
// (240 bits), and each backend keeps one block per player.
constexpr int32_t INPUT_BYTES_MAX = 30;
constexpr int32_t INPUT_PLAYERS_MAX = 1;
constexpr int32_t kRollbackInputArea = INPUT_BYTES_MAX * INPUT_PLAYERS_MAX;

struct FrameInputBlock {
    int32_t frame = 0;        // -1: no frame
    int32_t secondFrame = 0;  // reset with the frame; nothing reads it
    int32_t size = 0;         // meaningful bytes of the area
    uint8_t bytes[kRollbackInputArea] = {};

    // Size 0 or above the area stops the process (Rollback_Assert). Clears
    // the area and copies size bytes from input when given.
    void Init(const uint8_t* input, int32_t newSize);
};

class PlayerInputRing {
public:
    static constexpr int kEntries = 128;
    explicit PlayerInputRing(int32_t inputSize = 4);
    // As construction, but the id becomes the player and the second flag is
    // kept.
    void Init(int32_t player, int32_t inputSize);

    int32_t id = -1;
    bool first = true;
    int32_t markers[7];
    int32_t counter = 0;
    bool second = false;
    FrameInputBlock inputs[kEntries];
    FrameInputBlock extra;

private:
    void Reset(int32_t inputSize);
};
