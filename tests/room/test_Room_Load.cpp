// Rooms read from writer-made game files: the room record's fields, the
// instance records read in place, the room table with its names and the
// room order.
#include <gtest/gtest.h>

#include <cmath>

#include "data/GameFile_Fixture.h"
#include "draw/GUI_Transform.h"
#include "room/Room.h"
#include "room/Room_Order.h"
#include "room/Room_Table.h"
#include "script/Code_Table.h"

namespace {

// Fixture for rooms loaded from game files the tests build in memory. The compiled code is set
// before a load because the records name code entries, and tear-down drops the rooms before the
// base fixture takes down the rest, the reverse of the order they came up in.
class RoomLoadTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    void TearDown() override
    {
        Room_Shutdown();
        GameFileTest::TearDown();
    }
    // The second step runs only when the first succeeded, so a false result can come from either;
    // tests print Log() to tell which.
    bool LoadRooms(const GameDataBuilder& game) { return Load(game) && LoadGameData(); }
    // For tests that patch the built bytes before loading them.
    bool LoadRooms(const std::vector<uint8_t>& bytes) { return LoadBytes(bytes) && LoadGameData(); }
};

// Everything but the name keeps the builder's defaults.
GameDataRoom NamedRoom(const char* name)
{
    GameDataRoom room;
    room.name = name;
    return room;
}

