// NeuQuant colour quantization. The network holds 3 special neurons (black,
// white, and the first pixel's colour) and 253 learning ones; learning
// moves the winner of a biased contest and its neighbours towards each
// sampled colour, with the learning rate and radius shrinking as it goes.
// Pixels are then mapped to the sorted palette: the answer is defined by the
// search walk over the green index, and reached for whole frames through
// per-cell candidate lists that give the same answer for every colour.
#include "function/Gif_Quantize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kNetSize = 256;
constexpr int kSpecials = 3;
constexpr int kCycles = 100;
constexpr int kSampleFactor = 30;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;
constexpr double kInitAlpha = 1024.0;
constexpr double kAlphaBias = 1024.0;
constexpr int kAlphaDecrease = kSampleFactor + (kSampleFactor - 1) / 3;  // 39
constexpr double kBeta = 1.0 / 1024.0;
constexpr int kPrimes[4] = {499, 491, 487, 503};

// Channels apart (blue, green, red arrays), so that the contest's pass over
// the learning neurons runs in vector steps.
struct Network {
    double b[kNetSize], g[kNetSize], r[kNetSize];
    double bias[kNetSize];
    double freq[kNetSize];
    // The contest's scratch.
    alignas(16) double dist[kNetSize];
    alignas(16) double biasDist[kNetSize];

    void Set(int i, double vb, double vg, double vr) { b[i] = vb, g[i] = vg, r[i] = vr; }
    bool Is(int i, double vb, double vg, double vr) const { return b[i] == vb && g[i] == vg && r[i] == vr; }
    void Move(int i, double factor, double vb, double vg, double vr)
    {
        b[i] -= (b[i] - vb) * factor;
        g[i] -= (g[i] - vg) * factor;
        r[i] -= (r[i] - vr) * factor;
    }
};

void Init(Network& net)
{
    net.Set(0, 0, 0, 0);
    net.Set(1, 255, 255, 255);
    net.Set(2, 0, 0, 0);
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double v = double((i - kSpecials) * 255) / double(kNetSize - kSpecials);
        net.Set(i, v, v, v);
    }
    for (int i = 0; i < kNetSize; ++i) {
        net.freq[i] = 1.0 / kNetSize;
        net.bias[i] = 0.0;
    }
}

// The first learning neuron holding a value that one of them holds.
int FirstOf(const double* values, double value)
{
    if (values[kSpecials] == value) return kSpecials;
#if defined(__SSE2__)
    const __m128d wanted = _mm_set1_pd(value);
    for (int i = kSpecials + 1;; i += 2) {
        const int mask = _mm_movemask_pd(_mm_cmpeq_pd(_mm_load_pd(values + i), wanted));
        if (mask) return i + (mask & 1 ? 0 : 1);
    }
#else
    int i = kSpecials + 1;
    while (values[i] != value) ++i;
    return i;
#endif
}

// The distances, and the frequency and bias updates, are one pass without
// branches; the two first-smallest searches follow. Each value is the one
// the single-loop form computes. The AVX2 clone is picked by a resolver the
// loader runs before the thread checker's runtime is up, so that build keeps
// the default clone alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
int Contest(Network& net, double b, double g, double r)
{
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double dist = std::fabs(b - net.b[i]) + std::fabs(g - net.g[i]) + std::fabs(r - net.r[i]);
        net.dist[i] = dist;
        net.biasDist[i] = dist - net.bias[i];
        net.freq[i] -= net.freq[i] * kBeta;
        net.bias[i] += net.freq[i];
    }
    // The first smallest of each: the smallest value, then the first entry
    // holding it (no value is NaN).
    double leastDist = net.dist[kSpecials], leastBias = net.biasDist[kSpecials];
#if defined(__SSE2__)
    static_assert(kSpecials % 2 == 1, "the vector steps start at an even entry");
    __m128d d0 = _mm_set1_pd(leastDist), d1 = d0, e0 = _mm_set1_pd(leastBias), e1 = e0;
    for (int i = kSpecials + 1; i < kNetSize; i += 4) {
        d0 = _mm_min_pd(d0, _mm_load_pd(net.dist + i));
        d1 = _mm_min_pd(d1, _mm_load_pd(net.dist + i + 2));
        e0 = _mm_min_pd(e0, _mm_load_pd(net.biasDist + i));
        e1 = _mm_min_pd(e1, _mm_load_pd(net.biasDist + i + 2));
    }
    d0 = _mm_min_pd(d0, d1);
    e0 = _mm_min_pd(e0, e1);
    leastDist = std::min(_mm_cvtsd_f64(d0), _mm_cvtsd_f64(_mm_unpackhi_pd(d0, d0)));
    leastBias = std::min(_mm_cvtsd_f64(e0), _mm_cvtsd_f64(_mm_unpackhi_pd(e0, e0)));
