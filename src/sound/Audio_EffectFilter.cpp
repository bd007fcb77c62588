// The two-pole sections (high-pass, low-pass, peak, shelves), the hand-over
// of their coefficient sets, and the eight-band EQ built from them.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sound/Audio_Effect.h"
#include "sound/VXOpenAL.h"

// Computes and runs two-pole filter sections. Biquad_Compute turns type, frequency, q and linear
// gain into five coefficients divided by a0; BiquadEffect recomputes the set when a parameter
// other than bypass is written and publishes it whole, and Process takes the newest set at the
// start of a block. The EQ runs its linked bands in turn, in place, over one buffer. Gain enters
// as its square root A: a peak of gain 4 has A = 2 and reaches 2 * 2 = 4 at its centre.
BiquadCoefficients Biquad_Compute(int32_t type, float freq, float q, float gain, int32_t fs)
{
    const float rate = float(fs > 0 ? fs : 48000);
    const float w0 = freq * 6.2831855f / rate;
    float cs, sn;
    if (type == EFFECT_HPF2 || type == EFFECT_LPF2) {
        cs = float(std::cos(double(w0)));
        sn = float(std::sin(double(w0)));
    } else {
        cs = std::cos(w0);
        sn = std::sin(w0);
    }
    const float alpha = sn / (q + q);
    const float A = std::sqrt(gain);
    const float beta = 2.0f * std::sqrt(A) * alpha;
    // The starting values form the identity section, y = x, which a type without a case keeps.
    float a0 = 1.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    switch (type) {
    case EFFECT_HPF2:
        a0 = 1.0f + alpha;
        // The b terms sum to zero, so a constant input settles to silence.
        b0 = (1.0f + cs) * 0.5f;
        b1 = -1.0f - cs;
        b2 = b0;
        a1 = -2.0f * cs;
        a2 = 1.0f - alpha;
        break;
    case EFFECT_LPF2:
        a0 = 1.0f + alpha;
        // Both the b terms and the a terms sum to 2 - 2 * cs, so a constant input passes at gain
        // 1.
        b0 = (1.0f - cs) * 0.5f;
        b1 = 1.0f - cs;
        b2 = b0;
        a1 = -2.0f * cs;
        a2 = 1.0f - alpha;
        break;
    case EFFECT_PEAKEQ:
        a0 = 1.0f + alpha / A;
        b0 = 1.0f + alpha * A;
        b1 = -2.0f * cs;
        b2 = 1.0f - alpha * A;
        a1 = -2.0f * cs;
        a2 = 1.0f - alpha / A;
        break;
    case EFFECT_LOSHELF:
        a0 = (A + 1.0f) + (A - 1.0f) * cs + beta;
        b0 = A * ((A + 1.0f) - (A - 1.0f) * cs + beta);
        b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs);
        b2 = A * ((A + 1.0f) - (A - 1.0f) * cs - beta);
        a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cs);
        a2 = (A + 1.0f) + (A - 1.0f) * cs - beta;
        break;
    case EFFECT_HISHELF:
        a0 = (A + 1.0f) - (A - 1.0f) * cs + beta;
        b0 = A * ((A + 1.0f) + (A - 1.0f) * cs + beta);
        b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs);
        b2 = A * ((A + 1.0f) + (A - 1.0f) * cs - beta);
        a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs);
        a2 = (A + 1.0f) - (A - 1.0f) * cs - beta;
        break;
    default: break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void BiquadHandOver::Publish(const BiquadCoefficients& c)
{
    // Set and flag change under one lock; a second publish before the next block replaces the
    // first, so the mixer sees just the latest set.
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending = c;
    m_waiting.store(true, std::memory_order_release);
}

