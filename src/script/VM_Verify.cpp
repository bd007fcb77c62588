// The bytecode verifier (see VM_Verify.h).
#include "script/VM_Verify.h"

#include <algorithm>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"

namespace {

// Byte tags of the followed stack: the slot's kind in the top two bits,
// the byte's place in its slot below them. Plain bytes (numbers, indices,
// scopes) carry no place: reading them as any number is harmless.
constexpr uint8_t kPlain = 0x00;
constexpr uint8_t kString = 0x40;  // an 8-byte string reference
constexpr uint8_t kValue = 0x80;   // a 16-byte whole value
constexpr uint8_t kWith = 0xC0;    // a with-scope record (kVMWithRecordBytes)
constexpr int32_t kStepLimit = 1024;
// The states kept at join points, in bytes all told: past this a code
// entry is refused rather than followed.
constexpr size_t kStateBudget = size_t(64) << 20;

// Variable operand bits.
constexpr uint32_t kNoIndex = 0x80000000u;
constexpr uint32_t kInstanceFlag = 0x40000000u;
constexpr uint32_t kScopeInWord = 0x20000000u;
constexpr uint32_t kReference = 0x10000000u;
// The function id whose script id is taken from the stack.
constexpr int32_t kScriptFromStack = 499999;

struct Refusal {
    int32_t offset;
    std::string reason;
};

[[noreturn]] void Refuse(int32_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void Refuse(int32_t offset, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Refusal{offset, text};
}

bool OpcodeKnown(uint8_t opcode)
{
    if (opcode == VM_OP_BREAK) return true;
    for (int32_t i = 0; i < kVMOpcodeCount; ++i)
        if (kVMOpcodes[i].opcode == opcode) return true;
    return false;
}

// The slot a value of a data type takes: its size and tag kind; size 0 for
// a type without a slot.
struct Slot {
    int32_t size;
    uint8_t kind;
};
Slot SlotOf(int32_t type)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
        return {8, kPlain};
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        return {4, kPlain};
    case VM_TYPE_VARIABLE:
        return {16, kValue};
    case VM_TYPE_STRING:
        return {8, kString};
    default:
        return {0, kPlain};
    }
}

class Stack {
public:
    // bytes.back() is the byte at the stack top; bytes[depth - 1 - j] the
    // byte j bytes below it.
    std::vector<uint8_t> bytes;
    // The depths at which the open try blocks began, innermost last: a
    // catch resumes on the stack below that depth, so nothing inside the
    // block may take or change it.
    std::vector<int32_t> tries;
    // The least depth the running instruction has taken the stack to.
    int32_t low = 0;

    int32_t Depth() const { return int32_t(bytes.size()); }
    // Bytes the code may take or change from the top.
    int32_t Reach() const { return tries.empty() ? Depth() : Depth() - tries.back(); }
    void CheckReach(int32_t bytesFromTop, int32_t at) const
    {
        if (bytesFromTop > Reach() && bytesFromTop <= Depth())
            Refuse(at, "the instruction takes values from below its try block");
    }

    void Push(Slot slot, int32_t at)
    {
        if (Depth() + slot.size > kVMVerifyMaxDepth)
            Refuse(at, "the value stack grows past %d bytes", kVMVerifyMaxDepth);
        for (int32_t j = slot.size - 1; j >= 0; --j)
            bytes.push_back(slot.kind == kPlain ? kPlain : uint8_t(slot.kind | j));
    }
    void Take(Slot slot, int32_t at)
    {
        Check(slot, 0, at);
        CheckReach(slot.size, at);
        bytes.erase(bytes.end() - slot.size, bytes.end());
        low = std::min(low, Depth());
    }
    // The slot whose first byte lies `below` bytes under the top.
    void Check(Slot slot, int32_t below, int32_t at) const
    {
        if (Depth() < below + slot.size)
            Refuse(at, "the value stack holds %d bytes, the instruction takes %d", Depth(), below + slot.size);
        for (int32_t j = 0; j < slot.size; ++j) {
            const uint8_t tag = bytes[size_t(Depth() - 1 - below - j)];
            const bool whole = slot.kind == kPlain ? (tag & 0xC0) == kPlain : tag == uint8_t(slot.kind | j);
            if (!whole)
                Refuse(at, "the value stack holds no %s there",
                   slot.kind == kValue    ? "whole value"
                   : slot.kind == kString ? "string"
                   : slot.kind == kWith   ? "with record"
                                          : "plain number");
        }
    }
};

