// Activations, the VM stack pool, the instruction loop, and the control
// handlers of one activation (branches, "ret" and "exit"); see VM_Exec.h.
#include "debug/VM_Exec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "data/GameFile_Image.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Arith.h"
#include "debug/VM_Break.h"
#include "debug/VM_Call.h"
#include "debug/VM_Bitwise.h"
#include "debug/VM_Operand.h"
#include "debug/VM_With.h"
#include "data/Game_File.h"
#include "function/Function_Debug.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "platform/Platform_Window.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "script/Builtin_Table.h"
#include "script/Code_Frame.h"
#include "script/Code_Table.h"
#include "script/Object_Arguments.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/RValue_Operators.h"
#include "script/Script_Exception.h"
#include "script/GC_Barrier.h"
#include "script/Script_Owner.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

// The pool of 32 KiB stack blocks: blocks given back wait on a free list
// for the next activation. Growth takes larger blocks from the memory
// manager; those go back to it.
struct StackPool {
    std::mutex lock;  // "BucketMutex": the pool's one lock
    std::vector<uint8_t*> free;
    std::vector<uint8_t*> owned;
    int32_t used = 0;
};

StackPool& Pool()
{
    static StackPool* pool = new StackPool();
    return *pool;
}

uint8_t* PoolAlloc()
{
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    ++pool.used;
    if (!pool.free.empty()) {
        uint8_t* block = pool.free.back();
        pool.free.pop_back();
        return block;
    }
    auto* block = static_cast<uint8_t*>(MemAlloc(kVMStackBlockSize, true));
    pool.owned.push_back(block);
    return block;
}

// A block of the pool goes back on its free list; a grown one to the
// memory manager.
void BlockFree(uint8_t* block)
{
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    for (uint8_t* mine : pool.owned)
        if (mine == block) {
            --pool.used;
            pool.free.push_back(block);
            return;
        }
    // A grown block: its pool block was given back when it grew.
    MemoryManager::Free(block);
}

int32_t g_nesting = 0;
// The debug loop serves the link from a long-running script: every
// kDebugServiceCount instructions it looks at the clock, and serves when
// the link was last served more than kDebugServiceInterval ago.
constexpr int32_t kDebugServiceCount = 20000;
constexpr int64_t kDebugServiceInterval = 500000;
// Break kind 0 with first type 15: no operand.
constexpr uint32_t kVMStepStopWord = 0xFF0F0000u;
VMHandlerTable g_table{};

inline void SetResumePoint(VMActivation* a) { VM_SetResumePoint(a); }

// Long interpreted loops keep the window answering.
inline void CountBranch()
{
    if ((++VM_BranchCounter() & 4095u) == 0) VM_MessagePump()();
}

void Jump(uint32_t word, VMActivation* a)
{
    a->pc = int32_t(VM_BranchTarget(word, a->instructionOffset));
    SetResumePoint(a);
}

uint8_t* DoBranch(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    CountBranch();
    Jump(word, a);
    return top;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    CountBranch();
    const int32_t value = VMStack_Read<int32_t>(top);
    if (value != 0) Jump(word, a);
    return top + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    CountBranch();
    const int32_t value = VMStack_Read<int32_t>(top);
    if (value == 0) Jump(word, a);
    return top + 4;
}

uint8_t* DoUnhandled(uint32_t word, uint8_t* top, const uint8_t*, VMActivation* a)
{
    VM_FatalError(a, "Unhandled instruction %08x", word);
    return top;
}

// The result convention: the 16 bytes on top move into the result place
// when anything is on the stack.
void MoveResult(VMActivation* a, uint8_t* top, RValue* result)
{
    // An entry stopped by an error may have left any slot on top.
    if (!result || a->stopped || top >= reinterpret_cast<uint8_t*>(a->frame)) return;
    RValue_ReleaseRefs(result);
    std::memcpy(static_cast<void*>(result), top, sizeof(RValue));
}

// The loop has ended: what the code left on the stack besides its result
// is released (an activation stopped by an error keeps no result).
void ReleaseLeftOperands(VMActivation* a, uint8_t* top)
{
    if (a->stopped) {
        VM_ReleaseStoppedFrames(a, a->stoppedBetween);
        return;
    }
    if (top >= reinterpret_cast<uint8_t*>(a->frame) - 16) return;
    int32_t offset = a->codeSize;
    if (a->instructionOffset >= 0 && a->instructionOffset < a->codeSize) {
        const uint32_t opcode = VM_Opcode(VM_ReadU32(a->codeBytes + a->instructionOffset));
        if (opcode == VM_OP_RET || opcode == VM_OP_EXIT) offset = a->instructionOffset;
    }
    // The value on top is the result; what lies under it goes.
    VM_ReleaseOperands(a, offset, 0, 16);
}

