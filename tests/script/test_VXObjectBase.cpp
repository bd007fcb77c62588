// Script objects: member slots by id, prototypes, by-name helpers, the
// object table with its sweep-range rule, freeing, weak references, native
// properties and the keep-alive container.
#include <set>

#include "Value_TestSupport.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

using ObjectTest = ValueFixture;

// Checks where a member id is found (slot array, member map or prototype), how objects enter and
// leave the object table, and what freeing one does to its strings, weak references and dispose
// method. Many tests build structs with this helper, which asks for no slots, and then inspect the
// fields directly. The object table, the pools, the keep-alive container and the root stack are
// shared state, so tests that change them compare with an earlier value, restore them or count on
// the fixture for a fresh start.
VXObjectBase* NewStruct() { return VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false); }

TEST_F(ObjectTest, SlotArrayIsAddressedByIdFromTheFirstVariableIdAndBoundsChecked)
{
    VXObjectBase* object = VXObjectBase_Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    // The index is the id minus kFirstVariableId, so the first id plus 2 is slots[2].
    EXPECT_EQ(object->SlotAt(kFirstVariableId + 2), &object->slots[2]);
    EXPECT_EQ(object->slots[3].Kind(), VALUE_UNSET);
    // Ids outside the slot array live in the member map, never beside it.
    const int32_t outside[] = {kFirstVariableId + 4, kFirstVariableId - 1, 0, 3, INT32_MAX};
    for (int32_t id : outside) {
        RValue* slot = object->SlotAt(id);
        // The first two ids are the nearest misses, one past the end and one before the start. The
        // returned cell must not lie within the four entries.
        EXPECT_TRUE(slot < object->slots || slot >= object->slots + 4) << id;
        EXPECT_EQ(object->FindSlot(id), slot);
        EXPECT_EQ(slot->Kind(), VALUE_UNSET);
    }
    // Five ids give five cells: asking again with FindSlot added none.
    EXPECT_EQ(object->members->used, 5);

    // Internal objects number their slots from 0.
    VXObjectBase* property = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY, true);
    EXPECT_EQ(property->SlotAt(PROPERTY_SETTER), &property->slots[2]);
    // FindSlot creates nothing, so an id this object doesn't hold gives null, where SlotAt above
    // made a cell.
    EXPECT_EQ(property->FindSlot(kFirstVariableId), nullptr);
}

