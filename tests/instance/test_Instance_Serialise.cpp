// Instance records of game save-states: the layout, the round trip, and
// what the reader derives again from the object.
#include <gtest/gtest.h>

#include <cstring>

#include "Collision_World.h"
#include "instance/CInstance.h"
#include "instance/Instance_Serialise.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

using InstanceSerialiseTest = CollisionWorld;

template <class T>
T At(const IBuffer& b, int64_t offset)
{
    T v;
    std::memcpy(&v, b.Data() + offset, sizeof v);
    return v;
}

TEST_F(InstanceSerialiseTest, RecordLayoutAndRoundTrip)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* i = Add(10, 20, object);
    i->SetImageXScale(2);  // box dirty at save time: the stored box is current
    i->SetHSpeed(3);
    i->SetAlarm(11, 42);
    i->imageIndex = 0.5f;
    i->SetPathSpeed(4);
    i->SetPathEndAction(3);
    i->PathBlock()->pathPosition = 1.5f;  // written past the clamp
    i->SetTimelineSpeed(2);
    i->SetFriction(0.25f);
    i->layer = 7;
    RValue seven = RValue_Undefined();
    seven.InitReal(7);
    RValue_Assign(i->SlotAt(100123), &seven);

    IBuffer buffer;
    Instance_Serialise(i, &buffer);
    EXPECT_EQ(At<int32_t>(buffer, 0), i->id);
    EXPECT_EQ(At<int32_t>(buffer, 8), object);
    // The motion step's flag follows from the fields; it is not saved.
    EXPECT_EQ(At<uint32_t>(buffer, 4) & INSTANCE_MAY_MOVE, 0u);
    EXPECT_EQ(At<float>(buffer, 52), 10.0f);   // x
    EXPECT_EQ(At<float>(buffer, 104), 10.0f);  // bbox_left
    EXPECT_EQ(At<float>(buffer, 108), 42.0f);  // bbox_right, before the top
    EXPECT_EQ(At<float>(buffer, 112), 20.0f);  // bbox_top
    EXPECT_EQ(At<int32_t>(buffer, 168), 42);   // alarm[11]
    EXPECT_EQ(At<int32_t>(buffer, 172), 1);    // path block present
    EXPECT_EQ(At<int32_t>(buffer, 228), 7);    // layer
    EXPECT_EQ(At<int32_t>(buffer, 232), 1);    // one variable
    EXPECT_EQ(At<int32_t>(buffer, 236), 100123);

    buffer.Seek(0, 0);
    CInstance* copy = Add(0, 0, object);
    ASSERT_TRUE(Instance_Deserialise(copy, &buffer, true));
    EXPECT_EQ(buffer.BytesLeft(), 0);
    EXPECT_EQ(copy->id, i->id);
    EXPECT_EQ(copy->x, 10);
    EXPECT_EQ(copy->hspeed, 3);
    EXPECT_EQ(copy->friction, 0.25f);
    EXPECT_TRUE(copy->Has(INSTANCE_MAY_MOVE));
    EXPECT_EQ(copy->imageXScale, 2);
    EXPECT_EQ(copy->imageIndex, 0.5f);
    EXPECT_EQ(copy->bboxRight, 42);
    EXPECT_EQ(copy->GetAlarm(11), 42);
    EXPECT_EQ(copy->pathBlock->pathPosition, 1);  // clamped on the way in
    EXPECT_EQ(copy->pathBlock->pathSpeed, 4);
    EXPECT_EQ(copy->pathBlock->pathEndAction, 3);
    EXPECT_EQ(copy->pathBlock->timelineSpeed, 2);
    EXPECT_EQ(copy->layer, 7);
    const RValue* v = copy->SlotAt(100123);
    ASSERT_EQ(v->Kind(), VALUE_REAL);
    EXPECT_EQ(v->val, 7);
}

TEST_F(InstanceSerialiseTest, NoPathBlockNoVariablesAndTheFlagsTheObjectDecides)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* i = Add(1, 2, object);
    ASSERT_TRUE(i->Has(INSTANCE_VISIBLE));
    i->instanceFlags &= ~uint32_t(INSTANCE_VISIBLE);
    i->instanceFlags |= INSTANCE_PERSISTENT;  // the object is not persistent
    IBuffer buffer;
    Instance_Serialise(i, &buffer);
    EXPECT_EQ(buffer.UsedSize(), 236 - 52);  // no block: 52 bytes shorter, n = 0
    EXPECT_EQ(At<int32_t>(buffer, 172), 0);
    EXPECT_EQ(At<int32_t>(buffer, 180), 0);

    buffer.Seek(0, 0);
    CInstance* copy = Add(0, 0, object);
    copy->instanceFlags |= INSTANCE_ON_LAYER;
    ASSERT_TRUE(Instance_Deserialise(copy, &buffer, true));
    EXPECT_TRUE(copy->Has(INSTANCE_VISIBLE));     // from the object again
    EXPECT_TRUE(copy->Has(INSTANCE_PERSISTENT));  // as saved
    EXPECT_TRUE(copy->Has(INSTANCE_ON_LAYER));    // kept from the reader's instance
    EXPECT_EQ(copy->pathBlock, nullptr);

    buffer.Truncate(100);
    buffer.Seek(0, 0);
    EXPECT_FALSE(Instance_Deserialise(copy, &buffer, false));
}

}  // namespace
