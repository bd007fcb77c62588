// The effect processors on known blocks (impulses, steps, constants), the
// filters against sox's, and the hand-over of filter coefficients to a
// block that is being rendered. No output device is open here, so the
// processors work at 48000 Hz with 2 channels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sound/Audio_Effect.h"

namespace fs = std::filesystem;

namespace {

std::vector<float> Params(int32_t type, std::initializer_list<std::pair<int, float>> changes)
{
    int count = 0;
    const EffectParamDesc* table = AudioEffect_ParamTable(type, &count);
    std::vector<float> p(static_cast<size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i) p[size_t(i)] = table[i].def;
    for (auto [i, v] : changes)
        if (i < count) p[size_t(i)] = v;
    return p;
}

std::shared_ptr<AudioEffect> Make(int32_t type, std::initializer_list<std::pair<int, float>> changes)
{
    const std::vector<float> p = Params(type, changes);
    return AudioEffect_CreateByType(type, p.data());
}

// Runs a mono signal through in blocks of `block` frames.
std::vector<float> RunMono(AudioEffect& e, std::vector<float> x, int block = 1024)
{
    for (size_t at = 0; at < x.size(); at += size_t(block)) {
        const int n = int(std::min(size_t(block), x.size() - at));
        e.Process(x.data() + at, 1, n);
    }
    return x;
}

std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

}  // namespace

TEST(Effects, SmoothersReachTheirTargetsOnTime)
{
    LinearRamp r;
    r.Jump(0.0f);
    r.SetTarget(1.0f);
    for (int i = 0; i < 719; ++i) r.Next();
    EXPECT_LT(r.Next(), 1.0001f);
    EXPECT_EQ(r.Next(), 1.0f);  // the 721st frame is the target exactly
    // A new target in the middle of a ramp starts from the value reached.
    r.Jump(0.0f);
    r.SetTarget(1.0f);
    for (int i = 0; i < 360; ++i) r.Next();
    r.SetTarget(0.0f);
    EXPECT_NEAR(r.Next(), 0.5f - 0.5f / 720.0f, 1e-4f);

    OnePoleSmoother s;
    EXPECT_NEAR(s.a, 0.9913113f, 1e-7f);
    s.Jump(0.0f);
    s.SetTarget(1.0f);
    float v = 0.0f;
    for (int i = 0; i < 115; ++i) v = s.Next();
    EXPECT_NEAR(v, 1.0f - std::exp(-1.0f), 0.01f);  // time constant about 115 frames
}

// Through a processor: a ramped parameter reaches its value at the 721st
// frame after the write, and a write in the middle of a ramp, even of the
// same value, starts a new 720-frame ramp from the value reached. The
// bitcrusher's mix shows on a dry 0.4 whose wet part quantises to 0.
TEST(Effects, RampedParametersRestartOnEveryWrite)
{
    auto e = Make(EFFECT_BITCRUSHER, {{2, 1.0f}, {3, 2.0f}, {4, 0.0f}});
    auto mixAfter = [&](int frames) {
        std::vector<float> y = RunMono(*e, std::vector<float>(size_t(frames), 0.4f), 100000);
        return 1.0f - y.back() / 0.4f;
    };
    EXPECT_EQ(mixAfter(10), 0.0f);
    e->SetParameter(4, 1.0f);
    EXPECT_NEAR(mixAfter(360), 0.5f, 1e-5f);
    e->SetParameter(4, 1.0f);  // the same value again
    EXPECT_NEAR(mixAfter(360), 0.75f, 1e-5f);
    EXPECT_NEAR(mixAfter(360), 1.0f, 1e-5f);
    EXPECT_EQ(mixAfter(1), 1.0f);  // the 721st frame after the second write
}

