// Calls, returns and try records of the interpreter (see VM_Call.h).
#include "debug/VM_Call.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "instance/CInstance.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/Code_Frame.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "script/Script_Owner.h"
#include "script/RefString.h"
#include "script/VM_Opcodes.h"
#include "script/VM_Verify.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

// A try record: linked from its frame, newest first. Positions are
// distances from the stack block's end (they survive its growth).
struct VMTryRecord {
    VMTryRecord* previous;
    int32_t catchOffset;    // -1: none
    int32_t finallyOffset;  // -1: none
    int32_t stackOffset;    // the stack top where the try block began
    int32_t rootDepth;      // the collector's root-stack depth then
    VXObjectBase* self;
    VXObjectBase* other;
};

int32_t g_recordsAlive = 0;

void StoreFrame(VMFrame* at, const VMFrame& frame) { std::memcpy(static_cast<void*>(at), &frame, sizeof frame); }

void FreeRecords(VMTryRecord* record)
{
    while (record) {
        VMTryRecord* previous = record->previous;
        delete record;
        --g_recordsAlive;
        record = previous;
    }
}

// A finally block's pending exception goes with the frame that ran it
// (a return out of the block) when "@@finish_finally@@" did not continue it.
void DropFinallyException(VMActivation* a)
{
    a->finallyDepth = -1;
    if (VM_ExceptionPending()) VM_FinishCatch();
}

// A call's arguments, copied out of the stack into aligned storage; the
// stack's slots keep the references.
class CallArguments {
public:
    CallArguments(const uint8_t* at, int32_t n) : m_count(n)
    {
        if (n > kInline) {
            m_heapValues.resize(size_t(n));
            m_heapPointers.resize(size_t(n));
            m_values = m_heapValues.data();
            m_pointers = m_heapPointers.data();
        }
        if (n > 0) std::memcpy(static_cast<void*>(m_values), at, size_t(n) * 16);
        for (int32_t i = 0; i < n; ++i) m_pointers[i] = &m_values[i];
    }
    RValue* Values() { return m_values; }
    RValue** Pointers() { return m_pointers; }
    // Compiled code may assign to its arguments: the stack takes them back.
    void CopyBack(uint8_t* at) const
    {
        if (m_count > 0) std::memcpy(at, static_cast<const void*>(m_values), size_t(m_count) * 16);
    }

private:
    static constexpr int32_t kInline = 8;
    int32_t m_count;
    RValue m_inlineValues[kInline];
    RValue* m_inlinePointers[kInline];
    std::vector<RValue> m_heapValues;
    std::vector<RValue*> m_heapPointers;
    RValue* m_values = m_inlineValues;
    RValue** m_pointers = m_inlinePointers;
};

// Releases n stack values at `at`, leaving them undefined.
void ReleaseSlots(uint8_t* at, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        RValue value = VMStack_Read<RValue>(at + 16 * i);
        RValue_ReleaseRefs(&value);
        VMStack_Write(at + 16 * i, RValue_Undefined());
    }
}

// A native call is over: its n arguments go, its result comes where the
// first-pushed argument was.
uint8_t* Finish(uint8_t* top, int32_t n, const RValue& result)
{
    ReleaseSlots(top, n);
    uint8_t* slot = top + 16 * n - 16;
    VMStack_Write(slot, result);
    return slot;
}

// Hands the exception on after a native call let it pass: the arguments
// no longer hold what they referred to.
struct ArgumentsOnThrow {
    uint8_t* top;
    int32_t n;
    VMActivation* a;
    RValue* result;
    bool armed = true;
    ~ArgumentsOnThrow()
    {
        if (!armed) return;
        VM_Running() = a;
        ReleaseSlots(top, n);
        RValue_ReleaseRefs(result);
        *result = RValue_Undefined();
    }
};

