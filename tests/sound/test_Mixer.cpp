// The mixer rendered into plain buffers, compared sample by sample with a
// reference worked out here from the mixing rules: a 14-bit fixed-point
// walk, linear interpolation, per-channel gains from distance and panning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Audio_TestLayer.h"
#include "sound/Audio_DebugView.h"
#include "sound/Audio_EndOfPlayback.h"

namespace {

// An absolute tolerance. One 16-bit step is 1/32768, about 3.05e-5, so at full or half gain a
// sample that is off by a single step still fails.
constexpr float kTol = 2e-6f;

// Mono 16-bit frames resampled from position 0 with a fixed step; the frame
// after the last repeats the last.
std::vector<float> Walk(const std::vector<int16_t>& x, uint32_t step, uint32_t frames)
{
    std::vector<float> out;
    // The upper bits of pos are the frame index and the low 14 bits the fraction. With a step of
    // 15052, the second output lies at frame 0, t = 0.919, and the third at 30104, which is frame
    // 1 with 13720 left over, t = 0.837.
    uint64_t pos = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t f = pos >> 14;
        // Running past the data gives a shorter result, not padding. A caller that indexes all the
        // frames it asked for must pass enough input: pitch 2 over 960 frames reads up to frame
        // 1919 of 4000.
        if (f >= x.size()) break;
        const float t = float(pos & 16383) / 16384.0f;
        const float a = float(x[f]) / 32768.0f;
        // The last frame has no successor, so it is interpolated with itself and holds its value.
        const float b = float(x[f + 1 < x.size() ? f + 1 : f]) / 32768.0f;
        out.push_back((1.0f - t) * a + t * b);
        pos += step;
    }
    return out;
}

// Stereo gains of a direction in the horizontal plane, from the speaker
// angles -90 and 90 degrees.
void StereoPan(float theta, float* left, float* right)
{
    const float pi = float(M_PI);
    float alpha;
    // Each half-circle is squeezed onto a quarter turn of alpha, so the squares of the two gains
    // sum to 1. For theta = pi/4, alpha is 3pi/8, which gives left 0.383 and right 0.924.
    if (theta >= -pi / 2 && theta < pi / 2) {
        alpha = (theta + pi / 2) * (pi / 2) / pi;
        *left = std::cos(alpha);
        *right = std::sin(alpha);
    } else {
        // Angles behind and to the left are moved up a full turn, so the rear half runs without a
        // break from pi/2 to 3pi/2. There alpha starts at the right speaker, which is why the
        // cosine goes to the right: theta = -3pi/4 becomes 5pi/4 and gives right 0.383, left
        // 0.924.
        if (theta < -pi / 2) theta += 2 * pi;
        alpha = (theta - pi / 2) * (pi / 2) / pi;
        *right = std::cos(alpha);
        *left = std::sin(alpha);
    }
}

