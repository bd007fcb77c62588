// The property semantics of script objects: lookups through hooks and
// prototype chains, the attribute rules of define, put and delete,
// accessors, array-like element stores and the shared prototypes.
#include <algorithm>
#include <cstring>
#include <string>

#include "Value_TestSupport.h"
#include "script/JS_Conversions.h"
#include "script/Object_Arguments.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

class ObjectSemanticsTest : public ValueFixture {
protected:
    static VXObjectBase* NewStruct()
    {
        RValue v = RValue_Undefined();
        JS_ObjectConstruct(&v);
        return v.obj;
    }
    static RValue With(RValue v, uint32_t attributes)
    {
        v.flags = attributes;
        return v;
    }
    static ScriptVar Own(VXObjectBase* object, const char* name)
    {
        ScriptVar out;
        JS_GetOwnProperty(object, &out.Value(), name);
        return out;
    }
    static ScriptVar Value(VXObjectBase* object, const char* name)
    {
        ScriptVar out;
        EXPECT_EQ(JS_GetValue(object, &out.Value(), name), 0);
        return out;
    }
    static int Define(VXObjectBase* object, const char* name, RValue value, bool strict = false)
    {
        return JS_DefineOwnProperty(object, name, &value, strict);
    }
};

// A get hook that answers every name with the class name of the object it
// is called on.
void ClassNameHook(VXObjectBase* object, RValue* out, const char* name)
{
    RValue_ReleaseRefs(out);
    if (std::strcmp(name, "whoAmI") == 0) RValue_InitString(out, object->className);
    else RValue_SetUnset(out);
}

TEST_F(ObjectSemanticsTest, LookupsFollowHooksAndPrototypesWithoutAddingNames)
{
    VXObjectBase* proto = NewStruct();
    VXObjectBase* object = NewStruct();
    object->prototype = proto;
    Define(proto, "speed", With(Real(4), 7));
    Define(proto, "size", With(Real(1), 7));
    Define(object, "size", With(Real(2), 7));

    EXPECT_EQ(Own(object, "speed").Kind(), VALUE_UNSET);
    EXPECT_EQ(Value(object, "speed").Real(), 4);
    EXPECT_EQ(Value(object, "size").Real(), 2);  // own shadows inherited
    EXPECT_EQ(Own(object, "size").Value().flags & kAttributeMask, 7u);
    EXPECT_TRUE(JS_HasProperty(object, "speed"));

    // Reading names nobody defined never gives them ids: arbitrary keys of
    // data must not grow the name tables.
    const char* fresh = "never_named_anywhere";
    ScriptVar out;
    JS_GetProperty(object, &out.Value(), fresh);
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    EXPECT_FALSE(JS_HasProperty(object, fresh));
    EXPECT_TRUE(JS_CanPut(object, fresh));
    JS_DeleteProperty(object, &out.Value(), fresh, false);
    EXPECT_TRUE(out.Bool());
    EXPECT_EQ(JS_GetValue(object, &out.Value(), fresh), 0);
    EXPECT_EQ(Variable_FindByKind(fresh, 0), -1);

    // Each object of the chain is asked through its own hook or the nearest
    // one above it, called on that object; the own-hook lookup calls the
    // nearest hook on the object itself.
    VXObjectBase* top = NewStruct();
    top->className = "Top";
    top->getOwnProperty = ClassNameHook;
    proto->prototype = top;
    proto->getOwnProperty = nullptr;
    proto->className = "Middle";
    object->getOwnProperty = nullptr;
    object->className = "Bottom";
    JS_GetProperty(object, &out.Value(), "whoAmI");
    EXPECT_STREQ(out.Text(), "Bottom");
    JS_GetOwnPropertyHook(proto, &out.Value(), "whoAmI");
    EXPECT_STREQ(out.Text(), "Middle");
}

struct DefineCase {
    const char* what;
    bool present;
    double current;
    uint32_t currentAttributes;
    bool extensible;
    double value;
    uint32_t valueAttributes;
    int expected;       // with strict off; strict gives 2 for a rejection
    double stored;      // the member's value afterwards
    uint32_t storedAttributes;
};

