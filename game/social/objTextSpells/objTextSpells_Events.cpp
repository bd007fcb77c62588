// objTextSpells: a spell's words over its caster for one second.
//
// Create:
//     text = "";
//     owner = noone;
//     alarm[0] = global.room_speed;
// Alarm 0:
//     instance_destroy();
// Draw:
//     if (!instance_exists(owner)) exit;
//     lettering(LetteringLiteral(text)).base_format("GUI_outline", c_white).scale(0.5).align(1, 2)
//         .draw(owner.draw_x, owner.draw_y - WORDS_RISE);
#include "foundation/Session.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_alarm_set{"alarm_set"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_string{"string"};
CompiledVariable v_text{"text"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};
constinit CompiledString s_empty{""};
constinit CompiledString s_GUI_outline{"GUI_outline"};
constexpr double kWhite = 16777215;
constexpr double kWordsRise = 20;

template <class... A>
ScriptVar CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextSpells_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    frame.Line(4);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextSpells_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Alarm_0_entry, self, result, argc, args);
    frame.Line(6);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextSpells_Draw_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Draw_0_entry, self, result, argc, args);
    frame.Line(8);
    const ScriptVar owner = Compiled_GetMember(self, v_owner);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()) return frame.Return();
    frame.Line(9);
    const ScriptVar text =
        scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_text)), self, other);
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, text);
    chain = CallOn(chain, v_base_format, self, s_GUI_outline, ScriptVar(kWhite));
    chain = CallOn(chain, v_scale, self, ScriptVar(0.5));
    chain = CallOn(chain, v_align, self, ScriptVar(1.0), ScriptVar(2.0));
    CallOn(chain, v_draw, self, Compiled_GetMember(owner, v_draw_x),
           Compiled_GetMember(owner, v_draw_y) - ScriptVar(kWordsRise));
    return frame.Return();
}
