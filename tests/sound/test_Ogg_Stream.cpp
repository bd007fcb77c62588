// Compressed sounds played through the stream service on a test device: the
// voice to channel mapping, the request bits a voice command leaves, what a
// feeding pass makes of them (start, start paused, stop, seek, restart,
// play-out, failed open, looping), the tick's release of finished voices,
// main-thread polling after a failed thread start, the worker threads
// themselves, and streams opened from the save area or the bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Audio_VoiceFixture.h"
#include "Ogg_Clips.h"
#include "file/LoadSave.h"
#include "host/Timing.h"
#include "room/Run_Room.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Properties.h"
#include "sound/Audio_Stream.h"

namespace {

const OggClip& LongClip()
{
    static const OggClip clip = OggClip_Make(2, 44100, 3, 1.0);
    return clip;
}

const OggClip& ShortClip()
{
    static const OggClip clip = OggClip_Make(1, 22050, 3, 0.1);
    return clip;
}

enum : int32_t { SND_LONG, SND_SHORT, SND_BAD, SND_WHOLE };

GameDataSound Compressed(const char* name, const std::vector<uint8_t>& bytes, int32_t flags = 102)
{
    GameDataSound sound;
    sound.name = name;
    sound.type = ".ogg";
    sound.fileName = std::string(name) + ".ogg";
    sound.flags = flags;
    sound.bytes = bytes;
    return sound;
}

class OggStreamTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        ASSERT_FALSE(LongClip().bytes.empty());
        OggStream_FailThreadStarts(m_polled);
    }
    void TearDown() override
    {
        Audio_StopAll(true);
        COggAudio::Shutdown();
        VoiceTest::TearDown();
        OggStream_FailThreadStarts(false);
        OggStream_ResetPolling();
    }
    void LoadGame(int32_t channels = 8)
    {
        GameDataBuilder game;
        game.sounds.push_back(Compressed("snd_long", LongClip().bytes));
        game.sounds.push_back(Compressed("snd_short", ShortClip().bytes));
        game.sounds.push_back(Compressed("snd_bad", std::vector<uint8_t>(300, 0x55)));
        game.sounds.push_back(Compressed("snd_whole", ShortClip().bytes, 103));
        LoadSounds(game, channels);
    }
    static SOggStreamPool* PoolOf(const CNoise* voice) { return COggAudio::PoolAt(voice->sourceIndex % 4); }
    static SOggChannel* ChannelOf(const CNoise* voice) { return COggAudio::FindChannel(voice->sourceIndex); }
    static uint8_t Commands(const CNoise* voice)
    {
        MutexLock hold(&PoolOf(voice)->lock);
        return ChannelOf(voice)->commands;
    }
    static bool InUse(const CNoise* voice)
    {
        MutexLock hold(&PoolOf(voice)->lock);
        return ChannelOf(voice)->inUse;
    }
    static void Pass(const CNoise* voice) { OggThread_Pass(PoolOf(voice)); }
    static int32_t Queued(const CNoise* voice)
    {
        int32_t q = 0;
        alGetSourcei(Audio_SourceName(voice), AL_BUFFERS_QUEUED, &q);
        return q;
    }
    // The tick without its polling pass: the tests run the passes.
    static void Tick()
    {
        for (int32_t k = 0; k < COggAudio::PoolCount(); ++k) COggAudio::PoolAt(k)->lastPollTime = Timing_Time();
        COggAudio::Tick(Audio_VoicePool());
    }
    // Plays with an offset and returns the voice.
    CNoise* PlayVoice(int32_t sound, bool loop = false, float offset = -1.0f)
    {
        AudioPlayParams request;
        AudioPlayParams_Init(request, sound, 1.0, loop);
        request.offset = offset;
        const int32_t id = AudioPlayParams_Play(request);
        EXPECT_GE(id, kVoiceIdBase);
        return Audio_FindVoice(id);
    }
    // Blocks of 10 ms with a pass after each.
    void Run(const CNoise* voice, int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            m_layer->Block(480);
            Pass(voice);
        }
    }

    bool m_polled = true;
};

