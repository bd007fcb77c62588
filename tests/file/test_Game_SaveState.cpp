// Game save-states: the layout through the owners' hooks, the queue of one
// load, and counts the data cannot hold.
#include "File_TestSupport.h"
#include "file/Game_SaveState.h"
#include "script/IBuffer.h"
#include "script/Variable_Names.h"

namespace {

// Runs save-states against hooks that tests own: the lambdas installed in SetUp read and write
// g_header and g_keys and log room calls in g_roomCalls. A save pulls its data through the
// getters. A load request only takes a place in a queue, and Game_RunQueuedLoad later pushes the
// data back through the setters, so the tests check the globals after that call. Damaged or unfit
// data must be refused without changing them.
SaveStateHeader g_header;
std::vector<SaveStateVirtualKey> g_keys;
std::vector<std::string> g_roomCalls;

class SaveStateTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Variable_InitTables(0, 16);
        g_header = SaveStateHeader{};
        g_keys.clear();
        g_roomCalls.clear();
        SaveStateHooks& h = SaveState_Hooks();
        h.getHeader = [](SaveStateHeader* out) { *out = g_header; };
        h.setHeader = [](const SaveStateHeader& in) { g_header = in; };
        h.getVirtualKeys = [](std::vector<SaveStateVirtualKey>* out) { *out = g_keys; };
        h.setVirtualKeys = [](const std::vector<SaveStateVirtualKey>& in) { g_keys = in; };
        h.roomSlots = [] { return 3; };
        // Slot 1 of the three is reported empty, so a save writes texts for slots 0 and 2 only,
        // and a load has to cope with the gap.
        h.roomPresent = [](int32_t slot) { return slot != 1; };
        h.writeRoom = [](int32_t slot, IBuffer* b) { b->WriteString(("room" + std::to_string(slot)).c_str()); };
        h.instanceIdCounter = [] { return 100007; };
        h.tileIdCounter = [] { return 10000003; };
        h.beginLoad = [](int32_t slots, int32_t ids, int32_t tiles) {
            g_roomCalls.push_back("begin " + std::to_string(slots) + " " + std::to_string(ids) + " " +
                                  std::to_string(tiles));
        };
        // The star marks the call made for the current room. A missing text returns false, which
        // tells the loader that the room could not be read.
        h.readRoom = [](int32_t slot, IBuffer* b, bool current) {
            const char* text = b->ReadString();
            g_roomCalls.push_back(std::to_string(slot) + (current ? "* " : " ") + (text ? text : "?"));
            return text != nullptr;
        };
        h.endLoad = [](int32_t room) { g_roomCalls.push_back("end " + std::to_string(room)); };
    }
    void TearDown() override
    {
        // The queue and the hooks outlive a test. A load still queued after a failed check would
        // otherwise run in the next test, and the hooks would keep pointing at these lambdas.
        Game_ClearQueuedLoad();
        SaveState_Hooks() = SaveStateHooks{};
        Variable_FreeTables();
        FileFixture::TearDown();
    }
};

TEST_F(SaveStateTest, SaveThenLoadRestoresEverySectionAtTheNextStep)
{
    g_header.gameId = 42;
    // Slot 2 is present, so it can be the current room; this value comes back as the star and as
    // "end 2" in the room log.
    g_header.room = 2;
    g_header.score = 1234;
    g_header.captionScore = "Points";
    g_header.health = 62.5;
    g_header.drawEvents = false;
    SaveStateVirtualKey key;
    key.flags = 3;
    key.slot = 7;
    key.values[0] = -5;
    key.values[9] = 99;
    g_keys = {key};
    Game_SaveToFile("saves/slot1.dat");
    ASSERT_TRUE(Exists(m_save + "saves/slot1.dat"));

    // Wiping both globals means that the values checked below can only have come from the file.
    g_header = SaveStateHeader{};
    g_keys.clear();
    Game_LoadFromFile("saves/slot1.dat");
    EXPECT_EQ(g_header.gameId, 0);  // nothing until the step runs it
    // The second request is dropped with a warning and the first stays queued, so one run succeeds
    // and the next finds nothing.
    Game_LoadFromFile("saves/slot1.dat");
    EXPECT_NE(Log().find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
    EXPECT_TRUE(Game_RunQueuedLoad());
    EXPECT_FALSE(Game_RunQueuedLoad());
    EXPECT_EQ(g_header.gameId, 42);
    EXPECT_EQ(g_header.score, 1234);
    EXPECT_EQ(g_header.captionScore, "Points");
    EXPECT_EQ(g_header.health, 62.5);
    EXPECT_FALSE(g_header.drawEvents);
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0].flags, 3);
    EXPECT_EQ(g_keys[0].slot, 7);
    EXPECT_EQ(g_keys[0].values[0], -5);
    EXPECT_EQ(g_keys[0].values[9], 99);
    // The order matters: beginLoad gets the slot count and both id counters before any room is
    // read, slot 1 is skipped, and endLoad comes last with the current room.
    EXPECT_EQ(g_roomCalls, (std::vector<std::string>{"begin 3 100007 10000003", "0 room0", "2* room2", "end 2"}));

    // The next check compares the whole log, so the earlier warning has to go first.
    ClearLog();
    Game_LoadFromFile("missing.dat");
    EXPECT_EQ(Log(), "WARNING: Game load failed,  not found\n");
    Game_LoadFromFile(nullptr);
    EXPECT_NE(Log().find("null filename passed"), std::string::npos);
}