uint8_t* TryHook(uint8_t* top, int32_t n, VMActivation* a)
{
    int32_t offsets[2] = {-1, -1};
    for (int32_t i = 0; i < n && i < 2; ++i) {
        const RValue value = VMStack_Read<RValue>(top + 16 * i);
        offsets[i] = RValue_ToInt32(&value);
    }
    // The verifier has seen both as instruction starts of this code; a
    // record is made only for offsets that still are.
    for (int32_t& at : offsets)
        if (at < 0 || at >= a->codeSize || at % 4 != 0 || !a->wordMap || a->wordMap[at / 4] < 0) at = -1;
    VMFrame frame = VM_LoadFrame(a->frame);
    auto* record = new VMTryRecord{static_cast<VMTryRecord*>(frame.tryList),
                                   offsets[0],
                                   offsets[1],
                                   int32_t(VM_StackEnd(a) - (top + 16 * n)),
                                   GCRootStack_Depth(),
                                   a->self,
                                   a->other};
    ++g_recordsAlive;
    frame.tryList = record;
    StoreFrame(a->frame, frame);
    return Finish(top, n, RValue_Undefined());
}

uint8_t* TryUnhook(uint8_t* top, int32_t n, VMActivation* a)
{
    VMFrame frame = VM_LoadFrame(a->frame);
    if (auto* record = static_cast<VMTryRecord*>(frame.tryList)) {
        frame.tryList = record->previous;
        record->previous = nullptr;
        FreeRecords(record);
        StoreFrame(a->frame, frame);
    }
    return Finish(top, n, RValue_Undefined());
}

uint8_t* CallBuiltin(int32_t id, int32_t n, uint8_t* top, VMActivation* a, VXObjectBase* self, bool fast)
{
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t declared = 0;
    Function_Get(id, &name, &function, &declared);
    if (function && function == Internal_TryHook()) return TryHook(top, n, a);
    if (function && function == Internal_TryUnhook()) return TryUnhook(top, n, a);

    RValue result = RValue_Undefined();
    {
        const bool profiled = Profiler::ProfilingThisFrame();
        if (profiled) Profiler::Push(Profiler::kKindBuiltin, id);
        struct ProfileEnd {
            bool open;
            ~ProfileEnd()
            {
                if (open) Profiler::Pop();
            }
        } profileEnd{profiled};
        SStackTraceFrame trace(name ? name : "", -1);
        ScriptOwnerScope owner(Script_CurrentOwner());
        ArgumentsOnThrow onThrow{top, n, a, &result};
        CallArguments args(top, n);
        if (fast) GCRootStack_Push(nullptr);
        struct RootEnd {
            bool pushed;
            ~RootEnd()
            {
                if (pushed) GCRootStack_PopOne();
            }
        } rootEnd{fast};
        Builtin_Call(self, a->other, result, n, id, args.Pointers());
        onThrow.armed = false;
    }
    VM_Running() = a;
    return Finish(top, n, result);
}

uint8_t* CallExtension(int32_t id, int32_t n, uint8_t* top, VMActivation* a)
{
    RValue result = RValue_Undefined();
    {
        ArgumentsOnThrow onThrow{top, n, a, &result};
        CallArguments args(top, n);
        Builtin_Call(a->self, a->other, result, n, id, args.Pointers());
        onThrow.armed = false;
    }
    VM_Running() = a;
    return Finish(top, n, result);
}

// The code a script runs in this activation: its bytecode when it has
// some the verifier accepted. The loader gives scripts no code entry; the
// first call makes the script's own over its bytecode record.
CCode* BytecodeOf(CScript* script) { return Script_BytecodeEntry(script); }

// A script without bytecode: its compiled function with the arguments, or
// undefined when it has none.
uint8_t* CallCompiledScript(const CScript* script, int32_t n, uint8_t* top, VMActivation* a, VXObjectBase* self)
{
    CompiledFunction function = script->compiled ? script->compiled->function : nullptr;
    if (!function && script->code && script->code->compiled) function = script->code->compiled->function;
    RValue result = RValue_Undefined();
    if (function) {
        ArgumentsOnThrow onThrow{top, n, a, &result};
        ScriptOwnerScope owner(Script_CurrentOwner());
        CallArguments args(top, n);
        function(self, a->other, result, n, args.Pointers());
        args.CopyBack(top);
        onThrow.armed = false;
    }
    VM_Running() = a;
    return Finish(top, n, result);
}

