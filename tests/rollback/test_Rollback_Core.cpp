// The rollback core without the engine: the single-player and sync-test
// backends over a small counting game, the saved-frame ring, the state
// checksum, the input records, the session calls, the log and its switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/Error.h"
#include "platform/Platform_Window.h"
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Frames.h"
#include "rollback/Rollback_FrameInput.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Log.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SyncTest.h"

namespace {

// A game of one counter: each frame adds the first input byte of every
// player plus one. Its state is {frame, value}. A planted fault adds a
// number that differs on every run of a frame.
class CountingGame : public SessionListener {
public:
    // Not owned, and null until a test sets it. Step and AdvanceFrame call through it, so it must
    // point at a live backend before either one runs.
    Backend* backend = nullptr;
    int32_t players = 1;
    int32_t inputSize = 1;
    int32_t frame = 0;
    int32_t value = 0;
    int32_t noisyFrom = -1;  // frames from this one on are not deterministic
    // Left out of the saved state on purpose: LoadState puts frame and value back but not this, so
    // a second run of the same frame adds a larger number than the first.
    int32_t noise = 0;
    // SaveState adds two and FreeBuffer takes one away, so the count is twice the number of saved
    // frames still held. AllocateBuffer does not touch it.
    int32_t liveBlocks = 0;
    std::vector<std::string> calls;
    std::vector<SessionEvent> events;
    std::vector<std::vector<uint8_t>> inputs;  // per frame run, as read
    std::vector<int32_t> confirmedDuringResim;

    // Runs one frame in the order the backend expects: read the inputs, change the state, then
    // EndFrame. A failed read returns false before anything in the game has changed.
    bool Step()
    {
        // The buffer is filled with 0xEE, so bytes the backend never writes stay recognisable in
        // the recorded inputs. The eight spare bytes are cut off again before recording.
        std::vector<uint8_t> in(size_t(players * inputSize) + 8, 0xEE);
        int32_t flags = -1;
        if (backend->ReadFrameInputs(in.data(), players * inputSize, &flags) != 0) return false;
        EXPECT_EQ(flags, 0);
        in.resize(size_t(players * inputSize));
        inputs.push_back(in);
        for (int32_t p = 0; p < players; ++p) value += in[size_t(p * inputSize)];
        value += 1;
        // frame + 1 is the frame being produced: with noisyFrom 5, the run that starts at frame 4
        // is the first noisy one. The increment comes first, so from noise 0 the first run adds 1
        // and its repeat adds 2.
        if (noisyFrom >= 0 && frame + 1 >= noisyFrom) value += ++noise;
        // Must come before EndFrame, which saves the state: the saved bytes have to carry the
        // number of the frame just finished. Under the sync test EndFrame also loads and runs the
        // frame again through AdvanceFrame, so frame and value may have been rewritten when it
        // returns.
        ++frame;
        backend->EndFrame();
        return true;
    }

    // Hands two blocks to the caller, the 8-byte state and a 4-byte id list. They come back one at
    // a time through FreeBuffer, which is why the count rises by two here.
    bool SaveState(uint8_t** state, int32_t* length, int32_t** ids, int32_t* idBytes) override
    {
        calls.push_back("save " + std::to_string(frame));
        *state = new uint8_t[8];
        std::memcpy(*state, &frame, 4);
        std::memcpy(*state + 4, &value, 4);
        *length = 8;
        *ids = new int32_t[1]{0};
        *idBytes = 4;
        liveBlocks += 2;
        return true;
    }
    bool LoadState(const uint8_t* state, int32_t length, const int32_t*, int32_t) override
    {
        EXPECT_EQ(length, 8);
        std::memcpy(&frame, state, 4);
        std::memcpy(&value, state + 4, 4);
        // Recorded after the copy, so the entry names the frame that was loaded and not the one
        // the game was at.
        calls.push_back("load " + std::to_string(frame));
        return true;
    }
    bool CompressState(const uint8_t*, uint32_t, uint8_t**, uint32_t*) override { return false; }
    bool DecompressState(const uint8_t*, uint32_t, uint8_t**, uint32_t*) override { return false; }
    // Takes the value from offset 4, behind the frame number, so a test can tell from the call
    // list which of two states was logged under which name.
    bool LogState(const char* name, const uint8_t* state, int32_t length) override
    {
        int32_t v;
        std::memcpy(&v, state + 4, 4);
        calls.push_back(std::string("log ") + name + " " + std::to_string(v));
        return false;
    }
    bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override
    {
        calls.push_back("compare");
        return true;
    }
    void* AllocateBuffer(uint32_t size) override { return new uint8_t[size]; }
    void FreeBuffer(void* block) override
    {
        --liveBlocks;
        delete[] static_cast<uint8_t*>(block);
    }
    bool AdvanceFrame() override
    {
        calls.push_back("advance");
        // Read before Step, because Step ends in EndFrame and the confirmed frame may move there.
        // This keeps the value as seen during the re-simulation.
        confirmedDuringResim.push_back(backend->GetConfirmedFrame());
        return Step();
    }
    bool OnEvent(const SessionEvent& event) override
    {
        events.push_back(event);
        return true;
    }
    bool AllPlayersReady() override { return true; }

