// Sync groups: the mix with its gain ramp and clipping, tracks in lockstep
// with their own loop lengths, requests as the group's passes carry them
// out (run here on the test's thread), the group's format from its first
// track, a track added while playing, a missing file ending the thread, a
// full group, and a group whose thread did not start.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Audio_VoiceFixture.h"
#include "Ogg_Clips.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggSync.h"
#include "sound/Audio_Stream.h"

namespace {

struct ClipRecord {
    explicit ClipRecord(const OggClip& clip)
    {
        sound.fileName = "track";
        sound.compressed = true;
        sound.compressedData = clip.bytes.data();
        sound.compressedSize = uint32_t(clip.bytes.size());
    }
    cAudio_Sound sound;
};

const OggClip& Mono8k(int which)
{
    // One second and one and a half at 8000 Hz, and a stereo clip.
    static const OggClip a = OggClip_Make(1, 8000, 3, 1.0);
    static const OggClip b = OggClip_Make(1, 8000, 3, 1.5);
    static const OggClip c = OggClip_Make(2, 8000, 3, 1.0);
    return which == 0 ? a : which == 1 ? b : c;
}

class SyncGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_group.loop = true;
        ASSERT_TRUE(m_group.Create(5, 4, false));
    }
    void Ask(int32_t request)
    {
        MutexLock hold(&m_group.lock);
        m_group.request = request;
    }
    int32_t Queued()
    {
        int32_t q = 0;
        alGetSourcei(m_group.alSource, AL_BUFFERS_QUEUED, &q);
        return q;
    }
    std::string Errors()
    {
        MutexLock hold(&m_group.lock);
        return m_group.error.text;
    }

    TestLayer m_layer;
    SOggSyncGroup m_group;
};

TEST_F(SyncGroupTest, MixClipsAndRampsTheGainAcrossOneBlock)
{
    std::fill(m_group.staging[0], m_group.staging[0] + 4, int16_t(0));
    const int16_t loud[4] = {20000, -20000, 20000, -20000};
    m_group.MixInto(loud, 8, 1.0f, 1.0f);
    m_group.MixInto(loud, 8, 1.0f, 1.0f);
    EXPECT_EQ(m_group.staging[0][0], 32767);
    EXPECT_EQ(m_group.staging[0][1], -32767);
    std::vector<int16_t> ones(1000, 10000);
    std::fill(m_group.staging[0], m_group.staging[0] + 1000, int16_t(0));
    m_group.MixInto(ones.data(), 2000, 1.0f, 0.0f);
    for (int i : {0, 250, 500, 999}) EXPECT_EQ(m_group.staging[0][i], int16_t(10000.0f * (1.0f - i / 1000.0f)));
}

// Two looping tracks of 8000 and 12000 frames mix in lockstep, each wrapping
// at its own length; the group's position is the larger mixed count capped
// by the longer length. Stop and play start both again from frame 0.
TEST_F(SyncGroupTest, TracksMixInLockstepAndLoopAtTheirOwnLengths)
{
    ClipRecord a(Mono8k(0)), b(Mono8k(1));
    EXPECT_EQ(m_group.AddTrack(&a.sound), 0);
    EXPECT_EQ(m_group.AddTrack(&b.sound), 1);
    Ask(SOggSyncGroup::REQ_PLAY);
    EXPECT_FALSE(m_group.Pass());
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_PLAYING);
    EXPECT_EQ(m_group.alFormat, AL_FORMAT_MONO16);
    EXPECT_EQ(m_group.sampleRate, 8000);
    EXPECT_EQ(Queued(), 2);
    // Two blocks of 8192 frames mixed.
    EXPECT_EQ(m_group.tracks[0]->mixPosition, 16384 % 8000);
    EXPECT_EQ(m_group.tracks[1]->mixPosition, 16384 % 12000);
    EXPECT_EQ(m_group.groupPosition, 16384 % 12000);
    const auto& ra = Mono8k(0).reference;
    const auto& rb = Mono8k(1).reference;
    for (int i : {0, 3000, 7999, 8000, 8191}) {
        const int expect = std::clamp(int(ra[size_t(i % 8000)]) + int(rb[size_t(i)]), -32767, 32767);
        EXPECT_NEAR(m_group.staging[i / 8192][i % 8192], expect, 16) << i;
    }

    Ask(SOggSyncGroup::REQ_STOP);
    m_group.Pass();
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_STOPPED);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(m_group.groupPosition, 0);
    Ask(SOggSyncGroup::REQ_PLAY);
    m_group.Pass();
    EXPECT_EQ(m_group.tracks[0]->mixPosition, 16384 % 8000) << "both start again from frame 0";
    EXPECT_NEAR(m_group.staging[0][100], std::clamp(int(ra[100]) + int(rb[100]), -32767, 32767), 16);
}

// Pause, resume and a play while paused: the play starts the group afresh,
// and it empties the old queue first rather than queueing a buffer twice.
TEST_F(SyncGroupTest, RequestsMoveTheStateAndAStartEmptiesTheOldQueue)
{
    ClipRecord a(Mono8k(0));
    m_group.AddTrack(&a.sound);
    Ask(SOggSyncGroup::REQ_PLAY);
    m_group.Pass();
    Ask(SOggSyncGroup::REQ_PAUSE);
    m_group.Pass();
    int32_t s = 0;
    alGetSourcei(m_group.alSource, AL_SOURCE_STATE, &s);
    EXPECT_EQ(s, AL_PAUSED);
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_PAUSED);
    Ask(SOggSyncGroup::REQ_RESUME);
    m_group.Pass();
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_PLAYING);
    Ask(SOggSyncGroup::REQ_PAUSE);
    m_group.Pass();
    alGetError();
    Ask(SOggSyncGroup::REQ_PLAY);
    m_group.Pass();
    EXPECT_EQ(Queued(), 2);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_PLAYING);
}

