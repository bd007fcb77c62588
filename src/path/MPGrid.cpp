// Motion-planning grids (see MPGrid.h).
#include "path/MPGrid.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "path/Path_Table.h"

namespace {

std::vector<CGrid*>& Grids()
{
    static std::vector<CGrid*> grids;
    return grids;
}

// The cells from column (min x - left) / width to (max x - left) / width and
// the rows likewise (division toward zero), clamped to the grid.
void SetRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    CGrid* g = MPGrid_Get(id);
    if (!g || g->hcells <= 0 || g->vcells <= 0) return;
    const int32_t h0 = std::clamp((std::min(x1, x2) - g->left) / g->cellWidth, 0, g->hcells - 1);
    const int32_t h1 = std::clamp((std::max(x1, x2) - g->left) / g->cellWidth, 0, g->hcells - 1);
    const int32_t v0 = std::clamp((std::min(y1, y2) - g->top) / g->cellHeight, 0, g->vcells - 1);
    const int32_t v1 = std::clamp((std::max(y1, y2) - g->top) / g->cellHeight, 0, g->vcells - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) g->Cell(h, v) = value;
}

}  // namespace

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight)
{
    auto* g = new CGrid;
    g->left = left;
    g->top = top;
    // A cell size below 1 would divide by zero in every cell lookup.
    g->cellWidth = std::max(cellWidth, 1);
    g->cellHeight = std::max(cellHeight, 1);
    g->hcells = std::max(hcells, 0);
    g->vcells = std::max(vcells, 0);
    g->cells.assign(size_t(g->hcells) * size_t(g->vcells), 0);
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

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) const
{
    if (!path || hcells <= 0 || vcells <= 0) return false;
    auto cellOf = [&](int32_t x, int32_t y, int32_t* h, int32_t* v) {
        *h = int32_t(std::floor(float(x - left) / float(cellWidth)));
        *v = int32_t(std::floor(float(y - top) / float(cellHeight)));
        return Inside(*h, *v) && Cell(*h, *v) == 0;
    };
    int32_t hs, vs, hg, vg;
    if (!cellOf(xs, ys, &hs, &vs) || !cellOf(xg, yg, &hg, &vg)) return false;
    const size_t count = size_t(hcells) * size_t(vcells);
    std::vector<int32_t> from(count, -2);  // -2 unseen, -1 the start
    auto index = [&](int32_t h, int32_t v) { return size_t(h) * size_t(vcells) + size_t(v); };
    std::deque<std::pair<int32_t, int32_t>> queue;
    from[index(hs, vs)] = -1;
    queue.emplace_back(hs, vs);
    auto freeCell = [&](int32_t h, int32_t v) { return Inside(h, v) && Cell(h, v) == 0; };
    static const int32_t kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    bool found = hs == hg && vs == vg;
    while (!found && !queue.empty()) {
        const auto [h, v] = queue.front();
        queue.pop_front();
        for (int k = 0; k < (diagonal ? 8 : 4); ++k) {
            const int32_t nh = h + kSteps[k][0], nv = v + kSteps[k][1];
            if (!freeCell(nh, nv) || from[index(nh, nv)] != -2) continue;
            // A diagonal step needs both cells beside it free: no cutting of
            // blocked corners.
            if (k >= 4 && (!freeCell(nh, v) || !freeCell(h, nv))) continue;
            from[index(nh, nv)] = int32_t(index(h, v));
            if (nh == hg && nv == vg) {
                found = true;
                break;
            }
            queue.emplace_back(nh, nv);
        }
    }
    if (!found) return false;
    std::vector<size_t> route;
    for (int32_t at = int32_t(index(hg, vg)); at >= 0; at = from[size_t(at)]) route.push_back(size_t(at));
    path->Clear();
    path->AddPoint(float(xs), float(ys), 100);
    // The cells between the two ends, by their centres.
    for (size_t k = route.size(); k-- > 0;) {
        const size_t at = route[k];
        if (k == route.size() - 1 || k == 0) continue;
        const int32_t h = int32_t(at / size_t(vcells)), v = int32_t(at % size_t(vcells));
        path->AddPoint(float(left) + (float(h) + 0.5f) * float(cellWidth),
                       float(top) + (float(v) + 0.5f) * float(cellHeight), 100);
    }
    path->AddPoint(float(xg), float(yg), 100);
    return true;
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal)
{
    const CGrid* g = MPGrid_Get(id);
    return g && g->FindPath(path, xs, ys, xg, yg, diagonal);
}

void MPGrid_FreeAll()
{
    for (CGrid* g : Grids()) delete g;
    Grids().clear();
}
