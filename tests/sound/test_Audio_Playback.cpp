// The ends of plays as game code hears of them, the audio tick's order and
// conditions, and audio groups loaded from files the writer makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Audio_VoiceFixture.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Thread.h"
#include "run/Run_Main.h"
#include "script/RefString.h"

namespace {

// The async events handed out since the last call: kind, then the map's
// entries as "key=value" in key order.
std::vector<std::string>& Handed()
{
    static std::vector<std::string> events;
    return events;
}

std::string Text(const RValue& v)
{
    if (v.Kind() == VALUE_STRING) return RValue_StringText(&v);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v.val);
    return buffer;
}

std::vector<std::string> HandOut()
{
    Handed().clear();
    Async_HandOut([](int32_t kind, int32_t map) {
        std::vector<std::string> entries;
        if (const CDS_Map* m = DsMap_Table().Get(map))
            m->ForEach([&](const DsMapEntry& e) { entries.push_back(Text(e.key) + "=" + Text(e.value)); });
        std::sort(entries.begin(), entries.end());
        std::string line = std::to_string(kind) + ":";
        for (const std::string& entry : entries) line += " " + entry;
        Handed().push_back(line);
    });
    return Handed();
}

class PlaybackTest : public VoiceTest {
protected:
    void TearDown() override
    {
        HandOut();
        VoiceTest::TearDown();
    }
    void LoadTones() { LoadSounds(Tones(), 4); }
    static GameDataBuilder Tones()
    {
        GameDataBuilder game;
        game.sounds = {ToneSound("snd_a"), ToneSound("snd_b")};
        return game;
    }
    // One ended play as "voice offset:was_stopped" (voice ids counted from
    // the test's first).
    std::vector<std::string> EndedText()
    {
        std::vector<std::string> out;
        for (const WatchedPlay& p : Ended())
            out.push_back(std::to_string(p.voiceId - m_id) + ":" + (p.wasStopped ? "1" : "0"));
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(PlaybackTest, EachWatchedPlayEndsOnceInTheOrderOfItsEnd)
{
    LoadTones();
    // Runs to its end: not stopped.
    Play(0);
    MixToEnd();
    EXPECT_EQ(EndedText(), Lines{"0:0"});
    // Ran out, then stopped before the tick: the end was noted first.
    Play(0);
    MixToEnd();
    Audio_StopSound(0);
    Audio_StopAll(true);
    EXPECT_EQ(EndedText(), Lines{"1:0"});
    // Two plays on one source before a tick: the first ran out, the second
    // was stopped; oldest first.
    Play(1);
    MixToEnd();
    const int32_t second = Play(1);
    EXPECT_EQ(Audio_FindVoice(second)->sourceIndex, 0);
    Audio_StopSound(second);
    EXPECT_EQ(EndedText(), (Lines{"2:0", "3:1"}));
    // A loop ends only by a stop.
    const int32_t loop = Play(0, 1.0, true);
    MixToEnd();
    EXPECT_TRUE(EndedText().empty());
    Audio_StopSound(loop);
    EXPECT_EQ(EndedText(), Lines{"4:1"});
}

TEST_F(PlaybackTest, TheTickPostsTheEndsAsEventsAfterSeedingTheMixTime)
{
    LoadTones();
    ALC_SetLastMixTime(0);
    Audio_Tick();
    EXPECT_NE(ALC_LastMixTime(), 0);
    EXPECT_NE(ALC_TickTime(), 0);
    const int32_t id = Play(1, 1.0, true);
    Audio_StopSound(id);
    Play(0);
    MixToEnd();
    EXPECT_TRUE(HandOut().empty());
    Audio_Tick();
    const std::string stopped = "80: asset_id=1 sound_id=" + std::to_string(id) + " was_stopped=1";
    const std::string ended = "80: asset_id=0 sound_id=" + std::to_string(id + 1) + " was_stopped=0";
    EXPECT_EQ(HandOut(), (Lines{stopped, ended}));
    // The soft stop ends on the second tick after it.
    EXPECT_TRUE(Audio_VoicePool()[0]->active);
    Audio_Tick();
    EXPECT_FALSE(Audio_VoicePool()[0]->active);
    EXPECT_TRUE(HandOut().empty());

    // With audio off the tick posts nothing, not even ends already noted.
    Audio_StopSound(Play(0, 1.0, true));
    Audio_SetEnabledFlag(false);
    Audio_Tick();
    EXPECT_TRUE(HandOut().empty());
    Audio_SetEnabledFlag(true);
    Audio_Tick();
    EXPECT_EQ(HandOut().size(), 1u);
}

TEST_F(PlaybackTest, SoundGainsFadeWithTheTick)
{
    LoadTones();
    const int32_t id = Play(0, 1.0, true);
    Audio_GetSound(0)->gain.Set(0.0f, 40);
    Audio_Tick();
    const float early = SourceGain(Audio_FindVoice(id));
    EXPECT_GT(early, 0.0f);
    Thread_Sleep(60);
    Audio_Tick();
    EXPECT_EQ(SourceGain(Audio_FindVoice(id)), 0.0f);
}

// Groups ------------------------------------------------------------------

class GroupTest : public PlaybackTest {
protected:
    // Three sounds in group 1, one in group 0, group 2 named without a
    // file; the game file and the group files go into a folder of this
    // test, which serves as the bundle.
    void LoadGroups(bool writeGroupFile = true)
    {
        UseTestFolderAsBundle();
        m_folder = TempPath("_bundle/");
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        s_folder = m_folder;
        m_gamePath = m_folder + "game.win";
        m_game.audioGroups = {"audiogroup_default", "audiogroup_music", "audiogroup_voices"};
        m_game.sounds = {ToneSound("snd_zero"), ToneSound("snd_m1", 1), ToneSound("snd_m2", 1),
                         ToneSound("snd_m3", 1), ToneSound("snd_v", 2)};
        if (writeGroupFile) WriteGroupFile(1, m_game.BuildAudioGroupFile(1));
        LoadSounds(m_game, 8);
    }
    void WriteGroupFile(int32_t id, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(m_folder + AudioGroup_FileName(id), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Ticks until the group has loaded (at most two seconds).
    bool TickUntilLoaded(int32_t id)
    {
        for (int i = 0; i < 400 && !AudioGroup::IsLoaded(id); ++i) {
            Audio_Tick();
            if (!AudioGroup::IsLoaded(id)) Thread_Sleep(5);
        }
        return AudioGroup::IsLoaded(id);
    }

    std::string m_folder;
    GameDataBuilder m_game;
};

TEST_F(GroupTest, LoadPlayUnloadWhilePlayingAndLoadAgain)
{
    LoadGroups();
    EXPECT_FALSE(AudioGroup::Load(0));
    EXPECT_TRUE(AudioGroup::IsLoaded(0));
    EXPECT_EQ(AudioGroup::GetLoadProgress(0), 100.0);
    EXPECT_STREQ(AudioGroup::GetName(1), "audiogroup_music");
    EXPECT_STREQ(AudioGroup::GetName(3), "<undefined>");
    EXPECT_EQ(Play(1), -1);

    ASSERT_TRUE(AudioGroup::Load(1)) << Log();
    EXPECT_NE(Log().find("Audio group 1 -> Loading...\n"), std::string::npos);
    EXPECT_FALSE(AudioGroup::Load(1));
    EXPECT_FALSE(AudioGroup::Unload(1));
    ASSERT_TRUE(TickUntilLoaded(1));
    EXPECT_NE(Log().find("Audio group 1 -> Loaded\n"), std::string::npos);
    EXPECT_EQ(AudioGroup::GetLoadProgress(1), 100.0);
    EXPECT_EQ(HandOut(), Lines{"72: group_id=1 type=audiogroup_load"});
    Audio_Tick();
    EXPECT_TRUE(HandOut().empty());  // once per load

    const int32_t id = Play(2, 1.0, true);
    ASSERT_GE(id, m_id);
    const uint32_t buffer = uint32_t(Audio_GetSound(2)->alBuffer);
    EXPECT_TRUE(alIsBuffer(buffer));
    EXPECT_TRUE(Audio_IsPlaying(id));
    ASSERT_TRUE(AudioGroup::Unload(1));
    EXPECT_NE(Log().find("Audio group 1 -> Unloading...\n"), std::string::npos);
    // The group's voices were stopped softly; the data stays until they end.
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_FALSE(AudioGroup::Load(1));
    AudioGroup::Update();
    EXPECT_EQ(AudioGroup::GetGroup(1)->state, AUDIOGROUP_UNLOADING);
    EXPECT_NE(Audio_GetSound(2)->data, nullptr);
    // Two ticks end the soft stop; the third finds the group silent.
    Audio_Tick();
    Audio_Tick();
    EXPECT_EQ(AudioGroup::GetGroup(1)->state, AUDIOGROUP_UNLOADING);
    Audio_Tick();
    EXPECT_EQ(AudioGroup::GetGroup(1)->state, AUDIOGROUP_UNLOADED);
    EXPECT_NE(Log().find("Audio group 1 -> Unloaded\n"), std::string::npos);
    EXPECT_EQ(Audio_GetSound(2)->data, nullptr);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(Play(2), -1);

    ASSERT_TRUE(AudioGroup::Load(1));
    ASSERT_TRUE(TickUntilLoaded(1));
    EXPECT_GE(Play(3), m_id);
}

TEST_F(GroupTest, ProgressGainsAndRefusedFiles)
{
    LoadGroups(false);
    AudioGroupRecord& music = *AudioGroup::GetGroup(1);
    ASSERT_EQ(music.soundCount, 3);
    music.state = AUDIOGROUP_LOADING;
    music.loadThread = std::make_unique<CThread>();
    for (double expected : {33.0, 66.0, 100.0}) {
        music.SoundLoaded();
        EXPECT_EQ(AudioGroup::GetLoadProgress(1), expected);
    }
    music.loadThread.reset();
    music.state = AUDIOGROUP_UNLOADED;
    EXPECT_EQ(AudioGroup::GetLoadProgress(1), 0.0);

    // The save area is found (and named on the console) the first time a
    // file name is resolved: find it before the log is read.
    GetSavePrePend();
    Log().clear();
    EXPECT_FALSE(AudioGroup::Load(1));
    EXPECT_EQ(Log(), "Failed to load audiogroup1.dat\n");
    std::vector<uint8_t> file = m_game.BuildAudioGroupFile(1);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    for (const Case& c : {Case{"tag", 8, 0x4F445541u ^ 1u}, Case{"size 0", 12, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = file;
        WriteU32(bad, uint32_t(c.at), c.value);
        WriteGroupFile(1, bad);
        Log().clear();
        EXPECT_FALSE(AudioGroup::Load(1));
        EXPECT_EQ(Log(), "Format error loading audiogroup1.dat\n");
        EXPECT_EQ(music.state, AUDIOGROUP_UNLOADED);
    }
    WriteGroupFile(1, {'F', 'O', 'R', 'M'});
    EXPECT_FALSE(AudioGroup::Load(1));
    // Entries past the file's end leave their sounds without data.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 40);
    WriteGroupFile(1, cut);
    ASSERT_TRUE(AudioGroup::Load(1));
    ASSERT_TRUE(TickUntilLoaded(1));
    EXPECT_NE(Log().find("lies outside the file"), std::string::npos);
    EXPECT_EQ(Play(3), -1);

    struct GainCase {
        float gain;
        int32_t ms;
        float target;
    };
    for (const GainCase& c : {GainCase{-1.0f, 500, 0.0f}, GainCase{0.5f, 0, 0.5f}, GainCase{NAN, -3, 0.0f}}) {
        AudioGroup::SetGain(2, c.gain, c.ms);
        EXPECT_EQ(AudioGroup::GetGroup(2)->gain.Target(), c.target);
    }
    EXPECT_EQ(AudioGroup::GetGain(2), 0.0f);
    EXPECT_EQ(AudioGroup::GetGain(9), 1.0f);
}

// A load still running when the sounds are freed (at shutdown): the load
// thread is waited for before anything it uses goes away.
TEST_F(GroupTest, FreeingDuringALoadWaitsForItsThread)
{
    LoadGroups();
    ASSERT_TRUE(AudioGroup::Load(1));
    Audio_FreeSounds();
    EXPECT_EQ(AudioGroup::Count(), 0);
}

}  // namespace
