// Byte buffers against their anchors, measured in the same run:
// - typed write then read of 10^6 values (u8, u32, f64) through a grow
//   buffer's Write and Read, against appending to and reading from a
//   std::vector<uint8_t> with one memcpy per value; the builtin path
//   (buffer_write and buffer_read through the builtin table) beside them;
// - buffer_copy of 64 MiB against one memcpy;
// - compression of 1 MiB (game-like JSON, random bytes) against compress2 at
//   level 6; inflation at 10x and 100x expansion against uncompress into a
//   block of the exact size;
// - CRC-32 against zlib's crc32; Base64, MD5 and SHA-1 of 1 MiB against
//   EVP_EncodeBlock and EVP_Digest.
// Items per second counts values; bytes per second counts input bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ds/Buffer_Codec.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// Measures the byte buffers and their codecs side by side with plain memcpy, zlib and OpenSSL
// doing equal work. Each pair of benchmarks builds its input from the same fixed-seed generator
// before timing starts, so both sides see identical bytes. The buffer side loads that input
// through Holding, calls the codec in the timed loop and gives back whatever the call returned.
// The typed benchmarks instead write a million values, rewind and read them back, at three levels:
// vector, buffer object and builtin table.
constexpr int kValues = 1000000;

// The buffer starts at size 0 in every iteration, so the cost of growing it is part of the result,
// as it is for the vector anchor.
template <int Type>
void BM_BufferTyped(benchmark::State& state)
{
    RValue value = RValue_Undefined();
    RValue out = RValue_Undefined();
    double sum = 0;
    for (auto _ : state) {
        Buffer_Standard b(0, BUFFER_GROW, 1);
        for (int i = 0; i < kValues; ++i) {
            // The mask keeps values within 0 to 127, which every tested type holds exactly, u8
            // included.
            value.InitReal(double(i & 0x7F));
            b.Write(Type, &value);
        }
        // Writing left the position at the end; reading has to start again from the first value.
        b.Seek(0, 0);
        for (int i = 0; i < kValues; ++i) {
            b.Read(Type, &out);
            // A read may yield a real or an integer kind. The number sits in a different member
            // for each, so the kind is checked before summing.
            sum += out.Kind() == VALUE_REAL ? out.val : double(out.v64);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}

template <typename T>
void BM_VectorTyped(benchmark::State& state)
{
    double sum = 0;
    for (auto _ : state) {
        std::vector<uint8_t> v;
        for (int i = 0; i < kValues; ++i) {
            const T n = T(i & 0x7F);
            const size_t at = v.size();
            // Growing may move the block, so the write address is taken from data() again after
            // each resize, using the offset saved before it.
            v.resize(at + sizeof(T));
            std::memcpy(v.data() + at, &n, sizeof(T));
        }
        size_t at = 0;
        for (int i = 0; i < kValues; ++i) {
            T n;
            std::memcpy(&n, v.data() + at, sizeof(T));
            at += sizeof(T);
            sum += double(n);
        }
        benchmark::DoNotOptimize(v.data());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}

template <int Type>
void BM_BuiltinTyped(benchmark::State& state)
{
    // This body runs several times, once per type and again as the library settles on an iteration
    // count; the check registers the builtins only while the table is empty.
    if (Function_Count() == 0) Function_Buffer_Init();
    int write, read, create, del;
    Function_Find("buffer_write", &write);
    Function_Find("buffer_read", &read);
    Function_Find("buffer_create", &create);
    Function_Find("buffer_delete", &del);
    RValue args[3];
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    double sum = 0;
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        args[0].InitReal(0);
        args[1].InitReal(BUFFER_GROW);
        args[2].InitReal(1);
        Builtin_Call(nullptr, nullptr, result, 3, create, pointers);
        // The handle has to be saved here, because the write and read calls reuse result. From now
        // on the arguments are handle, type and value.
        args[0].InitReal(result.val);
        args[1].InitReal(Type);
        for (int i = 0; i < kValues; ++i) {
            args[2].InitReal(double(i & 0x7F));
            Builtin_Call(nullptr, nullptr, result, 3, write, pointers);
        }
        // The rewind goes straight to the buffer object, so a single call outside the builtin
        // table is included in the time.
        Buffer_Get(int32_t(args[0].val))->Seek(0, 0);
        for (int i = 0; i < kValues; ++i) {
            // Only two arguments are counted here and one for the delete below, so the old value
            // left in args[2] plays no part.
            Builtin_Call(nullptr, nullptr, result, 2, read, pointers);
            sum += RValue_ToReal(&result);
        }
        Builtin_Call(nullptr, nullptr, result, 1, del, pointers);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(BM_VectorTyped<uint8_t>)->Name("typed/u8/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferTyped<BUFFER_U8>)->Name("typed/u8/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinTyped<BUFFER_U8>)->Name("typed/u8/builtin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorTyped<uint32_t>)->Name("typed/u32/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferTyped<BUFFER_U32>)->Name("typed/u32/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinTyped<BUFFER_U32>)->Name("typed/u32/builtin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorTyped<double>)->Name("typed/f64/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferTyped<BUFFER_F64>)->Name("typed/f64/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinTyped<BUFFER_F64>)->Name("typed/f64/builtin")->Unit(benchmark::kMillisecond);

// 67,108,864 bytes, which still fits the int32_t size that the buffer constructor is given.
constexpr int64_t kCopyBytes = int64_t(64) << 20;

void BM_CopyMemcpy(benchmark::State& state)
{
    // Filling both vectors touches their memory before timing, so first-use page faults stay out
    // of the measured copies.
    std::vector<uint8_t> from(kCopyBytes, 1), to(kCopyBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size_t(kCopyBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}

void BM_CopyBuffer(benchmark::State& state)
{
    Buffer_Standard from(int32_t(kCopyBytes), BUFFER_FIXED, 1), to(int32_t(kCopyBytes), BUFFER_FIXED, 1);
    std::memset(from.Data(), 1, size_t(kCopyBytes));
    std::memset(to.Data(), 0, size_t(kCopyBytes));
    // The bytes were put in through Data(), not Write, so the used size is raised by hand. The
    // rate below credits all 64 MiB per copy, which relies on -1 meaning everything from offset 0.
    from.RaiseUsedSize(kCopyBytes);
    for (auto _ : state) {
        from.Copy(0, -1, &to, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}

BENCHMARK(BM_CopyMemcpy)->Name("copy64M/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBuffer)->Name("copy64M/buffer")->Unit(benchmark::kMillisecond);

constexpr int kMiB = 1 << 20;

// What the game's server sends: objects of short keys and small numbers.
std::string GameJson(int bytes)
{
    std::mt19937 random(11);
    std::string s = "{\"Type\":\"World\",\"entities\":[";
    while (int(s.size()) < bytes) {
        s += "{\"id\":" + std::to_string(random() % 100000) + ",\"x\":" + std::to_string(random() % 4096) +
             ",\"y\":" + std::to_string(random() % 4096) + ",\"hp\":" + std::to_string(random() % 500) +
             ",\"name\":\"npc" + std::to_string(random() % 300) + "\"},";
    }
    // The loop overshoots by up to one object; cutting back gives the exact size but can end
    // mid-object, so the text suits compression and not a parser.
    s.resize(size_t(bytes));
    return s;
}

std::string RandomBytes(int bytes)
{
    std::mt19937 random(5);
    std::string s(size_t(bytes), '\0');
    // Keeps the low eight bits of each draw, which leaves deflate almost nothing to shorten.
    for (char& c : s) c = char(random());
    return s;
}

// Text that deflates to about a tenth (a hundredth) of its size: random
// letters from an alphabet that small, or long runs.
std::string Expanding(int bytes, int factor)
{
    std::mt19937 random(3);
    std::string s(size_t(bytes), 'a');
    if (factor == 10) {
        // One random letter in about 20.
        for (char& c : s) {
            if (random() % 20 == 0) c = char('a' + random() % 26);
        }
    } else {
        // Any factor other than 10 comes here: one random letter every 250 bytes, or 33,555
        // letters in 8 MiB. The "expansion" counter in InflateZlib shows the ratio actually
        // reached.
        for (size_t i = 0; i < s.size(); i += 250) s[i] = char('a' + random() % 26);
    }
    return s;
}

// Copies the bytes into a new fixed buffer and marks them as used, so a temporary string can be
// passed. The caller owns the buffer and deletes it.
Buffer_Standard* Holding(const std::string& bytes)
{
    auto* b = new Buffer_Standard(int32_t(bytes.size()), BUFFER_FIXED, 1);
    std::memcpy(b->Data(), bytes.data(), bytes.size());
    b->RaiseUsedSize(int64_t(bytes.size()));
    return b;
}

void CompressZlib(benchmark::State& state, const std::string& input)
{
    std::vector<uint8_t> out(compressBound(uLong(input.size())));
    for (auto _ : state) {
        // compress2 reads length as the room available and overwrites it with the packed size, so
        // it must be reset on every pass. compressBound makes the room enough for the worst case.
        uLongf length = uLongf(out.size());
        compress2(out.data(), &length, reinterpret_cast<const Bytef*>(input.data()), uLong(input.size()), 6);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(input.size()));
}

void CompressBuffer(benchmark::State& state, const std::string& input)
{
    Buffer_Standard* b = Holding(input);
    for (auto _ : state) {
        int32_t length;
        // Each call hands back a new block that the caller must free. That allocation is timed
        // here, whereas CompressZlib reuses one output vector.
        uint8_t* block = IBuffer_Compress(b, 0, -1, &length);
        MemoryManager::Free(block);
    }
    delete b;
    state.SetBytesProcessed(state.iterations() * int64_t(input.size()));
}

void BM_CompressJsonZlib(benchmark::State& s) { CompressZlib(s, GameJson(kMiB)); }
void BM_CompressJsonBuffer(benchmark::State& s) { CompressBuffer(s, GameJson(kMiB)); }
void BM_CompressRandomZlib(benchmark::State& s) { CompressZlib(s, RandomBytes(kMiB)); }
void BM_CompressRandomBuffer(benchmark::State& s) { CompressBuffer(s, RandomBytes(kMiB)); }
BENCHMARK(BM_CompressJsonZlib)->Name("compress/json/compress2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressJsonBuffer)->Name("compress/json/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRandomZlib)->Name("compress/random/compress2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRandomBuffer)->Name("compress/random/buffer")->Unit(benchmark::kMillisecond);

std::string Deflated(const std::string& plain)
{
    uLongf length = compressBound(uLong(plain.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(plain.data()),
              uLong(plain.size()), 6);
    // The string was sized for the worst case; the unused tail must go, or it would count as
    // packed data in the buffer and in the expansion ratio.
    out.resize(length);
    return out;
}

void InflateZlib(benchmark::State& state, int factor)
{
    const std::string plain = Expanding(8 * kMiB, factor);
    const std::string packed = Deflated(plain);
    state.counters["expansion"] = double(plain.size()) / double(packed.size());
    for (auto _ : state) {
        // Allocating inside the loop matches InflateBuffer, which receives a fresh block per call.
        // Here the exact plain size is known in advance.
        uint8_t* out = static_cast<uint8_t*>(MemAlloc(plain.size()));
        uLongf length = uLongf(plain.size());
        uncompress(out, &length, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size()));
        MemoryManager::Free(out);
    }
    // The rate counts inflated bytes, not packed ones, so results at 10x and 100x can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * int64_t(plain.size()));
}

void InflateBuffer(benchmark::State& state, int factor)
{
    const std::string plain = Expanding(8 * kMiB, factor);
    Buffer_Standard* b = Holding(Deflated(plain));
    for (auto _ : state) {
        int32_t length;
        // No output size is passed in, so unlike the anchor this call has to cope without knowing
        // it; the length comes back through the pointer.
        uint8_t* block = IBuffer_Decompress(b, &length);
        MemoryManager::Free(block);
    }
    delete b;
    state.SetBytesProcessed(state.iterations() * int64_t(plain.size()));
}

void BM_Inflate10Zlib(benchmark::State& s) { InflateZlib(s, 10); }
void BM_Inflate10Buffer(benchmark::State& s) { InflateBuffer(s, 10); }
void BM_Inflate100Zlib(benchmark::State& s) { InflateZlib(s, 100); }
void BM_Inflate100Buffer(benchmark::State& s) { InflateBuffer(s, 100); }
BENCHMARK(BM_Inflate10Zlib)->Name("inflate/10x/uncompress")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate10Buffer)->Name("inflate/10x/buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate100Zlib)->Name("inflate/100x/uncompress")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate100Buffer)->Name("inflate/100x/buffer")->Unit(benchmark::kMillisecond);

void BM_Crc32Zlib(benchmark::State& state)
{
    const std::string input = RandomBytes(kMiB);
    // The checksum is otherwise unused, so DoNotOptimize keeps the call from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(input.data()), kMiB));
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_Crc32Buffer(benchmark::State& state)
{
    Buffer_Standard* b = Holding(RandomBytes(kMiB));
    for (auto _ : state) benchmark::DoNotOptimize(IBuffer_CRC32(b, 0, -1));
    delete b;
    state.SetBytesProcessed(state.iterations() * kMiB);
}

BENCHMARK(BM_Crc32Zlib)->Name("crc32/zlib")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32Buffer)->Name("crc32/buffer")->Unit(benchmark::kMicrosecond);

void BM_Base64Evp(benchmark::State& state)
{
    const std::string input = RandomBytes(kMiB);
    // EVP_EncodeBlock writes four characters per started group of three bytes plus a terminating
    // zero: 349,526 * 4 + 1 = 1,398,105 bytes. The division rounds down, and the extra 8 brings
    // the room to 1,398,108.
    std::vector<unsigned char> out(size_t(kMiB) / 3 * 4 + 8);
    for (auto _ : state) {
        const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(input.data()), kMiB);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_Base64Buffer(benchmark::State& state)
{
    Buffer_Standard* b = Holding(RandomBytes(kMiB));
    for (auto _ : state) {
        RValue text = RValue_Undefined();
        IBuffer_Base64Encode(b, &text, 0, -1);
        // The encoder leaves its text in the RValue; without this release every iteration would
        // keep another string of over a megabyte alive.
        RValue_ReleaseRefs(&text);
    }
    delete b;
    state.SetBytesProcessed(state.iterations() * kMiB);
}

BENCHMARK(BM_Base64Evp)->Name("base64/EVP_EncodeBlock")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64Buffer)->Name("base64/buffer")->Unit(benchmark::kMicrosecond);

template <bool Sha>
void BM_DigestEvp(benchmark::State& state)
{
    const std::string input = RandomBytes(kMiB);
    // EVP_MAX_MD_SIZE is large enough for either digest: 16 bytes for MD5, 20 for SHA-1.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length;
    for (auto _ : state) EVP_Digest(input.data(), kMiB, digest, &length, Sha ? EVP_sha1() : EVP_md5(), nullptr);
    state.SetBytesProcessed(state.iterations() * kMiB);
}

// Sha is a template constant, so the choice of digest costs nothing in the loop. Unlike the
// anchor, which fills a raw byte array, the timed work includes making and releasing an RValue
// result.
template <bool Sha>
void BM_DigestBuffer(benchmark::State& state)
{
    Buffer_Standard* b = Holding(RandomBytes(kMiB));
    for (auto _ : state) {
        RValue text = RValue_Undefined();
        if (Sha) IBuffer_SHA1(b, &text, 0, -1);
        else IBuffer_MD5(b, &text, 0, -1);
        RValue_ReleaseRefs(&text);
    }
    delete b;
    state.SetBytesProcessed(state.iterations() * kMiB);
}

BENCHMARK(BM_DigestEvp<false>)->Name("md5/EVP_Digest")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestBuffer<false>)->Name("md5/buffer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestEvp<true>)->Name("sha1/EVP_Digest")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestBuffer<true>)->Name("sha1/buffer")->Unit(benchmark::kMicrosecond);

}  // namespace

// The registered names share prefixes, so one group can be run alone, for example with
// --benchmark_filter=inflate.
BENCHMARK_MAIN();
