// What the HUD object's events share: its methods, the sprites of its
// buttons and panels, and the GUI positions the layout and the drawing
// agree on.
#pragma once
#include "script/Code_Table.h"

// The HUD's sprites (indices of the game data).
constexpr double kSprButton = 718;        // standard button of the top bar and the panels
constexpr double kSprBoxDefault = 494;    // size of a box without a sprite of its own
constexpr double kSprPartyBg = 770;       // other-player panel
constexpr double kSprPartyReplyBg = 991;  // party-invitation panel
constexpr double kSprHotkeyBar = 994;
constexpr double kSprHotkeyMenu = 428;
constexpr double kSprChangeName = 592;
// The PvP toggle, one sprite per mode (the mode-0 one gives the size).
constexpr double kSprPvp[] = {162, 907, 1003};

#define OBJGUI_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
// Methods that Create stores on the HUD instance.
OBJGUI_SCRIPT(dvl_Script_setTarget_dvl_Object_objGUI_Create_0);
OBJGUI_SCRIPT(dvl_Script_selectTarget_dvl_Object_objGUI_Create_0);
OBJGUI_SCRIPT(dvl_Script_refreshMapBG_dvl_Object_objGUI_Create_0);
#undef OBJGUI_SCRIPT
