// Type queries, conversions, method values and weak references.
//
// Methods made by `method` are collector objects; the unbound ones made from
// a function number are cached and kept alive for the run, so two unbound
// calls with the same number give the same method.
#include "function/Function_Types.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "data/Script_Table.h"
#include "function/Function_Support.h"
#include "function/Function_Text.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/JS_Conversions.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"

namespace {

// Answers what kind a script value is, converts between kinds, and makes, inspects and calls
// methods and weak references. The single-kind queries test the kind word alone, while is_nan and
// is_infinity may convert the value through QuietReal so that no error shows. F_Method is the
// centre of the method part: it resolves a self, finds the script or builtin, and reuses the map
// behind UnboundMethods, which Method_ForgetUnbound empties. Method_GetScriptIndex goes the other
// way, from a method back to its number. Function_Types_Init has to run before scripts can reach
// the builtins by name.
constexpr int32_t kFunctionIdNoInstance = -16;

// The release comes first because result may already hold something: F_IsInstanceof writes false
// up front and then writes its answer over it.
void SetBool(RValue& result, bool b)
{
    RValue_ReleaseRefs(&result);
    result.InitBool(b);
}

void SetObject(RValue& result, VXObjectBase* object)
{
    RValue_ReleaseRefs(&result);
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// The whole kind word is compared: a value whose high kind bits are set
// answers none of the single-kind tests.
bool KindIs(int argc, RValue* args, uint32_t kind) { return argc >= 1 && args[0].kind == kind; }

#define KIND_QUERY(name, kindNumber) \
    FUNCTION_BUILTIN(name) { SetBool(result, KindIs(argc, args, kindNumber)); }

KIND_QUERY(F_IsReal, VALUE_REAL)
KIND_QUERY(F_IsString, VALUE_STRING)
KIND_QUERY(F_IsArray, VALUE_ARRAY)
KIND_QUERY(F_IsUndefined, VALUE_UNDEFINED)
KIND_QUERY(F_IsInt32, VALUE_INT32)
KIND_QUERY(F_IsInt64, VALUE_INT64)
KIND_QUERY(F_IsPtr, VALUE_PTR)
KIND_QUERY(F_IsBool, VALUE_BOOL)

#undef KIND_QUERY

FUNCTION_BUILTIN(F_IsNumeric)
{
    if (argc < 1) return SetBool(result, false);
    const uint32_t k = args[0].Kind();
    SetBool(result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF);
}

FUNCTION_BUILTIN(F_IsStruct)
{
    // Anything held as an object except an instance passes, so a method or a weak reference is a
    // struct as well: is_struct and is_method can both be true for one value.
    SetBool(result, KindIs(argc, args, VALUE_OBJECT) && args[0].obj && args[0].obj->kind != OBJECT_KIND_INSTANCE);
}

FUNCTION_BUILTIN(F_IsMethod)
{
    SetBool(result, KindIs(argc, args, VALUE_OBJECT) && args[0].obj && args[0].obj->IsMethod());
}

FUNCTION_BUILTIN(F_IsCallable) { SetBool(result, argc >= 1 && RValue_IsCallable(&args[0])); }

// The real of a value read with errors held back (and the error state put
// back as it was).
double QuietReal(const RValue* v)
{
    ErrorState& state = Error_State();
    const bool suppressed = state.suppressed;
    const bool occurred = state.errorOccurred;
    // Set before the conversion and undone after it. Both saved fields go back, so a failed
    // conversion leaves no error behind, and an outer caller that had suppressed errors still has
    // them suppressed.
    state.suppressed = true;
    const double d = RValue_ToReal(v);
    state.suppressed = suppressed;
    state.errorOccurred = occurred;
    return d;
}

FUNCTION_BUILTIN(F_IsNan)
{
    if (argc < 1) return SetBool(result, true);
    const RValue* v = &args[0];
    switch (v->kind) {
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        double d;
        // Text is judged by whether it parses: "12" answers false, "abc" answers true, and so does
        // a null text. d is needed only as the place for the parsed number.
        SetBool(result, !text || !RValue_ParseNumber(text, &d));
        return;
    }
    case VALUE_ARRAY:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
        SetBool(result, true);
        return;
    default:
        SetBool(result, std::isnan(QuietReal(v)));
    }
}

FUNCTION_BUILTIN(F_IsInfinity) { SetBool(result, argc >= 1 && std::isinf(QuietReal(&args[0]))); }

FUNCTION_BUILTIN(F_Typeof)
{
    if (argc < 1) return;
    const RValue* v = &args[0];
    const char* name;
    switch (v->Kind()) {
    case VALUE_REAL: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_ARRAY: name = "array"; break;
    case VALUE_PTR: name = "ptr"; break;
    case VALUE_VEC3: name = "vec3"; break;
    case VALUE_UNDEFINED: name = "undefined"; break;
    case VALUE_OBJECT: name = v->obj && v->obj->IsMethod() ? "method" : "struct"; break;
    case VALUE_INT32: name = "int32"; break;
    case VALUE_VEC4: name = "vec4"; break;
    case VALUE_VEC44: name = "vec44"; break;
    case VALUE_INT64: name = "int64"; break;
    case VALUE_ACCESSOR: name = "accessor"; break;
    case VALUE_NULL: name = "null"; break;
    case VALUE_BOOL: name = "bool"; break;
    case VALUE_ITERATOR: name = "iterator"; break;
    case VALUE_REF: name = "ref"; break;
    case VALUE_UNSET:
        Error_Raise("typeof : argument is unset");
        return;
    default: name = "unknown"; break;
    }
    RValue_SetConstString(&result, name);
}

// The name scripts know a class by: the compiled-script prefix dropped.
const char* ClassName(const char* name)
{
    // The prefix has 10 characters and the one after it is dropped too: "dvl_Script_Foo" gives
    // "Foo". The length test keeps a bare "dvl_Script" whole, as name + 11 would point past its
    // end. The answer points into the given text, so it lives only as long as that text.
    if (name && std::strncmp(name, "dvl_Script", 10) == 0 && std::strlen(name) >= 11) return name + 11;
    return name;
}

FUNCTION_BUILTIN(F_Instanceof)
{
    if (argc != 1) {
        Error_Raise("too many arguments to instanceof");
        return;
    }
    VXObjectBase* object = RValue_AsObject(&args[0]);
    if (!object) return;
    switch (object->kind) {
    case OBJECT_KIND_INSTANCE: RValue_SetConstString(&result, "instance"); return;
    case OBJECT_KIND_ACCESSOR: RValue_SetConstString(&result, "accessor"); return;
    case OBJECT_KIND_METHOD: RValue_SetConstString(&result, "function"); return;
    case OBJECT_KIND_WEAKREF: RValue_SetConstString(&result, "weakref"); return;
    case OBJECT_KIND_STRUCT: break;
    default: return;
    }
    // A struct with a prototype takes its class from there; its own className counts only when it
    // has none.
    const char* name = object->prototype ? object->prototype->className : object->className;
    if (!name) {
        RValue_SetConstString(&result, object == Variable_GlobalObject() ? "global" : "<unknown>");
        return;
    }
    name = ClassName(name);
    // This runs after ClassName, so the name is recognised with or without the compiled prefix:
    // "dvl_Script____struct___7" first becomes "___struct___7" and then "struct".
    if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
    RValue_SetString(&result, name);
}

// The table position of the script a method runs, searched from the last
// entry down: a script with a code object matches a method running that
// code, one without matches a method of its compiled function; -1 for none
// (a builtin's method, or a function that is no script).
int32_t MethodScriptPosition(const CScriptRef* method)
{
    if (!method || method->builtin || (!method->function && !method->codeEntry)) return -1;
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
        const CScript* script = Script_Data(i);
        if (!script) continue;
        // Going down, the highest of several matching positions wins. A script with code is never
        // matched by its compiled function, even if it has one.
        if (script->code ? script->code == method->codeEntry
                         : method->function && script->compiled && script->compiled->function == method->function)
            return i;
    }
    return -1;
}

