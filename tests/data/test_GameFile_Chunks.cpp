// The dispatch pass over the chunks, and files the loader must refuse
// without reading outside them.
#include <filesystem>
#include <functional>
#include <string>

#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "host/Error.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

GameDataBuilder OneRoomGame()
{
    GameDataBuilder game;
    game.rooms.emplace_back().name = "room_start";
    return game;
}

std::vector<uint8_t> Word(uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The preparation's steps as they ran, each marked '+' once the game's
// global code had run.
std::vector<std::string> g_steps;
bool g_failObjects = false;
bool g_failSequences = false;
void Note(const char* step) { g_steps.push_back(std::string(step) + (CompiledCalls().empty() ? "" : "+")); }

}  // namespace

TEST_F(GameFileTest, UnknownTagFailsTheLoadButTheWalkGoesOn)
{
    GameDataBuilder game = OneRoomGame();
    game.AddRawChunk("NINE", Word(0));
    game.AddRawChunk("QQQQ", {});  // size 0: skipped, so not unknown
    game.AddRawChunk("ZZZZ", Word(0));
    game.AddRawChunk("TPAG", Word(0));
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("unknown Chunk ZZZZ:"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("QQQQ"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Nine-slice resource type not handled yet"), std::string::npos);
    EXPECT_NE(GameFile_FindChunk(GameFile_Tag("TPAG")), nullptr);
    EXPECT_EQ(GameFile_FindChunk(GameFile_Tag("QQQQ")), nullptr);
}

TEST_F(GameFileTest, NineSliceChunkDoesNotFailTheLoad)
{
    GameDataBuilder game = OneRoomGame();
    game.AddRawChunk("NINE", Word(0));
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_TRUE(LoadGameData()) << Log();
    EXPECT_TRUE(PrepareGame());
}

// Each load makes its own global object: a game loaded after another in one
// process (a relaunch) finds none of the first one's globals.
TEST_F(GameFileTest, EachLoadStartsWithAGlobalObjectOfItsOwn)
{
    GameDataBuilder game = OneRoomGame();
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    VXObjectBase* first = Variable_GlobalObject();
    ASSERT_NE(first, nullptr);
    RValue* left = first->GetOrCreateMemberByName("leftBehind");
    ASSERT_NE(left, nullptr);
    left->AssignReal(7.0);
    ASSERT_EQ(first->FindMemberByName("leftBehind")->Kind(), VALUE_REAL);

    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    VXObjectBase* second = Variable_GlobalObject();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const RValue* again = second->FindMemberByName("leftBehind");
    EXPECT_TRUE(!again || again->Kind() != VALUE_REAL);
}

// Emptying the script table notes a table that was read, even an empty
// one, and nothing when none was.
TEST_F(GameFileTest, EmptyingTheScriptTableNotesOneThatWasRead)
{
    GameDataBuilder game = OneRoomGame();
    game.AddRawChunk("SCPT", Word(0));
    ASSERT_TRUE(Load(game)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    EXPECT_EQ(Log().find("Script_Init called"), std::string::npos) << Log();
    Script_Init();
    EXPECT_NE(Log().find("Script_Init called with Script_Main_number 0\n"), std::string::npos) << Log();
    Log().clear();
    Script_Init();
    EXPECT_EQ(Log().find("Script_Init called"), std::string::npos) << Log();
}

// Audio and the run's timing come before the global code (so what it sets
// stays), the objects between the timelines and the sequences, the audio
// groups and the saved render state last. A step that fails shows its
// message and stops the rest.
TEST_F(GameFileTest, PreparationRunsItsStepsInOrderAndStopsAtAFailure)
{
    const GameFileTimelineHooks tables = GameFile_TimelineHooks();
    GameFileTimelineHooks noting = tables;
    noting.prepare = [] {
        Note("timelines");
        return true;
    };
    noting.prepareSequences = [] {
        Note("sequences");
        return !g_failSequences;
    };
    GameFilePrepareHooks steps;
    steps.audio = [] { Note("audio"); };
    steps.timing = [] { Note("timing"); };
    steps.objects = [] {
        Note("objects");
        return !g_failObjects;
    };
    steps.audioGroups = [] { Note("groups"); };
    steps.saveRenderState = [] { Note("state"); };

    struct Case {
        bool failObjects, failSequences;
        std::vector<std::string> steps;
        const char* message;
    };
    const Case cases[] = {
        {false, false, {"audio", "timing", "timelines+", "objects+", "sequences+", "groups+", "state+"}, nullptr},
        {true, false, {"audio", "timing", "timelines+", "objects+"}, "Failed to compile the actions in the objects.\n"},
        {false, true, {"audio", "timing", "timelines+", "objects+", "sequences+"}, "Failed to prepare Sequences\n"},
    };
    SetCompiledCode(kSampleCode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.size());
        ASSERT_TRUE(Load(SampleGame())) << Log();
        ASSERT_TRUE(LoadGameData()) << Log();
        g_steps.clear();
        CompiledCalls().clear();
        g_failObjects = c.failObjects;
        g_failSequences = c.failSequences;
        Log().clear();
        GameFile_SetTimelineHooks(noting);
        GameFile_SetPrepareHooks(steps);
        const bool prepared = PrepareGame();
        GameFile_SetPrepareHooks(GameFilePrepareHooks{});
        GameFile_SetTimelineHooks(tables);
        EXPECT_EQ(prepared, c.message == nullptr);
        EXPECT_EQ(g_steps, c.steps);
        if (c.message) {
            EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        }
        Script_Free();
        GameFile_Free();
    }
}

TEST_F(GameFileTest, MissingGameFileIsReported)
{
    const std::string folder = TempPath("_folder");
    std::filesystem::create_directories(folder);
    for (const std::string& name : {TempPath("_absent.win"), folder, std::string()}) {
        SCOPED_TRACE(name);
        Log().clear();
        EXPECT_FALSE(RunnerLoadGame(name.c_str()));
        EXPECT_NE(Log().find("Unable to find game!!: " + name + "\n"), std::string::npos) << Log();
        EXPECT_EQ(g_GameFile.image, nullptr);
    }
}

// Each case damages a valid file with code; the header pass (or, where
// marked, the dispatch pass) must refuse it with a message naming the chunk
// and the byte. ASan and UBSan check that nothing is read or written outside
// the image on the way.
TEST_F(GameFileTest, DamagedFilesAreRefused)
{
    using Bytes = std::vector<uint8_t>;
    auto chunk = [](Bytes& b, const char* tag) { return FindChunkData(b, tag); };
    // Position of record i of an asset-list chunk.
    auto record = [&](Bytes& b, const char* tag, uint32_t i) {
        return ReadU32(&b[chunk(b, tag) + 4 + 4 * i]);
    };
    auto put = [](Bytes& b, uint32_t at, uint32_t value) { WriteU32(b, at, value); };
    // obj_player (object 1): its event table at 84, type 0's list, its
    // first event record and that event's action record.
    auto playerEvents = [&](Bytes& b) { return record(b, "OBJT", 1) + 84; };
    auto createList = [&](Bytes& b) { return ReadU32(&b[playerEvents(b) + 4]); };
    auto createEvent = [&](Bytes& b) { return ReadU32(&b[createList(b) + 4]); };
    auto createAction = [&](Bytes& b) { return ReadU32(&b[createEvent(b) + 8]); };
    auto firstInstance = [&](Bytes& b) {
        return ReadU32(&b[ReadU32(&b[record(b, "ROOM", 0) + 48]) + 4]);
    };
    auto grow = [](Bytes& b, std::initializer_list<uint8_t> tail) {
        b.insert(b.end(), tail);
        WriteU32(b, 4, uint32_t(b.size()) - 8);
    };
    enum Stage { Header, Dispatch };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
        Stage stage = Header;
    };
    const Case cases[] = {
        // The container and the chunk heads.
        {"container size one short", [](Bytes& b) { WriteU32(b, 4, uint32_t(b.size()) - 9); },
         "unexpected size"},
        {"not a FORM file", [](Bytes& b) { b[0] = 'X'; }, "does not start with FORM"},
        {"shorter than a container head", [](Bytes& b) { b.resize(6); }, "does not start with FORM"},
        {"truncated in the middle of a chunk",
         [&](Bytes& b) { b.resize(chunk(b, "GEN8") + 20); WriteU32(b, 4, uint32_t(b.size()) - 8); },
         "GEN8 chunk, byte 8: the chunk runs past the end of the file"},
        {"chunk size past the end", [&](Bytes& b) { put(b, chunk(b, "GEN8") - 4, 0xFFFFFFF0u); },
         "GEN8 chunk, byte 8: the chunk runs past the end"},
        {"chunk head cut short", [&](Bytes& b) { grow(b, {'D', 'A', 'F', 'L'}); },
         "DAFL chunk, byte 1924: the chunk runs past the end"},
        // The header.
        {"room order longer than the header", [&](Bytes& b) { put(b, chunk(b, "GEN8") + 128, 1000); },
         "too short for format version 17"},
        {"header shorter than its format version",
         [&](Bytes& b) { b[chunk(b, "GEN8") + 1] = 20; put(b, chunk(b, "GEN8") - 4, 40); },
         "too short for format version 20"},
        {"game name outside the file", [&](Bytes& b) { put(b, chunk(b, "GEN8") + 40, 0xFFFFFF00u); },
         "game name at 4294967040 does not end inside the file"},
        {"game name without its NUL",
         [&](Bytes& b) {
             grow(b, {'D', 'A', 'F', 'L', 4, 0, 0, 0, 'a', 'b', 'c', 'd'});
             put(b, chunk(b, "GEN8") + 40, uint32_t(b.size()) - 2);
         },
         "GEN8 chunk, byte 56: game name at"},
        // The header pass reads a GENL header as GEN8; the dispatch pass
        // does not know the tag.
        {"a header the dispatch pass cannot read", [&](Bytes& b) { b[chunk(b, "GEN8") - 5] = 'L'; },
         "unknown Chunk GENL:1280197959", Dispatch},
        {"no header chunk",
         [](Bytes& b) { b = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'D', 'A', 'F', 'L', 4, 0, 0, 0, 1, 2, 3, 4}; },
         "no header chunk"},
        // Strings and variables (read by the header pass).
        {"huge string count", [&](Bytes& b) { put(b, chunk(b, "STRG"), 0x40000000u); },
         "1073741824 string of 4 bytes do not fit"},
        {"string record longer than the file",
         [&](Bytes& b) { put(b, record(b, "STRG", 0), 0xFFFFFF00u); },
         "does not end with a NUL inside the file"},
        {"variable name outside the file", [&](Bytes& b) { put(b, chunk(b, "VARI") + 12, 0xFFFFFF00u); },
         "VARI chunk"},
        // Rooms.
        {"room record outside the file", [&](Bytes& b) { put(b, chunk(b, "ROOM") + 4, uint32_t(b.size())); },
         "ROOM chunk", Dispatch},
        {"huge room count", [&](Bytes& b) { put(b, chunk(b, "ROOM"), 0x20000000u); },
         "room record of 4 bytes do not fit", Dispatch},
        {"instance list outside the file",
         [&](Bytes& b) { put(b, record(b, "ROOM", 0) + 48, uint32_t(b.size()) - 2); },
         "instance at", Dispatch},
        {"instance creation code past the compiled code",
         [&](Bytes& b) { put(b, firstInstance(b) + 16, 77); },
         "code index 77 is past the 9 entries of the compiled code", Dispatch},
        {"instance layer with a huge id count",
         [&](Bytes& b) {
             const uint32_t layer = ReadU32(&b[ReadU32(&b[record(b, "ROOM", 0) + 88]) + 4]);
             put(b, layer + 48, 0x7FFFFFFFu);
         },
         "instance ids of 4 bytes do not fit", Dispatch},
        {"room order naming a missing room", [&](Bytes& b) { put(b, chunk(b, "GEN8") + 132, 5); },
         "room order entry 0 names room 5", Dispatch},
        // Objects.
        {"object record outside the file", [&](Bytes& b) { put(b, chunk(b, "OBJT") + 8, 0xFFFFFFF0u); },
         "OBJT chunk, byte", Dispatch},
        {"huge object count", [&](Bytes& b) { put(b, chunk(b, "OBJT"), 0xFFFFFFFFu); },
         "object record of 4 bytes do not fit", Dispatch},
        {"parent cycle",
         [&](Bytes& b) { put(b, record(b, "OBJT", 0) + 28, 2); },  // actor -> enemy -> actor
         "the parent chain of object", Dispatch},
        {"object its own parent", [&](Bytes& b) { put(b, record(b, "OBJT", 1) + 28, 1); },
         "the parent chain of object 1 comes back to it", Dispatch},
        {"huge event type count", [&](Bytes& b) { put(b, playerEvents(b), 0x10000000u); },
         "event types of 4 bytes do not fit", Dispatch},
        {"huge event count", [&](Bytes& b) { put(b, createList(b), 0xFFFFFFFFu); },
         "event offsets of 4 bytes do not fit", Dispatch},
        {"action outside the file", [&](Bytes& b) { put(b, createEvent(b) + 8, uint32_t(b.size()) - 8); },
         "action record at", Dispatch},
        {"event code index past the compiled code", [&](Bytes& b) { put(b, createAction(b) + 32, 9); },
         "code index 9 is past the 9 entries", Dispatch},
        {"event running another object's code", [&](Bytes& b) { put(b, createAction(b) + 32, 6); },
         "runs \"dvl_Object_obj_enemy_Create_0\", not a dvl_Object_obj_player_ entry", Dispatch},
        {"event running a script", [&](Bytes& b) { put(b, createAction(b) + 32, 0); },
         "not a dvl_Object_obj_player_ entry", Dispatch},
        // Scripts and code lists.
        {"script running an event", [&](Bytes& b) { put(b, record(b, "SCPT", 0) + 4, 5); },
         "SCPT chunk", Dispatch},
        {"script name without its NUL",
         [&](Bytes& b) {
             grow(b, {'D', 'A', 'F', 'L', 4, 0, 0, 0, 'a', 'b', 'c', 'd'});
             put(b, record(b, "SCPT", 1), uint32_t(b.size()) - 1);
         },
         "script name at", Dispatch},
        {"global code running a script", [&](Bytes& b) { put(b, chunk(b, "GLOB") + 4, 2); },
         "not a dvl_GlobalScript_ entry", Dispatch},
        {"huge global code count", [&](Bytes& b) { put(b, chunk(b, "GLOB"), 0x40000000u); },
         "global code indices", Dispatch},
        {"game-end code past the compiled code", [&](Bytes& b) { put(b, chunk(b, "DVEN") + 4, 0x8000000Au); },
         "code index 10 is past", Dispatch},
        // The header pass reads the code records (their bytecode).
        {"code record outside the file", [&](Bytes& b) { put(b, chunk(b, "CODE") + 4, uint32_t(b.size()) - 4); },
         "CODE chunk"},
        {"function that does not exist", [&](Bytes& b) { put(b, chunk(b, "FUNC") + 4, ReadU32(&b[record(b, "ROOM", 0)])); },
         "Error on load\nUnable to find function room_start\n", Dispatch},
        {"function occurrence outside the file",
         [&](Bytes& b) { put(b, chunk(b, "FUNC") + 8, 1); put(b, chunk(b, "FUNC") + 12, 0xFFFFFFF0u); },
         "occurrence 0 at", Dispatch},
        {"function occurrences past the file's size", [&](Bytes& b) { put(b, chunk(b, "FUNC") + 8, 0xFFFFFFFFu); },
         "occurrences are more than the file can hold", Dispatch},
        // A chain whose word holds distance 0 comes back to itself: bound
        // once, then refused, whatever count the entry claims.
        {"function chain coming back to a bound word",
         [&](Bytes& b) {
             grow(b, {'D', 'A', 'F', 'L', 4, 0, 0, 0, 0, 0, 0, 0});
             put(b, chunk(b, "FUNC") + 8, 2);
             put(b, chunk(b, "FUNC") + 12, uint32_t(b.size()) - 4);
         },
         "is bound already", Dispatch},
    };
    SetCompiledCode(kSampleCode);
    const Bytes valid = SampleGame().Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = valid;
        c.damage(bytes);
        Log().clear();
        bool headerRead = LoadBytes(bytes);
        if (c.stage == Dispatch) {
            ASSERT_TRUE(headerRead) << Log();
            EXPECT_FALSE(LoadGameData());
        } else {
            EXPECT_FALSE(headerRead);
        }
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        GameFile_Free();
        // A name the runner does not know is a runtime error too, which
        // ends the run; the next case starts a run of its own.
        Error_ResetRun();
    }
}

