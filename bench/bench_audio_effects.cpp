// Each effect processor on a 1024-frame stereo block against a plain loop
// of the same algorithm written here (for the filters, one biquad loop per
// channel), and a bus with eight effects over one block: its "realtime"
// counter is the block's cost as a share of the block's 21.33 ms at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sound/Audio_Bus.h"
#include "sound/Audio_Effect.h"

namespace {

constexpr int kFrames = 1024;
constexpr int kChannels = 2;
constexpr double kBlockSeconds = double(kFrames) / 48000.0;
// Volatile, so the compiler cannot fix the channel count at 2 and unroll the plain loops for it.
// The value must not exceed 2, since their per-channel state arrays have two entries.
volatile int g_channels = kChannels;

// The fixed seed gives every benchmark the same 2048 samples, interleaved left and right, so
// timings differ by algorithm and not by signal.
std::vector<float> Noise()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(size_t(kFrames) * kChannels);
    for (float& x : v) x = d(rng);
    return v;
}

// Takes the defaults from the effect's own table, so a plain filter loop and its processor get
// identical settings. Three filter types have entry 3 replaced by 2, which relies on their tables
// holding at least four entries.
std::vector<float> Params(int32_t type)
{
    int count = 0;
    const EffectParamDesc* table = AudioEffect_ParamTable(type, &count);
    std::vector<float> p(static_cast<size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i) p[size_t(i)] = table[i].def;
    if (type == EFFECT_PEAKEQ || type == EFFECT_HISHELF || type == EFFECT_LOSHELF) p[3] = 2.0f;
    return p;
}

// The effect is created once outside the loop, so its internal state runs on from block to block
// as in a continuous stream.
void Processor(benchmark::State& state, int32_t type)
{
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    const std::vector<float> p = Params(type);
    std::shared_ptr<AudioEffect> e = AudioEffect_CreateByType(type, p.data());
    for (auto _ : state) {
        // Process works in place, so the block is refilled each time; otherwise the effect would
        // be fed its own output. The copy is timed, but the plain loops make the same copy and the
        // comparison stays even.
        std::copy(input.begin(), input.end(), block.begin());
        e->Process(block.data(), kChannels, kFrames);
        benchmark::DoNotOptimize(block.data());
    }
}

// --- The plain loops.

void PlainGain(benchmark::State& state)
{
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    // Volatile keeps the factor from being folded into the loop as a constant. It is read once per
    // block into g, which leaves the sample loop free to be vectorised.
    volatile float gv = 0.5f;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        const float g = gv;
        for (float& x : block) x *= g;
        benchmark::DoNotOptimize(block.data());
    }
}

