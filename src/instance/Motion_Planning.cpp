// The motion planners (see Motion_Planning.h).
#include "instance/Motion_Planning.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr float kPi = 3.1415927f;

struct PotentialSettings {
    float maxRotation = 30;
    float rotationStep = 10;
    float ahead = 3;
    bool onSpot = true;
};

PotentialSettings& Settings()
{
    static PotentialSettings settings;
    return settings;
}

bool FreeAt(CInstance* i, float x, float y, int32_t target, bool checkAll)
{
    if (target == kTargetAll) return checkAll ? Place_Empty(i, x, y, kTargetAll) : Place_Free(i, x, y);
    return !Place_Meeting(i, target, x, y);
}

// Into [0, 360).
float Wrapped(float d)
{
    d = std::fmod(d, 360.0f);
    return d < 0 ? d + 360.0f : d;
}

float DistanceTo(const CInstance* i, float x, float y)
{
    const float dx = x - i->x, dy = y - i->y;
    return std::sqrt(dx * dx + dy * dy);
}

// One straight step towards the goal: onto it when it lies within the step
// (then the goal counts as reached), else step units along the way; taken,
// turning the instance that way, only when the place is free.
bool StraightStep(CInstance* i, float gx, float gy, float step, int32_t target, bool checkAll, bool* moved)
{
    const float d = DistanceTo(i, gx, gy);
    const bool reached = step >= d;
    const float tx = reached ? gx : i->x + (gx - i->x) * step / d;
    const float ty = reached ? gy : i->y + (gy - i->y) * step / d;
    *moved = FreeAt(i, tx, ty, target, checkAll);
    if (*moved) {
        i->SetDirection(MP_PointDirection(i->x, i->y, tx, ty));
        i->SetPosition(tx, ty);
    }
    return reached;
}

// Onto the goal when it is free, turning towards it.
void OntoGoal(CInstance* i, float gx, float gy, int32_t target, bool checkAll)
{
    if (!FreeAt(i, gx, gy, target, checkAll)) return;
    i->SetDirection(MP_PointDirection(i->x, i->y, gx, gy));
    i->SetPosition(gx, gy);
}

// One potential-field step: the goal's direction, then a further rotation
// step to either side (g - a before g + a) while a < 180, the first that
// MP_PotentialTryDirection takes; with none, a turn on the spot by the
// maximum rotation when allowed.
void PotentialStep(CInstance* i, float gx, float gy, float step, int32_t target, bool checkAll)
{
    const PotentialSettings& s = Settings();
    const float g = MP_PointDirection(i->x, i->y, gx, gy);
    for (float a = 0; a < 180; a += s.rotationStep) {
        if (MP_PotentialTryDirection(g - a, i, step, target, checkAll)) return;
        if (MP_PotentialTryDirection(g + a, i, step, target, checkAll)) return;
    }
    if (s.onSpot) i->SetDirection(i->direction + s.maxRotation);
}

// The route's own start: the path emptied, straight and open, holding the
// instance's place.
void StartRoute(CPath* path, const CInstance* i)
{
    path->Clear();
    path->SetKind(PATH_KIND_STRAIGHT);
    path->SetClosed(false);
    path->AddPoint(i->x, i->y, 100);
}

// The instance where and as it was before a route was planned with it.
struct PlaceKeeper {
    CInstance* i;
    float x, y, direction;
    explicit PlaceKeeper(CInstance* instance) : i(instance), x(i->x), y(i->y), direction(i->direction) {}
    ~PlaceKeeper()
    {
        i->SetPosition(x, y);
        i->SetDirection(direction);
    }
};

}  // namespace

float MP_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const float a = std::atan2(dy, dx) * 180.0f / kPi;
    return a <= 0 ? -a : 360.0f - a;
}

bool MP_PotentialTryDirection(float direction, CInstance* i, float step, int32_t target, bool checkAll)
{
    const PotentialSettings& s = Settings();
    if (!std::isfinite(direction)) return false;
    float difference = std::fabs(Wrapped(i->direction) - Wrapped(direction));
    if (difference > 180) difference = 360 - difference;
    if (difference > s.maxRotation) return false;
    const float r = direction * kPi / 180.0f;
    const float c = std::cos(r), n = std::sin(r);
    if (!FreeAt(i, i->x + c * step * s.ahead, i->y - n * step * s.ahead, target, checkAll)) return false;
    const float x = i->x + c * step, y = i->y - n * step;
    if (!FreeAt(i, x, y, target, checkAll)) return false;
    i->SetDirection(direction);
    i->SetPosition(x, y);
    return true;
}

