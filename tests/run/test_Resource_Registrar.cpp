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

// The order here is the registration order, because the first test adds an entry's position to a
// base index. With fourteen entries and a base of 189 in a version-2 game, fx_create is expected
// at 189 and layer_fx_is_enabled at 202.
const char* const kEffects[] = {
    "fx_create",         "fx_get_name",         "fx_get_parameter_names", "fx_get_parameter", "fx_get_parameters",
    "fx_get_single_layer", "fx_set_parameter",  "fx_set_parameters",      "fx_set_single_layer", "layer_set_fx",
    "layer_get_fx",      "layer_clear_fx",      "layer_enable_fx",        "layer_fx_is_enabled",
};

// Folds the lookup's success flag and its out parameter into one number, so a test can compare a
// place and an absence in the same way: an index from 0 up when the name is registered, -1 when it
// is not.
int Index(const char* name)
{
    int id = -1;
    return Function_Find(name, &id) ? id : -1;
}

// Runs each test against a table that holds nothing but the resource group, once per game version.
// The bool parameter is the version-2 flag that SetUp puts into the global game file before it
// registers. Since the table starts empty, an index found through Index or given to Function_Get
// counts from the first name of the group, which is why the tests can state places as plain
// numbers.
class ResourceRegistrar : public ::testing::TestWithParam<bool> {
protected:
    // The order matters: the old flag is saved before it is overwritten, and the new one is in
    // place before registration, since the set of names registered depends on it.
    void SetUp() override
    {
        m_version2 = g_GameFile.version2;
        g_GameFile.version2 = GetParam();
        // Names left in the table by other tests would shift the indices, and sprite_exists would
        // no longer be at 0.
        Function_Clear();
        Function_Resource_Register();
    }
    // The table and the flag are shared by the whole process. The flag gets its earlier value
    // back, but the table is left empty, so a test elsewhere that needs builtins has to register
    // them itself.
    void TearDown() override
    {
        Function_Clear();
        g_GameFile.version2 = m_version2;
    }
    // The flag as it was before the test, not the version under test; that one comes from
    // GetParam().
    bool m_version2 = false;
};

TEST_P(ResourceRegistrar, EffectsFollowTheAssetLookupInVersionTwoGamesOnly)
{
    const bool version2 = GetParam();
    const int lookup = Index("asset_get_type");
    // The places below are counted from this index. Had the lookup failed, lookup + 1 would be 0
    // and the later checks would compare against meaningless places, so the test stops here.
    ASSERT_GE(lookup, 0);
    // The 24 sequence builtins and the nine animation-curve builtins among
    // them come between, in version-2 games.
    const int curves = version2 ? 9 + 24 : 0;
    // The sequence builtins start right behind the lookup: 155 + 1 = 156 in a version-2 game.
    EXPECT_EQ(Index("sequence_length"), version2 ? lookup + 1 : -1);
    // With the lookup at 155 and 33 names between, the entry at k = 0 is expected at 155 + 1 + 33
    // = 189. In a version-1 game each effect name has to be missing altogether, not merely moved.
    for (size_t k = 0; k < std::size(kEffects); ++k) {
        if (version2)
            EXPECT_EQ(Index(kEffects[k]), lookup + 1 + curves + int(k)) << kEffects[k];
        else
            EXPECT_EQ(Index(kEffects[k]), -1) << kEffects[k];
    }
    // The tag group closes the gap left by whatever is absent. In version 2 it starts at 155 + 1 +
    // 33 + 14 = 203, in version 1 directly after the lookup at 136 + 1 = 137.
    EXPECT_EQ(Index("tag_get_asset_ids"), lookup + 1 + curves + (version2 ? int(std::size(kEffects)) : 0));
}

// The sprite group whole first, then (version 2) the twelve texture
// builtins, then the fonts.
TEST_P(ResourceRegistrar, TheSpriteGroupComesBeforeTheTextureGroup)
{
    const bool version2 = GetParam();
    int lastSprite = -1;
    // The bound only has to reach well past the sprite names, the last of which is at 41 or 38. It
    // also runs beyond the 145 names of a version-1 table, so the name is set to null on each turn
    // and tested before use.
    for (int i = 0; i < 200; ++i) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(i, &name, &body, &count);
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test. The highest match wins: a sprite name registered after the textures would raise
        // lastSprite and make the version-2 checks below fail.
        if (name && std::string(name).rfind("sprite_", 0) == 0) lastSprite = i;
    }
    EXPECT_EQ(Index("sprite_exists"), 0);
    ASSERT_GT(lastSprite, 0);
    // In version 2 the last sprite name is at 41, so the twelve texture names have to fill 42 to
    // 53.
    EXPECT_EQ(Index("texture_is_ready"), version2 ? lastSprite + 1 : -1);
    EXPECT_EQ(Index("texture_debug_messages"), version2 ? lastSprite + 12 : -1);
    // Only a lower limit, which holds for both versions: 54 > 41 + 12 and 39 > 38. The exact place
    // is checked with the other groups below.
    EXPECT_GT(Index("font_exists"), lastSprite + (version2 ? 12 : 0));
}

