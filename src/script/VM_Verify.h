// The bytecode verifier: what the loader checks of a code entry's bytecode
// before the interpreter may run it. Bytecode comes from the game file, so
// every fact the handlers rely on is checked here once, at load:
//
// - the instructions, walked from offset 0, tile the code exactly: each
//   starts on a 4-byte step and its operand ends inside the length;
// - every opcode byte is one the interpreter runs, and no break word is a
//   breakpoint's (kind 0 has no place in a file; a kind the interpreter
//   does not know leaves the stack alone and is its fatal error when run);
// - operands fit their instruction: string indices below the string
//   chunk's count, variable ids inside the variable tables, builtin-variable
//   ids below the builtin-variable count; debugger strings only where the
//   tables give a debugger string table (a watch's code), below its count;
// - branch targets land on instruction starts (or on the end of the code);
// - the value stack, followed along every path from the entry, is the same
//   on every path into an instruction, never goes below the frame, grows by
//   at most 1024 bytes in one instruction and at most kVMVerifyMaxDepth in
//   all; each instruction finds the slots it takes whole and of the kind it
//   reads them as (a whole value, a string reference, or plain bytes), so a
//   handler never reads a pointer out of bytes that held something else;
// - where the code ends (its end, "ret", "exit") the stack is empty or holds
//   a whole value on top, which becomes the result.
//
// The stack is followed byte by byte: each byte carries the kind of slot it
// belongs to and its place in that slot, so moves of bytes (the
// rearranging form of "pop") are followed exactly and a torn slot is seen
// where it is next read.
//
// - operators, comparisons and conversions take and leave the slots their
//   declared types say (script/VM_OperatorSlots.h has the result slots).
//
// - "call" names a function the loaded game has (a builtin, a script, an
//   extension function; 499999 with at least one argument, the script's id
//   on top) and takes its argc whole values; callv takes the callee, the
//   self and argc whole values; both leave one whole value. "ret" returns
//   a whole value only.
// - a call of "@@try_hook@@" follows its two arguments pushed as constants
//   directly before it (push.i finally, conv.i.v, push.i catch, conv.i.v,
//   with no branch into them): the catch offset (or, without a catch, the
//   finally offset) is an instruction start, where the stack is the try
//   block's, with the exception value on top.
//   Until "@@try_unhook@@" ends the block, no instruction takes or changes
//   what lay on the stack when it began (a catch resumes on it).
//
// Instructions of other families are refused: the verifier accepts exactly
// what the interpreter can run safely.
//
// Pure: reads only the code and the tables it is given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The limit of the value stack's depth that the verifier accepts.
constexpr int32_t kVMVerifyMaxDepth = 32768;

// What the loaded game names, for the operand checks.
class VMVerifyTables {
public:
    virtual ~VMVerifyTables() = default;
    // Entries of the string chunk.
    virtual uint32_t StringCount() const = 0;
    // Whether a variable id (builtin below 100000, named from 100000) is
    // one the variable tables hold.
    virtual bool VariableKnown(int32_t id) const = 0;
    // Registered builtin variables.
    virtual int32_t BuiltinVariableCount() const = 0;
    // Entries of the debugger's string table that "push" of a debugger
    // string (type 7) may name; 0 (a file's code) refuses the push.
    virtual uint32_t DebugStringCount() const { return 0; }
    // What a call's function id names; calls are refused by default.
    enum class Function { Unknown, Plain, TryHook, TryUnhook };
    virtual Function FunctionKind(int32_t) const { return Function::Unknown; }
};

struct VMVerifyError {
    int32_t offset = 0;  // the instruction refused
    std::string reason;
};

// Checks the code of `size` bytes run from `entry`. True when it passes;
// otherwise false with *error. maxDepth (when given) receives the deepest
// the value stack gets between two instructions, in bytes: the interpreter
// makes room for it once when it enters the code.
bool VM_Verify(const uint8_t* code, int32_t size, int32_t entry, const VMVerifyTables& tables,
               VMVerifyError* error, int32_t* maxDepth = nullptr);

// The reference slots on the stack of code the verifier accepted, as the
// interpreter finds them before the instruction at an offset (or at the
// end of the code): what it must release when it abandons that stack.
struct VMLiveSlot {
    int32_t index;  // from the stack's start: the slot begins index + 1 bytes below it
    bool string;    // an 8-byte string reference; else a 16-byte whole value
};
struct VMLiveSlots {
    int32_t depth = 0;  // bytes on the stack before the instruction
    int32_t low = 0;    // the depth the instruction takes it down to
    std::vector<VMLiveSlot> slots;
};
// False when no path of the code reaches the offset.
bool VM_VerifyLiveSlots(const uint8_t* code, int32_t size, int32_t entry, const VMVerifyTables& tables,
                        int32_t offset, VMLiveSlots* out);
