// The bytecode verifier: programs it accepts, and broken ones it refuses
// with their offset and reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bcasm.h"
#include "script/VM_Verify.h"

namespace {

// One string; builtin variables 0..49; named variables 100000..100009.
class Tables : public VMVerifyTables {
public:
    // String index 0 is the sole valid one, so the row that pushes "a" and then "b" is refused at
    // its second push, offset 8.
    uint32_t StringCount() const override { return 1; }
    // Both ranges are half open. Ids 60 and 100099, used by the refused rows, fall in neither of
    // them.
    bool VariableKnown(int32_t id) const override { return (id >= 0 && id < 50) || (id >= 100000 && id < 100010); }
    int32_t BuiltinVariableCount() const override { return 50; }
    // Builtins 0..9 (7 the try hook, 8 the unhook), scripts 100000..100002, extensions.
    Function FunctionKind(int32_t id) const override
    {
        // Ids 7 and 8 also lie inside the plain range 0..9, so they have to be picked out before
        // the range test. Behind it they would come back as Plain, and the rows about try blocks
        // would have no hook to open or close one.
        if (id == 7) return Function::TryHook;
        if (id == 8) return Function::TryUnhook;
        // The bound for extensions is strict: 500003 is known, while 500000 falls through to
        // Unknown and a row expects its refusal. 499999 is Unknown here as well, yet a row calls
        // it with success, because that call takes its script id from the stack.
        if ((id >= 0 && id < 10) || (id >= 100000 && id <= 100002) || id > 500000) return Function::Plain;
        return Function::Unknown;
    }
};

// One program and its verdict. A refused row must match in both offset and reason, so a program
// turned down by the wrong rule still fails the test.
struct Case {
    const char* name;
    const char* text;
    // Counted in bytes of the assembled code, not in lines of the text.
    int32_t offset;      // -1: accepted
    const char* reason;  // part of the refusal
};

const Case kCases[] = {
    {"store", "push.d 1\npop.v.d self.#100001\n", -1, ""},
    {"indexed store", "push.d 1\npush.i 3\npop.v.d self.#100001[]\n", -1, ""},
    {"scope from the stack", "push.d 1\npush.i -1\npush.i 0\npop.v.d stack.#100001[]\n", -1, ""},
    {"join of equal stacks", "push.i 1\nbf skip\npush.i 2\npopz.i\nskip:\n", -1, ""},
    {"result on top", "push.v self.#100001\nret.v\n", -1, ""},
    {"swap two values", "push.v self.#1\npush.v self.#2\npop.e.v 4\npopz.v\npopz.v\n", -1, ""},
    {"unequal depth at a join", "push.i 1\nbt join\npush.i 2\njoin:\npopz.i\n", 20, "4 bytes deep on one path"},
    {"jump into an operand", "b 0x8\npush.d 1\n", 0, "no instruction start"},
    {"string past the file's", "push.s \"a\"\npush.s \"b\"\npopz.s\npopz.s\n", 8, "string 1 is past the 1 strings"},
    {"debugger string", "push.ds 0\npopz.s\n", 0, "debugger string"},
    {"unknown variable", "push.v self.#100099\npopz.v\n", 0, "variable id 100099"},
    {"builtin variable past the table", "push.b.v builtin.#60\npopz.v\n", 0, "variable id 60"},
    {"int add leaves an int", "push.i 1\npush.i 2\nadd.i.i\npopz.i\n", -1, ""},
    {"int add to a double leaves 8 bytes", "push.d 1\npush.i 2\nadd.i.d\npopz.i\n", 28, "holds 4 bytes"},
    {"a variable operand gives a whole value", "push.v self.#1\npush.i 2\nadd.i.v\nret.v\n", -1, ""},
    {"object form gives a whole value", "push.i 1\npush.i 2\nsub.i.i #1\nret.v\n", -1, ""},
    {"string slot declared as a variable", "push.s \"a\"\npush.v self.#1\nadd.v.v\nret.v\n", 16,
     "takes 16"},
    {"a comparison leaves an int", "push.v self.#1\npush.d 2\nset.lt.d.v\nbf 0x28\npush.i 0\npopz.i\n", -1, ""},
    {"a with block", "push.i.e 5\npushenv done\nbody:\ndone:\npopenv body\n", -1, ""},
    {"a with over a stack value", "push.v self.#1\npush.i.e -9\npushenv done\nbody:\ndone:\npopenv body\n", -1, ""},
    {"a with early out", "push.i.e 5\npushenv done\nbody:\npopenv break\nb out\ndone:\npopenv body\nout:\n", -1, ""},
    {"a with record read as a value", "push.i.e 5\npushenv done\nbody:\npopz.v\ndone:\npopenv body\n", 8,
     "no whole value"},
    {"a with record torn at a join", "push.i.e 5\npushenv done\nbody:\npush.i.e 1\ndone:\npopenv body\n", 12,
     "the value stack"},
    {"dup past the stack", "push.i 1\ndup.i 1\n", 8, "reaches past"},
    {"dup of strings", "push.s \"a\"\ndup.s 0\npopz.s\npopz.s\n", -1, ""},
    {"swap of whole values", "push.v self.#1\npush.v self.#2\ndup.v 0x8801\npopz.v\npopz.v\n", -1, ""},
    {"swap over plain bytes", "push.d 1\npush.d 1\npush.v self.#2\ndup.v 0x8801\npopz.v\npopz.v\n", 32,
     "no whole value"},
    {"mul repeats into a string slot", "push.i 3\npush.s \"a\"\nmul.s.i\npopz.s\n", -1, ""},
    {"a breakpoint word", "break 0\n", 0, "break kind 0"},
    {"break kind -11 (fatal when run)", "break -11\npush.d 1\npopz.d\n", -1, ""},
    {"whole value from plain bytes", "push.i 1\npush.i 2\npush.i 3\npush.i 4\npop.v.v self.#100001\n", 32,
     "no whole value"},
    {"below the frame", "popz.v\n", 0, "holds 0 bytes"},
    {"plain result", "push.i 1\n", 8, "holds 4 bytes"},
    {"torn by a rearrangement", "push.v self.#1\npush.i 1\npop.e.i 1\npopz.i\n", 16, "tears a value apart"},
    {"a rearrangement dropping a value", "push.v self.#1\npop.e.~ 0x400\n", 8, "drops a value"},
    {"a rearrangement dropping a call's string result", "call.i #4(0)\npop.e.~ 0x400\n", 8, "drops a value"},
    {"a rearrangement dropping plain bytes", "push.i 1\npush.i 2\npop.e.~ 0x100\npopz.i\n", -1, ""},
    {"ret of a plain value", "push.i 1\nret.i\n", 8, "gives no whole value"},
    {"ret.e over a plain value", "push.i 1\nret.e\n", 8, "the instruction takes 16"},
    {"ret.e over a whole value", "push.v self.#1\nret.e\n", -1, ""},
    {"builtin call", "push.d 1\nconv.d.v\ncall.i #3(1)\nret.v\n", -1, ""},
    {"call with no arguments pushes a value", "call.i #3(0)\ncall.i #100001(0)\npopz.v\npopz.v\n", -1, ""},
    {"extension call", "call.i #500003(0)\nret.v\n", -1, ""},
    {"call of nothing", "call.i #50(0)\npopz.v\n", 0, "function id 50"},
    {"call of a missing script", "call.i #100003(0)\npopz.v\n", 0, "function id 100003"},
    {"call of id 500000", "call.i #500000(0)\npopz.v\n", 0, "function id 500000"},
    {"script id from the stack", "push.v self.#1\npush.v self.#2\ncall.i #499999(2)\nret.v\n", -1, ""},
    {"script id from an empty stack", "call.i #499999(0)\npopz.v\n", 0, "no script id"},
    {"a plain argument", "push.i 1\ncall.i #3(1)\npopz.v\n", 8, "takes 16"},
    {"callv takes callee and self", "push.v self.#1\npush.v self.#2\npush.v self.#3\ncall.v 1\nret.v\n", -1, ""},
    {"callv without a self", "push.v self.#1\ncall.v 0\npopz.v\n", 8, "takes 16"},
    {"call of a plain type", "call.d 1\n", 0, "callv of type 0"},
    {"try block", "push.i -1\nconv.i.v\npush.i 52\nconv.i.v\ncall.i #7(2)\npopz.v\n"
                  "call.i #8(0)\npopz.v\nb out\noops:\npopz.v\nout:\n", -1, ""},
    {"a try block taking the stack below it",
     "push.v self.#1\npush.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\npopz.v\n", 44,
     "below its try block"},
    {"after the unhook the stack is free again",
     "push.v self.#1\npush.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\ncall.i #8(0)\npopz.v\npopz.v\n",
     -1, ""},
    {"a join with another try block open",
     "push.i 1\nbt join\npush.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\njoin:\n", 48,
     "different try blocks"},
    {"catch offset inside an operand", "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i #7(2)\npopz.v\n", 24,
     "catch offset 4"},
    {"finally offset inside an operand", "push.i 4\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\n", 24,
     "finally offset 4"},
    {"a finally without a catch is where the exception resumes",
     "push.i 48\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\ncall.i #8(0)\npopz.v\npush.i 5\npopz.i\n", 48,
     "deep on one path"},
    {"catch reached with another stack",
     "push.i -1\nconv.i.v\npush.i 48\nconv.i.v\ncall.i #7(2)\npopz.v\ncall.i #8(0)\npopz.v\npush.i 5\npopz.i\n", 48,
     "deep on one path"},
    {"try hook without its constants",
     "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.i #7(2)\npopz.v\n", 32, "pushed right before it"},
    {"branch into a try hook", "push.i 1\nbt 0x18\npush.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i #7(2)\npopz.v\n",
     36, "a branch leads into"},
};

// Runs each row through the assembler and then the verifier, from entry 0. Refused programs have
// to assemble as well, so that the refusal is known to come from the verifier.
TEST(VMVerify, AcceptsSoundProgramsAndRefusesBrokenOnes)
{
    const Tables tables;
    for (const Case& c : kCases) {
        // Adds the row's name to any failure below. The rows share the same checks, so the failing
        // line alone would not tell which program was at fault.
        SCOPED_TRACE(c.name);
        BcasmProgram program;
        std::string error;
        // ASSERT leaves the test body, so a row that does not assemble also keeps the rows after
        // it from running.
        ASSERT_TRUE(Bcasm_Assemble(c.text, &program, &error)) << error;
        VMVerifyError refusal;
        const bool ok = VM_Verify(program.code.data(), int32_t(program.code.size()), 0, tables, &refusal);
        // Accepted rows stop here. Their empty reason would be found in any message, so the checks
        // below would prove nothing for them.
        if (c.offset < 0) {
            EXPECT_TRUE(ok) << refusal.offset << ": " << refusal.reason;
            continue;
        }
        // The offset and reason are compared after a refusal has been established, since an
        // accepted program has none to compare.
        ASSERT_FALSE(ok);
        // Prints the reason on a mismatch, which shows which rule refused the program at the other
        // offset.
        EXPECT_EQ(refusal.offset, c.offset) << refusal.reason;
        // Looks for a fragment, so the wording around it may change, while numbers inside the
        // fragment, such as "takes 16", are pinned.
        EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
    }
}

TEST(VMVerify, RefusesCutCodeAndABadEntry)
{
    const Tables tables;
    BcasmProgram program;
    std::string error;
    // push.d is one instruction word and an 8-byte operand, and popz.d is one more word: 4 + 8 + 4
    // = 16 bytes. The lengths and entries below are picked against that layout. Length 8 ends in
    // the middle of the operand, and entry 4 is the operand's first byte.
    ASSERT_TRUE(Bcasm_Assemble("push.d 1\npopz.d\n", &program, &error)) << error;
    // Shared by the calls below, so a reason has to be checked before the next call is made.
    VMVerifyError refusal;
    // The double's operand cut short.
    EXPECT_FALSE(VM_Verify(program.code.data(), 8, 0, tables, &refusal));
    EXPECT_NE(refusal.reason.find("runs past the end"), std::string::npos) << refusal.reason;
    // Not a whole number of words.
    EXPECT_FALSE(VM_Verify(program.code.data(), 14, 0, tables, &refusal));
    // An entry inside the operand.
    EXPECT_FALSE(VM_Verify(program.code.data(), int32_t(program.code.size()), 4, tables, &refusal));
    EXPECT_NE(refusal.reason.find("entry offset"), std::string::npos) << refusal.reason;
    // An entry between two word boundaries.
    EXPECT_FALSE(VM_Verify(program.code.data(), int32_t(program.code.size()), 2, tables, &refusal));
    // An unknown opcode byte.
    const std::vector<uint8_t> unknown = {0, 0, 0, 0x01};
    // Four bytes are one whole word, so the length rule cannot be the cause, and the reason check
    // ties the refusal to the opcode.
    EXPECT_FALSE(VM_Verify(unknown.data(), 4, 0, tables, &refusal));
    EXPECT_NE(refusal.reason.find("unknown"), std::string::npos) << refusal.reason;
    // Empty code is fine.
    EXPECT_TRUE(VM_Verify(nullptr, 0, 0, tables, &refusal));
}

}  // namespace
