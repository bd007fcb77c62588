// The ds_grid_* builtins (main thread, no lock). The single-cell accessors
// reach the cell themselves; ds_grid_get and ds_grid_set have unchecked
// twins that release mode swaps in (DsGrid_SelectAccessors).
#include <cmath>

#include "ds/DS_Builtins.h"
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_Grid.h"
#include "host/Console.h"
#include "path/MPGrid.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/Script_Var.h"

namespace {

// Raises the missing-structure error itself, so a caller that gets null has only to return.
CDS_Grid* GetGrid(RValue* args, int n) { return DsBuiltin_Get(DsGrid_Table(), args, n); }

// The grid and cell of arguments 0, 1, 2 after the index and bounds
// checks (the bounds failure printed, no runtime error); null otherwise.
CDS_Grid* CheckedCell(RValue* args, int32_t* x, int32_t* y)
{
    // Kept for the message below; GetGrid reads argument 0 again for its own lookup.
    const int32_t index = VXGI32(args, 0);
    *x = VXGI32(args, 1);
    *y = VXGI32(args, 2);
    CDS_Grid* grid = GetGrid(args, 0);
    if (!grid) return nullptr;
    if (!grid->InBounds(*x, *y)) {
        MainConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, *x, *y,
                           grid->Width(), grid->Height());
        return nullptr;
    }
    return grid;
}

DS_BUILTIN(ds_grid_create)
{
    const int32_t w = VXGI32(args, 0);
    const int32_t h = VXGI32(args, 1);
    // A failed creation shows as a negative index, which the retry below tests for.
    int32_t index = DsGrid_CreateIndex(w, h);
    // A size beyond the limit raises its error, and the script still gets a
    // grid, one without cells: an undefined answer would read as grid 0 in
    // the calls that follow.
    if (index < 0) index = DsGrid_CreateIndex(0, 0);
    // When even the empty grid gets no index, the result stays as the caller set it.
    if (index >= 0) result.AssignReal(index);
}

DS_BUILTIN(ds_grid_destroy)
{
    const int32_t index = VXGI32(args, 0);
    CDS_Grid* grid = DsGrid_Table().Get(index);
    if (!grid) return DsBuiltin_NoStructure();
    // The slot is emptied before the delete, so a lookup made while the grid is being destroyed
    // finds nothing instead of a half-destroyed object. Writing slots[index] needs no range check
    // of its own, since Get has just returned a grid for that index.
    DsGrid_Table().slots[index] = nullptr;
    delete grid;
}

DS_BUILTIN(ds_grid_copy)
{
    // Both grids are looked up before anything is written, so a missing source raises its error
    // and leaves the destination as it was.
    CDS_Grid* dest = GetGrid(args, 0);
    if (!dest) return;
    if (CDS_Grid* source = GetGrid(args, 1)) dest->Assign(source);
}

DS_BUILTIN(ds_grid_resize)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->Resize(VXGI32(args, 1), VXGI32(args, 2));
}

DS_BUILTIN(ds_grid_width)
{
    // This 0 is what remains after the error for a missing grid.
    result.AssignReal(0);
    if (CDS_Grid* grid = GetGrid(args, 0)) result.AssignReal(grid->Width());
}

DS_BUILTIN(ds_grid_height)
{
    result.AssignReal(0);
    if (CDS_Grid* grid = GetGrid(args, 0)) result.AssignReal(grid->Height());
}

DS_BUILTIN(ds_grid_clear)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->Clear(&args[1]);
}

DS_BUILTIN(ds_grid_get)
{
    int32_t x, y;
    // On a bad index or cell the result is left as the caller set it.
    if (CDS_Grid* grid = CheckedCell(args, &x, &y)) DsValue_CopyOut(&result, grid->Cell(x, y));
}