constexpr Slot kInt{4, kPlain};
constexpr Slot kWhole{16, kValue};
constexpr Slot kWithRecord{kVMWithRecordBytes, kWith};

class Verifier {
public:
    Verifier(const uint8_t* code, int32_t size, const VMVerifyTables& tables)
        : m_code(code), m_size(size), m_tables(tables)
    {
    }

    // The stack as it stands before the instruction at offset (the end of
    // the code: what is left there), and the depth that instruction takes it
    // down to; false when no path reaches it.
    void Probe(int32_t offset) { m_probe = offset; }
    bool Probed(std::vector<uint8_t>* bytes, int32_t* low) const
    {
        if (!m_probeFound) return false;
        *bytes = m_probeBytes;
        *low = m_probeLow;
        return true;
    }

    void Run(int32_t entry)
    {
        Decode();
        if (entry < 0 || entry > m_size || entry % 4 != 0 || (entry < m_size && m_start[size_t(entry / 4)] != 1))
            Refuse(entry, "the entry offset is no instruction start");
        Follow(entry);
    }

private:
    uint32_t Word(int32_t at) const { return VM_ReadU32(m_code + at); }

    // The linear walk: instruction starts, lengths, and the checks that
    // need no stack.
    void Decode()
    {
        if (m_size % 4 != 0) Refuse(m_size & ~3, "the code's %d bytes are not whole words", m_size);
        const size_t words = size_t(m_size / 4);
        m_start.assign(words + 1, 0);
        m_joins.assign(words + 1, 0);
        for (int32_t at = 0; at < m_size;) {
            const uint32_t word = Word(at);
            const int32_t length = VM_InstructionLength(word);
            if (length > m_size - at) Refuse(at, "the operand runs past the end of the code");
            m_start[size_t(at / 4)] = 1;
            CheckStatic(word, at);
            at += length;
        }
        m_start[words] = 1;
        for (int32_t at = 0; at < m_size; at += VM_InstructionLength(Word(at))) {
            const uint32_t word = Word(at);
            if (!VM_IsBranch(uint8_t(VM_Opcode(word)))) continue;
            // The early-out popenv's type byte overlaps its distance: it
            // has no target.
            if (VM_Opcode(word) == VM_OP_POPENV && VM_IsWithBreakOut(word)) continue;
            const int64_t target = VM_BranchTarget(word, at);
            if (target < 0 || target > m_size || m_start[size_t(target / 4)] != 1 || target % 4 != 0)
                Refuse(at, "the branch target %lld is no instruction start", static_cast<long long>(target));
            m_joins[size_t(target / 4)] = 1;
        }
        for (int32_t at = 0; at < m_size; at += VM_InstructionLength(Word(at))) {
            const uint32_t word = Word(at);
            if (VM_Opcode(word) != VM_OP_CALL) continue;
            if (m_tables.FunctionKind(int32_t(VM_ReadU32(m_code + at + 4))) == VMVerifyTables::Function::TryHook)
                TryHook(word, at);
        }
    }

    // push.i finally, conv.i.v, push.i catch, conv.i.v, call: the catch
    // offset is known here, and nothing branches into the sequence.
    void TryHook(uint32_t word, int32_t at)
    {
        constexpr uint32_t kPushInt = 0xC0020000u, kConvIntToValue = 0x07520000u;
        if ((word & 0xFFFF) != 2 || at < 24) Refuse(at, "a try hook takes its two offsets pushed right before it");
        const auto startsWith = [&](int32_t offset, uint32_t expected) {
            return m_start[size_t(offset / 4)] == 1 && Word(offset) == expected;
        };
        if (!startsWith(at - 24, kPushInt) || !startsWith(at - 16, kConvIntToValue) || !startsWith(at - 12, kPushInt) ||
            !startsWith(at - 4, kConvIntToValue))
            Refuse(at, "a try hook takes its two offsets pushed right before it");
        for (int32_t offset : {at - 16, at - 12, at - 4, at})
            if (m_joins[size_t(offset / 4)]) Refuse(at, "a branch leads into a try hook's arguments");
        // An exception resumes at the catch, or without one at the finally.
        int32_t resumeAt = int32_t(VM_ReadU32(m_code + at - 8));
        const char* what = "catch";
        if (resumeAt == -1) {
            resumeAt = int32_t(VM_ReadU32(m_code + at - 20));
            what = "finally";
        }
        if (resumeAt == -1) return;
        if (resumeAt < 0 || resumeAt >= m_size || resumeAt % 4 != 0 || m_start[size_t(resumeAt / 4)] != 1)
            Refuse(at, "the %s offset %d is no instruction start", what, resumeAt);
        m_joins[size_t(resumeAt / 4)] = 1;
        m_catches[at] = resumeAt;
    }

