// The per-instance builtin variables (x, y, speed, alarm, sprite_index,
// path_*, ...): getters and setters over the instance record, registered
// first so that their ids lie below the instance boundary (x is id 0).
//
// Every routine checks that self is an instance before touching it: member
// access only routes instances here, but compiled code may call the by-id
// entry points with any self. A read with another self gives undefined, a
// write raises the builtin-variable error (BuiltinVar_RefuseSelf).
//
// Setters take the value as a number first (a failed conversion stores
// nothing), then narrow or round it as each variable's rule says, and go
// through the instance's own operations so that the bounding box, the
// collision tree and the derived motion values stay consistent.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "graphics/Graphics_Device.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "instance/Gesture.h"
#include "instance/Instance_Builtins.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "sprite/Sprite_Table.h"

namespace {

// --- Plain fields.

template <float CInstance::*Field>
bool GV_FloatField(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->*Field));
    return true;
}

// Fields that a write stores and nothing else (xprevious, ...).
template <float CInstance::*Field>
bool SV_FloatField(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_FloatField<Field>);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->*Field = BuiltinVar_Float(d);
    return true;
}

// Fields whose write goes through the instance's operation (speed,
// image_xscale, ...), which keeps what depends on them up to date.
template <void (CInstance::*Operation)(float)>
bool SV_FloatOperation(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_FloatOperation<Operation>);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    (inst->*Operation)(BuiltinVar_Float(d));
    return true;
}

template <uint32_t Flag>
bool GV_Flag(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(inst->Has(Flag) ? 1.0 : 0.0);
    return true;
}

void SetFlag(CInstance* inst, uint32_t flag, bool on)
{
    if (on) inst->instanceFlags |= flag;
    else inst->instanceFlags &= ~flag;
}

// --- Position and motion.

bool SV_X(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_X);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->SetPosition(BuiltinVar_Float(d), inst->y);
    return true;
}

bool SV_Y(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Y);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->SetPosition(inst->x, BuiltinVar_Float(d));
    return true;
}

bool SV_Direction(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Direction);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    // Wrapped here as well as by SetDirection: a tiny negative remainder
    // plus 360 rounds to 360 itself in float (-0.000001 would store 360),
    // and the stored direction must lie in [0, 360).
    float wrapped = std::fmod(BuiltinVar_Float(d), 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    if (wrapped >= 360.0f) wrapped = 0.0f;
    inst->SetDirection(wrapped);
    return true;
}

bool GV_InstanceObjectIndex(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->objectIndex));
    return true;
}

bool GV_InstanceId(VXObjectBase* self, int32_t, RValue* out)
{
    // The global object's code reads id as -1.
    if (self && self->className && std::strcmp(self->className, "Object") == 0) {
        out->AssignReal(-1.0);
        return true;
    }
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) RValue_SetInstanceRef(*out, int64_t(inst->id));
    return true;
}

// Alarm indices outside 0..11, negative ones included, address alarm 0.
int32_t AlarmIndex(int32_t index) { return uint32_t(index) < uint32_t(kInstanceAlarms) ? index : 0; }

bool GV_Alarm(VXObjectBase* self, int32_t index, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->GetAlarm(AlarmIndex(index))));
    return true;
}

bool SV_Alarm(VXObjectBase* self, int32_t index, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Alarm);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->SetAlarm(AlarmIndex(index), BuiltinVar_TowardZero(d));
    return true;
}

// --- Flags.

bool SV_Solid(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Solid);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    if (BuiltinVar_FlagNotZero(d)) {
        inst->instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        inst->MarkCollisionDirty();
        return true;
    }
    inst->instanceFlags &= ~uint32_t(INSTANCE_SOLID);
    // A non-solid instance stays in the tree while collisions with it can
    // still be asked for: every object was made collidable, or its object
    // has a collision event or was made collidable on demand.
    const bool keep = Collision_AllObjectsAdded() ||
                      (inst->object && (inst->object->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)));
    if (!keep) Collision_RemoveInstance(inst);
    return true;
}

