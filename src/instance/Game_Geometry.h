// The geometric tests of the point_in_* and rectangle_in_* builtins, in
// single precision. The rectangle tests answer 0 apart, 1 when the first
// rectangle lies wholly within the other shape, 2 when they overlap
// otherwise.
#pragma once
#include <cstdint>

// x1 <= px <= x2 and y1 <= py <= y2; the corners are not sorted.
bool Point_InRectangle(float px, float py, float x1, float y1, float x2, float y2);
bool Point_InCircle(float px, float py, float cx, float cy, float radius);
// Barycentric: inside when u >= 0, w >= 0 and u + w < 1 along the edges
// from the first corner (the edges through it count as inside, the far
// edge does not; a degenerate triangle holds nothing).
bool Point_InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// Min and max of the points' projections on the axis.
void Polygon_ProjectOnAxis(const float* xs, const float* ys, int count, float ax, float ay, float* min, float* max);

// Corners in any order; touching edges overlap.
int32_t Rectangle_InRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
// The corners in the order passed.
int32_t Rectangle_InCircle(float x1, float y1, float x2, float y2, float cx, float cy, float radius);
// Touching counts as apart.
int32_t Rectangle_InTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                             float x3, float y3);
