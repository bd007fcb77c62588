// Voices and plays on a small pool: voice ids, allocation order and
// stealing, soft stops across ticks, pause and resume, the channel count,
// the requests' defaults, clamps and refusals, and the effective gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Audio_VoiceFixture.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/RefString.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "sound/Audio_Emitter.h"

namespace {

GameDataBuilder ThreeTones()
{
    GameDataBuilder game;
    game.sounds = {ToneSound("snd_a"), ToneSound("snd_b"), ToneSound("snd_c")};
    return game;
}

TEST(VoiceIds, PlayQueueIdsAreTheirRangeAlone)
{
    const struct {
        int32_t id;
        bool queue;
    } cases[] = {{199999, false}, {200000, true}, {299999, true}, {300000, false},
                 {-1, false},     {INT32_MIN, false}, {INT32_MIN + 199999, false}, {INT32_MAX, false}};
    for (const auto& c : cases) EXPECT_EQ(Audio_IsPlayQueueId(c.id), c.queue) << c.id;
}

TEST_F(VoiceTest, IdsRiseAndAFullPoolStealsTheLowestPriorityStrictlyBelow)
{
    LoadSounds(ThreeTones(), 4);
    const double priorities[4] = {5, 2, 2, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Play(0, priorities[i], true), m_id + i);
    const auto& pool = Audio_VoicePool();
    ASSERT_EQ(pool.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool[size_t(i)]->sourceIndex, i);

    // Nothing strictly below 2: no voice, no id used up.
    EXPECT_EQ(Play(1, 2.0), -1);
    // Two voices share the lowest priority: the earlier one goes, and its
    // play ends as stopped.
    EXPECT_EQ(Play(1, 3.0), m_id + 4);
    EXPECT_EQ(pool[1]->voiceId, m_id + 4);
    EXPECT_EQ(pool[2]->voiceId, m_id + 2);
    const std::vector<WatchedPlay> ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].voiceId, m_id + 1);
    EXPECT_TRUE(ended[0].wasStopped);

    // An ordinary request never steals a voice the streamer serves.
    pool[2]->usesStreamer = true;
    pool[2]->priority = -5.0f;
    EXPECT_EQ(Play(2, 6.0), m_id + 5);
    EXPECT_EQ(pool[1]->voiceId, m_id + 5);
    EXPECT_EQ(pool[2]->voiceId, m_id + 2);
    pool[2]->usesStreamer = false;
}

TEST_F(VoiceTest, FreeVoicesAreReusedBeforeThePoolGrows)
{
    LoadSounds(ThreeTones(), 8);
    const int32_t first = Play(0);
    Play(1);
    const int32_t looping = Play(2, 1.0, true);
    ASSERT_EQ(Audio_VoicePool().size(), 3u);
    MixToEnd();  // the first two have finished, the third loops
    EXPECT_FALSE(Audio_IsPlaying(first));
    EXPECT_TRUE(Audio_IsPlaying(looping));
    // An inactive voice comes first, then a finished one (reset in place);
    // the pool grows only when neither is left.
    Audio_StopVoice(Audio_VoicePool()[0], true);
    EXPECT_FALSE(Audio_VoicePool()[0]->active);
    EXPECT_EQ(Play(0), m_id + 3);
    EXPECT_EQ(Audio_VoicePool()[0]->voiceId, m_id + 3);
    EXPECT_EQ(Play(0), m_id + 4);
    EXPECT_EQ(Audio_VoicePool()[1]->voiceId, m_id + 4);
    EXPECT_EQ(Audio_VoicePool().size(), 3u);
    EXPECT_EQ(Play(0), m_id + 5);
    EXPECT_EQ(Audio_VoicePool().size(), 4u);
}

