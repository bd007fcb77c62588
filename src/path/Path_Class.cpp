// Paths (see Path_Class.h).
//
// A straight path's computed list is its control points (closed: the first
// once more at the end). A smooth path replaces each corner P1 between P0
// and P2 by the quadratic curve from the midpoint of P0 P1 to the midpoint
// of P1 P2 with P1 as its handle, subdivided to the precision; an open
// smooth path runs straight from its first point to the first corner and
// from the last corner to its last point, a closed one starts and ends at
// the first point of the corner at P[1].
#include "path/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Corner subdivision never goes deeper than the deepest precision a script
// can set, whatever a game file stores: each level doubles the points.
constexpr int32_t kMaxPrecision = 8;
// Beyond this many vertices (a path of some 67 million pixels) nothing is
// drawn.
constexpr float kMaxDrawVertices = 16777216.0f;

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

}  // namespace

const PathPoint& CPath::GetPoint(int32_t index) const
{
    static const PathPoint kOutside{0, 0, 1};
    if (index < 0 || index >= GetNumPoints()) return kOutside;
    return m_points[size_t(index)];
}

void CPath::AddComputedPoint(float x, float y, float speed)
{
    // Grown at least 10 slots beyond the need, and doubled, so that a list
    // built point by point (a smooth path of many points) reallocates a
    // number of times that grows with the log of its length.
    if (m_computed.size() == m_computed.capacity())
        m_computed.reserve(std::max(m_computed.size() + 1 + 10, 2 * m_computed.size()));
    m_computed.push_back({x, y, speed, 0});
}

void CPath::SubdivideCorner(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    if (depth <= 0) return;
    const PathPoint m{((a.x + b.x) + b.x + c.x) * 0.25f, ((a.y + b.y) + b.y + c.y) * 0.25f,
                      ((a.speed + b.speed) + b.speed + c.speed) * 0.25f};
    // A leg of 4 pixels or less is not divided further.
    const float ax = b.x - a.x, ay = b.y - a.y;
    if (ax * ax + ay * ay > 16) SubdivideCorner(depth - 1, a, Mid(a, b), m);
    AddComputedPoint(m.x, m.y, m.speed);
    const float cx = b.x - c.x, cy = b.y - c.y;
    if (cx * cx + cy * cy > 16) SubdivideCorner(depth - 1, m, Mid(b, c), c);
}

void CPath::ComputeSmooth()
{
    const size_t n = m_points.size();
    if (n == 0) return;
    const int32_t depth = std::clamp(m_precision, 0, kMaxPrecision);
    const PathPoint* p = m_points.data();
    if (!m_closed) AddComputedPoint(p[0].x, p[0].y, p[0].speed);
    const size_t corners = m_closed ? n : (n >= 3 ? n - 2 : 0);
    for (size_t i = 0; i < corners; ++i) {
        const PathPoint& p0 = p[i % n];
        const PathPoint& p1 = p[(i + 1) % n];
        const PathPoint& p2 = p[(i + 2) % n];
        SubdivideCorner(depth, Mid(p0, p1), p1, Mid(p1, p2));
    }
    if (m_closed) {
        // At precision 0 no corner gave a point: the list stays empty.
        if (!m_computed.empty()) {
            const PathComputedPoint first = m_computed.front();
            AddComputedPoint(first.x, first.y, first.speed);
        }
    } else {
        AddComputedPoint(p[n - 1].x, p[n - 1].y, p[n - 1].speed);
    }
}

void CPath::Compute()
{
    m_computed.clear();
    if (m_kind == PATH_KIND_SMOOTH) {
        ComputeSmooth();
    } else if (!m_points.empty()) {
        for (const PathPoint& q : m_points) AddComputedPoint(q.x, q.y, q.speed);
        if (m_closed) AddComputedPoint(m_points[0].x, m_points[0].y, m_points[0].speed);
    }
    m_length = 0;
    if (m_computed.empty()) return;
    m_computed[0].distance = 0;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
        m_length += std::sqrt(dx * dx + dy * dy);
        m_computed[i].distance = m_length;
    }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    *x = 0;
    *y = 0;
    *speed = 100;
    const size_t count = m_computed.size();
    if (count == 0) return;
    const PathComputedPoint* c = m_computed.data();
    const PathComputedPoint* answer = nullptr;
    if (!(t > 0)) t = 0;  // NaN too
    if (t > 1) t = 1;
    if (count == 1 || m_length == 0 || t == 0) answer = &c[0];
    else if (t == 1) answer = &c[count - 1];
    if (answer) {
        *x = answer->x;
        *y = answer->y;
        *speed = answer->speed;
        return;
    }
    const float l = m_length * t;
    // The piece a is the first from 0 with l < distance[a + 1], at most
    // count - 2. The distances never fall (a NaN one makes the length NaN,
    // and l with it, which no comparison passes), so a binary search finds
    // the piece a scan from the start would.
    const PathComputedPoint* past =
        std::upper_bound(c + 1, c + count, l, [](float v, const PathComputedPoint& p) { return v < p.distance; });
    const size_t a = std::min(size_t(past - (c + 1)), count - 2);
    const PathComputedPoint& p0 = c[a];
    const PathComputedPoint& p1 = c[a + 1];
    const float d = p1.distance - p0.distance;
    if (d == 0) {
        *x = p0.x;
        *y = p0.y;
        *speed = p0.speed;
        return;
    }
    const float along = l - p0.distance;
    *x = p0.x + (p1.x - p0.x) * along / d;
    *y = p0.y + (p1.y - p0.y) * along / d;
    *speed = p0.speed + (p1.speed - p0.speed) * along / d;
}

