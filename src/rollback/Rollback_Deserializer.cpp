// The game-state reader (see Rollback_Deserializer.h). Fields are read
// straight from the buffer's bytes through a cursor; the buffer's position
// is set after the last field of each top-level read.
#include "rollback/Rollback_Deserializer.h"

#include <cstring>
#include <string>
#include <utility>

#include "data/Asset_Lookup.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Object_Names.h"
#include "rollback/Rollback_Serializer.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Static.h"
#include "script/Script_Struct.h"
#include "sequence/Sequence_Curves.h"

namespace {

// The smallest encoded item of any list (a kind word, a member's NUL and
// kind word, a channel, a point): counts are checked against it.
constexpr int64_t kMinItemBytes = 4;

inline void SetObjectValue(RValue* place, VXObjectBase* object)
{
    place->v64 = 0;
    place->obj = object;
    place->kind = VALUE_OBJECT;
}

inline void SetArrayValue(RValue* place, RefDynamicArrayOfRValue* array)
{
    place->v64 = 0;
    place->arr = array;
    place->kind = VALUE_ARRAY;
}

// Kind of the value a RefID or the root may stand for: arrays only in array
// places, every other object only in object places.
inline bool FitsPlace(const VXObjectBase* object, bool arrayPlace)
{
    return object && ((object->kind == OBJECT_KIND_ARRAY) == arrayPlace);
}

// A new method of a function number, as the builtin `method` makes it: a
// builtin's native function object, or the script's method named after the
// script; null for a number that names no function. Its bound self is the
// record's, set by the caller. It is always a new object: the unbound
// methods `method` shares are never handed out here, since the caller binds
// what it gets. (A method the interpreter made inside a call kept that
// call's locals, which the encoding does not hold: none are captured here.)
CScriptRef* MethodOfNumber(int32_t function)
{
    if (function == -1) return nullptr;
    if ((function & 0xFFFFFF) < Function_Count()) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(function & 0xFFFFFF, &name, &body, &count);
        return JS_CreateNativeFunction(body, count, false);
    }
    if (function & (1 << 24)) return nullptr;
    RValue made = RValue_Undefined();
    if (!Method_FromFunctionId(&made, function) || made.Kind() != VALUE_OBJECT || !made.obj ||
        !made.obj->IsMethod()) {
        RValue_ReleaseRefs(&made);
        return nullptr;
    }
    auto* method = static_cast<CScriptRef*>(made.obj);
    if (const CScript* script = GameData_Script(function - kFunctionIdScript)) {
        method->className = "method";
        method->name = script->name;
    }
    return method;
}

}  // namespace

// Reads never run past the used bytes: past the end every field reads as -3
// and `ended` is raised, which ends every list.
struct RollbackDeserializer::Cursor {
    const uint8_t* data;
    int64_t position;
    int64_t end;
    bool& ended;

