// Buffer sounds and play queues: creation rules, the buffer reference, the
// queue's events and the voice that serves a queue.
#include <gtest/gtest.h>

#include "Audio_BuiltinFixture.h"
#include "sound/Audio_BufferSound.h"

namespace {

using Lines = std::vector<std::string>;

class BufferSoundTest : public AudioBuiltinTest {
protected:
    std::string QueueEvent(int32_t queue, int32_t buffer, int shutdown)
    {
        return "74: buffer_id=" + std::to_string(buffer) + " queue_id=" + std::to_string(queue) +
               " queue_shutdown=" + std::to_string(shutdown);
    }
};

TEST_F(BufferSoundTest, CreationRules)
{
    Start(4);
    const int32_t pcm = MakeBuffer(std::vector<uint8_t>(44100, 128));
    const int32_t grow = MakeBuffer(std::vector<uint8_t>(100, 128), 1);
    const int32_t empty = MakeBuffer({}, 0, 64);
    struct Case {
        const char* name;
        int32_t buffer, format, rate, offset, length, channels;
        double rateOut, seconds;  // rateOut 0: refused
        std::string message;      // on the console or raised
    };
    const Case cases[] = {
        {"negative offset, length 0: all", pcm, 1, 44100, -5, 0, 0, 44100, 1.0, ""},
        {"s16 stereo at 11025 gives a second", pcm, 4, 11025, 0, 44100, 1, 11025, 1.0, ""},
        {"rate 4000 gives 8000", pcm, 1, 4000, 0, 8000, 2, 8000, 1.0, ""},
        {"rate 96000 gives 48000", pcm, 1, 96000, 0, 4800, 0, 48000, 0.1, ""},
        {"not enough data", pcm, 1, 8000, 200, 44000, 0, 0, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 200 length 44000"},
        {"sums in 64 bits", pcm, 1, 8000, 2147480000, 2147480000, 0, 0, 0, "not enough data"},
        {"odd s16 length", pcm, 4, 8000, 0, 999, 0, 0, 0,
         "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"},
        {"odd stereo length", pcm, 1, 8000, 0, 999, 1, 0, 0, "can't create buffer"},
        {"offset at the end, length 0", pcm, 1, 8000, 44100, 0, 0, 0, 0, "can't create buffer"},
        {"format", pcm, 2, 8000, 0, 0, 0, 0, 0,
         "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {"channels", pcm, 1, 8000, 0, 0, 3, 0, 0,
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {"no buffer", 999, 1, 8000, 0, 0, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 999\n"},
        {"grow buffer", grow, 1, 8000, 0, 0, 0, 0, 0,
         "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {"empty buffer", empty, 1, 8000, 0, 0, 0, 0, 0,
         "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        Error_ResetRun();
        const double id = Real("audio_create_buffer_sound", {double(c.buffer), double(c.format), double(c.rate),
                                                             double(c.offset), double(c.length), double(c.channels)});
        const std::string said = Log() + Error_LastText();
        if (c.rateOut == 0) {
            EXPECT_EQ(id, -1.0);
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            // Nothing is left behind: no record, no reference, no AL error.
            EXPECT_EQ(Buffer_Holders(pcm), 0);
            EXPECT_EQ(Audio_GetBufferSound(kBufferSoundIdBase), nullptr);
            EXPECT_EQ(alGetError(), 0);
            continue;
        }
        // Every success takes the first slot again once the last is freed.
        ASSERT_EQ(id, 100000.0) << said;
        const cAudio_Sound* sound = Audio_GetSound(int32_t(id));
        EXPECT_EQ(sound->sampleRate, c.rateOut);
        EXPECT_NEAR(sound->lengthSeconds, c.seconds, 1e-6);
        EXPECT_EQ(Buffer_Holders(pcm), 1);
        EXPECT_EQ(Real("audio_free_buffer_sound", {id}), 1.0);
        EXPECT_EQ(Real("audio_free_buffer_sound", {id}), 0.0);
        EXPECT_EQ(Buffer_Holders(pcm), 0);
    }
    // A second one takes the next slot; a buffer sound plays like any sound.
    const std::vector<uint8_t> tone = Pcm16(4800);
    const int32_t b = MakeBuffer(tone);
    EXPECT_EQ(Real("audio_create_buffer_sound", {double(b), 4, 48000, 0, 0, 0}), 100000.0);
    EXPECT_EQ(Real("audio_create_buffer_sound", {double(b), 4, 48000, 0, 0, 0}), 100001.0);
    EXPECT_NE(Play(100001), -1);
    EXPECT_GT(MixPeak(2), 0.1f);
}

TEST_F(BufferSoundTest, TheReferenceBlocksDeleteAndResize)
{
    Start(4);
    const int32_t b = MakeBuffer(Pcm16(4800));
    const uint8_t* bytes = Buffer_Get(b)->Data();
    const double id = Real("audio_create_buffer_sound", {double(b), 4, 48000, 0, 0, 0});
    ASSERT_EQ(id, 100000.0);
    Call("buffer_delete", {double(b)});
    EXPECT_TRUE(Raised("Cannot delete buffer, it's in use by 1 others")) << Error_LastText();
    Error_ResetRun();
    // A resize would move the bytes the mixer reads.
    Call("buffer_resize", {double(b), 1 << 20});
    EXPECT_TRUE(Raised("Cannot resize buffer, it's in use by 1 others")) << Error_LastText();
    Error_ResetRun();
    ASSERT_NE(Buffer_Get(b), nullptr);
    EXPECT_EQ(Buffer_Get(b)->Data(), bytes);
    EXPECT_EQ(Buffer_Get(b)->Size(), 9600);

    EXPECT_EQ(Real("audio_free_buffer_sound", {id}), 1.0);
    Call("buffer_resize", {double(b), 20000});
    EXPECT_EQ(Buffer_Get(b)->Size(), 20000);
    Call("buffer_delete", {double(b)});
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

// A play labels its AL buffer with the name game code reads for the id:
// an asset's own name, and none for a buffer sound (not the asset whose
// index its slot shares).
TEST_F(BufferSoundTest, APlayLabelsItsBufferWithTheSoundsName)
{
    Start(4);
    const int32_t b = MakeBuffer(Pcm16(4800));
    const double id = Real("audio_create_buffer_sound", {double(b), 4, 48000, 0, 0, 0});
    ASSERT_EQ(id, 100000.0);
    auto label = [](double sound) {
        EXPECT_GE(Real("audio_play_sound", {sound, 1, 0}), 400000.0);
        ALCLock hold;
        const ALbuffer* buffer = ALC_FindBuffer(hold.ctx, uint32_t(Audio_GetSound(int32_t(sound))->alBuffer));
        return std::string(buffer && buffer->label ? buffer->label : "(none)");
    };
    EXPECT_EQ(label(0), "snd_tone");
    EXPECT_EQ(label(id), "<undefined>");
    Real("audio_stop_all");
}

// Configuring a queue's voice sets the listener mask that the next plain
// start of a source takes, as every configured play does.
TEST_F(BufferSoundTest, AQueuesVoiceSetsTheMaskOfTheNextStart)
{
    Start(4);
    AudioPlayParams request;
    AudioPlayParams_Init(request, 0, 1.0, false);
    request.listenerMask = 2;
    ASSERT_GE(AudioPlayParams_Play(request), kVoiceIdBase);
    const double queue = Real("audio_create_play_queue", {4, 48000, 0});
    ASSERT_GE(Real("audio_queue_sound", {queue, double(MakeBuffer(Pcm16(480))), 0, 0}), 400000.0);
    const uint32_t other = MakeSource();
    alSourcePlay(other);
    ALCLock hold;
    EXPECT_EQ(ALC_FindSource(hold.ctx, other)->listenerMask, 1u);
}

TEST_F(BufferSoundTest, CreationPastTheLastSlotIsRefused)
{
    Start(4);
    for (int i = 0; i < kSoundTableSlots; ++i)
        ASSERT_EQ(Audio_CreatePlayQueue(4, 16000, 0), kPlayQueueIdBase + i);
    Log().clear();
    EXPECT_EQ(Real("audio_create_play_queue", {4, 16000, 0}), -1.0);
    EXPECT_EQ(Audio_GetSound(300000), nullptr);
    // A freed slot is taken again, the lowest first.
    EXPECT_EQ(Real("audio_free_play_queue", {200007}), 1.0);
    EXPECT_EQ(Real("audio_free_play_queue", {200003}), 1.0);
    EXPECT_EQ(Real("audio_create_play_queue", {4, 16000, 0}), 200003.0);
    EXPECT_EQ(Real("audio_create_play_queue", {4, 16000, 0}), 200007.0);
}

TEST_F(BufferSoundTest, QueuedBuffersComeBackInOrderAtTheTickAfterTheyFinish)
{
    Start(4);
    // Three buffers of 2400 frames at 48000 Hz: five blocks each.
    const int32_t a = MakeBuffer(Pcm16(2400));
    const int32_t b = MakeBuffer(Pcm16(2400));
    const int32_t c = MakeBuffer(Pcm16(2400));
    const double queue = Real("audio_create_play_queue", {4, 48000, 0});
    ASSERT_EQ(queue, 200000.0);
    const double prepared = Real("audio_queue_sound", {queue, double(a), 0, 0});
    EXPECT_GE(prepared, 400000.0);
    EXPECT_EQ(Real("audio_queue_sound", {queue, double(b), 0, 0}), prepared);
    EXPECT_EQ(Buffer_Holders(a), 1);
    // Playing gives the queue's voice a new id, which later queueing returns.
    const int32_t voice = Play(int32_t(queue));
    EXPECT_NE(voice, int32_t(prepared));
    EXPECT_EQ(Real("audio_queue_sound", {queue, double(c), 0, 0}), double(voice));

    EXPECT_GT(MixPeak(5), 0.1f);
    EXPECT_TRUE(HandOut().empty());
    Audio_Tick();
    EXPECT_EQ(HandOut(), Lines{QueueEvent(200000, a, 0)});
    EXPECT_EQ(Buffer_Holders(a), 0);
    MixPeak(11);
    Audio_Tick();
    EXPECT_EQ(HandOut(), (Lines{QueueEvent(200000, b, 0), QueueEvent(200000, c, 0)}));
    // No playback-ended event for a queue.
    Audio_Tick();
    EXPECT_TRUE(HandOut().empty());
    EXPECT_TRUE(Ended().empty());
    EXPECT_EQ(Buffer_Holders(c), 0);
    EXPECT_EQ(Audio_GetBufferSound(kBufferSoundIdBase), nullptr);
}

TEST_F(BufferSoundTest, AStopReturnsEveryQueuedBufferAsShutdown)
{
    Start(4);
    const int32_t a = MakeBuffer(Pcm16(2400));
    const int32_t b = MakeBuffer(Pcm16(2400));
    const int32_t c = MakeBuffer(Pcm16(2400));
    const double queue = Real("audio_create_play_queue", {4, 48000, 0});
    for (int32_t buffer : {a, b, c}) Real("audio_queue_sound", {queue, double(buffer), 0, 0});
    const int32_t voice = Play(int32_t(queue));
    MixPeak(5);
    // The first has finished, but the tick has not come yet.
    Audio_StopVoice(Audio_FindVoice(voice), true);
    EXPECT_EQ(HandOut(), (Lines{QueueEvent(200000, a, 1), QueueEvent(200000, b, 1), QueueEvent(200000, c, 1)}));
    EXPECT_EQ(Buffer_Holders(b), 0);
    Audio_Tick();
    EXPECT_TRUE(HandOut().empty());

    // Freeing a queue never queued to posts nothing; freeing it again fails.
    const double idle = Real("audio_create_play_queue", {4, 48000, 0});
    EXPECT_EQ(Real("audio_free_play_queue", {idle}), 1.0);
    EXPECT_EQ(Real("audio_free_play_queue", {idle}), 0.0);
    // Freeing a queue with buffers returns them as shutdown.
    Real("audio_queue_sound", {queue, double(a), 0, 0});
    EXPECT_EQ(Real("audio_free_play_queue", {queue}), 1.0);
    EXPECT_EQ(HandOut(), Lines{QueueEvent(200000, a, 1)});
    EXPECT_EQ(Buffer_Holders(a), 0);
}

// The pool may hand a queue's voice to another sound: the queue must then
// take a voice of its own, never queue onto the other sound's source.
TEST_F(BufferSoundTest, AQueueNeverActsOnAVoiceThatNoLongerServesIt)
{
    Start(2);
    const int32_t a = MakeBuffer(Pcm16(2400));
    const int32_t tone = MakeBuffer(Pcm16(48000));
    const double queue = Real("audio_create_play_queue", {4, 48000, 0});
    const double prepared = Real("audio_queue_sound", {queue, double(a), 0, 0});
    const CNoise* queueVoice = Audio_FindVoiceForSound(int32_t(queue));
    ASSERT_NE(queueVoice, nullptr);
    const double x = Real("audio_create_buffer_sound", {double(tone), 4, 48000, 0, 0, 0});
    const int32_t low = Play(int32_t(x), 50);
    // The pool is full: a request of priority 100 steals the queue's voice
    // (priority 10), which returns the queued buffer.
    const int32_t high = Play(0, 100);
    ASSERT_NE(high, -1);
    EXPECT_EQ(Audio_FindVoice(high), queueVoice);
    EXPECT_EQ(HandOut(), Lines{QueueEvent(200000, a, 1)});
    Audio_StopVoice(Audio_FindVoice(low), true);

    const double next = Real("audio_queue_sound", {queue, double(a), 0, 0});
    ASSERT_NE(next, -1.0);
    EXPECT_NE(next, double(high));
    EXPECT_NE(next, prepared);
    int32_t queued = -1;
    alGetSourcei(Audio_SourceName(Audio_FindVoice(high)), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(Audio_FindVoiceForSound(int32_t(queue))->voiceId, int32_t(next));

    // A new channel count rebuilds the pool: the queue forgets its voice.
    Audio_SetChannelCount(8);
    HandOut();
    EXPECT_EQ(Audio_QueueVoice(int32_t(queue)), nullptr);
    const double rebuilt = Real("audio_queue_sound", {queue, double(a), 0, 0});
    EXPECT_NE(rebuilt, -1.0);
    EXPECT_EQ(Audio_FindVoiceForSound(int32_t(queue))->voiceId, int32_t(rebuilt));
}

// The AL layer does not count a queue's use of a buffer: a buffer sound
// still in a queue must outlive its freeing by game code, or its bytes
// could go while the mixer reads them (ASan sees that).
TEST_F(BufferSoundTest, AQueuedBufferSoundStaysUntilItComesOffTheQueue)
{
    Start(4);
    const int32_t a = MakeBuffer(Pcm16(2400));
    const double queue = Real("audio_create_play_queue", {4, 48000, 0});
    Real("audio_queue_sound", {queue, double(a), 0, 0});
    Play(int32_t(queue));
    EXPECT_EQ(Real("audio_free_buffer_sound", {100000}), 0.0);
    Call("buffer_delete", {double(a)});
    EXPECT_TRUE(Raised("Cannot delete buffer, it's in use by 1 others")) << Error_LastText();
    Error_ResetRun();
    EXPECT_GT(MixPeak(6), 0.1f);
    Audio_Tick();
    EXPECT_EQ(HandOut(), Lines{QueueEvent(200000, a, 0)});
    EXPECT_EQ(Audio_GetBufferSound(kBufferSoundIdBase), nullptr);
    Call("buffer_delete", {double(a)});
    EXPECT_EQ(Buffer_Get(a), nullptr);
}

}  // namespace