bool BiquadHandOver::Take(BiquadCoefficients* out)
{
    if (!m_waiting.load(std::memory_order_acquire)) return false;
    // The mixer never waits for the main thread: a set being written now is
    // taken by the next block.
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    // The flag stays set on this path, which is what makes the next block try again.
    if (!hold.owns_lock()) return false;
    *out = m_pending;
    // Cleared while the lock is held, so a publish cannot slip in between the copy and the clear
    // and be lost.
    m_waiting.store(false, std::memory_order_relaxed);
    return true;
}

namespace {

// The lower bound of 1 also keeps the division by q + q away from zero.
float ClampQ(float q) { return 1.0f > q ? 1.0f : std::min(q, 100.0f); }
// The floor keeps A at 0.001 or more, since the peak section divides by it; the ceiling turns
// infinity into a finite value.
float ClampGain(float g) { return 0.000001f > g ? 0.000001f : std::min(g, FLT_MAX); }

}  // namespace

BiquadEffect::BiquadEffect(int32_t type, const float* params) : m_type(type)
{
    SetBypass(params[0]);
    m_freq = AudioEffect_ClampFrequency(params[1]);
    m_q = ClampQ(params[2]);
    if (type == EFFECT_PEAKEQ || type == EFFECT_HISHELF || type == EFFECT_LOSHELF) m_gain = ClampGain(params[3]);
    m_active = Biquad_Compute(m_type, m_freq, m_q, m_gain, Audio_GetOutputSampleRate());
}

void BiquadEffect::Publish()
{
    m_handOver.Publish(Biquad_Compute(m_type, m_freq, m_q, m_gain, Audio_GetOutputSampleRate()));
}

void BiquadEffect::SetParameter(int index, float value)
{
    const bool hasGain = m_type == EFFECT_PEAKEQ || m_type == EFFECT_HISHELF || m_type == EFFECT_LOSHELF;
    switch (index) {
    case 0: SetBypass(value); return;
    case 1: m_freq = AudioEffect_ClampFrequency(value); break;
    case 2: m_q = ClampQ(value); break;
    case 3:
        if (!hasGain) return;
        m_gain = ClampGain(value);
        break;
    default: return;
    }
    Publish();
}

void BiquadEffect::Process(float* samples, int channels, int frames)
{
    // When nothing new is waiting, m_active is left as it was and the block runs on the previous
    // set.
    m_handOver.Take(&m_active);
    const BiquadCoefficients k = m_active;
    const bool bypass = Bypassed();
    // Filter history is used for eight channels at most; further channels pass unchanged, though
    // the frame stride still counts them.
    const int n = std::min(channels, 8);
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(channels);
        for (int c = 0; c < n; ++c) {
            const float x = frame[c];
            float y = k.b1 * m_x1[c] + k.b0 * x;
            y += k.b2 * m_x2[c];
            y -= k.a1 * m_y1[c];
            y -= k.a2 * m_y2[c];
            m_x2[c] = m_x1[c];
            m_x1[c] = x;
            m_y2[c] = m_y1[c];
            m_y1[c] = y;
            // Under bypass the section still runs and updates its history, so switching it back on
            // continues from current input.
            if (!bypass) frame[c] = y;
        }
    }
}

void EQEffect::SetParameter(int index, float value)
{
    if (index == 0) SetBypass(value);
}

void EQEffect::Process(float* samples, int channels, int frames)
{
    m_dry.Resize(size_t(channels), size_t(frames));
    const size_t total = size_t(channels) * size_t(frames);
    // The bands overwrite samples, so the input has to be saved before the first one runs.
    std::copy(samples, samples + total, m_dry.Data());
    for (std::weak_ptr<AudioEffect>& link : bands) {
        // The lock holds the band's processor alive for the call; a band whose processor is gone
        // is skipped.
        if (std::shared_ptr<AudioEffect> band = link.lock()) band->Process(samples, channels, frames);
    }
    for (int f = 0; f < frames; ++f) {
        if (!Bypassed()) continue;
        const size_t at = size_t(f) * size_t(channels);
        std::copy(m_dry.Data() + at, m_dry.Data() + at + size_t(channels), samples + at);
    }
}
