// The asset scrClient, the world events that show projectiles, effects and
// area markers whose outcome the server has decided (cases of
// scrClientJson's loop over a Deltas message).
//
// case "spawnProjectile":
//     var target = get_endpoint(delta.target);
//     var spr = is_string(delta.sprite) ? asset_get_index(delta.sprite) : delta.sprite;
//     with (EntityFind(delta.entityId)) if (worldInd == global.playerIns.worldInd) {
//         var p = instance_create_layer(x, y, "Instances", objProjectile);
//         p.sprite_index = spr; p.target = target; p.worldInd = delta.worldInd;
//         p.visible = global.playerIns.worldInd == p.worldInd;
//         p.targetPos = {x: target.x, y: target.y};
//         p.spd = delta.speed;
//         p.image_angle = point_direction(x, y, target.x, target.y);
//         if (variable_struct_exists(delta, "hitSpr")) {
//             var hit = asset_get_index(delta.hitSpr);
//             if (hit != -1) p.hitSpr = hit;
//         } else show_debug_message("no spr");
//     }
//     break;
// case "spawnEffect":
//     var target = get_endpoint(delta.target);
//     if (target.worldInd == global.playerIns.worldInd) {
//         var fx = instance_create_layer(target.x, target.y, "Instances", objEffect,
//                                        {sprite_index: asset_get_index(delta.sprite)});
//         show_debug_message("Created effect with sprite: " + string(delta.sprite) + " (" + string(fx.sprite_index) + ")");
//     }
//     break;
// case "actionRadius":
//     var spr = asset_get_index(delta.spriteStr);
//     var world = delta.target.targetPos.worldInd;
//     if (variable_struct_exists(delta.target, "id")) with (EntityFind(delta.target.id)) world = worldInd;
//     if (world != global.playerIns.worldInd) break;
//     for (var i = 0; i < array_length(delta.points); i++) {
//         var m = instance_create_layer(delta.points[i].x * 32 + 16, delta.points[i].y * 32 + 16, "Instances", objEffect);
//         m.target = noone; m.sprite_index = spr;
//     }
//     break;
//
// get_endpoint(t): with an id, the instance EntityFind gives (noone when the
// client holds none active); else {worldInd: t.targetPos.worldInd,
// x: t.targetPos.x * 32, y: t.targetPos.y * 32}.
//
// Decided here: a projectile whose target resolves to nothing (an entity the
// client does not hold) is not made. A target designation without a usable
// id or targetPos, a sprite of another kind than a name or a number, and
// points that are not tile structs drop the event with a trace.
#include "foundation/Session.h"
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_projectiles_id{"id"};
constinit CompiledString s_hitSpr{"hitSpr"};
constinit CompiledString s_noSpr{"no spr"};
constinit CompiledString s_created{"Created effect with sprite: "};
constinit CompiledString s_projectiles_open{" ("};
constinit CompiledString s_projectiles_close{")"};

bool ProjectilesIsStruct(const ScriptVar& v, VXObjectBase* s, VXObjectBase* o)
{
    return Compiled_CallBuiltin(b_is_struct, s, o, v).Bool();
}

// A target designation: a struct with an entity id, or with a targetPos of
// tile numbers and a world. Checked where it enters.
bool TargetSound(const DeltaEvent& e, const ScriptVar& t, bool& hasId)
{
    if (!ProjectilesIsStruct(t, e.self, e.other)) return false;
    hasId = Compiled_CallBuiltin(b_variable_struct_exists, e.self, e.other, t, s_projectiles_id).Bool();
    if (hasId) return World_IsEntityId(Compiled_GetMember(t, v_id));
    const ScriptVar pos = Compiled_GetMember(t, v_targetPos);
    return ProjectilesIsStruct(pos, e.self, e.other) && World_IsNumber(Compiled_GetMember(pos, v_x)) &&
           World_IsNumber(Compiled_GetMember(pos, v_y)) && World_IsNumber(Compiled_GetMember(pos, v_worldInd));
}

// get_endpoint: the entity's active instance (undefined when none) or the
// tile's corner point.
ScriptVar Endpoint(const ScriptVar& t, bool hasId, VXObjectBase* s, VXObjectBase* o)
{
    if (hasId) {
        ScriptVar found;
        const DeltaEvent e{"", t, s, o};
        e.ToEntity(Compiled_GetMember(t, v_id), [&](VXObjectBase* ins, VXObjectBase*) {
            found = Compiled_GetMember(ins, v_id);
        });
        return found;
    }
    const ScriptVar pos = Compiled_GetMember(t, v_targetPos);
    ScriptVar point = Compiled_NewStruct();
    Compiled_SetMember(point, v_worldInd, Compiled_GetMember(pos, v_worldInd));
    Compiled_SetMember(point, v_x, Compiled_GetMember(pos, v_x) * ScriptVar(kTile));
    Compiled_SetMember(point, v_y, Compiled_GetMember(pos, v_y) * ScriptVar(kTile));
    return point;
}

ScriptVar Single(const ScriptVar& v) { return ScriptVar(double(float(v.Real()))); }
}  // namespace

