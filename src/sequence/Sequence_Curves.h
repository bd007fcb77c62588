// Animation curves: curves, their channels and points as collector objects,
// the curve table (slots reused lowest first, capacity doubling from 1;
// every curve in it is also in the collector's kept-alive set), and the
// channels' sample caches: the straight-line samples a channel's points
// give by its curve type, from which it is evaluated and which parameter
// tracks copy onto their rows.
//
// Ownership: a curve refers to its channels, a channel to its points; all
// are collector objects kept alive by marking (Sequence_Object.h), and one
// channel or point may be listed by several owners. A curve embedded in a
// key belongs to no table (its index stays -1). A channel owns its sample
// cache (plain data).
//
// Caches: empty after construction and after a change of type,
// iterations or points (the setters empty it); filled on first use; stale
// once a point changed after the channel's stamp. Whoever needs samples
// asks NeedsRebuild first, which looks at the points at most once per
// value of the change counter.
//
// Main thread only (the Catmull-Rom scratch storage is shared).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/Sequence_Object.h"

class CSequenceBaseTrack;

class CCurvePoint final : public CSequenceBaseClass {
public:
    CCurvePoint();
    float posx = 0;
    float value = 0;
    // Bezier handles as offsets from (posx, value): incoming x, y, then
    // outgoing x, y.
    float bezier[4] = {0, 0, 0, 0};
};

// A curve's or channel's name: none until one is given (a name given by a
// script is always a text, perhaps empty). None equals no text, not even
// the empty one; it reads as the empty text.
using CurveName = std::optional<std::string>;
inline const char* CurveNameText(const CurveName& name) { return name ? name->c_str() : ""; }

struct CurveSample {
    float x = 0, y = 0;
};

// A fill that would make more samples than this leaves the cache empty.
constexpr int64_t kMaxCurveSamples = 1 << 20;

class CAnimCurveChannel final : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Refills the cache when a point changed after the channel's stamp.
    void Refresh() override;

    // Empties the cache and fills it by the curve type, then raises the
    // stamp to the newest point's.
    void ComputeCurve();
    // True when the cache is empty, or when a point changed after the
    // channel's stamp (asked at most once per counter value).
    bool NeedsRebuild();
    // The value at a position clamped to 0..1, from the samples (rebuilt
    // first when stale): the line through the span the position lies in,
    // not clamped to the span. No samples give 0, one sample its value.
    // A cache already checked at the counter's value is read inline.
    float Evaluate(float position)
    {
        if (!samples.empty() && lastRefresh >= Sequence_ChangeCounter()) return Sample(position);
        return EvaluateStale(position);
    }
    void EmptyCache() { samples.clear(); }

    CurveName name;
    int32_t curveType = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier; others sample as linear
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;
    std::vector<CurveSample> samples;

private:
    void ComputeCatmullRom();
    void ComputeBezier();
    // Evaluate after bringing the cache up to date.
    float EvaluateStale(float position);
    // The samples read at a position (see Evaluate).
    float Sample(float position) const
    {
        const size_t count = samples.size();
        if (count == 0) return 0;
        if (count == 1) return samples[0].y;
        const float x = position > 1.0f ? 1.0f : position >= 0.0f ? position : 0.0f;  // NaN counts as 0
        size_t lo = 0, hi = count - 1, mid = hi / 2;
        while (mid != lo) {
            if (samples[mid].x <= x) lo = mid;
            else hi = mid;
            mid = (lo + hi) / 2;
        }
        const CurveSample& a = samples[mid];
        const CurveSample& b = samples[mid + 1];
        if (a.x == b.x) return a.y;
        return (x - a.x) / (b.x - a.x) * (b.y - a.y) + a.y;
    }
};

class CAnimCurve final : public CSequenceBaseClass {
public:
    CAnimCurve();
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Leaves the curve table first.
    void BeforeDestroy() override;
    void Refresh() override;

    // Appends the samples of channel `channel` (brought up to date first,
    // its stamp then the counter's value) to a row of a parameter track as
    // (xOffset + xScale * x, yScale * y).
    void AppendChannelToTrack(CSequenceBaseTrack* track, int32_t channel, int32_t row, float xOffset, float xScale,
                              float yScale);

    CurveName name;
    int32_t index = -1;    // slot in the curve table; -1 for a private curve
    bool fromDataFile = false;
    std::vector<CAnimCurveChannel*> channels;
};

namespace CAnimCurveManager {
// A new curve in the lowest empty slot of the table (the table doubles
// when full), kept alive there.
CAnimCurve* CreateCurve();
// The curve in a slot, or none.
CAnimCurve* Curve(int32_t index);
int32_t SlotCount();
int32_t CurveCount();
// Takes a curve out of the table and the kept-alive set (its index
// becomes -1); nothing for a curve outside the table.
void RemoveCurve(CAnimCurve* curve);
bool ContainsCurve(const VXObjectBase* object);
// The lowest slot whose curve has exactly this name, -1 when none.
int32_t Find(const char* name);
const char* Name(int32_t index);
}  // namespace CAnimCurveManager
