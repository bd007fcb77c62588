// The script members of keys, keyframes and stores: the colour array form
// (unclamped bytes, NaN and huge values), curve and sequence refusals, the
// events and channels setters that check everything before they change
// anything, and the text alignment halves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Sequence_TestSupport.h"
#include "script/GC_TestSupport.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Tables.h"

namespace {

// Each test makes key, keyframe or store objects directly, drives them through their script
// properties and compares both the value read back and the C++ field behind it. Get and Put go
// through Cell, which finds the property, and then call its getter or setter with the object as
// self. A refused write shows as the last error text together with an unchanged field. The order
// of steps inside a test matters, since later checks start from the state that earlier writes
// left.
class KeyMembers : public GCFixture {
protected:
    void TearDown() override
    {
        // Curves and sequences live in tables that outlast a test's locals, so both are emptied
        // here. The curve test depends on it: it asserts that its table curve gets index 0.
        Sequence_FreeAll();
        AnimCurve_FreeAll();
        GCFixture::TearDown();
    }
    static RValue* Cell(VXObjectBase* o, const char* name)
    {
        // Own members first (a store's "keyframes"), then the prototype's.
        RValue* cell = o->FindSlot(Variable_Instance_Find(name));
        // An own slot that is no property does not end the search; the prototype is asked as well.
        // A member holding a plain value ends up as null, like a missing one.
        if ((!cell || !Property_Is(cell)) && o->prototype) cell = o->prototype->FindSlot(Variable_Instance_Find(name));
        return cell && Property_Is(cell) ? cell : nullptr;
    }
    static RValue Get(VXObjectBase* o, const char* name, int32_t index = kNoArrayIndex)
    {
        RValue out = RValue_Undefined();
        if (RValue* cell = Cell(o, name)) Property_Get(cell->obj, o, &out, index);
        return out;
    }
    static void Put(VXObjectBase* o, const char* name, const RValue& value, int32_t index = kNoArrayIndex)
    {
        RValue* cell = Cell(o, name);
        // ASSERT_NE returns from Put alone: the calling test goes on after a missing member, with
        // the failure already recorded.
        ASSERT_NE(cell, nullptr) << name;
        Property_Set(cell->obj, o, &value, index);
    }
    static RValue Obj(VXObjectBase* o)
    {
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
    // An array value of the given items (counted copies).
    static RValue Array(std::vector<RValue> items)
    {
        RValue v = RValue_Undefined();
        RefDynamicArrayOfRValue* array = RValue_InitArray(&v);
        RefArray_SetLength(array, int32_t(items.size()));
        // The array gets its own count of each item, and the next loop gives up the caller's. A
        // fresh value such as Str("x") can therefore be passed inline and must not be released
        // again, while the returned array is the caller's to release.
        for (size_t i = 0; i < items.size(); ++i) RValue_CopyTo(array->ElementAt(int32_t(i)), &items[i]);
        for (RValue& item : items) RValue_Release(&item);
        return v;
    }
    static std::vector<double> Reals(const RValue& v)
    {
        std::vector<double> out;
        if (v.Kind() != VALUE_ARRAY || !v.arr) return out;
        for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(v.arr->ElementAt(i)->AsReal());
        return out;
    }
};

TEST_F(KeyMembers, ColourArraysAreUncheckedBytes)
{
    auto* key = static_cast<CColorTrackKey*>(SequenceKey_New(kSeqTrackColour));
    RValue all = Get(key, "color");
    EXPECT_EQ(Reals(all), (std::vector<double>{1, 1, 1, 1}));
    RValue_Release(&all);
    EXPECT_EQ(Get(key, "colour", 2).AsReal(), 1);
    for (int32_t bad : {4, -1}) {
        Get(key, "color", bad);
        EXPECT_EQ(LastError(), "trying to access index " + std::to_string(bad) + " from an array with 4 elements");
    }
    // Items are alpha, red, green, blue; the word holds alpha in its top byte and red in its
    // lowest. Each part is multiplied by 255, truncated and cut to its low byte: 0.5 gives 127 or
    // 0x7F, 1.5 gives 382 or 0x17E and keeps 0x7E, and -0.5 gives -127, whose low byte is 0x81.
    struct Case {
        const char* what;
        std::vector<double> items;
        uint32_t want;
    } cases[] = {
        {"half alpha, full red", {0.5, 1, 0, 0}, 0x7F0000FFu},
        {"1.5 and -0.5 wrap", {1.5, -0.5, 0, 0}, 0x7E000081u},
        {"NaN gives 0, huge saturates", {NAN, INFINITY, -1e300, 1e300}, 0x00FF00FFu},
    };
    for (const Case& c : cases) {
        std::vector<RValue> items;
        for (double d : c.items) items.push_back(Real(d));
        RValue array = Array(items);
        Put(key, "color", array);
        RValue_Release(&array);
        // In the last case infinity and 1e300 saturate to the largest integer, with low byte 0xFF,
        // and -1e300 to the smallest, with low byte 0x00.
        EXPECT_EQ(key->colour, c.want) << c.what;
    }
    // Refused whole: three items, or a hole among four.
    key->curveIndex = 3;
    RValue three = Array({Real(0), Real(0), Real(0)});
    Put(key, "color", three);
    RValue_Release(&three);
    EXPECT_EQ(LastError(), "Invalid array passed to color property");
    // The 3 is a marker: a setter that dropped the curve before checking the length would leave -1
    // here, as the accepted write below does.
    EXPECT_EQ(key->curveIndex, 3);
    Put(key, "colour", Real(255));
    EXPECT_EQ(key->colour, 255u);
    EXPECT_EQ(key->curveIndex, -1);
}

TEST_F(KeyMembers, CurvesAndSequencesMustNameSomething)
{
    auto* real = static_cast<CRealTrackKey*>(SequenceKey_New(kSeqTrackReal));
    CAnimCurve* inTable = CAnimCurveManager::CreateCurve();
    auto* own = new CAnimCurve();
    Put(real, "curve", Obj(own));
    EXPECT_EQ(Get(real, "curve").obj, own);
    EXPECT_EQ(real->hasEmbeddedCurve, 1);
    // Naming a table curve replaces the embedded one, whose pointer must go null or the key would
    // hold two curves at once.
    Put(real, "curve", Real(inTable->index));
    EXPECT_EQ(Get(real, "curve").obj, inTable);
    EXPECT_EQ(real->embeddedCurve, nullptr);
    Put(real, "curve", Real(inTable->index + 7));
    EXPECT_EQ(LastError(), "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(real->curveIndex, inTable->index);
    Put(real, "value", Real(2.5));
    EXPECT_EQ(Get(real, "curve").AsReal(), -1);
    EXPECT_FLOAT_EQ(real->value, 2.5f);
    // An object that is no curve names one by its number: an object value
    // without an object converts to 0.
    ASSERT_EQ(inTable->index, 0);
    Put(real, "curve", Obj(nullptr));
    EXPECT_EQ(Get(real, "curve").obj, inTable);

    auto* key = static_cast<CSequenceTrackKey*>(SequenceKey_New(kSeqTrackSequence));
    EXPECT_EQ(Get(key, "sequence").AsReal(), -1);
    // An unset key reads as -1, yet -1 cannot be written back, because it names no sequence.
    Put(key, "sequence", Real(-1));
    EXPECT_EQ(LastError(), "Invalid sequence passed to sequence property of keyframe channel");
    CSequence* s = NewSequence(10, 30);
    Put(key, "sequence", Obj(s));
    EXPECT_EQ(key->sequenceIndex, s->index);
    EXPECT_EQ(Get(key, "sequence").obj, s);
    CSequence* first = Sequence_Get(0);
    ASSERT_NE(first, nullptr);
    // Cleared so that the check after the next write cannot pass on the index stored earlier.
    key->sequenceIndex = -1;
    Put(key, "sequence", Obj(nullptr));
    EXPECT_EQ(Get(key, "sequence").obj, first);
    Get(key, "channel", 0);
    EXPECT_EQ(LastError(), "trying to index a property which is not an array");
}

TEST_F(KeyMembers, EventsAndChannelsAreCheckedBeforeAnyChange)
{
    auto* message = new CMessageEventKey();
    message->events = {"a", "b"};
    // Entry 0 is a valid string, so a setter that stored entries as it went would already have
    // lost "a" when it reached the number.
    RValue mixed = Array({Str("x"), Real(3)});
    Put(message, "events", mixed);
    RValue_Release(&mixed);
    EXPECT_EQ(LastError(), "Entry 1 in array passed to events property is not a string");
    EXPECT_EQ(message->events, (std::vector<std::optional<std::string>>{"a", "b"}));
    Get(message, "events", 2);
    EXPECT_EQ(LastError(), "Trying to access entry 2 in an array with 2 elements");
    // A value that is no array is ignored without a message. LastError would still give the
    // previous text, so the number of errors is compared.
    const size_t errors = s_errors.size();
    Put(message, "events", Real(5));
    EXPECT_EQ(s_errors.size(), errors);
    RValue none = Array({});
    Put(message, "events", none);
    RValue_Release(&none);
    EXPECT_TRUE(message->events.empty());

    auto* store = new IKeyframeStore(kSeqTrackGraphic);
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, nullptr));
    CKeyframe* frame = store->At(0);
    std::vector<CTrackKeyBase*> keys;
    for (int32_t channel : {3, 0, 2}) {
        keys.push_back(SequenceKey_New(kSeqTrackGraphic));
        keys.back()->channel = channel;
    }
    RValue list = Array({Obj(keys[0]), Obj(keys[1]), Obj(keys[2])});
    Put(frame, "channels", list);
    RValue_Release(&list);
    RValue sorted = Get(frame, "channels");
    ASSERT_EQ(sorted.arr->Length(), 3);
    const int32_t want[3] = {0, 2, 3};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CTrackKeyBase*>(sorted.arr->ElementAt(i)->obj)->channel, want[i]);
    RValue_Release(&sorted);
    // The order is that of the keys' own channels, also after a key's
    // channel changed in place (the map still holds it under 0).
    Put(keys[1], "channel", Real(5));
    sorted = Get(frame, "channels");
    ASSERT_EQ(sorted.arr->Length(), 3);
    const int32_t moved[3] = {2, 3, 5};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CTrackKeyBase*>(sorted.arr->ElementAt(i)->obj)->channel, moved[i]);
    RValue_Release(&sorted);
    // Put back to 0 so that the key's own channel agrees again with the map entry that Key(0)
    // looks up below.
    keys[1]->channel = 0;
    RValue wrong = Array({Obj(keys[0]), Obj(frame)});
    Put(frame, "channels", wrong);
    RValue_Release(&wrong);
    EXPECT_EQ(LastError(), "Entry 1 in array passed to channels property is not an keyframe channel");
    EXPECT_EQ(frame->KeyCount(), 3);
    // A key of another kind (a real key on a graphic keyframe) is refused
    // and nothing changes.
    CTrackKeyBase* real = SequenceKey_New(kSeqTrackReal);
    RValue otherKind = Array({Obj(keys[0]), Obj(real)});
    Put(frame, "channels", otherKind);
    RValue_Release(&otherKind);
    EXPECT_EQ(LastError(), "Entry 1 in array passed to channels property is a keyframe channel of another kind");
    EXPECT_EQ(frame->KeyCount(), 3);
    EXPECT_EQ(frame->Key(0), keys[1]);
    // Two keys of one channel: the later stays.
    keys[1]->channel = 3;
    RValue same = Array({Obj(keys[0]), Obj(keys[1])});
    Put(frame, "channels", same);
    RValue_Release(&same);
    // Both keys claim channel 3, so one entry is left, and the former entries of channels 0 and 2
    // are gone.
    EXPECT_EQ(frame->KeyCount(), 1);
    EXPECT_EQ(frame->Key(3), keys[1]);

    Put(frame, "frame", Real(2.1));
    EXPECT_EQ(Get(frame, "frame").AsReal(), double(2.1f));
    Put(frame, "stretch", Real(1));
    EXPECT_EQ(Get(frame, "stretch").Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Get(frame, "stretch").AsReal(), 1);
    RValue frames = Get(store, "keyframes");
    EXPECT_EQ(frames.arr->Length(), 1);
    RValue_Release(&frames);
}

TEST_F(KeyMembers, TextAlignmentHalves)
{
    auto* text = static_cast<CTextTrackKey*>(SequenceKey_New(kSeqTrackText));
    // The vertical half is bits 8 to 15 and takes the number's low byte: 0x1FF is cut to 0xFF and
    // stored as 0xFF00.
    Put(text, "alignmentV", Real(0x1FF));
    EXPECT_EQ(text->alignment, 0xFF00);
    // The low byte gets 300 - 256 = 44, and the vertical half stays as the write before left it.
    Put(text, "alignmentH", Real(300));
    EXPECT_EQ(text->alignment, 0xFF00 | 44);
    const RValue h = Get(text, "alignmentH");
    EXPECT_EQ(h.Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(h.v32, 44);
    RValue hello = Str("hello");
    Put(text, "text", hello);
    RValue_Release(&hello);
    RValue read = Get(text, "text");
    EXPECT_EQ(TextOf(read), "hello");
    RValue_Release(&read);
    EXPECT_STREQ(text->className, "SequenceTextKeyframeData");
    EXPECT_STREQ(text->prototype->className, "SequenceTextKeyframeDataPrototype");
}

}  // namespace