#else
    for (int i = kSpecials + 1; i < kNetSize; ++i) {
        leastDist = std::min(leastDist, net.dist[i]);
        leastBias = std::min(leastBias, net.biasDist[i]);
    }
#endif
    const int best = FirstOf(net.dist, leastDist), bestBias = FirstOf(net.biasDist, leastBias);
    net.freq[best] += kBeta;
    net.bias[best] -= 1.0;
    return bestBias;
}

void Learn(Network& net, const uint32_t* pixels, int64_t count)
{
    const int64_t samples = count / kSampleFactor;
    // Frames under 3000 pixels have fewer than 100 samples: decay after
    // every sample rather than dividing by a zero interval.
    const int64_t delta = std::max<int64_t>(1, samples / kCycles);
    double alpha = kInitAlpha;
    int radius = kInitRadius;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    int64_t step = kPrimes[3];
    for (int k = 0; k < 3; ++k)
        if (count % kPrimes[k] != 0) {
            step = kPrimes[k];
            break;
        }
    int64_t pos = 0;
    for (int64_t i = 0; i < samples; ++i) {
        const uint32_t p = pixels[pos];
        const double b = double((p >> 16) & 255), g = double((p >> 8) & 255), r = double(p & 255);
        if (i == 0) net.Set(2, b, g, r);
        int j = -1;
        for (int s = 0; s < kSpecials; ++s)
            if (net.Is(s, b, g, r)) {
                j = s;
                break;
            }
        if (j < 0) j = Contest(net, b, g, r);
        if (j >= kSpecials) {
            const double a = alpha / kAlphaBias;
            net.Move(j, a, b, g, r);
            if (rad > 0) {
                const double rr = double(rad) * rad;
                const int hi = std::min(j + rad, kNetSize), lo = std::max(j - rad, kSpecials - 1);
                for (int d = 1; j + d < hi || j - d > lo; ++d) {
                    const double f = (rr - double(d - 1) * (d - 1)) / rr * a;
                    if (j + d < hi) net.Move(j + d, f, b, g, r);
                    if (j - d > lo) net.Move(j - d, f, b, g, r);
                }
            }
        }
        pos += step;
        while (pos >= count) pos -= count;
        if ((i + 1) % delta == 0) {
            alpha -= alpha / kAlphaDecrease;
            radius -= radius / kRadiusDecrease;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
        }
    }
}

int Clamp(double v) { return std::clamp(int(v + 0.5), 0, 255); }

// Exact lookup of the search's answer through cells of 8 x 8 x 8 colours.
// The walk returns the entry of least L1 distance (it only skips entries
// whose green difference alone is at least the best distance so far), and
// of several at that distance the one it meets first: rank 2k for the k-th
// entry upwards from the green index, 2k + 1 for the k-th downwards. An
// entry can be nearest to some colour of a cell only when its least
// distance to the cell is at most the smallest greatest distance of any
// entry to the cell; each cell keeps the entries that pass (every entry tied
// for nearest passes too), built when a pixel first falls in the cell.
class CellMap {
public:
    explicit CellMap(const GifSearchTable& table) : t(table), cells(kCells, 0) {}