// Two blocks of 480 frames are compared with one unbroken walk of 960, so a position or fraction
// lost between blocks shows up as a mismatch from frame 480 on.
TEST(Mixer, SineAtRatesPitchesGainsAndPanning)
{
    struct Case {
        const char* what;
        int rate;
        float pitch;
        float gain;
        float x, z;           // source position; the listener looks down -z
        // For a mono output the right gain is not looked at; those rows leave it 0.
        float left, right;    // expected channel gains
        int32_t format = AL_FORMAT_STEREO_FLOAT32;
    };
    // The value serves twice: as the gain of each channel for a centred source, where alpha is
    // pi/4, and as the attenuation 1/distance at distance sqrt 2.
    const float a = 1.0f / std::sqrt(2.0f);
    float l45 = 0, r45 = 0;
    StereoPan(float(M_PI) / 4, &l45, &r45);
    const Case cases[] = {
        {"equal rates, at the listener", 48000, 1.0f, 1.0f, 0, 0, a, a},
        {"44100 to 48000, half gain", 44100, 1.0f, 0.5f, 0, 0, 0.5f * a, 0.5f * a},
        {"pitch 2", 48000, 2.0f, 1.0f, 0, 0, a, a},
        {"a step below one unit stands still", 1000, 0.0f, 1.0f, 0, 0, a, a},
        {"right at distance 2", 48000, 1.0f, 1.0f, 2, 0, 0.0f, 0.5f},
        {"left at distance 2", 44100, 1.0f, 1.0f, -2, 0, 0.5f, 0.0f},
        // Front right at distance sqrt 2: attenuation 1/sqrt 2, entry 64.
        {"front right", 48000, 1.0f, 1.0f, 1, -1, l45 * a, r45 * a},
        // One output channel: the resampler's own buffer and the gain stage.
        {"44100 to a mono output", 44100, 1.0f, 0.5f, 0, 0, 0.5f, 0.0f, AL_FORMAT_MONO_FLOAT32},
        {"pitch 1.5 to a mono output", 48000, 1.5f, 1.0f, 0, 0, 1.0f, 0.0f, AL_FORMAT_MONO_FLOAT32},
    };
    for (const Case& c : cases) {
        TestLayer layer(c.format);
        // The stride between output frames, taken from the device so that the same loop reads mono
        // and stereo output.
        const size_t dc = size_t(layer.device->outputChannels);
        const std::vector<int16_t> x = Sine16(4000, c.rate);
        const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, x.data(), x.size() * 2, c.rate);
        const uint32_t s = MakeSource();
        alSourcei(s, AL_BUFFER, int32_t(b));
        alSourcef(s, AL_PITCH, c.pitch);
        alSourcef(s, AL_GAIN, c.gain);
        alSource3f(s, AL_POSITION, c.x, 0.0f, c.z);
        alSourcePlay(s);
        // The conversion truncates: 44100 / 48000 * 16384 is 15052.8 and gives 15052. Rounding up
        // would drift from the mixer by one unit a frame. Pitch 0 gives step 0, so each output
        // frame repeats the first sample.
        const uint32_t step = uint32_t(1.0f * c.pitch * float(c.rate) / 48000.0f * 16384.0f);
        if (c.rate == 44100 && c.pitch == 1.0f) {
            EXPECT_EQ(step, 15052u);
        }
        const std::vector<float> want = Walk(x, step, 960);
        std::vector<float> got = layer.Block(480);
        const std::vector<float> second = layer.Block(480);
        got.insert(got.end(), second.begin(), second.end());
        for (size_t i = 0; i < 960; ++i) {
            ASSERT_NEAR(got[i * dc], want[i] * c.left, kTol) << c.what << " frame " << i;
            if (dc == 2) {
                ASSERT_NEAR(got[i * 2 + 1], want[i] * c.right, kTol) << c.what << " frame " << i;
            }
        }
        if (c.rate == 44100 && c.pitch == 1.0f) {
            // Two blocks of 480 frames at 15052: 440 and 16000, then 881 and 15616.
            ALCLock hold;
            // The position and fraction are read from the source record itself, under the lock.
            // 960 * 15052 = 14449920, which is 881 * 16384 + 15616.
            const ALsource* src = ALC_FindSource(hold.ctx, s);
            EXPECT_EQ(src->playPosition, 881u);
            EXPECT_EQ(src->fraction, 15616u);
        }
    }
}