// A runner without game code refuses a file that names any.
TEST_F(GameFileTest, FileWithCodeNeedsTheCompiledCode)
{
    ASSERT_TRUE(Load(SampleGame())) << Log();
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("SCPT chunk, byte"), std::string::npos) << Log();
    EXPECT_NE(Log().find("code index 0 is past the 0 entries"), std::string::npos) << Log();
}

// A file holds each chunk once. A second one is refused by the pass that
// reads its tag, naming both places.
TEST_F(GameFileTest, SecondChunkOfATagIsRefused)
{
    struct Case {
        const char* tag;
        bool headerPass;
    };
    const Case cases[] = {{"GEN8", true}, {"STRG", true}, {"OBJT", false}, {"ROOM", false}};
    SetCompiledCode(kSampleCode);
    const std::vector<uint8_t> valid = SampleGame().Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::vector<uint8_t> bytes = valid;
        const uint32_t first = FindChunkData(bytes, c.tag) - 8;
        const std::vector<uint8_t> copy(bytes.begin() + first,
                                        bytes.begin() + first + 8 + ReadU32(&bytes[first + 4]));
        const uint32_t second = uint32_t(bytes.size());
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        WriteU32(bytes, 4, uint32_t(bytes.size()) - 8);
        Log().clear();
        const bool headerRead = LoadBytes(bytes);
        EXPECT_EQ(headerRead, !c.headerPass);
        if (headerRead) {
            EXPECT_FALSE(LoadGameData());
        }
        const std::string message = std::string("Game file refused: ") + c.tag + " chunk, byte " +
                                    std::to_string(second) + ": a second " + c.tag +
                                    " chunk; the first is at byte " + std::to_string(first) + "\n";
        EXPECT_NE(Log().find(message), std::string::npos) << Log();
        Script_Free();
        GameFile_Free();
    }
}