// Voice ids are looked up through a table of 1024 slots by the id's low
// bits: a voice whose slot a later id took is still found, a voice given a
// newer id is no longer found by its old one, and ids never given out or
// of stopping voices find nothing.
TEST_F(VoiceTest, VoiceIdsAreFoundWhileTheirVoicePlays)
{
    LoadSounds(ThreeTones(), 4);
    const int32_t looping = Play(0, 1.0, true);
    ASSERT_EQ(looping, m_id);
    const int32_t reused = Play(1);
    CNoise* loopVoice = Audio_FindVoice(looping);
    ASSERT_NE(loopVoice, nullptr);
    // The next play takes the id 1024 above the looping voice's: its slot.
    while (Audio_TakeVoiceId() < looping + 1023) {
    }
    const int32_t sharing = Play(2, 1.0, true);
    ASSERT_EQ(sharing, looping + 1024);
    EXPECT_EQ(Audio_FindVoice(looping), loopVoice);
    EXPECT_EQ(Audio_FindVoice(sharing)->voiceId, sharing);
    // The second voice, finished and played again, answers to its new id.
    CNoise* second = Audio_FindVoice(reused);
    ASSERT_NE(second, nullptr);
    Audio_StopVoice(second, true);
    EXPECT_EQ(Audio_FindVoice(reused), nullptr);
    const int32_t again = Play(1);
    EXPECT_EQ(Audio_FindVoice(again), second);
    EXPECT_EQ(Audio_FindVoice(reused), nullptr);
    EXPECT_EQ(Audio_FindVoice(again + 1), nullptr);
    EXPECT_EQ(Audio_FindVoice(again + 1024), nullptr);
    EXPECT_EQ(Audio_FindVoice(0), nullptr);
    // A voice whose soft stop runs is not found.
    Audio_StopVoice(loopVoice, false);
    EXPECT_EQ(Audio_FindVoice(looping), nullptr);
}

TEST_F(VoiceTest, SoftStopSilencesAtOnceAndEndsOnTheSecondTick)
{
    LoadSounds(ThreeTones(), 4);
    const int32_t id = Play(0, 1.0, true);
    CNoise* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(SourceGain(voice), 1.0f);

    Audio_StopSound(id);
    EXPECT_EQ(SourceGain(voice), 0.0f);
    EXPECT_EQ(voice->priority, kStoppingPriority);
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_FALSE(Audio_IsPlaying(0));
    // Reported at once as stopped; a second stop adds nothing.
    Audio_StopSound(id);
    Audio_StopVoice(voice, false);
    std::vector<WatchedPlay> ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].wasStopped);

    Audio_UpdateVoices();
    EXPECT_TRUE(voice->active);
    EXPECT_EQ(State(voice), AL_PLAYING);
    EXPECT_EQ(SourceGain(voice), 0.0f);  // no new gain while stopping
    Audio_UpdateVoices();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(State(voice), AL_STOPPED);
    // The stop at once that ends it reports nothing further.
    EXPECT_TRUE(Ended().empty());
}

TEST_F(VoiceTest, PauseResumeAndThePlayingQueries)
{
    LoadSounds(ThreeTones(), 4);
    const int32_t a = Play(0, 1.0, true);
    const int32_t b = Play(0, 1.0, true);
    Audio_PauseSound(a);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
    EXPECT_TRUE(Audio_IsPaused(0));  // some voice of the sound is paused
    EXPECT_TRUE(Audio_IsPlaying(a));  // paused counts as playing
    // Pausing the paused one again, or resuming the playing one, does nothing.
    Audio_PauseSound(a);
    Audio_ResumeSound(b);
    EXPECT_EQ(State(Audio_FindVoice(b)), AL_PLAYING);
    EXPECT_EQ(Log().find("Error"), std::string::npos);
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(0));
    Audio_PauseAll();
    EXPECT_TRUE(Audio_IsPaused(b));
    // A voice in a soft stop still answers "paused" for its sound.
    Audio_StopSound(b);
    Audio_ResumeSound(a);
    EXPECT_TRUE(Audio_IsPaused(0));
    EXPECT_FALSE(Audio_IsPlaying(b));
    // A sound id stops each voice that has not been stopped at once.
    Audio_StopVoice(Audio_FindVoice(a), true);
    Audio_StopSound(0);
    EXPECT_FALSE(Audio_VoicePool()[0]->active);
    EXPECT_EQ(Audio_VoicePool()[0]->stopCountdown, 0);
}

