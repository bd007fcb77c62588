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

#include "script/Compiled_Api.h"

namespace {

CompiledVariable v_room{"room"};
CompiledVariable v_room_first{"room_first"};
CompiledVariable v_bones{"bones"};
CompiledVariable v_ticks{"ticks"};
CompiledBuiltin b_draw_skeleton{"draw_skeleton"};
CompiledBuiltin b_asset_get_index{"asset_get_index"};
CompiledBuiltin b_sprite_add_ext{"sprite_add_ext"};
CompiledBuiltin b_sprite_get_info{"sprite_get_info"};
CompiledBuiltin b_skeleton_skin_list{"skeleton_skin_list"};
CompiledBuiltin b_skeleton_animation_list{"skeleton_animation_list"};
CompiledBuiltin b_ds_list_create{"ds_list_create"};
CompiledBuiltin b_ds_list_destroy{"ds_list_destroy"};
CompiledBuiltin b_ds_list_size{"ds_list_size"};
CompiledBuiltin b_ds_list_find_value{"ds_list_find_value"};
CompiledBuiltin b_array_length{"array_length"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_draw_text{"draw_text"};
CompiledBuiltin b_draw_set_colour{"draw_set_colour"};
CompiledBuiltin b_show_debug_message{"show_debug_message"};

// The walker loaded from files (-1 before or when it failed) and the two
// captions the director draws.
double g_walker = -1;
std::string g_skeletonCaption;
std::string g_walkerCaption;

// The arm's root, in screen pixels.
constexpr double kArmX = 1120, kArmY = 300;

// Just above the status line, in white.
constexpr double kCaptionX = 24, kCaptionY = 560, kWalkerY = 584;
constexpr double kWhite = double(0xFFFFFF);

// The list's strings joined with ", ".
std::string Joined(VXObjectBase* self, VXObjectBase* other, const ScriptVar& list)
{
    std::string text;
    const int n = int(Compiled_CallBuiltin(b_ds_list_size, self, other, list).Real());
    for (int i = 0; i < n; ++i) {
        if (i) text += ", ";
        text += Compiled_CallBuiltin(b_ds_list_find_value, self, other, list, ScriptVar(double(i))).Text();
    }
    return text;
}

}  // namespace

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
    g_skeletonCaption = "arm skins: " + Joined(self, other, skins) +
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
        names = Joined(self, other, list) + ", ";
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
                             ScriptVar(kWhite), one);
    }
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kWhite));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kCaptionX), ScriptVar(kCaptionY),
                         ScriptVar(g_skeletonCaption.c_str()));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kCaptionX), ScriptVar(kWalkerY),
                         ScriptVar(g_walkerCaption.c_str()));
}
