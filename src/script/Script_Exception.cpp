// Script exceptions: the native exception, the exception struct of runtime
// errors, the error-report hooks, the uncaught-exception report and handler,
// and the interpreter's pending-exception state.
#include "script/Script_Exception.h"

#include <cstdlib>
#include <cstring>

#include "host/Console.h"
#include "host/Error.h"
#include "script/Code_Frame.h"
#include "script/GC_Barrier.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

constexpr const char* kExceptionClass = "VXDVLException";

// The uncaught-exception state. The handler holds a counted copy; while it
// holds an object, that object is in the keep-alive container.
struct UncaughtState {
    RValue handler = RValue_Undefined();
    int exitCode = 0;
    void (*exitAction)(int) = nullptr;
};

UncaughtState& Uncaught()
{
    static UncaughtState state;
    return state;
}

// The interpreter's pending exception (a counted copy).
struct InterpreterState {
    RValue pending = RValue_Undefined();
    bool isPending = false;
    bool unwinding = false;
};

InterpreterState& Interpreter()
{
    static InterpreterState state;
    return state;
}

bool IsExceptionStruct(const RValue& value)
{
    const VXObjectBase* object = RValue_AsObject(&value);
    return object && object->className && std::strcmp(object->className, kExceptionClass) == 0;
}

// An own member of an object by name, or null (never adds a name).
const RValue* OwnMember(VXObjectBase* object, const char* name)
{
    return object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

std::vector<ErrorStackEntry> WalkStackTrace()
{
    std::vector<ErrorStackEntry> frames;
    for (const SStackTraceFrame* f = StackTrace_Head(); f; f = f->previous) frames.push_back({f->name, f->line});
    return frames;
}

void ThrowReport(const char* message, const char* longMessage, const char* script, int line,
                 const std::vector<std::string>& stacktrace)
{
    RValue value = RValue_Undefined();
    VXDVLException_Create(&value, message, longMessage, script, line, stacktrace);
    // An object value holds no count: nothing to release once thrown.
    throw VXDVLException(value);
}

void DefaultExitAction(int code) { std::exit(code); }

// The framed report of an uncaught value, as the error console collects it.
void WriteUncaughtReport(const RValue& value, TErrStreamConsole& console)
{
    if (!IsExceptionStruct(value)) {
        RValue text = RValue_Undefined();
        try {
            JS_ToString(&text, &value);
        } catch (const VXDVLException&) {
            // Its text could not be made: the report says so rather than
            // leaving the last resort with an exception of its own.
        }
        const char* s = RValue_StringText(&text);
        console.Output("%s\n", s ? s : "<value without text>");
        RValue_ReleaseRefs(&text);
        return;
    }
    VXObjectBase* object = value.obj;
    const std::string rule(92, '#');
    console.Output("%s\n", rule.c_str());
    // The long message as it is: a runtime error's report ends in a line
    // break of its own.
    const RValue* longMessage = OwnMember(object, "longMessage");
    const char* text = longMessage ? RValue_StringText(longMessage) : nullptr;
    console.Output("%s", text ? text : "");
    console.Output("%s\n", rule.c_str());
    const RValue* stack = OwnMember(object, "stacktrace");
    if (stack && stack->Kind() == VALUE_ARRAY && stack->arr) {
        for (int32_t i = 0; i < stack->arr->Length(); ++i) {
            const char* line = RValue_StringText(stack->arr->ElementAt(i));
            console.Output("%s\n", line ? line : "");
        }
    }
}

// A method value: the only callable kind here. (JS_IsCallable would report
// the kinds it has no rule for, and the last-resort path must not raise.)
bool IsMethodValue(const RValue& value)
{
    const VXObjectBase* object = RValue_AsObject(&value);
    return object && object->IsMethod();
}

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

}  // namespace

// --- The native exception.

VXDVLException::VXDVLException(const RValue& value) { RValue_CopyInit(&m_value, &value); }

VXDVLException::VXDVLException(const VXDVLException& other) { RValue_CopyInit(&m_value, &other.m_value); }

VXDVLException::VXDVLException(VXDVLException&& other) noexcept : m_value(other.m_value)
{
    other.m_value = RValue_Undefined();
}

VXDVLException::~VXDVLException() { RValue_ReleaseRefs(&m_value); }

void Script_Throw(const RValue& value) { throw VXDVLException(value); }

