// Skeleton bounds and the clipper: the polygons of the bounding-box
// attachments a posed skeleton shows, with their box and hit tests, and the
// clipping of drawn triangles by a clipping attachment.
//
// A clipping polygon acts as its convex hull. Hit tests count a polygon's
// inside by the even-odd rule, so mirrored skeletons (whose polygons wind
// the other way) hit alike.
#pragma once
#include <cstdint>
#include <vector>

#include "sprite/skeleton/Skeleton_Pose.h"

namespace skel {

// Whether the polygon (x, y pairs, closed) holds the point.
bool Polygon_ContainsPoint(const float* vertices, size_t count, float x, float y);
// Whether any edge of the polygon (closing edge included) crosses the
// segment from (x1, y1) to (x2, y2).
bool Polygon_IntersectsSegment(const float* vertices, size_t count, float x1, float y1, float x2, float y2);

struct BoundsPolygon {
    const Attachment* attachment = nullptr;
    std::vector<float> vertices;  // x, y pairs in world space
};

class SkeletonBounds {
public:
    // The bounding boxes of every slot (in slot order) from the skeleton's
    // current world transforms, and their box.
    void Update(const Skeleton& skeleton);
    // Turns every vertex about (cx, cy) by `degrees` (counter-clockwise in
    // y-up terms) and recomputes the box.
    void Rotate(float cx, float cy, float degrees);

    size_t Count() const { return m_count; }
    const BoundsPolygon& Polygon(size_t i) const { return m_polygons[i]; }
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;

    float minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    void ComputeBox();

    std::vector<BoundsPolygon> m_polygons;  // storage kept between updates
    size_t m_count = 0;
};

class SkeletonClipping {
public:
    // Starts clipping by the attachment (a clipping attachment on `slot`)
    // until the slot it names as its end, or the draw's end. Nothing when
    // clipping already.
    void ClipStart(const Skeleton& skeleton, const Slot& slot, const Attachment& clip);
    // Ends clipping after `slot` when it is the clip's end slot.
    void ClipEnd(const Slot& slot);
    void ClipEnd();
    bool IsClipping() const { return m_clipSlot >= 0; }

    // Clips triangles (vertices x, y pairs; uvs u, v pairs; indices) by
    // the hull: the results are in the three outputs below.
    void ClipTriangles(const float* vertices, const float* uvs, const uint16_t* triangles, size_t triangleIndices);
    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

    const std::vector<float>& Hull() const { return m_hull; }

private:
    int32_t m_clipSlot = -1;
    int32_t m_endSlot = -1;
    std::vector<float> m_hull;  // counter-clockwise (y-up), x, y pairs
    std::vector<float> m_scratchA, m_scratchB;
};

}  // namespace skel
