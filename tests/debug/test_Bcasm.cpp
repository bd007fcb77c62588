// The assembler and the listing: every mnemonic and suffix assembles, lists
// in the interpreter's format and assembles again from its listing to the
// same bytes; the listing's columns and operand texts; refused texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Bcasm.h"
#include "script/VM_Opcodes.h"

namespace {

BcasmProgram Assemble(const std::string& text)
{
    // The check is non-fatal, so the program is returned even when assembly fails. Callers that
    // read fixed offsets from the code assert its size first where a short result would lead them
    // out of range.
    BcasmProgram program;
    std::string error;
    EXPECT_TRUE(Bcasm_Assemble(text, &program, &error)) << error << "\n" << text;
    return program;
}

std::string Refusal(const std::string& text)
{
    BcasmProgram program;
    std::string error;
    EXPECT_FALSE(Bcasm_Assemble(text, &program, &error)) << text;
    return error;
}

// Types 10 to 14 are left out because they have no suffix text in kSuffix, which is indexed by the
// type number and has "e" at 15.
constexpr int32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15};
constexpr const char* kSuffix[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u",
                                     "", "", "", "", "", "e"};

// An operand the form takes, or false for a form the assembler refuses by
// design (a variable instruction whose type carries no 4-byte operand).
bool OperandFor(uint8_t opcode, int32_t type, std::string* operand)
{
    const bool variableOpcode = opcode == VM_OP_POP || opcode == VM_OP_PUSHLOC ||
                                opcode == VM_OP_PUSHGLB || opcode == VM_OP_PUSHBLT;
    *operand = "";
    if (VM_IsBranch(opcode)) {
        *operand = "top";
        return true;
    }
    if (opcode == VM_OP_PUSHI) {
        *operand = "-5";
        return true;
    }
    // Opcodes without bit 0x40 have no operand bytes after the word. A number given to one lands
    // in the instruction word, as "call.v 2" does in the listing test: 02000599.
    if (!(opcode & 0x40)) {
        *operand = "3";
        return true;
    }
    // Types of size 0 have no operand bytes either. The 16-bit type still takes a value, kept in
    // the low half of the word: "push.e -3" gives fdff0fc0.
    if (VM_OperandSize(type) == 0) {
        if (type == VM_TYPE_INT16) *operand = "-2";
        return true;
    }
    if (variableOpcode || (opcode == VM_OP_PUSH && type == VM_TYPE_VARIABLE)) {
        // Variable operands are one 4-byte word, so a type of another size is refused by the
        // assembler, as pop.d.v is in the last test. Returning false makes the caller skip that
        // combination.
        if (VM_OperandSize(type) != 4) return false;
        *operand = "self.x";
        return true;
    }
    if (opcode == VM_OP_CALL) {
        if (type != VM_TYPE_INT) return false;
        *operand = "show_debug_message(1)";
        return true;
    }
    // The values are picked to expose losses in the round trip. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so a detour through one would change it. 1.5 and 2.25 are exact
    // in binary and survive printing with six decimals. The string contains a semicolon, which
    // starts a comment outside quotes, and a percent sign.
    switch (type) {
    case 0: *operand = "1.5"; break;
    case 1: *operand = "2.25"; break;
    case 2: *operand = "-7"; break;
    case 3: *operand = "9007199254740993"; break;
    case 4: *operand = "true"; break;
    case 5: *operand = "12"; break;
    case 6: *operand = "\"a;b % c\""; break;
    case 7: *operand = "3"; break;
    }
    return true;
}

