// One quantized 640 x 480 frame encoded into a GIF: our NeuQuant plus
// EGifSpew (through gif_open, gif_add_surface's frame path and
// gif_save_buffer) against giflib's own GifQuantizeBuffer plus EGifSpew of
// the same picture. Goal: within 3 x of the anchor.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "ds/Buffer_Table.h"
#include "function/Gif_Writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Gradients with some noise: a picture with many colours.
const std::vector<uint32_t>& Picture()
{
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops; the fixed seed gives the same pixels in each run.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kWidth * kHeight));
        std::mt19937 rng(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // One noise value goes into both red (low byte) and blue, wrapping at 256: at x =
                // 639 the red ramp is 254, so n = 5 stores 3. Green stays a smooth ramp.
                const uint32_t n = rng() % 24;
                p[size_t(y * kWidth + x)] = (uint32_t(x * 255 / kWidth) + n) % 256 | uint32_t(y * 255 / kHeight) << 8 |
                                            ((uint32_t(x + y) * 255 / (kWidth + kHeight)) + n) % 256 << 16 | 0xFF000000u;
            }
        return p;
    }();
    return pixels;
}

void BM_RunnerNeuQuantSpew(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture();
    for (auto _ : state) {
        const int32_t gif = Gif_Open(kWidth, kHeight, false, 0);
        Gif_AddFrame(gif, pixels.data(), kWidth, kHeight, 4, 0, 0, true);
        const int32_t buffer = Gif_Finish(gif);
        benchmark::DoNotOptimize(buffer);
        Buffer_Delete(buffer);
    }
}
BENCHMARK(BM_RunnerNeuQuantSpew)->Unit(benchmark::kMillisecond);

// giflib's write callback: UserData is the vector given to EGifOpen, and returning less than
// length would count as a write error.
int Append(GifFileType* file, const GifByteType* bytes, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

void BM_GiflibQuantizeSpew(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture();
    const size_t n = pixels.size();
    std::vector<GifByteType> r(n), g(n), b(n);
    for (auto _ : state) {
        // GifQuantizeBuffer wants separate colour planes, so splitting the packed pixels is timed
        // as part of the anchor's work.
        for (size_t i = 0; i < n; ++i) {
            r[i] = GifByteType(pixels[i]);
            g[i] = GifByteType(pixels[i] >> 8);
            b[i] = GifByteType(pixels[i] >> 16);
        }
        int colours = 256;
        GifColorType map[256];
        // From malloc, because GifFreeSavedImages releases RasterBits with free.
        auto* raster = static_cast<GifByteType*>(std::malloc(n));
        GifQuantizeBuffer(kWidth, kHeight, &colours, r.data(), g.data(), b.data(), raster, map);
        std::vector<uint8_t> out;
        int error = 0;
        GifFileType* file = EGifOpen(&out, Append, &error);
        file->SWidth = kWidth;
        file->SHeight = kHeight;
        file->SColorResolution = 8;
        ColorMapObject* screen = GifMakeMapObject(256, map);
        file->SColorMap = screen;
        SavedImage* image = GifMakeSavedImage(file, nullptr);
        // The image gets its own copy of the map, since GifFreeSavedImages frees it while screen
        // is freed separately.
        image->ImageDesc = {0, 0, kWidth, kHeight, false, GifMakeMapObject(256, map)};
        image->RasterBits = raster;
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 4, NO_TRANSPARENT_COLOR};
        EGifGCBToSavedExtension(&control, file, 0);
        // EGifSpew closes and frees file but leaves the saved images alone, so their pointer must
        // be taken before the call.
        SavedImage* images = file->SavedImages;
        EGifSpew(file);
        GifFileType holder{};
        holder.SavedImages = images;
        holder.ImageCount = 1;
        GifFreeSavedImages(&holder);
        GifFreeMapObject(screen);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GiflibQuantizeSpew)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
