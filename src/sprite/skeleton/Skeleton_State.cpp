// The animation state: track entries, their advance with events, mixing.
#include "sprite/skeleton/Skeleton_State.h"

#include <algorithm>
#include <cmath>

namespace skel {

// Keeps one current entry per track, each possibly holding the entry it replaced while the two
// mix. SetAnimation builds that pair from the mix table, Update moves the clocks and drops
// finished mixes, and Apply only reads the result to pose the skeleton. Calling Apply again
// without Update therefore samples the same times and mix weights. Tracks are walked in index
// order, and empty ones are skipped.
float TrackEntry::AnimationTime() const
{
    const float duration = animation ? animation->duration : 0;
    // With a duration of 2, a track time of 5 gives 1, and exactly 2 gives 0. The duration test
    // keeps fmod from returning NaN for a zero-length animation.
    if (loop) return duration > 0 ? std::fmod(trackTime, duration) : 0;
    return std::min(trackTime, duration);
}

// Uses the unwrapped track time, so a looping entry stays complete after its first pass.
bool TrackEntry::IsComplete() const { return animation && trackTime >= animation->duration; }

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float seconds)
{
    if (!from || !to) return;
    // A negative, infinite or NaN duration is stored as 0. That entry still counts as found in
    // GetMix, so it turns mixing off for the pair even when defaultMix is above 0.
    m_mixes[{from, to}] = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    const auto it = m_mixes.find({from, to});
    return it != m_mixes.end() ? it->second : defaultMix;
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    if (track < 0 || track >= kMaxTracks || !animation) return nullptr;
    // Growing may leave null entries below the new track, which is why Update and Apply test each
    // one.
    if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    if (std::unique_ptr<TrackEntry>& old = m_tracks[size_t(track)]) {
        const float mix = m_data.GetMix(old->animation, animation);
        if (mix > 0) {
            // A mix interrupted part way keeps only its newer side.
            old->mixingFrom.reset();
            entry->mixDuration = mix;
            entry->mixingFrom = std::move(old);
        }
    }
    // Without a mix the old entry is still in the slot and is destroyed here, so pointers to it
    // end now.
    m_tracks[size_t(track)] = std::move(entry);
    return m_tracks[size_t(track)].get();
}

void AnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && size_t(track) < m_tracks.size()) m_tracks[size_t(track)].reset();
}

void AnimationState::ClearTracks() { m_tracks.clear(); }

TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    return track >= 0 && size_t(track) < m_tracks.size() ? m_tracks[size_t(track)].get() : nullptr;
}

void AnimationState::Update(float seconds, std::vector<FiredEvent>* events)
{
    std::vector<const Event*> crossed;
    for (const std::unique_ptr<TrackEntry>& entry : m_tracks) {
        if (!entry) continue;
        const float delta = seconds * timeScale * entry->timeScale;
        const float before = entry->trackTime;
        // The first advance takes in the events at time 0.
        const float from = entry->lastTime < 0 ? -1 : before;
        entry->trackTime += delta;
        entry->lastTime = before;
        if (events && delta > 0) {
            crossed.clear();
            Animation_Events(*entry->animation, from, entry->trackTime, entry->loop, &crossed);
            for (const Event* e : crossed) events->push_back(FiredEvent{entry->trackIndex, e});
        }
        if (entry->mixingFrom) {
            TrackEntry& from = *entry->mixingFrom;
            // The outgoing entry keeps moving at its own time scale, but its events are not
            // gathered.
            from.trackTime += seconds * timeScale * from.timeScale;
            // Mix time runs on the new entry's scaled time: at an entry scale of 2 and a state
            // scale of 1, a 0.5 second mix ends after 0.25 seconds.
            entry->mixTime += delta;
            if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
        }
    }
}

void AnimationState::ApplyEntry(const TrackEntry& entry, Skeleton& skeleton, float alpha) const
{
    const float time = entry.AnimationTime();
    for (const Timeline& t : entry.animation->timelines) Timeline_Apply(t, skeleton, time, alpha);
}

void AnimationState::Apply(Skeleton& skeleton) const
{
    for (const std::unique_ptr<TrackEntry>& entry : m_tracks) {
        if (!entry) continue;
        const TrackEntry* from = entry->mixingFrom.get();
        if (!from || entry->mixDuration <= 0) {
            ApplyEntry(*entry, skeleton, 1);
            continue;
        }
        const float alpha = std::clamp(entry->mixTime / entry->mixDuration, 0.0f, 1.0f);
        // The old pose must go in at full strength first, as the later steps blend from it. With
        // mixTime 0.1 of 0.4, alpha is 0.25, so an x of 40 heading for 80 becomes 50.
        ApplyEntry(*from, skeleton, 1);
        // What only the old animation keys fades back to the setup pose.
        const auto& mine = entry->animation->timelines;
        for (const Timeline& t : from->animation->timelines) {
            const bool shared = std::any_of(mine.begin(), mine.end(), [&](const Timeline& m) {
                return m.type == t.type && m.target == t.target;
            });
            if (!shared) Timeline_MixToSetup(t, skeleton, alpha);
        }
        ApplyEntry(*entry, skeleton, alpha);
    }
}

}  // namespace skel
