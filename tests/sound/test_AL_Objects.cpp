// Sources, buffers, the error slot and the context's start.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Audio_TestLayer.h"

namespace {

// Every test in this file builds its own TestLayer, so sources and buffers belong to a fresh
// context and the error slot starts clear; that is why the exact names 1 to 5 can be expected
// here. Calls go through the public al functions, and alGetError is read after a step that should
// fail, since reading also clears the slot. No test mixes a block, so what is read back comes from
// the calls alone.
TEST(ALSource, DefaultsAndLastDeletedFirstNameReuse)
{
    TestLayer layer;
    uint32_t names[5];
    alGenSources(5, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[4], 5u);
    alSourcef(3, AL_PITCH, 2.0f);
    alSourcei(3, AL_LOOPING, 1);
    // The deletion order matters: 3 goes first and 5 second, so the next two names handed out are
    // 5 and then 3, newest deletion first. Name 3 is the one whose pitch and looping were changed
    // above, which makes it the record to check for defaults.
    alDeleteSources(1, &names[2]);
    alDeleteSources(1, &names[4]);
    uint32_t again[2];
    alGenSources(2, again);
    EXPECT_EQ(again[0], 5u);
    EXPECT_EQ(again[1], 3u);
    // The recycled record reads the defaults again and keeps its name.
    int32_t v = -1;
    alGetSourcei(3, AL_SOURCE_STATE, &v);
    EXPECT_EQ(v, AL_INITIAL);
    alGetSourcei(3, AL_LOOPING, &v);
    EXPECT_EQ(v, 0);
    alGetSourcei(3, AL_BUFFERS_QUEUED, &v);
    EXPECT_EQ(v, 0);
    alGetSourcei(3, AL_SOURCE_TYPE, &v);
    EXPECT_EQ(v, AL_UNDETERMINED);
    alGetSourcei(3, AL_DISTANCE_MODEL, &v);
    EXPECT_EQ(v, AL_INVERSE_DISTANCE_CLAMPED);
    float f = 0;
    alGetSourcef(3, AL_PITCH, &f);
    EXPECT_EQ(f, 1.0f);
    alGetSourcef(3, AL_MAX_DISTANCE, &f);
    EXPECT_EQ(f, FLT_MAX);
    // One check covers all the reads above, because an error stays in the slot until alGetError
    // takes it.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(ALSource, PropertyRangesAndErrors)
{
    TestLayer layer;
    const uint32_t s = MakeSource();
    struct Case {
        int32_t property;
        float value;
        int32_t error;
        float stored;  // read back after the set
    };
    // The rows run in order on one source, so a refused set must read back what the row before
    // left. Pitch 0 is accepted but stored as 0.001, and the refused -0.5 still reads 0.001. Where
    // no earlier row set the property, as with the maximum gain, the stored value is the default.
    const Case cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, -0.5f, AL_INVALID_VALUE, 0.001f},
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f},
        {AL_CONE_INNER_ANGLE, 360.5f, AL_INVALID_VALUE, 360.0f},
        {AL_MIN_GAIN, 1.0f, AL_NO_ERROR, 1.0f},
        {AL_MIN_GAIN, 1.01f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_GAIN, NAN, AL_INVALID_VALUE, 1.0f},
        {AL_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_REFERENCE_DISTANCE, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_POSITION, 1.0f, AL_INVALID_ENUM, 0.0f},
    };
    for (const Case& c : cases) {
        alSourcef(s, c.property, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.property << " " << c.value;
        float back = 0.0f;
        // The float setter refuses the position with an enum error, so there is nothing to read
        // back and that row's stored value is not compared.
        if (c.property != AL_POSITION) {
            alGetSourcef(s, c.property, &back);
            EXPECT_EQ(back, c.stored) << std::hex << c.property;
        }
    }
    // The gain reads what the mixer last applied, not the target.
    alSourcef(s, AL_GAIN, 0.5f);
    float g = 0;
    alGetSourcef(s, AL_GAIN, &g);
    // No block has been mixed since the set, so the read still gives the starting gain of 1 and
    // not 0.5.
    EXPECT_EQ(g, 1.0f);
    int32_t i = 0;
    alGetSourcei(s, AL_GAIN, &i);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

    // Unknown names: sets are silent, reads fail; a missing output pointer
    // is checked first.
    alSourcef(12345, AL_GAIN, 0.5f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alGetSourcei(12345, AL_LOOPING, &i);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetSourcei(12345, AL_LOOPING, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

    // Each error overwrites the last; reading clears it.
    alSourcef(s, AL_PITCH, -1.0f);
    alSourcef(s, 0x7777, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(ALSource, BufferBindingQueuesAndUnqueueing)
{
    TestLayer layer;
    std::vector<int16_t> data(1000, 0);
    // At two bytes a frame, a holds 300 frames and b 500, so the offset of 100 lies inside both.
    const uint32_t a = MakeBuffer(AL_FORMAT_MONO16, data.data(), 600, 48000);
    const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, data.data(), 1000, 48000);
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(a));
    alSourcef(s, AL_SAMPLE_OFFSET, 100.0f);
    alSourcePlay(s);
    // A playing source refuses another buffer. The offset of 100 read below shows that the refused
    // call did not rewind it either.
    alSourcei(s, AL_BUFFER, int32_t(b));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    int32_t v = 0;
    alGetSourcei(s, AL_BUFFER, &v);
    EXPECT_EQ(v, 1);  // a flag, never the name
    alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
    EXPECT_EQ(v, 100);
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, int32_t(b));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // A stopped source reads offset 0, as the test of offsets below shows, so the rewind is read
    // from a paused source instead.
    alSourcePause(s);
    alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
    EXPECT_EQ(v, 0);  // binding rewinds

    const uint32_t q = MakeSource();
    const uint32_t both[2] = {a, b};
    alSourceQueueBuffers(q, 2, both);
    alGetSourcei(q, AL_BUFFERS_QUEUED, &v);
    EXPECT_EQ(v, 2);
    alGetSourcei(q, AL_BUFFER, &v);
    EXPECT_EQ(v, 1);  // the head became the current buffer
    uint32_t out[3] = {};
    alSourceUnqueueBuffers(q, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);  // nothing processed yet
    // Stopping marks the whole queue as processed, even on a source that never played; without it
    // the unqueueing below would fail like the one above.
    alSourceStop(q);
    // Asking for more than is queued fails as a whole. Both buffers stay queued, and the next call
    // still gets them in the order they were queued.
    alSourceUnqueueBuffers(q, 3, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);  // 3 of 2
    alSourceUnqueueBuffers(q, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    alGetSourcei(q, AL_BUFFER, &v);
    EXPECT_EQ(v, 0);
}

TEST(ALSource, OffsetsAndLoopPoints)
{
    TestLayer layer;
    std::vector<int16_t> data(44100, 0);
    // 88200 bytes of 16-bit mono are 44100 frames, exactly one second at this rate. An offset of
    // 2.5 seconds would be frame 110250 and is held at 44100.
    const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, data.data(), 88200, 44100);
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(b));
    alSourcePause(s);
    int32_t pos = 0;
    alSourcef(s, AL_SEC_OFFSET, 2.5f);
    alGetSourcei(s, AL_SAMPLE_OFFSET, &pos);
    EXPECT_EQ(pos, 44100);  // held at the end
    alSourcef(s, AL_SEC_OFFSET, 0.5f);
    float sec = 0;
    alGetSourcef(s, AL_SEC_OFFSET, &sec);
    EXPECT_FLOAT_EQ(sec, 0.5f);
    alSourceStop(s);
    alGetSourcef(s, AL_SEC_OFFSET, &sec);
    EXPECT_EQ(sec, 0.0f);

    // The loop points are set through the source but kept in its buffer. An end of 0 leaves the
    // loop end at the buffer's 44100 frames; a start of 2 seconds would be frame 88200 and is held
    // one frame before that end, at 44099.
    alSourced(s, AL_SEC_LOOP_END, 0.0);
    alSourced(s, AL_SEC_LOOP_START, 2.0);
    // The start stays before the end, the end after the start.
    ALCLock hold;
    const ALbuffer* buf = ALC_FindBuffer(hold.ctx, b);
    EXPECT_EQ(buf->loopEnd, 44100u);
    EXPECT_EQ(buf->loopStart, 44099u);
}