TEST_F(VoiceTest, ChannelCountRoundsUpAndRebuildsThePool)
{
    LoadSounds(ThreeTones(), 128);
    struct Case {
        int32_t asked, granted;
    };
    Audio_SetChannelCount(128);
    EXPECT_EQ(Log().find("channel count"), std::string::npos);
    Play(0, 1.0, true);
    Play(1, 1.0, true);
    const uint32_t names[2] = {Audio_SourceName(Audio_VoicePool()[0]), Audio_SourceName(Audio_VoicePool()[1])};
    // Past the largest multiple of 4 a 32-bit count holds, the count stays there.
    for (const Case& c : {Case{1, 4}, Case{6, 8}, Case{2, 4}, Case{3, 4}, Case{-7, 4}, Case{8, 8},
                          Case{INT32_MAX, 2147483644}, Case{2147483641, 2147483644}, Case{9, 12}}) {
        SCOPED_TRACE(c.asked);
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_ChannelCount(), c.granted);
    }
    EXPECT_NE(Log().find("Audio setting channel count to 4\n"), std::string::npos);
    EXPECT_NE(Log().find("Audio setting channel count to 12\n"), std::string::npos);
    // Every play not yet reported ends as stopped, by ascending source name.
    const std::vector<WatchedPlay> ended = Ended();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].voiceId, names[0] < names[1] ? m_id : m_id + 1);
    EXPECT_TRUE(ended[0].wasStopped && ended[1].wasStopped);
    // Old ids match nothing; the next play is the new pool's first voice.
    EXPECT_TRUE(Audio_VoicePool().empty());
    EXPECT_FALSE(Audio_IsPlaying(m_id));
    EXPECT_EQ(Play(2), m_id + 2);
    EXPECT_EQ(Audio_VoicePool()[0]->sourceIndex, 0);
}

