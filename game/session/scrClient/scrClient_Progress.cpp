// The asset scrClient, the world events of levels and experience (cases of
// scrClientJson's loop over a Deltas message).
//
// case "levelUp":
//     with (EntityFind(delta.entityId)) {
//         hp = delta.hp; maxHp = delta.maxHp; mp = delta.mp; maxMp = delta.maxMp;
//         level = delta.level; experience = delta.experience; moveSpeed = delta.moveSpeed;
//         currentAttributePoints = delta.currentAttributePoints;
//         var text = "You advanced from level " + string(level - 1) + " to level " + string(level);
//         with (objText) addText(draw_textGUI, text, global.room_speed * 5, undefined, undefined);
//     }
//     break;
// case "experienceGain":
//     with (EntityFind(delta.entityId)) {
//         if (delta.entityId == global.playerIns.entityId) {
//             try {
//                 if (global.timeStart == 0) global.timeStart = get_ms_now();
//                 global.timeActual = (get_ms_now() - global.timeStart) / 1000;
//                 global.experienceGained += delta.experienceGain;
//                 alarm[9] = global.room_speed * 2;
//                 if (alarm[9] > 0)
//                     global.experienceMinute = floor(global.experienceGained / global.timeActual * 3600);
//             } catch (e) {}
//         }
//         if (delta.worldInd != global.playerIns.worldInd) break;
//         experience += delta.experienceGain;
//         var gain = instance_create_layer(x, y, "Instances", objExpGainNew);
//         gain.text = delta.experienceGain;
//         gain.textColor = c_white;
//     }
//     break;
// case "levelDown":
//     with (EntityFind(delta.entityId)) {
//         hp = delta.hp; maxHp = delta.maxHp; mp = delta.mp; maxMp = delta.maxMp;
//         level = delta.level; experience = delta.experience; moveSpeed = delta.moveSpeed;
//         currentAttributePoints = delta.currentAttributePoints; attributePoints = delta.attributePoints;
//         show_message_async(deathMessage(delta.exploss));
//     }
//     break;
// case "expLoss":
//     with (EntityFind(delta.entityId)) {
//         experience = delta.experience;
//         currentAttributePoints = delta.currentAttributePoints; attributePoints = delta.attributePoints;
//         show_message_async(deathMessage(delta.exploss));
//     }
//     break;
//
// function deathMessage(lost) {
//     return "You died!\nBrave adventurer you met a sad fate!\nGods did a sacrifice to bring you back to life \n"
//         + "with a small sacrifice!\nYou lost " + string(lost) + " experience points.";
// }
//
// The first gain after the statistics start divides by no time or a few
// milliseconds: the figure is then infinite or very large until the next
// gain computes it from the longer time. A statistics global that
// holds no number ends the statistics steps for that gain (the rest of the
// event still runs), as does a local player that is gone. An entity whose
// experience is no number takes the gain as its experience. The floating
// number is not made past the step's feedback cap.
#include <cmath>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_progress_advanced{"You advanced from level "};
constinit CompiledString s_toLevel{" to level "};
constinit CompiledString s_died{
    "You died!\nBrave adventurer you met a sad fate!\nGods did a sacrifice to bring you back to life \n"
    "with a small sacrifice!\nYou lost "};
constinit CompiledString s_points{" experience points."};

constexpr double kStatisticsAlarm = 9;
constexpr double kProgressWhite = 16777215;

const DeltaField kLevel[] = {
    {v_hp, "hp", DeltaKind::Number},
    {v_maxHp, "maxHp", DeltaKind::Number},
    {v_mp, "mp", DeltaKind::Number},
    {v_maxMp, "maxMp", DeltaKind::Number},
    {v_level, "level", DeltaKind::Number},
    {v_experience, "experience", DeltaKind::Number},
    {v_moveSpeed, "moveSpeed", DeltaKind::Number},
    {v_currentAttributePoints, "currentAttributePoints", DeltaKind::Any},
};
const DeltaField kLevelDown[] = {
    {v_hp, "hp", DeltaKind::Number},
    {v_maxHp, "maxHp", DeltaKind::Number},
    {v_mp, "mp", DeltaKind::Number},
    {v_maxMp, "maxMp", DeltaKind::Number},
    {v_level, "level", DeltaKind::Number},
    {v_experience, "experience", DeltaKind::Number},
    {v_moveSpeed, "moveSpeed", DeltaKind::Number},
    {v_currentAttributePoints, "currentAttributePoints", DeltaKind::Any},
    {v_attributePoints, "attributePoints", DeltaKind::Any},
};
const DeltaField kExpLoss[] = {
    {v_experience, "experience", DeltaKind::Number},
    {v_currentAttributePoints, "currentAttributePoints", DeltaKind::Any},
    {v_attributePoints, "attributePoints", DeltaKind::Any},
};

