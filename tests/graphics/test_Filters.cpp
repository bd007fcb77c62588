// Filters on layers, checked by reading the target back: single-layer mode
// filters only what the layer drew; full mode filters everything below.
#include "Filter_Fixture.h"
#include "graphics/Effect_Filter.h"
#include "graphics/Effect_Info.h"
#include "graphics/Effect_Instance.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"

#include <regex>

namespace {

TEST_F(FilterTest, SingleLayerFiltersOnlyItsOwnDrawing)
{
    D3DTexture* target = MakeTarget(32, 32);
    FilterHost* host = Filter_Create("_filter_grey");
    ASSERT_NE(host, nullptr);
    EffectInstance* e = EffectInstance_Create(host, host->info);
    const uint8_t single = 1;
    EffectInstance_SetParameter(e, kEffectSingleLayerMember, kEffectRawBool, 1, &single);
    Quad(0, 0, 16, 32, 0xFF0000FFu);  // a layer below: red
    Graphics_Flush();
    Filter_LayerBegin(host, 1);
    Quad(16, 0, 32, 32, 0xFF00FF00u);  // the filtered layer: green
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 8, 16), {255, 0, 0, 255});
    ExpectNear(Read(target, 24, 16), {150, 150, 150, 255}, 2);
    EXPECT_EQ(Shader_Current(), nullptr);
    EXPECT_EQ(Graphics_GetRenderTarget(0), target);
    // Half the amount: half way to grey.
    RValue half = RValue_Undefined();
    half.InitReal(0.5);
    ASSERT_TRUE(EffectInstance_SetParameterValue(e, "g_Amount", &half));
    EXPECT_FALSE(EffectInstance_SetParameterValue(e, "nothing", &half));
    Filter_LayerBegin(host, 1);
    Quad(16, 0, 32, 32, 0xFF00FF00u);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 24, 16), {75, 202, 75, 255}, 2);
}

TEST_F(FilterTest, FullModeFiltersEverythingBelowAndPoolsTargets)
{
    D3DTexture* target = MakeTarget(32, 32);
    FilterHost* host = Filter_Create("_filter_grey");
    ASSERT_NE(host, nullptr);
    EffectInstance_Create(host, host->info);
    Quad(0, 0, 32, 32, 0xFF0000FFu);
    Filter_LayerBegin(host, 1);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 16, 16), {76, 76, 76, 255}, 2);
    // The borrowed target is kept one more frame, then freed.
    D3DTexture* pooled = Effects_AcquireSurface(32, 32);
    Effects_ReleaseSurface(pooled);
    Effects_ReleaseSurface(pooled);
    // The console names the surface by its number in decimal.
    EXPECT_TRUE(std::regex_search(Printed(), std::regex("Trying to release temp surface [0-9]+ which isn't in use\n")))
        << Printed();
    Effects_EndStep();
    EXPECT_EQ(Effects_AcquireSurface(32, 32), pooled);
    Effects_ReleaseSurface(pooled);
    Effects_EndStep();
    Effects_EndStep();
    Effects_EndStep();
    // With the screen itself as the target (no surface bound) there is
    // nothing to filter: its red stays.
    D3DTexture* screen = Graphics_GetScreenTarget();
    ASSERT_NE(screen, nullptr);
    BindTarget(screen);
    Quad(0, 0, float(screen->width), float(screen->height), 0xFF0000FFu);
    Filter_LayerBegin(host, 1);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(screen, 4, 4), {255, 0, 0, 255});
    EXPECT_EQ(Shader_Current(), nullptr);
    BindTarget(target);
    // Not a filter, or no shader: no host.
    EXPECT_EQ(Filter_Create("effect_rain"), nullptr);
    EXPECT_EQ(Filter_Create("filter_missing"), nullptr);
    // The first step starts the clock; later ones measure from it.
    Filter_Step(host);
    const int64_t start = host->stepStart;
    EXPECT_GE(start, 0);
    Filter_Step(host);
    EXPECT_EQ(host->stepStart, start);
    EXPECT_GE(host->elapsed, 0);
}

