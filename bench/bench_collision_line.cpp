// The collision tree's line search (what collision_line and
// collision_line_list ask of it) over rooms of 1k, 10k and 100k boxes at a
// constant density, against the anchor measured in the same run: the same
// lines tested against every box with a plain closed segment-and-box test,
// the work a room without the tree would do. Timed per line; the figure to
// watch is the ratio of the two, not the times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "instance/Collision_RTree.h"

namespace {

struct Line {
    float x1, y1, x2, y2;
};

struct Room {
    std::vector<RTreeRect> boxes;
    std::vector<Line> lines;
    RTree tree;

    explicit Room(int n) : tree(n)
    {
        // About one 16x16 box per 64x64 cell.
        const float side = 64.0f * std::sqrt(float(n));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> at(0.0f, side);
        boxes.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const float x = at(random), y = at(random);
            boxes.push_back(RTreeRect{x, y, x + 16.0f, y + 16.0f});
            // The tree only hands the pointer back: any distinct value serves.
            tree.Insert(boxes.back(), reinterpret_cast<CInstance*>(uintptr_t(i + 1) * 16));
        }
        // Lines of up to 256 pixels, as a line-of-sight test draws them.
        std::uniform_real_distribution<float> reach(-256.0f, 256.0f);
        for (int i = 0; i < 256; ++i) {
            const float x = at(random), y = at(random);
            lines.push_back(Line{x, y, x + reach(random), y + reach(random)});
        }
    }
};

// Closed segment against the box taken one unit wider to the right and
// bottom (slab clipping in floats). The anchor keeps a test of its own,
// not the tree's leaf test: a change to the tree would change the anchor
// too, and runs paired across two trees would no longer share it.
bool SegmentMeetsBox(const Line& l, const RTreeRect& r)
{
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {l.x2 - l.x1, l.y2 - l.y1};
    const float p[2] = {l.x1, l.y1};
    const float lo[2] = {r.minX, r.minY}, hi[2] = {r.maxX + 1.0f, r.maxY + 1.0f};
    for (int a = 0; a < 2; ++a) {
        if (d[a] == 0.0f) {
            if (p[a] < lo[a] || p[a] > hi[a]) return false;
            continue;
        }
        float ta = (lo[a] - p[a]) / d[a], tb = (hi[a] - p[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

bool Count(CInstance*, void* context)
{
    ++*static_cast<int64_t*>(context);
    return true;
}

void BM_LineSearch(benchmark::State& state)
{
    Room room(int(state.range(0)));
    int64_t found = 0;
    size_t next = 0;
    for (auto _ : state) {
        const Line& l = room.lines[next++ & 255];
        room.tree.SearchLine(l.x1, l.y1, l.x2, l.y2, &Count, &found);
    }
    benchmark::DoNotOptimize(found);
    state.counters["found_per_line"] = double(found) / double(state.iterations());
}

void BM_LineBruteForce(benchmark::State& state)
{
    Room room(int(state.range(0)));
    int64_t found = 0;
    size_t next = 0;
    for (auto _ : state) {
        const Line& l = room.lines[next++ & 255];
        for (const RTreeRect& box : room.boxes) found += SegmentMeetsBox(l, box);
    }
    benchmark::DoNotOptimize(found);
    state.counters["found_per_line"] = double(found) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_LineSearch)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LineBruteForce)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_MAIN();