// The script a method calls, or null (a builtin's method, or none).
const CScript* MethodScript(const CScriptRef* method)
{
    // A method with a compiled function and no code entry is looked up by that function directly.
    // If this finds nothing, the table scan below still gets a chance.
    if (method && !method->builtin && method->function && !method->codeEntry)
        if (const CScript* script = GameData_ScriptByFunction(method->function)) return script;
    const int32_t position = MethodScriptPosition(method);
    return position >= 0 ? Script_Data(position) : nullptr;
}

// The name of a constructor given as a method or a function number; null
// when it names nothing.
const char* ConstructorName(RValue* args, int n)
{
    if (args[n].Kind() == VALUE_OBJECT) {
        VXObjectBase* object = args[n].obj;
        if (!object || !object->IsMethod()) return nullptr;
        const CScript* script = MethodScript(static_cast<CScriptRef*>(object));
        return script ? script->name : nullptr;
    }
    const int32_t index = VXGI32(args, n);
    // Refused before the range tests: -1, and every number with bit 24 set, such as 16777216 + 5.
    if (index == -1 || (index & (1 << 24))) return nullptr;
    if (index >= 0 && index < Function_Count()) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(index, &name, &body, &count);
        return name;
    }
    // What is left is no builtin. Below kFunctionIdScript (100000) the number is a code index,
    // from there on a script position after subtraction: 100003 asks for script 3.
    const CScript* script =
        index < kFunctionIdScript ? Script_FindByCodeIndex(index) : GameData_Script(index - kFunctionIdScript);
    return script ? script->name : nullptr;
}

