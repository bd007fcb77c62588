// The input state: the snapshot of the window's messages, typed text,
// virtual keys, the frame file and input playback, and the dialogs with
// their scripted host.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/Console.h"
#include "host/Console_Capture.h"
#include "host/Random.h"
#include "io/Dialog_Queue.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "file/Game_SaveState.h"
#include "file/LoadSave.h"
#include "io/IO_Main.h"
#include "io/IO_SaveState.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Maps.h"
#include "io/Input_Playback.h"
#include "script/IBuffer.h"

namespace {

// Index 0 answers for virtual key 160 and index 1 for 161; SystemShift says false for every other
// key. They are globals because the reader is installed as a plain function, which has no fixture
// to look into.
bool g_shift[2] = {false, false};
bool SystemShift(int vk) { return vk == 160 ? g_shift[0] : vk == 161 ? g_shift[1] : false; }

// Every test starts with no frame file, no playback and one snapshot already taken, so the
// messages a test sends are compared with a settled state. Tests then send messages with the
// IO_On... calls and read the flags only after IO_Update, which turns the messages into one
// frame's state.
class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_shift[0] = g_shift[1] = false;
        IO_SetSystemKeyReader(SystemShift);
        // The file setting is cleared before IO_Init, since the frame file test shows that a
        // setting takes effect at the IO_Init that follows it.
        IO_SetFrameFile("", false, false);
        IO_Init();
        IO_Update();  // the first snapshot seeds the message state
        InputPlayback_Reset();
    }
    void TearDown() override
    {
        IO_Shutdown();
        // The reader is taken away again so that nothing after this test asks g_shift for the
        // state of Shift.
        IO_SetSystemKeyReader(nullptr);
    }
};

// The three flags of one key or button, read together. They belong to the same frame as long as no
// IO_Update comes between the reads.
struct Flags {
    bool held, pressed, released;
};
Flags Key(int k) { return {IO_KeyDown(k), IO_KeyPressed(k), IO_KeyReleased(k)}; }
Flags Left() { return {IO_MouseButtonDown(1, 0), IO_MouseButtonPressed(1, 0), IO_MouseButtonReleased(1, 0)}; }

TEST_F(InputStateTest, SnapshotSeesEachPressAndReleaseForExactlyOneStep)
{
    // Messages between two snapshots, then the flags of the next frames.
    IO_OnKeyDown('A', false);
    IO_Update();
    EXPECT_TRUE(Key('A').held && Key('A').pressed && !Key('A').released);
    IO_OnKeyDown('A', true);  // auto-repeat never presses again
    IO_Update();
    EXPECT_TRUE(Key('A').held && !Key('A').pressed);
    IO_OnKeyUp('A');
    IO_Update();
    EXPECT_TRUE(!Key('A').held && Key('A').released);
    // No message came in between, so this step alone must clear the release flag.
    IO_Update();
    EXPECT_FALSE(Key('A').released);

    // Press and release within one frame: both flags, not held.
    IO_OnKeyDown('B', false);
    IO_OnKeyUp('B');
    IO_Update();
    EXPECT_TRUE(!Key('B').held && Key('B').pressed && Key('B').released);

    // A click within one frame is a release only (no touch either).
    IO_OnMouseButtonDown(1, 5, 6);
    IO_OnMouseButtonUp(1, 5, 6);
    IO_Update();
    EXPECT_TRUE(!Left().held && !Left().pressed && Left().released);
    EXPECT_EQ(IO_TouchPoints()[0].state, 0u);

    // Held A, then B: releasing B falls back to A, releasing A to 0.
    IO_OnKeyDown('A', false);
    IO_OnKeyDown('B', false);
    IO_OnKeyUp('B');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    IO_OnKeyUp('A');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    // The last key follows presses, not releases: A was let go last, but B was the last one
    // pressed.
    EXPECT_EQ(IO_GetLastKey(), 'B');

    // keyboard_lastkey set while a key is held: keyboard_key reads 0 next.
    IO_OnKeyDown('C', false);
    IO_Update();
    IO_SetLastKey(7);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 7);
}

