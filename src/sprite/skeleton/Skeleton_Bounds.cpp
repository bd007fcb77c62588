// Bounds polygons with their hit tests, and the convex clipper.
#include "sprite/skeleton/Skeleton_Bounds.h"

#include <algorithm>
#include <cmath>

namespace skel {

// Gathers the world-space polygons of a skeleton's bounding boxes for hit tests, and cuts drawn
// triangles to a convex clip polygon. SkeletonBounds::Update must run before the tests; they first
// reject by the overall box, then try each polygon. Clipping is separate: ClipStart builds the
// hull, ClipTriangles refills the output vectors on each call, and ClipEnd drops the hull. Both
// parts get their vertices from Vertex_WorldVertices, so the skeleton must be posed beforehand.
bool Polygon_ContainsPoint(const float* v, size_t count, float x, float y)
{
    bool inside = false;
    // Edge j to i starts with the closing edge, from the last vertex to the first. A count of 0
    // wraps j, but the loop then never runs.
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
        // Flips for each edge crossed to the right of the point. The one-sided comparison counts a
        // vertex level with the point once, and it rules out level edges, so yj - yi is never zero
        // here. In a square from (0,0) to (2,2), the point (1,1) crosses only the right edge and
        // is inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return count >= 3 && inside;
}

namespace {

// Twice the signed area of triangle a, b, c: positive when c lies left of the line from a to b
// (y-up). For (0,0), (1,0), (0,1) it is 1.
float Cross(float ax, float ay, float bx, float by, float cx, float cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool SegmentsCross(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    const float d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const float d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // A true crossing has each segment's ends strictly on opposite sides of the other; a zero
    // falls through to the touching test.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching counts: an end point on the other segment.
    auto on = [](float px, float py, float qx, float qy, float rx, float ry, float d) {
        // With d zero the point is on the line, so lying within the segment's box means lying on
        // the segment.
        return d == 0 && std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry &&
               ry <= std::max(py, qy);
    };
    return on(cx, cy, dx, dy, ax, ay, d1) || on(cx, cy, dx, dy, bx, by, d2) || on(ax, ay, bx, by, cx, cy, d3) ||
           on(ax, ay, bx, by, dx, dy, d4);
}

}  // namespace

bool Polygon_IntersectsSegment(const float* v, size_t count, float x1, float y1, float x2, float y2)
{
    // Tests edges only, so a segment wholly inside the polygon gives false.
    for (size_t i = 0, j = count - 1; i < count; j = i++)
        if (SegmentsCross(v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1], x1, y1, x2, y2)) return true;
    return false;
}

void SkeletonBounds::Update(const Skeleton& skeleton)
{
    // Only the first m_count polygons are current. Those beyond stay in the vector so their vertex
    // buffers can be reused.
    m_count = 0;
    for (const Slot& slot : skeleton.slots) {
        const Attachment* a = slot.attachment;
        if (!a || a->type != AttachmentType::BoundingBox) continue;
        if (m_count == m_polygons.size()) m_polygons.emplace_back();
        BoundsPolygon& p = m_polygons[m_count++];
        p.attachment = a;
        // worldVerticesLength counts floats, two per vertex, and the buffer must have that size
        // before it is written through the raw pointer.
        p.vertices.resize(size_t(a->worldVerticesLength));
        Vertex_WorldVertices(*a, skeleton, slot, p.vertices.data());
    }
    ComputeBox();
}

void SkeletonBounds::Rotate(float cx, float cy, float degrees)
{
    // Vertices are turned in place, so repeated calls add up until the next Update.
    if (degrees != 0) {
        const float r = degrees * float(M_PI / 180.0);
        const float c = std::cos(r), s = std::sin(r);
        for (size_t i = 0; i < m_count; ++i) {
            std::vector<float>& v = m_polygons[i].vertices;
            for (size_t k = 0; k + 1 < v.size(); k += 2) {
                // Both differences are taken before v[k] is overwritten, as the new y needs the
                // old x. At 90 degrees, a point one unit right of the centre moves to one unit
                // above it (y-up).
                const float dx = v[k] - cx, dy = v[k + 1] - cy;
                v[k] = cx + dx * c - dy * s;
                v[k + 1] = cy + dx * s + dy * c;
            }
        }
    }
    ComputeBox();
}

void SkeletonBounds::ComputeBox()
{
    Bounds box;
    for (size_t i = 0; i < m_count; ++i) {
        const std::vector<float>& v = m_polygons[i].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) box.Add(v[k], v[k + 1]);
    }
    minX = box.minX;
    minY = box.minY;
    maxX = box.maxX;
    maxY = box.maxY;
}

bool SkeletonBounds::ContainsPoint(float x, float y) const
{
    // The count is tested first because, without polygons, the box holds only the starting values
    // of an empty Bounds.
    if (m_count == 0 || x < minX || x > maxX || y < minY || y > maxY) return false;
    for (size_t i = 0; i < m_count; ++i) {
        const std::vector<float>& v = m_polygons[i].vertices;
        if (Polygon_ContainsPoint(v.data(), v.size() / 2, x, y)) return true;
    }
    return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    if (m_count == 0) return false;
    // Compares the segment's own box with the overall one, to skip the edge tests when they are
    // apart.
    if (std::max(x1, x2) < minX || std::min(x1, x2) > maxX || std::max(y1, y2) < minY || std::min(y1, y2) > maxY)
        return false;
    for (size_t i = 0; i < m_count; ++i) {
        const std::vector<float>& v = m_polygons[i].vertices;
        if (Polygon_IntersectsSegment(v.data(), v.size() / 2, x1, y1, x2, y2)) return true;
    }
    return false;
}