bool SameClass(const char* a, const char* b) { return a && b && std::strcmp(ClassName(a), ClassName(b)) == 0; }

FUNCTION_BUILTIN(F_IsInstanceof)
{
    // Written first, so that each early return below answers false.
    SetBool(result, false);
    if (argc < 2) return;
    const char* name = ConstructorName(args, 1);
    VXObjectBase* object = RValue_AsObject(&args[0]);
    if (!name || !object) return;
    switch (object->kind) {
    case OBJECT_KIND_STRUCT:
        // The walk starts at the prototype, so the struct's own className is not compared. It
        // climbs to the end of the chain, which makes a struct an instance of its parent
        // constructors too.
        for (VXObjectBase* p = object->prototype; p; p = p->prototype) {
            if (SameClass(p->className, name)) return SetBool(result, true);
        }
        return;
    case OBJECT_KIND_INSTANCE: {
        const auto* instance = static_cast<CInstance*>(object);
        // Only the instance's own object is compared, by its exact name; parent objects are not
        // searched and no prefix is dropped.
        SetBool(result, instance->object && instance->object->name && std::strcmp(instance->object->name, name) == 0);
        return;
    }
    case OBJECT_KIND_ACCESSOR: return SetBool(result, std::strcmp(name, "accessor") == 0);
    case OBJECT_KIND_METHOD: return SetBool(result, std::strcmp(name, "function") == 0);
    case OBJECT_KIND_WEAKREF: return SetBool(result, std::strcmp(name, "weakref") == 0);
    default: return;
    }
}

// --- Conversions.

FUNCTION_BUILTIN(F_Real)
{
    if (argc < 1) return;
    result.AssignReal(args[0].Kind() == VALUE_REAL ? args[0].val : RValue_ToReal(&args[0]));
}

FUNCTION_BUILTIN(F_Bool)
{
    if (argc >= 1) SetBool(result, RValue_ToBool(&args[0]));
}

FUNCTION_BUILTIN(F_Int64)
{
    if (argc >= 1) result.AssignInt64(RValue_ToInt64(&args[0]));
}

