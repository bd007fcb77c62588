// The function chunk's fix-up pass (FUNC_Load) on the worst chunks a file
// can hold, against the floor of reading the same number of bytes from the
// page cache with one read call into a new block. Both are timed in every
// iteration, one after the other, so that the counter "ratio" (pass time
// over read time) compares runs made under the same load of the machine.
//
// "Crafted": a 64 MB chunk of 12-byte entries that all name one function
// and claim as many occurrences as the file has words, every chain starting
// at one word that holds the distance 0: walked as written, each entry
// would bind that word a quarter of the file's size times. The pass refuses
// it.
// "LongestChain": one entry whose chain runs through every word of a 64 MB
// block (each holding the distance 4): the most binding a file of that size
// can ask for. The pass loads it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "script/Builtin_Table.h"

namespace {

constexpr uint32_t kChunkBytes = 64u << 20;
const char kName[] = "bench_target";

void Target(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

void Chunk(std::vector<uint8_t>& b, const char* tag, uint32_t size)
{
    const size_t at = b.size();
    b.resize(at + 8 + size, 0);
    std::memcpy(&b[at], tag, 4);
    Put(b, at + 4, size);
}

struct Image {
    std::vector<uint8_t> bytes;
    size_t funcData = 0;  // the FUNC chunk's data
    uint32_t funcSize = 0;
};

// FORM, a chunk holding the name and a zero word, a padding chunk of
// `padding` bytes, then the FUNC chunk of `entries` entries (format 15:
// count, entries, an empty code-locals section).
Image Build(uint32_t entries, uint32_t padding)
{
    Image image;
    std::vector<uint8_t>& b = image.bytes;
    b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    Chunk(b, "NAME", 32);
    std::memcpy(&b[16], kName, sizeof kName);  // the zero word follows at 28
    Chunk(b, "PADS", padding);
    image.funcSize = 4 + 12 * entries + 4;
    Chunk(b, "FUNC", image.funcSize);
    image.funcData = b.size() - image.funcSize;
    Put(b, image.funcData, entries);
    Put(b, 4, uint32_t(b.size() - 8));
    return image;
}

Image Crafted()
{
    Image image = Build(kChunkBytes / 12, 0);
    const uint32_t words = uint32_t(image.bytes.size() / 4);
    for (uint32_t i = 0; i < kChunkBytes / 12; ++i) {
        const size_t entry = image.funcData + 4 + 12 * size_t(i);
        Put(image.bytes, entry, 16);         // the name
        Put(image.bytes, entry + 4, words);  // every word of the file
        Put(image.bytes, entry + 8, 28);     // the zero word
    }
    return image;
}

Image LongestChain()
{
    Image image = Build(1, kChunkBytes);
    const size_t padding = 8 + 40 + 8;  // FORM head, NAME chunk, PADS head
    for (size_t at = padding; at < padding + kChunkBytes; at += 4) Put(image.bytes, at, 4);
    const size_t entry = image.funcData + 4;
    Put(image.bytes, entry, 16);
    Put(image.bytes, entry + 4, kChunkBytes / 4);
    Put(image.bytes, entry + 8, uint32_t(padding));
    return image;
}

const std::string& ReadFile()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "bench_function_fixup.bin").string();
        std::vector<uint8_t> bytes(kChunkBytes, 7);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
        std::fclose(f);
        Function_Add(kName, Target, 0, 0);
        return p;
    }();
    return path;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The floor: the chunk's bytes into a new block with one read call.
bool ReadOnce()
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[kChunkBytes]);
    const int fd = open(ReadFile().c_str(), O_RDONLY);
    const ssize_t n = read(fd, block.get(), kChunkBytes);
    close(fd);
    benchmark::DoNotOptimize(block.get());
    return n == ssize_t(kChunkBytes);
}

void Run(benchmark::State& state, const Image& made, bool expected)
{
    ReadFile();
    // The pass patches in place: each iteration binds a fresh copy.
    std::vector<uint8_t> copy;
    double readSeconds = 0, passSeconds = 0;
    for (auto _ : state) {
        copy = made.bytes;
        g_GameFile.formBase = copy.data();
        g_GameFile.formSize = uint32_t(copy.size());
        g_GameFile.codeFormat15 = true;
        Clock::time_point start = Clock::now();
        if (!ReadOnce()) {
            state.SkipWithError("short read");
            break;
        }
        const double read = SecondsSince(start);
        start = Clock::now();
        const bool loaded = FUNC_Load(copy.data() + made.funcData, made.funcSize, copy.data());
        const double pass = SecondsSince(start);
        if (loaded != expected) {
            state.SkipWithError(expected ? "the chunk was refused" : "the chunk was loaded");
            break;
        }
        readSeconds += read;
        passSeconds += pass;
        state.SetIterationTime(pass);
    }
    g_GameFile.formBase = nullptr;
    g_GameFile.formSize = 0;
    const double n = double(state.iterations());
    state.counters["read_ms"] = n > 0 ? readSeconds / n * 1e3 : 0;
    state.counters["pass_ms"] = n > 0 ? passSeconds / n * 1e3 : 0;
    state.counters["ratio"] = readSeconds > 0 ? passSeconds / readSeconds : 0;
}

void BM_Crafted(benchmark::State& state)
{
    static const Image image = Crafted();
    Run(state, image, false);
}

void BM_LongestChain(benchmark::State& state)
{
    static const Image image = LongestChain();
    Run(state, image, true);
}

// A fixed count of iterations: the refused pass takes microseconds, and a
// minimum time counted in its own time would copy the 64 MB image (outside
// the timing) a million times.
BENCHMARK(BM_Crafted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_LongestChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