TEST_F(InputStateTest, KeyChecksMapAndShiftSides)
{
    // Code 0 asks for "no key" and code 1 for "any key", so 0 is true here while nothing is down
    // and turns false once Shift is held.
    EXPECT_TRUE(IO_KeyboardCheck(0));
    IO_OnKeyDown(16, false);
    // The message carries only the general code 16; which side is down comes from the reader. It
    // is set before IO_Update so that the snapshot finds 160 down and 161 up.
    g_shift[0] = true;
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(16) && IO_KeyDown(160) && IO_KeyPressed(160));
    EXPECT_FALSE(IO_KeyDown(161));
    EXPECT_FALSE(IO_KeyboardCheck(0));
    EXPECT_TRUE(IO_KeyboardCheck(1));
    // Codes just outside 0 to 255 answer false on both ends.
    EXPECT_FALSE(IO_KeyboardCheck(256) || IO_KeyboardCheck(-1));
    IO_OnKeyUp(16);
    g_shift[0] = false;
    IO_Update();
    EXPECT_TRUE(!IO_KeyDown(160) && IO_KeyReleased(160));

    // A map entry above 255 hides the key.
    IO_KeyMapSet('Q', 300);
    IO_OnKeyDown('Q', false);
    IO_Update();
    // Q is physically down, yet even the "any key" check must miss it, because 300 lies outside
    // the key table.
    EXPECT_FALSE(IO_KeyboardCheck(1));
    IO_KeyMapSet('W', 'E');
    IO_OnKeyDown('W', false);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown('E') && !IO_KeyDown('W'));
    // A code beyond the map comes back unchanged.
    EXPECT_EQ(IO_KeyMapGet(999), 999);
    IO_KeyMapReset();

    // Focus changes let every key go.
    IO_ResetKeys();
    IO_Update();
    EXPECT_FALSE(IO_KeyboardCheck(1));
}

TEST_F(InputStateTest, TypedTextIsUtf16AndNeverOverruns)
{
    const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600
    // The astral character arrives as two surrogate units: 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600. They must be joined into one four-byte UTF-8 character when the text is read.
    for (uint32_t u : {uint32_t('h'), 0xD83Du, 0xDE00u, uint32_t('!')}) IO_OnChar(u);
    IO_OnChar(3);  // control characters are dropped
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "h" + astral + "!");
    // Character 8 is backspace. It takes off the "!" typed in an earlier step, so the text carries
    // over from frame to frame.
    IO_OnChar(8);
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "h" + astral);

    // 1023 units, then one more: the last character and the new one.
    IO_SetInputString("");
    // The last i is 1022, and 1022 % 26 is 8, so the 1023rd character is 'i'. The 'Z' after it
    // finds the text full and leaves "iZ".
    for (int i = 0; i < 1023; ++i) IO_OnChar('a' + i % 26);
    IO_OnChar('Z');
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), std::string(1, char('a' + 1022 % 26)) + "Z");

    // An assigned text keeps 1024 characters, astral ones whole.
    std::string many;
    // The limit counts characters, not bytes or UTF-16 units: of the 1030 characters, 1024 stay,
    // which is 4096 bytes of UTF-8.
    for (int i = 0; i < 1030; ++i) many += astral;
    IO_SetInputString(many.c_str());
    EXPECT_EQ(IO_GetInputString(), many.substr(0, 1024 * 4));
    // Malformed bytes are skipped, never read past.
    IO_SetInputString("a\xC3\xF0\x9F");
    EXPECT_EQ(IO_GetInputString(), "a");
    IO_OnChar(8);
    IO_OnChar(8);
    IO_OnChar(8);  // on an empty text changes nothing
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "");
}

