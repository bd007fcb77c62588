// The instance record: defaults, the motion arithmetic, the box-dirty rule,
// the path and timeline block, alarms and sprite changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instance/CInstance.h"
#include "instance/Instance_WithList.h"
#include "sprite/Sprite_Table.h"

namespace {

// Instances of no object: the record alone.
struct InstanceTest : ::testing::Test {
    // Goes through made so that TearDown can free it. Every instance gets the same id, 100001, and
    // object index -1, so tests tell instances apart by pointer.
    CInstance* Make(float x = 10, float y = 20) { return made.emplace_back(new CInstance(x, y, 100001, -1, false)); }
    void TearDown() override
    {
        // Instances are freed before the sprite table is shut down, so the sprites they refer to
        // still exist at that point.
        for (CInstance* i : made) i->FreeObject(false);
        Sprite_Shutdown();
    }
    std::vector<CInstance*> made;
};

TEST_F(InstanceTest, NewInstanceDefaults)
{
    CInstance* i = Make(10, 20);
    EXPECT_EQ(i->kind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(i->imageSpeed, 1);
    EXPECT_EQ(i->imageXScale, 1);
    EXPECT_EQ(i->imageYScale, 1);
    EXPECT_EQ(i->imageAlpha, 1);
    EXPECT_EQ(i->imageBlend, 0xFFFFFFu);
    EXPECT_EQ(i->gravityDirection, 270);
    for (int a = 0; a < kInstanceAlarms; ++a) EXPECT_EQ(i->alarm[a], -1);
    EXPECT_EQ(i->layer, -1);
    EXPECT_EQ(i->xstart, 10);
    EXPECT_EQ(i->xprevious, 10);
    EXPECT_EQ(i->ystart, 20);
    EXPECT_EQ(i->yprevious, 20);
    EXPECT_EQ(i->objectIndex, 0);  // -1 is stored as 0
    EXPECT_EQ(i->object, nullptr);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and a null must
    // end the test here.
    ASSERT_NE(i->prototype, nullptr);
    EXPECT_STREQ(i->prototype->className, "[[Instance]]");
    EXPECT_EQ(Make()->prototype, i->prototype);  // one shared prototype
}

TEST_F(InstanceTest, MotionArithmetic)
{
    CInstance* i = Make();
    i->SetHSpeed(3);
    i->SetVSpeed(-4);
    // Setting either component recomputes speed and direction: sqrt(3*3 + 4*4) = 5.
    EXPECT_FLOAT_EQ(i->speed, 5);
    // Y grows downwards while angles run counterclockwise, so a vspeed of -4 points up and the
    // angle is atan2(4, 3), about 53.13 degrees.
    EXPECT_NEAR(i->direction, 53.13, 0.01);

    i->SetHSpeed(0);
    i->SetVSpeed(2);
    EXPECT_EQ(i->direction, 270);

    struct {
        // Directions are stored in 0 up to, not including, 360: -90 + 360 = 270, 725 - 720 = 5,
        // and a full turn either way becomes 0.
        float set, stored;
    } const directions[] = {{-90, 270}, {725, 5}, {370, 10}, {360, 0}, {-720, 0}};
    for (auto d : directions) {
        i->SetDirection(d.set);
        EXPECT_FLOAT_EQ(i->direction, d.stored) << d.set;
    }

    // Axis-aligned motion comes out exact.
    i->SetDirection(90);
    // Compared with EXPECT_EQ, not a tolerance: a plain float cosine of 90 degrees is a tiny
    // non-zero number, which would leave a drift in hspeed.
    i->SetSpeed(4);
    EXPECT_EQ(i->hspeed, 0.0f);
    EXPECT_EQ(i->vspeed, -4.0f);
    // Turning keeps the speed of 4 and derives both components again.
    i->SetDirection(180);
    EXPECT_EQ(i->hspeed, -4.0f);
    EXPECT_EQ(i->vspeed, 0.0f);

    // AddMotion adds to the present motion, so the leftover hspeed of -4 has to go first. The two
    // pushes then sum to (2, -2): 45 degrees at sqrt(8).
    i->SetHSpeed(0);
    i->SetVSpeed(0);
    i->AddMotion(0, 2);
    i->AddMotion(90, 2);
    EXPECT_FLOAT_EQ(i->direction, 45);
    EXPECT_NEAR(i->speed, 2.8284271f, 1e-5);
}

TEST_F(InstanceTest, OnlyARealChangeMarksTheBoxOutOfDate)
{
    CInstance* i = Make(10, 20);
    // Cleared by hand so that a set flag afterwards can only come from the setter under test.
    i->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
    i->SetPosition(10, 20);
    EXPECT_FALSE(i->Has(INSTANCE_BBOX_DIRTY));
    i->SetImageXScale(1);
    EXPECT_FALSE(i->Has(INSTANCE_BBOX_DIRTY));
    i->SetPosition(11, 20);
    EXPECT_TRUE(i->Has(INSTANCE_BBOX_DIRTY));
    i->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
    i->SetImageAngle(30);
    EXPECT_TRUE(i->Has(INSTANCE_BBOX_DIRTY));
    // An angle other than 0 takes the simple-draw flag away, and returning to 0 with scale 1 gives
    // it back.
    EXPECT_FALSE(i->Has(INSTANCE_SIMPLE_DRAW));
    i->SetImageAngle(0);
    EXPECT_TRUE(i->Has(INSTANCE_SIMPLE_DRAW));
}

TEST_F(InstanceTest, PathBlockIsMadeOnTheFirstWrite)
{
    CInstance* i = Make();
    EXPECT_EQ(i->pathBlock, nullptr);
    i->SetPathSpeed(3);
    ASSERT_NE(i->pathBlock, nullptr);
    // Fields other than the one written hold the block's defaults.
    EXPECT_EQ(i->pathBlock->pathIndex, -1);
    EXPECT_EQ(i->pathBlock->pathScale, 0);
    EXPECT_EQ(i->pathBlock->timelineSpeed, 1);
    EXPECT_EQ(i->pathBlock->pathSpeed, 3);
    i->SetPathPosition(1.5f);
    // Path positions are clamped to 0..1, so 1.5 becomes 1 and the -2 below becomes 0.
    EXPECT_EQ(i->pathBlock->pathPosition, 1);
    i->SetPathPositionPrevious(-2);
    EXPECT_EQ(i->pathBlock->pathPositionPrevious, 0);
}

TEST_F(InstanceTest, AlarmsOutsideZeroToElevenAreIgnored)
{
    CInstance* i = Make();
    i->SetAlarm(11, 4);
    i->SetAlarm(12, 9);
    i->SetAlarm(-1, 9);
    EXPECT_EQ(i->GetAlarm(11), 4);
    // An index out of range reads as -1, the same value as an alarm that is not set.
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
}

TEST_F(InstanceTest, SpriteChangeResetsAnImageIndexPastTheNewFrames)
{
    auto sprite = [](int frames) {
        auto* s = new CSprite;
        s->frameCount = frames;
        return Sprite_Add(s);
    };
    const int three = sprite(3), eight = sprite(8), other = sprite(8);
    CInstance* i = Make();
    // Written directly to the field, so only SetSprite can change it: 5 fits eight frames and
    // stays, but is past the end of three and drops to 0.
    i->imageIndex = 5;
    i->SetSprite(eight);
    EXPECT_EQ(i->imageIndex, 5);
    i->SetSprite(three);
    EXPECT_EQ(i->imageIndex, 0);
    i->imageIndex = 2.5f;
    // 2.5 lies within eight frames, so the fraction survives the change too.
    i->SetSprite(other);
    EXPECT_EQ(i->imageIndex, 2.5f);
    i->SetSprite(999);  // no such sprite: zero frames
    EXPECT_EQ(i->imageIndex, 0);
    EXPECT_EQ(i->GetImageNumber(), 0);
}

TEST_F(InstanceTest, CopyFromTakesStateVariablesAndFlags)
{
    CInstance* a = Make(1, 2);
    a->SetHSpeed(3);
    a->SetAlarm(2, 7);
    // This write gives a its path block; b never writes one, so the block found on b below must
    // come from CopyFrom.
    a->SetTimelineSpeed(2);
    a->instanceFlags |= INSTANCE_PERSISTENT;
    RValue v = RValue_Undefined();
    v.InitReal(42);
    RValue_Assign(a->SlotAt(kFirstVariableId + 5), &v);
    CInstance* b = Make(9, 9);
    b->CopyFrom(*a, false);
    EXPECT_EQ(b->x, 1);
    EXPECT_EQ(b->hspeed, 3);
    EXPECT_EQ(b->GetAlarm(2), 7);
    EXPECT_TRUE(b->Has(INSTANCE_PERSISTENT));
    ASSERT_NE(b->pathBlock, nullptr);
    EXPECT_EQ(b->pathBlock->timelineSpeed, 2);
    EXPECT_EQ(b->SlotAt(kFirstVariableId + 5)->AsReal(), 42);
}

// A with-gathering keeps each instance once, an instance reached again
// moving to the end, and leaves no instance marked once it ends.
TEST_F(InstanceTest, TheWithGatheringKeepsAnInstanceOnceAtItsLastReach)
{
    CInstance* a = Make();
    CInstance* b = Make();
    CInstance* c = Make();
    std::vector<VXObjectBase*> taken;
    taken.reserve(8);
    EXPECT_FALSE(WithList_AppendCheck(a, taken));
    EXPECT_FALSE(WithList_AppendCheck(b, taken));
    EXPECT_FALSE(WithList_AppendCheck(c, taken));
    // True reports that the instance was already gathered. The order goes a b c, then b c a, then
    // b a c once c is reached again.
    EXPECT_TRUE(WithList_AppendCheck(a, taken));
    EXPECT_TRUE(WithList_AppendCheck(c, taken));
    WithList_EndGathering(taken, 0);
    EXPECT_EQ(taken, (std::vector<VXObjectBase*>{b, a, c}));
    for (CInstance* i : {a, b, c}) EXPECT_FALSE(i->Has(INSTANCE_WITH_GATHERED));
    // A gathering that has ended takes the same instances again, after what
    // the array held already.
    EXPECT_FALSE(WithList_AppendCheck(b, taken));
    // The second argument is where this gathering begins in the array. The b at index 0 lies
    // before it, so it stays beside the new one at index 3.
    WithList_EndGathering(taken, 3);
    EXPECT_EQ(taken, (std::vector<VXObjectBase*>{b, a, c, b}));
    EXPECT_FALSE(b->Has(INSTANCE_WITH_GATHERED));
}

}  // namespace
