// The debugger's member and locals sections of script objects and the
// commands that name objects and instances (7 and 8): exact bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Debug_Bytes.h"
#include "../script/Value_TestSupport.h"
#include "debug/Debug_Call_Stack.h"
#include "debug/Debug_Link.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

using debug_bytes::Bytes;

constexpr int32_t kA = 100001, kC = 100003, kD = 100004, kE = 100005, kUnsetId = 100006;

using debug_bytes::Out;
using debug_bytes::Written;

RValue& ATimesThree(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(self->FindSlot(kA)->val * 3);
    return result;
}
RValue& ATimesTen(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(self->FindSlot(kA)->val * 10);
    return result;
}

class DebugMembersTest : public ValueFixture {
protected:
    void SetUp() override
    {
        ValueFixture::SetUp();
        Variable_InitTables(0, 16);
        for (auto [name, id] : {std::pair{"a", kA}, {"c", kC}, {"d", kD}, {"e", kE}, {"never_set", kUnsetId}})
            Variable_AddName(name, id);
    }
    static VXObjectBase* NewStruct(const char* className = nullptr)
    {
        VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        object->className = className;
        return object;
    }
    static void Set(VXObjectBase* object, int32_t id, const RValue& value) { RValue_Assign(object->SlotAt(id), &value); }
};

// Own members first, then each prototype's; the static struct of a function
// ("[[Method]]") and the shared instance prototype add nothing and the walk
// goes on behind them; an unset member is left out; an accessor and a
// native property show what their getters give for the opened object; a
// text holding a NUL is cut there.
TEST_F(DebugMembersTest, OwnMembersThenThePrototypeChain)
{
    VXObjectBase* opened = NewStruct();
    Set(opened, kA, Real(2));
    opened->SlotAt(kUnsetId);  // made, never assigned
    VXObjectBase* statics = NewStruct("[[Method]]");
    Set(statics, kC, Real(99));
    VXObjectBase* instances = NewStruct("[[Instance]]");
    Set(instances, kC, Real(98));
    VXObjectBase* empty = NewStruct();
    VXObjectBase* withText = NewStruct();
    RValue text = RValue_Undefined();
    RValue_SetStringLength(&text, "x\0y", 3);  // a text is cut at a NUL
    Set(withText, kC, text);
    RValue_ReleaseRefs(&text);
    VXObjectBase* withAccessor = NewStruct();
    VXObjectBase* accessor = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
    RValue getter = RValue_Undefined();
    Method_Create(&getter, ATimesThree, nullptr);
    RValue* getterSlot = accessor->SlotAt(0);
    getterSlot->obj = getter.obj;
    getterSlot->kind = VALUE_ACCESSOR;
    RValue accessorValue = RValue_Undefined();
    accessorValue.obj = accessor;
    accessorValue.kind = VALUE_OBJECT;
    Set(withAccessor, kE, accessorValue);
    VXObjectBase* withUndefined = NewStruct();
    Set(withUndefined, kD, RValue_Undefined());
    // A native class's prototype holds its property.
    static const VXObjectBase::NativeProperty kProperties[] = {{"level", ATimesTen, nullptr}};
    VXObjectBase* gauges = nullptr;
    VXObjectBase* gauge = NewStruct();
    gauge->InitNativeClass(&gauges, "Gauge", "GaugePrototype", kProperties, 1);

    opened->prototype = statics;
    statics->prototype = instances;
    instances->prototype = empty;
    empty->prototype = withText;
    withText->prototype = withAccessor;
    withAccessor->prototype = withUndefined;
    withUndefined->prototype = gauges;

    IBuffer buffer(64, BUFFER_GROW, 1);
    Debug_WriteMembers(&buffer, opened, true);
    Out expected;
    expected.U32(5).Text("a").Real(2).Text("c").U32(VALUE_STRING).Text("x").Text("e").Real(6).Text("d").U32(
        VALUE_UNDEFINED);
    expected.Text("level").Real(20);
    EXPECT_EQ(Written(buffer), expected.bytes);
    EXPECT_TRUE(s_errors.empty()) << LastError();

    // No object, or not asked for: the zero count.
    IBuffer none(8, BUFFER_GROW, 1);
    Debug_WriteMembers(&none, nullptr, true);
    Debug_WriteMembers(&none, opened, false);
    EXPECT_EQ(Written(none), Out().U32(0).U32(0).bytes);
}

