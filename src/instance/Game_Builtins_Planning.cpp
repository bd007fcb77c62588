// The motion-planning builtins: straight and potential-field steps and
// routes, and the motion-planning grids.
#include "ds/DS_Grid.h"
#include "ds/DS_Table.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "instance/Motion_Planning.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"

namespace {

// The path a path-filling planner writes, or null after the message.
CPath* TargetPath(RValue* args, int n)
{
    // The slot differs by caller: 0 for the linear and potential paths, 1 for mp_grid_path.
    // Callers must stop on null, since the error has been raised by then and they have no path to
    // fill.
    CPath* path = Path_Data(VXGI32(args, n));
    if (!path) Error_Raise("Trying to assign to a non-existing path.");
    return path;
}

// The general form tests against all objects and lets the script's flag through. The _object form
// below names a target instead and passes true for that flag, so it has no such argument. The same
// split recurs in each pair that follows.
void F_LinearStep(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    // The result stays unwritten for a self that is not an instance, which is different from
    // answering 0.
    if (!i) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1), step = VXGF(args, 2);
    const bool all = VXGB(args, 3);
    Builtin_ResultReal(result, MP_LinearStep(i, x, y, step, kTargetAll, all) ? 1.0 : 0.0);
}

void F_LinearStepObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1), step = VXGF(args, 2);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 3), self, other);
    Builtin_ResultReal(result, MP_LinearStep(i, x, y, step, target, true) ? 1.0 : 0.0);
}

void F_LinearPath(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    // Looked up before i is tested, so a missing path is reported even when self is not an
    // instance. The _object form and the potential paths keep this order.
    CPath* path = TargetPath(args, 0);
    if (!i || !path) return;
    const float x = VXGF(args, 1), y = VXGF(args, 2), step = VXGF(args, 3);
    const bool all = VXGB(args, 4);
    Builtin_ResultReal(result, MP_LinearPath(i, path, x, y, step, kTargetAll, all) ? 1.0 : 0.0);
}

void F_LinearPathObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    CPath* path = TargetPath(args, 0);
    if (!i || !path) return;
    const float x = VXGF(args, 1), y = VXGF(args, 2), step = VXGF(args, 3);
    // The path in slot 0 pushes every later argument up by one, so the target is in slot 4 here
    // and in slot 3 of the step form.
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 4), self, other);
    Builtin_ResultReal(result, MP_LinearPath(i, path, x, y, step, target, true) ? 1.0 : 0.0);
}

// No instance is passed, so these settings do not belong to the caller. The potential steps and
// paths below hand over no settings of their own.
void F_PotentialSettings(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    MP_PotentialSettings(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGB(args, 3));
}

void F_PotentialStep(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1), step = VXGF(args, 2);
    const bool all = VXGB(args, 3);
    Builtin_ResultReal(result, MP_PotentialStep(i, x, y, step, kTargetAll, all) ? 1.0 : 0.0);
}

void F_PotentialStepObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1), step = VXGF(args, 2);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 3), self, other);
    Builtin_ResultReal(result, MP_PotentialStep(i, x, y, step, target, true) ? 1.0 : 0.0);
}

void F_PotentialPath(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    CPath* path = TargetPath(args, 0);
    if (!i || !path) return;
    // The extra factor in slot 4 moves the flag to slot 5, and in the _object form the target.
    const float x = VXGF(args, 1), y = VXGF(args, 2), step = VXGF(args, 3), factor = VXGF(args, 4);
    const bool all = VXGB(args, 5);
    Builtin_ResultReal(result, MP_PotentialPath(i, path, x, y, step, factor, kTargetAll, all) ? 1.0 : 0.0);
}

void F_PotentialPathObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    CPath* path = TargetPath(args, 0);
    if (!i || !path) return;
    const float x = VXGF(args, 1), y = VXGF(args, 2), step = VXGF(args, 3), factor = VXGF(args, 4);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 5), self, other);
    Builtin_ResultReal(result, MP_PotentialPath(i, path, x, y, step, factor, target, true) ? 1.0 : 0.0);
}

// --- Grids.

void F_GridCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The number answered is the grid's id, which the other grid builtins expect as their
    // argument; all but mp_grid_to_ds_grid name just this one grid.
    Builtin_ResultReal(result, MPGrid_Create(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3),
                                             VXGI32(args, 4), VXGI32(args, 5)));
}

// The id is passed on unchecked here; the same holds for the clear and add builtins below, apart
// from F_GridAddInstances.
void F_GridDestroy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { MPGrid_Destroy(VXGI32(args, 0)); }
void F_GridClearAll(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { MPGrid_ClearAll(VXGI32(args, 0)); }

void F_GridClearCell(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    MPGrid_ClearCell(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2));
}

void F_GridAddCell(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    MPGrid_AddCell(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2));
}

void F_GridGetCell(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Cell arguments are a column and a row in whole cells, not room coordinates.
    Builtin_ResultReal(result, MPGrid_GetCell(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2)));
}

void F_GridClearRectangle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    MPGrid_ClearRectangle(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4));
}

void F_GridAddRectangle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    MPGrid_AddRectangle(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4));
}

void F_GridAddInstances(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const int32_t id = VXGI32(args, 0);
    const int32_t target = Builtin_TargetArg(args, 1);
    const bool precise = VXGB(args, 2);
    // An unknown grid ends the call quietly before any instances are gathered.
    if (!MPGrid_Get(id)) return;
    InstanceList walk;
    Instance_TargetWalk(self, other, target, walk);
    // The walk can contain instances with a skip flag set, so they are filtered here, as in
    // F_DistanceToObject, before they can block cells.
    for (CInstance* i : walk)
        if (!i->Has(kInstanceSkipMask)) MPGrid_AddInstance(id, i, precise);
}