template <uint32_t Flag>
bool SV_FlagNotZero(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_FlagNotZero<Flag>);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    SetFlag(inst, Flag, BuiltinVar_FlagNotZero(d));
    return true;
}

// --- Depth, layer and the bounding box.

bool SV_Depth(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Depth);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    const float depth = BuiltinVar_Float(d);
    if (depth == inst->depth) return true;  // a NaN on either side differs
    inst->depth = depth;
    // Applied at the next update of the active lists, once per instance.
    Instance_LayerChangeList().AddUnique(inst);
    return true;
}

template <float CInstance::*Edge>
bool GV_BBox(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    if (inst->Has(INSTANCE_BBOX_DIRTY)) Compute_BoundingBox(inst, false);
    out->AssignReal(double(inst->*Edge));
    return true;
}

bool GV_Layer(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    int32_t id = -1;
    if (inst->Has(INSTANCE_ON_LAYER)) {
        const CLayer* layer = CLayerManager::GetLayerFromID(Room_Current(), inst->layer);
        // A layer the runtime made for a depth is no layer the game named.
        if (layer && !layer->dynamic) id = layer->id;
    }
    out->AssignReal(double(id));
    return true;
}

bool SV_Layer(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Layer);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    CRoom* room = Room_Current();
    CLayerManager::RemoveInstance(room, inst);
    inst->layer = BuiltinVar_TowardZero(d);
    // With no such layer the id stays stored and the instance is on none.
    if (CLayer* layer = CLayerManager::GetLayerFromID(room, inst->layer))
        CLayerManager::AddInstanceToLayer(room, layer, inst);
    return true;
}

bool GV_SequenceInstance(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    if (!inst->sequenceInstance) return BuiltinVar_Undefined(out);
    RValue_ReleaseRefs(out);
    out->obj = inst->sequenceInstance;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

bool SV_DrawnBySequence(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_DrawnBySequence);
    bool on;
    RValue* args = const_cast<RValue*>(value);  // the getter only reads it
    if (!BuiltinVar_Convert([args] { return VXGB(args, 0); }, &on)) return false;
    SetFlag(inst, INSTANCE_DRAWN_BY_SEQUENCE, on);
    return true;
}

// --- Sprite and image.

bool GV_SpriteIndex(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->spriteIndex));
    return true;
}

bool SV_SpriteIndex(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_SpriteIndex);
    int32_t sprite;
    if (!BuiltinVar_Convert([value] { return RValue_ToInt32(value); }, &sprite)) return false;
    inst->SetSprite(sprite);
    return true;
}

bool GV_ImageIndex(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->GetImageIndex()));
    return true;
}

bool SV_ImageIndex(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_ImageIndex);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->SetImageIndex(BuiltinVar_Float(d));  // not wrapped
    return true;
}

bool GV_ImageSingle(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    // A NaN speed is not 0 either.
    out->AssignReal(inst->imageSpeed != 0.0f ? -1.0 : double(inst->GetImageIndex()));
    return true;
}

bool SV_ImageSingle(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_ImageSingle);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    if (d < 0) {
        inst->imageSpeed = 1.0f;
        return true;
    }
    inst->SetImageIndex(BuiltinVar_Float(d));
    inst->imageSpeed = 0.0f;
    return true;
}

bool GV_ImageNumber(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->GetImageNumber()));
    return true;
}

// The sprite's size or origin scaled by the instance's image scale; 0 for a
// sprite that does not exist.
template <int32_t CSprite::*Measure, float CInstance::*Scale>
bool GV_SpriteMeasure(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    const CSprite* sprite = Sprite_Data(inst->spriteIndex);
    out->AssignReal(sprite ? double(float(sprite->*Measure) * (inst->*Scale)) : 0.0);
    return true;
}

bool SV_ImageAlpha(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_ImageAlpha);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->imageAlpha = BuiltinVar_Float(d);
    inst->UpdateSimpleDrawFlag();
    return true;
}