TEST_F(ObjectSemanticsTest, DefineFollowsTheAttributeRules)
{
    const DefineCase cases[] = {
        {"new member", false, 0, 0, true, 5, 7, 1, 5, 7},
        {"new member on a sealed object", false, 0, 0, false, 5, 7, 0, 0, 0},
        {"frozen member, other value", true, 1, 0, true, 5, 0, 0, 1, 0},
        {"frozen member, same value and bits", true, 1, 0, true, 1, 0, 1, 1, 0},
        {"frozen member made writable", true, 1, 0, true, 1, 4, 0, 1, 0},
        {"fixed but writable member", true, 1, 4, true, 5, 4, 1, 5, 4},
        {"fixed member made configurable", true, 1, 4, true, 1, 6, 0, 1, 4},
        {"fixed member made enumerable", true, 1, 4, true, 1, 5, 0, 1, 4},
        {"configurable read-only member", true, 1, 2, true, 5, 2, 1, 5, 2},
        {"existing member of a sealed object", true, 1, 7, false, 5, 7, 1, 5, 7},
    };
    for (const DefineCase& c : cases) {
        for (bool strict : {false, true}) {
            VXObjectBase* object = NewStruct();
            if (c.present) Define(object, "m", With(Real(c.current), c.currentAttributes));
            if (!c.extensible) object->flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
            const int expected = (c.expected == 0 && strict) ? 2 : c.expected;
            EXPECT_EQ(Define(object, "m", With(Real(c.value), c.valueAttributes), strict), expected)
                << c.what << (strict ? " (strict)" : "");
            const ScriptVar after = Own(object, "m");
            if (!c.present && c.expected == 0) {
                EXPECT_EQ(after.Kind(), VALUE_UNSET) << c.what;
                continue;
            }
            EXPECT_EQ(after.Real(), c.stored) << c.what;
            EXPECT_EQ(after.Value().flags & kAttributeMask, c.storedAttributes) << c.what;
        }
    }
    // An unset value changes nothing.
    VXObjectBase* object = NewStruct();
    Define(object, "m", With(Real(3), 7));
    EXPECT_EQ(Define(object, "m", Kind(VALUE_UNSET)), 1);
    EXPECT_EQ(Own(object, "m").Real(), 3);
}

// --- Accessors: a getter and a setter that are builtins over one struct.

VXObjectBase* g_seenSelf = nullptr;
double g_setValue = 0;

void GetterBody(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue*)
{
    g_seenSelf = self;
    result.InitReal(argc == 0 ? 42 : -1);
}

void SetterBody(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    g_seenSelf = self;
    g_setValue = argc == 1 ? args[0].AsReal() : -1;
}

RValue NewAccessor(BuiltinFunction getter, BuiltinFunction setter)
{
    VXObjectBase* accessor = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
    BuiltinFunction bodies[2] = {getter, setter};
    for (int i = 0; i < 2; ++i) {
        if (!bodies[i]) continue;
        accessor->slots[i].obj = JS_CreateNativeFunction(bodies[i], 0, false);
        accessor->slots[i].kind = VALUE_ACCESSOR;
    }
    RValue v = RValue_Undefined();
    v.obj = accessor;
    v.kind = VALUE_OBJECT;
    v.flags = 7;
    return v;
}

TEST_F(ObjectSemanticsTest, PutHonoursWritabilityExtensibilityAndAccessors)
{
    VXObjectBase* proto = NewStruct();
    VXObjectBase* object = NewStruct();
    object->prototype = proto;

    RValue one = Real(1);
    JS_Put(object, &one, "fresh", false);
    EXPECT_EQ(Own(object, "fresh").Value().flags & kAttributeMask, 7u);  // new members get 7
    RValue two = Real(2);
    Define(object, "counted", With(Real(0), 5));  // enumerable, writable
    JS_Put(object, &two, "counted", false);
    EXPECT_EQ(Own(object, "counted").Real(), 2);
    EXPECT_EQ(Own(object, "counted").Value().flags & kAttributeMask, 5u);  // its bits kept

    // Read-only own and inherited members refuse the put; strict reports.
    Define(object, "fixed", With(Real(9), 0));
    Define(proto, "inheritedFixed", With(Real(9), 0));
    for (const char* name : {"fixed", "inheritedFixed"}) {
        s_errors.clear();
        JS_Put(object, &two, name, true);
        EXPECT_EQ(Value(object, name).Real(), 9) << name;
        EXPECT_EQ(LastError(), "NoMessage") << name;
    }
    EXPECT_EQ(Own(object, "inheritedFixed").Kind(), VALUE_UNSET);

    // A sealed object takes no new member but updates its writable ones.
    object->flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    JS_Put(object, &two, "brandNew", false);
    EXPECT_EQ(Own(object, "brandNew").Kind(), VALUE_UNSET);
    JS_Put(object, &one, "counted", false);
    EXPECT_EQ(Own(object, "counted").Real(), 1);
    object->flags |= OBJECT_FLAG_EXTENSIBLE;

    // An inherited accessor: the setter runs on the object, the getter gives
    // the value; nothing lands on the object itself.
    RValue accessor = NewAccessor(GetterBody, SetterBody);
    Define(proto, "level", accessor);
    RValue seven = Real(7);
    EXPECT_EQ(JS_Put(object, &seven, "level", false), 0);
    EXPECT_EQ(g_setValue, 7);
    EXPECT_EQ(g_seenSelf, object);
    EXPECT_EQ(Own(object, "level").Kind(), VALUE_UNSET);
    EXPECT_EQ(Value(object, "level").Real(), 42);

    // Without a setter the put is refused; without a getter the value is
    // undefined.
    Define(object, "readOnly", NewAccessor(GetterBody, nullptr));
    Define(object, "writeOnly", NewAccessor(nullptr, SetterBody));
    EXPECT_FALSE(JS_CanPut(object, "readOnly"));
    EXPECT_TRUE(JS_CanPut(object, "writeOnly"));
    EXPECT_EQ(Value(object, "writeOnly").Kind(), VALUE_UNDEFINED);

    // Switching a configurable data member to an accessor keeps only the
    // enumerable and configurable bits the member had.
    Define(object, "flip", With(Real(1), 6));
    EXPECT_EQ(Define(object, "flip", NewAccessor(GetterBody, nullptr)), 1);
    EXPECT_EQ(Own(object, "flip").Value().flags & kAttributeMask, 6u);
    EXPECT_EQ(Value(object, "flip").Real(), 42);
    Define(object, "fixedFlip", With(Real(1), 5));
    EXPECT_EQ(Define(object, "fixedFlip", With(NewAccessor(GetterBody, nullptr), 5)), 0);
    EXPECT_EQ(Value(object, "fixedFlip").Real(), 1);
}

