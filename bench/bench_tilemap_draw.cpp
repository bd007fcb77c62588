// Drawing tilemaps of 16 x 16 tiles through a 1280 x 720 view: a 1000 x
// 1000 map and a 100 x 100 one (each view shows 80 x 45 cells), against
// the same number of textured quads written straight into the batch. Goals:
// the large map within 1.5x of the quads, and within 10% of the small map.
// Run under SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/Draw_Tilemap.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "room/Tilemap.h"
#include "sprite/Background_Table.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

constexpr int kViewW = 1280, kViewH = 720, kTile = 16;
constexpr int kVisible = (kViewW / kTile) * (kViewH / kTile);

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

struct Scene {
    D3DTexture* target = nullptr;
    CBackground tileset;
    uint8_t table[8 * 4] = {};
    int32_t id = -1;
    CLayerTilemapElement* large = nullptr;
    CLayerTilemapElement* small = nullptr;

    Scene()
    {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        if (!Platform_WindowCreate(desc)) std::abort();
        Texture_InstallRenderer();
        if (!Graphics_Init(64, 64, 0)) std::abort();
        target = D3DTexture_Create(16, 16, 0, kTexCreateRenderTarget, kTexFormatRGBA8);
        InitLayerPools();
        // Eight tiles in a row of a 128 x 16 image; one frame each.
        std::vector<uint32_t> pixels(128 * 16, 0xFFFFFFFFu);
        tileset.texture = GR_Texture_CreateFromRGBA(128, 16, reinterpret_cast<const uint8_t*>(pixels.data()));
        tileset.tileWidth = tileset.tileHeight = kTile;
        tileset.columns = 8;
        tileset.tileCount = 8;
        tileset.frameCount = 1;
        // The frame table: 32-bit words, tile i shows tileset tile i.
        for (int i = 0; i < 8; ++i) table[4 * i] = uint8_t(i);
        tileset.frames = table;
        id = Background_Add(tileset, "ts_bench");
        large = Map(1000);
        small = Map(100);
    }
    CLayerTilemapElement* Map(int side)
    {
        auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
        e->tileset = id;
        Tilemap_Resize(e, side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) Tilemap_Set(e, x, y, uint32_t(1 + (x + y) % 7));
        return e;
    }
    void View(float x, float y)
    {
        Graphics_SetRenderTarget(0, target);
        Graphics_SetViewPort(0, 0, 16, 16);
        Graphics_SetViewArea(x, y, float(kViewW), float(kViewH), 0);
    }
    void EndFrame()
    {
        Graphics_Flush();
        Graphics_StartFrame();
        Graphics_EndDeviceFrame();
        Device_Finish();
    }
};

Scene& TheScene()
{
    static Scene s;
    return s;
}

void DrawMap(benchmark::State& state, bool large)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        // The large map's view sits in its middle; the small map's at its corner.
        s.View(large ? 8000.0f : 0.0f, large ? 8000.0f : 0.0f);
        Draw_Tilemap(large ? s.large : s.small, 0, 0);
        s.EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVisible);
}

void BM_Tilemap1000(benchmark::State& state) { DrawMap(state, true); }
BENCHMARK(BM_Tilemap1000)->Unit(benchmark::kMicrosecond);

void BM_Tilemap100(benchmark::State& state) { DrawMap(state, false); }
BENCHMARK(BM_Tilemap100)->Unit(benchmark::kMicrosecond);

void BM_QuadsStraight(benchmark::State& state)
{
    Scene& s = TheScene();
    D3DTexture* texture = GR_Texture_GetGPUTexture(s.tileset.texture);
    for (auto _ : state) {
        s.View(0, 0);
        for (int i = 0; i < kVisible; ++i) {
            auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
            const float x = float(i % 80) * kTile, y = float(i / 80) * kTile;
            const float u0 = float(1 + i % 7) / 8, u1 = u0 + 0.125f;
            const uint32_t c = 0xFFFFFFFF;
            v[0] = {u0, 0, c, x, y, 0};
            v[1] = {u1, 0, c, x + kTile, y, 0};
            v[2] = {u0, 1, c, x, y + kTile, 0};
            v[3] = {u0, 1, c, x, y + kTile, 0};
            v[4] = {u1, 0, c, x + kTile, y, 0};
            v[5] = {u1, 1, c, x + kTile, y + kTile, 0};
        }
        s.EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVisible);
}
BENCHMARK(BM_QuadsStraight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