TEST_F(OggStreamTest, VoicesMapToPoolsAndVoicesWithoutAChannelAreRefused)
{
    LoadGame(8);
    ASSERT_EQ(COggAudio::ChannelCount(), 8);
    std::vector<CNoise*> voices;
    for (int i = 0; i < 6; ++i) voices.push_back(PlayVoice(SND_LONG));
    const CNoise* five = voices[5];
    ASSERT_EQ(five->sourceIndex, 5);
    EXPECT_EQ(PoolOf(five)->poolIndex, 1);
    EXPECT_EQ(ChannelOf(five), PoolOf(five)->channels[1]);
    EXPECT_EQ(ChannelOf(five)->voiceIndex, 5);
    EXPECT_EQ(uint32_t(ChannelOf(five)->alSource), Audio_SourceName(five));

    // Six sources: four have channels, the last two none.
    COggAudio::Shutdown();
    COggAudio::Init(4, 6);
    EXPECT_EQ(COggAudio::ChannelCount(), 4);
    cAudio_Sound* sound = Audio_GetSound(SND_LONG);
    CNoise stray;
    stray.sourceIndex = 5;
    EXPECT_EQ(COggAudio::PlaySound(sound, &stray, -1), -1);
    stray.sourceIndex = 3;
    EXPECT_EQ(COggAudio::PlaySound(sound, &stray, -1), 0);
}

// A channel count near the top of the 32-bit range asks for billions of
// sources: nothing is made for them until voices need them, and plays,
// streams and sync groups go on as with any count.
TEST_F(OggStreamTest, AChannelCountNearTheTopCostsNothingUntilVoicesUseIt)
{
    LoadGame(8);
    Audio_SetChannelCount(INT32_MAX);
    ASSERT_EQ(Audio_ChannelCount(), 2147483644);
    EXPECT_NE(Log().find("Audio setting channel count to 2147483644\n"), std::string::npos);
    EXPECT_EQ(COggAudio::ChannelCount(), 2147483644);

    CNoise* whole = PlayVoice(SND_WHOLE);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->sourceIndex, 0);
    EXPECT_EQ(State(whole), AL_PLAYING);
    CNoise* stream = PlayVoice(SND_LONG);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->sourceIndex, 1);
    EXPECT_NE(Audio_SourceName(stream), 0u);
    EXPECT_EQ(PoolOf(stream)->channelCount, 1) << "only the channel its voice reached";
    Run(stream, 2);
    EXPECT_EQ(State(stream), AL_PLAYING);
    EXPECT_EQ(Queued(stream), 2);
    EXPECT_EQ(Audio_VoicePool().size(), 2u);

    // A sync group has room for a quarter of the sources, made as tracks come.
    OggStream_FailThreadStarts(false);
    const int32_t group = COggAudio::CreateSyncGroup(false);
    ASSERT_NE(COggAudio::SyncGroupAt(group), nullptr);
    EXPECT_EQ(COggAudio::AddSyncTrack(group, Audio_GetSound(SND_LONG)), 0);
    EXPECT_EQ(COggAudio::AddSyncTrack(group, Audio_GetSound(SND_SHORT)), 1);
    COggAudio::DestroySyncGroup(group);

    Audio_SetChannelCount(8);
    EXPECT_EQ(Audio_ChannelCount(), 8);
    EXPECT_EQ(PlayVoice(SND_WHOLE)->sourceIndex, 0);
}

// The request bits each voice command leaves in the channel before a pass.
TEST_F(OggStreamTest, CommandsLeaveTheirBits)
{
    LoadGame();
    CNoise* plain = PlayVoice(SND_LONG);
    EXPECT_EQ(Commands(plain), OGGCMD_START);
    EXPECT_TRUE(InUse(plain));
    CNoise* looped = PlayVoice(SND_LONG, true, 0.25f);
    EXPECT_EQ(Commands(looped), OGGCMD_START | OGGCMD_LOOP | OGGCMD_SEEK);
    EXPECT_FLOAT_EQ(ChannelOf(looped)->seekSeconds, 0.25f);

    Audio_PauseVoice(plain);
    EXPECT_EQ(Commands(plain), OGGCMD_START | OGGCMD_START_PAUSED);
    Audio_ResumeVoice(plain);
    EXPECT_EQ(Commands(plain), OGGCMD_START);
    Audio_StopVoice(looped, true);
    EXPECT_EQ(Commands(looped), OGGCMD_STOP);
    EXPECT_TRUE(looped->active) << "the tick releases it once the pass has stopped the channel";

    // Once a pass has taken the start, a pause of a source not yet playing
    // changes nothing.
    Pass(plain);
    alSourceStop(Audio_SourceName(plain));
    Audio_PauseVoice(plain);
    EXPECT_EQ(Commands(plain), 0);
    COggAudio::SetVoicePosition(plain->sourceIndex, 0.5f);
    EXPECT_EQ(Commands(plain), OGGCMD_SEEK);
}