// Room on the stack for the next instruction: the grown stack's top, or
// null when it cannot grow (the activation then stops between instructions).
uint8_t* GrowStack(VMActivation* a, uint8_t* top, int32_t need = 0)
{
    uint8_t* grown = VM_EnsureStack(top, a, need);
    if (!grown) a->stoppedBetween = true;
    return grown;
}

// The code of a called script ran out: its frame goes and 0 is its result.
uint8_t* ReturnZeroToCaller(VMActivation* a, uint8_t* top)
{
    if (top < reinterpret_cast<uint8_t*>(a->frame)) VM_ReleaseOperands(a, a->codeSize, 0, 0);
    top = VM_PopFrame(a) - 16;
    RValue zero = RValue_Undefined();
    zero.InitReal(0);
    VMStack_Write(top, zero);
    return top;
}

// Room below the running code's frame for the deepest stack its code
// reaches (the verifier's figure) plus the margin one instruction may use:
// checked when the loop enters a code entry (a start, a call, a return),
// never per instruction. The grown stack's top, or null when it cannot grow
// (the activation then stops between instructions).
uint8_t* RoomForCode(VMActivation* a, uint8_t* top)
{
    const int32_t need = a->buffer ? a->buffer->MaxDepth(a->code ? a->code->entryOffset : 0) : 0;
    const int64_t below = reinterpret_cast<uint8_t*>(a->frame) - a->stackBlock;
    if (below >= int64_t(need) + kVMStackMargin && top - a->stackBlock >= kVMStackMargin) return top;
    const int64_t used = reinterpret_cast<uint8_t*>(a->frame) - top;
    return GrowStack(a, top, int32_t(std::max<int64_t>(0, int64_t(need) - used)));
}

// A slot of a declared number type read as a double: a double, an int or
// a whole value holding a real or a bool. False for any other slot.
inline bool ReadNumber(const uint8_t* at, uint8_t declared, double* d, bool* isDouble, int32_t* bytes)
{
    if (declared == VM_TYPE_DOUBLE) {
        *d = VMStack_Read<double>(at);
        *isDouble = true;
        *bytes = 8;
        return true;
    }
    if (declared == VM_TYPE_INT) {
        *d = double(VMStack_Read<int32_t>(at));
        *isDouble = false;
        *bytes = 4;
        return true;
    }
    const uint32_t kind = VMStack_Read<uint32_t>(at + 12);
    if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
    *d = VMStack_Read<double>(at);
    *isDouble = true;
    *bytes = 16;
    return true;
}

// A number in a whole value: copied as it is, nothing to count.
inline bool PlainNumber(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_UNDEFINED;
}

// An inline arithmetic path's double result: false for a remainder by a
// divisor the handler refuses (it takes the handler's path).
inline bool FastArith(uint8_t op, double x, double y, bool rightDouble, double* d)
{
    switch (op) {
    case kVMFastAdd: *d = x + y; return true;
    case kVMFastSub: *d = x - y; return true;
    case kVMFastMul: *d = x * y; return true;
    case kVMFastDiv: *d = x / y; return true;
    default:
        if (rightDouble ? VM_TinyDivisor(y) : y == 0) return false;
        *d = VM_Fmod(x, y);
        return true;
    }
}

// Pushes a double result below end in a slot of the type given (a whole
// real value or a plain double); returns the new top.
inline uint8_t* PushReal(uint8_t* end, uint8_t slot, double d)
{
    if (slot == VM_TYPE_VARIABLE) {
        end -= 16;
        const uint32_t flags = 0, kind = VALUE_REAL;
        std::memcpy(end, &d, 8);
        std::memcpy(end + 8, &flags, 4);
        std::memcpy(end + 12, &kind, 4);
        return end;
    }
    end -= 8;
    std::memcpy(end, &d, 8);
    return end;
}

// The running code's locals as the inline paths read them: the slot array
// cached in locals of the loop, taken again after every handler (a call,
// a return or a growth of the array changes it).
struct LocalSlots {
    RValue* slots = nullptr;
    int64_t base = 0;
    int64_t count = 0;
    void Take(const VMActivation* a)
    {
        const VXObjectBase* locals = a->locals;
        slots = locals ? locals->slots : nullptr;
        base = locals ? locals->slotBase : 0;
        count = locals && locals->slots ? int64_t(locals->slotCount) : 0;
    }
    // The slot of a variable id, null outside the array.
    RValue* Find(int32_t id) const
    {
        const uint64_t i = uint64_t(int64_t(id) - base);
        return i < uint64_t(count) ? slots + i : nullptr;
    }
};

