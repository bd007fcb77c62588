// The sound chunks as the loader reads them: SOND records and their kinds,
// AUDO binding per group, AGRP names, sound ids, and records whose offsets
// lead outside their file.
#include <functional>

#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// Builds a game with one room and no sounds. Each test adds its own sounds and groups before it is
// built, and may clear an option flag, since the options are filled in here.
GameDataBuilder SoundGame()
{
    GameDataBuilder game;
    game.rooms.emplace_back().name = "room_start";
    // The options turn audio on (bit 2).
    game.options = GameDataOptions{};
    return game;
}

// Sets just the fields the tests vary. Pitch, volume and audio index keep the builder's defaults
// unless a test assigns them afterwards.
GameDataSound Sound(const std::string& name, int32_t flags, int32_t group, std::vector<uint8_t> bytes)
{
    GameDataSound sound;
    sound.name = name;
    sound.flags = flags;
    sound.group = group;
    sound.bytes = std::move(bytes);
    return sound;
}

// Five bytes that are no WAV, told apart by the first. A bound sound points at the entry's length
// word, so the tests expect 5 there and the marker at data[4].
std::vector<uint8_t> Entry(uint8_t marker) { return {marker, 1, 2, 3, 4}; }

class AudioChunkTest : public GameFileTest {
protected:
    // The sound table and the enabled flag are global and would carry over into the next test, so
    // both are reset before the base fixture tears down.
    void TearDown() override
    {
        Audio_FreeSounds();
        Audio_SetEnabledFlag(false);
        GameFileTest::TearDown();
    }
};

}  // namespace

TEST_F(AudioChunkTest, FlagsGiveTheKindAndPitchIsIgnored)
{
    struct Case {
        int32_t flags;
        bool streamed, compressed, decompress;
    };
    // Flags 1, 99 and 100 mean streamed and compressed, 102 compressed only, 103 decompressed on
    // load. The values around them, -1, 0, 101 and 104, are plain sounds.
    const Case cases[] = {
        {-1, false, false, false}, {0, false, false, false},  {1, true, true, false},
        {99, true, true, false},   {100, true, true, false},  {101, false, false, false},
        {102, false, true, false}, {103, false, false, true}, {104, false, false, false},
    };
    GameDataBuilder game = SoundGame();
    for (const Case& c : cases) {
        // Adding 1 keeps the minus sign out of the name: flags -1 give "snd_0". The names stay
        // distinct because the flags do.
        GameDataSound s = Sound("snd_" + std::to_string(c.flags + 1), c.flags, 0, Entry(1));
        // Written as 2 so that the 1 expected after loading can't come from the record.
        s.pitch = 2.0f;
        s.volume = 0.25f;
        game.sounds.push_back(s);
    }
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    ASSERT_EQ(Audio_SoundCount(), int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].flags);
        const cAudio_Sound* sound = Audio_GetSound(int32_t(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->streamed, cases[i].streamed);
        EXPECT_EQ(sound->compressed, cases[i].compressed);
        EXPECT_EQ(sound->decompressOnLoad, cases[i].decompress);
        EXPECT_EQ(sound->pitch, 1.0f);
        EXPECT_EQ(sound->gain.Get(), 0.25f);
        EXPECT_EQ(sound->lengthSeconds, -1.0f);
        ASSERT_NE(sound->data, nullptr);
        EXPECT_EQ(ReadU32(sound->data), 5u);
        EXPECT_EQ(sound->data[4], 1);
    }
}

