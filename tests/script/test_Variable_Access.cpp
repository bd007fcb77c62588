// Member and indexed access: structs with and without slot arrays, the
// prototype chain, builtin variables of instances, arrays with copy on
// write between owners, index errors, the managed-object rule, and the
// reads and writes through ids with their reports (over a small fake
// instance world).
#include <stdexcept>
#include <vector>

#include "Value_TestSupport.h"
#include "script/Builtin_Variables.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"
#include "script/Variable_Targets.h"

namespace {

// Ids well above those other tests name; slot arrays start at kBase.
constexpr int32_t kBase = kFirstVariableId + 5000;
// With slots that start at kBase this id sits at index 2, so a test can look at slots[2] directly;
// kItems is slots[5] in the same way.
constexpr int32_t kHp = kBase + 2;     // inside an 8-slot array
constexpr int32_t kItems = kBase + 5;  // inside an 8-slot array
constexpr int32_t kFar = kBase + 40;   // beyond it: the member map

// --- A fake instance world.

class FakeInstance final : public VXObjectBase {
public:
    // An instance gets no slot array, so whatever is written to it lands in the member map, and
    // the tests check for a member with FindSlot. The constructor itself enters the object in the
    // GC table.
    FakeInstance(int32_t instanceId, int32_t object) : VXObjectBase(0, VALUE_UNSET), id(instanceId), objectIndex(object)
    {
        GCObjectTable_RegisterNew(this);
        kind = OBJECT_KIND_INSTANCE;
    }
    // BeforeDestroy has to come while the members still exist, and the delete comes last, so the
    // caller must not touch the object afterwards.
    void Destroy(bool keepMap) override
    {
        BeforeDestroy();
        ReleaseMembers(keepMap, nullptr);
        delete this;
    }
    // Unlike Destroy, this path skips BeforeDestroy and passes the defer list on to ReleaseMembers
    // instead of null.
    void DestroyOnGCThread(bool keepMap, GCDeferList* defer) override
    {
        ReleaseMembers(keepMap, defer);
        delete this;
    }

