// Curves, channels, points, the curve table and the channels' sample
// caches (see Sequence_Curves.h).
#include "sequence/Sequence_Curves.h"

#include <cmath>

#include "data/Asset_Lookup.h"
#include "host/Console.h"
#include "script/Object_Family.h"
#include "script/Object_Teardown.h"
#include "sequence/Sequence_Curve_Properties.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// A curve's index is its position in slots. Removed curves leave null entries behind, so a walk
// over slots must test each one, and count tells how many are filled.
struct CurveTable {
    std::vector<CAnimCurve*> slots;  // size() is the capacity
    int32_t count = 0;
};

CurveTable& Table()
{
    // The hook is registered on first use, before a curve can enter the table, so the table is
    // emptied whenever the collector frees all objects.
    static CurveTable table;
    static const bool hooked = (GCObjectTable_AddFreeAllHook(AnimCurve_FreeAll), true);
    (void)hooked;
    return table;
}

// The points with one more at each end while a Catmull-Rom channel is
// sampled; grown as needed, never shrunk.
std::vector<CurveSample>& Scratch()
{
    // Shared by all channels and overwritten by each Catmull-Rom fill, so its contents mean
    // nothing once ComputeCatmullRom returns.
    static std::vector<CurveSample> scratch;
    return scratch;
}

// Samples a smooth fill of n points and k iterations per span makes.
int64_t SmoothSampleCount(size_t n, int64_t perSpan)
{
    // Each span adds perSpan samples and the last point adds one: 4 points at 10 per span make 31.
    // Needs n of at least 1, since n - 1 is unsigned; the callers have already turned away fewer
    // than 2 points. The 64-bit product lets an oversized request be measured before it is
    // refused.
    return perSpan <= 0 ? 1 : int64_t(n - 1) * perSpan + 1;
}

bool TooMany(int64_t count)
{
    if (count <= kMaxCurveSamples) return false;
    DebugConsole.Output("Cannot evaluate animation curve, too many samples\n");
    return true;
}

}  // namespace

CCurvePoint::CCurvePoint()
{
    // The kind is what the native accessors test before they cast, so each constructor here sets
    // it.
    kind = kObjectKindCurvePoint;
    CurvePoint_SetupProperties(this);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    kind = kObjectKindAnimCurveChannel;
    AnimCurveChannel_SetupProperties(this);
}

bool CAnimCurveChannel::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // The points are reachable through this list, which the base class doesn't know. Without the
    // loop below, a point held by nothing else could be collected while the channel still uses it.
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (CCurvePoint* p : points)
        if (p) p->Mark(force);
    return true;
}

void CAnimCurveChannel::Refresh()
{
    // The first point newer than the channel is enough, as ComputeCurve rebuilds from all of them
    // and raises the stamp.
    const int64_t since = changeStamp;
    for (CCurvePoint* p : points) {
        if (p && p->ChangedSince(since)) {
            ComputeCurve();
            return;
        }
    }
}

void CAnimCurveChannel::ComputeCurve()
{
    // Cleared before the choice of fill, so a fill that gives up leaves no samples. NeedsRebuild
    // then keeps answering true until a fill succeeds.
    samples.clear();
    if (curveType == 1) {
        ComputeCatmullRom();
    } else if (curveType == 2) {
        ComputeBezier();
    } else {
        for (const CCurvePoint* p : points)
            if (p) samples.push_back({p->posx, p->value});
    }
    // Taking over the points' stamps marks their changes as dealt with; otherwise the same edits
    // would count as new at each later check.
    for (const CCurvePoint* p : points)
        if (p) RaiseStamp(p->changeStamp);
}

