// The sequence player: head wrapping by playback mode, the instance slots,
// an element's update (speed type and scale, skip rules, the drawing's
// re-evaluation, the element matrix), the message and moment keyframes a
// head crossed, the evaluated nodes rebuilt at the head (nested sequences
// included), and a sprite's own frame sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_TestSupport.h"

namespace {

struct SequencePlayer : testing::Test {
    void SetUp() override { Sequence_FreeAll(); }
    void TearDown() override
    {
        Sequence_FreeAll();
    }
    static int32_t Add(float length, float speed, int32_t speedType, int32_t mode)
    {
        CSequence* s = NewSequence(length, speed, mode);
        s->playbackSpeedType = speedType;
        return s->index;
    }
};

TEST_F(SequencePlayer, WrapHeadPositionByMode)
{
    struct Case {
        int32_t mode;
        float head, want, directionIn, directionOut;
        bool finished;
    } cases[] = {
        {kSeqPlayOneShot, 30, 30, 1, 1, false},    {kSeqPlayOneShot, 61, 60, 1, 1, true},
        {kSeqPlayOneShot, -2, 0, -1, -1, true},    {kSeqPlayLoop, 65, 5, 1, 1, false},
        {kSeqPlayLoop, -5, 55, 1, 1, false},       {kSeqPlayLoop, 60, 0, 1, 1, false},
        {kSeqPlayPingPong, 70, 50, 1, -1, false},  {kSeqPlayPingPong, 125, 5, 1, 1, false},
        {kSeqPlayPingPong, -5, 5, -1, 1, false},   {kSeqPlayPingPong, -65, 55, -1, -1, false},
        {kSeqPlayLoop, NAN, 0, 1, 1, false},       {kSeqPlayLoop, INFINITY, 0, 1, 1, false},
        {kSeqPlayPingPong, -INFINITY, 0, 1, 1, false},
    };
    CSequence& s = *NewSequence(60, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " head " << c.head);
        s.loopmode = c.mode;
        float direction = c.directionIn;
        bool finished = false;
        EXPECT_FLOAT_EQ(s.WrapHeadPosition(c.head, &direction, &finished), c.want);
        EXPECT_EQ(direction, c.directionOut);
        EXPECT_EQ(finished, c.finished);
    }
    s.length = 0;
    EXPECT_EQ(s.WrapHeadPosition(5), 0);
}

