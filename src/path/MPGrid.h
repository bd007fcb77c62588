// Motion-planning grids: a rectangle of the room divided into cells, each
// free (0) or blocked (-1), and the route search over them. Grids live in a
// table of slots; a grid's id is its slot.
//
// Every operation does nothing for an id outside the table, an empty slot
// or a cell outside the grid (MPGrid_GetCell answers -1 then).
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CPath;

struct CGrid {
    int32_t left = 0, top = 0;
    int32_t cellWidth = 1, cellHeight = 1;
    int32_t hcells = 0, vcells = 0;
    // Cell (h, v) at h * vcells + v.
    std::vector<int32_t> cells;

    bool Inside(int32_t h, int32_t v) const { return h >= 0 && v >= 0 && h < hcells && v < vcells; }
    int32_t& Cell(int32_t h, int32_t v) { return cells[size_t(h) * size_t(vcells) + size_t(v)]; }
    int32_t Cell(int32_t h, int32_t v) const { return cells[size_t(h) * size_t(vcells) + size_t(v)]; }
    // The column and row of a room point: (x - left) / cell width, the
    // quotient toward zero (a point up to a cell left of or above the grid
    // is in column or row 0); not clipped to the grid.
    int32_t Column(int64_t x) const;
    int32_t Row(int64_t y) const;
    // Breadth-first route from the start's cell to the goal's cell through
    // free cells, four-way or eight-way (a diagonal only past two open
    // sides), labelling the cells it reaches and clearing the labels after;
    // the walk back from the goal takes the first neighbour labelled one
    // less (left, right, up, down, then down-left, down-right, up-left,
    // up-right). The path becomes straight and open: the start point, the
    // centres of the cells between, the goal point, all at speed 100.
    // False, and the path untouched, when either end's column or row lies
    // outside the grid or its cell is blocked, or no route exists.
    bool FindPath(CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal, bool diagonal);
};

// A grid of free cells in the first empty slot (the table grows by one
// slot when none is empty); returns its id. Cell sizes below 1 become 1 and
// negative counts 0; a grid of more than 2^31 - 1 cells is refused with a
// runtime error (-1).
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
CGrid* MPGrid_Get(int32_t id);
// Live grids; the highest live id (-1 for none) and the table's length.
int32_t MPGrid_CountLive(int32_t* highest, int32_t* size);
void MPGrid_Destroy(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
// The cells a room rectangle touches (corners in any order) become blocked
// or free: the first column and row raised to 0, the last lowered to the
// grid's last; nothing when a first passes its last.
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// (MPGrid_AddInstance, which reads an instance, is with the motion planners
// in instance/Motion_Planning.h.)
// FindPath on the grid; false for a bad id.
bool MPGrid_Path(int32_t id, CPath* path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                 bool diagonal);

// Shutdown: frees every grid and the grid table.
void MPGrid_FreeAll();
