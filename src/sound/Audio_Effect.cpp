// The parameter tables, the smoothers and the processors without a filter
// section: gain, bitcrusher, delay, reverb and tremolo.
#include "sound/Audio_Effect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "host/Memory_Manager.h"
#include "sound/VXOpenAL.h"

namespace {

// Entry 0 of every table, which is why index 0 means bypass for all effect types, both in
// SetParameter and in the params array the constructors read.
constexpr EffectParamDesc kBypass = {"bypass", 0.0f, 1.0f, 0.0f, true};

// The position in a table is the parameter's index: the constructor's params[i] and the cases of
// SetParameter count the same way, so a row moved here has to move there too. The limits are
// written out again in those places.
const EffectParamDesc kBitcrusher[] = {kBypass,
                                       {"gain", 0.0f, FLT_MAX, 1.0f, false},
                                       {"factor", 1.0f, 100.0f, 20.0f, true},
                                       {"resolution", 2.0f, 16.0f, 8.0f, true},
                                       {"mix", 0.0f, 1.0f, 0.8f, false}};
const EffectParamDesc kDelay[] = {kBypass,
                                  {"time", 0.0f, 5.0f, 0.2f, false},
                                  {"feedback", 0.0f, 1.0f, 0.5f, false},
                                  {"mix", 0.0f, 1.0f, 0.35f, false}};
const EffectParamDesc kGain[] = {kBypass, {"gain", 0.0f, FLT_MAX, 0.5f, false}};
const EffectParamDesc kHPF2[] = {kBypass, {"cutoff", 10.0f, 20000.0f, 1500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
const EffectParamDesc kLPF2[] = {kBypass, {"cutoff", 10.0f, 20000.0f, 500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
const EffectParamDesc kReverb1[] = {kBypass,
                                    {"size", 0.0f, 1.0f, 0.7f, false},
                                    {"damp", 0.0f, 1.0f, 0.1f, false},
                                    {"mix", 0.0f, 1.0f, 0.35f, false}};
const EffectParamDesc kTremolo[] = {kBypass,
                                    {"rate", 0.0f, 20.0f, 5.0f, false},
                                    {"intensity", 0.0f, 1.0f, 1.0f, false},
                                    {"offset", 0.0f, 1.0f, 0.0f, false},
                                    {"shape", 0.0f, 4.0f, 0.0f, true}};
const EffectParamDesc kPeakEQ[] = {kBypass,
                                   {"freq", 10.0f, 20000.0f, 1500.0f, false},
                                   {"q", 1.0f, 100.0f, 1.0f, false},
                                   {"gain", 0.000001f, FLT_MAX, 0.01f, false}};
const EffectParamDesc kHiShelf[] = {kBypass,
                                    {"freq", 10.0f, 20000.0f, 5000.0f, false},
                                    {"q", 1.0f, 100.0f, 1.0f, false},
                                    {"gain", 0.000001f, FLT_MAX, 0.01f, false}};
const EffectParamDesc kLoShelf[] = {kBypass,
                                    {"freq", 10.0f, 20000.0f, 500.0f, false},
                                    {"q", 1.0f, 100.0f, 1.0f, false},
                                    {"gain", 0.000001f, FLT_MAX, 0.01f, false}};
const EffectParamDesc kEQ[] = {kBypass};

struct TableEntry {
    const EffectParamDesc* table;
    int count;
};
// Indexed directly by EffectType, so the rows must stay in the enum's order, and each count must
// equal the length of its table.
const TableEntry kTables[EFFECT_TYPE_COUNT] = {
    {kBitcrusher, 5}, {kDelay, 4},   {kGain, 2},    {kHPF2, 3},    {kLPF2, 3}, {kReverb1, 4},
    {kTremolo, 5},    {kPeakEQ, 4},  {kHiShelf, 4}, {kLoShelf, 4}, {kEQ, 1},
};

// The order of the comparisons decides what a NaN does: both come out false, so it is returned
// unchanged instead of becoming a bound.
float Clamp(float v, float lo, float hi) { return lo > v ? lo : std::min(v, hi); }

// The float's bit pattern. Process and Follow compare parameters this way because a NaN equals
// itself bitwise; with a float comparison it would look changed in every block.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Integer parameters in the processors: truncated, with a NaN taken as the
// lower bound so that the modulo and the shifts stay defined.
int32_t ClampInt(float v, int32_t lo, int32_t hi)
{
    if (!(v >= float(lo))) return lo;
    // Tested before the cast, since converting a float outside the int32_t range is undefined.
    // Within the range 7.9 becomes 7.
    if (v >= float(hi)) return hi;
    return int32_t(v);
}

}  // namespace

// The count pointer is optional. An unknown type sets it to 0, so a loop over the returned table
// then runs zero times.
const EffectParamDesc* AudioEffect_ParamTable(int32_t type, int* count)
{
    if (type < 0 || type >= EFFECT_TYPE_COUNT) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kTables[type].count;
    return kTables[type].table;
}

float AudioEffect_Clamp(const EffectParamDesc& desc, float value) { return Clamp(value, desc.min, desc.max); }

float AudioEffect_ClampFrequency(float value)
{
    if (10.0f > value) return 10.0f;
    // The second cap matters at low output rates: at 22050 the limit is 11025, while at 48000 half
    // the rate is 24000 and the fixed 20000 applies.
    const float half = float(Audio_GetOutputSampleRate()) * 0.5f;
    return std::min(value, std::min(20000.0f, half));
}

void AudioEffect::SetParameter(int index, float value)
{
    if (index == 0) SetBypass(value);
}

// --- Smoothers.

void LinearRamp::SetTarget(float x)
{
    target = x;
    remaining = kLength;
    // The step starts from the current value, not from the old target, so a new target in mid-ramp
    // causes no jump. From 0 to 1 it is 1/720, about 0.00139 per frame.
    step = (target - value) / float(kLength);
}

// Sets the value with no ramp. The constructors use it so that an effect starts at its parameters
// instead of sliding there from 0.
void LinearRamp::Jump(float x)
{
    target = value = x;
    step = 0.0f;
    remaining = 0;
}

float LinearRamp::Next()
{
    if (remaining > 0) {
        --remaining;
        value += step;
    } else {
        // The call after the 720th step lands exactly on the target, dropping the rounding error
        // that the repeated additions gathered.
        value = target;
        step = 0.0f;
    }
    return value;
}

// oneMinusA is set in the body because it is declared before a, and members are initialised in
// declaration order. After 720 frames e^(−2π), about 0.2 % of the distance, is left.
OnePoleSmoother::OnePoleSmoother() : a(std::exp(-0.0087266462f)) { oneMinusA = 1.0f - a; }

void SharedTarget::Store(float v)
{
    // One writer (the main thread): the count moves with every value.
    const uint64_t count = (m_word.load(std::memory_order_relaxed) >> 32) + 1;
    // The count sits in the upper 32 bits and the float's bits in the lower. Relaxed order is
    // enough because the one word carries everything; no other memory depends on it being seen. A
    // count that overflows is simply shifted out and wraps.
    m_word.store(count << 32 | Bits(v), std::memory_order_relaxed);
}

float SharedTarget::Load() const
{
    const uint32_t bits = uint32_t(m_word.load(std::memory_order_relaxed));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Several stores between two blocks collapse into the last one. m_taken starts at 0 while the
// constructor's own Store already counts, so the first call always succeeds; after a Jump to the
// same value this starts a ramp with step 0. When nothing is new, *v is left untouched.
bool SharedTarget::TakeWrite(float* v)
{
    const uint64_t word = m_word.load(std::memory_order_relaxed);
    const uint32_t count = uint32_t(word >> 32);
    if (count == m_taken) return false;
    m_taken = count;
    const uint32_t bits = uint32_t(word);
    std::memcpy(v, &bits, sizeof *v);
    return true;
}

void LinearRamp_Follow(LinearRamp& ramp, SharedTarget& target)
{
    float t;
    if (target.TakeWrite(&t)) ramp.SetTarget(t);
}

void OnePoleSmoother_Follow(OnePoleSmoother& smoother, const SharedTarget& target)
{
    // No write count is needed here: setting the same target again does not disturb a one-pole
    // smoother, whereas it would restart a linear ramp.
    smoother.SetTarget(target.Load());
}

// --- Gain.

GainEffect::GainEffect(const float* params)
{
    SetBypass(params[0]);
    SetGainNow(params[1]);
}

// A negative gain becomes 0 and an infinite one FLT_MAX.
void GainEffect::SetGainNow(float value) { m_gain.store(Clamp(value, 0.0f, FLT_MAX), std::memory_order_relaxed); }

void GainEffect::SetParameter(int index, float value)
{
    if (index == 0) SetBypass(value);
    else if (index == 1) SetGainNow(value);
}

void GainEffect::Process(float* samples, int channels, int frames)
{
    // Returning early is fine here because this effect has no running state; the processors with
    // lines, counters or phases keep those moving during bypass.
    if (Bypassed()) return;
    // Read once, so a whole block uses one gain; a change takes effect as a step at the next
    // block.
    const float g = GetGain();
    const size_t n = size_t(channels) * size_t(frames);
    for (size_t i = 0; i < n; ++i) samples[i] *= g;
}

// --- Bitcrusher.

BitcrusherEffect::BitcrusherEffect(const float* params)
{
    SetBypass(params[0]);
    const float g = Clamp(params[1], 0.0f, FLT_MAX);
    // The shared target and the smoother both get the value: Jump sets where the sound starts,
    // Store what the first block will follow.
    m_gainTarget.Store(g);
    m_gain.Jump(g);
    m_factor.store(ClampInt(params[2], 1, 100));
    m_resolution.store(ClampInt(params[3], 2, 16));
    const float m = Clamp(params[4], 0.0f, 1.0f);
    m_mixTarget.Store(m);
    m_mix.Jump(m);
}

void BitcrusherEffect::SetParameter(int index, float value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_gainTarget.Store(Clamp(value, 0.0f, FLT_MAX)); break;
    case 2: m_factor.store(ClampInt(value, 1, 100), std::memory_order_relaxed); break;
    case 3: m_resolution.store(ClampInt(value, 2, 16), std::memory_order_relaxed); break;
    case 4: m_mixTarget.Store(Clamp(value, 0.0f, 1.0f)); break;
    default: break;
    }
}

void BitcrusherEffect::Process(float* samples, int channels, int frames)
{
    OnePoleSmoother_Follow(m_gain, m_gainTarget);
    LinearRamp_Follow(m_mix, m_mixTarget);
    // The factor can drop below the running counter between blocks, which is why the counter is
    // reduced by a modulo and not just reset on equality: counter 17 with a new factor 4 goes to
    // 18, then to 2.
    const uint64_t factor = uint64_t(m_factor.load(std::memory_order_relaxed));
    const int32_t resolution = m_resolution.load(std::memory_order_relaxed);
    const bool bypass = Bypassed();
    // There are eight held values, one per channel; channels beyond the eighth are left as they
    // came.
    const int n = std::min(channels, 8);
    // The power of two once per block: the resolution only moves between
    // blocks.
    const int32_t levels = int32_t(std::pow(2.0, double(resolution - 1)));
    // The two scales follow the signed integer range. Resolution 8 gives 128 levels, so negative
    // samples are scaled by 128 and positive ones by 127, and both −1 and 1 are reproduced
    // exactly.
    const float down = float(levels), up = float(levels - 1);
    // The state in locals for the block: the samples may alias any float
    // member, which would make the compiler reload them every sample.
    OnePoleSmoother gain = m_gain;
    LinearRamp mix = m_mix;
    float held[8];
    std::copy(m_held, m_held + 8, held);
    uint64_t counter = m_counter;
    for (int f = 0; f < frames; ++f) {
        const float g = gain.Next();
        const float m = mix.Next();
        float* frame = samples + size_t(f) * size_t(channels);
        for (int c = 0; c < n; ++c) {
            const float x = frame[c];
            // A new input is taken only when the counter is 0, for all channels in the same frame;
            // factor 20 takes frames 0, 20, 40 and repeats them in between. With this argument
            // order a NaN comes out as −1.
            if (counter == 0) held[c] = std::min(1.0f, std::max(-1.0f, g * x));
            if (!bypass) {
                const float s = held[c];
                const float scale = s > 0.0f ? up : down;
                // For example 0.5 × 127 = 63.5 rounds to 64, giving about 0.504. Rounding the held
                // value again in later frames changes nothing unless the resolution has changed
                // since.
                held[c] = std::round(s * scale) / scale;
                frame[c] = (1.0f - m) * x + m * held[c];
            }
        }
        // (counter + 1) modulo factor, without a division on most frames.
        if (++counter >= factor) counter %= factor;
    }
    // Written back so that the next block goes on from here, even in the middle of a hold.
    m_gain = gain;
    m_mix = mix;
    std::copy(held, held + 8, m_held);
    m_counter = counter;
}

// --- Delay.

DelayLine::~DelayLine() { MemoryManager::Free(writePositions); }

// At least one channel and one frame are kept, because DelayEffect::Process takes positions modulo
// the frame count. The old position array is freed, so this must not run while a block is being
// processed.
void DelayLine::Resize(size_t channels, size_t frames)
{
    if (channels < 1) channels = 1;
    if (frames < 1) frames = 1;
    MemoryManager::Free(writePositions);
    writePositions =
        static_cast<uint64_t*>(MemoryManager::Alloc(channels * sizeof(uint64_t), __FILE__, __LINE__, true));
    AudioBuffer::Resize(channels, frames);
}

DelayEffect::DelayEffect(const float* params)
{
    // The rate is fixed at construction together with the line's length; both have to agree for
    // the longest delay to fit.
    m_rate = std::max(1, Audio_GetOutputSampleRate());
    SetBypass(params[0]);
    const float t = Clamp(params[1], 0.0f, 5.0f), fb = Clamp(params[2], 0.0f, 1.0f), m = Clamp(params[3], 0.0f, 1.0f);
    m_timeTarget.Store(t);
    m_feedbackTarget.Store(fb);
    m_mixTarget.Store(m);
    m_time.Jump(t);
    m_feedback.Jump(fb);
    m_mix.Jump(m);
    // Enough positions for the longest delay, 5 s, counted in 64 bits.
    const uint64_t length = uint64_t(float(m_rate) * 5.0f + 1.0f);
    const int channels = std::min(8, std::max(1, Audio_GetOutputChannels()));
    m_line.Resize(size_t(channels), size_t(length));
}

void DelayEffect::SetParameter(int index, float value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_timeTarget.Store(Clamp(value, 0.0f, 5.0f)); break;
    case 2: m_feedbackTarget.Store(Clamp(value, 0.0f, 1.0f)); break;
    case 3: m_mixTarget.Store(Clamp(value, 0.0f, 1.0f)); break;
    default: break;
    }
}

void DelayEffect::Process(float* samples, int channels, int frames)
{
    LinearRamp_Follow(m_time, m_timeTarget);
    LinearRamp_Follow(m_feedback, m_feedbackTarget);
    LinearRamp_Follow(m_mix, m_mixTarget);
    const bool bypass = Bypassed();
    // Signed, so that the read positions below can go negative before they are wrapped.
    const int64_t L = int64_t(m_line.Frames());
    // The line's own channels only: a wider block (an output reopened with
    // more channels) passes its extra channels through unchanged.
    const int lineChannels = int(m_line.Channels());
    const int n = std::min(channels, lineChannels);
    float* line = m_line.Data();
    const float rate = float(m_rate);
    for (int f = 0; f < frames; ++f) {
        const float t = m_time.Next();
        const float fb = m_feedback.Next();
        float m = m_mix.Next();
        // Bypass only mutes the echo: the line is still fed and the ramps still move, so after
        // bypass ends the echoes of recent input are already there.
        if (bypass) m = 0.0f;
        float* frame = samples + size_t(f) * size_t(channels);
        // D is at most 5 × rate = L − 1 (time is clamped); a NaN time reads
        // as no delay.
        float D = rate * t;
        if (!(D >= 0.0f)) D = 0.0f;
        if (D > float(L - 1)) D = float(L - 1);
        // The delay is split into whole positions and a fraction for interpolation: D = 2.25 gives
        // i = 2 and frac = 0.25, so y is 0.75 × s0 + 0.25 × s1.
        const int64_t i = int64_t(D);
        const float frac = D - float(i);
        for (int c = 0; c < n; ++c) {
            const float x = frame[c];
            const int64_t w = int64_t(m_line.writePositions[c]);
            // w is the position written last and reading comes before writing, so i = 0 reads the
            // entry of the previous frame. At the largest delay p1 wraps all the way round to w,
            // but frac is then 0 and it adds nothing.
            int64_t p0 = w - i, p1 = w - i - 1;
            while (p0 < 0) p0 += L;
            while (p1 < 0) p1 += L;
            const float s0 = line[size_t(p0) * size_t(lineChannels) + size_t(c)];
            const float s1 = line[size_t(p1) * size_t(lineChannels) + size_t(c)];
            const uint64_t next = (uint64_t(w) + 1) % uint64_t(L);
            m_line.writePositions[c] = next;
            const float y = (s1 - s0) * frac + s0;
            // The delayed signal goes back in with the new input, so each repeat is fb times the
            // one before; at a feedback of 1 the repeats do not fade.
            line[size_t(next) * size_t(lineChannels) + size_t(c)] = fb * y + x;
            frame[c] = (1.0f - m) * x + m * y;
        }
    }
}

// --- Reverb.

namespace {

// Lengths are in samples and are not scaled by the output rate, so the reverb's timing shifts with
// the rate.
constexpr uint64_t kCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint64_t kAllPassLengths[4] = {556, 441, 341, 225};
constexpr uint64_t kStereoSpread = 23;

// The size counts floats, not bytes. The effect owns the buffer and frees it in its destructor.
float* StageBuffer(uint64_t size)
{
    return static_cast<float*>(MemoryManager::Alloc(size * sizeof(float), __FILE__, __LINE__, true));
}

}  // namespace

Reverb1Effect::Reverb1Effect(const float* params)
{
    // Eight combs per channel for eight channels: comb i serves channel i / 8. Odd channels get
    // slightly longer lines so that a left and right pair does not ring alike; comb 9 is 1188 + 23
    // = 1211 samples.
    for (int i = 0; i < 64; ++i) {
        const bool odd = (i / 8) % 2 == 1;
        Comb& c = m_combs[i];
        c.size = kCombLengths[i % 8] + (odd ? kStereoSpread : 0);
        c.buffer = StageBuffer(c.size);
    }
    // Four all-passes per channel, laid out the same way: number 5 belongs to channel 1 and has
    // 441 + 23 = 464 samples.
    for (int i = 0; i < 32; ++i) {
        const bool odd = (i / 4) % 2 == 1;
        AllPass& a = m_allPasses[i];
        a.size = kAllPassLengths[i % 4] + (odd ? kStereoSpread : 0);
        a.buffer = StageBuffer(a.size);
        a.feedback = 0.5f;
    }
    SetBypass(params[0]);
    m_size.store(Clamp(params[1], 0.0f, 1.0f));
    m_damp.store(Clamp(params[2], 0.0f, 1.0f));
    // Applied directly here, which also records the applied values, so the first block finds
    // nothing to change.
    ApplySize(m_size.load());
    ApplyDamp(m_damp.load());
    const float m = Clamp(params[3], 0.0f, 1.0f);
    m_mixTarget.Store(m);
    m_mix.Jump(m);
}

Reverb1Effect::~Reverb1Effect()
{
    for (Comb& c : m_combs) MemoryManager::Free(c.buffer);
    for (AllPass& a : m_allPasses) MemoryManager::Free(a.buffer);
}

void Reverb1Effect::ApplySize(float size)
{
    m_appliedSize = size;
    // Size 0 to 1 maps to a feedback of 0.7 to 0.98, staying below 1 so the tail dies away; the
    // default 0.7 gives 0.896.
    const float room = size * 0.28f + 0.7f;
    for (Comb& c : m_combs) c.feedback = Clamp(room, 0.0f, 1.0f);
}

void Reverb1Effect::ApplyDamp(float damp)
{
    m_appliedDamp = damp;
    // Damping reaches at most 0.4; the default 0.1 gives damp1 = 0.04 and damp2 = 0.96. The two
    // add up to 1, so the low-pass in the comb leaves a steady signal's level alone.
    const float d = Clamp(damp * 0.4f, 0.0f, 1.0f);
    for (Comb& c : m_combs) {
        c.damp1 = d;
        c.damp2 = 1.0f - d;
    }
}

// Only atomics and the shared target are written here. The combs belong to the mixer, which
// carries the new values over in Process.
void Reverb1Effect::SetParameter(int index, float value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_size.store(Clamp(value, 0.0f, 1.0f), std::memory_order_relaxed); break;
    case 2: m_damp.store(Clamp(value, 0.0f, 1.0f), std::memory_order_relaxed); break;
    case 3: m_mixTarget.Store(Clamp(value, 0.0f, 1.0f)); break;
    default: break;
    }
}

void Reverb1Effect::Process(float* samples, int channels, int frames)
{
    const float size = m_size.load(std::memory_order_relaxed), damp = m_damp.load(std::memory_order_relaxed);
    if (Bits(size) != Bits(m_appliedSize)) ApplySize(size);
    if (Bits(damp) != Bits(m_appliedDamp)) ApplyDamp(damp);
    LinearRamp_Follow(m_mix, m_mixTarget);
    const bool bypass = Bypassed();
    const int n = std::min(channels, 8);
    for (int f = 0; f < frames; ++f) {
        float m = m_mix.Next();
        // The stages go on running under bypass with only the wet share at 0, so the tail stays
        // current.
        if (bypass) m = 0.0f;
        float* frame = samples + size_t(f) * size_t(channels);
        for (int ch = 0; ch < n; ++ch) {
            const float x = frame[ch];
            // Scaled down because the eight combs build up energy through their feedback and are
            // then added together.
            const float v = x * 0.015f;
            float s = 0.0f;
            for (int k = 0; k < 8; ++k) {
                Comb& c = m_combs[ch * 8 + k];
                // The combs run in parallel on the same input. The oldest sample is read before
                // its slot is overwritten, which makes the delay exactly size samples; store is a
                // low-pass in the feedback path, so high tones fade faster.
                const float out = c.buffer[c.index];
                c.store = out * c.damp2 + c.store * c.damp1;
                c.buffer[c.index] = c.store * c.feedback + v;
                if (++c.index >= c.size) c.index = 0;
                s += out;
            }
            // The all-passes run in series, each taking the previous one's output as s. The buffer
            // must be written before s is replaced, since it needs the stage's input.
            for (int k = 0; k < 4; ++k) {
                AllPass& a = m_allPasses[ch * 4 + k];
                const float b = a.buffer[a.index];
                a.buffer[a.index] = b * a.feedback + s;
                if (++a.index >= a.size) a.index = 0;
                s = b - s;
            }
            frame[ch] = (1.0f - m) * x + m * s;
        }
    }
}

// --- Tremolo.

namespace {

constexpr int kTableSize = 512;

// Built once by the first oscillator (main thread), then only read.
struct ShapeTables {
    // Indexed by the oscillator's shape number, 0 to 4.
    float* table[5] = {};
    ShapeTables()
    {
        for (int shape = 0; shape < 5; ++shape) {
            float* t = static_cast<float*>(MemoryManager::Alloc(kTableSize * sizeof(float), __FILE__, __LINE__, true));
            for (int j = 0; j < kTableSize; ++j) {
                // The factor is 1/512, so x runs from 0 to 511/512 and the cycle's end is not
                // stored twice.
                const float x = float(j) * 0.001953125f;
                float v = 0.0f;
                // All shapes lie between 0 and 1: falling ramp, rising ramp, sine, square with its
                // low half first, and triangle. The sine is shifted by a quarter cycle to start at
                // 0 and peak at x = 0.5.
                switch (shape) {
                case 0: v = 1.0f - x; break;
                case 1: v = x; break;
                case 2: v = (std::sin(x * 6.2831855f - 1.5707964f) + 1.0f) * 0.5f; break;
                case 3: v = x < 0.5f ? 0.0f : 1.0f; break;
                default: v = x < 0.5f ? x + x : 2.0f - (x + x); break;
                }
                t[j] = v;
            }
            table[shape] = t;
        }
    }
    // Runs when static objects are destroyed at exit, so the memory manager must still work then.
    ~ShapeTables()
    {
        for (float* t : table) MemoryManager::Free(t);
    }
};

const ShapeTables& Shapes()
{
    static const ShapeTables tables;
    return tables;
}

}  // namespace

// Forces the tables to be built here; otherwise the first block would allocate and fill them on
// the mixing thread.
WavetableLFO::WavetableLFO() { Shapes(); }

float WavetableLFO::Next() { return NextFrom(Shapes().table); }

float WavetableLFO::NextFrom(const float* const* tables)
{
    const float* table = tables[shape];
    if (!table) return 1.0f;
    // Phase 0 to 1 becomes a position from 0 to 512. Both indices wrap: at phase 0.999 the
    // position is about 511.5, so entry 511 is blended with entry 0.
    const float p = Clamp(phase, 0.0f, 1.0f) * float(kTableSize);
    const int k = int(p);
    const float fr = p - float(k);
    const float s0 = table[k >= kTableSize ? k - kTableSize : k];
    const float s1 = table[k + 1 >= kTableSize ? k + 1 - kTableSize : k + 1];
    phase += increment;
    while (phase >= 1.0f) phase -= 1.0f;
    return (s1 - s0) * fr + s0;
}

void WavetableLFO::SetRate(float r)
{
    rate = Clamp(r, 0.0f, 20.0f);
    // A NaN would spread through the increment into the phase and never leave it, so it stops the
    // oscillator instead.
    if (!(rate == rate)) rate = 0.0f;
    // Cycles per frame: 5 Hz at 48000 is about 0.000104, one cycle in 9600 frames.
    increment = rate / float(sampleRate);
}

void WavetableLFO::SetSampleRate(uint64_t n)
{
    sampleRate = std::max<uint64_t>(1, n);
    // Recomputed from the stored rate, so SetRate and SetSampleRate may be called in either order.
    increment = rate / float(sampleRate);
}

void WavetableLFO::SetPhaseOffset(float o)
{
    o = Clamp(o, 0.0f, 1.0f);
    if (!(o == o)) return;
    // Moves the phase by the difference only, so a running oscillator keeps its place: going from
    // 0.25 to 0.5 advances it by a quarter cycle.
    phase += o - offset;
    offset = o;
    while (phase >= 1.0f) phase -= 1.0f;
    while (phase < 0.0f) phase += 1.0f;
}

void WavetableLFO::SetShape(int32_t n) { shape = std::min(4, std::max(0, n)); }

TremoloEffect::TremoloEffect(const float* params)
{
    SetBypass(params[0]);
    m_appliedRate = Clamp(params[1], 0.0f, 20.0f);
    for (WavetableLFO& l : m_lfo) l.SetRate(m_appliedRate);
    m_appliedOffset = Clamp(params[3], 0.0f, 1.0f);
    // Only odd channels are shifted, the even ones stay at offset 0. An offset of 0.5 puts left
    // and right half a cycle apart, so the sound swings between them.
    for (int c = 1; c < 8; c += 2) m_lfo[c].SetPhaseOffset(m_appliedOffset);
    m_appliedShape = ClampInt(params[4], 0, 4);
    for (WavetableLFO& l : m_lfo) l.SetShape(m_appliedShape);
    const float intensity = Clamp(params[2], 0.0f, 1.0f);
    m_intensityTarget.Store(intensity);
    m_intensity.Jump(intensity);
    for (WavetableLFO& l : m_lfo) l.SetSampleRate(uint64_t(std::max(1, Audio_GetOutputSampleRate())));
    // The atomics start equal to the applied values, so Follow changes no oscillator until a
    // parameter is set.
    m_rate.store(m_appliedRate);
    m_offset.store(m_appliedOffset);
    m_shape.store(m_appliedShape);
}

void TremoloEffect::SetParameter(int index, float value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_rate.store(Clamp(value, 0.0f, 20.0f), std::memory_order_relaxed); break;
    case 2: m_intensityTarget.Store(Clamp(value, 0.0f, 1.0f)); break;
    case 3: m_offset.store(Clamp(value, 0.0f, 1.0f), std::memory_order_relaxed); break;
    case 4: m_shape.store(ClampInt(value, 0, 4), std::memory_order_relaxed); break;
    default: break;
    }
}

// Brings the main thread's values into the oscillators, which only the mixer touches once it runs.
// It has to come before the frame loop so that a block uses one rate, offset and shape throughout.
void TremoloEffect::Follow()
{
    const float rate = m_rate.load(std::memory_order_relaxed);
    if (Bits(rate) != Bits(m_appliedRate)) {
        m_appliedRate = rate;
        for (WavetableLFO& l : m_lfo) l.SetRate(rate);
    }
    const float offset = m_offset.load(std::memory_order_relaxed);
    if (Bits(offset) != Bits(m_appliedOffset)) {
        m_appliedOffset = offset;
        for (int c = 1; c < 8; c += 2) m_lfo[c].SetPhaseOffset(offset);
    }
    const int32_t shape = m_shape.load(std::memory_order_relaxed);
    if (shape != m_appliedShape) {
        m_appliedShape = shape;
        for (WavetableLFO& l : m_lfo) l.SetShape(shape);
    }
    OnePoleSmoother_Follow(m_intensity, m_intensityTarget);
}

void TremoloEffect::Process(float* samples, int channels, int frames)
{
    Follow();
    const bool bypass = Bypassed();
    const int n = std::min(channels, 8);
    const float* const* tables = Shapes().table;
    for (int f = 0; f < frames; ++f) {
        const float v = m_intensity.Next();
        float* frame = samples + size_t(f) * size_t(channels);
        for (int c = 0; c < n; ++c) {
            // The oscillators advance under bypass too, so the channels keep their phase relation
            // and the tremolo resumes in step.
            const float b = m_lfo[c].NextFrom(tables);
            // Intensity blends between the plain and the modulated sample: with v = 0.5 and b =
            // 0.5 the sample is scaled by 0.5 + 0.25 = 0.75.
            if (!bypass) frame[c] = (1.0f - v) * frame[c] + (frame[c] * b) * v;
        }
    }
}

// --- Creation.

std::shared_ptr<AudioEffect> AudioEffect_CreateByType(int32_t type, const float* params)
{
    switch (type) {
    case EFFECT_BITCRUSHER: return std::make_shared<BitcrusherEffect>(params);
    case EFFECT_DELAY: return std::make_shared<DelayEffect>(params);
    case EFFECT_GAIN: return std::make_shared<GainEffect>(params);
    case EFFECT_REVERB1: return std::make_shared<Reverb1Effect>(params);
    case EFFECT_TREMOLO: return std::make_shared<TremoloEffect>(params);
    case EFFECT_HPF2:
    case EFFECT_LPF2:
    case EFFECT_PEAKEQ:
    case EFFECT_HISHELF:
    case EFFECT_LOSHELF: return std::make_shared<BiquadEffect>(type, params);
    // EFFECT_EQ ends up here as well: it has a parameter table, but its processor is not built
    // from parameter values.
    default: return nullptr;
    }
}
