// Decoding a 2048 x 2048 texture page. ReadPNG against libpng alone with
// the same transforms (goal: at most 1.1 x), and ReadQOIF against a memcpy
// of the 16 MiB output (goal: at most 8 x); bytes per second count output
// bytes. The page is a picture with gradients, flat areas and noise, so
// that every QOIF operation and every PNG filter occurs.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "GameData_Qoif.h"
#include "GameData_Textures.h"
#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

// noise: whether a quarter of the page is soft noise (every pixel a
// different delta operation) or flat colour.
std::vector<uint8_t> MakePage(bool noise)
{
    {
        std::vector<uint8_t> p(kBytes);
        std::mt19937 rng(7);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* px = &p[(size_t(y) * kSide + x) * 4];
                const uint32_t tile = (x / 128 + y / 128) % 4;
                if (tile == 0) {  // flat, transparent
                    px[0] = px[1] = px[2] = px[3] = 0;
                } else if (tile == 1) {  // gradient
                    px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x + y), px[3] = 255;
                } else if (tile == 2) {  // soft noise, or flat
                    px[0] = uint8_t(120 + (noise ? rng() % 8 : 0)), px[1] = uint8_t(60 + (noise ? rng() % 8 : 0));
                    px[2] = 200, px[3] = 255;
                } else {  // sprite-like shapes with edges
                    const bool in = ((x % 64) - 32) * ((x % 64) - 32) + ((y % 64) - 32) * ((y % 64) - 32) < 600;
                    px[0] = in ? 250 : 0, px[1] = in ? uint8_t(x % 64 * 4) : 0, px[2] = 30, px[3] = in ? 255 : 0;
                }
            }
        return p;
    }
}

const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> page = MakePage(true);
    return page;
}

const std::vector<uint8_t>& PngFile()
{
    static const std::vector<uint8_t> file = GameData_WritePNG(Page().data(), kSide, kSide);
    return file;
}

const std::vector<uint8_t>& QoifFile(bool noise)
{
    static const std::vector<uint8_t> mixed = QOIF_Encode(Page().data(), kSide, kSide);
    static const std::vector<uint8_t> flat = [] {
        const std::vector<uint8_t> page = MakePage(false);
        return QOIF_Encode(page.data(), kSide, kSide);
    }();
    return noise ? mixed : flat;
}

struct Reader {
    const uint8_t* data;
    size_t length, position;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > r->length - r->position) png_error(png, "short");
    std::memcpy(out, r->data + r->position, count);
    r->position += count;
}

// libpng alone, with the transforms ReadPNG sets for an RGBA file.
void LibpngAlone(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> out(kBytes);
    std::vector<png_bytep> rows(kSide);
    for (uint32_t y = 0; y < kSide; ++y) rows[y] = out.data() + size_t(y) * kSide * 4;
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        Reader reader{file.data(), file.size(), 8};
        png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
        png_set_read_fn(png, &reader, ReadMemory);
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void ReadPNGPage(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        int32_t w, h;
        uint8_t* pixels = ReadPNG_Owned(file.data(), file.size(), &w, &h, false);
        benchmark::DoNotOptimize(pixels);
        MemoryManager::Free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void MemcpyPage(benchmark::State& state)
{
    const std::vector<uint8_t>& page = Page();
    for (auto _ : state) {
        auto* out = static_cast<uint8_t*>(MemAlloc(kBytes));
        std::memcpy(out, page.data(), kBytes);
        benchmark::DoNotOptimize(out);
        MemoryManager::Free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// Argument 1: the page with noise; 0: the same page with the noise
// quarter flat (sprite art with gradients, edges and clear areas).
void ReadQOIFPage(benchmark::State& state)
{
    const std::vector<uint8_t>& file = QoifFile(state.range(0) != 0);
    for (auto _ : state) {
        int32_t w, h;
        uint8_t* pixels = ReadQOIF(file.data(), file.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        MemoryManager::Free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

BENCHMARK(LibpngAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPNGPage)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadQOIFPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