    void CheckVariable(uint32_t operand, int32_t scope, bool scopeKnown, int32_t at) const
    {
        const int32_t id = int32_t(operand & 0x07FFFFFFu);
        // Scope -13 names an argument by number and depth, not a variable.
        if (scopeKnown && scope == -13) return;
        if (!m_tables.VariableKnown(id)) Refuse(at, "variable id %d is not in the variable tables", id);
    }

    void CheckStatic(uint32_t word, int32_t at) const
    {
        const uint8_t opcode = uint8_t(VM_Opcode(word));
        const int32_t type = VM_FirstType(word);
        const uint8_t* operand = m_code + at + 4;
        if (!OpcodeKnown(opcode)) Refuse(at, "opcode byte 0x%02x is unknown", opcode);
        switch (opcode) {
        case VM_OP_PUSH:
            if (type == VM_TYPE_STRING && VM_ReadU32(operand) >= m_tables.StringCount())
                Refuse(at, "string %u is past the %u strings of the file", VM_ReadU32(operand),
                       m_tables.StringCount());
            if (type == VM_TYPE_DEBUGSTRING && m_tables.DebugStringCount() == 0)
                Refuse(at, "a debugger string has no place in a file");
            if (type == VM_TYPE_DEBUGSTRING && VM_ReadU32(operand) >= m_tables.DebugStringCount())
                Refuse(at, "debugger string %u is past the %u strings of the expression", VM_ReadU32(operand),
                       m_tables.DebugStringCount());
            if (type == VM_TYPE_VARIABLE) {
                const uint32_t w = VM_ReadU32(operand);
                CheckVariable(w, VM_Immediate(word), (w & kScopeInWord) && !(w & kInstanceFlag), at);
            }
            return;
        case VM_OP_PUSHV:
            if (type != VM_TYPE_VARIABLE && type != VM_TYPE_INT16 && SlotOf(type).size != 0)
                Refuse(at, "pushv of type %d has no operand to push", type);
            return;
        case VM_OP_PUSHLOC:
        case VM_OP_PUSHGLB:
        case VM_OP_PUSHBLT: {
            if (VM_OperandSize(type) < 4) Refuse(at, "the instruction needs a variable operand");
            const int32_t id = int32_t(VM_ReadU32(operand) & 0x07FFFFFFu);
            if (opcode == VM_OP_PUSHBLT ? id >= m_tables.BuiltinVariableCount() : !m_tables.VariableKnown(id))
                Refuse(at, "variable id %d is not in the variable tables", id);
            return;
        }
        case VM_OP_POP:
        case VM_OP_POPV:
            if (type != VM_TYPE_INT && type != VM_TYPE_VARIABLE && type != VM_TYPE_INT16)
                Refuse(at, "pop of first type %d is malformed", type);
            if (opcode == VM_OP_POP && type != VM_TYPE_INT16) {
                const uint32_t w = VM_ReadU32(operand);
                CheckVariable(w, VM_Immediate(word), (w & kScopeInWord) && !(w & kInstanceFlag), at);
            }
            return;
        case VM_OP_DUP:
        case VM_OP_PUSHENV:
        case VM_OP_POPENV:
        case VM_OP_CONV:
        case VM_OP_MUL:
        case VM_OP_DIV:
        case VM_OP_REM:
        case VM_OP_MOD:
        case VM_OP_ADD:
        case VM_OP_SUB:
        case VM_OP_AND:
        case VM_OP_OR:
        case VM_OP_XOR:
        case VM_OP_NEG:
        case VM_OP_NOT:
        case VM_OP_SHL:
        case VM_OP_SHR:
        case VM_OP_SET:
        case VM_OP_PUSHI:
        case VM_OP_POPZ:
        case VM_OP_B:
        case VM_OP_BT:
        case VM_OP_BF:
        case VM_OP_EXIT:
            return;
        case VM_OP_RET:
            if (type != VM_TYPE_VARIABLE && type != VM_TYPE_INT16) Refuse(at, "ret of type %d gives no whole value", type);
            return;
        case VM_OP_CALL: {
            if (type != VM_TYPE_INT) Refuse(at, "call of type %d names no function", type);
            const int32_t id = int32_t(VM_ReadU32(operand));
            if (id == kScriptFromStack) {
                if ((word & 0xFFFF) == 0) Refuse(at, "a call of the script on the stack has no script id");
                return;
            }
            if (m_tables.FunctionKind(id) == VMVerifyTables::Function::Unknown)
                Refuse(at, "function id %d names nothing the game has", id);
            return;
        }
        case VM_OP_CALLV:
            if (type != VM_TYPE_VARIABLE) Refuse(at, "callv of type %d takes no callee value", type);
            return;
        case VM_OP_BREAK: {
            // A breakpoint word stands only where the debugger put it, with
            // the word it replaced kept in its table. Any other kind the
            // interpreter does not know is its fatal error when run.
            const int32_t kind = VM_Immediate(word);
            if (kind == VM_BREAK_POINT) Refuse(at, "break kind %d is a breakpoint's", kind);
            return;
        }
        default:
            Refuse(at, "%s (0x%02x) is not run by this interpreter", VM_OpcodeName(opcode, word), opcode);
        }
    }

