// Input blocks and queues of the rollback core (see Rollback_FrameInput.h).
#include "rollback/Rollback_FrameInput.h"

#include <cstring>

#include "rollback/Rollback_Log.h"

void FrameInputBlock::Init(const uint8_t* input, int32_t newSize)
{
    const int32_t new_size = newSize;
    ROLLBACK_CHECK(new_size, "rollback\\input");
    ROLLBACK_CHECK(new_size <= INPUT_BYTES_MAX * INPUT_PLAYERS_MAX, "rollback\\input");
    // A negative size would pass both checks as written; it holds no bytes.
    frame = -1;
    secondFrame = -1;
    size = new_size;
    std::memset(bytes, 0, sizeof bytes);
    if (input && new_size > 0) std::memcpy(bytes, input, size_t(new_size));
}

PlayerInputRing::PlayerInputRing(int32_t inputSize) { Reset(inputSize); }

void PlayerInputRing::Init(int32_t player, int32_t inputSize)
{
    Reset(inputSize);
    id = player;
}

void PlayerInputRing::Reset(int32_t inputSize)
{
    id = -1;
    first = true;
    for (int32_t& m : markers) m = -1;
    counter = 0;
    extra.Init(nullptr, inputSize);
    for (FrameInputBlock& block : inputs) {
        block = FrameInputBlock{};
        block.Init(nullptr, inputSize);
    }
}