TEST(Bcasm, EveryMnemonicAndSuffixRoundTripsThroughTheListing)
{
    // OperandFor gives each branch the target "top", so this label has to stand in the source.
    std::string source = "top:\n";
    int lines = 0;
    for (int32_t i = 0; i < kVMOpcodeCount; ++i) {
        const uint8_t opcode = kVMOpcodes[i].opcode;
        // Break is spelled by its kinds and not by type suffixes, so its lines are added after the
        // loop.
        if (opcode == VM_OP_BREAK) continue;
        const int32_t suffixes = VM_SuffixCount(opcode);
        for (int32_t a : kTypes) {
            for (int32_t b : kTypes) {
                // A mnemonic with fewer than two suffixes runs the unused loops once, at type 0.
                // One suffix thus gives at most 11 lines, two give at most 121.
                if (suffixes < 2 && b != 0) continue;
                if (suffixes < 1 && a != 0) continue;
                std::string mnemonic = kVMOpcodes[i].mnemonic;
                if (suffixes >= 1) mnemonic += std::string(".") + kSuffix[a];
                if (suffixes == 2) mnemonic += std::string(".") + kSuffix[b];
                std::string operand;
                if (!OperandFor(opcode, suffixes >= 1 ? a : 0, &operand)) continue;
                source += mnemonic + " " + operand + "\n";
                ++lines;
            }
        }
    }
    for (int32_t k = 0; k < kVMBreakKindCount; ++k) source += std::string(kVMBreakKinds[k].mnemonic) + "\n";
    source += "testnull\nbreak\nbreak -11\n";

    const BcasmProgram first = Assemble(source);
    // A round trip over an almost empty source would succeed too, so the number of generated lines
    // is checked as well.
    ASSERT_GT(lines, 300);
    const std::string listing = Bcasm_List(first);
    const BcasmProgram second = Assemble(listing);
    EXPECT_EQ(first.code, second.code);
    // Both call opcodes and every opcode byte of the table occur.
    for (int32_t i = 0; i < kVMOpcodeCount; ++i) {
        bool seen = false;
        // Stepping by the full instruction length keeps operand bytes from being taken for
        // opcodes. The bound of four bytes ensures a whole word can be read at each step.
        for (size_t at = 0; at + 4 <= first.code.size();) {
            const uint32_t word = VM_ReadU32(&first.code[at]);
            seen = seen || VM_Opcode(word) == kVMOpcodes[i].opcode;
            at += size_t(VM_InstructionLength(word));
        }
        EXPECT_TRUE(seen) << kVMOpcodes[i].mnemonic;
    }
}

struct ListingCase {
    const char* source;
    const char* expected;  // the line after "[address] "
};

TEST(Bcasm, ListingLinesHaveTheirColumnsAndOperands)
{
    // The hex column shows bytes in memory order, so 05000f84 is the word 0x840F0005: opcode 84,
    // type 15, value 5. In f9ff2545 the first suffix, v, is the low nibble of 25 and the second,
    // i, the high one. For call.i the low half holds the argument count and the next word the
    // function: a3860100 is 100003. A bool operand of 2 keeps its bytes but lists as false.
    const ListingCase cases[] = {
        {"push.i.e 5", "00000000 : 05000f84                 push.i.e  5\n"},
        {"push.d 1.5", "00000000 : 000000c0000000000000f83f push.d    1.500000\n"},
        {"push.b true", "00000000 : 000004c001000000         push.b    true\n"},
        {"push.b 2", "00000000 : 000004c002000000         push.b    false\n"},
        {"push.s \"100%s\"", "00000000 : 000006c000000000         push.s    \"100%s\"\n"},
        {"push.ds 1", "00000000 : 000007c001000000         push.ds    <none>\n"},
        {"push.v self.x", "00000000 : ffff05c0000000a0         push.v    $x$\n"},
        {"push.v stack.x[]", "00000000 : 000005c000000000         push.v    $unknown$\n"},
        {"pop.v.i local.n", "00000000 : f9ff2545000000a0         pop.v.i   $n$\n"},
        {"call.i show_debug_message(1)", "00000000 : 010002d900000000         call.i    show_debug_message\n"},
        {"call.i #100003(0)", "00000000 : 000002d9a3860100         call.i    100003\n"},
        {"call.v 2", "00000000 : 02000599                 call.v    \n"},
        {"chkindex", "00000000 : ffff0fff                 chkindex  -1\n"},
        {"testnull", "00000000 : f6ff0fff                 break     -10\n"},
        {"conv.i.v", "00000000 : 00005207                 conv.i.v  \n"},
        {"push.e -3", "00000000 : fdff0fc0                 push.e    -3\n"},
    };
    for (const ListingCase& c : cases) {
        const std::string listing = Bcasm_List(Assemble(c.source));
        EXPECT_EQ(listing, std::string("[00000000] ") + c.expected) << c.source;
    }
}

