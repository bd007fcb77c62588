// The drawing builtins as scripts call them: registration, colours, the
// draw state, pixel read-back, the screen capture, the sprite draw forms
// against their direct entries, and the texture queries, on the offscreen
// renderer.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "Batch_Capture.h"
#include "draw/Draw_Builtins.h"
#include "draw/Draw_ShapeBuiltins.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "extension/Extension_Settings.h"
#include "function/Function_NotSupported.h"
#include "ds/DS_Builtins.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "platform/Platform_Device.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Window.h"
#include "run/Window_Builtins.h"
#include "run/Window_Operations.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_NineSlice.h"
#include "SkelGen.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Messages gathered by the error hook that SetUp installs. The hook is a lambda without captures,
// so the list has to be reachable without a pointer to the test. It outlives each test, which is
// why SetUp clears it.
std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// Looks the name up afresh on each call, so it follows the table even after a test has cleared and
// refilled it. An unknown name gives null, which lets tests assert that a name is absent.
BuiltinFunction Body(const char* name)
{
    int id;
    if (!Function_Find(name, &id)) return nullptr;
    const char* found;
    BuiltinFunction function = nullptr;
    int count;
    Function_Get(id, &found, &function, &count);
    return function;
}

// -99 means the name is not registered. -1 could not serve for that, since it is a recorded count
// in its own right, for example for surface_create.
int Count(const char* name)
{
    int id, count = -99;
    if (!Function_Find(name, &id)) return -99;
    const char* found;
    BuiltinFunction function;
    Function_Get(id, &found, &function, &count);
    return count;
}

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// The value holds a string reference. Passed as an argument to CallAs, it is released there after
// the call.
RValue Text(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text);
    return v;
}

// Calls a builtin with an instance as self and an argument array. The arguments are taken by value
// and released once the call is over, so callers hand them over and forget them. The result starts
// as undefined and belongs to the caller, so a builtin that writes nothing is seen as undefined.
// An unknown name records a failure and also gives undefined.
RValue CallAs(VXObjectBase* self, const char* name, std::vector<RValue> args)
{
    BuiltinFunction f = Body(name);
    EXPECT_NE(f, nullptr) << name;
    RValue result = RValue_Undefined();
    if (f) f(result, self, nullptr, int(args.size()), args.data());
    for (RValue& v : args) RValue_ReleaseRefs(&v);
    return result;
}

// Shorthand for calls with real arguments. A result of another kind comes back as -999, so a test
// that expects 0 or -1 cannot take an undefined result for the answer.
double Call(const char* name, std::initializer_list<double> values, VXObjectBase* self = nullptr)
{
    std::vector<RValue> args;
    for (double v : values) args.push_back(Real(v));
    RValue r = CallAs(self, name, std::move(args));
    const double out = r.Kind() == VALUE_REAL ? r.val : -999.0;
    RValue_ReleaseRefs(&r);
    return out;
}

// Takes over the value and releases it, so a call's result can be passed straight in. Anything but
// an array gives an empty vector, which then fails the comparison with the expected numbers. The
// elements are read as reals without a look at their kind.
std::vector<double> Array(RValue value)
{
    std::vector<double> out;
    if (value.Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < value.arr->Length(); ++i) out.push_back(value.arr->ElementAt(i)->val);
    RValue_ReleaseRefs(&value);
    return out;
}

class DrawBuiltins : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        int id;
        // The function table outlives a test, so each group is registered when one name that
        // stands for it is missing. Without the check, each test would register the same names
        // again.
        if (!Function_Find("draw_healthbar", &id)) Function_Graphics_Init();
        if (!Function_Find("display_reset", &id)) Window_RegisterBuiltins();
        if (!Function_Find("xboxone_get_user", &id)) Function_NotSupported_Init();
        Errors().clear();
        // Keeps the message and drops the hook's other arguments, so the tests compare message
        // texts alone.
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors().emplace_back(message); });
        Sprite_Hooks().cullingOff = [] { return true; };
    }
    void TearDown() override
    {
        Sprite_Hooks().cullingOff = nullptr;
        // The skeleton test installs this hook and leaves its removal to this line.
        Sprite_Hooks().drawSkeleton = nullptr;
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        // The targets are popped first, so no freed surface is still the current target. This also
        // clears up after a test that stopped at an ASSERT between setting and resetting its
        // target.
        GR_Surface_FreeAll();
        Room_SetCurrent(nullptr);
        Error_SetScriptHooks(nullptr, nullptr);
        GraphicsTest::TearDown();
    }
    // Makes a surface, clears it to one colour and gives the former target back, so the caller can
    // set the surface as target or read it directly. The colour carries alpha in its top byte and
    // red in its lowest: 0xFF0000FF is opaque red.
    int32_t Filled(int w, int h, int32_t format, uint32_t colour)
    {
        const int32_t id = GR_Surface_Create(w, h, -1, format);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_Clear(colour);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }
};

// ---- Registration ----

