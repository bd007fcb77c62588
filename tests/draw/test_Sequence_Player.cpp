// The sequence player's least part: head wrapping by playback mode, an
// instance brought up to date once a frame by its speed type and scale,
// the evaluated nodes rebuilt at the head (nested sequences included), a
// sprite's own frame sequence, and the particle-system table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_TestSupport.h"

namespace {

struct SequencePlayer : testing::Test {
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

TEST_F(SequencePlayer, UpdateElementMovesTheHeadOnceAFrame)
{
    // 30 frames a second at a game speed of 60 is half a frame a step; 3
    // frames a game frame is 3 a step; the scale multiplies both.
    const int32_t perSecond = Add(60, 30, kSeqSpeedFramesPerSecond, kSeqPlayLoop);
    const int32_t perFrame = Add(10, 3, kSeqSpeedFramesPerGameFrame, kSeqPlayOneShot);
    const int32_t a = CSequenceManager::CreateInstance(perSecond, 59, 1);
    const int32_t b = CSequenceManager::CreateInstance(perFrame, 0, 2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(CSequenceManager::CreateInstance(99, 0, 1), -1);
    EXPECT_EQ(CSequenceManager::UpdateElement(77, 1, 60), nullptr);

    CSequenceInstance* ia = CSequenceManager::UpdateElement(a, 1, 60);
    ASSERT_NE(ia, nullptr);
    EXPECT_FLOAT_EQ(ia->headPosition, 59.5f);
    // A second view in the same frame leaves the head where it is.
    EXPECT_FLOAT_EQ(CSequenceManager::UpdateElement(a, 1, 60)->headPosition, 59.5f);
    EXPECT_FLOAT_EQ(CSequenceManager::UpdateElement(a, 2, 60)->headPosition, 0.0f);  // looped
    EXPECT_FLOAT_EQ(ia->previousHeadPosition, 59.5f);
    // No game speed: a per-second sequence stands still.
    EXPECT_FLOAT_EQ(CSequenceManager::UpdateElement(a, 3, 0)->headPosition, 0.0f);

    CSequenceInstance* ib = SequenceInstance_Find(b);
    for (int64_t frame = 1; frame <= 2; ++frame) CSequenceManager::UpdateElement(b, frame, 60);
    EXPECT_FLOAT_EQ(ib->headPosition, 10.0f);  // 12 stops at the end
    EXPECT_TRUE(ib->finished);
    CSequenceManager::UpdateElement(b, 3, 60);
    EXPECT_FLOAT_EQ(ib->headPosition, 10.0f);
    // Paused: the head stays.
    ib->finished = false;
    ib->headPosition = 1;
    ib->paused = true;
    CSequenceManager::UpdateElement(b, 4, 60);
    EXPECT_FLOAT_EQ(ib->headPosition, 1.0f);

    CSequenceManager::DestroyInstance(a);
    EXPECT_EQ(SequenceInstance_Find(a), nullptr);
    EXPECT_EQ(SequenceInstance_Count(), 1);
}

TEST_F(SequencePlayer, AFrameWhoseStepWrapsTurnsOrFinishesTheHeadIsMarked)
{
    // 4 frames a game frame over 10 frames, from 0: heads 4, 8, then past
    // the end on the third step; a fourth step goes on from there.
    struct Case {
        int32_t mode;
        float speedScale;
        bool turned[4];
    } cases[] = {
        {kSeqPlayLoop, 1, {false, false, true, false}},      // 4 8 2 6
        {kSeqPlayPingPong, 1, {false, false, true, false}},  // 4 8 8 4
        {kSeqPlayOneShot, 1, {false, false, true, false}},   // 4 8 10, then stays
        {kSeqPlayLoop, -1, {true, false, true, false}},      // 6 2 8 4
        {kSeqPlayLoop, 0, {false, false, false, false}},     // stands at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " scale " << c.speedScale);
        const int32_t id =
            CSequenceManager::CreateInstance(Add(10, 4, kSeqSpeedFramesPerGameFrame, c.mode), 0, c.speedScale);
        for (int64_t frame = 1; frame <= 4; ++frame) {
            EXPECT_EQ(CSequenceManager::UpdateElement(id, frame, 60)->headTurned, c.turned[frame - 1])
                << "frame " << frame;
            // A second view of the frame keeps the mark.
            EXPECT_EQ(CSequenceManager::UpdateElement(id, frame, 60)->headTurned, c.turned[frame - 1]);
        }
    }
    // Exactly onto a loop's end is its start again: wrapped.
    const int32_t exact = CSequenceManager::CreateInstance(Add(8, 4, kSeqSpeedFramesPerGameFrame, kSeqPlayLoop), 0, 1);
    EXPECT_FALSE(CSequenceManager::UpdateElement(exact, 1, 60)->headTurned);
    EXPECT_TRUE(CSequenceManager::UpdateElement(exact, 2, 60)->headTurned);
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
    SetTracks(s, List(Track(kSeqTrackReal),
                      Track(kSeqTrackSequence, {Key(0, 10, two), Key(10, 10, one), Key(20, 10, top)},
                            List(Track(kSeqTrackGraphic))),
                      disabled));
    s->playbackSpeed = 5;

    const int32_t id = CSequenceManager::CreateInstance(top, 0, 1);
    CSequenceInstance* i = SequenceInstance_Find(id);
    ASSERT_EQ(NodeCount(i->activeTracks), 1);
    EXPECT_EQ(NodeCount(i->activeTracks->firstChild), 2);
    CSequenceManager::UpdateElement(id, 1, 60);
    CSequenceManager::UpdateElement(id, 2, 60);  // head 10: the one-track sequence
    // Nodes past what the walk reaches stay linked with their last track.
    ASSERT_EQ(NodeCount(i->activeTracks), 1);
    EXPECT_EQ(NodeCount(i->activeTracks->firstChild), 2);
    EXPECT_EQ(i->activeTracks->firstChild->track, Sequence_Get(one)->tracks);
    // A sequence nesting itself stops at a bounded depth.
    const int32_t self = Add(60, 60, 0, 0);
    SetTracks(Sequence_Get(self), List(Track(kSeqTrackSequence, {Key(0, 60, self)})));
    i = SequenceInstance_Find(CSequenceManager::CreateInstance(self, 0, 1));
    int depth = 0;
    for (const TrackEvalNode* n = i->activeTracks; n; n = n->firstChild) ++depth;
    EXPECT_GT(depth, 2);
    EXPECT_LT(depth, 40);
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