TEST_F(RoomLoadTest, RoomRecordFieldsAreRead)
{
    GameDataBuilder game = SampleGame();
    // Appended behind the sample's own room, so it loads as index 1. The reference holds only
    // while no further room is added to the vector.
    GameDataRoom& room = game.rooms.emplace_back(NamedRoom("room_hall"));
    room.caption = "The Hall";
    room.width = 1024;
    room.height = 768;
    room.speed = 60;
    room.persistent = true;
    room.colour = 0x123456;
    room.showColour = false;
    room.creationCode = "dvl_Script_scr_hello";
    room.recordVersion = 1;
    room.flags = 1 | 2 | 4;  // views on, clear view background, keep the display buffer
    room.physics = true;
    room.gravityX = -1.5f;
    room.gravityY = 9.8f;
    room.pixelsToMetres = 0.1f;
    // The empty first entry pushes the filled one to slot 1, which shows that a list position
    // becomes the slot number.
    room.backgrounds = {{}, {.visible = true, .foreground = true, .index = 3, .x = 5, .y = -6,
                             .tileH = false, .tileV = true, .hspeed = 2, .vspeed = -1}};
    // Only one view is listed; slot 1 and its defaults are checked further down.
    room.views = {{.enabled = true, .viewX = 10, .viewY = 20, .viewW = 320, .viewH = 240,
                   .portX = 1, .portY = 2, .portW = 640, .portH = 480, .hborder = 64,
                   .vborder = 48, .hspeed = 4, .vspeed = 5, .followObject = 1}};
    ASSERT_TRUE(LoadRooms(game)) << Log();

    const CRoom* hall = Room_Data(1);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->name, "room_hall");
    EXPECT_EQ(hall->caption, "The Hall");
    EXPECT_EQ(hall->width, 1024);
    EXPECT_EQ(hall->height, 768);
    EXPECT_EQ(hall->speed, 60);
    EXPECT_TRUE(hall->persistent);
    EXPECT_EQ(hall->colour, 0x123456u);
    EXPECT_FALSE(hall->showColour);
    // The builder takes a code name, while the loaded room holds a pointer to the entry, null when
    // no code was given. The assert guards the dereference that follows.
    ASSERT_NE(hall->creationCode, nullptr);
    EXPECT_EQ(hall->creationCode->index, 2);
    EXPECT_TRUE(hall->viewsEnabled);
    EXPECT_TRUE(hall->clearViewBackground);
    // This flag works the other way round from the first two: setting 4 turns clearing off, and
    // the sample room without it has clearing on.
    EXPECT_FALSE(hall->clearDisplayBuffer);
    EXPECT_EQ(hall->recordVersion, 1);
    EXPECT_EQ(hall->layerList, nullptr);  // version 1 has no layers
    EXPECT_TRUE(hall->physics);
    // -1.5 becomes -1, where rounding down would give -2; 9.8 becomes 9, where rounding to nearest
    // would give 10.
    EXPECT_EQ(hall->gravityX, -1);  // truncated, not rounded
    EXPECT_EQ(hall->gravityY, 9);
    // Unlike gravity this stays a float; cut to a whole number, 0.1 would be 0.
    EXPECT_FLOAT_EQ(hall->pixelsToMetres, 0.1f);

    const RoomBackground& b = hall->backgrounds[1];
    EXPECT_TRUE(b.visible && b.foreground && !b.tileH && b.tileV);
    EXPECT_EQ(b.index, 3);
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, -6);
    EXPECT_EQ(b.hspeed, 2);
    EXPECT_EQ(b.vspeed, -1);
    // The test sets no scale, blend or alpha, so these are the neutral values: unscaled, white and
    // opaque.
    EXPECT_EQ(b.xscale, 1);
    EXPECT_EQ(b.blend, 0xFFFFFFu);
    EXPECT_EQ(b.alpha, 1);
    // Slots past the file's list keep their defaults.
    EXPECT_FALSE(hall->backgrounds[2].visible);
    // -1 means no background, since 0 is a usable index.
    EXPECT_EQ(hall->backgrounds[2].index, -1);

    const RoomView& v = hall->views[0];
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.viewX, 10);
    EXPECT_EQ(v.viewY, 20);
    EXPECT_EQ(v.viewW, 320);
    EXPECT_EQ(v.viewH, 240);
    EXPECT_EQ(v.portX, 1);
    EXPECT_EQ(v.portY, 2);
    EXPECT_EQ(v.portW, 640);
    EXPECT_EQ(v.portH, 480);
    EXPECT_EQ(v.hborder, 64);
    EXPECT_EQ(v.vborder, 48);
    EXPECT_EQ(v.hspeed, 4);
    EXPECT_EQ(v.vspeed, 5);
    EXPECT_EQ(v.followObject, 1);
    EXPECT_EQ(v.cameraId, 0);  // the file's first view camera
    EXPECT_EQ(v.surfaceId, -1);
    EXPECT_FALSE(hall->views[1].enabled);
    EXPECT_EQ(hall->views[1].viewW, 640);
    EXPECT_EQ(hall->views[1].hborder, 32);

    // The sample room: defaults of the writer, a layer list from version 2.
    const CRoom* start = Room_Data(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->caption, "");
    EXPECT_EQ(start->creationCode, nullptr);
    EXPECT_FALSE(start->viewsEnabled);
    EXPECT_TRUE(start->clearDisplayBuffer);
    EXPECT_FALSE(start->physics);
    EXPECT_NE(start->layerList, nullptr);
    EXPECT_EQ(start->sequenceList, nullptr);
}

// The builder asks for physics and a gravity of 9.8, yet at format version 5 the loaded room must
// show neither.
TEST_F(RoomLoadTest, PhysicsIsNotReadFromFilesBeforeFormatVersion6)
{
    GameDataBuilder game = SampleGame();
    game.header.formatVersion = 5;
    game.rooms[0].physics = true;
    game.rooms[0].gravityY = 9.8f;
    ASSERT_TRUE(LoadRooms(game)) << Log();
    ASSERT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Data(0)->physics);
    EXPECT_EQ(Room_Data(0)->gravityY, 0);
}

