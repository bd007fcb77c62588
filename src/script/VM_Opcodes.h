// The bytecode's instruction set as tables: opcode bytes and their
// mnemonics, data types with their suffixes and operand sizes, the break
// family's kinds, and the one-line listing of an instruction. The loader's
// walk and verifier, the interpreter, its listing and the assembler
// (tools/bcasm) all read these tables, so the four agree by construction.
//
// Instruction word (32 bits, little-endian): bits 24-31 the opcode byte
// (bits 24-28 the handler index; in the byte, 0x40 an operand follows, 0x20
// the branch form, 0x80 with 0x20 clear the single-type form), bits 16-19
// the first type, 20-23 the second type, 0-15 a signed immediate, 0-22 a
// branch's signed distance in 4-byte words.
#pragma once
#include <cstdint>
#include <string>

enum VMType : int32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT = 2,
    VM_TYPE_LONG = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUGSTRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNSET = 9,
    VM_TYPE_INT16 = 15,
};

// Opcode bytes.
enum VMOpcode : uint8_t {
    VM_OP_POPV = 0x05,
    VM_OP_CONV = 0x07,
    VM_OP_MUL = 0x08,
    VM_OP_DIV = 0x09,
    VM_OP_REM = 0x0A,
    VM_OP_MOD = 0x0B,
    VM_OP_ADD = 0x0C,
    VM_OP_SUB = 0x0D,
    VM_OP_AND = 0x0E,
    VM_OP_OR = 0x0F,
    VM_OP_XOR = 0x10,
    VM_OP_NEG = 0x11,
    VM_OP_NOT = 0x12,
    VM_OP_SHL = 0x13,
    VM_OP_SHR = 0x14,
    VM_OP_SET = 0x15,
    VM_OP_POP = 0x45,
    VM_OP_PUSHV = 0x80,
    VM_OP_PUSHI = 0x84,
    VM_OP_DUP = 0x86,
    VM_OP_CALLV = 0x99,
    VM_OP_RET = 0x9C,
    VM_OP_EXIT = 0x9D,
    VM_OP_POPZ = 0x9E,
    VM_OP_B = 0xB6,
    VM_OP_BT = 0xB7,
    VM_OP_BF = 0xB8,
    VM_OP_PUSHENV = 0xBA,
    VM_OP_POPENV = 0xBB,
    VM_OP_PUSH = 0xC0,
    VM_OP_PUSHLOC = 0xC1,
    VM_OP_PUSHGLB = 0xC2,
    VM_OP_PUSHBLT = 0xC3,
    VM_OP_CALL = 0xD9,
    VM_OP_BREAK = 0xFF,
};

// Break kinds: the immediate of a word whose opcode byte is 0xFF.
enum VMBreakKind : int32_t {
    VM_BREAK_POINT = 0,
    VM_BREAK_CHKINDEX = -1,
    VM_BREAK_PUSHAF = -2,
    VM_BREAK_POPAF = -3,
    VM_BREAK_PUSHAC = -4,
    VM_BREAK_SETOWNER = -5,
    VM_BREAK_ISSTATICOK = -6,
    VM_BREAK_SETSTATIC = -7,
    VM_BREAK_SAVEAREF = -8,
    VM_BREAK_RESTOREAREF = -9,
    VM_BREAK_TESTNULL = -10,
};

// The word a debugger writes over a breakpoint's instruction.
constexpr uint32_t kVMBreakWord = 0xFFFF0000u;

struct VMOpcodeInfo {
    uint8_t opcode;
    const char* mnemonic;
};
// Every opcode byte the interpreter knows, in byte order.
extern const VMOpcodeInfo kVMOpcodes[];
extern const int32_t kVMOpcodeCount;
// A break kind with its own mnemonic (the listing prints "break" for every
// other kind, testnull included).
struct VMBreakInfo {
    int32_t kind;
    const char* mnemonic;
};
extern const VMBreakInfo kVMBreakKinds[];
extern const int32_t kVMBreakKindCount;

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline int32_t VM_FirstType(uint32_t word) { return int32_t((word >> 16) & 0xF); }
inline int32_t VM_SecondType(uint32_t word) { return int32_t((word >> 20) & 0xF); }
inline int32_t VM_Immediate(uint32_t word) { return int32_t(int16_t(word & 0xFFFF)); }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
// A branch's target: the instruction's offset plus 4 x the low 23 bits,
// sign-extended.
inline int64_t VM_BranchTarget(uint32_t word, int64_t offset)
{
    return offset + int64_t(int32_t(word << 9) >> 7);
}
// True for the five branch opcodes (b, bt, bf, pushenv, popenv).
bool VM_IsBranch(uint8_t opcode);

// The mnemonic of an opcode byte ("unknown" outside the table); the break
// family's by the word's immediate.
const char* VM_OpcodeName(uint8_t opcode, uint32_t word);
// ".d", ".f", ... by data type (its low 4 bits); "" for 10 to 14.
const char* VM_TypeSuffix(int32_t type);
// Operand bytes of a data type (its low 4 bits count): 8, 4 or 0. Inline:
// the instruction loop asks for every word.
inline int32_t VM_OperandSize(int32_t type)
{
    static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 0xF];
}
// The instruction's length: 4, plus the operand when bit 30 is set.
inline int32_t VM_InstructionLength(uint32_t word)
{
    return 4 + (VM_HasOperand(word) ? VM_OperandSize(VM_FirstType(word)) : 0);
}
// How many type suffixes the listing shows for an opcode byte: 1 when
// byte & 0xA0 is 0x80, 2 when it is 0, none otherwise.
int32_t VM_SuffixCount(uint8_t opcode);

inline uint32_t VM_ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Names the listing prints for operands; each may give null (printed as
// described with VM_FormatInstruction).
class VMListNames {
public:
    virtual ~VMListNames() = default;
    virtual const char* Variable(int32_t id) const = 0;
    virtual const char* String(int32_t index) const = 0;
    virtual const char* DebugString(int32_t index) const = 0;
    virtual const char* Builtin(int32_t id) const = 0;
};

// One listing line (with its "\n") for the instruction at offset:
// "[address] offset : bytes mnemonic.suffixes operand", where address is
// the low 32 bits of the instruction's address in memory. Returns the
// offset of the next instruction. An instruction whose operand runs past
// size shows the bytes there are and returns size. A missing string prints
// as <none>; a missing variable name as "$<unknown variable>$".
int32_t VM_FormatInstruction(const uint8_t* code, int32_t size, int32_t offset, uint32_t address,
                             const VMListNames& names, std::string* line);
