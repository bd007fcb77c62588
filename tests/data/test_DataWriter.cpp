// The data writer: a round trip of every chunk it writes through the
// loader, the demo game the build writes from its manifest, and manifests
// it must refuse.
#include <filesystem>
#include <fstream>

#include "FontBake.h"
#include "GameData_Fonts.h"
#include "GameData_Manifest.h"
#include "GameData_Textures.h"
#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "script/Builtin_Table.h"
#include "script/Code_Table.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "script/Variable_Names.h"

namespace {

const uint8_t* At(uint32_t offset) { return g_GameFile.image + offset; }
const uint8_t* Record(const GameFileChunk* chunk, uint32_t i) { return At(ReadU32(chunk->data + 4 + 4 * i)); }
const char* Text(const uint8_t* field) { return GameFile_String(ReadU32(field)); }

// The code index of the first action of event e of event type `type` in an
// object record of format 17 (the event table follows 84 bytes of fields).
int32_t EventCode(const uint8_t* object, uint32_t type, uint32_t e, int32_t* subtype)
{
    const uint8_t* table = object + 84;
    const uint8_t* list = At(ReadU32(table + 4 + 4 * type));
    const uint8_t* event = At(ReadU32(list + 4 + 4 * e));
    *subtype = int32_t(ReadU32(event));
    return int32_t(ReadU32(At(ReadU32(event + 8)) + 32));
}

}  // namespace

