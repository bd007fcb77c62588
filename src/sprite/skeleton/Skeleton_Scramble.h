// The scrambling of skeleton texts in the game data, shared by the data
// writer (Skeleton_Scramble) and the loader (Skeleton_Unscramble). Each
// text restarts an 8-bit keystream at kSkeletonKeySeed; each next key is
// key * 77 + 41 (mod 256), a full-period sequence. Writing adds the key to
// each byte, reading subtracts it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonKeySeed = 0x5A;

constexpr uint8_t Skeleton_NextKey(uint8_t key) { return uint8_t(key * 77u + 41u); }

inline void Skeleton_Scramble(uint8_t* bytes, size_t length)
{
    uint8_t key = kSkeletonKeySeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] + key);
        key = Skeleton_NextKey(key);
    }
}

inline void Skeleton_Unscramble(uint8_t* bytes, size_t length)
{
    uint8_t key = kSkeletonKeySeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = Skeleton_NextKey(key);
    }
}
