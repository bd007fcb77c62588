// Writes the seed corpus of fuzz_debug_expression: expressions of every
// form the debugger's front end makes (names, numbers, strings, members,
// calls, operators and comparisons), each as a watch and as a condition.
#include <cstdio>
#include <string>
#include <vector>

#include "Watch_Expression.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const char* texts[] = {
        "v0",
        "v1 + v2 * 3 - 4 / 2 % 5",
        "v0 > 200",
        "self.v3 == global.v4",
        "local.v5 != other.v6",
        "\"a\" + \"b\" + fz_text()",
        "fz_count(1, \"x\", v7)",
        "(v8).v9",
        "-v10 <= 0.5",
        "fz_throw(\"oops\")",
        "no_such_name + no_such_function(1)",
    };
    int n = 0;
    for (const char* text : texts)
        for (int condition = 0; condition < 2; ++condition) {
            std::vector<uint8_t> bytes;
            std::string error;
            if (!WatchExpression_Pack(text, condition != 0, &bytes, &error)) {
                std::fprintf(stderr, "%s: %s\n", text, error.c_str());
                return 1;
            }
            bytes.insert(bytes.begin(), uint8_t(condition));
            const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return 1;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    return 0;
}