TEST(Bcasm, BranchTargetsListAsOffsets)
{
    // b at 0x20 with a distance of 3 words, and of -1 word (all 23 bits set).
    std::string pushes;
    // Eight pushes of 4 bytes each put the branch at 0x20. Three words on is 0x2c and one word
    // back is 0x1c.
    for (int i = 0; i < 8; ++i) pushes += "push.i.e 0\n";
    EXPECT_NE(Bcasm_List(Assemble(pushes + "b 0x2c\n")).find("[00000020] 00000020 : 030000b6                 b         0x0000002c\n"),
              std::string::npos);
    EXPECT_NE(Bcasm_List(Assemble(pushes + "b 0x1c\n")).find("[00000020] 00000020 : ffff7fb6                 b         0x0000001c\n"),
              std::string::npos);
    // Labels resolve forward and back.
    const BcasmProgram p = Assemble("back:\npush.i.e 0\nbf ahead\nbt back\npush.i.e 0\nahead:\n");
    // Every instruction here is 4 bytes, so bf stands at 4, bt at 8 and the label ahead at 16. The
    // target is computed from the word and the address of the branch itself.
    EXPECT_EQ(VM_BranchTarget(VM_ReadU32(p.code.data() + 4), 4), 16);
    EXPECT_EQ(VM_BranchTarget(VM_ReadU32(p.code.data() + 8), 8), 0);
}

TEST(Bcasm, OperandSizesFollowTheFirstTypesLowBits)
{
    // 0x35 is both type nibbles together: second type 3, first type 5. Only the first counts, so
    // the size is 4, although type 3 alone takes 8 bytes.
    EXPECT_EQ(VM_OperandSize(0x35), 4);
    EXPECT_EQ(VM_OperandSize(0), 8);
    EXPECT_EQ(VM_OperandSize(3), 8);
    EXPECT_EQ(VM_OperandSize(8), 0);
    EXPECT_EQ(VM_OperandSize(15), 0);
    // A type-7 operand takes 8 bytes in all; the listing goes on after it.
    const BcasmProgram p = Assemble("push.ds 0\npush.i.e 1\n");
    ASSERT_EQ(p.code.size(), 12u);
    const std::string listing = Bcasm_List(p);
    EXPECT_NE(listing.find("00000008 : 01000f84"), std::string::npos) << listing;
}

TEST(Bcasm, VariableOperandsSetTheirBits)
{
    struct Row {
        const char* operand;
        uint16_t immediate;
        uint32_t word;
    };
    // The low half of the instruction holds the scope: 0xFFFF for self, 0xFFFB for global, and
    // 100005 becomes 5 with bit 30 set in the operand. In these rows bit 31 is set when there is
    // no [], bit 29 when the scope is not the stack, and bit 28 for ref. A # number goes into the
    // low bits, so #258 gives 0x102.
    const Row rows[] = {
        {"self.x", 0xFFFF, 0xA0000000u},      {"stack.x[]", 0, 0x00000000u},
        {"ref stack.x[]", 0, 0x10000000u},    {"ref stack.x", 0, 0x90000000u},
        {"stack.x", 0, 0x80000000u},          {"global.x[]", 0xFFFB, 0x20000000u},
        {"100005.#7", 5, 0xE0000007u},        {"argscope.#258", 0xFFF3, 0xA0000102u},
        {"12.x", 12, 0xA0000000u},
    };
    for (const Row& r : rows) {
        const BcasmProgram p = Assemble(std::string("push.v ") + r.operand);
        ASSERT_EQ(p.code.size(), 8u) << r.operand;
        EXPECT_EQ(VM_ReadU32(p.code.data()) & 0xFFFF, r.immediate) << r.operand;
        EXPECT_EQ(VM_ReadU32(p.code.data() + 4), r.word) << r.operand;
        // A variable given by number needs no name lookup, so no reference is recorded for it.
        EXPECT_EQ(p.variables.size(), std::strchr(r.operand, '#') ? 0u : 1u) << r.operand;
    }
}

