// Compiled code's in-place member reads and writes against the general
// routines, over the kinds of member a struct can hold and the ways a
// member comes and goes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Compiled_TestSupport.h"
#include "function/Function_Variable.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

CompiledVariable v_probe{"probe"};
// Written ahead of the probe in one case, so that the probe is not the first member the object
// receives.
CompiledVariable v_before{"before"};
// A global that is never written, and one named like a builtin function
// (unset, it reads as a method calling that builtin).
CompiledVariable v_neverSet{"never_set"};
CompiledVariable v_builtinNamed{"variable_struct_remove"};
CompiledBuiltin b_variable_struct_remove{"variable_struct_remove"};
// The probe's name as a script string, for the builtin that removes a member by name.
constinit CompiledString s_probe{"probe"};

class CompiledMembersTest : public CompiledFixture {
protected:
    // The removal case calls a builtin from this group, and the global test reads a variable named
    // like one.
    void RegisterBuiltins() override { Function_Variable_Init(); }

    // A struct whose slot array holds every variable up to the probe, as an
    // object whose Create placed its members, or a plain one (member map).
    static VXObjectBase* Make(bool slotted)
    {
        if (!slotted) return NewStruct();
        // The + 1 makes room for the probe's own slot: an id two above kFirstVariableId needs
        // three slots.
        const uint32_t count = uint32_t(v_probe.Id() - kFirstVariableId + 1);
        // Each slot starts unset, so a slotted object can have a place for the probe and still not
        // hold the member.
        VXObjectBase* object = VXObjectBase_Alloc(count, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
        object->className = "Object";
        return object;
    }
};

// Same kind and same value: numbers and texts by equality, arrays and
// structs by identity.
bool Same(const RValue& a, const RValue& b)
{
    // Kinds are compared before values, so a real 1 and a bool true differ here whatever
    // RValue_Equal says of them.
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind()) {
    case VALUE_ARRAY: return a.arr == b.arr;
    case VALUE_OBJECT: return a.obj == b.obj;
    case VALUE_UNDEFINED: return true;
    default: return RValue_Equal(&a, &b);
    }
}

// NaN does not equal itself, so a plain == would fail a case where both sides correctly end in
// NaN.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The general routines themselves, under the compiled-code helpers (which
// take their own fast paths first).
ScriptVar GeneralRead(VXObjectBase* object, const CompiledVariable& v)
{
    ScriptVar out;
    // A failed lookup and a slot that was found but is unset both come out as undefined. Without
    // the second check, a missing member would read differently in a slotted object than in a
    // member map.
    if (!Variable_GetMember(object, v.Id(), kNoArrayIndex, &out.Value(), false, false) ||
        out.Kind() == VALUE_UNSET)
        out = ScriptVar();
    return out;
}
void GeneralWrite(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value)
{
    Variable_SetMember(object, v.Id(), kNoArrayIndex, &value.Value());
}

// One state of the probe member. The setup gets a fresh object each time; the write test runs it
// on two objects and compares them, so it must leave both in the same state.
struct MemberCase {
    const char* name;
    // Gives the object its probe member (or takes it away).
    std::function<void(VXObjectBase*)> setUp;
};

// Built on first use and shared by the read and write tests. The lambdas capture nothing, so no
// state passes from one object to the next.
const std::vector<MemberCase>& Cases()
{
    static const std::vector<MemberCase> cases = {
        {"number", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar(3.25)); }},
        {"bool", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar(true)); }},
        {"string", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar("12")); }},
        {"struct", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, Compiled_NewStruct()); }},
        {"array",
         [](VXObjectBase* o) {
             // Made anew on each call, so two objects set up by this case never share an array.
             ScriptVar a = ScriptVar::NewArray();
             a[0] = ScriptVar(1.0);
             Compiled_SetMember(o, v_probe, a);
         }},
        {"undefined", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar()); }},
        {"missing", [](VXObjectBase*) {}},
        {"added after the others",
         [](VXObjectBase* o) {
             Compiled_SetMember(o, v_before, ScriptVar(1.0));
             Compiled_SetMember(o, v_probe, ScriptVar(-2.0));
         }},
        {"removed",
         [](VXObjectBase* o) {
             // Stored first so that the builtin has a member to take away; the probe must then
             // read like one that was never there.
             Compiled_SetMember(o, v_probe, ScriptVar(5.0));
             Compiled_CallBuiltin(b_variable_struct_remove, nullptr, nullptr, Compiled_ObjectValue(o), s_probe);
         }},
        {"after the map grew",
         [](VXObjectBase* o) {
             Compiled_SetMember(o, v_probe, ScriptVar(4.0));
             // The probe is written before these forty names, so it is looked up after the storage
             // around it has changed.
             for (int i = 0; i < 40; ++i) {
                 const std::string name = "grow" + std::to_string(i);
                 RValue one = RValue_Undefined();
                 one.InitReal(1.0);
                 // These names have no CompiledVariable, so their ids are looked up at run time;
                 // the first call adds each name and later calls find it again.
                 Variable_SetMember(o, Variable_Instance_FindOrAdd(name.c_str()), kNoArrayIndex, &one);
             }
         }},
        {"on the prototype only",
         [](VXObjectBase* o) {
             VXObjectBase* proto = RValue_AsObject(&Compiled_NewStruct().Value());
             // The write test relies on this 9 to see that the prototype was left alone.
             Compiled_SetMember(proto, v_probe, ScriptVar(9.0));
             o->prototype = proto;
         }},
    };
    return cases;
}