// A list whose offset names the list itself (its count, or the offset word
// that holds it) would have its record read out of the offsets: refused,
// naming the offset's field.
TEST_F(GameFileTest, ListOffsetIntoItsOwnListIsRefused)
{
    const char* tags[] = {"STRG", "SCPT", "OBJT", "ROOM", "CODE"};
    SetCompiledCode(kSampleCode);
    const std::vector<uint8_t> valid = SampleGame().Build();
    for (const char* tag : tags) {
        for (bool selfPointing : {false, true}) {
            SCOPED_TRACE(std::string(tag) + (selfPointing ? ": its own word" : ": the count"));
            std::vector<uint8_t> bytes = valid;
            const uint32_t list = FindChunkData(bytes, tag);
            ASSERT_NE(list, 0u);
            ASSERT_GE(ReadU32(&bytes[list]), 1u);
            const uint32_t field = list + 4;
            WriteU32(bytes, field, selfPointing ? field : list);
            Log().clear();
            if (LoadBytes(bytes)) {
                EXPECT_FALSE(LoadGameData());
            }
            const std::string message = std::string("Game file refused: ") + tag + " chunk, byte " +
                                        std::to_string(field) + ": ";
            EXPECT_NE(Log().find(message), std::string::npos) << Log();
            EXPECT_NE(Log().find("points into the list of offsets"), std::string::npos) << Log();
            Script_Free();
            GameFile_Free();
        }
    }
}
