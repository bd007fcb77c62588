// Writes the skeleton target's seed corpus: the generator's skeletons and a
// few texts the reader refuses.
//   fuzz_skeleton_load_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "SkelGen.h"

namespace {

// The file holds the atlas length as 4 bytes in host order, then the atlas, then the JSON to the
// end, so no separator is needed. The 40-byte atlas in main gives 28 00 00 00 on a little-endian
// machine.
void Write(const std::string& path, const std::string& atlas, const std::string& json)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t n = uint32_t(atlas.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out << atlas << json;
}

// A name that matches no file gives an empty text, and Write then still produces a file.
std::string Text(const std::vector<SkelGenFile>& files, const std::string& name)
{
    for (const SkelGenFile& f : files)
        if (f.name == name) return std::string(f.bytes.begin(), f.bytes.end());
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_skeleton_load_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const char* name : {"arm", "walker"}) {
        const std::vector<SkelGenFile> files = SkelGen_Make(name);
        Write(folder + "/" + name, Text(files, std::string(name) + ".atlas"), Text(files, std::string(name) + ".json"));
    }
    const std::string atlas = "p.png\nsize: 8,8\nr\n  xy: 0,0\n  size: 8,8\n";
    Write(folder + "/cycle", atlas, R"({"bones": [{"name": "a", "parent": "a"}]})");
    // The 15 vertex numbers are three groups of five (bone count, bone index, x, y, weight) for
    // the three uv pairs.
    Write(folder + "/mesh", atlas, R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "r",
      "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [1, 0, 0, 0, 1, 1, 0, 4, 0, 1, 1, 0, 4, 4, 1]}}}}]})");
    // The region starts at 4 and is 8 wide, so it reaches 12 on a page of 8.
    Write(folder + "/outside", "p.png\nsize: 8,8\nr\n  xy: 4,4\n  size: 8,8\n", "{}");
    return 0;
}
