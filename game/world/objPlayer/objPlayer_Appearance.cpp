// The appearance of a player character (both player objects).
//
// function drawAppearance() {
//     var args = [image_index, draw_x, draw_y, image_xscale, image_yscale, image_angle];
//     if (face != "N") {
//         if (sprite_exists(hand_sprite)) draw_sprite_ext(hand_sprite, ..., image_blend, image_alpha);
//         if (sprite_exists(face_sprite)) draw_sprite_ext(face_sprite, ..., image_blend, image_alpha);
//     } else if (sprite_exists(hand_sprite)) draw_sprite_ext(hand_sprite, ..., image_blend, image_alpha);
//     if (sprite_exists(feet_sprite)) draw_sprite_ext(feet_sprite, ..., feet_sprite_color, image_alpha);
//     if (sprite_exists(legs_sprite)) draw_sprite_ext(legs_sprite, ..., legs_sprite_color, image_alpha);
//     if (sprite_exists(body_sprite)) draw_sprite_ext(body_sprite, ..., body_sprite_color, image_alpha);
//     if (sprite_exists(head_sprite)) draw_sprite_ext(head_sprite, ..., head_sprite_color, image_alpha);
//     var sx = draw_x + 4, sy = draw_y - 11;
//     var skulls = pvp.timer.skullExpire, names = variable_struct_get_names(skulls);
//     array_sort(names, true);
//     for (var i = 0; i < array_length(names); i++) {
//         var k = names[i], value = skulls[$ k];
//         if (value == pointer_null) continue;
//         if (k == "yellow") {
//             var listed = is_struct(value) ? value : {};
//             if (!variable_struct_exists(listed, global.playerIns._id)) continue;
//             draw_sprite_ext(530, 2, sx, sy, 0.35, 0.35, 0, c_white, 1);
//         } else draw_sprite_ext(530, global.Skull_ind[$ k], sx, sy, 0.35, 0.35, 0, c_white, 1);
//         break;
//     }
//     if (partyId != pointer_null && partyId == global.playerIns.partyId)
//         draw_sprite_ext(partyId == entityId ? 835 : 709, 0, sx, sy + 6, 0.35, 0.35, 0, c_white, 1);
//     if (guild != -1) {
//         try {
//             var mark = 1045;
//             if (guild.warmode == false) mark = 1045;
//             else if (guild.name == global.playerIns.guild.name) mark = 956;
//             else if (guild.enemy == global.playerIns.guild.name) mark = 858;
//             draw_sprite_ext(mark, 0, sx, sy + 12, 0.45, 0.45, 0, c_white, 1);
//         } catch (e) { show_debug_message("###### GUILD CRASH"); }
//     }
// }
//
// Record values come from the server and are read with care: a colour is
// its low 24 bits (white for a value that is no number); a record without
// pvp.timer.skullExpire, and a skull kind that Skull_ind does not name,
// show no skull; a missing partyId or guild counts as none.
#include "world/objPlayer/objPlayer_Appearance.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Script_Exception.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objPlayerAppearance_N{"N"};
constinit CompiledString s_objPlayerAppearance_yellow{"yellow"};
constinit CompiledString s_guildCrash{"###### GUILD CRASH"};

constexpr double kSprSkull = 530;
constexpr double kSprParty = 709;
constexpr double kSprPartyLeader = 835;
constexpr double kSprGuild = 1045;
constexpr double kSprGuildAlly = 956;
constexpr double kSprGuildEnemy = 858;
constexpr double kObjPlayerAppearanceWhite = 16777215;
constexpr double kYellowSkull = 2;

// The four body layers with their colours, in drawing order.
struct BodyLayer {
    const CompiledVariable& sprite;
    const CompiledVariable& colour;
    const char* colourName;
};
const BodyLayer kBodyLayers[] = {
    {v_feet_sprite, v_feet_sprite_color, "feet_sprite_color"},
    {v_legs_sprite, v_legs_sprite_color, "legs_sprite_color"},
    {v_body_sprite, v_body_sprite_color, "body_sprite_color"},
    {v_head_sprite, v_head_sprite_color, "head_sprite_color"},
};

struct Painter {
    VXObjectBase* self;
    VXObjectBase* other;
    ScriptVar frame, x, y, xscale, yscale, angle, alpha;

    void Layer(const ScriptVar& sprite, const ScriptVar& colour) const
    {
        if (!Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool()) return;
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, sprite, frame, x, y, xscale, yscale, angle, colour, alpha);
    }
    void Mark(double sprite, const ScriptVar& image, const ScriptVar& mx, const ScriptVar& my, double scale) const
    {
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(sprite), image, mx, my, ScriptVar(scale),
                             ScriptVar(scale), ScriptVar(0.0), ScriptVar(kObjPlayerAppearanceWhite), ScriptVar(1.0));
    }
};

ScriptVar LayerColour(const ScriptVar& colour)
{
    if (!World_IsNumber(colour)) return ScriptVar(kObjPlayerAppearanceWhite);
    const double c = colour.Real();
    if (c < -9.2e18 || c > 9.2e18) return ScriptVar(kObjPlayerAppearanceWhite);
    return ScriptVar(double(int64_t(c) & 0xFFFFFF));
}

