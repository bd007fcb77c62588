// ds_grid (DS_Grid.h).
#include "ds/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ds/DS_Sort.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "script/Builtin_Args.h"
#include "script/GC_Barrier.h"
#include "script/RefString.h"

namespace {

// Keeps a grid of script values in one block and runs cell, rectangle and disk operations over it.
// Corners or a centre become a clipped Span in Rect or Disk, then ScanRect or ScanDisk walks it
// and calls a visitor per cell: writers hand the cell to DsGrid_ApplyOp, while readers gather into
// locals and fill out after the scan. Region writes open a DsRootScope on the proxy before their
// first store. CellCount guards the loops over raw storage, as sides of 0 or less have no cells.
// Long loops poll Timing_StopRequested and may end with the work partly done.
bool g_warnMixed = true;

// Plain reals skip the conversion call; other kinds go through RValue_ToReal.
double NumberOf(const RValue* v) { return v->kind == VALUE_REAL ? v->val : RValue_ToReal(v); }

}  // namespace

void DsGrid_SetWarnings(bool on) { g_warnMixed = on; }

// Works in place on one cell. When a grid is combined with itself, value may be the very same slot
// as cell, so both must be read before the cell is written.
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value)
{
    switch (op) {
    case DS_GRID_ADD:
        if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
            // The joined text is built aside, so both strings are fully read before the cell is
            // replaced. Lengths are passed explicitly rather than found by a terminator.
            std::string joined;
            if (const char* a = RValue_StringText(cell)) joined.append(a, RValue_StringLength(cell));
            if (const char* b = RValue_StringText(value)) joined.append(b, RValue_StringLength(value));
            RValue_SetStringLength(cell, joined.data(), uint32_t(joined.size()));
            return;
        }
        if (cell->Kind() != VALUE_OBJECT && value->Kind() != VALUE_OBJECT && cell->kind != VALUE_STRING &&
            value->kind != VALUE_STRING) {
            // The sum is stored as a real whatever number kinds went in.
            cell->AssignReal(NumberOf(cell) + NumberOf(value));
            return;
        }
        // Reached by mixed pairs and objects, where the new value replaces the cell: adding "a" to
        // 3 leaves "a".
        DsValue_Store(cell, value);
        return;
    case DS_GRID_MULTIPLY:
        // One string on either side is enough to leave the cell unchanged.
        if (cell->kind == VALUE_STRING || value->kind == VALUE_STRING) return;
        cell->AssignReal(NumberOf(cell) * NumberOf(value));
        return;
    // DS_GRID_SET lands here, and so does an op outside the enum: both store.
    default: DsValue_Store(cell, value); return;
    }
}

// The members start as null and 0, so SetSize finds nothing to free; if it refuses the size, the
// grid stays 0 by 0.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) : DS_Container(DS_KIND_GRID) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { FreeCells(); }

bool CDS_Grid::SizeAllowed(int32_t width, int32_t height)
{
    // Negative sides count as 0, so -5 x 1000 is 0 cells and passes. The product is taken in 64
    // bits because 100000 x 100000 would overflow 32.
    const int64_t cells = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    if (cells <= kDsGridMaxCells) return true;
    Error_Raise("ds_grid: a grid of %d x %d cells is larger than the limit of %lld cells", width, height,
                static_cast<long long>(kDsGridMaxCells));
    return false;
}

// Each slot is cleared before the block goes, since freeing the block alone would not release what
// the values refer to. The proxy is detached last, when no cells remain.
void CDS_Grid::FreeCells()
{
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) DsValue_Clear(&m_cells[i]);
    MemoryManager::Free(m_cells);
    m_cells = nullptr;
    m_width = m_height = 0;
    DetachProxy();
}

