// Writes the seed corpus of fuzz_debug_packets: watch requests (command 10)
// of expressions the debugger's front end makes, in the target's framing (a
// u16 body length, the command byte, the body), and the inputs that once
// broke the target.
//   fuzz_debug_packets_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Watch_Expression.h"

namespace {

void U32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole;
}

std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_debug_packets_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The target knows no game: names are refused, numbers, strings and
    // operators run.
    const char* texts[] = {
        "1 + 2 * 3 - 4 / 2 % 5", "-4 <= 0.5", "(1 > 2) == 0", "\"a\" + \"b\"", "no_such_name",
    };
    int n = 0;
    for (const char* text : texts) {
        std::vector<uint8_t> expression;
        std::string error;
        if (!WatchExpression_Pack(text, false, &expression, &error)) {
            std::fprintf(stderr, "%s: %s\n", text, error.c_str());
            return 1;
        }
        std::vector<uint8_t> body;
        U32(&body, 1);
        U32(&body, uint32_t(n));
        body.insert(body.end(), expression.begin(), expression.end());
        std::vector<uint8_t> input = {uint8_t(body.size()), uint8_t(body.size() >> 8), 10};
        input.insert(input.end(), body.begin(), body.end());
        if (!Write(folder + "/watch" + std::to_string(n++), input)) return 1;
    }
    // A watch whose add names two types without an operation, evaluated
    // before the target started its interpreter: its loop called a handler
    // the conversion had left empty.
    const char* findings[] = {
        "00210a0008400000008a0000000000040000000408db0c000000000000000000000000000000000400000004000000000000"
        "000400000004000000000000000400000000000000040000000000000004000000040000103a00000000d5000001000021",
    };
    n = 0;
    for (const char* hex : findings)
        if (!Write(folder + "/finding" + std::to_string(n++), FromHex(hex))) return 1;
    return 0;
}