    int32_t id;
    int32_t objectIndex;
    uint32_t flags = 0;
    float x = 0;
};

// The lists hold plain pointers and free nothing. One instance may stand in several lists at once:
// a pending one is in room and also in changed or activation.
struct FakeWorld {
    std::vector<FakeInstance*> room;  // every instance, creation order
    std::vector<FakeInstance*> changed;
    std::vector<FakeInstance*> activation;
    std::vector<const char*> objectNames;  // by object index
    // Bit 0 stands for obj_player, bit 1 for obj_wall and so on; object indexes from 32 up can't
    // be marked.
    uint32_t managedObjects = 0;           // bit per object index
    bool lockOn = false;
    int32_t lockDepth = 0;
};
// The hooks are lambdas without captures, stored as plain function pointers, so they can reach the
// current test's world only through this global. It is valid from SetUp to TearDown.
FakeWorld* g_world = nullptr;

// The cast is unchecked: it holds only for objects created as FakeInstance, never for a struct
// from NewStruct.
FakeInstance* AsFake(const VXObjectBase* o) { return static_cast<FakeInstance*>(const_cast<VXObjectBase*>(o)); }

// The entries are matched to the hook fields by position, so their order must stay that of the
// struct's declaration.
const VariableInstanceHooks kFakeHooks = {
    [](int32_t id) -> VXObjectBase* {
        // The lookup ignores the flags: a destroyed or deactivated instance is still returned, and
        // it is up to the caller to look at its flags.
        for (FakeInstance* i : g_world->room)
            if (i->id == id) return i;
        return nullptr;
    },
    [](InstanceList list, int32_t object, InstanceVisitor visit, void* context) {
        // The room vector serves both the room list and the per-object list; the filter in the
        // loop tells the two apart.
        const std::vector<FakeInstance*>& from = list == INSTANCE_LIST_CHANGED      ? g_world->changed
                                                 : list == INSTANCE_LIST_ACTIVATION ? g_world->activation
                                                                                    : g_world->room;
        for (FakeInstance* i : from) {
            // The fake world has no pending instances in the object lists.
            const bool pendingElsewhere = list == INSTANCE_LIST_OBJECT &&
                                          (std::find(g_world->changed.begin(), g_world->changed.end(), i) !=
                                           g_world->changed.end());
            // The room list passes everything on, while the others keep only the wanted object.
            // The object list also leaves out what is still in changed, so a walk over changed and
            // then the object list meets such an instance once: 100005 in the write test comes
            // from changed only.
            if (list != INSTANCE_LIST_ROOM && (i->objectIndex != object || pendingElsewhere)) continue;
            // A visitor that returns false ends the whole walk, which lets a search stop at its
            // first hit.
            if (!visit(i, context)) return;
        }
    },
    [](const VXObjectBase* o) { return AsFake(o)->flags; },
    [](const VXObjectBase* o) { return AsFake(o)->id; },
    [](const VXObjectBase* o) { return AsFake(o)->objectIndex; },
    [](int32_t object) -> const char* {
        // An index outside the table gives null rather than a name; with three names, object 9 is
        // then reported with the name '(null)'.
        return (object >= 0 && size_t(object) < g_world->objectNames.size()) ? g_world->objectNames[size_t(object)]
                                                                            : nullptr;
    },
    [](int32_t object) -> uint32_t {
        // The range test comes first because shifting a 32-bit value by 32 or more, or by a
        // negative count, is undefined.
        return (object >= 0 && object < 32 && (g_world->managedObjects >> object) & 1) ? kObjectFlagManaged : 0;
    },
    [](int32_t* depth, const char** why) {
        *depth = g_world->lockDepth;
        *why = "Rolling back.";
        // Depth and reason are filled in whether or not the lock is on; the reason text ends up at
        // the end of the read-only report.
        return g_world->lockOn;
    },
};

bool GetX(VXObjectBase* self, int32_t, RValue* out)
{
    out->InitReal(AsFake(self)->x);
    return true;
}
// The value is taken as a real without a look at its kind and narrowed to float, so the tests
// store numbers such as 8.5 that a float holds exactly.
bool SetX(VXObjectBase* self, int32_t, const RValue* value)
{
    AsFake(self)->x = float(value->val);
    return true;
}
bool GetArgumentCount(VXObjectBase*, int32_t, RValue* out)
{
    out->InitReal(0);
    return true;
}

class VariableAccessTest : public ValueFixture {
protected:
    FakeWorld m_world;

    void SetUp() override
    {
        ValueFixture::SetUp();
        // The recorded index error lives outside the fixture, so one left by an earlier test would
        // otherwise still be visible here.
        Variable_ClearAccessErrors();
        m_world.objectNames = {"obj_player", "obj_wall", "obj_coin"};
        g_world = &m_world;
        Variable_SetInstanceHooks(&kFakeHooks);
        // The table must be empty before the two entries are added: the tests use the literal ids
        // 0 for x and 1 for argument_count, which follow from the registration order.
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", GetX, SetX, true);
        Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr, true);
        Variable_BuiltIn_MarkInstanceBoundary();
        // The names matter only to the reports, which then say 'hp' instead of falling back to an
        // unnamed id.
        Variable_AddName("hp", kHp);
        Variable_AddName("items", kItems);
    }
    void TearDown() override
    {
        // The hooks go before the world pointer is cleared, since each list or object lookup in
        // them dereferences it.
        Variable_SetInstanceHooks(nullptr);
        Variable_BuiltIn_Free();
        g_world = nullptr;
        ValueFixture::TearDown();
    }