// The host's members are the parameters: defaults as numbers or arrays,
// the names in order, a copy of the values in a parameter struct, and
// writes only to declared names.
TEST_F(FilterTest, InstancesKeepTheirParametersAsHostMembers)
{
    FilterHost* host = Filter_Create("_filter_lut");
    ASSERT_NE(host, nullptr);
    EffectInstance* e = EffectInstance_Create(host, host->info);
    RValue instance = RValue_Undefined();
    instance.obj = e;
    instance.kind = VALUE_OBJECT;
    EXPECT_TRUE(IsEffectInstance(&instance));
    EXPECT_EQ(EffectInstance_GetHost(&instance), host);
    const RValue* steps = EffectInstance_GetParameter(e, "g_Steps");
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(steps->Kind(), VALUE_ARRAY);
    ASSERT_EQ(steps->arr->Length(), 2);
    EXPECT_EQ(RValue_ToInt32(steps->arr->ElementAt(1)), 4);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetParameter(e, "g_On")), 1);
    EXPECT_EQ(EffectInstance_GetParameter(e, "dvAffectsSingleLayerOnly"), nullptr);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetSingleLayer(e, kEffectSingleLayerMember)), 0);

    RValue names = RValue_Undefined();
    EffectInstance_GetParameterNames(e, &names);
    ASSERT_EQ(names.Kind(), VALUE_ARRAY);
    ASSERT_EQ(names.arr->Length(), 3);
    EXPECT_STREQ(RValue_StringText(names.arr->ElementAt(2)), "g_On");
    RValue_ReleaseRefs(&names);

    RValue seven = RValue_Undefined();
    seven.InitReal(7);
    EXPECT_FALSE(EffectInstance_SetParameterValue(e, "g_Other", &seven));
    EXPECT_FALSE(host->HasMember("g_Other"));
    RValue params = RValue_Undefined();
    ASSERT_TRUE(EffectInstance_GetParameters(e, &params));
    VXObjectBase* s = RValue_AsObject(&params);
    EXPECT_STREQ(s->className, "EffectParameterObject");
    EXPECT_STREQ(s->prototype->className, "[[EffectParameterObject]]");
    EXPECT_TRUE(s->HasMember("g_Steps"));
    EXPECT_FALSE(s->HasMember("g_Lut"));  // no default: not on the host
    s->AddValue("g_On", &seven, VALUE_FLAG_MEMBER);
    s->AddValue("g_Other", &seven, VALUE_FLAG_MEMBER);
    EXPECT_TRUE(EffectInstance_SetParameters(e, s));
    EXPECT_EQ(RValue_ToReal(EffectInstance_GetParameter(e, "g_On")), 7);
    EXPECT_FALSE(host->HasMember("g_Other"));

    // Raw writes of the room data: sprites by name, unknown ones -1.
    const char* unknown[] = {"spr_none"};
    EffectInstance_SetParameter(e, "g_Lut", kEffectRawSprite, 1, unknown);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetParameter(e, "g_Lut")), -1);
    const float floats[] = {0.5f, 0.25f};
    EffectInstance_SetParameter(e, "g_Steps", kEffectRawFloat, 2, floats);
    steps = EffectInstance_GetParameter(e, "g_Steps");
    ASSERT_EQ(steps->Kind(), VALUE_ARRAY);
    EXPECT_EQ(RValue_ToReal(steps->arr->ElementAt(1)), 0.25);
}

// A sampler parameter holds a sprite: its first frame is bound to the
// parameter's slot and its size fed to "<name>Dimensions".
TEST_F(FilterTest, SamplerParametersBindTheirSpritesFirstFrame)
{
    D3DTexture* target = MakeTarget(16, 16);
    const uint8_t pixels[4 * 2 * 4] = {200, 100, 0, 255, 200, 100, 0, 255, 200, 100, 0, 255, 200, 100, 0, 255,
                                       200, 100, 0, 255, 200, 100, 0, 255, 200, 100, 0, 255, 200, 100, 0, 255};
    const int32_t sprite = Sprite_AddBox(4, 2, 0, 0, 1, 0);
    Sprite_Data(sprite)->textures = {GR_Texture_CreateFromRGBA(4, 2, pixels)};
    FilterHost* host = Filter_Create("_filter_lut");
    ASSERT_NE(host, nullptr);
    EffectInstance* e = EffectInstance_Create(host, host->info);
    RValue index = RValue_Undefined();
    index.InitInt(sprite);
    ASSERT_TRUE(EffectInstance_SetParameterValue(e, "g_Lut", &index));
    Quad(0, 0, 16, 16, 0xFF0000FFu);
    Filter_LayerBegin(host, 1);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 8, 8), {200, 100, 4, 255}, 2);
    // The filter's sampler states are put back afterwards.
    const int slot = host->handles[0];
    ASSERT_GE(slot, 0);
    EXPECT_EQ(RenderStateManager::GetSamplerState(slot, kSS_MagFilter), 0u);
    Sprite_Delete(sprite);
}

}  // namespace