TEST_F(DrawBuiltins, EveryNameIsRegisteredWithItsCountAndAliasesShareOneBody)
{
    struct Group {
        const char* what;
        std::vector<const char*> names;
        // Written out apart from the list, so a name lost or added by accident shows up as a wrong
        // size.
        size_t expected;
    };
    // These five groups hold 85 + 20 + 9 + 23 + 57 = 194 names. The 52 skeleton and 24 text and
    // font names that complete the 270 are counted in the next test.
    const Group groups[] = {
        {"draw state, colours, shapes",
         {"colour_get_red", "color_get_red", "colour_get_green", "color_get_green", "colour_get_blue",
          "color_get_blue", "colour_get_hue", "color_get_hue", "colour_get_saturation", "color_get_saturation",
          "colour_get_value", "color_get_value", "make_colour_rgb", "make_color_rgb", "make_colour_hsv",
          "make_color_hsv", "merge_colour", "merge_color", "draw_set_colour", "draw_set_color", "draw_get_colour",
          "draw_get_color", "draw_set_alpha", "draw_get_alpha", "draw_set_circle_precision",
          "draw_get_circle_precision", "draw_set_font", "draw_get_font", "draw_set_halign", "draw_get_halign",
          "draw_set_valign", "draw_get_valign", "draw_enable_drawevent", "shader_enable_corner_id",
          "draw_enable_swf_aa", "draw_set_swf_aa_level", "draw_get_swf_aa_level", "draw_enable_skeleton_blendmodes",
          "draw_get_enable_skeleton_blendmodes", "draw_point", "draw_point_colour", "draw_point_color", "draw_line",
          "draw_line_colour", "draw_line_color", "draw_line_width", "draw_line_width_colour",
          "draw_line_width_color", "draw_arrow", "draw_rectangle", "draw_rectangle_colour", "draw_rectangle_color",
          "draw_roundrect", "draw_roundrect_ext", "draw_roundrect_colour", "draw_roundrect_color",
          "draw_roundrect_colour_ext", "draw_roundrect_color_ext", "draw_triangle", "draw_triangle_colour",
          "draw_triangle_color", "draw_circle", "draw_circle_colour", "draw_circle_color", "draw_ellipse",
          "draw_ellipse_colour", "draw_ellipse_color", "draw_button", "draw_healthbar", "draw_path", "draw_clear",
          "draw_clear_alpha", "draw_primitive_begin", "draw_primitive_begin_texture", "draw_vertex",
          "draw_vertex_colour", "draw_vertex_color", "draw_vertex_texture", "draw_vertex_texture_colour",
          "draw_vertex_texture_color", "draw_primitive_end", "draw_getpixel", "draw_getpixel_ext", "screen_save",
          "screen_save_part"},
         85},
        {"sprite and surface draws",
         {"draw_self", "draw_sprite", "draw_sprite_ext", "draw_sprite_general", "draw_sprite_part",
          "draw_sprite_part_ext", "draw_sprite_pos", "draw_sprite_stretched", "draw_sprite_stretched_ext",
          "draw_sprite_tiled", "draw_sprite_tiled_ext", "draw_surface", "draw_surface_ext", "draw_surface_general",
          "draw_surface_part", "draw_surface_part_ext", "draw_surface_stretched", "draw_surface_stretched_ext",
          "draw_surface_tiled", "draw_surface_tiled_ext"},
         20},
        {"texture queries",
         {"sprite_get_texture", "sprite_get_uvs", "sprite_get_info", "texture_get_width", "texture_get_height",
          "texture_get_uvs", "texture_preload", "texture_set_priority", "texture_global_scale"},
         9},
        {"surfaces",
         {"surface_create", "surface_create_ext", "surface_free", "surface_exists", "surface_resize",
          "surface_get_width", "surface_get_height", "surface_get_format", "surface_get_texture",
          "surface_format_is_supported", "surface_depth_disable", "surface_get_depth_disable", "surface_set_target",
          "surface_set_target_ext", "surface_reset_target", "surface_get_target", "surface_get_target_ext",
          "surface_getpixel", "surface_getpixel_ext", "surface_save", "surface_save_part", "surface_copy",
          "surface_copy_part"},
         23},
        {"window and display",
         {"display_get_width", "display_get_height", "display_get_frequency", "display_get_orientation",
          "display_mouse_get_x", "display_mouse_get_y", "display_mouse_set", "display_reset",
          "display_get_sleep_margin", "display_set_sleep_margin", "display_get_timing_method",
          "display_set_timing_method", "display_set_ui_visibility", "display_set_windows_alternate_sync",
          "window_set_caption", "window_get_caption", "window_set_colour", "window_set_color", "window_get_colour",
          "window_get_color", "window_set_cursor", "window_get_cursor", "window_set_fullscreen",
          "window_get_fullscreen", "window_set_showborder", "window_get_showborder", "window_set_position",
          "window_set_size", "window_set_rectangle", "window_center", "window_set_min_width",
          "window_set_max_width", "window_set_min_height", "window_set_max_height", "window_get_x", "window_get_y",
          "window_get_width", "window_get_height", "window_get_visible", "window_get_visible_rects",
          "window_mouse_get_x", "window_mouse_get_y", "window_mouse_set", "window_view_mouse_get_x",
          "window_view_mouse_get_y", "window_views_mouse_get_x", "window_views_mouse_get_y",
          "window_get_showicons", "window_get_sizeable", "window_get_stayontop", "window_set_visible",
          "window_set_showicons", "window_set_sizeable", "window_set_stayontop", "window_default",
          "window_view_mouse_set", "window_views_mouse_set"},
         57},
    };
    for (const Group& g : groups) {
        EXPECT_EQ(g.names.size(), g.expected) << g.what;
        for (const char* name : g.names) EXPECT_NE(Body(name), nullptr) << name;
    }
    // window_has_focus belongs to the device builtins now.
    EXPECT_EQ(Body("window_has_focus"), nullptr);

    // Each American name is a second entry of the British one's body.
    for (const Group& g : groups)
        for (const char* name : g.names) {
            // Turns an American name into its British twin, for example draw_set_color into
            // draw_set_colour. "colour" does not contain "color", so British names, like names
            // without either word, are skipped by the npos check.
            std::string british = name;
            const size_t at = british.find("color");
            if (at == std::string::npos) continue;
            british.replace(at, 5, "colour");
            EXPECT_EQ(Body(name), Body(british.c_str())) << name;
            EXPECT_EQ(Count(name), Count(british.c_str())) << name;
        }
    // Recorded counts, never enforced: roundrect_ext records 5, reads 7.
    EXPECT_EQ(Count("draw_roundrect_ext"), 5);
    EXPECT_EQ(Count("draw_roundrect_colour_ext"), 7);
    EXPECT_EQ(Count("display_reset"), 1);
    EXPECT_EQ(Count("surface_create"), -1);
    // One body may serve unrelated names when it gives nothing but a fixed answer: both of these
    // return 0 in the window test further down.
    EXPECT_EQ(Body("window_get_sizeable"), Body("display_set_ui_visibility"));
    EXPECT_EQ(Body("window_set_visible"), Body("window_default"));
}

// The drawing group registers 270 names: the graphics registrar the
// shapes, colours and draw state (85), sprite and surface draws (20),
// texture queries (9), surfaces (23), skeletons (52) and text and fonts
// (24), and the run layer, which owns the window, the window and display
// builtins (57). The GUI size and the application-surface switches are the
// device group's, the tileset queries the layers'. The text library's
// one-call text is no builtin.
TEST_F(DrawBuiltins, TheDrawingGroupRegistersItsOwn270Names)
{
    // Starts from an empty table, so the counts are those of the registrars called here: 213 after
    // the graphics one, and 57 more from the window one make 270.
    Function_Clear();
    Function_Graphics_Init();
    EXPECT_EQ(Function_Count(), 85 + 20 + 9 + 23 + 52 + 24);
    Window_RegisterBuiltins();
    EXPECT_EQ(Function_Count(), 270);
    for (const char* name : {"draw_set_colour", "draw_surface_tiled_ext", "texture_global_scale", "surface_copy_part",
                             "skeleton_animation_set", "skeleton_slot_color_set", "draw_text", "string_height",
                             "font_get_sdf_spread", "window_set_caption", "display_reset"})
        EXPECT_NE(Body(name), nullptr) << name;
    for (const char* name : {"display_get_gui_width", "display_get_gui_height", "display_set_gui_size",
                             "display_set_gui_maximise", "display_set_gui_maximize", "application_surface_enable",
                             "application_surface_draw_enable", "application_surface_is_enabled", "tileset_get_uvs",
                             "tileset_get_texture", "draw_text_run"})
        EXPECT_EQ(Body(name), nullptr) << name;
    // The fixture's registrations, for the tests after this one.
    Function_Clear();
    Function_Graphics_Init();
    Window_RegisterBuiltins();
    // The clear above also dropped the motion-planning and data-structure builtins if an earlier
    // test had added them. They are not put back here: the tests that use them look for one of
    // their names and register the group again.
    Function_NotSupported_Init();
}

TEST_F(DrawBuiltins, OtherPlatformsNamesGiveTheirFixedRealWhateverTheArguments)
{
    // ASSERT, because the loop below runs over 17 entries of sizes and asks for as many families.
    ASSERT_EQ(Function_NotSupported_FamilyCount(), 17);
    // The first seven families hold 54 names and answer 0; the other ten hold 384 and answer -1.
    // Together that is the 438 checked after the loop.
    const int sizes[] = {6, 20, 7, 1, 2, 17, 1, 5, 75, 3, 66, 6, 37, 21, 4, 11, 156};
    int total = 0;
    for (int f = 0; f < 17; ++f) {
        const char* title = nullptr;
        // Neither 0 nor -1, so a family that leaves the value unset fails the check.
        int fixed = 99;
        const int size = Function_NotSupported_Family(f, &title, &fixed);
        EXPECT_EQ(size, sizes[f]) << title;
        EXPECT_EQ(fixed, f < 7 ? 0 : -1) << title;
        total += size;
        for (int n = 0; n < size; ++n) {
            int count = 0;
            const char* name = Function_NotSupported_Name(f, n, &count);
            ASSERT_NE(name, nullptr);
            // Compares the count listed for the family with the one recorded in the function
            // table, so the two cannot drift apart.
            EXPECT_EQ(Count(name), count) << name;
            // A string, an undefined and a huge real: none is read.
            RValue r = CallAs(nullptr, name, {Text("x"), RValue_Undefined(), Real(1e300)});
            EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
            EXPECT_EQ(r.val, fixed) << name;
        }
    }
    EXPECT_EQ(total, 438);
    EXPECT_TRUE(Errors().empty());
    // One name from each side: the first comes from a family answering 0, the second from one
    // answering -1. Both are called without arguments here.
    EXPECT_EQ(Call("achievement_available", {}), 0);
    EXPECT_EQ(Call("switch_get_operation_mode", {}), -1);
    EXPECT_EQ(Count("winphone_tile_cycle_images"), -1);
}

// ---- Colours and draw state ----

