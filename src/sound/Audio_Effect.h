// Effect processors: what a bus slot runs over the bus's interleaved float
// samples on the mixing thread, the parameter table of each effect type,
// and the two smoothers several processors share.
//
// Hand-over between the threads. Parameters are written on the main thread
// (through the effect structs) while the mixer may be inside Process. A
// single value travels as an atomic and the mixer picks it up at the start
// of its next block; a filter's coefficients are computed on the main
// thread and published as one whole set (BiquadHandOver), which the mixer
// takes between blocks, so no block ever runs on a half-applied set.
// Everything the mixer changes while it runs (ramps, histories, lines,
// oscillator phases) is touched by the mixer alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sound/Audio_Buffer.h"

enum EffectType : int32_t {
    EFFECT_BITCRUSHER = 0,
    EFFECT_DELAY = 1,
    EFFECT_GAIN = 2,
    EFFECT_HPF2 = 3,
    EFFECT_LPF2 = 4,
    EFFECT_REVERB1 = 5,
    EFFECT_TREMOLO = 6,
    EFFECT_PEAKEQ = 7,
    EFFECT_HISHELF = 8,
    EFFECT_LOSHELF = 9,
    EFFECT_EQ = 10,
    EFFECT_TYPE_COUNT = 11,
};

struct EffectParamDesc {
    const char* name;
    float min;
    float max;
    float def;
    bool integer;
};

// The type's table (entry 0 is bypass), null for an unknown type.
const EffectParamDesc* AudioEffect_ParamTable(int32_t type, int* count);
// Below min gives min, otherwise the smaller of value and max; a NaN passes.
float AudioEffect_Clamp(const EffectParamDesc& desc, float value);
// The filters' frequency limit: at least 10, at most 20000 and half the
// output rate.
float AudioEffect_ClampFrequency(float value);

class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Mixing thread: in place over frames × channels interleaved samples.
    virtual void Process(float* samples, int channels, int frames) = 0;
    // Main thread: index 0 is bypass; an index the type lacks is ignored.
    virtual void SetParameter(int index, float value);
    // Any value but 0 bypasses (a NaN too).
    void SetBypass(float value) { m_bypass.store(!(value == 0.0f), std::memory_order_relaxed); }
    bool Bypassed() const { return m_bypass.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_bypass{false};
};

// Moves to a new target in 720 equal steps.
struct LinearRamp {
    static constexpr uint64_t kLength = 720;
    float target = 0.0f;
    float value = 0.0f;
    float step = 0.0f;
    uint64_t remaining = 0;
    void SetTarget(float x);
    void Jump(float x);
    float Next();
};

// value = a × value + (1 − a) × target per frame, a = e^(−2π/720).
struct OnePoleSmoother {
    float target = 0.0f;
    float oneMinusA;
    float a;
    float value = 0.0f;
    OnePoleSmoother();
    void SetTarget(float x) { target = x; }
    void Jump(float x) { target = value = x; }
    float Next() { return value = a * value + oneMinusA * target; }
};

// A value the main thread sets and the mixer follows at block start. Each
// store is counted with the value in one word, so the mixer sees every
// write, also one that repeats the value.
class SharedTarget {
public:
    explicit SharedTarget(float v = 0.0f) { Store(v); }
    void Store(float v);
    float Load() const;
    // Mixer side: the value of a store not taken before.
    bool TakeWrite(float* v);

private:
    std::atomic<uint64_t> m_word{0};
    uint32_t m_taken = 0;
};

// Starts a new ramp for every write of the shared target since the last
// block (a value written again mid-ramp ramps anew from where it stands).
void LinearRamp_Follow(LinearRamp& ramp, SharedTarget& target);
void OnePoleSmoother_Follow(OnePoleSmoother& smoother, const SharedTarget& target);

class GainEffect final : public AudioEffect {
public:
    GainEffect() = default;
    explicit GainEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;
    void SetGainNow(float value);
    float GetGain() const { return m_gain.load(std::memory_order_relaxed); }

private:
    std::atomic<float> m_gain{1.0f};
};

class BitcrusherEffect final : public AudioEffect {
public:
    explicit BitcrusherEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;

private:
    SharedTarget m_gainTarget;
    std::atomic<int32_t> m_factor{20};
    std::atomic<int32_t> m_resolution{8};
    SharedTarget m_mixTarget;
    OnePoleSmoother m_gain;
    LinearRamp m_mix;
    float m_held[8] = {};
    uint64_t m_counter = 0;
};

