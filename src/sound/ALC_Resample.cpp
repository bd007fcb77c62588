// The resamplers: one template over channels and sample type. The position
// is a frame index and a 14-bit fraction; each output frame interpolates
// linearly between the current frame and the next, where "next" follows
// the loop range or the buffer queue. Runs of frames that stay inside the
// buffer take a tight loop; the frames at a boundary take the full rules.
//
// Every read is bounded by the buffer's frame count, also where a step is
// large enough to jump past a loop range or a whole queued buffer.
#include <cstring>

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

template <int C, typename T>
uint32_t Resample(float* out, uint32_t wanted, const ALbuffer* b, const ALsource* src, uint32_t step)
{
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
                float* o = out + size_t(i) * C;
                for (uint32_t k = 0; k < n * C; ++k) o[k] = Convert<T>(p + k * sizeof(T));
                i += n;
                cur += n;
                continue;
            }
            while (i < wanted && cur + 1 < limit) {
                const float t = float(frac) / 16384.0f;
                const uint8_t* p = data + size_t(cur) * kFrame;
                for (int c = 0; c < C; ++c)
                    out[size_t(i) * C + c] =
                        (1.0f - t) * Convert<T>(p + c * sizeof(T)) + t * Convert<T>(p + kFrame + c * sizeof(T));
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
                out[size_t(i) * C + c] = (1.0f - t) * Convert<T>(p + c * sizeof(T)) + t * Convert<T>(q + c * sizeof(T));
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

}  // namespace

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
