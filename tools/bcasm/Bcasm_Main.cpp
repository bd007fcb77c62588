// bcasm: assembles a .vxasm file, or lists it.
//
//     bcasm <file.vxasm> -o <code.bin>    the bytecode, raw
//     bcasm --list <file.vxasm>           the listing on standard output
//
// Exit status 0, 1 with "bcasm: <file>: line N: <reason>" on stderr when the
// text is refused, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Bcasm.h"

namespace {

int Usage()
{
    std::fputs("usage: bcasm <file.vxasm> -o <code.bin>\n       bcasm --list <file.vxasm>\n", stderr);
    return 2;
}

bool ReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string input, output;
    bool list = false;
    if (argc == 3 && std::string(argv[1]) == "--list") {
        list = true;
        input = argv[2];
    } else if (argc == 4 && std::string(argv[2]) == "-o") {
        input = argv[1];
        output = argv[3];
    } else {
        return Usage();
    }
    std::string text, error;
    if (!ReadFile(input, &text)) {
        std::fprintf(stderr, "bcasm: %s: cannot read it\n", input.c_str());
        return 1;
    }
    BcasmProgram program;
    if (!Bcasm_Assemble(text, &program, &error)) {
        std::fprintf(stderr, "bcasm: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (list) {
        std::cout << Bcasm_List(program);
        return 0;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(program.code.data()), std::streamsize(program.code.size()));
    if (!out) {
        std::fprintf(stderr, "bcasm: %s: cannot write it\n", output.c_str());
        return 1;
    }
    return 0;
}
