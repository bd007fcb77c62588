// The demo's badge: the star beside the game loaded a second time with
// sprite_add_ext, which decodes it on a worker and answers with an Image
// Loaded event; the director's handler gives the new sprite a nine-slice
// struct (8-pixel borders) and from then on the director draws it
// stretched at the top right of the screen, its corners kept and its
// middle stretched.
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// The badge's sprite (-1 when it could not be loaded) and whether its
// Image Loaded event has come.
double g_sprites_badge = -1;
bool g_badgeReady = false;

}  // namespace

// The skeletons' part (Demo_Skeletons.cpp).
void Demo_LoadSkeletons(VXObjectBase* self, VXObjectBase* other);
bool Demo_SkeletonLoaded(VXObjectBase* self, VXObjectBase* other, const ScriptVar& id, const ScriptVar& status);
void Demo_DrawSkeletonText(VXObjectBase* self, VXObjectBase* other);

// Where the director draws the badge, in screen pixels.
constexpr double kBadge[4] = {1100, 16, 160, 48};

// Asked for as the game starts (the first room's director), so that a
// game started again loads its own badge.
void Demo_LoadBadge(VXObjectBase* self, VXObjectBase* other)
{
    if (Compiled_GetGlobal(v_room) != Compiled_GetGlobal(v_room_first)) return;
    g_badgeReady = false;
    Demo_LoadSkeletons(self, other);

    g_sprites_badge = Compiled_CallBuiltin(b_sprite_add_ext, self, other, ScriptVar("star.png"), ScriptVar(1.0),
                                   ScriptVar(0.0), ScriptVar(0.0), ScriptVar(true))
                  .Real();
}

void Demo_DrawBadge(VXObjectBase* self, VXObjectBase* other)
{
    Demo_DrawSkeletonText(self, other);
    if (!g_badgeReady) return;
    Compiled_CallBuiltin(b_draw_sprite_stretched, self, other, ScriptVar(g_sprites_badge), ScriptVar(0.0),
                         ScriptVar(kBadge[0]), ScriptVar(kBadge[1]), ScriptVar(kBadge[2]), ScriptVar(kBadge[3]));
}

// The Image Loaded event: the badge's map names its sprite and status.
COMPILED_FUNCTION(dvl_Object_obj_director_Other_60)
{
    CompiledFrame frame(dvl_Object_obj_director_Other_60_entry, self, result, argc, args);
    frame.Line(1);
    if (b_ds_map_find_value.Id() < 0) return frame.Return();
    ScriptVar map = Compiled_GetGlobal(v_async_load);
    ScriptVar id = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, ScriptVar("id"));
    ScriptVar status = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, ScriptVar("status"));
    if (Demo_SkeletonLoaded(self, other, id, status)) return frame.Return();
    if (g_sprites_badge < 0 || id != ScriptVar(g_sprites_badge)) return frame.Return();
    frame.Line(2);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar("badge loaded, status ") + Compiled_CallBuiltin(b_string, self, other, status));
    if (status < ScriptVar(0.0)) return frame.Return();
    frame.Line(3);
    ScriptVar slices = Compiled_CallBuiltin(b_sprite_nineslice_create, self, other);
    Compiled_SetMember(slices, v_enabled, ScriptVar(true));
    for (const CompiledVariable* side : {&v_left, &v_top, &v_right, &v_bottom})
        Compiled_SetMember(slices, *side, ScriptVar(8.0));
    Compiled_CallBuiltin(b_sprite_set_nineslice, self, other, ScriptVar(g_sprites_badge), slices);
    g_badgeReady = true;
    return frame.Return();
}