// The instruction loop proper, over the pre-decoded form: the instruction,
// the stack top, the frame and the locals' slots live in locals; the
// numeric cases of the commonest instructions run inline and each ends by
// jumping straight to the next one's path (direct threading); everything
// else (and every operand the inline paths do not take) runs through the
// instruction's handler, with the activation's program counter and
// instruction offset set as the handler expects. The code of a called
// script that runs out returns 0 to its caller.
uint8_t* Run(VMActivation* a, uint8_t* top)
{
    // By VMFastOp.
    static const void* const kPaths[] = {
        &&general,    &&end,         &&push4,           &&push8,      &&pushLocal, &&pushArg,
        &&popLocal,   &&arith,       &&arith,           &&arith,      &&arith,     &&arith,
        &&set,        &&branch,      &&branch,          &&branch,     &&localConst, &&localConstBranch,
        &&arithConst, &&setBranch,
    };
    static_assert(sizeof(kPaths) / sizeof(kPaths[0]) == kVMFastSetBranch + 1);
#define VM_NEXT() goto* kPaths[ip->op]
#define VM_PLAIN() goto* kPaths[ip->plain]
#ifdef RUNNER_FUZZ_BUDGET
#define VM_BRANCH_BUDGET()                                                                                     \
    if (int64_t& left = VM_InstructionBudget(); left >= 0) {                                                   \
        if (left == 0) {                                                                                       \
            a->instructionOffset = ip->offset;                                                                 \
            a->pc = ip->offset;                                                                                \
            a->nextHandler = int32_t(ip - base);                                                               \
            VM_StopEntry(a);                                                                                   \
            a->stoppedBetween = true;                                                                          \
            return top;                                                                                        \
        }                                                                                                      \
        --left;                                                                                                \
    }
#else
#define VM_BRANCH_BUDGET()
#endif

    const VMInstr* base = a->instrs;
    const VMInstr* ip = base + a->nextHandler;
    VMFrame* frame = a->frame;
    LocalSlots locals;
    locals.Take(a);
    if (uint8_t* room = RoomForCode(a, top)) top = room;
    else return top;
    VM_NEXT();

push4:
    top -= 4;
    std::memcpy(top, ip->k.bytes, 4);
    ++ip;
    VM_NEXT();
push8:
    top -= 8;
    std::memcpy(top, ip->k.bytes, 8);
    ++ip;
    VM_NEXT();
pushLocal: {
    const RValue* slot = locals.Find(ip->k.i);
    if (!slot || !PlainNumber(slot->kind)) goto general;
    top -= 16;
    const uint32_t flags = slot->flags & ~uint32_t(VALUE_FLAG_OWNS_PTR), kind = slot->kind;
    std::memcpy(top, &slot->v64, 8);
    std::memcpy(top + 8, &flags, 4);
    std::memcpy(top + 12, &kind, 4);
    ++ip;
    VM_NEXT();
}
pushArg: {
    const int32_t number = ip->k.i;
    if (number >= a->argumentCount) goto general;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(a->arguments) + 16 * number;
    if (!PlainNumber(VMStack_Read<uint32_t>(at + 12))) goto general;
    Variable_InstanceMissing() = false;
    top -= 16;
    std::memcpy(top, at, 16);
    ++ip;
    VM_NEXT();
}
popLocal: {
    const uint32_t kind = VMStack_Read<uint32_t>(top + 12);
    if (RValue_IsRefKind(kind)) goto general;
    RValue* slot = locals.Find(ip->k.i);
    if (!slot) goto general;
    const uint32_t held = slot->Kind();
    if (held != VALUE_REAL && held != VALUE_BOOL && held != VALUE_UNDEFINED && held != VALUE_UNSET &&
        held != VALUE_INT32 && held != VALUE_INT64)
        goto general;
    slot->v64 = VMStack_Read<uint64_t>(top);
    slot->flags = VMStack_Read<uint32_t>(top + 8);
    slot->kind = kind;
    top += 16;
    ++ip;
    VM_NEXT();
}
arith: {
    double x, y;
    bool leftDouble, rightDouble;
    int32_t leftBytes, rightBytes;
    if (!ReadNumber(top, ip->right, &y, &rightDouble, &rightBytes) ||
        !ReadNumber(top + rightBytes, ip->left, &x, &leftDouble, &leftBytes) || !(leftDouble || rightDouble))
        goto general;
    double d;
    if (!FastArith(ip->op, x, y, rightDouble, &d)) goto general;
    top = PushReal(top + rightBytes + leftBytes, ip->cmp, d);
    ++ip;
    VM_NEXT();
}
set: {
    double x, y;
    bool leftDouble, rightDouble;
    int32_t leftBytes, rightBytes;
    if (!ReadNumber(top, ip->right, &y, &rightDouble, &rightBytes) ||
        !ReadNumber(top + rightBytes, ip->left, &x, &leftDouble, &leftBytes) || !(leftDouble || rightDouble))
        goto general;
    const double e = Math_Epsilon;
    const int32_t result =
        VM_CompareDecide(ip->cmp, VM_NumberDifference(x, y, leftDouble && rightDouble, e), e) ? 1 : 0;
    top += rightBytes + leftBytes - 4;
    std::memcpy(top, &result, 4);
    ++ip;
    VM_NEXT();
}
branch: {
    CountBranch();
    VM_BRANCH_BUDGET();
    bool taken = true;
    if (ip->op != kVMFastBranch) {
        const int32_t value = VMStack_Read<int32_t>(top);
        top += 4;
        taken = (value != 0) == (ip->op == kVMFastBranchTrue);
    }
    ip = taken ? base + ip->target : ip + 1;
    VM_NEXT();
}
localConst: {
    // push.l local, push int k, op.i.v: the local's number with k.
    const RValue* slot = locals.Find(ip->k.i);
    if (!slot || (slot->kind != VALUE_REAL && slot->kind != VALUE_BOOL)) VM_PLAIN();
    double x;
    std::memcpy(&x, &slot->v64, 8);
    const double y = double(ip[1].k.i);
    const VMInstr& o = ip[2];
    if (o.plain == kVMFastSet) {
        const double e = Math_Epsilon;
        // A local's number against an int: the plain difference.
        const int32_t result = VM_CompareDecide(o.cmp, x - y, e) ? 1 : 0;
        top -= 4;
        std::memcpy(top, &result, 4);
        ip += 3;
        VM_NEXT();
    }
    double d;
    if (!FastArith(o.plain, x, y, false, &d)) VM_PLAIN();
    top = PushReal(top, o.cmp, d);
    ip += 3;
    VM_NEXT();
}
localConstBranch: {
    // The same with set, then bt or bf.
    const RValue* slot = locals.Find(ip->k.i);
    if (!slot || (slot->kind != VALUE_REAL && slot->kind != VALUE_BOOL)) VM_PLAIN();
    double x;
    std::memcpy(&x, &slot->v64, 8);
    const double y = double(ip[1].k.i), e = Math_Epsilon;
    const bool result = VM_CompareDecide(ip[2].cmp, x - y, e);
    ip += 3;
    CountBranch();
    VM_BRANCH_BUDGET();
    ip = result == (ip->op == kVMFastBranchTrue) ? base + ip->target : ip + 1;
    VM_NEXT();
}
arithConst: {
    // push int k, op.i.v with the value on top.
    const uint32_t kind = VMStack_Read<uint32_t>(top + 12);
    if (kind != VALUE_REAL && kind != VALUE_BOOL) VM_PLAIN();
    double d;
    if (!FastArith(ip[1].plain, VMStack_Read<double>(top), double(ip->k.i), false, &d)) VM_PLAIN();
    top = PushReal(top + 16, ip[1].cmp, d);
    ip += 2;
    VM_NEXT();
}
setBranch: {
    double x, y;
    bool leftDouble, rightDouble;
    int32_t leftBytes, rightBytes;
    if (!ReadNumber(top, ip->right, &y, &rightDouble, &rightBytes) ||
        !ReadNumber(top + rightBytes, ip->left, &x, &leftDouble, &leftBytes) || !(leftDouble || rightDouble))
        VM_PLAIN();
    const double e = Math_Epsilon;
    const bool result = VM_CompareDecide(ip->cmp, VM_NumberDifference(x, y, leftDouble && rightDouble, e), e);
    top += rightBytes + leftBytes;
    ++ip;
    CountBranch();
    VM_BRANCH_BUDGET();
    ip = result == (ip->op == kVMFastBranchTrue) ? base + ip->target : ip + 1;
    VM_NEXT();
}
end:
    // Reached by an inline path, not straight from a handler: no "ret" or
    // "exit" ended the code.
    if (a->nextHandler != int32_t(ip - base)) a->instructionOffset = a->codeSize;
    a->pc = a->codeSize;
    a->nextHandler = int32_t(ip - base);
    if (a->callDepth <= 0 || a->stopped) return top;
    top = ReturnZeroToCaller(a, top);
    base = a->instrs;
    ip = base + a->nextHandler;
    frame = a->frame;
    locals.Take(a);
    if (uint8_t* room = RoomForCode(a, top)) top = room;
    else return top;
    VM_NEXT();
general:
#ifdef RUNNER_FUZZ_BUDGET
    if (int64_t& left = VM_InstructionBudget(); left >= 0) {
        if (left == 0) {
            a->instructionOffset = ip->offset;
            a->pc = ip->offset;
            a->nextHandler = int32_t(ip - base);
            VM_StopEntry(a);
            a->stoppedBetween = true;
            return top;
        }
        --left;
    }
#endif
    a->instructionOffset = ip->offset;
    a->pc = ip->next;
    a->nextHandler = int32_t(ip - base) + 1;
    top = ip->handler(ip->word, top, a->codeBytes + ip->offset + 4, a);
    base = a->instrs;
    ip = base + a->nextHandler;
    locals.Take(a);
    if (a->frame != frame) {
        // A call or a return: the code entered gets its room.
        frame = a->frame;
        if (uint8_t* room = RoomForCode(a, top)) top = room;
        else return top;
    }
    VM_NEXT();
#undef VM_NEXT
#undef VM_PLAIN
#undef VM_BRANCH_BUDGET
}

