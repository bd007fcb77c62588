// The runtime's internal builtins (see Internal_Builtins.h).
//
// Each body follows the builtin contract (Builtin_Table.h): the arguments
// are the caller's values copied bit for bit, so nothing here releases an
// argument or keeps one without a counted copy.
#include "script/Internal_Builtins.h"

#include <cstring>
#include <memory>

#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Frame.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/Script_Owner.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"
#include "script/Script_With.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

// Implements the script runtime's helper builtins: object, array and accessor literals,
// construction, type tests, exception steps and test output. Function_Internal_Init binds the
// bodies to names; afterwards script calls reach them with the caller's arguments, and those that
// yield a value write it into result. Construction is the longest path: a script id becomes a
// method value, the new struct is linked to the method's static struct, and the constructor then
// runs on it. Links stored into existing objects are followed by a GC write barrier, and the
// failing paths raise an error or throw, then return. The exception builtins work on state kept by
// the interpreter, so their order of calls has to match its try records.
constexpr size_t kScriptPrefixLength = 11;  // "dvl_Script_"
constexpr uint32_t kCodeIndexMask = 0x7FFFFFFF;

// Lets a body read argument i without checking argc first: a missing one reads as the shared
// undefined value. That value is shared, so the reference must stay read-only.
const RValue& Argument(int argc, RValue* args, int i) { return i < argc ? args[i] : *Code_SharedUndefined(); }

