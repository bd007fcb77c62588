// The resamplers: one template over channels and sample type. The position
// is a frame index and a 14-bit fraction; each output frame interpolates
// linearly between the current frame and the next, where "next" follows
// the loop range or the buffer queue. Runs of frames that stay inside the
// buffer take a tight loop; the frames at a boundary take the full rules.
//
// Every read is bounded by the buffer's frame count, also where a step is
// large enough to jump past a loop range or a whole queued buffer.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sound/ALC_Mix.h"

namespace {

template <typename T>
float Convert(const uint8_t* p);

template <>
float Convert<uint8_t>(const uint8_t* p)
{
    return float(int(*p) - 128) / 128.0f;
}

template <>
float Convert<int16_t>(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return float(v) / 32768.0f;
}

template <>
float Convert<float>(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Interpolates n frames that all lie inside one buffer with their next
// frames: the samples of a span are converted to floats first, then each
// output frame reads two of them at its own position, so no frame depends
// on the one before.
template <int C, typename T, bool Mix>
void Interior(float* __restrict out, float left, float right, const uint8_t* base, uint32_t frac, uint32_t step,
              size_t n)
{
    constexpr uint64_t kSpan = 512;
    float span[(kSpan + 2) * C];
    uint64_t pos = frac;
    size_t k = 0;
    while (k < n) {
        const uint64_t first = pos >> 14;
        size_t m = size_t((((first + kSpan) << 14) - pos + step - 1) / step);
        if (m > n - k) m = n - k;
        const uint64_t lastIndex = (pos + uint64_t(m - 1) * step) >> 14;
        const size_t frames = size_t(lastIndex - first) + 2;
        const uint8_t* p = base + first * sizeof(T) * C;
        for (size_t j = 0; j < frames * C; ++j) span[j] = Convert<T>(p + j * sizeof(T));
        const uint32_t rel = uint32_t(pos - (first << 14));
        for (size_t j = 0; j < m; ++j) {
            const uint32_t q = rel + uint32_t(j) * step;
            const uint32_t f = q >> 14;
            const float t = float(q & 16383u) * (1.0f / 16384.0f);
            for (int c = 0; c < C; ++c) {
                const float v = (1.0f - t) * span[f * C + c] + t * span[(f + 1) * C + c];
                if constexpr (Mix) {
                    out[j * 2] += left * v;
                    out[j * 2 + 1] += right * v;
                } else {
                    out[j * C + c] = v;
                }
            }
        }
        pos += uint64_t(m) * step;
        k += m;
        out += m * (Mix ? 2 : C);
    }
}

#if defined(__x86_64__)
// The common case, a mono source into a stereo bus, eight frames at a time
// where the processor has AVX2. Where eight output frames read from at
// most nine neighbouring source frames (a step up to about one frame), the
// two samples of each come from two eight-sample loads by an in-register
// permutation; other groups take the plain loop. Same arithmetic, same
// order as Interior.
template <typename T>
__attribute__((target("avx2"))) void InteriorMonoAvx2(float* __restrict out, float left, float right,
                                                      const uint8_t* base, uint32_t frac, uint32_t step, size_t n)
{
    constexpr uint64_t kSpan = 512;
    alignas(32) float span[kSpan + 2 + 8];
    const __m256 tscale = _mm256_set1_ps(1.0f / 16384.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gl = _mm256_set1_ps(left);
    const __m256 gr = _mm256_set1_ps(right);
    const __m256i mask = _mm256_set1_epi32(16383);
    const __m256i iotaStep =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(step)));
    uint64_t pos = frac;
    size_t k = 0;
    while (k < n) {
        const uint64_t first = pos >> 14;
        size_t m = size_t((((first + kSpan) << 14) - pos + step - 1) / step);
        if (m > n - k) m = n - k;
        const uint64_t lastIndex = (pos + uint64_t(m - 1) * step) >> 14;
        const size_t frames = size_t(lastIndex - first) + 2;
        const uint8_t* p = base + first * sizeof(T);
        for (size_t j = 0; j < frames; ++j) span[j] = Convert<T>(p + j * sizeof(T));
        for (size_t j = frames; j < frames + 8; ++j) span[j] = 0.0f;
        const uint32_t rel = uint32_t(pos - (first << 14));
        size_t j = 0;
        for (; j + 8 <= m; j += 8) {
            const uint32_t q0 = rel + uint32_t(j) * step;
            const uint32_t f0 = q0 >> 14;
            float* o = out + j * 2;
            if (((q0 + 7 * step) >> 14) - f0 <= 7) {
                const __m256i q = _mm256_add_epi32(_mm256_set1_epi32(int(q0)), iotaStep);
                const __m256i idx = _mm256_sub_epi32(_mm256_srli_epi32(q, 14), _mm256_set1_epi32(int(f0)));
                const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(span + f0), idx);
                const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(span + f0 + 1), idx);
                const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(q, mask)), tscale);
                const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, t), a), _mm256_mul_ps(t, b));
                const __m256 l = _mm256_mul_ps(v, gl);
                const __m256 r = _mm256_mul_ps(v, gr);
                const __m256 lo = _mm256_unpacklo_ps(l, r);
                const __m256 hi = _mm256_unpackhi_ps(l, r);
                _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permute2f128_ps(lo, hi, 0x20)));
                _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
                continue;
            }
            for (size_t g = 0; g < 8; ++g) {
                const uint32_t q = q0 + uint32_t(g) * step;
                const uint32_t f = q >> 14;
                const float t = float(q & 16383u) * (1.0f / 16384.0f);
                const float v = (1.0f - t) * span[f] + t * span[f + 1];
                o[g * 2] += left * v;
                o[g * 2 + 1] += right * v;
            }
        }
        for (; j < m; ++j) {
            const uint32_t q = rel + uint32_t(j) * step;
            const uint32_t f = q >> 14;
            const float t = float(q & 16383u) * (1.0f / 16384.0f);
            const float v = (1.0f - t) * span[f] + t * span[f + 1];
            out[j * 2] += left * v;
            out[j * 2 + 1] += right * v;
        }
        pos += uint64_t(m) * step;
        k += m;
        out += m * 2;
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Mix false: the frames go to out, interleaved as the source's channels.
// Mix true (mono only): they are added into a stereo bus buffer with the
// gains left and right. out never aliases the sample data.
template <int C, typename T, bool Mix>
uint32_t Walk(float* __restrict out, float left, float right, uint32_t wanted, const ALbuffer* b,
              const ALsource* src, uint32_t step)
{
    auto put = [=](size_t i, int c, float v) {
        if constexpr (Mix) {
            out[size_t(i) * 2] += left * v;
            out[size_t(i) * 2 + 1] += right * v;
        } else {
            out[size_t(i) * C + c] = v;
        }
    };
    constexpr size_t kFrame = sizeof(T) * C;
    const bool looping = src->looping != 0;
    uint32_t cur = src->playPosition;
    uint32_t frac = src->fraction;
    // A position at or past the end (an offset set to the buffer's length)
    // starts in the next queued buffer, or has nothing to play.
    while (cur >= b->frameCount) {
        if (!b->queueNext) return 0;
        cur -= b->frameCount;
        b = b->queueNext;
    }
    uint32_t i = 0;
    while (i < wanted) {
        uint32_t limit = looping && cur < b->loopEnd ? b->loopEnd : b->frameCount;
        if (limit > b->frameCount) limit = b->frameCount;
        const uint8_t* data = b->data;
        uint32_t old = cur;
        if (cur + 1 < limit) {
            if (step == 16384 && frac == 0 && sizeof(T) < 4) {
                // Equal rates: no interpolation, a straight conversion.
                uint32_t n = limit - 1 - cur;
                if (n > wanted - i) n = wanted - i;
                const uint8_t* p = data + size_t(cur) * kFrame;
                if constexpr (Mix) {
                    float* __restrict o = out + size_t(i) * 2;
                    for (size_t k = 0; k < n; ++k) {
                        const float v = Convert<T>(p + k * sizeof(T));
                        o[2 * k] += left * v;
                        o[2 * k + 1] += right * v;
                    }
                } else {
                    float* __restrict o = out + size_t(i) * C;
                    for (size_t k = 0; k < size_t(n) * C; ++k) o[k] = Convert<T>(p + k * sizeof(T));
                }
                i += n;
                cur += n;
                continue;
            }
            if (step != 0 && step <= (1u << 20)) {
                // Every frame up to the last whose next frame is still
                // below the limit, in one run without a carried position.
                const uint64_t kmax = ((uint64_t(limit - cur - 1) << 14) - frac - 1) / step;
                const size_t n = size_t(std::min<uint64_t>(kmax + 1, wanted - i));
                float* o = out + size_t(i) * (Mix ? 2 : C);
                const uint8_t* at = data + size_t(cur) * kFrame;
#if defined(__x86_64__)
                if (Mix && C == 1 && HasAvx2())
                    InteriorMonoAvx2<T>(o, left, right, at, frac, step, n);
                else
#endif
                    Interior<C, T, Mix>(o, left, right, at, frac, step, n);
                const uint64_t last = frac + uint64_t(n - 1) * step;
                old = cur + uint32_t(last >> 14);
                const uint64_t total = last + step;
                cur += uint32_t(total >> 14);
                frac = uint32_t(total & 16383u);
                i += uint32_t(n);
            }
            while (i < wanted && cur + 1 < limit) {
                const float t = float(frac) / 16384.0f;
                const uint8_t* p = data + size_t(cur) * kFrame;
                for (int c = 0; c < C; ++c)
                    put(i, c, (1.0f - t) * Convert<T>(p + c * sizeof(T)) + t * Convert<T>(p + kFrame + c * sizeof(T)));
                old = cur;
                frac += step;
                cur += frac >> 14;
                frac &= 16383u;
                ++i;
            }
        } else {
            // The next frame lies across the loop end or the buffer's end.
            const ALbuffer* nb = b;
            uint32_t next = cur + 1;
            if (looping && cur < b->loopEnd && next >= b->loopEnd) {
                next = next - b->loopEnd + b->loopStart;
                if (next >= b->frameCount) next = cur;
            } else if (next >= b->frameCount) {
                const uint32_t over = next - b->frameCount;
                if (b->queueNext && over < b->queueNext->frameCount) {
                    nb = b->queueNext;
                    next = over;
                } else {
                    next = cur;
                }
            }
            const float t = float(frac) / 16384.0f;
            const uint8_t* p = data + size_t(cur) * kFrame;
            const uint8_t* q = nb->data + size_t(next) * kFrame;
            for (int c = 0; c < C; ++c)
                put(i, c, (1.0f - t) * Convert<T>(p + c * sizeof(T)) + t * Convert<T>(q + c * sizeof(T)));
            old = cur;
            frac += step;
            cur += frac >> 14;
            frac &= 16383u;
            ++i;
        }
        if (cur < limit) continue;
        // The last advance reached the limit: wrap at the loop end, or move
        // into the next queued buffer.
        if (looping && old < b->loopEnd && cur >= b->loopEnd) {
            const uint32_t span = b->loopEnd - b->loopStart;
            cur = span ? (cur - b->loopEnd) % span + b->loopStart : b->loopStart;
            if (cur < b->frameCount) continue;
        }
        while (cur >= b->frameCount) {
            if (!b->queueNext) return i;
            cur -= b->frameCount;
            b = b->queueNext;
        }
    }
    return wanted;
}