void CDS_Grid::SetSize(int32_t width, int32_t height)
{
    // Tested before anything is freed, so a refused size leaves the old contents in place.
    if (!SizeAllowed(width, height)) return;
    const int64_t old = CellCount();
    for (int64_t i = 0; i < old; ++i) DsValue_Clear(&m_cells[i]);
    MemoryManager::Free(m_cells);
    m_cells = nullptr;
    // A side of 0 or less leaves no storage; the sizes are kept as given.
    m_width = width;
    // The sides may now be non-positive, so code that walks storage must go through CellCount: -2
    // times -3 would otherwise look like 6 cells.
    m_height = height;
    if (m_width <= 0 || m_height <= 0) return;
    // No loop fills the new cells; they have to come from the allocation as real 0.
    m_cells = static_cast<RValue*>(MemAlloc(uint64_t(m_width) * uint64_t(m_height) * sizeof(RValue), true));
    // Zero sides make InBounds and CellCount turn callers away from the null block.
    if (!m_cells) m_width = m_height = 0;
}

void CDS_Grid::Resize(int32_t width, int32_t height)
{
    if (!SizeAllowed(width, height)) return;
    RValue* oldCells = m_cells;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    // The old block is detached first, so that SetSize has nothing to free and the old cells can
    // still be read for the copy.
    m_cells = nullptr;
    m_width = m_height = 0;
    SetSize(width, height);
    // A close request ends a long copy; the old cells are freed all the same.
    bool stopped = false;
    for (int32_t y = 0; !stopped && y < m_height && y < oldHeight; ++y) {
        for (int32_t x = 0; x < m_width && x < oldWidth; ++x) {
            if ((stopped = Timing_StopRequested())) break;
            // The old width is the stride on the source side, because a cell's position moves with
            // the width: going from 3 to 5 columns, cell (1, 2) moves from element 7 to element
            // 11.
            Store(Cell(x, y), &oldCells[int64_t(x) + int64_t(y) * oldWidth]);
        }
    }
    const int64_t old = oldWidth > 0 && oldHeight > 0 ? int64_t(oldWidth) * oldHeight : 0;
    for (int64_t i = 0; i < old; ++i) DsValue_Clear(&oldCells[i]);
    MemoryManager::Free(oldCells);
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    // A self-copy must stop here, as SetSize would wipe the source before it was read.
    if (!source || source == this) return;
    SetSize(source->m_width, source->m_height);
    // The proxy is made before the scope and the stores that follow, whenever the source has one.
    if (source->Proxy()) EnsureProxy();
    DsRootScope scope(Proxy());
    const int64_t n = CellCount();
    // Both grids now have the same width, so one flat index names the same cell in each. Cells not
    // reached after a stop stay real 0.
    for (int64_t i = 0; i < n && !Timing_StopRequested(); ++i) DsValue_Store(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const RValue* value)
{
    for (int32_t x = 0; x < m_width; ++x) {
        for (int32_t y = 0; y < m_height; ++y) {
            if (Timing_StopRequested()) return;
            Store(Cell(x, y), value);
        }
    }
}

void CDS_Grid::CellOp(int32_t index, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    if (!InBounds(x, y)) {
        MainConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y, m_width,
                           m_height);
        return;
    }
    // Only a collector-kind value needs the proxy, so a grid of plain values does not create one
    // here; the scope then gets null.
    DsRootScope scope(DsValue_IsCollectorKind(value) ? EnsureProxy() : nullptr);
    DsGrid_ApplyOp(op, Cell(x, y), value);
}

CDS_Grid::Span CDS_Grid::Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Corners (5, 1) and (-2, 3) on a 4 x 3 grid give columns 0 to 3 and rows 1 to 2. A rectangle
    // wholly outside comes out with its low end above its high end, which Empty detects: column 7
    // alone gives 7 to 3.
    Span s;
    s.x0 = std::max(0, std::min(x1, x2));
    s.x1 = std::min(m_width - 1, std::max(x1, x2));
    s.y0 = std::max(0, std::min(y1, y2));
    s.y1 = std::min(m_height - 1, std::max(y1, y2));
    return s;
}

