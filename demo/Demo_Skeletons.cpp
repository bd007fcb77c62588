// The demo's skeletons. The game data carries two (spr_arm and spr_walker,
// written from data/demo/skeletons by the skeleton generator); the first
// room's director describes them with the list builtins and
// sprite_get_info, loads the walker a second time from the files beside
// the game with sprite_add_ext, and shows what came back as text:
//
//     arm_skins = ds_list_create();
//     skeleton_skin_list(spr_arm, arm_skins);
//     info = sprite_get_info(spr_walker);
//     skeleton_caption = "arm skins: " + joined(arm_skins) + "; walker bones: " + string(array_length(info.bones));
//     walker = sprite_add_ext("walker.json", 1, 0, 0, true);
//
// and, in the Image Loaded event for the walker:
//
//     names = ds_list_create();
//     skeleton_animation_list(walker, names);
//     walker_caption = "walker: " + joined(names) + ", status " + string(async_load[? "status"]);
//
// In the first room the director also draws the arm at the right of the
// screen playing "reach": the target bone goes round a rectangle, the arm's
// IK constraint bends it so that the hand stays on the target and its
// transform constraint keeps the yellow marker there, one frame a step:
//
//     if (room == room_first)
//         draw_skeleton(spr_arm, "reach", "red", ticks, 1120, 300, 1, 1, 0, c_white, 1);
#include <string>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// The walker loaded from files (-1 before or when it failed) and the two
// captions the director draws.
double g_walker = -1;
std::string g_skeletonCaption;
std::string g_walkerCaption;

// The arm's root, in screen pixels.
constexpr double kArmX = 1120, kArmY = 300;

// Just above the status line, in white.
constexpr double kCaptionX = 24, kCaptionY = 560, kWalkerY = 584;
constexpr double kSkeletonsWhite = double(0xFFFFFF);

}  // namespace

// The list's entries joined with ", " (Demo_Visits.cpp).
std::string Demo_JoinedList(VXObjectBase* self, VXObjectBase* other, const ScriptVar& list);

// The walker's caption ("walker: walk, idle, status 0" once loaded).
const std::string& Demo_WalkerCaption() { return g_walkerCaption; }
const std::string& Demo_SkeletonCaption() { return g_skeletonCaption; }

// The first room's director, as the game starts.
void Demo_LoadSkeletons(VXObjectBase* self, VXObjectBase* other)
{
    if (Compiled_GetGlobal(v_room) != Compiled_GetGlobal(v_room_first)) return;
    const ScriptVar arm = Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("spr_arm"));
    const ScriptVar walker = Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("spr_walker"));
    const ScriptVar skins = Compiled_CallBuiltin(b_ds_list_create, self, other);
    Compiled_CallBuiltin(b_skeleton_skin_list, self, other, arm, skins);
    const ScriptVar info = Compiled_CallBuiltin(b_sprite_get_info, self, other, walker);
    const ScriptVar bones = Compiled_CallBuiltin(b_array_length, self, other, Compiled_GetMember(info, v_bones));
    g_skeletonCaption = "arm skins: " + Demo_JoinedList(self, other, skins) +
                        "; walker bones: " + Compiled_CallBuiltin(b_string, self, other, bones).Text();
    Compiled_CallBuiltin(b_ds_list_destroy, self, other, skins);
    g_walkerCaption = "walker: loading";
    g_walker = Compiled_CallBuiltin(b_sprite_add_ext, self, other, ScriptVar("walker.json"), ScriptVar(1.0),
                                    ScriptVar(0.0), ScriptVar(0.0), ScriptVar(true))
                   .Real();
    if (g_walker < 0) g_walkerCaption = "walker: not found";
}

// The director's Image Loaded event: true when it was the walker's.
bool Demo_SkeletonLoaded(VXObjectBase* self, VXObjectBase* other, const ScriptVar& id, const ScriptVar& status)
{
    if (g_walker < 0 || id != ScriptVar(g_walker)) return false;
    std::string names;
    if (!(status < ScriptVar(0.0))) {
        const ScriptVar list = Compiled_CallBuiltin(b_ds_list_create, self, other);
        Compiled_CallBuiltin(b_skeleton_animation_list, self, other, ScriptVar(g_walker), list);
        names = Demo_JoinedList(self, other, list) + ", ";
        Compiled_CallBuiltin(b_ds_list_destroy, self, other, list);
    }
    g_walkerCaption = "walker: " + names + "status " + Compiled_CallBuiltin(b_string, self, other, status).Text();
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(g_walkerCaption.c_str()));
    return true;
}