bool CAnimCurveChannel::NeedsRebuild()
{
    if (samples.empty()) return true;
    // The counter is shared by all sequence data. If it hasn't moved since the last check, no
    // point can have changed and the walk is skipped.
    if (lastRefresh >= Sequence_ChangeCounter()) return false;
    bool changed = false;
    for (CCurvePoint* p : points) {
        if (p && p->ChangedSince(changeStamp)) {
            changed = true;
            break;
        }
    }
    // Noted for a true answer as well: until the counter moves, a second call says false if old
    // samples remain. A caller that gets true therefore has to call ComputeCurve right away.
    lastRefresh = Sequence_ChangeCounter();
    return changed;
}

void CAnimCurveChannel::ComputeBezier()
{
    std::vector<const CCurvePoint*> pts;
    for (const CCurvePoint* p : points)
        if (p) pts.push_back(p);
    const size_t n = pts.size();
    if (n < 2) {
        DebugConsole.Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    // A Bezier span gets twice the channel's iterations: 4 iterations over 3 points make 2 spans
    // of 8 samples plus the end point, 17 in all.
    const int64_t perSpan = iterations > 0 ? 2 * int64_t(iterations) : 0;
    if (TooMany(SmoothSampleCount(n, perSpan))) return;
    // Narrowed only after TooMany has seen the full 64-bit count.
    const int32_t m = int32_t(perSpan);
    const float dt = m > 0 ? 1.0f / float(m) : 0.0f;
    samples.reserve(size_t(SmoothSampleCount(n, m)));
    for (size_t i = 0; i + 1 < n; ++i) {
        const CCurvePoint& a = *pts[i];
        const CCurvePoint& b = *pts[i + 1];
        const float p0x = a.posx, p0y = a.value, p3x = b.posx, p3y = b.value;
        // Handles are stored as offsets from their own point. A span uses the outgoing handle of
        // its first point, elements 2 and 3, and the incoming handle of its second, elements 0 and
        // 1.
        const float p1x = p0x + a.bezier[2], p1y = p0y + a.bezier[3];
        const float p2x = p3x + b.bezier[0], p2y = p3y + b.bezier[1];
        // The loop stops short of t = 1 because that position is the next span's first sample; the
        // push after the loops supplies it for the last span.
        for (int32_t j = 0; j < m; ++j) {
            const float t = float(j) * dt, u = 1.0f - t;
            const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
            samples.push_back({w0 * p0x + w1 * p1x + w2 * p2x + w3 * p3x, w0 * p0y + w1 * p1y + w2 * p2y + w3 * p3y});
        }
    }
    samples.push_back({pts[n - 1]->posx, pts[n - 1]->value});
}

void CAnimCurveChannel::ComputeCatmullRom()
{
    std::vector<const CCurvePoint*> pts;
    for (const CCurvePoint* p : points)
        if (p) pts.push_back(p);
    const size_t n = pts.size();
    if (n < 2) {
        DebugConsole.Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    const int32_t k = iterations > 0 ? iterations : 0;
    if (TooMany(SmoothSampleCount(n, k))) return;
    samples.reserve(size_t(SmoothSampleCount(n, k)));
    // Values are scaled into about 0..1 so the knot distances weigh x and
    // y alike.
    float lo = pts[0]->value, hi = pts[0]->value;
    for (const CCurvePoint* p : pts) lo = std::fmin(lo, p->value), hi = std::fmax(hi, p->value);
    // A range of 1 or less isn't stretched, which also avoids dividing by 0 for a flat curve.
    // Values from 10 to 60 give s = 50 and turn 35 into 0.5.
    const float s = hi - lo > 1.0f ? hi - lo : 1.0f;
    const float inv = 1.0f / s;
    std::vector<CurveSample>& q = Scratch();
    if (q.size() < n + 2) q.resize(n + 2);
    for (size_t i = 0; i < n; ++i) q[i + 1] = {pts[i]->posx, (pts[i]->value - lo) * inv};
    // Doubling the end points gives the first and last spans the outer neighbour that the
    // four-point formula needs.
    q[0] = q[1];
    q[n + 1] = q[n];
    auto distance = [](const CurveSample& a, const CurveSample& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        double sq = double(dx * dx + dy * dy);
        // Coinciding points, such as the doubled ends, would give equal knots and a division by
        // zero in mix. The substitute keeps them 0.1 apart: the root of 0.0001 is 0.01, and its
        // root is 0.1.
        if (sq == 0) sq = 0.0001;
        // Knots are spaced by the square root of the distance, the centripetal form of the spline;
        // points 4 apart get knots 2 apart.
        return std::pow(std::sqrt(sq), 0.5);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const CurveSample P0 = q[i], P1 = q[i + 1], P2 = q[i + 2], P3 = q[i + 3];
        const double t0 = 0, t1 = t0 + distance(P0, P1), t2 = t1 + distance(P1, P2), t3 = t2 + distance(P2, P3);
        auto mix = [](double wa, const CurveSample& a, double wb, const CurveSample& b, double d) {
            return CurveSample{float((wa * a.x + wb * b.x) / d), float((wa * a.y + wb * b.y) / d)};
        };
        float previousX = P1.x;
        for (int32_t j = 0; j < k; ++j) {
            // t runs over the middle knot span only, from t1 up to but not including t2. At j = 0
            // it equals t1, and the blends below reduce to P1.
            const double t = t1 + double(j) * (t2 - t1) / double(k);
            // Repeated linear blends: three between neighbouring points, two between those
            // results, and a last one that gives the sample. In each the two weights add up to the
            // divisor.
            const CurveSample A1 = mix(t1 - t, P0, t - t0, P1, t1 - t0);
            const CurveSample A2 = mix(t2 - t, P1, t - t1, P2, t2 - t1);
            const CurveSample A3 = mix(t3 - t, P2, t - t2, P3, t3 - t2);
            const CurveSample B1 = mix(t2 - t, A1, t - t0, A2, t2 - t0);
            const CurveSample B2 = mix(t3 - t, A2, t - t1, A3, t3 - t1);
            const CurveSample C = mix(t2 - t, B1, t - t1, B2, t2 - t1);
            // x never goes back and never passes the span's end.
            float x = C.x > previousX ? C.x : previousX;
            if (P2.x <= x) x = P2.x;
            previousX = x;
            // Only y was scaled, so only y is turned back into the channel's own range.
            samples.push_back({x, C.y * s + lo});
        }
    }
    samples.push_back({pts[n - 1]->posx, pts[n - 1]->value});
}

float CAnimCurveChannel::EvaluateStale(float position)
{
    if (NeedsRebuild()) {
        ComputeCurve();
        // The samples are new, so the channel is stamped as changed for whatever compares against
        // it, such as the owning curve's Refresh.
        MarkChanged();
    }
    return Sample(position);
}

CAnimCurve::CAnimCurve()
{
    kind = kObjectKindAnimCurve;
    AnimCurve_SetupProperties(this);
}

bool CAnimCurve::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // Channels are held by this list alone as far as the base class can tell, so they are marked
    // here, and each passes the mark on to its points.
    for (CAnimCurveChannel* c : channels)
        if (c) c->Mark(force);
    return true;
}

void CAnimCurve::BeforeDestroy()
{
    // The table keeps plain pointers, so the curve has to leave it before it is destroyed. A curve
    // that was never in the table has a negative index and passes through untouched.
    CAnimCurveManager::RemoveCurve(this);
    VXObjectBase::BeforeDestroy();
}

void CAnimCurve::Refresh()
{
    // Taken before the loop because RaiseStamp can move changeStamp on the way; every channel is
    // to be measured against the same starting stamp.
    const int64_t since = changeStamp;
    for (CAnimCurveChannel* c : channels)
        if (c && c->ChangedSince(since)) RaiseStamp(c->changeStamp);
}

void CAnimCurve::AppendChannelToTrack(CSequenceBaseTrack* track, int32_t channel, int32_t row, float xOffset,
                                      float xScale, float yScale)
{
    if (!track || channel < 0 || size_t(channel) >= channels.size() || !channels[size_t(channel)]) return;
    CAnimCurveChannel* c = channels[size_t(channel)];
    // The samples are read directly below, without EvaluateStale, so the due rebuild has to happen
    // here.
    if (c->NeedsRebuild()) {
        c->ComputeCurve();
        c->MarkChanged();
    }
    // The offset is added after scaling and applies to x alone: with xOffset 10, xScale 2 and
    // yScale 3, a sample (0.5, 1) becomes (11, 3).
    for (const CurveSample& s : c->samples) track->AddRowPoint(row, xOffset + xScale * s.x, yScale * s.y);
}

namespace CAnimCurveManager {

CAnimCurve* CreateCurve()
{
    CurveTable& table = Table();
    auto* curve = new CAnimCurve();
    // The table grows only when every slot is filled, from 0 to 1 and by doubling after that, so
    // the search below is sure to find an empty slot.
    if (size_t(table.count) >= table.slots.size()) table.slots.resize(table.slots.empty() ? 1 : table.slots.size() * 2);
    // The lowest free slot is taken, so the index of a removed curve can later name a different
    // one.
    size_t slot = 0;
    while (slot < table.slots.size() && table.slots[slot]) ++slot;
    table.slots[slot] = curve;
    ++table.count;
    curve->index = int32_t(slot);
    Asset_NamesChanged();
    // The table's pointers mean nothing to the collector. The container entry keeps the curve
    // alive until RemoveCurve or AnimCurve_FreeAll takes it out.
    GCContainer_Add(curve);
    return curve;
}

// Null for an index out of range and for an empty slot alike.
CAnimCurve* Curve(int32_t index)
{
    const CurveTable& table = Table();
    return index >= 0 && size_t(index) < table.slots.size() ? table.slots[size_t(index)] : nullptr;
}

// The bound for walking the indices, empty slots included; CurveCount is smaller whenever there
// are gaps.
int32_t SlotCount() { return int32_t(Table().slots.size()); }
int32_t CurveCount() { return Table().count; }

void RemoveCurve(CAnimCurve* curve)
{
    if (!curve || curve->index < 0) return;
    CurveTable& table = Table();
    // The index alone proves nothing: AnimCurve_FreeAll clears the slots without resetting the
    // curves' indices, and the slot may since have gone to another curve. Only a slot that still
    // holds this very curve is cleared.
    if (size_t(curve->index) < table.slots.size() && table.slots[size_t(curve->index)] == curve) {
        table.slots[size_t(curve->index)] = nullptr;
        --table.count;
        Asset_NamesChanged();
        if (GCContainer_Get()) GCContainer_Remove(curve);
    }
    // Resetting the index makes a second removal return at the top, as when a removed curve is
    // destroyed later.
    curve->index = -1;
}

bool ContainsCurve(const VXObjectBase* object)
{
    if (!object) return false;
    // Compares addresses only and never reads the object, so its kind doesn't have to be checked
    // beforehand.
    for (const CAnimCurve* c : Table().slots)
        if (c == object) return true;
    return false;
}

int32_t Find(const char* name)
{
    if (!name) return -1;
    const CurveTable& table = Table();
    // When several curves share a name, the one in the lowest slot wins.
    for (size_t i = 0; i < table.slots.size(); ++i)
        if (table.slots[i] && table.slots[i]->name == name) return int32_t(i);
    return -1;
}

const char* Name(int32_t index)
{
    const CAnimCurve* c = Curve(index);
    return c ? CurveNameText(c->name) : nullptr;
}

}  // namespace CAnimCurveManager

// The curves themselves are the collector's: its teardown or final
// collection frees them.
void AnimCurve_FreeAll()
{
    CurveTable& table = Table();
    // The container can already be gone during teardown. While it exists, each curve is taken out
    // before the slots are cleared, since afterwards nothing here could still name them.
    if (GCContainer_Get())
        for (CAnimCurve* c : table.slots)
            if (c) GCContainer_Remove(c);
    table.slots.clear();
    table.count = 0;
    Asset_NamesChanged();
}