TEST_F(AudioChunkTest, IdsNamesAndMissingRecords)
{
    GameDataBuilder game = SoundGame();
    game.sounds = {Sound("snd_a", 101, 0, Entry(10)), Sound("snd_b", 101, 0, Entry(11)),
                   Sound("snd_a", 101, 0, Entry(12))};
    std::vector<uint8_t> bytes = game.Build();
    // The second record's offset is cleared: an empty slot without a name.
    const uint32_t sond = FindChunkData(bytes, "SOND");
    // The chunk starts with its count, followed by one four-byte offset per record, so slot 1 is
    // at 4 + 4 * 1 = 8.
    WriteU32(bytes, sond + 8, 0);
    ASSERT_TRUE(LoadBytes(bytes)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();

    // Slots 0 and 2 share this name, and the lookup gives the later one. Slot 0 still reports the
    // name when asked by id.
    EXPECT_EQ(Audio_FindSoundByName("snd_a"), 2);
    EXPECT_EQ(Audio_FindSoundByName("snd_b"), -1);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    struct IdCase {
        int32_t id;
        int32_t asset;  // -1: none
    };
    // The two large ids that resolve do so by their remainder modulo 100000: 400002 gives 2 and
    // 500000 gives 0. The remainder alone isn't enough, as 100000 and 300000 also leave 0 yet name
    // no sound.
    for (const IdCase& c : {IdCase{0, 0}, IdCase{2, 2}, IdCase{-1, -1}, IdCase{3, -1},
                            IdCase{99999, -1}, IdCase{100000, -1}, IdCase{200003, -1},
                            IdCase{300000, -1}, IdCase{400002, 2}, IdCase{500000, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Audio_GetSound(c.id), c.asset < 0 ? nullptr : Audio_GetSound(c.asset));
    }
    EXPECT_STREQ(Audio_GetSoundName(0), "snd_a");
}

TEST_F(AudioChunkTest, GroupSoundsBindOnlyToTheirOwnFile)
{
    GameDataBuilder game = SoundGame();
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    // The music sound sits between the two of group 0, so ids and places within a group differ:
    // snd_zero2 has id 2 but is the second sound of its group.
    game.sounds = {Sound("snd_zero", 101, 0, Entry(20)), Sound("snd_music", 101, 1, Entry(21)),
                   Sound("snd_zero2", 101, 0, Entry(22))};
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    ASSERT_EQ(Audio_GroupNames().size(), 2u);
    EXPECT_EQ(Audio_GroupNames()[1], "audiogroup_music");
    EXPECT_EQ(Audio_GetSound(0)->data[4], 20);
    EXPECT_EQ(Audio_GetSound(2)->data[4], 22);
    // The record exists after the main file is loaded, but it has no data until its group's file
    // is handed over below.
    EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
    EXPECT_EQ(Audio_GetGroupAssets(0), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Audio_GetGroupAssets(1), (std::vector<int32_t>{1}));

    const std::vector<uint8_t> file = game.BuildAudioGroupFile(1);
    ASSERT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AUDO");
    // In the group file the first chunk's tag is at 8, its size at 12 and its data at 16. The
    // start and size of that same file go along, so entries are resolved against it and not
    // against the main file.
    EXPECT_TRUE(Audio_WAVs(file.data() + 16, ReadU32(file.data() + 12), file.data(), file.size(), 1));
    ASSERT_NE(Audio_GetSound(1)->data, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->data[4], 21);
    EXPECT_EQ(Audio_GetSound(0)->data[4], 20);  // untouched by the group file
}

TEST_F(AudioChunkTest, WithAudioOffTheGroupsAreSkippedAndEverySoundIsGroupZero)
{
    GameDataBuilder game = SoundGame();
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    GameDataSound music = Sound("snd_music", 101, 1, {});
    // With the groups skipped, this index is looked up in group 0's table, where place 1 holds
    // snd_one's entry. That is why marker 31 is expected for a sound that has no bytes of its own.
    music.audioIndex = 1;
    game.sounds = {Sound("snd_zero", 101, 0, Entry(30)), Sound("snd_one", 101, 0, Entry(31)), music};
    game.options->flags &= ~(1u << 2);
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    EXPECT_TRUE(Audio_GroupNames().empty());
    EXPECT_EQ(Audio_GetSound(2)->groupId, 0);
    ASSERT_NE(Audio_GetSound(2)->data, nullptr);
    EXPECT_EQ(Audio_GetSound(2)->data[4], 31);
}

// Each fault leaves the sound without data, or without its name, with a
// line on the console; none fails the load or reads outside the file.
TEST_F(AudioChunkTest, BadOffsetsAreReportedNotFollowed)
{
    struct Case {
        const char* what;
        // Damages the built file in place. The three positions are where the data of each chunk
        // begins, at its count word.
        std::function<void(std::vector<uint8_t>&, uint32_t sond, uint32_t audo, uint32_t agrp)> spoil;
        const char* message;
        bool hasRecord;
        // Compared only when the record exists.
        bool hasData;
    };
    // A record offset of size - 8 is inside the file, but the record is not: its audio index alone
    // ends at byte 36. Other values catch 32-bit wrapping: 0xFFFFFFFE + 4 becomes 2, and
    // 0x40000000 entries of four bytes come to 2^32, which becomes 0.
    const Case cases[] = {
        {"record offset past the end",
         [](auto& b, uint32_t sond, uint32_t, uint32_t) { WriteU32(b, sond + 4, uint32_t(b.size()) - 8); },
         "SOND record 0 at", false, false},
        {"name offset past the end",
         [](auto& b, uint32_t sond, uint32_t, uint32_t) { WriteU32(b, ReadU32(b.data() + sond + 4), 0xFFFFFF00u); },
         "the name lies outside", true, true},
        {"audio index outside the table",
         [](auto& b, uint32_t sond, uint32_t, uint32_t) { WriteU32(b, ReadU32(b.data() + sond + 4) + 32, 7); },
         "audio index 7 is not in its AUDO table", true, false},
        {"negative audio index",
         [](auto& b, uint32_t sond, uint32_t, uint32_t) { WriteU32(b, ReadU32(b.data() + sond + 4) + 32, 0xFFFFFFFFu); },
         "audio index -1", true, false},
        {"entry length past the end",
         [](auto& b, uint32_t, uint32_t audo, uint32_t) { WriteU32(b, ReadU32(b.data() + audo + 4), 0xFFFFFFF0u); },
         "its AUDO entry at", true, false},
        {"entry offset past the end",
         [](auto& b, uint32_t, uint32_t audo, uint32_t) { WriteU32(b, audo + 4, 0xFFFFFFFEu); },
         "its AUDO entry at", true, false},
        {"AUDO count past the chunk",
         [](auto& b, uint32_t, uint32_t audo, uint32_t) { WriteU32(b, audo, 0x40000000u); },
         "AUDO chunk: 1073741824 entries do not fit", true, false},
        {"SOND count past the chunk",
         [](auto& b, uint32_t sond, uint32_t, uint32_t) { WriteU32(b, sond, 0xFFFFFFFFu); },
         "SOND chunk: 4294967295 entries do not fit", false, false},
        {"group record past the end",
         [](auto& b, uint32_t, uint32_t, uint32_t agrp) { WriteU32(b, agrp + 4, 0xFFFFFFFEu); },
         "AGRP record 0 at", true, true},
        {"group name past the end",
         [](auto& b, uint32_t, uint32_t, uint32_t agrp) { WriteU32(b, ReadU32(b.data() + agrp + 4), 0xFFFFFFF0u); },
         "AGRP record 0: the name lies outside", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataBuilder game = SoundGame();
        game.audioGroups = {"audiogroup_default"};
        game.sounds = {Sound("snd_a", 101, 0, Entry(40))};
        std::vector<uint8_t> bytes = game.Build();
        c.spoil(bytes, FindChunkData(bytes, "SOND"), FindChunkData(bytes, "AUDO"),
                FindChunkData(bytes, "AGRP"));
        // Some cases expect the same message, so a line left from the case before could satisfy
        // this one.
        Log().clear();
        ASSERT_TRUE(LoadBytes(bytes)) << Log();
        EXPECT_TRUE(LoadGameData()) << Log();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        const cAudio_Sound* sound = Audio_GetSound(0);
        EXPECT_EQ(sound != nullptr, c.hasRecord);
        if (sound) {
            EXPECT_EQ(sound->data != nullptr, c.hasData);
        }
        // TearDown runs once, after the last case, so each round must empty the global tables
        // itself before the next file is loaded.
        Audio_FreeSounds();
        Script_Free();
        GameFile_Free();
    }
}

// Preparation at game start: plain sounds of group 0 get AL buffers, the
// Ogg kinds keep their bytes, a sound of an unloaded group stays silent,
// and a WAV the AL layer refuses leaves the sound without a buffer.
TEST_F(AudioChunkTest, GroupZeroIsPreparedAtGameStart)
{
    GameDataBuilder game = SoundGame();
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    // One sound for each outcome. snd_bad has the same flags and group as snd_tone, so only its
    // bytes can make the difference.
    game.sounds = {Sound("snd_tone", 101, 0, GameData_SineWav(440, 0.05, 8000)),
                   Sound("snd_ogg", 102, 0, Entry(50)),
                   Sound("snd_music", 101, 1, GameData_SineWav(220, 0.05, 8000)),
                   Sound("snd_bad", 101, 0, Entry(51))};
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    // Must be set before Audio_Init, so that the test opens the null device and needs no sound
    // hardware.
    ALC_SetOutputDeviceFactory(ALC_CreateNullDevice);
    Audio_Init();
    Audio_PrepareSounds();
    const cAudio_Sound* tone = Audio_GetSound(0);
    // AL uses 0 for no buffer, so a prepared sound has a positive name.
    EXPECT_GT(tone->alBuffer, 0);
    EXPECT_TRUE(alIsBuffer(uint32_t(tone->alBuffer)));
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0);
    // The size comes from the entry's length word, which is 5 for the bytes of Entry.
    EXPECT_EQ(Audio_GetSound(1)->compressedSize, 5u);
    EXPECT_EQ(Audio_GetSound(2)->alBuffer, 0);
    EXPECT_EQ(Audio_GetSound(3)->alBuffer, 0);
    Audio_Shutdown();
    ALC_SetOutputDeviceFactory(nullptr);
    // Shutdown has emptied the sound table too, so the pointer taken above must not be used from
    // here on, and TearDown frees an already empty table.
    EXPECT_EQ(Audio_SoundCount(), 0);
}
