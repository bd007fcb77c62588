// Tracks: the fifteen kinds of a sequence's tracks, their tags (link,
// invisible, disable), the runner-wide track id map through which links
// are resolved, and the lookups on a track (its store through the link
// chain, enabled and visible, a sprite-frames track's frame at a head
// position).
//
// Track lists (a sequence's tracks, a track's children) are doubly linked
// through next and prev and built by adding at the head, so a walk from the
// head visits tracks in reverse order of addition; every reader walks from
// the head. A track is in at most one list at a time: its listOwner (the
// sequence or the parent track whose list holds it) is set while it is in
// one and cleared when it leaves, and a track keeps its list owner alive
// (as it keeps its parent), so the owner it names is never freed under it.
//
// Ownership: a track owns its name and tags; its store, children, parent,
// siblings, linked track and own curves are collector objects it keeps
// alive through marking. Each track sits in the id map from construction
// until BeforeDestroy takes it out (with its own curves out of the curve
// table).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Kinds.h"
#include "sequence/Sequence_Object.h"

class IKeyframeStore;
class CKeyframe;

enum : int32_t { kTrackTagLink = 0, kTrackTagInvisible = 1, kTrackTagDisable = 2 };

// One row of a real or colour track's sample cache (a real track's row r
// is channel r of its keys; a colour track's rows are alpha, red, green,
// blue): points in frames on the sequence's timeline, ascending. A count
// of -1 marks a row never built.
struct TrackRow {
    int32_t count = -1;
    std::vector<CurveSample> points;
};

struct TrackTag {
    int32_t kind = 0;
    int32_t linkedTrackId = -1;  // a link's target id
    class CSequenceBaseTrack* linkedTrack = nullptr;  // cached once resolved
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // Kind 10, the next track id, entered in the id map.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Own curves leave the curve table, the id leaves the map.
    void BeforeDestroy() override;

    // The track's own store (none for kinds without keys).
    IKeyframeStore* OwnKeyframeStore() const { return keyframeStore; }
    // The track its link tag names (resolved once, then cached), or none.
    CSequenceBaseTrack* GetLinkedTrack();
    // The store of the last track of the link chain. A chain that comes
    // back to a track already met stops there.
    IKeyframeStore* GetKeyframeStore();
    int32_t GetNumKeyframes();
    bool IsEnabled() const { return !HasTag(kTrackTagDisable); }
    bool IsVisible() const { return !HasTag(kTrackTagInvisible); }
    bool IsParameter() const { return type >= kSeqTrackReal && type <= kSeqTrackString; }
    bool HasTag(int32_t kind) const;
    // Adds or replaces the tag of its kind (kinds 0-2; others are ignored).
    void SetTag(int32_t kind, int32_t linkedTrackId = -1);
    void RemoveTag(int32_t kind);
    // Adds a child at the head of the child list.
    void AddChild(CSequenceBaseTrack* child);
    // Appends an own curve (kept in the curve table).
    void AddOwnCurve(CAnimCurve* curve);
    // The first child of a type, or none.
    CSequenceBaseTrack* Child(int32_t childType) const;
    // The last track of the link chain (the track itself when unlinked; a
    // chain that comes round stops at the track before it repeats).
    CSequenceBaseTrack* LinkChainEnd();
    // subType from the name, compared without regard to case (0 for no
    // name or a name that selects no parameter).
    void DeriveSubType();

    // --- Real and colour tracks (Sequence_Parameter_Tracks.cpp). The row
    // cache is rebuilt from the keyframes when a row is new or empty, or
    // when the store changed after the track's stamp (asked at most once
    // per counter value).

    // The end of the link chain's Evaluate: one float for a real track, one
    // colour word (alpha on top, red in the low byte) for a colour track.
    bool EvaluateParameter(int32_t row, float head, float sequenceLength, void* out);
    // False without writing for a disabled track, one without keyframes or
    // a row without points.
    bool Evaluate(int32_t row, float head, float sequenceLength, void* out);
    bool EvaluateRow(int32_t row, float head, float sequenceLength, float* out);
    void BuildRowCache(int32_t row, float sequenceLength);
    void AddRowPoint(int32_t row, float x, float y);
    bool KeyframesChangedSince(int64_t stamp);
    int64_t GetKeyframesStamp() const;
    // The area under a row between two head positions (0 when to <= from,
    // never below 0); does not rebuild and does not follow links.
    bool IntegrateRow(int32_t row, float from, float to, float* out) const;

    int32_t trackId = 0;
    int32_t type = 0;
    std::string name;
    int32_t subType = 0;
    int32_t traits = 0;
    bool applyOnce = false;
    std::vector<CAnimCurve*> ownedCurves;
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* tracks = nullptr;     // first child
    CSequenceBaseTrack* lastTrack = nullptr;  // last child
    std::vector<TrackTag> tags;               // at most one of each kind
    CSequenceBaseTrack* nextTrack = nullptr;
    CSequenceBaseTrack* prevTrack = nullptr;
    // The sequence or track whose list holds it, none while in no list.
    VXObjectBase* listOwner = nullptr;
    IKeyframeStore* keyframeStore = nullptr;  // kinds with keys
    // Real and colour tracks: hold (0) or linear blend (any other value).
    int32_t interpolation = 0;
    std::vector<TrackRow> rows;
    // Clip-mask tracks: set only by scripts.
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
};

// A new track of a type, with its store and script class, or none for a
// type that is no track kind.
CSequenceBaseTrack* SequenceTrack_New(int32_t type);
// The track of an id, or none.
CSequenceBaseTrack* SequenceTrack_Find(int32_t trackId);
// The id the next track takes.
int32_t SequenceTrack_NextId();
// The image index a sprite-frames track gives at a head position (its own
// store, not through links): interpolated between the covering keyframe's
// image and the next one's; -1 where no keyframe covers the position.
float SequenceTrack_GetFrameAt(const CSequenceBaseTrack* track, float x);
// Adds a track at the head of the list `owner` (a sequence or a track)
// holds under its head and tail; a track in another list leaves it first.
void SequenceTrack_AddToList(VXObjectBase* owner, CSequenceBaseTrack** head, CSequenceBaseTrack** tail,
                             CSequenceBaseTrack* track);
// Takes a track out of the list that holds it (its list owner's head or
// tail moving past it); a child also loses its parent. Nothing for a track
// in no list.
void SequenceTrack_Unlink(CSequenceBaseTrack* track);