TEST_F(OggStreamTest, APassStartsTheStreamAndTheTickReleasesFinishedVoices)
{
    LoadGame();
    CNoise* longVoice = PlayVoice(SND_LONG);
    CNoise* shortVoice = PlayVoice(SND_SHORT);
    CNoise* pausedVoice = PlayVoice(SND_LONG);
    Audio_PauseVoice(pausedVoice);
    CNoise* badVoice = PlayVoice(SND_BAD);
    for (CNoise* v : {longVoice, shortVoice, pausedVoice, badVoice}) Pass(v);

    EXPECT_EQ(State(longVoice), AL_PLAYING);
    EXPECT_EQ(Queued(longVoice), 2);
    EXPECT_EQ(ChannelOf(longVoice)->bufferMarks.size(), 2u);
    EXPECT_EQ(ChannelOf(longVoice)->state, OGGSTATE_PLAYING);
    EXPECT_EQ(Queued(shortVoice), 1) << "a stream shorter than one buffer is one buffer";
    EXPECT_EQ(State(pausedVoice), AL_PAUSED) << "a start with the start-paused bit stays paused";
    EXPECT_FALSE(InUse(badVoice)) << "a failed open lets go of its voice";
    std::string errors;
    {
        MutexLock hold(&PoolOf(badVoice)->lock);
        errors = PoolOf(badVoice)->error.text;
    }
    EXPECT_NE(errors.find("ov_open_callbacks returned -132 -> Bitstream/page/packet is not Vorbis data."),
              std::string::npos)
        << errors;

    Tick();
    EXPECT_FALSE(badVoice->active);
    EXPECT_NE(Log().find("Error (thread index 3): ov_open_callbacks returned -132"), std::string::npos) << Log();
    EXPECT_TRUE(shortVoice->active);

    // 0.1 s plays out within 20 blocks of 10 ms; the channel drains and
    // ends, and the next tick releases the voice.
    Run(shortVoice, 20);
    EXPECT_FALSE(InUse(shortVoice));
    EXPECT_EQ(ChannelOf(shortVoice)->state, OGGSTATE_IDLE);
    EXPECT_TRUE(shortVoice->active);
    Tick();
    EXPECT_FALSE(shortVoice->active);
    EXPECT_TRUE(longVoice->active);

    Audio_StopVoice(longVoice, true);
    Pass(longVoice);
    EXPECT_FALSE(InUse(longVoice));
    EXPECT_EQ(Queued(longVoice), 0);
    Tick();
    EXPECT_FALSE(longVoice->active);
}