template <int C, typename T>
uint32_t Resample(float* out, uint32_t wanted, const ALbuffer* b, const ALsource* src, uint32_t step)
{
    return Walk<C, T, false>(out, 0.0f, 0.0f, wanted, b, src, step);
}

template <typename T>
uint32_t MixStereo(float* dest, const float* gains, uint32_t wanted, const ALbuffer* b, const ALsource* src,
                   uint32_t step)
{
    return Walk<1, T, true>(dest, gains[0], gains[1], wanted, b, src, step);
}

}  // namespace

MixStereoFunc Resample_MixStereoFor(int channels, int bytesPerSample)
{
    if (channels != 1) return nullptr;
    if (bytesPerSample == 1) return MixStereo<uint8_t>;
    if (bytesPerSample == 2) return MixStereo<int16_t>;
    if (bytesPerSample == 4) return MixStereo<float>;
    return nullptr;
}

ResampleFunc Resample_For(int channels, int bytesPerSample)
{
    if (channels == 1) {
        if (bytesPerSample == 1) return Resample<1, uint8_t>;
        if (bytesPerSample == 2) return Resample<1, int16_t>;
        if (bytesPerSample == 4) return Resample<1, float>;
    } else if (channels == 2) {
        if (bytesPerSample == 1) return Resample<2, uint8_t>;
        if (bytesPerSample == 2) return Resample<2, int16_t>;
        if (bytesPerSample == 4) return Resample<2, float>;
    }
    return nullptr;
}