CDS_Grid::Span CDS_Grid::Disk(double xm, double ym, double r) const
{
    // Comparisons in doubles first: a NaN or huge centre gives a full or
    // empty range, never an out-of-range conversion.
    auto lowOf = [](double v, int32_t limit) { return v > 0 ? (v > limit ? limit + 1 : int32_t(v)) : 0; };
    // A bound past the far edge becomes limit + 1 in lowOf and one before the near edge becomes -1
    // here, so a disk off either side of the grid gives an empty span.
    auto highOf = [](double v, int32_t limit) { return v < limit ? (v < -1 ? -1 : int32_t(v)) : limit; };
    Span s;
    // This is only the bounding box, rounded outwards. With xm 2.5 and r 1 it spans columns 1 to
    // 4, and InDisk later drops 1 and 4, which lie 1.5 away.
    s.x0 = lowOf(std::floor(xm - r), m_width - 1);
    s.x1 = highOf(std::ceil(xm + r), m_width - 1);
    s.y0 = lowOf(std::floor(ym - r), m_height - 1);
    s.y1 = highOf(std::ceil(ym + r), m_height - 1);
    return s;
}

// A visitor returns true to go on and false to end the whole scan, not just the column. Nothing
// tells the caller that a scan was cut short, so a total may cover only part of the region.
template <class Visit>
void CDS_Grid::ScanRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit) const
{
    const Span s = Rect(x1, y1, x2, y2);
    if (s.Empty()) return;
    for (int32_t x = s.x0; x <= s.x1; ++x) {
        for (int32_t y = s.y0; y <= s.y1; ++y) {
            // A close request ends a long scan.
            if (Timing_StopRequested() || !visit(x, y)) return;
        }
    }
}