    int64_t Left() const { return end - position; }
    template <class T>
    T Get()
    {
        T v;
        if (Left() < int64_t(sizeof v)) {
            position = end;
            ended = true;
            return T(-3);
        }
        std::memcpy(&v, data + position, sizeof v);
        position += int64_t(sizeof v);
        return v;
    }
    // Null past the end or without a NUL before it; *length: the text's
    // bytes without the NUL.
    const char* Text(size_t* length = nullptr)
    {
        if (Left() <= 0) {
            ended = true;
            return nullptr;
        }
        const void* nul = std::memchr(data + position, 0, size_t(Left()));
        if (!nul) {
            position = end;
            ended = true;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(data + position);
        const int64_t end = static_cast<const uint8_t*>(nul) - data;
        if (length) *length = size_t(end - position);
        position = end + 1;
        return text;
    }
    void Skip(int64_t n)
    {
        if (Left() < n) {
            position = end;
            ended = true;
            return;
        }
        position += n;
    }
};

RollbackDeserializer::RollbackDeserializer(const int32_t* mapping, size_t count)
    : m_mapping(mapping, mapping + count)
{
}

int32_t RollbackDeserializer::Count(Cursor& c)
{
    const int32_t n = c.Get<int32_t>();
    if (c.ended) return 0;
    if (n < 0 || int64_t(n) > c.Left() / kMinItemBytes) {
        Error_Raise("Invalid length %d in rollback data.", n);
        return 0;
    }
    return n;
}

bool RollbackDeserializer::ReadValue(IBuffer* buffer, VXObjectBase* root, VXObjectBase* container, RValue* value)
{
    m_ended = false;
    Cursor c{buffer->Data(), buffer->Position(), buffer->UsedSize(), m_ended};
    if (c.position > c.end) c.position = c.end;
    const bool ok = Value(c, root, container, value);
    buffer->Seek(0, c.position);
    return ok;
}

bool RollbackDeserializer::Value(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* value)
{
    RValue_ReleaseRefs(value);
    value->v64 = 0;
    value->flags = 0;
    const uint32_t word = uint32_t(c.Get<int32_t>());
    value->kind = word;
    if (c.ended) {
        // Past the end: an invalid kind word (-3), reported once.
        value->kind = VALUE_UNDEFINED;
        Error_Raise("Invalid RValue in deserialisation.");
        return true;
    }
    // What the place held before is offered to the first string or array
    // read for it, and to nothing nested deeper.
    const uint32_t kind = word & kValueKindMask;
    if (kind != VALUE_STRING && kind != VALUE_ARRAY) m_previous = nullptr;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: value->v64 = c.Get<int64_t>(); break;
    case VALUE_STRING: {
        value->kind = VALUE_UNDEFINED;
        const char* text = c.Text();
        if (!text) text = "";
        const RValue* previous = std::exchange(m_previous, nullptr);
        if (previous && previous->Kind() == VALUE_STRING && previous->str && previous->str->text &&
            std::strcmp(previous->str->text, text) == 0) {
            // The member already holds this text: share its record.
            value->str = previous->str;
            value->str->Inc();
            value->kind = VALUE_STRING;
        } else {
            RValue_SetString(value, text);
        }
        break;
    }
    case VALUE_ARRAY: {
        value->kind = VALUE_UNDEFINED;
        if (++m_depth > kValueNestingLimit) {
            --m_depth;
            Error_Raise("Invalid RValue in deserialisation.");
            c.position = c.end;
            c.ended = true;
            return true;
        }
        const bool done = Reference(c, root, container, value, OBJECT_KIND_ARRAY);
        m_previous = nullptr;
        if (done || value->Kind() != VALUE_ARRAY || !value->arr) {
            // The array could not be made: its items are read and dropped.
            if (!done) {
                const int32_t n = Count(c);
                RValue scratch = RValue_Undefined();
                for (int32_t i = 0; i < n && !c.ended; ++i) Value(c, root, nullptr, &scratch);
                RValue_ReleaseRefs(&scratch);
            }
            --m_depth;
            return true;
        }
        RefDynamicArrayOfRValue* array = value->arr;
        const int32_t n = Count(c);
        bool ok = true;
        if ((n > 0 || array->length > 0) && RefArray_SetLength(array, n)) {
            // The store is sized before any item is read, so item places stay
            // put; the items start as the number 0 and are overwritten.
            for (int32_t i = 0; i < n; ++i) {
                if (c.ended) break;
                if (!Value(c, root, array, array->ElementAt(i))) {
                    ok = false;
                    break;
                }
            }
        }
        --m_depth;
        return ok;
    }
    case VALUE_PTR:
        value->v64 = c.Get<int64_t>();
        if (m_foreign) {
            value->v64 = 0;
            value->kind = VALUE_UNDEFINED;
        }
        break;
    case VALUE_INT64: value->v64 = c.Get<int64_t>(); break;
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    case VALUE_OBJECT:
        // The kind word stands: an object that cannot be had leaves an
        // object value that refers to no object.
        SetObjectValue(value, nullptr);
        if (++m_depth > kValueNestingLimit) {
            --m_depth;
            Error_Raise("Invalid RValue in deserialisation.");
            c.position = c.end;
            c.ended = true;
            return true;
        }
        Object(c, root, container, value);
        --m_depth;
        break;
    case VALUE_INT32: value->v32 = c.Get<int32_t>(); break;
    case VALUE_REF: {
        const int32_t n = c.Get<int32_t>();
        int32_t id = n;
        if (!m_mapping.empty()) {
            if (n >= 0 && size_t(n) < m_mapping.size()) {
                id = m_mapping[size_t(n)];
            } else {
                Error_Raise(
                    "Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in "
                    "[0, %d].",
                    n, int(m_mapping.size()));
            }
        }
        value->v64 = int64_t(uint64_t(int64_t(id)) | kInstanceRefBits);
        break;
    }
    default:
        value->kind = VALUE_UNDEFINED;
        Error_Raise("Invalid RValue in deserialisation.");
        break;
    }
    if (c.ended && value->Kind() != VALUE_UNDEFINED && !RValue_IsRefKind(value->kind)) {
        // A payload cut short is not a value.
        value->v64 = 0;
        value->kind = VALUE_UNDEFINED;
    }
    return true;
}