uint8_t* CallScriptId(int32_t id, int32_t n, uint8_t* top, VMActivation* a)
{
    CScript* script = GameData_Script(id - kFunctionIdScript);
    if (!script) {
        VM_FatalError(a, "call to non-existent script\n");
        return top;
    }
    if (CCode* code = BytecodeOf(script)) return VM_CallScript(code, n, top, a, nullptr, nullptr, script->name);
    return CallCompiledScript(script, n, top, a, a->self);
}

// A call by id; n arguments on top.
uint8_t* CallById(int32_t id, int32_t n, uint8_t* top, VMActivation* a, bool fast)
{
    if (id >= 0 && id < kFunctionIdScript) return CallBuiltin(id, n, top, a, a->self, fast);
    if (id > kFunctionIdExtension) return CallExtension(id, n, top, a);
    if (id == kFunctionIdExtension - 1 && n > 0) {
        // The script's id is on top, in place of one argument, read as a
        // builtin reads an integer argument.
        RValue value = VMStack_Read<RValue>(top);
        id = VXGI32(&value, 0);
        RValue_ReleaseRefs(&value);
        VMStack_Write(top, RValue_Undefined());
        top += 16;
        --n;
        // An id naming no script is malformed code.
        if (id < kFunctionIdScript || id > kFunctionIdExtension) {
            VM_FatalError(a, "call to non-existent script\n");
            return top;
        }
    }
    if (id >= kFunctionIdScript && id < kFunctionIdExtension) return CallScriptId(id, n, top, a);
    VM_FatalError(a, "call to non-existent script\n");
    return top;
}