TEST_P(ResourceRegistrar, FontCacheSizeSitsWithTheSpriteCacheNamesAndAnswersZero)
{
    const int font = Index("font_set_cache_size");
    ASSERT_GE(font, 0);
    // The name belongs to fonts but is registered among the sprites, at 14 + 1 = 15, and not with
    // the font group that starts at 54 or 39.
    EXPECT_EQ(font, Index("sprite_set_cache_size_ext") + 1);
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    // A value no builtin of this group is registered with, so a count that was not filled in
    // cannot pass for a real one. -1 would not do, as script_execute and a few others have it.
    int count = -9;
    Function_Get(font, &name, &body, &count);
    EXPECT_EQ(count, 2);
    // One slot more than the registered count of 2, so the call with argc 3 still has a valid
    // value behind each pointer.
    RValue args[3] = {RValue_Undefined(), RValue_Undefined(), RValue_Undefined()};
    args[0].InitReal(4);
    args[1].InitReal(100);
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    // Tries no arguments, the registered number and one too many; the answer has to be the same
    // real 0 each time.
    for (int argc : {0, 2, 3}) {
        // Starts as undefined, so that finding a real afterwards shows the call has written the
        // result. A result that began as 0 would pass even if nothing had been stored.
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
    // One name with its expected index in each version, the version-2 column first.
    struct Place {
        const char* name;
        int version2, version1;
    };
    // The two columns drift apart by the version-2 names passed so far: 3 at sprite_get_nineslice
    // (39 and 36), 15 at font_exists, 17 at room_set_view_enabled, 19 at asset_get_index and 66 at
    // tag_get_asset_ids. A name inserted into a group moves each later number in the columns where
    // it is present.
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

// The whole group, name by name: each name at its place with the argument
// count it is registered with (a debugger reads the counts from the table).
TEST_P(ResourceRegistrar, EveryNameHasItsPlaceAndItsArgumentCount)
{
    // The count is compared with the table as it stands, -1 included. The flag marks names that
    // must be missing from a version-1 table.
    struct Entry {
        const char* name;
        int count;
        bool version2Only;
    };
    // The rows are in registration order and carry no index, since the loop below derives it by
    // counting. A new builtin therefore needs its row at the right place, not just somewhere in
    // the list. 66 of the 211 rows are flagged, which leaves the 145 of a version-1 game.
    static const Entry kEntries[] = {
    {"sprite_exists", 1, false},
    {"sprite_get_name", 1, false},
    {"sprite_get_number", 1, false},
    {"sprite_get_width", 1, false},
    {"sprite_get_height", 1, false},
    {"sprite_get_xoffset", 1, false},
    {"sprite_get_yoffset", 1, false},
    {"sprite_get_bbox_mode", 1, false},
    {"sprite_get_bbox_left", 1, false},
    {"sprite_get_bbox_right", 1, false},
    {"sprite_get_bbox_top", 1, false},
    {"sprite_get_bbox_bottom", 1, false},
    {"sprite_collision_mask", 9, false},
    {"sprite_set_cache_size", 2, false},
    {"sprite_set_cache_size_ext", 3, false},
    {"font_set_cache_size", 2, false},
    {"sprite_get_tpe", 2, false},
    {"sprite_set_offset", 3, false},
    {"sprite_set_bbox_mode", 2, false},
    {"sprite_set_bbox", 5, false},
    {"sprite_set_alpha_from_sprite", 2, false},
    {"sprite_add", 6, false},
    {"sprite_add_ext", 5, false},
    {"sprite_create_from_surface", 9, false},
    {"sprite_add_from_surface", 8, false},
    {"sprite_replace", 7, false},
    {"sprite_save_strip", 2, false},
    {"sprite_delete", 1, false},
    {"sprite_duplicate", 1, false},
    {"sprite_assign", 2, false},
    {"sprite_merge", 2, false},
    {"sprite_save", 3, false},
    {"sprite_prefetch", 1, false},
    {"sprite_prefetch_multi", 1, false},
    {"sprite_flush", 1, false},
    {"sprite_flush_multi", 1, false},
    {"sprite_set_speed", 3, true},
    {"sprite_get_speed_type", 1, true},
    {"sprite_get_speed", 1, true},
    {"sprite_get_nineslice", 1, false},
    {"sprite_set_nineslice", 2, false},
    {"sprite_nineslice_create", 0, false},
    {"texture_is_ready", 1, true},
    {"texture_prefetch", 1, true},
    {"texture_flush", 1, true},
    {"texturegroup_get_textures", 1, true},
    {"texturegroup_get_sprites", 1, true},
    {"texturegroup_get_fonts", 1, true},
    {"texturegroup_get_tilesets", 1, true},
    {"texturegroup_load", -1, true},
    {"texturegroup_unload", 1, true},
    {"texturegroup_get_status", 1, true},
    {"texturegroup_set_mode", -1, true},
    {"texture_debug_messages", 1, true},
    {"font_exists", 1, false},
    {"font_get_name", 1, false},
    {"font_get_fontname", 1, false},
    {"font_get_size", 1, false},
    {"font_get_bold", 1, false},
    {"font_get_italic", 1, false},
    {"font_get_first", 1, false},
    {"font_get_last", 1, false},
    {"font_add_enable_aa", 1, false},
    {"font_add_get_enable_aa", 0, false},
    {"font_add", 6, false},
    {"font_add_sprite", 4, false},
    {"font_add_sprite_ext", 4, false},
    {"font_replace_sprite", 5, false},
    {"font_replace_sprite_ext", 5, false},
    {"font_delete", 1, false},
    {"script_exists", 1, false},
    {"script_get_name", 1, false},
    {"script_execute", -1, false},
    {"script_execute_ext", -1, false},
    {"path_exists", 1, false},
    {"path_get_name", 1, false},
    {"path_get_length", 1, false},
    {"path_get_kind", 1, false},
    {"path_get_closed", 1, false},
    {"path_get_precision", 1, false},
    {"path_get_number", 1, false},
    {"path_get_point_x", 2, false},
    {"path_get_point_y", 2, false},
    {"path_get_point_speed", 2, false},
    {"path_get_x", 2, false},
    {"path_get_y", 2, false},
    {"path_get_speed", 2, false},
    {"path_set_kind", 2, false},
    {"path_set_closed", 2, false},
    {"path_set_precision", 2, false},
    {"path_add", 0, false},
    {"path_duplicate", 1, false},
    {"path_assign", 2, false},
    {"path_append", 2, false},
    {"path_delete", 1, false},
    {"path_add_point", 4, false},
    {"path_insert_point", 5, false},
    {"path_change_point", 5, false},
    {"path_delete_point", 2, false},
    {"path_clear_points", 1, false},
    {"path_reverse", 1, false},
    {"path_mirror", 1, false},
    {"path_flip", 1, false},
    {"path_rotate", 2, false},
    {"path_rescale", 3, false},
    {"path_shift", 3, false},
    {"timeline_exists", 1, false},
    {"timeline_get_name", 1, false},
    {"timeline_add", 0, false},
    {"timeline_delete", 1, false},
    {"timeline_moment_clear", 2, false},
    {"timeline_clear", 1, false},
    {"timeline_moment_add", 3, false},
    {"timeline_moment_add_script", 3, false},
    {"timeline_size", 1, false},
    {"timeline_max_moment", 1, false},
    {"object_exists", 1, false},
    {"object_get_name", 1, false},
    {"object_get_sprite", 1, false},
    {"object_get_solid", 1, false},
    {"object_get_visible", 1, false},
    {"object_get_persistent", 1, false},
    {"object_get_mask", 1, false},
    {"object_get_parent", 1, false},
    {"object_get_physics", 1, false},
    {"object_is_ancestor", 2, false},
    {"object_set_sprite", 2, false},
    {"object_set_solid", 2, false},
    {"object_set_visible", 2, false},
    {"object_set_persistent", 2, false},
    {"object_set_mask", 2, false},
    {"object_set_parent", 2, false},
    {"object_add", 0, false},
    {"object_delete", 1, false},
    {"object_event_clear", 3, false},
    {"object_event_add", 4, false},
    {"room_exists", 1, false},
    {"room_get_name", 1, false},
    {"room_set_width", 2, false},
    {"room_set_height", 2, false},
    {"room_set_caption", 2, false},
    {"room_set_persistent", 2, false},
    {"room_set_background_color", 3, false},
    {"room_set_background_colour", 3, false},
    {"room_set_viewport", 7, true},
    {"room_get_viewport", 2, true},
    {"room_set_view_enabled", 2, false},
    {"room_add", 0, false},
    {"room_duplicate", 1, false},
    {"room_assign", 2, false},
    {"room_instance_add", 4, false},
    {"room_instance_clear", 1, false},
    {"room_get_camera", 2, true},
    {"room_set_camera", 3, true},
    {"asset_get_index", 1, false},
    {"asset_get_type", 1, false},
    {"sequence_length", 2, true},
    {"sequence_fps", 2, true},
    {"sequence_loopmode", 2, true},
    {"sequence_name", 2, true},
    {"sequence_get_length", 1, true},
    {"sequence_get_fps", 1, true},
    {"sequence_get_loopmode", 1, true},
    {"sequence_get_name", 1, true},
    {"sequence_get_tracks", 1, true},
    {"sequence_track_get_name", 1, true},
    {"sequence_track_get_type", 1, true},
    {"sequence_track_get_animcurves", 1, true},
    {"sequence_track_get_numkeyframes", 1, true},
    {"sequence_track_get_keyframe", 2, true},
    {"sequence_track_get_tracks", 1, true},
    {"animcurve_get", 1, true},
    {"animcurve_get_channel", 2, true},
    {"animcurve_get_channel_index", 2, true},
    {"animcurve_channel_evaluate", 2, true},
    {"sequence_create", 0, true},
    {"sequence_destroy", 1, true},
    {"sequence_get", 1, true},
    {"sequence_exists", 1, true},
    {"animcurve_create", 0, true},
    {"animcurve_destroy", 1, true},
    {"animcurve_exists", 1, true},
    {"animcurve_channel_new", 0, true},
    {"animcurve_point_new", 0, true},
    {"sequence_keyframe_new", 1, true},
    {"sequence_keyframedata_new", 1, true},
    {"sequence_track_new", 1, true},
    {"sequence_get_objects", 1, true},
    {"sequence_instance_override_object", 3, true},
    {"fx_create", 1, true},
    {"fx_get_name", 1, true},
    {"fx_get_parameter_names", 1, true},
    {"fx_get_parameter", 2, true},
    {"fx_get_parameters", 1, true},
    {"fx_get_single_layer", 1, true},
    {"fx_set_parameter", -1, true},
    {"fx_set_parameters", 2, true},
    {"fx_set_single_layer", 2, true},
    {"layer_set_fx", 2, true},
    {"layer_get_fx", 1, true},
    {"layer_clear_fx", 1, true},
    {"layer_enable_fx", 2, true},
    {"layer_fx_is_enabled", 1, true},
    {"tag_get_asset_ids", 2, false},
    {"tag_get_assets", 1, false},
    {"asset_get_tags", 1, false},
    {"asset_add_tags", 2, false},
    {"asset_remove_tags", 2, false},
    {"asset_has_tags", 2, false},
    {"asset_has_any_tag", 2, false},
    {"asset_clear_tags", 1, false},
    };
    const bool version2 = GetParam();
    // The table index the next present row should have. It moves on only for rows this version
    // has, so it falls behind the row number once rows are skipped: sprite_get_nineslice is row
    // 39, counted from 0, but is expected at 36 in version 1.
    int expected = 0;
    for (const Entry& e : kEntries) {
        // An absent name has no index to read, so it is looked up by name instead, and the
        // continue leaves the expected index to the next row.
        if (e.version2Only && !version2) {
            EXPECT_EQ(Index(e.name), -1) << e.name;
            continue;
        }
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = -9;
        Function_Get(expected, &name, &body, &count);
        // A null name means the table ended early. Each later row would fail in the same way, so
        // the test stops at the first.
        ASSERT_NE(name, nullptr) << expected;
        EXPECT_STREQ(name, e.name) << expected;
        EXPECT_EQ(count, e.count) << e.name;
        ++expected;
    }
    // The loop finds wrong or missing names but would not notice extra ones at the end; comparing
    // the total does.
    EXPECT_EQ(Function_Count(), expected);
}

// Bool() supplies false and true, so each test of the fixture runs for both versions.
INSTANTIATE_TEST_SUITE_P(Versions, ResourceRegistrar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the runs readable suffixes in place of the default numbers.
                             // The suffixes have to differ from each other and consist of letters,
                             // digits or underscores.
                             return std::string(info.param ? "Version2" : "Version1");
                         });

}  // namespace
