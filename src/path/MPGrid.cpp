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

// The one search queue of every grid: storage for cell indices whose
// capacity is a power of two, 4096 at first, doubled until it holds one
// more than the cells of the grid searched. It is kept from search to
// search.
struct SearchQueue {
    std::vector<int32_t> slots;

    void MakeRoom(size_t entries)
    {
        size_t capacity = slots.empty() ? 4096 : slots.size();
        while (entries + 1 > capacity) capacity *= 2;
        if (capacity != slots.size()) slots.assign(capacity, 0);
    }
};

// Division of a cell index by the row count through one multiplication
// (Lemire's method: exact for every 32-bit dividend and divisor), since a
// hardware division per cell would cost the search more than its
// labelling does.
struct RowDivider {
    uint64_t magic;
    uint32_t rows;
    explicit RowDivider(uint32_t d) : magic(UINT64_MAX / d + 1), rows(d) {}
    uint32_t Quotient(uint32_t n) const { return uint32_t((static_cast<unsigned __int128>(magic) * n) >> 64); }
    uint32_t Remainder(uint32_t n) const
    {
        const uint64_t low = magic * n;
        return uint32_t((static_cast<unsigned __int128>(low) * rows) >> 64);
    }
};

// The breadth-first flood from start: each cell taken labels its open
// neighbours with its own label + 1 and queues them; true when the goal is
// taken. `slots` has room for every cell.
template <bool Diagonal>
bool Flood(int32_t* cell, int32_t* slots, int32_t start, int32_t goal, int32_t rows, int32_t columns,
           const RowDivider& divider)
{
    size_t head = 0, tail = 0;
    cell[start] = 1;
    slots[tail++] = start;
    while (head < tail) {
        const int32_t k = slots[head++];
        // The goal counts when it is taken, not when it is labelled.
        if (k == goal) return true;
        const int32_t c = int32_t(divider.Quotient(uint32_t(k))), r = int32_t(divider.Remainder(uint32_t(k)));
        // Which neighbours are open (inside and 0), from the cells as they
        // are before this step labels any; a diagonal needs both sides open.
        const bool left = c > 0 && cell[k - rows] == 0, right = c + 1 < columns && cell[k + rows] == 0;
        const bool up = r > 0 && cell[k - 1] == 0, down = r + 1 < rows && cell[k + 1] == 0;
        [[maybe_unused]] const bool downLeft = Diagonal && down && left && cell[k - rows + 1] == 0;
        [[maybe_unused]] const bool upLeft = Diagonal && up && left && cell[k - rows - 1] == 0;
        [[maybe_unused]] const bool downRight = Diagonal && down && right && cell[k + rows + 1] == 0;
        [[maybe_unused]] const bool upRight = Diagonal && up && right && cell[k + rows - 1] == 0;
        const int32_t label = cell[k] + 1;
        auto visit = [&](bool take, int32_t next) {
            if (!take) return;
            cell[next] = label;
            slots[tail++] = next;
        };
        visit(left, k - rows);
        visit(right, k + rows);
        visit(up, k - 1);
        visit(down, k + 1);
        if constexpr (Diagonal) {
            visit(downLeft, k - rows + 1);
            visit(upLeft, k - rows - 1);
            visit(downRight, k + rows + 1);
            visit(upRight, k + rows - 1);
        }
    }
    return false;
}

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
    // Both ends by column and row inside the grid (a point below the last
    // row must not land in the next column's first cell), on free cells.
    const int32_t sc = Column(xs), sr = Row(ys), gc = Column(xg), gr = Row(yg);
    if (!Inside(sc, sr) || !Inside(gc, gr) || Cell(sc, sr) == -1 || Cell(gc, gr) == -1) return false;
    const int32_t rows = vcells, columns = hcells;
    const int32_t start = sc * rows + sr, goal = gc * rows + gr;
    const RowDivider divider{uint32_t(rows)};
    const int32_t* cell = cells.data();
    // Each cell is labelled before it is queued, so it is queued at most
    // once: with room for every cell, a search that starts at slot 0 never
    // wraps around, and runs on plain indices kept in registers.
    queue.MakeRoom(cells.size());
    bool found = diagonal ? Flood<true>(cells.data(), queue.slots.data(), start, goal, rows, columns, divider)
                          : Flood<false>(cells.data(), queue.slots.data(), start, goal, rows, columns, divider);
    if (found) {
        // Back from the goal along falling labels, taking the first
        // neighbour labelled one less (a diagonal only past two sides that
        // are not blocked): the goal point, the centres of the cells
        // between, the start point; then in order.
        std::vector<PathPoint> back;
        back.reserve(size_t(cell[goal]) + 1);
        back.push_back({float(xg), float(yg), 100});
        for (int32_t k = goal; k != start;) {
            const int32_t c = int32_t(divider.Quotient(uint32_t(k))), r = k - c * rows, want = cell[k] - 1;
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
                const int32_t nc = int32_t(divider.Quotient(uint32_t(k))), nr = k - nc * rows;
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