// A reader's new member: a fresh cell of the default kind, or the unset
// slot-array entry; an id the object holds already gives none, set or not.
TEST_F(ObjectTest, AddNewSlotGivesASlotOnlyForAnIdNotHeld)
{
    const int32_t id = Variable_AddName("added_once");
    VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    RValue* cell = object->AddNewSlot(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(object->FindSlot(id), cell);
    // The cell still holds undefined, yet the id counts as held, so a null result doesn't mean
    // that a value was stored.
    EXPECT_EQ(object->AddNewSlot(id), nullptr);
    cell->AssignReal(2);
    EXPECT_EQ(object->AddNewSlot(id), nullptr);
    EXPECT_EQ(object->members->used, 1);

    VXObjectBase* slotted = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    // An unset slot-array entry counts as not held and its address is returned. Once it holds 1,
    // the same call gives null.
    EXPECT_EQ(slotted->AddNewSlot(kFirstVariableId + 1), &slotted->slots[1]);
    slotted->slots[1].AssignReal(1);
    EXPECT_EQ(slotted->AddNewSlot(kFirstVariableId + 1), nullptr);
    // With two slots, the first id plus 2 is one past the array, so the new cell comes from the
    // member map.
    RValue* beyond = slotted->AddNewSlot(kFirstVariableId + 2);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(slotted->FindSlot(kFirstVariableId + 2), beyond);
}

TEST_F(ObjectTest, MissingMemberIsCreatedOnTheObjectAndPrototypeCellsAreShared)
{
    VXObjectBase* proto = NewStruct();
    VXObjectBase* object = NewStruct();
    object->prototype = proto;
    RValue* inherited = proto->GetOrCreateMemberByName("speed");
    inherited->AssignReal(4);
    const int32_t speed = Variable_FindName("speed");
    // A read returns the prototype's own cell and not a copy, so writing through this pointer
    // would change the value for every object that inherits it.
    EXPECT_EQ(object->GetSlotForRead(speed), inherited);
    EXPECT_EQ(object->FindSlot(speed), nullptr);

    const int32_t missing = Variable_AddName("never_written");
    // A miss gives an unset cell on the object rather than null, so even a read can add a member.
    RValue* created = object->GetSlotForRead(missing);
    EXPECT_EQ(created->Kind(), VALUE_UNSET);
    EXPECT_EQ(object->FindSlot(missing), created);
    EXPECT_EQ(proto->FindSlot(missing), nullptr);
    // A write never lands on the prototype.
    RValue* own = object->GetSlotForWrite(speed);
    // The object gets a cell of its own, so assigning through it leaves the prototype's 4 alone.
    EXPECT_NE(own, inherited);
}

TEST_F(ObjectTest, AddHelpersStoreFlagsAndCountAndSkipNonExtensibleObjects)
{
    VXObjectBase* object = NewStruct();
    ScriptVar text("shared");
    object->AddValue("value", &text.Value(), VALUE_FLAG_MEMBER);
    object->AddString("name", "box", 6);
    object->AddInt("count", 3, 0);
    object->AddBool("flag", false, VALUE_FLAG_MEMBER);
    object->AddInt64("big", int64_t(1) << 40, 0);
    // One reference belongs to the local and one to the member "value".
    EXPECT_EQ(text.Value().str->refcount, 2);
    EXPECT_EQ(object->FindMemberByName("value")->flags, uint32_t(VALUE_FLAG_MEMBER));
    EXPECT_STREQ(RValue_StringText(object->FindMemberByName("name")), "box");
    EXPECT_EQ(object->FindMemberByName("name")->flags, 6u);
    EXPECT_EQ(object->FindMemberByName("count")->val, 3.0);
    // 1 << 40 needs more than 32 bits, so a store that narrowed the number would show here.
    EXPECT_EQ(object->FindMemberByName("big")->v64, int64_t(1) << 40);
    EXPECT_TRUE(object->HasMember("flag"));
    EXPECT_FALSE(object->FindMemberByName("flag")->AsBool());

    // Replacing releases the old value.
    object->AddReal("value", 1.5, VALUE_FLAG_MEMBER);
    EXPECT_EQ(text.Value().str->refcount, 1);

    VXObjectBase* sealed = NewStruct();
    // Without this flag the add helpers do nothing: no member map is allocated, and the text's
    // count stays at 1.
    sealed->flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    sealed->AddString("name", "x", VALUE_FLAG_MEMBER);
    sealed->AddValue("value", &text.Value(), VALUE_FLAG_MEMBER);
    EXPECT_EQ(sealed->members, nullptr);
    EXPECT_EQ(text.Value().str->refcount, 1);
    EXPECT_FALSE(sealed->HasMember("name"));
}

TEST_F(ObjectTest, TableReusesFreedIndicesAndKeepsNewObjectsOutOfTheSweepRange)
{
    GCObjectTable& table = GCObjectTable_Get();
    std::vector<VXObjectBase*> objects;
    for (int i = 0; i < 40; ++i) objects.push_back(NewStruct());
    std::set<int32_t> indices;
    for (VXObjectBase* o : objects) indices.insert(o->tableIndex);
    // A set drops duplicates, so equal sizes mean that no two live objects share an index.
    EXPECT_EQ(indices.size(), objects.size());
    // Exactly 40 holds only if the table was empty when the test began.
    EXPECT_EQ(table.count, 40);

    const int32_t freed = objects[10]->tableIndex;
    objects[10]->FreeObject(false);
    EXPECT_EQ(table.count, 39);
    EXPECT_EQ(table.entries[freed], nullptr);
    VXObjectBase* again = NewStruct();
    EXPECT_EQ(again->tableIndex, freed);

    // With a sweep over [0, capacity) under way, new objects must land past
    // it, even though the range holds free entries.
    objects[3]->FreeObject(false);
    objects[5]->FreeObject(false);
    // Read before the loop, since placing objects past the end can make the table grow and change
    // its capacity.
    const int32_t capacity = table.capacity;
    GC_SetSweepRange(0, capacity);
    for (int i = 0; i < 5; ++i) {
        VXObjectBase* made = NewStruct();
        EXPECT_GE(made->tableIndex, capacity);
        EXPECT_EQ(table.entries[made->tableIndex], made);
    }
    // The range is global, so it is emptied again; otherwise later objects would still be kept out
    // of those indices.
    GC_SetSweepRange(0, 0);
}

TEST_F(ObjectTest, FreedStructRunsItsDisposeMethodOnce)
{
    static int calls = 0;
    // The static is initialised once per process, so it is reset here in case the test is run
    // repeatedly.
    calls = 0;
    VXObjectBase* object = NewStruct();
    auto* dispose = new CScriptRef();
    // The lambda can't capture and still convert to a plain function pointer, which is why the
    // counter is static.
    dispose->function = [](VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**) -> RValue& {
        EXPECT_NE(self, nullptr);
        ++calls;
        return result;
    };
    object->AddObject("dispose", dispose, VALUE_FLAG_MEMBER);
    object->AddString("name", "gone", VALUE_FLAG_MEMBER);
    object->FreeObject(false);
    EXPECT_EQ(calls, 1);
}

TEST_F(ObjectTest, WeakReferenceReadsItsTargetUntilTheTargetIsFreed)
{
    VXObjectBase* target = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    EXPECT_STREQ(weak->className, "WeakRef");
    // The target keeps a list of the weak references to it, which lets it clear them when it is
    // freed.
    ASSERT_EQ(target->weakRefCount, 1u);

    const int32_t ref = Variable_FindName("ref");
    RValue* read = weak->GetSlotForRead(ref);
    ASSERT_EQ(read->Kind(), VALUE_OBJECT);
    EXPECT_EQ(read->obj, target);

    RValue indexed = RValue_Undefined();
    // FindSlot hands out the property itself, while GetSlotForRead above ran its getter and gave
    // the target.
    RValue* property = weak->FindSlot(ref);
    ASSERT_TRUE(Property_Is(property));
    // The last argument is an array index. Even 0 counts as indexing; plain access passes
    // kNoArrayIndex, as the native class test does.
    Property_Get(property->obj, weak, &indexed, 0);
    EXPECT_EQ(LastError(), "trying to index a property which is not an array");

    target->FreeObject(false);
    EXPECT_EQ(weak->target, nullptr);
    // The getter answers undefined once the target is gone, so a script never gets a pointer to a
    // freed object.
    EXPECT_EQ(weak->GetSlotForRead(ref)->Kind(), VALUE_UNDEFINED);
}

TEST_F(ObjectTest, WeakReferenceFreedFirstLeavesItsTargetsList)
{
    VXObjectBase* target = NewStruct();
    auto* first = new CWeakRef();
    auto* second = new CWeakRef();
    first->SetTarget(target);
    second->SetTarget(target);
    first->FreeObject(false);
    ASSERT_EQ(target->weakRefCount, 1u);
    // The list closes up after a removal: second moves to entry 0, and the target can still clear
    // it below.
    EXPECT_EQ(target->weakRefs[0], second);
    target->FreeObject(false);
    EXPECT_EQ(second->target, nullptr);
}

// Getter for "level". It works on the object being read, not on the prototype that holds the
// property, and that object must already have "hidden_level".
RValue& ReadLevel(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(self->FindMemberByName("hidden_level")->val * 10);
    return result;
}

TEST_F(ObjectTest, NativeClassBuildsItsPrototypeOnceWithPropertyMembers)
{
    // The null is the setter's place, which makes "level" read-only.
    static const VXObjectBase::NativeProperty kProperties[] = {{"level", ReadLevel, nullptr}};
    VXObjectBase* holder = nullptr;
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    // The empty holder makes this call build the prototype and store it there. The call for b
    // finds it filled and reuses it.
    a->InitNativeClass(&holder, "Gauge", "GaugePrototype", kProperties, 1);
    VXObjectBase* proto = holder;
    ASSERT_NE(proto, nullptr);
    b->InitNativeClass(&holder, "Gauge", "GaugePrototype", kProperties, 1);
    EXPECT_EQ(holder, proto);
    EXPECT_EQ(a->prototype, proto);
    EXPECT_EQ(b->prototype, proto);
    EXPECT_STREQ(proto->className, "GaugePrototype");
    EXPECT_STREQ(a->className, "Gauge");

    a->AddReal("hidden_level", 2, VALUE_FLAG_MEMBER);
    RValue* level = a->GetSlotForRead(Variable_FindName("level"));
    // The property is found on the prototype, but the getter runs with a as self: 2 * 10 = 20.
    EXPECT_EQ(level->val, 20.0);

    RValue setNothing = Real(1);
    Property_Set(proto->FindMemberByName("level")->obj, a, &setNothing, kNoArrayIndex);
    EXPECT_EQ(LastError(), "Unable to set property");
}

TEST_F(ObjectTest, ContainerKeepsObjectsAndShrinksWhenSparse)
{
    GCObjectContainer* container = GCContainer_Create();
    std::vector<VXObjectBase*> kept;
    for (int i = 0; i < 40; ++i) {
        kept.push_back(NewStruct());
        GCContainer_Add(kept.back());
    }
    EXPECT_EQ(container->objects.used, 40);
    const int32_t grown = container->objects.capacity;
    // Leaves 2 of 40 objects, few enough for the container to give up capacity, down to at most 4
    // * 8 = 32.
    for (int i = 0; i < 38; ++i) GCContainer_Remove(kept[size_t(i)]);
    EXPECT_EQ(container->objects.used, 2);
    EXPECT_LT(container->objects.capacity, grown);
    EXPECT_LE(container->objects.capacity, 4 * 8);
    // Shrinking rebuilds the storage, so an object that was kept must still be found afterwards.
    EXPECT_NE(container->objects.Find(kept[39]), nullptr);
}

TEST_F(ObjectTest, TeardownFreesArraysThatHoldEachOther)
{
    ScriptVar a = ScriptVar::NewArray();
    ScriptVar b = ScriptVar::NewArray();
    a[0] = b;
    // Closes a cycle: each array holds the other, so dropping both locals never brings a count to
    // zero and only the teardown can free them.
    b[0] = a;
    b[1] = ScriptVar("text");
    VXObjectBase* object = NewStruct();
    object->AddValue("list", &a.Value(), VALUE_FLAG_MEMBER);
    // Released here; the fixture's teardown frees both arrays and the
    // struct in one go, in table order, which must not touch a freed array.
}

TEST_F(ObjectTest, DestroyOnTheCollectorThreadDefersStringAndArrayMembers)
{
    VXObjectBase* object = NewStruct();
    ScriptVar text("deferred");
    object->AddValue("text", &text.Value(), VALUE_FLAG_MEMBER);
    object->AddReal("number", 1, VALUE_FLAG_MEMBER);
    GCDeferList defer;
    // The order matters: the object is prepared, taken out of the table and only then destroyed,
    // so the table never lists a destroyed object.
    object->BeforeDestroy();
    GCObjectTable_Get().Unregister(object);
    object->DestroyOnGCThread(false, &defer);
    // Only the text has a reference to give back; the real number needs no deferred work.
    EXPECT_EQ(defer.decref.size(), 1u);
    EXPECT_EQ(defer.cellBatch.size(), 1u);
    EXPECT_EQ(text.Value().str->refcount, 2);  // still held until the main thread runs
    GCDeferList_Complete(&defer);
    EXPECT_EQ(text.Value().str->refcount, 1);
    // The object has left the table, so the fixture's teardown can't find it and it is deleted
    // here.
    delete object;
}

TEST_F(ObjectTest, RootStackNeverDropsBelowEmpty)
{
    VXObjectBase* object = NewStruct();
    EXPECT_EQ(GCRootStack_Top(), nullptr);
    GCRootStack_Push(object);
    // A pushed null takes up an entry of its own, though Top then answers as it does for an empty
    // stack. Popping it uncovers the object again.
    GCRootStack_Push(nullptr);
    EXPECT_EQ(GCRootStack_Top(), nullptr);
    GCRootStack_PopOne();
    EXPECT_EQ(GCRootStack_Top(), object);
    // Asks for five with one entry left; the depth stops at 0 instead of going negative.
    GCRootStack_Pop(5);
    EXPECT_EQ(GCRootStack_Depth(), 0);
    GCRootStack_PopOne();
    EXPECT_EQ(GCRootStack_Depth(), 0);
}

#ifndef RUNNER_MEMORY_PASSTHROUGH
TEST_F(ObjectTest, FreedPlainObjectsAreReusedFromTheirKindsPool)
{
    VXObjectBase* object = NewStruct();
    object->AddString("name", "x", VALUE_FLAG_MEMBER);
    // Earlier tests may have left objects in the pool, so the count is compared with this value
    // and not with a fixed number.
    const int32_t before = VXObjectBase_PoolCount(OBJECT_KIND_STRUCT);
    object->FreeObject(false);
    EXPECT_EQ(VXObjectBase_PoolCount(OBJECT_KIND_STRUCT), before + 1);
    VXObjectBase* reused = NewStruct();
    // The same address comes back, so the checks below make sure that the old member is gone and
    // that the object is in the table again.
    EXPECT_EQ(reused, object);
    EXPECT_FALSE(reused->HasMember("name"));
    EXPECT_GE(reused->tableIndex, 0);
}
#endif

}  // namespace
