// The scale factor of the interface texts that the HUD, the name plates
// and the overhead notices draw.
#pragma once

class VXObjectBase;

// The factor the HUD, the world's plates and the notices over the
// entities multiply their text scales by.
// Their layout is made for a compact interface font: chat lines stand 7.5
// units apart at scale 0.55, the task lines 8 apart at 0.5, the top bar's
// labels sit in 44 x 16 buttons at 0.6, a name plate's name 5 units above
// its bar at 0.5. At the factor a line of the font is kHudLineHeight units
// high at scale 1: no two lines meet and every label fits its button, at
// the places the layout gives them. 1 while the font is no taller (the
// game's GUI_outline is not) or does not exist yet.
constexpr double kHudLineHeight = 13;
double Screen_HudFit(VXObjectBase* self, VXObjectBase* other);
