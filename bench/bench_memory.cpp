// Small-block allocation throughput: the tracked allocator with its pools
// on, the C heap and mimalloc, for 16-, 64- and 256-byte blocks on one and on
// four threads. Each iteration takes a batch of blocks, touches each, and
// gives them all back; items per second counts allocate-and-free pairs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "host/Memory_Manager.h"

namespace {

constexpr int kBatch = 64;

struct Tracked {
    static void* Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* block) { MemoryManager::Free(block); }
};

struct CHeap {
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

// mimalloc is loaded privately (RTLD_LOCAL) and called by name, so that it
// never stands in for the process's malloc: linked normally, its exported
// malloc would replace the C heap measured above.
struct Mimalloc {
    using AllocFn = void* (*)(size_t);
    using FreeFn = void (*)(void*);
    static inline AllocFn s_alloc = nullptr;
    static inline FreeFn s_free = nullptr;
    static bool Load()
    {
        void* lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        s_alloc = reinterpret_cast<AllocFn>(dlsym(lib, "mi_malloc"));
        s_free = reinterpret_cast<FreeFn>(dlsym(lib, "mi_free"));
        return s_alloc && s_free;
    }
    static void* Alloc(size_t size) { return s_alloc(size); }
    static void Free(void* block) { s_free(block); }
};

template <class Allocator>
void BM_AllocFree(benchmark::State& state)
{
    const auto size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = Allocator::Alloc(size);
            static_cast<volatile char*>(block)[0] = 1;
        }
        benchmark::ClobberMemory();
        for (void* block : blocks) Allocator::Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

#define ALLOC_BENCH(Allocator) \
    BENCHMARK_TEMPLATE(BM_AllocFree, Allocator)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4)->UseRealTime()

ALLOC_BENCH(Tracked);
ALLOC_BENCH(CHeap);
ALLOC_BENCH(Mimalloc);

}  // namespace

int main(int argc, char** argv)
{
    if (!Mimalloc::Load()) {
        std::fprintf(stderr, "libmimalloc.so.2 could not be loaded\n");
        return 1;
    }
    // As at start-up; in a pass-through build the pools stay off unless
    // switched on here, and the figures are meant for the pools.
    MemoryManager::Init();
    MemoryManager::SetPoolsEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