TEST_F(RoomLoadTest, InstanceRecordsKeepTheirFieldsAndGetCodePositions)
{
    GameDataBuilder game = SampleGame();
    // Replaces the sample's second instance only; the first keeps the sample's values, so the two
    // records can be told apart.
    game.rooms[0].instances[1] = {.x = -30, .y = 40, .object = "obj_enemy",
                                  .creationCode = "dvl_Object_obj_enemy_Create_0",
                                  .scaleX = 2, .scaleY = -1, .imageSpeed = 0.5f,
                                  .imageIndex = 3, .colour = 0x80FF0000u, .angle = 90};
    game.rooms.push_back(NamedRoom("room_empty"));
    ASSERT_TRUE(LoadRooms(game)) << Log();

    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    // Must hold before records 0 and 1 are fetched below.
    ASSERT_EQ(room->InstanceRecordCount(), 2);
    const RoomInstanceRecord first = room->InstanceRecord(0);
    const RoomInstanceRecord second = room->InstanceRecord(1);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 20);
    EXPECT_EQ(first.object, 1);
    // Ids run on from the header's firstInstanceId in record order, beginning one past it.
    EXPECT_EQ(first.id, game.header.firstInstanceId + 1);
    EXPECT_EQ(second.id, game.header.firstInstanceId + 2);
    EXPECT_EQ(second.x, -30);
    EXPECT_EQ(second.object, 2);
    EXPECT_EQ(second.xscale, 2);
    EXPECT_EQ(second.yscale, -1);
    EXPECT_EQ(second.imageSpeed, 0.5f);
    EXPECT_EQ(second.imageIndex, 3);
    EXPECT_EQ(second.colour, 0x80FF0000u);
    EXPECT_EQ(second.angle, 90);

    // The code fields now hold positions in the runtime code table; -1 in
    // the file gave an empty entry.
    EXPECT_EQ(Code_Get(first.creationCode), nullptr);
    EXPECT_EQ(Code_Get(first.preCreateCode), nullptr);
    ASSERT_NE(Code_Get(second.creationCode), nullptr);
    EXPECT_EQ(Code_Get(second.creationCode)->index, 6);
    // Each record gets its own position, even when the entry there is empty, so a position alone
    // does not say that code exists; only Code_Get does.
    EXPECT_NE(first.creationCode, second.creationCode);

    EXPECT_EQ(Room_Data(1)->InstanceRecordCount(), 0);
}

TEST_F(RoomLoadTest, TableNamesAndEmptySlots)
{
    GameDataBuilder game = SampleGame();
    game.rooms.push_back(NamedRoom("room_gone"));
    game.rooms.push_back(NamedRoom("room_end"));
    game.rooms.push_back(NamedRoom("room_start"));  // a second room of one name
    // The order leaves out slot 1, which is emptied below.
    game.roomOrder = std::vector<int32_t>{0, 2};
    std::vector<uint8_t> bytes = game.Build();
    const uint32_t rooms = FindChunkData(bytes, "ROOM");
    ASSERT_NE(rooms, 0u);
    // The chunk data opens with a 4-byte count, followed by one 4-byte offset per room. Skipping
    // the count and one offset lands on slot 1, at rooms + 8; a zero offset marks the slot as
    // empty.
    WriteU32(bytes, rooms + 4 + 4 * 1, 0);  // slot 1 holds no room
    ASSERT_TRUE(LoadRooms(bytes)) << Log();

    // Counts slots, the empty one included, so valid indices are 0 to 3.
    EXPECT_EQ(Room_Number(), 4);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_Data(1), nullptr);
    EXPECT_STREQ(Room_Name(1), "<undefined>");
    EXPECT_STREQ(Room_Name(2), "room_end");
    // One below the first slot and one past the last.
    for (int index : {-1, 4}) {
        EXPECT_FALSE(Room_Exists(index));
        EXPECT_EQ(Room_Data(index), nullptr);
        EXPECT_STREQ(Room_Name(index), "<undefined>");
    }
    EXPECT_EQ(Room_FindByName("room_end"), 2);
    EXPECT_EQ(Room_FindByName("room_start"), 0);  // the first of the two
    EXPECT_EQ(Room_FindByName("room_gone"), -1);  // its slot is empty
    EXPECT_EQ(Room_FindByName("Room_End"), -1);   // case counts
    EXPECT_EQ(Room_FindByName("room_en"), -1);
    EXPECT_EQ(Room_FindByName(nullptr), -1);
    EXPECT_EQ(Room_Count(), 3);  // the empty slot is not counted

    // A later load starts from an empty table and order, with the GUI's
    // maximise state back at its start.
    GuiSettings& gui = GUI_Settings();
    // Values away from the start state, so that the reset by Room_FreeAll can be seen.
    gui.maximise = true;
    gui.maxScaleX = gui.maxScaleY = 2.0f;
    Room_FreeAll();
    EXPECT_EQ(Room_Number(), 0);
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_FindByName("room_end"), -1);
    EXPECT_FALSE(gui.maximise);
    EXPECT_EQ(gui.maxScaleX, 1.0f);
    EXPECT_EQ(gui.maxScaleY, 1.0f);
    // Changed again, this time to see that a load resets them without a call to Room_FreeAll from
    // the test.
    gui.maximise = true;
    gui.maxScaleX = 3.0f;
    GameDataBuilder one = SampleGame();
    ASSERT_TRUE(LoadRooms(one)) << Log();
    EXPECT_FALSE(gui.maximise);
    EXPECT_EQ(gui.maxScaleX, 1.0f);
    // One room, not four or five: nothing of the earlier table is left.
    EXPECT_EQ(Room_Count(), 1);
}