// The loop while a debugger can be attached: every word is read as it
// stands (a breakpoint's break word included) and dispatched through the
// general handlers; before each instruction a step or pause request may
// stop, and a long-running script keeps the link served.
uint8_t* RunDebug(VMActivation* a, uint8_t* top)
{
    static int32_t counted = 0;
    for (;;) {
        while (a->pc < a->codeSize) {
            a->instructionOffset = a->pc;
            if (top - a->stackBlock < kVMStackMargin) {
                uint8_t* grown = GrowStack(a, top);
                if (!grown) return top;
                top = grown;
            }
            if (Debugger_HasServer()) {
                if (Run_Flags().running && ++counted > kDebugServiceCount) {
                    counted = 0;
                    if (Timing_Time() - Debugger_LastServiceTime() > kDebugServiceInterval) Debug_Tick();
                }
                if ((VM_StepMode() >= 0 && VM_StepStops(a)) || VM_PauseRequest()) {
                    VM_PauseRequest() = false;
                    VM_StepMode() = -1;
                    // The stop word stands in for the instruction; the break
                    // path rewinds to it and runs it after the pause.
                    a->pc = a->instructionOffset + 4;
                    top = VM_DoPopNull(kVMStepStopWord, top, a->codeBytes + a->instructionOffset + 4, a);
                    continue;
                }
            }
            const uint32_t word = VM_ReadU32(a->codeBytes + a->pc);
            a->pc += VM_InstructionLength(word);
            VM_Running() = a;
            top = g_table.general[VM_Opcode(word) & 0x1F](word, top, a->codeBytes + a->instructionOffset + 4, a);
            VM_Running() = a;
        }
        if (a->callDepth <= 0 || a->stopped) return top;
        top = ReturnZeroToCaller(a, top);
    }
}