TEST_F(ObjectSemanticsTest, DeleteRemovesOnlyConfigurableMembers)
{
    VXObjectBase* object = NewStruct();
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "payload");
    Define(object, "gone", With(text, 7));
    RValue_ReleaseRefs(&text);
    Define(object, "kept", With(Real(1), 5));

    ScriptVar out;
    JS_DeleteProperty(object, &out.Value(), "gone", false);
    EXPECT_EQ(out.Kind(), VALUE_BOOL);
    EXPECT_TRUE(out.Bool());
    EXPECT_FALSE(JS_HasProperty(object, "gone"));

    JS_DeleteProperty(object, &out.Value(), "kept", true);
    EXPECT_FALSE(out.Bool());
    EXPECT_EQ(LastError(), "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(Value(object, "kept").Real(), 1);

    // A deleted member is absent: a sealed object refuses it again.
    object->flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(Define(object, "gone", With(Real(3), 7)), 0);
}

// --- Argument objects and array-like element stores.

TEST_F(ObjectSemanticsTest, ArgumentObjectsHoldCountedElementsWithinTheirCount)
{
    CScriptRef* callee = JS_CreateNativeFunction(GetterBody, 4, false);
    RValue args[3] = {Real(10), RValue_Undefined(), Real(30)};
    RValue_InitString(&args[1], "twenty");
    ScriptVar arguments;
    JS_CreateArguments(&arguments.Value(), callee, 3, args, false);
    RValue_ReleaseRefs(&args[1]);  // the object keeps its own count

    VXObjectBase* object = arguments.Value().obj;
    EXPECT_STREQ(object->className, "Arguments");
    EXPECT_EQ(Value(object, "length").Real(), 3);
    EXPECT_EQ(Own(object, "length").Value().flags & kAttributeMask, 6u);
    EXPECT_EQ(Value(object, "0").Real(), 10);
    EXPECT_STREQ(Value(object, "1").Text(), "twenty");
    EXPECT_EQ(Value(object, "3").Kind(), VALUE_UNSET);  // room for the declared 4, no element
    EXPECT_EQ(RValue_AsObject(&Value(object, "callee").Value()), callee);
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(object)), 3);

    ScriptVar out;
    JS_DeleteProperty(object, &out.Value(), "5", false);
    EXPECT_FALSE(out.Bool());
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(object)), 3);
    JS_DeleteProperty(object, &out.Value(), "1", false);
    EXPECT_TRUE(out.Bool());
    EXPECT_EQ(Value(object, "1").Kind(), VALUE_UNDEFINED);
    // An element that holds undefined is still the element a put assigns,
    // not a new member beside it.
    RValue twelve = Real(12);
    JS_Put(object, &twelve, "1", false);
    EXPECT_EQ(Value(object, "1").Real(), 12);
    EXPECT_EQ(JS_ElementStore(object)->slots[1].Kind(), VALUE_REAL);

    // An element is assigned in place; a number past the elements becomes
    // an ordinary member and the count stays.
    RValue eleven = Real(11);
    JS_Put(object, &eleven, "0", false);
    EXPECT_EQ(Value(object, "0").Real(), 11);
    EXPECT_EQ(JS_ElementStore(object)->slots[0].flags & kAttributeMask, 7u);
    JS_Put(object, &eleven, "6", false);
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(object)), 3);
    EXPECT_EQ(Value(object, "6").Real(), 11);
    EXPECT_EQ(Value(object, "length").Real(), 3);

    // Printing lists the members ("length", "callee", "6"), never the
    // element store.
    const std::string text = TextOf(arguments.Value());
    size_t pairs = 0;
    for (size_t at = text.find(" : "); at != std::string::npos; at = text.find(" : ", at + 1)) ++pairs;
    EXPECT_EQ(pairs, 3u) << text;

    ScriptVar strict;
    JS_CreateArguments(&strict.Value(), callee, 0, nullptr, true);
    EXPECT_EQ(Own(strict.Value().obj, "callee").Kind(), VALUE_UNSET);
}