TEST_F(RoomLoadTest, OrderGivesFirstLastAndNeighbours)
{
    struct Query {
        int room, next, previous;
    };
    struct Case {
        std::vector<int32_t> order;
        int first, last;
        std::vector<Query> queries;
    };
    // In the first case room 3 exists but is not in the order, so it has no neighbours. In {3, 1,
    // 3, 2}, room 3 is followed by 2, from its last place, and preceded by 1, because the entry at
    // the front is passed over when looking for a previous room.
    const Case cases[] = {
        {{2, 0, 1}, 2, 1, {{2, 0, -1}, {0, 1, 2}, {1, -1, 0}, {3, -1, -1}}},
        // A room met twice: the last occurrence gives the next room, the
        // first (from the second entry on) the previous one.
        {{3, 1, 3, 2}, 3, 2, {{3, 2, 1}, {1, 3, 3}, {2, -1, 3}}},
        {{1}, 1, 1, {{1, -1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        GameDataBuilder game = SampleGame();
        // With the sample's room this makes indices 0 to 3, enough for every order above.
        for (const char* name : {"r1", "r2", "r3"}) game.rooms.push_back(NamedRoom(name));
        game.roomOrder = c.order;
        ASSERT_TRUE(LoadRooms(game)) << Log();
        EXPECT_EQ(Room_First(), c.first);
        EXPECT_EQ(Room_Last(), c.last);
        for (const Query& q : c.queries) {
            EXPECT_EQ(Room_Next(q.room), q.next) << "room " << q.room;
            EXPECT_EQ(Room_Previous(q.room), q.previous) << "room " << q.room;
        }
        // The framework sets the fixture up once per test, so each case has to take the game down
        // and bring it up again itself. The last pass does so too, which leaves a set-up fixture
        // for the final TearDown.
        Room_Shutdown();
        GameFileTest::TearDown();
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
}

TEST_F(RoomLoadTest, EmptyRoomOrderIsRefused)
{
    GameDataBuilder game = SampleGame();
    game.roomOrder = std::vector<int32_t>{};
    // The two load steps are called apart here, because the file itself must be accepted and only
    // LoadGameData may refuse it.
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("GEN8 chunk"), std::string::npos) << Log();
    EXPECT_NE(Log().find("the room order is empty"), std::string::npos) << Log();
    EXPECT_EQ(Room_First(), -1);
}

// Needs no game file, hence no fixture.
TEST(RoomSpeed, AWrittenSpeedIsTruncated)
{
    const struct {
        double value;
        int32_t speed;
    } cases[] = {{0.5, 0}, {0.0001, 0}, {0, 0}, {1.9, 1}, {30, 30}, {-2.5, -2}, {NAN, 0}};
    // Truncation goes towards zero, so -2.5 gives -2 and 0.0001 gives 0. Converting NaN to an
    // integer is undefined in C++, so its 0 cannot be left to a plain cast.
    for (const auto& c : cases) {
        CRoom room;
        room.SetSpeed(c.value);
        EXPECT_EQ(room.speed, c.speed) << c.value;
    }
}

}  // namespace