bool IsNumber(const RValue& value)
{
    const int32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// callv: the callee value on top, the self value below it, then n
// arguments.
uint8_t* CallValue(int32_t n, uint8_t* top, VMActivation* a)
{
    RValue callee = VMStack_Read<RValue>(top);
    RValue selfValue = VMStack_Read<RValue>(top + 16);
    VMStack_Write(top, RValue_Undefined());
    VMStack_Write(top + 16, RValue_Undefined());
    uint8_t* args = top + 32;
    // Whatever happens below, the callee and self slots are spent.
    struct Spent {
        RValue* values[2];
        ~Spent()
        {
            for (RValue* v : values) RValue_ReleaseRefs(v);
        }
    } spent{{&callee, &selfValue}};

    // The self an unbound call runs with: an object given, else the
    // instance that the value read as an integer names (a text, undefined
    // or an array reports the conversion's error and reads as 0). A value
    // naming none is remembered: a native callee reports it.
    bool selfMissing = false;
    int32_t selfId = 0;
    auto givenSelf = [&]() -> VXObjectBase* {
        if (VXObjectBase* object = RValue_AsObject(&selfValue)) return object;
        // A raw pointer is no object of the runtime, and an empty object
        // value holds none: neither gives a self.
        if (selfValue.Kind() == VALUE_PTR || selfValue.Kind() == VALUE_OBJECT) return nullptr;
        selfId = RValue_ToInt32(&selfValue);
        VXObjectBase* found = Instance_FindFirstById(a->self, a->other, selfId);
        selfMissing = !found;
        return found;
    };
    auto reportMissingSelf = [&]() {
        if (selfMissing) Error_Raise("Unable to get object for index %d\n", selfId);
    };
    auto invalid = [&]() {
        RValue none = RValue_Undefined();
        return Finish(args, n, none);
    };

    if (IsNumber(callee)) {
        const int32_t id = RValue_ToInt32(&callee);
        const bool builtin = id >= 0 && id < Function_Count();
        const bool script = id >= kFunctionIdScript && id < kFunctionIdExtension && GameData_ScriptExists(id);
        if (!builtin && !script) {
            // The number stays the callee, which is then no method either.
            Error_Raise("attempting to call invalid function with script index %d", id);
            if (!VM_IgnoreBadRefs()) Error_Raise("Invalid callv target #2");
            return invalid();
        }
        VXObjectBase* self = givenSelf();
        if (builtin) {
            reportMissingSelf();
            return CallBuiltin(id, n, args, a, self ? self : a->self, true);
        }
        if (!self) self = a->self;
        CScript* target = GameData_Script(id - kFunctionIdScript);
        if (CCode* code = BytecodeOf(target)) return VM_CallScript(code, n, args, a, nullptr, self, target->name);
        return CallCompiledScript(target, n, args, a, self);
    }

    VXObjectBase* object = RValue_AsObject(&callee);
    if (!object || !object->IsMethod()) {
        const bool unset = callee.Kind() == VALUE_UNSET;
        uint8_t* slot = invalid();
        if (unset) JS_ThrowReferenceError("Invalid callv target");
        else if (!VM_IgnoreBadRefs()) Error_Raise("Invalid callv target #2");
        return slot;
    }
    auto* method = static_cast<CScriptRef*>(object);
    VXObjectBase* self = RValue_AsObject(&method->boundSelf);
    if (self) {
        // A bound method's "[[BoundArgs]]" (an object whose slot 1 holds
        // the values) come before the given arguments.
        const int32_t boundId = Variable_FindByKind("[[BoundArgs]]", 0);
        const RValue* holder = boundId >= 0 ? method->FindSlot(boundId) : nullptr;
        const VXObjectBase* record = holder ? RValue_AsObject(holder) : nullptr;
        const VXObjectBase* values =
            record && record->slots && record->slotCount > 1 ? RValue_AsObject(&record->slots[1]) : nullptr;
        const int32_t k = values && values->slots ? int32_t(values->slotCount) : 0;
        if (k > 0) {
            // The callee's and self's slots are taken first, then room below.
            uint8_t* room = VM_EnsureStack(args - 32, a, 16 * k);
            if (!room) return args;
            args = room + 32 - 16 * k;
            for (int32_t i = 0; i < k; ++i) {
                RValue copy = RValue_Undefined();
                RValue_CopyInit(&copy, &values->slots[i]);
                VMStack_Write(args + 16 * i, copy);
            }
            n += k;
        }
    } else {
        self = givenSelf();
    }

    if (method->codeEntry && method->codeEntry->vmBuffer &&
        !(method->codeEntry->bytecode && method->codeEntry->bytecode->refused)) {
        if (!self) self = a->self;
        // The method's "length" pads its arguments.
        const int32_t lengthId = Variable_FindByKind("length", 0);
        const RValue* length = lengthId >= 0 ? method->FindSlot(lengthId) : nullptr;
        int32_t declared = length && IsNumber(*length) ? RValue_ToInt32(length) : 0;
        if (declared > 0x1FFF) declared = 0x1FFF;
        int32_t pad = declared > n ? declared - n : 0;
        if (pad > 0) {
            uint8_t* room = VM_EnsureStack(args, a, 16 * pad);
            if (!room) return args;
            args = room - 16 * pad;
            std::memmove(args, room, size_t(n) * 16);
            for (int32_t k = 0; k < pad; ++k) VMStack_Write(args + 16 * (n + k), RValue_Undefined());
            n += pad;
        }
        // The call's own locals, linked to the scope the method captured.
        CCode* code = method->codeEntry;
        VXObjectBase* locals = nullptr;
        if (!(code->codeFlags & kCodeNoLocals)) {
            locals = VM_NewLocalsObject(VM_LocalsCount());
            locals->enclosingLocals = method->capturedScope;
            if (method->capturedScope) GC_WriteBarrier(locals, method->capturedScope);
        }
        // The callee runs with the method's self; its frame saved the
        // caller's, which the return restores. A constructor's prototype
        // goes to this self too.
        uint8_t* calleeTop = VM_CallScript(code, n, args, a, locals, self, method->name);
        if (!locals) return calleeTop;
        if (calleeTop == args) {
            // Not called: the locals were never the activation's.
            locals->FreeObject(false);
        } else if (!(code->codeFlags & kCodeKeepsLocals)) {
            // Freed by the return unless the code holds on to them.
            a->localsBorrowed = 0;
        }
        return calleeTop;
    }
    if (!method->builtin && !method->function) {
        Error_Raise("Invalid callv target #1");
        return invalid();
    }
    reportMissingSelf();
    RValue result = RValue_Undefined();
    {
        ArgumentsOnThrow onThrow{args, n, a, &result};
        CallArguments values(args, n);
        GCRootStack_Push(nullptr);
        struct RootEnd {
            ~RootEnd() { GCRootStack_PopOne(); }
        } rootEnd;
        Method_Invoke(self ? self : a->self, a->other, &result, method, n, values.Values());
        onThrow.armed = false;
    }
    VM_Running() = a;
    return Finish(args, n, result);
}

}  // namespace

