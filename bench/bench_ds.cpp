// Data-structure throughput against standard containers in the same run.
//
// ds_map set/get: a fresh map gets N string keys set, then each key is
// looked up once (in another order); the anchor does the same with
// absl::flat_hash_map<std::string, double> on the same texts. Items per
// second counts operations (2N per iteration). Goal: at most 1.5x the
// anchor's time for N = 10^2, 10^3 and 3x for 10^4, 10^5.
//
// ds_queue: 10^6 reals enqueued, then all dequeued, against
// std::deque<double>. Goal: at most 2x.
//
// ds_list add+get: N reals appended to a fresh list, then each read back
// by position as ds_list_find_value reads it, against std::vector<double>
// (push_back, then operator[]).
// Goal: at most 2x for N = 10^3, 10^5 and 10^6.
//
// The FindNext walk (what scripts that loop with ds_map_find_next cost:
// every step walks from the start) is reported beside the one walk of
// ds_map_keys_to_array.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "host/Memory_Manager.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"

namespace {

struct Keys {
    std::vector<std::string> texts;
    std::vector<RValue> values;  // string values of the same texts
    std::vector<size_t> findOrder;

    explicit Keys(int n)
    {
        std::mt19937 random(12345);
        for (int i = 0; i < n; ++i) texts.push_back("player_" + std::to_string(random() % 1000000) + "_" + std::to_string(i));
        for (const std::string& t : texts) {
            RValue v = RValue_Undefined();
            RValue_InitString(&v, t.c_str());
            values.push_back(v);
        }
        for (int i = 0; i < n; ++i) findOrder.push_back(size_t(i));
        std::shuffle(findOrder.begin(), findOrder.end(), random);
    }
    ~Keys()
    {
        for (RValue& v : values) RValue_ReleaseRefs(&v);
    }
};

void BM_DsMapSetGet(benchmark::State& state)
{
    const Keys keys(int(state.range(0)));
    RValue value = RValue_Undefined();
    for (auto _ : state) {
        CDS_Map map;
        for (size_t i = 0; i < keys.values.size(); ++i) {
            value.val = double(i);
            map.Set(&keys.values[i], &value, nullptr);
        }
        double sum = 0;
        for (size_t i : keys.findOrder) sum += map.Find(&keys.values[i])->value.val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * keys.values.size()));
}

void BM_AbslMapSetGet(benchmark::State& state)
{
    const Keys keys(int(state.range(0)));
    for (auto _ : state) {
        absl::flat_hash_map<std::string, double> map;
        for (size_t i = 0; i < keys.texts.size(); ++i) map[keys.texts[i]] = double(i);
        double sum = 0;
        for (size_t i : keys.findOrder) sum += map.find(keys.texts[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * keys.texts.size()));
}

void BM_DsQueue(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue value = RValue_Undefined();
    for (auto _ : state) {
        CDS_Queue queue;
        for (int i = 0; i < n; ++i) {
            value.val = double(i);
            queue.Enqueue(&value);
        }
        double sum = 0;
        RValue out = RValue_Undefined();
        while (RValue* slot = queue.Dequeue()) {
            DsValue_MoveOut(&out, slot);
            sum += out.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * n));
}

void BM_StdDeque(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::deque<double> queue;
        for (int i = 0; i < n; ++i) queue.push_back(double(i));
        double sum = 0;
        while (!queue.empty()) {
            sum += queue.front();
            queue.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * n));
}

void BM_DsListAddGet(benchmark::State& state)
{
    const int n = int(state.range(0));
    RValue value = RValue_Undefined();
    value.InitReal(0);
    for (auto _ : state) {
        CDS_List list;
        for (int i = 0; i < n; ++i) {
            value.val = double(i);
            list.Add(&value);
        }
        // Read as ds_list_find_value reads, which leaves the layout alone.
        double sum = 0;
        RValue element = RValue_Undefined();
        for (int i = 0; i < n; ++i) {
            list.ValueAt(i, &element);
            sum += element.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * n));
}

void BM_StdVectorAddGet(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<double> list;
        for (int i = 0; i < n; ++i) list.push_back(double(i));
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += list[size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(2 * n));
}

void FillMap(CDS_Map* map, const Keys& keys)
{
    RValue value = RValue_Undefined();
    for (size_t i = 0; i < keys.values.size(); ++i) {
        value.val = double(i);
        map->Set(&keys.values[i], &value, nullptr);
    }
}

void BM_DsMapFindNextWalk(benchmark::State& state)
{
    const Keys keys(int(state.range(0)));
    CDS_Map map;
    FillMap(&map, keys);
    for (auto _ : state) {
        int64_t visited = 0;
        for (const RValue* k = map.FindFirst(); k; k = map.FindNext(k)) ++visited;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.values.size()));
}

void BM_DsMapKeysToArray(benchmark::State& state)
{
    const Keys keys(int(state.range(0)));
    CDS_Map map;
    FillMap(&map, keys);
    for (auto _ : state) {
        RValue array = RValue_Undefined();
        int32_t index = 0;
        map.ForEach([&](const DsMapEntry& e) { RValue_SetIndexed(&array, &e.key, nullptr, index++); });
        benchmark::DoNotOptimize(array.arr);
        RValue_ReleaseRefs(&array);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.values.size()));
}

}  // namespace

BENCHMARK(BM_DsMapSetGet)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_AbslMapSetGet)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DsQueue)->Arg(1000000);
BENCHMARK(BM_StdDeque)->Arg(1000000);
BENCHMARK(BM_DsListAddGet)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_StdVectorAddGet)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DsMapFindNextWalk)->Arg(1000);
BENCHMARK(BM_DsMapKeysToArray)->Arg(1000);

// The runner's allocator as the runner sets it up (size-class pools on).
int main(int argc, char** argv)
{
    // As bench_hashmap: freed blocks stay in the C heap instead of going
    // back to the kernel, so no iteration pays for first touches of pages
    // the one before gave away (both sides of each comparison alike).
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