// Locals by id: a map entry that is unset is written as the kind word
// alone; slots of a slot array never assigned are storage, not members.
TEST_F(DebugMembersTest, LocalsByIdWithUnsetEntries)
{
    VXObjectBase* slotted = VXObjectBase_Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    Set(slotted, kFirstVariableId + 2, Real(7));
    VXObjectBase* mapped = NewStruct();
    mapped->SlotAt(kUnsetId);
    IBuffer buffer(64, BUFFER_GROW, 1);
    Debug_WriteLocals(&buffer, slotted, true);
    Debug_WriteLocals(&buffer, mapped, true);
    Debug_WriteLocals(&buffer, slotted, false);
    Debug_WriteLocals(&buffer, nullptr, true);
    Out expected;
    expected.U32(1).U32(uint32_t(kFirstVariableId + 2)).Real(7);
    expected.U32(1).U32(uint32_t(kUnsetId)).U32(VALUE_UNSET);
    expected.U32(0).U32(0);
    EXPECT_EQ(Written(buffer), expected.bytes);
}

// Handles and ids from the debugger: a handle is opened only when the
// collector's registry holds a live object other than an array there, an id only when
// it names an instance (a negative one is not looked up); counts beyond
// what the packet carries stop where it ends.
TEST_F(DebugMembersTest, CommandsAnswerOnlyWhatTheRegistryHolds)
{
    VXObjectBase* live = NewStruct();
    Set(live, kA, Real(1));
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    RValue method = RValue_Undefined();
    Method_Create(&method, ATimesThree, nullptr);
    Set(method.obj, kC, Real(4));
    const uint64_t structAt = reinterpret_cast<uintptr_t>(live);
    const uint64_t arrayAt = reinterpret_cast<uintptr_t>(array);
    const uint64_t methodAt = reinterpret_cast<uintptr_t>(method.obj);

    const struct {
        const char* what;
        int32_t command;
        Bytes packet;
        Bytes reply;
    } cases[] = {
        {"struct, array, made-up and zero handles", 8,
         Out().U32(4).U64(structAt).U64(arrayAt).U64(0x1000).U64(0).bytes,
         Out().U32(4).U64(structAt).U32(1).U32(1).Text("a").Real(1).U64(arrayAt).U32(0).U64(0x1000).U32(0).U64(0).U32(
             0).bytes},
        // Any object a value encoding names opens, not only a struct.
        {"a method's handle", 8, Out().U32(1).U64(methodAt).bytes,
         Out().U32(1).U64(methodAt).U32(1).U32(1).Text("c").Real(4).bytes},
        {"a count with no handles", 8, {}, Out().U32(0xFFFFFFFD).bytes},
        {"a count beyond the handles sent", 8, Out().U32(0x7FFFFFFF).U64(0).bytes,
         Out().U32(0x7FFFFFFF).U64(0).U32(0).bytes},
        {"a negative count", 7, Out().U32(uint32_t(-5)).bytes, Out().U32(0xFFFFFFFB).bytes},
        {"ids", 7, Out().U32(2).U32(uint32_t(-5)).U32(0x7FFFFFF0).bytes,
         Out().U32(2).U32(0xFFFFFFFB).U32(0).U32(0x7FFFFFF0).U32(0).bytes},
        {"a count with no ids", 7, {}, Out().U32(0xFFFFFFFD).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packet = c.packet;
        IBuffer in(packet.data(), int32_t(packet.size()), BUFFER_FIXED, 1, false);
        IBuffer reply(64, BUFFER_GROW, 1);
        Debug_ReadCommand(c.command, &reply, &in);
        EXPECT_EQ(Written(reply), c.reply);
    }
}

}  // namespace
