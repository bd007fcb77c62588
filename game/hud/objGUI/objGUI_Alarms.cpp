// objGUI, Alarm 0 to 8. Alarm 3 opens the hotkey chooser, alarm 6 ends a
// hotkey's wait for its target; alarm 0 only traces (nothing arms it). The
// empty ones exist so that the engine counts those alarms down: the HUD's
// step uses alarm 8 as its push cooldown.
//
// Alarm 0: show_debug_message("spell/rune");
// Alarm 3: hotkey_menu = true;
// Alarm 6: hotkeyTarget = -1;
// Alarms 1, 2, 4, 5, 7, 8: (empty)
#include "hud/Hud_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_objGUIAlarms_trace{"spell/rune"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objGUI_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Alarm_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_show_debug_message, self, other, s_objGUIAlarms_trace);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objGUI_Alarm_3)
{
    CompiledFrame frame(dvl_Object_objGUI_Alarm_3_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_hotkey_menu, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objGUI_Alarm_6)
{
    CompiledFrame frame(dvl_Object_objGUI_Alarm_6_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_hotkeyTarget, ScriptVar(-1.0));
    return frame.Return();
}

#define OBJGUI_EMPTY_ALARM(n)                                                      \
    COMPILED_FUNCTION(dvl_Object_objGUI_Alarm_##n)                                 \
    {                                                                              \
        CompiledFrame frame(dvl_Object_objGUI_Alarm_##n##_entry, self, result, argc, args); \
        return frame.Return();                                                     \
    }
OBJGUI_EMPTY_ALARM(1)
OBJGUI_EMPTY_ALARM(2)
OBJGUI_EMPTY_ALARM(4)
OBJGUI_EMPTY_ALARM(5)
OBJGUI_EMPTY_ALARM(7)
OBJGUI_EMPTY_ALARM(8)
#undef OBJGUI_EMPTY_ALARM