template <class Visit>
void CDS_Grid::ScanDisk(double xm, double ym, double r, Visit&& visit) const
{
    const Span s = Disk(xm, ym, r);
    if (s.Empty()) return;
    for (int32_t x = s.x0; x <= s.x1; ++x) {
        for (int32_t y = s.y0; y <= s.y1; ++y) {
            // A cell outside the disk is passed over without a call to the visitor; only a
            // visitor's false or a stop request ends the scan.
            if (Timing_StopRequested() || (InDisk(x, y, xm, ym, r) && !visit(x, y))) return;
        }
    }
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    DsRootScope scope(DsValue_IsCollectorKind(value) ? EnsureProxy() : nullptr);
    ScanRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value)
{
    DsRootScope scope(DsValue_IsCollectorKind(value) ? EnsureProxy() : nullptr);
    ScanDisk(xm, ym, r, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos)
{
    if (!source) return;
    // 64-bit arithmetic: positions and corners come from scripts.
    int64_t sx0 = std::max<int64_t>(std::min(x1, x2), 0);
    // A negative position cuts off the part that would land left of the grid: columns from 1
    // placed at xpos -2 start at source column 3, which goes to column 0.
    if (xpos < 0) sx0 -= xpos;
    int64_t sx1 = std::min<int64_t>(source->m_width - 1, std::max(x1, x2));
    const int64_t dx0 = std::max<int64_t>(xpos, 0);
    int64_t sy0 = std::max<int64_t>(std::min(y1, y2), 0);
    if (ypos < 0) sy0 -= ypos;
    const int64_t sy1 = std::min<int64_t>(source->m_height - 1, std::max(y1, y2));
    const int64_t dy0 = std::max<int64_t>(ypos, 0);
    const int64_t offX = dx0 - sx0;
    const int64_t offY = dy0 - sy0;
    // Cuts the columns to the destination's width as well. With sx0 3, offX -3 and a destination 2
    // wide, the last source column is 4, landing in column 1.
    sx1 = std::min<int64_t>(sx1, int64_t(m_width) - 1 - offX);
    if (sx0 > sx1 || sy0 > sy1) return;
    // When the target lies further along, the walk runs backwards, so an overlapping self-copy
    // reads cells before writing them: columns 0 to 2 moved to 1 to 3 must do 2 to 3 first.
    // Between two different grids the order has no effect on a full copy.
    const bool colsBack = dx0 > sx0;
    const bool rowsBack = dy0 > sy0;
    DsRootScope scope(source->Proxy() ? EnsureProxy() : nullptr);
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = colsBack ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = rowsBack ? sy1 - j : sy0 + j;
            const int64_t dx = sx + offX;
            const int64_t dy = sy + offY;
            // Rows were not cut to the destination's height above, so those falling past its end
            // are skipped here.
            if (dx < 0 || dx >= m_width || dy < 0 || dy >= m_height) continue;
            if (sx < 0 || sx >= source->m_width || sy < 0 || sy >= source->m_height) continue;
            if (Timing_StopRequested()) return;
            DsGrid_ApplyOp(op, Cell(int32_t(dx), int32_t(dy)), source->Cell(int32_t(sx), int32_t(sy)));
        }
    }
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    out->AssignReal(0);
    double sum = 0;
    ScanRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        // Every cell is converted, reading it as a one-element argument array; GetDiskSum instead
        // counts only cells of kind VALUE_REAL.
        sum += VXGR(const_cast<RValue*>(Cell(x, y)), 0);
        return true;
    });
    out->AssignReal(sum);
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    int64_t n = 0;
    ScanRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        // Other kinds count in neither the sum nor the divisor: 2, "a", 4 average to 3, not 2.
        if (Cell(x, y)->kind == VALUE_REAL) {
            sum += Cell(x, y)->val;
            ++n;
        }
        return true;
    });
    // With no real cell in the region the mean is 0, which avoids a division by zero.
    out->AssignReal(n ? sum / double(n) : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* out, double xm, double ym, double r) const
{
    double sum = 0;
    ScanDisk(xm, ym, r, [&](int32_t x, int32_t y) {
        if (Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val;
        return true;
    });
    out->AssignReal(sum);
}

void CDS_Grid::GetDiskMean(RValue* out, double xm, double ym, double r) const
{
    double sum = 0;
    int64_t n = 0;
    ScanDisk(xm, ym, r, [&](int32_t x, int32_t y) {
        if (Cell(x, y)->kind == VALUE_REAL) {
            sum += Cell(x, y)->val;
            ++n;
        }
        return true;
    });
    out->AssignReal(n ? sum / double(n) : 0.0);
}

// Shared by the four max and min getters; disk chooses the shape, and the coordinates of the other
// shape are ignored. It keeps a pointer to the best cell and copies the value only once the scan
// is over.
void CDS_Grid::Extreme(RValue* out, bool max, const char* warning, bool disk, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, double xm, double ym, double r) const
{
    const RValue* best = nullptr;
    bool mixed = false;
    auto visit = [&](int32_t x, int32_t y) {
        const RValue* q = Cell(x, y);
        if (!best) {
            best = q;
            return true;
        }
        // Comparing with the current best is enough to notice a mix: until the first cell of the
        // other sort arrives, best is of the earlier sort.
        if (g_warnMixed && ((best->kind == VALUE_STRING) != (q->kind == VALUE_STRING))) mixed = true;
        const int32_t c = DsValue_Compare(best, q);
        // Equal values do not replace best, so the first one in scan order is kept.
        if (max ? c < 0 : (c > 0)) best = q;
        return true;
    };
    if (disk) ScanDisk(xm, ym, r, visit);
    else ScanRect(x1, y1, x2, y2, visit);
    // An empty region leaves out untouched, unlike the sums and means, which write 0.
    if (!best) return;
    if (mixed) MainConsole.Output("%s", warning);
    DsValue_CopyOut(out, best);
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme(out, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n", false,
            x1, y1, x2, y2, 0, 0, 0);
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme(out, false, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n", false,
            x1, y1, x2, y2, 0, 0, 0);
}

void CDS_Grid::GetDiskMax(RValue* out, double xm, double ym, double r) const
{
    Extreme(out, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n", true,
            0, 0, 0, 0, xm, ym, r);
}

void CDS_Grid::GetDiskMin(RValue* out, double xm, double ym, double r) const
{
    Extreme(out, false, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
            true, 0, 0, 0, 0, xm, ym, r);
}

void CDS_Grid::ValueSearch(RValue* out, SearchWhat what, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue* value) const
{
    int32_t fx = -1;
    int32_t fy = -1;
    ScanRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        // The first match ends the scan. As x is the outer loop, a match at (1, 5) is found before
        // one at (3, 0).
        if (DsValue_Compare(Cell(x, y), value) != 0) return true;
        fx = x;
        fy = y;
        return false;
    });
    // Scanned coordinates are never negative, so -1 in fx can stand for no match.
    out->AssignReal(what == SEARCH_EXISTS ? (fx >= 0 ? 1.0 : 0.0) : double(what == SEARCH_X ? fx : fy));
}

