// skelgen <folder>: writes the demo's skeleton files into the folder.
#include <cstdio>
#include <fstream>

#include "SkelGen.h"

// Writes the generated files one after another into a folder that has to exist already, and stops
// at the first failure, leaving the earlier files in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skelgen <folder>\n");
        return 2;
    }
    for (const SkelGenFile& file : SkelGen_All()) {
        const std::string path = std::string(argv[1]) + "/" + file.name;
        // Binary mode keeps Windows from expanding newline bytes inside the PNG.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "skelgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
