// objText, Draw End: each entry's text, white at half size in the outlined
// GUI font, over the local player's drawn position (or over the entity
// whose id customAttr.entityId holds), the entries over one entity stacked
// upwards, the newest lowest.
//
// var stacked = ds_map_create();
// for (var i = array_length(textList) - 1; i >= 0; i--) {
//     var e = textList[i], over = global.playerIns;
//     if (is_struct(e.customAttr) && variable_struct_exists(e.customAttr, "entityId"))
//         with (EntityFind(e.customAttr.entityId)) over = id;
//     if (!instance_exists(over)) continue;
//     var row = stacked[? over] ?? 0;
//     stacked[? over] = row + 1;
//     lettering(LetteringLiteral(e.text)).base_format("GUI_outline", c_white).scale(0.5).align(1, 2)
//         .draw(over.draw_x, over.draw_y - NOTICE_RISE - row * NOTICE_ROW);
// }
//
// Texts come from the server: they are drawn literally, whatever markup
// they hold.
#include <map>

#include "foundation/Hud_Fit.h"
#include "foundation/World.h"
#include "social/objText/Notice_List.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_is_array{"is_array"};
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_string{"string"};
CompiledVariable v_textList{"textList"};
CompiledVariable v_text{"text"};
CompiledVariable v_customAttr{"customAttr"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};
constinit CompiledString s_GUI_outline{"GUI_outline"};
constexpr double kWhite = 16777215;
// Room pixels from the entity's centre to the lowest notice, and between two.
constexpr double kNoticeRise = 24;
constexpr double kNoticeRow = 9;

template <class... A>
ScriptVar CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}
}  // namespace

void NoticeList_Draw(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar list = Compiled_GetMember(self, v_textList);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) return;
    std::map<double, int> stacked;
    for (int32_t i = list.Length() - 1; i >= 0; --i) {
        const ScriptVar entry = list[i];
        ScriptVar over = Compiled_GetGlobal(v_playerIns);
        const ScriptVar attr = Compiled_GetMember(entry, v_customAttr);
        if (Compiled_CallBuiltin(b_is_struct, self, other, attr).Bool()) {
            const ScriptVar id = Compiled_GetMember(attr, v_entityId);
            if (World_IsEntityId(id)) over = Compiled_CallScript(dvl_Script_EntityFind, self, other, id);
        }
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, over).Bool()) continue;
        const int row = stacked[over.Real()]++;
        const ScriptVar text =
            scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(entry, v_text)), self,
                                other);
        ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, text);
        chain = CallOn(chain, v_base_format, self, s_GUI_outline, ScriptVar(kWhite));
        // Half size of the font the layout was made for: stacked notices
        // keep rows of their own (Screen_HudFit).
        chain = CallOn(chain, v_scale, self, ScriptVar(0.5 * Screen_HudFit(self, other)));
        chain = CallOn(chain, v_align, self, ScriptVar(1.0), ScriptVar(2.0));
        CallOn(chain, v_draw, self, Compiled_GetMember(over, v_draw_x),
               Compiled_GetMember(over, v_draw_y) - ScriptVar(kNoticeRise + row * kNoticeRow));
    }
}

COMPILED_FUNCTION(dvl_Object_objText_Draw_73)
{
    CompiledFrame frame(dvl_Object_objText_Draw_73_entry, self, result, argc, args);
    frame.Line(1);
    NoticeList_Draw(self, other);
    return frame.Return();
}
