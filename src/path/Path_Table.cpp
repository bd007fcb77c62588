// Paths and the path table (see Path_Table.h).
//
// A straight path's curve is its control points (closed: back to the
// first). A smooth path's curve runs through the midpoints of consecutive
// control points, each corner replaced by a quadratic curve through the
// two midpoints with the control point as its handle, subdivided
// `precision` times; an open smooth path starts and ends at its end points.
#include "path/Path_Table.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<CPath*>& Paths()
{
    static std::vector<CPath*> paths;
    return paths;
}

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

}  // namespace

void CPath::AddPoint(float x, float y, float speed)
{
    m_points.push_back({x, y, speed});
    Compute();
}

void CPath::AddPoints(const PathPoint* points, size_t count)
{
    m_points.insert(m_points.end(), points, points + count);
    Compute();
}

void CPath::Clear()
{
    m_points.clear();
    Compute();
}

void CPath::SetKind(int32_t kind)
{
    m_kind = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 1, 8);
    Compute();
}

PathPoint CPath::GetPoint(int32_t n) const
{
    if (n < 0 || size_t(n) >= m_points.size()) return {0, 0, 0};
    return m_points[size_t(n)];
}

void CPath::AddCurvePoint(const PathPoint& p) { m_curve.push_back(p); }

void CPath::SmoothPiece(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    if (depth == 0) return;
    const PathPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
    if (depth > 1) SmoothPiece(depth - 1, a, Mid(a, b), m);
    AddCurvePoint(m);
    if (depth > 1) SmoothPiece(depth - 1, m, Mid(b, c), c);
}

void CPath::Compute()
{
    m_curve.clear();
    m_distance.clear();
    m_length = 0;
    const size_t n = m_points.size();
    if (n == 0) return;
    if (m_kind == PATH_KIND_SMOOTH && n > 2) {
        if (m_closed) {
            for (size_t i = 0; i < n; ++i) {
                const PathPoint& a = m_points[i];
                const PathPoint& b = m_points[(i + 1) % n];
                const PathPoint& c = m_points[(i + 2) % n];
                AddCurvePoint(Mid(a, b));
                SmoothPiece(m_precision, Mid(a, b), b, Mid(b, c));
            }
            AddCurvePoint(Mid(m_points[0], m_points[1]));
        } else {
            AddCurvePoint(m_points[0]);
            for (size_t i = 0; i + 2 < n; ++i) {
                const PathPoint& a = m_points[i];
                const PathPoint& b = m_points[i + 1];
                const PathPoint& c = m_points[i + 2];
                const PathPoint start = i == 0 ? a : Mid(a, b);
                const PathPoint end = i + 3 == n ? c : Mid(b, c);
                if (i > 0) AddCurvePoint(start);
                SmoothPiece(m_precision, start, b, end);
            }
            AddCurvePoint(m_points[n - 1]);
        }
    } else {
        m_curve = m_points;
        if (m_closed && n > 1) m_curve.push_back(m_points[0]);
    }
    m_distance.resize(m_curve.size());
    m_distance[0] = 0;
    for (size_t i = 1; i < m_curve.size(); ++i) {
        const float dx = m_curve[i].x - m_curve[i - 1].x, dy = m_curve[i].y - m_curve[i - 1].y;
        m_length += std::sqrt(dx * dx + dy * dy);
        m_distance[i] = m_length;
    }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    if (m_curve.empty()) {
        *x = *y = *speed = 0;
        return;
    }
    const PathPoint& first = m_curve.front();
    if (m_curve.size() == 1 || m_length <= 0 || !(t > 0)) {
        *x = first.x;
        *y = first.y;
        *speed = first.speed;
        return;
    }
    if (t >= 1) {
        const PathPoint& last = m_curve.back();
        *x = last.x;
        *y = last.y;
        *speed = last.speed;
        return;
    }
    const float d = t * m_length;
    // The first curve point at or beyond the distance ends the segment.
    const size_t j = size_t(std::lower_bound(m_distance.begin(), m_distance.end(), d) - m_distance.begin());
    const size_t i = j == 0 ? 0 : j - 1;
    const size_t k = std::min(j, m_curve.size() - 1);
    const float span = m_distance[k] - m_distance[i];
    const float f = span > 0 ? (d - m_distance[i]) / span : 0;
    const PathPoint& a = m_curve[i];
    const PathPoint& b = m_curve[k];
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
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

// --- The table.

int32_t Path_Add()
{
    auto& paths = Paths();
    auto* path = new CPath;
    const int32_t index = int32_t(paths.size());
    path->name = "__newpath" + std::to_string(index);
    paths.push_back(path);
    return index;
}

CPath* Path_Data(int32_t index)
{
    auto& paths = Paths();
    return (index >= 0 && size_t(index) < paths.size()) ? paths[size_t(index)] : nullptr;
}

bool Path_Exists(int32_t index) { return Path_Data(index) != nullptr; }

bool Path_Delete(int32_t index)
{
    if (CPath* path = Path_Data(index)) {
        delete path;
        Paths()[size_t(index)] = nullptr;
    }
    return true;
}

int32_t Path_Count()
{
    int32_t count = 0;
    for (const CPath* path : Paths()) count += path ? 1 : 0;
    return count;
}

void Path_FreeAll()
{
    for (CPath* path : Paths()) delete path;
    Paths().clear();
    Paths().shrink_to_fit();
}

void Path_TableReset() { Path_FreeAll(); }
