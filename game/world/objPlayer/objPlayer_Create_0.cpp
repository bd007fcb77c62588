// objPlayer, Create: the signed-in character (and, through objOtherPlayer,
// every other player). The outfit is drawn as six layer sprites whose
// names join outfit, action, facing letter and layer part.
//
// randomize();
// analyzer_state = int64(2);
// sessionTimer = 0;
// underRoof = false;
// alarm[0] = room_speed;
// outfit = "player";
// action = "Stand";
// face = "S";
// didSetup = false;
// inviteId = undefined;
// event_inherited();
// setup = function() { applySprites(); didSetup = true; }
// applySprites = function() {
//     if (!is_string(face)) face = scrFaceToCompassStr(face);
//     feet_sprite = asset_get_index(outfit + action + face + "F");
//     legs_sprite = asset_get_index(outfit + action + face + "L");
//     body_sprite = asset_get_index(outfit + action + face + "B");
//     head_sprite = asset_get_index(outfit + action + face + "H");
//     hand_sprite = asset_get_index(outfit + action + face + "hands");
//     face_sprite = asset_get_index(outfit + action + face + "faces");
//     image_speed = 0.125 * room_speed * delta_time / 1000000;
// }
//
// The outfit comes from the server: its name only ever looks a sprite up
// (a name that is no sprite's gives -1, as a missing one does), and a value
// that is no string is used by its text form.
#include "foundation/World.h"
#include "world/objPlayer/objPlayer_BanNotice.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_player{"player"};
constinit CompiledString s_objPlayerCreate0_Stand{"Stand"};
constinit CompiledString s_objPlayerCreate0_S{"S"};
constexpr double kObjPlayerCreate0AssetSprite = 1;

// The six layers in the order they are looked up: variable and name part.
struct OutfitLayer {
    const CompiledVariable& sprite;
    const char* part;
};
const OutfitLayer kOutfitLayers[] = {
    {v_feet_sprite, "F"},     {v_legs_sprite, "L"},      {v_body_sprite, "B"},
    {v_head_sprite, "H"},     {v_hand_sprite, "hands"},  {v_face_sprite, "faces"},
};
}  // namespace

// A layer sprite by name: its index, -1 when no sprite has the name.
ScriptVar objPlayer_OutfitSprite(VXObjectBase* self, VXObjectBase* other, const ScriptVar& name)
{
    if (Compiled_CallBuiltin(b_asset_get_type, self, other, name) != ScriptVar(kObjPlayerCreate0AssetSprite)) return ScriptVar(-1.0);
    return Compiled_CallBuiltin(b_asset_get_index, self, other, name);
}

// The six layers of outfit + action + face (sprite_change shares it).
void objPlayer_LookUpLayers(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar stem = Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_outfit)) +
                           Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_action)) +
                           Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_face));
    for (const OutfitLayer& layer : kOutfitLayers)
        Compiled_SetMember(self, layer.sprite, objPlayer_OutfitSprite(self, other, stem + ScriptVar(layer.part)));
}

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objPlayer_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objPlayer_Create_0_entry, self, result, argc, args);
    frame.Line(18);
    const ScriptVar face = Compiled_GetMember(self, v_face);
    if (!Compiled_CallBuiltin(b_is_string, self, other, face).Bool())
        Compiled_SetMember(self, v_face, Compiled_CallScript(dvl_Script_scrFaceToCompassStr, self, other, face));
    frame.Line(19);
    objPlayer_LookUpLayers(self, other);
    frame.Line(25);
    Compiled_SetMember(self, v_image_speed,
                       ScriptVar(0.125) * Compiled_GetGlobal(v_room_speed) * Compiled_GetGlobal(v_delta_time) /
                           ScriptVar(1000000.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_setup_dvl_Object_objPlayer_Create_0)
{
    CompiledFrame frame(dvl_Script_setup_dvl_Object_objPlayer_Create_0_entry, self, result, argc, args);
    frame.Line(16);
    Compiled_CallMethod(Compiled_GetMember(self, v_applySprites), self, other);
    Compiled_SetMember(self, v_didSetup, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objPlayer_Create_0)
{
    CompiledFrame frame(dvl_Object_objPlayer_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_randomize, self, other);
    frame.Line(2);
    Compiled_SetMember(self, v_analyzer_state, Compiled_CallBuiltin(b_int64, self, other, ScriptVar(2.0)));
    Compiled_SetMember(self, v_sessionTimer, ScriptVar(0.0));
    Compiled_SetMember(self, v_underRoof, ScriptVar(false));
    frame.Line(5);
    objPlayer_ArmBanNotice(self, other);
    frame.Line(6);
    Compiled_SetMember(self, v_outfit, s_player);
    Compiled_SetMember(self, v_action, s_objPlayerCreate0_Stand);
    Compiled_SetMember(self, v_face, s_objPlayerCreate0_S);
    Compiled_SetMember(self, v_didSetup, ScriptVar(false));
    Compiled_SetMember(self, v_inviteId, ScriptVar());
    frame.Line(11);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(12);
    ScriptVar method;
    Method_Create(&method.Value(), dvl_Script_setup_dvl_Object_objPlayer_Create_0, self);
    Compiled_SetMember(self, v_setup, method);
    frame.Line(13);
    ScriptVar sprites;
    Method_Create(&sprites.Value(), dvl_Script_applySprites_dvl_Object_objPlayer_Create_0, self);
    Compiled_SetMember(self, v_applySprites, sprites);
    return frame.Return();
}