VXObjectBase* VM_NewLocalsObject(int32_t count)
{
    if (count < 0) count = 0;
    VXObjectBase* locals = VXObjectBase_Alloc(uint32_t(count), VALUE_UNSET, OBJECT_KIND_STRUCT, count > 0);
    locals->className = "Locals";
    locals->enclosingLocals = nullptr;
    return locals;
}

uint8_t* VM_CallScript(CCode* code, int32_t n, uint8_t* p, VMActivation* a, VXObjectBase* locals,
                       VXObjectBase* self, const char* scriptName)
{
    if (!code || !code->vmBuffer) {
        VM_FatalError(a, "call to non-existent script\n");
        return p;
    }
    VMBuffer* buffer = code->vmBuffer;
    buffer->ConvertCached();
    if (!buffer->handlers) {
        VM_FatalError(a, "call to non-existent script\n");
        return p;
    }
    if (VM_TraceSwitch()) DebugConsole.Output("script call = %s\n", scriptName ? scriptName : code->name);

    const int32_t declared = code->argumentCount > 0 ? code->argumentCount : 0;
    const int32_t pad = declared > n ? declared - n : 0;
    uint8_t* room = VM_EnsureStack(p, a, 16 * pad + int32_t(sizeof(VMFrame)));
    if (!room) {
        // The call is not made: its arguments hold nothing any more.
        ReleaseSlots(p, n);
        return p;
    }
    p = room;
    if (pad > 0) {
        std::memmove(p - 16 * pad, p, size_t(n) * 16);
        p -= 16 * pad;
        for (int32_t k = 0; k < pad; ++k) VMStack_Write(p + 16 * (n + k), RValue_Undefined());
        n = declared;
    }

    uint8_t* end = VM_StackEnd(a);
    auto* at = reinterpret_cast<VMFrame*>(p - sizeof(VMFrame));
    VMFrame frame{};
    frame.marker = kVMFrameMarker;
    frame.savedPc = a->pc;
    frame.savedArgumentCount = a->argumentCount;
    frame.savedFrameOffset = a->frame ? int32_t(end - reinterpret_cast<uint8_t*>(a->frame)) : -1;
    frame.savedLocalsBorrowed = a->localsBorrowed;
    frame.savedArgumentsOffset = int32_t(end - reinterpret_cast<uint8_t*>(a->arguments));
    frame.savedSelf = a->self;
    frame.savedOther = a->other;
    frame.savedCode = a->code;
    frame.savedBuffer = a->buffer;
    frame.savedLineTable = a->lineTable;
    frame.savedSource = a->source;
    frame.savedCodeName = a->codeName;
    frame.tryList = nullptr;
    frame.savedLocals = a->locals;
    frame.savedPrototype = nullptr;
    frame.savedRootDepth = GCRootStack_Depth();
    frame.profiled = Profiler::ProfilingThisFrame() ? kFrameProfiled : 0;
    const char* name = code->name && *code->name ? code->name : code->bytecode ? code->bytecode->name : "";

    a->code = code;
    a->buffer = buffer;
    a->codeBytes = buffer->code;
    a->codeSize = buffer->size;
    a->codeName = name;
    a->lineTable = nullptr;
    a->source = nullptr;
    a->frame = at;
    a->arguments = reinterpret_cast<RValue*>(p);
    a->argumentCount = n;
    a->pc = code->entryOffset;
    a->handlers = buffer->handlers;
    a->wordMap = buffer->offsetMap;
    a->instrs = buffer->instrs;
    VM_SetResumePoint(a);
    if (self) a->self = self;
    // A constructor's self sees the constructor's statics through its
    // prototype while the call runs; the return puts the old one back,
    // which the root stack holds meanwhile.
    if ((code->codeFlags & kCodeConstructor) && a->self) {
        if (VXObjectBase* statics = code->GetStatic()) {
            frame.savedPrototype = a->self->prototype;
            frame.profiled |= kFrameConstructor;
            if (frame.savedPrototype) GCRootStack_Push(frame.savedPrototype);
            a->self->prototype = statics;
            GC_WriteBarrier(a->self, statics);
        }
    }
    Script_SetCurrentOwner(a->self);

    if (code->codeFlags & kCodeNoLocals) {
        a->locals = nullptr;
        a->localsBorrowed = 1;
    } else if (locals) {
        a->locals = locals;
        a->localsBorrowed = 1;
    } else {
        a->locals = VM_NewLocalsObject(VM_LocalsCount());
        a->localsBorrowed = 0;
    }
    // The call's locals are reachable only from the activation.
    if (a->locals) GCRootStack_Push(a->locals);
    StoreFrame(at, frame);
    ++a->callDepth;
    if (frame.profiled & kFrameProfiled) Profiler::Push(Profiler::kKindCode, code->index);
    return reinterpret_cast<uint8_t*>(at);
}

