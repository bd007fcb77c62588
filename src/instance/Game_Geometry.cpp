// The geometric tests (see Game_Geometry.h).
#include "instance/Game_Geometry.h"

#include <algorithm>
#include <cmath>

// With x1 > x2 or y1 > y2 no point passes: for x1 = 5 and x2 = 1, px = 3 already fails 5 <= 3.
bool Point_InRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool Point_InCircle(float px, float py, float cx, float cy, float radius)
{
    // The distance itself against the radius: a negative radius holds
    // nothing.
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) <= radius;
}

// Solves q = w * a + u * b, with a the edge to the second corner and b the edge to the third. For
// (0,0), (4,0), (0,4) the point (1,1) gives u = w = 0.25 and is inside; (2,2) gives a sum of 1 and
// is not.
bool Point_InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float ax = x2 - x1, ay = y2 - y1;
    const float bx = x3 - x1, by = y3 - y1;
    const float qx = px - x1, qy = py - y1;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float ap = ax * qx + ay * qy, bp = bx * qx + by * qy;
    // Zero when the corners lie in line; the NaN or infinity it then leads to fails the
    // comparisons below.
    const float denominator = aa * bb - ab * ab;
    const float u = (aa * bp - ab * ap) / denominator;
    const float w = (bb * ap - ab * bp) / denominator;
    return u >= 0 && w >= 0 && u + w < 1;
}

// Needs count >= 1, as the first point seeds both results. The axis is not normalised, so compare
// only ranges taken on the same axis.
void Polygon_ProjectOnAxis(const float* xs, const float* ys, int count, float ax, float ay, float* min, float* max)
{
    *min = *max = xs[0] * ax + ys[0] * ay;
    for (int i = 1; i < count; ++i) {
        const float p = xs[i] * ax + ys[i] * ay;
        if (p < *min) *min = p;
        else if (p > *max) *max = p;
    }
}

int32_t Rectangle_InRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2)
{
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    // Containment goes first because a contained rectangle would pass the overlap test too.
    if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return 1;
    if (sx2 >= dx1 && sx1 <= dx2 && sy2 >= dy1 && sy1 <= dy2) return 2;
    return 0;
}

int32_t Rectangle_InCircle(float x1, float y1, float x2, float y2, float cx, float cy, float radius)
{
    const float r2 = radius * radius;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // The rectangle's point nearest the centre, by clamping; this needs x1 <= x2 and y1 <= y2.
    // Rectangle 0..4 by 0..4 and centre (6,2) give (4,2), at distance 2.
    const float nx = std::min(x2, std::max(x1, cx)), ny = std::min(y2, std::max(y1, cy));
    if (d2(nx, ny) > r2) return 0;
    // A circle is convex, so four corners within it mean the whole rectangle is.
    const bool all = d2(x1, y1) <= r2 && d2(x2, y1) <= r2 && d2(x2, y2) <= r2 && d2(x1, y2) <= r2;
    return all ? 1 : 2;
}

int32_t Rectangle_InTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                             float x3, float y3)
{
    const float rx[4] = {sx1, sx2, sx2, sx1};
    const float ry[4] = {sy1, sy1, sy2, sy2};
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += Point_InTriangle(rx[k], ry[k], x1, y1, x2, y2, x3, y3) ? 1 : 0;
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const float tx[3] = {x1, x2, x3};
    const float ty[3] = {y1, y2, y3};
    // Separating axes: the rectangle's two directions and the normal of each triangle edge. They
    // settle what corners cannot, such as a triangle wholly inside the rectangle.
    const float axes[5][2] = {{0, 1}, {1, 0}, {y1 - y2, x2 - x1}, {y2 - y3, x3 - x2}, {y3 - y1, x1 - x3}};
    for (const auto& axis : axes) {
        float tMin, tMax, rMin, rMax;
        Polygon_ProjectOnAxis(tx, ty, 3, axis[0], axis[1], &tMin, &tMax);
        Polygon_ProjectOnAxis(rx, ry, 4, axis[0], axis[1], &rMin, &rMax);
        if (tMin >= rMax || rMin >= tMax) return 0;
    }
    return 2;
}