// The stream position follows the marks across buffers, seeks keep a
// paused stream paused, a start while playing restarts in the same pass and
// a looped stream plays on past its end.
TEST_F(OggStreamTest, PositionSeekRestartAndLoop)
{
    LoadGame();
    CNoise* voice = PlayVoice(SND_LONG);
    Pass(voice);
    Run(voice, 20);
    const float at = COggAudio::GetVoiceTrackPosition(voice);
    EXPECT_NEAR(at, 0.2f, 0.02f);

    alSourcePause(Audio_SourceName(voice));
    COggAudio::SetVoicePosition(voice->sourceIndex, 0.7f);
    Pass(voice);
    EXPECT_EQ(State(voice), AL_PAUSED);
    EXPECT_NEAR(COggAudio::GetVoiceTrackPosition(voice), 0.7f, 0.01f);
    Audio_ResumeVoice(voice);
    EXPECT_EQ(State(voice), AL_PLAYING);

    cAudio_Sound* sound = Audio_GetSound(SND_LONG);
    ASSERT_EQ(COggAudio::PlaySound(sound, voice, -1), voice->sourceIndex / 4);
    Pass(voice);
    EXPECT_TRUE(InUse(voice));
    EXPECT_EQ(State(voice), AL_PLAYING);
    EXPECT_NEAR(COggAudio::GetVoiceTrackPosition(voice), 0.0f, 0.001f);

    CNoise* looped = PlayVoice(SND_SHORT, true);
    Pass(looped);
    float highest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        Run(looped, 1);
        highest = std::max(highest, COggAudio::GetVoiceTrackPosition(looped));
    }
    EXPECT_EQ(State(looped), AL_PLAYING) << "0.4 s of a 0.1 s loop";
    EXPECT_TRUE(InUse(looped));
    EXPECT_LT(highest, 0.1f);
    EXPECT_GT(highest, 0.08f);
    // With the loop flag off it runs to its end and finishes.
    COggAudio::SetVoiceLoop(looped->sourceIndex, false);
    Run(looped, 100);
    EXPECT_FALSE(InUse(looped));
}

// Loop points given to a voice before any pass has taken its start are the
// ones the stream starts with.
TEST_F(OggStreamTest, LoopPointsSetBeforeTheFirstPassReachTheStream)
{
    LoadGame();
    CNoise* voice = PlayVoice(SND_LONG, true);
    Audio_SoundLoopEnd(voice->voiceId, 0.75);
    Audio_SoundLoopStart(voice->voiceId, 0.5);
    Pass(voice);
    EXPECT_EQ(ChannelOf(voice)->loopStart, 22050);
    EXPECT_EQ(ChannelOf(voice)->loopEnd, 33075);
    // A later change reaches the playing stream at once.
    Audio_SoundLoopStart(voice->voiceId, 0.25);
    EXPECT_EQ(ChannelOf(voice)->loopStart, 11025);
}

TEST_F(OggStreamTest, DecompressOnLoadPlaysFromItsOwnBuffer)
{
    LoadGame();
    const cAudio_Sound* whole = Audio_GetSound(SND_WHOLE);
    ASSERT_GT(whole->alBuffer, 0);
    int32_t size = 0;
    alGetBufferi(uint32_t(whole->alBuffer), AL_SIZE, &size);
    EXPECT_EQ(size, ShortClip().Frames() * 2);
    CNoise* voice = PlayVoice(SND_WHOLE);
    EXPECT_FALSE(voice->usesStreamer);
    EXPECT_EQ(State(voice), AL_PLAYING);
}

// A sound decoded whole from a stream of no frames holds an empty buffer:
// it plays, ends with the first block and reports its end.
TEST_F(OggStreamTest, AnEmptyWholeSoundPlaysAndEnds)
{
    static const OggClip empty = OggClip_Make(1, 22050, 3, 0.0);
    ASSERT_FALSE(empty.bytes.empty());
    GameDataBuilder game;
    game.sounds.push_back(Compressed("snd_empty", empty.bytes, 103));
    LoadSounds(game, 8);
    ASSERT_GT(Audio_GetSound(0)->alBuffer, 0);
    CNoise* voice = PlayVoice(0);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->active);
    m_layer->Block(480);
    EXPECT_EQ(State(voice), AL_STOPPED);
    const std::vector<WatchedPlay> ended = Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].wasStopped);
}