// A ring of positions (one row of channels per position) and the position
// each channel last wrote.
class DelayLine : public AudioBuffer {
public:
    ~DelayLine() override;
    void Resize(size_t channels, size_t frames) override;
    uint64_t* writePositions = nullptr;
};

class DelayEffect final : public AudioEffect {
public:
    explicit DelayEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;
    size_t LineChannels() const { return m_line.Channels(); }
    size_t LineLength() const { return m_line.Frames(); }

private:
    SharedTarget m_timeTarget, m_feedbackTarget, m_mixTarget;
    LinearRamp m_time, m_feedback, m_mix;
    DelayLine m_line;
    int64_t m_rate = 48000;
};

class Reverb1Effect final : public AudioEffect {
public:
    explicit Reverb1Effect(const float* params);
    ~Reverb1Effect() override;
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;
    float CombFeedback() const { return m_combs[0].feedback; }
    float CombDamp1() const { return m_combs[0].damp1; }

    struct Comb {
        float damp1 = 0.0f, damp2 = 1.0f, feedback = 0.0f, store = 0.0f;
        float* buffer = nullptr;
        uint64_t index = 0, size = 0;
    };
    struct AllPass {
        float feedback = 0.5f;
        float* buffer = nullptr;
        uint64_t index = 0, size = 0;
    };

private:
    void ApplySize(float size);
    void ApplyDamp(float damp);

    std::atomic<float> m_size{0.7f}, m_damp{0.1f};
    float m_appliedSize = -1.0f, m_appliedDamp = -1.0f;
    SharedTarget m_mixTarget;
    LinearRamp m_mix;
    Comb m_combs[64];
    AllPass m_allPasses[32];
};

struct WavetableLFO {
    WavetableLFO();
    float Next();
    // Next with the shape tables looked up once by the caller.
    float NextFrom(const float* const* tables);
    void SetRate(float r);
    void SetSampleRate(uint64_t n);
    void SetPhaseOffset(float o);
    void SetShape(int32_t n);
    uint64_t sampleRate = 48000;
    int32_t shape = 0;
    float rate = 1.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float offset = 0.0f;
};

class TremoloEffect final : public AudioEffect {
public:
    explicit TremoloEffect(const float* params);
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;

private:
    void Follow();

    std::atomic<float> m_rate{5.0f}, m_offset{0.0f};
    std::atomic<int32_t> m_shape{0};
    float m_appliedRate, m_appliedOffset;
    int32_t m_appliedShape;
    SharedTarget m_intensityTarget;
    OnePoleSmoother m_intensity;
    WavetableLFO m_lfo[8];
};

struct BiquadCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};
// The coefficients of one of the five filter types (3, 4, 7, 8, 9) at the
// output rate fs; gain is ignored by the high- and low-pass.
BiquadCoefficients Biquad_Compute(int32_t type, float freq, float q, float gain, int32_t fs);

// A whole coefficient set from the main thread to the mixer: Publish stores
// it under a small lock; Take, at the start of a block, copies it out when a
// new one waits and the lock is free (otherwise the next block takes it).
class BiquadHandOver {
public:
    void Publish(const BiquadCoefficients& c);
    bool Take(BiquadCoefficients* out);

private:
    std::mutex m_lock;
    BiquadCoefficients m_pending;
    std::atomic<bool> m_waiting{false};
};

// HPF2, LPF2, PeakEQ, HiShelf and LoShelf: one section per channel.
class BiquadEffect final : public AudioEffect {
public:
    BiquadEffect(int32_t type, const float* params);
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;
    float Frequency() const { return m_freq; }
    // The set the mixer filters with (read it between blocks only).
    const BiquadCoefficients& Active() const { return m_active; }

private:
    void Publish();

    int32_t m_type;
    // Main-thread side.
    float m_freq = 1000.0f, m_q = 1.0f, m_gain = 1.0f;
    BiquadHandOver m_handOver;
    // Mixer side.
    BiquadCoefficients m_active;
    float m_x1[8] = {}, m_x2[8] = {}, m_y1[8] = {}, m_y2[8] = {};
};

// Eight band processors in series; the bands belong to the band structs, the
// EQ links to them weakly.
class EQEffect final : public AudioEffect {
public:
    void Process(float* samples, int channels, int frames) override;
    void SetParameter(int index, float value) override;
    std::weak_ptr<AudioEffect> bands[8];

private:
    AudioBuffer m_dry;
};

// A processor of types 0 to 9 from a struct's parameter values (as many as
// the type's table has), null for any other type.
std::shared_ptr<AudioEffect> AudioEffect_CreateByType(int32_t type, const float* params);