TEST(Effects, GainAndBitcrusher)
{
    auto half = Make(EFFECT_GAIN, {{1, 0.5f}});
    std::vector<float> x = {0.2f, -0.4f, 1.0f, 4.0f};
    half->Process(x.data(), 2, 2);
    EXPECT_EQ(x, (std::vector<float>{0.1f, -0.2f, 0.5f, 2.0f}));
    half->SetParameter(1, -3.0f);
    half->Process(x.data(), 2, 2);
    EXPECT_EQ(x, (std::vector<float>(4, 0.0f)));
    half->SetParameter(0, 1.0f);  // bypassed: unchanged
    x = {0.3f, 0.3f};
    half->Process(x.data(), 2, 1);
    EXPECT_EQ(x[0], 0.3f);

    struct Case {
        const char* what;
        float factor, resolution, mix;
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {"16 bits", 1, 16, 1, {0.3f, -0.3f, 0.0f}, {std::round(0.3f * 32767) / 32767, std::round(-0.3f * 32768) / 32768, 0}},
        {"2 bits", 1, 2, 1, {0.4f, 0.6f, -0.3f, -0.8f}, {0.0f, 1.0f, -0.5f, -1.0f}},
        {"limited then mixed", 1, 8, 0.8f, {1.5f}, {0.2f * 1.5f + 0.8f * 1.0f}},
        {"dry", 1, 8, 0.0f, {0.123f}, {0.123f}},
        {"held for 4 frames", 4, 16, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f},
         {std::round(0.1f * 32767) / 32767, std::round(0.1f * 32767) / 32767, std::round(0.1f * 32767) / 32767,
          std::round(0.1f * 32767) / 32767, std::round(0.5f * 32767) / 32767}},
    };
    for (const Case& c : cases) {
        auto e = Make(EFFECT_BITCRUSHER, {{2, c.factor}, {3, c.resolution}, {4, c.mix}});
        const std::vector<float> y = RunMono(*e, c.in);
        ASSERT_EQ(y.size(), c.out.size());
        for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.out[i], 1e-6f) << c.what << " frame " << i;
    }
}

TEST(Effects, DelayEchoes)
{
    struct Case {
        const char* what;
        float time, feedback;
        std::vector<std::pair<size_t, float>> heard;  // every non-zero output
    };
    const Case cases[] = {
        {"time 0 delays by one frame", 0.0f, 0.0f, {{1, 1.0f}}},
        {"0.2 s is D = 9600", 0.2f, 0.0f, {{9601, 1.0f}}},
        {"feedback halves each echo", 0.2f, 0.5f, {{9601, 1.0f}, {19202, 0.5f}, {28803, 0.25f}}},
        {"5 s reads the oldest position", 5.0f, 0.0f, {{240001, 1.0f}}},
    };
    for (const Case& c : cases) {
        auto e = Make(EFFECT_DELAY, {{1, c.time}, {2, c.feedback}, {3, 1.0f}});
        const std::vector<float> y = RunMono(*e, Impulse(c.heard.back().first + 10));
        std::vector<std::pair<size_t, float>> heard;
        for (size_t i = 0; i < y.size(); ++i)
            if (y[i] != 0.0f) heard.emplace_back(i, y[i]);
        EXPECT_EQ(heard, c.heard) << c.what;
    }
}

// A delay made for the 2-channel output, given a wider block: the extra
// channels pass unchanged and nothing is read or written past its line.
TEST(Effects, DelayPassesChannelsItWasNotMadeFor)
{
    auto e = Make(EFFECT_DELAY, {{1, 0.0f}, {3, 1.0f}});
    auto* delay = static_cast<DelayEffect*>(e.get());
    ASSERT_EQ(delay->LineChannels(), 2u);
    std::vector<float> block(8 * 4);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(i + 1);
    const std::vector<float> in = block;
    e->Process(block.data(), 8, 4);
    for (int f = 0; f < 4; ++f)
        for (int c = 2; c < 8; ++c) EXPECT_EQ(block[size_t(f * 8 + c)], in[size_t(f * 8 + c)]) << f << "," << c;
    EXPECT_EQ(block[8], in[0]);  // channel 0 is delayed by one frame
}

TEST(Effects, ReverbFirstOutputsAndTuning)
{
    auto e = Make(EFFECT_REVERB1, {{3, 1.0f}});
    auto* reverb = static_cast<Reverb1Effect*>(e.get());
    EXPECT_NEAR(reverb->CombFeedback(), 0.896f, 1e-6f);
    EXPECT_NEAR(reverb->CombDamp1(), 0.04f, 1e-7f);
    std::vector<float> x(2 * 1200, 0.0f);
    x[0] = 1.0f;  // channel 0
    x[1] = 1.0f;  // channel 1
    for (size_t at = 0; at < 1200; at += 256) e->Process(x.data() + 2 * at, 2, int(std::min<size_t>(256, 1200 - at)));
    auto first = [&](int c) {
        for (size_t f = 0; f < 1200; ++f)
            if (x[2 * f + size_t(c)] != 0.0f) return std::make_pair(f, x[2 * f + size_t(c)]);
        return std::make_pair(size_t(0), 0.0f);
    };
    EXPECT_EQ(first(0).first, 1116u);
    EXPECT_NEAR(first(0).second, 0.015f, 1e-7f);
    EXPECT_EQ(first(1).first, 1139u);

    e->SetParameter(1, 1.0f);
    e->SetParameter(2, 1.0f);
    float silence[2] = {};
    e->Process(silence, 2, 1);  // changes arrive with the next block
    EXPECT_NEAR(reverb->CombFeedback(), 0.98f, 1e-6f);
    EXPECT_NEAR(reverb->CombDamp1(), 0.4f, 1e-6f);
}