void VXDVLException_Create(RValue* out, const char* message, const char* longMessage, const char* script,
                           int line, const std::vector<std::string>& stackLines)
{
    JS_ObjectConstruct(out);
    VXObjectBase* exception = out->obj;
    exception->className = kExceptionClass;

    VXObjectBase* prototype = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->className = "[[VXDVLException]]";
    prototype->getOwnProperty = JS_GetOwnProperty;
    prototype->AddObject("toString", JS_CreateNativeFunction(Struct_ToString, 0, false), kAttributesReadOnly);
    exception->prototype = prototype;
    GC_WriteBarrier(exception, prototype);

    exception->AddString("message", message ? message : "", 0);
    exception->AddString("longMessage", longMessage ? longMessage : "", 0);
    exception->AddString("script", script ? script : "unknown", 0);
    exception->AddReal("line", double(line), 0);

    // Without lines the stack trace is the real 0, not an empty array.
    RValue stack = RValue_Undefined();
    stack.InitReal(0);
    if (!stackLines.empty()) {
        RefDynamicArrayOfRValue* array = RValue_InitArray(&stack);
        RefArray_SetLength(array, int32_t(stackLines.size()));
        for (size_t i = stackLines.size(); i-- > 0;)
            RValue_SetString(array->ElementAt(int32_t(i)), stackLines[i].c_str());
    }
    exception->AddValue("stacktrace", &stack, 0);
    RValue_ReleaseRefs(&stack);
}

void ScriptException_InstallErrorHooks() { Error_SetScriptHooks(WalkStackTrace, ThrowReport); }
void ScriptException_RemoveErrorHooks() { Error_SetScriptHooks(nullptr, nullptr); }

// --- Uncaught exceptions.

int ReportUncaughtException(const RValue& value)
{
    UncaughtState& state = Uncaught();
    int code = 1;
    bool handled = false;
    if (IsMethodValue(state.handler)) {
        VXObjectBase* global = Variable_GlobalObject();
        RValue result = RValue_Undefined();
        result.InitReal(1.0);
        RValue argument = RValue_Undefined();
        RValue_CopyInit(&argument, &value);
        RValue* argv[1] = {&argument};
        try {
            Method_Call(global, global, result, 1, &state.handler, argv);
            handled = true;
        } catch (const VXDVLException&) {
            // A handler that fails itself decides nothing: the exception it
            // was given is reported as if there were none, so a failure
            // never ends the game with a code the handler did not return.
        }
        Error_State().suppressed = true;
        if (handled) code = RValue_ToInt32(&result);
        RValue_ReleaseRefs(&argument);
        RValue_ReleaseRefs(&result);
    }
    if (!handled) {
        TErrStreamConsole console;
        WriteUncaughtReport(value, console);
        Error_Show(console.GetText(), true);
        Error_State().suppressed = true;
        code = 1;
    }
    state.exitCode = code;
    (state.exitAction ? state.exitAction : DefaultExitAction)(code);
    return code;
}

void ScriptException_SetExitAction(void (*exitAction)(int code)) { Uncaught().exitAction = exitAction; }
int ScriptException_ExitCode() { return Uncaught().exitCode; }
const RValue& ScriptException_Handler() { return Uncaught().handler; }

void F_ExceptionUnhandledHandler(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const RValue* argument = argc > 0 ? &args[0] : Code_SharedUndefined();
    RValue fresh = RValue_Undefined();
    bool made = false;
    if (IsNumberKind(argument->Kind())) {
        const int32_t id = RValue_ToInt32(argument);
        made = Method_IsFunctionId(id) && Method_FromFunctionId(&fresh, id);
        if (!made) Error_Raise("attempting to call invalid function with script index %d", id);
    } else if (argument->Kind() != VALUE_UNDEFINED && !IsMethodValue(*argument)) {
        Error_Raise("argument needs to be callable");
    }
    // The argument is the caller's: the handler keeps a counted copy.
    if (!made) RValue_CopyInit(&fresh, argument);

    UncaughtState& state = Uncaught();
    if (VXObjectBase* previous = RValue_AsObject(&state.handler)) GCContainer_Remove(previous);
    if (VXObjectBase* next = RValue_AsObject(&fresh)) GCContainer_Add(next);
    // The previous handler's reference moves to the result.
    RValue_ReleaseRefs(&result);
    result = state.handler;
    state.handler = fresh;
}