void PlainBiquad(benchmark::State& state, int32_t type)
{
    const int ch = g_channels;  // read at run time, as the processor gets it
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    const std::vector<float> p = Params(type);
    // Computed once, outside the timing, for a 48000 Hz rate. Types with fewer than four
    // parameters pass 1 as the last setting.
    const BiquadCoefficients k = Biquad_Compute(type, p[1], p[2], p.size() > 3 ? p[3] : 1.0f, 48000);
    // The last two inputs and outputs of each channel, kept across blocks so the filter continues
    // without a break.
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        // Each channel makes its own pass over the interleaved block: frame 3 of channel 1 is
        // sample 3 * 2 + 1 = 7.
        for (int c = 0; c < ch; ++c) {
            for (int f = 0; f < kFrames; ++f) {
                float& s = block[size_t(f * ch + c)];
                const float x = s;
                const float y = k.b1 * x1[c] + k.b0 * x + k.b2 * x2[c] - k.a1 * y1[c] - k.a2 * y2[c];
                // The older value is moved before the newer one is overwritten; swapping the two
                // lines would lose the sample from two frames ago.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                s = y;
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void PlainBitcrusher(benchmark::State& state)
{
    const int ch = g_channels;  // read at run time, as the processor gets it
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    OnePoleSmoother gain;
    gain.Jump(1.0f);
    LinearRamp mix;
    mix.Jump(0.8f);
    float held[2] = {};
    // Lives outside the block loop, so the hold pattern crosses block borders. With a factor of
    // 20, the first block of 1024 frames ends with the counter at 4, and the second takes its
    // first new sample at frame 16.
    uint64_t counter = 0;
    volatile uint64_t factorRead = 20;  // a parameter, as in the processor
    const uint64_t factor = factorRead;
    const float down = 128.0f, up = 127.0f;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int f = 0; f < kFrames; ++f) {
            const float g = gain.Next(), m = mix.Next();
            for (int c = 0; c < ch; ++c) {
                float& x = block[size_t(f * ch + c)];
                // A new input sample is taken only when the counter is 0, and is clamped to -1 to
                // 1; in between, the held value repeats.
                if (counter == 0) held[c] = std::min(1.0f, std::max(-1.0f, g * x));
                const float s = held[c];
                // Positive values have 127 steps and the others 128, as in a signed byte. 0.5
                // becomes round(63.5) / 127 = 64 / 127, about 0.504, while -0.5 stays exact at -64
                // / 128. Rounding a held value again leaves it on the same step, but the work is
                // done every frame.
                const float scale = s > 0.0f ? up : down;
                held[c] = std::round(s * scale) / scale;
                x = (1.0f - m) * x + m * held[c];
            }
            // Advanced once per frame, after both channels, so they take their new samples
            // together.
            counter = (counter + 1) % factor;
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void PlainDelay(benchmark::State& state)
{
    const int ch = g_channels;  // read at run time, as the processor gets it
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    // Five seconds at 48000 Hz plus one frame, the extra one leaving room for the older neighbour
    // used in interpolation.
    const int64_t L = 240001;
    std::vector<float> line(size_t(L) * ch, 0.0f);
    uint64_t w[2] = {};
    LinearRamp time, fb, mix;
    time.Jump(0.2f);
    fb.Jump(0.5f);
    mix.Jump(0.35f);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int f = 0; f < kFrames; ++f) {
            const float t = time.Next(), b = fb.Next(), m = mix.Next();
            const float D = 48000.0f * t;
            // The delay splits into whole frames and a fraction: 48000 * 0.2 gives 9600 frames and
            // a fraction of 0.
            const int64_t i = int64_t(D);
            const float frac = D - float(i);
            for (int c = 0; c < ch; ++c) {
                float& x = block[size_t(f * ch + c)];
                // On reading, w is the slot written last. The cast to signed lets the position
                // fall below 0 before it is wrapped: w = 0 gives -9600, then 230401, with p1 at
                // 230400.
                int64_t p0 = int64_t(w[c]) - i, p1 = p0 - 1;
                while (p0 < 0) p0 += L;
                while (p1 < 0) p1 += L;
                const float s0 = line[size_t(p0) * ch + size_t(c)], s1 = line[size_t(p1) * ch + size_t(c)];
                w[c] = (w[c] + 1) % uint64_t(L);
                const float y = (s1 - s0) * frac + s0;
                // Stores the input plus the fed-back echo, and has to come before the next line,
                // which replaces x with the mixed output.
                line[size_t(w[c]) * ch + size_t(c)] = b * y + x;
                x = (1.0f - m) * x + m * y;
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void PlainReverb(benchmark::State& state)
{
    const int ch = g_channels;  // read at run time, as the processor gets it
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    struct Stage {
        std::vector<float> buf;
        size_t index = 0;
        float store = 0.0f;
    };
    // Buffer lengths in samples. They differ so that the echoes of the stages do not fall
    // together.
    const size_t combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t passes[4] = {556, 441, 341, 225};
    Stage comb[2][8], pass[2][4];
    for (int c = 0; c < 2; ++c) {
        // The second channel's buffers are 23 samples longer, 1139 against 1116 for the first, so
        // the two channels do not ring alike.
        for (int k = 0; k < 8; ++k) comb[c][k].buf.assign(combs[k] + 23 * size_t(c), 0.0f);
        for (int k = 0; k < 4; ++k) pass[c][k].buf.assign(passes[k] + 23 * size_t(c), 0.0f);
    }
    // The two damping weights add up to 1, so the smoothing inside the loop adds no level, and a
    // feedback below 1 makes the tail die away.
    const float feedback = 0.896f, damp1 = 0.04f, damp2 = 0.96f;
    LinearRamp mix;
    mix.Jump(0.35f);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int f = 0; f < kFrames; ++f) {
            const float m = mix.Next();
            for (int c = 0; c < ch; ++c) {
                float& x = block[size_t(f * ch + c)];
                const float v = x * 0.015f;
                float s = 0.0f;
                // Eight stages run in parallel on the same scaled input and their outputs are
                // summed. Each slot is read before it is overwritten, so a sample comes back after
                // exactly one buffer length, smoothed by store.
                for (Stage& st : comb[c]) {
                    const float out = st.buf[st.index];
                    st.store = out * damp2 + st.store * damp1;
                    st.buf[st.index] = st.store * feedback + v;
                    if (++st.index >= st.buf.size()) st.index = 0;
                    s += out;
                }
                // These four run in series, each taking the previous one's s. The buffer must be
                // written before s is replaced, as it needs the stage's input.
                for (Stage& st : pass[c]) {
                    const float b = st.buf[st.index];
                    st.buf[st.index] = b * 0.5f + s;
                    if (++st.index >= st.buf.size()) st.index = 0;
                    s = b - s;
                }
                x = (1.0f - m) * x + m * s;
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void PlainTremolo(benchmark::State& state)
{
    const int ch = g_channels;  // read at run time, as the processor gets it
    const std::vector<float> input = Noise();
    std::vector<float> block = input;
    std::vector<float> table(512);
    // A falling ramp from 1 to 1/512, so the level sinks through each cycle and then jumps back
    // up.
    for (int j = 0; j < 512; ++j) table[size_t(j)] = 1.0f - float(j) / 512.0f;
    OnePoleSmoother intensity;
    intensity.Jump(1.0f);
    float phase[2] = {};
    // Five cycles a second: one cycle lasts 9600 frames, and each frame moves about 0.053 table
    // entries.
    const float inc = 5.0f / 48000.0f;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        for (int f = 0; f < kFrames; ++f) {
            const float v = intensity.Next();
            for (int c = 0; c < ch; ++c) {
                const float p = std::min(std::max(phase[c], 0.0f), 1.0f) * 512.0f;
                const int k = int(p);
                const float fr = p - float(k);
                const float s0 = table[size_t(k >= 512 ? k - 512 : k)];
                // Past the last entry the neighbour wraps to entry 0, so the jump from 1/512 back
                // to 1 is interpolated over one table step.
                const float s1 = table[size_t(k + 1 >= 512 ? k + 1 - 512 : k + 1)];
                phase[c] += inc;
                while (phase[c] >= 1.0f) phase[c] -= 1.0f;
                const float b = (s1 - s0) * fr + s0;
                float& x = block[size_t(f * ch + c)];
                // The intensity blends the plain and the modulated sample; at 1 the result is
                // simply x * b.
                x = (1.0f - v) * x + (x * b) * v;
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
}

// A bus with eight effects over one block (processing only, as the mixer
// runs it after the voices are mixed in).
void BusOfEight(benchmark::State& state)
{
    // The manager must exist before it is fetched. The library may call this function several
    // times while it settles on an iteration count, so every call builds the manager and effects
    // anew.
    Audio_CreateBusManager();
    AudioBusManager* m = Audio_BusManager();
    const int32_t types[8] = {EFFECT_LPF2, EFFECT_HPF2, EFFECT_PEAKEQ, EFFECT_LOSHELF,
                              EFFECT_HISHELF, EFFECT_TREMOLO, EFFECT_DELAY, EFFECT_REVERB1};
    AudioBus* bus = m->MainBus();
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> p = Params(types[i]);
        bus->effects[i].processor = AudioEffect_CreateByType(types[i], p.data());
    }
    const std::vector<float> input = Noise();
    std::vector<float> out(input.size());
    for (auto _ : state) {
        m->PrepareBuffers(1, kChannels, kFrames);
        // Stands in for the mixed voices: the noise goes straight into the main bus's buffer,
        // after PrepareBuffers and before ProcessBuses reads it.
        std::copy(input.begin(), input.end(), bus->GetBuffer().Data());
        std::fill(out.begin(), out.end(), 0.0f);
        m->ProcessBuses(out.data(), kChannels, kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // Releases the effects, so none stay on the main bus once the run is over.
    for (EffectSlot& slot : bus->effects) slot.processor.reset();
    // The inverted rate is time per iteration divided by the block's duration: 0.1 ms per block
    // reads as about 0.0047, and a value above 1 would mean slower than playback.
    state.counters["realtime"] =
        benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Each plain loop is registered just before its processor, so the pair stands together in the
// report. BENCHMARK_CAPTURE passes the effect type as the extra argument and adds the label to the
// name, as in Processor/Gain.
BENCHMARK(PlainGain);
BENCHMARK_CAPTURE(Processor, Gain, EFFECT_GAIN);
BENCHMARK(PlainBitcrusher);
BENCHMARK_CAPTURE(Processor, Bitcrusher, EFFECT_BITCRUSHER);
BENCHMARK(PlainDelay);
BENCHMARK_CAPTURE(Processor, Delay, EFFECT_DELAY);
BENCHMARK(PlainReverb);
BENCHMARK_CAPTURE(Processor, Reverb1, EFFECT_REVERB1);
BENCHMARK(PlainTremolo);
BENCHMARK_CAPTURE(Processor, Tremolo, EFFECT_TREMOLO);
BENCHMARK_CAPTURE(PlainBiquad, LPF2, EFFECT_LPF2);
BENCHMARK_CAPTURE(Processor, LPF2, EFFECT_LPF2);
BENCHMARK_CAPTURE(PlainBiquad, HPF2, EFFECT_HPF2);
BENCHMARK_CAPTURE(Processor, HPF2, EFFECT_HPF2);
BENCHMARK_CAPTURE(PlainBiquad, PeakEQ, EFFECT_PEAKEQ);
BENCHMARK_CAPTURE(Processor, PeakEQ, EFFECT_PEAKEQ);
BENCHMARK_CAPTURE(PlainBiquad, HiShelf, EFFECT_HISHELF);
BENCHMARK_CAPTURE(Processor, HiShelf, EFFECT_HISHELF);
BENCHMARK_CAPTURE(PlainBiquad, LoShelf, EFFECT_LOSHELF);
BENCHMARK_CAPTURE(Processor, LoShelf, EFFECT_LOSHELF);
BENCHMARK(BusOfEight);
BENCHMARK_MAIN();
