// Writes the seed corpus of fuzz_bytecode: every bytecode program of the
// demo (RUNNER_DEMO_BYTECODE) and the call, return, method, try/catch and finally
// fixtures of the interpreter's tests, assembled by bcasm with their names
// bound as fuzz_bytecode binds them (Fuzz_Bytecode.h).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bcasm.h"
#include "Fuzz_Bytecode.h"

namespace {

// Builtins by their index, scripts s0..s3 by id; anything else names
// nothing (the verifier refuses it, which is a seed too).
uint32_t FunctionId(const std::string& name)
{
    for (int32_t i = 0; i < kFuzzBuiltinCount; ++i)
        if (name == kFuzzBuiltinNames[i]) return uint32_t(i);
    if (name.size() == 2 && name[0] == 's' && name[1] >= '0' && name[1] <= '3') return uint32_t(100000 + name[1] - '0');
    return 0xFFFFFFFFu;
}

bool Assemble(const std::string& text, FuzzCodeEntry* entry)
{
    BcasmProgram program;
    std::string error;
    if (!Bcasm_Assemble(text, &program, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    for (const BcasmRef& ref : program.functions) {
        const uint32_t id = FunctionId(ref.name);
        std::memcpy(&program.code[size_t(ref.offset)], &id, 4);
    }
    for (const BcasmRef& ref : program.variables) {
        uint32_t operand;
        std::memcpy(&operand, &program.code[size_t(ref.offset) + 4], 4);
        const uint32_t id = 100000 + uint32_t(std::hash<std::string>{}(ref.name) % kFuzzVariableCount);
        operand = (operand & 0xF8000000u) | id;
        std::memcpy(&program.code[size_t(ref.offset) + 4], &operand, 4);
    }
    entry->code = program.code;
    entry->arguments = uint8_t(program.arguments);
    entry->flags = uint8_t(program.flags);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    // Each seed: the event, then its scripts.
    std::vector<std::vector<std::string>> seeds = {
        {"call s0 0\nret.v\n", ".args 3\npush.v argscope.#1\npop.v.v self.#100001\npush.v argscope.#0\nret.v\n"},
        {"push.d 9\nconv.d.v\ncall s0 1\nret.v\n", ".args 1\npush.v argscope.#0\npush.d 2\nset.lt.d.v\nbf r\n"
                                                   "push.v argscope.#0\nret.v\nr:\npush.v argscope.#0\npush.d 1\n"
                                                   "sub.d.v\ncall s0 1\npush.v argscope.#0\npush.d 2\nsub.d.v\n"
                                                   "call s0 1\nadd.v.v\nret.v\n"},
        {"call s0 0\ncall s1 0\nadd.v.v\nret.v\n", "push.d 1\npopz.d\nret.e\n", "push.d 5\nconv.d.v\nexit.i\n"},
        {"push.d 8\nconv.d.v\npush.d 100000\nconv.d.v\ncall.i #499999(2)\nret.v\n", "push.v argscope.#0\nret.v\n"},
        {"try oops\ncall s0 0\npopz.v\nendtry\ncall fz_text 0\nret.v\noops:\nret.v\n",
         "call fz_text 0\ncall s1 0\nadd.v.v\nret.v\n", "push.d 42\nconv.d.v\ncall fz_throw 1\nret.v\n"},
        {"try c\ncall fz_fail 0\npopz.v\nendtry\npush.d 0\nconv.d.v\nret.v\nc:\npopz.v\ncall fz_stack 0\nret.v\n"},
        {"try c\ncall s0 0\nendtry\nret.v\nc:\nret.v\n", "try a\ntry b\npush.d 1\nconv.d.v\nret.v\na:\nret.v\nb:\nret.v\n"},
        {"push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall fz_text 0\n"
         "push.d 0\nconv.d.v\ncall fz_method 1\ncall.v 3\nret.v\n",
         ".args 3\npush.v argscope.#0\npush.v argscope.#1\nadd.v.v\npush.v argscope.#2\nadd.v.v\nret.v\n"},
        {"push.d 1\nconv.d.v\ncall fz_text 0\npush.d 5\nconv.d.v\ncall.v 1\ncall fz_count 1\nret.v\n"},
        {"call s0 0\nret.v\n", ".flags 4\ncall s0 0\nret.v\n"},
        {"loop:\ncall fz_text 0\npopz.v\nb loop\n"},
        {"try none, f\ncall s0 0\npopz.v\nendtry\ncall fz_text 0\nf:\npopz.v\ncall @@finish_finally@@ 0\nret.v\n",
         "push.d 42\nconv.d.v\ncall fz_throw 1\nret.v\n"},
        // A method made inside a call reads and writes its maker's
        // arguments through the argument scope with a depth; array-style
        // access on an object.
        {"push.d 20\nconv.d.v\npush.d 0\nconv.d.v\ncall s0 2\nret.v\n",
         ".args 2\ncall fz_text 0\ncall fz_text 0\npush.d 1\nconv.d.v\ncall fz_method 2\ncall.v 0\nret.v\n",
         "push.d 7\nconv.d.v\npop.v.v argscope.#256\npush.v argscope.#257\npush.v argscope.#256\nadd.v.v\n"
         "call fz_text 0\ncall fz_text 0\npush.d 1\nconv.d.v\ncall fz_method 2\npush.v arraystyle.#0\npopz.v\n"
         "ret.v\n"},
        // A rearrangement whose top drops a builtin's string result.
        {"call fz_text 0\npop.e.~ 0x400\n"},
        // Statics of an entry that has none.
        {"setstatic\nisstaticok\npopz.i\npush.d 5\npop.v.d static.#100001\npush.v static.#100001\nret.v\n"},
    };
    for (const auto& item : std::filesystem::directory_iterator(RUNNER_DEMO_BYTECODE)) {
        if (item.path().extension() != ".vxasm") continue;
        std::ifstream file(item.path());
        std::stringstream text;
        text << file.rdbuf();
        seeds.push_back({text.str()});
    }
    int n = 0;
    for (const auto& seed : seeds) {
        std::vector<FuzzCodeEntry> entries;
        for (const std::string& text : seed) {
            FuzzCodeEntry entry;
            if (!Assemble(text, &entry)) return 1;
            entries.push_back(entry);
        }
        const std::vector<uint8_t> bytes = FuzzBytecode_Pack(entries);
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}
