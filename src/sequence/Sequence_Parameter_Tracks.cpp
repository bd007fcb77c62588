// Real and colour tracks through their row caches, the integral of a row,
// parameter ids from track names, and the keyframe lookups the evaluation
// uses (see Sequence_Tracks.h and Sequence_Keyframes.h).
//
// A row holds, keyframe by keyframe, either a value key's plateau (its
// start and, when it lasts more than a frame, its end: a colour key's end
// one frame earlier) or a curve key's channel samples stretched over the
// keyframe's span. Reading a row is a halving search and a step or a
// linear blend between neighbouring points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "host/Console.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Toward zero, within int32 (NaN gives 0).
int32_t TruncInt(float v)
{
    // NaN is the only value that differs from itself.
    if (!(v == v)) return 0;
    // As a float this limit rounds up to 2147483648, so whatever passes both limits fits in int32.
    // Converting a float outside the range would be undefined.
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// A key has a curve either by index, where -1 means none, or through its embedded curve. Without
// one it is a plain value key.
bool HasCurve(const CCurveTrackKey* key) { return key->curveIndex != -1 || key->embeddedCurve; }

// The byte of a colour word a colour row reads, over 255.
float ColourRowValue(uint32_t colour, int32_t row)
{
    // Row 0 reads the top byte, and rows 1, 2 and 3 read the bytes from the lowest up. For
    // 0x80FF4020 the rows read 0x80, 0x20, 0x40 and 0xFF. Evaluate puts the bytes back in the same
    // places, so the two must change together.
    static constexpr int kShift[4] = {24, 0, 8, 16};
    if (row < 0 || row > 3) return 0;
    return float(double((colour >> kShift[row]) & 0xFF) / 255.0);
}

struct ParamName {
    const char* name;
    int32_t id;
};
// Several names may share an id, as rotation and image_angle share 8. The comparison ignores case
// but not underscores, hence the paired spellings.
constexpr ParamName kParamNames[] = {
    {"position", 14},         {"scale", 15},
    {"gain", 5},              {"pitch", 6},
    {"falloff", 7},           {"rotation", 8},
    {"blend_add", 9},         {"blend_multiply", 10},
    {"mask", 12},             {"subject", 13},
    {"origin", 16},           {"image_speed", 17},
    {"image_index", 18},      {"image_angle", 8},
    {"image_blend", 10},      {"frameSize", 20},
    {"frame_size", 20},       {"characterSpacing", 21},
    {"character_spacing", 21}, {"lineSpacing", 22},
    {"line_spacing", 22},     {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
};

}  // namespace

void CSequenceBaseTrack::DeriveSubType()
{
    // Cleared first, so a name that is not in the table leaves 0 and not the id of an earlier
    // name.
    subType = 0;
    for (const ParamName& p : kParamNames) {
        if (strcasecmp(name.c_str(), p.name) == 0) {
            subType = p.id;
            return;
        }
    }
}

bool CSequenceBaseTrack::EvaluateParameter(int32_t row, float head, float sequenceLength, void* out)
{
    // A linked track has its value read from the track at the end of its link chain, including
    // that track's tags and keyframes.
    return LinkChainEnd()->Evaluate(row, head, sequenceLength, out);
}

bool CSequenceBaseTrack::Evaluate(int32_t row, float head, float sequenceLength, void* out)
{
    // The caller's storage must fit the track type: a float for a real track, a uint32_t for a
    // colour track.
    if (!out || (type != kSeqTrackReal && type != kSeqTrackColour)) return false;
    if (HasTag(kTrackTagDisable) || !keyframeStore || keyframeStore->count == 0) return false;
    if (type == kSeqTrackReal) return EvaluateRow(row, head, sequenceLength, static_cast<float*>(out));
    uint32_t bytes[4];
    for (int32_t r = 0; r < 4; ++r) {
        float v = 0;
        // One row without a value fails the whole colour, and out is left unwritten.
        if (!EvaluateRow(r, head, sequenceLength, &v)) return false;
        // The fraction is cut off, so 0.5 gives 127. The clamp keeps values outside 0 to 1 from
        // spilling into the neighbouring bytes.
        const int32_t b = TruncInt(v * 255.0f);
        bytes[r] = uint32_t(std::clamp(b, 0, 255));
    }
    *static_cast<uint32_t*>(out) = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
    return true;
}

bool CSequenceBaseTrack::KeyframesChangedSince(int64_t stamp)
{
    return keyframeStore && keyframeStore->ChangedSince(stamp);
}

// With no store the -1 lies below every stamp, so EvaluateRow's max leaves changeStamp as it was.
int64_t CSequenceBaseTrack::GetKeyframesStamp() const { return keyframeStore ? keyframeStore->changeStamp : -1; }

void CSequenceBaseTrack::AddRowPoint(int32_t row, float x, float y)
{
    // Points for a row that does not exist are dropped, so BuildRowCache sizes the rows before it
    // adds any.
    if (row < 0 || size_t(row) >= rows.size()) return;
    TrackRow& r = rows[size_t(row)];
    r.points.push_back({x, y});
    r.count = int32_t(r.points.size());
}

bool CSequenceBaseTrack::EvaluateRow(int32_t row, float head, float sequenceLength, float* out)
{
    if (!out || row < 0) return false;
    // A count of -1 marks a row never built and 0 a row built without points. Either one is built
    // on this read.
    bool rebuild = size_t(row) >= rows.size() || rows[size_t(row)].count <= 0;
    // The keyframes are asked at most once per counter value; further reads at the same value go
    // straight to the cached points.
    if (!rebuild && lastRefresh < Sequence_ChangeCounter()) {
        rebuild = KeyframesChangedSince(changeStamp);
        lastRefresh = Sequence_ChangeCounter();
    }
    if (rebuild) {
        // The track has one changeStamp for all its rows. Raising it after building just the
        // requested row would make the other built rows look fresh while they hold old points, so
        // they are rebuilt together.
        const size_t m = std::max(rows.size(), size_t(row) + 1);
        for (size_t i = 0; i < m; ++i) {
            // Rows never built stay so, except the one asked for.
            if (i < rows.size() && rows[i].count == -1 && i != size_t(row)) continue;
            BuildRowCache(int32_t(i), sequenceLength);
        }
        changeStamp = std::max(changeStamp, GetKeyframesStamp());
    }
    // Bound only after the rebuild, because building may resize rows and move its elements.
    const std::vector<CurveSample>& p = rows[size_t(row)].points;
    const size_t n = p.size();
    if (n == 0) return false;
    // Before the first point its value holds, and likewise the last point's value after the end.
    if (p[0].x > head) {
        *out = p[0].y;
        return true;
    }
    if (head > p[n - 1].x) {
        *out = p[n - 1].y;
        return true;
    }
    // Keeps p[lo].x <= head and ends on the last such point. For x values 0, 10, 20 and head 12,
    // mid goes 1, 2, 1 and stops at lo. Where two points share an x, the later one wins, so a new
    // key takes over on its own frame.
    size_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (p[mid].x <= head) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    // The last point has no right neighbour, so its value is taken as it is.
    if (interpolation != 0 && mid != n - 1) {
        const CurveSample& a = p[mid];
        const CurveSample& b = p[mid + 1];
        // Between (0, 2) and (10, 4), head 5 gives t = 0.5 and the value 3. A pair without width
        // gives t = 0 and avoids dividing by zero.
        const float t = b.x - a.x > 0 ? (head - a.x) / (b.x - a.x) : 0.0f;
        *out = (1.0f - t) * a.y + t * b.y;
    } else {
        *out = p[mid].y;
    }
    return true;
}

void CSequenceBaseTrack::BuildRowCache(int32_t row, float sequenceLength)
{
    if (row < 0) return;
    if (size_t(row) >= rows.size()) rows.resize(size_t(row) + 1);
    rows[size_t(row)].points.clear();
    // Zero and not -1: the row now counts as built even if no keyframe adds a point, and later
    // rebuilds include it.
    rows[size_t(row)].count = 0;
    const bool colour = type == kSeqTrackColour;
    // A stretched last keyframe runs to one frame past the sequence length. With length 60 and a
    // keyframe at 20, its plateau ends at 61.
    const float L1 = sequenceLength + 1.0f;
    const IKeyframeStore* store = keyframeStore;
    for (int32_t i = 0; store && i < store->count; ++i) {
        const CKeyframe* K = store->keyframes[i];
        const bool last = i == store->count - 1;
        const CKeyframe* N = last ? nullptr : store->keyframes[i + 1];
        if (!K) continue;
        // The row's own channel, else the first key, taken only when it has
        // a curve: a value key belongs to its channel alone (a colour track
        // keys each of its four rows).
        const CTrackKeyBase* chosen = K->Key(row);
        if (!chosen) {
            chosen = K->FirstChannelKey();
            if (!chosen || (chosen->keyType != kSeqTrackReal && chosen->keyType != kSeqTrackColour)) continue;
            if (!HasCurve(static_cast<const CCurveTrackKey*>(chosen))) continue;
        }
        // The row's own key may be of another kind, so its type is checked before the cast.
        if (chosen->keyType != kSeqTrackReal && chosen->keyType != kSeqTrackColour) continue;
        const auto* key = static_cast<const CCurveTrackKey*>(chosen);
        if (!HasCurve(key)) {
            const float v = chosen->keyType == kSeqTrackReal ? static_cast<const CRealTrackKey*>(key)->value
                                                             : ColourRowValue(static_cast<const CColorTrackKey*>(key)->colour, row);
            AddRowPoint(row, K->frame, v);
            if (!K->stretch) {
                // A keyframe at 10 with length 5 adds points at 10 and 15 on a real track, or 10
                // and 14 on a colour track. With length 1 the start point alone is enough.
                if (K->length > 1) AddRowPoint(row, colour ? K->frame + K->length - 1 : K->frame + K->length, v);
            } else if (last) {
                if (L1 - K->frame > 1) AddRowPoint(row, (L1 - K->frame) + K->frame, v);
            } else if (N && N->frame > K->frame + 1) {
                // With the next keyframe at 20, a real plateau ends at 20 and jumps there, while a
                // colour plateau ends at 19 and leaves one frame in which a blend can run.
                AddRowPoint(row, colour ? N->frame - 1 : N->frame, v);
            }
            continue;
        }
        // The curve's span in whole frames. A stretched keyframe replaces it with the distance to
        // the next one, unless that one does not lie later; then the own length stays.
        int32_t d = TruncInt(K->length);
        if (K->stretch) {
            if (last) {
                if (L1 <= 0) continue;
                d = TruncInt(L1 - K->frame);
            } else if (N && N->frame > K->frame) {
                d = TruncInt(N->frame - K->frame);
            }
        }
        CAnimCurve* curve = nullptr;
        // An embedded curve goes before the shared index, which must lie within the manager's
        // slots.
        if (key->hasEmbeddedCurve) curve = key->embeddedCurve;
        else if (key->curveIndex >= 0 && key->curveIndex < CAnimCurveManager::SlotCount())
            curve = CAnimCurveManager::Curve(key->curveIndex);
        if (!curve) {
            DebugConsole.Output("Could not find anim curve.\n");
            continue;
        }
        const int32_t channels = int32_t(curve->channels.size());
        // A row beyond the curve's channels reads the last one: row 3 of a two-channel curve uses
        // channel 1. A curve without channels gives -1 and is skipped.
        const int32_t c = row < channels ? row : channels - 1;
        if (c < 0) continue;
        // Colour rows pass a factor of 1/255, because their value keys are stored from 0 to 1 and
        // Evaluate multiplies by 255.
        curve->AppendChannelToTrack(this, c, row, K->frame, float(d), colour ? 1.0f / 255.0f : 1.0f);
    }
}

bool CSequenceBaseTrack::IntegrateRow(int32_t row, float from, float to, float* out) const
{
    if (!out || HasTag(kTrackTagDisable) || !keyframeStore || keyframeStore->count == 0) return false;
    // Works on the cached points and builds nothing, so the row must have been read through
    // EvaluateRow first; otherwise this returns false.
    if (row < 0 || size_t(row) >= rows.size() || rows[size_t(row)].count <= 0) return false;
    const std::vector<CurveSample>& P = rows[size_t(row)].points;
    const size_t n = P.size();
    const float a = from, b = to;
    const float d = b - a;
    // Written as a negation so that a NaN span also lands here, with empty and reversed ones, and
    // gives 0.
    if (!(d > 0)) {
        *out = 0;
        return true;
    }
    // A single point is a constant over the whole span, taken as it is.
    if (n == 1) {
        *out = d * P[0].y;
        return true;
    }
    // Only 1 blends here; reading a value blends for any non-zero kind.
    const bool linear = interpolation == 1;
    float T = 0;
    // The part of the span before the first point counts at that point's value. From 0 to 10 with
    // the first point at 4, this adds 4 times its value.
    const float m = std::min(P[0].x, b) - a;
    if (m > 0) T = m * P[0].y;
    size_t ended = n - 1;
    for (size_t i = 1; i < n; ++i) {
        const CurveSample& c = P[i - 1];
        const CurveSample& e = P[i];
        // This segment starts at or after the end of the span, so nothing further adds to the sum.
        // Its start becomes the tail point, whose length below is then not positive.
        if (c.x >= b) {
            ended = i - 1;
            break;
        }
        if (e.x > a) {
            // The segment is cut at the span's end here and at its start through off, so only the
            // overlap counts.
            float len = std::min(e.x, b) - c.x;
            const float off = a - c.x;
            if (len > 0) {
                if (!linear) {
                    if (off > 0) len -= off;
                    T += len * c.y;
                } else {
                    // The widths cannot be equal here: points sharing an x give len 0 and never
                    // reach this division.
                    const float slope = (e.y - c.y) / (e.x - c.x);
                    float y0 = c.y;
                    if (off > 0) {
                        len -= off;
                        y0 += slope * off;
                    }
                    // The area under a straight line. With y0 = 1, slope 0.5 and len 4 it is 4 + 4
                    // = 8, the average height 2 times 4.
                    T += y0 * len + 0.5f * slope * len * len;
                }
            }
        }
    }
    const CurveSample& c = P[ended];
    // The last value holds past the final point: with that point at 10 and a span from 5 to 15,
    // the tail is 5 long.
    const float t = b - std::max(a, c.x);
    if (t > 0) T += t * c.y;
    *out = std::max(T, 0.0f);
    return true;
}

// --- Keyframe lookups

int32_t IKeyframeStore::FindKeyframeAt(float position, float sequenceLength) const
{
    const int32_t n = count;
    if (n == 0) return -1;
    auto end = [&](int32_t k) {
        const CKeyframe* kf = keyframes[k];
        if (!kf->stretch) return kf->frame + kf->length;
        // A stretched keyframe lasts until the next one starts, and the last one has no end.
        return k + 1 < n ? keyframes[k + 1]->frame : INFINITY;
    };
    // The start belongs to the keyframe and the end does not, so touching keyframes never both
    // match.
    auto spans = [&](int32_t k) { return keyframes[k]->frame <= position && position < end(k); };
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (spans(mid)) return mid;
        if (keyframes[mid]->frame <= position) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    // The loop ends without testing mid when it equals lo, and never runs for a single keyframe,
    // so the remaining candidate is tested here. A position in a gap fails this too.
    if (spans(mid)) return mid;
    // The open end would lose the sequence's very last position. With length 60 and a last
    // keyframe from 50 of length 10, position 60 still finds it.
    if (mid == n - 1 && position == sequenceLength && end(mid) == sequenceLength) return mid;
    return -1;
}

float IKeyframeStore::GetKeyframeLength(int32_t index, float sequenceLength) const
{
    if (index < 0 || index >= count) return 0;
    const CKeyframe* k = keyframes[index];
    if (!k->stretch) return k->length;
    // One frame less than the distance: stretched keyframes at 10 and 20 give 9. The last one
    // measures to the sequence length in the same way, so 20 in a length of 60 gives 39.
    if (index + 1 < count) return keyframes[index + 1]->frame - k->frame - 1;
    return sequenceLength - k->frame - 1;
}
