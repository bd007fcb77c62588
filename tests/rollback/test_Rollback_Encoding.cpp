// The game-state value encoding: the writer's bytes for each kind of value
// and object, instance records, and the reader's round trips, mappings,
// deferred instances and its answers to malformed bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "Rollback_Fixture.h"
#include "instance/CInstance.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_Serializer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/Code_Table.h"
#include "script/GameData_View.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Static.h"

namespace {

using Bytes = std::vector<uint8_t>;

class EncodingTest : public RollbackTest {
protected:
    // The record of one instance, written over the list.
    static Bytes Record(CInstance* instance, std::vector<CInstance*> list)
    {
        RollbackSerializer serializer(list.data(), list.size());
        IBuffer buffer;
        serializer.WriteInstance(&buffer, instance);
        return Bytes(buffer.Data(), buffer.Data() + buffer.Position());
    }
    static void ReadRecord(const Bytes& bytes, CInstance* into, bool bind, std::vector<int32_t> mapping = {})
    {
        IBuffer buffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackDeserializer reader(mapping.data(), mapping.size());
        reader.ReadInstance(&buffer, into, bind);
        reader.ResolveInstanceReferences();
    }
    template <class T>
    static T At(const Bytes& b, size_t offset)
    {
        T v;
        std::memcpy(&v, b.data() + offset, sizeof v);
        return v;
    }
    static RValue Kind(uint32_t kind)
    {
        RValue v = RValue_Undefined();
        v.kind = kind;
        return v;
    }
};

TEST_F(EncodingTest, ScalarValuesAndEmptyForms)
{
    RValue int5 = Kind(VALUE_INT32);
    int5.v32 = 5;
    RValue noArray = Kind(VALUE_ARRAY);
    noArray.arr = nullptr;
    RValue noText = Kind(VALUE_STRING);
    noText.str = nullptr;
    RValue abc = Str("abc");
    const struct {
        const char* what;
        RValue value;
        Bytes bytes;
    } cases[] = {
        {"real 1.5", Real(1.5), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"int32 5", int5, {7, 0, 0, 0, 5, 0, 0, 0}},
        {"string abc", abc, {1, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"missing array", noArray, {2, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"string without record", noText, {1, 0, 0, 0, 0}},
        {"undefined", Kind(VALUE_UNDEFINED), {5, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteValue(c.value), c.bytes) << c.what;
    RValue_Release(&abc);
}

TEST_F(EncodingTest, StructsAreNumberedByIdentityDepthFirst)
{
    VXObjectBase* s = NewStruct();
    Set(s, "a", Real(1));
    // kind word, is-null, kind, New, RefID 0, count 1, "a", the real 1
    Bytes expected = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0};
    Bytes real1 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    expected.insert(expected.end(), real1.begin(), real1.end());
    EXPECT_EQ(WriteValue(Obj(s)), expected);
    EXPECT_EQ(expected.size(), 35u);

    EXPECT_EQ(WriteValue(Obj(NewStruct())), (Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Shared: the second member refers back to RefID 1; the self-holding
    // struct refers to its own RefID 0.
    VXObjectBase* holder = NewStruct();
    VXObjectBase* shared = NewStruct();
    Variable_AddName("first");
    Variable_AddName("second");
    Set(holder, "second", Obj(shared));
    Set(holder, "first", Obj(shared));
    Set(holder, "me", Obj(holder));
    const Bytes b = WriteValue(Obj(holder));
    // holder New 0, 3 members; first: New 1 (empty); second: Existing 1;
    // me: Existing 0.
    size_t at = 4 + 8 + 1 + 4;
    EXPECT_EQ(At<int32_t>(b, at), 3);
    at += 4 + 6;  // "first"
    EXPECT_EQ(At<uint32_t>(b, at), 6u);
    EXPECT_EQ(b[at + 12], 0);               // New
    EXPECT_EQ(At<int32_t>(b, at + 13), 1);  // RefID 1
    at += 4 + 8 + 1 + 4 + 4 + 7;            // the empty struct, then "second"
    EXPECT_EQ(b[at + 12], 1);               // Existing
    EXPECT_EQ(At<int32_t>(b, at + 13), 1);
    at += 17 + 3;  // "me"
    EXPECT_EQ(b[at + 12], 1);
    EXPECT_EQ(At<int32_t>(b, at + 13), 0);
    EXPECT_EQ(b.size(), at + 17);
}

TEST_F(EncodingTest, MembersAreWrittenInVariableIdOrder)
{
    const int32_t a = Variable_AddName("alpha_member");
    const int32_t b = Variable_AddName("beta_member");
    ASSERT_LT(a, b);
    VXObjectBase* s = NewStruct();
    Set(s, "beta_member", Real(2));
    Set(s, "alpha_member", Real(1));
    const Bytes bytes = WriteValue(Obj(s));
    const char* first = reinterpret_cast<const char*>(bytes.data() + 21);
    EXPECT_STREQ(first, "alpha_member");
    EXPECT_STREQ(first + 13 + 12, "beta_member");
}

TEST_F(EncodingTest, InstanceReferencesByListPosition)
{
    std::vector<CInstance*> movers = Movers();
    ASSERT_EQ(movers.size(), 2u);
    EXPECT_EQ(WriteValue(Ref(movers[1]->id), nullptr, movers), (Bytes{15, 0, 0, 0, 1, 0, 0, 0}));
    // Not saved: undefined in its place.
    EXPECT_EQ(WriteValue(Ref(123456), nullptr, movers), (Bytes{5, 0, 0, 0}));
    // No list: the raw id.
    const Bytes raw = WriteValue(Ref(movers[1]->id));
    EXPECT_EQ(At<uint32_t>(raw, 0), 15u);
    EXPECT_EQ(At<int32_t>(raw, 4), movers[1]->id);
}

TEST_F(EncodingTest, UnsupportedKindIsReportedAndWrittenAsItsKindWord)
{
    EXPECT_EQ(WriteValue(Kind(VALUE_ITERATOR)), (Bytes{14, 0, 0, 0}));
    EXPECT_EQ(LastError(), "Can't serialize RValue with kind=14 (iterator).") << LastError();
    // The reader reports it and reads undefined.
    const RValue back = ReadValue({14, 0, 0, 0});
    EXPECT_EQ(back.kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(LastError(), "Invalid RValue in deserialisation.");
}

TEST_F(EncodingTest, RecordWithoutPathBlockIs194BytesAndMethodBoundToItsInstance)
{
    CInstance* i = Movers()[0];
    ASSERT_EQ(i->pathBlock, nullptr);
    const Bytes plainRecord = Record(i, {i});
    ASSERT_EQ(plainRecord.size(), size_t(kRollbackRecordFixedBytes));
    EXPECT_EQ(At<int32_t>(plainRecord, 190), 0);  // no members
    EXPECT_EQ(At<int32_t>(plainRecord, 4), mover);
    EXPECT_EQ(At<float>(plainRecord, 60), 10.0f);  // x
    EXPECT_EQ(At<int32_t>(plainRecord, 180), 0);   // path block present

    // A method bound to the instance: has-self 1 and the self as id -1.
    RValue m = RValue_Undefined();
    ASSERT_TRUE(Method_FromFunctionId(&m, 0));
    auto* method = static_cast<CScriptRef*>(m.obj);
    method->boundSelf = Obj(i);
    Set(i, "m", m);
    const Bytes r = Record(i, {i});
    size_t at = 190;
    EXPECT_EQ(At<int32_t>(r, at), 1);
    at += 4 + 2;  // "m"
    EXPECT_EQ(At<uint32_t>(r, at), 6u);
    EXPECT_EQ(At<int32_t>(r, at + 8), OBJECT_KIND_METHOD);
    EXPECT_EQ(r[at + 12], 0);                  // New
    EXPECT_EQ(At<int32_t>(r, at + 17), 0);     // function index
    EXPECT_EQ(At<int32_t>(r, at + 21), 1);     // has-self
    EXPECT_EQ(At<uint32_t>(r, at + 25), 6u);   // the self as an object value
    EXPECT_EQ(At<int32_t>(r, at + 29), 0);     // is-null
    EXPECT_EQ(At<int32_t>(r, at + 33), OBJECT_KIND_INSTANCE);
    EXPECT_EQ(At<int32_t>(r, at + 37), -1);    // the root
    EXPECT_EQ(At<int32_t>(r, at + 41), mover);
    EXPECT_EQ(At<int32_t>(r, at + 45), 0);     // the method's members
    EXPECT_EQ(r.size(), at + 49);
}

TEST_F(EncodingTest, RecordLeavesOutListBitsAndIsIdenticalWhenUnchanged)
{
    CInstance* i = Movers()[0];
    VXObjectBase* s = NewStruct();
    Set(s, "n", Real(3));
    Set(i, "shared", Obj(s));
    Set(i, "again", Obj(s));
    Set(i, "list", Array({Real(1), Str("x")}));
    i->SetPathSpeed(2);
    i->SetImageXScale(2);  // the box is out of date until written
    ASSERT_TRUE(i->Has(INSTANCE_BBOX_DIRTY));
    const Bytes first = Record(i, {i});
    EXPECT_FALSE(i->Has(INSTANCE_BBOX_DIRTY));
    EXPECT_EQ(At<uint32_t>(first, 0) & (INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_BBOX_DIRTY), 0u);
    EXPECT_EQ(At<int32_t>(first, 180), 1);
    EXPECT_EQ(At<int32_t>(first, 190 + kRollbackRecordPathBytes), 3);  // members
    EXPECT_EQ(Record(i, {i}), first);
}

TEST_F(EncodingTest, RecordCarriesTheSimpleDrawBitAsHeld)
{
    CInstance* i = Movers()[0];
    CInstance* into = Movers()[1];
    // Each: the bit as the instance holds it goes into the record and
    // comes back from it, whatever the image fields would make of it.
    for (const bool simple : {true, false}) {
        SCOPED_TRACE(simple);
        if (simple) i->instanceFlags |= INSTANCE_SIMPLE_DRAW;
        else i->instanceFlags &= ~uint32_t(INSTANCE_SIMPLE_DRAW);
        const Bytes bytes = Record(i, {i});
        EXPECT_EQ((At<uint32_t>(bytes, 0) & INSTANCE_SIMPLE_DRAW) != 0, simple);
        into->instanceFlags ^= INSTANCE_SIMPLE_DRAW;
        ReadRecord(bytes, into, false);
        EXPECT_EQ(into->Has(INSTANCE_SIMPLE_DRAW), simple);
    }
}

TEST_F(EncodingTest, ReaderKeepsSharingAndCycles)
{
    VXObjectBase* holder = NewStruct();
    VXObjectBase* shared = NewStruct();
    Set(shared, "v", Real(7));
    Set(holder, "p", Obj(shared));
    Set(holder, "q", Obj(shared));
    Set(holder, "me", Obj(holder));
    // A method bound to a struct that holds the method.
    VXObjectBase* owner = NewStruct();
    RValue m = RValue_Undefined();
    ASSERT_TRUE(Method_FromFunctionId(&m, 0));
    static_cast<CScriptRef*>(m.obj)->boundSelf = Obj(owner);
    Set(owner, "call", m);
    Set(holder, "owner", Obj(owner));

    const RValue back = ReadValue(WriteValue(Obj(holder)));
    ASSERT_EQ(back.Kind(), uint32_t(VALUE_OBJECT));
    VXObjectBase* h = back.obj;
    EXPECT_NE(h, holder);
    EXPECT_STREQ(h->className, "___struct___");
    EXPECT_EQ(Member(h, "me")->obj, h);
    VXObjectBase* p = Member(h, "p")->obj;
    EXPECT_EQ(Member(h, "q")->obj, p);
    EXPECT_EQ(Member(p, "v")->val, 7);
    VXObjectBase* o = Member(h, "owner")->obj;
    const RValue* call = Member(o, "call");
    ASSERT_TRUE(call->obj && call->obj->IsMethod());
    EXPECT_EQ(static_cast<CScriptRef*>(call->obj)->boundSelf.obj, o);
    EXPECT_TRUE(errors.empty()) << LastError();
}

TEST_F(EncodingTest, ReaderMakesPlainStructsAndArrays)
{
    // A struct with a prototype: only its own members travel, and it comes
    // back as a plain struct.
    VXObjectBase* proto = NewStruct();
    Set(proto, "inherited", Real(1));
    VXObjectBase* made = NewStruct();
    made->prototype = proto;
    made->className = "Enemy";
    Set(made, "own", Real(2));
    const RValue back = ReadValue(WriteValue(Obj(made)));
    EXPECT_STREQ(back.obj->className, "___struct___");
    EXPECT_NE(Member(back.obj, "own"), nullptr);
    EXPECT_EQ(Member(back.obj, "inherited"), nullptr);

    // A missing array comes back as a new empty one; items in order.
    RValue none = RValue_Undefined();
    none.kind = VALUE_ARRAY;
    none.arr = nullptr;
    RValue empty = ReadValue(WriteValue(none));
    ASSERT_EQ(empty.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_NE(empty.arr, nullptr);
    EXPECT_EQ(empty.arr->length, 0);
    RValue list = Array({Real(1), Str("two")});
    RValue again = ReadValue(WriteValue(list));
    ASSERT_EQ(again.arr->length, 2);
    EXPECT_STREQ(RValue_StringText(again.arr->ElementAt(1)), "two");
    for (RValue* v : {&empty, &list, &again}) RValue_Release(v);
}

TEST_F(EncodingTest, InstanceReferencesMapToIds)
{
    const Bytes two = {15, 0, 0, 0, 2, 0, 0, 0};
    const Bytes three = {15, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(ReadValue(two, {100007, 100009, 100012}).v64, int64_t(kInstanceRefBits | 100012));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadValue(three, {100007, 100009, 100012}).v64, int64_t(kInstanceRefBits | 3));
    EXPECT_EQ(LastError(),
              "Instance mapping is enabled but we tried to deserialise an out of range index. 3 is not in [0, 3].");
    // Without a mapping the number is the id.
    EXPECT_EQ(ReadValue(three).v64, int64_t(kInstanceRefBits | 3));
}

TEST_F(EncodingTest, RecordRoundTripWithoutBindKeepsObjectLayerBitAndPath)
{
    std::vector<CInstance*> movers = Movers();
    CInstance* from = movers[0];
    from->x = 77;
    from->SetAlarm(5, 9);
    from->PathBlock()->pathPosition = 1.5f;  // past the clamp
    Set(from, "self_ref", Obj(from));
    const Bytes bytes = Record(from, {from});

    CInstance* into = Make(0, 0, plain);
    const bool onLayer = into->Has(INSTANCE_ON_LAYER);
    ReadRecord(bytes, into, false);
    EXPECT_EQ(into->objectIndex, plain);
    EXPECT_EQ(into->Has(INSTANCE_ON_LAYER), onLayer);
    EXPECT_EQ(into->x, 77);
    EXPECT_EQ(into->GetAlarm(5), 9);
    ASSERT_NE(into->pathBlock, nullptr);
    EXPECT_EQ(into->pathBlock->pathPosition, 1.0f);
    EXPECT_EQ(Member(into, "self_ref")->obj, into);  // id -1 is the record's own instance

    // A record without a path block leaves the instance's block alone.
    CInstance* keeps = Make(0, 0, plain);
    keeps->SetPathSpeed(4);
    ReadRecord(Record(movers[1], {movers[1]}), keeps, true);
    EXPECT_EQ(keeps->objectIndex, mover);
    ASSERT_NE(keeps->pathBlock, nullptr);
    EXPECT_EQ(keeps->pathBlock->pathSpeed, 4);
}

TEST_F(EncodingTest, InstanceHeldByAMemberIsResolvedAfterTheRecords)
{
    std::vector<CInstance*> movers = Movers();
    CInstance* other = movers[1];
    Set(movers[0], "friend", Obj(other));
    const Bytes bytes = Record(movers[0], movers);
    const int32_t otherId = other->id;
    Room_Current()->DeleteInstance(other, true);

    CInstance* into = Make(0, 0, mover);
    IBuffer buffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
    RollbackDeserializer reader;
    reader.ReadInstance(&buffer, into, false);
    const RValue* slot = Member(into, "friend");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->obj, nullptr);  // not there yet
    auto* back = new CInstance(0, 0, otherId, mover, false);
    Instance_AddToIdMap(back);
    reader.ResolveInstanceReferences();
    EXPECT_EQ(slot->obj, back);
    Instance_RemoveFromIdMap(back);
    back->Unlink();

    // Still missing at the end: reported, left without an object.
    IBuffer again(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
    RollbackDeserializer late;
    CInstance* into2 = Make(0, 0, mover);
    late.ReadInstance(&again, into2, false);
    late.ResolveInstanceReferences();
    EXPECT_EQ(LastError(), "Couldn't find instance " + std::to_string(otherId) + " of object " +
                               std::to_string(mover) + " (obj_mover) referenced in rollback data.");
    EXPECT_EQ(Member(into2, "friend")->obj, nullptr);
}

TEST_F(EncodingTest, MalformedObjectsAndReferences)
{
    // A weak reference cannot be made: reported, no object; its members are
    // read and dropped, and the bytes stay in step.
    const Bytes weak = {6, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    RValue v = ReadValue(weak);
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(RValue_AsObject(&v), nullptr);
    EXPECT_EQ(errors.front(), "No idea how to create OBJECT_KIND=6.");
    EXPECT_EQ(errors.size(), 1u);

    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0}, "RefID 9 has no object (malformed input?)."},
        {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, "Invalid ReferenceKind 7 (malformed input?)."},
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "Invalid length -1 in rollback data."},
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "Invalid length 2147483647 in rollback data."},
        {{1, 0, 0, 0, 'a'}, nullptr},
        {{0, 0, 0, 0, 1, 2}, nullptr},
        {{99, 0, 0, 0}, "Invalid RValue in deserialisation."},
    };
    for (const auto& c : cases) {
        errors.clear();
        RValue r = ReadValue(c.bytes);
        if (c.message) {
            EXPECT_EQ(LastError(), c.message);
        }
        // Whatever it became, it is a value that releases cleanly.
        if (r.Kind() == VALUE_ARRAY) {
            ASSERT_NE(r.arr, nullptr);
            EXPECT_EQ(r.arr->length, 0);
        }
        EXPECT_NE(r.Kind(), 99u);
        RValue_Release(&r);
    }
}

TEST_F(EncodingTest, AnObjectThatCannotBeMadeIsReportedOnceAndReadsAsNoObject)
{
    // A weak reference held by two members of a struct, as the writer
    // writes it: in full under a RefID, then as that RefID.
    VXObjectBase* holder = NewStruct();
    VXObjectBase* target = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    Set(holder, "target", Obj(target));
    Set(holder, "first", Obj(weak));
    Set(holder, "second", Obj(weak));
    const RValue back = ReadValue(WriteValue(Obj(holder)));
    ASSERT_EQ(back.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_NE(back.obj, nullptr);
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const RValue* v = Member(back.obj, name);
        ASSERT_NE(v, nullptr);
        // An object value that refers to no object, not undefined.
        EXPECT_EQ(v->Kind(), uint32_t(VALUE_OBJECT));
        EXPECT_EQ(v->obj, nullptr);
    }
    // Reported where it is met in full (with the objects of its own members,
    // whose values go with it); the RefID after it is not malformed.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "No idea how to create OBJECT_KIND=6.");
    for (const std::string& e : errors) EXPECT_EQ(e.find("has no object"), std::string::npos) << e;

    // The same for the root of a single value (there is none) and for a
    // RefID never entered, which is reported.
    errors.clear();
    RValue root = ReadValue({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    EXPECT_EQ(root.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(root.obj, nullptr);
    EXPECT_TRUE(errors.empty()) << LastError();
    RValue missing = ReadValue({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0});
    EXPECT_EQ(missing.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(missing.obj, nullptr);
    EXPECT_EQ(LastError(), "RefID 9 has no object (malformed input?).");

    // A method whose function number names nothing is what `method` answers
    // for it: undefined.
    errors.clear();
    RValue method = ReadValue({6, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                               0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(method.Kind(), uint32_t(VALUE_UNDEFINED));
}

RValue& ProbeScript(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { return result; }

TEST_F(EncodingTest, MethodsReadBackAsTheMethodBuiltinMakesThem)
{
    // A builtin's method is a native function object of its own.
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    int count = 0;
    Function_Get(0, &name, &body, &count);
    CScriptRef* native = JS_CreateNativeFunction(body, count, false);
    VXObjectBase* holder = NewStruct();
    Set(holder, "f", Obj(native));
    const RValue back = ReadValue(WriteValue(Obj(holder)));
    ASSERT_EQ(back.Kind(), uint32_t(VALUE_OBJECT));
    const RValue* f = Member(back.obj, "f");
    ASSERT_TRUE(f && f->Kind() == VALUE_OBJECT && f->obj && f->obj->IsMethod());
    const auto* m = static_cast<const CScriptRef*>(f->obj);
    EXPECT_NE(m, native);
    EXPECT_EQ(m->builtin, body);
    EXPECT_STREQ(m->className, native->className);
    EXPECT_EQ(m->prototype, native->prototype);
    EXPECT_EQ(m->name, native->name);
    EXPECT_EQ(m->boundSelf.Kind(), uint32_t(VALUE_UNSET));

    // A script's method is a "method" named after the script, and a new one
    // each time, bound as the record says.
    static const SCompiledScript compiled[] = {{"dvl_Script_scr_probe", ProbeScript, nullptr}};
    static CScript script;
    script.compiled = &compiled[0];
    script.name = "scr_probe";
    GameDataSource source;
    source.script = [](int32_t slot) -> CScript* { return slot == 0 ? &script : nullptr; };
    source.scriptByFunction = [](CompiledFunction fn) -> CScript* { return fn == ProbeScript ? &script : nullptr; };
    GameData_SetSource(source);
    // kind 6, not null, method, New RefID 0, function 100000, no self, no members.
    const Bytes bytes = {6, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x86, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const RValue first = ReadValue(bytes);
    const RValue second = ReadValue(bytes);
    GameData_SetSource(GameDataSource{});
    ASSERT_TRUE(first.Kind() == VALUE_OBJECT && first.obj && first.obj->IsMethod());
    const auto* s = static_cast<const CScriptRef*>(first.obj);
    EXPECT_EQ(s->function, ProbeScript);
    EXPECT_STREQ(s->className, "method");
    EXPECT_STREQ(s->name, "scr_probe");
    EXPECT_EQ(s->boundSelf.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_NE(second.obj, first.obj);
    EXPECT_TRUE(errors.empty()) << LastError();
}

TEST_F(EncodingTest, PointerBitsStayInASnapshotButNotInAForeignBlob)
{
    RValue p = RValue_Undefined();
    p.v64 = 0x1234;
    p.kind = VALUE_PTR;
    const Bytes bytes = WriteValue(p);
    EXPECT_EQ(ReadValue(bytes).v64, 0x1234);
    IBuffer buffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
    RollbackDeserializer reader;
    reader.SetForeign(true);
    RValue v = RValue_Undefined();
    reader.ReadValue(&buffer, nullptr, nullptr, &v);
    EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED));
}

}  // namespace