void CDS_Grid::ValueDiskSearch(RValue* out, SearchWhat what, double xm, double ym, double r,
                               const RValue* value) const
{
    int32_t fx = -1;
    int32_t fy = -1;
    ScanDisk(xm, ym, r, [&](int32_t x, int32_t y) {
        if (DsValue_Compare(Cell(x, y), value) != 0) return true;
        fx = x;
        fy = y;
        return false;
    });
    out->AssignReal(what == SEARCH_EXISTS ? (fx >= 0 ? 1.0 : 0.0) : double(what == SEARCH_X ? fx : fy));
}

void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    // The height test also covers grids without storage, and a valid column implies a positive
    // width.
    if (column < 0 || column >= m_width || m_height < 2) return;
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i) rows[size_t(i)] = i;
    // Row numbers are sorted instead of rows, so cells stay put while they are compared. Column
    // values 30, 10, 20 ascending give rows 1, 2, 0. A direction of -1 flips the sign, putting
    // larger values first.
    DsSort(rows.data(), m_height, [this, column, direction](int32_t a, int32_t b) {
        int32_t c = DsValue_Compare(Cell(column, a), Cell(column, b));
        if (c == -2) c = -1;
        return c * direction < 0;
    });
    const size_t rowBytes = size_t(m_width) * sizeof(RValue);
    // Rows are written back from a full copy, since one written early may still be needed further
    // down. Slots move as raw bytes, and since rows is a permutation each old row lands exactly
    // once, so no reference is lost or doubled.
    std::vector<RValue> copy(size_t(m_width) * size_t(m_height));
    std::memcpy(static_cast<void*>(copy.data()), m_cells, rowBytes * size_t(m_height));
    for (int32_t j = 0; j < m_height; ++j) {
        const int32_t p = rows[size_t(j)];
        if (p != j) std::memcpy(static_cast<void*>(Cell(0, j)), &copy[size_t(p) * size_t(m_width)], rowBytes);
    }
}

void CDS_Grid::Shuffle()
{
    // Eight random swaps per cell, 96 for a 4 x 3 grid. A grid without cells gets 0 steps, so
    // Random_Int is not asked for a range of 0.
    const int64_t steps = 8 * CellCount();
    for (int64_t s = 0; s < steps && !Timing_StopRequested(); ++s) {
        const int32_t x1 = Random_Int(m_width);
        const int32_t x2 = Random_Int(m_width);
        const int32_t y1 = Random_Int(m_height);
        const int32_t y2 = Random_Int(m_height);
        if (x1 == x2 && y1 == y2) continue;
        // Whole slots trade places, so a stop between two swaps still leaves the grid with the
        // same set of values.
        const RValue t = *Cell(x1, y1);
        *Cell(x1, y1) = *Cell(x2, y2);
        *Cell(x2, y2) = t;
    }
}

void CDS_Grid::MarkValues(VXObjectBase* referrer)
{
    const int64_t n = CellCount();
    // Marks every stored cell whatever its kind, passing referrer along with each one.
    for (int64_t i = 0; i < n; ++i) GC_MarkValue(&m_cells[i], referrer);
}