TEST_F(GameFileTest, EveryWrittenTableReadsBack)
{
    GameDataBuilder game = SampleGame();
    game.header.firstInstanceId = 200000;
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(Load(game)) << Log();
    // The variable chunk names its variables in the header pass (the
    // dispatch pass hands the tables over to the compiled code's names).
    for (const char* name : {"score", "hp", "speed_max"}) {
        const int32_t id = Variable_Instance_Find(name);
        EXPECT_GE(id, 100000) << name;
        EXPECT_STREQ(Variable_GetName(id), name);
    }
    EXPECT_EQ(Variable_GlobalCount(), 1);
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();

    // Scripts, by slot, bound to the entries their code names.
    ASSERT_EQ(Script_Count(), 3);
    EXPECT_STREQ(Script_Data(0)->name, "scr_add");
    EXPECT_EQ(Script_Data(0)->codeIndex, 0);
    EXPECT_EQ(Script_Data(1)->compiled, &m_compiled[2]);
    EXPECT_EQ(Script_Data(2)->codeIndex, 7);
    // Global code and game-end code as code indices.
    ASSERT_EQ(Script_GlobalCodeCount(), 2u);
    EXPECT_EQ(Script_GlobalCodeIndex(0), 1);
    EXPECT_EQ(Script_GlobalCodeIndex(1), 3);
    ASSERT_EQ(g_GameFile.gameEndCodeCount, 1u);
    EXPECT_EQ(ReadU32(g_GameFile.gameEndCode), 8u);

    // The code table names every compiled entry in order.
    const GameFileChunk* code = GameFile_FindChunk(GameFile_Tag("CODE"));
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(ReadU32(code->data), kSampleCode.size());
    for (uint32_t i = 0; i < kSampleCode.size(); ++i)
        EXPECT_EQ(Text(Record(code, i)), kSampleCode[i]);

    // Objects: fields, parent by index, events with their code indices.
    const GameFileChunk* objects = GameFile_FindChunk(GameFile_Tag("OBJT"));
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(ReadU32(objects->data), 3u);
    const uint8_t* player = Record(objects, 1);
    EXPECT_STREQ(Text(player), "obj_player");
    EXPECT_EQ(int32_t(ReadU32(player + 4)), -1);   // sprite
    EXPECT_EQ(ReadU32(player + 8), 1u);            // visible
    EXPECT_EQ(int32_t(ReadU32(player + 20)), -10); // depth
    EXPECT_EQ(ReadU32(player + 28), 0u);           // parent obj_actor
    EXPECT_EQ(ReadU32(player + 84), 4u);           // event types 0 .. 3
    int32_t subtype;
    EXPECT_EQ(EventCode(player, 0, 0, &subtype), 4);
    EXPECT_EQ(EventCode(player, 3, 0, &subtype), 5);
    EXPECT_EQ(ReadU32(At(ReadU32(player + 84 + 4 + 4))), 0u);  // no events of type 1
    EXPECT_EQ(ReadU32(Record(objects, 2) + 16), 1u);            // obj_enemy solid
    EXPECT_EQ(int32_t(ReadU32(Record(objects, 0) + 28)), -1);   // obj_actor has no parent

    // The room's instances, with ids after the header's counter, and the
    // instance layer that lists them.
    EXPECT_EQ(g_GameFile.header.firstInstanceId, 200002);
    const GameFileChunk* rooms = GameFile_FindChunk(GameFile_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    const uint8_t* room = Record(rooms, 0);
    EXPECT_STREQ(Text(room), "room_start");
    EXPECT_EQ(int32_t(ReadU32(room + 32)), -1);  // no creation code
    const uint8_t* instances = At(ReadU32(room + 48));
    ASSERT_EQ(ReadU32(instances), 2u);
    const uint8_t* enemy = At(ReadU32(instances + 8));
    EXPECT_EQ(ReadU32(enemy + 0), 30u);
    EXPECT_EQ(ReadU32(enemy + 4), 40u);
    EXPECT_EQ(ReadU32(enemy + 8), 2u);  // obj_enemy
    EXPECT_EQ(ReadU32(enemy + 12), 200002u);
    // No creation code (-1 in the file): the room reader has replaced it in
    // place by the position of an empty runtime code entry.
    EXPECT_EQ(Code_Get(int32_t(ReadU32(enemy + 16))), nullptr);
    const uint8_t* layers = At(ReadU32(room + 88));
    ASSERT_EQ(ReadU32(layers), 1u);
    const uint8_t* layer = At(ReadU32(layers + 4));
    EXPECT_STREQ(Text(layer), "Instances");
    EXPECT_EQ(ReadU32(layer + 8), 2u);  // kind: instances
    EXPECT_EQ(ReadU32(layer + 48), 2u);
    EXPECT_EQ(ReadU32(layer + 52), 200001u);
    EXPECT_EQ(ReadU32(layer + 56), 200002u);
}

TEST_F(GameFileTest, OlderFormatsWriteTheirOwnLayouts)
{
    // Format 8: objects carry the short physics block, function and variable
    // references their count-less forms.
    GameDataBuilder game = SampleGame();
    game.header.formatVersion = 8;
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_GE(Variable_Instance_Find("speed_max"), 100000);
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
    EXPECT_FALSE(g_GameFile.codeFormat15);
    const GameFileChunk* objects = GameFile_FindChunk(GameFile_Tag("OBJT"));
    const uint8_t* player = g_GameFile.image + ReadU32(objects->data + 8);
    EXPECT_EQ(ReadU32(player + 72), 4u);  // the event table right after the physics block
}

TEST_F(GameFileTest, DemoGameLoads)
{
    // The demo's code is the runner's game logic, linked into this test.
    Compiled_HandOver();
    // Its bytecode calls these; the runner registers them with all of its
    // builtins.
    int id;
    if (!Function_Find("@@throw@@", &id)) Function_Internal_Init();
    for (const char* name : {"draw_self", "draw_circle", "show_debug_message"})
        if (!Function_Find(name, &id)) Function_Add(name, [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, -1, 0);
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    const GameHeader& h = g_GameFile.header;
    EXPECT_EQ(h.gameName, "demo");
    EXPECT_EQ(h.displayName, "Runner Demo");
    EXPECT_EQ(h.windowWidth, 1280);
    EXPECT_EQ(h.windowHeight, 720);
    EXPECT_EQ(h.gameSpeed, 60);
    EXPECT_EQ(h.optionWord, 4u);  // pads of the XInput form are used
    EXPECT_TRUE(Data_IsVersion2());
    // room_rollback, the fifth room, is reached only by going to it.
    ASSERT_EQ(h.roomOrderCount, 4u);
    EXPECT_EQ(GameFile_RoomOrder(0), 0);
    EXPECT_EQ(GameFile_RoomOrder(3), 3);

    const GameFileChunk* rooms = GameFile_FindChunk(GameFile_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(ReadU32(rooms->data), 5u);
    const uint8_t* record = g_GameFile.image + ReadU32(rooms->data + 4);
    EXPECT_STREQ(GameFile_String(ReadU32(record)), "room_start");
    EXPECT_EQ(ReadU32(record + 8), 2560u);  // larger than the window: seen through view 0
    EXPECT_EQ(ReadU32(record + 36) & 1, 1u);  // views enabled
    EXPECT_EQ(ReadU32(record + 16), 60u);
    EXPECT_EQ(ReadU32(record + 24), 0x3A2A1Eu);  // "#1E2A3A" as blue-green-red
    EXPECT_EQ(ReadU32(record + 36) >> 16, 2u);   // record version

    // The bytecode mover's Create event: bytecode that passed the verifier.
    const CodeBytecode* vmMover = nullptr;
    for (int32_t i = 0; i < Code_BytecodeIndexLimit(); ++i)
        if (const CodeBytecode* b = Code_FindBytecode(i); b && std::strcmp(b->name, "dvl_Object_obj_vm_mover_Create_0") == 0)
            vmMover = b;
    ASSERT_NE(vmMover, nullptr);
    EXPECT_FALSE(vmMover->refused) << Log();
    // Its Step and tap events compute: operators, comparisons and branches.
    // Its Draw event calls the bytecode script scr_vm_trail; the tap event
    // throws and catches.
    for (const char* name : {"dvl_Object_obj_vm_mover_Step_0", "dvl_Object_obj_vm_mover_Gesture_64",
                             "dvl_Object_obj_vm_mover_Draw_0", "dvl_Script_scr_vm_trail"}) {
        const CodeBytecode* event = nullptr;
        for (int32_t i = 0; i < Code_BytecodeIndexLimit(); ++i)
            if (const CodeBytecode* b = Code_FindBytecode(i); b && std::strcmp(b->name, name) == 0) event = b;
        ASSERT_NE(event, nullptr) << name;
        EXPECT_FALSE(event->refused) << name;
    }
    EXPECT_EQ(Log().find("refused"), std::string::npos) << Log();

    // Every string record: its length word, then the text and its NUL.
    for (uint32_t i = 0; i < g_GameFile.stringCount; ++i) {
        uint32_t at = ReadU32(g_GameFile.stringOffsets + 4 * i);
        const char* text = GameFile_String(at + 4);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(ReadU32(g_GameFile.image + at), std::strlen(text));
    }
}

TEST_F(GameFileTest, ManifestMistakesNameTheKey)
{
    struct Case {
        const char* manifest;
        const char* message;
    };
    const Case cases[] = {
        {R"({"gameName":"g","rooms":[{"name":"r"}],"gameSpeeed":60})", "unknown key \"gameSpeeed\""},
        {R"({"gameName":"g","rooms":[]})", "\"rooms\" must be a list of at least one room"},
        {R"({"gameName":"g"})", "\"rooms\" is required"},
        {R"({"rooms":[{"name":"r"}]})", "\"gameName\" is required"},
        {R"({"gameName":"g","rooms":[{"width":5}]})", "rooms[0] needs a \"name\""},
        {R"({"gameName":"g","rooms":[{"name":"r","colour":"#12345G"}]})", "\"rooms[0].colour\" must be a colour"},
        {R"({"gameName":"g","rooms":[{"name":"r"},{"name":"r"}]})", "two rooms are named \"r\""},
        {R"({"gameName":"g","window":{"width":"640"},"rooms":[{"name":"r"}]})", "\"window.width\" must be a whole number"},
        {R"({"gameName":"g","formatVersion":256,"rooms":[{"name":"r"}]})", "\"formatVersion\" must be from 0 to 255"},
        {R"({"gameName":"g",)", "manifest.json: "},
        {R"({"gameName":"g","rooms":[{"name":"r","instances":[{"x":1}]}]})", "rooms[0].instances[0] needs an \"object\""},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"objects":[{"name":"o","events":[{"type":-1,"code":"c"}]}]})", "\"objects[0].events[0].type\" must be from 0"},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"scripts":[{"name":"s"}]})", "scripts[0] needs a \"name\" and a \"code\""},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"sprites":[{"name":"s","glyphs":{"file":"x.ttf"}}]})", "needs a \"file\" and \"characters\""},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"objects":[{"name":"o","physics":{"shape":"cone"}}]})",
         "\"objects[0].physics.shape\" must be \"circle\", \"box\" or \"polygon\""},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"objects":[{"name":"o","physics":{"vertices":[[1]]}}]})",
         "\"objects[0].physics.vertices[0]\" must be a list of 2 numbers"},
        {R"({"gameName":"g","rooms":[{"name":"r","gravity":[0,"down"]}]})", "\"rooms[0].gravity\" must be a number"},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"roomOrder":["r","q"]})", "roomOrder[1] names no room \"q\""},
        {R"({"gameName":"g","rooms":[{"name":"r"}],"objects":[{"name":"o","managed":1}]})",
         "\"objects[0].managed\" must be"},
        {R"({"gameName":"g","rooms":[{"name":"r","layers":[{"name":"t","kind":"tilemap",)"
         R"("tilemap":{"width":2,"height":2,"fill":1,"rects":[[0,0,1,1,2],[1,1,2,1,3]]}}]}]})",
         "rects[1]\" lies past the map's edge"},
        {R"({"gameName":"g","rooms":[{"name":"r","layers":[{"name":"t","kind":"tilemap",)"
         R"("tilemap":{"width":2,"height":2,"rects":[[0,0,1,1]]}}]}]})",
         "rects[0]\" needs 5 numbers"},
    };
    const std::string folder = TempPath("_source");
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        std::ofstream(folder + "/manifest.json") << c.manifest;
        GameDataBuilder game;
        std::string error;
        EXPECT_FALSE(GameData_ReadManifest(folder, &game, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(GameFileTest, GlyphFramesDrawAFontsCharacters)
{
    // One frame a character, all of one size; the space draws nothing.
    const std::vector<GameDataImage> frames =
        GameData_GlyphFrames("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14, "A \xE2\x82\xAC");
    ASSERT_EQ(frames.size(), 3u);
    std::vector<int> coverage;
    for (const GameDataImage& f : frames) {
        EXPECT_EQ(f.width, frames[0].width);
        EXPECT_EQ(f.height, frames[0].height);
        int sum = 0;
        for (size_t i = 3; i < f.rgba.size(); i += 4) sum += f.rgba[i];
        coverage.push_back(sum);
    }
    EXPECT_GT(coverage[0], 0);
    EXPECT_EQ(coverage[1], 0);
    EXPECT_GT(coverage[2], 0);
    EXPECT_THROW(GameData_GlyphFrames("/nonexistent/face.ttf", 14, "A"), std::runtime_error);
}

// Every column and row of a glyph's ink reaches its frame, also for the
// glyphs that reach left of their pen ("T", "j"), and the frames hold just
// the rows that some glyph inks: the first and the last row carry ink.
TEST_F(GameFileTest, GlyphFramesKeepAllInkInTheInkedRows)
{
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string characters = "ATj_Y|";
    const std::vector<GameDataImage> frames = GameData_GlyphFrames(face, 14, characters);
    BakedFont baked;
    std::string error;
    ASSERT_TRUE(FontBake(face, 14, {characters.begin(), characters.end()}, 256, 256, &baked, &error)) << error;
    ASSERT_EQ(frames.size(), characters.size());
    const uint32_t width = frames[0].width, height = frames[0].height;
    EXPECT_LT(int32_t(height), baked.lineHeight);
    bool topInked = false, bottomInked = false;
    for (size_t i = 0; i < characters.size(); ++i) {
        SCOPED_TRACE(std::string(1, characters[i]));
        const GameDataImage& f = frames[i];
        ASSERT_EQ(f.width, width);
        ASSERT_EQ(f.height, height);
        const BakedGlyph* g = nullptr;
        for (const BakedGlyph& b : baked.glyphs)
            if (b.ch == uint16_t(characters[i])) g = &b;
        ASSERT_NE(g, nullptr);
        int64_t bakedInk = 0, frameInk = 0;
        for (int32_t y = 0; y < g->h; ++y)
            for (int32_t x = 0; x < g->w; ++x)
                bakedInk += baked.coverage[size_t(g->y + y) * size_t(baked.width) + size_t(g->x + x)];
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t a = f.rgba[(size_t(y) * width + x) * 4 + 3];
                frameInk += a;
                if (a && y == 0) topInked = true;
                if (a && y + 1 == height) bottomInked = true;
            }
        EXPECT_GT(bakedInk, 0);
        EXPECT_EQ(frameInk, bakedInk);
    }
    EXPECT_TRUE(topInked);
    EXPECT_TRUE(bottomInked);
}

// An outline grows each frame by its width on every side: black where
// the glyph's coverage reaches within that distance, the glyph white over
// it, transparent elsewhere.
TEST_F(GameFileTest, OutlinedGlyphFramesRingTheirGlyphInBlack)
{
    const std::vector<GameDataImage> plain =
        GameData_GlyphFrames("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14, "I ");
    const std::vector<GameDataImage> outlined = GameData_OutlineFrames(plain, 1);
    ASSERT_EQ(outlined.size(), 2u);
    EXPECT_EQ(outlined[0].width, plain[0].width + 2);
    EXPECT_EQ(outlined[0].height, plain[0].height + 2);
    int black = 0, white = 0;
    const GameDataImage& f = outlined[0];
    for (size_t i = 0; i < f.rgba.size(); i += 4) {
        if (f.rgba[i + 3] == 255 && f.rgba[i] == 0) ++black;
        if (f.rgba[i + 3] == 255 && f.rgba[i] == 255) ++white;
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    // The corner is far from the glyph; the space has nothing to ring.
    EXPECT_EQ(f.rgba[3], 0);
    for (size_t i = 3; i < outlined[1].rgba.size(); i += 4) EXPECT_EQ(outlined[1].rgba[i], 0);
}

// A proportional sprite font spaces each glyph by its frame's trimmed
// extent, so the blank space frame must keep its advance through the
// packer rather than shrink to one pixel, antialiased or not (a one-bit
// rendering of the space has a bitmap, but no ink).
TEST_F(GameFileTest, PackedSpaceFrameKeepsItsAdvance)
{
    for (const bool antialias : {true, false}) {
        SCOPED_TRACE(antialias);
        const std::vector<GameDataImage> frames = GameData_OutlineFrames(
            GameData_GlyphFrames("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, "i A", antialias), 1);
        ASSERT_EQ(frames.size(), 3u);
        for (size_t i = 3; i < frames[1].rgba.size(); i += 4) ASSERT_EQ(frames[1].rgba[i], 0);
        for (size_t i = 3; i < frames[2].rgba.size() && !antialias; i += 4)
            ASSERT_TRUE(frames[2].rgba[i] == 0 || frames[2].rgba[i] == 255) << "one-bit edges";
        GameDataTextures textures;
        const std::vector<int32_t> entries =
            GameData_PackImages(textures, frames, 256, GameDataPageFormat::PNG, true, -1);
        ASSERT_EQ(entries.size(), 3u);
        const GameDataPageEntry& i = textures.entries[size_t(entries[0])];
        const GameDataPageEntry& space = textures.entries[size_t(entries[1])];
        const GameDataPageEntry& a = textures.entries[size_t(entries[2])];
        // DejaVu's space is a little wider than its "i" and narrower than
        // "A" (outlined: both sides grow by one).
        EXPECT_EQ(space.targetX, 0);
        EXPECT_GT(space.targetWidth, i.targetWidth);
        EXPECT_LT(space.targetWidth, a.targetWidth);
        EXPECT_LE(space.targetWidth, frames[1].width);
    }
}

// Sprites take the place their "index" names; the gaps hold empty sprites.
TEST_F(GameFileTest, SpritesArePlacedByIndex)
{
    const std::string folder = TempPath("_sprite_index");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/manifest.json") << R"({"gameName":"g","rooms":[{"name":"r"}],
        "sprites":[{"name":"a","glyphs":{"file":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","characters":"A"}},
                   {"name":"g","index":3,"glyphs":{"file":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                    "characters":"AB","outline":1}}]})";
    GameDataBuilder game;
    std::string error;
    ASSERT_TRUE(GameData_ReadManifest(folder, &game, &error)) << error;
    ASSERT_EQ(game.sprites.size(), 4u);
    EXPECT_EQ(game.sprites[0].name, "a");
    EXPECT_EQ(game.sprites[1].name, "sprPlaceholder1");
    EXPECT_TRUE(game.sprites[2].frames.empty());
    EXPECT_EQ(game.sprites[3].name, "g");
    EXPECT_EQ(game.sprites[3].frames.size(), 2u);
}

TEST_F(GameFileTest, NamesTheWriterCannotResolveAreRefused)
{
    struct Case {
        const char* what;
        void (*damage)(GameDataBuilder&);
        const char* message;
    };
    const Case cases[] = {
        {"script code not compiled", [](GameDataBuilder& g) { g.scripts[0].code = "dvl_Script_gone"; },
         "code \"dvl_Script_gone\" is not in the compiled-code table"},
        {"event code not compiled",
         [](GameDataBuilder& g) { g.objects[1].events[0].code = "dvl_Object_x_Create_0"; },
         "code \"dvl_Object_x_Create_0\" is not in"},
        {"unknown parent", [](GameDataBuilder& g) { g.objects[1].parent = "obj_none"; },
         "there is no object named \"obj_none\""},
        {"unknown instance object", [](GameDataBuilder& g) { g.rooms[0].instances[0].object = "o"; },
         "there is no object named \"o\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataBuilder game = SampleGame();
        c.damage(game);
        try {
            game.Build();
            ADD_FAILURE() << "built";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(GameFileTest, CommandLineWritesTheCodeTableItIsGiven)
{
    const std::string folder = TempPath("_source");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/manifest.json") << R"({"gameName":"g","rooms":[{"name":"r"}],
        "scripts":[{"name":"scr_a","code":"dvl_Script_scr_a"}],
        "globalScripts":["dvl_GlobalScript_scr_a"]})";
    std::ofstream(folder + "/code.txt") << "dvl_GlobalScript_scr_a\r\ndvl_Script_scr_a\n";
    GameDataBuilder game;
    std::string error;
    ASSERT_TRUE(GameData_ReadCodeNames(folder + "/code.txt", &game.codeNames, &error)) << error;
    ASSERT_TRUE(GameData_ReadManifest(folder, &game, &error)) << error;
    EXPECT_EQ(game.codeNames,
              (std::vector<std::string>{"dvl_GlobalScript_scr_a", "dvl_Script_scr_a"}));
    std::vector<uint8_t> bytes = game.Build();
    const uint32_t scripts = FindChunkData(bytes, "SCPT");
    EXPECT_EQ(ReadU32(&bytes[ReadU32(&bytes[scripts + 4]) + 4]), 1u);  // scr_a runs entry 1
    EXPECT_EQ(ReadU32(&bytes[FindChunkData(bytes, "GLOB") + 4]), 0u);
}

// Objects and rooms placed by index: the gaps are empty placeholders; two
// entries on one place, an index past the last that can be filled, a
// sprite that is not there, parents in a loop and a persistent object
// placed twice are refused, each with the manifest line of the entry.
TEST_F(GameFileTest, ManifestPlacesByIndexAndNamesTheLineOfARefusal)
{
    const std::string folder = TempPath("_indexed");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/manifest.json") << R"({
  "gameName": "g",
  "rooms": [ { "name": "first" }, { "name": "third", "index": 2 } ],
  "objects": [
    { "name": "a", "index": 3 },
    { "name": "b" },
    { "name": "c", "index": 1, "parent": "b" }
  ]
})";
    GameDataBuilder game;
    std::string error;
    ASSERT_TRUE(GameData_ReadManifest(folder, &game, &error)) << error;
    ASSERT_EQ(game.objects.size(), 5u);
    const std::vector<std::string> objects = {"objPlaceholder0", "c", "objPlaceholder2", "a", "b"};
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(game.objects[i].name, objects[i]) << i;
    EXPECT_TRUE(game.objects[0].events.empty());
    EXPECT_EQ(game.objects[1].parent, "b");
    ASSERT_EQ(game.rooms.size(), 3u);
    EXPECT_EQ(game.rooms[1].name, "roomPlaceholder1");
    EXPECT_EQ(game.rooms[2].name, "third");

    struct Case {
        const char* objects;
        const char* message;
    };
    // The objects list starts on line 3 of the manifest below, one object
    // a line.
    const Case cases[] = {
        {R"({ "name": "a", "index": 2 },
    { "name": "b", "index": 2 })", "manifest.json:4: objects[1] takes index 2, which objects[0] holds already"},
        {R"({ "name": "a" },
    { "name": "b", "index": 65536 })", "manifest.json:4: \"objects[1].index\" must be from 0 to 65535"},
        {R"({ "name": "a", "index": 65535 },
    { "name": "b" })", "manifest.json:4: objects[1] would take index 65536"},
        {R"({ "name": "a" },
    { "name": "b", "sprite": "spr_none" })", "manifest.json:4: objects[1].sprite names no sprite \"spr_none\""},
        {R"({ "name": "a", "parent": "c" },
    { "name": "b", "parent": "a" },
    { "name": "c", "parent": "b" })", "manifest.json:3: objects[0].parent: the parents of \"a\" form a loop"},
        {R"({ "name": "a", "parent": "a" })", "the parents of \"a\" form a loop"},
        {R"({ "name": "a", "parent": "x" })", "manifest.json:3: objects[0].parent names no object \"x\""},
        {R"({ "name": "a" },
    { "name": "a", "index": 5 })", "manifest.json:4: objects[1]: objects[0] is named \"a\" already"},
        {R"({ "name": "a", "persistent": true })",
         "manifest.json:5: rooms[1].instances[0] places the persistent object \"a\" again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        std::ofstream(folder + "/manifest.json")
            << "{ \"gameName\": \"g\",\n  \"objects\": [\n    " << c.objects << " ],\n"
            << "  \"rooms\": [ { \"name\": \"r\", \"instances\": [ { \"object\": \"a\" } ] },\n"
            << "             { \"name\": \"s\", \"instances\": [ { \"object\": \"a\" } ] } ] }\n";
        std::string why;
        GameDataBuilder refused;
        EXPECT_FALSE(GameData_ReadManifest(folder, &refused, &why));
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}
