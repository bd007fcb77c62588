// The sequence model's numbers: track types, loop modes, speed types.
#pragma once
#include <cstdint>

// Numbers the track kinds, speed types and loop modes that the sequence code compares by value;
// the track list leaves out 15 and 16, which the message and moment keys use in the same number
// space.
enum SequenceTrackKind : int32_t {
    kSeqTrackGraphic = 1,
    kSeqTrackAudio = 2,
    kSeqTrackReal = 3,
    kSeqTrackColour = 4,
    kSeqTrackBool = 5,
    kSeqTrackString = 6,
    kSeqTrackSequence = 7,
    kSeqTrackClipMask = 8,
    kSeqTrackClipMaskMask = 9,
    kSeqTrackClipMaskSubject = 10,
    kSeqTrackGroup = 11,
    kSeqTrackSpriteFrames = 13,
    kSeqTrackInstance = 14,
    kSeqTrackText = 17,
    kSeqTrackParticle = 18,
};

enum : int32_t { kSeqSpeedFramesPerSecond = 0, kSeqSpeedFramesPerGameFrame = 1 };
enum : int32_t { kSeqPlayOneShot = 0, kSeqPlayLoop = 1, kSeqPlayPingPong = 2 };
