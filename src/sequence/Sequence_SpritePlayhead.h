// A sprite's own sequence played by a head that its user keeps: the image
// of an instance whose sprite carries a sequence, and of a sprite layer
// element. The user advances its head by the sequence's rate; these bring
// the head back by the sequence's loop mode, read the frame the sequence's
// sprite-frames track shows there, find the head for an image index given
// from outside, and deliver the moment and message keyframes the head
// crossed. Main thread only.
#pragma once
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class VXObjectBase;

// The track whose frame is the sprite's image: the sequence's last track
// (the one its record lists first) when that is a sprite-frames track;
// none otherwise.
CSequenceBaseTrack* SpriteSequence_FramesTrack(const CSequence& sequence);

// The sequence's playback in frames a game frame: its speed, over the game
// speed `fps` when the speed is per second (0 while `fps` is 0: the head
// stands still, as a sprite's per-second animation does then).
float SpriteSequence_FramesPerStep(const CSequence& sequence, double fps);

// The head at which a sprite-frames track with keyframes (k of them) shows
// image `index` of a sprite of `frames` frames: the index's fraction d of
// the sprite's whole frames (frac(index / trunc(frames)), a negative one
// taken + 1) picks keyframe j = trunc(k × d) and the offset k × d - j into
// it; an offset within `epsilon` of 1 moves to the start of the next key.
// j is kept in 0..k-1; the head is that key's start plus the offset times
// its length. A sprite of less than one whole frame gives d = 0.
float SpriteSequence_HeadForIndex(CSequenceBaseTrack& framesTrack, float index, float frames, double epsilon);

// What bringing a head back into its sequence reported.
struct SpriteSequenceWrap {
    // The loop mode moved the head: a loop went round, a ping-pong turned,
    // a play-once ran out the way the head was moving.
    bool wrapped = false;
    // A play-once ran out.
    bool finished = false;
    bool Ended() const { return wrapped || finished; }
};

// Applies the sequence's loop mode to `head` for a head moving at `rate`
// frames a step (its sign is the direction; the direction a ping-pong
// turns to is not kept: the user's rate says where the head goes next).
SpriteSequenceWrap SpriteSequence_WrapHead(const CSequence& sequence, float& head, float rate);

// Runs the moment keyframes of the sequence that a head moving at `rate`
// crossed from `from` to `to` (across the end when `wrapped`), in crossing
// order: each moment's method with `self` as self and other. Nothing for a
// sequence without moments.
void Sequence_ProcessMoments(const CSequence& sequence, VXObjectBase* self, float from, float to, float rate,
                             bool wrapped);

// Appends the message keyframes of the sequence that such a head crossed
// to the sprite messages, with the owner id (the layer element showing the
// sprite).
void SpriteSequence_CollectMessages(const CSequence& sequence, int32_t ownerId, float from, float to, float rate,
                                    bool wrapped);
