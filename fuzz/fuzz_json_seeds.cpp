// Writes the JSON target's seed corpus: the parsing cases of the tests,
// each behind the byte that turns the special texts on, and the inputs
// that once broke the target.
//   fuzz_json_seeds <folder>
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_json_seeds <folder>\n");
        return 2;
    }
    DIR* dir = opendir(RUNNER_JSON_CASES);
    if (!dir) return 1;
    int n = 0;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
        std::ifstream in(std::string(RUNNER_JSON_CASES) + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
        out << '\x01' << bytes.str();
    }
    closedir(dir);
    std::ofstream special(std::string(argv[1]) + "/special", std::ios::binary);
    special << "\x01[\"@@nan$$\",\"@i64@20000000000001$i64$\",{\"a\":[1e300,-0.0,\"\\u00e9\"]}]";
    // An input that once broke the target: a decimal below 1 of more than
    // 19 significant digits, read on demand (0xc6 & 2 turns that on).
    std::ofstream digits(std::string(argv[1]) + "/finding0", std::ios::binary);
    digits << "\xc6[0.92233720368547758080]";
    return 0;
}
