// The demo game heard through the output device (SDL's dummy driver): the
// director's tone is in the mixed output after each room starts and not
// before the first, at its level, and each of its four plays ends with a
// playback-ended event that the director notes. The middle room's looping
// compressed sound (320 Hz, a quarter second, fed by the stream service) is
// heard there, also once it has looped, and in no other room. The movers'
// beeps (1200 Hz, looped by their emitters) lean to the side of the room
// the movers are on, and in room_end, whose emitters feed a reverb bus, the
// gaps between the beeps ring on. The first room's banner sequence chimes
// (880 Hz) from its audio track as it starts and once each loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "RoomGame_Fixture.h"
#include "data/Game_File.h"
#include "instance/CInstance.h"
#include "instance/Object_Table.h"
#include "draw/Draw_ShapeBuiltins.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "ds/DS_Builtins.h"
#include "function/Function_Debug.h"
#include "function/Function_String.h"
#include "host/Thread.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "run/Window_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "sequence/Sequence_Model.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// The first two channels of every block the device mixed (a mono device's
// one channel on both sides). The mixing thread may run only up to the
// frame the test allows: once a block reaches it, the tap holds the thread
// until the test allows more. The output then follows the game's steps
// however long the main thread is held up, as a virtual clock would.
struct Recording {
    std::mutex lock;
    std::condition_variable allowed;
    size_t until = SIZE_MAX;
    std::vector<float> left, right;
    size_t Frames()
    {
        std::lock_guard<std::mutex> hold(lock);
        return left.size();
    }
    void Allow(size_t frames)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            until = frames;
        }
        allowed.notify_all();
    }
};

void Record(const void* samples, int frames, int channels, int bytesPerSample, void* user)
{
    auto* r = static_cast<Recording*>(user);
    if (bytesPerSample != 4) return;
    const auto* f = static_cast<const float*>(samples);
    std::unique_lock<std::mutex> hold(r->lock);
    for (int i = 0; i < frames; ++i) {
        const float* frame = f + size_t(i) * size_t(channels);
        r->left.push_back(frame[0]);
        r->right.push_back(channels > 1 ? frame[1] : frame[0]);
    }
    r->allowed.wait(hold, [r] { return r->left.size() < r->until; });
}

// True while a stream waits for its thread: a start asked for and not yet
// handled, opened and not yet playing, playing with its source stopped (its
// data not yet queued, or played out before the next was), or holding a
// buffer the output played that the thread has not refilled yet. The output
// goes on only once every stream has its data queued again: a thread that a
// busy machine holds up would otherwise leave a gap in the sound.
bool StreamsPending()
{
    if (COggAudio::PollsOnMainThread()) return false;
    for (int32_t k = 0; k < COggAudio::PoolCount(); ++k) {
        SOggStreamPool* pool = COggAudio::PoolAt(k);
        if (!pool || !pool->active) continue;
        pool->Lock();
        bool pending = false;
        for (int32_t i = 0; i < pool->channelCount && !pending; ++i) {
            const SOggChannel* ch = pool->channels[size_t(i)];
            const int32_t state = ch->state.load();
            pending = ch->commands != 0 || state == OGGSTATE_OPENING || state == OGGSTATE_OPENED;
            if (!pending && (state == OGGSTATE_PLAYING || state == OGGSTATE_LOOPING) && ch->alSource >= 0) {
                int32_t source = 0, played = 0;
                alGetSourcei(uint32_t(ch->alSource), AL_SOURCE_STATE, &source);
                alGetSourcei(uint32_t(ch->alSource), AL_BUFFERS_PROCESSED, &played);
                pending = (source != AL_PLAYING && source != AL_PAUSED) || played > 0;
            }
        }
        pool->Unlock();
        if (pending) return true;
    }
    return false;
}

// The amplitude of the frequency in the window (a Goertzel filter over a
// Hann window): 2|X| / the window's sum, so a steady tone reads its
// amplitude. The window keeps the other tones out: cut off by a window's
// edge, a rectangular one spills a few thousandths into every frequency,
// and where another sound starts or stops against the window depends on
// when the main thread's ticks met the device's blocks.
double ToneLevel(const std::vector<float>& x, size_t from, size_t count, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    const size_t end = std::min(from + count, x.size());
    if (end <= from + 1) return 0.0;
    const double span = double(end - from - 1);
    double s1 = 0.0, s2 = 0.0, sum = 0.0;
    for (size_t i = from; i < end; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / span);
        sum += hann;
        const double s0 = hann * x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / sum;
}

class DemoToneTest : public RoomGameTest {
protected:
    void TearDown() override
    {
        ALC_SetOutputTap(nullptr, nullptr);
        Audio_Shutdown();
        RoomGameTest::TearDown();
    }
};

