// Code buffers and the cache of their converted form.
//
// A VMBuffer holds the bytecode of one code entry. Before the interpreter
// first runs it, ConvertCached gives it a handler per instruction, the
// pre-decoded form of every instruction (VMInstr: operands unpacked, branch
// targets as instruction numbers, the inline path the instruction loop
// takes) and a map from 4-byte word to instruction number. The conversion
// is made once per bytecode address and shared by every buffer over the
// same bytes.
//
// The pre-decoded form is a copy: a debugger's breakpoint patches the
// bytecode, and while a debugger can be attached the interpreter runs the
// words as they stand instead (debug/VM_Exec.cpp).
//
// Sharing stays safe whichever buffer goes first: a conversion counts the
// buffers that use it and is freed (and leaves the cache) with the last
// one. A buffer over the same address but a different length never shares
// (its map would be the wrong size); it converts for itself.
//
// The handlers are the interpreter's; it installs its table at start-up
// (VMBuffer_SetHandlerTable). A conversion made before that holds null
// handlers. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct VMActivation;

// handler (instruction word, stack top, operand position, activation) ->
// new stack top. The operand position is the address just after the word.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* stackTop, const uint8_t* operand, VMActivation* activation);

struct VMHandlerTable {
    VMHandler general[32];       // by the opcode in bits 24-28
    VMHandler convIntToVarFast;  // conv int -> variable
    VMHandler callBuiltinFast;   // call of a builtin by id
    VMHandler callScriptFast;    // call of a script by id
    VMHandler popLocalFast;      // pop into a local variable
};
// The table is copied; null removes it.
void VMBuffer_SetHandlerTable(const VMHandlerTable* table);

// The inline paths of the instruction loop (VMInstr::op). kVMFastGeneral
// calls the instruction's handler; every other path does what the handler
// would for the operands it expects and falls back to the handler for any
// other operand.
enum VMFastOp : uint8_t {
    kVMFastGeneral = 0,
    kVMFastEnd,        // past the last instruction
    kVMFastPush4,      // 4 constant bytes (int, float, bool, int16)
    kVMFastPush8,      // 8 constant bytes (double, long)
    kVMFastPushLocal,  // push.l of a local: k.i the variable id
    kVMFastPushArg,    // push.v argscope.#n at depth 0: k.i the number
    kVMFastPopLocal,   // pop.v.v into a local, no index: k.i the variable id
    kVMFastAdd,        // typed arithmetic with a double result
    kVMFastSub,
    kVMFastMul,
    kVMFastDiv,
    kVMFastMod,
    kVMFastSet,        // typed comparison 1..6 (cmp) of numbers
    kVMFastBranch,     // b, bt, bf: target the instruction number
    kVMFastBranchTrue,
    kVMFastBranchFalse,
    // Runs of instructions taken as one when their operands are numbers
    // (the operands are those of the run's instructions; any other operand
    // runs the first instruction alone, by its plain path). A run never
    // hides a place the code resumes at: each instruction keeps its own
    // entry, so a jump into the middle of a run starts there.
    kVMFastLocalConst,        // push.l local, push int, arithmetic or set .i.v
    kVMFastLocalConstBranch,  // the same with set, then bt or bf
    kVMFastArithConst,        // push int, arithmetic .i.v on the value on top
    kVMFastSetBranch,         // set, then bt or bf
};

// One pre-decoded instruction.
struct VMInstr {
    VMHandler handler;  // the instruction's handler (the fallback)
    uint32_t word;
    int32_t offset;     // of the word in the code
    int32_t next;       // offset of the next instruction
    uint8_t op;         // VMFastOp
    uint8_t right;      // binary: declared type of the right operand (top)
    uint8_t left;       // binary: declared type of the left operand
    uint8_t cmp;        // set: the comparison; arithmetic: the result slot type
    uint8_t plain;      // the path of this instruction alone (op, unless a run)
    int32_t target;     // branches: the target's instruction number
    union {
        double d;
        int64_t l;
        int32_t i;
        uint8_t bytes[8];
    } k;
};

struct VMConversion;
struct VMLiveSlots;

class VMBuffer {
public:
    // Takes the bytecode: freed by the destructor unless it lies inside the
    // loaded game-data image, or `borrowed` says its owner is someone else
    // (the loader's buffers over the image it reads). size: the length in
    // bytes.
    VMBuffer(uint8_t* code, int32_t size, bool borrowed = false);
    // DropCached, then frees the bytecode as above.
    ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Gives the buffer its handler array and offset map (shared from the
    // cache when another buffer converted the same bytes). Nothing when it
    // has them already.
    void ConvertCached();
    // Lets go of the converted form; the last user frees it.
    void DropCached();
    // The reference slots on the stack before the instruction at offset of
    // the code entered at entry (script/VM_Verify.h), worked out once and
    // kept with the buffer; null when no path reaches it.
    const VMLiveSlots* LiveSlots(int32_t entry, int32_t offset);
    // The deepest the value stack gets in the code entered at entry (the
    // verifier's figure), in bytes; the verifier's limit when the code does
    // not pass it. Worked out once per entry.
    int32_t MaxDepth(int32_t entry);

    uint8_t* code;
    int32_t size;
    int32_t localsCount = 0;
    int32_t argumentsCount = 0;
    // Converted form (null until ConvertCached): handlers[k] runs
    // instruction k (count + 1 entries, the last one spare); offsetMap[w] is
    // the number of the instruction starting at word w, -1 for operand
    // words, and for w = size / 4 the instruction count.
    VMHandler* handlers = nullptr;
    int32_t* offsetMap = nullptr;
    // The pre-decoded form, by instruction number (count + 1 entries, the
    // last one kVMFastEnd).
    const VMInstr* instrs = nullptr;

private:
    VMConversion* m_conversion = nullptr;
    std::vector<std::pair<int32_t, int32_t>> m_depths;  // (entry, depth)
    void* m_liveSlots = nullptr;
    bool m_borrowed;
};

// The slot count of the interpreter's locals objects: the variable chunk's
// third head word (VARI_Load), 0 without one.
int32_t& VM_LocalsCount();

// Cached conversions (tests).
int32_t VMBuffer_CacheCount();