    // The stack operands of a variable access: index, scope, then the
    // values scopes -9 and -10 take. Returns the scope when it is in the
    // word (else INT32_MIN). pushForm: the grow form takes an index too.
    int32_t TakeVariable(Stack& s, uint32_t word, bool hasOperand, bool pushForm, int32_t at) const
    {
        int32_t scope = VM_Immediate(word);
        if (hasOperand) {
            const uint32_t w = VM_ReadU32(m_code + at + 4);
            const bool index = !(w & kNoIndex) || (pushForm && (w & kReference));
            if (index) s.Take(kInt, at);
            if (!(w & kScopeInWord)) {
                s.Take(kInt, at);
                // A scope from the stack is a target id: the interpreter
                // refuses -9 and -10 there, whose operands it cannot know.
                return INT32_MIN;
            }
            if (w & kInstanceFlag) scope += 100000;
        }
        if (scope == -9) s.Take(kWhole, at);
        if (scope == -10) {
            s.Take(kWhole, at);
            s.Take(kWhole, at);
        }
        return scope;
    }

    void CheckEnd(const Stack& s, int32_t at) const
    {
        if (s.Depth() != 0) s.Check(kWhole, 0, at);
    }

    // Applies one instruction; returns false when the path ends there.
    bool Step(Stack& s, uint32_t word, int32_t at) const
    {
        const uint8_t opcode = uint8_t(VM_Opcode(word));
        const int32_t type = VM_FirstType(word);
        const int32_t before = s.Depth();
        bool goesOn = true;
        switch (opcode) {
        case VM_OP_PUSH:
        case VM_OP_PUSHV:
            if (type == VM_TYPE_VARIABLE) {
                TakeVariable(s, word, opcode == VM_OP_PUSH, true, at);
                s.Push(kWhole, at);
            } else if (type == VM_TYPE_INT16) {
                s.Push(kInt, at);
            } else if (type == VM_TYPE_DEBUGSTRING && opcode == VM_OP_PUSH) {
                // A debugger string is pushed as a string reference.
                s.Push(SlotOf(VM_TYPE_STRING), at);
            } else {
                s.Push(SlotOf(type), at);
            }
            break;
        case VM_OP_PUSHLOC:
        case VM_OP_PUSHGLB:
        case VM_OP_PUSHBLT:
            s.Push(kWhole, at);
            break;
        case VM_OP_PUSHI:
            s.Push(kInt, at);
            break;
        case VM_OP_POP:
        case VM_OP_POPV:
            PopForm(s, word, opcode == VM_OP_POP, at);
            break;
        case VM_OP_POPZ:
            if (SlotOf(type).size) s.Take(SlotOf(type), at);
            break;
        case VM_OP_BT:
        case VM_OP_BF:
            s.Take(kInt, at);
            break;
        case VM_OP_MUL:
        case VM_OP_DIV:
        case VM_OP_REM:
        case VM_OP_MOD:
        case VM_OP_ADD:
        case VM_OP_SUB:
        case VM_OP_AND:
        case VM_OP_OR:
        case VM_OP_XOR:
        case VM_OP_SHL:
        case VM_OP_SHR:
        case VM_OP_SET:
            Binary(s, opcode, word, at);
            break;
        case VM_OP_NEG:
        case VM_OP_NOT:
            Unary(s, opcode, word, at);
            break;
        case VM_OP_CONV:
            Conversion(s, word, at);
            break;
        case VM_OP_DUP:
            Dup(s, word, at);
            break;
        case VM_OP_PUSHENV:
            if (VM_IsWithObjectForm(word)) {
                s.Take(kWhole, at);
            } else {
                s.Take(kInt, at);
                if (VM_WithTakesValue(m_code, at)) {
                    // The interpreter reads the word before the pushenv: it
                    // must be that instruction, on every path in.
                    if (m_start[size_t(at / 4 - 1)] != 1 || m_joins[size_t(at / 4)])
                        Refuse(at, "a with over a stack value must follow its pushi.e -9 directly");
                    s.Take(kWhole, at);
                }
            }
            s.Push(kWithRecord, at);
            break;
        case VM_OP_POPENV:
            s.Take(kWithRecord, at);
            break;
        case VM_OP_B:
            break;
        case VM_OP_CALL:
        case VM_OP_CALLV: {
            if (opcode == VM_OP_CALLV) {
                s.Take(kWhole, at);
                s.Take(kWhole, at);
            }
            const int32_t argc = int32_t(word & 0xFFFF);
            for (int32_t k = 0; k < argc; ++k) s.Take(kWhole, at);
            if (opcode == VM_OP_CALL) {
                const auto kind = m_tables.FunctionKind(int32_t(VM_ReadU32(m_code + at + 4)));
                if (kind == VMVerifyTables::Function::TryHook) s.tries.push_back(s.Depth());
                if (kind == VMVerifyTables::Function::TryUnhook && !s.tries.empty()) s.tries.pop_back();
            }
            s.Push(kWhole, at);
            break;
        }
        case VM_OP_RET:
            // "ret.e" returns undefined from a call, but ends the outermost
            // code with the stack as it stands: that must end as any end does.
            if (type == VM_TYPE_INT16) {
                CheckEnd(s, at);
                s.Push(kWhole, at);
            }
            s.Check(kWhole, 0, at);
            CheckEnd(s, at);
            goesOn = false;
            break;
        case VM_OP_EXIT:
            CheckEnd(s, at);
            goesOn = false;
            break;
        case VM_OP_BREAK:
            Break(s, VM_Immediate(word), at);
            break;
        default:
            Refuse(at, "opcode byte 0x%02x is not run by this interpreter", opcode);
        }
        if (s.Depth() - before > kStepLimit) Refuse(at, "one instruction grows the stack past %d bytes", kStepLimit);
        return goesOn;
    }

