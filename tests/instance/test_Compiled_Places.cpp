// Compiled code's reads and writes in place of an instance's x, y and
// visible give what the builtin variables' getters and setters give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Collision_World.h"
#include "function/Function_Variable.h"
#include "host/Error.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Script_Var.h"
#include "script/Variable_Access.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"

namespace {

// Compiled names live for the program (they join its list of names); each
// test gives them the ids of the table it made.
CompiledVariable v_x{"x"}, v_y{"y"}, v_visible{"visible"};
CompiledVariable v_probe{"probe"};
CompiledBuiltin b_variable_instance_exists{"variable_instance_exists"};

class CompiledPlacesTest : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        Variable_BuiltIn_SetRegistrars(Variable_BuiltIn_InitInstance, nullptr);
        Variable_BuiltIn_Init();
        Variable_InitTables(0, 16);
    }
    void TearDown() override
    {
        CollisionWorld::TearDown();
        Variable_FreeTables();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
        // The names go back unbound, as the program starts with them: an id
        // of this table kept would hold a later game's load to it, which
        // then names another member with it.
        for (CompiledVariable* v : {&v_x, &v_y, &v_visible, &v_probe}) v->ref.id = -1;
        b_variable_instance_exists.ref.id = -1;
    }
    // The number the builtin variable's getter gives.
    static double Getter(CInstance* instance, int32_t id)
    {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_BuiltIn_Get(instance, id, kNoArrayIndex, &out));
        const double d = out.AsReal();
        RValue_ReleaseRefs(&out);
        return d;
    }
};

TEST_F(CompiledPlacesTest, ReadsAndWritesInPlaceAgreeWithTheGettersAndSetters)
{
    CompiledVariable &x = v_x, &y = v_y, &visible = v_visible;
    x.ref.id = Variable_BuiltIn_Find("x");
    y.ref.id = Variable_BuiltIn_Find("y");
    visible.ref.id = Variable_BuiltIn_Find("visible");
    CInstance* i = Add(12.5f, -3.25f, AddObject(-1));
    for (const CompiledVariable* v : {&x, &y, &visible}) {
        ASSERT_NE(Compiled_InstancePlace(i, *v), nullptr) << v->ref.name;
        EXPECT_EQ(Compiled_GetReal(i, *v), Getter(i, v->Id())) << v->ref.name;
    }
    EXPECT_EQ(Compiled_GetReal(i, x), 12.5);
    // The member reads on the instance and on a target resolved to it give
    // the same number, as a number.
    const ScriptVar value = Compiled_ObjectValue(i);
    const CompiledTarget target(value);
    for (const CompiledVariable* v : {&x, &y, &visible}) {
        for (const ScriptVar& read : {Compiled_GetMember(i, *v), Compiled_GetMember(target, *v)}) {
            EXPECT_EQ(read.Kind(), VALUE_REAL) << v->ref.name;
            EXPECT_EQ(read.Real(), Getter(i, v->Id())) << v->ref.name;
        }
    }
    for (const bool on : {false, true, false}) {
        Compiled_SetBool(i, visible, on);
        EXPECT_EQ(i->Has(INSTANCE_VISIBLE), on);
        EXPECT_EQ(Getter(i, visible.Id()), on ? 1.0 : 0.0);
        EXPECT_EQ(Compiled_GetBool(i, visible), on);
    }
    // A write through the setter is what the place reads.
    RValue nine = RValue_Undefined();
    nine.InitReal(9.75);
    ASSERT_TRUE(Variable_BuiltIn_Set(i, x.Id(), kNoArrayIndex, &nine));
    EXPECT_EQ(Compiled_GetReal(i, x), 9.75);
    // No place for an object that is no instance, nor once the table is
    // made again without the registrar's places.
    VXObjectBase* plain = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(Compiled_InstancePlace(plain, x), nullptr);
    plain->FreeObject(false);
    Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
    Variable_BuiltIn_Init();
    EXPECT_EQ(Compiled_InstancePlace(i, x), nullptr);
}

// The managed-object lock as a rollback game would hold it: every instance
// managed, the lock raised, asked only while its switch is on.
bool g_lockSwitch = false;
const VariableInstanceHooks kLockHooks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](int32_t) -> uint32_t { return kObjectFlagManaged; },
    [](int32_t* depth, const char** why) {
        *depth = 1;
        *why = "Locked.";
        return true;
    },
    &g_lockSwitch,
};

