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
    // After a ping-pong turned the head: +1 when it goes on forwards, -1
    // backwards; 0 when no ping-pong turned it.
    float bounce = 0;
    bool Ended() const { return wrapped || finished; }
    // Whether a head that moved by `step` (signed) now goes the other way:
    // its user reverses its speed factor, and the keyframes the step
    // crossed are looked up in the new direction.
    bool Reverses(float step) const { return bounce * step < 0; }
};

// Applies the sequence's loop mode to `head` for a head moving at `rate`
// frames a step (its sign is the direction). A ping-pong sets the direction
// it turned the head to; the head's user keeps it (in the sign of its speed
// factor) for the steps that follow.
SpriteSequenceWrap SpriteSequence_WrapHead(const CSequence& sequence, float& head, float rate);

// The image a sprite layer element shows at `head`: the image of the
// keyframe of the sequence's first track (a sprite-frames track) whose
// span holds the head (a stretched keyframe reaches the next one, the last
// stretched one without end; a keyframe ending exactly at the sequence's
// end holds the end too); -1 when none does. `shown` is false when the
// first track is no sprite-frames track: the image is left as it is.
float SpriteSequence_KeyImageAt(const CSequence& sequence, float head, bool* shown);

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