TEST_F(ObjectSemanticsTest, ArrayPutStoresElementsAndOtherNamesAsMembers)
{
    VXObjectBase* array = NewStruct();
    array->className = "Array";
    VXObjectBase* store = VXObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false, 0);
    RValue* cell = array->SlotAt(1);
    cell->obj = store;
    cell->kind = VALUE_OBJECT;

    RValue five = Real(5);
    Array_Put(array, &five, "2");
    EXPECT_EQ(JS_ElementCount(store), 3);
    ScriptVar out;
    const RValue arrayValue = [&] {
        RValue v = RValue_Undefined();
        v.obj = array;
        v.kind = VALUE_OBJECT;
        return v;
    }();
    const RValue indices[] = {Real(2.9), Int32(0), Real(-1), Real(3)};
    const uint32_t kinds[] = {VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(JS_GetElement(&arrayValue, &indices[i], &out.Value()));
        EXPECT_EQ(out.Kind(), kinds[i]) << i;
    }
    EXPECT_EQ(store->slots[2].flags, kAttributesReadOnly);

    // A number beyond any element store is an ordinary member of the store;
    // a name that is no number goes to the array itself.
    Array_Put(array, &five, "99999999999");
    EXPECT_EQ(JS_ElementCount(store), 3);
    EXPECT_EQ(Own(store, "99999999999").Real(), 5);
    Array_Put(array, &five, "size");
    EXPECT_EQ(Own(array, "size").Real(), 5);

    // Growth keeps earlier elements and makes the gap undefined.
    for (int i = 3; i < 40; i += 7) Array_Put(array, &five, std::to_string(i).c_str());
    EXPECT_EQ(JS_ElementCount(store), 39);
    EXPECT_EQ(store->slots[2].AsReal(), 5);
    EXPECT_EQ(store->slots[4].Kind(), VALUE_UNDEFINED);
    EXPECT_GE(store->slotCapacity, store->slotCount);
}

// --- The shared prototypes and struct printing.

