// tilemap_get and tilemap_set_at_pixel on a 1000 x 1000 map, called
// through the builtin table, against a builtin that only returns its
// first argument (the anchor, same run). Goal: at most 1.5x the anchor.
// The cells are visited row by row, as a script scanning its map does: at
// random cells the 4 MB of words miss the caches on nearly every call and
// the figure measures the memory, not the builtin.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "sprite/Background_Table.h"

namespace {

[[gnu::noinline]] void ReturnFirst(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(args[0].val);
}

struct Fixture {
    CRoom room;
    std::vector<uint8_t> table;
    int32_t tilemap = -1;
    int anchor = -1, get = -1, setAtPixel = -1;

    Fixture()
    {
        Function_Add("bench_return_first", ReturnFirst, 3, 0);
        anchor = Function_Count() - 1;
        Layer_RegisterBuiltins();
        Function_Find("tilemap_get", &get);
        Function_Find("tilemap_set_at_pixel", &setAtPixel);
        InitLayerPools();
        table.assign(64 * 4, 0);
        CBackground b;
        b.tileWidth = b.tileHeight = 16;
        b.columns = 8;
        b.tileCount = 64;
        b.frameCount = 1;
        b.frames = table.data();
        const int32_t ts = Background_Add(b, "ts_bench");
        Room_SetCurrent(&room);
        CLayer* layer = CLayerManager::AddLayer(&room, 0, "Ground");
        auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
        e->tileset = ts;
        e->width = e->height = 1000;
        e->tiles = new uint8_t[1000 * 1000 * 4]();
        e->ownsTiles = true;
        tilemap = CLayerManager::AddElementToLayer(&room, layer, e, true);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void Run(benchmark::State& state, int index, int argc, bool pixels)
{
    Fixture& f = TheFixture();
    RValue values[4];
    RValue* args[4];
    for (int i = 0; i < 4; ++i) values[i] = RValue_Undefined(), args[i] = &values[i];
    RValue result = RValue_Undefined();
    uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        const double x = double(n % 1000), y = double((n / 1000) % 1000);
        values[0].InitReal(f.tilemap);
        if (pixels) {
            values[1].InitReal(double(n & 63));
            values[2].InitReal(x * 16 + 3);
            values[3].InitReal(y * 16 + 5);
        } else {
            values[1].InitReal(x);
            values[2].InitReal(y);
        }
        Builtin_Call(nullptr, nullptr, result, argc, index, args);
        benchmark::DoNotOptimize(result);
    }
}

void BM_AnchorReturnFirst(benchmark::State& state) { Run(state, TheFixture().anchor, 3, false); }
void BM_TilemapGet(benchmark::State& state) { Run(state, TheFixture().get, 3, false); }
void BM_TilemapSetAtPixel(benchmark::State& state) { Run(state, TheFixture().setAtPixel, 4, true); }
BENCHMARK(BM_AnchorReturnFirst);
BENCHMARK(BM_TilemapGet);
BENCHMARK(BM_TilemapSetAtPixel);

}  // namespace

BENCHMARK_MAIN();
