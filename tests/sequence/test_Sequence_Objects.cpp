// The sequence objects as the collector sees them: defaults, change stamps
// and their refresh, the sequence stack, track lists and ids, keyframe
// stores (adding and the range search), links and the sprite-frames
// lookup, marking under a full collection and teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sequence_TestSupport.h"
#include "script/GC_TestSupport.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Object.h"
#include "sequence/Sequence_Tables.h"

namespace {

// Builds sequences, tracks, keyframes and curves by hand and checks what they report: starting
// values, change stamps, list order, range searches, links and what a collection keeps. No test
// deletes these objects itself, apart from a channel map that a store refused; the fixture empties
// the sequence and curve tables after each test and then runs the base teardown. The track ids,
// the stamp counter and the sequence stack are shared by all objects, so the id and stamp checks
// compare with a value read beforehand, and the stack test frees the stack before it counts
// capacities.
class SequenceObjects : public GCFixture {
protected:
    void TearDown() override
    {
        // Sequences go before curves, because a track that goes takes its own curve out of the
        // curve table, as the last test shows. The base teardown runs once both tables have been
        // emptied.
        Sequence_FreeAll();
        AnimCurve_FreeAll();
        GCFixture::TearDown();
    }
    // A missing member gives NAN, which equals nothing, so a comparison with a default such as -1
    // fails instead of passing by accident.
    static double Member(VXObjectBase* o, const char* name)
    {
        RValue* v = o->FindMemberByName(name);
        return v ? v->AsReal() : NAN;
    }
    // A store of keyframes at the frames given, each of that length.
    static IKeyframeStore* Store(std::vector<float> frames, float length = 0)
    {
        auto* store = new IKeyframeStore(kSeqTrackGraphic);
        // The result of AddKeyframe is dropped here, so a frame listed twice would leave one
        // keyframe fewer without any failure. The null map makes keyframes without channel keys.
        for (float f : frames) store->AddKeyframe(f, length, false, false, nullptr);
        return store;
    }
};

TEST_F(SequenceObjects, ANewSequenceHasTheDefaults)
{
    auto* s = new CSequence();
    EXPECT_EQ(s->kind, kObjectKindSequence);
    EXPECT_FLOAT_EQ(s->playbackSpeed, 30);
    EXPECT_EQ(s->playbackSpeedType, 0);
    EXPECT_EQ(s->loopmode, 0);
    EXPECT_FLOAT_EQ(s->length, 0);
    EXPECT_FLOAT_EQ(s->volume, 1);
    EXPECT_EQ(s->xorigin, 0);
    EXPECT_EQ(s->tracks, nullptr);
    // ASSERT stops the test here, as the next line reads through the pointer.
    ASSERT_NE(s->messageEventKeyframes, nullptr);
    EXPECT_EQ(s->messageEventKeyframes->GetNumKeys(), 0);
    EXPECT_EQ(s->momentKeyframes->kind, kObjectKindKeyframeStore);
    for (const char* m : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                          "event_step_end", "event_async_system", "event_broadcast_message"})
        EXPECT_EQ(Member(s, m), -1) << m;
    EXPECT_STREQ(s->className, "Sequence");
    // A colour key reads opaque white; a moment key carries "event" = -1.
    auto* colour = static_cast<CColorTrackKey*>(SequenceKey_New(kSeqTrackColour));
    // The cast above is unchecked and holds only because the key was asked for with the colour
    // type.
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->channel, -1);
    EXPECT_EQ(Member(SequenceKey_New(kSeqKeyMoment), "event"), -1);
    // A type with no key class gives null, so callers with an unchecked type must test the result.
    // SequenceTrack_New answers 12 in the same way.
    EXPECT_EQ(SequenceKey_New(12), nullptr);
}