    // Counts calls that begin with the prefix; rfind with position 0 can match only at the start.
    // A number in the prefix is open-ended: "load 1" would count "load 12" as well.
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// Takes ints so that character and hex literals can be mixed in one list; each is cut to its low 8
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// ---------------------------------------------------------------- single player

TEST(RollbackCoreTest, SinglePlayerStartConditions)
{
    // With neither flag the game runs at the first tick. With manual it waits for StartGame, and
    // with prefs StartGame itself is refused until preferences have been set.
    struct Case {
        bool manual, prefs;
        bool runsAtFirstTick;
    };
    for (Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        CountingGame game;
        SinglePlayerBackend backend(&game, c.manual, c.prefs);
        backend.Tick();
        // The second tick shows that the running event is sent once, not on every tick.
        backend.Tick();
        EXPECT_EQ(game.events.size(), c.runsAtFirstTick ? 1u : 0u) << c.manual << c.prefs;
        if (c.runsAtFirstTick) {
            EXPECT_EQ(game.events[0].code, kEventRunning);
            continue;
        }
        // 800 bytes is the largest size taken. 801 and -1 get the same refusal and send no event,
        // and the refused calls do not block the good one after them.
        if (c.prefs) {
            EXPECT_EQ(backend.StartGame(), kRollbackNotAllowed);
            std::vector<uint8_t> prefs(801, 7);
            EXPECT_EQ(backend.SetPlayerPrefs(prefs.data(), 801), kRollbackPrefsTooLarge);
            EXPECT_EQ(backend.SetPlayerPrefs(prefs.data(), -1), kRollbackPrefsTooLarge);
            EXPECT_TRUE(game.events.empty());
            EXPECT_EQ(backend.SetPlayerPrefs(prefs.data(), 800), kRollbackOK);
            ASSERT_EQ(game.events.size(), 1u);
            EXPECT_EQ(game.events[0].code, kEventPreferencesSet);
            EXPECT_EQ(game.events[0].Field(0), 0);
            EXPECT_EQ(game.events[0].Field(1), 800);
            EXPECT_EQ(game.events[0].At(12)[799], 7);
            // Dropped so that the counts below see the running event alone.
            game.events.clear();
        }
        backend.Tick();
        EXPECT_TRUE(game.events.empty()) << "no start before StartGame";
        EXPECT_EQ(backend.StartGame(), kRollbackOK);
        backend.Tick();
        backend.Tick();
        ASSERT_EQ(game.events.size(), 1u);
        EXPECT_EQ(game.events[0].code, kEventRunning);
        uint8_t p = 1;
        EXPECT_EQ(backend.SetPlayerPrefs(&p, 1), kRollbackNotAllowed) << "running";
    }
}

// Follows one frame of input through the single-player backend. A merge before the first tick is
// refused and leaves the input at zero; later merges of the same frame combine, 0x01 and 0x02
// reading back as 0x03; EndFrame clears them and moves the confirmed frame from -1 to 0.
TEST(RollbackCoreTest, SinglePlayerInputFramesAndRefusals)
{
    CountingGame game;
    SinglePlayerBackend backend(&game, false, false);
    const uint8_t one = 0x01, two = 0x02;
    EXPECT_EQ(backend.MergeLocalInput(0, &one, 1), kRollbackNotRunning);
    EXPECT_EQ(backend.Input().bytes[0], 0);
    backend.Tick();
    EXPECT_EQ(backend.MergeLocalInput(0, &one, 1), kRollbackOK);
    EXPECT_EQ(backend.MergeLocalInput(5, &two, 1), kRollbackOK) << "the handle is not read";
    // The second byte is a guard: a read of length 1 must leave it at 0xEE.
    uint8_t out[2] = {0xEE, 0xEE};
    int32_t flags = -1;
    EXPECT_EQ(backend.ReadFrameInputs(out, 1, &flags), kRollbackOK);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(backend.GetConfirmedFrame(), -1);
    EXPECT_EQ(backend.EndFrame(), kRollbackOK);
    EXPECT_EQ(backend.GetConfirmedFrame(), 0);
    EXPECT_EQ(backend.Input().bytes[0], 0);

    // An input wider than the area is cut to its 30 bytes.
    std::vector<uint8_t> wide(40, 0xFF);
    EXPECT_EQ(backend.MergeLocalInput(0, wide.data(), 40), kRollbackOK);
    // Larger than the input area, so that a byte kept beyond the thirtieth would show up at index
    // 30.
    std::vector<uint8_t> read(40, 0);
    backend.ReadFrameInputs(read.data(), 40, &flags);
    EXPECT_EQ(read[29], 0xFF);
    EXPECT_EQ(read[30], 0);

    int32_t handle = -1;
    // The second number counts players from 1 and the handle from 0. Single player has one place,
    // so 2 is out of range and 1 gives handle 0.
    EXPECT_EQ(backend.RegisterPlayer({0, 2}, &handle), kRollbackPlayerOutOfRange);
    EXPECT_EQ(backend.RegisterPlayer({0, 1}, &handle), kRollbackOK);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(backend.SyncOnFrame(1), kRollbackOK);
    EXPECT_EQ(backend.SetInputFrameDelay(2), kRollbackUnsupported);
    EXPECT_EQ(backend.SetRandomInput(true), kRollbackUnsupported);
    EXPECT_EQ(backend.SetExtraNetworkLatency(2), kRollbackUnsupported);
    EXPECT_EQ(backend.SetPlayerPrefsFor(&one, 1, 0), kRollbackUnsupported);
}

// 200 characters come out as 127 and a terminator. The session has not been ticked, so chat does
// not depend on the game running, and the -1 passes through unchanged as the second field.
TEST(RollbackCoreTest, ChatTextIsCutToItsField)
{
    CountingGame game;
    SinglePlayerBackend backend(&game, false, false);
    const std::string text(200, 'x');
    EXPECT_EQ(backend.SendChat(text.c_str(), -1), kRollbackOK);
    ASSERT_EQ(game.events.size(), 1u);
    const SessionEvent& e = game.events[0];
    EXPECT_EQ(e.code, kEventChat);
    EXPECT_EQ(e.Field(0), 0);
    EXPECT_EQ(e.Field(1), -1);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e.At(12))), 127u);
}

// ---------------------------------------------------------------- sync test