TEST_F(DrawBuiltins, ColourArithmetic)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
    };
    // Red sits in the low byte, then green, then blue. 300 is 256 + 44, so read as a colour it has
    // red 44 and green 1. make_colour_rgb of 1, 2, 3 is 1 + 512 + 196608 = 197121. Merging black
    // and white by 2 gives 255 x 2 = 510 per channel, and 510 - 256 = 254, which is 0xFE.
    const Case cases[] = {
        {"make_colour_rgb", {300, 0, 0}, 300},  // red spills into green
        {"make_colour_rgb", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {"colour_get_red", {300}, 44},
        {"colour_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"make_colour_hsv", {255, 255, 255}, 0x0000FF},  // hue 360 counts as 0: red
        {"make_colour_hsv", {0, 0, 128}, 0x808080},
        {"colour_get_hue", {0xFF0000}, 170},  // blue: 240 x 255 / 360
        {"colour_get_hue", {0}, 0},
        {"colour_get_saturation", {0}, 0},
        {"colour_get_value", {0x0000FF}, 255},
        {"merge_colour", {0x000000, 0xFFFFFF, 0.5}, 0x808080},  // 127.5 to even 128
        {"merge_colour", {0x000000, 0xFFFFFF, 2}, 0xFEFEFE},    // 510 keeps its low 8 bits
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(Real(v));
        RValue r = CallAs(nullptr, c.name, std::move(args));
        // The tolerance allows for rounding in floating point but is far below 1, the smallest
        // step of a channel.
        EXPECT_NEAR(r.val, c.want, 1e-4) << c.name << " " << c.args[0];
    }
    // The direct entries take and return plain integers instead of script values, and must agree
    // with the builtins on the same inputs.
    EXPECT_EQ(colour_get_red_direct(300), 44);
    EXPECT_EQ(colour_get_green_direct(0x123456), 0x34);
    EXPECT_EQ(colour_get_blue_direct(0x123456), 0x12);
    EXPECT_EQ(make_colour_rgb_direct(300, 0, 0), 300);
    EXPECT_EQ(make_colour_rgb_direct(-1, 0, 0), -1);  // 32-bit, no masking
}

TEST_F(DrawBuiltins, DrawStateSettersClampAndAnswer)
{
    // The level is held to 0..1 in this run: 3 is stored as 1 and -2 as 0.
    Call("draw_set_swf_aa_level", {3});
    EXPECT_EQ(Call("draw_get_swf_aa_level", {}), 1);
    Call("draw_set_swf_aa_level", {-2});
    EXPECT_EQ(Call("draw_get_swf_aa_level", {}), 0);
    // The setter's result is -1 for both on and off, so the state has to be read through the
    // getter. It is switched off again below, as it would otherwise carry into later draws.
    EXPECT_EQ(Call("draw_enable_skeleton_blendmodes", {1}), -1);
    EXPECT_EQ(Call("draw_get_enable_skeleton_blendmodes", {}), 1);
    EXPECT_EQ(Call("draw_enable_skeleton_blendmodes", {0}), -1);
    Call("draw_set_circle_precision", {30});
    // 30 is not kept as given: 28 is the multiple of 4 below it. The precision is then set to 24,
    // so later tests do not draw with this value.
    EXPECT_EQ(Call("draw_get_circle_precision", {}), 28);
    Call("draw_set_circle_precision", {24});
    draw_set_halign_direct(2);
    EXPECT_EQ(Call("draw_get_halign", {}), 2);
    draw_set_valign_direct(7);  // anything else counts as 0
    EXPECT_EQ(Call("draw_get_valign", {}), 0);
    draw_set_halign_direct(0);
    // A short call reads nothing past its arguments and draws nothing.
    Call("draw_line_width_colour", {1, 2});
    Call("draw_healthbar", {});
    EXPECT_TRUE(Errors().empty());
}

// ---- Read-back ----

TEST_F(DrawBuiltins, ClearIsOpaqueAndReadBackFollowsTheTargetsFormat)
{
    // The shape of a read-back depends on the target's format. On this surface a pixel comes back
    // as one packed number; on the two float surfaces below it comes back as an array with one
    // real per channel.
    const int32_t s = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_EQ(Call("surface_set_target", {double(s)}), 1);
    Call("draw_clear", {double(0x000000FF)});  // no alpha byte: still opaque
    EXPECT_EQ(Call("draw_getpixel_ext", {1, 1}), double(0xFF0000FFu));
    // The plain form drops the alpha byte: 0xFF0000FF becomes 0x0000FF, which is 255.
    EXPECT_EQ(Call("draw_getpixel", {1, 1}), 255);
    Call("draw_clear_alpha", {double(0x00FF00), 0.5});
    // The alpha byte is masked off, since 0.5 x 255 = 127.5 has no exact byte. The colour bytes
    // are exact.
    EXPECT_EQ(uint32_t(Call("draw_getpixel_ext", {0, 0})) & 0xFFFFFFu, 0x00FF00u);
    // Outside the target nothing is read: 0.
    EXPECT_EQ(Call("draw_getpixel_ext", {-5, 2}), 0);
    Call("surface_reset_target", {});

    const int32_t f = Filled(2, 2, 15, 0xFF0000FFu);  // rgba32float
    ASSERT_EQ(Call("surface_set_target", {double(f)}), 1);
    // Three channels without alpha here, four from the ext form. The byte 0xFF of the clear colour
    // arrives as 1.
    EXPECT_EQ(Array(CallAs(nullptr, "draw_getpixel", {Real(0), Real(0)})), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(Array(CallAs(nullptr, "draw_getpixel_ext", {Real(1), Real(1)})), (std::vector<double>{1, 0, 0, 1}));
    Call("surface_reset_target", {});
    const int32_t r = Filled(2, 2, 10, 0xFF0000FFu);  // r32float: red only
    ASSERT_EQ(Call("surface_set_target", {double(r)}), 1);
    // The channels the format does not store read as 0. That includes alpha, although the clear
    // colour was opaque.
    EXPECT_EQ(Array(CallAs(nullptr, "draw_getpixel_ext", {Real(0), Real(0)})), (std::vector<double>{1, 0, 0, 0}));
    Call("surface_reset_target", {});
}

// mp_grid_draw: free cells green, blocked cells red, each from its corner
// to the next cell's corner (drawn over by that cell), at the draw alpha; mp_grid_to_ds_grid copies the cells as reals.
TEST_F(DrawBuiltins, MotionPlanningGridsDrawTheirCellsAndCopyIntoDsGrids)
{
    // Neither group belongs to the fixture's registrations, so each is added when its first name
    // is missing.
    int id;
    if (!Function_Find("mp_grid_create", &id)) Function_Game_Init();
    if (!Function_Find("ds_grid_create", &id)) Function_Data_Structures_Init();
    const double grid = Call("mp_grid_create", {1, 2, 2, 2, 3, 4});  // at (1, 2), 2 x 2 cells of 3 x 4
    // Blocks the right cell of the top row, which starts at x = 1 + 3 = 4 and y = 2.
    Call("mp_grid_add_cell", {grid, 1, 0});
    const int32_t s = GR_Surface_Create(8, 12, -1, 6);
    ASSERT_EQ(Call("surface_set_target", {double(s)}), 1);
    Call("draw_clear", {0});
    Call("mp_grid_draw", {grid});
    const uint32_t green = 0xFF008000u, red = 0xFF0000FFu, black = 0xFF000000u;
    // Cell corners lie at x 1, 4, 7 and y 2, 6, 10, and the far edge is drawn too: (7, 5) is red
    // and (1, 10) is green, while (1, 11) stays black. Where cells meet, the later one wins: (4,
    // 2) is red from the blocked cell, and (4, 6) is green from the cell below it.
    const struct {
        double x, y;
        uint32_t colour;
    } pixels[] = {{1, 2, green}, {3, 5, green}, {4, 2, red}, {6, 5, red}, {4, 6, green}, {6, 9, green},
                  {0, 2, black}, {7, 5, red}, {1, 10, green}, {1, 11, black}, {3, 1, black}};
    for (const auto& p : pixels)
        EXPECT_EQ(uint32_t(Call("draw_getpixel_ext", {p.x, p.y})), p.colour) << p.x << ", " << p.y;
    Call("draw_clear", {0});
    Call("draw_set_alpha", {0.5});
    Call("mp_grid_draw", {grid});
    // Back to 1 at once, as the draw alpha is shared state that the next draws would pick up.
    Call("draw_set_alpha", {1});
    // The pixel lies in the blocked cell. Red at alpha 0.5 over black is 255 x 0.5 = 127.5, so the
    // check allows a small margin for rounding.
    const uint32_t half = uint32_t(Call("draw_getpixel_ext", {4, 2}));
    EXPECT_NEAR(double(half & 0xFF), 128, 2);
    Call("surface_reset_target", {});
    Call("mp_grid_draw", {-1});  // no grid: nothing, no error
    EXPECT_TRUE(Errors().empty());

    const double ds = Call("ds_grid_create", {2, 2});
    // Puts a string where the blocked cell will land, to show that the copy replaces a value of
    // another kind.
    CallAs(nullptr, "ds_grid_set", {Real(ds), Real(1), Real(0), Text("old")});
    Call("mp_grid_to_ds_grid", {grid, ds});
    // A blocked cell is copied as -1 and a free one as 0.
    EXPECT_EQ(Call("ds_grid_get", {ds, 1, 0}), -1);
    EXPECT_EQ(Call("ds_grid_get", {ds, 0, 1}), 0);
    EXPECT_TRUE(Errors().empty());
    // One row short of the 2 x 2 motion grid, so the copy is refused for its size. The call after
    // it names a grid, 99, that was not created here. The messages are compared in that order.
    const double small = Call("ds_grid_create", {2, 1});
    Call("mp_grid_to_ds_grid", {grid, small});
    Call("mp_grid_to_ds_grid", {grid, 99});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                                 "Invalid source or destination grid"}));
    Call("ds_grid_destroy", {ds});
    Call("ds_grid_destroy", {small});
    Call("mp_grid_destroy", {grid});
}

