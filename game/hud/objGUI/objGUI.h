// What the HUD object's events share: its methods, the sprites of its
// buttons and panels, and the GUI positions the layout and the drawing
// agree on.
#pragma once
#include <cstdint>
#include <vector>

#include "script/Code_Table.h"
#include "script/Script_Var.h"

// The HUD's sprites (indices of the game data).
constexpr double kSprButton = 718;        // standard button of the top bar and the panels
constexpr double kSprBoxDefault = 494;    // size of a box without a sprite of its own
constexpr double kSprPartyBg = 770;       // other-player panel
constexpr double kSprPartyReplyBg = 991;  // party-invitation panel
constexpr double kSprHotkeyBar = 994;
constexpr double kSprHotkeyMenu = 428;     // chooser row
constexpr double kSprHotkeyMenuTop = 569;
constexpr double kSprHotkeyMenuBottom = 246;
constexpr double kSprHotkeyTarget = 737;   // highlight of the slot waiting for a target
constexpr double kSprChangeName = 592;
constexpr double kChangeNameX = 281, kChangeNameY = 1;  // where it is drawn
// The HUD's depth: below every other instance that draws in the GUI pass.
constexpr double kHudDepth = -20000;
// The chat box's panel and field (210 wide, origin (105, 0)) and the
// minimap's frame.
constexpr double kSprChatPanel = 928;
constexpr double kSprChatField = 619;
constexpr double kSprMinimapFrame = 845;
// The PvP toggle, one sprite per mode (the mode-0 one gives the size).
constexpr double kSprPvp[] = {162, 907, 1003};

#define OBJGUI_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
// Methods that Create stores on the HUD instance.
OBJGUI_SCRIPT(dvl_Script_setTarget_dvl_Object_objGUI_Create_0);
OBJGUI_SCRIPT(dvl_Script_selectTarget_dvl_Object_objGUI_Create_0);
OBJGUI_SCRIPT(dvl_Script_refreshMapBG_dvl_Object_objGUI_Create_0);
OBJGUI_SCRIPT(dvl_Script_menu_swap);
#undef OBJGUI_SCRIPT

class VXObjectBase;

// One hotkey slot as the bar reads it: an item ("inv", "rune", "runes")
// or a spell whose reference names a record of its database (`record`),
// or empty.
struct objGUI_Slot {
    enum Kind { Empty, Item, Spell } kind = Empty;
    ScriptVar ref, count, record;
};
objGUI_Slot objGUI_ReadSlot(const ScriptVar& hotkeys, int32_t k);
// The record of global `spells` at a spell index, undefined when it names
// none.
ScriptVar objGUI_SpellRecord(const ScriptVar& ref);

// The hotkey bar (objGUI_Hotkeys.cpp), all with the HUD as self. A key's
// release or a click on cell k: uses slot k or arms it.
void objGUI_UseSlot(VXObjectBase* self, VXObjectBase* other, int32_t k);
// A world press at (wx, wy) while a slot is armed; true when the HUD's
// step ends for this frame.
bool objGUI_ArmedStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& wx, const ScriptVar& wy);
// The pass over the cells for one device at GUI point (gx, gy), and the
// handling of that device's release after it.
void objGUI_BarPass(VXObjectBase* self, VXObjectBase* other, int device, const ScriptVar& gx, const ScriptVar& gy,
                    bool pressed, bool released);
void objGUI_BarRelease(VXObjectBase* self, VXObjectBase* other);

// Whether GUI point (gx, gy) lies on the change-name button, which the
// HUD draws at (281, 1) over the top bar's Ranking button while the local
// player may change its name (objGUI_Draw_64.cpp): a press there is that
// button's alone.
bool objGUI_OnChangeName(VXObjectBase* self, VXObjectBase* other, double gx, double gy);

// The HUD's text: lettering(text).base_format("GUI_outline", colour)
// .scale(s).align(h, v).draw(x, y).
void objGUI_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double h,
                 double v, double x, double y);
// A line of text the HUD draws: what, in which colour, where (left, top).
struct objGUI_Line {
    ScriptVar text;
    double colour, x, y;
};
// The chat box's lines, oldest first: of the last six records, a line for
// each whose speaker still exists and has a level, each on its record's
// row.
std::vector<objGUI_Line> objGUI_ChatLines(VXObjectBase* self, VXObjectBase* other);
// The task line and the experience-bonus line of the player, as drawn.
std::vector<objGUI_Line> objGUI_TaskLines(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player);
// The hotkey chooser (while it is open) and the bar, steps of Draw GUI.
void objGUI_DrawHotkeyMenu(VXObjectBase* self, VXObjectBase* other);
void objGUI_DrawHotkeyBar(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player);