struct SyncGame {
    // Declared before the backend so that it is destroyed after it: the backend's ring gives its
    // blocks back through this listener. The two also point at each other, so a SyncGame must stay
    // where it was built.
    CountingGame game;
    std::unique_ptr<ReplayCheckBackend> backend;
    // The game and the backend get the same player count and input size. Step sizes its read from
    // the game's copy, so the two must agree.
    explicit SyncGame(int32_t players, int32_t inputSize = 1)
    {
        game.players = players;
        game.inputSize = inputSize;
        backend = std::make_unique<ReplayCheckBackend>(&game, "dravon", players, inputSize, false, false);
        game.backend = backend.get();
        // Starts the session; until this tick MergeLocalInput answers kRollbackNotRunning.
        backend->Tick();
    }
};

// Follows the save, load, advance, save cycle call by call for two frames, then runs on to frame
// 300 to see that nothing is reported and no buffers pile up.
TEST(RollbackCoreTest, SyncTestChecksEveryFrameFromTheSecond)
{
    SyncGame s(1);
    CountingGame& game = s.game;
    EXPECT_EQ(s.backend->GetConfirmedFrame(), 0);
    // The capture stays open across all 300 frames, so a mismatch message from any of them would
    // fail the empty check below.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(game.Step());
    // Frame 0 saved on the first read, frame 1 saved, nothing compared.
    EXPECT_EQ(game.calls, (std::vector<std::string>{"save 0", "save 1"}));
    // Frame 1 counts as verified although it was never run twice; the next check starts from it.
    EXPECT_EQ(s.backend->LastVerified(), 1);
    EXPECT_EQ(s.backend->GetConfirmedFrame(), 0);
    game.calls.clear();
    ASSERT_TRUE(game.Step());
    EXPECT_EQ(game.calls, (std::vector<std::string>{"save 2", "load 1", "advance", "save 2"}));
    EXPECT_EQ(s.backend->GetConfirmedFrame(), 1);
    EXPECT_EQ(game.confirmedDuringResim, (std::vector<int32_t>{1}));
    // Two frames are done, so these make 300. Each adds 1 to the value, and the re-simulation does
    // not count double because the load takes the first run back. Frames 2 to 300 are each run
    // again once, which gives 299 advances.
    for (int k = 0; k < 298; ++k) ASSERT_TRUE(game.Step());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.frame, 300);
    EXPECT_EQ(game.value, 300);
    EXPECT_EQ(game.Count("log"), 0u);
    EXPECT_EQ(game.Count("compare"), 0u);
    EXPECT_EQ(game.Count("advance"), 299u);
    // The ring holds 22 frames' buffers (state and ids each), no more.
    EXPECT_EQ(game.liveBlocks, 44);
    // Destroyed while the game is still alive, so the blocks can be given back and counted.
    s.backend.reset();
    EXPECT_EQ(game.liveBlocks, 0);
}

// Until the first EndFrame a read saves frame 0 again, so the state kept is the one from the
// latest read. Both saves use the same entry, which is why only one pair of blocks remains.
TEST(RollbackCoreTest, FrameZeroIsSavedOnEveryReadBeforeTheFirstEnd)
{
    SyncGame s(1);
    uint8_t out[1];
    int32_t flags;
    s.backend->ReadFrameInputs(out, 1, &flags);
    s.backend->ReadFrameInputs(out, 1, &flags);
    EXPECT_EQ(s.game.calls, (std::vector<std::string>{"save 0", "save 0"}));
    EXPECT_EQ(s.game.liveBlocks, 2) << "the second save freed the first";
}

// After SyncOnFrame at frame 10, frames 11 and 12 are taken as verified without a load. Frame 13
// is checked again, starting from the saved frame 12.
TEST(RollbackCoreTest, SyncOnFrameExemptsTheRoomChangeAndTheFrameAfter)
{
    SyncGame s(1);
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(s.game.Step());
    ASSERT_EQ(s.backend->Ring().FrameCount(), 10);
    EXPECT_EQ(s.backend->SyncOnFrame(0), kRollbackOK);
    s.game.calls.clear();
    ASSERT_TRUE(s.game.Step());
    EXPECT_EQ(s.backend->LastVerified(), 11);
    ASSERT_TRUE(s.game.Step());
    EXPECT_EQ(s.backend->LastVerified(), 12);
    EXPECT_EQ(s.game.Count("load"), 0u);
    ASSERT_TRUE(s.game.Step());
    // The last call is the second save of 13: the list ends save 13, load 12, advance, save 13.
    EXPECT_EQ(s.game.calls.back(), "save 13");
    EXPECT_EQ(s.game.Count("load 12"), 1u);
    EXPECT_EQ(s.backend->LastVerified(), 13);
}

// Four quiet frames come first, so the fault appears in frame 5 alone. The report must name the
// re-simulated checksum first and the saved one second, then both states are logged and compared.
TEST(RollbackCoreTest, SyncTestReportsAChecksumMismatch)
{
    SyncGame s(1);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(s.game.Step());
    s.game.noisyFrom = 5;
    s.game.calls.clear();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.game.Step());
    const std::string err = testing::internal::GetCapturedStderr();
    // First run of frame 5: value 5 + 1 of noise; re-simulation: 5 + 2.
    const int32_t firstState[2] = {5, 6}, againState[2] = {5, 7};
    // The two ints laid out in memory are the same 8 bytes that SaveState writes, so the expected
    // checksums can be computed without the backend.
    const int32_t first = int32_t(Rollback_Checksum(reinterpret_cast<const uint8_t*>(firstState), 8));
    const int32_t again = int32_t(Rollback_Checksum(reinterpret_cast<const uint8_t*>(againState), 8));
    EXPECT_EQ(s.game.calls, (std::vector<std::string>{"save 5", "load 4", "advance", "save 5",
                                                       "log state-original.log 6", "log state-rollback.log 7",
                                                       "compare"}));
    EXPECT_EQ(err, "Checksum for frame 5 does not match saved (" + std::to_string(again) + " != " +
                       std::to_string(first) + ")\n");
    // The game goes on with the re-simulated state.
    EXPECT_EQ(s.game.value, 7);
    EXPECT_EQ(s.backend->LastVerified(), 5);
    // A mismatch must still end the rollback; the flag may not stay set for the next frame.
    EXPECT_FALSE(s.backend->RollingBack());
}