TEST_F(DrawBuiltins, TriangleOutlineFlagIsARealAboveZero)
{
    struct Case {
        double flag;
        bool filled;
    };
    // 0.5 rules out a cut to an integer, which would make it 0 and fill the triangle. -1 rules out
    // a test for non-zero, which would draw the outline.
    for (const Case c : {Case{0.5, false}, Case{1, false}, Case{-1, true}, Case{0, true}}) {
        // A new black surface for each flag, so nothing from an earlier triangle can colour the
        // tested point.
        const int32_t s = Filled(16, 16, 6, 0xFF000000u);
        ASSERT_EQ(Call("surface_set_target", {double(s)}), 1);
        Call("draw_set_colour", {double(0xFFFFFF)});
        // The long side runs along x + y = 16 and the others along x = 1 and y = 1. The point (4,
        // 4) is 3 pixels from both straight sides and far from the long one, so an outline does
        // not touch it.
        Call("draw_triangle", {1, 1, 15, 1, 1, 15, c.flag});
        Call("surface_reset_target", {});
        // The interior point (4, 4) is white only when filled.
        const double inside = Call("surface_getpixel", {double(s), 4, 4});
        EXPECT_EQ(inside, c.filled ? double(0xFFFFFF) : 0.0) << c.flag;
        GR_Surface_Free(s, false);
    }
}

TEST(DrawScreenRect, CutToTheClientArea)
{
    struct Case {
        int32_t x, y, w, h;
        bool kept;
        int32_t cx, cy, cw, ch;
    };
    // The area is 96 x 64. From (90, 60) there remain 96 - 90 = 6 columns and 64 - 60 = 4 rows. A
    // rectangle that starts at column 96, or ends where column 0 begins, keeps nothing. The
    // INT32_MAX row has its right edge at 4294967294, which no 32-bit sum can hold, so the edges
    // must be worked out in a wider type or by subtraction.
    const Case cases[] = {
        {-10, 0, 20, 5, true, 0, 0, 10, 5},  // columns 0 to 9
        {0, -3, 5, 4, true, 0, 0, 5, 1},
        {90, 60, 50, 50, true, 90, 60, 6, 4},
        {0, 0, 0, 5, false, 0, 0, 0, 0},
        {-10, 0, 10, 5, false, 0, 0, 0, 0},
        {96, 0, 5, 5, false, 0, 0, 0, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false, 0, 0, 0, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, 0, 0, 0, 0},
        {-5, -5, INT32_MAX, INT32_MAX, true, 0, 0, 96, 64},
    };
    for (const Case& c : cases) {
        // Copies, because the clip writes its result over its inputs and the failure messages need
        // the original row.
        int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        ASSERT_EQ(Draw_ClipScreenRect(96, 64, &x, &y, &w, &h), c.kept) << c.x << "," << c.y << " " << c.w;
        // After a refusal the four values are not looked at, so nothing may rely on them.
        if (!c.kept) continue;
        EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.cx, c.cy, c.cw, c.ch})) << c.x;
    }
}