bool MP_LinearStep(CInstance* i, float x, float y, float stepSize, int32_t target, bool checkAll)
{
    if (i->x == x && i->y == y) return true;
    bool moved = false;
    return StraightStep(i, x, y, stepSize, target, checkAll, &moved);
}

bool MP_LinearPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, int32_t target, bool checkAll)
{
    if (!path || !(stepSize > 0)) return false;
    const PlaceKeeper keep(i);
    StartRoute(path, i);
    for (;;) {
        const float before = DistanceTo(i, gx, gy);
        if (before == 0) break;
        bool moved = false;
        if (StraightStep(i, gx, gy, stepSize, target, checkAll, &moved)) break;
        if (!moved) return false;
        // A step that brings the goal no nearer (one below the spacing of
        // single-precision values there, or a goal that is not a number)
        // would never arrive.
        if (!(DistanceTo(i, gx, gy) < before)) return false;
        path->AddPoint(i->x, i->y, 100);
    }
    path->AddPoint(gx, gy, 100);
    return true;
}

bool MP_PotentialStep(CInstance* i, float x, float y, float stepSize, int32_t target, bool checkAll)
{
    if (i->x == x && i->y == y) return true;
    if (stepSize >= DistanceTo(i, x, y)) {
        OntoGoal(i, x, y, target, checkAll);
        return true;
    }
    PotentialStep(i, x, y, stepSize, target, checkAll);
    return false;
}

bool MP_PotentialPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, float factor, int32_t target,
                      bool checkAll)
{
    if (!path || !(factor >= 1) || !(stepSize > 0)) return false;
    const float limit = DistanceTo(i, gx, gy) * factor;
    const PlaceKeeper keep(i);
    StartRoute(path, i);
    float last = 0;
    int32_t stalled = 0;
    for (;;) {
        if (i->x == gx && i->y == gy) break;
        if (stepSize >= DistanceTo(i, gx, gy)) {
            OntoGoal(i, gx, gy, target, checkAll);
            break;
        }
        PotentialStep(i, gx, gy, stepSize, target, checkAll);
        path->AddPoint(i->x, i->y, 100);
        // Past the limit (or a length that is not a number), or no
        // progress 101 times in a row: no route.
        const float length = path->GetLength();
        if (!(length <= limit)) return false;
        stalled = length == last ? stalled + 1 : 0;
        if (stalled > 100) return false;
        last = length;
    }
    path->AddPoint(gx, gy, 100);
    return true;
}

void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot)
{
    PotentialSettings& s = Settings();
    s.maxRotation = maxRotation < 1 ? 1 : maxRotation;
    s.rotationStep = rotationStep < 1 ? 1 : rotationStep;
    s.ahead = ahead < 1 ? 1 : ahead;
    s.onSpot = onSpot;
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    CGrid* g = MPGrid_Get(id);
    if (!g || g->hcells <= 0 || g->vcells <= 0) return;
    Compute_BoundingBox(instance, false);
    // The box shrunk by a hair, so that a box ending exactly on a cell edge
    // does not block the next cell (whole-pixel boxes already end inside).
    const float e = Options_IntegerCollision() ? 0.0f : 0.0001f;
    const float cw = float(g->cellWidth), ch = float(g->cellHeight);
    // Quotients toward zero, in single precision; a first index below 0 is
    // raised to 0, a last one past the grid lowered to its last cell.
    auto index = [](float f) { return f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : f == f ? int32_t(f) : 0; };
    const int32_t h0 = std::max(index((instance->bboxLeft + e - float(g->left)) / cw), 0);
    const int32_t h1 = std::min(index((instance->bboxRight - e - float(g->left)) / cw), g->hcells - 1);
    const int32_t v0 = std::max(index((instance->bboxTop + e - float(g->top)) / ch), 0);
    const int32_t v1 = std::min(index((instance->bboxBottom - e - float(g->top)) / ch), g->vcells - 1);
    // Cells are tested one by one when asked, and for a rotated box (a
    // sprite of that collision kind without a mask of the instance's own).
    const CSprite* sprite = instance->maskIndex < 0 ? Sprite_Data(instance->spriteIndex) : nullptr;
    const bool test = precise || (sprite && sprite->collisionKind == SPRITE_COLLISION_ROTATED);
    for (int32_t h = h0; h <= h1; ++h) {
        for (int32_t v = v0; v <= v1; ++v) {
            int32_t& cell = g->Cell(h, v);
            if (test) {
                if (cell == -1) continue;
                const float x0 = float(g->left) + float(h) * cw, y0 = float(g->top) + float(v) * ch;
                if (!Instance_CollisionRectangle(instance, x0, y0, x0 + cw - 1, y0 + ch - 1, true)) continue;
            }
            cell = -1;
        }
    }
}