TEST_F(SequenceObjects, StampsAreFreshAndRefreshOncePerCounterValue)
{
    auto* a = new CCurvePoint();
    auto* b = new CCurvePoint();
    // Each new point takes exactly one value from the shared counter, so two made in a row differ
    // by 1.
    EXPECT_EQ(b->changeStamp, a->changeStamp + 1);
    a->MarkChanged();
    // Marking takes a fresh counter value and does not add 1 to the object's own stamp. With a at
    // n and b at n + 1, adding 1 would only make them equal, and this check would fail.
    EXPECT_GT(a->changeStamp, b->changeStamp);
    // The comparison is strict: an object stamped 8 has not changed since 8, but has changed since
    // 7.
    EXPECT_FALSE(a->ChangedSince(a->changeStamp));
    EXPECT_TRUE(a->ChangedSince(a->changeStamp - 1));

    // A point edit shows through channel and curve, and through the table
    // curve a real key names, in keyframe and store; a real key's embedded
    // curve and a colour key's curves are not followed, a colour key's own
    // stamp is.
    CAnimCurve* table = CAnimCurveManager::CreateCurve();
    auto* channel = new CAnimCurveChannel();
    channel->points.push_back(a);
    table->channels.push_back(channel);
    auto* embedded = new CAnimCurve();
    auto* embeddedChannel = new CAnimCurveChannel();
    embeddedChannel->points.push_back(b);
    embedded->channels.push_back(embeddedChannel);
    // Both passes share the same points and curves; only the key type differs, so a different
    // answer can come from the type alone.
    for (int32_t type : {kSeqTrackReal, kSeqTrackColour}) {
        SCOPED_TRACE(type);
        auto* store = new IKeyframeStore(type);
        SequenceChannelMap* map = SequenceChannelMap_New();
        auto* byIndex = static_cast<CCurveTrackKey*>(SequenceKey_New(type));
        byIndex->curveIndex = table->index;
        auto* byEmbedding = static_cast<CCurveTrackKey*>(SequenceKey_New(type));
        byEmbedding->embeddedCurve = embedded;
        // The flag is set by hand together with the pointer, since this test fills the key's
        // fields directly.
        byEmbedding->hasEmbeddedCurve = 1;
        map->Insert(0, byIndex);
        map->Insert(1, byEmbedding);
        ASSERT_TRUE(store->AddKeyframe(0, 10, false, false, map));
        const bool real = type == kSeqTrackReal;
        // Read after the keyframe is in, so that the stamps taken while building do not count as a
        // change.
        int64_t seen = store->changeStamp;
        EXPECT_FALSE(store->ChangedSince(seen));
        a->value = 5;
        // Writing the value alone moves no stamp; this call is what the store can notice.
        a->MarkChanged();
        // For a real key the edit climbs from point a through channel, table curve, key and
        // keyframe to the store. For a colour key the walk ends at the key, whose own stamp has
        // not moved.
        EXPECT_EQ(store->ChangedSince(seen), real);
        // The stamp must be read again after ChangedSince, which has brought the store's own stamp
        // up to the newest one found below it. With the old value the next check would still see
        // the edit of a and fail for real keys.
        seen = store->changeStamp;
        b->MarkChanged();
        // Point b is reached only through the embedded curve, which neither key type follows.
        EXPECT_FALSE(store->ChangedSince(seen));
        byEmbedding->MarkChanged();
        // Here the answers swap: a colour key's own stamp counts, while a real key is judged by
        // its table curve and this key names none.
        EXPECT_EQ(store->ChangedSince(seen), !real);
    }
}

TEST_F(SequenceObjects, TheStackDoublesAndPopsSafely)
{
    const int32_t base = SequenceStack_Count();
    SequenceStack_Pop();
    SequenceStack_Pop();
    EXPECT_EQ(SequenceStack_Count(), base > 0 ? base - 1 : 0);
    // Freeing drops the storage as well as the entries, so the growth below starts from a capacity
    // of 0.
    SequenceStack_Free();
    EXPECT_EQ(SequenceStack_Capacity(), 0);
    auto* s = new CSequence();
    std::vector<int32_t> capacities;
    for (int i = 0; i < 3; ++i) {
        SequenceStack_Push(s);
        capacities.push_back(SequenceStack_Capacity());
    }
    // The first push makes room for 1. The second finds that full and doubles to 2, and the third
    // doubles again to 4 although only 3 entries are in use.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(SequenceStack_At(2), s);
    // One pop more than there were pushes: popping an empty stack leaves the count at 0 and does
    // not go negative.
    for (int i = 0; i < 4; ++i) SequenceStack_Pop();
    EXPECT_EQ(SequenceStack_Count(), 0);
    SequenceStack_Free();
}