TEST_F(VoiceTest, RefusalsLogTheirReasonAndTakeNoVoiceId)
{
    GameDataBuilder game = ThreeTones();
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    game.sounds.push_back(ToneSound("snd_music", 1));
    game.sounds.push_back(GameDataSound{});  // no data: its start fails
    game.sounds.back().name = "snd_empty";
    LoadSounds(game, 4);
    Audio_Emitters().push_back(std::make_unique<CEmitter>());
    Audio_Emitters()[0]->active = false;

    struct Case {
        const char* name;
        int32_t kind, sound, emitter;
        const char* message;
    };
    const Case cases[] = {
        {"no sound", AUDIOPLAY_PLAIN, -1, -1, "Error: No sound found for asset index -1\n"},
        {"beyond the table", AUDIOPLAY_PLAIN, 9, -1, "Error: No sound found for asset index 9\n"},
        {"group not loaded", AUDIOPLAY_PLAIN, 3, -1, "Error: Audio group for snd_music (1) is not loaded\n"},
        {"no emitter", AUDIOPLAY_ON_EMITTER, 0, 3, "Error: No emitter found for index 3\n"},
        {"inactive emitter", AUDIOPLAY_ON_EMITTER, 0, 0, "Error: Emitter 0 is inactive\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        AudioPlayParams request;
        if (c.kind == AUDIOPLAY_ON_EMITTER) AudioPlayParams_InitOnEmitter(request, c.emitter, c.sound, false, 1.0);
        else AudioPlayParams_Init(request, c.sound, 1.0, false);
        EXPECT_EQ(AudioPlayParams_Play(request), -1);
        EXPECT_EQ(Log(), c.message);
    }
    EXPECT_EQ(Play(0), m_id);
    // A failed start uses up its id and leaves its voice inactive.
    EXPECT_EQ(Play(4), -1);
    EXPECT_EQ(Play(0), m_id + 2);
    EXPECT_TRUE(Ended().empty());

    Audio_SetEnabledFlag(false);
    Log().clear();
    EXPECT_EQ(Play(0), -1);
    EXPECT_EQ(Log(), "");
    Audio_Emitters().clear();
}

TEST_F(VoiceTest, StructRequestsTakeTheirDefaultsAndClamps)
{
    LoadSounds(ThreeTones(), 4);
    Audio_GetSound(1)->trackPosition = 0.05f;
    auto structOf = [](std::initializer_list<std::pair<const char*, RValue>> members) {
        RValue v = RValue_Undefined();
        JS_ObjectConstruct(&v);
        for (const auto& [name, value] : members) JS_Put(v.obj, &value, name, false);
        return v.obj;
    };
    auto real = [](double d) {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    };
    AudioPlayParams r;
    AudioPlayParams_FromStruct(r, structOf({{"sound", real(1)}}));
    EXPECT_EQ(r.kind, AUDIOPLAY_PLAIN);
    EXPECT_EQ(r.soundId, 1);
    EXPECT_EQ(r.priority, 0.0f);
    EXPECT_FALSE(r.loop);
    EXPECT_EQ(r.gain, 1.0f);
    EXPECT_EQ(r.offset, -1.0f);
    EXPECT_EQ(r.pitch, 1.0f);
    EXPECT_EQ(r.listenerMask, 1u);
    const int32_t id = AudioPlayParams_Play(r);
    ASSERT_EQ(id, m_id);
    EXPECT_EQ(Audio_FindVoice(id)->GetStartOffset(), 0.05f);

    RValue text = RValue_Undefined();
    RValue_InitString(&text, "snd_a");
    AudioPlayParams_FromStruct(r, structOf({{"sound", text}, {"gain", real(-2)}, {"pitch", real(0)},
                                            {"offset", real(-0.5)}, {"loop", real(NAN)},
                                            {"listener_mask", real(4294967298.0)}}));
    RValue_Release(&text);
    EXPECT_EQ(r.soundId, -1);
    EXPECT_EQ(r.sound, nullptr);
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_EQ(r.pitch, 0.0f);
    EXPECT_EQ(r.offset, 0.0f);
    EXPECT_TRUE(r.loop);
    EXPECT_EQ(r.listenerMask, 2u);
    AudioPlayParams_FromStruct(r, structOf({{"sound", real(0)}, {"offset", real(-1)}, {"gain", real(NAN)}}));
    EXPECT_EQ(r.offset, -1.0f);
    EXPECT_EQ(r.gain, 0.0f);

    RValue position = RValue_Undefined();
    position.kind = VALUE_OBJECT;
    position.obj = structOf({{"x", real(5)}});
    AudioPlayParams_FromStruct(r, structOf({{"sound", real(0)}, {"position", position}}));
    EXPECT_EQ(r.kind, AUDIOPLAY_AT);
    EXPECT_EQ(r.x, 5.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.falloffRef, 0.0f);
    EXPECT_EQ(r.falloffMax, 1.0f);
    EXPECT_EQ(r.falloffFactor, 1.0f);
    // With an emitter the position is not read.
    AudioPlayParams_FromStruct(r, structOf({{"sound", real(0)}, {"emitter", real(2)}, {"position", position}}));
    EXPECT_EQ(r.kind, AUDIOPLAY_ON_EMITTER);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.emitter, nullptr);
}

TEST_F(VoiceTest, EffectiveGainIsVoiceSoundEmitterAndGroup)
{
    GameDataBuilder game = ThreeTones();
    game.audioGroups = {"audiogroup_default"};
    LoadSounds(game, 4);
    Audio_Emitters().push_back(std::make_unique<CEmitter>());
    CEmitter& emitter = *Audio_Emitters()[0];
    emitter.gain = 0.5f;
    emitter.listenerMask = 6;
    Audio_GetSound(0)->gain.Set(0.5f, 0);
    AudioGroup::SetGain(0, 0.5f, 0);
    AudioPlayParams request;
    AudioPlayParams_InitOnEmitter(request, 0, 0, true, 1.0);
    EXPECT_EQ(request.listenerMask, 6u);
    request.gain = 0.5f;
    const int32_t id = AudioPlayParams_Play(request);
    CNoise* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->emitter, &emitter);
    EXPECT_EQ(SourceGain(voice), 0.0625f);
    // The tick applies a changed factor.
    AudioGroup::SetGain(0, 1.0f, 0);
    Audio_UpdateVoices();
    EXPECT_EQ(SourceGain(voice), 0.125f);
    // A plain play is source-relative at the origin within 100000.
    const int32_t plain = Play(1);
    float distance = 0.0f;
    alGetSourcef(Audio_SourceName(Audio_FindVoice(plain)), AL_MAX_DISTANCE, &distance);
    EXPECT_EQ(distance, 100000.0f);
    Audio_StopVoice(voice, true);
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(emitter.voices, std::vector<CNoise*>{nullptr});
    Audio_Emitters().clear();
}

