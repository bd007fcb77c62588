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

float DirectionTo(float x1, float y1, float x2, float y2)
{
    float d = std::atan2(-(y2 - y1), x2 - x1) * 180.0f / kPi;
    if (d < 0) d += 360.0f;
    return d;
}

// The smallest signed turn from a to b, in (-180, 180].
float TurnBetween(float a, float b)
{
    float t = std::fmod(b - a, 360.0f);
    if (t > 180) t -= 360;
    if (t <= -180) t += 360;
    return t;
}

// One potential-field move from (x, y) with direction dir towards the goal:
// the direction nearest the goal's, tried at growing angles either side
// and limited to the maximum rotation from dir, whose step and look-ahead
// places are free. Returns false when none is; dir turns on the spot then,
// when allowed.
bool PotentialMove(CInstance* i, float* x, float* y, float* dir, float gx, float gy, float step, int32_t target,
                   bool checkAll)
{
    const PotentialSettings& s = Settings();
    const float goalDir = DirectionTo(*x, *y, gx, gy);
    for (float offset = 0; offset <= 180; offset += s.rotationStep) {
        for (float sign : {1.0f, -1.0f}) {
            if (offset == 0 && sign < 0) continue;
            const float d = goalDir + sign * offset;
            if (std::fabs(TurnBetween(*dir, d)) > s.maxRotation) continue;
            const float r = d * kPi / 180.0f;
            const float nx = *x + std::cos(r) * step, ny = *y - std::sin(r) * step;
            const float ax = *x + std::cos(r) * step * s.ahead, ay = *y - std::sin(r) * step * s.ahead;
            if (!FreeAt(i, nx, ny, target, checkAll) || !FreeAt(i, ax, ay, target, checkAll)) continue;
            *x = nx;
            *y = ny;
            *dir = std::fmod(d + 360.0f, 360.0f);
            return true;
        }
    }
    if (s.onSpot) {
        const float turn = TurnBetween(*dir, goalDir);
        *dir = std::fmod(*dir + (turn >= 0 ? s.maxRotation : -s.maxRotation) + 360.0f, 360.0f);
    }
    return false;
}

}  // namespace

bool MP_LinearStep(CInstance* i, float x, float y, float stepSize, int32_t target, bool checkAll)
{
    if (i->x == x && i->y == y) return true;
    const float dx = x - i->x, dy = y - i->y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const bool within = distance <= stepSize;
    const float nx = within ? x : i->x + dx / distance * stepSize;
    const float ny = within ? y : i->y + dy / distance * stepSize;
    if (FreeAt(i, nx, ny, target, checkAll)) {
        i->SetDirection(DirectionTo(i->x, i->y, x, y));
        i->SetPosition(nx, ny);
    }
    return within;
}

bool MP_LinearPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, int32_t target, bool checkAll)
{
    if (!path || !(stepSize > 0)) return false;
    path->Clear();
    float x = i->x, y = i->y;
    path->AddPoint(x, y, 100);
    for (;;) {
        const float dx = gx - x, dy = gy - y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance == 0) return true;
        const bool within = distance <= stepSize;
        const float nx = within ? gx : x + dx / distance * stepSize;
        const float ny = within ? gy : y + dy / distance * stepSize;
        // A step that does not bring the goal nearer (one below the
        // spacing of single-precision values at this distance, or a goal
        // that is not a number) never arrives.
        const float ndx = gx - nx, ndy = gy - ny;
        if (!within && !(ndx * ndx + ndy * ndy < dx * dx + dy * dy)) return false;
        if (!FreeAt(i, nx, ny, target, checkAll)) return false;
        x = nx;
        y = ny;
        path->AddPoint(x, y, 100);
        if (within) return true;
    }
}

bool MP_PotentialStep(CInstance* i, float x, float y, float stepSize, int32_t target, bool checkAll)
{
    const float dx = x - i->x, dy = y - i->y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance == 0) return true;
    if (distance <= stepSize && FreeAt(i, x, y, target, checkAll)) {
        i->SetDirection(DirectionTo(i->x, i->y, x, y));
        i->SetPosition(x, y);
        return true;
    }
    float nx = i->x, ny = i->y, dir = i->direction;
    const bool moved = PotentialMove(i, &nx, &ny, &dir, x, y, stepSize, target, checkAll);
    i->SetDirection(dir);
    if (moved) i->SetPosition(nx, ny);
    return false;
}

bool MP_PotentialPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, float factor, int32_t target,
                      bool checkAll)
{
    if (!path || !(stepSize > 0)) return false;
    path->Clear();
    float x = i->x, y = i->y, dir = i->direction;
    path->AddPoint(x, y, 100);
    const float straight = std::sqrt((gx - x) * (gx - x) + (gy - y) * (gy - y));
    const float budget = factor * straight;
    float travelled = 0;
    // Turning on the spot moves nothing: bound the number of tries too.
    const double steps = std::min(double(budget) / double(stepSize), 100000.0);
    const int32_t maxTries = int32_t(steps > 0 ? steps : 0) * 4 + 360;
    for (int32_t tries = 0; tries < maxTries && travelled <= budget; ++tries) {
        const float dx = gx - x, dy = gy - y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= stepSize && FreeAt(i, gx, gy, target, checkAll)) {
            if (distance > 0) path->AddPoint(gx, gy, 100);
            return travelled + distance <= budget;
        }
        if (PotentialMove(i, &x, &y, &dir, gx, gy, stepSize, target, checkAll)) {
            travelled += stepSize;
            path->AddPoint(x, y, 100);
        }
    }
    return false;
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
