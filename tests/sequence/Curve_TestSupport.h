// Hand-built curves and real/colour keyframes for the curve, row and node
// tests, and a capture of the console lines.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/Console.h"
#include "script/GC_Barrier.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Tracks.h"

// Builds curve data by hand and gives tests a script's view of native members. Channel turns
// PointDesc values into a channel, Curve gathers channels into a curve, and AddParamKeyframe can
// refer to such a curve by index or embed it in a key. SeqMemberFixture finds a property cell by
// name and goes through that cell to read or write. Values passed to Put, Array, RealsOf and
// ObjectsOf are released there, while the value Get returns is the caller's to release.
struct PointDesc {
    float x, y;
    float handles[4] = {0, 0, 0, 0};
};

inline CAnimCurveChannel* Channel(int32_t type, std::vector<PointDesc> points, int32_t iterations = 16)
{
    auto* c = new CAnimCurveChannel();
    c->curveType = type;
    c->iterations = iterations;
    for (const PointDesc& d : points) {
        auto* p = new CCurvePoint();
        p->posx = d.x;
        p->value = d.y;
        for (int i = 0; i < 4; ++i) p->bezier[i] = d.handles[i];
        c->points.push_back(p);
        // The point is stored through a plain push_back, which tells the collector nothing, so the
        // new reference is reported here.
        GC_WriteBarrier(c, p);
    }
    return c;
}

// A curve in the table (or private) with the given channels.
inline CAnimCurve* Curve(std::vector<CAnimCurveChannel*> channels, bool table = true)
{
    // A curve made with table false has no slot, so it can be passed only as an object and
    // animcurve_exists answers 0 for it.
    CAnimCurve* curve = table ? CAnimCurveManager::CreateCurve() : new CAnimCurve();
    for (CAnimCurveChannel* c : channels) {
        // Null entries are kept in place, which lets a test build a curve with an empty channel
        // slot.
        curve->channels.push_back(c);
        GC_WriteBarrier(curve, c);
    }
    return curve;
}

// One keyframe of a real or colour track: per channel a value (real), a
// colour word (colour) or a curve (by table index, or embedded).
struct ParamKey {
    int32_t channel = 0;
    float value = 0;
    // Read only when the track is not a real one; value is read only when it is.
    uint32_t colour = 0xFFFFFFFFu;
    int32_t curveIndex = -1;
    CAnimCurve* embedded = nullptr;
};

inline void AddParamKeyframe(CSequenceBaseTrack* track, float frame, float length, bool stretch,
                             std::vector<ParamKey> keys)
{
    SequenceChannelMap* map = SequenceChannelMap_New();
    for (const ParamKey& k : keys) {
        auto* key = static_cast<CCurveTrackKey*>(SequenceKey_New(track->type));
        key->channel = k.channel;
        // The casts are unchecked: a track that is not real is taken to be a colour track, so pass
        // no other type.
        if (track->type == kSeqTrackReal) static_cast<CRealTrackKey*>(key)->value = k.value;
        else static_cast<CColorTrackKey*>(key)->colour = k.colour;
        key->curveIndex = k.curveIndex;
        if (k.embedded) {
            key->embeddedCurve = k.embedded;
            key->hasEmbeddedCurve = 1;
        }
        map->Insert(k.channel, key);
    }
    // A refused map still belongs to this function and is freed; an accepted one is left to the
    // store.
    if (!track->keyframeStore->AddKeyframe(frame, length, stretch, false, map)) SequenceChannelMap_Free(map);
}

// Console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        s_text.clear();
        // The lambda captures nothing, so the text has to be static. All captures share it, so
        // keep one alive at a time.
        Console_Settings().overlayLogHook = [](const char* text) { s_text += text; };
    }
    ~ConsoleCapture() { Console_Settings().overlayLogHook = nullptr; }
    // Leaves the text empty, so the next call returns only what was written since.
    std::string Take() { return std::exchange(s_text, std::string()); }

private:
    static inline std::string s_text;
};

// Reading and writing native members as scripts do, on a collector fixture
// that empties the sequence and curve tables afterwards.
#include "script/GC_TestSupport.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"

class SeqMemberFixture : public GCFixture {
protected:
    void TearDown() override
    {
        Sequence_FreeAll();
        AnimCurve_FreeAll();
        GCFixture::TearDown();
    }
    // Looks in the object first, then one step up in its prototype. The name lookup never adds an
    // id, so a misspelt name gives null and leaves the name table alone.
    static RValue* Cell(VXObjectBase* o, const char* name)
    {
        RValue* cell = o->FindSlot(Variable_Instance_Find(name));
        if ((!cell || !Property_Is(cell)) && o->prototype) cell = o->prototype->FindSlot(Variable_Instance_Find(name));
        return cell && Property_Is(cell) ? cell : nullptr;
    }
    static RValue Get(VXObjectBase* o, const char* name, int32_t index = kNoArrayIndex)
    {
        RValue out = RValue_Undefined();
        // The cell may come from the prototype, but o is still passed as the object being read.
        // Without a cell the result stays undefined.
        if (RValue* cell = Cell(o, name)) Property_Get(cell->obj, o, &out, index);
        return out;
    }
    static double GetReal(VXObjectBase* o, const char* name, int32_t index = kNoArrayIndex)
    {
        RValue v = Get(o, name, index);
        const double d = v.AsReal();
        RValue_Release(&v);
        return d;
    }
    static void Put(VXObjectBase* o, const char* name, RValue value, int32_t index = kNoArrayIndex)
    {
        RValue* cell = Cell(o, name);
        // A failed ASSERT returns at once, before the null cell is used; GoogleTest allows that
        // only in functions returning void.
        ASSERT_NE(cell, nullptr) << name;
        Property_Set(cell->obj, o, &value, index);
        RValue_Release(&value);
    }
    static RValue Obj(VXObjectBase* o)
    {
        // Null is accepted and gives an object value with a null pointer, which the error cases
        // rely on.
        RValue v = RValue_Undefined();
        v.obj = o, v.flags = 0, v.kind = VALUE_OBJECT;
        return v;
    }
    static RValue Str(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text);
        return v;
    }
    static RValue Array(std::vector<RValue> items)
    {
        RValue v = RValue_Undefined();
        RefDynamicArrayOfRValue* array = RValue_InitArray(&v);
        RefArray_SetLength(array, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) RValue_CopyTo(array->ElementAt(int32_t(i)), &items[i]);
        // The array holds its own copies by now, so the passed values are given up here.
        for (RValue& item : items) RValue_Release(&item);
        return v;
    }
    static RValue Reals(std::vector<double> items)
    {
        std::vector<RValue> values;
        for (double d : items) values.push_back(Real(d));
        return Array(std::move(values));
    }
    static std::vector<double> RealsOf(RValue v)
    {
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY && v.arr)
            for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(v.arr->ElementAt(i)->AsReal());
        RValue_Release(&v);
        return out;
    }
    static std::vector<VXObjectBase*> ObjectsOf(RValue v)
    {
        std::vector<VXObjectBase*> out;
        // Anything but an array gives an empty list. The elements' kind is not checked, so each
        // must hold an object.
        if (v.Kind() == VALUE_ARRAY && v.arr)
            for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(v.arr->ElementAt(i)->obj);
        RValue_Release(&v);
        return out;
    }
};