// Each case runs on both storage layouts. The general read supplies the expected answer, and the
// member read, the peek, the two conversions and the comparison must all agree with it.
TEST_F(CompiledMembersTest, InPlaceReadsAnswerAsTheGeneralRead)
{
    CaptureErrors();
    for (const bool slotted : {false, true}) {
        for (const MemberCase& c : Cases()) {
            SCOPED_TRACE(std::string(c.name) + (slotted ? ", slot array" : ", member map"));
            VXObjectBase* object = Make(slotted);
            // Holds the object as a value while the code below works on the raw pointer.
            const ScriptVar keep = Compiled_ObjectValue(object);
            c.setUp(object);
            const ScriptVar general = GeneralRead(object, v_probe);
            EXPECT_TRUE(Same(Compiled_GetMember(object, v_probe).Value(), general.Value()));

            // A null peek is an answer too. It is accepted when the general read finds nothing, or
            // when the object has a prototype: in the prototype case the general read can give 9
            // while the object itself holds no probe.
            if (const RValue* peek = Compiled_PeekMember(object, v_probe)) {
                EXPECT_TRUE(Same(*peek, general.Value()));
            } else {
                // Only a member the object does not hold itself is left to
                // the general read.
                EXPECT_TRUE(general.Kind() == VALUE_UNDEFINED || object->prototype);
            }

            // The same value and the same reports (a conversion that fails).
            s_errors.clear();
            // Real comes before Bool here and in the helper calls below, because the reports are
            // compared as an ordered list.
            const double real = general.Real();
            const bool truth = general.Bool();
            const std::vector<std::string> generalErrors = s_errors;
            // Cleared again so that the second list holds the helpers' reports alone.
            s_errors.clear();
            EXPECT_TRUE(SameNumber(Compiled_GetReal(object, v_probe), real));
            EXPECT_EQ(Compiled_GetBool(object, v_probe), truth);
            EXPECT_EQ(s_errors, generalErrors);

            // These values match the number, bool, string and undefined cases, so the comparison
            // is seen to succeed as well as to fail.
            for (const ScriptVar& against : {ScriptVar(3.25), ScriptVar(true), ScriptVar("12"), ScriptVar()})
                EXPECT_EQ(Compiled_MemberEquals(object, v_probe, against), general == against);
        }
    }
}

// Two objects get the same setup; one is written in place and the other by the general routine.
// The general read then judges both, so a fault in a fast read cannot hide one in a fast write.
TEST_F(CompiledMembersTest, InPlaceWritesLeaveWhatTheGeneralWriteLeaves)
{
    CaptureErrors();
    struct Write {
        const char* name;
        std::function<void(VXObjectBase*)> inPlace, general;
    };
    // Each entry pairs two ways to make the same store. The add is the pair whose result depends
    // on the old value: from 3.25 both sides must reach 2.25, and where the old value cannot be
    // added to, both must report equally often.
    const std::vector<Write> writes = {
        {"number", [](VXObjectBase* o) { Compiled_SetReal(o, v_probe, 7.5); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar(7.5)); }},
        {"bool", [](VXObjectBase* o) { Compiled_SetBool(o, v_probe, true); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar(true)); }},
        {"add", [](VXObjectBase* o) { Compiled_AddReal(o, v_probe, -1.0); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, GeneralRead(o, v_probe) + ScriptVar(-1.0)); }},
        {"number by the member write", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar(2.5)); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar(2.5)); }},
        {"text by the member write", [](VXObjectBase* o) { Compiled_SetMember(o, v_probe, ScriptVar("txt")); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar("txt")); }},
        {"text stored in place", [](VXObjectBase* o) { Compiled_SetMemberValue(o, v_probe, ScriptVar("txt").Value()); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar("txt")); }},
        {"undefined stored in place", [](VXObjectBase* o) { Compiled_SetMemberValue(o, v_probe, RValue_Undefined()); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar()); }},
        {"array stored in place",
         [](VXObjectBase* o) { Compiled_SetMemberValue(o, v_probe, ScriptVar::NewArray().Value()); },
         [](VXObjectBase* o) { GeneralWrite(o, v_probe, ScriptVar::NewArray()); }},
    };
    for (const bool slotted : {false, true}) {
        for (const MemberCase& c : Cases()) {
            for (const Write& w : writes) {
                SCOPED_TRACE(std::string(c.name) + " / " + w.name + (slotted ? ", slot array" : ", member map"));
                // Separate objects are made for each write, since a write would otherwise change
                // the starting state of the next one.
                VXObjectBase* a = Make(slotted);
                VXObjectBase* b = Make(slotted);
                const ScriptVar keepA = Compiled_ObjectValue(a), keepB = Compiled_ObjectValue(b);
                c.setUp(a);
                c.setUp(b);
                s_errors.clear();
                w.inPlace(a);
                // Saved before the list is cleared for the general write.
                const size_t inPlaceErrors = s_errors.size();
                s_errors.clear();
                w.general(b);
                // Only the number of reports has to agree here, while the read test compares their
                // wording as well.
                EXPECT_EQ(inPlaceErrors, s_errors.size());

                const ScriptVar readA = GeneralRead(a, v_probe), readB = GeneralRead(b, v_probe);
                EXPECT_EQ(readA.Kind(), readB.Kind());
                if (readA.Kind() == VALUE_REAL || readA.Kind() == VALUE_BOOL) {
                    EXPECT_TRUE(SameNumber(readA.Real(), readB.Real()));
                } else {
                    // Compared as text and not with Same, because each side stores an array of its
                    // own and identity would fail for equal contents.
                    EXPECT_EQ(std::string(readA.Text()), std::string(readB.Text()));
                }
                // The store lands in the object itself, never the prototype.
                if (a->prototype) {
                    // The setup gave the prototype 9. An add of -1 that reads this 9 has to put
                    // its 8 in the object and leave the 9 here.
                    EXPECT_EQ(Compiled_GetMember(a->prototype, v_probe).Real(), 9.0);
                }
                // Both objects must also agree on whether they hold the member themselves, which
                // the values read above do not show.
                EXPECT_EQ(Compiled_PeekMember(a, v_probe) != nullptr, Compiled_PeekMember(b, v_probe) != nullptr);
            }
        }
    }
}