void Loop(VMActivation* a, RValue* result)
{
    uint8_t* top = reinterpret_cast<uint8_t*>(a->frame);
    VM_Running() = a;
    SetResumePoint(a);
    const bool debug = Debugger_HasServer();
    for (;;) {
        try {
            top = debug ? RunDebug(a, top) : Run(a, top);
            break;
        } catch (const VXDVLException& exception) {
            a->stoppedBetween = false;
            // A try record of this activation resumes the code; without one
            // the exception goes on outward.
            uint8_t* resumed = VM_CatchException(a, exception.Value());
            if (!resumed) throw;
            top = resumed;
        }
    }
    ReleaseLeftOperands(a, top);
    MoveResult(a, top, result);
}

// A method whose body is bytecode, called from native code.
void RunMethodCode(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc,
                   RValue* args)
{
    VXObjectBase* locals = nullptr;
    if (method->capturedScope && !(method->codeEntry->codeFlags & kCodeNoLocals)) {
        // The call's locals link to the captured scope; the collector frees
        // them (a method made inside may capture them in turn).
        locals = VM_NewLocalsObject(VM_LocalsCount());
        locals->enclosingLocals = method->capturedScope;
        GC_WriteBarrier(locals, method->capturedScope);
    }
    VM_Execute(method->codeEntry, self, other, *result, locals, argc, args);
}

