// Hand-built sequences for the tests: tracks with keyframes of one key
// each (channel 0), track lists in the order given (added at the head in
// reverse), and the evaluated nodes a list gets.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

struct SeqKeyDesc {
    float start = 0;
    float length = 1;
    int32_t asset = -1;  // the key's sprite, sequence, object, system or image
    bool stretch = false;
    std::string text{};
    int32_t font = -1;
    bool wrap = false;
};

inline SeqKeyDesc Key(float start, float length, int32_t asset) { return SeqKeyDesc{start, length, asset}; }

inline void SeqSetKeyAsset(CTrackKeyBase* key, int32_t asset)
{
    switch (key->keyType) {
    case kSeqTrackGraphic: static_cast<CGraphicTrackKey*>(key)->spriteIndex = asset; break;
    case kSeqTrackAudio: static_cast<CAudioTrackKey*>(key)->soundIndex = asset; break;
    case kSeqTrackSequence: static_cast<CSequenceTrackKey*>(key)->sequenceIndex = asset; break;
    case kSeqTrackSpriteFrames: static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = asset; break;
    case kSeqTrackInstance: static_cast<CInstanceTrackKey*>(key)->objectIndex = asset; break;
    case kSeqTrackParticle: static_cast<CParticleTrackKey*>(key)->particleSystemIndex = asset; break;
    default: break;
    }
}

inline void SeqAddKey(CSequenceBaseTrack* track, const SeqKeyDesc& desc)
{
    SequenceChannelMap* map = SequenceChannelMap_New();
    CTrackKeyBase* key = SequenceKey_New(track->type);
    key->channel = 0;
    SeqSetKeyAsset(key, desc.asset);
    if (track->type == kSeqTrackText) {
        auto* text = static_cast<CTextTrackKey*>(key);
        text->text = desc.text;
        text->fontIndex = desc.font;
        text->wrap = desc.wrap;
    }
    map->Insert(0, key);
    if (!track->keyframeStore->AddKeyframe(desc.start, desc.length, desc.stretch, false, map))
        SequenceChannelMap_Free(map);
}

using SeqList = std::vector<CSequenceBaseTrack*>;

inline CSequenceBaseTrack* Track(int32_t type, std::vector<SeqKeyDesc> keys = {}, SeqList children = {})
{
    CSequenceBaseTrack* t = SequenceTrack_New(type);
    for (const SeqKeyDesc& k : keys) SeqAddKey(t, k);
    for (auto it = children.rbegin(); it != children.rend(); ++it) t->AddChild(*it);
    return t;
}

template <class... T>
SeqList List(T... tracks)
{
    return SeqList{tracks...};
}

// Replaces the sequence's tracks (the old ones are left to the collector).
inline void SetTracks(CSequence* sequence, const SeqList& tracks)
{
    while (sequence->tracks) SequenceTrack_Unlink(sequence->tracks);
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) sequence->AddTrack(*it);
}

// A fresh node tree of a sequence's tracks evaluated at a head (parameter
// and disabled tracks have no node); its first node is kept alive.
inline TrackEvalNode* Nodes(CSequence* sequence, float head = 0)
{
    TrackEvalNode* first = nullptr;
    Sequence_EvaluateTracks(&first, nullptr, nullptr, sequence->tracks, head, *sequence, true);
    return first;
}

inline int32_t NodeCount(const TrackEvalNode* first)
{
    int32_t n = 0;
    for (; first; first = first->nextSibling) ++n;
    return n;
}

// A new sequence in the table.
inline CSequence* NewSequence(float length, float speed, int32_t loopmode = kSeqPlayOneShot)
{
    auto* s = new CSequence();
    s->length = length;
    s->playbackSpeed = speed;
    s->loopmode = loopmode;
    Sequence_Add(s);
    return s;
}

// A four-frame sprite's own sequence: length 4, looping, one sprite-frames
// key a frame, and the message `text` at frame 2 (not in the table).
inline CSequence* SpriteSequenceWithMessage(float speed, int32_t speedType, const char* text)
{
    auto* own = new CSequence();
    own->length = 4;
    own->playbackSpeed = speed;
    own->playbackSpeedType = speedType;
    own->loopmode = kSeqPlayLoop;
    own->AddTrack(Track(kSeqTrackSpriteFrames, {Key(0, 1, 0), Key(1, 1, 1), Key(2, 1, 2), Key(3, 1, 3)}));
    SequenceChannelMap* map = SequenceChannelMap_New();
    auto* message = static_cast<CMessageEventKey*>(SequenceKey_New(kSeqKeyMessageEvent));
    message->channel = 0;
    message->events = {text};
    map->Insert(0, message);
    own->messageEventKeyframes->AddKeyframe(2, 0, false, false, map);
    return own;
}
