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
    std::map<int32_t, int32_t> spriteSequences;  // sprite index -> sequence index
};

// Nested sequences may name each other: node trees stop this deep.
constexpr int kMaxNesting = 32;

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

void SequenceInstance_Remove(int32_t id) { T().instances.erase(id); }

int32_t SequenceInstance_Count() { return int32_t(T().instances.size()); }

float CSequence::WrapHeadPosition(float head, float* direction, bool* finished) const
{
    if (std::isnan(head) || !(length > 0)) return 0;
    // A loop's end is its start again.
    if (head >= 0 && (head < length || (head == length && playbackMode != kSeqPlayLoop))) return head;
    switch (playbackMode) {
    case kSeqPlayLoop: {
        if (std::isinf(head)) return 0;
        const float wrapped = std::fmod(head, length);
        return wrapped < 0 ? wrapped + length : wrapped;
    }
    case kSeqPlayPingPong: {
        if (std::isinf(head)) return head > 0 ? length : 0;
        // Folded back and forth between the ends; each reflection on the way
        // turns the direction.
        const double l = length, h = head;
        double t = std::fmod(h, 2 * l);
        if (t < 0) t += 2 * l;
        const double reflections = h > l ? std::ceil(h / l) - 1 : std::ceil(-h / l);
        if (direction && std::fmod(reflections, 2.0) != 0) *direction = -*direction;
        return float(t > l ? 2 * l - t : t);
    }
    default:
        if (finished) *finished = true;
        return head < 0 ? 0 : length;
    }
}

const CSequenceBaseTrack* CSequence::SpriteFramesTrack() const
{
    for (const auto& t : tracks)
        if (t->kind == kSeqTrackSpriteFrames) return t.get();
    return nullptr;
}

std::vector<TrackEvalNode> Sequence_BuildNodes(const std::vector<std::unique_ptr<CSequenceBaseTrack>>& tracks,
                                               float head, const CSequence& owner, int depth)
{
    std::vector<TrackEvalNode> nodes;
    if (depth > kMaxNesting) return nodes;
    for (const auto& t : tracks) {
        if (t->IsParameter() || !t->enabled) continue;
        nodes.emplace_back();
        if (t->kind != kSeqTrackSequence) {
            nodes.back().children = Sequence_BuildNodes(t->children, head, owner, depth + 1);
            continue;
        }
        const SequenceKey* key = t->ActiveKey(head, owner.length);
        const CSequence* nested = key ? Sequence_Get(key->Asset()) : nullptr;
        if (!nested) continue;
        // The nested head as the sequence track's drawer computes it.
        const float last = std::max(key->start, key->start + key->length - 1);
        float local = std::clamp(head, key->start, last) - key->start;
        if (owner.playbackSpeed != 0) local *= nested->playbackSpeed / owner.playbackSpeed;
        nodes.back().children = Sequence_BuildNodes(nested->tracks, local, *nested, depth + 1);
    }
    return nodes;
}

void Sequence_SetSpriteSequence(int32_t sprite, int32_t sequence)
{
    if (sequence < 0) T().spriteSequences.erase(sprite);
    else T().spriteSequences[sprite] = sequence;
}

CSequence* Sequence_ForSprite(int32_t sprite)
{
    const auto it = T().spriteSequences.find(sprite);
    return it == T().spriteSequences.end() ? nullptr : Sequence_Get(it->second);
}

int32_t Sequence_SpriteFrameAt(const CSequence* sequence, float time)
{
    const CSequenceBaseTrack* frames = sequence ? sequence->SpriteFramesTrack() : nullptr;
    if (!frames) return -1;
    const SequenceKey* key = frames->ActiveKey(sequence->WrapHeadPosition(time), sequence->length);
    return key && !key->channels.empty() ? key->channels.front() : -1;
}

void Sequence_FreeAll()
{
    T().sequences.clear();
    T().instances.clear();
    T().spriteSequences.clear();
}