// The scope a method made now captures: the running call's locals, which
// from then on the collector frees rather than the return (the method may
// outlive the call). Key 0 of the locals gets the call's arguments object,
// through which the method reads them (argument scope with a depth).
VXObjectBase* CaptureScope()
{
    VMActivation* a = VM_Running();
    if (!a || !a->locals) return nullptr;
    VXObjectBase* locals = a->locals;
    a->localsBorrowed = 1;
    if (!locals->FindSlot(0)) {
        std::vector<RValue> values(size_t(a->argumentCount > 0 ? a->argumentCount : 0));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = VMStack_Read<RValue>(reinterpret_cast<uint8_t*>(a->arguments) + 16 * i);
        RValue arguments = RValue_Undefined();
        JS_CreateArguments(&arguments, nullptr, int(values.size()), values.data(), false);
        RValue* cell = locals->GetSlotForWrite(0);
        *cell = arguments;
        GC_WriteBarrier(locals, arguments.obj);
    }
    return locals;
}

// Everything an activation took, given back; runs on every way out.
struct ActivationScope {
    VMActivation& a;
    VXObjectBase* madeLocals = nullptr;
    ~ActivationScope()
    {
        VM_PopAllFrames(&a);
        if (a.outer) a.outer->inner = nullptr;
        VM_Running() = a.outer;
        if (a.stackBlock) BlockFree(a.stackBlock);
        VM_FreeWithLists(&a);
        if (madeLocals && !a.localsBorrowed) madeLocals->FreeObject(false);
        --g_nesting;
    }
};

void RunBytecode(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue* args)
{
    VM_Execute(code, self, other, result, nullptr, argc, args);
}

// Names for the listing: the loaded game's.
class LoadedNames : public VMListNames {
public:
    const char* Variable(int32_t id) const override { return Variable_GetName(id); }
    const char* String(int32_t index) const override
    {
        if (index < 0 || uint32_t(index) >= g_GameFile.stringCount) return nullptr;
        const uint32_t offset = Image_U32(g_GameFile.stringOffsets + 4 * index);
        return offset ? GameFile_String(offset + 4) : nullptr;
    }
    // The texts of the watch or condition being evaluated, if any.
    const char* DebugString(int32_t index) const override
    {
        return index < 0 ? nullptr : Debug_StringText(uint32_t(index));
    }
    // The builtin table's name; an index outside it lists as its number.
    const char* Builtin(int32_t index) const override
    {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int count = 0;
        Function_Get(index, &name, &function, &count);
        return name;
    }
};

}  // namespace

VMActivation*& VM_Running()
{
    static VMActivation* running = nullptr;
    return running;
}

bool& VM_ErrorHappened()
{
    static bool happened = false;
    return happened;
}

uint32_t& VM_BranchCounter()
{
    static uint32_t count = 0;
    return count;
}

VMMessagePump& VM_MessagePump()
{
    static VMMessagePump pump = ProcessMessages;
    return pump;
}

std::string& VM_FirstFatalText()
{
    static std::string text;
    return text;
}

bool& VM_ListingSwitch()
{
    static bool on = false;
    return on;
}

bool& VM_TraceSwitch()
{
    static bool on = false;
    return on;
}

int32_t VMStackPool_Used() { return Pool().used; }

bool VM_IgnoreBadRefs() { return Debug_Switches().badRefsIgnore; }


#ifdef RUNNER_FUZZ_BUDGET
int64_t& VM_InstructionBudget()
{
    static int64_t budget = -1;
    return budget;
}
#endif

// Grows the block: a larger one holds the old one at its upper end.
uint8_t* VM_EnsureStack(uint8_t* top, VMActivation* a, int32_t need)
{
    if (top - a->stackBlock >= int64_t(need) + kVMStackMargin) return top;
    // Deep recursion doubles the block: copies stay few.
    int64_t growth = std::max<int64_t>(kVMStackGrowth, a->stackSize);
    while (growth < int64_t(need) + kVMStackMargin) growth += kVMStackGrowth;
    if (int64_t(a->stackSize) + growth > kVMMaxStackBytes)
        growth = std::max<int64_t>(int64_t(need) + kVMStackMargin, kVMMaxStackBytes - a->stackSize);
    const int64_t grown = int64_t(a->stackSize) + growth;
    if (grown > kVMMaxStackBytes) {
        VM_StopEntry(a);
        Error_Raise("VM stack overflow in %s", a->codeName ? a->codeName : "");
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(MemAlloc(uint64_t(grown), true));
    std::memcpy(block + growth, a->stackBlock, size_t(a->stackSize));
    const ptrdiff_t shift = (block + growth) - a->stackBlock;
    BlockFree(a->stackBlock);
    a->stackBlock = block;
    a->stackSize = int32_t(grown);
    a->frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(a->frame) + shift);
    a->arguments = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(a->arguments) + shift);
    return top + shift;
}