// The one path by which the single-cell setters write a value. A value of a collector kind makes
// the grid supply its proxy for the root scope, while any other value passes null, so a grid that
// is only given plain numbers here is never asked for one. The scope is a local opened before the
// store and closed on return, so the store must stay inside this function.
void StoreCell(CDS_Grid* grid, RValue* cell, const RValue* value)
{
    DsRootScope scope(DsValue_IsCollectorKind(value) ? grid->EnsureProxy() : nullptr);
    DsValue_Store(cell, value);
}

DS_BUILTIN(ds_grid_set)
{
    int32_t x, y;
    if (CDS_Grid* grid = CheckedCell(args, &x, &y)) StoreCell(grid, grid->Cell(x, y), &args[3]);
}

// Answers with the new value: setting a cell that holds 5 to 9 gives 9. A refused cell stores
// nothing and leaves the result alone.
DS_BUILTIN(ds_grid_set_pre)
{
    int32_t x, y;
    CDS_Grid* grid = CheckedCell(args, &x, &y);
    if (!grid) return;
    StoreCell(grid, grid->Cell(x, y), &args[3]);
    DsValue_CopyOut(&result, &args[3]);
}

DS_BUILTIN(ds_grid_set_post)
{
    int32_t x, y;
    CDS_Grid* grid = CheckedCell(args, &x, &y);
    if (!grid) return;
    // The old value must be copied out before the store overwrites it: setting a cell that holds 5
    // to 9 answers 5 and leaves 9 in the grid.
    DsValue_CopyOut(&result, grid->Cell(x, y));
    StoreCell(grid, grid->Cell(x, y), &args[3]);
}

// Release mode: no message and no runtime error. The index and the cell
// are still tested (a compare each), so a script's bad index reads nothing
// and writes nothing instead of reaching outside the table or the grid.
CDS_Grid* UncheckedCell(RValue* args, int32_t* x, int32_t* y)
{
    // Goes to the table directly, because GetGrid would raise the error that this mode leaves out.
    CDS_Grid* grid = DsGrid_Table().Get(VXGI32(args, 0));
    *x = VXGI32(args, 1);
    *y = VXGI32(args, 2);
    // The null test has to come first, as InBounds is called through the pointer. Both coordinates
    // have been written by now even when the answer is null, so callers must test the grid and not
    // x and y.
    return grid && grid->InBounds(*x, *y) ? grid : nullptr;
}

DS_BUILTIN(ds_grid_get_unchecked)
{
    int32_t x, y;
    if (CDS_Grid* grid = UncheckedCell(args, &x, &y)) DsValue_CopyOut(&result, grid->Cell(x, y));
}

DS_BUILTIN(ds_grid_set_unchecked)
{
    int32_t x, y;
    if (CDS_Grid* grid = UncheckedCell(args, &x, &y)) StoreCell(grid, grid->Cell(x, y), &args[3]);
}

// The operation is a template argument so that each instance is a plain function with the builtin
// signature, which Function_Add can take. The bounds are left to CellOp, which also receives the
// table index beside the coordinates; CheckedCell is not used on this path.
template <int32_t Op>
DS_BUILTIN(ds_grid_cell_op)
{
    const int32_t index = VXGI32(args, 0);
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->CellOp(index, Op, VXGI32(args, 1), VXGI32(args, 2), &args[3]);
}

// Arguments 1 to 4 give the region as int32 values and argument 5 the operand. They are passed on
// in script order, with no sorting or clipping at this level.
template <int32_t Op>
DS_BUILTIN(ds_grid_region_op)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) {
        grid->RegionOp(Op, VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4), &args[5]);
    }
}

// The three numbers of the disk stay reals, so a centre of 2.5 or a radius of 1.5 reaches DiskOp
// unrounded. With one number fewer than a region, the operand is argument 4 and not 5.
template <int32_t Op>
DS_BUILTIN(ds_grid_disk_op)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->DiskOp(Op, VXGR(args, 1), VXGR(args, 2), VXGR(args, 3), &args[4]);
}