// ---- Clipping.

namespace {

// Andrew's monotone chain: the convex hull, counter-clockwise (y-up).
std::vector<float> ConvexHull(const std::vector<float>& polygon)
{
    std::vector<std::pair<float, float>> p;
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) p.emplace_back(polygon[i], polygon[i + 1]);
    // Sorting by x, then y gives the order the chains need, and puts equal points side by side for
    // unique to remove.
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return {};
    // Both chains together push at most 2n - 1 points, so the array can't overflow.
    std::vector<std::pair<float, float>> h(2 * p.size());
    size_t k = 0;
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // Walks back for the upper chain. The limit t keeps it from popping points of the lower one.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the starting point again, so that repeat is dropped. Points all on
    // one line leave two here and give no hull.
    h.resize(k - 1);
    if (h.size() < 3) return {};
    std::vector<float> out;
    for (const auto& q : h) out.insert(out.end(), {q.first, q.second});
    return out;
}

}  // namespace

void SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const Attachment& clip)
{
    // A second clip is ignored while one is active, and fewer than 6 floats can't make a triangle.
    if (m_clipSlot >= 0 || clip.worldVerticesLength < 6) return;
    std::vector<float> world(size_t(clip.worldVerticesLength));
    Vertex_WorldVertices(clip, skeleton, slot, world.data());
    m_hull = ConvexHull(world);
    // Returning before m_clipSlot is set leaves clipping off for a flat polygon.
    if (m_hull.empty()) return;
    m_clipSlot = slot.data->index;
    m_endSlot = clip.endSlot;
}

void SkeletonClipping::ClipEnd(const Slot& slot)
{
    if (m_clipSlot >= 0 && m_endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipping::ClipEnd()
{
    m_clipSlot = -1;
    m_endSlot = -1;
    m_hull.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const float* uvs, const uint16_t* triangles,
                                     size_t triangleIndices)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    // With no hull the edge loop is skipped, and triangles with a nonzero area come through uncut.
    const size_t hullCount = m_hull.size() / 2;
    for (size_t t = 0; t + 2 < triangleIndices; t += 3) {
        const size_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        const float x0 = vertices[2 * i0], y0 = vertices[2 * i0 + 1];
        const float x1 = vertices[2 * i1], y1 = vertices[2 * i1 + 1];
        const float x2 = vertices[2 * i2], y2 = vertices[2 * i2 + 1];
        // Sutherland-Hodgman against each hull edge (inside on the left).
        std::vector<float>* in = &m_scratchA;
        // The two buffers swap roles after each edge, so every edge cuts what the last one left
        // and the result is always in "in".
        std::vector<float>* out = &m_scratchB;
        *in = {x0, y0, x1, y1, x2, y2};
        for (size_t e = 0; e < hullCount && !in->empty(); ++e) {
            const float ex = m_hull[2 * e], ey = m_hull[2 * e + 1];
            const float fx = m_hull[2 * ((e + 1) % hullCount)], fy = m_hull[2 * ((e + 1) % hullCount) + 1];
            out->clear();
            const size_t n = in->size() / 2;
            for (size_t i = 0; i < n; ++i) {
                const float px = (*in)[2 * i], py = (*in)[2 * i + 1];
                const float qx = (*in)[2 * ((i + 1) % n)], qy = (*in)[2 * ((i + 1) % n) + 1];
                // The side depends only on the hull's winding, so triangles of either winding are
                // cut alike.
                const float sp = Cross(ex, ey, fx, fy, px, py), sq = Cross(ex, ey, fx, fy, qx, qy);
                if (sp >= 0) out->insert(out->end(), {px, py});
                if ((sp >= 0) != (sq >= 0)) {
                    // The signs differ here, so sp - sq is never zero. With sp 3 and sq -1, f is
                    // 0.75, three quarters of the way from p to q.
                    const float f = sp / (sp - sq);
                    out->insert(out->end(), {px + (qx - px) * f, py + (qy - py) * f});
                }
            }
            std::swap(in, out);
        }
        const size_t n = in->size() / 2;
        if (n < 3) continue;
        // Texture coordinates by barycentric weights over the triangle.
        const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
        // det is twice the triangle's signed area; a flat triangle has no weights to compute.
        if (det == 0) continue;
        const size_t base = clippedVertices.size() / 2;
        // Output indices are 16-bit, so clipping stops before a vertex number could wrap.
        if (base + n > 65535) break;
        for (size_t i = 0; i < n; ++i) {
            const float px = (*in)[2 * i], py = (*in)[2 * i + 1];
            const float w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det;
            const float w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det;
            const float w2 = 1 - w0 - w1;
            clippedVertices.insert(clippedVertices.end(), {px, py});
            clippedUVs.push_back(uvs[2 * i0] * w0 + uvs[2 * i1] * w1 + uvs[2 * i2] * w2);
            clippedUVs.push_back(uvs[2 * i0 + 1] * w0 + uvs[2 * i1 + 1] * w1 + uvs[2 * i2 + 1] * w2);
        }
        // A triangle cut by a convex hull stays convex, so a fan from its first vertex covers it:
        // 5 points give (0,1,2), (0,2,3) and (0,3,4).
        for (size_t i = 1; i + 1 < n; ++i)
            clippedTriangles.insert(clippedTriangles.end(),
                                    {uint16_t(base), uint16_t(base + i), uint16_t(base + i + 1)});
    }
}

}  // namespace skel
