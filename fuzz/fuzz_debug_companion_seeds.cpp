// Writes the seed corpus of fuzz_debug_companion: companion files as the
// data writer makes them.
#include <cstdio>
#include <string>

#include "GameData_Debug.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const DebugCompanionSource sources[] = {
        {{}, {}},
        {{"dvl_Script_a"}, {"x = 1;"}},
        {{"a", "b", "c"}, {"one", "", "three"}},
        {{"a"}, {}, {{"b", "push.i 1\npopz.i\n", {{0, 0}, {4, 11}}}}},
        // Line directives (a file and a number) and text beyond ASCII.
        {{"a"},
         {"x = 1;"},
         {{"b", "var x = 1;\n #line scripts/b.txt 40\n\xC3\xA9t\xC3\xA9 = 2;\nreturn;\n", {{0, 0}, {8, 12}, {12, 40}, {20, 50}}}}},
    };
    int n = 0;
    for (const DebugCompanionSource& source : sources) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        const std::vector<uint8_t> bytes = GameData_BuildDebugCompanion(source);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