    uint8_t Find(int r, int g, int b)
    {
        const int cell = (r >> kShift) << (2 * kSideBits) | (g >> kShift) << kSideBits | (b >> kShift);
        uint32_t entry = cells[size_t(cell)];
        if (entry == 0) entry = Build(cell);
        const Candidate* c = list.data() + (entry >> kCountBits);
        const uint32_t n = entry & ((1u << kCountBits) - 1);
        if (n == 1) return c->index;
        const int i0 = t.greenIndex[g];
#if defined(__SSE2__)
        // Four candidates a step, one per 32-bit lane; the lists are padded
        // to whole steps with copies of their first entry, which change no
        // least key.
        const __m128i byte = _mm_set1_epi32(255), pr = _mm_set1_epi32(r), pg = _mm_set1_epi32(g),
                      pb = _mm_set1_epi32(b), base = _mm_set1_epi32(i0);
        const auto absolute = [](__m128i x) {
            const __m128i sign = _mm_srai_epi32(x, 31);
            return _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
        };
        const auto lesser = [](__m128i x, __m128i y) {
            const __m128i more = _mm_cmpgt_epi32(x, y);
            return _mm_or_si128(_mm_and_si128(more, y), _mm_andnot_si128(more, x));
        };
        __m128i least = _mm_set1_epi32(INT32_MAX);
        for (const Candidate* end = c + ((n + 3) & ~3u); c != end; c += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            const __m128i d = _mm_add_epi32(
                _mm_add_epi32(absolute(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), byte), pr)),
                              absolute(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(v, 16), byte), pg))),
                absolute(_mm_sub_epi32(_mm_srli_epi32(v, 24), pb)));
            const __m128i a = _mm_slli_epi32(_mm_sub_epi32(_mm_and_si128(v, byte), base), 1);
            const __m128i rank = _mm_xor_si128(a, _mm_srai_epi32(a, 31));
            const __m128i key = _mm_or_si128(_mm_slli_epi32(d, 9), rank);
            least = lesser(least, key);
        }
        least = lesser(least, _mm_shuffle_epi32(least, 0x4E));  // halves swapped
        least = lesser(least, _mm_shuffle_epi32(least, 0xB1));  // neighbours swapped
        const int rank = _mm_cvtsi128_si32(least) & 511;
        // Even ranks lie upwards from the green index, odd ones downwards.
        return uint8_t(rank & 1 ? i0 - (rank + 1) / 2 : i0 + rank / 2);
#else
        int bestKey = INT32_MAX, best = 0;
        for (const Candidate* end = c + n; c != end; ++c) {
            const int k = c->index;
            const int d = std::abs(c->g - g) + std::abs(c->b - b) + std::abs(c->r - r);
            const int rank = k >= i0 ? 2 * (k - i0) : 2 * (i0 - k) - 1;
            const int key = d << 9 | rank;
            if (key < bestKey) bestKey = key, best = k;
        }
        return uint8_t(best);
#endif
    }

private:
    static constexpr int kShift = 3;
    static constexpr int kSide = 1 << kShift;
    static constexpr int kSideBits = 8 - kShift;
    static constexpr int kCells = 1 << (3 * kSideBits);
    static constexpr int kNetSize = 256;
    // A cell's word: where its candidates start in the list, and how many
    // (1 to 256; 0 marks a cell not built yet).
    static constexpr uint32_t kCountBits = 9;

    // One 32-bit word, the index in the low byte.
    struct Candidate {
        uint8_t index, r, g, b;
    };
    static_assert(sizeof(Candidate) == 4);

    // Distances of a channel value to the cell's interval [lo, lo + side - 1].
    static int Least(int v, int lo) { return std::max(0, lo - v) + std::max(0, v - (lo + kSide - 1)); }
    static int Greatest(int v, int lo) { return std::max(v - lo, lo + kSide - 1 - v); }

    uint32_t Build(int cell)
    {
        const int rl = (cell >> (2 * kSideBits)) << kShift;
        const int gl = ((cell >> kSideBits) & ((1 << kSideBits) - 1)) << kShift;
        const int bl = (cell & ((1 << kSideBits) - 1)) << kShift;
        const auto greatest = [&](int k) { return Greatest(t.r[k], rl) + Greatest(t.g[k], gl) + Greatest(t.b[k], bl); };
        // A first bound from the entries nearest the cell's green; an entry
        // whose green alone lies farther from the cell can pass neither
        // test, and the table is sorted by green, so only a run of entries
        // is looked at.
        const int middle = t.greenIndex[gl + kSide / 2];
        int bound = INT32_MAX;
        for (int k = std::max(0, middle - 4); k <= std::min(kNetSize - 1, middle + 4); ++k) bound = std::min(bound, greatest(k));
        const int32_t* low = std::lower_bound(t.g, t.g + kNetSize, gl - bound);
        const int32_t* high = std::upper_bound(low, t.g + kNetSize, gl + kSide - 1 + bound);
        const int from = int(low - t.g), to = int(high - t.g);
        for (int k = from; k < to; ++k) bound = std::min(bound, greatest(k));
        const size_t at = list.size();
        for (int k = from; k < to; ++k)
            if (Least(t.r[k], rl) + Least(t.g[k], gl) + Least(t.b[k], bl) <= bound)
                list.push_back({uint8_t(k), uint8_t(t.r[k]), uint8_t(t.g[k]), uint8_t(t.b[k])});
        const uint32_t count = uint32_t(list.size() - at);
        while ((list.size() - at) % 4 != 0) list.push_back(list[at]);
        const uint32_t entry = uint32_t(at) << kCountBits | count;
        cells[size_t(cell)] = entry;
        return entry;
    }

    const GifSearchTable& t;
    std::vector<uint32_t> cells;
    std::vector<Candidate> list;
};

}  // namespace