TEST_F(InputStateTest, VirtualKeyPressesOnEntryAndHoldsAfter)
{
    // The arguments are left, top, width and height, then the key, so this one covers 10 to 30 on
    // both axes. The handle returned is the slot plus one: slot 0 gives 1.
    const int handle = IO_VirtualKeyAdd(10, 10, 20, 20, 65);
    ASSERT_EQ(handle, 1);
    // The touch is written straight into the table, without a message. The point 15, 15 lies
    // inside the key's rectangle.
    IO_TouchPoints()[3] = {0x80000003u, 15, 15, 7};
    IO_Update();
    // Unlike a key of the keyboard, which is held and pressed in the same step, a virtual key is
    // only pressed in its first step and held from the second.
    EXPECT_TRUE(IO_KeyPressed(65) && !IO_KeyDown(65));
    IO_Update();
    EXPECT_TRUE(!IO_KeyPressed(65) && IO_KeyDown(65));
    IO_TouchPoints()[3].state = 0;
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(65));
    // The table must be empty here, or the handles below would not start at 1 and count up to the
    // last slot. One more key than there are slots gives -1.
    IO_VirtualKeyClearAll();
    for (int i = 0; i < kVirtualKeySlots; ++i) EXPECT_EQ(IO_VirtualKeyAdd(0, 0, 1, 1, 1), i + 1);
    EXPECT_EQ(IO_VirtualKeyAdd(0, 0, 1, 1, 1), -1);
    IO_VirtualKeyClearAll();
}

TEST_F(InputStateTest, VirtualKeysComeBackFromASaveStateInTheirSlots)
{
    IO_InstallSaveStateVirtualKeys();
    IO_VirtualKeyClearAll();
    IO_VirtualKeyAdd(1, 2, 3, 4, 65);
    IO_VirtualKeyAdd(10, 20, 30, 40, 66);
    // Deleting takes the slot, not the handle that adding returned: 0 removes the first key. The
    // gap it leaves shows whether the load puts the second key back in slot 1 or moves it down.
    IO_VirtualKeyDelete(0);
    IO_VirtualKey(1)->flags |= kVirtualKeyShown;
    IO_VirtualKey(1)->mouseButton = 2;
    IBuffer saved(16, 1, 1);
    SaveState_WriteVirtualKeys(&saved);

    // The load replaces the table: the key added since is gone.
    IO_VirtualKeyClearAll();
    IO_VirtualKeyAdd(5, 5, 5, 5, 67);
    // Writing left the position at the end of the buffer, so it goes back to the start before the
    // read.
    saved.Seek(0, 0);
    ASSERT_TRUE(SaveState_ReadVirtualKeys(&saved));
    EXPECT_EQ(IO_VirtualKey(0)->flags, 0);
    const VirtualKey* v = IO_VirtualKey(1);
    EXPECT_EQ(v->flags, kVirtualKeyInUse | kVirtualKeyShown);
    // Right and bottom are sums: 10 + 30 = 40 and 20 + 40 = 60. The width and height are kept
    // beside them.
    EXPECT_EQ(std::vector<int>({v->left, v->top, v->right, v->bottom, v->width, v->height, v->key, v->mouseButton}),
              std::vector<int>({10, 20, 40, 60, 30, 40, 66, 2}));

    // A record naming a slot outside the table is skipped.
    IBuffer hostile(16, 1, 1);
    // Only the writing side is replaced, to get a record with slot 300 into the buffer. The real
    // hooks are installed again before the read, so it is the real loader that meets the record.
    SaveState_Hooks().getVirtualKeys = [](std::vector<SaveStateVirtualKey>* out) {
        SaveStateVirtualKey k;
        k.flags = 1;
        k.slot = 300;
        out->assign(1, k);
    };
    SaveState_WriteVirtualKeys(&hostile);
    IO_InstallSaveStateVirtualKeys();
    hostile.Seek(0, 0);
    // The bad record does not fail the load. The table is still replaced, so the key restored to
    // slot 1 above is gone too.
    EXPECT_TRUE(SaveState_ReadVirtualKeys(&hostile));
    for (int i = 0; i < kVirtualKeySlots; ++i) EXPECT_EQ(IO_VirtualKey(i)->flags, 0) << i;
    // The hooks are global, so they go back to their defaults for the tests that follow.
    SaveState_Hooks() = SaveStateHooks{};
}

