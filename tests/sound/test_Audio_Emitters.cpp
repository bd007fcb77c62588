// Emitters, the listener, the falloff models and the sound and voice
// properties, heard through the test device where it matters.
#include <cmath>
#include <string>
#include <vector>

#include "Audio_VoiceFixture.h"
#include "host/Error.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "sound/ALC_Mix.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Properties.h"

namespace {

class EmitterTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        s_errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Audio_SetFalloffModel(0);
        Audio_SetListenerMask(1);
        Audio_CreateListener();
        Audio_Listener()->SetGain(1.0f);
        Audio_Listener()->Update();
    }
    void TearDown() override
    {
        Audio_ClearEmitters();
        Audio_DestroyListener();
        Audio_SetFalloffModel(0);
        Error_SetScriptHooks(nullptr, nullptr);
        VoiceTest::TearDown();
    }
    void LoadTone()
    {
        GameDataBuilder game;
        game.sounds = {ToneSound("snd_tone", 0, 0.5)};
        LoadSounds(game, 4);
    }
    static int32_t PlayOn(int32_t emitter, int32_t sound = 0)
    {
        AudioPlayParams request;
        AudioPlayParams_InitOnEmitter(request, emitter, sound, true, 1.0);
        return AudioPlayParams_Play(request);
    }
    // RMS of the left and right channels over a few blocks.
    std::pair<double, double> Levels()
    {
        m_layer->Block(480);  // ramps settle
        double l = 0, r = 0;
        int n = 0;
        for (int b = 0; b < 4; ++b) {
            const std::vector<float> out = m_layer->Block(480);
            for (size_t i = 0; i + 1 < out.size(); i += 2, ++n) {
                l += double(out[i]) * out[i];
                r += double(out[i + 1]) * out[i + 1];
            }
        }
        return {std::sqrt(l / n), std::sqrt(r / n)};
    }
    static inline std::vector<std::string> s_errors;
};

}  // namespace