    // The slot array covers the ids kBase to kBase + 7. Without it the same ids are kept in the
    // member map, so a test can run the same steps over both kinds of storage.
    static VXObjectBase* NewStruct(bool withSlots)
    {
        return VXObjectBase_Alloc(withSlots ? 8 : 0, VALUE_UNSET, OBJECT_KIND_STRUCT, withSlots, kBase);
    }
    // The instance enters the room list only; a test that wants it pending adds it to changed or
    // activation itself.
    FakeInstance* NewInstance(int32_t id, int32_t object)
    {
        auto* i = new FakeInstance(id, object);
        m_world.room.push_back(i);
        return i;
    }
    // Expects the read to succeed and gives -999 for a value that is not a real, so a wrong kind
    // shows up as a failed comparison. The value read may hold a counted reference, hence the
    // release.
    static double Read(VXObjectBase* o, int32_t id, int32_t index = kNoArrayIndex)
    {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_GetMember(o, id, index, &out, false, false));
        const double d = out.Kind() == VALUE_REAL ? out.val : -999;
        RValue_ReleaseRefs(&out);
        return d;
    }
    // The result is dropped, so a refused write shows only in the error list or in a later read.
    static void Write(VXObjectBase* o, int32_t id, double d, int32_t index = kNoArrayIndex)
    {
        RValue v = Real(d);
        Variable_SetMember(o, id, index, &v);
    }
};

// --- Members of one object.

TEST_F(VariableAccessTest, MembersWithAndWithoutSlotArrays)
{
    for (bool withSlots : {true, false}) {
        SCOPED_TRACE(withSlots ? "slot array" : "member map");
        VXObjectBase* o = NewStruct(withSlots);
        Write(o, kHp, 12);
        Write(o, kFar, 3);
        EXPECT_EQ(Read(o, kHp), 12);
        EXPECT_EQ(Read(o, kFar), 3);
        if (withSlots) EXPECT_EQ(o->slots[2].val, 12);  // the id's own slot
        else EXPECT_NE(o->FindSlot(kHp), nullptr);

        RValue text = RValue_Undefined();
        RValue_SetString(&text, "sword");
        // The string replaces the number 12 in the same member. The test's own reference is
        // released separately below, because the member and the value read back each hold their
        // own.
        Variable_SetMember(o, kHp, kNoArrayIndex, &text);
        RValue out = RValue_Undefined();
        ASSERT_TRUE(Variable_GetMember(o, kHp, kNoArrayIndex, &out, false, false));
        EXPECT_EQ(TextOf(out), "sword");
        RValue_ReleaseRefs(&out);
        RValue_ReleaseRefs(&text);

        // A member nobody wrote: false and unset, and nothing is created.
        out.InitReal(1);
        // The output starts as the real 1, so finding it unset afterwards proves that the failed
        // read cleared it.
        EXPECT_FALSE(Variable_GetMember(o, kBase + 41, kNoArrayIndex, &out, false, false));
        EXPECT_EQ(out.Kind(), VALUE_UNSET);
        EXPECT_EQ(o->FindSlot(kBase + 41), nullptr);
    }
}

TEST_F(VariableAccessTest, PrototypeMembersAreReadButWritesStayOnTheObject)
{
    VXObjectBase* proto = NewStruct(false);
    VXObjectBase* o = NewStruct(true);
    o->prototype = proto;
    // The object has an own slot for kHp, but it is unset, so the read goes on to the prototype
    // and finds 100. Once 5 is written there, the own slot hides the prototype's value.
    Write(proto, kHp, 100);
    EXPECT_EQ(Read(o, kHp), 100);
    Write(o, kHp, 5);
    EXPECT_EQ(Read(o, kHp), 5);
    EXPECT_EQ(Read(proto, kHp), 100);
}

// The accessors are plain functions without context, so they record their calls in this global; a
// test resets it before use.
struct PropertyLog {
    VXObjectBase* lastSelf = nullptr;
    double stored = 0;
    int sets = 0;
} g_log;

RValue& PropGet(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    g_log.lastSelf = self;
    result.InitReal(77);
    return result;
}
RValue& PropSet(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    g_log.lastSelf = self;
    g_log.stored = args[0]->val;
    ++g_log.sets;
    return result;
}
RValue& ThrowingAccessor(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**)
{
    throw std::runtime_error("script exception");
    return result;
}

// Puts the property straight into the slot, past Variable_SetMember, which would treat an existing
// property as something to call. The old content is overwritten without a release, so the slot
// must be new or hold nothing counted.
void PutProperty(VXObjectBase* holder, int32_t id, CompiledFunction get, CompiledFunction set)
{
    RValue* slot = holder->GetSlotForWrite(id);
    slot->obj = Property_Create(nullptr, get, set);
    slot->kind = VALUE_OBJECT;
}