TEST(Bcasm, DirectivesAndReferencesAreRecorded)
{
    const BcasmProgram p = Assemble(
        ".args 3\n.locals 2\n.flags 4\n.line 7\npush.s \"a\"\npush.s \"b\"\n.line 8\n"
        "call.i foo(2)\npop.v.v self.y\n");
    EXPECT_EQ(p.arguments, 3);
    EXPECT_EQ(p.locals, 2);
    EXPECT_EQ(p.flags, 4);
    ASSERT_EQ(p.strings.size(), 2u);
    // The second push.s starts at 8, and its reference points at the operand word, 12, which holds
    // the string's index, 1. The call at 16 is recorded the same way, at 20. A variable reference
    // points at the instruction instead: pop.v.v starts at 24.
    EXPECT_EQ(p.strings[1].offset, 12);
    EXPECT_EQ(VM_ReadU32(p.code.data() + 12), 1u);
    ASSERT_EQ(p.functions.size(), 1u);
    EXPECT_EQ(p.functions[0].offset, 20);
    ASSERT_EQ(p.variables.size(), 1u);
    EXPECT_EQ(p.variables[0].offset, 24);
    // Each pair is a code offset and a source line. The second .line takes effect at the call,
    // after two pushes of 8 bytes, hence 16.
    EXPECT_EQ(p.lines, (std::vector<std::pair<int32_t, int32_t>>{{0, 7}, {16, 8}}));
}

TEST(Bcasm, EachLineWithCodeGivesADebugPair)
{
    // Code points count, not bytes; a line-map directive assembles to
    // nothing.
    const BcasmProgram p = Assemble("; \xC3\xA9\npush.i 1\n #line f 10\npopz.i\n");
    // Pairs hold a code offset and a position in the source text. The comment line is 5 bytes but
    // 4 code points with its newline, so push.i starts at 4. Its 9 characters and the 12 of the
    // directive line bring popz.i to 25, while the code has moved on by 8 bytes.
    EXPECT_EQ(p.debugPairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {8, 25}}));
}

TEST(Bcasm, FormFieldsAndComparisonsByName)
{
    BcasmProgram program;
    std::string error;
    ASSERT_TRUE(Bcasm_Assemble("add.v.v #1\nset.lt.i.d\nset.seq.v.v\nset.in.v.v\nconv.v.i #2\n", &program, &error))
        << error;
    // None of these instructions has operand bytes, so five words make 20 bytes. The assertion
    // also keeps the reads below within the code.
    ASSERT_EQ(program.code.size(), 20u);
    EXPECT_EQ(VM_ReadU32(&program.code[0]), 0x0C550100u);
    // The form sits in bits 8 to 15. Comparisons are forms as well: lt is 1, seq is 0x0E and in is
    // 0x0B.
    EXPECT_EQ(VM_ReadU32(&program.code[4]), 0x15020100u);
    EXPECT_EQ(VM_ReadU32(&program.code[8]), 0x15550E00u);
    EXPECT_EQ(VM_ReadU32(&program.code[12]), 0x15550B00u);
    EXPECT_EQ(VM_ReadU32(&program.code[16]), 0x07250200u);
}

TEST(Bcasm, RefusesWhatItCannotAssemble)
{
    struct Row {
        const char* source;
        const char* reason;
    };
    const Row rows[] = {
        {"push", "line 1: unknown instruction \"push\""},
        {"nop.v", "line 1: unknown instruction \"nop.v\""},
        {"add.d", "line 1: unknown instruction \"add.d\""},
        {"push.i.e 70000", "line 1: bad value \"70000\""},
        {"\nb nowhere", "line 2: no label nowhere"},
        {"x:\nx:", "line 2: label x given twice"},
        {"push.s abc", "line 1: a string needs quotes"},
        {"push.v x", "line 1: a variable needs scope.name"},
        {"pop.d.v self.x", "line 1: pop.d.v needs a 4-byte operand type"},
        {".bogus 1", "line 1: unknown directive .bogus"},
        {"chkindex 3", "line 1: chkindex takes no operand"},
        {"[00000000] 00000000 : 05000f84 push.d 5", "line 1: bytes 05000f84 are push.i.e, not push.d"},
        {"add.v.v #16", "line 1: bad form \"16\""},
        {"push.i #1", "line 1: push.i has no form field"},
    };
    for (const Row& r : rows) EXPECT_EQ(Refusal(r.source), r.reason) << r.source;
}

}  // namespace