// The flag written in place only while the lock's switch is off; with it
// on the write takes the general route, which the lock refuses.
TEST_F(CompiledPlacesTest, AFlagIsWrittenInPlaceOnlyWhileNoLockCanRefuseIt)
{
    v_visible.ref.id = Variable_BuiltIn_Find("visible");
    CInstance* i = Add(0, 0, AddObject(-1));
    Variable_SetInstanceHooks(&kLockHooks);
    for (const bool locked : {false, true, false}) {
        g_lockSwitch = locked;
        const bool was = i->Has(INSTANCE_VISIBLE);
        Compiled_SetBool(i, v_visible, !was);
        EXPECT_EQ(i->Has(INSTANCE_VISIBLE), locked ? was : !was) << (locked ? "locked" : "free");
    }
    g_lockSwitch = false;
    Variable_SetInstanceHooks(nullptr);
}

// variable_instance_exists answered from the instance table and one lookup
// among the instance's members gives what the builtin gives: for every
// target a script can name, every state of the instance the id names and
// every way the instance holds the member or lacks it.
TEST_F(CompiledPlacesTest, AMemberTestOfAnInstanceIdAnswersAsTheBuiltin)
{
    Function_Clear();
    Function_Variable_Init();
    ASSERT_TRUE(Function_Find("variable_instance_exists", &b_variable_instance_exists.ref.id));
    Instance_InstallHooks();
    v_x.ref.id = Variable_BuiltIn_Find("x");
    v_probe.ref.id = Variable_Instance_FindOrAdd("probe");
    const int32_t object = AddObject(-1);
    VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    Compiled_SetMember(proto, v_probe, ScriptVar(2.0));

    struct Holding {
        const char* name;
        std::function<void(CInstance*)> give;
    };
    const std::vector<Holding> holdings = {
        {"missing", [](CInstance*) {}},
        {"a number", [](CInstance* i) { Compiled_SetMember(i, v_probe, ScriptVar(1.0)); }},
        {"undefined", [](CInstance* i) { Compiled_SetMember(i, v_probe, ScriptVar()); }},
        {"an array", [](CInstance* i) { Compiled_SetMember(i, v_probe, ScriptVar::NewArray()); }},
        {"unset", [](CInstance* i) { RValue_SetUnset(i->SlotAt(v_probe.Id())); }},
        {"on the prototype only", [proto](CInstance* i) { i->prototype = proto; }},
    };
    const uint32_t states[] = {0,
                               INSTANCE_DESTROYED,
                               INSTANCE_DEACTIVATED,
                               INSTANCE_DEACTIVATED | INSTANCE_IN_DEACTIVATED_LIST,
                               INSTANCE_IN_DEACTIVATED_LIST,
                               INSTANCE_DESTROY_PENDING};
    int answeredYes = 0, answeredNo = 0;
    for (const Holding& h : holdings) {
        for (const uint32_t state : states) {
            // An instance of its own for each case, the only one of its
            // object holding anything.
            CInstance* i = Add(4, 5, object);
            h.give(i);
            RValue ref = RValue_Undefined();
            RValue_SetInstanceRef(ref, i->id);
            const std::vector<std::pair<const char*, ScriptVar>> targets = {
                {"its reference", ScriptVar(ref)},
                {"its id as a number", ScriptVar(double(i->id))},
                {"its id and a half", ScriptVar(i->id + 0.5)},
                {"its object", ScriptVar(double(object))},
                {"an id of no instance", ScriptVar(double(i->id + 1000))},
                {"noone", ScriptVar(-4.0)},
                {"self", ScriptVar(-1.0)},
                {"all", ScriptVar(-3.0)},
            };
            const uint32_t flags = i->instanceFlags;
            i->instanceFlags = flags | state;
            for (const auto& [targetName, target] : targets) {
                for (const CompiledVariable* v : {&v_probe, &v_x}) {
                    SCOPED_TRACE(std::string(h.name) + ", flags " + std::to_string(state) + ", " + targetName +
                                 ", " + v->ref.name);
                    const bool builtin =
                        Compiled_CallBuiltin(b_variable_instance_exists, i, i, target, ScriptVar(v->ref.name)).Bool();
                    EXPECT_EQ(Compiled_VariableInstanceExists(b_variable_instance_exists, i, i, target, *v), builtin);
                    ++(builtin ? answeredYes : answeredNo);
                }
            }
            i->instanceFlags = flags;
            i->prototype = nullptr;
        }
    }
    EXPECT_GT(answeredYes, 0);
    EXPECT_GT(answeredNo, 0);
    proto->FreeObject(false);
    Variable_SetInstanceHooks(nullptr);
    Function_Clear();
}

