// Seeds for fuzz_wallpaper: the host's messages as the link reads them,
// one per file and several in one, behind a first byte of 0 (reads of one
// byte) or 1 (reads of 65 bytes) and a second byte that asks for a
// configuration first (1) or none (0).
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Message(const std::string& text)
{
    uint32_t n = uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

void Write(const std::string& folder, int n, const std::string& bytes)
{
    std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    const std::string messages[] = {
        "{\"type\":\"config_update\",\"value\":{\"speed\":2,\"colour\":\"#ff0000\",\"list\":[1,2,3]}}",
        "{\"type\":\"config_reset\"}",
        "{\"type\":\"connected\",\"value\":{\"quality\":1}}",
        "{\"type\":\"ping\"}",
        "[1,2]",
        "{\"type\":",
        "{\"type\":\"config_update\",\"value\":{\"look\":{\"speed\":6,\"deep\":{\"n\":{\"x\":1},\"m\":2}}}}",
        "{\"type\":\"config_update\",\"value\":{\"count\":{\"a\":1},\"on\":false,\"big\":9007199254740993}}",
        "{\"type\":\"config_update\",\"value\":{\"look\":{\"background\":\"q\\\"\\u0001\"},\"n\":1e999}}",
        "{\"type\":\"config_update\",\"value\":[1]}",
        "{\"type\":\"connected\",\"value\":{\"look\":{\"speed\":1}}}",
        "{\"type\":\"connected\"}",
    };
    int n = 0;
    std::string all;
    for (const std::string& m : messages) {
        for (char defined : {char(0), char(1)}) Write(argv[1], n++, std::string{char(1), defined} + Message(m));
        all += Message(m);
    }
    Write(argv[1], n++, std::string{char(0), char(1)} + all);
    Write(argv[1], n++, std::string{char(1), char(1)} + std::string("\x01\x00\x01\x00", 4) + "{}");
    return 0;
}