FUNCTION_BUILTIN(F_Ptr)
{
    if (argc < 1) return;
    const int64_t p = RValue_ToPointer(&args[0]);
    RValue_ReleaseRefs(&result);
    result.v64 = p;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

FUNCTION_BUILTIN(F_Chr)
{
    const int32_t code = argc >= 1 ? VXGI32(args, 0) : 0;
    // Four bytes hold the longest UTF-8 sequence. There is no terminator, so the length goes along
    // in n.
    char encoded[4];
    // No range check: a negative number is below 0x80 and gives its low
    // byte alone (none when that byte is 0, as for 0 itself).
    int n = 0;
    if (code < 0x80) {
        // For example -191 is 0xFFFFFF41, so its low byte 0x41 gives "A".
        encoded[0] = char(uint8_t(code));
        n = encoded[0] != 0 ? 1 : 0;
    } else {
        n = Text_Encode(uint32_t(code), encoded);
    }
    Function_SetText(result, encoded, uint64_t(n));
}

FUNCTION_BUILTIN(F_Ord)
{
    if (argc < 1) return;
    const char* text = VXGS(args, 0);
    const char* end = text + std::strlen(text);
    // Only the first character counts, and it is decoded whole, so a multi-byte one gives its code
    // point, not its first byte. Empty text gives 0.
    result.AssignReal(text < end ? double(Text_Next(&text, end)) : 0.0);
}

// --- Methods.

// The unbound method made for each function number.
std::unordered_map<int32_t, VXObjectBase*>& UnboundMethods()
{
    static std::unordered_map<int32_t, VXObjectBase*> cache;
    return cache;
}

void Bind(CScriptRef* method, VXObjectBase* self)
{
    if (!self) return;
    method->boundSelf = RValue_Undefined();
    method->boundSelf.obj = self;
    method->boundSelf.kind = VALUE_OBJECT;
    GC_WriteBarrier(method, self);
}

// A method made from a script is a "method" named after the script.
void NameAfterScript(CScriptRef* method, const CScript* script)
{
    if (!script) return;
    method->className = "method";
    method->name = script->name;
}

FUNCTION_BUILTIN(F_Method)
{
    if (argc < 2) return;
    // The bound self.
    VXObjectBase* bound = nullptr;
    // An object binds as given, undefined or -16 means unbound, -5 binds the global object, and
    // other numbers must find an instance or the call ends with an error.
    if (args[0].Kind() == VALUE_OBJECT) {
        bound = args[0].obj;
    } else if (args[0].Kind() != VALUE_UNDEFINED) {
        const int32_t id = VXGI32(args, 0);
        if (id != kFunctionIdNoInstance) {
            bound = id == -5 ? Variable_GlobalObject() : Instance_FindFirstById(self, other, id);
            if (!bound) {
                Error_Raise("Unable to find instance for id %d", id);
                return;
            }
        }
    }
    if (args[1].Kind() == VALUE_OBJECT) {
        VXObjectBase* object = args[1].obj;
        if (!object || !object->IsMethod()) return;
        auto* source = static_cast<CScriptRef*>(object);
        // The source is never changed: a script's method is rebuilt as a new object, so binding it
        // to another self leaves earlier holders of the source alone.
        const CScript* script = MethodScript(source);
        if (!script) {
            // A builtin's method is returned as it is.
            RValue_Assign(&result, &args[1]);
            return;
        }
        RValue made = RValue_Undefined();
        // With codeEntry set, MethodScript found its script through the same table search that
        // MethodScriptPosition repeats below, so the position cannot be -1 there.
        if (source->codeEntry) {
            // A script run by the interpreter: its method made anew, keeping
            // the locals its source was made with.
            if (!Method_FromFunctionId(&made, kFunctionIdScript + MethodScriptPosition(source))) return;
            auto* method = static_cast<CScriptRef*>(made.obj);
            if ((method->capturedScope = source->capturedScope)) GC_WriteBarrier(method, method->capturedScope);
        } else {
            Method_Create(&made, source->function, nullptr);
        }
        auto* method = static_cast<CScriptRef*>(made.obj);
        NameAfterScript(method, script);
        Bind(method, bound);
        RValue_Assign(&result, &made);
        return;
    }
    const int32_t index = VXGI32(args, 1);
    if (!bound) {
        // The lookup uses the number exactly as given and happens only without a self, since a
        // cached method is shared by everyone who asks for that number.
        auto found = UnboundMethods().find(index);
        if (found != UnboundMethods().end()) return SetObject(result, found->second);
    }
    // Must come before the mask: -1 & 0xFFFFFF is 16777215, which would be treated as a function
    // number.
    if (index == -1) return;
    // Only the low 24 bits are compared, so a builtin's number with bit 24 set still finds it:
    // 16777216 + 5 gives builtin 5. Once past this test, bit 24 means there is no method to make.
    if ((index & 0xFFFFFF) < Function_Count()) {
        // A builtin: a native function object of its own, never cached.
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(index & 0xFFFFFF, &name, &body, &count);
        CScriptRef* native = JS_CreateNativeFunction(body, count, false);
        Bind(native, bound);
        SetObject(result, native);
        return;
    }
    if (index & (1 << 24)) return;
    RValue made = RValue_Undefined();
    if (!Method_FromFunctionId(&made, index)) return;
    auto* method = static_cast<CScriptRef*>(made.obj);
    NameAfterScript(method, GameData_Script(index - kFunctionIdScript));
    Bind(method, bound);
    if (method->codeEntry) {
        // A bytecode function made inside bytecode sees the locals of the
        // call that made it: one method per call, never cached.
        if ((method->capturedScope = Method_CurrentScope())) GC_WriteBarrier(method, method->capturedScope);
        SetObject(result, method);
        return;
    }
    // A bound method is left out of the map, or the next unbound call with that number would get
    // this one's self. GCContainer_Add goes with the map entry, because a plain C++ map keeps no
    // collector object alive by itself.
    if (!bound) {
        UnboundMethods()[index] = method;
        GCContainer_Add(method);
    }
    SetObject(result, method);
}

// The method argument; arrays, pointers, vectors, accessors and iterators
// raise the callable test's error.
CScriptRef* MethodArg(int argc, RValue* args)
{
    if (argc < 1 || !JS_IsCallable(&args[0])) return nullptr;
    return static_cast<CScriptRef*>(args[0].obj);
}

FUNCTION_BUILTIN(F_MethodGetIndex)
{
    CScriptRef* method = MethodArg(argc, args);
    if (method) result.AssignReal(Method_GetScriptIndex(method));
}

FUNCTION_BUILTIN(F_MethodGetSelf)
{
    CScriptRef* method = MethodArg(argc, args);
    if (!method || method->boundSelf.Kind() != VALUE_OBJECT || !method->boundSelf.obj) return;
    VXObjectBase* bound = method->boundSelf.obj;
    // An instance is given back as its id; a struct or the global object as the object itself.
    if (bound->kind == OBJECT_KIND_INSTANCE) result.AssignReal(static_cast<CInstance*>(bound)->id);
    else SetObject(result, bound);
}

FUNCTION_BUILTIN(F_MethodCall)
{
    if (argc < 2) return;
    if (args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        Error_Raise("method_call : argument 1 must be an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].arr;
    const int32_t length = array->length;
    const double offset = argc >= 3 ? double(VXGI32(args, 2)) : 0.0;
    const double count = argc >= 4 ? double(VXGI32(args, 3)) : double(length);
    // By default the walk starts at 0 and covers the whole length. Array_Walk fits offset and
    // count to the array, and walk.At(k) gives the source position for call argument k.
    const ArrayWalk walk = Array_Walk(length, offset, count);
    // Counted copies: the call may change the array.
    std::vector<RValue> values(static_cast<size_t>(walk.count));
    std::vector<RValue*> pointers(static_cast<size_t>(walk.count));
    for (int32_t k = 0; k < walk.count; ++k) {
        RValue_CopyInit(&values[size_t(k)], array->ElementAt(walk.At(k)));
        // Method_Call takes pointers into values, so values must not grow or be resized once this
        // loop has started.
        pointers[size_t(k)] = &values[size_t(k)];
    }
    // Declared after values, so it is destroyed before it and releases the copies while they still
    // exist, also when the call leaves by an exception.
    struct Release {
        std::vector<RValue>& v;
        ~Release()
        {
            for (RValue& x : v) RValue_ReleaseRefs(&x);
        }
    } release{values};
    Method_Call(self, other, result, walk.count, &args[0], pointers.data());
}

// --- Weak references.

FUNCTION_BUILTIN(F_WeakRefCreate)
{
    if (argc != 1) {
        Error_Raise("incorrect number of arguments to weak_ref_create");
        return;
    }
    VXObjectBase* target = RValue_AsObject(&args[0]);
    if (!target) {
        Error_Raise("invalid argument passed to weak_ref_create");
        return;
    }
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    SetObject(result, weak);
}

CWeakRef* WeakRefOf(const RValue* v)
{
    VXObjectBase* object = RValue_AsObject(v);
    return object && object->kind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(object) : nullptr;
}

FUNCTION_BUILTIN(F_WeakRefAlive)
{
    if (argc != 1) {
        Error_Raise("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (CWeakRef* weak = WeakRefOf(&args[0])) SetBool(result, weak->Target() != nullptr);
}

FUNCTION_BUILTIN(F_WeakRefAnyAlive)
{
    if (argc < 1 || argc > 3) {
        Error_Raise("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY) {
        Error_Raise("first argument to weak_ref_any_alive is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].arr;
    if (!array) {
        Error_Raise("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int32_t index = argc >= 2 ? VXGI32(args, 1) : 0;
    int64_t length = argc >= 3 ? VXGI32(args, 2) : array->length;
    // A negative start uses up part of the length: index -2 with length 5 covers positions 0 to 2,
    // since 5 - 2 = 3. The 64-bit length keeps the sum from overflowing.
    if (index < 0) length += index;
    const int64_t start = std::max(index, 0);
    if (start >= array->length) return;
    // The range is cut at the end of the array: start 2 and length 5 in an array of 4 checks 2
    // elements. An empty range leaves result unwritten, which is not the same as false.
    const int64_t n = std::min<int64_t>(length, array->length - start);
    if (n <= 0) return;
    bool alive = false;
    for (int64_t i = start; i < start + n; ++i) {
        CWeakRef* weak = WeakRefOf(array->ElementAt(int32_t(i)));
        // One element that is no weak reference spoils the whole answer, so the loop runs on even
        // after a live one is found.
        if (!weak) return;  // undefined
        alive = alive || weak->Target() != nullptr;
    }
    SetBool(result, alive);
}

}  // namespace

int32_t Method_GetScriptIndex(const CScriptRef* method)
{
    if (!method) return -1;
    if (!method->builtin) {
        const int32_t position = MethodScriptPosition(method);
        return position >= 0 ? kFunctionIdScript + position : -1;
    }
    // Builtins are found by their body, from the highest number down. A body registered under
    // several names, such as F_VariableStructRemove, therefore gives the highest of its numbers,
    // not always the one the method was made with.
    for (int32_t i = Function_Count() - 1; i >= 0; --i) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(i, &name, &body, &count);
        if (body == method->builtin) return i;
    }
    return -1;
}

// Only the map entries go; the next unbound request for a number makes a new method, so it is no
// longer the same object as one handed out before.
void Method_ForgetUnbound() { UnboundMethods().clear(); }

void Function_Types_Init()
{
    Function_Add("is_real", F_IsReal, 1, 0);
    Function_Add("is_numeric", F_IsNumeric, 1, 0);
    Function_Add("is_string", F_IsString, 1, 0);
    Function_Add("is_array", F_IsArray, 1, 0);
    Function_Add("is_undefined", F_IsUndefined, 1, 0);
    Function_Add("is_int32", F_IsInt32, 1, 0);
    Function_Add("is_int64", F_IsInt64, 1, 0);
    Function_Add("is_ptr", F_IsPtr, 1, 0);
    Function_Add("is_bool", F_IsBool, 1, 0);
    Function_Add("is_struct", F_IsStruct, 1, 0);
    Function_Add("is_method", F_IsMethod, 1, 0);
    Function_Add("is_callable", F_IsCallable, 1, 0);
    Function_Add("is_nan", F_IsNan, 1, 0);
    Function_Add("is_infinity", F_IsInfinity, 1, 0);
    Function_Add("typeof", F_Typeof, 1, 0);
    Function_Add("instanceof", F_Instanceof, 1, 0);
    Function_Add("is_instanceof", F_IsInstanceof, 2, 0);
    Function_Add("real", F_Real, 1, 0);
    Function_Add("bool", F_Bool, 1, 0);
    Function_Add("int64", F_Int64, 1, 0);
    Function_Add("ptr", F_Ptr, 1, 0);
    Function_Add("chr", F_Chr, 1, 0);
    Function_Add("ord", F_Ord, 1, 0);
    Function_Add("method", F_Method, 2, 0);
    Function_Add("method_get_index", F_MethodGetIndex, 1, 0);
    Function_Add("method_get_self", F_MethodGetSelf, 1, 0);
    // -1 marks a variable argument count; such a body has to test argc itself, as F_MethodCall and
    // F_WeakRefAnyAlive do.
    Function_Add("method_call", F_MethodCall, -1, 0);
    Function_Add("weak_ref_create", F_WeakRefCreate, 1, 0);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1, 0);
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1, 0);
}