// Argument 0 is the grid that changes and argument 1 the one that is read. Naming the same grid
// twice is not refused here, so GridRegionOp can receive its own grid as the source.
template <int32_t Op>
DS_BUILTIN(ds_grid_grid_region_op)
{
    CDS_Grid* grid = GetGrid(args, 0);
    if (!grid) return;
    CDS_Grid* source = GetGrid(args, 1);
    if (!source) return;
    grid->GridRegionOp(Op, source, VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4), VXGI32(args, 5),
                       VXGI32(args, 6), VXGI32(args, 7));
}

using RectAggregate = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskAggregate = void (CDS_Grid::*)(RValue*, double, double, double) const;

// The member function to run is a template argument, so sum, max, min and mean share this one
// body. The aggregate writes the result itself; for a missing grid nothing writes it after the
// error.
template <RectAggregate F>
DS_BUILTIN(ds_grid_rect_aggregate)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) {
        (grid->*F)(&result, VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4));
    }
}

// The disk twin of the body above, with its own pointer type because these aggregates take three
// doubles instead of four integers.
template <DiskAggregate F>
DS_BUILTIN(ds_grid_disk_aggregate)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) (grid->*F)(&result, VXGR(args, 1), VXGR(args, 2), VXGR(args, 3));
}

// What picks which answer the search gives, so the exists, x and y builtins run the same search
// over the same region and cannot disagree on what counts as a match.
template <CDS_Grid::SearchWhat What>
DS_BUILTIN(ds_grid_value_search)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) {
        grid->ValueSearch(&result, What, VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                          &args[5]);
    }
}

// The value sought is argument 4 here and argument 5 in the region form, since a disk takes three
// numbers and a region four.
template <CDS_Grid::SearchWhat What>
DS_BUILTIN(ds_grid_value_disk_search)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) {
        grid->ValueDiskSearch(&result, What, VXGR(args, 1), VXGR(args, 2), VXGR(args, 3), &args[4]);
    }
}

DS_BUILTIN(ds_grid_shuffle)
{
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->Shuffle();
}

DS_BUILTIN(ds_grid_sort)
{
    // Turns the script's flag into a direction: true gives 1 and false gives -1, never 0.
    if (CDS_Grid* grid = GetGrid(args, 0)) grid->Sort(VXGI32(args, 1), VXGB(args, 2) ? 1 : -1);
}

DS_BUILTIN(ds_grid_write)
{
    // The text from Write is handed over to DsBuiltin_SetText, which frees it, so it must not be
    // kept or used afterwards.
    if (CDS_Grid* grid = GetGrid(args, 0)) DsBuiltin_SetText(result, grid->Write());
}

DS_BUILTIN(ds_grid_read)
{
    CDS_Grid* grid = GetGrid(args, 0);
    if (!grid) return;
    const char* text = VXGS(args, 1);
    grid->Read(text, DsBuiltin_LegacyFlag(argc, args));
}

