// The grid search corner to corner on an open 256 x 256 grid (four-way),
// its labels written into the cells and cleared after, the path written
// through the computed list, against the anchor: a plain breadth-first
// search over a std::vector<int32_t> of the same cells with the same
// neighbour order and the same walk back, written here. Goal: at most 1.5x
// the anchor, measured in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "path/MPGrid.h"
#include "path/Path_Table.h"

namespace {

constexpr int32_t kSide = 256, kCell = 8;

void BM_PlainSearch(benchmark::State& state)
{
    const int32_t rows = kSide, columns = kSide, count = rows * columns;
    std::vector<int32_t> cells(size_t(count), 0);
    std::vector<int32_t> queue(static_cast<size_t>(count));
    std::vector<float> xs, ys;
    for (auto _ : state) {
        const int32_t start = 0, goal = count - 1;
        size_t head = 0, tail = 0;
        cells[start] = 1;
        queue[tail++] = start;
        while (head < tail) {
            const int32_t k = queue[head++];
            if (k == goal) break;
            const int32_t c = k / rows, r = k % rows, label = cells[size_t(k)] + 1;
            const bool left = c > 0 && cells[size_t(k - rows)] == 0, right = c < columns - 1 && cells[size_t(k + rows)] == 0;
            const bool up = r > 0 && cells[size_t(k - 1)] == 0, down = r < rows - 1 && cells[size_t(k + 1)] == 0;
            if (left) cells[size_t(k - rows)] = label, queue[tail++] = k - rows;
            if (right) cells[size_t(k + rows)] = label, queue[tail++] = k + rows;
            if (up) cells[size_t(k - 1)] = label, queue[tail++] = k - 1;
            if (down) cells[size_t(k + 1)] = label, queue[tail++] = k + 1;
        }
        xs.clear();
        ys.clear();
        for (int32_t k = goal; k != start;) {
            const int32_t c = k / rows, r = k % rows, want = cells[size_t(k)] - 1;
            if (c > 0 && cells[size_t(k - rows)] == want) k -= rows;
            else if (c < columns - 1 && cells[size_t(k + rows)] == want) k += rows;
            else if (r > 0 && cells[size_t(k - 1)] == want) k -= 1;
            else k += 1;
            xs.push_back(float(c * kCell) + kCell * 0.5f);
            ys.push_back(float(r * kCell) + kCell * 0.5f);
        }
        for (int32_t& cell : cells)
            if (cell > 0) cell = 0;
        benchmark::DoNotOptimize(xs.data());
    }
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMicrosecond);

void BM_GridFindPath(benchmark::State& state)
{
    const int32_t g = MPGrid_Create(0, 0, kSide, kSide, kCell, kCell);
    CPath* path = Path_Data(Path_Add());
    const int32_t far = kSide * kCell - kCell / 2;
    for (auto _ : state) benchmark::DoNotOptimize(MPGrid_Path(g, path, 4, 4, far, far, false));
    MPGrid_FreeAll();
}
BENCHMARK(BM_GridFindPath)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
