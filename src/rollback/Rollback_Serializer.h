// The game-state value encoding and its writer: script values, the objects
// they reach (structs, arrays, methods) and instance records, packed into a
// grow buffer of alignment 1 as little-endian fields with no padding. The
// rollback state (Rollback_State.h) writes one snapshot of the managed
// instances through one serializer; a player-preference blob is one value
// written over an empty instance list.
//
// Value: the kind word (u32, copied whole), then by kind
//   0 real, 13 bool   f64
//   1 string          text and a NUL (the NUL alone without a record)
//   2 array           reference, and for New/Unnamed: s32 length, values
//   3 ptr, 10 int64   u64 (raw bits)
//   5 undefined, 12 null  nothing
//   6 object          s32 is-null; s32 object kind; for an instance s32 id
//                     (-1 for the root) and s32 object index; else the
//                     reference and for New the kind's body and members
//                     (a method: s32 function, s32 has-self, the self; a
//                     curve: name, s32 channels, s32 game-data flag, the
//                     channels; a channel: name, s32 type, s32 iterations,
//                     s32 points, the points; a point: six f32)
//   7 int32           s32
//   15 ref            s32 position in the instance list; an instance not
//                     in the list is written as the kind word 5 alone;
//                     with an empty list the raw id
//   any other kind    the kind word alone (reported)
// Reference: u8 ReferenceKind, then s32 RefID for New and Existing. RefIDs
// count from 0 per serializer in depth-first order, an object's number taken
// before its body; objects are told apart by identity.
// Members: s32 count, then (name text, value) sorted by signed variable id.
//
// Equal game states give identical bytes: fixed field types and places,
// members sorted by id, RefIDs in write order, instance references as list
// positions, the box brought up to date and the engine's list bits (on a
// layer, in the collision tree) left out of the flags.
//
// A serializer lives for one snapshot or one value. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/CHashMap.h"

class CAnimCurveChannel;
class CCurvePoint;
class CInstance;
class IBuffer;
class VXObjectBase;
struct RValue;

enum class ReferenceKind : uint8_t {
    New = 0,
    Existing = 1,
    Root = 2,
    Unnamed = 3,
};

// Object kinds of the encoding beyond those of VXObjectBase.h: the curve
// objects of animation curves.
constexpr int32_t OBJECT_KIND_ANIMCURVE = 11;
constexpr int32_t OBJECT_KIND_ANIMCURVE_CHANNEL = 12;
constexpr int32_t OBJECT_KIND_ANIMCURVE_POINT = 13;

// The fixed part of an instance record (up to and with its member count),
// without the path block, and the path block's size.
constexpr int32_t kRollbackRecordFixedBytes = 194;
constexpr int32_t kRollbackRecordPathBytes = 52;

class RollbackSerializer {
public:
    // Instances are numbered in list order (a repeated id keeps its first
    // number).
    RollbackSerializer(CInstance* const* instances, size_t count);
    RollbackSerializer() : RollbackSerializer(nullptr, 0) {}
    RollbackSerializer(const RollbackSerializer&) = delete;
    RollbackSerializer& operator=(const RollbackSerializer&) = delete;

    // One value at the buffer's position; root: the object written as Root
    // (an instance: id -1), or null. Always true.
    bool WriteValue(IBuffer* buffer, VXObjectBase* root, const RValue* value);
    // One instance record, the instance being the root. Always true.
    bool WriteInstance(IBuffer* buffer, CInstance* instance);

private:
    // Fields go straight into the buffer's block at a cursor of our own;
    // the buffer's position and used size follow at the end of each
    // top-level write. A grow buffer doubles when full; any other kind
    // drops what does not fit.
    void Put(const void* bytes, size_t n)
    {
        if (m_position + int64_t(n) > m_capacity && !Grow(n)) return;
        __builtin_memcpy(m_data + m_position, bytes, n);
        m_position += int64_t(n);
    }
    template <class T>
    void PutT(T v)
    {
        Put(&v, sizeof v);
    }
    void PutText(const char* text);
    // A member's name (with its NUL), through the name cache.
    void PutName(int32_t id);
    bool Grow(size_t n);
    void Begin(IBuffer* buffer);
    void End();

    bool Value(VXObjectBase* root, const RValue* value);
    bool Object(VXObjectBase* root, const RValue* value);
    bool Reference(VXObjectBase* root, VXObjectBase* object);
    // Curve channel and point bodies.
    void Channel(const CAnimCurveChannel* channel);
    void Point(const CCurvePoint* point);
    // Members of an object (slot array and member map), sorted by id.
    void Members(VXObjectBase* root, VXObjectBase* object);

    IBuffer* m_buffer = nullptr;
    uint8_t* m_data = nullptr;
    int64_t m_position = 0;
    int64_t m_capacity = 0;
    int32_t m_nextRefID = 0;
    CHashMap<VXObjectBase*, int32_t> m_refIDs{64};
    CHashMap<int32_t, int32_t> m_instanceIndex{16};
    struct Name {
        const char* text;
        uint32_t length;
    };
    CHashMap<int32_t, Name> m_names{32};
    // (variable id, value) pairs of the member lists being written, one
    // range per nesting level at the end.
    struct MemberRef {
        int32_t id;
        const RValue* value;
    };
    std::vector<MemberRef> m_members;
};
