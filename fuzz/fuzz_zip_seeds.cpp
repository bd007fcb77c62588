// Writes the zip target's seed corpus: small archives with plain, nested,
// empty and hostile entry names.
//   fuzz_zip_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "file/Zip.h"

// Builds archives in memory with Zip_Build and writes each into an already existing folder as
// seed0, seed1 and so on, numbered by its place in the list.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_zip_seeds <folder>\n");
        return 2;
    }
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Each inner list becomes one archive, so a new seed goes last to keep the earlier file names
    // unchanged. The third list tries a parent path, an absolute path and backslashes.
    const std::vector<std::vector<ZipEntry>> seeds = {
        {{"a.txt", bytes("alpha")}},
        {{"dir/b.txt", bytes("beta")}, {"dir/", {}}, {"c/d/e.bin", bytes(std::string(300, 'e'))}},
        {{"../up.txt", bytes("x")}, {"/abs.txt", bytes("x")}, {"a\\..\\..\\w.txt", bytes("x")}},
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::vector<uint8_t> archive = Zip_Build(seeds[i]);
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    return 0;
}
