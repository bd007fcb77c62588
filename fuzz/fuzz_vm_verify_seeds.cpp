// Writes the seed corpus of fuzz_vm_verify: the demo's bytecode programs and
// a few small ones (stores, indexed and stack scopes, branches that join,
// strings, swaps, results, operators of every slot size, conversions,
// with blocks and duplication), assembled by bcasm, each after the 4-byte
// entry pick 0.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bcasm.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::vector<std::string> texts = {
        "push.d 1\npop.v.d self.#100001\n",
        "push.d 1\npush.i 3\npop.v.d self.#100001[]\n",
        "push.d 1\npush.i -1\npush.i 0\npop.v.d stack.#100001[]\n",
        "push.i 1\nbf skip\npush.i 2\npopz.i\nskip:\n",
        "loop:\npush.i 1\nbt loop\n",
        "push.v self.#100001\nret.v\n",
        "push.v self.#1\npush.v self.#2\npop.e.v 4\npopz.v\npopz.v\n",
        "push.s \"a\"\npopz.s\n",
        "push.i 1\npush.i 2\npush.i 3\npush.i 4\npopz.i\npopz.i\npopz.i\npopz.i\n",
        "push.d 1\npush.i 2\nadd.i.d\npush.l 3\nmul.l.d\npopz.d\n",
        "push.v self.#1\npush.s \"a\"\nadd.s.v\npush.i 2\nset.lt.i.v\npopz.i\n",
        "push.i 3\npush.s \"a\"\nmul.s.i\npush.v self.#1\nsub.v.v #1\nret.v\n",
        "push.l 1\npush.i 3\nshl.i.l\nneg.l.l\nnot.l.l\nconv.l.v\nret.v\n",
        "push.d 2.5\nconv.d.s\nconv.s.i\npush.i 1\nand.i.i\nconv.i.b\nbt 0x0\n",
        "push.i.e 5\npushenv done\nbody:\npopenv break\nb out\ndone:\npopenv body\nout:\n",
        "push.v self.#1\npush.i.e -9\npushenv done\nbody:\ndone:\npopenv body\n",
        "push.v self.#1\npush.v self.#2\ndup.v 1\ndup.v 0x8802\npopz.v\npopz.v\npopz.v\npopz.v\n",
    };
    std::ifstream demo(RUNNER_DEMO_VXASM);
    std::stringstream text;
    text << demo.rdbuf();
    if (!text.str().empty()) texts.push_back(text.str());
    int n = 0;
    for (const std::string& source : texts) {
        BcasmProgram program;
        std::string error;
        if (!Bcasm_Assemble(source, &program, &error)) {
            std::fprintf(stderr, "seed %d: %s\n", n, error.c_str());
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        const uint8_t entry[4] = {0, 0, 0, 0};
        std::fwrite(entry, 1, 4, f);
        std::fwrite(program.code.data(), 1, program.code.size(), f);
        std::fclose(f);
    }
    return 0;
}