TEST_F(EmitterTest, SlotsDefaultsAndErrors)
{
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(Audio_Emitters().size(), 16u);
    Audio_SetEmitterGain(3, 0.5f);
    Audio_SetEmitterPosition(3, 1, 2, 3);
    const uint32_t firstSerial = Audio_EmitterSerial(3);
    EXPECT_NE(firstSerial, 0u);
    EXPECT_NE(firstSerial, Audio_EmitterSerial(2));
    Audio_FreeEmitter(3);
    EXPECT_FALSE(Audio_EmitterExists(3));
    EXPECT_EQ(Audio_EmitterSerial(3), 0u);
    Audio_SetListenerMask(5);
    EXPECT_EQ(Audio_CreateEmitter(), 3);
    // The index comes back; the emitter is another one.
    EXPECT_NE(Audio_EmitterSerial(3), 0u);
    EXPECT_NE(Audio_EmitterSerial(3), firstSerial);
    EXPECT_EQ(Audio_GetEmitterGain(3), 1.0f);
    float p[3];
    Audio_GetEmitterPosition(3, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(3), 5u);
    Audio_SetListenerMask(1);
    EXPECT_EQ(Audio_GetEmitterListenerMask(3), 5u);

    Audio_SetEmitterGain(2, -2.0f);
    EXPECT_EQ(Audio_GetEmitterGain(2), 0.0f);
    Audio_SetEmitterPitch(2, 0.0f);
    EXPECT_EQ(Audio_GetEmitterPitch(2), 0.0f);
    EXPECT_TRUE(s_errors.empty());
    Audio_SetEmitterPitch(40, -2.0f);  // a negative pitch: not even looked up
    EXPECT_TRUE(s_errors.empty());
    // Tested before it is narrowed: a negative pitch that a float would
    // make -0 is still negative.
    Audio_SetEmitterPitch(2, 0.5);
    Audio_SetEmitterPitch(2, -1e-300);
    EXPECT_EQ(Audio_GetEmitterPitch(2), 0.5f);

    // Missing emitters: the error and the stated answers.
    const std::string missing = "Audio emitter with index 40 does not exist!\n";
    EXPECT_EQ(Audio_GetEmitterPitch(40), 1.0f);
    EXPECT_EQ(Audio_GetEmitterGain(40), 0.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(40), 1u);
    EXPECT_EQ(Audio_GetEmitterBus(40), nullptr);
    Audio_SetEmitterGain(-1, 1.0f);
    Audio_FreeEmitter(40);
    EXPECT_FALSE(Audio_EmitterExists(40));
    ASSERT_EQ(s_errors.size(), 6u);
    EXPECT_EQ(s_errors[0], missing);
    EXPECT_EQ(s_errors[4], "Audio emitter with index -1 does not exist!\n");

    // An unknown falloff model is kept with its message.
    Audio_SetFalloffModel(9);
    EXPECT_EQ(Audio_GetFalloffModel(), 9);
    EXPECT_NE(Log().find("Attempting to set audio falloff to unknown model"), std::string::npos);

    // The listener table.
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
    Audio_SetMasterGain(0, -0.5f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
}

// A looping sine on an emitter: each falloff model attenuates it as the
// mixer's law says at the emitter's distance, relative to model 0.
TEST_F(EmitterTest, FalloffModelsAtADistance)
{
    LoadTone();
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterFalloff(e, 100.0f, 1000.0f, 1.0f);
    Audio_SetEmitterPosition(e, 0.0f, 0.0f, 300.0f);
    ASSERT_GE(PlayOn(e), kVoiceIdBase);
    const std::pair<double, double> plain = Levels();
    ASSERT_GT(plain.first, 0.05);
    Audio_StopAll(true);
    for (int model = 1; model <= 8; ++model) {
        Audio_SetFalloffModel(model);
        const int32_t voice = PlayOn(e);
        ASSERT_GE(voice, kVoiceIdBase);
        const std::pair<double, double> level = Levels();
        const double want = Mix_Attenuation(0xD000 + model, 300.0f, 100.0f, 1000.0f, 1.0f);
        EXPECT_NEAR(level.first / plain.first, want, 0.01) << "model " << model;
        Audio_StopAll(true);
    }
}

// Position reaches the voice at the next tick, gain at once; turning the
// listener round swaps the sides; the master gain scales everything.
TEST_F(EmitterTest, PositionGainListenerAndMasterGain)
{
    LoadTone();
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 50.0f, 0.0f, 0.0f);
    const int32_t voice = PlayOn(e);
    ASSERT_GE(voice, kVoiceIdBase);
    auto [l0, r0] = Levels();
    EXPECT_GT(l0, 2.0 * r0);  // the listener looks along +z: +x is on the left

    Audio_SetEmitterPosition(e, -50.0f, 0.0f, 0.0f);
    auto [l1, r1] = Levels();
    EXPECT_NEAR(l1, l0, 1e-6);  // not moved yet
    Audio_UpdateEmitters();
    auto [l2, r2] = Levels();
    EXPECT_GT(r2, 2.0 * l2);

    const float flipped[6] = {0, 0, -1, 0, 1, 0};
    Audio_SetListenerOrientation(0, flipped);
    Audio_Listener()->Update();
    auto [l3, r3] = Levels();
    EXPECT_GT(l3, 2.0 * r3);

    Audio_SetEmitterGain(e, 0.5f);
    EXPECT_NEAR(SourceGain(Audio_FindVoice(voice)), 0.5f, 1e-6f);
    auto [l4, r4] = Levels();
    EXPECT_NEAR(l4 / l3, 0.5, 0.01);
    Audio_SetMasterGain(0, 0.5f);
    auto [l5, r5] = Levels();
    EXPECT_NEAR(l5 / l4, 0.5, 0.01);
    (void)r1;
    (void)r4;
    (void)r5;

    // A voice whose source has stopped leaves the list at the next tick;
    // freeing the emitter soft-stops the others.
    const int32_t second = PlayOn(e);
    CNoise* v = Audio_FindVoice(second);
    ASSERT_NE(v, nullptr);
    alSourceStop(Audio_SourceName(v));
    Audio_UpdateEmitters();
    EXPECT_FALSE(v->active);
    CEmitter* emitter = Audio_GetEmitter(e);
    EXPECT_EQ(std::count(emitter->voices.begin(), emitter->voices.end(), v), 0);
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    EXPECT_EQ(Audio_FindVoice(voice), nullptr);  // stopping: no longer found
}