TEST_F(VariableAccessTest, PrototypePropertiesRunTheirAccessorsOnTheObject)
{
    g_log = PropertyLog{};
    VXObjectBase* proto = NewStruct(false);
    VXObjectBase* o = NewStruct(false);
    o->prototype = proto;
    PutProperty(proto, kFar, PropGet, PropSet);

    EXPECT_EQ(Read(o, kFar), 77);
    EXPECT_EQ(g_log.lastSelf, o);
    // The prototype's setter takes the write, with the object itself as self. If the write made an
    // own member instead, the setter would not run and later reads would no longer reach the
    // getter.
    Write(o, kFar, 9);
    EXPECT_EQ(g_log.sets, 1);
    EXPECT_EQ(g_log.stored, 9);
    EXPECT_EQ(g_log.lastSelf, o);
    EXPECT_EQ(o->FindSlot(kFar), nullptr);  // no own member was made

    // A write preparation never replaces the shared property with an array.
    RValue out = RValue_Undefined();
    Variable_GetMember(o, kFar, 1, &out, true, true);
    EXPECT_TRUE(Property_Is(proto->FindSlot(kFar)));
    RValue_ReleaseRefs(&out);
}

TEST_F(VariableAccessTest, OwnerAndWriteParentAreRestoredWhenAnExceptionPasses)
{
    VXObjectBase* proto = NewStruct(false);
    VXObjectBase* o = NewStruct(false);
    o->prototype = proto;
    PutProperty(proto, kFar, ThrowingAccessor, ThrowingAccessor);
    RValue out = RValue_Undefined();
    // The getter throws straight through the access code. The member owner must be back to null
    // and the root stack back to depth 0 afterwards, or later accesses would work with leftovers
    // of the aborted one.
    EXPECT_THROW(Variable_GetMember(o, kFar, kNoArrayIndex, &out, false, false), std::runtime_error);
    EXPECT_EQ(Variable_MemberOwner(), nullptr);
    RValue v = Real(1);
    EXPECT_THROW(Variable_SetMember(o, kFar, kNoArrayIndex, &v), std::runtime_error);
    EXPECT_EQ(GCRootStack_Depth(), 0);
}

TEST_F(VariableAccessTest, BuiltinVariablesBelongToInstancesOnly)
{
    FakeInstance* player = NewInstance(100001, 0);
    player->x = 4;
    EXPECT_EQ(Read(player, 0), 4);
    Write(player, 0, 8.5);
    EXPECT_EQ(player->x, 8.5f);
    // The setter took the write, so no member with id 0 was created beside the builtin.
    EXPECT_EQ(player->FindSlot(0), nullptr);

    RValue v = Real(3);
    // Id 1 is argument_count, which was added without a setter; the write fails and is reported
    // although its registration hint said true.
    EXPECT_FALSE(Variable_SetMember(player, 1, kNoArrayIndex, &v));
    EXPECT_EQ(LastError(), "unable to set built in variable argument_count\n");

    // On a struct, id 0 is an ordinary member.
    VXObjectBase* s = NewStruct(false);
    Write(s, 0, 6);
    EXPECT_EQ(Read(s, 0), 6);
}

// --- Arrays.

// Gives `to` the array that member kItems of `from` holds (counted).
void ShareItems(VXObjectBase* from, VXObjectBase* to)
{
    // The temporary holds a reference of its own while the array passes from one object to the
    // other; after the release only the members hold it.
    RValue shared = RValue_Undefined();
    Variable_GetMember(from, kItems, kNoArrayIndex, &shared, false, false);
    Variable_SetMember(to, kItems, kNoArrayIndex, &shared);
    RValue_ReleaseRefs(&shared);
}