TEST_F(DemoToneTest, TheToneSoundsAsEachRoomStarts)
{
    Variable_BuiltIn_Init();
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    if (!Function_Find("window_set_caption", &id)) Window_RegisterBuiltins();
    if (!Function_Find("audio_play_sound", &id)) Function_Sound_Init();
    if (!Function_Find("room_get_name", &id)) Room_RegisterResourceBuiltins();
    if (!Function_Find("ds_map_find_value", &id)) Function_Data_Structures_Init();
    if (!Function_Find("buffer_create", &id)) Function_Buffer_Init();
    if (!Function_Find("show_debug_message", &id)) Function_Debug_Init();
    if (!Function_Find("string", &id)) Function_String_Init();
    // The bytecode of the demo's movers calls these.
    if (!Function_Find("@@throw@@", &id)) Function_Internal_Init();
    if (!Function_Find("draw_self", &id)) Draw_RegisterSpriteBuiltins();
    if (!Function_Find("draw_circle", &id)) Draw_RegisterShapeBuiltins();
    IO_Init();
    Compiled_HandOver();
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();

    static Recording recording;
    {
        std::lock_guard<std::mutex> hold(recording.lock);
        recording.left.clear();
        recording.right.clear();
        recording.left.reserve(48000 * 8);
        recording.right.reserve(48000 * 8);
    }
    recording.Allow(SIZE_MAX);
    // However the test ends, the mixing thread is let go before the device
    // shuts down.
    struct LetGo {
        ~LetGo() { recording.Allow(SIZE_MAX); }
    } letGo;
    ALC_SetOutputTap(Record, &recording);
    Audio_Init();
    ASSERT_TRUE(Audio_GetDeviceStats().open);
    const double rate = Audio_GetDeviceStats().frequency;
    ASSERT_TRUE(PrepareGame()) << Log();
    Audio_PrepareSounds();
    ASSERT_GE(Audio_FindSoundByName("snd_tone"), 0);

    // A tenth of a second of output before the game starts.
    while (recording.Frames() < size_t(rate / 10)) Thread_Sleep(2);
    const size_t beforeGame = recording.Frames();
    // From here the output waits for the game: at most a block past the
    // frame each step is due at.
    recording.Allow(beforeGame);
    Run_Flags().running = true;
    Run_StartGame();
    // Where each room starts in the output: its director's tone was asked
    // for in its creation events, the next tick hands it to the mixer and
    // the next block mixed starts it. All is read in frames of the
    // recording, never in wall time: the room starts where the output
    // stood before that tick (the tone cannot start earlier), and the tone
    // is due by the block after the output that stood after it, however
    // long the main thread was held up between the two.
    std::vector<size_t> roomStarts, handedOver;
    std::vector<int> rooms{Run_CurrentRoomIndex()};
    bool roomStarted = true;
    // Per room as it starts: its movers' summed distance right of the
    // room's middle (negative: they are mostly on the left), their number,
    // and the emitters alive then (the room's movers' own: those of the room
    // before left with their movers).
    const int32_t moverObject = Object_FindByName("obj_mover");
    ASSERT_GE(moverObject, 0);
    std::vector<double> moverSide;
    std::vector<int> movers, emitters;
    auto noteMovers = [&] {
        double side = 0;
        int n = 0;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
            if (i->objectIndex != moverObject) continue;
            side += i->x - Room_Current()->width / 2.0;
            ++n;
        }
        int live = 0;
        for (int32_t e = 0; e < 64; ++e) live += Audio_EmitterExists(e) ? 1 : 0;
        moverSide.push_back(side);
        movers.push_back(n);
        emitters.push_back(live);
    };
    // The first room's banner: the chime of its audio track starts with the
    // banner (a voice at its first update) and once again each time the
    // head wraps round, and at no other time.
    int32_t bannerVoice = -1, bannerStarts = 0, bannerWraps = 0;
    bool bannerStartsOnlyWhenDue = true;
    auto noteBanner = [&] {
        const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "FrontAssets");
        const CLayerElement* e = front ? front->first : nullptr;
        while (e && e->kind != LAYER_ELEMENT_SEQUENCE) e = e->next;
        if (!e) return;
        CSequenceInstance* banner = SequenceInstance_Find(static_cast<const CLayerSequenceElement*>(e)->instanceId);
        if (!banner || banner->audioStates.used != 1) return;
        const int32_t voice = (*banner->audioStates.begin()).value.voice;
        if (banner->wrapped) ++bannerWraps;
        if (voice != bannerVoice && voice != -1) {
            ++bannerStarts;
            if (bannerStarts > 1 && !banner->wrapped) bannerStartsOnlyWhenDue = false;
        }
        bannerVoice = voice;
    };
    // Steps paced by the output (the device mixes in bursts): step n of a
    // room waits for 5n ms of it, so that a room (120 steps) lasts 0.6 s or
    // more, longer than the tone.
    const size_t framesPerStep = size_t(rate / 200);
    // Where the game ended in the output: the last room's movers leave then.
    size_t gameEnd = 0;
    size_t step = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        const size_t beforeTick = recording.Frames();
        Audio_Tick();
        if (roomStarted) {
            // The first room's director plays in Run_StartGame, before
            // this loop's first tick: its room starts where the game did.
            roomStarts.push_back(roomStarts.empty() ? beforeGame : beforeTick);
            handedOver.push_back(recording.Frames());
            noteMovers();
            roomStarted = false;
        }
        const size_t due = roomStarts.back() + ++step * framesPerStep;
        IO_Update();
        if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
        if (rooms.back() == 0) noteBanner();
        if (Run_HandleRoomChange()) {
            gameEnd = recording.Frames();
            break;
        }
        if (Run_CurrentRoomIndex() != rooms.back()) {
            rooms.push_back(Run_CurrentRoomIndex());
            roomStarted = true;
            step = 0;
        }
        // A stream's data comes from its own thread: the output waits for
        // that too.
        while (StreamsPending()) std::this_thread::yield();
        recording.Allow(due);
        // A yield, not a sleep: a loaded machine stretches short sleeps.
        while (recording.Frames() < due) std::this_thread::yield();
    }
    EXPECT_EQ(rooms, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(roomStarts.size(), 4u);
    ASSERT_GT(gameEnd, roomStarts[3]) << "the game did not end";
    auto ends = [&] {
        size_t n = 0;
        for (size_t at = Log().find("tone ended, was_stopped 0"); at != std::string::npos;
             at = Log().find("tone ended, was_stopped 0", at + 1))
            ++n;
        return n;
    };
    // The last tone's end: its event comes with a later tick, once the
    // output has played the tone out (half a second). The output still
    // follows the steps, each tick a step of it after the last, until a
    // second of it has passed the game's end: a main thread held up between
    // two ticks loses none of them.
    for (size_t due = recording.Frames(), until = gameEnd + size_t(rate); ends() < 4 && due < until;) {
        due += framesPerStep;
        recording.Allow(due);
        while (recording.Frames() < due) std::this_thread::yield();
        Audio_Tick();
        Run_Update();
    }
    recording.Allow(SIZE_MAX);
    ALC_SetOutputTap(nullptr, nullptr);

    std::lock_guard<std::mutex> hold(recording.lock);
    const std::vector<float>& x = recording.left;
    const std::vector<float>& right = recording.right;
    const size_t window = size_t(rate / 5);  // 0.2 s
    const double before = ToneLevel(x, 0, beforeGame, 440.0, rate);
    EXPECT_LT(before, 0.01) << "tone before the first room";
    for (size_t room = 0; room < 3; ++room) {
        SCOPED_TRACE(room);
        // The tone sets in between the room's start and the block after its
        // hand-over: its onset is the first fiftieth of a second, in steps of
        // 5 ms, where it is heard (the loop, fading out at a room's start,
        // is not), and it is measured from a fiftieth of a second later.
        const size_t probe = size_t(rate / 50);
        size_t onset = roomStarts[room];
        while (onset + probe < x.size() && ToneLevel(x, onset, probe, 440.0, rate) < 0.1)
            onset += size_t(rate / 200);
        ASSERT_LT(onset, handedOver[room] + size_t(rate / 10)) << "no tone after the room's hand-over";
        const size_t from = onset + probe;
        ASSERT_LE(from + window, x.size());
        const double level = ToneLevel(x, from, window, 440.0, rate);
        // A 0.5 amplitude tone panned to the middle: 0.5 / sqrt 2 a side.
        EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.06);
        EXPECT_LT(ToneLevel(x, from, window, 1000.0, rate), 0.01);
        // The loop: 0.25 amplitude in the middle, so 0.18 a side once it
        // plays (its stream thread starts it when it has decoded its first
        // data: its onset is found as the tone's is); it still sounds once
        // its quarter second of data has looped.
        const double loop = ToneLevel(x, from, window, 320.0, rate);
        if (room == 1) {
            const size_t late = roomStarts[2] - window - size_t(rate / 20);
            size_t loopOnset = roomStarts[room];
            while (loopOnset + probe < late && ToneLevel(x, loopOnset, probe, 320.0, rate) < 0.08)
                loopOnset += size_t(rate / 200);
            ASSERT_GT(late, loopOnset + size_t(rate / 4)) << "the loop did not play a quarter second before the room's end";
            EXPECT_GT(ToneLevel(x, loopOnset + probe, window, 320.0, rate), 0.08);
            EXPECT_NEAR(ToneLevel(x, late, window, 320.0, rate), 0.25 / std::sqrt(2.0), 0.04);
        } else {
            EXPECT_LT(loop, 0.01);
        }
    }
    EXPECT_EQ(ends(), 4u) << Log();

    // The banner's chime (880 Hz): heard in the first room, started with
    // the banner and once each loop; silent once its room has gone.
    EXPECT_GE(bannerWraps, 1);
    EXPECT_EQ(bannerStarts, bannerWraps + 1);
    EXPECT_TRUE(bannerStartsOnlyWhenDue);
    {
        const size_t probe = size_t(rate / 50);
        size_t onset = roomStarts[0];
        while (onset + probe < roomStarts[1] &&
               ToneLevel(x, onset, probe, 880.0, rate) + ToneLevel(right, onset, probe, 880.0, rate) < 0.05)
            onset += size_t(rate / 200);
        EXPECT_LT(onset + probe, roomStarts[1]) << "no chime in the first room";
        const size_t later = roomStarts[2] + size_t(rate / 10);
        EXPECT_LT(ToneLevel(x, later, size_t(rate / 5), 880.0, rate), 0.01) << "a chime after its room";
    }

    // The phrase the director queued at the start: its three notes one
    // after another, 0.15 s each, measured in the middle half of each from
    // where its first note sets in (found as the tones' onsets are).
    const double notes[3] = {523.25, 659.25, 783.99};
    const size_t probe = size_t(rate / 50);
    size_t onset = beforeGame;
    while (onset + probe < x.size() && ToneLevel(x, onset, probe, notes[0], rate) < 0.08) onset += size_t(rate / 200);
    ASSERT_LT(onset, roomStarts[1]) << "no phrase in the first room";
    const size_t note = size_t(rate * 0.15);
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(notes[n]);
        const size_t from = onset + n * note + note / 4;
        ASSERT_LE(from + note / 2, x.size());
        // 8000 of 32767 in the middle: 0.17 a side.
        EXPECT_NEAR(ToneLevel(x, from, note / 2, notes[n], rate), 0.244 / std::sqrt(2.0), 0.05);
        for (size_t other = 0; other < 3; ++other) {
            if (other != n) {
                EXPECT_LT(ToneLevel(x, from, note / 2, notes[other], rate), 0.05);
            }
        }
    }
    // Played once: not in the second room.
    EXPECT_LT(ToneLevel(x, roomStarts[1], size_t(rate / 2), notes[0], rate), 0.01);

    // The movers' beeps: an emitter for each mover of the room.
    EXPECT_EQ(emitters, movers);
    const double beepFrequency = 1200.0;
    for (size_t room = 0; room < 3; ++room) {
        SCOPED_TRACE(room);
        // The movers are made with their room and beep together; the first
        // beep's onset is found on both sides as the tones' are, above the
        // spill of the room's other tones setting in (a beep sums to about
        // 0.2 over the two sides; the tone's sudden start spills about 0.02
        // into a fiftieth of a second at this frequency).
        const size_t probe = size_t(rate / 50);
        auto level = [&](const std::vector<float>& side, size_t from, size_t count) {
            return ToneLevel(side, from, count, beepFrequency, rate);
        };
        size_t onset = roomStarts[room];
        while (onset + probe < x.size() && level(x, onset, probe) + level(right, onset, probe) < 0.06)
            onset += size_t(rate / 200);
        ASSERT_LT(onset, handedOver[room] + size_t(rate / 10)) << "no beep after the room's hand-over";
        // Inside the 0.12 s beep the side the movers are on is the louder.
        const size_t beep = onset + probe, beepCount = size_t(rate * 0.06);
        const double left = level(x, beep, beepCount), rightLevel = level(right, beep, beepCount);
        const double lean = (rightLevel - left) / (rightLevel + left);
        EXPECT_GT(lean * moverSide[room], 0.0) << "left " << left << " right " << rightLevel;
        EXPECT_GT(std::fabs(lean), 0.2) << "left " << left << " right " << rightLevel;
        // Between the beeps: silence where the movers feed the main bus, the
        // reverb's tail in room_end.
        const size_t gap = onset + size_t(rate * 0.2), gapCount = size_t(rate * 0.15);
        ASSERT_LE(gap + gapCount, x.size());
        const double tail = level(x, gap, gapCount) + level(right, gap, gapCount);
        // (Measured only where the room still runs: a loaded machine can
        // start the beep late in it.)
        const size_t roomEnd = roomStarts[room + 1];
        if (gap + gapCount > roomEnd) continue;
        if (room == 2) {
            EXPECT_GT(tail, 0.1 * (left + rightLevel)) << "no reverb tail";
        } else {
            EXPECT_LT(tail, 0.02 * (left + rightLevel)) << "a tail without a reverb";
        }
    }
}

}  // namespace
