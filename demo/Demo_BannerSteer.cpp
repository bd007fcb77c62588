// The director steers the first room's banner from script: it reads the
// banner's playing instance through layer_sequence_get_instance, and when
// the banner's sequence carries the tag "steered" it reverses the
// keyframes of the colour track under the banner's "mover" track (so the
// banner shows its last colour first); while S is held the banner plays
// at double speed; the status line shows where its head is.
//
// obj_director Create (the part in Demo_Objects.cpp's Create):
//     banner = -1;
//     var front = layer_get_id("FrontAssets");
//     if (front == -1) exit;
//     banner = layer_sequence_get_instance(layer_get_all_elements(front)[0]);
//     if (!asset_has_tags(banner.sequence.name, "steered")) exit;
//     var tracks = banner.sequence.tracks;
//     for (var i = 0; i < array_length(tracks); i++) {
//         if (tracks[i].name != "mover") continue;
//         var parts = tracks[i].tracks;
//         for (var j = 0; j < array_length(parts); j++) {
//             if (parts[j].name == "blend_multiply")
//                 parts[j].keyframes = array_reverse(parts[j].keyframes);
//         }
//     }
//
// obj_director Step (the part in Demo_Objects.cpp's Step):
//     if (is_struct(banner)) banner.speedScale = keyboard_check(ord("S")) ? 2 : 1;
//
// The status line's entry:
//     "head " + (is_struct(banner) ? string(banner.headPosition) : "-")
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

}  // namespace

void Demo_BannerSteerStart(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_SetMember(self, v_banner, ScriptVar(-1.0));
    const ScriptVar front = Compiled_CallBuiltin(b_layer_get_id, self, other, ScriptVar("FrontAssets"));
    if (front == ScriptVar(-1.0)) return;
    const ScriptVar elements = Compiled_CallBuiltin(b_layer_get_all_elements, self, other, front);
    const ScriptVar banner = Compiled_CallBuiltin(b_layer_sequence_get_instance, self, other, elements[0]);
    Compiled_SetMember(self, v_banner, banner);
    const ScriptVar sequence = Compiled_GetMember(banner, v_sequence);
    if (!Compiled_CallBuiltin(b_asset_has_tags, self, other, Compiled_GetMember(sequence, v_name),
                              ScriptVar("steered"))
             .Bool())
        return;
    const ScriptVar tracks = Compiled_GetMember(sequence, v_tracks);
    const double count = Compiled_CallBuiltin(b_array_length, self, other, tracks).Real();
    for (int32_t i = 0; i < count; ++i) {
        const ScriptVar track = tracks[i];
        if (!(Compiled_GetMember(track, v_name) == ScriptVar("mover"))) continue;
        const ScriptVar parts = Compiled_GetMember(track, v_tracks);
        const double partCount = Compiled_CallBuiltin(b_array_length, self, other, parts).Real();
        for (int32_t j = 0; j < partCount; ++j) {
            const ScriptVar part = parts[j];
            if (Compiled_GetMember(part, v_name) == ScriptVar("blend_multiply"))
                Compiled_SetMember(part, v_keyframes,
                                   Compiled_CallBuiltin(b_array_reverse, self, other,
                                                        Compiled_GetMember(part, v_keyframes)));
        }
    }
}

void Demo_BannerSteerStep(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar banner = Compiled_GetMember(self, v_banner);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, banner).Bool()) return;
    const bool held =
        Compiled_CallBuiltin(b_keyboard_check, self, other, Compiled_CallBuiltin(b_ord, self, other, ScriptVar("S")))
            .Bool();
    Compiled_SetMember(banner, v_speedScale, ScriptVar(held ? 2.0 : 1.0));
}

ScriptVar Demo_BannerHead(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar banner = Compiled_GetMember(self, v_banner);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, banner).Bool()) return ScriptVar("head -");
    return ScriptVar("head ") + Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(banner, v_headPosition));
}
