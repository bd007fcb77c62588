// The game-state writer (see Rollback_Serializer.h). Member counts are
// patched in the buffer once the members are written.
#include "rollback/Rollback_Serializer.h"

#include <algorithm>
#include <cstring>

#include "function/Function_Types.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Curves.h"

// Turns script values and instances into bytes by a recursive walk. The constructor numbers the
// instances; WriteValue and WriteInstance then each open the buffer with Begin, descend through
// Value, Object and Members, and close it with End. The numbering, the RefIDs and the cached names
// last as long as the serializer, so an array written for one instance becomes a short back
// reference in a later one. Records must therefore be read back in write order, and objects must
// stay alive between writes, since they are recognised by address.
RollbackSerializer::RollbackSerializer(CInstance* const* instances, size_t count)
{
    // Room for the instances and about one array or struct each without
    // growing on the way.
    m_instanceIndex.Init(int32_t(std::min<size_t>(count * 2 + 16, 1 << 20)));
    m_refIDs.Init(int32_t(std::min<size_t>(count * 4 + 64, 1 << 20)));
    m_members.reserve(64);
    int32_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t id = instances[i]->id;
        // The counter advances only on an insert, so positions have no gaps: ids 7, 9, 7, 12
        // become 0, 1, 0, 2.
        if (!m_instanceIndex.Find(id)) m_instanceIndex.Insert(id, next++);
    }
}

// Caches the block's address and size so that Put needs no buffer call per field. They are read
// afresh for every top-level write, so the buffer may be moved or resized between writes, but not
// by others during one.
void RollbackSerializer::Begin(IBuffer* buffer)
{
    m_buffer = buffer;
    m_data = buffer->Data();
    m_capacity = buffer->Size();
    m_position = std::min<int64_t>(buffer->Position(), m_capacity);
}

// Hands the private cursor back to the buffer; until then the buffer's own position and used size
// are out of date.
void RollbackSerializer::End()
{
    m_buffer->RaiseUsedSize(m_position);
    m_buffer->Seek(0, m_position);
    m_buffer = nullptr;
    m_data = nullptr;
}

bool RollbackSerializer::Grow(size_t n)
{
    if (m_buffer->Kind() != BUFFER_GROW) {
        // Moving the cursor to the end makes every later field of this write drop too. With 10
        // bytes and the cursor at 8, a u32 is dropped and a following u8 is not squeezed into the
        // gap.
        m_position = m_capacity;
        return false;
    }
    // Doubling keeps regrowth rare, and the second term covers a field larger than that. A full
    // 256-byte block goes to 512; at position 100 a 1000-byte text asks for 1100; an empty buffer
    // starts at 256.
    const int64_t wanted = std::max<int64_t>({m_capacity * 2, m_position + int64_t(n), 256});
    if (!m_buffer->Resize(wanted)) return false;
    // The resize can move the block, so the cached pointer must be refreshed before the next copy.
    m_data = m_buffer->Data();
    m_capacity = m_buffer->Size();
    return true;
}

void RollbackSerializer::PutText(const char* text)
{
    if (!text) text = "";
    Put(text, std::strlen(text) + 1);
}

// The cache keeps the text pointer, not a copy, along with the length including the NUL, so strlen
// runs once per variable id.
void RollbackSerializer::PutName(int32_t id)
{
    // A snapshot names the same few variables again and again.
    const auto* e = m_names.Find(id);
    if (!e) {
        const char* name = Variable_GetName(id);
        e = m_names.Insert(id, {name, uint32_t(std::strlen(name) + 1)});
    }
    Put(e->value.text, e->value.length);
}

bool RollbackSerializer::WriteValue(IBuffer* buffer, VXObjectBase* root, const RValue* value)
{
    Begin(buffer);
    const bool ok = Value(root, value);
    End();
    return ok;
}

bool RollbackSerializer::Value(VXObjectBase* root, const RValue* v)
{
    const uint32_t kind = v->Kind();
    // References come before the general kind word because theirs may change. With instances 7 and
    // 9 listed, a reference to 9 is written as position 1 and one to 50 as undefined.
    if (kind == VALUE_REF) {
        const int32_t id = int32_t(uint32_t(v->v64));
        if (m_instanceIndex.used == 0) {
            PutT<uint32_t>(v->kind);
            PutT<int32_t>(id);
        } else if (const auto* e = m_instanceIndex.Find(id)) {
            PutT<uint32_t>(v->kind);
            PutT<int32_t>(e->value);
        } else {
            PutT<uint32_t>(VALUE_UNDEFINED);
        }
        return true;
    }
    PutT<uint32_t>(v->kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: PutT<uint64_t>(uint64_t(v->v64)); return true;
    case VALUE_STRING: PutText(RValue_StringText(v)); return true;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = v->arr;
        // A null array takes no RefID, so the numbering of later objects does not shift.
        if (!array) {
            PutT<uint8_t>(uint8_t(ReferenceKind::Unnamed));
            PutT<int32_t>(0);
            return true;
        }
        // True means the reference alone is enough. This also ends cycles: an array holding itself
        // is New 0, length 1, then Existing 0.
        if (Reference(root, array)) return true;
        const int32_t length = array->length;
        PutT<int32_t>(length);
        for (int32_t i = 0; i < length; ++i)
            if (!Value(root, array->ElementAt(i))) return false;
        return true;
    }
    case VALUE_PTR:
    case VALUE_INT64: PutT<uint64_t>(uint64_t(v->v64)); return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return Object(root, v);
    case VALUE_INT32: PutT<int32_t>(v->v32); return true;
    default:
        // The kind word is already out and the result stays true, so the values after this one are
        // still written.
        Error_Raise("Can't serialize RValue with kind=%d (%s).", int(v->kind), RValue_KindName(v));
        return true;
    }
}

