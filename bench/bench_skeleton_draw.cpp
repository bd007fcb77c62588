// 200 skeletons of 30 bones (one 8 x 8 region each) advanced a frame,
// posed and drawn into the batch, against drawing the same 6,000 quads with
// draw_sprite_ext, the anchor of the same run (goal: at most 2 x). No
// device: each pass's batch is dropped at the flush, the same for both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw/Draw_SpriteBuiltins.h"
#include "draw/Skeleton_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "sprite/GR_Texture.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

constexpr int kSkeletons = 200;
constexpr int kBones = 30;

// A chain of bones, each turning a little over its one-second animation,
// each showing one region of the page.
std::string ChainJson()
{
    std::string bones = R"({"name": "b0"})", slots, attachments, timelines;
    for (int i = 0; i < kBones; ++i) {
        const std::string b = "b" + std::to_string(i), s = "s" + std::to_string(i);
        if (i > 0)
            bones += R"(, {"name": ")" + b + R"(", "parent": "b)" + std::to_string(i - 1) +
                     R"(", "length": 10, "x": 10, "rotation": 12})";
        slots += std::string(i ? ", " : "") + R"({"name": ")" + s + R"(", "bone": ")" + b + R"(", "attachment": "r"})";
        attachments += std::string(i ? ", " : "") + "\"" + s + R"(": {"r": {"x": 5, "width": 8, "height": 8}})";
        timelines += std::string(i ? ", " : "") + "\"" + b +
                     R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 30}]})";
    }
    return R"({"bones": [)" + bones + R"(], "slots": [)" + slots + R"(], "skins": [{"name": "default", "attachments": {)" +
           attachments + R"(}}], "animations": [{"name": "spin", "bones": {)" + timelines + "}}]}";
}

struct Scene {
    std::unique_ptr<CSkeletonSprite> skeleton;
    std::vector<std::unique_ptr<CSkeletonInstance>> states;
    int32_t sprite = -1;
    float frame = 0;
    Scene()
    {
        Texture_InstallRenderer();
        Sprite_Hooks().cullingOff = [] { return true; };
        uint8_t white[8 * 8 * 4];
        std::memset(white, 0xFF, sizeof white);
        // The atlas's page is not read from a file: it is given its texture.
        skeleton.reset(CSkeletonSprite::CreateFromTexts(ChainJson(), "page.png\nsize: 8,8\nr\n  xy: 0,0\n  size: 8,8\n", ""));
        if (!skeleton || !skeleton->IsLoaded()) std::abort();
        auto* page = new SkeletonPageTexture;
        page->texture = GR_Texture_CreateFromRGBA(8, 8, white);
        const_cast<skel::Atlas*>(skeleton->GetAtlas())->pages[0].rendererObject = page;
        for (int i = 0; i < kSkeletons; ++i) {
            states.push_back(std::make_unique<CSkeletonInstance>(*skeleton->Data()));
            states.back()->Skeleton().yDown = true;
        }
        auto* s = new CSprite();
        if (!s->LoadFromPixels(white, 8, 8, 1, 0, false, false, 4, 4, true)) std::abort();
        sprite = Sprite_Add(s);
        // Both sides write the same number of vertices: two triangles a quad.
        static int64_t s_vertices;
        Graphics_SetBatchObserver([](const BatchCapture& batch, void*) { s_vertices += batch.count; }, nullptr);
        for (int side = 0; side < 2; ++side) {
            s_vertices = 0;
            if (side == 0) DrawSkeletons();
            else DrawQuads();
            Graphics_Flush();
            const int64_t vertices = s_vertices;
            if (vertices != int64_t(kSkeletons) * kBones * 6) {
                std::fprintf(stderr, "side %d wrote %lld vertices\n", side, static_cast<long long>(vertices));
                std::abort();
            }
        }
        Graphics_SetBatchObserver(nullptr, nullptr);
        Graphics_BatchEndFrame();
    }
    void DrawSkeletons()
    {
        frame += 1;
        for (int i = 0; i < kSkeletons; ++i) {
            CSkeletonInstance& k = *states[size_t(i)];
            k.Update(frame, X(i), Y(i), 1, 1, 0, 1.0 / 60, nullptr);
            SkeletonDraw_State(*skeleton, k, 0xFFFFFF, 1, 0, X(i), Y(i));
        }
    }
    // The anchor: as many quads, each a draw_sprite_ext call.
    void DrawQuads() const
    {
        for (int i = 0; i < kSkeletons * kBones; ++i)
            draw_sprite_ext_direct(nullptr, sprite, 0, X(i % kSkeletons) + float(i / kSkeletons), Y(i % kSkeletons),
                                   1, 1, 12.0f * float(i / kSkeletons), 0xFFFFFF, 1);
    }
    static float X(int i) { return float(i % 20) * 32; }
    static float Y(int i) { return float(i / 20) * 32; }
    void EndPass()
    {
        Graphics_Flush();
        Graphics_BatchEndFrame();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_SkeletonsAdvancePoseDraw(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        s.DrawSkeletons();
        s.EndPass();
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}
BENCHMARK(BM_SkeletonsAdvancePoseDraw)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteExtQuads(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        s.DrawQuads();
        s.EndPass();
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}
BENCHMARK(BM_DrawSpriteExtQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
