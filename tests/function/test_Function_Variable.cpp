// Variables and struct members by name, deep copies, statics and alarms.
#include <string>

#include "Function_TestSupport.h"
#include "function/Function_Variable.h"
#include "instance/CInstance.h"
#include "script/Builtin_Variables.h"
#include "script/Object_Family.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

namespace {

bool GetSeven(VXObjectBase*, int32_t, RValue* out)
{
    out->InitReal(7);
    return true;
}

class VariableBuiltins : public FunctionFixture {
protected:
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Variable_InitTables(0, 0);
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", GetSeven, nullptr, false);
        Variable_BuiltIn_MarkInstanceBoundary();
        m_global = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
        Variable_SetGlobalObject(m_global);
        Variable_Global_Init();
    }
    void TearDown() override
    {
        // The instances' shared prototype goes with the fixture's objects.
        Instance_ForgetPrototype();
        Variable_BuiltIn_Free();
        Variable_InitTables(0, 0);
        FunctionFixture::TearDown();
        Variable_SetGlobalObject(nullptr);
    }
    static ScriptVar NewStruct()
    {
        ScriptVar s;
        Struct_Create(&s.Value());
        return s;
    }
    VXObjectBase* m_global = nullptr;
};

TEST_F(VariableBuiltins, MembersByName)
{
    ScriptVar s = NewStruct();
    EXPECT_EQ(Call("variable_struct_get", {s, "nope"}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Variable_Instance_Find("nope"), -1);
    Call("variable_struct_set", {s, "n", 3.0});
    EXPECT_NE(Variable_Instance_Find("n"), -1);
    EXPECT_EQ(Call("variable_struct_set_post", {s, "n", 5.0}).Real(), 3.0);
    EXPECT_EQ(Call("struct_get", {s, "n"}).Real(), 5.0);
    EXPECT_EQ(Call("variable_struct_set_pre", {s, "n", 6.0}).Real(), 6.0);
    EXPECT_TRUE(Call("struct_exists", {s, "n"}).Bool());
    EXPECT_EQ(Call("struct_names_count", {s}).Real(), 1.0);
    EXPECT_EQ(Show(Call("struct_get_names", {s})), "[ \"n\" ]");
    const double hash = Call("variable_get_hash", {"n"}).Real();
    EXPECT_EQ(Call("struct_get_from_hash", {s, hash}).Real(), 6.0);
    Call("struct_set_from_hash", {s, hash, 8.0});
    EXPECT_EQ(Call("struct_get", {s, "n"}).Real(), 8.0);

    // A member named as a built-in variable is read back by name as it was
    // set (a glyph table holds the characters "x" and "y").
    ScriptVar glyphs = NewStruct();
    Call("variable_struct_set", {glyphs, "x", 4.0});
    EXPECT_EQ(Call("variable_struct_get", {glyphs, "x"}).Real(), 4.0);
    EXPECT_TRUE(Call("variable_struct_exists", {glyphs, "x"}).Bool());

    Call("variable_struct_set", {s, "@@hidden", 1.0});
    EXPECT_EQ(LastError(), "illegal to use internal names (names that start with @@)");
    EXPECT_EQ(Call("struct_names_count", {s}).Real(), 1.0);

    // Inherited through the prototype chain.
    ScriptVar parent = NewStruct();
    Call("struct_set", {parent, "shared", 1.0});
    s.Value().obj->prototype = parent.Value().obj;
    EXPECT_TRUE(Call("variable_struct_exists", {s, "shared"}).Bool());

    Call("struct_remove", {s, "n"});
    EXPECT_FALSE(Call("struct_exists", {s, "n"}).Bool());
    EXPECT_EQ(Call("struct_names_count", {s}).Real(), 0.0);
    EXPECT_EQ(Call("struct_names_count", {12345678.0}).Real(), -1.0);
    EXPECT_EQ(Call("struct_names_count", {NewStruct()}).Real(), 0.0);

    // The direct entries behave as the builtins.
    ScriptVar name("d");
    ScriptVar value(4.0);
    variable_struct_set_direct(nullptr, nullptr, &s.Value(), &name.Value(), &value.Value());
    EXPECT_EQ(Call("struct_get", {s, "d"}).Real(), 4.0);
    variable_struct_remove_direct(nullptr, nullptr, &s.Value(), &name.Value());
    EXPECT_FALSE(Call("struct_exists", {s, "d"}).Bool());
}

TEST_F(VariableBuiltins, Globals)
{
    EXPECT_EQ(Call("variable_global_get", {"x"}).Kind(), VALUE_UNDEFINED);
    Call("variable_global_set", {"x", 1.0});
    EXPECT_FALSE(Call("variable_global_exists", {"score"}).Bool());
    Call("variable_global_set", {"score", 10.0});
    EXPECT_TRUE(Call("variable_global_exists", {"score"}).Bool());
    EXPECT_EQ(Call("variable_global_get", {"score"}).Real(), 10.0);
    EXPECT_EQ(Call("variable_instance_get", {-5.0, "score"}).Real(), 10.0);
}

std::vector<std::string> s_visits;
SCRIPT_FUNCTION(RecordMember)
{
    s_visits.push_back(FunctionFixture::Show(ScriptVar(*args[0])) + "=" + FunctionFixture::Show(ScriptVar(*args[1])));
    result = RValue_Undefined();
    return result;
}

TEST_F(VariableBuiltins, ForeachCloneAndStatics)
{
    s_visits.clear();  // kept from an earlier run of this case (--gtest_repeat)
    ScriptVar s = NewStruct();
    Call("struct_set", {s, "a", 1.0});
    Call("struct_foreach", {s, Method(RecordMember)});
    EXPECT_EQ(s_visits, (std::vector<std::string>{"a=1"}));
    Call("struct_foreach", {5.0, Method(RecordMember)});
    EXPECT_EQ(LastError(), "struct_foreach :: argument 0 should be of type struct");

    // A member that refers back to the struct refers to the copy.
    Call("struct_set", {s, "self", s});
    Call("struct_set", {s, "list", Arr({1.0, "x"})});
    ScriptVar copy = Call("variable_clone", {s});
    ASSERT_EQ(copy.Kind(), VALUE_OBJECT);
    EXPECT_NE(copy.Value().obj, s.Value().obj);
    EXPECT_EQ(Call("struct_get", {copy, "self"}).Value().obj, copy.Value().obj);
    ScriptVar list = Call("struct_get", {copy, "list"});
    EXPECT_NE(list.Value().arr, Call("struct_get", {s, "list"}).Value().arr);
    EXPECT_EQ(Show(list), "[ 1,\"x\" ]");
    // A method bound to the source is bound to the copy.
    ScriptVar bound = Method(RecordMember);
    static_cast<CScriptRef*>(bound.Value().obj)->boundSelf = s.Value();
    Call("struct_set", {s, "m", bound});
    ScriptVar copy2 = Call("variable_clone", {s});
    ScriptVar m2 = Call("struct_get", {copy2, "m"});
    EXPECT_EQ(static_cast<CScriptRef*>(m2.Value().obj)->boundSelf.obj, copy2.Value().obj);
    // A member of a kind the clone writes nothing for is left unset in the
    // copy, so it does not exist there.
    for (int32_t kind : {VALUE_VEC3, VALUE_NULL, VALUE_ITERATOR}) {
        ScriptVar odd;
        odd.Value().kind = kind;
        ScriptVar holder = NewStruct();
        Call("struct_set", {holder, "odd", odd});
        ASSERT_EQ(Call("struct_exists", {holder, "odd"}).Value().val, 1.0) << kind;
        ScriptVar clone = Call("variable_clone", {holder});
        EXPECT_EQ(Call("struct_exists", {clone, "odd"}).Value().val, 0.0) << kind;
    }
    // Depth 0 shares.
    ScriptVar a = Arr({1.0});
    EXPECT_EQ(Call("variable_clone", {a, 0.0}).Value().arr, a.Value().arr);
    EXPECT_NE(Call("variable_clone", {a}).Value().arr, a.Value().arr);

    ScriptVar proto = NewStruct();
    Call("static_set", {s, proto});
    EXPECT_EQ(Call("static_get", {s}).Value().obj, proto.Value().obj);
}

// struct_remove of a member that a slot array holds (a struct's numbered
// slots, an instance's laid-out ones) leaves the slot unset: the slot is the
// array's, never a cell of the value-cell pool, so the cells made afterwards
// cannot land on it. The member may come back to its slot.
TEST_F(VariableBuiltins, RemovingASlotArrayMemberEmptiesItsSlot)
{
    const int32_t slotted = Variable_Instance_FindOrAdd("slotted");
    constexpr int32_t kKind = 2;
    VXObjectBase_ResetSlotLayouts();
    ASSERT_NE(VXObjectBase_SetSlotLayout(kKind, &slotted, 1), nullptr);
    ScriptVar withSlots;
    withSlots.Value().obj = VXObjectBase_Alloc(1, VALUE_UNSET, OBJECT_KIND_STRUCT, true, slotted);
    withSlots.Value().kind = VALUE_OBJECT;
    auto* instance = new CInstance(0, 0, 100001, kKind, false);
    ScriptVar laidOut;
    laidOut.Value().obj = instance;
    laidOut.Value().kind = VALUE_OBJECT;
    for (const ScriptVar* target : {&withSlots, &laidOut}) {
        VXObjectBase* o = target->Value().obj;
        SCOPED_TRACE(o == instance ? "laid-out instance" : "struct with a slot array");
        Call("struct_set", {*target, "slotted", "text"});
        Call("struct_set", {*target, "mapped", 1.0});  // the object has a member map too
        ASSERT_EQ(o->FindSlot(slotted), &o->slots[0]);
        Call("struct_remove", {*target, "slotted"});
        EXPECT_EQ(o->slots[0].Kind(), VALUE_UNSET);
        EXPECT_FALSE(Call("struct_exists", {*target, "slotted"}).Bool());
        ScriptVar other = NewStruct();
        for (int k = 0; k < 16; ++k) Call("struct_set", {other, ("m" + std::to_string(k)).c_str(), double(k)});
        EXPECT_EQ(o->slots[0].Kind(), VALUE_UNSET);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(Call("struct_get", {other, ("m" + std::to_string(k)).c_str()}).Real(), k);
        EXPECT_EQ(Show(Call("struct_get_names", {*target})), "[ \"mapped\" ]");
        Call("struct_remove", {*target, "mapped"});
        EXPECT_EQ(Call("struct_names_count", {*target}).Real(), 0.0);
        Call("struct_set", {*target, "slotted", 3.0});
        EXPECT_EQ(o->slots[0].AsReal(), 3.0);
    }
    instance->FreeObject(false);
    VXObjectBase_ResetSlotLayouts();
}

TEST_F(VariableBuiltins, AlarmsOnlyOnInstances)
{
    auto* instance = new CInstance(0, 0, 100001, -1, false);
    EXPECT_EQ(Call("alarm_get", {12.0}, instance).Real(), -1.0);
    Call("alarm_set", {3.0, 30.0}, instance);
    Call("alarm_set", {-1.0, 5.0}, instance);
    EXPECT_EQ(Call("alarm_get", {3.0}, instance).Real(), 30.0);
    // A struct as self has no alarms: -1, and nothing is written.
    ScriptVar s = NewStruct();
    Call("alarm_set", {0.0, 99.0}, s.Value().obj);
    EXPECT_EQ(Call("alarm_get", {0.0}, s.Value().obj).Real(), -1.0);
    EXPECT_EQ(Call("struct_names_count", {s}).Real(), 0.0);
    instance->FreeObject(false);
}

}  // namespace