TEST_F(VariableAccessTest, ArrayWritesCopyOnlyForAnOwnerThatDoesNotOwnIt)
{
    VXObjectBase* a = NewStruct(true);
    VXObjectBase* b = NewStruct(true);
    VXObjectBase* c = NewStruct(true);
    {
        // While this scope lasts, a is the current script owner, so the array made by the first
        // indexed write belongs to a.
        ScriptOwnerScope owner(a);
        Write(a, kItems, 1, 0);
        Write(a, kItems, 2, 1);
    }
    ShareItems(a, b);
    ShareItems(a, c);
    // All that follows depends on the objects starting from one shared array; otherwise different
    // pointers later would prove nothing about copying.
    ASSERT_EQ(a->slots[5].arr, b->slots[5].arr);

    {
        ScriptOwnerScope owner(b);
        Write(b, kItems, 50, 0);
    }
    {
        // A write preparation that grows goes to c's own copy: a's array
        // keeps its length.
        ScriptOwnerScope owner(c);
        RValue element = RValue_Undefined();
        // With both flags set the call prepares a write: it hands out a pointer to the element
        // instead of its value. Asking for index 6 of a two-element array grows c's copy, and 60
        // is then stored through the pointer.
        ASSERT_TRUE(Variable_GetMember(c, kItems, 6, &element, true, true));
        ASSERT_EQ(element.Kind(), VALUE_PTR);
        static_cast<RValue*>(element.ptr)->AssignReal(60);
    }
    EXPECT_NE(a->slots[5].arr, b->slots[5].arr);
    EXPECT_NE(a->slots[5].arr, c->slots[5].arr);
    EXPECT_EQ(Read(a, kItems, 0), 1);
    EXPECT_EQ(a->slots[5].arr->Length(), 2);
    EXPECT_EQ(Read(b, kItems, 0), 50);
    EXPECT_EQ(Read(c, kItems, 6), 60);

    // The owner writes in place.
    {
        ScriptOwnerScope owner(a);
        // Writing to an existing index as the owner needs neither a copy nor growth, so the array
        // pointer must stay the same.
        RefDynamicArrayOfRValue* before = a->slots[5].arr;
        Write(a, kItems, 10, 1);
        EXPECT_EQ(a->slots[5].arr, before);
    }
    EXPECT_EQ(Read(a, kItems, 1), 10);
}

TEST_F(VariableAccessTest, WritingIntoAnElementThatIsNotAnArrayMakesIt)
{
    VXObjectBase* o = NewStruct(true);
    Write(o, kItems, 0, 0);
    Write(o, kItems, 0, 1);
    Write(o, kItems, 5, 2);  // element 2 holds a number
    RValue element = RValue_Undefined();
    // The items are now 0, 0 and 5. The call gives a pointer to element 2, and the indexed write
    // through it leaves an array there in place of the 5. Writing at index 3 makes that array four
    // elements long.
    ASSERT_TRUE(Variable_GetMember(o, kItems, 2, &element, true, true));
    RValue v = Real(9);
    EXPECT_TRUE(RValue_SetIndexed(static_cast<RValue*>(element.ptr), &v, o, 3));
    RValue* inner = o->slots[5].arr->ElementAt(2);
    ASSERT_EQ(inner->Kind(), VALUE_ARRAY);
    EXPECT_EQ(inner->arr->Length(), 4);
    EXPECT_EQ(inner->arr->ElementAt(3)->val, 9);
}

TEST_F(VariableAccessTest, BadIndicesRecordTheErrorAndChangeNothing)
{
    VXObjectBase* o = NewStruct(true);
    Write(o, kHp, 5);
    RValue v = Real(1);
    Variable_ClearAccessErrors();
    // The index has to be refused before the member is turned into an array; otherwise the 5 would
    // be lost to a write that fails anyway.
    Variable_SetMember(o, kHp, -1, &v);
    EXPECT_TRUE(Variable_IndexError().set);
    EXPECT_EQ(Variable_IndexError().index, -1);
    EXPECT_EQ(Read(o, kHp), 5);  // still the number, not an emptied array

    Write(o, kItems, 1, 2);
    RValue out = RValue_Undefined();
    // Writing at index 2 made the length 3, so 3 is the first index past the end. The negative
    // index is tried with the first flag set and the other one as a plain read; both give the real
    // 0, not an unset value.
    for (int32_t index : {-1, 3}) {
        Variable_ClearAccessErrors();
        EXPECT_FALSE(Variable_GetMember(o, kItems, index, &out, index < 0, false)) << index;
        EXPECT_EQ(out.Kind(), VALUE_REAL);
        EXPECT_EQ(out.val, 0);
        EXPECT_EQ(Variable_IndexError().index, index);
        EXPECT_EQ(Variable_IndexError().length, 3);
    }
    EXPECT_EQ(o->slots[5].arr->Length(), 3);

    // Indexing a value that is not an array is reported and reads the value.
    EXPECT_TRUE(Variable_GetMember(o, kHp, 0, &out, false, false));
    EXPECT_EQ(LastError(), "trying to index a variable which is not an array");
    EXPECT_EQ(out.val, 5);
}