TEST(RollbackCoreTest, ChecksumsArePrintedAsSignedNumbers)
{
    // Frame 3 runs as {3, 3 + n + 1} and again as {3, 3 + n + 2}: a noise
    // n that gives the first run a checksum with the top bit set.
    auto sum = [](int32_t value) {
        const int32_t state[2] = {3, value};
        return Rollback_Checksum(reinterpret_cast<const uint8_t*>(state), 8);
    };
    // Tries noise values upward until the first run's checksum has its top bit set, so that the
    // signed and unsigned printings differ.
    int32_t n = 0;
    while (!(sum(3 + n + 1) & 0x80000000u)) ++n;
    SyncGame s(1);
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(s.game.Step());
    s.game.noisyFrom = 0;
    // Two quiet frames leave the value at 2. Frame 3 adds 1 and then n + 1, which gives 3 + n + 1;
    // its repeat adds n + 2 instead.
    s.game.noise = n;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.game.Step());
    const std::string err = testing::internal::GetCapturedStderr();
    const int32_t first = int32_t(sum(3 + n + 1));
    // Without a negative number here the message check would pass for an unsigned printing too.
    ASSERT_LT(first, 0);
    EXPECT_EQ(err, "Checksum for frame 3 does not match saved (" + std::to_string(int32_t(sum(3 + n + 2))) + " != " +
                       std::to_string(first) + ")\n");
}

// Only player 0 supplies input; the other two get random bytes. The repeat of a frame has to read
// the same bytes as its first run, or the checksums would differ for a game that is deterministic.
TEST(RollbackCoreTest, RandomInputOfOtherPlayersIsRepeatedInTheResimulation)
{
    std::srand(12345);
    SyncGame s(3, 2);
    const uint8_t local[2] = {0x05, 0x00};
    // Guards against an empty success: if the other players read only zeros, the pairs below would
    // match without showing anything.
    bool anyRandom = false;
    for (int k = 0; k < 6; ++k) {
        // Merged again for each frame, since an input lasts for one frame only. The frame run
        // further down without a merge reads zeros for player 0 too.
        EXPECT_EQ(s.backend->MergeLocalInput(0, local, 2), kRollbackOK);
        ASSERT_TRUE(s.game.Step());
    }
    // Runs: frame 1 once, then each frame twice (first run, re-simulation).
    ASSERT_EQ(s.game.inputs.size(), 11u);
    for (size_t k = 0; k < s.game.inputs.size(); ++k) {
        const std::vector<uint8_t>& in = s.game.inputs[k];
        ASSERT_EQ(in.size(), 6u);
        EXPECT_EQ(in[0], 0x05);
        EXPECT_EQ(in[1], 0x00);
        anyRandom |= in[2] || in[3] || in[4] || in[5];
    }
    // Index 0 is the single run of frame 1. After it the pairs are 1 and 2, 3 and 4, up to 9 and
    // 10: the first run and the re-simulation of frames 2 to 6.
    for (size_t k = 1; k + 1 < s.game.inputs.size(); k += 2)
        EXPECT_EQ(s.game.inputs[k], s.game.inputs[k + 1]) << "run " << k;
    EXPECT_TRUE(anyRandom);
    EXPECT_EQ(s.game.Count("compare"), 0u);

    // Off: the other players read zeros; with one player it has no effect.
    s.backend->SetRandomInput(false);
    ASSERT_TRUE(s.game.Step());
    EXPECT_EQ(s.game.inputs.back(), Bytes({0, 0, 0, 0, 0, 0}));
    // Random input is not switched off for this game, yet its only player reads zeros.
    SyncGame one(1, 2);
    ASSERT_TRUE(one.game.Step());
    EXPECT_EQ(one.game.inputs.back(), Bytes({0, 0}));
}

// Players are numbered 1 to 2 at registration and handles run 0 to 1. Registering works before the
// first tick, while merging input does not.
TEST(RollbackCoreTest, SyncTestPlayersAndRefusals)
{
    CountingGame game;
    ReplayCheckBackend backend(&game, "dravon", 2, 30, false, false);
    game.backend = &backend;
    int32_t handle = -1;
    EXPECT_EQ(backend.RegisterPlayer({0, 0}, &handle), kRollbackPlayerOutOfRange);
    EXPECT_EQ(backend.RegisterPlayer({1, 3}, &handle), kRollbackPlayerOutOfRange);
    EXPECT_EQ(backend.RegisterPlayer({1, 2}, &handle), kRollbackOK);
    EXPECT_EQ(handle, 1);
    const uint8_t b = 1;
    EXPECT_EQ(backend.MergeLocalInput(0, &b, 1), kRollbackNotRunning);
    backend.Tick();
    EXPECT_EQ(backend.MergeLocalInput(2, &b, 1), kRollbackPlayerOutOfRange);
    EXPECT_EQ(backend.MergeLocalInput(-1, &b, 1), kRollbackPlayerOutOfRange);
    // The refused merges must not have reached player 0's input.
    EXPECT_EQ(backend.CurrentInput(0).bytes[0], 0);
    EXPECT_EQ(backend.SetInputFrameDelay(1), kRollbackUnsupported);
    EXPECT_EQ(backend.SetExtraNetworkLatency(1), kRollbackUnsupported);
    EXPECT_EQ(backend.SetPlayerPrefsFor(&b, 1, 1), kRollbackNotAllowed) << "preferences not in use";
}