void scrClient_DeltaSpawnProjectile(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"spawnProjectile", delta, self, other};
    ScriptVar id, world, speed;
    if (!e.Id(id) || !e.Number(v_worldInd, "worldInd", world) || !e.Number(v_speed, "speed", speed)) return;
    const ScriptVar designation = e.Get(v_target);
    bool hasId = false;
    if (!TargetSound(e, designation, hasId)) return e.Drop("target");
    const ScriptVar sprite = e.Get(v_sprite);
    ScriptVar spr;
    if (sprite.Kind() == VALUE_STRING)
        spr = Compiled_CallBuiltin(b_asset_get_index, self, other, sprite);
    else if (World_IsNumber(sprite))
        spr = sprite;
    else
        return e.Drop("sprite");
    // A hitSpr that names no sprite (of another kind too) leaves the
    // projectile's default: no hit effect, no message.
    const bool hasHit = Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, s_hitSpr).Bool();
    const ScriptVar hitName = hasHit ? e.Get(v_hitSpr) : ScriptVar();
    const ScriptVar target = Endpoint(designation, hasId, self, other);
    if (target.Kind() == VALUE_UNDEFINED) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        const ScriptVar sx = Compiled_GetMember(s, v_x), sy = Compiled_GetMember(s, v_y);
        const ScriptVar p = scrClient_Feedback(kObjProjectile, sx, sy, s, o);
        if (!Compiled_CallBuiltin(b_instance_exists, s, o, p).Bool()) return;
        const ScriptVar tx = Compiled_GetMember(target, v_x), ty = Compiled_GetMember(target, v_y);
        Compiled_SetMember(p, v_sprite_index, spr);
        Compiled_SetMember(p, v_target, target);
        Compiled_SetMember(p, v_worldInd, world);
        Compiled_SetMember(p, v_visible, ScriptVar(scrClient_InPlayerWorld(world, s, o)));
        ScriptVar pos = Compiled_NewStruct();
        Compiled_SetMember(pos, v_x, tx);
        Compiled_SetMember(pos, v_y, ty);
        Compiled_SetMember(p, v_targetPos, pos);
        Compiled_SetMember(p, v_spd, speed);
        Compiled_SetMember(p, v_image_angle, Compiled_CallBuiltin(b_point_direction, s, o, Single(sx), Single(sy),
                                                                  Single(tx), Single(ty)));
        if (hasHit) {
            const ScriptVar hit = hitName.Kind() == VALUE_STRING ? Compiled_CallBuiltin(b_asset_get_index, s, o, hitName)
                                                                 : ScriptVar(-1.0);
            if (hit != ScriptVar(-1.0)) Compiled_SetMember(p, v_hitSpr, hit);
        } else {
            Compiled_CallBuiltin(b_show_debug_message, s, o, s_noSpr);
        }
    });
}

void scrClient_DeltaSpawnEffect(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"spawnEffect", delta, self, other};
    const ScriptVar designation = e.Get(v_target);
    bool hasId = false;
    if (!TargetSound(e, designation, hasId)) return e.Drop("target");
    // A sprite that names none (of another kind too) is the index -1.
    const ScriptVar sprite = e.Get(v_sprite);
    const ScriptVar spr =
        sprite.Kind() == VALUE_STRING ? Compiled_CallBuiltin(b_asset_get_index, self, other, sprite) : ScriptVar(-1.0);
    const ScriptVar target = Endpoint(designation, hasId, self, other);
    if (target.Kind() == VALUE_UNDEFINED) return;
    if (!scrClient_InPlayerWorld(Compiled_GetMember(target, v_worldInd), self, other)) return;
    const ScriptVar fx = scrClient_Feedback(
        kObjEffect, Compiled_GetMember(target, v_x), Compiled_GetMember(target, v_y), self, other,
        scrClient_SpriteCreation(spr));
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, fx).Bool()) return;
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_created) + Compiled_CallBuiltin(b_string, self, other, sprite) + ScriptVar(s_projectiles_open) +
                             Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(fx, v_sprite_index)) +
                             ScriptVar(s_projectiles_close));
}

void scrClient_DeltaActionRadius(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"actionRadius", delta, self, other};
    const ScriptVar designation = e.Get(v_target);
    if (!ProjectilesIsStruct(designation, self, other)) return e.Drop("target");
    const ScriptVar spriteStr = e.Get(v_spriteStr);
    const ScriptVar points = e.Get(v_points);
    if (!Compiled_CallBuiltin(b_is_array, self, other, points).Bool()) return e.Drop("points");
    for (int32_t i = 0; i < points.Length(); ++i) {
        const ScriptVar p = points[i];
        if (!ProjectilesIsStruct(p, self, other) || !World_IsNumber(Compiled_GetMember(p, v_x)) ||
            !World_IsNumber(Compiled_GetMember(p, v_y)))
            return e.Drop("points[].x/y");
    }
    // A spriteStr that names no sprite (of another kind too) is the index -1.
    const ScriptVar spr = spriteStr.Kind() == VALUE_STRING
                              ? Compiled_CallBuiltin(b_asset_get_index, self, other, spriteStr)
                              : ScriptVar(-1.0);
    // The world: the held entity's, else the tile's.
    ScriptVar world;
    bool found = false;
    const ScriptVar id = Compiled_GetMember(designation, v_id);
    if (World_IsEntityId(id))
        e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
            world = Compiled_GetMember(s, v_worldInd);
            found = true;
        });
    if (!found) {
        const ScriptVar pos = Compiled_GetMember(designation, v_targetPos);
        if (!ProjectilesIsStruct(pos, self, other)) return e.Drop("target.targetPos");
        world = Compiled_GetMember(pos, v_worldInd);
    }
    if (!scrClient_InPlayerWorld(world, self, other)) return;
    const ScriptVar half(kTile / 2), tile(kTile);
    for (int32_t i = 0; i < points.Length(); ++i) {
        const ScriptVar p = points[i];
        const ScriptVar m = scrClient_Feedback(kObjEffect, Compiled_GetMember(p, v_x) * tile + half,
                                               Compiled_GetMember(p, v_y) * tile + half, self, other);
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, m).Bool()) continue;
        Compiled_SetMember(m, v_target, ScriptVar(kNoone));
        Compiled_SetMember(m, v_sprite_index, spr);
    }
}