TEST_F(InputStateTest, FrameFileRecordsAndPlaysBack)
{
    const std::string path = ::testing::TempDir() + "input_frames.bin";
    IO_SetFrameFile(path, true, false);
    IO_Init();
    IO_Update();
    std::vector<std::string> texts;
    for (int frame = 0; frame < 100; ++frame) {
        // Frames 0, 10 and so on up to 90 type 'a' to 'j'. Key 40 is down for the first three
        // frames of each seven, and button 2 stays down from frame 50 on. Frame 50 therefore adds
        // "f" to the text and ends in "+m", as 50 % 7 is 1.
        if (frame % 10 == 0) IO_OnChar('a' + frame / 10);
        if (frame % 7 == 0) IO_OnKeyDown(40, false);
        if (frame % 7 == 3) IO_OnKeyUp(40);
        if (frame == 50) IO_OnMouseButtonDown(2, 1, 1);
        IO_Update();
        texts.push_back(IO_GetInputString() + (IO_KeyDown(40) ? "+" : "-") + (IO_MouseButtonDown(2, 0) ? "m" : ""));
    }
    IO_Shutdown();
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // The 100 frames of the loop take 5146 bytes each, 514600 together; the one record more is
    // from the IO_Update before the loop.
    EXPECT_EQ(std::ftell(f), 514600 + kFrameRecordSize);  // the seeding frame too
    std::fclose(f);

    // Record and playback together: only played back.
    IO_SetFrameFile(path, true, true);
    EXPECT_FALSE(IO_FrameRecording());
    IO_Init();
    EXPECT_TRUE(IO_FramePlayback());
    // This step uses up the seeding record. Without it each frame below would be compared with the
    // text of the frame after it.
    IO_Update();
    IO_OnKeyDown(41, false);  // live input is not looked at
    for (int frame = 0; frame < 100; ++frame) {
        IO_Update();
        EXPECT_EQ(IO_GetInputString() + (IO_KeyDown(40) ? "+" : "-") + (IO_MouseButtonDown(2, 0) ? "m" : ""),
                  texts[size_t(frame)])
            << frame;
        EXPECT_FALSE(IO_KeyDown(41));
    }
    IO_Shutdown();

    // A short last record is not applied.
    f = std::fopen(path.c_str(), "wb");
    // Far less than one record, and filled with 0xFF, so that applying any of it would leave a
    // last character other than 0.
    std::vector<uint8_t> partial(100, 0xFF);
    std::fwrite(partial.data(), 1, partial.size(), f);
    std::fclose(f);
    IO_Init();
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 0);
    // TearDown calls IO_Shutdown once more, so a second call in a row must do no harm.
    IO_Shutdown();
    IO_SetFrameFile("", false, false);
    std::remove(path.c_str());
}

