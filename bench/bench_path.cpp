// Evaluating a path: CPath::GetPosition at spread fractions on a straight
// path of 1,000 computed points, against the anchor: a linear scan of a
// plain float array of the same distances for the first piece that ends
// past the length wanted, then the same interpolation, written here. Goal:
// at most 1.2x the anchor, measured in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "path/Path_Class.h"

namespace {

constexpr int kPoints = 1000;
constexpr int kQueries = 64;

// A zigzag of uneven pieces, open, so the computed list is the points.
std::vector<PathPoint> Points()
{
    std::vector<PathPoint> points;
    for (int i = 0; i < kPoints; ++i) points.push_back({float(i * 3 + (i % 7)), float((i % 2) * 5), 100});
    return points;
}

std::vector<float> Fractions()
{
    std::vector<float> t;
    for (int q = 0; q < kQueries; ++q) t.push_back(float((q * 37) % kQueries) / float(kQueries) + 0.005f);
    return t;
}

void BM_PlainScan(benchmark::State& state)
{
    CPath path;
    path.SetClosed(false);
    const std::vector<PathPoint> points = Points();
    path.AddPoints(points.data(), points.size());
    // The distances, xs and ys as plain arrays.
    std::vector<float> distance, xs, ys;
    for (int32_t i = 0; i < path.GetComputedCount(); ++i) {
        distance.push_back(path.GetComputed()[i].distance);
        xs.push_back(path.GetComputed()[i].x);
        ys.push_back(path.GetComputed()[i].y);
    }
    const float length = path.GetLength();
    const std::vector<float> fractions = Fractions();
    const size_t count = distance.size();
    for (auto _ : state) {
        float sum = 0;
        for (const float t : fractions) {
            const float l = length * t;
            size_t a = 0;
            while (a < count - 2 && !(l < distance[a + 1])) ++a;
            const float along = (l - distance[a]) / (distance[a + 1] - distance[a]);
            sum += xs[a] + (xs[a + 1] - xs[a]) * along + ys[a] + (ys[a + 1] - ys[a]) * along;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainScan);

void BM_PathGetPosition(benchmark::State& state)
{
    CPath path;
    path.SetClosed(false);
    const std::vector<PathPoint> points = Points();
    path.AddPoints(points.data(), points.size());
    const std::vector<float> fractions = Fractions();
    for (auto _ : state) {
        float sum = 0;
        for (const float t : fractions) {
            float x, y, speed;
            path.GetPosition(t, &x, &y, &speed);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PathGetPosition);

}  // namespace

BENCHMARK_MAIN();
