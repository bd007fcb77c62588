// The resource registrar's table: each group in its place and in its own
// order, the version-2 names present in version-2 games only, the effect
// builtins after the asset lookup, and the cache-size names answering 0.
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
    // The 24 sequence builtins and the nine animation-curve builtins among
    // them come between, in version-2 games.
    const int curves = version2 ? 9 + 24 : 0;
    EXPECT_EQ(Index("sequence_length"), version2 ? lookup + 1 : -1);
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

// Indices from the start of the resource group, for a version-2 game and a
// version-1 game (-1: absent): the first and last of the groups and the
// names whose place within their group is easy to get wrong.
TEST_P(ResourceRegistrar, EachGroupKeepsItsOrderSoIndicesFollowIt)
{
    struct Place {
        const char* name;
        int version2, version1;
    };
    static const Place kPlaces[] = {
        {"sprite_exists", 0, 0},
        {"sprite_collision_mask", 12, 12},
        {"sprite_set_cache_size", 13, 13},
        {"font_set_cache_size", 15, 15},
        {"sprite_get_tpe", 16, 16},
        {"sprite_set_offset", 17, 17},
        {"sprite_create_from_surface", 23, 23},
        {"sprite_add_from_surface", 24, 24},
        {"sprite_replace", 25, 25},
        {"sprite_prefetch_multi", 33, 33},
        {"sprite_flush", 34, 34},
        {"sprite_set_speed", 36, -1},
        {"sprite_get_speed_type", 37, -1},
        {"sprite_get_speed", 38, -1},
        {"sprite_get_nineslice", 39, 36},
        {"sprite_nineslice_create", 41, 38},
        {"texture_is_ready", 42, -1},
        {"texture_debug_messages", 53, -1},
        {"font_exists", 54, 39},
        {"font_add_get_enable_aa", 63, 48},
        {"font_add", 64, 49},
        {"font_delete", 69, 54},
        {"script_exists", 70, 55},
        {"path_exists", 74, 59},
        {"path_shift", 105, 90},
        {"timeline_exists", 106, 91},
        {"timeline_max_moment", 115, 100},
        {"object_exists", 116, 101},
        {"object_get_solid", 119, 104},
        {"object_get_mask", 122, 107},
        {"object_set_sprite", 126, 111},
        {"object_set_mask", 130, 115},
        {"object_event_add", 135, 120},
        {"room_exists", 136, 121},
        {"room_set_background_colour", 143, 128},
        {"room_set_viewport", 144, -1},
        {"room_get_viewport", 145, -1},
        {"room_set_view_enabled", 146, 129},
        {"room_instance_clear", 151, 134},
        {"room_get_camera", 152, -1},
        {"room_set_camera", 153, -1},
        {"asset_get_index", 154, 135},
        {"asset_get_type", 155, 136},
        {"sequence_length", 156, -1},
        {"sequence_track_get_tracks", 170, -1},
        {"animcurve_get", 171, -1},
        {"animcurve_channel_evaluate", 174, -1},
        {"sequence_create", 175, -1},
        {"sequence_get", 177, -1},
        {"sequence_exists", 178, -1},
        {"animcurve_create", 179, -1},
        {"animcurve_point_new", 183, -1},
        {"sequence_keyframe_new", 184, -1},
        {"sequence_instance_override_object", 188, -1},
        {"fx_create", 189, -1},
        {"layer_fx_is_enabled", 202, -1},
        {"tag_get_asset_ids", 203, 137},
        {"asset_clear_tags", 210, 144},
    };
    const bool version2 = GetParam();
    for (const Place& p : kPlaces) EXPECT_EQ(Index(p.name), version2 ? p.version2 : p.version1) << p.name;
    // 211 names in all (two for one function), 145 without the version-2 ones.
    EXPECT_EQ(Function_Count(), version2 ? 211 : 145);
}

INSTANTIATE_TEST_SUITE_P(Versions, ResourceRegistrar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Version2" : "Version1");
                         });

}  // namespace
