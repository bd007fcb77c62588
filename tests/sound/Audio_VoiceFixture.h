// Sounds from a writer-made game file, played on a small source pool of a
// test device that the test mixes itself.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio_TestLayer.h"
#include "GameFile_Fixture.h"
#include "file/LoadSave.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"

inline GameDataSound ToneSound(const std::string& name, int32_t group = 0, double seconds = 0.1)
{
    GameDataSound sound;
    sound.name = name;
    sound.group = group;
    sound.bytes = GameData_SineWav(1000.0, seconds, 48000, 0.5);
    return sound;
}

class VoiceTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        // Audio runs, as the options chunk of a game with sound says.
        Audio_SetEnabledFlag(true);
        m_layer = std::make_unique<TestLayer>();
        std::vector<WatchedPlay> stale;
        EndOfPlaybackManager::TakeEnded(stale);
        // Voice ids are never reset in a run: the test's ids count from here.
        m_id = Audio_TakeVoiceId() + 1;
    }
    void TearDown() override
    {
        Audio_DeleteSources();
        Audio_FreeSounds();
        EndOfPlaybackManager::Clear();
        m_layer.reset();
        LoadSave_Settings().bundleFolder = m_savedBundle;
        Audio_SetEnabledFlag(false);
        Audio_SetNoAudio(false);
        GameFileTest::TearDown();
    }
    // Loads the game's sounds, prepares group 0 and makes `channels`
    // sources.
    void LoadSounds(GameDataBuilder game, int32_t channels)
    {
        if (game.rooms.empty()) game.rooms.emplace_back().name = "room_start";
        ASSERT_TRUE(Load(game)) << Log();
        ASSERT_TRUE(LoadGameData()) << Log();
        Audio_PrepareSounds();
        Audio_CreateSources(channels);
    }
    // Plays a sound plainly.
    static int32_t Play(int32_t sound, double priority = 1.0, bool loop = false)
    {
        AudioPlayParams request;
        AudioPlayParams_Init(request, sound, priority, loop);
        return AudioPlayParams_Play(request);
    }
    static int32_t State(const CNoise* voice)
    {
        int32_t state = 0;
        alGetSourcei(Audio_SourceName(voice), AL_SOURCE_STATE, &state);
        return state;
    }
    // The gain last set on the voice's source (AL_GAIN reads the gain the
    // mixer has reached).
    static float SourceGain(const CNoise* voice)
    {
        ALCLock hold;
        const ALsource* s = hold.ctx ? ALC_FindSource(hold.ctx, Audio_SourceName(voice)) : nullptr;
        return s ? s->gain : -1.0f;
    }
    static std::vector<WatchedPlay> Ended()
    {
        std::vector<WatchedPlay> ended;
        EndOfPlaybackManager::TakeEnded(ended);
        return ended;
    }
    // Mixes until every playing source of the pool has run out (at most a
    // second of blocks).
    void MixToEnd()
    {
        for (int i = 0; i < 100; ++i) m_layer->Block(480);
    }
    // The group files are read from the bundle: the folder of the game file.
    void UseTestFolderAsBundle()
    {
        m_savedBundle = LoadSave_Settings().bundleFolder;
        // A folder of the process's own below the temporary folder: the
        // temporary folder itself may hold the working folder (a clone
        // under /tmp), and a bundle above the working folder resolves
        // relative names against the working folder instead.
        s_folder = ::testing::TempDir();
        if (s_folder.empty() || s_folder.back() != '/') s_folder += '/';
        s_folder += "bundle_" + std::to_string(getpid()) + "/";
        mkdir(s_folder.c_str(), 0755);
        LoadSave_Settings().bundleFolder = [] { return s_folder.c_str(); };
    }

    // The id the test's first play gets.
    int32_t m_id = 0;
    std::unique_ptr<TestLayer> m_layer;
    const char* (*m_savedBundle)() = LoadSave_Settings().bundleFolder;
    static inline std::string s_folder;
};