// With no earlier block to ramp from, the first one must start at its full gain; after a move,
// each channel ramps on its own over exactly one block.
TEST(Mixer, FirstBlockAtTargetThenRampsPerChannel)
{
    TestLayer layer;
    const std::vector<int16_t> x = Sine16(2000, 48000);
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO16, x.data(), x.size() * 2, 48000)));
    alSourcef(s, AL_GAIN, 0.8f);
    alSource3f(s, AL_POSITION, 2.0f, 0.0f, 0.0f);  // right, attenuation 0.5
    alSourcePlay(s);
    const std::vector<float> one = layer.Block(480);
    for (size_t i = 0; i < 480; ++i) {
        ASSERT_NEAR(one[i * 2 + 1], float(x[i]) / 32768.0f * 0.4f, kTol) << i;  // no ramp in the first block
        // Exact zero is expected: a source straight to the right sits on the speaker angle, where
        // the other channel's gain is sin(0).
        ASSERT_EQ(one[i * 2], 0.0f);
    }
    float g = 0;
    // The gain reads back as it was set, 0.8, not as the 0.4 left after attenuation.
    alGetSourcef(s, AL_GAIN, &g);
    EXPECT_EQ(g, 0.8f);
    // Moving left: the right channel ramps 0.4 to 0 and the left 0 to 0.4
    // across the next block, then both hold.
    alSource3f(s, AL_POSITION, -2.0f, 0.0f, 0.0f);
    const std::vector<float> two = layer.Block(480);
    const std::vector<float> three = layer.Block(480);
    float right = 0.4f, left = 0.0f;
    // The gain is stepped after each frame, so frame 0 of the block still has the old gain, frame
    // 240 is half-way at 0.2, and frame 479 is one step short of the target.
    const float dr = (0.0f - 0.4f) / 480.0f, dl = (0.4f - 0.0f) / 480.0f;
    for (size_t i = 0; i < 480; ++i) {
        const float v = float(x[480 + i]) / 32768.0f;
        // A wider tolerance than kTol, because the reference adds up rounding errors over 480
        // additions.
        ASSERT_NEAR(two[i * 2], v * left, 1e-5f) << i;
        ASSERT_NEAR(two[i * 2 + 1], v * right, 1e-5f) << i;
        left += dl;
        right += dr;
        const float w = float(x[960 + i]) / 32768.0f;
        ASSERT_NEAR(three[i * 2], w * 0.4f, kTol) << i;
        // Exact again: once the ramp is over, the gain must be the target itself and not the small
        // remainder of the repeated additions.
        ASSERT_EQ(three[i * 2 + 1], 0.0f) << i;
    }
}

TEST(Mixer, PartWayStartBeginsInsideTheBlock)
{
    TestLayer layer;
    const std::vector<int16_t> x = Sine16(2000, 48000);
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO16, x.data(), x.size() * 2, 48000)));
    // Direct output leaves out panning, so the output is the plain sample; a centred source would
    // otherwise come out at 0.707 of it.
    alSourcei(s, AL_DIRECT_OUTPUT, 1);
    ALC_SetTickTime(1005000);
    alSourcePlay(s);
    // The clock is in microseconds: 1005000 - 1000000 = 5000, which at 48000 Hz is 240 frames. The
    // first half of the block must therefore be silent.
    ALC_SetLastMixTime(1000000);  // the tick came 5 ms after the last block
    const std::vector<float> out = layer.Block(480);
    for (size_t i = 0; i < 240; ++i) ASSERT_EQ(out[i * 2], 0.0f) << i;
    for (size_t i = 240; i < 480; ++i) ASSERT_NEAR(out[i * 2], float(x[i - 240]) / 32768.0f, kTol) << i;
    ALCLock hold;
    const ALsource* src = ALC_FindSource(hold.ctx, s);
    // The silent lead-in does not count: just the 240 frames taken from the source are mixed and
    // move the position.
    EXPECT_EQ(src->framesMixed, 240);
    EXPECT_EQ(src->playPosition, 240u);
}

