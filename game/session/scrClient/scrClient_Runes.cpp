// The asset scrClient, the world events that play the rune and exhaustion
// animations on an entity (cases of scrClientJson's loop over a Deltas
// message).
//
// case "runeCreate":
//     with (EntityFind(delta.entityId))
//         if (global.playerIns.worldInd == worldInd)
//             instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 139});
//     if (global.playerIns.entityId == delta.entityId) with (objGUI) hotkey_count();
//     break;
// case "playerExhaust":
//     with (EntityFind(delta.entityId)) if (global.playerIns.worldInd == worldInd) {
//         instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 765});
//         with (instance_position(x, y, objEffect))
//             for (var i = 0; i < array_length(sprite_spell); i++)
//                 if (sprite_spell[i] == sprite_index) { instance_destroy(); break; }
//     }
//     break;
//
// hotkey_count runs with each HUD instance as self: it recounts that HUD's
// own bar.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kSprRune = 139;
constexpr double kSprExhaust = 765;

void EffectAt(VXObjectBase* s, VXObjectBase* o, double sprite)
{
    scrClient_Feedback(kObjEffect, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o,
                       scrClient_SpriteCreation(ScriptVar(sprite)));
}
}  // namespace

void scrClient_DeltaRuneCreate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"runeCreate", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) EffectAt(s, o, kSprRune);
    });
    if (!e.IsLocal(id)) return;
    e.ToAll(kObjGUI, [](VXObjectBase* s, VXObjectBase* o) { Compiled_CallScript(dvl_Script_hotkey_count, s, o); });
}

void scrClient_DeltaPlayerExhaust(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"playerExhaust", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        EffectAt(s, o, kSprExhaust);
        const ScriptVar found = Compiled_CallBuiltin(b_instance_position, s, o, Compiled_GetMember(s, v_x),
                                                     Compiled_GetMember(s, v_y), ScriptVar(kObjEffect));
        VXObjectBase* fs = s;
        VXObjectBase* fo = o;
        SWithIterator it;
        if (it.Begin(&fs, &fo, &found.Value()) > 0) {
            do {
                const ScriptVar spells = Compiled_GetMember(fs, v_sprite_spell);
                const ScriptVar sprite = Compiled_GetMember(fs, v_sprite_index);
                if (Compiled_CallBuiltin(b_is_array, fs, fo, spells).Bool())
                    for (int32_t i = 0; i < spells.Length(); ++i)
                        if (spells[i] == sprite) {
                            Compiled_CallBuiltin(b_instance_destroy, fs, fo);
                            break;
                        }
            } while (it.Next(&fs));
        }
        it.End(&fs, &fo);
    });
}