void VM_FatalError(VMActivation* a, const char* format, ...)
{
    VM_ErrorHappened() = true;
    // The runtime's error flag (error_occurred) is set whether or not the
    // error is shown.
    Error_State().errorOccurred = true;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (VM_FirstFatalText().empty()) VM_FirstFatalText() = message;
    // The running entry ends after this instruction either way.
    // Its call frames are popped when the activation ends.
    if (a) VM_StopEntry(a);
    if (Error_State().suppressed) return;
    Error_ReportAndShow(message, true, false);
}

namespace {

// The native stack would overflow (the nesting of activations stands in for
// the guard around it): the process says so and ends with code 1. Headless,
// the runtime error report names the code entry (a script exception it
// raises leaves from here instead); otherwise a box of its own (no owner
// window) does, or the console when no box can be shown.
void StackOverflow(const char* name)
{
    static const char kText[] = "Stack Overflow detected!!! exiting...\n";
    std::fputs(kText, stdout);
    std::fflush(stdout);
    // The debugger output.
    std::fputs(kText, stderr);
    if (Error_State().headless) Error_Raise("Stack overflow detected - %s", name);
    else if (!Platform_ShowMessageBoxAs({"Stack overflow...", name, PlatformBoxIcon::Information, false}))
        MainConsole.Output("%s\n", name);
    Console_Flush();
    std::exit(1);
}

// An activation of buffer's bytecode from entry; code (the entry it
// belongs to) may be null.
void Execute(CCode* code, VMBuffer* buffer, const char* name, int32_t entry, int32_t declaredArguments,
             VXObjectBase* self, VXObjectBase* other, RValue& result, VXObjectBase* locals, int32_t argc,
             RValue* args)
{
    if (g_nesting >= kVMMaxNesting) {
        StackOverflow(name);
        return;
    }
    if (VM_TraceSwitch()) DebugConsole.Output("script = %s\n", name);
    if (VM_ListingSwitch()) {
        const LoadedNames names;
        std::string line;
        for (int32_t at = 0; at < buffer->size;) {
            at = VM_FormatInstruction(buffer->code, buffer->size, at,
                                      uint32_t(reinterpret_cast<uintptr_t>(buffer->code + at)), names, &line);
            DebugConsole.Output("%s", line.c_str());
        }
    }

    const int32_t n = argc > declaredArguments ? argc : declaredArguments;
    // The arguments and the outermost frame lie at the block's top end,
    // with the margin below them: an entry that declares (or is given) more
    // arguments than a pool block holds starts on a larger block.
    const int64_t fixedBytes = 16 + 16 * int64_t(n) + int64_t(sizeof(VMFrame)) + kVMStackMargin;
    int64_t blockSize = kVMStackBlockSize;
    while (blockSize < fixedBytes) blockSize += kVMStackGrowth;
    if (blockSize > kVMMaxStackBytes) {
        Error_Raise("VM stack overflow in %s", name);
        return;
    }

    VMActivation a;
    ++g_nesting;
    ActivationScope scope{a};
    a.code = code;
    a.buffer = buffer;
    a.codeBytes = buffer->code;
    a.codeSize = buffer->size;
    a.codeName = name;
    a.self = self;
    a.other = other;
    a.stackBlock = blockSize == kVMStackBlockSize ? PoolAlloc()
                                                  : static_cast<uint8_t*>(MemAlloc(uint64_t(blockSize), true));
    a.stackSize = int32_t(blockSize);

    uint8_t* end = a.stackBlock + a.stackSize;
    a.arguments = reinterpret_cast<RValue*>(end - 16 - 16 * n);
    uint8_t* argumentBytes = reinterpret_cast<uint8_t*>(a.arguments);
    for (int32_t i = 0; i < n; ++i) {
        if (i < argc) std::memcpy(argumentBytes + 16 * i, static_cast<const void*>(&args[i]), 16);
        else VMStack_Write(argumentBytes + 16 * i, RValue_Undefined());
    }
    a.argumentCount = n;
    Script_SetCurrentOwner(self);

    a.frame = reinterpret_cast<VMFrame*>(argumentBytes - sizeof(VMFrame));
    VMFrame frame{};
    frame.marker = kVMFrameMarker;
    frame.savedFrameOffset = -1;
    std::memcpy(static_cast<void*>(a.frame), &frame, sizeof frame);
    a.pc = entry;
    a.callDepth = 0;

    a.outer = VM_Running();
    if (a.outer) a.outer->inner = &a;
    VM_Running() = &a;

    buffer->ConvertCached();
    a.handlers = buffer->handlers;
    a.wordMap = buffer->offsetMap;
    a.instrs = buffer->instrs;
    if (!a.handlers) {
        // Without a conversion (no memory) the entry cannot run, and its
        // arguments stay with their caller.
        return;
    }

    if (locals) {
        a.locals = locals;
        a.localsBorrowed = 1;
    } else {
        a.locals = VM_NewLocalsObject(VM_LocalsCount());
        scope.madeLocals = a.locals;
    }
    // The locals object is the activation's alone: kept from the
    // collector while it runs.
    GCRootStack_Push(a.locals);
    struct RootPop {
        ~RootPop() { GCRootStack_PopOne(); }
    } rootPop;

    // Scripts may have assigned to their arguments: the caller's get them
    // back (the references move with them). An exception that leaves the
    // entry brings them back too: the values the caller lent are the
    // activation's now, and an argument the code replaced has released
    // what the caller's copy still names.
    struct ArgumentsBack {
        VMActivation& a;
        int32_t argc;
        int32_t n;
        RValue* args;
        ~ArgumentsBack()
        {
            // The outermost argument area keeps its place from the block's
            // top end whatever frames are still pushed.
            uint8_t* at = VM_StackEnd(&a) - 16 - 16 * int64_t(n);
            for (int32_t i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&args[i]), at + 16 * i, 16);
            for (int32_t i = argc; i < n; ++i) {
                RValue extra = VMStack_Read<RValue>(at + 16 * i);
                RValue_ReleaseRefs(&extra);
                VMStack_Write(at + 16 * i, RValue_Undefined());
            }
        }
    } back{a, argc, n, args};