TEST_F(VariableAccessTest, ImmutableArraysAreNotWritten)
{
    VXObjectBase* o = NewStruct(true);
    Write(o, kItems, 1, 0);
    // The array is marked by hand in its slot. The write to the existing index 0 is then reported
    // and dropped, not redirected to a writable copy.
    o->slots[5].arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    o->slots[5].arr->owner = nullptr;
    Write(o, kItems, 2, 0);
    EXPECT_EQ(LastError(), "Unable to write to immutable array");
    EXPECT_EQ(Read(o, kItems, 0), 1);
}

TEST_F(VariableAccessTest, AValueFromTheSameArrayIsStoredBeforeGrowthMovesIt)
{
    VXObjectBase* o = NewStruct(true);
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "first");
    Variable_SetMember(o, kItems, 0, &text);
    RValue_ReleaseRefs(&text);
    RValue* slot = &o->slots[5];
    // The value passed in lies inside the array that has to grow from 1 to 1001 elements. If the
    // storage moved before the value was taken, the pointer would refer to freed memory.
    EXPECT_TRUE(RValue_SetIndexed(slot, slot->arr->ElementAt(0), o, 1000));
    EXPECT_EQ(TextOf(*slot->arr->ElementAt(1000)), "first");
}

// --- Managed instances.

TEST_F(VariableAccessTest, ManagedInstancesRefuseWritesWhileLocked)
{
    m_world.managedObjects = 1u << 0;
    FakeInstance* managed = NewInstance(100001, 0);
    FakeInstance* unmanaged = NewInstance(100002, 1);
    m_world.lockOn = true;
    m_world.lockDepth = 1;
    RValue v = Real(3);
    // A refused write still returns true: the refusal is reported but does not count as a failed
    // access, so the caller must look at the error or the member.
    EXPECT_TRUE(Variable_SetMember(managed, kHp, kNoArrayIndex, &v));
    EXPECT_EQ(LastError(), "Writing to variable 'hp' in managed object 'obj_player' which is read-only. Rolling back.");
    EXPECT_EQ(managed->FindSlot(kHp), nullptr);

    // At depth 0 the read-only check lets the write through, and the second check, on references
    // to unmanaged instances, comes into play.
    m_world.lockDepth = 0;
    RValue ref = RValue_Undefined();
    // An instance reference is a 64-bit value that combines the reference tag bits with the
    // instance id.
    ref.v64 = int64_t(kInstanceRefBits | uint32_t(unmanaged->id));
    ref.kind = VALUE_REF;
    EXPECT_TRUE(Variable_SetMember(managed, kHp, kNoArrayIndex, &ref));
    EXPECT_EQ(LastError(),
              "Writing reference to unmanaged object 'obj_wall' to variable 'hp' in managed object 'obj_player'.");
    EXPECT_EQ(managed->FindSlot(kHp), nullptr);

    // The flag on the instance is enough to make it an allowed target, although its object has no
    // managed bit. The errors are cleared so that the empty list speaks for this write alone.
    unmanaged->flags |= INSTANCE_FLAG_MANAGED;
    s_errors.clear();
    EXPECT_TRUE(Variable_SetMember(managed, kHp, kNoArrayIndex, &ref));
    EXPECT_TRUE(s_errors.empty());
    EXPECT_NE(managed->FindSlot(kHp), nullptr);

    // Writes into unmanaged instances are never refused.
    m_world.lockDepth = 1;
    // Depth 1 locks again, but the lock goes by the object: this instance carries the managed flag
    // from above and is written all the same.
    Write(unmanaged, kHp, 4);
    EXPECT_EQ(Read(unmanaged, kHp), 4);
}

