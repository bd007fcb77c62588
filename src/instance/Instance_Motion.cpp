// The motion step of instances (see Instance_Motion.h). Angles are
// converted with pi = 3.1415927 in single precision.
#include "instance/Instance_Motion.h"

#include <cmath>

#include "instance/CInstance.h"
#include "path/Path_Table.h"

namespace {

constexpr float kPi = 3.1415927f;

// Reaching an end: either t passed it, or t sits on it while moving
// towards it.
bool AtStart(float t, float speed) { return t < 0 || (t == 0 && speed < 0); }
bool AtEnd(float t, float speed) { return t > 1 || (t == 1 && speed > 0); }

}  // namespace

void Instance_ApplyFrictionAndGravity(CInstance* i)
{
    if (i->friction != 0) {
        const float s = i->speed;
        const float n = s > 0 ? s - i->friction : s + i->friction;
        if ((s > 0 && n < 0) || (s < 0 && n > 0)) {
            i->speed = 0;
            i->UpdateHVSpeed();
        } else if (s != 0 && n != s) {
            i->speed = n;
            i->UpdateHVSpeed();
        }
    }
    if (i->gravity != 0) {
        const float g = i->gravityDirection * kPi / 180.0f;
        i->hspeed += std::cos(g) * i->gravity;
        i->vspeed -= std::sin(g) * i->gravity;
        i->UpdateDirectionAndSpeed();
    }
}

bool Instance_FollowPath(CInstance* i)
{
    InstancePathBlock* b = i->pathBlock;
    if (!b) return false;
    const CPath* path = Path_Data(b->pathIndex);
    if (!path) return false;
    const float length = path->GetLength();
    if (!(length > 0)) return false;
    const float o = b->pathOrientation * kPi / 180.0f;

    float px, py, pointSpeed;
    path->GetPosition(b->pathPosition, &px, &py, &pointSpeed);
    float advanced;
    if (b->pathScale != 0) {
        advanced = b->pathPosition + b->pathSpeed * (pointSpeed / (b->pathScale * 100.0f)) / length;
    } else {
        // A path scaled to nothing has no length in the room: any motion
        // along it reaches the end in this step (the limit of the step as
        // the scale shrinks), and no motion leaves the position alone. This
        // keeps the position a number instead of dividing by zero.
        const float motion = b->pathSpeed * pointSpeed;
        advanced = motion > 0 ? 1.0f : (motion < 0 ? 0.0f : b->pathPosition);
    }
    i->SetPathPosition(advanced);
    const float t = b->pathPosition;

    bool ended = false;
    if (t <= 0 || t >= 1) {
        ended = b->pathSpeed != 0;
        const float speed = b->pathSpeed;
        switch (b->pathEndAction) {
        case 0:
            if (AtStart(t, speed)) {
                i->SetPathPosition(0);
                b->pathIndex = -1;
            } else if (AtEnd(t, speed)) {
                i->SetPathPosition(1);
                b->pathIndex = -1;
            }
            break;
        case 1:
            if (AtStart(t, speed)) i->SetPathPosition(t + 1);
            else if (AtEnd(t, speed)) i->SetPathPosition(t - 1);
            break;
        case 2: {
            const float dx = path->GetX(1) - path->GetX(0), dy = path->GetY(1) - path->GetY(0);
            const float c = std::cos(o), s = std::sin(o);
            const float rx = (c * dx + s * dy) * b->pathScale, ry = (c * dy - s * dx) * b->pathScale;
            if (AtStart(t, speed)) {
                b->pathOriginX -= rx;
                b->pathOriginY -= ry;
                i->SetPathPosition(t + 1);
            } else if (AtEnd(t, speed)) {
                b->pathOriginX += rx;
                b->pathOriginY += ry;
                i->SetPathPosition(t - 1);
            }
            break;
        }
        case 3:
            if (AtStart(t, speed)) {
                i->SetPathPosition(-t);
                b->pathSpeed = std::fabs(speed);
            } else if (AtEnd(t, speed)) {
                b->pathSpeed = -std::fabs(speed);
                i->SetPathPosition(2 - t);
            }
            break;
        default:
            i->SetPathPosition(1);
            b->pathIndex = -1;
            break;
        }
    }

    // The room position of the (possibly new) path position; the path
    // evaluated is the one looked up above even when following just ended.
    path->GetPosition(b->pathPosition, &px, &py, &pointSpeed);
    const float dx = px - path->GetX(0), dy = py - path->GetY(0);
    const float c = std::cos(o), s = std::sin(o);
    const float nx = (dy * s + c * dx) * b->pathScale + b->pathOriginX;
    const float ny = (dy * c - s * dx) * b->pathScale + b->pathOriginY;
    // Direction follows the motion along the path; the speeds end at 0 so
    // that the movement phase adds nothing.
    if (nx - i->x != i->hspeed) {
        i->hspeed = nx - i->x;
        i->UpdateDirectionAndSpeed();
    }
    if (ny - i->y != i->vspeed) {
        i->vspeed = ny - i->y;
        i->UpdateDirectionAndSpeed();
    }
    if (i->speed != 0) {
        i->speed = 0;
        i->UpdateHVSpeed();
    }
    i->SetPosition(nx, ny);
    return ended;
}

void Instance_StartPath(CInstance* i, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction)
{
    i->SetPathIndex(path);
    if (path < 0) return;
    const CPath* data = Path_Data(path);
    if (!data || !(data->GetLength() > 0)) {
        i->SetPathIndex(-1);
        return;
    }
    i->SetPathSpeed(speed);
    i->SetPathPosition(speed >= 0 ? 0.0f : 1.0f);
    i->SetPathPositionPrevious(i->pathBlock->pathPosition);
    i->SetPathScale(scale);
    if (scale < 0) {
        i->SetPathIndex(-1);
        return;
    }
    i->SetPathOrientation(orientation);
    i->SetPathEndAction(endAction);
    if (relative) {
        i->SetPathOriginX(i->x);
        i->SetPathOriginY(i->y);
    } else {
        const float t = speed < 0 ? 1.0f : 0.0f;
        i->SetPosition(data->GetX(t), data->GetY(t));
        i->SetPathOriginX(data->GetX(0));
        i->SetPathOriginY(data->GetY(0));
    }
}