void Gif_FixedPalette(GifRGB out[256])
{
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                out[r * 32 + g * 4 + b] = {uint8_t((r + 0.5) * 255 / 8), uint8_t((g + 0.5) * 255 / 8),
                                           uint8_t((b + 0.5) * 255 / 4)};
}

uint8_t Gif_FixedIndex(uint32_t rgba)
{
    const float r = float(rgba & 255), g = float((rgba >> 8) & 255), b = float((rgba >> 16) & 255);
    return uint8_t(int(std::floor(r * 8.0f / 256.0f)) * 32 + int(std::floor(g * 8.0f / 256.0f)) * 4 +
                   int(std::floor(b * 4.0f / 256.0f)));
}

void Gif_BuildSearchTable(const GifRGB palette[256], GifSearchTable* out)
{
    for (int k = 0; k < 256; ++k) {
        out->r[k] = palette[k].r;
        out->g[k] = palette[k].g;
        out->b[k] = palette[k].b;
    }
    int previous = 0, start = 0;
    for (int i = 0; i < 256; ++i) {
        int smallest = i;
        for (int j = i + 1; j < 256; ++j)
            if (out->g[j] < out->g[smallest]) smallest = j;
        if (smallest != i) {
            std::swap(out->r[i], out->r[smallest]);
            std::swap(out->g[i], out->g[smallest]);
            std::swap(out->b[i], out->b[smallest]);
        }
        const int g = out->g[i];
        if (g != previous) {
            out->greenIndex[previous] = (start + i) >> 1;
            for (int v = previous + 1; v < g; ++v) out->greenIndex[v] = i;
            previous = g;
            start = i;
        }
    }
    out->greenIndex[previous] = (start + 255) >> 1;
    for (int v = previous + 1; v < 256; ++v) out->greenIndex[v] = 255;
}

int32_t Gif_SearchWalk(const GifSearchTable& t, int32_t r, int32_t g, int32_t b)
{
    int i = t.greenIndex[g], j = i - 1;
    int bestd = 1000, best = -1;
    while (i < 256 || j >= 0) {
        if (i < 256) {
            int dist = t.g[i] - g;
            if (dist >= bestd) {
                i = 256;
            } else {
                dist += std::abs(t.b[i] - b);
                if (dist < bestd) {
                    dist += std::abs(t.r[i] - r);
                    if (dist < bestd) bestd = dist, best = i;
                }
                ++i;
            }
        }
        if (j >= 0) {
            int dist = g - t.g[j];
            if (dist >= bestd) {
                j = -1;
            } else {
                dist += std::abs(t.b[j] - b);
                if (dist < bestd) {
                    dist += std::abs(t.r[j] - r);
                    if (dist < bestd) bestd = dist, best = j;
                }
                --j;
            }
        }
    }
    return best;
}

void Gif_MapPixels(const GifSearchTable& table, const uint32_t* pixels, int64_t count, uint8_t* indices)
{
    CellMap cells(table);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        indices[i] = cells.Find(int(p & 255), int((p >> 8) & 255), int((p >> 16) & 255));
    }
}

void Gif_Quantize(const uint32_t* pixels, int64_t count, GifRGB palette[256], uint8_t* indices)
{
    auto net = std::make_unique<Network>();
    Init(*net);
    Learn(*net, pixels, count);
    GifRGB unsorted[256];
    for (int k = 0; k < kNetSize; ++k)
        unsorted[k] = {uint8_t(Clamp(net->r[k])), uint8_t(Clamp(net->g[k])), uint8_t(Clamp(net->b[k]))};
    auto table = std::make_unique<GifSearchTable>();
    Gif_BuildSearchTable(unsorted, table.get());
    for (int k = 0; k < kNetSize; ++k)
        palette[k] = {uint8_t(table->r[k]), uint8_t(table->g[k]), uint8_t(table->b[k])};
    Gif_MapPixels(*table, pixels, count, indices);
}