// --- Through ids and targets.

TEST_F(VariableAccessTest, ReportsDescribeTheAccessThatFailed)
{
    FakeInstance* coin = NewInstance(100007, 2);
    for (int i = 0; i < 3; ++i) Write(coin, kItems, i, i);

    RValue out = RValue_Undefined();
    // The three writes made the length 3, so index 5 is out of range. The id in the text is kBase
    // + 5, which is 105005.
    EXPECT_FALSE(Variable_GetByIdOrReport(100007, kItems, 5, &out));
    EXPECT_EQ(LastError(), "Variable Index [5] out of range [3] - 100007.105005(105005,5)");
    EXPECT_FALSE(Variable_GetByIdOrReport(100099, kItems, kNoArrayIndex, &out));
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '100099' name '<undefined>'");
    EXPECT_FALSE(Variable_GetByIdOrReport(100007, kFar, kNoArrayIndex, &out));
    // The last number is kNoArrayIndex printed as it is, which shows that the failed access had no
    // index.
    EXPECT_EQ(LastError(), "Variable Get 100007 (105040, -2147483648)");

    VXObjectBase* s = NewStruct(false);
    RValue target = RValue_Undefined();
    target.obj = s;
    target.kind = VALUE_OBJECT;
    EXPECT_FALSE(Variable_GetOnTargetChecked(&target, kHp, kNoArrayIndex, &out, false, false));
    // Searching backwards from position 0 can match only at the very start, so this compares the
    // beginning of the report and leaves the rest open.
    EXPECT_EQ(LastError().rfind("Unable to get variable hp from object ", 0), 0u);

    // Through a number: the object's first active instance.
    EXPECT_TRUE(Variable_GetOnTargetChecked(&(target = Real(2)), kItems, 1, &out, false, false));
    EXPECT_EQ(out.val, 1);
}

TEST_F(VariableAccessTest, GoneInstancesReadQuietlyThroughGetById)
{
    FakeInstance* coin = NewInstance(100007, 2);
    Write(coin, kHp, 1);
    coin->flags |= INSTANCE_FLAG_DESTROYED;
    const size_t errorsBefore = s_errors.size();
    RValue out = Real(5);
    // The instance still exists but is flagged destroyed: the read counts as done, replaces the 5
    // with unset and adds no error.
    EXPECT_TRUE(Variable_GetById(100007, kHp, kNoArrayIndex, &out, false, false));
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    EXPECT_TRUE(Variable_GetById(1, kHp, kNoArrayIndex, &out, false, false));  // an object with no instance
    EXPECT_EQ(s_errors.size(), errorsBefore);

    // The id -4 gives undefined, a different kind from the unset value of a missing instance.
    EXPECT_TRUE(Variable_GetById(-4, kHp, kNoArrayIndex, &out, false, false));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);

    // The reporting variant treats the same destroyed instance as not found, and says so.
    EXPECT_FALSE(Variable_GetByIdOrReport(100007, kHp, kNoArrayIndex, &out));
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '100007' name '<undefined>'");
}

