// The movement run commands (see Instance_Move.h).
#include "instance/Instance_Move.h"

#include <algorithm>
#include <cmath>

#include "host/Random.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/RValue_Operators.h"

namespace {

// Moves instances by testing candidate positions and committing them with SetPosition, or by
// rewriting their speeds. Contact, outside and bounce ask FreeAt, random placement asks Place_Free
// directly, and Move_AndCollide asks for the blocking instance itself because it has to report it.
// Angles are in degrees and y grows downwards, so sines are negated. Nothing is kept between
// calls; the instance's own position and motion are the whole state.
constexpr float kPi = 3.1415927f;

bool FreeAt(CInstance* i, float x, float y, bool againstAll)
{
    return againstAll ? Place_Empty(i, x, y, kTargetAll) : Place_Free(i, x, y);
}

int32_t StepLimit(float maxDistance) { return maxDistance <= 0 ? 1000 : int32_t(std::nearbyint(maxDistance)); }

void UnitStep(float direction, float* ux, float* uy)
{
    const float r = direction * kPi / 180.0f;
    *ux = std::cos(r);
    *uy = -std::sin(r);
}

bool HasShape(const CInstance* i) { return i->spriteIndex >= 0 || i->maskIndex >= 0; }

}  // namespace

void Move_Contact(CInstance* i, float direction, float maxDistance, bool againstAll)
{
    if (!FreeAt(i, i->x, i->y, againstAll)) return;
    float ux, uy;
    UnitStep(direction, &ux, &uy);
    const int32_t limit = StepLimit(maxDistance);
    for (int32_t n = 0; n < limit; ++n) {
        const float nx = i->x + ux, ny = i->y + uy;
        // The place is tested before it is taken, so the instance ends on the last free one. A gap
        // smaller than a full step is left open.
        if (!FreeAt(i, nx, ny, againstAll)) break;
        i->SetPosition(nx, ny);
    }
}

void Move_Outside(CInstance* i, float direction, float maxDistance, bool againstAll)
{
    if (FreeAt(i, i->x, i->y, againstAll)) return;
    float ux, uy;
    UnitStep(direction, &ux, &uy);
    const int32_t limit = StepLimit(maxDistance);
    for (int32_t n = 0; n < limit; ++n) {
        // Here the step is taken first and tested afterwards; if the limit runs out, the instance
        // stays where the last step put it, still blocked.
        i->SetPosition(i->x + ux, i->y + uy);
        if (FreeAt(i, i->x, i->y, againstAll)) break;
    }
}

void Move_Bounce(CInstance* i, bool advanced, bool againstAll)
{
    const bool blockedAtStart = !FreeAt(i, i->x, i->y, againstAll);
    // The probes below must start from a place outside the obstacle, so the instance first goes
    // back to its previous position.
    if (blockedAtStart) i->SetPosition(i->xprevious, i->yprevious);
    if (!advanced) {
        const bool hFree = FreeAt(i, i->x + i->hspeed, i->y, againstAll);
        const bool vFree = FreeAt(i, i->x, i->y + i->vspeed, againstAll);
        const bool dFree = FreeAt(i, i->x + i->hspeed, i->y + i->vspeed, againstAll);
        if (!hFree) {
            i->SetHSpeed(-i->hspeed);
            if (!vFree) i->SetVSpeed(-i->vspeed);
        } else if (vFree) {
            // Each axis alone is free but the diagonal is not, as when meeting a corner head-on,
            // so both speeds turn round.
            if (!dFree) {
                i->SetHSpeed(-i->hspeed);
                i->SetVSpeed(-i->vspeed);
            }
        } else {
            i->SetVSpeed(-i->vspeed);
        }
        return;
    }
    // Probe around the direction of motion at the distance of one step:
    // clockwise for the first free direction, then counter-clockwise.
    const int32_t f = int32_t(std::nearbyint(i->direction / 10.0f)) * 10;
    auto freeToward = [&](int32_t degrees) {
        const float a = float(degrees) * kPi / 180.0f;
        return FreeAt(i, i->x + std::cos(a) * i->speed, i->y - std::sin(a) * i->speed, againstAll);
    };
    bool noted = blockedAtStart;
    int32_t clockwise = f - 10;
    int32_t n = 0;
    // Probes f - 10 down to f - 350. When all 35 fail, clockwise ends at f - 360.
    for (; n < 35 && !freeToward(clockwise); ++n) {
        noted = true;
        clockwise -= 10;
    }
    if (n == 35) noted = true;
    int32_t counter = f + 10;
    int32_t m = 0;
    for (; m < 35 && !freeToward(counter); ++m) counter += 10;
    // The first probe on both sides was free and the start was not blocked, so the direction stays
    // as it is.
    if (m == 0 && !noted) return;
    // Reflects f about the line between the two free directions. Falling at 300 onto a floor with
    // 180 and 360 free gives 360 + 180 + 180 - 300 = 420, which is 60. With nothing free on either
    // side the sum is f + 180, straight back.
    i->SetDirection(float(counter + clockwise + 180 - f));
}

void Move_TowardsPoint(CInstance* i, float x, float y, float speed)
{
    // The offsets serve as a temporary velocity that points at the target; SetSpeed has to come
    // last to replace its length.
    i->SetHSpeed(x - i->x);
    i->SetVSpeed(y - i->y);
    i->SetSpeed(speed);
}

void Move_Snap(CInstance* i, float hsnap, float vsnap)
{
    float x = i->x, y = i->y;
    if (hsnap > 0) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0) y = std::nearbyint(y / vsnap) * vsnap;
    i->SetPosition(x, y);
}

