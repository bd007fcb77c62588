// Motion-planning grids (see MPGrid.h).
#include "path/MPGrid.h"

#include <algorithm>
#include <limits>

#include "host/Error.h"
#include "path/Path_Table.h"

namespace {

std::vector<CGrid*>& Grids()
{
    static std::vector<CGrid*> grids;
    return grids;
}

// The one search queue of every grid: a ring of cell indices whose
// capacity is a power of two, 4096 at the first push, doubled whenever one
// more entry would make the tail meet the head. It is kept from search to
// search.
struct SearchQueue {
    std::vector<int32_t> slots;
    size_t mask = 0;  // capacity - 1
    size_t head = 0, tail = 0, count = 0;

    void Reset() { head = tail = count = 0; }
    void Push(int32_t cell)
    {
        // The tail would meet the head: one slot always stays free.
        if (count + 1 >= slots.size()) Grow();
        slots[tail] = cell;
        tail = (tail + 1) & mask;
        ++count;
    }
    int32_t Take()
    {
        const int32_t cell = slots[head];
        head = (head + 1) & mask;
        --count;
        return cell;
    }
    void Grow()
    {
        std::vector<int32_t> next(slots.empty() ? 4096 : slots.size() * 2, 0);
        for (size_t i = 0; i < count; ++i) next[i] = slots[(head + i) & mask];
        slots.swap(next);
        mask = slots.size() - 1;
        head = 0;
        tail = count;
    }
};

SearchQueue& Queue()
{
    static SearchQueue queue;
    return queue;
}

// The cells from the column of min x to the column of max x and the rows
// likewise: the first raised to 0, the last lowered to the last cell;
// nothing when a first passes its last.
void SetRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    CGrid* g = MPGrid_Get(id);
    if (!g) return;
    const int32_t h0 = std::max(g->Column(std::min(x1, x2)), 0);
    const int32_t h1 = std::min(g->Column(std::max(x1, x2)), g->hcells - 1);
    const int32_t v0 = std::max(g->Row(std::min(y1, y2)), 0);
    const int32_t v1 = std::min(g->Row(std::max(y1, y2)), g->vcells - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) g->Cell(h, v) = value;
}

}  // namespace