// Overwrites the three fields directly and releases nothing, so result must not hold a value that
// still needs releasing. A null object is allowed and gives a value of object kind with a null
// pointer, which is why other bodies test obj before using it.
void SetObject(RValue& result, VXObjectBase* object)
{
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Pointers to args[first ..], the form Method_Call takes.
class ArgumentPointers {
public:
    // Skips the first arguments: argc 3 with first 1 gives a count of 2, pointing at args[1] and
    // args[2], and argc 0 gives 0 rather than a negative count. The pointers refer to the caller's
    // array, so args must outlive this object.
    ArgumentPointers(int argc, RValue* args, int first) : m_count(argc > first ? argc - first : 0)
    {
        // Up to 16 pointers fit in m_stack, where m_pointers already points from its member
        // initialiser. A count of 17 or more moves m_pointers to a heap block owned by m_heap.
        if (m_count > kOnStack) {
            m_heap = std::make_unique<RValue*[]>(size_t(m_count));
            m_pointers = m_heap.get();
        }
        for (int i = 0; i < m_count; ++i) m_pointers[i] = &args[first + i];
    }
    int Count() const { return m_count; }
    RValue** Pointers() { return m_pointers; }

private:
    static constexpr int kOnStack = 16;
    int m_count;
    RValue* m_stack[kOnStack];
    std::unique_ptr<RValue*[]> m_heap;
    RValue** m_pointers = m_stack;
};

// --- Object and array literals.

// The constructor value of `new` for a script id: the global variable named
// after the script, made (an unbound method) when it does not exist yet.
void ScriptConstructor(int32_t id, RValue* out)
{
    // Function ids of scripts start at kFunctionIdScript, so subtracting it gives the script's
    // index.
    const CScript* script = GameData_Script(id - kFunctionIdScript);
    const char* compiledName = script && script->compiled ? script->compiled->name : nullptr;
    VXObjectBase* global = Variable_GlobalObject();
    // At least one character must follow the 11-character prefix, or the global would get an empty
    // name. For example, dvl_Script_Foo has 14 characters and yields Foo.
    if (global && compiledName && std::strlen(compiledName) > kScriptPrefixLength) {
        const char* name = compiledName + kScriptPrefixLength;
        // An existing global wins, so repeated construction from one script id reuses the same
        // method object, along with the static struct it carries.
        if (global->HasMember(name)) {
            RValue_Assign(out, global->FindMemberByName(name));
            return;
        }
        // The global is added only when the method could be made, so a failed lookup does not
        // leave a bad entry for later calls to find.
        if (Method_FromFunctionId(out, id)) global->AddValue(name, out, 0);
        return;
    }
    // Without a usable name or a global object, the method is made for this call and not recorded
    // as a global.
    Method_FromFunctionId(out, id);
}

void F_NewDVLObject(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    // The struct is created before the constructor is checked, so result already holds an object
    // on each error path below.
    JS_ObjectConstruct(&result);
    VXObjectBase* created = result.obj;

    const RValue& first = Argument(argc, args, 0);
    ScriptVar constructor;
    if (first.Kind() == VALUE_OBJECT) {
        RValue_Assign(&constructor.Value(), &first);
    } else if (first.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        // An unset value is a name that does not exist and gives a reference error; other
        // unsuitable values fall through to the method check and its own message.
        return;
    } else if (IsNumberKind(first.Kind())) {
        const int32_t id = RValue_ToInt32(&first);
        // Numbers below kFunctionIdScript, or naming no existing script, leave constructor
        // unassigned, and the method check below then rejects it.
        if (id >= kFunctionIdScript && GameData_ScriptExists(id)) ScriptConstructor(id, &constructor.Value());
    }

    VXObjectBase* object = RValue_AsObject(&constructor.Value());
    if (!object || !object->IsMethod()) {
        Error_Raise("Trying to construct something that isn't a function");
        return;
    }
    auto* method = static_cast<CScriptRef*>(object);
    // The prototype is linked before the constructor runs, so its body can already reach the
    // static members through the struct.
    if (method->staticStruct) {
        created->prototype = method->staticStruct;
        GC_WriteBarrier(created, method->staticStruct);
    }
    // Keeps the new struct rooted while the constructor runs script code that may trigger a
    // collection.
    GCRootScope parent(created);
    // The method's bound-self slot records the struct under construction;
    // its kind stays, so an unbound method stays unbound.
    method->boundSelf.obj = created;
    GC_WriteBarrier(method, created);
    if (method->codeEntry) {
        created->className = method->codeEntry->name;
        // The name also goes onto the prototype, which is the method's static struct and so shared
        // by the structs made from it.
        if (created->prototype) created->prototype->className = method->codeEntry->name;
    }
    if (!(method->flags & OBJECT_FLAG_CONSTRUCTOR)) Error_Raise("target function for 'new' must be a constructor");
    ArgumentPointers rest(argc, args, 1);
    // Receives whatever the constructor returns and is then dropped; the value of the expression
    // stays the struct already in result.
    ScriptVar scratch;
    // The new struct runs as self and the caller's self takes the second place, where bodies here
    // receive other. Argument 0 is the constructor, so its own arguments start at args[1].
    Method_Call(created, self, scratch.Value(), rest.Count(), &constructor.Value(), rest.Pointers());
}

void F_NewDVLArray(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    // No owner during the fill: the literal belongs to nobody until a
    // writer takes it.
    ScriptOwnerScope noOwner(nullptr);
    GCRootScope parent(self);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    array->IncRef();
    if (argc <= 0) return;
    // Sizing the array first means each index exists before it is assigned. With three arguments
    // the writes go to 2, 1, then 0.
    RefArray_SetLength(array, argc);
    for (int i = argc - 1; i >= 0; --i) RValue_Assign(array->ElementAt(i), &args[i]);
}

void F_This(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) { SetObject(result, self); }
void F_Other(RValue& result, VXObjectBase*, VXObjectBase* other, int, RValue*) { SetObject(result, other); }
void F_Global(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    SetObject(result, Variable_GlobalObject());
}
void F_Null(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    // Starts from a complete undefined value so that the remaining fields are defined, then
    // changes only the kind.
    result = RValue_Undefined();
    result.kind = VALUE_NULL;
}
void F_NullObject(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { SetObject(result, nullptr); }

void F_GetInstance(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    SWithIterator walk;
    // Begin and End take the addresses of self and other, so local copies are passed. First is
    // read between the two calls, while the walk is open.
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    walk.Begin(&s, &o, &Argument(argc, args, 0));
    SetObject(result, walk.First());
    walk.End(&s, &o);
}

void F_NewObject(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    JS_ObjectConstruct(&result);
    VXObjectBase* created = result.obj;
    GCRootScope parent(self);
    // Arguments come as name and value pairs. The i + 1 test drops a last name without a value:
    // with argc 5, pairs 0/1 and 2/3 are added and args[4] is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_StringText(&args[i]);
        // Must stay in scope until AddValue has run, because name may point into the text
        // converted here.
        ScriptVar text;
        if (!name) {
            JS_ToString(&text.Value(), &args[i]);
            name = RValue_StringText(&text.Value());
        }
        if (name) created->AddValue(name, &args[i + 1], VALUE_FLAG_MEMBER);
    }
}

// Stores a getter or setter into an accessor slot: a method object as an
// accessor-kind value; anything else (undefined: no function) as it is.
void StoreAccessorPart(VXObjectBase* accessor, RValue* slot, const RValue& part)
{
    if (VXObjectBase* object = RValue_AsObject(&part)) {
        slot->obj = object;
        slot->flags = 0;
        slot->kind = VALUE_ACCESSOR;
        // The slot is written directly, so the collector has to be told that accessor now refers
        // to object.
        GC_WriteBarrier(accessor, object);
    } else {
        *slot = RValue_Undefined();
        // Initialises the slot rather than assigning to it, which suits the freshly allocated
        // accessor, whose slots hold no earlier value to release.
        RValue_CopyInit(slot, &part);
    }
}

void F_NewProperty(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    VXObjectBase* accessor = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
    // The order is crossed: slot 0 takes argument 1 and slot 1 takes argument 0. A missing
    // argument is stored as undefined.
    StoreAccessorPart(accessor, accessor->SlotAt(0), Argument(argc, args, 1));
    StoreAccessorPart(accessor, accessor->SlotAt(1), Argument(argc, args, 0));
    SetObject(result, accessor);
}

void F_CopyStatic(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    int32_t id = RValue_ToInt32(&Argument(argc, args, 0));
    // Accepts both forms of id: kFunctionIdScript + 5 and plain 5 both select script 5.
    if (id >= kFunctionIdScript) id -= kFunctionIdScript;
    const CScript* script = GameData_Script(id);
    if (!script || !self || !self->prototype) return;
    // The mask clears the top bit of the code index, so 0x80000003 looks up code 3.
    VXObjectBase* statics = Script_GetCodeStatic(int32_t(uint32_t(script->codeIndex) & kCodeIndexMask));
    if (!statics) return;
    // Links one level up: the parent's statics become the prototype of self's prototype, not of
    // self. Every object sharing that prototype therefore sees the change, and the barrier names
    // the prototype as the object written to.
    self->prototype->prototype = statics;
    GC_WriteBarrier(self->prototype, statics);
}

void F_New(RValue& result, VXObjectBase*, VXObjectBase* other, int argc, RValue* args)
{
    const RValue& function = Argument(argc, args, 0);
    if (function.Kind() != VALUE_OBJECT) {
        // Only an unset value is a reference error. An omitted argument reads as undefined and
        // gets the second message.
        if (function.Kind() == VALUE_UNSET) JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        else Error_Raise("Trying to construct something which isn't an object");
        return;
    }
    if (!function.obj || !function.obj->IsMethod()) {
        Error_Raise("Trying to construct something that isn't a function");
        return;
    }
    auto* method = static_cast<CScriptRef*>(function.obj);
    if (!method->construct) {
        Error_Raise("Trying to construct something that does not have a constructor");
        return;
    }
    GCRootScope parent(method);
    // The construct hook of native function objects makes the plain
    // object; it takes no further arguments.
    method->construct(&result);
}

void SetText(RValue& result, const char* literal) { RValue_SetConstString(&result, literal); }

// Follows JavaScript's typeof where it can: null answers object, and a method object answers
// function. An object value with a null pointer also answers object, and kinds without a case,
// such as accessors, give the unknown text.
void F_TypeOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const RValue& value = Argument(argc, args, 0);
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        SetText(result, "number");
        return;
    case VALUE_STRING:
        SetText(result, "string");
        return;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        SetText(result, "undefined");
        return;
    case VALUE_OBJECT:
        SetText(result, value.obj && value.obj->IsMethod() ? "function" : "object");
        return;
    case VALUE_NULL:
        SetText(result, "object");
        return;
    case VALUE_BOOL:
        SetText(result, "boolean");
        return;
    default:
        SetText(result, "[[unknown]]");
        return;
    }
}