void Move_Random(CInstance* i, float hsnap, float vsnap)
{
    CRoom* room = Room_Current();
    if (!room) return;
    const float W = float(room->width), H = float(room->height);
    float x0 = 0, x1 = W, y0 = 0, y1 = H;
    // Narrows the range so that the bounding box, not just the origin, fits the room. With a room
    // 640 wide and the box reaching 16 to each side of x, x0 is 16 and x1 is 624.
    if (HasShape(i)) {
        Compute_BoundingBox(i, false);
        x0 = std::nearbyint(i->x - i->bboxLeft);
        x1 = std::nearbyint(W + i->x - i->bboxRight);
        y0 = std::nearbyint(i->y - i->bboxTop);
        y1 = std::nearbyint(H + i->y - i->bboxBottom);
    }
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        float x = float(Random_Int(int32_t(x1 - x0))) + x0;
        float y = float(Random_Int(int32_t(y1 - y0))) + y0;
        // Snapping rounds down, unlike in Move_Snap, and comes before the test so that the place
        // tested is the one taken.
        if (hsnap > 0) x = hsnap * std::floor(x / hsnap);
        if (vsnap > 0) y = vsnap * std::floor(y / vsnap);
        if (Place_Free(i, x, y)) {
            i->SetPosition(x, y);
            return;
        }
    }
}

void Move_Wrap(CInstance* i, bool horizontal, bool vertical, float margin)
{
    CRoom* room = Room_Current();
    if (!room) return;
    const float W = float(room->width), H = float(room->height);
    if (horizontal) {
        // With W 640 and margin 16, x = -20 becomes 652, still within 656, so the opposite test
        // does not send it back. One call wraps at most once per axis.
        if (i->x < -margin) i->SetPosition(W + i->x + 2 * margin, i->y);
        if (i->x > W + margin) i->SetPosition(i->x - W - 2 * margin, i->y);
    }
    if (vertical) {
        if (i->y < -margin) i->SetPosition(i->x, H + i->y + 2 * margin);
        if (i->y > H + margin) i->SetPosition(i->x, i->y - H - 2 * margin);
    }
}

std::vector<CInstance*> Move_AndCollide(CInstance* i, const MoveAndCollideArgs& args)
{
    std::vector<CInstance*> met;
    const int32_t target = args.target;
    if (target == kTargetNoone) return met;
    auto note = [&](CInstance* hit) {
        if (std::find(met.begin(), met.end(), hit) == met.end()) met.push_back(hit);
    };
    auto blocker = [&](float x, float y) { return Instance_Place(i, x, y, target, nullptr); };
    // An instance that already overlaps the target does not move, and the result is empty.
    if (blocker(i->x, i->y)) return met;
    if (std::fabs(args.dx) < Math_Epsilon && std::fabs(args.dy) < Math_Epsilon) return met;

    const float startX = i->x, startY = i->y;
    auto clampX = [&](float x) {
        // Limits are measured from the starting position, not from the current step; a negative
        // constraint means no limit.
        return args.xConstraint >= 0 ? std::clamp(x, startX - args.xConstraint, startX + args.xConstraint) : x;
    };
    auto clampY = [&](float y) {
        return args.yConstraint >= 0 ? std::clamp(y, startY - args.yConstraint, startY + args.yConstraint) : y;
    };
    float hx = 0, hy = 0;
    const bool hint = args.xoff != 0 || args.yoff != 0;
    if (hint) {
        // hypot: the squares of a tiny offset would vanish in single
        // precision and leave a length of 0 to divide by.
        const float len = std::hypot(args.xoff, args.yoff);
        hx = args.xoff / len;
        hy = args.yoff / len;
    }
    const float L = std::sqrt(args.dx * args.dx + args.dy * args.dy);
    const float ux = args.dx / L, uy = args.dy / L;
    const int32_t N = args.iterations;
    if (N <= 0) return met;
    const float stepLength = L / float(N);
    float remaining = L;
    // About 1/sqrt(2), which gives the first 45 degree slide the length of a straight step.
    constexpr float K = 0.70710677f;

    // Takes the candidate when nothing blocks it; notes the blocker
    // otherwise.
    auto tryMove = [&](float x, float y) {
        // Clamped before the test, so the place checked is exactly the one taken.
        x = clampX(x);
        y = clampY(y);
        if (CInstance* hit = blocker(x, y)) {
            note(hit);
            return false;
        }
        i->SetPosition(x, y);
        return true;
    };

    for (int32_t k = 0; k < N; ++k) {
        const int32_t budget = N - k;
        float s = stepLength;
        if (s > remaining) {
            // A slide can cost more than was left, which makes remaining negative and ends the
            // move here.
            if (remaining <= 0) break;
            s = remaining;
        }
        if (tryMove(i->x + s * ux, i->y + s * uy)) {
            remaining -= s;
            continue;
        }
        bool slid = false;
        // Each j leans further sideways, up to the number of iterations left. Moving right with s
        // = 2, j = 1 tries about (1.41, -1.41) and then (1.41, 1.41); j = 2 tries (1.41, -2.83)
        // and its mirror image.
        for (int32_t j = 1; j < budget + 1 && !slid; ++j) {
            const float fj = float(j);
            if (hint) {
                // With an offset given, only its side is tried.
                slid = tryMove(i->x + (ux + fj * hx) * K * s, i->y + (uy + fj * hy) * K * s);
            } else {
                slid = tryMove(i->x + (ux + fj * uy) * K * s, i->y + (uy - fj * ux) * K * s) ||
                       tryMove(i->x + (ux - fj * uy) * K * s, i->y + (uy + fj * ux) * K * s);
            }
            // A steeper slide uses up more of the distance: j = 2 with s = 2 costs 4.
            if (slid) remaining -= fj * s;
        }
        // Later iterations would start from the same place with fewer slides to try, so the move
        // ends.
        if (!slid) break;
    }
    return met;
}