// The first track that opens sets the format; a track of another rate or
// channel count is skipped with a line in the error text. A track added
// while the group plays is not open: its first mix fails and drops it.
TEST_F(SyncGroupTest, MismatchedAndLateTracks)
{
    ClipRecord a(Mono8k(0)), stereo(Mono8k(2)), late(Mono8k(1));
    m_group.AddTrack(&a.sound);
    m_group.AddTrack(&stereo.sound);
    Ask(SOggSyncGroup::REQ_PLAY);
    m_group.Pass();
    EXPECT_EQ(m_group.alFormat, AL_FORMAT_MONO16);
    EXPECT_FALSE(m_group.tracks[1]->inUse);
    EXPECT_NE(Errors().find("sync track 1 (8000 Hz, 2 channels) differs from its group (8000 Hz, 1 channels)"),
              std::string::npos)
        << Errors();

    EXPECT_EQ(m_group.AddTrack(&late.sound), 2);
    for (int i = 0; i < 30; ++i) {
        m_layer.Block(4800);
        m_group.Pass();
    }
    EXPECT_NE(Errors().find("ov_read returned -131 -> Invalid argument value."), std::string::npos) << Errors();
    EXPECT_FALSE(m_group.tracks[2]->inUse);
    EXPECT_EQ(m_group.state, SOggSyncGroup::STATE_PLAYING);
}

class SyncGroupTableTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        GameDataBuilder game;
        game.rooms.emplace_back().name = "room_start";
        GameDataSound loop;
        loop.name = "snd_loop";
        loop.flags = 102;
        // Longer than the two blocks a start queues, so the position
        // counts from 0.
        static const OggClip clip = OggClip_Make(1, 8000, 3, 4.0);
        loop.bytes = clip.bytes;
        game.sounds.push_back(loop);
        game.sounds.push_back(ToneSound("snd_wav"));
        LoadSounds(game, 128);
    }
    void TearDown() override
    {
        OggStream_FailThreadStarts(false);
        COggAudio::Shutdown();
        VoiceTest::TearDown();
    }
};

TEST_F(SyncGroupTableTest, TracksRefusalsAndTheEmptyGroupOfAFailedThread)
{
    const int32_t group = Audio_CreateSyncGroup(true);
    EXPECT_EQ(group, 0);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), -1) << "a full group adds nothing";
    EXPECT_NE(Log().find("Warning: Audio sync groups cannot contain more than 32 tracks."), std::string::npos);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), -1);
    EXPECT_NE(Log().find("Error: cannot play uncompressed sounds in a sync group"), std::string::npos);
    EXPECT_EQ(Audio_PlayInSyncGroup(99, 0), -1) << "no group at that index";
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 77), -1);
    EXPECT_EQ(COggAudio::GetSyncGroupTrackPosition(group), -1.0f) << "no format before the first start";

    COggAudio::DestroySyncGroup(group);
    const int32_t other = Audio_CreateSyncGroup(false);
    EXPECT_EQ(other, 0) << "the freed slot is taken again";
    EXPECT_FALSE(COggAudio::IsSyncGroupPlaying(other));
    COggAudio::StartSyncGroup(other);
    EXPECT_FALSE(COggAudio::IsSyncGroupPlaying(other)) << "a group without tracks does not start";

    OggStream_FailThreadStarts(true);
    const int32_t empty = Audio_CreateSyncGroup(false);
    EXPECT_EQ(empty, 1);
    EXPECT_NE(Log().find("Error 11 creating ogg thread"), std::string::npos);
    EXPECT_EQ(Audio_PlayInSyncGroup(empty, 0), -1);
    COggAudio::StartSyncGroup(empty);
    COggAudio::PauseSyncGroup(empty);
    EXPECT_FALSE(COggAudio::IsSyncGroupPlaying(empty));
    EXPECT_EQ(COggAudio::GetSyncGroupTrackPosition(empty), -1.0f);
    COggAudio::DestroySyncGroup(empty);
}

// With its thread: a group plays and reports its position; a group whose
// track's file is missing gives up, and the tick prints its text once and
// destroys it.
TEST_F(SyncGroupTableTest, TheThreadPlaysAndAMissingFileEndsTheGroup)
{
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, 0);
    COggAudio::StartSyncGroup(group);
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            m_layer->Block(480);
            COggAudio::Tick(Audio_VoicePool());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return COggAudio::IsSyncGroupPlaying(group); }));
    EXPECT_TRUE(waitFor([&] { return COggAudio::GetSyncGroupTrackPosition(group) > 0.05f; }));
    COggAudio::PauseSyncGroup(group);
    EXPECT_TRUE(waitFor([&] { return COggAudio::IsSyncGroupPaused(group); }));
    EXPECT_TRUE(COggAudio::IsSyncGroupPlaying(group));

    cAudio_Sound missing;
    missing.fileName = "gone.ogg";
    missing.streamed = missing.compressed = true;
    missing.streamPath = "/nonexistent/gone.ogg";
    const int32_t broken = Audio_CreateSyncGroup(false);
    ASSERT_EQ(COggAudio::PlaySound(&missing, nullptr, broken), 0);
    COggAudio::StartSyncGroup(broken);
    EXPECT_TRUE(waitFor([&] { return COggAudio::SyncGroupAt(broken) == nullptr; }));
    const std::string line = "Error (thread index " + std::to_string(broken) + "): failed to open stream file!";
    const size_t at = Log().find(line);
    EXPECT_NE(at, std::string::npos) << Log();
    EXPECT_EQ(Log().find(line, at + 1), std::string::npos) << "printed once";
    COggAudio::DestroySyncGroup(group);
}

}  // namespace