TEST(Mixer, QueueLoopAndEndOfData)
{
    TestLayer layer;
    const std::vector<int16_t> x = Sine16(1000, 48000);
    // A 300- and a 500-frame buffer queued: 400 frames end 100 frames into
    // the second with one buffer processed, the samples running on.
    {
        const uint32_t q = MakeSource();
        // Sizes are in bytes: 600 bytes are 300 frames and 1000 bytes are 500. The second buffer
        // starts at sample 300, so a clean join reproduces x without a gap or a repeat.
        const uint32_t bufs[2] = {MakeBuffer(AL_FORMAT_MONO16, x.data(), 600, 48000),
                                  MakeBuffer(AL_FORMAT_MONO16, x.data() + 300, 1000, 48000)};
        alSourceQueueBuffers(q, 2, bufs);
        alSourcei(q, AL_DIRECT_OUTPUT, 1);
        alSourcePlay(q);
        const std::vector<float> out = layer.Block(400);
        for (size_t i = 0; i < 400; ++i) ASSERT_NEAR(out[i * 2], float(x[i]) / 32768.0f, kTol) << i;
        int32_t processed = 0, pos = 0;
        alGetSourcei(q, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(q, AL_SAMPLE_OFFSET, &pos);
        EXPECT_EQ(processed, 1);
        // The offset counts within the current buffer: 400 frames played less the 300 of the
        // processed one.
        EXPECT_EQ(pos, 100);
        // The layer is shared by the three parts of this test, so each looping or unfinished
        // source is stopped before it can add to the next part's samples.
        alSourceStop(q);
    }
    // Looping over 100..1000 from 990: 20 frames wrap to 110, and the
    // samples after 999 are those from 100 on.
    {
        const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, x.data(), 2000, 48000);
        const uint32_t s = MakeSource();
        alSourcei(s, AL_BUFFER, int32_t(b));
        alSourcei(s, AL_LOOPING, 1);
        alSourcei(s, AL_DIRECT_OUTPUT, 1);
        {
            ALCLock hold;
            // The loop start is written straight into the buffer record, under the lock. The loop
            // still ends at the end of the data, frame 1000.
            ALC_FindBuffer(hold.ctx, b)->loopStart = 100;
        }
        alSourcef(s, AL_SAMPLE_OFFSET, 990.0f);
        alSourcePlay(s);
        const std::vector<float> out = layer.Block(20);
        for (size_t i = 0; i < 20; ++i) {
            // Output 9 is frame 999, output 10 is frame 100 and output 19 is frame 109, so the
            // next position is 110.
            const size_t f = i < 10 ? 990 + i : 100 + (i - 10);
            ASSERT_NEAR(out[i * 2], float(x[f]) / 32768.0f, kTol) << i;
        }
        int32_t pos = 0;
        alGetSourcei(s, AL_SAMPLE_OFFSET, &pos);
        EXPECT_EQ(pos, 110);
        alSourceStop(s);
    }
    // 1000 frames in blocks of 480: 480, 480, then 40 and silence; the third
    // update stops and rewinds the source and reports it.
    {
        std::vector<WatchedPlay> before;
        // The list of ended plays is reached through static calls and may hold entries from
        // earlier sources; it is emptied first so that the count of one below refers to this
        // source.
        EndOfPlaybackManager::TakeEnded(before);
        const uint32_t s = MakeSource();
        EndOfPlaybackManager::WatchName(s, 7, 0);
        alSourcei(s, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO16, x.data(), 2000, 48000)));
        alSourcei(s, AL_DIRECT_OUTPUT, 1);
        alSourcePlay(s);
        // These two blocks use up 960 of the 1000 frames; their samples are not checked here.
        layer.Block(480);
        layer.Block(480);
        const std::vector<float> out = layer.Block(480);
        for (size_t i = 0; i < 40; ++i) ASSERT_NEAR(out[i * 2], float(x[960 + i]) / 32768.0f, kTol) << i;
        for (size_t i = 40; i < 480; ++i) ASSERT_EQ(out[i * 2], 0.0f) << i;
        // Starting from -1 makes sure that the 0 expected below was written by the call.
        int32_t state = 0, pos = -1;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        alGetSourcei(s, AL_SAMPLE_OFFSET, &pos);
        EXPECT_EQ(state, AL_STOPPED);
        EXPECT_EQ(pos, 0);
        std::vector<WatchedPlay> finished;
        EndOfPlaybackManager::TakeEnded(finished);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].voiceId, 7);
        // The play ended by running out of data, which the report keeps apart from a stop by
        // request.
        EXPECT_FALSE(finished[0].wasStopped);
    }
}

// A stereo source passes through unchanged on stereo, is folded down with 0.707 for mono and for
// the centre channel, is copied to both the front and back pairs on 5.1, and leaves the LFE
// silent.
TEST(Mixer, StereoSourcesOnMonoAndSurroundOutputs)
{
    const int16_t frame[2] = {8192, -16384};  // left 0.25, right -0.5
    std::vector<int16_t> data;
    // All the frames are alike, so any output frame can stand for the whole block.
    for (int i = 0; i < 100; ++i) data.insert(data.end(), frame, frame + 2);
    const float L = 0.25f, R = -0.5f;
    struct Case {
        int32_t format;
        std::vector<float> want;  // one output frame
    };
    const Case cases[] = {
        {AL_FORMAT_MONO_FLOAT32, {0.707f * (L + R)}},
        {AL_FORMAT_STEREO_FLOAT32, {L, R}},
        // FL FR FC LFE BL BR
        {AL_FORMAT_51CHN32, {L, R, 0.707f * (L + R), 0.0f, L, R}},
    };
    for (const Case& c : cases) {
        TestLayer layer(c.format);
        const uint32_t s = MakeSource();
        alSourcei(s, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_STEREO16, data.data(), data.size() * 2, 48000)));
        alSourcei(s, AL_DIRECT_OUTPUT, 1);
        alSourcePlay(s);
        const std::vector<float> out = layer.Block(10);
        // Checked before indexing; it also shows the channel count, for example 60 floats for 10
        // frames of 5.1.
        ASSERT_EQ(out.size(), 10 * c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(out[5 * c.want.size() + i], c.want[i], kTol) << i;
    }
}