    // Both operands go (the right one on top); one result slot comes, as
    // the interpreter reserves it. A typed pair without an operation
    // leaves none (the handler stops the entry).
    static void Binary(Stack& s, uint8_t opcode, uint32_t word, int32_t at)
    {
        const int32_t right = VM_FirstType(word), left = VM_SecondType(word);
        s.Take(SlotOf(right), at);
        s.Take(SlotOf(left), at);
        if (VM_BinaryObjectForm(opcode, word)) {
            s.Push(kWhole, at);
            return;
        }
        const int32_t slot = VM_BinaryResultSlot(opcode, left, right);
        if (slot >= 0) s.Push(SlotOf(slot), at);
    }

    // neg and not: the typed forms change the top slot in place (a plain
    // string becomes a whole value); the object forms replace it by a
    // whole value, or by an int for the logical not.
    static void Unary(Stack& s, uint8_t opcode, uint32_t word, int32_t at)
    {
        const int32_t type = VM_FirstType(word), form = VM_FormField(word);
        if (form == 1 || form == 2) {
            s.Take(SlotOf(type), at);
            s.Push(opcode == VM_OP_NOT && form == 1 ? kInt : kWhole, at);
            return;
        }
        if (type == VM_TYPE_STRING) {
            s.Take(SlotOf(type), at);
            s.Push(kWhole, at);
        } else if (SlotOf(type).size) {
            s.Check(SlotOf(type), 0, at);
        }
    }