VXObjectBase* RollbackDeserializer::Create(RValue* place, int32_t objectKind, VXObjectBase* container)
{
    VXObjectBase* object = nullptr;
    switch (objectKind) {
    case OBJECT_KIND_STRUCT: {
        object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        SetObjectValue(place, object);
        JS_MakePlainObject(place);
        object->className = "___struct___";
        break;
    }
    case OBJECT_KIND_ARRAY: {
        // An array that only the member being read holds is filled again
        // in place of a new one: nothing else can tell them apart.
        const RValue* previous = std::exchange(m_previous, nullptr);
        RefDynamicArrayOfRValue* array = nullptr;
        if (previous && previous->Kind() == VALUE_ARRAY && previous->arr && previous->arr->refcount == 1 &&
            !(previous->arr->arrayFlags & ARRAY_FLAG_IMMUTABLE)) {
            // The container holds it already: the collector knows.
            array = previous->arr;
            array->IncRef();
            SetArrayValue(place, array);
            return array;
        } else {
            array = RefDynamicArrayOfRValue::Create();
        }
        SetArrayValue(place, array);
        object = array;
        break;
    }
    case OBJECT_KIND_ANIMCURVE: object = CAnimCurveManager::CreateCurve(); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL: object = new CAnimCurveChannel; break;
    case OBJECT_KIND_ANIMCURVE_POINT: object = new CCurvePoint; break;
    default: Error_Raise("No idea how to create OBJECT_KIND=%d.", objectKind); return nullptr;
    }
    if (objectKind != OBJECT_KIND_STRUCT && objectKind != OBJECT_KIND_ARRAY) SetObjectValue(place, object);
    GC_WriteBarrier(container, object);
    return object;
}