TEST(Mixer, SixteenBitOutputClamps)
{
    TestLayer layer(AL_FORMAT_STEREO16);
    const float data[4] = {1.5f, -1.5f, 0.99999f, -0.5f};
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO_FLOAT32, data, sizeof data, 48000)));
    alSourcei(s, AL_DIRECT_OUTPUT, 1);
    alSourcePlay(s);
    int16_t out[8] = {};
    // The device is mixed directly into 16-bit memory, 4 frames of 2 channels, which fills the 8
    // elements.
    ALC_MixData(layer.device, out, 4);
    const int16_t want[4] = {32767, -32768, 32767, -16384};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i * 2], want[i]) << i;
        EXPECT_EQ(out[i * 2 + 1], want[i]) << i;
    }
}

TEST(Mixer, DistanceConeAndDopplerNumbers)
{
    TestLayer layer;
    struct Case {
        const char* what;
        int32_t model;
        float distance, ref, max, rolloff;
        float want;
    };
    // The inverse model gives ref / (ref + rolloff * (distance - ref)): at distance 10 that is 1 /
    // (1 + 9) = 0.1. Clamping moves 0.5 up to 1 and 1000 down to 100. Linear gives 1 - 2 * 8 / 10
    // = -0.6, and this function returns it negative; the floor at the minimum gain comes later.
    const Case attenuation[] = {
        {"inverse clamped at 10", AL_INVERSE_DISTANCE_CLAMPED, 10, 1, 100, 1, 0.1f},
        {"inverse clamped at 0.5", AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 100, 1, 1.0f},
        {"inverse clamped at 1000", AL_INVERSE_DISTANCE_CLAMPED, 1000, 1, 100, 1, 0.01f},
        {"linear, rolloff 2", AL_LINEAR_DISTANCE, 8, 0, 10, 2, -0.6f},
        {"inverse faded at max", AL_INVERSE_DISTANCE_FADED, 10, 1, 10, 1, 0.0f},
        {"inverse faded at ref", AL_INVERSE_DISTANCE_FADED, 1, 1, 10, 1, 1.0f},
        {"exponent at 4, rolloff 2", AL_EXPONENT_DISTANCE, 4, 1, 100, 2, 1.0f / 16},
        {"clamped with ref above max", AL_LINEAR_DISTANCE_CLAMPED, 5, 10, 2, 1, 1.0f},
        {"no model", AL_NONE, 50, 1, 100, 1, 1.0f},
    };
    for (const Case& c : attenuation)
        EXPECT_NEAR(Mix_Attenuation(c.model, c.distance, c.ref, c.max, c.rolloff), c.want, 1e-6f) << c.what;

    struct Source {
        const char* what;
        float pos[3], vel[3], dir[3];
        float inner, outer, outerGain, minGain;
        int32_t model;
        float rolloff, ref, max;
        // The two expected results come from separate calls, since direct output changes what is
        // computed.
        float gain;         // the gain after every stage (direct output)
        float pitchFactor;  // without direct output
    };
    // Approaching at 34.33 against a sound speed of 343.3 raises the pitch by 343.3 / (343.3 -
    // 34.33), about 1.111. A source facing away from the listener is at 180 degrees and gets the
    // whole outer gain. With no direction the angle counts as 90, which still lies within an inner
    // angle of 90, so the outer gain of 0 is not applied.
    const Source sources[] = {
        {"approaching at a tenth of sound", {0, 0, -10}, {0, 0, 34.33f}, {0, 0, 0}, 360, 360, 0, 0,
         AL_NONE, 1, 1, 1e30f, 1.0f, 343.3f / 308.97f},
        {"facing away, half outside", {0, 0, -2}, {0, 0, 0}, {0, 0, -1}, 90, 180, 0.5f, 0,
         AL_NONE, 1, 1, 1e30f, 0.5f, 1.0f},
        {"behind the outer cone", {0, 0, -2}, {0, 0, 0}, {0, 0, -1}, 60, 120, 0.25f, 0,
         AL_NONE, 1, 1, 1e30f, 0.25f, 1.0f},
        {"no direction is 90 degrees", {0, 0, -2}, {0, 0, 0}, {0, 0, 0}, 90, 90, 0.0f, 0,
         AL_NONE, 1, 1, 1e30f, 1.0f, 1.0f},
        {"linear below zero held at min gain", {0, 0, -8}, {0, 0, 0}, {0, 0, 0}, 360, 360, 0, 0,
         AL_LINEAR_DISTANCE, 2, 0, 10, 0.0f, 1.0f},
    };
    for (const Source& c : sources) {
        // A bare record is enough here: the parameters are computed from its fields, without a
        // buffer or a play.
        ALsource s;
        std::copy(c.pos, c.pos + 3, s.position);
        std::copy(c.vel, c.vel + 3, s.velocity);
        std::copy(c.dir, c.dir + 3, s.direction);
        s.coneInnerAngle = c.inner;
        s.coneOuterAngle = c.outer;
        s.coneOuterGain = c.outerGain;
        s.minGain = c.minGain;
        s.distanceModel = c.model;
        s.rolloffFactor = c.rolloff;
        s.referenceDistance = c.ref;
        s.maxDistance = c.max;
        MixParams p;
        Source_ComputeMixParams(&s, layer.ctx, layer.device, 1.0f, &p);
        EXPECT_NEAR(p.pitchFactor, c.pitchFactor, 1e-5f) << c.what;
        s.directOutput = true;
        // Direct output skips panning and Doppler but keeps cone, distance and minimum gain, so
        // both channels show the same gain and the pitch factor is 1 even for the approaching
        // source.
        Source_ComputeMixParams(&s, layer.ctx, layer.device, 1.0f, &p);
        EXPECT_NEAR(p.gains[0], c.gain, 1e-6f) << c.what;
        EXPECT_NEAR(p.gains[1], c.gain, 1e-6f) << c.what;
        EXPECT_EQ(p.pitchFactor, 1.0f) << c.what;
    }
}