TEST_F(SaveStateTest, CountsBeyondTheDataRefuseTheLoad)
{
    // A room count far past the bytes left.
    IBuffer rooms;
    RValue v = RValue_Undefined();
    // The count claims 1000000000 rooms, but only two 4-byte values follow it.
    for (double d : {1e9, 0.0, 0.0}) {
        v.InitReal(d);
        rooms.Write(BUFFER_S32, &v);
    }
    rooms.Seek(0, 0);
    ClearLog();
    EXPECT_FALSE(SaveState_ReadRooms(&rooms));
    EXPECT_NE(Log().find("WARNING: Game load failed, 1000000000 rooms do not fit in the saved data\n"),
              std::string::npos);
    // The count is checked before beginLoad is called, so a refused load has not touched the
    // rooms.
    EXPECT_TRUE(g_roomCalls.empty());

    IBuffer keys;
    // Here the count is the second value: 5 keys are claimed with 4 bytes left.
    for (double d : {852.0, 5.0, 0.0}) {
        v.InitReal(d);
        keys.Write(BUFFER_S32, &v);
    }
    keys.Seek(0, 0);
    g_keys = {SaveStateVirtualKey{}};
    EXPECT_FALSE(SaveState_ReadVirtualKeys(&keys));
    EXPECT_EQ(g_keys.size(), 1u);  // unchanged
    EXPECT_NE(Log().find("5 virtual keys do not fit"), std::string::npos);

    IBuffer foreign;
    // The buffer holds this single value. Reading must fail before setHeader is called, so the
    // gameId of 9 survives.
    v.InitReal(851);
    foreign.Write(BUFFER_S32, &v);
    foreign.Seek(0, 0);
    g_header.gameId = 9;
    EXPECT_FALSE(SaveState_ReadHeader(&foreign));
    EXPECT_EQ(g_header.gameId, 9);
}

}  // namespace

#include "ds/Buffer_Table.h"

namespace {

TEST_F(SaveStateTest, ScriptBuffersSaveAtTheirPositionAndLoadFromTheStart)
{
    const int32_t index = Buffer_Create(16, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    ASSERT_NE(buffer, nullptr);
    // The save starts at offset 100, well past the 16 bytes the buffer was created with, so it
    // also relies on the buffer growing.
    buffer->Seek(0, 100);
    g_header.score = 77;
    EXPECT_TRUE(Game_SaveToBufferIndex(index));
    EXPECT_FALSE(Game_SaveToBufferIndex(index + 1000));
    g_header = SaveStateHeader{};
    EXPECT_TRUE(Game_LoadFromBufferIndex(index));
    EXPECT_FALSE(Game_LoadFromBufferIndex(index));  // one queued at a time
    // Read from offset 0: the 100 zero bytes are no save-state.
    EXPECT_FALSE(Game_RunQueuedLoad());
    EXPECT_EQ(g_header.score, 0);

    // Saving again from offset 0 puts the data where a load looks for it, so the next failure can
    // only come from the deleted buffer.
    buffer->Seek(0, 0);
    EXPECT_TRUE(Game_SaveToBufferIndex(index));
    EXPECT_TRUE(Game_LoadFromBufferIndex(index));
    Buffer_Delete(index);  // gone before the step: the load fails quietly
    EXPECT_FALSE(Game_RunQueuedLoad());
    // The failed run has already emptied the queue, so this request is refused because the buffer
    // is gone.
    EXPECT_FALSE(Game_LoadFromBufferIndex(index));
    EXPECT_NE(Log().find("WARNING: No buffer available for"), std::string::npos);
}

}  // namespace