bool RollbackDeserializer::Reference(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* place,
                                     int32_t objectKind)
{
    const bool arrayPlace = objectKind == OBJECT_KIND_ARRAY;
    const uint8_t tag = c.Get<uint8_t>();
    if (c.ended) return true;
    switch (tag) {
    case uint8_t(ReferenceKind::New): {
        const int32_t refID = c.Get<int32_t>();
        if (c.ended) return true;
        if (objectKind == OBJECT_KIND_METHOD) {
            const int32_t function = c.Get<int32_t>();
            CScriptRef* method = MethodOfNumber(function);
            if (method) {
                SetObjectValue(place, method);
                GC_WriteBarrier(container, method);
            } else {
                // What `method` answers for a number that names no function.
                place->v64 = 0;
                place->kind = VALUE_UNDEFINED;
            }
            m_objectsByRefID.Insert(refID, method);
            const int32_t hasSelf = c.Get<int32_t>();
            if (hasSelf > 0) {
                RValue self = RValue_Undefined();
                Value(c, root, method, &self);
                if (method && self.Kind() == VALUE_OBJECT && self.obj) {
                    method->boundSelf = self;
                    GC_WriteBarrier(method, self.obj);
                } else {
                    // A bound self is an object or nothing.
                    RValue_ReleaseRefs(&self);
                    if (method) RValue_SetUnset(&method->boundSelf);
                }
            } else if (method) {
                RValue_SetUnset(&method->boundSelf);
            }
            return false;
        }
        m_objectsByRefID.Insert(refID, Create(place, objectKind, container));
        return false;
    }
    case uint8_t(ReferenceKind::Existing): {
        const int32_t refID = c.Get<int32_t>();
        if (c.ended) return true;
        const auto* e = m_objectsByRefID.Find(refID);
        // A RefID entered for an object that could not be made (reported
        // then) stands for no object.
        if (e && !e->value) return true;
        VXObjectBase* object = e ? e->value : nullptr;
        if (!FitsPlace(object, arrayPlace)) {
            Error_Raise("RefID %d has no object (malformed input?).", refID);
            return true;
        }
        if (arrayPlace) {
            auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
            array->IncRef();
            SetArrayValue(place, array);
        } else {
            SetObjectValue(place, object);
        }
        GC_WriteBarrier(container, object);
        return true;
    }
    case uint8_t(ReferenceKind::Root):
        if (FitsPlace(root, arrayPlace)) {
            SetObjectValue(place, root);
            GC_WriteBarrier(container, root);
        }
        return true;
    case uint8_t(ReferenceKind::Unnamed):
        if (objectKind == OBJECT_KIND_METHOD) {
            Error_Raise("No idea how to create OBJECT_KIND=%d.", objectKind);
            return false;
        }
        Create(place, objectKind, container);
        return false;
    default: Error_Raise("Invalid ReferenceKind %d (malformed input?).", int(tag)); return true;
    }
}

bool RollbackDeserializer::Object(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* value)
{
    const int32_t isNull = c.Get<int32_t>();
    if (c.ended) return true;
    if (isNull > 0) {
        SetObjectValue(value, nullptr);
        return true;
    }
    const int32_t objectKind = c.Get<int32_t>();
    if (c.ended) return true;
    if (objectKind == OBJECT_KIND_INSTANCE) {
        const int32_t id = c.Get<int32_t>();
        const int32_t objectIndex = c.Get<int32_t>();
        if (c.ended) return true;
        if (id == -1) {
            SetObjectValue(value, root);
        } else if (CInstance* instance = CInstance_Find(id)) {
            SetObjectValue(value, instance);
        } else {
            SetObjectValue(value, nullptr);
            m_pending.push_back({value, id, objectIndex});
            return true;
        }
        GC_WriteBarrier(container, value->obj);
        return true;
    }
    if (objectKind == OBJECT_KIND_ARRAY) {
        // Arrays are values of their own kind, never object values.
        Error_Raise("No idea how to create OBJECT_KIND=%d.", objectKind);
        RValue scratch = RValue_Undefined();
        const bool done = Reference(c, root, container, &scratch, OBJECT_KIND_WEAKREF);
        RValue_ReleaseRefs(&scratch);
        if (!done) Members(c, root, nullptr);
        return true;
    }
    if (Reference(c, root, container, value, objectKind)) return true;
    // The body goes into the object just made (or is read and dropped).
    VXObjectBase* made = RValue_AsObject(value);
    if (made && made->kind != objectKind) made = nullptr;
    if (objectKind == OBJECT_KIND_ANIMCURVE) ReadCurve(c, static_cast<CAnimCurve*>(made));
    else if (objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL) ReadChannel(c, static_cast<CAnimCurveChannel*>(made));
    else if (objectKind == OBJECT_KIND_ANIMCURVE_POINT) ReadPoint(c, static_cast<CCurvePoint*>(made));
    Members(c, root, RValue_AsObject(value));
    return true;
}

