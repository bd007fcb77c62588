// The script library against the same work done directly: text searches
// against std::string_view::find, array_sort against std::sort of doubles,
// and the digest builtins against libcrypto's EVP called directly. Each
// pair runs in the same process; the ratio of the pair is the figure.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// The work sits in the initialiser of a static local, so it runs on the first call only and each
// benchmark can call this without caring which runs first. It has to come before Id, which looks
// names up in the function table filled here.
void Setup()
{
    static bool ready = [] {
        MemoryManager::Init();
        // The hook does nothing, so errors reported through it leave no output in the middle of
        // the timings.
        Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
        Function_Clear();
        Function_Math_Init();
        Function_Vexa_Init();
        return true;
    }();
    (void)ready;
}

// Looked up once ahead of each timed loop, so that the search by name is not part of the measured
// call.
int Id(const char* name)
{
    int id = -1;
    Function_Find(name, &id);
    return id;
}

// 1 MiB of comma-separated words, with "needle" only at the end.
const std::string& Text()
{
    static const std::string text = [] {
        std::string t;
        const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
        // The words and their commas repeat every 31 bytes. The loop ends at 1,048,561 bytes, the
        // first size not below 2^20 - 16, after 169,123 words; "needle" then brings the text to
        // 1,048,567, just under 1 MiB.
        for (int i = 0; t.size() < (1u << 20) - 16; ++i) {
            t += words[i % 5];
            t += ',';
        }
        t += "needle";
        return t;
    }();
    return text;
}

// The length is passed explicitly and must fit in 32 bits, as the cast would cut off a larger one.
ScriptVar TextValue(const std::string& s)
{
    ScriptVar v;
    RValue_SetStringLength(&v.Value(), s.data(), uint32_t(s.size()));
    return v;
}

// Builtin_Call takes an array of pointers to values, not the values themselves, so one is built on
// the stack for each call. It has room for eight arguments; args must not hold more.
void CallBuiltin(int id, std::vector<ScriptVar>& args, ScriptVar& result)
{
    RValue* pointers[8];
    for (size_t i = 0; i < args.size(); ++i) pointers[i] = &args[i].Value();
    Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers);
}

// --- Replace all.

