// Keyframes and keyframe stores. A keyframe sits at a frame of the
// sequence's timeline, lasts a length (or, stretched, up to the next
// keyframe) and holds one key per channel in its channel map. A store keeps
// the keyframes of one track (or a sequence's message or moment keyframes)
// in strictly ascending frame order and answers which keyframes the head
// crossed in a step.
//
// One keyframe class and one store class serve every key type (the
// thirteen Keyframe<T> and CKeyFrameStore<T> of the model): the key type
// number (Sequence_Keys.h) tells them apart where they differ.
//
// Ownership: a keyframe owns its channel map (not the keys in it); a store
// owns its pointer array (not the keyframes). All are collector objects
// kept alive by marking: a store marks its keyframes, a keyframe its keys.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/CHashMap.h"
#include "sequence/Sequence_Keys.h"

using SequenceChannelMap = CHashMap<int32_t, CTrackKeyBase*>;

class CKeyframe final : public CSequenceBaseClass {
public:
    // Frame and length 0, with the channel map given (owned from then on),
    // or an empty one of capacity 1.
    explicit CKeyframe(int32_t keyType, SequenceChannelMap* channelMap = nullptr);
    ~CKeyframe() override;
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Raises the stamp to the newest key that changed; real and colour
    // keyframes also look at the curves their keys name (table and
    // embedded), so an edited curve shows as a change of the keyframe.
    void Refresh() override;

    // The key in the first occupied slot of the channel map, or none.
    CTrackKeyBase* FirstChannelKey() const;
    // The key of a channel, or none.
    CTrackKeyBase* Key(int32_t channel) const;
    // The keys by ascending channel.
    int32_t SortedKeys(CTrackKeyBase** out, int32_t capacity) const;
    int32_t KeyCount() const { return channels ? channels->used : 0; }

    const int32_t keyType;
    float frame = 0;
    float length = 0;
    bool stretch = false;
    bool disabled = false;
    SequenceChannelMap* channels = nullptr;
};

class IKeyframeStore final : public CSequenceBaseClass {
public:
    // Empty, of the key type; carries its member "keyframes".
    explicit IKeyframeStore(int32_t keyType);
    ~IKeyframeStore() override;
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void Refresh() override;

    // Takes the keyframe and its channel map (from then on the keyframe's)
    // unless a keyframe of an equal frame is there: then false, nothing
    // changes and the map stays the caller's. Keeps ascending order,
    // reports the new references to the collector and stamps the keyframe,
    // then the store.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, SequenceChannelMap* channelMap);
    // Replaces the content with the given keyframes in the given order (the
    // script member's setter: no sorting, no check).
    void SetKeyframes(CKeyframe* const* keyframes, int32_t n);
    int32_t GetNumKeys() const { return count; }
    CKeyframe* At(int32_t i) const { return i >= 0 && i < count ? keyframes[i] : nullptr; }

    // The keyframes the head crossed moving from `from` to `to` in a
    // sequence of `length` frames under a loop mode; Sequence_Ranges.cpp
    // tells the rules. All four outputs start at -1; a range is reported
    // in the order the head crossed it. True when a range holds a keyframe.
    bool GetKeyframeIndexRanges(int32_t loopMode, float stepReciprocal, float length, float from, float to,
                                float direction, int32_t start[2], int32_t end[2], bool inclusive,
                                bool wrapped) const;
    // Calls visit with each keyframe a head moving at `speed` frames a step
    // (its sign turns the direction) crossed from `from` to `to`, in the
    // order crossed.
    template <class Visit>
    void VisitCrossed(int32_t loopMode, float length, float from, float to, float speed, float direction,
                      bool wrapped, Visit&& visit) const
    {
        if (count <= 0) return;
        if (speed < 0) {
            speed = -speed;
            direction = -direction;
        }
        int32_t start[2], end[2];
        if (!GetKeyframeIndexRanges(loopMode, 1.0f / speed, length, from, to, direction, start, end, true, wrapped))
            return;
        for (int r = 0; r < 2; ++r) {
            if (start[r] == -1) continue;
            const int32_t step = start[r] <= end[r] ? 1 : -1;
            for (int32_t k = start[r];; k += step) {
                if (CKeyframe* keyframe = At(k)) visit(keyframe);
                if (k == end[r]) break;
            }
        }
    }
    // One range; writes its outputs only when it returns true.
    bool FindKeyframeIndexRange(float from, float to, int32_t* start, int32_t* end, float direction,
                                bool inclusive, float endPosition) const;

    // The keyframe whose span holds the position (from its frame up to its
    // length, or to the next keyframe when stretched, the last stretched
    // one unbounded), -1 when none; one ending exactly at the sequence's
    // end still holds the end.
    int32_t FindKeyframeAt(float position, float sequenceLength) const;
    // A keyframe's length; stretched: up to one frame before the next
    // keyframe, or before the sequence's end. 0 outside the store.
    float GetKeyframeLength(int32_t index, float sequenceLength) const;

    const int32_t keyType;
    CKeyframe** keyframes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// A new empty channel map as the loaders and AddKeyframe make it.
SequenceChannelMap* SequenceChannelMap_New();
void SequenceChannelMap_Free(SequenceChannelMap* map);