TEST_F(SequenceObjects, TrackListsRunFromTheLastAddedAndIdsCountUp)
{
    auto* s = new CSequence();
    // Asking for the next id does not use it up: the track made next gets this very number. The
    // link test relies on the same rule.
    const int32_t first = SequenceTrack_NextId();
    CSequenceBaseTrack* a = SequenceTrack_New(kSeqTrackGraphic);
    CSequenceBaseTrack* b = SequenceTrack_New(kSeqTrackGroup);
    CSequenceBaseTrack* c = SequenceTrack_New(kSeqTrackReal);
    EXPECT_EQ(a->trackId, first);
    EXPECT_EQ(c->trackId, first + 2);
    EXPECT_EQ(SequenceTrack_Find(b->trackId), b);
    for (CSequenceBaseTrack* t : {a, b, c}) s->AddTrack(t);
    std::vector<CSequenceBaseTrack*> order;
    for (CSequenceBaseTrack* t = s->tracks; t; t = t->nextTrack) order.push_back(t);
    // AddTrack puts each track at the head, so a, b, c read back as c, b, a. The first one added
    // stays lastTrack, and prevTrack leads from it back towards the head.
    EXPECT_EQ(order, (std::vector<CSequenceBaseTrack*>{c, b, a}));
    EXPECT_EQ(s->lastTrack, a);
    EXPECT_EQ(a->prevTrack, b);
    EXPECT_EQ(b->keyframeStore, nullptr);  // groups have no keys
    EXPECT_STREQ(c->className, "SequenceRealTrack");
    EXPECT_EQ(SequenceTrack_New(12), nullptr);
}

TEST_F(SequenceObjects, AClipMasksObjectsComeFromItsMaskAndSubjectThenItsSubTracks)
{
    auto* s = new CSequence();
    // Key takes frame, length and value, so the instance tracks name objects 8 and 7. The mask
    // track in the list is an ordinary sub-track and does not fill the clip's mask field.
    CSequenceBaseTrack* clip =
        Track(kSeqTrackClipMask, {},
              List(Track(kSeqTrackInstance, {Key(0, 1, 8)}),
                   Track(kSeqTrackClipMaskMask, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 7)})))));
    SetTracks(s, List(clip));
    // Sub-tracks in list order, a mask among them included.
    EXPECT_EQ(s->GetObjects(), (std::vector<int32_t>{8, 7}));
    // The mask and subject tracks a script sets come first.
    clip->mask = Track(kSeqTrackClipMaskMask, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 4)})));
    clip->subject = Track(kSeqTrackClipMaskSubject, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 5)})));
    // The sub-tracks still follow after mask and subject are set; the two fields add to the list
    // and do not replace it.
    EXPECT_EQ(s->GetObjects(), (std::vector<int32_t>{4, 5, 8, 7}));
}