// --- The interpreter's exception state.

void JS_CreateError(const char* name, VXObjectBase* prototype, RValue* out, int argc, RValue* args)
{
    JS_ObjectConstruct(out);
    VXObjectBase* error = out->obj;
    error->className = "Error";
    error->prototype = prototype;
    GC_WriteBarrier(error, prototype);

    RValue text = RValue_Undefined();
    if (argc > 0) JS_ToString(&text, &args[0]);
    const char* message = RValue_StringText(&text);
    error->AddString("message", message ? message : "", 0);
    RValue_ReleaseRefs(&text);
    error->AddString("name", name ? name : "", 0);
    error->AddString("callstack", "", 0);

    RValue holder = RValue_Undefined();
    JS_ObjectConstruct(&holder);
    holder.obj->AddObject("constructor", error, kAttributesReadOnly);
    RValue* slot = error->SlotAt(0);
    GCRootScope parent(error);
    RValue_Assign(slot, &holder);
    slot->flags = 0;
}

void JS_Throw(const RValue& value)
{
    InterpreterState& vm = Interpreter();
    RValue_Assign(&vm.pending, &value);
    vm.isPending = true;
    VM_Unwind();
}

void JS_ThrowReferenceError(const char* message)
{
    RValue text = RValue_Undefined();
    RValue_InitString(&text, message ? message : "");
    RValue error = RValue_Undefined();
    // The ReferenceError prototype is the interpreter's; without an
    // interpreter the error has none.
    JS_CreateError("ReferenceError", nullptr, &error, 1, &text);
    RValue_ReleaseRefs(&text);
    JS_Throw(error);
}

namespace {
bool (*g_handlerProbe)() = nullptr;
}

void ScriptException_SetHandlerProbe(bool (*probe)()) { g_handlerProbe = probe; }

void VM_Unwind()
{
    InterpreterState& vm = Interpreter();
    // The pending value leaves the interpreter's hands here.
    vm.unwinding = false;
    if (!vm.isPending) return;
    RValue value = vm.pending;
    vm.pending = RValue_Undefined();
    vm.isPending = false;
    // A try block of bytecode catches any value: it travels natively to
    // the activation that holds the record.
    if (IsExceptionStruct(value) || (g_handlerProbe && g_handlerProbe())) {
        VXDVLException exception(value);
        RValue_ReleaseRefs(&value);
        throw exception;
    }
    RValue text = RValue_Undefined();
    JS_ToString(&text, &value);
    const char* description = RValue_StringText(&text);
    std::string message = description ? description : "";
    RValue_ReleaseRefs(&text);
    RValue callstack = RValue_Undefined();
    if (VXObjectBase* object = RValue_AsObject(&value)) {
        if (const RValue* found = OwnMember(object, "callstack")) JS_ToString(&callstack, found);
    }
    RValue_ReleaseRefs(&value);
    if (const char* stack = RValue_StringText(&callstack)) {
        std::string trace = stack;
        RValue_ReleaseRefs(&callstack);
        Error_Raise("Unable to find a handler for exception %s\n%s\n", message.c_str(), trace.c_str());
    } else {
        RValue_ReleaseRefs(&callstack);
        Error_Raise("Unable to find a handler for exception %s\n", message.c_str());
    }
}

bool VM_ExceptionPending() { return Interpreter().isPending; }
const RValue& VM_PendingException() { return Interpreter().pending; }
void VM_FinishCatch() { Interpreter().isPending = false; }
void VM_SetPendingException(const RValue& value)
{
    InterpreterState& vm = Interpreter();
    RValue_Assign(&vm.pending, &value);
    vm.isPending = true;
}
bool VM_IsUnwinding() { return Interpreter().unwinding; }

void ScriptException_Reset()
{
    UncaughtState& state = Uncaught();
    if (VXObjectBase* previous = RValue_AsObject(&state.handler)) GCContainer_Remove(previous);
    RValue_ReleaseRefs(&state.handler);
    state.handler = RValue_Undefined();
    state.exitCode = 0;
    InterpreterState& vm = Interpreter();
    RValue_ReleaseRefs(&vm.pending);
    vm.pending = RValue_Undefined();
    vm.isPending = false;
    vm.unwinding = false;
}
