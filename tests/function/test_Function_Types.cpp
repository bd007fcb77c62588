// Type queries, conversions, method values and weak references.
#include <cmath>

#include "Function_TestSupport.h"
#include "script/GameData_View.h"
#include "script/Object_Family.h"
#include "script/Script_Struct.h"
#include "script/Variable_Global.h"

namespace {

using TypeBuiltins = FunctionFixture;

// The returned variable holds the struct, so callers keep it in a local for as long as they use
// its raw object pointer. Without a name, instanceof reports "<unknown>" for it.
ScriptVar NewStruct(const char* className = nullptr)
{
    ScriptVar s;
    Struct_Create(&s.Value());
    if (className) s.Value().obj->className = className;
    return s;
}

// Holds the arguments of the latest call alone, since RecordArgs empties it first. Tests that must
// notice a missing call put a marker in it beforehand.
std::vector<std::string> s_args;
SCRIPT_FUNCTION(RecordArgs)
{
    s_args.clear();
    for (int i = 0; i < argc; ++i) s_args.push_back(FunctionFixture::Show(ScriptVar(*args[i])));
    result = RValue_Undefined();
    // The argument count is the return value, so the function yields a real number where the other
    // callbacks here yield undefined.
    result.InitReal(argc);
    return result;
}

TEST_F(TypeBuiltins, QueriesAndTypeof)
{
    // A reference is built by hand from its kind; the queries below look at the kind and not at
    // what it refers to.
    RValue ref = RValue_Undefined();
    ref.kind = VALUE_REF;
    ScriptVar method = Method(RecordArgs);
    ScriptVar s = NewStruct();
    ScriptVar weak = Call("weak_ref_create", {s});
    // Methods are objects, so is_struct accepts them while typeof tells them apart. is_nan tries
    // to read strings as numbers, so "12" is a number and "abc" is not. chr(-191) gives "A"
    // because the low byte of -191 is 256 - 191 = 65; the low byte of -256 is 0, which leaves an
    // empty text.
    struct Case {
        const char* name;
        ScriptVar arg;
        const char* expected;
    } cases[] = {
        {"typeof", 1.0, "number"},          {"typeof", s, "struct"},           {"typeof", weak, "struct"},
        {"typeof", method, "method"},       {"typeof", ScriptVar(), "undefined"}, {"typeof", Bool(true), "bool"},
        {"is_numeric", Bool(true), "1"},    {"is_numeric", ScriptVar(ref), "1"}, {"is_numeric", "12", "0"},
        {"is_struct", method, "1"},         {"is_method", method, "1"},        {"is_method", s, "0"},
        {"is_nan", "12", "0"},              {"is_nan", "abc", "1"},            {"is_nan", ScriptVar::NewArray(), "1"},
        {"is_nan", ScriptVar(), "1"},       {"is_nan", NAN, "1"},              {"is_nan", 1.0, "0"},
        {"is_infinity", INFINITY, "1"},     {"is_infinity", "x", "0"},         {"is_real", 1.0, "1"},
        {"is_string", "", "1"},             {"is_array", ScriptVar::NewArray(), "1"},
        {"chr", 65.0, "A"},                 {"chr", 0x20AC, "\xE2\x82\xAC"},   {"chr", 0.0, ""},
        // No range check: a negative number gives its low byte alone.
        {"chr", -1.0, "\xFF"},              {"chr", -191.0, "A"},              {"chr", -256.0, ""},
        {"chr", 0x110000, "\xF4\x90\x80\x80"},
        {"ord", "", "0"},                   {"ord", "\xE2\x82\xAC", "8364"},   {"real", "12", "12"},
        {"bool", 0.6, "1"},                 {"instanceof", s, "<unknown>"},    {"instanceof", method, "function"},
        {"instanceof", 5.0, ""},            {"is_callable", method, "1"},      {"is_callable", "x", "0"},
    };
    for (const Case& c : cases) {
        ScriptVar r = Call(c.name, {c.arg});
        // An empty expectation means undefined for instanceof, but a truly empty text for chr, so
        // the kind is checked here instead of the text.
        if (*c.expected == 0 && std::string(c.name) == "instanceof") {
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        }
        else EXPECT_EQ(Show(r), c.expected) << c.name << " " << Show(c.arg);
    }
    // The text would be "5" for a real as well, so only the kind shows that a conversion took
    // place.
    EXPECT_EQ(Call("int64", {5.0}).Kind(), VALUE_INT64);
    // This has to precede the unset argument below, which raises on purpose.
    EXPECT_TRUE(s_errors.empty()) << LastError();
    Call("typeof", {ScriptVar(RValue{.v64 = 0, .flags = 0, .kind = VALUE_UNSET})});
    EXPECT_EQ(LastError(), "typeof : argument is unset");
}

TEST_F(TypeBuiltins, InstanceofNamesAndPrototypes)
{
    ScriptVar parent = NewStruct("dvl_Script_Parent");
    ScriptVar child = NewStruct("dvl_Script_Child");
    child.Value().obj->prototype = parent.Value().obj;
    ScriptVar s = NewStruct();
    // The chain is s, child, parent. instanceof answers from the nearest prototype, hence "Child"
    // and not "Parent", with the compiled prefix removed.
    s.Value().obj->prototype = child.Value().obj;
    EXPECT_EQ(Show(Call("instanceof", {s})), "Child");
    EXPECT_EQ(Show(Call("instanceof", {NewStruct("___struct___12")})), "struct");
    ScriptVar global;
    global.Value().obj = Variable_GlobalObject();
    global.Value().kind = global.Value().obj ? VALUE_OBJECT : VALUE_UNDEFINED;
    // The global object may not exist in this setup; the check is then skipped rather than run on
    // a null object.
    if (global.Value().obj) {
        EXPECT_EQ(Show(Call("instanceof", {global})), "global");
    }
    Call("instanceof", {s, s});
    EXPECT_EQ(LastError(), "too many arguments to instanceof");
}

// The body does nothing: what counts is the function's address, by which the source below finds
// the script. ParentBody needs an address of its own for the same reason.
SCRIPT_FUNCTION(ChildBody)
{
    result = RValue_Undefined();
    return result;
}
SCRIPT_FUNCTION(ParentBody)
{
    result = RValue_Undefined();
    return result;
}

// The constructor's name is its script's; `new` names a struct's prototype
// after the compiled name, which carries the "dvl_Script_" prefix the
// script's name lacks: the prefix is not part of the class's name.
TEST_F(TypeBuiltins, IsInstanceofWalksThePrototypeChain)
{
    // The lambdas below capture nothing, so the scripts they return must be static, as must the
    // compiled entries those scripts point to.
    static const SCompiledScript compiled[] = {{"dvl_Script_Child", ChildBody, nullptr},
                                               {"dvl_Script_Parent", ParentBody, nullptr}};
    static CScript scripts[2];
    scripts[0].compiled = &compiled[0];
    scripts[0].name = "Child";
    scripts[1].compiled = &compiled[1];
    scripts[1].name = "Parent";
    GameDataSource source;
    // Slots other than 0 and 1 answer null, which is how the source says that there is no such
    // script.
    source.script = [](int32_t slot) -> CScript* { return slot == 0 || slot == 1 ? &scripts[slot] : nullptr; };
    source.scriptByFunction = [](CompiledFunction f) -> CScript* {
        return f == ChildBody ? &scripts[0] : f == ParentBody ? &scripts[1] : nullptr;
    };
    GameData_SetSource(source);
    // A script's function id is the base plus its slot, so the child is slot 0 and the parent slot
    // 1.
    const double child = kFunctionIdScript, parent = kFunctionIdScript + 1;
    ScriptVar childMethod = Call("method", {ScriptVar(), child});

    // The chain is built once with compiled names and once with plain script names; both must
    // match the scripts named Child and Parent.
    for (const char* prefix : {"dvl_Script_", ""}) {
        const std::string parentName = std::string(prefix) + "Parent", childName = std::string(prefix) + "Child";
        ScriptVar parentStatic = NewStruct(parentName.c_str());
        ScriptVar childStatic = NewStruct(childName.c_str());
        childStatic.Value().obj->prototype = parentStatic.Value().obj;
        ScriptVar s = NewStruct(childName.c_str());
        // The struct leads to the child's static struct and from there to the parent's, so it is
        // an instance of both.
        s.Value().obj->prototype = childStatic.Value().obj;
        // A constructor may be given as a script's function id or as a method made from it.
        for (const ScriptVar& ctor : {ScriptVar(child), ScriptVar(parent), childMethod}) {
            ScriptVar r = Call("is_instanceof", {s, ctor});
            EXPECT_EQ(r.Kind(), VALUE_BOOL);
            EXPECT_TRUE(r.Bool()) << prefix << " " << Show(ctor);
        }
        // The struct itself is not compared: the parent's static struct is
        // no instance of the parent.
        EXPECT_FALSE(Call("is_instanceof", {parentStatic, parent}).Bool()) << prefix;
        // The search begins at the prototype, here the parent's static struct, so the child's own
        // name is not found.
        EXPECT_FALSE(Call("is_instanceof", {childStatic, child}).Bool()) << prefix;
    }
    // A struct without a prototype is never an instance of anything.
    ScriptVar bare = NewStruct("Child");
    // Cleared explicitly, so the test does not depend on what Struct_Create puts there. The
    // matching class name alone must not be enough.
    bare.Value().obj->prototype = nullptr;
    EXPECT_FALSE(Call("is_instanceof", {bare, child}).Bool());
    EXPECT_FALSE(Call("is_instanceof", {5.0, child}).Bool());
    // -1 names no constructor; the answer is a plain false, without an error.
    EXPECT_FALSE(Call("is_instanceof", {bare, -1.0}).Bool());
    EXPECT_TRUE(s_errors.empty()) << LastError();
    GameData_SetSource(GameDataSource{});
    // The unbound method is kept once per script. Another test here also uses slot 0, for a
    // different script, so a kept method must not outlive this source.
    Method_ForgetUnbound();
}

TEST_F(TypeBuiltins, MethodsAndTheRangeWalkOfMethodCall)
{
    ScriptVar f = Method(RecordArgs);
    ScriptVar a = Arr({1.0, 2.0, 3.0});
    // extra holds the start, counted from 0, and the count. Without a count the rest of the array
    // is passed. {3, -2} begins at the last index, 2, and goes back: 3, then 2. {5, 2} finds no
    // elements.
    struct Walk {
        std::vector<ScriptVar> extra;
        std::vector<std::string> args;
    } walks[] = {
        {{1.0}, {"2", "3"}},
        {{-1.0, -2.0}, {"3", "2"}},
        {{0.0, 10.0}, {"1", "2", "3"}},
        // Positions that would leave the array are kept inside it.
        {{-10.0, 1.0}, {"1"}},
        {{3.0, -2.0}, {"3", "2"}},
        {{5.0, 2.0}, {}},
    };
    for (const Walk& w : walks) {
        std::vector<ScriptVar> args = {f, a};
        for (const ScriptVar& v : w.extra) args.push_back(v);
        // The marker separates a call with no arguments, which empties the list, from no call at
        // all: the last row expects the former.
        s_args = {"not called"};
        Call("method_call", args);
        EXPECT_EQ(s_args, w.args);
    }
    Call("method_call", {f, 5.0});
    EXPECT_EQ(LastError(), "method_call : argument 1 must be an array");

    // A builtin's method: bound and unbound forms, its index back.
    int index = -1;
    // The index is used throughout the rest of the test, so there is no point in going on without
    // it.
    ASSERT_TRUE(Function_Find("string_length", &index));
    // An undefined first argument makes an unbound method, for which method_get_self later answers
    // undefined.
    ScriptVar m1 = Call("method", {ScriptVar(), double(index)});
    EXPECT_EQ(Call("method_get_index", {m1}).Real(), double(index));
    EXPECT_EQ(Call("method_call", {m1, Arr({"abc"})}).Real(), 3.0);
    ScriptVar s = NewStruct();
    ScriptVar bound = Call("method", {s, double(index)});
    // The object pointers are compared, so the method must hold this very struct and not a copy of
    // it.
    EXPECT_EQ(Call("method_get_self", {bound}).Value().obj, s.Value().obj);
    EXPECT_EQ(Call("method_get_self", {m1}).Kind(), VALUE_UNDEFINED);
    // Not a method: undefined; the kinds the callable test does not know
    // raise its error.
    s_errors.clear();
    for (const char* getter : {"method_get_index", "method_get_self"}) {
        EXPECT_EQ(Call(getter, {5.0}).Kind(), VALUE_UNDEFINED) << getter;
        EXPECT_EQ(Call(getter, {s}).Kind(), VALUE_UNDEFINED) << getter;
        EXPECT_TRUE(s_errors.empty()) << getter << " " << LastError();
        EXPECT_EQ(Call(getter, {Arr({1.0})}).Kind(), VALUE_UNDEFINED) << getter;
        // An array gives undefined like the number and the struct do, but raises as well. The list
        // is emptied afterwards so that the second getter starts without errors.
        EXPECT_EQ(LastError(), "unhandled type for JS_IsCallable 2") << getter;
        s_errors.clear();
    }
    // A number is callable through the getters once `method` exists.
    EXPECT_EQ(Show(Call("array_map", {Arr({"ab", "c"}), double(index)})), "[ 2,1 ]");
    // A number as the first argument is looked up as an instance. This one does not exist and
    // raises, while -16 below is accepted.
    Call("method", {12345678.0, double(index)});
    EXPECT_EQ(LastError(), "Unable to find instance for id 12345678");
    s_errors.clear();
    EXPECT_EQ(Call("method", {-16.0, double(index)}).Kind(), VALUE_OBJECT);
    EXPECT_TRUE(s_errors.empty());
}

// A builtin's method is a native function object carrying the builtin's
// argument count; a script's is a "method" named after the script, the
// unbound one made once for each script.
TEST_F(TypeBuiltins, MethodsOfBuiltinsAndScripts)
{
    int index = -1;
    ASSERT_TRUE(Function_Find("string_length", &index));
    ScriptVar native = Call("method", {ScriptVar(), double(index)});
    ASSERT_EQ(native.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Call("struct_get", {native, "length"}).Real(), 1.0);
    // Methods of builtins are made anew on each call. native is still held, so its address cannot
    // have been reused and the comparison is meaningful.
    EXPECT_NE(Call("method", {ScriptVar(), double(index)}).Value().obj, native.Value().obj);
    EXPECT_EQ(Call("method_call", {native, Arr({"abcd"})}).Real(), 4.0);

    // Static because the script keeps a pointer to this entry and the source's lambdas reach the
    // script without capturing it.
    static const SCompiledScript compiled[] = {{"dvl_Script_scr_record", RecordArgs, nullptr}};
    static CScript script;
    script.compiled = &compiled[0];
    script.name = "scr_record";
    GameDataSource source;
    source.script = [](int32_t slot) -> CScript* { return slot == 0 ? &script : nullptr; };
    source.scriptByFunction = [](CompiledFunction f) -> CScript* { return f == RecordArgs ? &script : nullptr; };
    GameData_SetSource(source);
    const double id = kFunctionIdScript;
    ScriptVar unbound = Call("method", {ScriptVar(), id});
    ASSERT_EQ(unbound.Kind(), VALUE_OBJECT);
    // Asking twice for the unbound method of a script gives the same object, unlike a builtin's
    // method or a bound one.
    EXPECT_EQ(Call("method", {ScriptVar(), id}).Value().obj, unbound.Value().obj);
    EXPECT_EQ(Show(Call("string", {unbound})), "function scr_record");
    ScriptVar s = NewStruct();
    ScriptVar bound = Call("method", {s, id});
    EXPECT_NE(Call("method", {s, id}).Value().obj, bound.Value().obj);
    EXPECT_EQ(Show(Call("string", {bound})), "function scr_record");
    // Binding an existing method to a struct keeps the script's name.
    EXPECT_EQ(Show(Call("string", {Call("method", {s, unbound})})), "function scr_record");
    EXPECT_TRUE(s_errors.empty()) << LastError();
    // The source is shared beyond this test, so an empty one is put back before the kept unbound
    // method is dropped.
    GameData_SetSource(GameDataSource{});
    Method_ForgetUnbound();
}

TEST_F(TypeBuiltins, WeakReferences)
{
    ScriptVar s = NewStruct();
    ScriptVar alive = Call("weak_ref_create", {s});
    EXPECT_TRUE(Call("weak_ref_alive", {alive}).Bool());
    // The target is cleared by hand while s still lives, so the reference counts as dead although
    // the struct exists.
    static_cast<CWeakRef*>(alive.Value().obj)->target = nullptr;  // as after the target's destruction
    ScriptVar live2 = Call("weak_ref_create", {s});
    // Checked after a second reference to the same struct was made: the new one does not revive
    // the old.
    EXPECT_FALSE(Call("weak_ref_alive", {alive}).Bool());
    EXPECT_TRUE(Call("weak_ref_any_alive", {Arr({alive, live2})}).Bool());
    EXPECT_FALSE(Call("weak_ref_any_alive", {Arr({alive})}).Bool());
    // The first element is alive, yet the answer is undefined: an element that is no weak
    // reference spoils the result even after a live one. An empty array gives undefined too, not
    // false.
    EXPECT_EQ(Call("weak_ref_any_alive", {Arr({live2, 5.0})}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("weak_ref_any_alive", {ScriptVar::NewArray()}).Kind(), VALUE_UNDEFINED);
    // A start of -1 and a count of 3 overrun the two elements; the range is kept inside the array
    // and still reaches live2.
    EXPECT_TRUE(Call("weak_ref_any_alive", {Arr({alive, live2}), -1.0, 3.0}).Bool());
    Call("weak_ref_create", {5.0});
    EXPECT_EQ(LastError(), "invalid argument passed to weak_ref_create");
    Call("weak_ref_any_alive", {5.0});
    EXPECT_EQ(LastError(), "first argument to weak_ref_any_alive is not an array");
}

}  // namespace