    // dup: copies of the top slots (checked whole of their kind), or a swap
    // of two groups of ints or whole values (the bytes keep their tags).
    static void Dup(Stack& s, uint32_t word, int32_t at)
    {
        const int32_t type = int32_t((word >> 16) & 0xFF);
        if (type > VM_TYPE_STRING) return;
        const Slot unit = SlotOf(type);
        if (word & 0x8000u) {
            if (type != VM_TYPE_INT && type != VM_TYPE_VARIABLE) return;
            const int32_t units = int32_t(word & 0x7FF) + int32_t((word >> 11) & 0xF);
            if (int64_t(units) * unit.size > s.Depth()) Refuse(at, "the swap reaches past the value stack");
            s.CheckReach(units * unit.size, at);
            s.low = std::min(s.low, s.Depth() - units * unit.size);
            for (int32_t k = 0; k < units; ++k) s.Check(unit, k * unit.size, at);
            return;
        }
        const int32_t count = int32_t(word & 0x7FFF) + 1;
        if (int64_t(count) * unit.size > s.Depth()) Refuse(at, "the duplication reaches past the value stack");
        if (int64_t(count) * unit.size > kStepLimit)
            Refuse(at, "one instruction grows the stack past %d bytes", kStepLimit);
        for (int32_t k = 0; k < count; ++k) s.Check(unit, k * unit.size, at);
        const size_t bytes = size_t(count * unit.size);
        std::vector<uint8_t> copy(s.bytes.end() - std::ptrdiff_t(bytes), s.bytes.end());
        if (s.Depth() + int32_t(bytes) > kVMVerifyMaxDepth)
            Refuse(at, "the value stack grows past %d bytes", kVMVerifyMaxDepth);
        s.bytes.insert(s.bytes.end(), copy.begin(), copy.end());
    }

    // conv: the source slot (first type) gives way to the target's (second
    // type); the truth form leaves an int, the number form a whole value.
    static void Conversion(Stack& s, uint32_t word, int32_t at)
    {
        const int32_t from = VM_FirstType(word), to = VM_SecondType(word), form = VM_FormField(word);
        s.Take(SlotOf(from), at);
        if (form & 1) s.Push(kInt, at);
        else if (form & 2) s.Push(kWhole, at);
        else if (SlotOf(to).size) s.Push(SlotOf(to), at);
    }

    void PopForm(Stack& s, uint32_t word, bool hasOperand, int32_t at) const
    {
        const int32_t first = VM_FirstType(word);
        const int32_t second = VM_SecondType(word);
        if (first == VM_TYPE_INT16) {
            Rearrange(s, word, at);
            return;
        }
        const Slot value = SlotOf(second);
        const bool plainValue = second == VM_TYPE_DOUBLE || second == VM_TYPE_INT || second == VM_TYPE_LONG ||
                                second == VM_TYPE_BOOL || second == VM_TYPE_VARIABLE || second == VM_TYPE_STRING;
        if (first == VM_TYPE_INT) {
            if (!plainValue) Refuse(at, "pop of value type %d is malformed", second);
            s.Take(value, at);
            TakeVariable(s, word, hasOperand, false, at);
            return;
        }
        const int32_t scope = TakeVariable(s, word, hasOperand, false, at);
        if (second == VM_TYPE_DELETE) {
            if (scope != -7 && scope != -13 && scope != -10)
                Refuse(at, "the delete form does not take scope %d", scope);
            s.Push(kWhole, at);
            return;
        }
        if (second == VM_TYPE_UNSET) return;
        if (!plainValue) Refuse(at, "pop of value type %d is malformed", second);
        s.Take(value, at);
    }

    // Every slot beginning in the top `bytes` bytes is whole: its tags run
    // from place 0 at its top byte to its size - 1 below.
    static void CheckWholeSlots(const Stack& s, int32_t bytes, int32_t at)
    {
        const int32_t depth = s.Depth();
        auto tagAt = [&](int32_t offset) { return s.bytes[size_t(depth - 1 - offset)]; };
        for (int32_t offset = 0; offset < bytes && offset < depth;) {
            const uint8_t tag = tagAt(offset);
            const uint8_t kind = tag & 0xC0;
            if (kind == kPlain) {
                ++offset;
                continue;
            }
            const int32_t size = kind == kValue ? 16 : kind == kString ? 8 : kVMWithRecordBytes;
            for (int32_t j = 0; j < size; ++j)
                if (offset + j >= depth || tagAt(offset + j) != uint8_t(kind | j))
                    Refuse(at, "the rearrangement tears a value apart");
            offset += size;
        }
    }

