// The bytecode interpreter: activations, the VM stack, the instruction loop
// and the handlers' shared helpers.
//
// An activation (VMActivation) runs one code entry's bytecode on a VM stack
// block of its own that grows toward lower addresses; the stack top is the
// lowest address in use. Slots are 4 bytes (int, float, bool), 8 (double,
// long, a string reference) or 16 (a whole RValue); the verifier
// (script/VM_Verify.h) has made sure at load that every handler finds the
// slots it reads whole and of their kind. Slots are not aligned beyond 4
// bytes, so handlers read and write them by copying (VMStack_Read and
// VMStack_Write), never through a typed pointer into the stack.
//
// A block holds, from its top end down: 16 bytes left free, the arguments,
// the outermost frame (VMFrame, 120 bytes), then the operand stack.
// Positions that must survive the block's growth are byte offsets from its
// top end.
//
// Lifetime: VM_Execute makes the activation, links it as VM_Running, runs
// it and unlinks it; every path out, a native exception included, unlinks
// it, restores the arguments, gives the block back and frees the locals it
// made. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "script/Code_Buffer_Cache.h"
#include "script/RValue.h"

class CCode;
class VXObjectBase;

constexpr int32_t kVMStackBlockSize = 32768;
constexpr int32_t kVMStackGrowth = 16384;
constexpr int32_t kVMStackMargin = 1024;
constexpr uint32_t kVMFrameMarker = 0xaabbccddu;
// Nested activations past this stand for a native stack overflow: the
// process reports it and ends with code 1.
constexpr int32_t kVMMaxNesting = 256;
// One activation's stack block never grows past this: a script recursing
// without end meets "VM stack overflow in %s" and the activation ends.
constexpr int32_t kVMMaxStackBytes = 64 << 20;

// A call frame on the VM stack (the outermost one is VM_Execute's).
struct VMFrame {
    uint32_t marker;
    int32_t savedPc;
    int32_t savedArgumentCount;
    int32_t savedFrameOffset;  // from the block's top end; -1: none
    int32_t savedLocalsBorrowed;
    int32_t savedArgumentsOffset;
    VXObjectBase* savedSelf;
    VXObjectBase* savedOther;
    CCode* savedCode;
    VMBuffer* savedBuffer;
    const void* savedLineTable;
    const char* savedSource;
    const char* savedCodeName;
    void* tryList;
    VXObjectBase* savedLocals;
    VXObjectBase* savedPrototype;
    // Unused: the record keeps its size of 120 bytes.
    void* spare;
    // The collector's root-stack depth before the call pushed its locals.
    int32_t savedRootDepth;
    // Bit 0: the call opened a profiler section. Bit 1: the call is a
    // constructor's, whose self took the statics as prototype (the return
    // puts savedPrototype back).
    int32_t profiled;
};
static_assert(sizeof(VMFrame) == 120);
constexpr int32_t kFrameProfiled = 1;
constexpr int32_t kFrameConstructor = 2;

struct VMActivation {
    VMActivation* inner = nullptr;
    VMActivation* outer = nullptr;
    uint8_t* stackBlock = nullptr;
    int32_t localsBorrowed = 0;
    VXObjectBase* locals = nullptr;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    CCode* code = nullptr;
    RValue* arguments = nullptr;  // in the stack block; possibly unaligned: copy
    int32_t argumentCount = 0;
    const uint8_t* codeBytes = nullptr;
    VMFrame* frame = nullptr;
    VMBuffer* buffer = nullptr;
    const char* codeName = "";
    const void* lineTable = nullptr;
    const char* source = nullptr;
    int32_t stackSize = 0;
    int32_t pc = 0;
    int32_t nextHandler = 0;
    int32_t callDepth = 0;
    int32_t codeSize = 0;
    int32_t instructionOffset = 0;
    VMHandler* handlers = nullptr;
    int32_t* wordMap = nullptr;
    // The running code's pre-decoded form (script/Code_Buffer_Cache.h).
    const VMInstr* instrs = nullptr;
    // Ended by an error: the slot on top is no result.
    bool stopped = false;
    // Stopped between two instructions (stack limit, instruction budget):
    // the next one had not begun.
    bool stoppedBetween = false;
    // The with lists this activation holds (VM_With.cpp), freed at its end.
    void* withLists = nullptr;
    // The call depth of the frame running a finally block with the
    // exception pending (-1: none); the pending exception is dropped when
    // that frame goes before "@@finish_finally@@" continued it.
    int32_t finallyDepth = -1;
};
using VMExecContext = VMActivation;