// Every write of a ramped mix starts a 720-frame ramp from the value
// reached, also a write of the value it is already heading to. Each case
// keeps the wet path silent for the frames watched, so the output is
// (1 − mix) × input.
TEST(Effects, MixRampsAnewOnEveryWrite)
{
    struct Case {
        const char* what;
        int32_t type;
        int mixIndex;
        std::initializer_list<std::pair<int, float>> params;
    };
    const Case cases[] = {
        {"reverb (empty combs for 1116 frames)", EFFECT_REVERB1, 3, {{3, 0.0f}}},
        {"delay (a 5 s line)", EFFECT_DELAY, 3, {{1, 5.0f}, {3, 0.0f}}},
        {"bitcrusher (gain 0 holds 0)", EFFECT_BITCRUSHER, 4, {{1, 0.0f}, {4, 0.0f}}},
    };
    for (const Case& c : cases) {
        auto e = Make(c.type, c.params);
        std::vector<float> y(1100, 1.0f);
        e->SetParameter(c.mixIndex, 1.0f);
        e->Process(y.data(), 1, 360);  // half way: mix 0.5
        EXPECT_NEAR(y[359], 0.5f, 1e-5f) << c.what;
        e->SetParameter(c.mixIndex, 1.0f);
        for (size_t f = 360; f < y.size(); f += 40) e->Process(y.data() + f, 1, int(std::min<size_t>(40, y.size() - f)));
        EXPECT_NEAR(y[360], 0.5f - 0.5f / 720.0f, 1e-5f) << c.what;
        EXPECT_GT(y[720], 0.2f) << c.what << ": the first ramp's end is not the new one's";
        EXPECT_GT(y[1070], 0.005f) << c.what;
        EXPECT_EQ(y[1080], 0.0f) << c.what;
    }
}

