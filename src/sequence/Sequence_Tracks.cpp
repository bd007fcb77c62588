// Tracks, tags, the id map and the track lookups (see Sequence_Tracks.h).
#include "sequence/Sequence_Tracks.h"

#include <cfloat>

#include "script/CHashMap.h"
#include "script/GC_Barrier.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Properties.h"

namespace {

// Gives tracks an id on construction and keeps them findable in one shared map until BeforeDestroy
// runs. Links are stored as ids; the first lookup that succeeds caches the pointer, and the store
// lookup follows links to the end of a chain. Lists are threaded through the tracks themselves, so
// a track has to leave one list before it enters another. The pointers set here are what MarkForGC
// walks, so a new reference field needs a line there too.
int32_t g_nextTrackId = 0;

CHashMap<int32_t, CSequenceBaseTrack*>& IdMap()
{
    // Never destroyed: tracks freed at exit still leave it.
    static auto* map = new CHashMap<int32_t, CSequenceBaseTrack*>(64);
    return *map;
}

// Link chains are short; a walk longer than this has come round.
constexpr int kMaxChain = 64;

}  // namespace

CSequenceBaseTrack::CSequenceBaseTrack()
{
    kind = kObjectKindSequenceTrack;
    // The counter only goes up, so an id is not handed out again once its track is gone.
    trackId = g_nextTrackId++;
    IdMap().Insert(trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() = default;

bool CSequenceBaseTrack::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (CAnimCurve* c : ownedCurves)
        if (c) c->Mark(force);
    if (parent) parent->Mark(force);
    if (listOwner) listOwner->Mark(force);
    // Each child marks the ones after it.
    if (tracks) tracks->Mark(force);
    if (nextTrack) nextTrack->Mark(force);
    // The own store too: a linked track still holds it.
    if (keyframeStore) keyframeStore->Mark(force);
    CSequenceBaseTrack* linked = GetLinkedTrack();
    if (IKeyframeStore* store = GetKeyframeStore(); store && store != keyframeStore) store->Mark(force);
    if (linked) linked->Mark(force);
    if (type == kSeqTrackClipMask && !linked) {
        if (mask) mask->Mark(force);
        if (subject) subject->Mark(force);
    }
    return true;
}

void CSequenceBaseTrack::BeforeDestroy()
{
    for (CAnimCurve* c : ownedCurves) CAnimCurveManager::RemoveCurve(c);
    auto* entry = IdMap().Find(trackId);
    // trackId is a public field, so the entry goes only if it still names this track; another
    // track's entry under that id stays.
    if (entry && entry->value == this) IdMap().Remove(trackId);
    VXObjectBase::BeforeDestroy();
}

bool CSequenceBaseTrack::HasTag(int32_t tagKind) const
{
    for (const TrackTag& t : tags)
        if (t.kind == tagKind) return true;
    return false;
}

void CSequenceBaseTrack::SetTag(int32_t tagKind, int32_t linkedTrackId)
{
    if (tagKind < kTrackTagLink || tagKind > kTrackTagDisable) return;
    TrackTag tag;
    tag.kind = tagKind;
    if (tagKind == kTrackTagLink) tag.linkedTrackId = linkedTrackId;
    for (TrackTag& t : tags) {
        if (t.kind == tagKind) {
            // Overwriting the whole tag also drops the cached linkedTrack. A link resolved to
            // track 5 and then set to 7 is null again, so the next GetLinkedTrack looks up 7.
            t = tag;
            return;
        }
    }
    tags.push_back(tag);
}

void CSequenceBaseTrack::RemoveTag(int32_t tagKind)
{
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it->kind == tagKind) {
            tags.erase(it);
            return;
        }
    }
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    for (TrackTag& t : tags) {
        if (t.kind != kTrackTagLink) continue;
        if (!t.linkedTrack) {
            // An id not in the map leaves the pointer null, so the next call looks again and a
            // link may name a track made later.
            if (auto* e = IdMap().Find(t.linkedTrackId)) t.linkedTrack = e->value;
        }
        return t.linkedTrack;
    }
    return nullptr;
}

// Remembers the tracks met on the way. With A linked to B, B to C and C back to B, met holds A, B,
// C when B comes up again, so C is returned. The result is never null, and a longer chain ends at
// its 64th track.
CSequenceBaseTrack* CSequenceBaseTrack::LinkChainEnd()
{
    CSequenceBaseTrack* met[kMaxChain];
    int n = 0;
    CSequenceBaseTrack* at = this;
    for (;;) {
        met[n++] = at;
        CSequenceBaseTrack* next = at->GetLinkedTrack();
        if (!next || n == kMaxChain) break;
        bool seen = false;
        for (int i = 0; i < n && !seen; ++i) seen = met[i] == next;
        if (seen) break;
        at = next;
    }
    return at;
}

IKeyframeStore* CSequenceBaseTrack::GetKeyframeStore() { return LinkChainEnd()->keyframeStore; }

int32_t CSequenceBaseTrack::GetNumKeyframes()
{
    const IKeyframeStore* store = GetKeyframeStore();
    return store ? store->GetNumKeys() : 0;
}

void SequenceTrack_AddToList(VXObjectBase* owner, CSequenceBaseTrack** head, CSequenceBaseTrack** tail,
                             CSequenceBaseTrack* track)
{
    // Unlinking comes before *head is read. When A is added again to the list A, B, the head is B
    // by then; read earlier, it would make A its own next track.
    SequenceTrack_Unlink(track);
    track->listOwner = owner;
    track->nextTrack = *head;
    track->prevTrack = nullptr;
    if (*head) (*head)->prevTrack = track;
    *head = track;
    if (!*tail) *tail = track;
}

