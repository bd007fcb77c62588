// The asset scrClient, the world events of skills (cases of scrClientJson's
// loop over a Deltas message).
//
// case "skillUp":
//     with (EntityFind(delta.entityId)) {
//         skills[$ delta.skillName] = delta.skill;
//         var text = "You advanced to " + string(delta.skillName) + " skill "
//             + string(variable_struct_get(skills, delta.skillName).level);
//         with (objText) addText(draw_textGUI, text, global.room_speed * 5, undefined, undefined);
//     }
//     break;
// case "skillUpdate":
//     with (EntityFind(delta.entityId)) { skills = delta.skills; bonusSkills = delta.bonusSkills; }
//     break;
// case "skillGain":
//     with (EntityFind(delta.entityId)) {
//         var rec = variable_struct_get(skills, delta.skillName);
//         rec.tick = rec.tick + delta.tick;
//     }
//     break;
//
// The skill record must be a struct with a numeric level, the skill name a
// text. skillUp on an entity whose skills is no struct gives it a struct
// holding the one skill. skillGain for a skill the entity lacks, or whose
// record or tick is no number, changes nothing (one trace).
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_skills_advanced{"You advanced to "};
constinit CompiledString s_skill{" skill "};
}  // namespace

void scrClient_DeltaSkillUp(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"skillUp", delta, self, other};
    ScriptVar id, name, skill;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_skillName, "skillName", DeltaKind::String, name) ||
        !e.Read(v_skill, "skill", DeltaKind::Struct, skill))
        return;
    if (!World_IsNumber(Compiled_GetMember(skill, v_level))) return e.Drop("skill.level");
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        ScriptVar skills = scrClient_Member(s, v_skills, "skills", o);
        if (!Compiled_CallBuiltin(b_is_struct, s, o, skills).Bool()) {
            skills = Compiled_NewStruct();
            Compiled_SetMember(s, v_skills, skills);
        }
        Compiled_CallBuiltin(b_variable_struct_set, s, o, skills, name, skill);
        const ScriptVar stored = Compiled_CallBuiltin(b_variable_struct_get, s, o, skills, name);
        const ScriptVar text = ScriptVar(s_skills_advanced) + Compiled_CallBuiltin(b_string, s, o, name) + ScriptVar(s_skill) +
                               Compiled_CallBuiltin(b_string, s, o, Compiled_GetMember(stored, v_level));
        scrClient_AddNotice(kObjText, "draw_textGUI", text, s, o);
    });
}

void scrClient_DeltaSkillUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"skillUpdate", delta, self, other};
    ScriptVar id, skills, bonus;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_skills, "skills", DeltaKind::Struct, skills) ||
        !e.Read(v_bonusSkills, "bonusSkills", DeltaKind::Any, bonus))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, v_skills, skills);
        Compiled_SetMember(s, v_bonusSkills, bonus);
    });
}

void scrClient_DeltaSkillGain(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"skillGain", delta, self, other};
    ScriptVar id, name, tick;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_skillName, "skillName", DeltaKind::String, name) ||
        !e.Read(v_tick, "tick", DeltaKind::Number, tick))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar skills = scrClient_Member(s, v_skills, "skills", o);
        const ScriptVar rec = Compiled_CallBuiltin(b_is_struct, s, o, skills).Bool()
                                  ? Compiled_CallBuiltin(b_variable_struct_get, s, o, skills, name)
                                  : ScriptVar();
        if (!Compiled_CallBuiltin(b_is_struct, s, o, rec).Bool() || !World_IsNumber(Compiled_GetMember(rec, v_tick)))
            return e.Drop("skillName");
        Compiled_SetMember(rec, v_tick, Compiled_GetMember(rec, v_tick) + tick);
    });
}
