// The game-state reader: reads back what RollbackSerializer wrote (single
// values and instance records; the encoding is in Rollback_Serializer.h).
//
// One pass: a RefID is entered as soon as its object exists, before its
// body and members, so cycles read back as cycles. Instances held as object
// values are looked up by id at once; those not there yet are resolved by
// ResolveInstanceReferences after the last record. Kind-15 references are
// mapped from list positions to ids and never looked up.
//
// The bytes may be corrupt (a preference blob comes from outside): every
// problem is reported through Error_Raise and reading goes on. A length or
// count below 0 or larger than the bytes left could hold (each item takes
// at least 4 bytes) is reported and read as no items; nothing is allocated
// from it. Nesting deeper than kValueNestingLimit ends the read. Reading
// past the end gives -3 for every field and no further items. An object
// value whose object cannot be had (a kind that cannot be made, a RefID
// standing for nothing) stays an object value that refers to no object.
//
// Objects the reader makes belong to the collector and to the values that
// hold them. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/CHashMap.h"

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
class CInstance;
class IBuffer;
class VXObjectBase;
struct RValue;

class RollbackDeserializer {
public:
    // mapping: instance ids by saved position; empty keeps positions as ids.
    RollbackDeserializer(const int32_t* mapping, size_t count);
    RollbackDeserializer() : RollbackDeserializer(nullptr, 0) {}
    RollbackDeserializer(const RollbackDeserializer&) = delete;
    RollbackDeserializer& operator=(const RollbackDeserializer&) = delete;

    // When the value comes from outside the process (a preference blob),
    // raw pointer bits (kind 3) read as undefined.
    void SetForeign(bool foreign) { m_foreign = foreign; }

    // One value into *value (released first) at the buffer's position.
    // container: the object that will hold the value (told of new objects);
    // root: what ReferenceKind::Root and instance id -1 stand for.
    bool ReadValue(IBuffer* buffer, VXObjectBase* root, VXObjectBase* container, RValue* value);
    // One instance record into the instance. bind: attach it to the
    // record's object first (entering the object's instance list when
    // enterLists is set and the record is not deactivated).
    bool ReadInstance(IBuffer* buffer, CInstance* instance, bool bind, bool enterLists = true);
    // Fills the instance references left pending by the records.
    void ResolveInstanceReferences();

    // Where the last read stopped early (the data ended or nested too deep).
    bool Ended() const { return m_ended; }

private:
    struct Cursor;
    struct Pending {
        RValue* place;
        int32_t id;
        int32_t objectIndex;
    };

    bool Value(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* value);
    bool Object(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* value);
    // True when nothing more follows for the object.
    bool Reference(Cursor& c, VXObjectBase* root, VXObjectBase* container, RValue* place, int32_t objectKind);
    VXObjectBase* Create(RValue* place, int32_t objectKind, VXObjectBase* container);
    void Members(Cursor& c, VXObjectBase* root, VXObjectBase* object);
    // Curve bodies into the object made for them, or read and dropped
    // (null) to keep the bytes in step.
    void ReadCurve(Cursor& c, CAnimCurve* curve);
    void ReadChannel(Cursor& c, CAnimCurveChannel* channel);
    void ReadPoint(Cursor& c, CCurvePoint* point);
    // A count from the bytes, checked against what is left.
    int32_t Count(Cursor& c);
    // The variable id of a member's name (added when new).
    int32_t NameId(size_t index, const char* name, size_t length);

    std::vector<int32_t> m_mapping;
    CHashMap<int32_t, VXObjectBase*> m_objectsByRefID{64};
    std::vector<Pending> m_pending;
    struct KnownName {
        std::string text;
        int32_t id;
    };
    std::vector<KnownName> m_names;
    // The value the member being read held before (see Value).
    const RValue* m_previous = nullptr;
    int32_t m_depth = 0;
    bool m_foreign = false;
    bool m_ended = false;
};
