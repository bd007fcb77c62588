// The resource registrar's table: the effect builtins join it in version-2
// games only, after the asset lookup, and the cache-size names answer 0.
#include <gtest/gtest.h>

#include <string>

#include "data/Game_File.h"
#include "run/Asset_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"

namespace {

const char* const kEffects[] = {
    "fx_create",         "fx_get_name",         "fx_get_parameter_names", "fx_get_parameter", "fx_get_parameters",
    "fx_get_single_layer", "fx_set_parameter",  "fx_set_parameters",      "fx_set_single_layer", "layer_set_fx",
    "layer_get_fx",      "layer_clear_fx",      "layer_enable_fx",        "layer_fx_is_enabled",
};

int Index(const char* name)
{
    int id = -1;
    return Function_Find(name, &id) ? id : -1;
}

class ResourceRegistrar : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_version2 = g_GameFile.version2;
        g_GameFile.version2 = GetParam();
        Function_Clear();
        Function_Resource_Register();
    }
    void TearDown() override
    {
        Function_Clear();
        g_GameFile.version2 = m_version2;
    }
    bool m_version2 = false;
};

TEST_P(ResourceRegistrar, EffectsFollowTheAssetLookupInVersionTwoGamesOnly)
{
    const bool version2 = GetParam();
    const int lookup = Index("asset_get_type");
    ASSERT_GE(lookup, 0);
    // The nine animation-curve builtins and the 24 sequence builtins come
    // between, in version-2 games.
    const int curves = version2 ? 9 + 24 : 0;
    EXPECT_EQ(Index("animcurve_create"), version2 ? lookup + 1 : -1);
    for (size_t k = 0; k < std::size(kEffects); ++k) {
        if (version2)
            EXPECT_EQ(Index(kEffects[k]), lookup + 1 + curves + int(k)) << kEffects[k];
        else
            EXPECT_EQ(Index(kEffects[k]), -1) << kEffects[k];
    }
    EXPECT_EQ(Index("tag_get_asset_ids"), lookup + 1 + curves + (version2 ? int(std::size(kEffects)) : 0));
}

// The sprite group whole first, then (version 2) the twelve texture
// builtins, then the fonts.
TEST_P(ResourceRegistrar, TheSpriteGroupComesBeforeTheTextureGroup)
{
    const bool version2 = GetParam();
    int lastSprite = -1;
    for (int i = 0; i < 200; ++i) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(i, &name, &body, &count);
        if (name && std::string(name).rfind("sprite_", 0) == 0) lastSprite = i;
    }
    EXPECT_EQ(Index("sprite_exists"), 0);
    ASSERT_GT(lastSprite, 0);
    EXPECT_EQ(Index("texture_is_ready"), version2 ? lastSprite + 1 : -1);
    EXPECT_EQ(Index("texture_debug_messages"), version2 ? lastSprite + 12 : -1);
    EXPECT_GT(Index("font_exists"), lastSprite + (version2 ? 12 : 0));
}

TEST_P(ResourceRegistrar, FontCacheSizeSitsWithTheSpriteCacheNamesAndAnswersZero)
{
    const int font = Index("font_set_cache_size");
    ASSERT_GE(font, 0);
    EXPECT_EQ(font, Index("sprite_set_cache_size_ext") + 1);
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    int count = -9;
    Function_Get(font, &name, &body, &count);
    EXPECT_EQ(count, 2);
    RValue args[3] = {RValue_Undefined(), RValue_Undefined(), RValue_Undefined()};
    args[0].InitReal(4);
    args[1].InitReal(100);
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    for (int argc : {0, 2, 3}) {
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, argc, font, pointers);
        EXPECT_EQ(result.Kind(), VALUE_REAL) << argc;
        EXPECT_EQ(result.val, 0.0) << argc;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ResourceRegistrar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Version2" : "Version1");
                         });

}  // namespace
