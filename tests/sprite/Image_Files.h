// Image files made in the tests with the libraries themselves, and the
// outside encoder (ImageMagick) where it is installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A PNG of the given colour type and bit depth from samples already in that
// layout (rows packed as the type and depth say); palette entries are RGB
// triples; trns is the tRNS chunk's bytes (none when empty).
Bytes MakePNG(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& samples,
              bool interlaced = false, const Bytes& palette = {}, const Bytes& trns = {});
// An RGBA 8-bit PNG.
Bytes MakePNG_RGBA(uint32_t width, uint32_t height, const Bytes& rgba);

// A GIF with a logical screen of sw x sh and one image at (left, top) of
// w x h colour indices; transparent < 0 writes no graphic-control block,
// else one whose flags are `gceFlags` and whose index is `transparent`;
// localColours > 0 gives the image a grey local map of that many colours.
Bytes MakeGIF(int sw, int sh, int left, int top, int w, int h, const Bytes& indices,
              const Bytes& paletteRGB, int transparent = -1, int gceFlags = 1, int localColours = 0);

// A JPEG of 1 (grey) or 3 (RGB) components at the given quality.
Bytes MakeJPEG(int width, int height, int components, const Bytes& samples, int quality = 95);

// ImageMagick's convert, or "" when it is not installed.
std::string ImageMagick();
// Runs a shell command; its standard output.
bool RunCommand(const std::string& command, Bytes* output);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// The job manager with two workers for one test; waits run main-thread jobs
// too and give up after ten seconds.
class JobManager_ForTest {
public:
    JobManager_ForTest();
    ~JobManager_ForTest();
    template <class Done>
    bool WaitFor(Done done)
    {
        for (int i = 0; i < 10000 && !done(); ++i) Pause();
        return done();
    }

private:
    static void Pause();
};