// Returns true when the object needs no body, false when the caller must write it now. The root is
// tested first and so never uses up a RefID here.
bool RollbackSerializer::Reference(VXObjectBase* root, VXObjectBase* object)
{
    if (object == root) {
        PutT<uint8_t>(uint8_t(ReferenceKind::Root));
        return true;
    }
    if (const auto* e = m_refIDs.Find(object)) {
        PutT<uint8_t>(uint8_t(ReferenceKind::Existing));
        PutT<int32_t>(e->value);
        return true;
    }
    PutT<uint8_t>(uint8_t(ReferenceKind::New));
    PutT<int32_t>(m_nextRefID);
    // Registered before the caller writes the body, so a path leading back to this object finds
    // its number instead of recursing without end.
    m_refIDs.Insert(object, m_nextRefID++);
    return false;
}

bool RollbackSerializer::Object(VXObjectBase* root, const RValue* v)
{
    VXObjectBase* object = v->obj;
    PutT<int32_t>(object ? 0 : 1);
    if (!object) return true;
    PutT<int32_t>(object->kind);
    // Instances are named, not entered: their variables belong to their own records. The id here
    // is the raw one, not the list position used for a reference value.
    if (object->kind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        PutT<int32_t>(object == root ? -1 : instance->id);
        PutT<int32_t>(instance->objectIndex);
        return true;
    }
    if (Reference(root, object)) return true;
    switch (object->kind) {
    case OBJECT_KIND_METHOD: {
        auto* method = static_cast<CScriptRef*>(object);
        PutT<int32_t>(Method_GetScriptIndex(method));
        const bool hasSelf = method->boundSelf.kind != VALUE_UNSET;
        PutT<int32_t>(hasSelf ? 1 : 0);
        // The self goes through Value like any other, so a method bound to the root instance
        // stores id -1, and a struct already written becomes a back reference.
        if (hasSelf && !Value(root, &method->boundSelf)) return false;
        break;
    }
    case OBJECT_KIND_ANIMCURVE: {
        auto* curve = static_cast<CAnimCurve*>(object);
        PutText(CurveNameText(curve->name));
        PutT<int32_t>(int32_t(curve->channels.size()));
        PutT<int32_t>(curve->fromDataFile ? 1 : 0);
        // Channels inline, without a reference or members of their own.
        for (CAnimCurveChannel* channel : curve->channels) Channel(channel);
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL: Channel(static_cast<CAnimCurveChannel*>(object)); break;
    case OBJECT_KIND_ANIMCURVE_POINT: Point(static_cast<CCurvePoint*>(object)); break;
    default: break;
    }
    // Reached by every non-instance object written for the first time, after its kind's body; a
    // plain struct has only this part.
    Members(root, object);
    return true;
}

// A null channel still writes every field, as an empty name and three zeros (13 bytes), so the
// layout matches the channel count written before it.
void RollbackSerializer::Channel(const CAnimCurveChannel* channel)
{
    PutText(channel ? CurveNameText(channel->name) : "");
    PutT<int32_t>(channel ? channel->curveType : 0);
    PutT<int32_t>(channel ? channel->iterations : 0);
    PutT<int32_t>(channel ? int32_t(channel->points.size()) : 0);
    if (channel)
        for (const CCurvePoint* point : channel->points) Point(point);
}

void RollbackSerializer::Point(const CCurvePoint* point)
{
    // posx, value, then the incoming and outgoing handles (x, y each).
    float f[6] = {};
    if (point) {
        f[0] = point->posx;
        f[1] = point->value;
        for (int k = 0; k < 4; ++k) f[2 + k] = point->bezier[k];
    }
    Put(f, sizeof f);
}

void RollbackSerializer::Members(VXObjectBase* root, VXObjectBase* object)
{
    // Kept as an offset, not a pointer, because writing the members can move the block.
    const int64_t countAt = m_position;
    PutT<int32_t>(0);
    const size_t base = m_members.size();
    if (object->slots) {
        for (uint32_t k = 0; k < object->slotCount; ++k)
            if (object->slots[k].Kind() != VALUE_UNSET)
                m_members.push_back({object->SlotId(k), &object->slots[k]});
    }
    if (object->members) {
        for (const auto& e : *object->members)
            if (e.value->Kind() != VALUE_UNSET) m_members.push_back({e.key, e.value});
    }
    const size_t count = m_members.size() - base;
    // The zero placeholder is already the right count.
    if (count == 0) return;
    // Slot and map order can differ between equal objects; sorting removes that difference from
    // the bytes.
    std::sort(m_members.begin() + ptrdiff_t(base), m_members.end(),
              [](const MemberRef& a, const MemberRef& b) { return a.id < b.id; });
    const int32_t n = int32_t(count);
    // Skipped when the placeholder itself did not fit in a fixed-size buffer.
    if (countAt + int64_t(sizeof n) <= m_position) std::memcpy(m_data + countAt, &n, sizeof n);
    // Indices, not iterators: nested objects push their own ranges.
    for (size_t i = base; i < base + count; ++i) {
        // Copied, because a nested object's pushes can reallocate the vector and leave a reference
        // dangling.
        const MemberRef member = m_members[i];
        PutName(member.id);
        if (!Value(root, member.value)) break;
    }
    // Drops only this level's range. If the outer object holds entries 0 to 2, a nested one uses 3
    // onwards and cuts back to 3.
    m_members.resize(base);
}

bool RollbackSerializer::WriteInstance(IBuffer* buffer, CInstance* i)
{
    // Done before anything is read, so the stored edges do not depend on whether the box had been
    // asked for earlier.
    if (i->Has(INSTANCE_BBOX_DIRTY)) Collision_ComputeBox(i, true);
    Begin(buffer);
    // Fields 1-50 of the record, packed as the table orders them.
    struct __attribute__((packed)) Fixed {
        uint32_t flags;
        int32_t objectIndex, spriteIndex;
        float sequencePos, lastSequencePos, sequenceDir, imageIndex, imageSpeed, scaleX, scaleY, angle, alpha;
        uint32_t blend;
        int32_t mask;
        float depth, x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDir, gravity,
            hspeed, vspeed, left, right, top, bottom;
        int32_t persistent;
        int32_t alarm[kInstanceAlarms];
        int32_t hasPath;
    } f;
    // The fixed part ends with the mouse-over state, the last image number
    // and the member count.
    static_assert(sizeof(Fixed) + 2 + 4 + 4 == kRollbackRecordFixedBytes);
    // The flags as held, less the engine's list bits (on a layer, in the
    // collision tree) and its own motion hint, which no state carries.
    f.flags = i->instanceFlags & ~uint32_t(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_MAY_MOVE);
    f.objectIndex = i->objectIndex;
    f.spriteIndex = i->spriteIndex;
    f.sequencePos = i->sequencePlayhead;
    f.lastSequencePos = i->sequencePlayheadPrevious;
    f.sequenceDir = i->sequenceSpeedFactor;
    f.imageIndex = i->imageIndex;
    f.imageSpeed = i->imageSpeed;
    f.scaleX = i->imageXScale;
    f.scaleY = i->imageYScale;
    f.angle = i->imageAngle;
    f.alpha = i->imageAlpha;
    f.blend = i->imageBlend;
    f.mask = i->maskIndex;
    f.depth = i->depth;
    f.x = i->x;
    f.y = i->y;
    f.xstart = i->xstart;
    f.ystart = i->ystart;
    f.xprevious = i->xprevious;
    f.yprevious = i->yprevious;
    f.direction = i->direction;
    f.speed = i->speed;
    f.friction = i->friction;
    f.gravityDir = i->gravityDirection;
    f.gravity = i->gravity;
    f.hspeed = i->hspeed;
    f.vspeed = i->vspeed;
    f.left = i->bboxLeft;
    f.right = i->bboxRight;
    f.top = i->bboxTop;
    f.bottom = i->bboxBottom;
    f.persistent = i->Has(INSTANCE_PERSISTENT) ? 1 : 0;
    std::memcpy(f.alarm, i->alarm, sizeof f.alarm);
    // Tells a reader whether the 52-byte path block comes next or the mouse-over state follows
    // directly.
    f.hasPath = i->pathBlock ? 1 : 0;
    Put(&f, sizeof f);
    if (const InstancePathBlock* b = i->pathBlock) {
        struct __attribute__((packed)) Path {
            int32_t pathIndex;
            float position, positionPrevious, speed, scale, orientation;
            int32_t endAction;
            float originX, originY;
            int32_t timelineIndex;
            float timelinePrevious, timelinePosition, timelineSpeed;
        } p{b->pathIndex,     b->pathPosition,     b->pathPositionPrevious, b->pathSpeed,        b->pathScale,
            b->pathOrientation, b->pathEndAction,  b->pathOriginX,          b->pathOriginY,      b->timelineIndex,
            b->timelinePrevious, b->timelinePosition, b->timelineSpeed};
        static_assert(sizeof(Path) == kRollbackRecordPathBytes);
        Put(&p, sizeof p);
    }
    PutT<int16_t>(int16_t(i->pointerState));
    PutT<float>(i->frameCountSeen);
    // The instance is both owner and root, so a variable holding the instance itself is stored
    // with id -1. The member count ends the fixed part: 184 + 2 + 4 + 4 = 194 bytes, plus 52 with
    // a path.
    Members(i, i);
    End();
    return true;
}
