// draw_sprite_ext for 10,000 sprites a pass: through the builtin table
// (arguments as script values, the table's call path), through the direct
// entry compiled scripts call, and CSprite::Draw called straight with the
// same values, the anchor. No device: each pass's batch is dropped at the
// flush, the same for all three.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "draw/Draw_Builtins.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "graphics/Graphics_Batch.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

constexpr int kSprites = 10000;

struct Renderer {
    int32_t sprite = -1;
    int builtin = -1;
    Renderer()
    {
        // Textures are made in memory; with no device the batch is written
        // and dropped at each flush, so only the builtin path, the sprite
        // code and the quad writes are timed.
        Texture_InstallRenderer();
        // Four 8 x 8 frames of their own textures.
        uint8_t strip[32 * 8 * 4];
        std::memset(strip, 0xFF, sizeof strip);
        auto* s = new CSprite();
        if (!s->LoadFromPixels(strip, 32, 8, 4, 0, false, false, 4, 4, true)) std::abort();
        sprite = Sprite_Add(s);
        // Nothing is culled: every sprite is drawn, whatever the view.
        Sprite_Hooks().cullingOff = [] { return true; };
        Function_Graphics_Init();
        if (!Function_Find("draw_sprite_ext", &builtin)) std::abort();
    }
    void EndPass()
    {
        Graphics_Flush();
        Graphics_BatchEndFrame();
    }
};

Renderer& TheRenderer()
{
    static Renderer r;
    return r;
}

RValue Real(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

float X(int i) { return float(i % 64); }
float Y(int i) { return float((i / 64) % 64); }

void BM_CSpriteDrawDirect(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    const CSprite* s = Sprite_Data(r.sprite);
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) s->Draw(float(i & 3), X(i), Y(i), 1.5f, 1.5f, 30.0f, 0xFFFFFF, 1.0f);
        r.EndPass();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_CSpriteDrawDirect)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteExtBuiltin(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    RValue args[9];
    RValue* pointers[9];
    for (int k = 0; k < 9; ++k) pointers[k] = &args[k];
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            // The values a compiled call would have pushed, each stored
            // whole as the code runner stores a value.
            args[0] = Real(r.sprite);
            args[1] = Real(i & 3);
            args[2] = Real(X(i));
            args[3] = Real(Y(i));
            args[4] = Real(1.5);
            args[5] = Real(1.5);
            args[6] = Real(30);
            args[7] = Real(0xFFFFFF);
            args[8] = Real(1);
            Builtin_Call(nullptr, nullptr, result, 9, r.builtin, pointers);
        }
        r.EndPass();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DrawSpriteExtBuiltin)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteExtDirectEntry(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i)
            draw_sprite_ext_direct(nullptr, r.sprite, float(i & 3), X(i), Y(i), 1.5f, 1.5f, 30.0f, 0xFFFFFF, 1.0f);
        r.EndPass();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DrawSpriteExtDirectEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