// The innermost running activation (null outside the interpreter).
VMActivation*& VM_Running();

// Runs the code entry's bytecode with self and other. locals: used and
// never freed when given; made (VM_LocalsCount slots) and freed otherwise.
// The argc values of args are moved into the activation and moved back at
// the end (args may be null when argc is 0). The result place gets the
// value left on top of the stack, when one is; it is left alone otherwise.
void VM_Execute(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue& result, VXObjectBase* locals,
                int32_t argc, RValue* args);

// As VM_Execute for bytecode that belongs to no code entry (the debugger's
// watch and condition code): run from offset 0 with no arguments, named
// `name` in reports; the activation's code entry is null.
void VM_ExecuteBuffer(VMBuffer* buffer, const char* name, VXObjectBase* self, VXObjectBase* other, RValue& result,
                      VXObjectBase* locals);

// Malformed code or a failed variable access: marks that an interpreter
// error happened; under error suppression (Error_State().suppressed) ends
// the running code entry after the current instruction; otherwise reports
// the message through the runtime error report and ends it too.
void VM_FatalError(VMActivation* activation, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Set by VM_FatalError; cleared by whoever reads it.
bool& VM_ErrorHappened();
// The text of the first VM_FatalError since it was cleared (also under
// suppression): one failure may report a cause and then its consequence.
std::string& VM_FirstFatalText();

// The interpreter's start-up: its handler table, the code runner hook.
void VM_Install();

// Stack blocks taken and not given back (tests).
int32_t VMStackPool_Used();

// The listing switch: VM_Execute lists a code entry on the debug console
// before it runs it (-vmlist).
bool& VM_ListingSwitch();
// Branches run since start (all activations; wraps). Every 4096th runs
// the message pump first.
uint32_t& VM_BranchCounter();
// The pump the branches run: ProcessMessages unless a test sets another.
using VMMessagePump = void (*)();
VMMessagePump& VM_MessagePump();

// The trace switch: VM_Execute prints "script = <name>" (-trace).
bool& VM_TraceSwitch();

// The ignore-bad-references switch (debug_event "VMBadRefsIgnore" turns it
// on, "VMBadRefsCrash" off; off at start): on, an access through a value
// that names nothing reads undefined or writes nothing instead of raising
// its error.
bool VM_IgnoreBadRefs();

#ifdef RUNNER_FUZZ_BUDGET
// Fuzz builds only: instructions left before all running code is stopped
// (negative: no limit). An input's bytecode cannot loop for ever.
int64_t& VM_InstructionBudget();
#endif

// --- For the handlers.

template <class T>
inline T VMStack_Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template <class T>
inline void VMStack_Write(uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}

// The top end of the activation's stack block, where frame offsets count
// from.
inline uint8_t* VM_StackEnd(const VMActivation* a) { return a->stackBlock + a->stackSize; }
// A frame copied out of the stack (frames lie there at 4-byte steps, never
// read in place). A damaged marker means the stack is corrupt: the process
// stops.
VMFrame VM_LoadFrame(const void* at);

// Handlers, by family (VM_Variables.cpp, VM_Break.cpp).
uint8_t* VM_Push(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_PushLoc(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_PushGlb(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoPushI16(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_Pop(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoPopNull(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoPopLocalFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_Dispatch(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a, bool rewind);
// The next handler follows the program counter (after a jump, a call or a
// return). Inline: every call and return sets it.
inline void VM_SetResumePoint(VMActivation* a) { a->nextHandler = a->wordMap ? a->wordMap[a->pc / 4] : 0; }
// Makes room for `need` bytes below top plus the margin, growing the block
// (pointers into it move: the new top is returned). Null when the block
// would pass kVMMaxStackBytes: "VM stack overflow in %s" has been raised
// and the activation stopped.
uint8_t* VM_EnsureStack(uint8_t* top, VMActivation* a, int32_t need);
// Runs one instruction word (its operand after the instruction offset)
// through the general handler of its index, as the breakpoint path does;
// the next handler follows the program counter.
uint8_t* VM_RunOne(uint32_t word, uint8_t* top, VMActivation* a);