// The grid is checked before the path, and the two failures differ: a missing grid answers 0 with
// no message, a missing path raises the error and leaves the result unwritten. When both are
// missing, only the quiet 0 happens.
void F_GridPath(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t id = VXGI32(args, 0);
    if (!MPGrid_Get(id)) {
        Builtin_ResultReal(result, 0);
        return;
    }
    CPath* path = TargetPath(args, 1);
    if (!path) return;
    // The start and goal coordinates are read as 32-bit integers, unlike the float coordinates of
    // the planners above.
    Builtin_ResultReal(result, MPGrid_Path(id, path, VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                                           VXGI32(args, 5), VXGB(args, 6))
                                   ? 1.0
                                   : 0.0);
}

// The drawing hook, shared by all grids and null until Game_SetGridCellDrawer installs one. It
// keeps this code free of any direct call to a renderer.
GridCellDrawer g_cellDrawer = nullptr;

// Every cell a filled rectangle: red when blocked, green when free.
void F_GridDraw(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CGrid* grid = MPGrid_Get(VXGI32(args, 0));
    // Without a drawer installed, mp_grid_draw does nothing and raises no error.
    if (!grid || !g_cellDrawer) return;
    for (int32_t h = 0; h < grid->hcells; ++h) {
        for (int32_t v = 0; v < grid->vcells; ++v) {
            // Corners in whole numbers (64 bits: a far cell may pass int32),
            // each cell reaching the next one's corner.
            const int64_t x = int64_t(grid->left) + int64_t(h) * grid->cellWidth;
            // With top 0 and a cell height of 32, row 3 runs from 96 to 128, and 128 is exactly
            // where row 4 starts. Widening before the multiplication is what matters: 70000 rows
            // of 40000 make 2800000000, more than int32 can hold.
            const int64_t y = int64_t(grid->top) + int64_t(v) * grid->cellHeight;
            // Red is in the lowest byte of the colour, so 0x0000FF is red, not blue. Any non-zero
            // cell counts as blocked.
            const uint32_t colour = grid->Cell(h, v) != 0 ? 0x0000FFu : 0x008000u;
            // The far corner is added in 64-bit integers and only then turned into float, so
            // neighbouring cells round a shared edge to the same value and no seam appears between
            // them.
            g_cellDrawer(float(x), float(y), float(x + grid->cellWidth), float(y + grid->cellHeight), colour);
        }
    }
}

// Each cell's value, as a real, into the ds_grid cell of the same column
// and row.
void F_GridToDsGrid(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CGrid* grid = MPGrid_Get(VXGI32(args, 0));
    CDS_Grid* ds = DsGrid_Table().Get(VXGI32(args, 1));
    // Both checks come before the first store, so a failed call leaves the ds_grid as it was.
    if (!grid || !ds) return Error_Raise("Invalid source or destination grid");
    // Sizes must match exactly, columns to width and rows to height: a 20 by 15 planning grid
    // needs a ds_grid of width 20 and height 15. This is also what keeps h and v within range for
    // ds->Cell below.
    if (ds->Width() != grid->hcells || ds->Height() != grid->vcells)
        return Error_Raise("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    for (int32_t h = 0; h < grid->hcells; ++h) {
        for (int32_t v = 0; v < grid->vcells; ++v) {
            // The value is made undefined before InitReal gives it a number, so it never holds
            // stray contents. A new one is made for each cell.
            RValue value = RValue_Undefined();
            value.InitReal(double(grid->Cell(h, v)));
            ds->Store(ds->Cell(h, v), &value);  // releases the old value
        }
    }
}

}  // namespace

// Replaces the drawer used by every later mp_grid_draw; passing null turns the drawing off again.
void Game_SetGridCellDrawer(GridCellDrawer drawer) { g_cellDrawer = drawer; }

// Only the bodies are bound here. The drawer is set separately, so mp_grid_draw can be registered
// before one exists.
void Game_PlanningBuiltins(GameBuiltinBodies& out)
{
    out["mp_linear_step"] = F_LinearStep;
    out["mp_linear_path"] = F_LinearPath;
    out["mp_linear_step_object"] = F_LinearStepObject;
    out["mp_linear_path_object"] = F_LinearPathObject;
    out["mp_potential_settings"] = F_PotentialSettings;
    out["mp_potential_step"] = F_PotentialStep;
    out["mp_potential_path"] = F_PotentialPath;
    out["mp_potential_step_object"] = F_PotentialStepObject;
    out["mp_potential_path_object"] = F_PotentialPathObject;
    out["mp_grid_create"] = F_GridCreate;
    out["mp_grid_destroy"] = F_GridDestroy;
    out["mp_grid_clear_all"] = F_GridClearAll;
    out["mp_grid_clear_cell"] = F_GridClearCell;
    out["mp_grid_clear_rectangle"] = F_GridClearRectangle;
    out["mp_grid_add_cell"] = F_GridAddCell;
    out["mp_grid_get_cell"] = F_GridGetCell;
    out["mp_grid_add_rectangle"] = F_GridAddRectangle;
    out["mp_grid_add_instances"] = F_GridAddInstances;
    out["mp_grid_path"] = F_GridPath;
    out["mp_grid_draw"] = F_GridDraw;
    out["mp_grid_to_ds_grid"] = F_GridToDsGrid;
}