// Unlike the single-player backend, this one takes preferences for a named player, and the event
// carries that player in its first field. Preferences from one of the two players are enough for
// StartGame to be accepted.
TEST(RollbackCoreTest, SyncTestPreferencesNameThePlayer)
{
    CountingGame game;
    ReplayCheckBackend backend(&game, "dravon", 2, 2, false, true);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(backend.SetPlayerPrefsFor(data, 3, 1), kRollbackOK);
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].Field(0), 1);
    EXPECT_EQ(game.events[0].Field(1), 3);
    EXPECT_EQ(game.events[0].At(12)[2], 3);
    EXPECT_EQ(backend.StartGame(), kRollbackOK);
    backend.Tick();
    EXPECT_TRUE(backend.Running());
}

TEST(RollbackCoreTest, WideInputsStayInTheirAreas)
{
    // 40 bytes a player: each player's 30 bytes at its 40-byte place.
    SyncGame s(2, 40);
    std::vector<uint8_t> local(40, 0xAB);
    EXPECT_EQ(s.backend->MergeLocalInput(0, local.data(), 40), kRollbackOK);
    // Makes player 1 read zeros, so byte 40 has a known value.
    s.backend->SetRandomInput(false);
    ASSERT_TRUE(s.game.Step());
    // Refers into the game's list, so it is good only until the next Step appends to it.
    const std::vector<uint8_t>& in = s.game.inputs.back();
    ASSERT_EQ(in.size(), 80u);
    EXPECT_EQ(in[29], 0xAB);
    EXPECT_EQ(in[30], 0xEE) << "beyond the area nothing is written";
    EXPECT_EQ(in[40], 0);
}

// ---------------------------------------------------------------- ring and checksum

// The checksum as its description reads, with 64-bit sums reduced to 32
// bits at each step.
uint32_t ChecksumModel(const std::vector<uint8_t>& data)
{
    // Adds in 64 bits and keeps the low 32, because a signed 32-bit overflow would be undefined.
    auto wrap = [](int64_t x) { return int32_t(uint32_t(uint64_t(x))); };
    // Adds the upper half to the lower 16 bits. The shift keeps the sign, so a negative sum takes
    // away: -1 folds to 0xFFFF - 1 = 0xFFFE.
    auto fold = [&](int32_t x) { return wrap(int64_t(x & 0xFFFF) + (x >> 16)); };
    int32_t s1 = 0xFFFF, s2 = 0xFFFF;
    const size_t words = data.size() / 2;
    // The sums are folded after each 360 words and after a shorter last block, not once at the
    // end; the result depends on where this happens.
    for (size_t start = 0; start < words; start += 360) {
        for (size_t w = start; w < words && w < start + 360; ++w) {
            // Low byte first, and signed: the bytes FF FF are the word -1, not 65535.
            const int32_t word = int16_t(data[2 * w] | (data[2 * w + 1] << 8));
            s1 = wrap(int64_t(s1) + word);
            s2 = wrap(int64_t(s2) + s1);
        }
        s1 = fold(s1);
        s2 = fold(s2);
    }
    // An odd last byte is added unsigned, after the last block has been folded, so only the fold
    // in the return statement covers it.
    if (data.size() % 2) {
        s1 = wrap(int64_t(s1) + data.back());
        s2 = wrap(int64_t(s2) + s1);
    }
    return uint32_t(fold(s2)) << 16 | uint32_t(fold(s1));
}

TEST(RollbackCoreTest, ChecksumTable)
{
    struct Case {
        std::vector<uint8_t> data;
        uint32_t sum;
    };
    // For "abc" the word is 0x6261. The sums become 0x16260 and 0x2625F, and both fold to 0x6261.
    // The odd byte 0x63 makes them 0x62C4 and 0xC525, hence 0xC52562C4. With no data the starting
    // 0xFFFF stays in both halves.
    for (const Case& c : {Case{{}, 0xFFFFFFFFu}, Case{Bytes({'a', 'b', 'c'}), 0xC52562C4u},
                          Case{Bytes({0xFF, 0xFF}), 0xFFFEFFFEu}}) {
        // The fixed numbers tie down the model as well, so the larger inputs below can be checked
        // against the model alone.
        EXPECT_EQ(Rollback_Checksum(c.data.data(), int32_t(c.data.size())), c.sum);
        EXPECT_EQ(ChecksumModel(c.data), c.sum);
    }
    // 721 words (blocks of 360, 360 and 1) of large positive and negative
    // words, and odd lengths with a high last byte.
    for (size_t n : {1442u, 1443u, 720u, 721u, 4001u}) {
        // Pattern 0 makes every word -1, pattern 1 makes every word 0x7FFF, and pattern 2 mixes
        // signs. The lengths 720 and 721 are one exact block without and with an odd byte.
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<uint8_t> data(n);
            for (size_t k = 0; k < n; ++k)
                data[k] = pattern == 0 ? 0xFF : pattern == 1 ? (k % 2 ? 0x7F : 0xFF) : uint8_t(k * 37 + 11);
            EXPECT_EQ(Rollback_Checksum(data.data(), int32_t(n)), ChecksumModel(data)) << n << " " << pattern;
        }
    }
    // The block split matters: 721 words of 0x7FFF folded only at the end
    // would differ.
    std::vector<uint8_t> big(1442);
    for (size_t k = 0; k < big.size(); ++k) big[k] = k % 2 ? 0x7F : 0xFF;
    // 64 bits hold these sums without wrapping, so what differs from the real checksum is the
    // missing fold between blocks.
    uint64_t s1 = 0xFFFF, s2 = 0xFFFF;
    for (int w = 0; w < 721; ++w) {
        s1 += 0x7FFF;
        s2 += s1;
    }
    EXPECT_NE(Rollback_Checksum(big.data(), 1442), uint32_t((s2 % 0xFFFF) << 16 | (s1 % 0xFFFF)));
}