// Bypassed, the delay and reverb keep building their tails; clearing the
// bypass makes the built tail heard at once.
TEST(Effects, BypassKeepsTailsReady)
{
    for (int32_t type : {EFFECT_DELAY, EFFECT_REVERB1}) {
        auto e = type == EFFECT_DELAY ? Make(type, {{1, 0.01f}, {3, 1.0f}}) : Make(type, {{3, 1.0f}});
        e->SetParameter(0, 1.0f);
        std::vector<float> x = Impulse(400);
        x = RunMono(*e, x);
        EXPECT_EQ(x[0], 1.0f);
        for (size_t i = 1; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << type;
        e->SetParameter(0, 0.0f);
        std::vector<float> later = RunMono(*e, std::vector<float>(2000, 0.0f));
        float energy = 0.0f;
        for (float v : later) energy += std::fabs(v);
        EXPECT_GT(energy, 0.0f) << type;
    }
}

TEST(Effects, TremoloShapesAndPeriod)
{
    // Square at full depth: the first half of each 9600-frame period is
    // silent, the second half at full level.
    auto e = Make(EFFECT_TREMOLO, {{1, 5.0f}, {2, 1.0f}, {4, 3.0f}});
    const std::vector<float> y = RunMono(*e, std::vector<float>(20000, 1.0f));
    for (size_t f : {size_t(100), size_t(2400), size_t(4700), size_t(9700), size_t(12000)}) EXPECT_EQ(y[f], 0.0f) << f;
    for (size_t f : {size_t(4900), size_t(7200), size_t(9500), size_t(14500), size_t(19100)}) EXPECT_EQ(y[f], 1.0f) << f;

    // Rate 0: a new shape-0 tremolo stands at 1 and passes the signal.
    auto still = Make(EFFECT_TREMOLO, {{1, 0.0f}});
    EXPECT_EQ(RunMono(*still, {0.5f, 0.5f}), (std::vector<float>{0.5f, 0.5f}));

    // Sine with offset 0.5 on stereo: channel 0 quietest where 1 is loudest.
    auto stereo = Make(EFFECT_TREMOLO, {{1, 5.0f}, {3, 0.5f}, {4, 2.0f}});
    std::vector<float> s(2 * 9600, 1.0f);
    stereo->Process(s.data(), 2, 9600);
    EXPECT_NEAR(s[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s[1], 1.0f, 1e-6f);
    EXPECT_NEAR(s[2 * 4800], 1.0f, 1e-4f);
    EXPECT_NEAR(s[2 * 4800 + 1], 0.0f, 1e-4f);
}

// Standing oscillators (rate 0) show what each one reads: at phase 0 a
// shape-0 tremolo passes the signal and the others silence it at full
// depth; intensity 0 passes every shape. A later offset moves the odd
// oscillators by the difference.
TEST(Effects, TremoloStandingOscillatorsAndOffsets)
{
    for (int shape = 0; shape <= 4; ++shape) {
        auto full = Make(EFFECT_TREMOLO, {{1, 0.0f}, {4, float(shape)}});
        EXPECT_EQ(RunMono(*full, {0.5f, 0.5f}), (std::vector<float>(2, shape == 0 ? 0.5f : 0.0f))) << shape;
        auto none = Make(EFFECT_TREMOLO, {{1, 0.0f}, {2, 0.0f}, {4, float(shape)}});
        EXPECT_EQ(RunMono(*none, {0.5f, -0.25f}), (std::vector<float>{0.5f, -0.25f})) << shape;
    }
    // Shape 1 reads its phase: each channel is scaled by its oscillator's
    // phase, the odd ones a running offset ahead of the even ones.
    auto ramp = Make(EFFECT_TREMOLO, {{1, 4.8f}, {3, 0.25f}, {4, 1.0f}});
    auto lead = [&](int frames) {
        std::vector<float> block(4 * size_t(frames), 1.0f);
        ramp->Process(block.data(), 4, frames);
        const float* last = block.data() + 4 * size_t(frames - 1);
        EXPECT_EQ(last[0], last[2]);
        EXPECT_EQ(last[1], last[3]);
        EXPECT_GT(last[0], 0.05f);  // the even ones have moved on
        return last[1] - last[0];
    };
    EXPECT_NEAR(lead(1000), 0.25f, 1e-4f);
    ramp->SetParameter(3, 0.75f);
    EXPECT_NEAR(lead(1), 0.75f, 1e-4f);
    ramp->SetParameter(3, 0.5f);  // back by a quarter
    EXPECT_NEAR(lead(1), 0.5f, 1e-4f);
}

TEST(Effects, FilterSectionsAndBypass)
{
    // A peak or shelf of gain 1 is the identity set.
    for (int32_t type : {EFFECT_PEAKEQ, EFFECT_HISHELF, EFFECT_LOSHELF}) {
        const BiquadCoefficients k = Biquad_Compute(type, 1000.0f, 1.0f, 1.0f, 48000);
        EXPECT_NEAR(k.b0, 1.0f, 1e-6f) << type;
        EXPECT_NEAR(k.b1, k.a1, 1e-6f) << type;
        EXPECT_NEAR(k.b2, k.a2, 1e-6f) << type;
    }
    // Out-of-range values are clamped in the processor too.
    auto lp = Make(EFFECT_LPF2, {{1, 30000.0f}, {2, 0.5f}});
    EXPECT_EQ(static_cast<BiquadEffect*>(lp.get())->Frequency(), 20000.0f);
    EXPECT_EQ(AudioEffect_ClampFrequency(5.0f), 10.0f);

    // Bypassed, the output is the input while the history follows it:
    // clearing bypass continues as if it had filtered all along.
    auto a = Make(EFFECT_LPF2, {{1, 500.0f}});
    auto b = Make(EFFECT_LPF2, {{1, 500.0f}});
    b->SetParameter(0, 1.0f);
    std::vector<float> x(512);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i) * 0.3f);
    const std::vector<float> ya = RunMono(*a, x, 128);
    const std::vector<float> yb = RunMono(*b, x, 128);
    EXPECT_EQ(yb, x);
    b->SetParameter(0, 0.0f);
    std::vector<float> more(64, 0.25f);
    EXPECT_EQ(RunMono(*a, more), RunMono(*b, more));

    // Eight channels are filtered independently.
    auto hp = Make(EFFECT_HPF2, {});
    std::vector<float> wide(8 * 16, 0.0f);
    wide[5] = 1.0f;
    hp->Process(wide.data(), 8, 16);
    for (int f = 0; f < 16; ++f)
        for (int c = 0; c < 8; ++c)
            if (c != 5) {
                EXPECT_EQ(wide[size_t(f * 8 + c)], 0.0f);
            }
    EXPECT_NE(wide[5], 0.0f);
}