    // Bytes at offsets k..2k-1 move n bytes up over the top slot's bytes,
    // which go to offsets k..k+n-1; the top moves by m.
    void Rearrange(Stack& s, uint32_t word, int32_t at) const
    {
        const int32_t second = VM_SecondType(word);
        const int32_t n = second == VM_TYPE_VARIABLE ? 16
                          : (second == VM_TYPE_DOUBLE || second == VM_TYPE_LONG || second == VM_TYPE_STRING) ? 8
                          : (second == VM_TYPE_FLOAT || second == VM_TYPE_INT || second == VM_TYPE_BOOL)    ? 4
                                                                                                            : 0;
        const int32_t k = 4 * int32_t(int8_t(word & 0xFF));
        const int32_t m = 4 * int32_t(int8_t((word >> 8) & 0xFF));
        const int32_t depth = s.Depth();
        const int32_t reach = std::max(std::max(n, 2 * k), k + n);
        if (k < 0 || k < n || reach > depth) Refuse(at, "the rearrangement reaches past the value stack");
        s.CheckReach(std::max(reach, m), at);
        s.low = std::min(s.low, depth - std::max(reach, m));
        if (m > depth || depth - m > kVMVerifyMaxDepth) Refuse(at, "the rearrangement moves the top past the stack");
        auto byteAt = [&](int32_t offset) -> uint8_t& { return s.bytes[size_t(depth - 1 - offset)]; };
        std::vector<uint8_t> saved(static_cast<size_t>(n), 0), moved(static_cast<size_t>(k), 0);
        for (int32_t j = 0; j < n; ++j) saved[size_t(j)] = byteAt(j);
        for (int32_t j = 0; j < k; ++j) moved[size_t(j)] = byteAt(k + j);
        for (int32_t j = 0; j < k; ++j) byteAt(k - n + j) = moved[size_t(j)];
        for (int32_t j = 0; j < n; ++j) byteAt(k + j) = saved[size_t(j)];
        // Values, strings and with records hold references: the move may
        // only carry them whole, and the top may only leave plain bytes
        // behind (nothing releases what it drops).
        CheckWholeSlots(s, std::max(reach, m), at);
        for (int32_t j = 0; j < m; ++j)
            if ((byteAt(j) & 0xC0) != kPlain) Refuse(at, "the rearrangement drops a value that holds a reference");
        if (m >= 0) {
            s.bytes.resize(size_t(depth - m));
        } else {
            // Bytes the top moves over hold what was there: plain at best.
            s.bytes.insert(s.bytes.end(), size_t(-m), kPlain);
        }
    }

    void Break(Stack& s, int32_t kind, int32_t at) const
    {
        switch (kind) {
        case VM_BREAK_TESTNULL:
            s.Check(kWhole, 0, at);
            s.Push(kInt, at);
            return;
        case VM_BREAK_RESTOREAREF:
        case VM_BREAK_SAVEAREF:
        case VM_BREAK_SETSTATIC:
            return;
        case VM_BREAK_ISSTATICOK:
            s.Push(kInt, at);
            return;
        case VM_BREAK_SETOWNER:
            s.Take(kInt, at);
            return;
        case VM_BREAK_PUSHAC:
        case VM_BREAK_PUSHAF:
            s.Take(kInt, at);
            s.Check(kWhole, 0, at);
            return;
        case VM_BREAK_POPAF:
            s.Take(kInt, at);
            s.Take(kWhole, at);
            s.Take(kWhole, at);
            return;
        case VM_BREAK_CHKINDEX:
            s.Check(kInt, 0, at);
            return;
        default:
            // A kind the interpreter does not know leaves the stack alone.
            return;
        }
    }

    // Follows every path from the entry. A state is kept at each join
    // point (branch targets and the entry); a path reaching one compares.
    void Follow(int32_t entry)
    {
        std::vector<std::pair<int32_t, Stack>> work;
        work.push_back({entry, Stack{}});
        m_joins[size_t(entry / 4)] = 1;
        while (!work.empty()) {
            auto [at, stack] = std::move(work.back());
            work.pop_back();
            for (;;) {
                if (m_joins[size_t(at / 4)] && !Arrive(at, stack)) break;
                if (at == m_size) {
                    CheckEnd(stack, at);
                    if (m_probe == m_size && !m_probeFound) {
                        m_probeFound = true;
                        m_probeBytes = stack.bytes;
                        m_probeLow = stack.Depth();
                    }
                    break;
                }
                const uint32_t word = Word(at);
                const uint8_t opcode = uint8_t(VM_Opcode(word));
                stack.low = stack.Depth();
                const bool probed = at == m_probe && !m_probeFound;
                if (probed) m_probeBytes = stack.bytes;
                // A popenv that goes round again finds the record still there.
                if (opcode == VM_OP_POPENV && !VM_IsWithBreakOut(word)) {
                    stack.Check(kWithRecord, 0, at);
                    work.push_back({int32_t(VM_BranchTarget(word, at)), stack});
                }
                const bool goesOn = Step(stack, word, at);
                if (stack.Depth() > m_maxDepth) m_maxDepth = stack.Depth();
                if (probed) {
                    m_probeFound = true;
                    m_probeLow = stack.low;
                }
                if (!goesOn) break;
                // The catch finds the try block's stack with the value on top,
                // the shape the hook's result has here.
                if (opcode == VM_OP_CALL) {
                    const auto found = m_catches.find(at);
                    if (found != m_catches.end()) {
                        // The catch took the record.
                        Stack caught = stack;
                        caught.tries.pop_back();
                        work.push_back({found->second, caught});
                    }
                }
                if (opcode == VM_OP_PUSHENV) work.push_back({int32_t(VM_BranchTarget(word, at)), stack});
                if (opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF) {
                    const int32_t target = int32_t(VM_BranchTarget(word, at));
                    if (opcode == VM_OP_B) {
                        at = target;
                        continue;
                    }
                    work.push_back({target, stack});
                }
                at += VM_InstructionLength(word);
            }
        }
    }

