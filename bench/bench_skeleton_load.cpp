// Reading the generated walker (its atlas and JSON into skeleton data)
// against parsing the same JSON text with json-c alone, the anchor of the
// same run (goal: at most 2 x).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>

#include "SkelGen.h"
#include "sprite/skeleton/Skeleton_Data.h"

namespace {

// The returned reference points into static storage, so it stays valid for the whole run. Both
// benchmarks call this before their loops, which keeps generating the files out of the timings.
const std::string& Text(const char* name)
{
    static const std::vector<SkelGenFile> files = SkelGen_Make("walker");
    static std::string texts[2];
    const int i = std::string(name) == "walker.json" ? 0 : 1;
    // An empty slot means not copied yet; a name that matches no generated file leaves it empty.
    if (texts[i].empty())
        for (const SkelGenFile& f : files)
            if (f.name == name) texts[i].assign(f.bytes.begin(), f.bytes.end());
    return texts[i];
}

void BM_JsonParseAlone(benchmark::State& state)
{
    const std::string& json = Text("walker.json");
    for (auto _ : state) {
        // 32 is the deepest nesting the parser accepts. Creating and freeing the tokener is part
        // of each timed pass.
        json_tokener* tokener = json_tokener_new_ex(32);
        json_object* root = json_tokener_parse_ex(tokener, json.data(), int(json.size()));
        benchmark::DoNotOptimize(root);
        json_object_put(root);
        json_tokener_free(tokener);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}
BENCHMARK(BM_JsonParseAlone);

void BM_WalkerRead(benchmark::State& state)
{
    const std::string& json = Text("walker.json");
    const std::string& atlasText = Text("walker.atlas");
    std::string error;
    for (auto _ : state) {
        auto atlas = skel::Atlas_Read(atlasText.data(), atlasText.size(), "", nullptr, nullptr, &error);
        if (!atlas) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Declared after the atlas, the data is destroyed before it at the end of each pass, and
        // both destructions are timed.
        auto data = skel::SkeletonData_ReadJson(json.data(), json.size(), *atlas, &error);
        if (!data) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(data.get());
    }
    // Only the JSON's bytes are counted, not the atlas's, so both benchmarks' byte rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}
BENCHMARK(BM_WalkerRead);

}  // namespace

BENCHMARK_MAIN();
