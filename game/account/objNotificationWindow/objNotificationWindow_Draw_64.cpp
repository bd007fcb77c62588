// objNotificationWindow, Draw GUI: the notice's text, white at half size,
// centred on its point, with nothing drawn behind it.
//
// lettering(txt).base_format("GUI_outline", c_white).scale(0.5).align(1, 1).draw(draw_x, draw_y);
//
// The adaptor's methods are called on the adaptor that lettering returns.
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_GUI_outline{"GUI_outline"};
constexpr double kObjNotificationWindowDraw64White = 16777215;

}  // namespace

COMPILED_FUNCTION(dvl_Object_objNotificationWindow_Draw_64)
{
    CompiledFrame frame(dvl_Object_objNotificationWindow_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, Compiled_GetMember(self, v_txt));
    chain = Compiled_CallMember(chain, v_base_format, self, s_GUI_outline, ScriptVar(kObjNotificationWindowDraw64White));
    chain = Compiled_CallMember(chain, v_scale, self, ScriptVar(0.5));
    chain = Compiled_CallMember(chain, v_align, self, ScriptVar(1.0), ScriptVar(1.0));
    Compiled_CallMember(chain, v_draw, self, Compiled_GetMember(self, v_draw_x), Compiled_GetMember(self, v_draw_y));
    return frame.Return();
}
