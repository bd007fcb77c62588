// The instruction tables and the listing line (see VM_Opcodes.h).
#include "script/VM_Opcodes.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Turns bytecode into listing text, one instruction per call. VM_FormatInstruction reads the
// instruction word, works out its length from the opcode bits and first type, and writes address,
// offset, raw bytes, mnemonic with type suffixes, and operand. Names of builtins, variables and
// strings come from the caller's VMListNames, with a number or placeholder when there is none. The
// returned offset is where the next call should start, so a caller can loop until it reaches size.
const VMOpcodeInfo kVMOpcodes[] = {
    {VM_OP_POPV, "popv"},     {VM_OP_CONV, "conv"},      {VM_OP_MUL, "mul"},       {VM_OP_DIV, "div"},
    {VM_OP_REM, "rem"},       {VM_OP_MOD, "mod"},        {VM_OP_ADD, "add"},       {VM_OP_SUB, "sub"},
    {VM_OP_AND, "and"},       {VM_OP_OR, "or"},          {VM_OP_XOR, "xor"},       {VM_OP_NEG, "neg"},
    {VM_OP_NOT, "not"},       {VM_OP_SHL, "shl"},        {VM_OP_SHR, "shr"},       {VM_OP_SET, "set"},
    {VM_OP_POP, "pop"},       {VM_OP_PUSHV, "pushv"},    {VM_OP_PUSHI, "push.i"},  {VM_OP_DUP, "dup"},
    {VM_OP_CALLV, "call"},    {VM_OP_RET, "ret"},        {VM_OP_EXIT, "exit"},     {VM_OP_POPZ, "popz"},
    {VM_OP_B, "b"},           {VM_OP_BT, "bt"},          {VM_OP_BF, "bf"},         {VM_OP_PUSHENV, "pushenv"},
    {VM_OP_POPENV, "popenv"}, {VM_OP_PUSH, "push"},      {VM_OP_PUSHLOC, "push.l"}, {VM_OP_PUSHGLB, "push.g"},
    {VM_OP_PUSHBLT, "push.b"}, {VM_OP_CALL, "call"},     {VM_OP_BREAK, "break"},
};
const int32_t kVMOpcodeCount = int32_t(sizeof kVMOpcodes / sizeof kVMOpcodes[0]);

// A break instruction's immediate selects one of these; VM_OpcodeName tries this table before
// falling back to plain "break".
const VMBreakInfo kVMBreakKinds[] = {
    {VM_BREAK_RESTOREAREF, "restorearef"}, {VM_BREAK_SAVEAREF, "savearef"},
    {VM_BREAK_SETSTATIC, "setstatic"},     {VM_BREAK_ISSTATICOK, "isstaticok"},
    {VM_BREAK_SETOWNER, "setowner"},       {VM_BREAK_PUSHAC, "pushac"},
    {VM_BREAK_POPAF, "popaf"},             {VM_BREAK_PUSHAF, "pushaf"},
    {VM_BREAK_CHKINDEX, "chkindex"},
};
const int32_t kVMBreakKindCount = int32_t(sizeof kVMBreakKinds / sizeof kVMBreakKinds[0]);

namespace {

// Indexed by type number, so the order is the mapping. All 16 places must exist because
// VM_TypeSuffix masks with 0xF and does no other check.
constexpr const char* kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                       ".~", ".u", "",   "",   "",   "",   "",   ".e"};

void Appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* fmt, ...)
{
    // One piece is cut to 4095 characters, as a long string operand is.
    char piece[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(piece, sizeof piece, fmt, args);
    va_end(args);
    out->append(piece);
}

// `from` is where the column began in the line. Text that already fills the width is neither cut
// nor given a space.
void Pad(std::string* out, size_t from, size_t width)
{
    const size_t used = out->size() - from;
    if (used < width) out->append(width - used, ' ');
}

// The caller must have checked that the operand lies wholly inside the code, since up to 8 bytes
// are read here with no bound.
void FormatOperand(uint32_t word, const uint8_t* operand, const VMListNames& names, std::string* out)
{
    const int32_t type = VM_FirstType(word);
    switch (type) {
    case VM_TYPE_DOUBLE: {
        double d;
        // The operand follows a 4-byte word and may not be aligned for a double, hence the copy.
        std::memcpy(&d, operand, 8);
        Appendf(out, "%f", d);
        break;
    }
    case VM_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, operand, 4);
        Appendf(out, "%f", double(f));
        break;
    }
    case VM_TYPE_INT: {
        const int32_t v = int32_t(VM_ReadU32(operand));
        // Only the integer of a call is looked up as a builtin. A call of 100005 prints that
        // number, and so does a pushed 5.
        const char* name = VM_Opcode(word) == VM_OP_CALL && v < 100000 ? names.Builtin(v) : nullptr;
        if (name) Appendf(out, "%s", name);
        else Appendf(out, "%d", v);
        break;
    }
    case VM_TYPE_LONG: {
        int64_t v;
        std::memcpy(&v, operand, 8);
        Appendf(out, "%" PRId64, v);
        break;
    }
    case VM_TYPE_BOOL:
        // Any value other than 1 prints as false, 2 included.
        out->append(VM_ReadU32(operand) == 1 ? "true" : "false");
        break;
    case VM_TYPE_VARIABLE: {
        const uint32_t v = VM_ReadU32(operand);
        if (!(v & 0x20000000u)) {
            out->append("$unknown$");
            break;
        }
        // The name index is the low 27 bits: 0x20000005 looks up variable 5, while 0x00000005 has
        // already been listed as unknown above.
        const char* name = names.Variable(int32_t(v & 0x07FFFFFFu));
        Appendf(out, "$%s$", name ? name : "<unknown variable>");
        break;
    }
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUGSTRING: {
        const int32_t index = int32_t(VM_ReadU32(operand));
        const char* text = type == VM_TYPE_STRING ? names.String(index) : names.DebugString(index);
        if (text) Appendf(out, "\"%s\"", text);
        else out->append("<none>");
        break;
    }
    case VM_TYPE_INT16:
        // The value sits in the instruction word itself, so no operand bytes are read.
        Appendf(out, "%d", VM_Immediate(word));
        break;
    default:
        break;
    }
}

}  // namespace

