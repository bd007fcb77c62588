// Shapes into the batch: 10,000 filled circles at precision 24 (72
// coloured vertices each) a pass, as bytes written per second, against
// memcpy of the same number of bytes. No device: the batch is written and
// dropped at each flush, so only the shape code and the reservations are
// timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "draw/GR_Draw.h"
#include "graphics/Graphics_Batch.h"

namespace {

constexpr int kCircles = 10000;
constexpr int64_t kBytesPerCircle = 72 * 16;

void BM_FilledCircles(benchmark::State& state)
{
    GR_Draw_Init();
    GR_Draw_SetCirclePrecision(24);
    for (auto _ : state) {
        for (int i = 0; i < kCircles; ++i) GR_Draw_Circle(float(i % 640), float(i % 480), 10.0f, false);
        Graphics_Flush();
        Graphics_BatchEndFrame();
    }
    state.SetBytesProcessed(state.iterations() * kCircles * kBytesPerCircle);
}
BENCHMARK(BM_FilledCircles)->Unit(benchmark::kMicrosecond);

void BM_MemcpySameBytes(benchmark::State& state)
{
    // Copied in circle-sized pieces into a destination the size of the
    // whole batch, as the shapes write it.
    std::vector<uint8_t> source(size_t(kBytesPerCircle), 0x5A);
    std::vector<uint8_t> dest(size_t(kCircles * kBytesPerCircle));
    for (auto _ : state) {
        uint8_t* out = dest.data();
        for (int i = 0; i < kCircles; ++i, out += kBytesPerCircle) std::memcpy(out, source.data(), size_t(kBytesPerCircle));
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCircles * kBytesPerCircle);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