bool IsStruct(VXObjectBase* self, VXObjectBase* other, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

// The skull shown for the record's skull kinds: red before white before
// yellow (their names' order); -1 for none.
double SkullFrame(VXObjectBase* self, VXObjectBase* other, const ScriptVar& none)
{
    const ScriptVar pvp = scrClient_Member(self, v_pvp, "pvp", other);
    if (!IsStruct(self, other, pvp)) return -1;
    const ScriptVar timer = scrClient_Member(pvp, v_timer, "timer", self, other);
    if (!IsStruct(self, other, timer)) return -1;
    const ScriptVar skulls = scrClient_Member(timer, v_skullExpire, "skullExpire", self, other);
    if (!IsStruct(self, other, skulls)) return -1;
    const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, self, other, skulls);
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < names.Length(); ++i) {
        const ScriptVar name = names[i];
        if (name.Kind() == VALUE_STRING) sorted.emplace_back(name.Text());
    }
    std::sort(sorted.begin(), sorted.end());
    const ScriptVar kinds = Compiled_GetGlobal(v_Skull_ind);
    for (const std::string& name : sorted) {
        const ScriptVar key(name.c_str());
        const ScriptVar value = Compiled_CallBuiltin(b_variable_struct_get, self, other, skulls, key);
        if (value.Kind() == VALUE_UNDEFINED || value == none) continue;
        if (key == s_objPlayerAppearance_yellow) {
            if (!IsStruct(self, other, value)) continue;
            const ScriptVar player = Compiled_GetGlobal(v_playerIns);
            const ScriptVar id = scrClient_Member(player, v__id, "_id", self, other);
            if (id.Kind() == VALUE_UNDEFINED) continue;
            const ScriptVar idText = Compiled_CallBuiltin(b_string, self, other, id);
            if (!Compiled_CallBuiltin(b_variable_struct_exists, self, other, value, idText).Bool()) continue;
            return kYellowSkull;
        }
        if (!IsStruct(self, other, kinds) ||
            !Compiled_CallBuiltin(b_variable_struct_exists, self, other, kinds, key).Bool())
            continue;
        const ScriptVar image = Compiled_CallBuiltin(b_variable_struct_get, self, other, kinds, key);
        if (World_IsNumber(image)) return image.Real();
    }
    return -1;
}
}  // namespace

void objPlayer_DrawAppearance(VXObjectBase* self, VXObjectBase* other)
{
    const Painter paint{self,
                        other,
                        Compiled_GetMember(self, v_image_index),
                        Compiled_GetMember(self, v_draw_x),
                        Compiled_GetMember(self, v_draw_y),
                        Compiled_GetMember(self, v_image_xscale),
                        Compiled_GetMember(self, v_image_yscale),
                        Compiled_GetMember(self, v_image_angle),
                        Compiled_GetMember(self, v_image_alpha)};
    const ScriptVar blend = Compiled_GetMember(self, v_image_blend);
    paint.Layer(Compiled_GetMember(self, v_hand_sprite), blend);
    if (Compiled_GetMember(self, v_face) != s_objPlayerAppearance_N) paint.Layer(Compiled_GetMember(self, v_face_sprite), blend);
    for (const BodyLayer& layer : kBodyLayers)
        paint.Layer(Compiled_GetMember(self, layer.sprite),
                    LayerColour(scrClient_Member(self, layer.colour, layer.colourName, other)));

    const ScriptVar sx = paint.x + ScriptVar(4.0), sy = paint.y - ScriptVar(11.0);
    const ScriptVar none = Compiled_GetGlobal(v_pointer_null);
    const double skull = SkullFrame(self, other, none);
    if (skull >= 0) paint.Mark(kSprSkull, ScriptVar(skull), sx, sy, 0.35);

    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar party = scrClient_Member(self, v_partyId, "partyId", other);
    if (party.Kind() != VALUE_UNDEFINED && party != none &&
        party == scrClient_Member(player, v_partyId, "partyId", self, other)) {
        const bool leader = party == Compiled_GetMember(self, v_entityId);
        paint.Mark(leader ? kSprPartyLeader : kSprParty, ScriptVar(0.0), sx, sy + ScriptVar(6.0), 0.35);
    }

    const ScriptVar guild = scrClient_Member(self, v_guild, "guild", other);
    if (guild.Kind() != VALUE_UNDEFINED && guild != ScriptVar(-1.0)) {
        try {
            double mark = kSprGuild;
            if (Compiled_GetMember(guild, v_warmode) == ScriptVar(false)) {
                mark = kSprGuild;
            } else {
                const ScriptVar ours = Compiled_GetMember(Compiled_GetMember(player, v_guild), v_name);
                if (Compiled_GetMember(guild, v_name) == ours)
                    mark = kSprGuildAlly;
                else if (Compiled_GetMember(guild, v_enemy) == ours)
                    mark = kSprGuildEnemy;
            }
            paint.Mark(mark, ScriptVar(0.0), sx, sy + ScriptVar(12.0), 0.45);
        } catch (const VXDVLException&) {
            Compiled_CallBuiltin(b_show_debug_message, self, other, s_guildCrash);
        }
    }
}
