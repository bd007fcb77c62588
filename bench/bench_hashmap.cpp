// Integer-keyed map throughput: CHashMap against std::unordered_map and
// absl::flat_hash_map, at 1k and 1M keys. Keys are distinct non-negative
// 32-bit numbers in random order (sequential ids would flatter the identity
// hash of std::unordered_map). Insert builds a fresh map from its default
// size each iteration, growth included; Find looks every key up in a built
// map, in another random order. Items per second counts keys. All three
// allocate through the tracked allocator (global new leads there too).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/Memory_Manager.h"
#include "script/CHashMap.h"

namespace {

struct RunnerMap {
    CHashMap<int32_t, int32_t> map{8};
    void Insert(int32_t key, int32_t value) { map.Insert(key, value); }
    const int32_t* Find(int32_t key) const
    {
        const auto* e = map.Find(key);
        return e ? &e->value : nullptr;
    }
};

struct StdMap {
    std::unordered_map<int32_t, int32_t> map;
    void Insert(int32_t key, int32_t value) { map[key] = value; }
    const int32_t* Find(int32_t key) const
    {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

struct AbslMap {
    absl::flat_hash_map<int32_t, int32_t> map;
    void Insert(int32_t key, int32_t value) { map[key] = value; }
    const int32_t* Find(int32_t key) const
    {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

// Distinct keys in insertion order, and the same keys in lookup order.
struct KeySet {
    std::vector<int32_t> insertOrder;
    std::vector<int32_t> findOrder;
};

const KeySet& Keys(size_t count)
{
    static std::unordered_map<size_t, KeySet> made;
    KeySet& keys = made[count];
    if (keys.insertOrder.empty()) {
        std::mt19937 rng{uint32_t(count)};
        std::unordered_set<int32_t> seen;
        while (keys.insertOrder.size() < count) {
            const int32_t key = int32_t(rng() & 0x7FFFFFFF);
            if (seen.insert(key).second) keys.insertOrder.push_back(key);
        }
        keys.findOrder = keys.insertOrder;
        std::shuffle(keys.findOrder.begin(), keys.findOrder.end(), rng);
    }
    return keys;
}

template <class Map>
void BM_Insert(benchmark::State& state)
{
    const KeySet& keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        Map map;
        for (int32_t key : keys.insertOrder) map.Insert(key, key);
        benchmark::DoNotOptimize(map.Find(keys.insertOrder[0]));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void BM_Find(benchmark::State& state)
{
    const KeySet& keys = Keys(size_t(state.range(0)));
    Map map;
    for (int32_t key : keys.insertOrder) map.Insert(key, key);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t key : keys.findOrder) sum += *map.Find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(BM_Insert, RunnerMap)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Insert, StdMap)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Insert, AbslMap)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Find, RunnerMap)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Find, StdMap)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Find, AbslMap)->Arg(1000)->Arg(1000000);

}  // namespace

int main(int argc, char** argv)
{
    // The C heap keeps freed table memory instead of handing it back to the
    // kernel: otherwise each 1M-key iteration pays for first touches of
    // fresh pages (tens of thousands of page faults), which measures the
    // heap's state left by the benchmark before, not the map.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    MemoryManager::Init();
    MemoryManager::SetPoolsEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