TEST_F(EmitterTest, SoundAndVoiceProperties)
{
    GameDataBuilder game;
    game.sounds = {ToneSound("snd_tone", 0, 2.0)};
    LoadSounds(game, 4);
    EXPECT_NEAR(Audio_SoundLength(0), 2.0f, 1e-4f);
    Audio_SoundSetTrackPosition(0, 2.0f);
    EXPECT_EQ(Audio_SoundGetTrackPosition(0), 0.0f);
    Audio_SoundSetTrackPosition(0, 1.5f);
    EXPECT_EQ(Audio_SoundGetTrackPosition(0), 1.5f);
    Audio_SoundSetTrackPosition(0, -1.0f);
    EXPECT_EQ(Audio_SoundGetTrackPosition(0), 0.0f);

    Audio_SoundLoopStart(0, 1.0);
    Audio_SoundLoopEnd(0, 0.5);
    EXPECT_EQ(Audio_SoundGetLoopEnd(0), 1.0);
    Audio_SoundLoopEnd(0, 10.0);
    EXPECT_NEAR(Audio_SoundGetLoopEnd(0), 2.0, 1e-4);
    Audio_SoundLoopEnd(0, 0.0);
    EXPECT_EQ(Audio_SoundGetLoopEnd(0), 0.0);
    Audio_SoundLoopStart(0, 5.0);
    EXPECT_NEAR(Audio_SoundGetLoopStart(0), 2.0, 1e-4);
    Audio_SoundLoopStart(0, 0.0);

    const int32_t voice = Play(0, 1.0, true);
    ASSERT_GE(voice, kVoiceIdBase);
    Audio_SoundPitch(voice, 1000.0f);
    EXPECT_EQ(Audio_SoundGetPitch(voice), 256.0f);
    Audio_SoundPitch(voice, 0.0f);
    EXPECT_EQ(Audio_SoundGetPitch(voice), 0.0039f);
    EXPECT_EQ(Audio_SoundGetPitch(voice + 50), 1.0f);
    EXPECT_EQ(Audio_SoundGetListenerMask(voice + 50), 1u);
    EXPECT_EQ(Audio_SoundLength(voice + 50), -1.0f);
    EXPECT_TRUE(Audio_SoundGetLoop(voice));
    Audio_SoundLoop(0, false);  // a sound id: nothing
    EXPECT_FALSE(Audio_SoundGetLoop(0));
    EXPECT_TRUE(Audio_SoundGetLoop(voice));
    EXPECT_STREQ(Audio_GetName(voice), "snd_tone");
    EXPECT_STREQ(Audio_GetName(100000), "<undefined>");
    EXPECT_TRUE(Audio_Exists(voice));
    EXPECT_EQ(Audio_GetType(0), 0);
    EXPECT_EQ(Audio_SoundGetAudioGroup(voice), 0);

    // A fade moves once per tick, and the tick hands the value reached to
    // the voice's source; a gain of -2 at once silences. The fade is long
    // (100 s) so that the tick lands inside it however busy the machine,
    // and the clock is seen to move before the tick.
    Audio_SoundGain(voice, 0.5f, 100000);
    EXPECT_EQ(Audio_SoundGetGain(voice), 1.0f);
    const int64_t started = Timing_Time();
    while (Timing_Time() < started + 2000) Thread_Sleep(1);
    EXPECT_EQ(Audio_SoundGetGain(voice), 1.0f);
    Audio_Tick();
    const float faded = Audio_SoundGetGain(voice);
    EXPECT_LT(faded, 1.0f);
    EXPECT_GT(faded, 0.5f);
    EXPECT_EQ(SourceGain(Audio_FindVoice(voice)), faded);
    Audio_SoundGain(0, -2.0f, 0);
    EXPECT_EQ(Audio_SoundGetGain(0), 0.0f);
    EXPECT_EQ(SourceGain(Audio_FindVoice(voice)), 0.0f);

    Audio_SoundSetTrackPosition(200000, 1.0f);
    EXPECT_NE(Log().find("not supported on sound queues"), std::string::npos);
}

// Every tick hands the listener to the layer, changed or not; an error the
// layer holds then is reported as the listener's.
TEST_F(EmitterTest, EveryTickPassesTheListener)
{
    Audio_SetListenerPosition(0, 3.0f, 4.0f, 5.0f);
    Audio_Tick();
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerf(AL_GAIN, -1.0f);  // refused: the error waits for the tick
    Log().clear();
    Audio_Tick();
    float at[3] = {};
    alGetListenerfv(AL_POSITION, at);
    EXPECT_EQ(at[0], 3.0f);
    EXPECT_EQ(at[1], 4.0f);
    EXPECT_EQ(at[2], 5.0f);
    EXPECT_NE(Log().find("Error setting listener position 40963\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Audio_Tick Start"), std::string::npos) << Log();
}