TEST_F(ObjectSemanticsTest, PlainStructsShareThePrototypeThatPrintsThem)
{
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    EXPECT_EQ(a->prototype, b->prototype);
    EXPECT_EQ(a->prototype, JS_ObjectPrototype());
    EXPECT_STREQ(a->className, "Object");
    VXObjectBase* fresh = JS_CreateObjectPrototype();
    EXPECT_NE(fresh, JS_ObjectPrototype());
    EXPECT_EQ(fresh->prototype, nullptr);
    EXPECT_TRUE(JS_HasProperty(fresh, "toString"));

    RValue hi = RValue_Undefined();
    RValue_InitString(&hi, "hi");
    Define(a, "name", With(hi, 7));
    RValue_ReleaseRefs(&hi);
    Define(a, "gone", With(Real(1), 7));
    ScriptVar out;
    JS_DeleteProperty(a, &out.Value(), "gone", false);
    Define(a, "nothing", With(RValue_Undefined(), 7));
    RValue self = RValue_Undefined();
    self.obj = a;
    self.kind = VALUE_OBJECT;
    Define(a, "me", With(self, 7));
    // Members come in map order.
    const std::string text = TextOf(self);
    EXPECT_EQ(text.rfind("{ ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), " }") << text;
    EXPECT_NE(text.find("name : \"hi\""), std::string::npos) << text;
    EXPECT_NE(text.find("nothing : undefined"), std::string::npos) << text;
    EXPECT_NE(text.find("me : \"Warning: recursive struct found\""), std::string::npos) << text;
    EXPECT_EQ(text.find("gone"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 2) << text;

    // The conversions find toString through the hooks.
    ScriptVar converted;
    EXPECT_EQ(JS_ToString(&converted.Value(), &self), 0);
    EXPECT_NE(std::string(converted.Text()).find("name : hi"), std::string::npos) << converted.Text();
}

RValue& CompiledSum(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += args[i]->AsReal();
    result.AssignReal(sum);
    return result;
}

// valueOf is found through a get hook alone (no member holds it).
void ValueOfHook(VXObjectBase*, RValue* out, const char* name)
{
    RValue_ReleaseRefs(out);
    RValue_SetUnset(out);
    if (std::strcmp(name, "valueOf") != 0) return;
    auto* method = new CScriptRef();
    method->function = CompiledSum;
    out->obj = method;
    out->kind = VALUE_OBJECT;
}

TEST_F(ObjectSemanticsTest, ConversionsLookMethodsUpThroughHooks)
{
    VXObjectBase* object = NewStruct();
    object->getOwnProperty = ValueOfHook;
    RValue value = RValue_Undefined();
    value.obj = object;
    value.kind = VALUE_OBJECT;
    ScriptVar number;
    EXPECT_EQ(JS_ToNumber(&number.Value(), &value), 0);
    EXPECT_EQ(number.Real(), 0);  // valueOf ran: no arguments, sum 0 (not NaN)
}

TEST_F(ObjectSemanticsTest, NativeFunctionsAndStaticLinks)
{
    CScriptRef* function = JS_CreateNativeFunction(GetterBody, 2, true);
    EXPECT_STREQ(function->className, "Function");
    EXPECT_EQ(Own(function, "length").Real(), 2);
    EXPECT_EQ(Own(function, "length").Value().flags, 0u);
    EXPECT_EQ(function->prototype, nullptr);  // no function prototype yet
    EXPECT_NE(function->construct, nullptr);

    VXObjectBase* methodProto = JS_CreateFunctionPrototype();
    EXPECT_EQ(JS_CreateFunctionPrototype(), methodProto);
    CScriptRef* named = JS_CreateNativeFunction(GetterBody, 0, false);
    EXPECT_EQ(named->prototype, methodProto);
    named->name = "spin";
    RValue method = RValue_Undefined();
    method.obj = named;
    method.kind = VALUE_OBJECT;
    EXPECT_EQ(TextOf(method), "function spin");

    // Constructed structs link to their constructor's static struct, which
    // links to its parent's: instanceof sees the whole chain.
    VXObjectBase* parentStatic = NewStruct();
    VXObjectBase* childStatic = NewStruct();
    VXObjectBase* made = NewStruct();
    made->LinkStatics(childStatic, parentStatic);
    RValue madeValue = RValue_Undefined();
    madeValue.obj = made;
    madeValue.kind = VALUE_OBJECT;
    function->staticStruct = parentStatic;
    EXPECT_EQ(Function_HasInstance(function, &madeValue), kInstanceTestYes);
    function->staticStruct = made;
    EXPECT_EQ(Function_HasInstance(function, &madeValue), kInstanceTestNo);
    // A value that is no object answers apart from "no".
    const RValue number = Real(1);
    EXPECT_EQ(Function_HasInstance(function, &number), kInstanceTestNotAnObject);
}

// Method values share a "[[Method]]" prototype whose toString prints them:
// their text is "function", then the name when they have one.
TEST_F(ObjectSemanticsTest, MethodValuesPrintThroughTheirSharedPrototype)
{
    auto* plain = new CScriptRef();
    plain->function = CompiledSum;
    auto* named = new CScriptRef();
    named->function = CompiledSum;
    named->name = "tally";
    ASSERT_NE(plain->prototype, nullptr);
    EXPECT_EQ(plain->prototype, named->prototype);
    EXPECT_STREQ(plain->prototype->className, "[[Method]]");
    EXPECT_NE(plain->prototype, JS_ObjectPrototype());

    RValue value = RValue_Undefined();
    value.obj = plain;
    value.kind = VALUE_OBJECT;
    EXPECT_EQ(TextOf(value), "function");
    value.obj = named;
    EXPECT_EQ(TextOf(value), "function tally");

    // Native function objects keep the function prototype instead.
    CScriptRef* native = JS_CreateNativeFunction(GetterBody, 0, false);
    EXPECT_EQ(native->prototype, JS_FunctionPrototype());
}

}  // namespace
