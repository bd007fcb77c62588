// Instance records of game save-states (see Instance_Serialise.h).
//
// Layout: s32 id, u32 flags, s32 object_index, s32 sprite_index,
// f32 image_index, image_speed, image_xscale, image_yscale, image_angle,
// image_alpha, u32 image_blend, s32 mask_index, f32 depth, x, y, xstart,
// ystart, xprevious, yprevious, direction, speed, friction,
// gravity_direction, gravity, hspeed, vspeed, bbox_left, bbox_right,
// bbox_top, bbox_bottom (in that order), s32 persistent, 12 x s32 alarms,
// s32 path block present, [s32 path_index, f32 path_position,
// path_positionprevious, path_speed, path_scale, path_orientation,
// s32 path_endaction, f32 path origin x, y, s32 timeline_index,
// f32 timeline previous position, timeline_position, timeline_speed],
// s32 layer, s32 variable count n, then n pairs of s32 variable id and the
// value in its binary form.
//
// Variables: the record holds every set instance variable, those of the
// slot array (in slot order) and then those of the member map, so a
// variable survives the save whichever storage holds it.
#include "instance/Instance_Serialise.h"

#include <cstdint>

#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"

namespace {

class Writer {
public:
    explicit Writer(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t v) { Put(BUFFER_S32, double(v)); }
    void U32(uint32_t v) { Put(BUFFER_U32, double(v)); }
    void F32(float v) { Put(BUFFER_F32, double(v)); }

private:
    void Put(int type, double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        m_buffer->Write(type, &v);
    }
    IBuffer* m_buffer;
};

class Reader {
public:
    explicit Reader(IBuffer* buffer) : m_buffer(buffer) {}
    int32_t S32() { return int32_t(Get(BUFFER_S32)); }
    uint32_t U32() { return uint32_t(Get(BUFFER_U32)); }
    float F32() { return float(Get(BUFFER_F32)); }
    bool ok = true;

private:
    double Get(int type)
    {
        RValue v = RValue_Undefined();
        if (m_buffer->Read(type, &v) != BUFFER_OK) {
            ok = false;
            return 0;
        }
        return RValue_ToReal(&v);
    }
    IBuffer* m_buffer;
};

}  // namespace

void Instance_Serialise(CInstance* i, IBuffer* buffer)
{
    if (i->Has(INSTANCE_BBOX_DIRTY)) Collision_ComputeBox(i, true);
    Writer w(buffer);
    w.S32(i->id);
    w.U32(i->instanceFlags & ~uint32_t(INSTANCE_MAY_MOVE));
    w.S32(i->objectIndex);
    w.S32(i->spriteIndex);
    for (float f : {i->imageIndex, i->imageSpeed, i->imageXScale, i->imageYScale, i->imageAngle, i->imageAlpha})
        w.F32(f);
    w.U32(i->imageBlend);
    w.S32(i->maskIndex);
    for (float f : {i->depth, i->x, i->y, i->xstart, i->ystart, i->xprevious, i->yprevious, i->direction, i->speed,
                    i->friction, i->gravityDirection, i->gravity, i->hspeed, i->vspeed, i->bboxLeft, i->bboxRight,
                    i->bboxTop, i->bboxBottom})
        w.F32(f);
    w.S32(i->Has(INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t a : i->alarm) w.S32(a);
    if (const InstancePathBlock* b = i->pathBlock) {
        w.S32(1);
        w.S32(b->pathIndex);
        for (float f : {b->pathPosition, b->pathPositionPrevious, b->pathSpeed, b->pathScale, b->pathOrientation})
            w.F32(f);
        w.S32(b->pathEndAction);
        w.F32(b->pathOriginX);
        w.F32(b->pathOriginY);
        w.S32(b->timelineIndex);
        w.F32(b->timelinePrevious);
        w.F32(b->timelinePosition);
        w.F32(b->timelineSpeed);
    } else {
        w.S32(0);
    }
    w.S32(i->layer);

    int32_t n = 0;
    for (uint32_t k = 0; i->slots && k < i->slotCount; ++k) n += i->slots[k].Kind() != VALUE_UNSET;
    if (i->members)
        for (auto& e : *i->members) n += e.value->Kind() != VALUE_UNSET;
    w.S32(n);
    for (uint32_t k = 0; i->slots && k < i->slotCount; ++k) {
        if (i->slots[k].Kind() == VALUE_UNSET) continue;
        w.S32(i->SlotId(k));
        RValue_WriteToBuffer(&i->slots[k], buffer);
    }
    if (i->members) {
        for (auto& e : *i->members) {
            if (e.value->Kind() == VALUE_UNSET) continue;
            w.S32(e.key);
            RValue_WriteToBuffer(e.value, buffer);
        }
    }
}

bool Instance_Deserialise(CInstance* i, IBuffer* buffer, bool addToObjectLists)
{
    Reader r(buffer);
    i->id = r.S32();
    const uint32_t flags = r.U32();
    i->instanceFlags = (flags & ~uint32_t(INSTANCE_ON_LAYER)) | (i->instanceFlags & INSTANCE_ON_LAYER);
    const int32_t objectIndex = r.S32();
    if (!r.ok) return false;
    i->SetObjectIndex(objectIndex, addToObjectLists && !(flags & INSTANCE_DEACTIVATED));
    i->frameCountSeen = -1;
    i->spriteIndex = r.S32();
    for (float* f : {&i->imageIndex, &i->imageSpeed, &i->imageXScale, &i->imageYScale, &i->imageAngle,
                     &i->imageAlpha})
        *f = r.F32();
    i->imageBlend = r.U32();
    i->maskIndex = r.S32();
    for (float* f : {&i->depth, &i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction,
                     &i->speed, &i->friction, &i->gravityDirection, &i->gravity, &i->hspeed, &i->vspeed,
                     &i->bboxLeft, &i->bboxRight, &i->bboxTop, &i->bboxBottom})
        *f = r.F32();
    i->NoteMotion();
    if (r.S32()) i->instanceFlags |= INSTANCE_PERSISTENT;
    else i->instanceFlags &= ~uint32_t(INSTANCE_PERSISTENT);
    for (int32_t& a : i->alarm) a = r.S32();
    if (r.S32()) {
        i->SetPathIndex(r.S32());
        i->SetPathPosition(r.F32());
        i->SetPathPositionPrevious(r.F32());
        i->SetPathSpeed(r.F32());
        i->SetPathScale(r.F32());
        i->SetPathOrientation(r.F32());
        i->SetPathEndAction(r.S32());
        i->SetPathOriginX(r.F32());
        i->SetPathOriginY(r.F32());
        i->SetTimelineIndex(r.S32());
        i->SetTimelinePreviousPosition(r.F32());
        i->SetTimelinePosition(r.F32());
        i->SetTimelineSpeed(r.F32());
    }
    i->layer = r.S32();
    const int32_t n = r.S32();
    if (!r.ok) return false;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t id = r.S32();
        RValue value = RValue_Undefined();
        if (!r.ok || !RValue_ReadFromBuffer(&value, buffer)) return false;
        Variable_StoreMember(i, id, &value);
        RValue_ReleaseRefs(&value);
    }
    return true;
}
