// btnButton, Step: a click is the left button's release over the button,
// wherever it was pressed; every click also removes any character list.
//
// if (!on_mouse()) exit;
// if (!mouse_check_button_released(mb_left)) exit;
// onClick();
// if (instance_exists(objCharacterList)) instance_destroy(objCharacterList);
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

COMPILED_FUNCTION(dvl_Object_btnButton_Step_0)
{
    CompiledFrame frame(dvl_Object_btnButton_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_CallMethod(Compiled_GetMember(self, v_on_mouse), self, other).Bool()) return frame.Return();
    frame.Line(2);
    if (!Compiled_CallBuiltin(b_mouse_check_button_released, self, other, ScriptVar(1.0)).Bool())
        return frame.Return();
    frame.Line(3);
    Compiled_CallMethod(Compiled_GetMember(self, v_onClick), self, other);
    frame.Line(4);
    if (Compiled_CallBuiltin(b_instance_exists, self, other, ScriptVar(kObjCharacterList)).Bool())
        Compiled_CallBuiltin(b_instance_destroy, self, other, ScriptVar(kObjCharacterList));
    return frame.Return();
}
