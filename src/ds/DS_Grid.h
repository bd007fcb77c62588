// ds_grid: the two-dimensional array of script values behind the ds_grid_*
// builtins. Cell (x, y) is element x + y * width of one block, row after
// row. Rectangles (x1, y1, x2, y2) take the columns and rows between their
// corners in either order, clipped to the grid; disks (xm, ym, r) take the
// cells whose centre distance is at most r. Scans run x outer, y inner,
// both ascending. Slots and the proxy follow DS_Value.h; grids are never
// named by marks. Main thread only.
//
// Sizes: a width or height of 0 or less leaves the grid without storage and
// is kept as given; a size whose cell count exceeds kDsGridMaxCells raises
// an error and changes nothing.
#pragma once
#include <cstdint>

#include "ds/DS_Value.h"

enum DsGridOp : int32_t { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

// Applies op to a cell: set stores; add joins two strings, adds two numbers
// and otherwise stores; multiply multiplies numbers and leaves strings.
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

// The mixed strings-and-numbers warnings of the max and min aggregates (on
// at start-up; release mode turns them off).
void DsGrid_SetWarnings(bool on);

class CDS_Grid final : public DS_Container {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid() override;

    // False, after an error naming the size, when width x height cells
    // exceed the limit.
    static bool SizeAllowed(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool InBounds(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[int64_t(x) + int64_t(y) * m_width]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &m_cells[int64_t(x) + int64_t(y) * m_width]; }

    // Every cell real 0 at the new size (refused beyond the limit).
    void SetSize(int32_t width, int32_t height);
    // The new size keeping the overlap; new cells real 0.
    void Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue* value);

    // Single cell: out of bounds prints "Grid %d, index out of bounds
    // writing [%d,%d] - size is [%d,%d]\n" with the grid's index.
    void CellOp(int32_t index, int32_t op, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
    // Combines a rectangle of source (may be this grid) into this grid with
    // its low corner at (xpos, ypos); a grid combined into itself reads
    // every cell before it is overwritten.
    void GridRegionOp(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t xpos, int32_t ypos);

    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(RValue* out, double xm, double ym, double r) const;
    void GetDiskMean(RValue* out, double xm, double ym, double r) const;
    void GetDiskMax(RValue* out, double xm, double ym, double r) const;
    void GetDiskMin(RValue* out, double xm, double ym, double r) const;
    // Searches: 1/0 for Exists, the cell's x or y (or -1) for X and Y.
    enum SearchWhat { SEARCH_EXISTS, SEARCH_X, SEARCH_Y };
    void ValueSearch(RValue* out, SearchWhat what, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const RValue* value) const;
    void ValueDiskSearch(RValue* out, SearchWhat what, double xm, double ym, double r, const RValue* value) const;

    // Reorders whole rows by one column; direction +1 ascending, -1
    // descending; not stable.
    void Sort(int32_t column, int32_t direction);
    void Shuffle();

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues(VXObjectBase* referrer) override;

private:
    struct Span {
        int32_t x0, x1, y0, y1;
        bool Empty() const { return x0 > x1 || y0 > y1; }
    };
    Span Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    Span Disk(double xm, double ym, double r) const;
    static bool InDisk(int32_t x, int32_t y, double xm, double ym, double r)
    {
        const double dx = x - xm;
        const double dy = y - ym;
        return dx * dx + dy * dy <= r * r;
    }
    template <class Visit>
    void ScanRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit) const;
    template <class Visit>
    void ScanDisk(double xm, double ym, double r, Visit&& visit) const;
    void Extreme(RValue* out, bool max, const char* warning, bool disk, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, double xm, double ym, double r) const;
    void FreeCells();
    // The cells in storage: none while a side is 0 or less.
    int64_t CellCount() const { return m_width > 0 && m_height > 0 ? int64_t(m_width) * m_height : 0; }

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