TEST_F(SequenceObjects, AddingKeepsOrderAndRefusesAnEqualFrame)
{
    IKeyframeStore* store = Store({});
    std::vector<int32_t> capacities;
    // The frames arrive out of order so that an insert at the front and one in the middle are both
    // exercised. Only frame 3 is disabled, which shows later that the flag stayed with its
    // keyframe.
    for (float f : {5.0f, 1.0f, 3.0f}) {
        EXPECT_TRUE(store->AddKeyframe(f, 0, false, f == 3.0f, nullptr));
        capacities.push_back(store->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    const int64_t stamp = store->changeStamp;
    SequenceChannelMap* map = SequenceChannelMap_New();
    EXPECT_FALSE(store->AddKeyframe(3, 9, false, false, map));
    // A store takes the map over only when the add succeeds. After a refusal it still belongs to
    // the caller, who must free it.
    SequenceChannelMap_Free(map);
    // A refused add is no change, so whatever watches the stamp has nothing to rebuild.
    EXPECT_EQ(store->changeStamp, stamp);
    ASSERT_EQ(store->GetNumKeys(), 3);
    EXPECT_EQ(store->At(0)->frame, 1);
    EXPECT_EQ(store->At(1)->frame, 3);
    EXPECT_TRUE(store->At(1)->disabled);
    EXPECT_EQ(store->At(2)->frame, 5);
    // The keyframe is stamped before the store.
    EXPECT_GT(store->changeStamp, store->At(0)->changeStamp);
}

TEST_F(SequenceObjects, RangeSearchesByLoopMode)
{
    struct Case {
        const char* what;
        std::vector<float> frames;
        std::vector<float> lengths;  // empty: all 0
        int32_t mode;
        float reciprocal, length, from, to, direction;
        bool inclusive, wrapped, result;
        // The first and last index of two ranges; -1 in both places means the range is empty. When
        // playing backward the first index can be the higher one, as in 2 to 0.
        int32_t s0, e0, s1, e1;
    };
    const std::vector<float> k = {0, 10, 20};
    // The start of a step counts and its end does not: from 10 to 20 finds key 1 alone. The end
    // counts when it is the sequence's end, so with length 20 the same step finds keys 1 and 2. A
    // loop splits at the seam: 25 to 5 searches 25 to 30, which is empty, then 0 to 5, which finds
    // key 0. The ended keyframe covers 2 to 3, so a step from 5 skips it.
    const Case cases[] = {
        {"empty store", {}, {}, 1, 1, 30, 0, 10, 1, true, false, false, -1, -1, -1, -1},
        {"once forward", k, {}, 0, 1, 30, 10, 20, 1, true, false, true, 1, 1, -1, -1},
        {"once forward to the end", k, {}, 0, 1, 20, 10, 20, 1, true, false, true, 1, 2, -1, -1},
        {"once backward", k, {}, 0, 1, 30, 20, 10, -1, true, false, true, 2, 2, -1, -1},
        {"once backward to 0", k, {}, 0, 1, 30, 20, 0, -1, true, false, true, 2, 0, -1, -1},
        {"loop through the end", k, {}, 1, 1, 30, 25, 5, 1, true, false, true, -1, -1, 0, 0},
        {"loop backward through 0", k, {}, 1, 1, 30, 5, 25, -1, true, false, true, 0, 0, -1, -1},
        {"ping-pong plain", k, {}, 2, 1, 30, 5, 15, 1, true, false, true, 1, 1, -1, -1},
        {"ping-pong bounced", k, {}, 2, 1, 30, 5, 15, 1, true, true, true, -1, -1, 0, 1},
        {"ping-pong short step", k, {}, 2, 1, 30, 0.3f, 0.7f, 1, true, false, true, -1, -1, 0, 0},
        {"an ended keyframe", {2, 8}, {1, 0}, 0, 1, 30, 5, 9, 1, true, false, true, 1, 1, -1, -1},
        {"unknown mode", k, {}, 3, 1, 30, 0, 10, 1, true, false, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* store = new IKeyframeStore(kSeqTrackGraphic);
        for (size_t i = 0; i < c.frames.size(); ++i)
            store->AddKeyframe(c.frames[i], c.lengths.empty() ? 0 : c.lengths[i], false, false, nullptr);
        // Left unset on purpose of the check: the search has to write all four values, even when
        // it returns false, or the comparisons below read garbage.
        int32_t start[2], end[2];
        EXPECT_EQ(store->GetKeyframeIndexRanges(c.mode, c.reciprocal, c.length, c.from, c.to, c.direction, start, end,
                                                c.inclusive, c.wrapped),
                  c.result);
        EXPECT_EQ(start[0], c.s0);
        EXPECT_EQ(end[0], c.e0);
        EXPECT_EQ(start[1], c.s1);
        EXPECT_EQ(end[1], c.e1);
    }
}

TEST_F(SequenceObjects, LinksLeadToTheLastTracksStoreAndCyclesStop)
{
    CSequenceBaseTrack* a = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* b = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* c = Track(kSeqTrackGraphic, {Key(0, 5, 1), Key(5, 5, 2)});
    EXPECT_TRUE(a->IsEnabled() && a->IsVisible());
    EXPECT_EQ(a->GetLinkedTrack(), nullptr);
    a->SetTag(kTrackTagLink, b->trackId);
    b->SetTag(kTrackTagLink, c->trackId);
    // GetLinkedTrack goes one link only, from a to b. GetKeyframeStore follows the whole chain and
    // arrives at c, the only one of the three with keys.
    EXPECT_EQ(a->GetLinkedTrack(), b);
    EXPECT_EQ(a->GetKeyframeStore(), c->keyframeStore);
    EXPECT_EQ(a->GetNumKeyframes(), 2);
    EXPECT_EQ(b->GetNumKeyframes(), 2);
    // A link to an id not yet made is looked for again.
    CSequenceBaseTrack* d = Track(kSeqTrackGraphic);
    // The link names an id that no track has yet. The track made next receives it, so no other
    // track may be created before e.
    d->SetTag(kTrackTagLink, SequenceTrack_NextId());
    EXPECT_EQ(d->GetLinkedTrack(), nullptr);
    CSequenceBaseTrack* e = Track(kSeqTrackGraphic, {Key(0, 1, 3)});
    // The failed lookup above was not remembered; otherwise d would stay without a link after e
    // appears.
    EXPECT_EQ(d->GetLinkedTrack(), e);
    EXPECT_EQ(d->GetNumKeyframes(), 1);
    // A chain that comes back to itself ends at the last new track.
    c->SetTag(kTrackTagLink, a->trackId);
    // The links now run a, b, c and back to a. The walk stops at c because the next track was
    // already visited, so the answer is the same as before the loop was closed.
    EXPECT_EQ(a->GetKeyframeStore(), c->keyframeStore);
    e->SetTag(kTrackTagDisable);
    e->SetTag(kTrackTagDisable);
    e->SetTag(kTrackTagInvisible);
    EXPECT_FALSE(e->IsEnabled());
    EXPECT_FALSE(e->IsVisible());
    // Three calls leave two tags: setting a tag that is already there adds no second entry.
    EXPECT_EQ(e->tags.size(), 2u);
}

TEST_F(SequenceObjects, SpriteFramesLookupInterpolates)
{
    // At 5 the value lies halfway between 0 and the next key's 5, which gives 2.5. The last key
    // has no next one and adds the share of its own span: 5 + 5 / 10 = 5.5. At 20 that span is
    // over, so the answer is -1, as it is before the first key.
    CSequenceBaseTrack* t = Track(kSeqTrackSpriteFrames, {Key(0, 10, 0), Key(10, 10, 5)});
    for (auto [x, want] : {std::pair{5.0f, 2.5f}, std::pair{15.0f, 5.5f}, std::pair{20.0f, -1.0f},
                           std::pair{-1.0f, -1.0f}})
        EXPECT_FLOAT_EQ(SequenceTrack_GetFrameAt(t, x), want) << x;
    // Stretched: the last one's span is unbounded; a length of 0 counts 1.
    CSequenceBaseTrack* s = Track(kSeqTrackSpriteFrames);
    for (float f : {0.0f, 10.0f, 20.0f}) {
        SeqKeyDesc desc = Key(f, 0, int32_t(f / 10));
        desc.stretch = true;
        SeqAddKey(s, desc);
    }
    // The last key sits at 20 with value 2, and its length of 0 counts as 1, so 25 gives 2 + (25 -
    // 20) / 1 = 7.
    EXPECT_FLOAT_EQ(SequenceTrack_GetFrameAt(s, 25), 2 + 5.0f);
    // Without stretch a length of 0 covers no frame at all, not even its own.
    EXPECT_FLOAT_EQ(SequenceTrack_GetFrameAt(Track(kSeqTrackSpriteFrames, {Key(3, 0, 4)}), 3), -1);
    EXPECT_FLOAT_EQ(SequenceTrack_GetFrameAt(Track(kSeqTrackSpriteFrames), 0), -1);
}

// What a sequence in the table reaches survives a full collection; once
// the sequence leaves the table its whole tree is freed (ASan checks the
// destructors).
TEST_F(SequenceObjects, MarkingKeepsTheTreeAndTeardownFreesIt)
{
    CSequence* s = NewSequence(30, 30);
    CSequenceBaseTrack* group = Track(kSeqTrackGroup, {}, List(Track(kSeqTrackText, {Key(0, 5, -1)}),
                                                                 Track(kSeqTrackGraphic, {Key(0, 5, 1)})));
    CSequenceBaseTrack* linked = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* target = Track(kSeqTrackGraphic, {Key(1, 2, 3)});
    // The target is in no track list. This link is the one way from the sequence to it, so its
    // survival shows that marking follows links.
    linked->SetTag(kTrackTagLink, target->trackId);
    SetTracks(s, List(group, linked));
    CSequenceBaseTrack* curved = Track(kSeqTrackReal);
    CAnimCurve* owned = CAnimCurveManager::CreateCurve();
    // The curve now has two holders, the curve table and this track.
    curved->AddOwnCurve(owned);
    group->AddChild(curved);
    SequenceChannelMap* map = SequenceChannelMap_New();
    auto* message = new CMessageEventKey();
    message->events = {"one", "", "three"};
    map->Insert(0, message);
    // The add has to succeed, or the store would not hold the map and the message key would not be
    // reachable from the sequence.
    ASSERT_TRUE(s->messageEventKeyframes->AddKeyframe(4, 0, false, false, map));
    // The inner keyframes and keys are fetched now, while the tree exists, so that they can be
    // tested after it is gone.
    CKeyframe* textFrame = group->lastTrack->keyframeStore->At(0);
    CTrackKeyBase* textKey = textFrame->FirstChannelKey();
    CKeyframe* targetFrame = target->keyframeStore->At(0);
    GC_FullCollect();
    for (VXObjectBase* o : std::vector<VXObjectBase*>{s, group, linked, target, curved, owned, message, textFrame,
                                                      textKey, targetFrame, s->momentKeyframes})
        EXPECT_TRUE(Alive(o));

    Sequence_FreeAll();
    // The local pointers do not keep anything alive: once the table lets go, this collection frees
    // the tree although the test still holds the addresses.
    GC_FullCollect();
    for (VXObjectBase* o : std::vector<VXObjectBase*>{s, group, target, message, textKey, targetFrame})
        EXPECT_FALSE(Alive(o));
    // The owned curve is kept by its table until its track goes: then it
    // left the table.
    EXPECT_EQ(owned->index, -1);
    EXPECT_FALSE(CAnimCurveManager::ContainsCurve(owned));
}

}  // namespace