// An effect that adds a constant: its output shows that the buses ran.
class AddConstant final : public AudioEffect {
public:
    void Process(float* samples, int channels, int frames) override
    {
        // The samples are interleaved and changed in place. 0.25 is exact in binary, so added to
        // silence it can be compared without a tolerance.
        for (int i = 0; i < channels * frames; ++i) samples[i] += 0.25f;
    }
};

TEST(Mixer, BusesRunWithNothingPlayingAndUnheardSourcesStillEnd)
{
    TestLayer layer;
    // The effect is put on the main bus before any source exists, so the 0.25 in the output can
    // come from the bus alone.
    Audio_BusManager()->MainBus()->effects[3].processor = std::make_shared<AddConstant>();
    const std::vector<float> out = layer.Block(64);
    for (float v : out) ASSERT_EQ(v, 0.25f);
    // Taken off again, because the blocks below must be exactly zero.
    Audio_BusManager()->MainBus()->effects[3].processor = nullptr;

    // A source no resampler serves and one whose mask the device does not
    // share are silent, but move on at pitch 1 and end.
    std::vector<WatchedPlay> ignored;
    EndOfPlaybackManager::TakeEnded(ignored);
    std::vector<double> doubles(100, 0.5);
    std::vector<int16_t> shorts(100, 1000);
    const uint32_t unmixable = MakeSource();
    alSourcei(unmixable, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO_DOUBLE_EXT, doubles.data(), 800, 48000)));
    const uint32_t masked = MakeSource();
    alSourcei(masked, AL_BUFFER, int32_t(MakeBuffer(AL_FORMAT_MONO16, shorts.data(), 200, 48000)));
    EndOfPlaybackManager::WatchName(unmixable, 1, 0);
    EndOfPlaybackManager::WatchName(masked, 2, 0);
    alSourcePlay(unmixable);
    alSourcePlayWithMask(masked, 2);
    // 3 * 48 = 144 frames: both sources hold 100 frames, so after two blocks they have 4 left and
    // they end in the third.
    for (int i = 0; i < 3; ++i)
        for (float v : layer.Block(48)) ASSERT_EQ(v, 0.0f);
    std::vector<WatchedPlay> finished;
    EndOfPlaybackManager::TakeEnded(finished);
    ASSERT_EQ(finished.size(), 2u);
    // The reports come in the order in which the sources were watched.
    EXPECT_EQ(finished[0].voiceId, 1);
    EXPECT_EQ(finished[1].voiceId, 2);
}