ScriptVar DeathMessage(const ScriptVar& lost, VXObjectBase* self, VXObjectBase* other)
{
    return ScriptVar(s_died) + Compiled_CallBuiltin(b_string, self, other, lost) + ScriptVar(s_points);
}

// The statistics steps of a gain of the local player (self its instance).
void Statistics(const ScriptVar& gain, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar start = Compiled_GetGlobal(v_timeStart);
    const ScriptVar gained = Compiled_GetGlobal(v_experienceGained);
    if (!World_IsNumber(start) || !World_IsNumber(gained)) return;
    const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
    if (start.Real() == 0) Compiled_SetGlobal(v_timeStart, now);
    const double actual = (now.Real() - Compiled_GetGlobal(v_timeStart).Real()) / 1000.0;
    Compiled_SetGlobal(v_timeActual, ScriptVar(actual));
    const double total = gained.Real() + gain.Real();
    Compiled_SetGlobal(v_experienceGained, ScriptVar(total));
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(kStatisticsAlarm),
                         Compiled_GetGlobal(v_room_speed) * ScriptVar(2.0));
    if (Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(kStatisticsAlarm)).Real() > 0)
        Compiled_SetGlobal(v_experienceMinute, ScriptVar(std::floor(total / actual * 3600)));
}
}  // namespace

void scrClient_DeltaLevelUp(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"levelUp", delta, self, other};
    ScriptVar id, values[std::size(kLevel)];
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.ReadAll(kLevel, values)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        DeltaEvent::Copy(s, kLevel, values);
        const ScriptVar level = Compiled_GetMember(s, v_level);
        const ScriptVar text = ScriptVar(s_progress_advanced) + Compiled_CallBuiltin(b_string, s, o, level - ScriptVar(1.0)) +
                               ScriptVar(s_toLevel) + Compiled_CallBuiltin(b_string, s, o, level);
        scrClient_AddNotice(kObjText, "draw_textGUI", text, s, o);
    });
}

void scrClient_DeltaExperienceGain(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"experienceGain", delta, self, other};
    ScriptVar id, gain, world;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_experienceGain, "experienceGain", DeltaKind::Number, gain) ||
        !e.Read(v_worldInd, "worldInd", DeltaKind::Number, world))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (e.IsLocal(id)) Statistics(gain, s, o);
        const ScriptVar player = e.Player();
        if (!Compiled_CallBuiltin(b_instance_exists, s, o, player).Bool() ||
            Compiled_GetMember(player, v_worldInd) != world)
            return;
        const ScriptVar had = scrClient_Member(s, v_experience, "experience", o);
        Compiled_SetMember(s, v_experience, World_IsNumber(had) ? had + gain : gain);
        const ScriptVar shown =
            scrClient_Feedback(kObjExpGainNew, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o);
        if (shown == ScriptVar(kNoone)) return;
        Compiled_SetMember(shown, v_text, gain);
        Compiled_SetMember(shown, v_textColor, ScriptVar(kProgressWhite));
    });
}

void scrClient_DeltaLevelDown(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"levelDown", delta, self, other};
    ScriptVar id, lost, values[std::size(kLevelDown)];
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.ReadAll(kLevelDown, values) ||
        !e.Read(v_exploss, "exploss", DeltaKind::Number, lost))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        DeltaEvent::Copy(s, kLevelDown, values);
        scrClient_MessageBox(DeathMessage(lost, s, o), s, o);
    });
}

void scrClient_DeltaExpLoss(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"expLoss", delta, self, other};
    ScriptVar id, lost, values[std::size(kExpLoss)];
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.ReadAll(kExpLoss, values) ||
        !e.Read(v_exploss, "exploss", DeltaKind::Number, lost))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        DeltaEvent::Copy(s, kExpLoss, values);
        scrClient_MessageBox(DeathMessage(lost, s, o), s, o);
    });
}