uint8_t* VM_PopFrame(VMActivation* a)
{
    if (a->callDepth <= 0 || !a->frame) return reinterpret_cast<uint8_t*>(a->frame);
    const VMFrame frame = VM_LoadFrame(a->frame);
    if (frame.profiled & kFrameProfiled) Profiler::Pop();
    --a->callDepth;
    if (a->finallyDepth > a->callDepth) DropFinallyException(a);
    uint8_t* end = VM_StackEnd(a);
    uint8_t* argumentsEnd = reinterpret_cast<uint8_t*>(a->arguments) + 16 * a->argumentCount;

    ReleaseSlots(reinterpret_cast<uint8_t*>(a->arguments), a->argumentCount);
    FreeRecords(static_cast<VMTryRecord*>(frame.tryList));
    // The frame's root stack entries go first: its own locals were made for
    // it and pushed above the depth it saved, so once those entries are gone
    // no entry holds them, and freeing them need not scan the root stack
    // (a scan per frame made unwinding deep recursion quadratic).
    const int32_t extra = GCRootStack_Depth() - frame.savedRootDepth;
    if (extra > 0) GCRootStack_Pop(extra);
    if (!a->localsBorrowed && a->locals) {
        a->locals->flags |= OBJECT_FLAG_OFF_ROOT_STACK;
        a->locals->FreeObject(false);
    }
    if ((frame.profiled & kFrameConstructor) && a->self) {
        a->self->prototype = frame.savedPrototype;
        if (frame.savedPrototype) GC_WriteBarrier(a->self, frame.savedPrototype);
    }

    a->self = frame.savedSelf;
    a->other = frame.savedOther;
    a->code = frame.savedCode;
    a->pc = frame.savedPc;
    a->buffer = frame.savedBuffer;
    a->lineTable = frame.savedLineTable;
    a->source = frame.savedSource;
    a->codeName = frame.savedCodeName;
    a->frame = frame.savedFrameOffset < 0 ? nullptr : reinterpret_cast<VMFrame*>(end - frame.savedFrameOffset);
    a->locals = frame.savedLocals;
    a->localsBorrowed = frame.savedLocalsBorrowed;
    a->arguments = reinterpret_cast<RValue*>(end - frame.savedArgumentsOffset);
    a->argumentCount = frame.savedArgumentCount;
    if (a->buffer) {
        a->codeBytes = a->buffer->code;
        a->codeSize = a->buffer->size;
        a->handlers = a->buffer->handlers;
        a->wordMap = a->buffer->offsetMap;
        a->instrs = a->buffer->instrs;
    }
    VM_SetResumePoint(a);
    Script_SetCurrentOwner(a->self);
    return argumentsEnd;
}