void RollbackDeserializer::ReadCurve(Cursor& c, CAnimCurve* curve)
{
    const char* name = c.Text();
    const int32_t channels = Count(c);
    const int32_t fromData = c.Get<int32_t>();
    if (curve) {
        curve->name = std::string(name ? name : "");
        if (curve->index >= 0) Asset_NamesChanged();
        curve->fromDataFile = fromData > 0;
        curve->channels.clear();
    }
    for (int32_t i = 0; i < channels && !c.ended; ++i) {
        CAnimCurveChannel* channel = curve ? new CAnimCurveChannel : nullptr;
        ReadChannel(c, channel);
        if (curve) {
            curve->channels.push_back(channel);
            GC_WriteBarrier(curve, channel);
        }
    }
    if (curve) curve->MarkChanged();
}

void RollbackDeserializer::ReadChannel(Cursor& c, CAnimCurveChannel* channel)
{
    const char* name = c.Text();
    const int32_t type = c.Get<int32_t>();
    const int32_t iterations = c.Get<int32_t>();
    const int32_t points = Count(c);
    if (channel) {
        channel->name = std::string(name ? name : "");
        channel->curveType = type;
        channel->iterations = iterations;
        channel->points.clear();
    }
    for (int32_t i = 0; i < points && !c.ended; ++i) {
        CCurvePoint* point = channel ? new CCurvePoint : nullptr;
        ReadPoint(c, point);
        if (channel) {
            channel->points.push_back(point);
            GC_WriteBarrier(channel, point);
        }
    }
    if (channel) channel->MarkChanged();
}

void RollbackDeserializer::ReadPoint(Cursor& c, CCurvePoint* point)
{
    float f[6];
    for (float& v : f) v = c.Get<float>();
    if (!point) return;
    point->posx = f[0];
    point->value = f[1];
    for (int k = 0; k < 4; ++k) point->bezier[k] = f[2 + k];
    point->MarkChanged();
}

int32_t RollbackDeserializer::NameId(size_t index, const char* name, size_t length)
{
    // Records of one snapshot list mostly the same members in the same
    // order: the name last seen at this place of a member list is tried
    // before the name table.
    if (index < m_names.size()) {
        const KnownName& known = m_names[index];
        if (known.text.size() == length && std::memcmp(known.text.data(), name, length) == 0) return known.id;
    }
    const int32_t id = Variable_AddName(name);
    if (index < 64) {
        if (index >= m_names.size()) m_names.resize(index + 1);
        m_names[index] = {std::string(name, length), id};
    }
    return id;
}

void RollbackDeserializer::Members(Cursor& c, VXObjectBase* root, VXObjectBase* object)
{
    const int32_t n = Count(c);
    // Members of an object that could not be made are read and dropped.
    if (object && !object->IsExtensible()) object = nullptr;
    for (int32_t i = 0; i < n && !c.ended; ++i) {
        size_t length = 0;
        const char* name = c.Text(&length);
        RValue value = RValue_Undefined();
        const size_t pendingBefore = m_pending.size();
        const int32_t id = name ? NameId(size_t(i), name, length) : -1;
        // The member's cell does not move while its value is read: nothing
        // read for it adds members to this object.
        RValue* slot = object && id >= 0 ? object->SlotAt(id) : nullptr;
        m_previous = slot;
        const bool ok = Value(c, root, object, &value);
        m_previous = nullptr;
        if (!slot) {
            // Pending entries of the dropped value point at the local.
            m_pending.resize(pendingBefore);
            RValue_ReleaseRefs(&value);
        } else {
            // The collector was told of the object against this container
            // when it was read.
            RValue_ReleaseRefs(slot);
            *slot = value;
            // A reference deferred while reading the value now lives in
            // the member.
            for (size_t k = pendingBefore; k < m_pending.size(); ++k)
                if (m_pending[k].place == &value) m_pending[k].place = slot;
        }
        if (!ok) break;
    }
}