    // A path arrives at a join point: false when the point was followed
    // already with the same stack (a different one refuses the code).
    bool Arrive(int32_t at, const Stack& stack)
    {
        auto found = m_states.find(at);
        if (found == m_states.end()) {
            m_kept += stack.bytes.size() + 64;
            if (m_kept > kStateBudget) Refuse(at, "the code has too many stack states to follow");
            m_states.emplace(at, State{stack.bytes, stack.tries});
            return true;
        }
        if (found->second.tries != stack.tries) Refuse(at, "different try blocks are open on two paths here");
        if (found->second.bytes != stack.bytes) {
            if (found->second.bytes.size() != stack.bytes.size())
                Refuse(at, "the value stack is %zu bytes deep on one path here and %zu on another",
                       found->second.bytes.size(), stack.bytes.size());
            Refuse(at, "the value stack holds different slots on two paths here");
        }
        return false;
    }

    const uint8_t* m_code;
    int32_t m_size;
    const VMVerifyTables& m_tables;
    std::vector<uint8_t> m_start;  // by word: 1 where an instruction starts (and at the end)
    std::vector<uint8_t> m_joins;  // by word: 1 at a branch target or the entry
    struct State {
        std::vector<uint8_t> bytes;
        std::vector<int32_t> tries;
    };
    std::unordered_map<int32_t, State> m_states;
    std::unordered_map<int32_t, int32_t> m_catches;  // try hook's offset -> its catch
    int32_t m_probe = -1;
    bool m_probeFound = false;
    std::vector<uint8_t> m_probeBytes;
    int32_t m_probeLow = 0;
    size_t m_kept = 0;

public:
    // The deepest the value stack gets after any instruction.
    int32_t m_maxDepth = 0;
};

}  // namespace

bool VM_Verify(const uint8_t* code, int32_t size, int32_t entry, const VMVerifyTables& tables, VMVerifyError* error,
               int32_t* maxDepth)
{
    try {
        if (!code && size != 0) Refuse(0, "the code is missing");
        if (size < 0) Refuse(0, "the code's length is negative");
        Verifier verifier(code, size, tables);
        verifier.Run(entry);
        if (maxDepth) *maxDepth = verifier.m_maxDepth;
    } catch (const Refusal& refusal) {
        if (error) *error = VMVerifyError{refusal.offset, refusal.reason};
        return false;
    }
    return true;
}

bool VM_VerifyLiveSlots(const uint8_t* code, int32_t size, int32_t entry, const VMVerifyTables& tables,
                        int32_t offset, VMLiveSlots* out)
{
    std::vector<uint8_t> bytes;
    int32_t low = 0;
    try {
        if (!code || size <= 0) return false;
        Verifier verifier(code, size, tables);
        verifier.Probe(offset);
        verifier.Run(entry);
        if (!verifier.Probed(&bytes, &low)) return false;
    } catch (const Refusal&) {
        return false;
    }
    out->depth = int32_t(bytes.size());
    out->low = low;
    out->slots.clear();
    // A slot's last tag (place 0) lies at its lowest address: k bytes from
    // the stack's start it starts k + 1 bytes below it.
    for (int32_t k = 0; k < int32_t(bytes.size()); ++k) {
        if (bytes[size_t(k)] == kValue) out->slots.push_back({k, false});
        else if (bytes[size_t(k)] == kString) out->slots.push_back({k, true});
    }
    return true;
}
