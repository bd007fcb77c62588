/*
 * Draws a character's name and health bar around a point the caller passes in, keeping no state
 * between calls. Plate_Name tests the name for staff, then letters its literal form; Plate_Bar
 * takes its percentage from Plate_Fill. Both place themselves by fixed offsets from gx and gy.
 */
#include "world/Plates.h"

#include <cmath>

#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Screens.h"
#include "foundation/World.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_staff{"Harlun"};
constinit CompiledString s_tag{"GM "};
// Colours are packed blue-green-red, so 255 is pure red and 65280 pure green.
constexpr double kPlatesLime = 65280;
constexpr double kPlatesRed = 255;
constexpr double kPlatesBlack = 0;
}  // namespace

PlateCorner Plate_Corner(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    return {Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera),
            Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera)};
}

bool Plate_IsStaff(const ScriptVar& name)
{
    if (name.Kind() != VALUE_STRING) return false;
    if (name == ScriptVar(s_staff)) return true;
    const ScriptVar second = Compiled_GetGlobal(v_STAFF_NAME);
    // The kind check keeps an unset or non-text setting from matching.
    return second.Kind() == VALUE_STRING && name == second;
}

ScriptVar Plate_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& name)
{
    const ScriptVar text = name.Kind() == VALUE_STRING ? name : Compiled_CallBuiltin(b_string, self, other, name);
    return Compiled_CallScript(dvl_Script_LetteringLiteral, self, other, text);
}

bool Plate_Name(VXObjectBase* self, VXObjectBase* other, const ScriptVar& name, const ScriptVar& gx,
                const ScriptVar& gy)
{
    // Tested on the name as received, before Plate_Text converts it and the tag is added, since
    // the match is on the whole text.
    const bool staff = Plate_IsStaff(name);
    const ScriptVar text = Plate_Text(self, other, name);
    // Half size of the font the layout was made for: clear of the bar below.
    Screen_Letter(self, other, staff ? ScriptVar(s_tag) + text : text, 0.5 * Screen_HudFit(self, other), 1, 1,
                  gx - ScriptVar(1.0), gy - ScriptVar(24.0), staff ? kPlatesRed : kPlatesLime);
    return staff;
}

double Plate_Fill(const ScriptVar& hp, const ScriptVar& maxHp)
{
    if (!World_IsNumber(hp) || !World_IsNumber(maxHp) || maxHp.Real() == 0) return 0;
    // Rounding up keeps a sliver for the barely alive: 1 of 300 gives 1, not 0. Nothing clamps the
    // result, so 150 of 100 gives 150.
    const double fill = std::ceil(hp.Real() / maxHp.Real() * 100);
    return std::isfinite(fill) ? fill : 0;
}

void Plate_Bar(VXObjectBase* self, VXObjectBase* other, const ScriptVar& hp, const ScriptVar& maxHp,
               const ScriptVar& gx, const ScriptVar& gy)
{
    Compiled_CallBuiltin(b_draw_healthbar, self, other, gx - ScriptVar(8.0), gy - ScriptVar(19.0), gx + ScriptVar(6.0),
                         gy - ScriptVar(17.0), ScriptVar(Plate_Fill(hp, maxHp)), ScriptVar(kPlatesBlack), ScriptVar(kPlatesRed),
                         ScriptVar(kPlatesLime), ScriptVar(0.0), ScriptVar(true), ScriptVar(true));
}
