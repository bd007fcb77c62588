// Paths: polylines or smooth curves through control points, each point with
// a speed (a percentage: 100 is normal speed), optionally closed. A path
// keeps its evaluated form (the curve points with their distances from the
// start) and recomputes it after every change, so that the position at a
// fraction of the length is one search.
//
// The path table holds paths by index; paths belong to it from Path_Add
// until Path_Delete or Path_FreeAll. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PathPoint {
    float x = 0, y = 0;
    float speed = 100;
};

enum : int32_t {
    PATH_KIND_STRAIGHT = 0,
    PATH_KIND_SMOOTH = 1,
};

class CPath {
public:
    void AddPoint(float x, float y, float speed);
    // The points appended in order, the path computed once: as AddPoint for
    // each.
    void AddPoints(const PathPoint* points, size_t count);
    void Clear();
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Subdivision depth of smooth paths, 1 to 8.
    void SetPrecision(int32_t precision);

    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetNumPoints() const { return int32_t(m_points.size()); }
    // A zero point when n is out of range.
    PathPoint GetPoint(int32_t n) const;
    float GetLength() const { return m_length; }
    // The point at fraction t (clamped to 0..1) of the length, with the
    // speed there; all zero for a path without points.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    std::string name;

private:
    void Compute();
    void AddCurvePoint(const PathPoint& p);
    void SmoothPiece(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);

    std::vector<PathPoint> m_points;
    int32_t m_kind = PATH_KIND_STRAIGHT;
    bool m_closed = false;
    int32_t m_precision = 4;
    // The evaluated curve and each curve point's distance from the start.
    std::vector<PathPoint> m_curve;
    std::vector<float> m_distance;
    float m_length = 0;
};

// A new empty path named "__newpath" followed by its index; returns the
// index.
int32_t Path_Add();
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
// Frees the slot; true.
bool Path_Delete(int32_t index);
// The number of non-empty slots.
int32_t Path_Count();
// Frees every path and the table.
void Path_FreeAll();
// Pre-initialisation: forgets the path table (slots and capacity).
void Path_TableReset();