// The motion-planning grid takes a blocked cell wherever the ds_grid cell
// is not 0 (NaN counts as not 0), or wherever the function answers true
// for (cell value, x, y); rows outer, columns inner. The function runs with
// no self or other of the caller's (a bound method with its own). It may
// destroy or resize either grid, so both are looked up again after each
// call, and the walk ends when either is gone, resized or an error unwinds.
DS_BUILTIN(ds_grid_to_mp_grid)
{
    const int32_t dsIndex = Real_ToInt32(VXGR(args, 0), -1);
    const int32_t mpIndex = Real_ToInt32(VXGR(args, 1), -1);
    // Null when the script passes no function, which selects the plain comparison with 0 in the
    // loop.
    RValue* function = argc > 2 ? VXGCallable(self, other, args, 2) : nullptr;
    CDS_Grid* grid = DsGrid_Table().Get(dsIndex);
    CGrid* mp = MPGrid_Get(mpIndex);
    if (!grid || !mp) return Error_Raise("ds_grid_to_mp_grid :: Invalid source or destination grid");
    // The size is kept in locals because it does double duty: it bounds the loops, and it is what
    // both grids are compared with after each call of the function.
    const int32_t width = grid->Width();
    const int32_t height = grid->Height();
    // Columns must match columns and rows match rows: a 20 by 10 grid needs hcells 20 and vcells
    // 10, and a 10 by 20 one is refused although it has as many cells.
    if (width != mp->hcells || height != mp->vcells) {
        return Error_Raise("ds_grid_to_mp_grid :: Error, grid sizes do not match");
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bool blocked;
            if (function) {
                RValue call[3];
                // The function gets its own copy of the cell value, so the argument stays usable
                // even if the function destroys the grid it came from.
                DsValue_CopyOut(&call[0], grid->Cell(x, y));
                call[1] = RValue_Undefined();
                call[1].InitReal(x);
                call[2] = RValue_Undefined();
                call[2].InitReal(y);
                ScriptVar answer;
                const int rc = Method_CallIfMethod(nullptr, nullptr, &answer.Value(), function, 3, call);
                // Released before rc is looked at, so the early return below does not leak the
                // copied value. The other two arguments are plain reals and hold no reference.
                RValue_ReleaseRefs(&call[0]);
                // Cells handled before this point keep what was written to them; the walk is not
                // undone.
                if (rc == 2) return;
                blocked = RValue_ToBool(&answer.Value());
                // Comparing sizes is needed besides the lookup: after a resize from 10 by 10 to 5
                // by 5, the next cell could be x = 7, outside the grid. A different grid that has
                // taken over the same index with the same size passes the test, and the walk goes
                // on with it.
                grid = DsGrid_Table().Get(dsIndex);
                mp = MPGrid_Get(mpIndex);
                if (!grid || !mp || grid->Width() != width || grid->Height() != height || mp->hcells != width ||
                    mp->vcells != height) {
                    return;
                }
            } else {
                blocked = RValue_ToReal(grid->Cell(x, y)) != 0;
            }
            // Written through the pointer just looked up, never through one from before the call.
            // A free cell is written too, so the walk overwrites whatever the motion-planning grid
            // held there.
            mp->Cell(x, y) = blocked ? -1 : 0;
        }
    }
}

}  // namespace

void DsGrid_SelectAccessors(bool checked)
{
    // Swaps by name, so it has to run after DsGrid_RegisterBuiltins has added both names. Only
    // these two change: ds_grid_set_pre, ds_grid_set_post and the other builtins keep their checks
    // in either mode.
    Function_Replace("ds_grid_get", checked ? ds_grid_get : ds_grid_get_unchecked);
    Function_Replace("ds_grid_set", checked ? ds_grid_set : ds_grid_set_unchecked);
    DsGrid_SetWarnings(checked);
}