void SequenceTrack_Unlink(CSequenceBaseTrack* track)
{
    VXObjectBase* owner = track->listOwner;
    if (!owner) return;
    CSequenceBaseTrack** head = nullptr;
    CSequenceBaseTrack** tail = nullptr;
    if (owner->kind == kObjectKindSequenceTrack) {
        auto* t = static_cast<CSequenceBaseTrack*>(owner);
        head = &t->tracks, tail = &t->lastTrack;
    } else if (owner->kind == kObjectKindSequence) {
        auto* s = static_cast<CSequence*>(owner);
        head = &s->tracks, tail = &s->lastTrack;
    }
    // The head moves only if it really names this track. For an owner of another kind head and
    // tail stay null and just the neighbours are joined.
    if (track->prevTrack) track->prevTrack->nextTrack = track->nextTrack;
    else if (head && *head == track) *head = track->nextTrack;
    if (track->nextTrack) track->nextTrack->prevTrack = track->prevTrack;
    else if (tail && *tail == track) *tail = track->prevTrack;
    track->nextTrack = track->prevTrack = nullptr;
    track->listOwner = nullptr;
    if (track->parent == owner) track->parent = nullptr;
}

void CSequenceBaseTrack::AddChild(CSequenceBaseTrack* child)
{
    SequenceTrack_AddToList(this, &tracks, &lastTrack, child);
    // Set after the add, because the unlink inside it clears parent when the child was already in
    // this track's list.
    child->parent = this;
    GC_WriteBarrier(this, child);
}

void CSequenceBaseTrack::AddOwnCurve(CAnimCurve* curve)
{
    ownedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

CSequenceBaseTrack* CSequenceBaseTrack::Child(int32_t childType) const
{
    for (CSequenceBaseTrack* c = tracks; c; c = c->nextTrack)
        if (c->type == childType) return c;
    return nullptr;
}

CSequenceBaseTrack* SequenceTrack_New(int32_t type)
{
    bool keyed = false;
    switch (type) {
    case kSeqTrackGraphic:
    case kSeqTrackAudio:
    case kSeqTrackReal:
    case kSeqTrackColour:
    case kSeqTrackBool:
    case kSeqTrackString:
    case kSeqTrackSequence:
    case kSeqTrackSpriteFrames:
    case kSeqTrackInstance:
    case kSeqTrackText:
    case kSeqTrackParticle: keyed = true; break;
    case kSeqTrackClipMask:
    case kSeqTrackClipMaskMask:
    case kSeqTrackClipMaskSubject:
    case kSeqTrackGroup: break;
    // Returning before the constructor runs means an unknown type uses up no id and leaves no map
    // entry.
    default: return nullptr;
    }
    auto* track = new CSequenceBaseTrack();
    track->type = type;
    if (keyed) {
        track->keyframeStore = new IKeyframeStore(type);
        GC_WriteBarrier(track, track->keyframeStore);
    }
    SequenceTrack_SetupProperties(track);
    return track;
}

CSequenceBaseTrack* SequenceTrack_Find(int32_t trackId)
{
    auto* e = IdMap().Find(trackId);
    return e ? e->value : nullptr;
}

int32_t SequenceTrack_NextId() { return g_nextTrackId; }

// A binary search, so the keyframes have to be in ascending frame order, then a blend. With keys
// at 0, 10 and 20, each 10 long, position 25 starts at mid 1, raises lo to 1 and finds key 2.
float SequenceTrack_GetFrameAt(const CSequenceBaseTrack* track, float x)
{
    const IKeyframeStore* store = track ? track->keyframeStore : nullptr;
    const int32_t n = store ? store->count : 0;
    if (n == 0) return -1.0f;
    CKeyframe* const* K = store->keyframes;
    auto covers = [&](int32_t j) {
        float span = K[j]->length;
        // A stretched key reaches to the next key's frame, or without end if it is the last,
        // whatever its length.
        if (K[j]->stretch) span = j + 1 < n ? K[j + 1]->frame - K[j]->frame : FLT_MAX;
        return K[j]->frame <= x && x < K[j]->frame + span;
    };
    int32_t lo = 0, hi = n, mid = n / 2;
    bool found = false;
    if (n > 1) {
        while (mid != lo) {
            if (covers(mid)) {
                found = true;
                break;
            }
            if (K[mid]->frame <= x) lo = mid;
            else hi = mid;
            mid = (lo + hi) / 2;
        }
    }
    // The loop ends when mid meets lo without testing that key, and a single key skips the loop,
    // so the last candidate is tested here.
    if (!found && !covers(mid)) return -1.0f;
    const CKeyframe* k = K[mid];
    const CKeyframe* next = mid < n - 1 ? K[mid + 1] : nullptr;
    const CTrackKeyBase* a = k->FirstChannelKey();
    const CTrackKeyBase* b = next ? next->FirstChannelKey() : nullptr;
    auto image = [](const CTrackKeyBase* key) { return float(key->Asset()); };
    if (a && b) return (x - k->frame) / (next->frame - k->frame) * (image(b) - image(a)) + image(a);
    if (a) {
        float e = k->frame + k->length;
        // A stretched key of length 0 would divide by zero below, so it counts as one frame long.
        // The value climbs by 1 over the length: image 3 at frame 20 with length 10 gives 3.5 at
        // position 25.
        if (e == k->frame) e += 1;
        const float A = image(a);
        return (x - k->frame) / (e - k->frame) * ((A + 1) - A) + A;
    }
    if (b) return image(b);
    return -1.0f;
}