float CPath::GetX(float t) const
{
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return x;
}

float CPath::GetY(float t) const
{
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float t) const
{
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return s;
}

void CPath::GetCentre(float* cx, float* cy) const
{
    *cx = 0;
    *cy = 0;
    if (m_points.empty()) return;
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : m_points) {
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
    }
    *cx = (minX + maxX) * 0.5f;
    *cy = (minY + maxY) * 0.5f;
}

// --- Edits.

int32_t CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(GetNumPoints(), x, y, speed);
    return GetNumPoints() - 1;
}

void CPath::AddPoints(const PathPoint* points, size_t count)
{
    if (m_points.size() + count > m_points.capacity()) m_points.reserve(m_points.size() + count + 5);
    m_points.insert(m_points.end(), points, points + count);
    Compute();
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index > GetNumPoints()) return;
    // Grown 5 slots beyond the need.
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 1 + 5);
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= GetNumPoints()) return;
    m_points[size_t(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= GetNumPoints()) return;
    m_points.erase(m_points.begin() + index);
    Compute();
}

void CPath::Clear()
{
    std::vector<PathPoint>().swap(m_points);
    std::vector<PathComputedPoint>().swap(m_computed);
    m_length = 0;
}

void CPath::Append(const CPath* other)
{
    if (!other || other->m_points.empty()) return;
    // Copied first: the other path may be this one.
    const std::vector<PathPoint> added = other->m_points;
    if (m_points.size() + added.size() > m_points.capacity()) m_points.reserve(m_points.size() + added.size());
    m_points.insert(m_points.end(), added.begin(), added.end());
    Compute();
}

void CPath::Assign(const CPath& source)
{
    if (&source == this) return;
    m_kind = source.m_kind;
    m_closed = source.m_closed;
    m_precision = source.m_precision;
    std::vector<PathPoint> points;
    points.reserve(source.m_points.size());
    points.assign(source.m_points.begin(), source.m_points.end());
    m_points.swap(points);
    Compute();
}

void CPath::SetKind(int32_t kind)
{
    m_kind = uint32_t(kind) <= 1 ? kind : PATH_KIND_STRAIGHT;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Compute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

void CPath::Rescale(float sx, float sy)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = cx + (p.x - cx) * sx;
        p.y = cy + (p.y - cy) * sy;
    }
    Compute();
}

void CPath::Rotate(float angle)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    const float a = angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : m_points) {
        const float u = p.x - cx, v = p.y - cy;
        p.x = cx + c * u + s * v;
        p.y = cy + c * v - s * u;
    }
    Compute();
}

void CPath::Flip()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) p.y = cy - (p.y - cy);
    Compute();
}

void CPath::Mirror()
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) p.x = cx - (p.x - cx);
    Compute();
}

void CPath::Reverse()
{
    if (m_points.size() <= 1) return;
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points)
{
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    points.shrink_to_fit();
    m_points = std::move(points);
    Compute();
}

// --- Drawing.

int32_t CPath::DrawVertexCount() const
{
    // Rounded to nearest, halves to even (the default rounding mode).
    const float n = std::nearbyint(m_length * 0.25f);
    if (!(n >= 1) || n > kMaxDrawVertices) return 0;
    return int32_t(n) + (m_closed ? 1 : 0);
}

void CPath::DrawVertices(float x, float y, bool absolute, float depth, uint32_t colour, PathDrawVertex* out) const
{
    const int32_t m = DrawVertexCount();
    if (m == 0) return;
    float x0, y0, s;
    GetPosition(0, &x0, &y0, &s);
    const float ox = absolute ? x : x - x0, oy = absolute ? y : y - y0;
    const float step = 1.0f / float(m);
    float t = 0;
    for (int32_t k = 0; k < m; ++k) {
        float px, py;
        GetPosition(t, &px, &py, &s);
        out[k] = {px + ox, py + oy, depth, colour};
        t += step;
    }
}