// The designs' gains where they are plain to see: a peak at its centre
// and a shelf on its plateau give `gain` (a peak made without one: 0.01,
// 40 dB down), the other side of a shelf stays at 1; the cuts pass their
// pass band.
TEST(Effects, FilterGainsAtCentreAndPlateaus)
{
    struct Case {
        const char* what;
        int32_t type;
        float freq, gain;  // gain 0: not given, the table's default
        float signalHz;    // 0: a constant; 24000: alternating signs
        float expected;
    };
    const Case cases[] = {
        {"peak of the table's gain", EFFECT_PEAKEQ, 1000, 0, 1000, 0.01f},
        {"peak lift", EFFECT_PEAKEQ, 3000, 4, 3000, 4},
        {"low shelf plateau", EFFECT_LOSHELF, 500, 4, 0, 4},
        {"low shelf far side", EFFECT_LOSHELF, 500, 4, 24000, 1},
        {"high shelf plateau", EFFECT_HISHELF, 5000, 0.25f, 24000, 0.25f},
        {"high shelf far side", EFFECT_HISHELF, 5000, 0.25f, 0, 1},
        {"high-pass far above", EFFECT_HPF2, 100, 1, 24000, 1},
        {"low-pass far below", EFFECT_LPF2, 10000, 1, 0, 1},
    };
    for (const Case& c : cases) {
        auto e = c.gain > 0 ? Make(c.type, {{1, c.freq}, {3, c.gain}}) : Make(c.type, {{1, c.freq}});
        std::vector<float> x(48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.signalHz == 24000 ? (i % 2 ? -0.5f : 0.5f)
                                        : 0.5f * std::cos(2.0f * float(M_PI) * c.signalHz * float(i) / 48000.0f);
        const std::vector<float> y = RunMono(*e, x);
        float peak = 0.0f;
        for (size_t i = 24000; i < y.size(); ++i) peak = std::max(peak, std::fabs(y[i]));
        EXPECT_NEAR(peak / 0.5f, c.expected, c.expected * 0.01f) << c.what;
    }
}

// A retune between two blocks keeps the history: the next block runs on the
// new set from the old state.
TEST(Effects, FilterRetuneKeepsTheHistory)
{
    auto e = Make(EFFECT_LPF2, {{1, 500.0f}, {2, 2.0f}});
    std::vector<float> x(256);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i) * 0.21f) + 0.3f * std::sin(float(i) * 1.7f);
    std::vector<float> y = x;
    e->Process(y.data(), 1, 128);
    e->SetParameter(1, 3000.0f);
    e->Process(y.data() + 128, 1, 128);
    const BiquadCoefficients before = Biquad_Compute(EFFECT_LPF2, 500.0f, 2.0f, 1.0f, 48000);
    const BiquadCoefficients after = Biquad_Compute(EFFECT_LPF2, 3000.0f, 2.0f, 1.0f, 48000);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const BiquadCoefficients& k = i < 128 ? before : after;
        float v = k.b1 * x1 + k.b0 * x[i];
        v += k.b2 * x2;
        v -= k.a1 * y1;
        v -= k.a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        ASSERT_EQ(y[i], v) << "frame " << i;
    }
}

// The same float input through sox's two-pole low-pass and high-pass and
// its peaking equaliser.
TEST(Effects, FiltersMatchSox)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const fs::path dir = fs::temp_directory_path() / ("effects_sox_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> x(9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * std::sin(float(i) * 0.05f) + 0.1f * std::sin(float(i) * 1.3f) + noise(rng);
    {
        std::ofstream out(dir / "in.raw", std::ios::binary);
        out.write(reinterpret_cast<const char*>(x.data()), std::streamsize(x.size() * sizeof(float)));
    }
    struct Case {
        int32_t type;
        float freq, q, gain;
        std::string sox;
    };
    const Case cases[] = {
        {EFFECT_LPF2, 500.0f, 1.5f, 1.0f, "lowpass -2 500 1.5q"},
        {EFFECT_HPF2, 1500.0f, 1.5f, 1.0f, "highpass -2 1500 1.5q"},
        {EFFECT_PEAKEQ, 1000.0f, 2.0f, std::pow(10.0f, 6.0f / 20.0f), "equalizer 1000 2q 6"},
        {EFFECT_PEAKEQ, 3000.0f, 1.0f, std::pow(10.0f, -12.0f / 20.0f), "equalizer 3000 1q -12"},
    };
    for (const Case& c : cases) {
        const std::string cmd = "sox -D -t f32 -r 48000 -c 1 " + (dir / "in.raw").string() + " -t f32 " +
                                (dir / "out.raw").string() + " " + c.sox;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(dir / "out.raw", std::ios::binary);
        std::vector<float> expected(x.size());
        in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * sizeof(float)));
        ASSERT_EQ(size_t(in.gcount()), expected.size() * sizeof(float)) << c.sox;
        auto e = Make(c.type, {{1, c.freq}, {2, c.q}, {3, c.gain}});
        const std::vector<float> y = RunMono(*e, x, 1024);
        float worst = 0.0f;
        for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(y[i] - expected[i]));
        EXPECT_LT(worst, 2e-4f) << c.sox;
    }
    fs::remove_all(dir);
}