// Compresses a stream with zlib into the form InputPlayback_LoadBytes takes. compressBound gives
// the largest size the result can have; compress then writes the true size back, and the buffer is
// cut to it.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& stream)
{
    uLongf size = compressBound(uLong(stream.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, stream.data(), uLong(stream.size()));
    out.resize(size);
    return out;
}

TEST_F(InputStateTest, PlaybackStreamWordsPerFrameAndItsEnd)
{
    const struct {
        // Flag 7 asks for all three kinds but takes 983 words, which is 210 + 773 and not 1004:
        // the 21 words of flag 1 add nothing once the other two are set.
        int flags, words;
    } table[] = {{1, 21}, {2, 210}, {4, 773}, {7, 983}};
    for (const auto& c : table) {
        InputPlayback_Reset();
        InputPlayback_StartRecording(c.flags);
        size_t before;
        // The stream already holds what the start of recording wrote, so a frame's size is taken
        // as the difference between two readings.
        InputPlayback_RecordData(&before);
        InputPlayback_RecordFrame();
        size_t after;
        InputPlayback_RecordData(&after);
        EXPECT_EQ(after - before, size_t(c.words) * 4) << c.flags;
    }

    // Recorded with mouse and keyboard over three frames, played back.
    InputPlayback_Reset();
    Random_SetSeed(1234);
    InputPlayback_StartRecording(kPlaybackMouse0 | kPlaybackKeyboard);
    InputPlayback_StartRecording(1);  // already recording: refused
    std::vector<uint32_t> draws;
    for (int frame = 0; frame < 3; ++frame) {
        if (frame == 1) IO_OnKeyDown('K', false);
        // The mouse moves to x 0, 10 and 20, one value per frame, so the playback below shows both
        // the right data and the right order. IO_Update records each frame by itself.
        IO_OnMouseMove(frame * 10, 5);
        IO_Update();
    }
    for (int i = 0; i < 3; ++i) draws.push_back(Random_Next());
    size_t size;
    const uint8_t* data = InputPlayback_RecordData(&size);
    // Copied before the save, so the test owns its bytes whatever becomes of the recorder's
    // buffer. The price is a frame count not yet filled in, which is patched below.
    std::vector<uint8_t> stream(data, data + size);
    InputPlayback_Save("");
    EXPECT_EQ(InputPlayback_FrameCount(), 3);

    IO_Init();
    IO_Update();
    // A different seed, so that the generator can only give draws[0] again if loading restored its
    // recorded state.
    Random_SetSeed(99);
    // Static, because the function handed to Async_HandOut captures nothing and can reach only
    // static variables. It is set to 0 separately so that the test can run more than once in a
    // process.
    static int stopped;
    stopped = 0;
    // The frame count word says 3 after the save.
    stream[80] = 3;
    const std::vector<uint8_t> packed = Pack(stream);
    ASSERT_TRUE(InputPlayback_LoadBytes(packed.data(), packed.size()));
    EXPECT_EQ(Random_Next(), draws[0]);  // the generator is restored
    InputPlayback_StartPlayback();
    std::vector<int> xs;
    bool keySeen = false;
    // Six steps for three recorded frames: the spare ones run past the end and show that the stop
    // event is not posted again.
    for (int frame = 0; frame < 6; ++frame) {
        IO_Update();
        xs.push_back(IO_DeviceMouseRawX(0));
        keySeen = keySeen || IO_KeyPressed('K');
    }
    EXPECT_EQ(std::vector<int>(xs.begin(), xs.begin() + 3), (std::vector<int>{0, 10, 20}));
    EXPECT_TRUE(keySeen);
    // The end is a System Event, posted once.
    Async_HandOut([](int32_t kind, int32_t map) {
        if (kind == 75) ++stopped;
        DsMap_DestroyByIndex(map);
    });
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(InputPlayback_Playing());

    // A bad magic refuses the file; nothing is selected.
    InputPlayback_Reset();
    // The stream is packed anew after the change, so it still unpacks and only the check of the
    // magic can refuse it. The three bytes further down already fail as zlib data.
    stream[0] = 0x52;
    const std::vector<uint8_t> bad = Pack(stream);
    EXPECT_FALSE(InputPlayback_LoadBytes(bad.data(), bad.size()));
    const std::vector<uint8_t> garbage = {1, 2, 3};
    EXPECT_FALSE(InputPlayback_LoadBytes(garbage.data(), garbage.size()));
}

// --- Dialogs.

TEST_F(InputStateTest, PlaybackFilesGoThroughTheSaveAreaRules)
{
    namespace fs = std::filesystem;
    // Static for the same reason as the counter in the playback test: the folder functions capture
    // nothing and return pointers into these strings, which must outlive the calls.
    static std::string save, bundle;
    // The process number keeps test processes that run at the same time out of each other's
    // folders.
    const fs::path root = fs::temp_directory_path() / ("playback_files_" + std::to_string(::getpid()));
    save = (root / "save").string() + "/";
    bundle = (root / "bundle").string() + "/";
    fs::create_directories(save);
    fs::create_directories(bundle);
    LoadSaveSettings& files = LoadSave_Settings();
    const LoadSaveSettings before = files;
    files.saveFolder = [] { return save.c_str(); };
    files.bundleFolder = [] { return bundle.c_str(); };
    const struct {
        const char* name;
        bool saved;
    } cases[] = {{"rec.dat", true}, {"../escape.dat", false}};
    for (const auto& c : cases) {
        InputPlayback_Reset();
        InputPlayback_StartRecording(kPlaybackMouse0);
        // IO_Update records one frame each time, so the file loaded further down must report 2.
        for (int frame = 0; frame < 2; ++frame) IO_Update();
        InputPlayback_Save(c.name);
        EXPECT_EQ(fs::exists(fs::path(save) / c.name), c.saved) << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "escape.dat"));
    InputPlayback_Reset();
    InputPlayback_Load("rec.dat");  // not in the bundle: from the save area
    EXPECT_EQ(InputPlayback_FrameCount(), 2);
    InputPlayback_Reset();
    InputPlayback_Load("missing.dat");
    EXPECT_EQ(InputPlayback_FrameCount(), 0);
    // The settings are restored before the folders go, so nothing later looks for files in a
    // deleted place.
    files = before;
    fs::remove_all(root);
}