int32_t CGrid::Column(int64_t x) const
{
    const int64_t c = (x - left) / cellWidth;
    return int32_t(std::clamp<int64_t>(c, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t CGrid::Row(int64_t y) const
{
    const int64_t r = (y - top) / cellHeight;
    return int32_t(std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight)
{
    // A cell size below 1 would divide by zero in every cell lookup.
    hcells = std::max(hcells, 0);
    vcells = std::max(vcells, 0);
    if (int64_t(hcells) * vcells > std::numeric_limits<int32_t>::max()) {
        Error_Raise("mp_grid_create: grid too large");
        return -1;
    }
    auto* g = new CGrid;
    g->left = left;
    g->top = top;
    g->cellWidth = std::max(cellWidth, 1);
    g->cellHeight = std::max(cellHeight, 1);
    g->hcells = hcells;
    g->vcells = vcells;
    g->cells.assign(size_t(hcells) * size_t(vcells), 0);
    auto& grids = Grids();
    for (size_t i = 0; i < grids.size(); ++i) {
        if (!grids[i]) {
            grids[i] = g;
            return int32_t(i);
        }
    }
    grids.push_back(g);
    return int32_t(grids.size()) - 1;
}

CGrid* MPGrid_Get(int32_t id)
{
    auto& grids = Grids();
    return (id >= 0 && size_t(id) < grids.size()) ? grids[size_t(id)] : nullptr;
}

int32_t MPGrid_CountLive(int32_t* highest, int32_t* size)
{
    const auto& grids = Grids();
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < grids.size(); ++i) {
        if (grids[i]) {
            ++live;
            top = int32_t(i);
        }
    }
    *highest = top;
    *size = int32_t(grids.size());
    return live;
}

void MPGrid_Destroy(int32_t id)
{
    if (CGrid* g = MPGrid_Get(id)) {
        delete g;
        Grids()[size_t(id)] = nullptr;
    }
}

void MPGrid_ClearAll(int32_t id)
{
    if (CGrid* g = MPGrid_Get(id)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v)
{
    CGrid* g = MPGrid_Get(id);
    if (g && g->Inside(h, v)) g->Cell(h, v) = 0;
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v)
{
    CGrid* g = MPGrid_Get(id);
    if (g && g->Inside(h, v)) g->Cell(h, v) = -1;
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v)
{
    const CGrid* g = MPGrid_Get(id);
    return (g && g->Inside(h, v)) ? g->Cell(h, v) : -1;
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(id, x1, y1, x2, y2, -1);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(id, x1, y1, x2, y2, 0);
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    if (!path) return false;
    SearchQueue& queue = Queue();
    queue.Reset();
    // Both ends by column and row inside the grid (a point below the last
    // row must not land in the next column's first cell), on free cells.
    const int32_t sc = Column(xs), sr = Row(ys), gc = Column(xg), gr = Row(yg);
    if (!Inside(sc, sr) || !Inside(gc, gr) || Cell(sc, sr) == -1 || Cell(gc, gr) == -1) return false;
    const int32_t rows = vcells, columns = hcells;
    const int32_t start = sc * rows + sr, goal = gc * rows + gr;
    int32_t* cell = cells.data();
    cell[start] = 1;
    queue.Push(start);
    bool found = false;
    for (;;) {
        const int32_t k = queue.Take();
        // The goal counts when it is taken, not when it is labelled.
        if (k == goal) {
            found = true;
            break;
        }
        const int32_t c = k / rows, r = k - c * rows;
        // Which neighbours are open (inside and 0), from the cells as they
        // are before this step labels any; a diagonal needs both sides open.
        const bool left = c > 0 && cell[k - rows] == 0, right = c + 1 < columns && cell[k + rows] == 0;
        const bool up = r > 0 && cell[k - 1] == 0, down = r + 1 < rows && cell[k + 1] == 0;
        const bool downLeft = diagonal && down && left && cell[k - rows + 1] == 0;
        const bool upLeft = diagonal && up && left && cell[k - rows - 1] == 0;
        const bool downRight = diagonal && down && right && cell[k + rows + 1] == 0;
        const bool upRight = diagonal && up && right && cell[k + rows - 1] == 0;
        const int32_t label = cell[k] + 1;
        auto visit = [&](bool take, int32_t next) {
            if (!take) return;
            cell[next] = label;
            queue.Push(next);
        };
        visit(left, k - rows);
        visit(right, k + rows);
        visit(up, k - 1);
        visit(down, k + 1);
        if (diagonal) {
            visit(downLeft, k - rows + 1);
            visit(upLeft, k - rows - 1);
            visit(downRight, k + rows + 1);
            visit(upRight, k + rows - 1);
        }
        if (queue.count == 0) break;
    }
    if (found) {
        // Back from the goal along falling labels, taking the first
        // neighbour labelled one less (a diagonal only past two sides that
        // are not blocked): the goal point, the centres of the cells
        // between, the start point; then in order.
        std::vector<PathPoint> back;
        back.reserve(size_t(cell[goal]) + 1);
        back.push_back({float(xg), float(yg), 100});
        for (int32_t k = goal; k != start;) {
            const int32_t c = k / rows, r = k - c * rows, want = cell[k] - 1;
            const bool hasLeft = c > 0, hasRight = c + 1 < columns, hasUp = r > 0, hasDown = r + 1 < rows;
            int32_t next = -1;
            if (hasLeft && cell[k - rows] == want) next = k - rows;
            else if (hasRight && cell[k + rows] == want) next = k + rows;
            else if (hasUp && cell[k - 1] == want) next = k - 1;
            else if (hasDown && cell[k + 1] == want) next = k + 1;
            else if (diagonal) {
                if (hasDown && hasLeft && cell[k - rows + 1] == want && cell[k - rows] >= 0 && cell[k + 1] >= 0)
                    next = k - rows + 1;
                else if (hasDown && hasRight && cell[k + rows + 1] == want && cell[k + rows] >= 0 && cell[k + 1] >= 0)
                    next = k + rows + 1;
                else if (hasUp && hasLeft && cell[k - rows - 1] == want && cell[k - rows] >= 0 && cell[k - 1] >= 0)
                    next = k - rows - 1;
                else if (hasUp && hasRight && cell[k + rows - 1] == want && cell[k + rows] >= 0 && cell[k - 1] >= 0)
                    next = k + rows - 1;
            }
            // Every labelled cell but the start has a neighbour one less.
            if (next < 0) {
                found = false;
                break;
            }
            k = next;
            if (k != start) {
                const int32_t nc = k / rows, nr = k - nc * rows;
                back.push_back({float(int64_t(nc) * cellWidth) + float(left) + float(cellWidth) * 0.5f,
                                float(int64_t(nr) * cellHeight) + float(top) + float(cellHeight) * 0.5f, 100});
            }
        }
        if (found) {
            back.push_back({float(xs), float(ys), 100});
            std::reverse(back.begin(), back.end());
            path->Clear();
            path->SetKind(PATH_KIND_STRAIGHT);
            path->SetClosed(false);
            path->AddPoints(back.data(), back.size());
        }
    }
    for (int32_t& value : cells)
        if (value > 0) value = 0;
    return found;
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    CGrid* g = MPGrid_Get(id);
    return g && g->FindPath(path, xs, ys, xg, yg, diagonal);
}

void MPGrid_FreeAll()
{
    for (CGrid* g : Grids()) delete g;
    Grids().clear();
}