// The play builtins: argument counts decide the optional values.
class SoundBuiltinTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        int id;
        if (!Function_Find("audio_play_sound", &id)) Function_Sound_Init();
        Error_State().headless = true;
        Error_State().showDialogs = false;
        Error_SetQuitHook([] {});
    }
    void TearDown() override
    {
        Error_ResetRun();
        Error_SetQuitHook(nullptr);
        VoiceTest::TearDown();
    }
    // Arguments: NAN stands for undefined.
    static RValue Call(const char* name, std::vector<double> args)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> values;
        for (double d : args) {
            RValue v = RValue_Undefined();
            if (!std::isnan(d)) v.InitReal(d);
            values.push_back(v);
        }
        std::vector<RValue*> pointers;
        for (RValue& v : values) pointers.push_back(&v);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, int(values.size()), id, pointers.data());
        return result;
    }
};

TEST_F(SoundBuiltinTest, OptionalArgumentsFollowTheCount)
{
    LoadSounds(ThreeTones(), 8);
    EXPECT_EQ(Call("audio_play_sound", {0, 1}).Kind(), VALUE_UNDEFINED);
    EXPECT_NE(std::string(Error_LastText()).find("audio_play_sound requires at least 3 arguments"), std::string::npos);
    Error_ResetRun();

    struct Case {
        const char* name;
        std::vector<double> args;
        float gain, offset, pitch;
        uint32_t mask;
    };
    const Case cases[] = {
        {"three", {0, 1, 1}, 1.0f, -1.0f, 1.0f, 1},
        {"seven", {0, 1, 1, 0.5, 0.02, 2, 3}, 0.5f, 0.02f, 2.0f, 3},
        {"eight: none", {0, 1, 1, 0.5, 0.02, 2, 3, 9}, 1.0f, -1.0f, 1.0f, 1},
        {"undefined keeps the default, below 0 gives 0", {0, 1, 1, NAN, -3}, 1.0f, 0.0f, 1.0f, 1},
        {"gain below 0", {0, 1, 1, -2}, 0.0f, -1.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RValue result = Call("audio_play_sound", c.args);
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        const CNoise* voice = Audio_FindVoice(int32_t(result.val));
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->gain.Get(), c.gain);
        EXPECT_EQ(voice->offset, c.offset);
        EXPECT_EQ(voice->pitch, c.pitch);
        EXPECT_EQ(voice->listenerMask, c.mask);
    }
    // audio_play_sound_at's mask is its thirteenth argument.
    const RValue at = Call("audio_play_sound_at", {0, 1, 2, 3, 10, 100, 1, 0, 1, 1, 0, 1, 5});
    EXPECT_EQ(Audio_FindVoice(int32_t(at.val))->listenerMask, 5u);
    EXPECT_EQ(Call("audio_is_playing", {at.val}).val, 1.0);
    Call("audio_stop_sound", {at.val});
    EXPECT_EQ(Call("audio_is_playing", {at.val}).val, 0.0);

    // A first argument that is not a struct is never read as one.
    const RValue ext = Call("audio_play_sound_ext", {0});
    EXPECT_EQ(ext.val, -1.0);
    EXPECT_NE(std::string(Error_LastText()).find("audio_play_sound_ext argument 1"), std::string::npos);
    Error_ResetRun();

    RValue assets = Call("audio_group_get_assets", {0});
    ASSERT_EQ(assets.Kind(), VALUE_ARRAY);
    ASSERT_EQ(assets.arr->length, 3);
    EXPECT_EQ(assets.arr->ElementAt(2)->Kind(), VALUE_INT32);
    EXPECT_EQ(assets.arr->ElementAt(2)->v32, 2);
    RValue_Release(&assets);
    RValue name = Call("audio_group_name", {5});
    EXPECT_STREQ(RValue_StringText(&name), "<undefined>");
    RValue_Release(&name);

    Audio_SetNoAudio(true);
    EXPECT_EQ(Call("audio_play_sound", {0, 1, 1}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("audio_group_load_progress", {0}).Kind(), VALUE_UNDEFINED);
}

}  // namespace