bool VM_IsBranch(uint8_t opcode)
{
    return opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF || opcode == VM_OP_PUSHENV ||
           opcode == VM_OP_POPENV;
}

const char* VM_OpcodeName(uint8_t opcode, uint32_t word)
{
    if (opcode == VM_OP_BREAK) {
        const int32_t kind = VM_Immediate(word);
        for (int32_t i = 0; i < kVMBreakKindCount; ++i)
            if (kVMBreakKinds[i].kind == kind) return kVMBreakKinds[i].mnemonic;
        return "break";
    }
    for (int32_t i = 0; i < kVMOpcodeCount; ++i)
        if (kVMOpcodes[i].opcode == opcode) return kVMOpcodes[i].mnemonic;
    return "unknown";
}

const char* VM_TypeSuffix(int32_t type) { return kSuffixes[type & 0xF]; }

int32_t VM_SuffixCount(uint8_t opcode)
{
    // Only bits 0x80 and 0x20 decide. 0xC0 leaves 0x80 and gets one suffix, 0x07 leaves 0 and gets
    // two, and 0xB6 leaves 0xA0 and gets none.
    const uint8_t form = opcode & 0xA0;
    return form == 0x80 ? 1 : form == 0 ? 2 : 0;
}

int32_t VM_FormatInstruction(const uint8_t* code, int32_t size, int32_t offset, uint32_t address,
                             const VMListNames& names, std::string* line)
{
    line->clear();
    // With no complete word left, the line stays empty and returning size ends the caller's loop.
    if (offset < 0 || size - offset < 4) return size;
    const uint32_t word = VM_ReadU32(code + offset);
    const uint8_t opcode = uint8_t(VM_Opcode(word));
    // Bit 0x40 marks an operand after the word; with a double that makes 4 + 8 = 12 bytes.
    int32_t next = offset + 4 + ((opcode & 0x40) ? VM_OperandSize(VM_FirstType(word)) : 0);
    const bool whole = next <= size;
    // An operand running past the end is cut: its remaining bytes are still dumped, but it is not
    // decoded.
    if (!whole) next = size;

    Appendf(line, "[%08x] %08x : ", address, uint32_t(offset));
    const size_t bytesStart = line->size();
    for (int32_t i = offset; i < next; ++i) Appendf(line, "%02x", code[i]);
    // A 4-byte instruction prints 8 digits and gets 17 spaces; a 12-byte one prints 24 and gets
    // one.
    Pad(line, bytesStart, 25);

    const char* mnemonic = VM_OpcodeName(opcode, word);
    line->append(mnemonic);
    const int32_t suffixes = VM_SuffixCount(opcode);
    if (suffixes >= 1) line->append(VM_TypeSuffix(VM_FirstType(word)));
    if (suffixes == 2) line->append(VM_TypeSuffix(VM_SecondType(word)));
    // Each suffix counts as two columns (".ds" pushes the operand right).
    const size_t width = std::strlen(mnemonic) + 2 * size_t(suffixes);
    // "push" with one suffix counts 4 + 2 = 6 and gets 4 spaces, while "restorearef" is already 11
    // wide and gets none.
    if (width < 10) line->append(10 - width, ' ');

    // Tested before bit 0x40, so the immediate in the word is what gets printed.
    if (opcode == VM_OP_PUSHI) {
        Appendf(line, "%d", VM_Immediate(word));
    } else if (opcode & 0x40) {
        if (whole) FormatOperand(word, code + offset + 4, names, line);
    } else if (opcode & 0x20) {
        Appendf(line, "0x%08x", uint32_t(VM_BranchTarget(word, offset)));
    }
    line->append("\n");
    return next;
}