// A stream's voice taken by a stream request keeps playing until the
// streamer frees it, but it leaves its old emitter: the emitter no longer
// moves the new play's source nor detaches it when it ends.
TEST_F(OggStreamTest, AStolenStreamVoiceLeavesItsOldEmitter)
{
    LoadGame(4);
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 100.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        AudioPlayParams request;
        AudioPlayParams_InitOnEmitter(request, e, SND_LONG, false, 0.0);
        ASSERT_GE(AudioPlayParams_Play(request), kVoiceIdBase);
    }
    CNoise* first = Audio_VoicePool()[0];
    ASSERT_TRUE(first->usesStreamer);
    AudioPlayParams request;
    AudioPlayParams_Init(request, SND_LONG, 5.0, false);
    const int32_t id = AudioPlayParams_Play(request);
    ASSERT_EQ(Audio_FindVoice(id), first);
    EXPECT_EQ(first->emitter, nullptr);
    const std::vector<CNoise*>& listed = Audio_GetEmitter(e)->voices;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), first), 0);
    Audio_UpdateEmitters();
    {
        ALCLock hold;
        EXPECT_EQ(ALC_FindSource(hold.ctx, Audio_SourceName(first))->position[0], 0.0f);
    }
    EXPECT_TRUE(first->active);
}

// After a failed thread start the tick and the list update between update
// phases feed the pool, at most once per 16 ms; a pool whose thread did
// start is never fed from the tick.
TEST_F(OggStreamTest, PollingAfterAFailedThreadStart)
{
    OggStream_FailThreadStarts(false);
    LoadGame();
    CNoise* threaded = PlayVoice(SND_LONG);
    ASSERT_TRUE(PoolOf(threaded)->threadStarted);
    EXPECT_FALSE(COggAudio::PollsOnMainThread());
    OggStream_FailThreadStarts(true);
    CNoise* polled = PlayVoice(SND_LONG);
    EXPECT_FALSE(PoolOf(polled)->threadStarted);
    EXPECT_TRUE(COggAudio::PollsOnMainThread());
    EXPECT_NE(Log().find("creating ogg thread, swapping to main thread polling"), std::string::npos);

    COggAudio::Tick(Audio_VoicePool());
    EXPECT_EQ(Commands(polled), 0) << "the first tick feeds the pool";
    Audio_PauseVoice(polled);
    COggAudio::SetVoicePosition(polled->sourceIndex, 0.5f);
    // The last pass as if it ran just now, then 17 ms ago (a loaded
    // machine may take longer than 16 ms between two ticks).
    PoolOf(polled)->lastPollTime = Timing_Time();
    COggAudio::Tick(Audio_VoicePool());
    EXPECT_EQ(Commands(polled), OGGCMD_SEEK) << "not again within 16 ms";
    EXPECT_EQ(PoolOf(threaded)->lastPollTime, 0) << "a pool with a thread is not polled";
    PoolOf(polled)->lastPollTime = Timing_Time() - 17000;
    COggAudio::Tick(Audio_VoicePool());
    EXPECT_EQ(Commands(polled), 0);
    // The list update between update phases feeds the pool the same way.
    COggAudio::SetVoicePosition(polled->sourceIndex, 0.25f);
    ASSERT_EQ(Commands(polled), OGGCMD_SEEK);
    PoolOf(polled)->lastPollTime = Timing_Time() - 17000;
    UpdateActiveLists();
    EXPECT_EQ(Commands(polled), 0) << "the list update feeds the pool";
    EXPECT_EQ(PoolOf(threaded)->lastPollTime, 0);
}

// The worker threads: a start is played, a stop ends the channel and the
// tick releases the voice, all without the test running a pass.
TEST_F(OggStreamTest, WorkerThreadsFeedAndStop)
{
    OggStream_FailThreadStarts(false);
    LoadGame();
    std::vector<CNoise*> voices;
    for (int i = 0; i < 8; ++i) voices.push_back(PlayVoice(SND_LONG, i % 2 == 0));
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            m_layer->Block(480);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] {
        for (CNoise* v : voices)
            if (State(v) != AL_PLAYING) return false;
        return true;
    }));
    for (CNoise* v : voices) EXPECT_GT(COggAudio::GetVoiceTrackPosition(v), -0.001f);
    for (CNoise* v : voices) Audio_StopVoice(v, true);
    EXPECT_TRUE(waitFor([&] {
        for (CNoise* v : voices)
            if (InUse(v)) return false;
        return true;
    }));
    Tick();
    for (CNoise* v : voices) EXPECT_FALSE(v->active);
}