// The in-place global read answers as Compiled_GetGlobal does wherever it
// answers, and leaves to it only what the slot cannot answer as it lies.
TEST_F(CompiledMembersTest, GlobalsReadInPlaceAnswerAsTheGeneralRead)
{
    struct GlobalCase {
        const char* name;
        // A reference to a variable at file scope, so the table can hold it without copying.
        const CompiledVariable& v;
        std::function<void()> setUp;
        bool inPlace;   // the slot answers
    };
    // The cases run in this order on the same globals, and v_probe keeps its last value, so each
    // of its cases also overwrites a value of another kind. The two unset variables must not be
    // written anywhere in this file.
    const std::vector<GlobalCase> cases = {
        {"unset", v_neverSet, [] {}, false},
        {"unset, named like a builtin", v_builtinNamed, [] {}, false},
        {"real", v_probe, [] { Compiled_SetGlobal(v_probe, ScriptVar(2.5)); }, true},
        {"string", v_probe, [] { Compiled_SetGlobal(v_probe, ScriptVar("outline")); }, true},
        {"array",
         v_probe,
         [] {
             ScriptVar a = ScriptVar::NewArray();
             a[0] = ScriptVar(1.0);
             Compiled_SetGlobal(v_probe, a);
         },
         true},
        {"struct", v_probe, [] { Compiled_SetGlobal(v_probe, Compiled_NewStruct()); }, true},
        {"undefined", v_probe, [] { Compiled_SetGlobal(v_probe, ScriptVar()); }, true},
        {"a number after a string",
         v_probe,
         [] {
             // Both stores are needed: the number has to replace a text already in the slot.
             Compiled_SetGlobal(v_probe, ScriptVar("first"));
             Compiled_SetGlobal(v_probe, ScriptVar(-3.0));
         },
         true},
        {"a string after a number",
         v_before,
         [] {
             Compiled_SetGlobal(v_before, ScriptVar(4.0));
             Compiled_SetGlobal(v_before, ScriptVar("second"));
         },
         true},
    };
    for (const GlobalCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // This copy stays alive to the end of the round, so a string's count below already
        // includes it.
        const ScriptVar general = Compiled_GetGlobal(c.v);
        const RValue* peek = Compiled_PeekGlobal(c.v);
        // Stops at a mismatch in either direction, because the lines below follow the pointer.
        ASSERT_EQ(peek != nullptr, c.inPlace);
        if (!peek) continue;
        EXPECT_TRUE(Same(*peek, general.Value()));
        // The global's own value: a text shares the record the general read
        // copied, and looking took no count of its own.
        if (peek->Kind() == VALUE_STRING) {
            EXPECT_EQ(peek->str, general.Value().str);
            const int32_t count = peek->str->refcount;
            // A second look whose result is dropped; the count must be the same before and after
            // it.
            Compiled_PeekGlobal(c.v);
            EXPECT_EQ(peek->str->refcount, count);
        }
    }
    // This is why the peek has to decline: the slot is unset, yet the general read answers with a
    // method object.
    EXPECT_EQ(Compiled_GetGlobal(v_builtinNamed).Kind(), VALUE_OBJECT);

    // No global object yet: nothing to look at.
    VXObjectBase* global = Variable_GlobalObject();
    Variable_SetGlobalObject(nullptr);
    // An ASSERT would return from the test on failure and skip the line that puts the global
    // object back.
    EXPECT_EQ(Compiled_PeekGlobal(v_probe), nullptr);
    Variable_SetGlobalObject(global);
}

}  // namespace