void DsGrid_RegisterBuiltins()
{
    Function_Add("ds_grid_create", ds_grid_create, 2, 1);
    Function_Add("ds_grid_destroy", ds_grid_destroy, 1, 1);
    Function_Add("ds_grid_copy", ds_grid_copy, 2, 1);
    Function_Add("ds_grid_resize", ds_grid_resize, 3, 1);
    Function_Add("ds_grid_width", ds_grid_width, 1, 1);
    Function_Add("ds_grid_height", ds_grid_height, 1, 1);
    Function_Add("ds_grid_clear", ds_grid_clear, 2, 1);
    // The third argument is the number of script arguments, here the grid, x, y and the value.
    Function_Add("ds_grid_set", ds_grid_set, 4, 1);
    Function_Add("ds_grid_set_pre", ds_grid_set_pre, 4, 1);
    Function_Add("ds_grid_set_post", ds_grid_set_post, 4, 1);
    // A single cell has templates for add and multiply only; the plain set has its own body,
    // because it has an unchecked twin.
    Function_Add("ds_grid_add", ds_grid_cell_op<DS_GRID_ADD>, 4, 1);
    Function_Add("ds_grid_multiply", ds_grid_cell_op<DS_GRID_MULTIPLY>, 4, 1);
    Function_Add("ds_grid_set_region", ds_grid_region_op<DS_GRID_SET>, 6, 1);
    Function_Add("ds_grid_add_region", ds_grid_region_op<DS_GRID_ADD>, 6, 1);
    Function_Add("ds_grid_multiply_region", ds_grid_region_op<DS_GRID_MULTIPLY>, 6, 1);
    Function_Add("ds_grid_set_disk", ds_grid_disk_op<DS_GRID_SET>, 5, 1);
    Function_Add("ds_grid_add_disk", ds_grid_disk_op<DS_GRID_ADD>, 5, 1);
    Function_Add("ds_grid_multiply_disk", ds_grid_disk_op<DS_GRID_MULTIPLY>, 5, 1);
    Function_Add("ds_grid_set_grid_region", ds_grid_grid_region_op<DS_GRID_SET>, 8, 1);
    Function_Add("ds_grid_add_grid_region", ds_grid_grid_region_op<DS_GRID_ADD>, 8, 1);
    Function_Add("ds_grid_multiply_grid_region", ds_grid_grid_region_op<DS_GRID_MULTIPLY>, 8, 1);
    // The checked bodies are what gets registered, so they stay in force until
    // DsGrid_SelectAccessors is called with false.
    Function_Add("ds_grid_get", ds_grid_get, 3, 1);
    Function_Add("ds_grid_get_sum", ds_grid_rect_aggregate<&CDS_Grid::GetSum>, 5, 1);
    Function_Add("ds_grid_get_max", ds_grid_rect_aggregate<&CDS_Grid::GetMax>, 5, 1);
    Function_Add("ds_grid_get_min", ds_grid_rect_aggregate<&CDS_Grid::GetMin>, 5, 1);
    Function_Add("ds_grid_get_mean", ds_grid_rect_aggregate<&CDS_Grid::GetMean>, 5, 1);
    Function_Add("ds_grid_get_disk_sum", ds_grid_disk_aggregate<&CDS_Grid::GetDiskSum>, 4, 1);
    Function_Add("ds_grid_get_disk_min", ds_grid_disk_aggregate<&CDS_Grid::GetDiskMin>, 4, 1);
    Function_Add("ds_grid_get_disk_max", ds_grid_disk_aggregate<&CDS_Grid::GetDiskMax>, 4, 1);
    Function_Add("ds_grid_get_disk_mean", ds_grid_disk_aggregate<&CDS_Grid::GetDiskMean>, 4, 1);
    Function_Add("ds_grid_value_exists", ds_grid_value_search<CDS_Grid::SEARCH_EXISTS>, 6, 1);
    Function_Add("ds_grid_value_x", ds_grid_value_search<CDS_Grid::SEARCH_X>, 6, 1);
    Function_Add("ds_grid_value_y", ds_grid_value_search<CDS_Grid::SEARCH_Y>, 6, 1);
    Function_Add("ds_grid_value_disk_exists", ds_grid_value_disk_search<CDS_Grid::SEARCH_EXISTS>, 5, 1);
    Function_Add("ds_grid_value_disk_x", ds_grid_value_disk_search<CDS_Grid::SEARCH_X>, 5, 1);
    Function_Add("ds_grid_value_disk_y", ds_grid_value_disk_search<CDS_Grid::SEARCH_Y>, 5, 1);
    Function_Add("ds_grid_shuffle", ds_grid_shuffle, 1, 1);
    Function_Add("ds_grid_write", ds_grid_write, 1, 1);
    Function_Add("ds_grid_read", ds_grid_read, 2, 1);
    Function_Add("ds_grid_sort", ds_grid_sort, 3, 1);
    // Registered with -1 instead of a fixed count, because the function argument is optional and
    // the body looks at argc.
    Function_Add("ds_grid_to_mp_grid", ds_grid_to_mp_grid, -1, 1);
}
