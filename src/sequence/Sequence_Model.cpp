// The sequence model's tables and key lookup (see Sequence_Model.h).
#include "sequence/Sequence_Model.h"

#include <algorithm>
#include <cmath>

#include "sequence/Sequence_Tables.h"

namespace {

struct Tables {
    std::vector<std::unique_ptr<CSequence>> sequences;
    std::map<int32_t, std::unique_ptr<CSequenceInstance>> instances;
    int32_t nextInstance = 0;
};

Tables& T()
{
    static Tables t;
    return t;
}

}  // namespace

int32_t SequenceKey::Asset() const
{
    for (int32_t asset : channels)
        if (asset >= 0) return asset;
    return -1;
}

const SequenceKey* CSequenceBaseTrack::ActiveKey(float head, float sequenceLength) const
{
    if (keys.empty()) return nullptr;
    // The last key starting at or before the head.
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), head, [](float h, const SequenceKey& k) { return h < k.start; });
    if (after != keys.begin()) {
        const SequenceKey& k = *(after - 1);
        const float end = !k.lastsToNextKey ? k.start + k.length : after != keys.end() ? after->start : INFINITY;
        if (head < end) return &k;
    }
    // A key ending exactly at the sequence's end still shows there.
    const SequenceKey& last = keys.back();
    if (head == sequenceLength && !last.lastsToNextKey && last.start + last.length == sequenceLength) return &last;
    return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::Child(int32_t childKind) const
{
    for (const auto& c : children)
        if (c->kind == childKind) return c.get();
    return nullptr;
}

int32_t Sequence_Add(std::unique_ptr<CSequence> sequence)
{
    sequence->index = int32_t(T().sequences.size());
    T().sequences.push_back(std::move(sequence));
    return T().sequences.back()->index;
}

CSequence* Sequence_Get(int32_t index)
{
    auto& s = T().sequences;
    return index >= 0 && size_t(index) < s.size() ? s[size_t(index)].get() : nullptr;
}

int32_t SequenceInstance_Add(std::unique_ptr<CSequenceInstance> instance)
{
    const int32_t id = T().nextInstance++;
    instance->id = id;
    T().instances[id] = std::move(instance);
    return id;
}

CSequenceInstance* SequenceInstance_Find(int32_t id)
{
    const auto it = T().instances.find(id);
    return it == T().instances.end() ? nullptr : it->second.get();
}

SequenceTrackParticles* TrackMap_Find(CSequenceInstance* instance, int32_t trackId)
{
    if (!instance) return nullptr;
    const auto it = instance->particles.find(trackId);
    return it == instance->particles.end() ? nullptr : &it->second;
}

void Sequence_FreeAll()
{
    T().sequences.clear();
    T().instances.clear();
}