// Answers its self and its first argument.
RValue& WhoAmI(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    ScriptVar answer = ScriptVar::NewArray();
    answer[0] = Compiled_ObjectValue(self);
    answer[1] = argc > 0 ? ScriptVar(*args[0]) : ScriptVar();
    RValue_ReleaseRefs(&result);
    RValue_CopyInit(&result, &answer.Value());
    return result;
}

std::vector<std::string> g_errors;

// self.v(args) through the own-member call, and through the member call on
// the instance as target, answers as the member read and called: a method
// of the instance's own, unbound or bound to itself, to another instance or
// to a struct, one on a prototype, values that are no method, none at all.
TEST_F(CompiledPlacesTest, OwnMemberCallsAnswerAsTheMemberReadAndCalled)
{
    Instance_InstallHooks();
    static CompiledVariable v_act{"act"};
    v_act.ref.id = Variable_Instance_FindOrAdd("act");
    Error_State() = ErrorState{};
    Error_State().headless = true;
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { g_errors.emplace_back(message); });
    const int32_t object = AddObject(-1);
    CInstance* another = Add(1, 1, object);
    CInstance* caller = Add(2, 2, object);
    VXObjectBase* bound = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    Compiled_SetMember(proto, v_act, Compiled_MethodValue(WhoAmI));
    const ScriptVar argument("passed");

    struct Case {
        const char* name;
        // Gives the instance its member; the self the call runs with (null:
        // no call runs).
        std::function<VXObjectBase*(CInstance*)> give;
        bool error = false;  // the call is refused with an error
    };
    const Case cases[] = {
        {"own unbound",
         [](CInstance* i) {
             Compiled_SetMember(i, v_act, Compiled_MethodValue(WhoAmI));
             return i;
         }},
        {"own bound to itself",
         [](CInstance* i) {
             Compiled_SetMember(i, v_act, Compiled_MethodValue(WhoAmI, i));
             return i;
         }},
        {"own bound to another instance",
         [another](CInstance* i) {
             Compiled_SetMember(i, v_act, Compiled_MethodValue(WhoAmI, another));
             return another;
         }},
        {"own bound to a struct",
         [bound](CInstance* i) {
             Compiled_SetMember(i, v_act, Compiled_MethodValue(WhoAmI, bound));
             return bound;
         }},
        {"a number naming nothing",
         [](CInstance* i) {
             Compiled_SetMember(i, v_act, ScriptVar(-5.0));
             return nullptr;
         },
         true},
        {"a string",
         [](CInstance* i) {
             Compiled_SetMember(i, v_act, ScriptVar("act"));
             return nullptr;
         },
         true},
        {"an array",
         [](CInstance* i) {
             Compiled_SetMember(i, v_act, ScriptVar::NewArray());
             return nullptr;
         }},
        {"on the prototype only",
         [proto](CInstance* i) {
             i->prototype = proto;
             return nullptr;
         }},
        {"missing", [](CInstance*) { return nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = Add(4, 5, object);
        VXObjectBase* self = c.give(i);
        g_errors.clear();
        const ScriptVar general = Compiled_CallMethod(Compiled_GetMember(i, v_act), i, caller, argument);
        const std::vector<std::string> generalErrors = g_errors;
        if (c.error) {
            EXPECT_FALSE(generalErrors.empty());
        }
        g_errors.clear();
        const ScriptVar own = Compiled_CallOwnMember(i, v_act, caller, argument);
        EXPECT_EQ(g_errors, generalErrors);
        g_errors.clear();
        const ScriptVar member = Compiled_CallMember(Compiled_ObjectValue(i), v_act, caller, argument);
        EXPECT_EQ(g_errors, generalErrors);
        for (const ScriptVar* answer : {&general, &own, &member}) {
            if (!self && answer->Kind() != VALUE_ARRAY) {
                EXPECT_EQ(answer->Kind(), general.Kind());
                continue;
            }
            ASSERT_EQ(answer->Kind(), VALUE_ARRAY);
            EXPECT_EQ(RValue_AsObject(&(*answer)[0].Value()), self ? self : i);
            EXPECT_STREQ((*answer)[1].Text(), "passed");
        }
        i->prototype = nullptr;
    }
    Error_SetScriptHooks(nullptr, nullptr);
    bound->FreeObject(false);
    proto->FreeObject(false);
    Variable_SetInstanceHooks(nullptr);
}

}  // namespace