// Drives the ring by hand, with no backend. Each frame holds two blocks, so the block count shows
// whether an old entry was given back when its place was used again.
TEST(RollbackCoreTest, RingReusesEntriesAndReleasesThroughTheListener)
{
    CountingGame game;
    auto ring = std::make_unique<SavedFrameRing>();
    // The last two numbers are the player count and the input size; with no players no input
    // queues are built.
    ring->Init({&game, 8, 0, 0});
    EXPECT_TRUE(ring->InputQueues().empty());
    // The game's value follows the frame it is saved at.
    ring->SaveFrameInfo();
    for (int k = 0; k < 5; ++k) {
        game.frame = game.value = k + 1;
        ring->NextFrame();
    }
    // Six frames, 0 to 5, at two blocks each.
    EXPECT_EQ(game.liveBlocks, 12);
    // Load frame 4 and save frame 5 again: the first state of 5 goes first.
    ring->LoadFrameInfo(4);
    EXPECT_EQ(game.value, 4);
    // The ring numbers the entry by its own count, which the load set back to 4. The game still
    // says frame 4, yet the entry becomes frame 5.
    ring->NextFrame();
    EXPECT_EQ(game.liveBlocks, 12);
    EXPECT_EQ(ring->LastSaved(), 5);
    for (int k = 0; k < 18; ++k) {
        game.frame = game.value = ring->FrameCount() + 1;
        ring->NextFrame();
    }
    EXPECT_EQ(ring->FrameCount(), 23);
    // 23 frames past 0 in 22 places: 23 % 22 = 1, so frame 23 has taken the place of frame 1.
    // Frames 2 to 23 remain.
    EXPECT_EQ(ring->Entry(1).frame, 23);
    EXPECT_EQ(game.liveBlocks, 44);
    game.value = 99;
    ring->LoadFrameInfo(7);
    EXPECT_EQ(game.value, 7) << "the loaded state puts the game back";
    // A load also moves the ring's count back, so the next save would be frame 8.
    EXPECT_EQ(ring->FrameCount(), 7);
    EXPECT_EQ(&ring->LastSavedInfo(), &ring->Entry(7));
    ring.reset();
    EXPECT_EQ(game.liveBlocks, 0);
}

// Queue ids count from 0, and the size from Init reaches the entries far along the queue as well.
TEST(RollbackCoreTest, RingBuildsOneInputQueuePerPlayer)
{
    CountingGame game;
    SavedFrameRing ring;
    ring.Init({&game, 8, 2, 6});
    ASSERT_EQ(ring.InputQueues().size(), 2u);
    EXPECT_EQ(ring.InputQueues()[1].id, 1);
    EXPECT_EQ(ring.InputQueues()[1].inputs[127].size, 6);
}

TEST(RollbackCoreDeathTest, LoadingAFrameTheRingNoLongerHoldsExitsWithFailure)
{
    // The child process starts the test program anew and runs up to the failing statement, instead
    // of going on from a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        CountingGame game;
        SavedFrameRing ring;
        ring.Init({&game, 8, 0, 0});
        ring.SaveFrameInfo();
        // Frame 23 lands in the place of frame 1, so the entry found for frame 1 carries the
        // number 23. One frame fewer and the load would succeed.
        for (int k = 0; k < 23; ++k) ring.NextFrame();
        ring.LoadFrameInfo(1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "Rollback check failed: state->frame == frame at rollback\\\\frames:[0-9]+ \\(process [0-9]+\\)");
    // Nothing has been saved here, so the load stops at the check for a missing state rather than
    // at the frame number.
    auto empty = [] {
        CountingGame game;
        SavedFrameRing ring;
        ring.Init({&game, 8, 0, 0});
        ring.LoadFrameInfo(0);
    };
    EXPECT_EXIT(empty(), testing::ExitedWithCode(1), "state->state && state->state_size at rollback\\\\frames");
}

// ---------------------------------------------------------------- input records

TEST(RollbackCoreTest, InputBlocksAndQueues)
{
    FrameInputBlock block;
    const uint8_t three[3] = {1, 2, 3};
    block.Init(three, 3);
    EXPECT_EQ(block.frame, -1);
    EXPECT_EQ(block.secondFrame, -1);
    EXPECT_EQ(block.size, 3);
    EXPECT_EQ(block.bytes[2], 3);
    for (int k = 3; k < 30; ++k) EXPECT_EQ(block.bytes[k], 0);
    // A null source means zeros, and a second Init must clear the 1, 2, 3 left by the first.
    block.Init(nullptr, 30);
    EXPECT_EQ(block.size, 30);
    for (uint8_t b : block.bytes) EXPECT_EQ(b, 0);

    std::vector<PlayerInputRing> queues(1);
    EXPECT_EQ(queues[0].id, -1);
    // A queue that has not been initialised already has blocks of size 4; Init replaces that size
    // in every entry and in extra.
    EXPECT_EQ(queues[0].inputs[0].size, 4);
    EXPECT_EQ(queues[0].extra.size, 4);
    queues[0].second = true;
    queues[0].Init(2, 6);
    EXPECT_EQ(queues[0].id, 2);
    EXPECT_TRUE(queues[0].second) << "Init leaves the second flag";
    for (const FrameInputBlock& b : queues[0].inputs) {
        EXPECT_EQ(b.size, 6);
        EXPECT_EQ(b.frame, -1);
    }
    EXPECT_EQ(queues[0].extra.size, 6);
}

// Sizes 1 to 30 are accepted. 0 and 31 fail different checks, so each message has to name its own
// condition.
TEST(RollbackCoreDeathTest, InputBlockSizesOutsideTheAreaStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FrameInputBlock().Init(nullptr, 0), testing::ExitedWithCode(1), "check failed: new_size at rollback");
    EXPECT_EXIT(FrameInputBlock().Init(nullptr, 31), testing::ExitedWithCode(1),
                "new_size <= INPUT_BYTES_MAX \\* INPUT_PLAYERS_MAX at rollback\\\\input");
}

// ---------------------------------------------------------------- session calls