// Adds a scripted host to the input fixture. A test lists the dialogs it expects with their
// answers, opens them, and calls Deliver once per frame to collect the maps of those answered. A
// dialog that was not listed makes TearDown fail.
class DialogTest : public InputStateTest {
protected:
    void SetUp() override
    {
        InputStateTest::SetUp();
        // Dialogs left in the queue are dropped before the host is set, so it is never asked about
        // another test's dialog.
        Dialog_FreePending();
        Dialog_SetHost(&host);
    }
    void TearDown() override
    {
        EXPECT_TRUE(host.unscripted.empty());
        // The host is a member of the fixture and dies with it, so the queue must let go of it
        // first.
        Dialog_SetHost(nullptr);
        Dialog_FreePending();
        for (int32_t m : maps) InputMap_Destroy(m);
        InputStateTest::TearDown();
    }
    // One frame's delivery: the maps of the answered dialogs.
    std::vector<int32_t> Deliver()
    {
        // Carries the address of the local list to the function below, which captures nothing. It
        // is valid only during this call.
        static std::vector<int32_t>* out;
        std::vector<int32_t> got;
        out = &got;
        // The pump comes first: it turns answers into events, and only then is there something to
        // hand out.
        Dialog_Pump();
        Async_HandOut([](int32_t kind, int32_t map) {
            if (kind == kAsyncDialogEvent) out->push_back(map);
        });
        // The maps stay alive after the call so that the test can read them; TearDown destroys
        // them.
        maps.insert(maps.end(), got.begin(), got.end());
        return got;
    }
    static double Real(int32_t map, const char* key)
    {
        // A value no test expects, so a key missing from the map is not mistaken for a real 0.
        double v = -999;
        InputMap_FindReal(map, key, &v);
        return v;
    }
    static std::string Str(int32_t map, const char* key)
    {
        std::string v = "<none>";
        InputMap_FindString(map, key, &v);
        return v;
    }
    ScriptedDialogHost host;
    std::vector<int32_t> maps;
};

TEST_F(DialogTest, AsyncInputsOneAtATimeOldestFirst)
{
    host.Expect({DialogKind::Input, "first", true, "12.5abc"});
    host.Expect({DialogKind::Input, "second", false, ""});
    host.Expect({DialogKind::Input, "third", true, std::string(4096, 'x')});
    const int a = Dialog_QueueInput("first?", "d1");
    const int b = Dialog_QueueInput("second?", "d2");
    const int c = Dialog_QueueInput("third?", std::string(9000, 'e') + "\xC3\xA9");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Queueing the first input shows it at once; the other two wait, and each Deliver below
    // finishes exactly one.
    ASSERT_EQ(host.asked.size(), 1u);  // only the oldest is shown
    EXPECT_EQ(host.asked[0].text, "d1");

    std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "id"), a);
    EXPECT_EQ(Str(got[0], "result"), "12.5abc");
    // The value is the number at the start of the text: "12.5abc" gives 12.5, while the result
    // keeps the whole text.
    EXPECT_EQ(Real(got[0], "value"), 12.5);
    EXPECT_EQ(Real(got[0], "status"), 1);
    got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "id"), b);
    // A cancelled input still sends its event, with an empty result and with value and status 0.
    EXPECT_EQ(Str(got[0], "result"), "");
    EXPECT_EQ(Real(got[0], "value"), 0);
    EXPECT_EQ(Real(got[0], "status"), 0);
    got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Str(got[0], "result").size(), 4096u);  // the whole answer
    // The default text is cut at 8193 bytes, never inside a character.
    ASSERT_EQ(host.asked.size(), 3u);
    EXPECT_EQ(host.asked[2].text.size(), 8193u);
    EXPECT_EQ(Dialog_QueuedCount(), 0);
}