TEST(Mixer, MixLogIsCopiedUnderTheLocks)
{
    TestLayer layer;
    std::vector<float> out(128, 0.0f);
    ALC_MixData(layer.device, out.data(), 64);
    ALC_MixData(layer.device, out.data(), 32);
    MixLogEntry entries[4];
    ASSERT_EQ(ALC_CopyMixLog(entries, 4), 2);
    EXPECT_EQ(entries[1].frames, 32);
    EXPECT_EQ(entries[1].channels, 2);
    EXPECT_EQ(entries[1].bytesPerSample, 4);
    // An update restarts the log, so the copy after it returns no entries.
    ALC_UpdateSources(layer.device, 32);
    EXPECT_EQ(ALC_CopyMixLog(entries, 4), 0);
}

// The audio window draws copies: each block's samples as mixed (the
// device reuses its buffer), kept past the update that restarts the log,
// and the sources with their buffer and the gain the mixer applied.
TEST(Mixer, TheAudioWindowSeesCopiesOfTheBlocksAndTheSources)
{
    TestLayer layer;
    // A constant half-scale signal, so the very first sample is already non-zero and an empty copy
    // cannot pass for a real one.
    const std::vector<int16_t> x(4800, 16384);
    const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, x.data(), x.size() * 2, 48000);
    alBufferSetLabel(b, "snd_hum");
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(b));
    alSourcef(s, AL_GAIN, 0.5f);
    alSourcePlay(s);
    const uint32_t idle = MakeSource();
    std::vector<float> out(128, 0.0f);
    ALC_MixData(layer.device, out.data(), 64);
    // The second mix below writes over the start of out, so the first block is kept here for the
    // comparison.
    const std::vector<float> first = out;
    ASSERT_NE(first[0], 0.0f);
    ALC_MixData(layer.device, out.data(), 32);
    ALC_UpdateSources(layer.device, 32);
    std::vector<AudioDebugBlock> blocks;
    Audio_DebugMixBlocks(blocks);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].frames, 64);
    EXPECT_EQ(blocks[0].channels, 2);
    EXPECT_EQ(blocks[0].bytesPerSample, 4);
    // The window's samples are raw bytes: 64 frames * 2 channels * 4 bytes = 512.
    ASSERT_EQ(blocks[0].samples.size(), first.size() * 4);
    EXPECT_EQ(std::memcmp(blocks[0].samples.data(), first.data(), first.size() * 4), 0);
    EXPECT_EQ(blocks[1].frames, 32);

    std::vector<AudioDebugSource> sources;
    Audio_DebugSources(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].id, s);
    EXPECT_EQ(sources[0].state, AL_PLAYING);
    // The applied gain leaves out panning: a centred source still reports 0.5, not 0.354.
    EXPECT_FLOAT_EQ(sources[0].appliedGain, 0.5f);
    ASSERT_TRUE(sources[0].hasBuffer);
    EXPECT_EQ(sources[0].bufferId, b);
    EXPECT_TRUE(sources[0].hasName);
    EXPECT_EQ(sources[0].bufferName, "snd_hum");
    // Mixing alone does not move the source: 96 frames were mixed, but the position follows the
    // single update of 32 frames.
    EXPECT_EQ(sources[0].sampleOffset, 32u);
    EXPECT_FALSE(sources[0].voiceActive);  // no voice of the engine plays it
    EXPECT_EQ(sources[1].id, idle);
    EXPECT_EQ(sources[1].state, AL_INITIAL);
    // The idle source is listed too, in its initial state and without a buffer.
    EXPECT_FALSE(sources[1].hasBuffer);
}

}  // namespace