TEST(RollbackCoreTest, SessionWithoutBackendAnswersNoSession)
{
    RollbackSession session;
    // Set to something other than zero, so that InitSession has a value to clear.
    session.stats.savedInstanceCount = 9;
    session.stats.counters[0] = 4;
    Rollback_InitSession(&session);
    EXPECT_EQ(session.stats.savedInstanceCount, 0);
    session.stats.counters[0] = 4;
    uint8_t b = 0;
    int32_t h = 0, flags = 0;
    RollbackPlayer player;
    // The list is built before the loop body runs, so every call has been made, the poll included,
    // by the time the counter is checked below.
    for (int32_t r : {Rollback_Poll(&session), Rollback_RegisterPlayer(&session, &player, &h),
                      Rollback_SubmitLocalInput(&session, 0, &b, 1), Rollback_GetFrameInputs(&session, &b, 1, &flags),
                      Rollback_NextFrame(&session), Rollback_StartGame(&session), Rollback_SyncOnFrame(&session, true),
                      Rollback_SetRandomInput(&session, true), Rollback_SetInputFrameDelay(&session, 1),
                      Rollback_SetExtraNetworkLatency(&session, 1), Rollback_SetPlayerPrefs(&session, &b, 1, 0),
                      Rollback_SetLocalPlayerPrefs(&session, &b, 1)})
        EXPECT_EQ(r, kRollbackNoSession);
    EXPECT_EQ(Rollback_GetConfirmedFrame(&session), -1);
    EXPECT_EQ(session.stats.counters[0], 4) << "a poll without backend leaves the statistics";
}

// The same calls give different answers depending on the backend behind the session, which shows
// that they are passed on and that a second start really switches over.
TEST(RollbackCoreTest, SessionCallsReachTheInstalledBackend)
{
    CountingGame game;
    RollbackSession session;
    Rollback_InitSession(&session);
    EXPECT_EQ(Rollback_StartSinglePlayerSession(&session, &game, false, false), 0);
    EXPECT_EQ(Rollback_SetRandomInput(&session, true), kRollbackUnsupported);
    EXPECT_EQ(Rollback_SetPlayerPrefs(&session, nullptr, 0, 0), kRollbackUnsupported);
    EXPECT_EQ(Rollback_SetInputFrameDelay(&session, 1), kRollbackUnsupported);
    EXPECT_EQ(Rollback_SyncOnFrame(&session, false), kRollbackOK);
    EXPECT_EQ(Rollback_Poll(&session), kRollbackOK);
    ASSERT_EQ(game.events.size(), 1u);

    // A second start replaces the backend; the first one's ring is freed.
    EXPECT_EQ(Rollback_StartReplayCheckSession(&session, &game, "dravon", 2, 2, false, false), 0);
    EXPECT_EQ(Rollback_SetRandomInput(&session, false), kRollbackOK);
    EXPECT_EQ(Rollback_SyncOnFrame(&session, true), kRollbackOK);
    EXPECT_EQ(Rollback_SetExtraNetworkLatency(&session, 1), kRollbackUnsupported);
    EXPECT_EQ(Rollback_GetConfirmedFrame(&session), 0);
    // Each start installs a new backend, so the game's pointer must be taken again after it. The
    // player count and input size must match that start before Step is called.
    game.backend = session.backend;
    game.players = 2;
    game.inputSize = 2;
    // The poll gets the new session running; without it the submitted input would be refused.
    Rollback_Poll(&session);
    const uint8_t in[2] = {3, 0};
    EXPECT_EQ(Rollback_SubmitLocalInput(&session, 0, in, 2), kRollbackOK);
    ASSERT_TRUE(game.Step());
    ASSERT_TRUE(game.Step());
    EXPECT_EQ(Rollback_GetConfirmedFrame(&session), 1);
    EXPECT_GT(game.liveBlocks, 0);
    // Frees the backend together with its ring. game.backend still holds the old address, so the
    // game may not be stepped after this.
    Rollback_EndSession(&session);
    EXPECT_EQ(session.backend, nullptr);
    EXPECT_EQ(game.liveBlocks, 0);
}

// ---------------------------------------------------------------- log

class RollbackLogTest : public testing::Test {
protected:
    // The log reads its switches once and remembers them. Clearing the variables and then
    // resetting keeps a setting from the shell or from an earlier test out of this one.
    void SetUp() override
    {
        unsetenv("rollback_log");
        unsetenv("rollback_log_file");
        Rollback_ResetLog();
    }
    void TearDown() override
    {
        unsetenv("rollback_log");
        unsetenv("rollback_log_file");
        // The clocks set by these tests read test data, so they must not stay installed for later
        // tests.
        Rollback_SetLogClock(nullptr);
        Rollback_ResetLog();
    }
    // Static because the clock is a lambda without captures and cannot reach the fixture object.
    // The value outlives a test, so each test sets it before logging.
    static inline uint32_t now = 0;
};

// "true" in any letter case is on; otherwise the leading number decides, so "12abc" is on and
// "yes" is off. A value of 1024 characters is off whatever it says, while 1023 characters are
// still read.
TEST_F(RollbackLogTest, EnvironmentFlags)
{
    struct Case {
        const char* value;  // null: unset
        bool on;
    };
    // The cases keep pointers into this string, so it must outlive the loop. Starting one
    // character in gives the 1023-character value.
    const std::string huge(1024, '1');
    for (Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"true", true}, Case{"TrUe", true},
                   Case{"1", true}, Case{"  7", true}, Case{"-1", true}, Case{"yes", false}, Case{"false", false},
                   Case{"12abc", true}, Case{huge.c_str(), false}, Case{huge.c_str() + 1, true}}) {
        if (c.value) setenv("rollback_flag_test", c.value, 1);
        else unsetenv("rollback_flag_test");
        // A failure shows the length of the value, which is what tells the two long cases apart.
        EXPECT_EQ(Rollback_EnvFlag("rollback_flag_test"), c.on) << (c.value ? std::strlen(c.value) : 0);
    }
    unsetenv("rollback_flag_test");
}