void F_InstanceOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // The operands arrive reversed: argument 0 is the right-hand function and argument 1 the
    // left-hand value. When both are unset, the left-hand side is reported, since it is tested
    // first.
    const RValue& function = Argument(argc, args, 0);
    const RValue& value = Argument(argc, args, 1);
    if (value.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (function.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Set before the remaining checks so that their error returns leave a boolean false in result.
    result.InitBool(false);
    if (function.Kind() != VALUE_OBJECT) {
        Error_Raise("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!function.obj || !function.obj->IsMethod()) {
        Error_Raise("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* method = static_cast<CScriptRef*>(function.obj);
    if (!method->hasInstance) {
        Error_Raise("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The hook has three outcomes: yes, no, and a left-hand side that is not an object. The last
    // must be split off first, or it would read as a plain false.
    const int32_t answer = method->hasInstance(method, &value);
    if (answer == kInstanceTestNotAnObject) {
        Error_Raise("Left-hand side of instanceof is not an object");
        return;
    }
    result.InitBool(answer == kInstanceTestYes);
}

void F_Delete(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // The argument is the caller's value copied without a count: releasing
    // it here would take a reference the caller still owns. Only this copy
    // becomes undefined; the caller clears its own variable.
    if (argc > 0) args[0] = RValue_Undefined();
    result = RValue_Undefined();
}

// The interpreter's try records live in its frames: it recognises these
// two bodies (Internal_TryHook) and keeps the records itself. Called from
// anywhere else there is no record to push or pop.
void F_TryHook(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_TryUnhook(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

void F_Throw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { JS_Throw(Argument(argc, args, 0)); }

void F_FinishCatch(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { VM_FinishCatch(); }

void F_FinishFinally(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    // With no exception pending, the finally block ended normally and execution simply continues.
    // Otherwise the exception is copied into result and unwinding resumes.
    if (!VM_ExceptionPending()) return;
    RValue_Assign(&result, &VM_PendingException());
    VM_Unwind();
}

void F_Print(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const char* text = RValue_StringText(&Argument(argc, args, 0));
    // The text goes through a %s format so that percent signs in it print as they are. A null text
    // prints as an empty string.
    MainConsole.Output("%s", text ? text : "");
}

void F_Fail(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const char* text = RValue_StringText(&Argument(argc, args, 0));
    Error_RaiseText(text ? text : "");
}

}  // namespace

// These three return the addresses of bodies private to this namespace, so the interpreter can
// recognise a call by comparing function pointers. Wrapping or replacing a registered body would
// break that match.
BuiltinFunction Internal_TryHook() { return F_TryHook; }
BuiltinFunction Internal_TryUnhook() { return F_TryUnhook; }
BuiltinFunction Internal_FinishFinally() { return F_FinishFinally; }

void Function_Internal_Init()
{
    Function_Add("@@NewDVLObject@@", F_NewDVLObject, 0, 0);
    Function_Add("@@NewDVLArray@@", F_NewDVLArray, 0, 0);
    Function_Add("@@This@@", F_This, 0, 0);
    Function_Add("@@Other@@", F_Other, 0, 0);
    Function_Add("@@Global@@", F_Global, 0, 0);
    // Same body as the name above, so both names give the same global object.
    Function_Add("@@GlobalScope@@", F_Global, 0, 0);
    Function_Add("@@Null@@", F_Null, 0, 0);
    Function_Add("@@NullObject@@", F_NullObject, 0, 0);
    Function_Add("@@GetInstance@@", F_GetInstance, 1, 0);
    Function_Add("@@NewObject@@", F_NewObject, 0, 0);
    Function_Add("@@NewProperty@@", F_NewProperty, 0, 0);
    Function_Add("@@CopyStatic@@", F_CopyStatic, 1, 0);
    Function_Add("@@new@@", F_New, 1, 0);
    Function_Add("@@typeof@@", F_TypeOf, 1, 0);
    Function_Add("@@instanceof@@", F_InstanceOf, 2, 0);
    Function_Add("@@delete@@", F_Delete, 1, 0);
    Function_Add("@@try_hook@@", F_TryHook, 2, 0);
    Function_Add("@@try_unhook@@", F_TryUnhook, 0, 0);
    Function_Add("@@throw@@", F_Throw, 1, 0);
    Function_Add("@@finish_catch@@", F_FinishCatch, 0, 0);
    Function_Add("@@finish_finally@@", F_FinishFinally, 0, 0);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, 0);
    Function_Add("$PRINT", F_Print, 1, 0);
    // The four failure names from here on share one body, so each raises its text as an error in
    // the same way.
    Function_Add("$FAIL", F_Fail, 1, 0);
    Function_Add("$ERROR", F_Fail, 1, 0);
    Function_Add("ERROR", F_Fail, 1, 0);
    Function_Add("testFailed", F_Fail, 1, 0);
}
