// objGUI, Key Release of F1 to F12 (virtual keys 112 to 123): releasing
// F(K + 1) uses hotkey slot K, or arms it for the next click in the world,
// as a click on cell K of the bar does (objGUI_Hotkeys.cpp).
//
// Key Release F1:  hotkey_use(0);
// Key Release F2:  hotkey_use(1);
// ...
// Key Release F12: hotkey_use(11);
#include "hud/objGUI/objGUI.h"
#include "script/Compiled_Api.h"

#define OBJGUI_FKEY(key, slot)                                                                   \
    COMPILED_FUNCTION(dvl_Object_objGUI_KeyRelease_##key)                                        \
    {                                                                                            \
        CompiledFrame frame(dvl_Object_objGUI_KeyRelease_##key##_entry, self, result, argc, args); \
        frame.Line(1);                                                                           \
        objGUI_UseSlot(self, other, slot);                                                       \
        return frame.Return();                                                                   \
    }
OBJGUI_FKEY(112, 0)
OBJGUI_FKEY(113, 1)
OBJGUI_FKEY(114, 2)
OBJGUI_FKEY(115, 3)
OBJGUI_FKEY(116, 4)
OBJGUI_FKEY(117, 5)
OBJGUI_FKEY(118, 6)
OBJGUI_FKEY(119, 7)
OBJGUI_FKEY(120, 8)
OBJGUI_FKEY(121, 9)
OBJGUI_FKEY(122, 10)
OBJGUI_FKEY(123, 11)
#undef OBJGUI_FKEY