TEST_F(DialogTest, LoginQuestionMessageAndModalOverAsync)
{
    host.Expect({DialogKind::Login, "", true, "bob", "pa#ss"});
    host.Expect({DialogKind::Login, "", true, "", "secret"});
    // This input is asked between the two logins although it is listed after both, so the host
    // does not go by position in the list alone.
    host.Expect({DialogKind::Input, "modal", true, "typed"});
    host.Expect({DialogKind::Question, "sure", true});
    host.Expect({DialogKind::Message, "hi", true});
    const int login = Dialog_QueueLogin("user", "pw");
    // A modal dialog meanwhile answers only its caller.
    std::string answer;
    EXPECT_TRUE(InputQuery("modal?", "", &answer));
    EXPECT_EQ(answer, "typed");
    // The login was opened first and is still on screen after the modal dialog has closed; its
    // answer arrives only with the next Deliver.
    EXPECT_EQ(Dialog_OnScreen(), login);
    std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Str(got[0], "username"), "bob");
    EXPECT_EQ(Str(got[0], "password"), "pa#ss");
    // An accepted login does not report 1 as other dialogs do: this one gives 4, and the next one,
    // with an empty user name, gives 0 although its password still arrives.
    EXPECT_EQ(Real(got[0], "status"), 4);

    Dialog_QueueLogin("", "");
    got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "status"), 0);
    EXPECT_EQ(Str(got[0], "password"), "secret");

    Dialog_QueueQuestion("sure?");
    got = Deliver();
    EXPECT_EQ(Str(got[0], "result"), "1");
    EXPECT_EQ(Real(got[0], "value"), 1);
    Dialog_QueueMessage("hi");
    got = Deliver();
    EXPECT_EQ(Real(got[0], "status"), 1);
}

// A question, modal or asynchronous, says on the console how it was closed.
TEST_F(DialogTest, QuestionsNoteHowTheyWereClosed)
{
    static std::vector<std::string> s_lines;
    s_lines.clear();
    Console_Settings().version2 = true;
    Console_SetCaptureHook([](const char* line) {
        // rfind with position 0 tests only the start of the line, so other console output is left
        // out of the comparison.
        if (std::string(line).rfind("Finished dialog", 0) == 0) s_lines.emplace_back(line);
    });
    host.Expect({DialogKind::Question, "modal", true});
    host.Expect({DialogKind::Question, "async", false});
    EXPECT_TRUE(ShowQuestion("modal?"));
    Dialog_QueueQuestion("async?");
    std::vector<int32_t> got = Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "status"), 0);
    // The hook and the setting are global, so both are undone before the last check and do not
    // reach other tests.
    Console_SetCaptureHook(nullptr);
    Console_Settings().version2 = false;
    EXPECT_EQ(s_lines, (std::vector<std::string>{"Finished dialog - IDOK\n", "Finished dialog - IDCANCEL\n"}));
}

TEST_F(DialogTest, WithoutAHostNothingBlocksAndModalsCancel)
{
    Dialog_SetHost(nullptr);
    Dialog_SetDisplayAvailable(false);
    std::string answer = "kept";
    EXPECT_FALSE(InputQuery("name?", "x", &answer));
    // A cancelled query leaves the caller's string as it was; it is neither emptied nor set to the
    // default "x".
    EXPECT_EQ(answer, "kept");
    EXPECT_FALSE(ShowQuestion("really?"));
    ShowMessage("hello");
    Dialog_QueueInput("async?", "");
    std::vector<int32_t> got = Deliver();
    // Even with nobody to show it, the queued dialog ends as cancelled, so a script waiting for
    // its event is not left hanging.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Real(got[0], "status"), 0);
    // The scripted host fails loudly on a dialog nobody expected.
    Dialog_SetHost(&host);
    EXPECT_FALSE(ShowQuestion("unexpected"));
    EXPECT_EQ(host.unscripted.size(), 1u);
    // The entry was provoked on purpose; left in place it would fail the check in TearDown.
    host.unscripted.clear();
}

}  // namespace