bool GV_ImageBlend(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->imageBlend));
    return true;
}

bool SV_ImageBlend(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_ImageBlend);
    uint32_t blend;
    RValue* args = const_cast<RValue*>(value);  // the getter only reads it
    if (!BuiltinVar_Convert([args] { return VXGU32(args, 0); }, &blend)) return false;
    inst->imageBlend = blend;
    inst->UpdateSimpleDrawFlag();
    return true;
}

bool GV_MaskIndex(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(double(inst->maskIndex));
    return true;
}

bool SV_MaskIndex(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_MaskIndex);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    inst->SetMask(BuiltinVar_Nearest(double(BuiltinVar_Float(d))));
    return true;
}

// --- Paths and timelines. The block is made by the first write of a
// field; until then the reads give the fixed values passed as Missing.

template <class T, T InstancePathBlock::*Field>
double PathField(const CInstance* inst, double missing)
{
    return inst->pathBlock ? double(inst->pathBlock->*Field) : missing;
}

bool GV_PathIndex(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(PathField<int32_t, &InstancePathBlock::pathIndex>(inst, -1));
    return true;
}

template <float InstancePathBlock::*Field, int Missing>
bool GV_PathFloat(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(PathField<float, Field>(inst, Missing));
    return true;
}

template <int32_t InstancePathBlock::*Field, int Missing>
bool GV_PathInt(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) out->AssignReal(PathField<int32_t, Field>(inst, Missing));
    return true;
}

// path_endaction and timeline_index: narrowed to float, then rounded.
template <void (CInstance::*Operation)(int32_t)>
bool SV_PathRounded(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_PathRounded<Operation>);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    (inst->*Operation)(BuiltinVar_Nearest(double(BuiltinVar_Float(d))));
    return true;
}

// timeline_running and timeline_loop: flags of the instance, not of the
// block, so a write does not make one.
template <uint32_t Flag>
bool SV_FlagAtLeastOne(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_FlagAtLeastOne<Flag>);
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    SetFlag(inst, Flag, BuiltinVar_FlagAtLeastOne(d));
    return true;
}

// --- Values that are the same for every instance.

// The map of the running async event; -1 outside one.
bool GV_AsyncLoad(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(double(Async_LoadMap()));
    return true;
}

// The map of the running sequence or sprite broadcast, else of the running
// gesture event; -1 outside both.
bool GV_EventData(VXObjectBase*, int32_t, RValue* out)
{
    const int32_t broadcast = Event_DataMap();
    out->AssignReal(broadcast >= 0 ? broadcast : Gesture_EventData());
    return true;
}

// The multisample counts among 2, 4, 8 and 16 the device supports, each a
// bit of its own, so their sum is the mask; 0 without a device.
bool GV_DisplayAA(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(double(Graphics_GetAASupportMask()));
    return true;
}

bool GV_DeltaTime(VXObjectBase*, int32_t, RValue* out)
{
    const auto stepDelta = BuiltinVar_FrameSource().stepDelta;
    out->AssignReal(stepDelta ? double(stepDelta()) : 0.0);
    return true;
}

bool GV_WebGLEnabled(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(1.0);
    return true;
}

}  // namespace