void BM_StringReplaceAll(benchmark::State& state)
{
    Setup();
    std::vector<ScriptVar> args = {TextValue(Text()), ScriptVar(","), ScriptVar(";;")};
    const int id = Id("string_replace_all");
    for (auto _ : state) {
        // The result lives inside the loop body, so releasing the string is timed as well, just as
        // the destruction of out is in the anchor.
        ScriptVar result;
        CallBuiltin(id, args, result);
        benchmark::DoNotOptimize(result.Value().str);
    }
    // The rate counts input bytes. The output is longer: each of the 169,123 commas becomes two
    // characters, which makes 1,217,690 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_Anchor_ReplaceAll(benchmark::State& state)
{
    const std::string_view text = Text();
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size());
        size_t at = 0;
        // Each step copies the piece before a comma and resumes one past it. For "a,b" it appends
        // "a" and ";;", then at is 2, no comma is left, and the tail "b" is appended after the
        // loop.
        for (size_t found; (found = text.find(',', at)) != std::string_view::npos; at = found + 1) {
            out.append(text.substr(at, found - at));
            out.append(";;");
        }
        out.append(text.substr(at));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// --- Split.

void BM_StringSplit(benchmark::State& state)
{
    Setup();
    std::vector<ScriptVar> args = {TextValue(Text()), ScriptVar(",")};
    const int id = Id("string_split");
    for (auto _ : state) {
        {
            ScriptVar result;
            CallBuiltin(id, args, result);
            benchmark::DoNotOptimize(result.Value().arr);
            // Timing stops before the scope closes, so that dropping the result is not counted.
            // The scope is there to end the result's life before the object table is emptied
            // below.
            state.PauseTiming();
        }
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_Anchor_Split(benchmark::State& state)
{
    const std::string_view text = Text();
    for (auto _ : state) {
        std::vector<std::string> parts;
        size_t at = 0;
        for (size_t found; (found = text.find(',', at)) != std::string_view::npos; at = found + 1)
            parts.emplace_back(text.substr(at, found - at));
        // The piece after the last comma. There is always one more piece than there are commas,
        // here 169,124.
        parts.emplace_back(text.substr(at));
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// --- Position.

void BM_StringPos(benchmark::State& state)
{
    Setup();
    // The substring comes first here and the text second, the reverse of the replace and split
    // calls.
    std::vector<ScriptVar> args = {ScriptVar("needle"), TextValue(Text())};
    const int id = Id("string_pos");
    for (auto _ : state) {
        ScriptVar result;
        CallBuiltin(id, args, result);
        benchmark::DoNotOptimize(result.Value().val);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_Anchor_Pos(benchmark::State& state)
{
    const std::string_view text = Text();
    for (auto _ : state) {
        // The match starts at offset 1,048,561, so the search has to pass over the whole text
        // before it succeeds.
        const size_t at = text.find("needle");
        // The character position, as the builtin reports it (ASCII text).
        benchmark::DoNotOptimize(at + 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// --- Sort.

const std::vector<double>& Reals()
{
    static const std::vector<double> reals = [] {
        // A fixed seed gives the same values on every run, and both sort benchmarks start from
        // this one unsorted list.
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        std::vector<double> v(100000);
        for (double& x : v) x = d(rng);
        return v;
    }();
    return reals;
}

void BM_ArraySort(benchmark::State& state)
{
    Setup();
    const int id = Id("array_sort");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ScriptVar> args = {ScriptVar::NewArray(), ScriptVar(true)};
        // The array is filled anew in every iteration because the sort changes it in place; a
        // second pass over the same array would be sorting sorted data.
        for (size_t i = 0; i < Reals().size(); ++i) args[0][int32_t(i)] = ScriptVar(Reals()[i]);
        state.ResumeTiming();
        ScriptVar result;
        CallBuiltin(id, args, result);
        benchmark::DoNotOptimize(args[0].Value().arr);
        state.PauseTiming();
        // The arguments let go of the array before the object table frees it. Both steps are kept
        // out of the timing.
        args.clear();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
}

void BM_Anchor_StdSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each time, for the same reason as the refilled array above.
        std::vector<double> v = Reals();
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

// --- Digests.

std::string Bytes(size_t n)
{
    std::string s(n, 'a');
    // The letters repeat every 26 bytes: s[25] is 'z' and s[26] is 'a' again. All are ASCII, so
    // the UTF-8 builtins hash one byte per character.
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
    return s;
}

void Digest(benchmark::State& state, const char* name)
{
    Setup();
    const std::string data = Bytes(size_t(state.range(0)));
    std::vector<ScriptVar> args = {TextValue(data)};
    const int id = Id(name);
    for (auto _ : state) {
        ScriptVar result;
        CallBuiltin(id, args, result);
        benchmark::DoNotOptimize(result.Value().str);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The digest goes as raw bytes into a stack buffer large enough for any algorithm EVP offers, and
// n receives its length: 16 for MD5, 20 for SHA-1.
void EvpDigest(benchmark::State& state, const EVP_MD* md)
{
    const std::string data = Bytes(size_t(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), digest, &n, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Md5StringUtf8(benchmark::State& state) { Digest(state, "md5_string_utf8"); }
void BM_Anchor_EvpMd5(benchmark::State& state) { EvpDigest(state, EVP_md5()); }
void BM_Sha1StringUtf8(benchmark::State& state) { Digest(state, "sha1_string_utf8"); }
void BM_Anchor_EvpSha1(benchmark::State& state) { EvpDigest(state, EVP_sha1()); }

}  // namespace

BENCHMARK(BM_StringReplaceAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_ReplaceAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringSplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_Split)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringPos)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_Pos)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArraySort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor_StdSort)->Unit(benchmark::kMillisecond);
// With 64 bytes the fixed cost of a call dominates; with 1 MiB the hashing itself does.
BENCHMARK(BM_Md5StringUtf8)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Anchor_EvpMd5)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Sha1StringUtf8)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Anchor_EvpSha1)->Arg(64)->Arg(1 << 20);

BENCHMARK_MAIN();