// A thread retunes a filter in a loop while blocks render: each block is
// filtered by one whole coefficient set, never a mix of two.
TEST(Effects, CoefficientSetsArriveWhole)
{
    // The writer changes one parameter at a time, and each change is a
    // whole set of its own: the eight combinations are the sets a block may
    // run on.
    std::vector<BiquadCoefficients> sets;
    for (float f : {1000.0f, 3000.0f})
        for (float q : {1.0f, 5.0f})
            for (float g : {4.0f, 0.25f}) sets.push_back(Biquad_Compute(EFFECT_PEAKEQ, f, q, g, 48000));
    auto e = Make(EFFECT_PEAKEQ, {{1, 1000.0f}, {2, 1.0f}, {3, 4.0f}});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const bool second = i % 2 == 0;
            e->SetParameter(1, second ? 3000.0f : 1000.0f);
            e->SetParameter(2, second ? 5.0f : 1.0f);
            e->SetParameter(3, second ? 0.25f : 4.0f);
        }
    });
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // the reference history
    const int none = int(sets.size());
    int torn = 0;
    for (int block = 0; block < 400; ++block) {
        std::vector<float> in(32);
        for (float& v : in) v = dist(rng);
        std::vector<float> out = in;
        e->Process(out.data(), 1, int(out.size()));
        int which = none;
        for (int s = 0; s < none && which == none; ++s) {
            const BiquadCoefficients& k = sets[size_t(s)];
            float a1 = x1, a2 = x2, b1 = y1, b2 = y2, worst = 0.0f;
            for (size_t i = 0; i < in.size(); ++i) {
                const float y = k.b1 * a1 + k.b0 * in[i] + k.b2 * a2 - k.a1 * b1 - k.a2 * b2;
                worst = std::max(worst, std::fabs(y - out[i]));
                a2 = a1;
                a1 = in[i];
                b2 = b1;
                b1 = y;
            }
            if (worst < 1e-5f) which = s;
        }
        if (which == none) ++torn;
        ASSERT_NE(which, none) << "block " << block << " ran on a part of a set";
        x1 = in[in.size() - 1];
        x2 = in[in.size() - 2];
        y1 = out[out.size() - 1];
        y2 = out[out.size() - 2];
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

// Values from game code may be anything: NaN and infinities pass the
// clamps as the tables say, and no processor reads or writes outside its
// lines and tables (the sanitizers watch the conversions and the indices).
TEST(Effects, NaNAndInfinitiesStayInsideTheProcessors)
{
    const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f};
    for (int32_t type = 0; type < EFFECT_EQ; ++type) {
        for (float v : odd) {
            int count = 0;
            AudioEffect_ParamTable(type, &count);
            std::vector<float> p(static_cast<size_t>(count), v);
            std::shared_ptr<AudioEffect> e = AudioEffect_CreateByType(type, p.data());
            ASSERT_TRUE(e) << type;
            std::vector<float> block(2 * 300, 0.25f);
            e->Process(block.data(), 2, 300);
            for (int i = 0; i < count; ++i) e->SetParameter(i, v);
            e->Process(block.data(), 2, 300);
        }
    }
    auto delay = Make(EFFECT_DELAY, {{1, INFINITY}, {2, 0.0f}, {3, 1.0f}});
    EXPECT_EQ(static_cast<DelayEffect*>(delay.get())->LineLength(), 240001u);
    EXPECT_EQ(AudioEffect_Clamp(AudioEffect_ParamTable(EFFECT_DELAY, nullptr)[1], INFINITY), 5.0f);
    EXPECT_TRUE(std::isnan(AudioEffect_Clamp(AudioEffect_ParamTable(EFFECT_DELAY, nullptr)[1], std::nanf(""))));
}