TEST(ALBuffer, DataChecksAndQueries)
{
    TestLayer layer;
    uint8_t bytes[16] = {};
    uint32_t b = 0;
    alGenBuffers(1, &b);
    struct Case {
        uint32_t name;
        int32_t format;
        int32_t size;
        int32_t error;
    };
    // A 16-bit stereo frame takes 4 bytes, so 6 bytes are one and a half frames. The accepted row
    // must stay last: the queries below read the 8 bits, 2 channels and 8 bytes it stores.
    const Case cases[] = {
        {b, AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE},  // not whole frames
        {b, AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {0, AL_FORMAT_MONO8, 4, AL_INVALID_VALUE},
        {b, AL_FORMAT_MONO8, 0, AL_INVALID_VALUE},  // zero frames are refused
        {b, AL_FORMAT_STEREO8, 8, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        alBufferData(c.name, c.format, bytes, c.size, 22050);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << c.size;
    }
    int32_t v = 0;
    alGetBufferi(b, AL_BITS, &v);
    EXPECT_EQ(v, 8);
    alGetBufferi(b, AL_CHANNELS, &v);
    EXPECT_EQ(v, 2);
    alGetBufferi(b, AL_SIZE, &v);
    EXPECT_EQ(v, 8);
    alGetBufferi(0, AL_SIZE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

// A buffer a source plays or has queued cannot be deleted: the mixer would
// read freed memory. The whole call fails and deletes nothing.
TEST(ALBuffer, DeletingAHeldBufferFails)
{
    TestLayer layer;
    int16_t data[8] = {};
    const uint32_t held = MakeBuffer(AL_FORMAT_MONO16, data, sizeof data, 48000);
    const uint32_t queued = MakeBuffer(AL_FORMAT_MONO16, data, sizeof data, 48000);
    const uint32_t loose = MakeBuffer(AL_FORMAT_MONO16, data, sizeof data, 48000);
    const uint32_t s = MakeSource();
    const uint32_t q = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(held));
    alSourceQueueBuffers(q, 1, &queued);

    for (uint32_t victim : {held, queued}) {
        // The loose buffer comes first in the pair, so deleting one by one would already have
        // removed it before reaching the held one. That it survives shows all names are checked
        // before any buffer goes.
        const uint32_t pair[2] = {loose, victim};
        alDeleteBuffers(2, pair);
        EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
        EXPECT_TRUE(alIsBuffer(loose));
        EXPECT_TRUE(alIsBuffer(victim));
    }
    // Once let go, they go.
    alSourcei(s, AL_BUFFER, 0);
    // Deleting the source releases its queue, just as binding 0 released the other buffer.
    alDeleteSources(1, &q);
    const uint32_t all[3] = {held, queued, loose};
    alDeleteBuffers(3, all);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(held));
    EXPECT_FALSE(alIsBuffer(queued));
    EXPECT_FALSE(alIsBuffer(loose));
}

TEST(ALContext, StartsOnceUntilShutDownAndListenerChecks)
{
    {
        // The inner scope makes this layer shut down before the second one is built below.
        TestLayer layer;
        EXPECT_FALSE(ALC_Init(nullptr, nullptr));
        EXPECT_EQ(alcGetCurrentContext(), layer.ctx);
        int dummy = 0;
        EXPECT_FALSE(ALC_Init(&dummy, nullptr));

        alListenerf(AL_GAIN, 0.0f);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        alListenerf(AL_GAIN, -0.5f);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        alListenerf(AL_GAIN, NAN);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        alListener3f(AL_GAIN, 1, 2, 3);
        EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
        alListenerf(AL_POSITION, 1);
        EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
        const float orientation[6] = {1, 0, 0, 0, 0, 1};
        alListenerfv(AL_ORIENTATION, orientation);
        float back[6] = {};
        alGetListenerfv(AL_ORIENTATION, back);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], orientation[i]);
        // The orientation read left 1 in the first element, so the 0 must come from this read. It
        // is the gain set first, which the refused -0.5 and NAN left alone.
        alGetListenerfv(AL_GAIN, back);
        EXPECT_EQ(back[0], 0.0f);

        alcGetIntegerv(layer.device, 0x1001, 1, &dummy);
        EXPECT_EQ(dummy, 0);
    }
    // The started flag was cleared at shutdown: a second start opens again.
    TestLayer again;
    EXPECT_NE(again.ctx, nullptr);
    // The rate is the one TestLayer gives its test device by default.
    EXPECT_EQ(Audio_GetOutputSampleRate(), 48000);
}

TEST(ALContext, MaskGoesWithItsPlay)
{
    TestLayer layer;
    int16_t data[4800] = {};
    const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, data, sizeof data, 48000);
    const uint32_t s = MakeSource();
    alSourcei(s, AL_BUFFER, int32_t(b));
    alcSetListenerMask(2);
    alSourcePlay(s);
    // Declared after the layer, the lock is released before the layer destroys the context. The
    // second play below runs with it held, so that call must work on a thread that already has the
    // lock.
    ALCLock hold;
    ALsource* src = ALC_FindSource(hold.ctx, s);
    EXPECT_EQ(src->listenerMask, 2u);
    // A plain play takes the context's listener mask, 2 here; a play with its own mask replaces it
    // on the source, even though the source is already playing.
    alSourcePlayWithMask(s, 1);
    EXPECT_EQ(src->listenerMask, 1u);
}

}  // namespace
