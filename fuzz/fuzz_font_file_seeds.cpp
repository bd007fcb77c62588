// Writes the font target's seed corpus: the DejaVu faces of the system's
// font package (fonts-dejavu-core), whose glyph outlines and kerning pairs
// reach the glyph page and kerning code; each is smaller than the target's
// input limit.
//   fuzz_font_file_seeds <folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_font_file_seeds <folder>\n");
        return 2;
    }
    const char* faces[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-ExtraLight.ttf"};
    int written = 0;
    for (const char* face : faces) {
        std::ifstream in(std::string(RUNNER_FONT_DIR) + "/" + face, std::ios::binary);
        if (!in) continue;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(std::string(argv[1]) + "/" + face, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "no DejaVu face in %s (package fonts-dejavu-core)\n", RUNNER_FONT_DIR);
        return 1;
    }
    return 0;
}