void VM_PopAllFrames(VMActivation* a)
{
    while (a->callDepth > 0 && a->frame) VM_PopFrame(a);
    a->callDepth = 0;
    if (a->finallyDepth >= 0) DropFinallyException(a);
    if (!a->frame) return;
    VMFrame frame = VM_LoadFrame(a->frame);
    FreeRecords(static_cast<VMTryRecord*>(frame.tryList));
    frame.tryList = nullptr;
    StoreFrame(a->frame, frame);
}

uint8_t* VM_DoCall(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    const int32_t n = int32_t(word & 0xFFFF);
    switch (VM_FirstType(word)) {
    case VM_TYPE_INT:
        return CallById(VMStack_Read<int32_t>(operand), n, top, a, false);
    case VM_TYPE_VARIABLE:
        return CallValue(n, top, a);
    default:
        VM_FatalError(a, "DoCall :: Execution Engine type error");
        return top;
    }
}

uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    return CallBuiltin(VMStack_Read<int32_t>(operand), int32_t(word & 0xFFFF), top, a, a->self, true);
}

uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a)
{
    return CallById(VMStack_Read<int32_t>(operand), int32_t(word & 0xFFFF), top, a, false);
}

uint8_t* VM_DoRet(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    // The outermost code ends with its stack as it stands: what lies on top
    // (if anything) is the entry's result, whatever the type.
    if (a->callDepth <= 0) {
        a->pc = a->codeSize;
        VM_SetResumePoint(a);
        return top;
    }
    if (VM_FirstType(word) == VM_TYPE_INT16) {
        top -= 16;
        VMStack_Write(top, RValue_Undefined());
    }
    // The verifier lets only whole values be returned: the value moves,
    // and what lies under it goes.
    if (reinterpret_cast<uint8_t*>(a->frame) - top > 16)
        VM_ReleaseOperands(a, a->instructionOffset, 0, VM_FirstType(word) == VM_TYPE_INT16 ? 0 : 16);
    const RValue value = VMStack_Read<RValue>(top);
    uint8_t* slot = VM_PopFrame(a) - 16;
    VMStack_Write(slot, value);
    return slot;
}

uint8_t* VM_DoExit(uint32_t, uint8_t* top, const uint8_t*, VMActivation* a)
{
    if (a->callDepth <= 0) {
        a->pc = a->codeSize;
        VM_SetResumePoint(a);
        return top;
    }
    if (top < reinterpret_cast<uint8_t*>(a->frame)) VM_ReleaseOperands(a, a->instructionOffset, 0, 0);
    uint8_t* slot = VM_PopFrame(a) - 16;
    VMStack_Write(slot, RValue_Undefined());
    return slot;
}

bool VM_HasTryHandler()
{
    for (VMActivation* a = VM_Running(); a; a = a->outer) {
        VMFrame* at = a->frame;
        for (int32_t depth = a->callDepth; at; --depth) {
            const VMFrame frame = VM_LoadFrame(at);
            for (auto* r = static_cast<const VMTryRecord*>(frame.tryList); r; r = r->previous)
                if (r->catchOffset >= 0 || r->finallyOffset >= 0) return true;
            if (depth <= 0 || frame.savedFrameOffset < 0) break;
            at = reinterpret_cast<VMFrame*>(VM_StackEnd(a) - frame.savedFrameOffset);
        }
    }
    return false;
}