TEST_F(DrawBuiltins, ScreenCaptureWritesTheClippedTargetOpaque)
{
    // A writable array, since mkdtemp replaces the six X characters in place with the name it
    // made.
    char folder[] = "/tmp/screen_save_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Static for two reasons: the folder hook below is a lambda without captures, and the pointer
    // it returns must stay valid after the call.
    static std::string area;
    area = std::string(folder) + "/area/";
    // The save area is one level below the temporary folder, so a file written through "../" would
    // land in that folder, where the test can look for it.
    std::filesystem::create_directories(area);
    // Kept so that the hook can be put back at the end; the setting is shared by the whole
    // program.
    const char* (*previous)() = Extension_Settings().saveFolder;
    Extension_Settings().saveFolder = [] { return area.c_str(); };

    const int32_t s = Filled(8, 8, 6, 0x800000FFu);  // red at half alpha
    ASSERT_EQ(Call("surface_set_target", {double(s)}), 1);
    // Columns -2 to 1 are asked for, and those from 0 on exist, so the picture is 2 wide and 8
    // high.
    CallAs(nullptr, "screen_save_part", {Text("part.png"), Real(-2), Real(0), Real(4), Real(8)});
    // Starts at column 8, just past the 8-wide target, so nothing remains and no file is written.
    CallAs(nullptr, "screen_save_part", {Text("none.png"), Real(8), Real(0), Real(4), Real(8)});
    CallAs(nullptr, "screen_save_part", {Text("../escape.png"), Real(0), Real(0), Real(1), Real(1)});
    Call("surface_reset_target", {});
    // A surface with a format the capture refuses. It must leave an error message and no file.
    const int32_t r8 = Filled(2, 2, 12, 0xFF0000FFu);
    ASSERT_EQ(Call("surface_set_target", {double(r8)}), 1);
    CallAs(nullptr, "screen_save_part", {Text("r8.png"), Real(0), Real(0), Real(1), Real(1)});
    Call("surface_reset_target", {});

    std::ifstream in(area + "part.png", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t w = 0, h = 0;
    // A missing or empty file leaves a null pointer here, and the ASSERT below stops the test
    // before the pixels are read.
    uint8_t* pixels = file.empty() ? nullptr : Image_Decode(file.data(), file.size(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 8);
    // The surface held alpha 0x80, but the file has 255: the colour bytes are kept as they were
    // and the alpha is made opaque.
    EXPECT_EQ((std::vector<uint8_t>(pixels, pixels + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
    MemoryManager::Free(pixels);
    EXPECT_FALSE(std::filesystem::exists(area + "none.png"));
    EXPECT_FALSE(std::filesystem::exists(std::string(folder) + "/escape.png"));
    EXPECT_FALSE(std::filesystem::exists(area + "r8.png"));
    ASSERT_FALSE(Errors().empty());
    // Checks the last message, so messages from the earlier calls do not matter to this
    // comparison.
    EXPECT_EQ(Errors().back(),
              "screen_save_part() trying to save screen from surface with unsupported format surface_r8unorm");
    Extension_Settings().saveFolder = previous;
    std::filesystem::remove_all(folder);
}

// ---- Sprites ----

// A sprite of four 1 x 1 frames, each a texture of its own; the drawn frame
// is told by the texture its quad was drawn with.
class SpriteDraws : public DrawBuiltins {
protected:
    void SetUp() override
    {
        DrawBuiltins::SetUp();
        // Four RGBA pixels in a row, red, green, blue and white, which are cut into four frames of
        // one pixel each.
        const uint8_t strip[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        auto* s = new CSprite();
        ASSERT_TRUE(s->LoadFromPixels(strip, 4, 1, 4, 0, false, false, 0, 0, true));
        m_sprite = Sprite_Add(s);
        m_self = new CInstance(0, 0, 100001, -1, false);
        m_self->spriteIndex = m_sprite;
        // The fraction tells cutting from rounding: 2.7 cut down is frame 2, rounded it would be
        // frame 3.
        m_self->SetImageIndex(2.7f);
        m_target = MakeTarget(8, 8);
    }
    void TearDown() override
    {
        // The instance goes first, while the sprite it refers to is still in the table.
        delete m_self;
        Sprite_Delete(m_sprite);
        DrawBuiltins::TearDown();
    }
    // The frames drawn by what ran in between, in order.
    std::vector<int> Frames(BatchCaptureScope& capture)
    {
        // Flushes through Take and matches each batch's texture with the four frame textures. A
        // batch with another texture adds nothing, and a batch counts once however many quads it
        // holds. Taking also empties the capture, so the next call reports later draws alone.
        std::vector<int> out;
        const CSprite* s = Sprite_Data(m_sprite);
        for (const CapturedBatch& b : capture.Take())
            for (int n = 0; n < 4; ++n)
                if (b.texture == GR_Texture_GetGPUTexture(s->textures[size_t(n)])) out.push_back(n);
        return out;
    }
    int32_t m_sprite = -1;
    CInstance* m_self = nullptr;
    D3DTexture* m_target = nullptr;
};

TEST_F(SpriteDraws, SubimageRulesOfTheBuiltinsAndTheDirectEntries)
{
    BatchCaptureScope capture;
    struct Case {
        const char* how;
        double sub;
        int frame;
    };
    // The float family: only |s + 1| < 0.00001 is the instance's image index.
    for (const Case c : {Case{"draw_sprite", -1, 2}, Case{"draw_sprite", -1.000001, 2}, Case{"draw_sprite", -2, 2},
                         Case{"draw_sprite", 5, 1}, Case{"draw_sprite_ext", -1, 2}}) {
        if (std::string(c.how) == "draw_sprite") Call(c.how, {double(m_sprite), c.sub, 1, 1}, m_self);
        else Call(c.how, {double(m_sprite), c.sub, 1, 1, 1, 1, 0, 0xFFFFFF, 1}, m_self);
        // Sub-image 5 of 4 wraps to 5 - 4 = 1. The rows with -1 give frame 2 from the instance's
        // image index.
        EXPECT_EQ(Frames(capture), std::vector<int>{c.frame}) << c.how << " " << c.sub;
    }
    // -2 is passed on as it is and wraps to frame 2 of 4; -1.000001 counts
    // as -1 (image index 2.7, frame 2). The integer family floors.
    Call("draw_sprite_part", {double(m_sprite), -1, 0, 0, 1, 1, 0, 0}, m_self);
    EXPECT_EQ(Frames(capture), std::vector<int>{2});
    // draw_sprite_pos takes -1 as it is: the last frame.
    Call("draw_sprite_pos", {double(m_sprite), -1, 0, 0, 1, 0, 1, 1, 0, 1, 1}, m_self);
    EXPECT_EQ(Frames(capture), std::vector<int>{3});
    // The direct entries: any negative sub-image is the image index cut
    // toward zero.
    m_self->SetImageIndex(1.9f);
    draw_sprite_direct(m_self, m_sprite, -3, 1, 1);
    EXPECT_EQ(Frames(capture), std::vector<int>{1});
    EXPECT_EQ(draw_sprite_ext_direct(m_self, m_sprite, -1, 1, 1, 1, 1, 0, 0x7F00FF00, 1), 0);
    EXPECT_EQ(Frames(capture), std::vector<int>{1});
    draw_self_direct(m_self);
    EXPECT_EQ(Frames(capture), std::vector<int>{1});
    EXPECT_TRUE(Errors().empty());
    // 4242 names no sprite. The direct entry and the builtin each report that in their own words,
    // so the two messages are checked apart.
    draw_sprite_direct(m_self, 4242, 0, 1, 1);
    EXPECT_EQ(Errors().back(), "Unable to render sprite 4242\n");
    Call("draw_sprite", {4242, 0, 1, 1}, m_self);
    EXPECT_EQ(Errors().back(), "Trying to draw non-existing sprite.");
}

TEST_F(SpriteDraws, DirectExtPassesOnlyTheLow24ColourBits)
{
    BatchCaptureScope capture;
    // The low 24 bits are 0x0000FF, and alpha 1 supplies the top byte 0xFF. Had the stray 0x7F
    // been passed on, the vertex colour would not be 0xFF0000FF.
    draw_sprite_ext_direct(m_self, m_sprite, 0, 1, 1, 1, 1, 0, int32_t(0x7F0000FF), 1);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_FALSE(batches.empty());
    // Red stays, the stray top bits do not reach the vertex's alpha (alpha 1).
    EXPECT_EQ(batches[0].At<TexturedVertex>(0).colour, 0xFF0000FFu);
}

// After the sub-image and the sprite, the arguments are read from the last
// to the first: with two wrong ones, the later is reported first.
TEST_F(SpriteDraws, RemainingArgumentsAreReadFromTheLast)
{
    struct Case {
        const char* name;
        int count, first, second;  // wrong arguments, 0-based
    };
    // The second wrong argument is the last one in each row. In draw_sprite_pos the earlier one is
    // the sub-image, index 1, so there even the sub-image is read after the last argument.
    const Case cases[] = {
        {"draw_sprite", 4, 2, 3},           {"draw_sprite_ext", 9, 2, 8},
        {"draw_sprite_general", 16, 2, 15}, {"draw_sprite_part", 8, 2, 7},
        {"draw_sprite_part_ext", 12, 2, 11}, {"draw_sprite_pos", 11, 1, 10},
        {"draw_sprite_stretched", 6, 2, 5}, {"draw_sprite_stretched_ext", 8, 2, 7},
    };
    for (const Case& c : cases) {
        Errors().clear();
        std::vector<RValue> args;
        for (int i = 0; i < c.count; ++i) args.push_back(Real(1));
        args[0] = Real(m_sprite);
        args[1] = Real(0);
        // Both slots are released before strings are written over them. The strings are then
        // released by CallAs with the other arguments.
        RValue_ReleaseRefs(&args[size_t(c.first)]);
        RValue_ReleaseRefs(&args[size_t(c.second)]);
        args[size_t(c.first)] = Text("a");
        args[size_t(c.second)] = Text("b");
        RValue r = CallAs(m_self, c.name, std::move(args));
        RValue_ReleaseRefs(&r);
        // Two messages, so reading goes on after the first wrong argument instead of stopping
        // there.
        ASSERT_EQ(Errors().size(), 2u) << c.name;
        // Messages count arguments from 1, hence the + 1: index 3 is looked for as " argument 4 ".
        // The spaces keep argument 1 from matching 11.
        const std::string later = " argument " + std::to_string(c.second + 1) + " ";
        EXPECT_NE(Errors()[0].find(later), std::string::npos) << c.name << ": " << Errors()[0];
    }
}

TEST_F(SpriteDraws, KindRefusalsAndTiledWithoutARoom)
{
    CSprite* s = Sprite_Data(m_sprite);
    // Relabels the loaded bitmap sprite, which is enough to reach the refusals. The kind is put
    // back before the tiled draws below.
    s->kind = SPRITE_KIND_SKELETON;
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    const Case cases[] = {
        {"draw_sprite_general", {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for skeleton based sprites"},
        {"draw_sprite_part", {0, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for skeleton based sprites"},
        {"draw_sprite_pos", {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_sprite_stretched", {0, 0, 0, 0, 4, 4}, "draw_sprite_stretched: not supported for skeleton based sprites"},
    };
    for (const Case& c : cases) {
        Errors().clear();
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(Real(v));
        // The 0 in first place of each row is a placeholder, as the sprite's index is known only
        // when the test runs.
        args[0] = Real(m_sprite);
        RValue r = CallAs(m_self, c.name, std::move(args));
        RValue_ReleaseRefs(&r);
        ASSERT_EQ(Errors().size(), 1u) << c.name;
        EXPECT_EQ(Errors()[0], c.message);
    }
    s->kind = SPRITE_KIND_BITMAP;
    // No room: nothing, silently, even for a sprite that does not exist.
    Errors().clear();
    // The sprite does not exist, yet no message comes: without a current room the tiled forms end
    // before they look it up.
    Call("draw_sprite_tiled", {4242, 0, 0, 0}, m_self);
    Call("draw_sprite_tiled_ext", {4242, 0, 0, 0, 1, 1, 0xFFFFFF, 1}, m_self);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpriteDraws, SkeletonDrawInstanceLastsForOneCall)
{
    CSprite* s = Sprite_Data(m_sprite);
    s->kind = SPRITE_KIND_SKELETON;
    // Static because the hook is a lambda without captures, and cleared because it would keep
    // entries if the test were run again.
    static std::vector<VXObjectBase*> seen;
    seen.clear();
    Sprite_Hooks().drawSkeleton = [](const CSprite*, float, float, float, float, float, float, uint32_t, float) {
        // Notes the global as it stands during the draw. The checks after each call show what it
        // is reset to, so both moments are covered.
        seen.push_back(SkeletonDrawInstance);
    };
    CallAs(m_self, "draw_self", {});
    EXPECT_EQ(SkeletonDrawInstance, nullptr);
    // Its own sprite: the instance; another sprite: none, and what was set
    // before comes back.
    VXObjectBase* before = reinterpret_cast<VXObjectBase*>(m_self);
    SkeletonDrawInstance = before;
    auto* other = new CSprite();
    other->kind = SPRITE_KIND_SKELETON;
    other->frameCount = 1;
    const int32_t otherIndex = Sprite_Add(other);
    // This sprite is not the instance's own, so the draw sees null although the global was set
    // before the call, and the old value is back afterwards.
    Call("draw_sprite_ext", {double(otherIndex), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, m_self);
    EXPECT_EQ(SkeletonDrawInstance, before);
    SkeletonDrawInstance = nullptr;
    Call("draw_sprite_ext", {double(m_sprite), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, m_self);
    draw_self_direct(m_self);
    // One entry per draw: draw_self, the other sprite, the instance's own sprite through the ext
    // form, and the direct entry.
    const std::vector<VXObjectBase*> want = {m_self, nullptr, m_self, m_self};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(SkeletonDrawInstance, nullptr);
    Sprite_Delete(otherIndex);
    // Given back its loaded kind before TearDown deletes the sprite.
    s->kind = SPRITE_KIND_BITMAP;
}

// ---- Texture queries ----

// A primitive begun with a page entry maps its UVs onto the entry's crop
// (target) size at the entry's place on the page.
TEST_F(DrawBuiltins, PrimitiveUVsMapOntoTheEntrysCropOnItsPage)
{
    std::vector<uint8_t> page(256 * 256 * 4, 255);
    const int32_t pageId = GR_Texture_CreateFromRGBA(256, 256, page.data());
    TexturePageEntry e;
    // The source size, 16 x 16, differs from the target size, 32 x 64, on purpose, so the test can
    // tell which one scales the UVs.
    e.sourceX = 64, e.sourceY = 32, e.sourceWidth = 16, e.sourceHeight = 16;
    e.targetWidth = 32, e.targetHeight = 64, e.originalWidth = 32, e.originalHeight = 64;
    e.texturePage = pageId;
    const int32_t handle = TPE_Handle(TPE_Add(e));
    BatchCaptureScope capture;
    Call("draw_primitive_begin_texture", {4, double(handle)});
    Call("draw_vertex_texture", {0, 0, 0, 0});
    Call("draw_vertex_texture", {1, 0, 1, 0.5});
    Call("draw_vertex_texture", {0, 1, 1, 1});
    Call("draw_primitive_end", {});
    const auto b = capture.Take();
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].count, 3);
    // The layout of a vertex as captured: 24 bytes with the texture coordinates first. At steps by
    // this struct's size, so it has to match the batch's stride.
    struct TV {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    // u is (64 + u x 32) / 256 and v is (32 + v x 64) / 256. For the second vertex, with UV (1,
    // 0.5), that is 96 / 256 = 0.375 and 64 / 256 = 0.25. Scaling by the source width would give
    // 80 / 256 = 0.3125 instead.
    const float want[3][2] = {{0.25f, 0.125f}, {0.375f, 0.25f}, {0.375f, 0.375f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(b[0].At<TV>(i).u, want[i][0]) << i;
        EXPECT_FLOAT_EQ(b[0].At<TV>(i).v, want[i][1]) << i;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DrawBuiltins, TextureQueriesResolveHandlesThroughTheTables)
{
    // A 256 x 256 page and an untrimmed 32 x 32 frame at (64, 0).
    std::vector<uint8_t> page(256 * 256 * 4, 255);
    const int32_t pageId = GR_Texture_CreateFromRGBA(256, 256, page.data());
    TexturePageEntry e;
    e.sourceX = 64, e.sourceWidth = 32, e.sourceHeight = 32;
    e.targetWidth = 32, e.targetHeight = 32, e.originalWidth = 32, e.originalHeight = 32;
    e.texturePage = pageId;
    const int32_t entry = TPE_Add(e);
    auto* s = new CSprite();
    s->width = s->height = 32;
    s->frameCount = 3;
    // The three frames share one entry, so any sub-image leads to the same handle and UVs.
    for (int i = 0; i < 3; ++i) s->frames.push_back(TPE_Get(entry));
    const int32_t sprite = Sprite_Add(s);

    // The first four are the edges on the page: 64 / 256, 0, 96 / 256 and 32 / 256. The last four
    // are 0, 0, 1, 1 because the frame's target size equals its original size.
    const std::vector<double> uvs = {0.25, 0, 0.375, 0.125, 0, 0, 1, 1};
    EXPECT_EQ(Array(CallAs(nullptr, "sprite_get_uvs", {Real(sprite), Real(7)})), uvs);
    const double handle = Call("sprite_get_texture", {double(sprite), 7});
    EXPECT_EQ(handle, double(TPE_Handle(entry)));
    EXPECT_EQ(Array(CallAs(nullptr, "texture_get_uvs", {Real(handle)})), uvs);
    const std::vector<double> none = {0, 0, 1, 1, 0, 0, 1, 1};
    // A texture id, -1, 0, and numbers that name nothing: the default UVs
    // and width 1, never dereferenced.
    for (double h : {double(pageId), -1.0, 0.0, double(kTextureEntryTag + 99999), 1e15, -1e15, 16385.0}) {
        EXPECT_EQ(Array(CallAs(nullptr, "texture_get_uvs", {Real(h)})), none) << h;
        // The page's own id is checked for its UVs but not for its width.
        if (h != pageId) {
            EXPECT_EQ(Call("texture_get_width", {h}), 1) << h;
        }
    }
    // A valid entry answers 1 as well, so the width alone does not tell a real handle from a wrong
    // one; the UVs do.
    EXPECT_EQ(Call("texture_get_width", {handle}), 1);
    // The primitive's texture goes through the same tables.
    CallAs(nullptr, "draw_primitive_begin_texture", {Real(4), Real(1e15)});
    EXPECT_EQ(Errors().back(), "Illegal texture supplied.");
    Call("draw_primitive_end", {});

    // Missing and refused sprites.
    Errors().clear();
    EXPECT_EQ(CallAs(nullptr, "sprite_get_uvs", {Real(4242), Real(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Errors().back(), "Trying to get texture from non-existing sprite.");
    s->kind = SPRITE_KIND_VECTOR;
    // The two queries refuse in different ways: this one returns -1, while sprite_get_uvs leaves
    // its result undefined.
    EXPECT_EQ(Call("sprite_get_texture", {double(sprite), 0}), -1);
    EXPECT_EQ(Errors().back(), "sprite_get_texture: not supported for vector sprites");
    EXPECT_EQ(CallAs(nullptr, "sprite_get_uvs", {Real(sprite), Real(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Errors().back(), "sprite_get_uvs: not supported for vector sprites");
    s->kind = SPRITE_KIND_BITMAP;

    // texture_global_scale keeps the old scale on a refusal.
    for (double bad : {0.0, 3.0, -4.0}) {
        // Cleared for each value, so the single message counted below belongs to that value.
        Errors().clear();
        Call("texture_global_scale", {bad});
        EXPECT_EQ(Errors().size(), 1u) << bad;
    }
    EXPECT_EQ(Image_TextureScale(), 1);
    Call("texture_global_scale", {4});
    EXPECT_EQ(Image_TextureScale(), 4);
    // The scale is global and would otherwise stay at 4 for later tests.
    Call("texture_global_scale", {1});
    Sprite_Delete(sprite);
}

// Collects the member names of a struct by walking its hash table. capacity counts slots, not
// members, and a hash of 0 marks an empty slot. A set is returned, as slot order carries no
// meaning. A value that is no object, or has no members, gives an empty set.
std::set<std::string> Members(RValue& value)
{
    std::set<std::string> names;
    const VXObjectBase* o = RValue_AsObject(&value);
    if (!o || !o->members) return names;
    for (int32_t i = 0; i < o->members->capacity; ++i)
        if (o->members->entries[i].hash != 0) names.insert(Variable_GetName(o->members->entries[i].key));
    return names;
}

TEST_F(DrawBuiltins, SpriteInfoHasItsMembers)
{
    auto* s = new CSprite();
    const uint8_t strip[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(s->LoadFromPixels(strip, 2, 1, 2, 0, false, false, 0, 0, true));
    const int32_t sprite = Sprite_Add(s);
    RValue info = CallAs(nullptr, "sprite_get_info", {Real(sprite)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const std::set<std::string> want = {"width", "height", "xoffset", "yoffset", "transparent", "smooth",
                                           "preload", "type", "bbox_left", "bbox_top", "bbox_right",
                                           "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type",
                                           "use_mask", "rotated_bounds", "num_masks", "frames", "nineslice",
                                           "messages", "frame_info"};
    // Compares whole sets, so an extra member fails the test just as a missing one does.
    EXPECT_EQ(Members(info), want);
    // Without nine-slice settings and a sequence of its own the sprite
    // lists its nine-slice struct, messages and frame keys as undefined.
    for (const char* name : {"nineslice", "messages", "frame_info"})
        EXPECT_EQ(RValue_AsObject(&info)->FindMemberByName(name)->Kind(), VALUE_UNDEFINED) << name;
    RValue_ReleaseRefs(&info);
    // use_mask and rotated_bounds tell the collision kind, whatever the
    // bounding-box mode.
    struct Kind {
        int32_t collision, bboxMode;
        bool mask, rotated;
    } kinds[] = {{SPRITE_COLLISION_PRECISE, 0, true, false},
                 {SPRITE_COLLISION_ROTATED, 1, false, true},
                 {SPRITE_COLLISION_RECTANGLE, 2, false, false}};
    for (const Kind& k : kinds) {
        s->collisionKind = k.collision;
        // The box mode changes along with the collision kind, so a flag wrongly taken from the
        // mode would be caught.
        s->bboxMode = k.bboxMode;
        info = CallAs(nullptr, "sprite_get_info", {Real(sprite)});
        EXPECT_EQ(RValue_ToBool(RValue_AsObject(&info)->FindMemberByName("use_mask")), k.mask) << k.collision;
        EXPECT_EQ(RValue_ToBool(RValue_AsObject(&info)->FindMemberByName("rotated_bounds")), k.rotated)
            << k.collision;
        RValue_ReleaseRefs(&info);
    }
    s->kind = SPRITE_KIND_VECTOR;
    info = CallAs(nullptr, "sprite_get_info", {Real(sprite)});
    std::set<std::string> vector = want;
    // A vector sprite lacks this one member; the rest of the list stays the same.
    vector.erase("frames");
    EXPECT_EQ(Members(info), vector);
    RValue_ReleaseRefs(&info);
    s->kind = SPRITE_KIND_BITMAP;
    // A sprite with nine-slice settings lists them as its own struct.
    CSprite_SetNineSliceData(s, new CNineSliceData());
    info = CallAs(nullptr, "sprite_get_info", {Real(sprite)});
    const RValue* slice = RValue_AsObject(&info)->FindMemberByName("nineslice");
    ASSERT_NE(slice, nullptr);
    // Compares pointers: the struct handed out is the sprite's own object and not a copy.
    EXPECT_EQ(slice->obj, static_cast<VXObjectBase*>(s->nineSlice));
    RValue_ReleaseRefs(&info);
    EXPECT_EQ(CallAs(nullptr, "sprite_get_info", {Real(4242)}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Errors().empty());
    Sprite_Delete(sprite);
}

// The generated arm as a skeleton sprite (its page image is not read: the
// page has no texture).
int32_t ArmSprite()
{
    std::string json, atlas;
    // The generator returns several files; the skeleton text and the atlas text are picked out by
    // name and passed on in memory.
    for (const SkelGenFile& f : SkelGen_Make("arm")) {
        if (f.name == "arm.json") json.assign(f.bytes.begin(), f.bytes.end());
        if (f.name == "arm.atlas") atlas.assign(f.bytes.begin(), f.bytes.end());
    }
    auto* s = new CSprite();
    s->kind = SPRITE_KIND_SKELETON;
    s->isSkeleton = true;
    s->frameCount = kSpriteSkeletonFrames;
    s->skeleton = CSkeletonSprite::CreateFromTexts(json, atlas, "/nonexistent/");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(s->skeleton->IsLoaded()) << s->skeleton->LastError();
    return Sprite_Add(s);
}

// Gives null when the value is no object or the name is missing. The pointer leads into the
// object, so it must not be used after the object is released.
const RValue* Member(RValue& object, const char* name)
{
    VXObjectBase* o = RValue_AsObject(&object);
    return o ? o->FindMemberByName(name) : nullptr;
}

// Accepts the null that Member may return. Null or a value of another kind gives an empty list, so
// a missing member fails a comparison instead of stopping the run.
std::vector<std::string> Strings(const RValue* array)
{
    std::vector<std::string> out;
    if (!array || array->Kind() != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < array->arr->Length(); ++i) out.push_back(RValue_StringText(array->arr->ElementAt(i)));
    return out;
}

TEST_F(DrawBuiltins, SkeletonSpriteInfoDescribesTheArm)
{
    const int32_t sprite = ArmSprite();
    RValue info = CallAs(nullptr, "sprite_get_info", {Real(sprite)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(RValue_ToInt32(Member(info, "num_atlas")), 1);
    ASSERT_EQ(Member(info, "atlas_textures")->arr->Length(), 1);
    // -1 stands for the texture, since the atlas page of this sprite has none.
    EXPECT_EQ(RValue_ToInt32(Member(info, "atlas_textures")->arr->ElementAt(0)), -1);
    EXPECT_FALSE(RValue_ToBool(Member(info, "premultiplied")));
    EXPECT_EQ(Strings(Member(info, "animation_names")), (std::vector<std::string>{"wave", "rest", "reach"}));
    EXPECT_EQ(Strings(Member(info, "skin_names")), (std::vector<std::string>{"default", "red", "blue"}));
    // Member takes its object by non-const reference, so the constness is cast away to look into
    // the nested structs.
    RValue* bones = const_cast<RValue*>(Member(info, "bones"));
    ASSERT_EQ(bones->arr->Length(), 5);
    // The first bone has no parent. The member is still there and holds undefined, so it can be
    // read without a check for null.
    EXPECT_EQ(Member(*bones->arr->ElementAt(0), "parent")->Kind(), VALUE_UNDEFINED);
    // Bones are listed in the order root, upper, lower, target, marker, so element 2 is "lower"
    // and its parent is "upper".
    RValue& lower = *bones->arr->ElementAt(2);
    EXPECT_STREQ(RValue_StringText(Member(lower, "parent")), "upper");
    EXPECT_EQ(RValue_ToInt32(Member(lower, "index")), 2);
    EXPECT_DOUBLE_EQ(RValue_ToReal(Member(lower, "length")), 40);
    EXPECT_DOUBLE_EQ(RValue_ToReal(Member(lower, "x")), 48);
    EXPECT_DOUBLE_EQ(RValue_ToReal(Member(lower, "scale_y")), 1);
    EXPECT_EQ(RValue_ToInt32(Member(lower, "transform_mode")), 0);
    RValue* slots = const_cast<RValue*>(Member(info, "slots"));
    ASSERT_EQ(slots->arr->Length(), 4);
    RValue& hit = *slots->arr->ElementAt(3);
    EXPECT_STREQ(RValue_StringText(Member(hit, "name")), "hit");
    EXPECT_STREQ(RValue_StringText(Member(hit, "bone")), "upper");
    EXPECT_STREQ(RValue_StringText(Member(hit, "attachment")), "hitbox");
    EXPECT_DOUBLE_EQ(RValue_ToReal(Member(hit, "alpha")), 1);
    // Null means the member does not exist at all, unlike the first bone's parent, which exists
    // and is undefined.
    EXPECT_EQ(Member(hit, "dark_red"), nullptr);
    EXPECT_EQ(Strings(Member(hit, "attachments")), std::vector<std::string>{"hitbox"});
    RValue_ReleaseRefs(&info);
    EXPECT_TRUE(Errors().empty());
    Sprite_Delete(sprite);
}

TEST_F(DrawBuiltins, SkeletonListBuiltins)
{
    int id;
    if (!Function_Find("ds_list_create", &id)) Function_Data_Structures_Init();
    const int32_t arm = ArmSprite();
    auto* plain = new CSprite();
    // A sprite that is not a skeleton, for the refusals below.
    const int32_t bitmap = Sprite_Add(plain);
    const int32_t list = int32_t(Call("ds_list_create", {}));
    const struct {
        const char* name;
        std::vector<std::string> want;
        const char* message;
    } cases[] = {
        {"skeleton_animation_list", {"wave", "rest", "reach"}, "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", {"default", "red", "blue"}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list",
         {"root", "upper", "lower", "target", "marker"},
         "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", {"marker", "upper", "lower", "hit"}, "skeleton_slot_list: Sprite is not a Skeleton"},
    };
    for (const auto& c : cases) {
        // The same list serves all the cases, so it is emptied to keep the names of one case out
        // of the next.
        Call("ds_list_clear", {double(list)});
        Errors().clear();
        EXPECT_EQ(Call(c.name, {double(arm), double(list)}), -1) << c.name;
        std::vector<std::string> got;
        const int32_t n = int32_t(Call("ds_list_size", {double(list)}));
        for (int32_t i = 0; i < n; ++i) {
            RValue v = CallAs(nullptr, "ds_list_find_value", {Real(list), Real(i)});
            // The text is copied into a std::string before the value that holds it is released.
            got.push_back(RValue_StringText(&v));
            RValue_ReleaseRefs(&v);
        }
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_TRUE(Errors().empty()) << c.name;
        // The result is -1 here and on success alike, so it says nothing about failure. The
        // message is what tells the two apart.
        EXPECT_EQ(Call(c.name, {double(bitmap), double(list)}), -1);
        ASSERT_EQ(Errors().size(), 1u) << c.name;
        EXPECT_EQ(Errors()[0], c.message);
    }
    // One map per slot, in slot order; a setup slot without an attachment
    // would read "(none)".
    Call("ds_list_clear", {double(list)});
    EXPECT_EQ(Call("skeleton_slot_data", {double(arm), double(list)}), 1);
    ASSERT_EQ(Call("ds_list_size", {double(list)}), 4);
    // The list holds map ids. Slots run marker, upper, lower, hit, so entry 3 is the map of "hit",
    // the same slot as in the info test above.
    const int32_t map = int32_t(Call("ds_list_find_value", {double(list), 3}));
    RValue attachment = CallAs(nullptr, "ds_map_find_value", {Real(map), Text("attachment")});
    EXPECT_STREQ(RValue_StringText(&attachment), "hitbox");
    RValue_ReleaseRefs(&attachment);
    RValue bone = CallAs(nullptr, "ds_map_find_value", {Real(map), Text("bone")});
    EXPECT_STREQ(RValue_StringText(&bone), "upper");
    RValue_ReleaseRefs(&bone);
    Errors().clear();
    // The skeleton is valid this time and the list is not, so the message comes from the list's
    // side.
    Call("skeleton_bone_list", {double(arm), 9999});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Data structure with index does not exist.");
    Sprite_Delete(arm);
    Sprite_Delete(bitmap);
}

}  // namespace

namespace {

// ---- Window and display ----

TEST_F(DrawBuiltins, DisplayTimingResetAndTheFixedWindowAnswers)
{
    EXPECT_EQ(Call("display_get_timing_method", {}), 1);
    Call("display_set_timing_method", {2});  // neither method: nothing
    EXPECT_EQ(Call("display_get_timing_method", {}), 1);
    Call("display_set_timing_method", {0});
    EXPECT_EQ(Call("display_get_timing_method", {}), 0);
    Call("display_set_timing_method", {1});
    EXPECT_EQ(Call("display_get_timing_method", {}), 1);

    // The margin found at the start is put back after the check, as it is state shared with later
    // tests.
    const double margin = Call("display_get_sleep_margin", {});
    Call("display_set_sleep_margin", {25});
    EXPECT_EQ(Call("display_get_sleep_margin", {}), 25);
    Call("display_set_sleep_margin", {margin});

    // A level that shares no bit with the device's supported levels is
    // stored as 0; the reset is due at the next frame tick.
    const uint32_t supported = Graphics_GetAASupportMask();
    // display_aa: the sum of the supported counts among 2, 4, 8 and 16, as
    // the device answers them.
    uint32_t sum = 0;
    // The counts are distinct powers of two, so their sum is also a bit mask: support for 2, 4 and
    // 8 gives 14. A count is added only when both the colour format and the depth format support
    // it.
    for (int samples : {2, 4, 8, 16}) {
        if (Device_MultisampleQualityLevels(DeviceFormat::RGBA8, samples) > 0 &&
            Device_MultisampleQualityLevels(DeviceFormat::D24S8, samples) > 0)
            sum += uint32_t(samples);
    }
    EXPECT_EQ(supported, sum);
    // Registers the instance group alone, enough to find display_aa. The table and the registrars
    // are cleared again after the read.
    Variable_BuiltIn_SetRegistrars(Variable_BuiltIn_InitInstance, nullptr);
    Variable_BuiltIn_Init();
    RValue aa = RValue_Undefined();
    EXPECT_TRUE(Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_Find("display_aa"), 0, &aa));
    EXPECT_EQ(aa.Kind(), VALUE_REAL);
    EXPECT_EQ(aa.val, double(sum));
    Variable_BuiltIn_Free();
    Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
    // Asks for the bits among 2 to 128 that are not supported. With a mask of 14 that is 0xF0,
    // which shares no bit with it, so level 0 must be stored.
    Call("display_reset", {double(~supported & 0xFE), 1});
    EXPECT_EQ(Graphics_GetAALevel(), 0);
    EXPECT_EQ(Window_State().frameCountdown, 1);
    // Takes back the pending reset and then the vertical sync that the second argument asked for,
    // so neither reaches a later test.
    Window_State().frameCountdown = 0;
    Graphics_SetVSync(false);

    Call("window_set_cursor", {-20});  // stored, the shown cursor unchanged
    EXPECT_EQ(Call("window_get_cursor", {}), -20);
    Call("window_set_cursor", {0});
    EXPECT_EQ(Call("window_get_sizeable", {}), 0);
    EXPECT_EQ(Call("display_get_orientation", {}), 0);
    EXPECT_EQ(Call("display_set_ui_visibility", {1}), 0);
    EXPECT_EQ(CallAs(nullptr, "window_set_visible", {Real(0)}).Kind(), VALUE_UNDEFINED);
    // Still 1 after the call that asked for 0: window_set_visible changes nothing and leaves its
    // result undefined.
    EXPECT_EQ(Call("window_get_visible", {}), 1);
    EXPECT_TRUE(Errors().empty());
}

// A call may pass fewer arguments than the name was registered with: the
// setters and the queries that take an argument then do nothing and leave
// the result undefined, and no state changes.
TEST_F(DrawBuiltins, ShortWindowCallsReadNoMissingArgument)
{
    // Sets values that are not 0, so a setter that took a missing argument as 0 would be noticed
    // when they are read back.
    Call("window_set_cursor", {-3});
    Call("window_set_colour", {double(0x123456)});
    const std::string caption = Window_GetCaption();
    // The countdown is compared at the end as well, since a size or fullscreen call that went
    // through could leave a change pending there.
    const int countdown = Window_State().frameCountdown;
    for (const char* name :
         {"window_set_caption", "window_set_colour", "window_set_cursor", "window_set_fullscreen",
          "window_set_showborder", "window_set_position", "window_set_size", "window_set_rectangle",
          "window_set_min_width", "window_set_max_width", "window_set_min_height", "window_set_max_height",
          "window_mouse_set", "window_view_mouse_get_x", "window_view_mouse_get_y", "window_get_visible_rects"}) {
        RValue r = CallAs(nullptr, name, {});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << name;
        RValue_ReleaseRefs(&r);
    }
    // window_set_position and window_set_size given one of their two.
    for (const char* name : {"window_set_position", "window_set_size", "window_mouse_set"}) {
        // One argument is still too few for these, so they must not act on the half they were
        // given.
        RValue r = CallAs(nullptr, name, {Real(5)});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << name;
    }
    EXPECT_EQ(Call("window_get_cursor", {}), -3);
    EXPECT_EQ(Call("window_get_colour", {}), double(0x123456));
    EXPECT_EQ(Call("window_get_fullscreen", {}), 0);
    EXPECT_EQ(Window_GetCaption(), caption);
    EXPECT_EQ(Window_State().frameCountdown, countdown);
    // Puts the cursor back to 0 for the tests that follow.
    Call("window_set_cursor", {0});
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
