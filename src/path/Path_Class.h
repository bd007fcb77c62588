// Paths: control points (a position and a speed each) with a kind
// (straight or smooth), a closed flag and a smoothing precision, and the
// computed list derived from them: the polyline that is followed, with each
// computed point's distance from the first and the total length. Every
// question about a place on a path is answered from the computed list, in
// proportion to the length along it (a position is a fraction 0..1).
//
// Invariant: after every operation below the computed list, its distances
// and the length are exactly what Compute derives from the current points,
// kind, closed flag and precision (Clear alone empties everything). All
// arithmetic on coordinates, speeds and lengths is single precision.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One control point; speed is a percentage applied to the follower's path
// speed (100 leaves it unchanged).
struct PathPoint {
    float x = 0, y = 0;
    float speed = 100;
};

// One computed point; distance is the length of the computed polyline from
// the first computed point to this one.
struct PathComputedPoint {
    float x = 0, y = 0, speed = 100, distance = 0;
};

enum : int32_t {
    PATH_KIND_STRAIGHT = 0,
    PATH_KIND_SMOOTH = 1,
};

// What Draw writes: one line-strip vertex.
struct PathDrawVertex {
    float x, y, z;
    uint32_t colour;
};

class CPath {
public:
    // Kind straight, closed, precision 4, no points.
    CPath() = default;

    // --- Queries.
    float GetLength() const { return m_length; }
    int32_t GetNumPoints() const { return int32_t(m_points.size()); }
    // The stored point, or a shared point (0, 0, speed 1) for an index
    // outside the points.
    const PathPoint& GetPoint(int32_t index) const;
    // The kind as stored: a path read from the game file keeps any value,
    // and every value but 1 is computed as straight.
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    // x, y and speed at fraction t of the length (clamped to 0..1; NaN reads
    // as 0). An empty computed list answers (0, 0, 100).
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;
    int32_t GetComputedCount() const { return int32_t(m_computed.size()); }
    const PathComputedPoint* GetComputed() const { return m_computed.data(); }
    // The centre of the control points' bounding box; (0, 0) without points.
    void GetCentre(float* cx, float* cy) const;

    // --- Edits. Each recomputes the path unless it says otherwise.
    // Appends; returns the new point's index.
    int32_t AddPoint(float x, float y, float speed);
    // The points appended in order with one recomputation: the state that
    // AddPoint of each gives.
    void AddPoints(const PathPoint* points, size_t count);
    // Inserts before index; index may equal the point count (an append).
    // Nothing for an index outside 0 .. point count.
    void InsertPoint(int32_t index, float x, float y, float speed);
    // Nothing unless 0 <= index < point count.
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Removes every point and the computed list; kind, closed flag and
    // precision stay.
    void Clear();
    // Copies of the other path's points after this one's (a path appended to
    // itself ends with its points twice over); nothing for none or an empty
    // path.
    void Append(const CPath* other);
    // Kind, closed flag, precision and points of the source.
    void Assign(const CPath& source);
    // 0 or 1 (any other value stores 0).
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);
    // Transforms of the control points; those about the centre take it once
    // before the change.
    void Shift(float dx, float dy);
    void Rescale(float sx, float sy);
    // Degrees; on screen (y down) a positive angle turns anticlockwise.
    void Rotate(float angle);
    // Mirrors y (Flip) or x (Mirror) about the centre.
    void Flip();
    void Mirror();
    // Reverses the point order; nothing at all for one point or none.
    void Reverse();

    // A path exactly as read from the game file: kind and precision kept as
    // stored, the points taken whole.
    void Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

    // The path drawn as a line strip has DrawVertexCount() vertices: one per
    // 4 pixels of length (rounded half to even), one more when closed; 0
    // also for a length that is not a number or too long to draw.
    int32_t DrawVertexCount() const;
    // Writes those vertices: vertex k at fraction t_k of the length (t_0 = 0,
    // t_(k+1) = t_k + 1 / M in single precision), offset by (x, y) when
    // absolute, else so that the path starts at (x, y). The caller supplies
    // depth and colour; `out` has room for DrawVertexCount() vertices.
    void DrawVertices(float x, float y, bool absolute, float depth, uint32_t colour, PathDrawVertex* out) const;

private:
    void Compute();
    void ComputeSmooth();
    void SubdivideCorner(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    void AddComputedPoint(float x, float y, float speed);

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = PATH_KIND_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
};
