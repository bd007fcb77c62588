// vxexpr: packs a watch or a breakpoint condition for the debugger link.
//
//     vxexpr [--condition] <expression>
//
// Prints the DebugExpression's bytes in hexadecimal on one line. Exit
// status 0, 1 with "vxexpr: <reason>" on stderr when the expression is
// refused, 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "Watch_Expression.h"

int main(int argc, char** argv)
{
    bool condition = false;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--condition") {
        condition = true;
        first = 2;
    }
    if (argc != first + 1) {
        std::fputs("usage: vxexpr [--condition] <expression>\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!WatchExpression_Pack(argv[first], condition, &bytes, &error)) {
        std::fprintf(stderr, "vxexpr: %s\n", error.c_str());
        return 1;
    }
    for (uint8_t b : bytes) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
