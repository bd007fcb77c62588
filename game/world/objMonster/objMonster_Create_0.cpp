// objMonster, Create: a monster of the world. Its sprite comes from a fixed
// table of sprite sets chosen by its name: one sprite per action (walking
// or standing) and facing.
//
// face = "S";
// action = "Stand";
// didSetup = false;
// hp = 0;
// maxHp = 0;
// event_inherited();
// applySprites = function() {
//     if (!is_string(face)) face = scrFaceToCompassStr(face);
//     static sets = [ ["Phantom", 0], ["Vampire", 1], ... ];     (26 names, 21 sets)
//     for (var i = 0; i < array_length(sets); i++) if (sets[i][0] == name) {
//         var columns = MONSTER_SPRITES[sets[i][1]];                (stand E W N S, walk E W N S)
//         var k = action == "Walk" ? 4 : 0;
//         switch (face) {
//         case "E": sprite_index = columns[k]; break;
//         case "W": sprite_index = columns[k + 1]; break;
//         case "N": sprite_index = columns[k + 2]; break;
//         case "S": sprite_index = columns[k + 3]; break;
//         }
//         break;
//     }
//     var f = global.room_speed * (delta_time / 1000000);
//     image_speed = moveSpeed * 2.5 * f;
// }
// setup = function() { applySprites(); didSetup = true; }
#include <string_view>

#include "foundation/World.h"
#include "world/objMonster/objMonster_Sprites.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_objMonsterCreate0_S{"S"};
constinit CompiledString s_objMonsterCreate0_Stand{"Stand"};
constinit CompiledString s_objMonsterCreate0_Walk{"Walk"};
constinit CompiledString s_objMonsterCreate0_E{"E"};
constinit CompiledString s_objMonsterCreate0_W{"W"};
constinit CompiledString s_objMonsterCreate0_N{"N"};
// The facings in a set's column order.
constexpr const CompiledString* kFaces[4] = {&s_objMonsterCreate0_E, &s_objMonsterCreate0_W, &s_objMonsterCreate0_N,
                                             &s_objMonsterCreate0_S};

void ObjMonsterCreate0Bind(VXObjectBase* self, const CompiledVariable& name, CompiledFunction function)
{
    ScriptVar method;
    Method_Create(&method.Value(), function, self);
    Compiled_SetMember(self, name, method);
}
}  // namespace

int Monster_SpriteSet(const RValue& name)
{
    if (name.Kind() != VALUE_STRING) return -1;
    const char* chars = RValue_StringText(&name);
    const std::string_view text(chars ? chars : "");
    for (const MonsterName& entry : kMonsterNames)
        if (text == entry.name) return entry.set;
    return -1;
}

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objMonster_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objMonster_Create_0_entry, self, result, argc, args);
    frame.Line(8);
    const RValue* face = Compiled_PeekMember(self, v_face);
    if ((face ? face->Kind() : Compiled_GetMember(self, v_face).Kind()) != VALUE_STRING)
        Compiled_SetMember(self, v_face,
                           Compiled_CallScript(dvl_Script_scrFaceToCompassStr, self, other,
                                               Compiled_GetMember(self, v_face)));
    frame.Line(10);
    // The name and the facing are read in place when they are the
    // monster's own members (nothing runs between the read and its use).
    const RValue* name = Compiled_PeekMember(self, v_name);
    const int set = name ? Monster_SpriteSet(*name) : Monster_SpriteSet(Compiled_GetMember(self, v_name).Value());
    if (set >= 0) {
        frame.Line(12);
        const int column = Compiled_MemberEquals(self, v_action, s_objMonsterCreate0_Walk) ? 4 : 0;
        frame.Line(13);
        const RValue* faceNow = Compiled_PeekMember(self, v_face);
        const int facing = faceNow ? Compiled_SelectString(*faceNow, kFaces, 4)
                                   : Compiled_SelectString(Compiled_GetMember(self, v_face).Value(), kFaces, 4);
        if (facing >= 0)
            Compiled_SetMember(self, v_sprite_index, ScriptVar(double(kMonsterSprites[set][column + facing])));
    }
    frame.Line(22);
    const ScriptVar f = Compiled_GetGlobal(v_room_speed) * (Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0));
    frame.Line(23);
    Compiled_SetMember(self, v_image_speed, Compiled_GetMember(self, v_moveSpeed) * ScriptVar(2.5) * f);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_setup_dvl_Object_objMonster_Create_0)
{
    CompiledFrame frame(dvl_Script_setup_dvl_Object_objMonster_Create_0_entry, self, result, argc, args);
    frame.Line(25);
    Compiled_CallOwnMember(self, v_applySprites, other);
    Compiled_SetMember(self, v_didSetup, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objMonster_Create_0)
{
    CompiledFrame frame(dvl_Object_objMonster_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_face, s_objMonsterCreate0_S);
    frame.Line(2);
    Compiled_SetMember(self, v_action, s_objMonsterCreate0_Stand);
    frame.Line(3);
    Compiled_SetMember(self, v_didSetup, ScriptVar(false));
    frame.Line(4);
    Compiled_SetMember(self, v_hp, ScriptVar(0.0));
    frame.Line(5);
    Compiled_SetMember(self, v_maxHp, ScriptVar(0.0));
    frame.Line(6);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(7);
    ObjMonsterCreate0Bind(self, v_applySprites, dvl_Script_applySprites_dvl_Object_objMonster_Create_0);
    frame.Line(25);
    ObjMonsterCreate0Bind(self, v_setup, dvl_Script_setup_dvl_Object_objMonster_Create_0);
    return frame.Return();
}