void Variable_BuiltIn_InitInstance()
{
    using I = CInstance;
    using P = InstancePathBlock;
    Variable_BuiltIn_Add("x", GV_FloatField<&I::x>, SV_X, true);
    Variable_BuiltIn_Add("y", GV_FloatField<&I::y>, SV_Y, true);
    Variable_BuiltIn_Add("xprevious", GV_FloatField<&I::xprevious>, SV_FloatField<&I::xprevious>, true);
    Variable_BuiltIn_Add("yprevious", GV_FloatField<&I::yprevious>, SV_FloatField<&I::yprevious>, true);
    Variable_BuiltIn_Add("xstart", GV_FloatField<&I::xstart>, SV_FloatField<&I::xstart>, true);
    Variable_BuiltIn_Add("ystart", GV_FloatField<&I::ystart>, SV_FloatField<&I::ystart>, true);
    Variable_BuiltIn_Add("hspeed", GV_FloatField<&I::hspeed>, SV_FloatOperation<&I::SetHSpeed>, true);
    Variable_BuiltIn_Add("vspeed", GV_FloatField<&I::vspeed>, SV_FloatOperation<&I::SetVSpeed>, true);
    Variable_BuiltIn_Add("direction", GV_FloatField<&I::direction>, SV_Direction, true);
    Variable_BuiltIn_Add("speed", GV_FloatField<&I::speed>, SV_FloatOperation<&I::SetSpeed>, true);
    Variable_BuiltIn_Add("friction", GV_FloatField<&I::friction>, SV_FloatOperation<&I::SetFriction>, true);
    Variable_BuiltIn_Add("gravity", GV_FloatField<&I::gravity>, SV_FloatOperation<&I::SetGravity>, true);
    Variable_BuiltIn_Add("gravity_direction", GV_FloatField<&I::gravityDirection>,
                         SV_FloatField<&I::gravityDirection>, true);
    Variable_BuiltIn_Add("in_collision_tree", GV_Flag<INSTANCE_IN_COLLISION_TREE>, nullptr, false);
    Variable_BuiltIn_Add("object_index", GV_InstanceObjectIndex, nullptr, false);
    Variable_BuiltIn_Add("id", GV_InstanceId, nullptr, false);
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm, true);
    Variable_BuiltIn_Add("solid", GV_Flag<INSTANCE_SOLID>, SV_Solid, true);
    Variable_BuiltIn_Add("visible", GV_Flag<INSTANCE_VISIBLE>, SV_FlagNotZero<INSTANCE_VISIBLE>, true);
    Variable_BuiltIn_Add("managed", GV_Flag<INSTANCE_MANAGED>, nullptr, false);
    Variable_BuiltIn_Add("persistent", GV_Flag<INSTANCE_PERSISTENT>, SV_FlagNotZero<INSTANCE_PERSISTENT>, true);
    Variable_BuiltIn_Add("depth", GV_FloatField<&I::depth>, SV_Depth, true);
    Variable_BuiltIn_Add("bbox_left", GV_BBox<&I::bboxLeft>, nullptr, false);
    Variable_BuiltIn_Add("bbox_right", GV_BBox<&I::bboxRight>, nullptr, false);
    Variable_BuiltIn_Add("bbox_top", GV_BBox<&I::bboxTop>, nullptr, false);
    Variable_BuiltIn_Add("bbox_bottom", GV_BBox<&I::bboxBottom>, nullptr, false);
    Variable_BuiltIn_Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex, true);
    Variable_BuiltIn_Add("image_index", GV_ImageIndex, SV_ImageIndex, true);
    Variable_BuiltIn_Add("image_single", GV_ImageSingle, SV_ImageSingle, true);
    Variable_BuiltIn_Add("image_number", GV_ImageNumber, nullptr, false);
    Variable_BuiltIn_Add("sprite_width", GV_SpriteMeasure<&CSprite::width, &I::imageXScale>, nullptr, false);
    Variable_BuiltIn_Add("sprite_height", GV_SpriteMeasure<&CSprite::height, &I::imageYScale>, nullptr, false);
    Variable_BuiltIn_Add("sprite_xoffset", GV_SpriteMeasure<&CSprite::xorigin, &I::imageXScale>, nullptr, false);
    Variable_BuiltIn_Add("sprite_yoffset", GV_SpriteMeasure<&CSprite::yorigin, &I::imageYScale>, nullptr, false);
    Variable_BuiltIn_Add("image_xscale", GV_FloatField<&I::imageXScale>, SV_FloatOperation<&I::SetImageXScale>,
                         true);
    Variable_BuiltIn_Add("image_yscale", GV_FloatField<&I::imageYScale>, SV_FloatOperation<&I::SetImageYScale>,
                         true);
    Variable_BuiltIn_Add("image_angle", GV_FloatField<&I::imageAngle>, SV_FloatOperation<&I::SetImageAngle>, true);
    Variable_BuiltIn_Add("image_alpha", GV_FloatField<&I::imageAlpha>, SV_ImageAlpha, true);
    Variable_BuiltIn_Add("image_blend", GV_ImageBlend, SV_ImageBlend, true);
    Variable_BuiltIn_Add("image_speed", GV_FloatField<&I::imageSpeed>, SV_FloatField<&I::imageSpeed>, true);
    Variable_BuiltIn_Add("mask_index", GV_MaskIndex, SV_MaskIndex, true);
    Variable_BuiltIn_Add("path_index", GV_PathIndex, nullptr, false);
    Variable_BuiltIn_Add("path_position", GV_PathFloat<&P::pathPosition, 0>, SV_FloatOperation<&I::SetPathPosition>,
                         true);
    Variable_BuiltIn_Add("path_positionprevious", GV_PathFloat<&P::pathPositionPrevious, 0>,
                         SV_FloatOperation<&I::SetPathPositionPrevious>, true);
    Variable_BuiltIn_Add("path_speed", GV_PathFloat<&P::pathSpeed, 0>, SV_FloatOperation<&I::SetPathSpeed>, true);
    Variable_BuiltIn_Add("path_scale", GV_PathFloat<&P::pathScale, 1>, SV_FloatOperation<&I::SetPathScale>, true);
    Variable_BuiltIn_Add("path_orientation", GV_PathFloat<&P::pathOrientation, 0>,
                         SV_FloatOperation<&I::SetPathOrientation>, true);
    Variable_BuiltIn_Add("path_endaction", GV_PathInt<&P::pathEndAction, 0>, SV_PathRounded<&I::SetPathEndAction>,
                         true);
    Variable_BuiltIn_Add("timeline_index", GV_PathInt<&P::timelineIndex, -1>, SV_PathRounded<&I::SetTimelineIndex>,
                         true);
    Variable_BuiltIn_Add("timeline_position", GV_PathFloat<&P::timelinePosition, -1>,
                         SV_FloatOperation<&I::SetTimelinePosition>, true);
    Variable_BuiltIn_Add("timeline_speed", GV_PathFloat<&P::timelineSpeed, -1>,
                         SV_FloatOperation<&I::SetTimelineSpeed>, true);
    Variable_BuiltIn_Add("timeline_running", GV_Flag<INSTANCE_TIMELINE_RUNNING>,
                         SV_FlagAtLeastOne<INSTANCE_TIMELINE_RUNNING>, true);
    Variable_BuiltIn_Add("timeline_loop", GV_Flag<INSTANCE_TIMELINE_LOOPS>, SV_FlagAtLeastOne<INSTANCE_TIMELINE_LOOPS>,
                         true);
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr, true);
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr, true);
    Variable_BuiltIn_InitPhysics();
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr, false);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr, false);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebGLEnabled, nullptr, false);
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer, true);
    Variable_BuiltIn_Add("in_sequence", GV_Flag<INSTANCE_IN_SEQUENCE>, nullptr, true);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr, true);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_Flag<INSTANCE_DRAWN_BY_SEQUENCE>, SV_DrawnBySequence, true);

    // Read in place by compiled code: what GV_FloatField and GV_Flag read
    // (visible's setter only sets its bit, so it is written in place too).
    // The object base is CInstance's only, primary base: the record's
    // offsets count from it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    Variable_BuiltIn_SetPlace("x", {int32_t(offsetof(CInstance, x)), 0, false});
    Variable_BuiltIn_SetPlace("y", {int32_t(offsetof(CInstance, y)), 0, false});
    Variable_BuiltIn_SetPlace("visible", {int32_t(offsetof(CInstance, instanceFlags)), INSTANCE_VISIBLE, true});
#pragma GCC diagnostic pop
}
