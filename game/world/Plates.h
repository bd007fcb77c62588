// What the name plates of players and NPCs share: the view corner they are
// drawn against, the staff test, the name and the small health bar.
#pragma once
#include "script/Compiled_Api.h"

// The top-left corner of the view of camera slot 0, in room pixels.
struct PlateCorner {
    ScriptVar cx, cy;
};
PlateCorner Plate_Corner(VXObjectBase* self, VXObjectBase* other);

// True when the name is one of the two staff names: "Harlun" or the one
// the settings hold (global.STAFF_NAME), compared as whole texts with
// their letter case. A name that is no text is never a staff name.
bool Plate_IsStaff(const ScriptVar& name);

// A name from the server as the plate shows it: its text form (a value
// that is no text shows as `string` shows it), never read as markup.
ScriptVar Plate_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& name);

// The plate's name at (gx - 1, gy - 24), half size, centred: "GM " + name
// in red for staff, else the name in lime. Returns whether it was staff.
bool Plate_Name(VXObjectBase* self, VXObjectBase* other, const ScriptVar& name, const ScriptVar& gx,
                const ScriptVar& gy);

// The bar over (gx - 8, gy - 19) to (gx + 6, gy - 17), filled
// ceil(hp / maxHp * 100) from the left, red to lime on black with a border.
// Hit points that are no finite numbers, or a maxHp of 0, fill nothing.
void Plate_Bar(VXObjectBase* self, VXObjectBase* other, const ScriptVar& hp, const ScriptVar& maxHp,
               const ScriptVar& gx, const ScriptVar& gy);
double Plate_Fill(const ScriptVar& hp, const ScriptVar& maxHp);
