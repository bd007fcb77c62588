// The operators' result slots (see VM_OperatorSlots.h).
#include "script/VM_OperatorSlots.h"

#include "script/VM_Opcodes.h"

namespace {

// Turns an operator's opcode and its two declared types into the one slot its result takes on the
// value stack. Small tables of type pairs hold the plain combinations; a rule applied before them
// handles pairs with a variable side. The answers for all 32 handler indices and 256 pairs are
// cached on first use, so later queries are a lookup. Separate tests on the instruction word pick
// out the object form, whose result the pair tables do not decide.
constexpr int8_t D = VM_TYPE_DOUBLE, I = VM_TYPE_INT, L = VM_TYPE_LONG, B = VM_TYPE_BOOL, S = VM_TYPE_STRING;

// pair holds the left type in its high four bits and the right in its low four: 0x26 is an int on
// the left and a string on the right.
struct Row {
    uint8_t pair;
    int8_t result;
};

// The numeric pairs that every arithmetic operator has.
constexpr Row kNumeric[] = {{0x00, D}, {0x02, D}, {0x03, D}, {0x20, D}, {0x22, I},
                            {0x23, L}, {0x30, D}, {0x32, L}, {0x33, L}};
constexpr Row kAddExtra[] = {{0x06, D}, {0x26, I}, {0x36, L}, {0x66, S}};
// Order matters: a double or int on the left of a string has a row, while the reverse, 0x60 or
// 0x62, finds none and gives -1.
constexpr Row kMulExtra[] = {{0x06, S}, {0x26, S}};
// Integer division of a double by a long keeps the 64-bit quotient.
constexpr Row kRemOverride[] = {{0x03, L}};
constexpr Row kAndOrExtra[] = {{0x04, D}, {0x40, D}, {0x44, B}};
constexpr Row kXorExtra[] = {{0x44, B}};

template <size_t N>
int32_t Find(const Row (&rows)[N], uint8_t pair)
{
    for (const Row& r : rows)
        if (r.pair == pair) return r.result;
    // -1 rather than 0 marks a miss, because 0 is VM_TYPE_DOUBLE; callers therefore test r >= 0.
    return -1;
}

bool Plain(int32_t type) { return type >= VM_TYPE_DOUBLE && type <= VM_TYPE_STRING && type != VM_TYPE_VARIABLE; }

// The operators that read every string operand as a double first.
bool StringsAsDouble(uint8_t opcode)
{
    return opcode != VM_OP_ADD && opcode != VM_OP_MUL;
}

}  // namespace

int32_t VM_SlotBytes(int32_t type)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
    case VM_TYPE_STRING:
        return 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        return 4;
    case VM_TYPE_VARIABLE:
        return 16;
    default:
        return 0;
    }
}

bool VM_BinaryObjectForm(uint8_t opcode, uint32_t word)
{
    const int32_t form = VM_FormField(word);
    switch (opcode) {
    case VM_OP_ADD:
        return form == 1 || form == 2;
    case VM_OP_SUB:
    case VM_OP_MUL:
    case VM_OP_DIV:
    case VM_OP_MOD:
        return form == 1;
    case VM_OP_AND:
    case VM_OP_OR:
    case VM_OP_XOR:
    case VM_OP_SHL:
    case VM_OP_SHR:
        return form != 0;
    // VM_OP_REM and VM_OP_SET land here, so their form bits never select the object form.
    default:
        return false;
    }
}

namespace {

int32_t ComputeResultSlot(uint8_t opcode, int32_t left, int32_t right)
{
    if (opcode == VM_OP_SET) return VM_TYPE_INT;
    if (StringsAsDouble(opcode)) {
        // For example, string minus int becomes pair 0x02 and yields a double.
        if (left == VM_TYPE_STRING) left = VM_TYPE_DOUBLE;
        if (right == VM_TYPE_STRING) right = VM_TYPE_DOUBLE;
    }
    const bool andOr = opcode == VM_OP_AND || opcode == VM_OP_OR;
    auto joinsVariable = [&](int32_t other) {
        return other == VM_TYPE_DOUBLE || other == VM_TYPE_INT || other == VM_TYPE_LONG || other == VM_TYPE_STRING ||
               other == VM_TYPE_VARIABLE || (andOr && other == VM_TYPE_BOOL);
    };
    // A variable beside a float, or beside a bool outside and/or, fails this test and then Plain,
    // which rejects variables, so the result is -1.
    if ((left == VM_TYPE_VARIABLE && joinsVariable(right)) || (right == VM_TYPE_VARIABLE && joinsVariable(left)))
        return VM_TYPE_VARIABLE;
    if (!Plain(left) || !Plain(right)) return -1;
    const uint8_t pair = uint8_t(left << 4 | right);
    int32_t r = Find(kNumeric, pair);
    switch (opcode) {
    case VM_OP_ADD:
        return r >= 0 ? r : Find(kAddExtra, pair);
    case VM_OP_MUL:
        return r >= 0 ? r : Find(kMulExtra, pair);
    case VM_OP_REM:
        // The override must be looked up first, since kNumeric also has 0x03 and would answer
        // double.
        return Find(kRemOverride, pair) >= 0 ? Find(kRemOverride, pair) : r;
    case VM_OP_SUB:
    case VM_OP_DIV:
    case VM_OP_MOD:
    case VM_OP_SHL:
    case VM_OP_SHR:
        return r;
    case VM_OP_AND:
    case VM_OP_OR:
        return r >= 0 ? r : Find(kAndOrExtra, pair);
    case VM_OP_XOR:
        return r >= 0 ? r : Find(kXorExtra, pair);
    default:
        return -1;
    }
}

}  // namespace

int32_t VM_BinaryResultSlot(uint8_t opcode, int32_t left, int32_t right)
{
    // The slot of every (handler, pair), worked out once: the handlers ask
    // on every instruction.
    static const auto table = [] {
        struct Table {
            int8_t slot[32][256];
        } t{};
        for (int32_t op = 0; op < 32; ++op)
            for (int32_t pair = 0; pair < 256; ++pair)
                t.slot[op][pair] = int8_t(ComputeResultSlot(uint8_t(op), pair >> 4, pair & 0xF));
        return t;
    }();
    // Types past 15 would index into another row (16 << 4 is already 256), so such input bypasses
    // the table and is computed directly.
    if (opcode >= 32 || left < 0 || left > 15 || right < 0 || right > 15) return ComputeResultSlot(opcode, left, right);
    return table.slot[opcode][left << 4 | right];
}

bool VM_WithTakesValue(const uint8_t* code, int32_t offset)
{
    // The offset test comes first so that a pushenv at offset 0 does not read before the code.
    return offset >= 4 && VM_ReadU32(code + offset - 4) == kVMPushScopeValueWord;
}
