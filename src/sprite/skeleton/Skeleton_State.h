// The animation state: tracks of animations that advance with time, mix
// into the next one set on their track and fire the events they cross.
//
// Track 0 is applied first, each higher track over it (a timeline a higher
// track keys replaces what lower tracks set). While an entry mixes from the
// one it replaced, every timeline is a linear crossfade over the mix
// duration: the old entry is applied, then the new one moves each value it
// keys toward its own by mixTime / mixDuration; values only the old one
// keys fade toward the setup pose. Attachment and draw-order keys switch at
// once.
//
// Events are gathered by Update, not delivered: the caller fires them after
// the advance, so no listener runs while the state is being changed.
// Entries are owned by the state; a pointer to one lasts until its track is
// set again or cleared.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sprite/skeleton/Skeleton_Pose.h"

namespace skel {

struct TrackEntry {
    const Animation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float timeScale = 1;
    float trackTime = 0;  // seconds, not wrapped
    // The track time at the last advance; below 0 before the first, so
    // that events at time 0 fire once.
    float lastTime = -1;
    // The entry this one replaced and is mixing from, with the time mixed
    // so far and the whole mix's length.
    std::unique_ptr<TrackEntry> mixingFrom;
    float mixTime = 0, mixDuration = 0;

    // The animation's time: the track time wrapped when looping.
    float AnimationTime() const;
    bool IsComplete() const;
};

// Mix durations between pairs of animations.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& data) : skeletonData(data) {}
    const SkeletonData& skeletonData;
    float defaultMix = 0;
    void SetMix(const Animation* from, const Animation* to, float seconds);
    float GetMix(const Animation* from, const Animation* to) const;
    const std::map<std::pair<const Animation*, const Animation*>, float>& Mixes() const { return m_mixes; }

private:
    std::map<std::pair<const Animation*, const Animation*>, float> m_mixes;
};

struct FiredEvent {
    int32_t track;
    const Event* event;
};

class AnimationState {
public:
    // Tracks are numbered 0 .. kMaxTracks - 1; others do nothing.
    static constexpr int32_t kMaxTracks = 64;

    explicit AnimationState(const AnimationStateData& data) : m_data(data) {}
    const AnimationStateData& Data() const { return m_data; }

    // Sets the track's animation; the entry it replaces becomes the one it
    // mixes from when the mix table gives the pair a duration above 0.
    // None for a bad track or animation.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    void ClearTrack(int32_t track);
    void ClearTracks();
    TrackEntry* GetCurrent(int32_t track) const;
    int32_t TrackCount() const { return int32_t(m_tracks.size()); }

    // Advances every track by `seconds` (times the state's and the entry's
    // time scales); the events crossed by the tracks' own entries are
    // appended to `events` when given. Mixes that completed end.
    void Update(float seconds, std::vector<FiredEvent>* events);
    // Poses the skeleton's local values (world transforms are the caller's).
    void Apply(Skeleton& skeleton) const;

    float timeScale = 1;

private:
    void ApplyEntry(const TrackEntry& entry, Skeleton& skeleton, float alpha) const;

    const AnimationStateData& m_data;
    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
};

}  // namespace skel