bool RollbackDeserializer::ReadInstance(IBuffer* buffer, CInstance* i, bool bind, bool enterLists)
{
    m_ended = false;
    Cursor c{buffer->Data(), buffer->Position(), buffer->UsedSize(), m_ended};
    if (c.position > c.end) c.position = c.end;
    // The engine's own list bits stay the instance's: they say where the
    // engine holds it, not what the game state is.
    constexpr uint32_t kKept = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_IN_DEACTIVATED_LIST;
    const uint32_t flags = c.Get<uint32_t>();
    const uint32_t before = i->instanceFlags;
    i->instanceFlags = (flags & ~kKept) | (before & kKept);
    if ((before ^ i->instanceFlags) & INSTANCE_DEACTIVATED) Instance_ActiveListsDirty() = true;
    const int32_t objectIndex = c.Get<int32_t>();
    if (bind) {
        const uint32_t keep = i->instanceFlags;
        i->SetObjectIndex(objectIndex, enterLists && !(flags & INSTANCE_DEACTIVATED));
        // Binding sets solid, visible, persistent and managed from the
        // object; everything else is the record's.
        constexpr uint32_t kFromObject = INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_PERSISTENT | INSTANCE_MANAGED;
        i->instanceFlags = (keep & ~(kFromObject | INSTANCE_BBOX_DIRTY)) | (i->instanceFlags & (kFromObject | INSTANCE_BBOX_DIRTY));
    }
    i->frameCountSeen = -1;
    i->spriteIndex = c.Get<int32_t>();
    for (float* f : {&i->sequencePlayhead, &i->sequencePlayheadPrevious, &i->sequenceSpeedFactor, &i->imageIndex,
                     &i->imageSpeed, &i->imageXScale, &i->imageYScale, &i->imageAngle, &i->imageAlpha})
        *f = c.Get<float>();
    i->imageBlend = c.Get<uint32_t>();
    i->maskIndex = c.Get<int32_t>();
    for (float* f : {&i->depth, &i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction,
                     &i->speed, &i->friction, &i->gravityDirection, &i->gravity, &i->hspeed, &i->vspeed,
                     &i->bboxLeft, &i->bboxRight, &i->bboxTop, &i->bboxBottom})
        *f = c.Get<float>();
    // The simple-draw bit came with the flags, saved with these fields.
    i->NoteMotion();
    if (c.Get<int32_t>() > 0) i->instanceFlags |= INSTANCE_PERSISTENT;
    else i->instanceFlags &= ~uint32_t(INSTANCE_PERSISTENT);
    for (int32_t& a : i->alarm) a = c.Get<int32_t>();
    if (c.Get<int32_t>() > 0) {
        InstancePathBlock* b = i->PathBlock();
        b->pathIndex = c.Get<int32_t>();
        i->SetPathPosition(c.Get<float>());
        i->SetPathPositionPrevious(c.Get<float>());
        b->pathSpeed = c.Get<float>();
        b->pathScale = c.Get<float>();
        b->pathOrientation = c.Get<float>();
        b->pathEndAction = c.Get<int32_t>();
        b->pathOriginX = c.Get<float>();
        b->pathOriginY = c.Get<float>();
        b->timelineIndex = c.Get<int32_t>();
        b->timelinePrevious = c.Get<float>();
        b->timelinePosition = c.Get<float>();
        b->timelineSpeed = c.Get<float>();
    }
    i->pointerState = uint16_t(c.Get<int16_t>());
    i->frameCountSeen = c.Get<float>();
    // The collision tree follows the restored box.
    i->MarkCollisionDirty();
    Members(c, i, i);
    buffer->Seek(0, c.position);
    return true;
}

void RollbackDeserializer::ResolveInstanceReferences()
{
    for (const Pending& p : m_pending) {
        if (CInstance* instance = CInstance_Find(p.id)) {
            SetObjectValue(p.place, instance);
        } else {
            Error_Raise("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id,
                        p.objectIndex, Object_Name(p.objectIndex));
        }
    }
    m_pending.clear();
}