uint8_t* VM_CatchException(VMActivation* a, const RValue& value)
{
    VM_Running() = a;
    // The instruction each frame was running when the exception came.
    int32_t offset = a->instructionOffset;
    for (;;) {
        if (!a->frame) return nullptr;
        VMFrame frame = VM_LoadFrame(a->frame);
        auto* record = static_cast<VMTryRecord*>(frame.tryList);
        // Records with neither a catch nor a finally catch nothing: they go.
        while (record && record->catchOffset < 0 && record->finallyOffset < 0) {
            VMTryRecord* previous = record->previous;
            record->previous = nullptr;
            FreeRecords(record);
            record = previous;
        }
        frame.tryList = record;
        if (record) {
            frame.tryList = record->previous;
            StoreFrame(a->frame, frame);
            // What the try block pushed and the throw abandoned goes.
            const int32_t keep = int32_t(reinterpret_cast<uint8_t*>(a->frame) - (VM_StackEnd(a) - record->stackOffset));
            VM_ReleaseOperands(a, offset, keep, 0);
            uint8_t* top = VM_StackEnd(a) - record->stackOffset - 16;
            RValue copy = RValue_Undefined();
            RValue_CopyInit(&copy, &value);
            VMStack_Write(top, copy);
            a->self = record->self;
            a->other = record->other;
            const int32_t extra = GCRootStack_Depth() - record->rootDepth;
            if (extra > 0) GCRootStack_Pop(extra);
            Script_SetCurrentOwner(a->self);
            a->stopped = false;
            if (record->catchOffset >= 0) {
                a->pc = record->catchOffset;
                a->finallyDepth = -1;
                VM_FinishCatch();
            } else {
                // A try with only a finally: the block runs with the value
                // where a catch would have it and the exception still
                // pending; "@@finish_finally@@" at its end continues it.
                a->pc = record->finallyOffset;
                a->finallyDepth = a->callDepth;
                VM_SetPendingException(value);
            }
            VM_SetResumePoint(a);
            record->previous = nullptr;
            FreeRecords(record);
            return top;
        }
        StoreFrame(a->frame, frame);
        VM_ReleaseOperands(a, offset, 0, 0);
        if (a->callDepth <= 0) return nullptr;
        VM_PopFrame(a);
        offset = VM_CallOffsetBefore(a);
    }
}

int32_t VM_TryRecordCount(const VMActivation* a)
{
    if (!a->frame) return 0;
    int32_t count = 0;
    const VMFrame frame = VM_LoadFrame(a->frame);
    for (auto* r = static_cast<const VMTryRecord*>(frame.tryList); r; r = r->previous) ++count;
    return count;
}

int32_t VM_TryRecordsAlive() { return g_recordsAlive; }

void VM_ReleaseOperands(VMActivation* a, int32_t offset, int32_t keep, int32_t keepTop, bool begun)
{
    if (!a->buffer || !a->frame) return;
    // Code of no entry (a debugger's expression) starts at 0.
    const VMLiveSlots* live = a->buffer->LiveSlots(a->code ? a->code->entryOffset : 0, offset);
    if (!live) return;
    const int32_t limit = std::min(begun ? live->low : live->depth, live->depth - keepTop);
    uint8_t* base = reinterpret_cast<uint8_t*>(a->frame);
    for (const VMLiveSlot& slot : live->slots) {
        const int32_t size = slot.string ? 8 : 16;
        if (slot.index - size + 1 < keep || slot.index >= limit) continue;
        uint8_t* at = base - 1 - slot.index;
        if (slot.string) {
            if (auto* text = VMStack_Read<RefString*>(at)) text->Dec();
            VMStack_Write<RefString*>(at, nullptr);
        } else {
            RValue value = VMStack_Read<RValue>(at);
            RValue_ReleaseRefs(&value);
            VMStack_Write(at, RValue_Undefined());
        }
    }
}

int32_t VM_CallOffsetBefore(const VMActivation* a)
{
    const int32_t pc = a->pc;
    if (pc >= 8 && a->wordMap && a->wordMap[(pc - 8) / 4] >= 0 &&
        VM_InstructionLength(VM_ReadU32(a->codeBytes + pc - 8)) == 8)
        return pc - 8;
    return pc - 4;
}

void VM_ReleaseStoppedFrames(VMActivation* a, bool between)
{
    int32_t offset = a->instructionOffset;
    for (bool begun = !between;; begun = true) {
        VM_ReleaseOperands(a, offset, 0, 0, begun);
        if (a->callDepth <= 0 || !a->frame) return;
        VM_PopFrame(a);
        offset = VM_CallOffsetBefore(a);
    }
}

VMFrame VM_LoadFrame(const void* at)
{
    VMFrame frame;
    std::memcpy(&frame, at, sizeof frame);
    if (frame.marker != kVMFrameMarker) {
        // The stack is corrupt: nothing after this can be trusted.
        std::fputs("VM frame marker damaged\n", stderr);
        std::abort();
    }
    return frame;
}