TEST_F(RollbackLogTest, LinesCarryTheTimeSinceTheFirst)
{
    Rollback_SetLogClock([] { return now; });
    // Far from zero, so the first line's 0.000 shows that time is counted from that line and not
    // from the clock's own start.
    now = 5000;
    testing::internal::CaptureStdout();
    Rollback_Log("off %d\n", 1);
    setenv("rollback_log", "1", 1);
    Rollback_Log("still off, decided once\n");
    // The text may still be in the stdio buffer; without the flush the capture could miss it.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The variable set above takes effect only now, since the reset makes the log decide again.
    Rollback_ResetLog();
    testing::internal::CaptureStdout();
    Rollback_Log("saved frame %d (%d bytes, checksum %08x)\n", 3, 120, 0xC52562C4u);
    now += 61005;
    Rollback_Log("later\n");
    // Times run from the first line, not from the one before: 61005 + 7 = 61012 ms gives 61.012.
    // The last line has no newline because the log adds none.
    now += 7;
    Rollback_Log("x");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0.000 : saved frame 3 (120 bytes, checksum c52562c4)\n61.005 : later\n61.012 : x");
}

TEST_F(RollbackLogTest, FileLogIsNamedByTheProcessAndFlushedPerLine)
{
    // The log file is created in the current directory, so the test moves to one of its own and
    // needs the old path to return.
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("rollback_log_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const std::string name = "log-" + std::to_string(getpid()) + ".log";
    {
        // An old file of the same name must be replaced, not appended to. The inner scope closes
        // this stream before the log opens the file.
        std::ofstream stale(name);
        stale << "old content\n";
    }
    setenv("rollback_log", "1", 1);
    setenv("rollback_log_file", "1", 1);
    Rollback_SetLogClock([] { return now; });
    now = 10;
    Rollback_Log("one\n");
    now = 1010;
    Rollback_Log("two\n");
    // Read while the log is still in use, with no reset in between, so the lines are there only if
    // each was flushed as it was written.
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "0.000 : one\n1.000 : two\n");

    // The first line's clock starts once its file is open: a slow open does
    // not show in the first line (this clock jumps when the file appears).
    Rollback_ResetLog();
    // The clock below jumps when the file appears, so the file must be gone before the next line
    // is logged.
    std::filesystem::remove(name);
    // Gives 0 while the file is missing and 700 afterwards. Were the start time taken before the
    // open, the first line would read 0.700.
    Rollback_SetLogClock([] {
        const std::string file = "log-" + std::to_string(getpid()) + ".log";
        return std::filesystem::exists(file) ? 700u : 0u;
    });
    Rollback_Log("first\n");
    std::ifstream again(name);
    std::stringstream first;
    first << again.rdbuf();
    EXPECT_EQ(first.str(), "0.000 : first\n");
    Rollback_ResetLog();
    // Leave the directory before removing it, or the process would be left in one that no longer
    // exists.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// The assertion's box stands alone: a warning with no owner window, shown
// only where a person can close it.
struct BoxSeen {
    // Title and text are copied into strings, so they can be checked after the hook has returned.
    std::string title, text;
    PlatformBoxIcon icon;
    bool owned;
};
std::vector<BoxSeen> boxes;
// Stands in for the window. Its true answer goes with Rollback_ShowAssertBox reporting that the
// box was shown.
bool TakeBox(const PlatformMessageBox& box)
{
    boxes.push_back({box.title, box.text, box.icon, box.owned});
    return true;
}

TEST_F(RollbackLogTest, AssertionBoxIsAWarningWithNoOwner)
{
    ErrorState& e = Error_State();
    // The error state is shared by the whole process, so a copy is kept and put back at the end,
    // along with removing the hook.
    const ErrorState saved = e;
    Platform_SetMessageBoxHook(TakeBox);
    boxes.clear();
    e.headless = false;
    e.showDialogs = true;
    EXPECT_TRUE(Rollback_ShowAssertBox("Rollback check failed: x at rollback\\input:3 (process 9)"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Rollback Assertion Failed");
    EXPECT_EQ(boxes[0].text, "Rollback check failed: x at rollback\\input:3 (process 9)");
    EXPECT_EQ(boxes[0].icon, PlatformBoxIcon::Warning);
    EXPECT_FALSE(boxes[0].owned);
    // Headless, or errors printed: no box, the caller prints the text.
    struct Case {
        bool headless, showDialogs;
    };
    // Each case turns off one of the two conditions: a box needs headless to be false and
    // showDialogs to be true.
    for (Case c : {Case{true, true}, Case{false, false}}) {
        e.headless = c.headless;
        e.showDialogs = c.showDialogs;
        EXPECT_FALSE(Rollback_ShowAssertBox("y")) << c.headless;
    }
    EXPECT_EQ(boxes.size(), 1u);
    e = saved;
    Platform_SetMessageBoxHook(nullptr);
}

TEST(RollbackCoreDeathTest, FailedAssertionShowsItsBoxThenExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs only in the child process, so the changed error state and the hook need no restoring.
    auto fail = [] {
        Error_State().headless = false;
        Error_State().showDialogs = true;
        Platform_SetMessageBoxHook([](const PlatformMessageBox& box) {
            // Written to stderr because that is the stream the death test matches.
            std::fprintf(stderr, "[%s] %s", box.title, box.text);
            return true;
        });
        Rollback_Assert("new_size", "rollback\\input", 12);
    };
    // The closing $ means nothing may follow the box's text: once the box has been shown, the
    // message is not printed a second time.
    EXPECT_EXIT(fail(), testing::ExitedWithCode(1),
                "\\[Rollback Assertion Failed\\] Rollback check failed: new_size at rollback\\\\input:12 "
                "\\(process [0-9]+\\)$");
}

}  // namespace