    Loop(&a, &result);
}

}  // namespace

void VM_Execute(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue& result, VXObjectBase* locals,
                int32_t argc, RValue* args)
{
    if (!code || !code->vmBuffer) return;
    Execute(code, code->vmBuffer, code->name, code->entryOffset, code->argumentCount, self, other, result, locals,
            argc, args);
}

void VM_ExecuteBuffer(VMBuffer* buffer, const char* name, VXObjectBase* self, VXObjectBase* other, RValue& result,
                      VXObjectBase* locals)
{
    if (!buffer) return;
    Execute(nullptr, buffer, name, 0, 0, self, other, result, locals, 0, nullptr);
}

void VM_StopEntry(VMActivation* a)
{
    a->stopped = true;
    a->pc = a->codeSize;
    SetResumePoint(a);
}

uint8_t* VM_RunOne(uint32_t word, uint8_t* top, VMActivation* a)
{
    VM_Running() = a;
    SetResumePoint(a);
    top = g_table.general[VM_Opcode(word) & 0x1F](word, top, a->codeBytes + a->instructionOffset + 4, a);
    VM_Running() = a;
    return top;
}

void VM_Install()
{
    VMHandlerTable table{};
    for (VMHandler& h : table.general) h = DoUnhandled;
    table.general[0] = VM_Push;
    table.general[1] = VM_PushLoc;
    table.general[2] = VM_PushGlb;
    table.general[3] = VM_DoPushBuiltin;
    table.general[4] = VM_DoPushI16;
    table.general[5] = VM_Pop;
    table.general[6] = VM_DoDup;
    table.general[7] = VM_DoConv;
    table.general[8] = VM_DoMul;
    table.general[9] = VM_DoDiv;
    table.general[10] = VM_DoRem;
    table.general[11] = VM_DoMod;
    table.general[12] = VM_DoAdd;
    table.general[13] = VM_DoSub;
    table.general[14] = VM_DoAnd;
    table.general[15] = VM_DoOr;
    table.general[16] = VM_DoXor;
    table.general[17] = VM_DoNeg;
    table.general[18] = VM_DoNot;
    table.general[19] = VM_DoShl;
    table.general[20] = VM_DoShr;
    table.general[21] = VM_DoSet;
    table.general[22] = DoBranch;
    table.general[23] = DoBranchTrue;
    table.general[24] = DoBranchFalse;
    table.general[26] = VM_DoPushEnv;
    table.general[27] = VM_DoPopEnv;
    table.general[25] = VM_DoCall;
    table.general[28] = VM_DoRet;
    table.general[29] = VM_DoExit;
    table.general[30] = VM_DoPopNull;
    table.general[31] = VM_DoPopNull;
    table.convIntToVarFast = VM_DoConv;
    table.callBuiltinFast = VM_DoCallBuiltinFast;
    table.callScriptFast = VM_DoCallScriptFast;
    table.popLocalFast = VM_DoPopLocalFast;
    VMBuffer_SetHandlerTable(&table);
    g_table = table;
    Code_SetBytecodeRunner(RunBytecode);
    Method_SetCodeRunner(RunMethodCode);
    Method_SetScopeSource(CaptureScope);
    ScriptException_SetHandlerProbe(VM_HasTryHandler);
}