void Demo_DrawSkeletonText(VXObjectBase* self, VXObjectBase* other)
{
    if (Compiled_GetGlobal(v_room) == Compiled_GetGlobal(v_room_first)) {
        const ScriptVar arm = Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("spr_arm"));
        const ScriptVar one(1.0), zero(0.0);
        Compiled_CallBuiltin(b_draw_skeleton, self, other, arm, ScriptVar("reach"), ScriptVar("red"),
                             Compiled_GetMember(self, v_ticks), ScriptVar(kArmX), ScriptVar(kArmY), one, one, zero,
                             ScriptVar(kSkeletonsWhite), one);
    }
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kSkeletonsWhite));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kCaptionX), ScriptVar(kCaptionY),
                         ScriptVar(g_skeletonCaption.c_str()));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kCaptionX), ScriptVar(kWalkerY),
                         ScriptVar(g_walkerCaption.c_str()));
}

// ---- obj_walker: strides across room_start, its "walk" playing at the
// sprite's rate through image_index, and leaves a dust mark under the foot
// that touches the ground at each "footstep" event:
//
//     Step:
//         x += 1.8;
//         if (x > room_width + 64) x = -64;
//     Other 59 (animation event):
//         if (event_data[? "name"] == "footstep") {
//             var bone = event_data[? "string"] == "left" ? "shin_l" : "shin_r";
//             var map = ds_map_create();
//             skeleton_bone_state_get(bone, map);
//             instance_create_depth(map[? "worldX"], y, depth + 1, obj_dust);
//             ds_map_destroy(map);
//         }
//
// ---- obj_dust: a sandy oval that fades out over 200 steps:
//
//     Step:
//         image_alpha -= 0.005;
//         if (image_alpha <= 0) instance_destroy();
//     Draw:
//         draw_set_colour($90B0C0);
//         draw_set_alpha(image_alpha);
//         draw_ellipse(x - 12, y - 4, x + 12, y + 4, false);
//         draw_set_alpha(1);
//
// ---- obj_arm: in room_middle the arm waves; every two seconds, the
// first after one, it swaps between the skins "red" and "blue" and mixes
// (over half a second) from "wave" into "rest" or back; its hand holds a
// custom attachment made from spr_mover's first frame, and its bounds are
// drawn:
//
//     Create:
//         skeleton_skin_set("red");
//         skeleton_animation_mix("wave", "rest", 0.5);
//         skeleton_animation_mix("rest", "wave", 0.5);
//         skeleton_animation_set("wave");
//         skeleton_attachment_create("held", spr_mover, 0, 0, 0, 1, 1, 0);
//         skeleton_attachment_set("marker", "held");
//         skeleton_collision_draw_set(true);
//         arm_ticks = 0;
//     Step:
//         arm_ticks += 1;
//         if (arm_ticks mod 120 == 60) {
//             skeleton_skin_set(skeleton_skin_get() == "red" ? "blue" : "red");
//             skeleton_attachment_set("marker", "held");   // the skin reset the slots
//             skeleton_animation_set(skeleton_animation_get() == "wave" ? "rest" : "wave");
//         }