// Streams come from the save area first, then the bundle; a destroyed one
// stays until no channel plays it.
TEST_F(OggStreamTest, StreamsOpenFromTheSaveAreaOrTheBundleAndAreFreedByTheTick)
{
    UseTestFolderAsBundle();
    LoadGame();
    const std::string bundled = s_folder + "music.ogg";
    std::ofstream(bundled, std::ios::binary)
        .write(reinterpret_cast<const char*>(ShortClip().bytes.data()), std::streamsize(ShortClip().bytes.size()));
    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_NE(Log().find("audio_create_stream : could not file file 'missing.ogg'"), std::string::npos);
    EXPECT_EQ(Audio_CreateStream("../music.ogg"), -1);
    const int32_t id = Audio_CreateStream("music.ogg");
    ASSERT_EQ(id, kStreamIdBase);
    cAudio_Sound* stream = Audio_GetSound(id);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->streamPath, LoadSave_FullPath(bundled.c_str()));
    COggAudio::ReadSoundInfo(stream);
    EXPECT_EQ(stream->sampleRate, 22050);

    CNoise* voice = PlayVoice(id, true);
    Pass(voice);
    EXPECT_EQ(State(voice), AL_PLAYING);
    EXPECT_EQ(Audio_DestroyStream(id), 1);
    EXPECT_EQ(Audio_GetSound(id), nullptr);
    EXPECT_EQ(Audio_DestroyStream(id), 1) << "destroyed again while it waits";
    Tick();
    ASSERT_TRUE(Audio_StreamTable()[0]) << "its channel still plays it";
    EXPECT_EQ(Audio_CreateStream("music.ogg"), kStreamIdBase + 1);
    Pass(voice);
    Tick();
    EXPECT_FALSE(Audio_StreamTable()[0]);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(Audio_DestroyStream(kStreamIdBase + 7), -1);
    EXPECT_EQ(Audio_DestroyStream(kVoiceIdBase), -1);
    EXPECT_NE(Log().find("audio_destroy_stream : Invalid stream id: 400000"), std::string::npos);
}

// A streamed sound asset keeps no path until it first plays: the play
// finds its file beside the game, and a file that is not there refuses it.
TEST_F(OggStreamTest, AStreamedSoundFindsItsFileWhenItFirstPlays)
{
    UseTestFolderAsBundle();
    const std::string file = s_folder + "snd_music.ogg";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(ShortClip().bytes.data()), std::streamsize(ShortClip().bytes.size()));
    GameDataBuilder game;
    game.sounds.push_back(Compressed("snd_music", {}, 1));
    game.sounds.push_back(Compressed("snd_gone", {}, 100));
    LoadSounds(game, 8);
    ASSERT_TRUE(Audio_GetSound(0)->streamPath.empty());

    CNoise* voice = PlayVoice(0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Audio_GetSound(0)->streamPath, LoadSave_FullPath(file.c_str()));
    Pass(voice);
    EXPECT_EQ(State(voice), AL_PLAYING);

    AudioPlayParams request;
    AudioPlayParams_Init(request, 1, 1.0, false);
    EXPECT_EQ(AudioPlayParams_Play(request), -1);
    EXPECT_NE(Log().find("COggAudio::PlaySound- could not find audio file for sound snd_gone.ogg\n"),
              std::string::npos);
    std::remove(file.c_str());
}

}  // namespace

// The position is the span's frame count divided by the rate in single
// precision: past 2^24 frames the count itself is rounded to a float first.
TEST_F(OggStreamTest, PositionIsDividedInSinglePrecision)
{
    LoadGame();
    CNoise* voice = PlayVoice(SND_LONG);
    Pass(voice);
    constexpr int64_t kFrames = (int64_t(1) << 24) + 1;
    {
        MutexLock hold(&PoolOf(voice)->lock);
        ASSERT_FALSE(ChannelOf(voice)->bufferMarks.empty());
        ChannelOf(voice)->bufferMarks.front() = {{0, kFrames}};
    }
    int32_t offset = -1;
    alGetSourcei(Audio_SourceName(voice), AL_SAMPLE_OFFSET, &offset);
    ASSERT_EQ(offset, 0);
    EXPECT_EQ(COggAudio::GetVoiceTrackPosition(voice), float(kFrames) / 44100.0f);
}