TEST_F(SequencePlayer, ThePlayersWrapReportsByMode)
{
    struct Case {
        int32_t mode;
        float length, head, directionIn, wantHead, wantDirection;
        bool finished, wrapped;
    } cases[] = {
        {kSeqPlayOneShot, 10, 5, 1, 5, 1, false, false},
        {kSeqPlayOneShot, 10, 10.5f, 1, 10, 1, true, true},
        {kSeqPlayOneShot, 10, -0.5f, -1, 0, -1, true, true},
        // Clamped at the end it moves away from: not reported.
        {kSeqPlayOneShot, 10, -0.5f, 1, 0, 1, false, false},
        {kSeqPlayOneShot, 10, 10.5f, -1, 10, -1, false, false},
        {kSeqPlayLoop, 10, 10.5f, 1, 0.5f, 1, false, true},
        {kSeqPlayLoop, 10, -0.5f, -1, 9.5f, -1, false, true},
        {kSeqPlayLoop, 10, 10, 1, 0, 1, false, true},
        {kSeqPlayPingPong, 10, 10.5f, 1, 9.5f, -1, false, true},
        {kSeqPlayPingPong, 10, -0.5f, -1, 0.5f, 1, false, true},
        {kSeqPlayPingPong, 10, 23, 1, 3, 1, false, true},
        {kSeqPlayPingPong, 10, 35, 1, 5, -1, false, true},
        // Nothing to bounce along: the head rests at 0, unreported.
        {kSeqPlayPingPong, 0, 3, 1, 0, 1, false, false},
        {kSeqPlayPingPong, -2, -3, -1, 0, -1, false, false},
    };
    CSequence& s = *NewSequence(10, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length << " head " << c.head);
        s.loopmode = c.mode;
        s.length = c.length;
        float head = c.head, direction = c.directionIn;
        bool finished = true, wrapped = false;
        s.WrapHeadPosition(head, direction, finished, wrapped);
        EXPECT_FLOAT_EQ(head, c.wantHead);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

TEST_F(SequencePlayer, InstancesTakeTheLowestEmptySlot)
{
    const int32_t s = Add(10, 1, kSeqSpeedFramesPerGameFrame, kSeqPlayLoop);
    EXPECT_EQ(SequenceInstance_Capacity(), 0);
    std::vector<int32_t> capacities;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(CSequenceManager::CreateInstance(s, 0, 1), k);
        capacities.push_back(SequenceInstance_Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    CSequenceManager::DestroyInstance(3);
    CSequenceManager::DestroyInstance(1);
    EXPECT_EQ(SequenceInstance_Find(1), nullptr);
    EXPECT_EQ(SequenceInstance_Count(), 3);
    EXPECT_EQ(CSequenceManager::CreateInstance(s, 0, 1), 1);
    EXPECT_EQ(CSequenceManager::CreateInstance(s, 0, 1), 3);
    EXPECT_EQ(SequenceInstance_Capacity(), 8);
    for (int32_t id : {-1, 8, 1000}) EXPECT_EQ(SequenceInstance_Find(id), nullptr);
    // A missing sequence still gets its instance, which keeps its own
    // speed scale and plays nothing.
    const int32_t orphan = CSequenceManager::CreateInstance(99, 4, 3);
    ASSERT_EQ(orphan, 5);
    EXPECT_FLOAT_EQ(SequenceInstance_Find(orphan)->speedScale, 1.0f);
    uint32_t mask = 1;
    SequenceElementPlace place;
    place.instanceId = orphan;
    place.changedMask = &mask;
    EXPECT_EQ(CSequenceManager::UpdateElement(place, false, 60), nullptr);
    EXPECT_TRUE(SequenceInstance_Find(orphan)->started);
    EXPECT_FLOAT_EQ(SequenceInstance_Find(orphan)->headPosition, 4.0f);
    EXPECT_EQ(mask, 1u);  // left set until there is a sequence
}

// An element of its own for each instance, updated as the room's phases do.
struct Element {
    SequenceElementPlace place;
    uint32_t mask = 0;
    explicit Element(int32_t instanceId)
    {
        place.instanceId = instanceId;
        place.elementId = 100 + instanceId;
        place.changedMask = &mask;
    }
    CSequenceInstance* Update(bool draw = false, double fps = 60)
    {
        CSequenceManager::UpdateElement(place, draw, fps);
        return SequenceInstance_Find(place.instanceId);
    }
};

TEST_F(SequencePlayer, TheUpdatePhaseAdvancesByTheSpeedAndTheDrawOnlyReevaluates)
{
    // 60 frames a second at 30 frames a second, scale 0.5: one frame an
    // update; 2 frames a game frame whatever the rate.
    const int32_t perSecond = Add(100, 60, kSeqSpeedFramesPerSecond, kSeqPlayLoop);
    const int32_t perFrame = Add(100, 2, kSeqSpeedFramesPerGameFrame, kSeqPlayOneShot);
    Element a(CSequenceManager::CreateInstance(perSecond, 0, 0.5f));
    Element b(CSequenceManager::CreateInstance(perFrame, 0, 1));
    EXPECT_FLOAT_EQ(a.Update(false, 30)->headPosition, 1.0f);
    EXPECT_FLOAT_EQ(b.Update(false, 30)->headPosition, 2.0f);
    EXPECT_FLOAT_EQ(b.Update(false, 5)->headPosition, 4.0f);
    EXPECT_FLOAT_EQ(b.Update()->previousHeadPosition, 4.0f);

    // The drawing passes an unchanged element over; a changed one is
    // evaluated where it is, and its mask cleared.
    CSequenceInstance* i = b.Update(true);
    EXPECT_FLOAT_EQ(i->headPosition, 6.0f);
    TrackEvalNode* nodes = i->activeTracks;
    i->headPosition = 50;
    b.mask = 1u << 26;
    EXPECT_FLOAT_EQ(b.Update(true)->headPosition, 50.0f);
    EXPECT_EQ(b.mask, 0u);
    EXPECT_EQ(i->activeTracks, nodes);

    // Paused: the update phase skips it unless it changed or never ran.
    i->paused = true;
    EXPECT_FLOAT_EQ(b.Update()->headPosition, 50.0f);
    b.mask = 1;
    EXPECT_FLOAT_EQ(b.Update()->headPosition, 50.0f);
    EXPECT_EQ(b.mask, 0u);
    Element c(CSequenceManager::CreateInstance(perFrame, 7, 1));
    SequenceInstance_Find(c.place.instanceId)->paused = true;
    // The drawing passes over an unchanged element that never had an
    // update too: it gets nothing before the update phase's first update.
    EXPECT_EQ(c.Update(true)->activeTracks, nullptr);
    EXPECT_FALSE(SequenceInstance_Find(c.place.instanceId)->started);
    EXPECT_FLOAT_EQ(c.Update()->headPosition, 7.0f);
    EXPECT_TRUE(SequenceInstance_Find(c.place.instanceId)->started);

    // Once through: the update that runs out finishes it; later updates
    // skip it until its head is given again inside.
    i->paused = false;
    i->headPosition = 99;
    EXPECT_TRUE(b.Update()->finished);
    EXPECT_FLOAT_EQ(i->headPosition, 100.0f);
    EXPECT_TRUE(i->wrapped);
    b.Update();
    EXPECT_FLOAT_EQ(i->headPosition, 100.0f);
    i->headPosition = 20;
    b.mask = 1u << 26;
    EXPECT_FALSE(b.Update()->finished);
    EXPECT_FLOAT_EQ(i->headPosition, 20.0f);  // a finished head stands
    EXPECT_FLOAT_EQ(b.Update()->headPosition, 22.0f);
}

TEST_F(SequencePlayer, TheElementMatrixPlacesTheSequence)
{
    CSequence* s = NewSequence(10, 1);
    s->xorigin = 4;
    Element e(CSequenceManager::CreateInstance(s->index, 0, 1));
    e.place.x = 10;
    e.place.layerY = 3;
    e.place.xscale = 2;
    e.place.angle = 90;
    const Matrix44& m = e.Update()->elementMatrix;
    // The point (5, 0): 1 right of the origin, twice as far, turned a
    // quarter, then moved.
    const float x = 5 * m(0, 0) + m(3, 0), y = 5 * m(0, 1) + m(3, 1);
    EXPECT_NEAR(std::fabs(x - 10), 0, 1e-4);
    EXPECT_NEAR(std::fabs(y - 3), 2, 1e-4);
    s->xorigin = 0;
    e.place = Element(e.place.instanceId).place;
    e.place.changedMask = &e.mask;
    const Matrix44& identity = e.Update()->elementMatrix;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(identity.m[k], k % 5 == 0 ? 1.0f : 0.0f);
}

// A message keyframe of one key holding the texts.
void AddMessage(CSequence* s, float frame, std::vector<std::string> texts)
{
    SequenceChannelMap* map = SequenceChannelMap_New();
    auto* key = static_cast<CMessageEventKey*>(SequenceKey_New(kSeqKeyMessageEvent));
    key->channel = 0;
    key->events.assign(texts.begin(), texts.end());
    map->Insert(0, key);
    ASSERT_TRUE(s->messageEventKeyframes->AddKeyframe(frame, 0.5f, false, false, map));
}

std::string Crossed()
{
    std::string out;
    for (const SequenceMessageHit& hit : Sequence_PendingMessages()) {
        const auto* key = static_cast<const CMessageEventKey*>(hit.keyframe->FirstChannelKey());
        out += key->events.front().value_or("");
    }
    Sequence_PendingMessages().clear();
    return out;
}

TEST_F(SequencePlayer, CrossedMessagesComeInCrossingOrder)
{
    // Messages at 1, 4, 6 and 8 of a 10-frame loop, 4 frames an update.
    const int32_t index = Add(10, 4, kSeqSpeedFramesPerGameFrame, kSeqPlayLoop);
    CSequence* s = Sequence_Get(index);
    for (auto [frame, text] : {std::pair{1.0f, "a"}, std::pair{4.0f, "b"}, std::pair{6.0f, "c"},
                               std::pair{8.0f, "d"}})
        AddMessage(s, frame, {text});
    Sequence_PendingMessages().clear();
    Element forward(CSequenceManager::CreateInstance(index, 0, 1));
    const char* want[] = {"a", "bc", "da"};  // the wrap: the end, then the start
    for (const char* w : want) {
        forward.Update();
        EXPECT_EQ(Crossed(), w);
    }
    EXPECT_EQ(Sequence_PendingMessages().capacity() > 0, true);
    // Backward: descending.
    Element backward(CSequenceManager::CreateInstance(index, 9, -1));
    backward.Update();
    EXPECT_EQ(Crossed(), "dc");
    // A negative speed turns the direction the same way.
    s->playbackSpeed = -4;
    Element negative(CSequenceManager::CreateInstance(index, 9, 1));
    negative.Update();
    EXPECT_EQ(Crossed(), "dc");
    s->playbackSpeed = 4;
    // The drawing and a paused instance collect nothing; each hit names
    // its element.
    forward.mask = 1;
    forward.Update(true);
    EXPECT_EQ(Crossed(), "");
    SequenceInstance_Find(forward.place.instanceId)->paused = true;
    forward.mask = 1;
    forward.Update();
    EXPECT_EQ(Crossed(), "");
    backward.Update();  // 5 to 1
    ASSERT_EQ(Sequence_PendingMessages().size(), 2u);
    for (const SequenceMessageHit& hit : Sequence_PendingMessages())
        EXPECT_EQ(hit.elementId, backward.place.elementId);
    EXPECT_EQ(Crossed(), "ba");
    // Moments name the instance.
    SequenceChannelMap* map = SequenceChannelMap_New();
    CTrackKeyBase* moment = SequenceKey_New(kSeqKeyMoment);
    moment->channel = 0;
    map->Insert(0, moment);
    ASSERT_TRUE(s->momentKeyframes->AddKeyframe(0.5f, 0.5f, false, false, map));
    Sequence_PendingMoments().clear();
    backward.Update();  // 1 back past 0 to 7
    ASSERT_EQ(Sequence_PendingMoments().size(), 1u);
    EXPECT_EQ(Sequence_PendingMoments()[0].instanceId, backward.place.instanceId);
    Sequence_PendingMoments().clear();
    Crossed();
}

TEST_F(SequencePlayer, NodesFollowTheTracksAndTheNestedSequenceAtTheHead)
{
    const int32_t two = Add(60, 60, 0, 0), one = Add(60, 60, 0, 0);
    SetTracks(Sequence_Get(two), List(Track(kSeqTrackGraphic), Track(kSeqTrackGraphic)));
    SetTracks(Sequence_Get(one), List(Track(kSeqTrackGraphic)));
    const int32_t top = Add(60, 60, kSeqSpeedFramesPerGameFrame, kSeqPlayLoop);
    CSequence* s = Sequence_Get(top);
    CSequenceBaseTrack* disabled = Track(kSeqTrackGraphic);
    disabled->SetTag(kTrackTagDisable);
    // Parameter tracks take no node.
    // The sequence track's own graphic child is walked after the nested
    // sequence, into the same child list: it takes the first node.
    CSequenceBaseTrack* child = Track(kSeqTrackGraphic);
    SetTracks(s, List(Track(kSeqTrackReal),
                      Track(kSeqTrackSequence, {Key(0, 10, two), Key(10, 10, one), Key(20, 10, top)}, List(child)),
                      disabled));
    s->playbackSpeed = 5;

    Element e(CSequenceManager::CreateInstance(top, 0, 1));
    // A nested sequence is entered by the keyframes a step crossed that
    // cover the head's integer part: the first update, drawn at 0 for a
    // changed element, made no step; the step to 5 crossed the two-track
    // sequence's keyframe; the step to 10 only reached the next one, which
    // the step to 15 crosses.
    e.mask = 1u << 26;
    CSequenceInstance* i = e.Update(true);
    EXPECT_TRUE(i->started);
    ASSERT_EQ(NodeCount(i->activeTracks), 1);
    EXPECT_EQ(NodeCount(i->activeTracks->firstChild), 1);
    EXPECT_EQ(i->activeTracks->firstChild->track, child);
    EXPECT_EQ(i->activeTracks->sequenceID, -1);
    e.Update();
    EXPECT_EQ(NodeCount(i->activeTracks->firstChild), 2);
    EXPECT_EQ(i->activeTracks->sequenceID, two);
    EXPECT_EQ(i->activeTracks->firstChild->track, child);
    EXPECT_EQ(i->activeTracks->firstChild->nextSibling->track, Sequence_Get(two)->tracks->nextTrack);
    e.Update();
    EXPECT_EQ(i->activeTracks->sequenceID, -1);
    e.Update();  // head 15: the one-track sequence
    EXPECT_EQ(i->activeTracks->sequenceID, one);
    // Nodes past what the walk reaches stay linked with their last track.
    ASSERT_EQ(NodeCount(i->activeTracks), 1);
    EXPECT_EQ(NodeCount(i->activeTracks->firstChild), 2);
    EXPECT_EQ(i->activeTracks->firstChild->track, child);
    EXPECT_EQ(i->activeTracks->firstChild->nextSibling->track, Sequence_Get(two)->tracks->nextTrack);
    // A sequence nesting itself stops at a bounded depth.
    const int32_t self = Add(60, 60, 0, 0);
    SetTracks(Sequence_Get(self), List(Track(kSeqTrackSequence, {Key(0, 60, self)})));
    i = Element(CSequenceManager::CreateInstance(self, 0, 1)).Update();
    int depth = 0;
    for (const TrackEvalNode* n = i->activeTracks; n; n = n->firstChild) ++depth;
    EXPECT_GT(depth, 2);
    EXPECT_LT(depth, 40);
}

TEST_F(SequencePlayer, TheObjectsASequenceUsesInOrderOfDiscovery)
{
    // Top: an instance track (objects 5, -1, 3), a clip mask whose mask
    // holds 7 and subject 3 again, and a sequence track nesting one with
    // objects 9 and 5 under a group, and nesting itself.
    const int32_t nested = Add(10, 1, 0, 0);
    SetTracks(Sequence_Get(nested),
              List(Track(kSeqTrackGroup, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 9), Key(1, 1, 5)})))));
    const int32_t top = Add(10, 1, 0, 0);
    CSequenceBaseTrack* clip = Track(kSeqTrackClipMask);
    clip->AddChild(Track(kSeqTrackClipMaskSubject, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 3)}))));
    clip->AddChild(Track(kSeqTrackClipMaskMask, {}, List(Track(kSeqTrackInstance, {Key(0, 1, 7)}))));
    SetTracks(Sequence_Get(top),
              List(Track(kSeqTrackInstance, {Key(0, 1, 5), Key(1, 1, -1), Key(2, 1, 3)}), clip,
                   Track(kSeqTrackSequence, {Key(0, 5, nested), Key(5, 5, top), Key(6, 1, 42)})));
    EXPECT_EQ(Sequence_Get(top)->GetObjects(), (std::vector<int32_t>{5, 3, 7, 9}));
    EXPECT_TRUE(Sequence_Get(Add(10, 1, 0, 0))->GetObjects().empty());
}

TEST_F(SequencePlayer, ASpritesOwnSequenceGivesItsFrames)
{
    const int32_t own = Add(4, 15, kSeqSpeedFramesPerSecond, kSeqPlayLoop);
    CSequenceBaseTrack* frames = Track(kSeqTrackSpriteFrames);
    for (auto [start, image] : {std::pair{0.0f, 2}, std::pair{1.0f, 0}, std::pair{3.0f, 1}})
        SeqAddKey(frames, Key(start, start == 1 ? 2 : 1, image));
    SetTracks(Sequence_Get(own), List(frames));
    Sequence_SetSpriteSequence(5, Sequence_Get(own));
    EXPECT_EQ(Sequence_ForSprite(4), nullptr);
    const CSequence* s = Sequence_ForSprite(5);
    ASSERT_NE(s, nullptr);
    for (auto [time, frame] : {std::pair{0.5f, 2}, std::pair{2.5f, 0}, std::pair{3.5f, 1}, std::pair{4.5f, 2},
                               std::pair{-0.5f, 1}})
        EXPECT_EQ(Sequence_SpriteFrameAt(s, time), frame) << time;
    EXPECT_EQ(Sequence_SpriteFrameAt(nullptr, 0), -1);
}

}  // namespace