TEST_F(VariableAccessTest, WritesThroughIdsReachEveryActiveInstance)
{
    FakeInstance* a = NewInstance(100001, 0);
    FakeInstance* b = NewInstance(100002, 0);
    FakeInstance* asleep = NewInstance(100003, 0);
    FakeInstance* wall = NewInstance(100004, 1);
    asleep->flags |= INSTANCE_FLAG_DEACTIVATED;
    RValue v = Real(7);
    // The id -3 reaches active instances of every object, so the wall is written too while the
    // deactivated one is passed over.
    EXPECT_TRUE(Variable_SetById(-3, kHp, kNoArrayIndex, &v));
    for (FakeInstance* i : {a, b, wall}) EXPECT_EQ(Read(i, kHp), 7);
    EXPECT_EQ(asleep->FindSlot(kHp), nullptr);

    // By object index, including an instance still waiting in the changed
    // list; each instance once.
    FakeInstance* pending = NewInstance(100005, 0);
    // The instance is now in both room and changed. The write must find it although the object
    // list leaves it out.
    m_world.changed.push_back(pending);
    v = Real(2);
    EXPECT_TRUE(Variable_SetByIdOrReport(0, kFar, kNoArrayIndex, &v));
    for (FakeInstance* i : {a, b, pending}) EXPECT_EQ(Read(i, kFar), 2);
    EXPECT_EQ(wall->FindSlot(kFar), nullptr);

    // Plain slots: the by-id write does not run builtin setters.
    EXPECT_TRUE(Variable_SetById(100001, 0, kNoArrayIndex, &v));
    EXPECT_EQ(a->x, 0);
    EXPECT_TRUE(Variable_SetByIdOrReport(100001, 0, kNoArrayIndex, &v));
    EXPECT_EQ(a->x, 2);

    // The report has three forms: a known object gives its name, an object index without a name
    // gives '(null)', and an id in the instance range has no name part at all.
    EXPECT_FALSE(Variable_SetByIdOrReport(2, kHp, kNoArrayIndex, &v));
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '2' name 'obj_coin'");
    EXPECT_FALSE(Variable_SetByIdOrReport(9, kHp, kNoArrayIndex, &v));
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '9' name '(null)'");
    EXPECT_FALSE(Variable_SetByIdOrReport(100050, kHp, kNoArrayIndex, &v));
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '100050'");
    EXPECT_FALSE(Variable_SetById(-7, kHp, kNoArrayIndex, &v));
}

TEST_F(VariableAccessTest, FindForTargetPrefersPendingInstances)
{
    FakeInstance* a = NewInstance(100001, 0);
    EXPECT_EQ(Instance_FindForTarget(0), a);
    FakeInstance* activated = NewInstance(100002, 0);
    m_world.activation.push_back(activated);
    // The older instance comes first in the room, yet the one in the activation list wins. An
    // instance id such as 100001 still finds exactly that instance.
    EXPECT_EQ(Instance_FindForTarget(0), activated);
    EXPECT_EQ(Instance_FindForTarget(100001), a);
    EXPECT_EQ(Instance_FindForTarget(1), nullptr);
    EXPECT_EQ(LastError(), "Unable to find any instance for object index '1' name 'obj_wall'");
}

TEST_F(VariableAccessTest, DescribeIdNamesWhatAnIdRefersTo)
{
    NewInstance(100001, 0);
    VXObjectBase* player = NewStruct(false);
    player->className = "dvl_Script_Player";
    VXObjectBase* literal = NewStruct(false);
    literal->className = "___struct___12";
    auto* method = new CScriptRef();
    // The id -1 describes the first argument and -2 the second. The class name loses its script
    // prefix, and a struct literal's name with its number is shortened to "struct".
    EXPECT_STREQ(Object_DescribeId(player, literal, -1), "Player");
    EXPECT_STREQ(Object_DescribeId(player, literal, -2), "struct");
    EXPECT_STREQ(Object_DescribeId(method, nullptr, -1), "function");
    EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, 100001), "obj_player");
    EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, 0), "obj_player");
    // The call returns a reference, so the flag can be cleared by assignment; describing an id
    // that names nothing has to set it again.
    Variable_InstanceMissing() = false;
    EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, -4), "<unknown_object>");
    EXPECT_TRUE(Variable_InstanceMissing());

    // Resolved as a with over the id: an instance that is deactivated or
    // pending destruction names nothing.
    FakeInstance* asleep = NewInstance(100002, 1);
    // Assigning the flags replaces the former ones, so each is tested alone. This instance is the
    // only obj_wall, so the object index names nothing either while it is inactive.
    for (uint32_t flag : {uint32_t(INSTANCE_FLAG_DEACTIVATED), uint32_t(INSTANCE_FLAG_DESTROY_PENDING)}) {
        asleep->flags = flag;
        EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, 100002), "<unknown_object>") << flag;
        EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, 1), "<unknown_object>") << flag;
    }
    asleep->flags = 0;
    EXPECT_STREQ(Object_DescribeId(nullptr, nullptr, 1), "obj_wall");
}

}  // namespace