namespace {

constexpr double kStride = 1.8;     // pixels a step: two strides of the legs a second
constexpr double kDustColour = double(0x90B0C0);
constexpr double kSwapSteps = 120;  // two seconds at 60 steps a second
constexpr double kFirstSwap = 60;   // the first after one second

ScriptVar Find(VXObjectBase* self, VXObjectBase* other, const ScriptVar& map, const char* key)
{
    return Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, ScriptVar(key));
}

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_walker_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_walker_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_x, Compiled_GetMember(self, v_x) + ScriptVar(kStride));
    frame.Line(2);
    if (Compiled_GetMember(self, v_x) > Compiled_GetGlobal(v_room_width) + ScriptVar(64.0))
        Compiled_SetMember(self, v_x, ScriptVar(-64.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_walker_Other_59)
{
    CompiledFrame frame(dvl_Object_obj_walker_Other_59_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar data = Compiled_GetGlobal(v_event_data);
    if (!(Find(self, other, data, "name") == ScriptVar("footstep"))) return frame.Return();
    frame.Line(2);
    const ScriptVar bone(Find(self, other, data, "string") == ScriptVar("left") ? "shin_l" : "shin_r");
    frame.Line(3);
    const ScriptVar map = Compiled_CallBuiltin(b_ds_map_create, self, other);
    frame.Line(4);
    Compiled_CallBuiltin(b_skeleton_bone_state_get, self, other, bone, map);
    frame.Line(5);
    Compiled_CallBuiltin(b_instance_create_depth, self, other, Find(self, other, map, "worldX"),
                         Compiled_GetMember(self, v_y), Compiled_GetMember(self, v_depth) + ScriptVar(1.0),
                         Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("obj_dust")));
    frame.Line(6);
    Compiled_CallBuiltin(b_ds_map_destroy, self, other, map);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_dust_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_dust_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_image_alpha, Compiled_GetMember(self, v_image_alpha) - ScriptVar(0.005));
    frame.Line(2);
    if (Compiled_GetMember(self, v_image_alpha) <= ScriptVar(0.0)) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_dust_Draw_0)
{
    CompiledFrame frame(dvl_Object_obj_dust_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kDustColour));
    frame.Line(2);
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, Compiled_GetMember(self, v_image_alpha));
    frame.Line(3);
    const ScriptVar x = Compiled_GetMember(self, v_x), y = Compiled_GetMember(self, v_y);
    Compiled_CallBuiltin(b_draw_ellipse, self, other, x - ScriptVar(12.0), y - ScriptVar(4.0), x + ScriptVar(12.0),
                         y + ScriptVar(4.0), ScriptVar(false));
    frame.Line(4);
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, ScriptVar(1.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_arm_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_arm_Create_0_entry, self, result, argc, args);
    const ScriptVar wave("wave"), rest("rest"), half(0.5), zero(0.0), one(1.0);
    frame.Line(1);
    Compiled_CallBuiltin(b_skeleton_skin_set, self, other, ScriptVar("red"));
    frame.Line(2);
    Compiled_CallBuiltin(b_skeleton_animation_mix, self, other, wave, rest, half);
    frame.Line(3);
    Compiled_CallBuiltin(b_skeleton_animation_mix, self, other, rest, wave, half);
    frame.Line(4);
    Compiled_CallBuiltin(b_skeleton_animation_set, self, other, wave);
    frame.Line(5);
    Compiled_CallBuiltin(b_skeleton_attachment_create, self, other, ScriptVar("held"),
                         Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("spr_mover")), zero, zero,
                         zero, one, one, zero);
    frame.Line(6);
    Compiled_CallBuiltin(b_skeleton_attachment_set, self, other, ScriptVar("marker"), ScriptVar("held"));
    frame.Line(7);
    Compiled_CallBuiltin(b_skeleton_collision_draw_set, self, other, ScriptVar(true));
    frame.Line(8);
    Compiled_SetMember(self, v_arm_ticks, zero);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_arm_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_arm_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar ticks = Compiled_GetMember(self, v_arm_ticks) + ScriptVar(1.0);
    Compiled_SetMember(self, v_arm_ticks, ticks);
    frame.Line(2);
    if (!(ticks % ScriptVar(kSwapSteps) == ScriptVar(kFirstSwap))) return frame.Return();
    frame.Line(3);
    const bool red = Compiled_CallBuiltin(b_skeleton_skin_get, self, other) == ScriptVar("red");
    Compiled_CallBuiltin(b_skeleton_skin_set, self, other, ScriptVar(red ? "blue" : "red"));
    frame.Line(4);
    Compiled_CallBuiltin(b_skeleton_attachment_set, self, other, ScriptVar("marker"), ScriptVar("held"));
    frame.Line(5);
    const bool waving = Compiled_CallBuiltin(b_skeleton_animation_get, self, other) == ScriptVar("wave");
    Compiled_CallBuiltin(b_skeleton_animation_set, self, other, ScriptVar(waving ? "rest" : "wave"));
    return frame.Return();
}
