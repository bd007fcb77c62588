// The writer's extension, language and tag chunks from a manifest, read
// back by the loader, and the manifest mistakes it refuses.
#include <filesystem>
#include <fstream>

#include "GameData_Manifest.h"
#include "GameFile_Fixture.h"
#include "data/Asset_Tags.h"
#include "data/Language_Table.h"
#include "extension/Extension_Package.h"

// These tests push extension data through three depths of the game-file path. The first writes a
// manifest, reads it into a GameDataBuilder, loads the built game and checks the run-time tables.
// The second stops at the manifest reader and looks only at its error text. The third fills the
// builder directly and patches the built bytes, so it reaches list offsets that a manifest has no
// key for.
TEST_F(GameFileTest, ManifestExtensionsLanguagesAndTagsReadBack)
{
    const std::string folder = TempPath("_source");
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before GameData_ReadManifest opens it.
    std::ofstream(folder + "/manifest.json") << R"({
        "gameName": "g", "rooms": [{"name": "r"}],
        "extensions": [{"name": "ext_net", "version": "1.2.0", "owner": "VexaGames",
            "files": [{"name": "libext_net.so", "kind": 1, "init": "net_start", "final": "net_stop",
                       "functions": [{"name": "net_send", "externalName": "ext_send", "kind": 11,
                                      "returnType": "string", "arguments": ["string", "real"]},
                                     {"name": "net_start"}]}],
            "options": [{"name": "host", "value": "127.0.0.1", "kind": "string"},
                        {"name": "debug", "value": "True", "kind": "boolean"}]}],
        "languages": {"entries": ["greeting"],
                      "list": [{"name": "English", "region": "en", "texts": ["Hello"]}]},
        "tags": {"names": ["spare"], "assets": [{"kind": 1, "index": 3, "tags": ["ui", "hud"]}]}
    })";
    GameDataBuilder game;
    std::string error;
    ASSERT_TRUE(GameData_ReadManifest(folder, &game, &error)) << error;
    // The order matters: LoadGameData runs only if Load has accepted the file.
    ASSERT_TRUE(Load(game) && LoadGameData()) << Log();

    ASSERT_EQ(Extension_PackageCount(), 1);
    const CExtensionPackage& package = *Extension_Package(0);
    EXPECT_EQ(package.owner, "VexaGames");
    EXPECT_EQ(package.version, "1.2.0");
    const CExtensionFile& file = *package.files[0];
    EXPECT_EQ(file.fileName, "libext_net.so");
    EXPECT_EQ(file.startUp, "net_start");
    EXPECT_EQ(file.shutDown, "net_stop");
    const CExtensionFunction& send = *file.functions[0];
    EXPECT_EQ(send.externalName, "ext_send");
    EXPECT_EQ(send.kind, 11);
    // The type names come back as numbers: "string" is 1 and "real" is 2, for the return type and
    // the arguments alike.
    EXPECT_EQ(send.returnType, 1);
    EXPECT_EQ(send.argumentCount, 2);
    EXPECT_EQ(send.ArgumentType(0), 1);
    EXPECT_EQ(send.ArgumentType(1), 2);
    // The manifest gives no ids; the second function comes back with 1. It has no "externalName"
    // either, so its own name stands in.
    EXPECT_EQ(file.functions[1]->id, 1);
    EXPECT_EQ(file.functions[1]->externalName, "net_start");
    // Option values are written base64-encoded and read back decoded.
    EXPECT_EQ(package.options[0]->value, "MTI3LjAuMC4x");
    // The option's value field keeps the encoded text, while this call yields the decoded, typed
    // value: "True" of kind "boolean" becomes a bool of 1.
    RValue debug = RValue_Undefined();
    Extension_GetOptionValue(0, "debug", &debug);
    EXPECT_EQ(debug.Kind(), VALUE_BOOL);
    EXPECT_EQ(debug.val, 1);

    ASSERT_EQ(Language_Count(), 1);
    EXPECT_STREQ(Language_Get(0)->texts[0], "Hello");
    // The index comes first here and the kind second, the reverse of the manifest's order. "spare"
    // is attached to no asset, so the count stays 2.
    const AssetTagEntry* tags = TagManager_GetTags(3, 1);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->count, 2);
    EXPECT_STREQ(tags->tags[1], "hud");
}

TEST_F(GameFileTest, ManifestExtensionMistakesNameTheKey)
{
    // A part is one manifest member without outer braces; the message need only occur somewhere in
    // the error.
    struct Case {
        const char* part;
        const char* message;
    };
    const Case cases[] = {
        {R"("extensions":[{"files":[]}])", "extensions[0] needs a \"name\""},
        {R"("extensions":[{"name":"e","files":[{"name":"f","functions":[{"name":"x","arguments":["int"]}]}]}])",
         "\"extensions[0].files[0].functions[0].arguments[0]\" must be \"real\" or \"string\""},
        {R"("extensions":[{"name":"e","options":[{"name":"o","kind":"int"}]}])",
         "\"extensions[0].options[0].kind\" must be \"boolean\", \"number\" or \"string\""},
        {R"("extensions":[{"name":"e","files":[{"name":"f","start":"x"}]}])",
         "unknown key \"extensions[0].files[0].start\""},
        {R"("languages":{"entries":["a","b"],"list":[{"name":"L","texts":["x"]}]})",
         "language \"L\" needs one text per entry"},
        {R"("tags":{"assets":[{"kind":256,"index":0,"tags":[]}]})", "\"tags.assets[0].kind\" must be from 0 to 255"},
    };
    const std::string folder = TempPath("_source");
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The prefix ends in a comma and the closing brace follows the part, so the part supplies
        // the last member. Opening the stream truncates the previous case's file.
        std::ofstream(folder + "/manifest.json") << R"({"gameName":"g","rooms":[{"name":"r"}],)" << c.part << "}";
        GameDataBuilder game;
        std::string error;
        EXPECT_FALSE(GameData_ReadManifest(folder, &game, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Lists shared between records would let a small file make more records
// than memory holds: the reader refuses a chunk that makes more records
// than the file has words.
TEST_F(GameFileTest, ExtensionListsSharedBetweenPackagesAreRefused)
{
    GameDataBuilder game;
    game.rooms.emplace_back().name = "r0";
    for (int p = 0; p < 200; ++p) {
        GameDataExtension& package = game.extensions.emplace_back();
        package.name = "pkg" + std::to_string(p);
        GameDataExtensionFile& file = package.files.emplace_back();
        file.fileName = "helpers.dvlx";
        // As written there are 200 + 199 = 399 functions. Once all 200 packages share the first
        // one's list, reading them would make 200 * 200 = 40000, from a file of the same size.
        const int functions = p == 0 ? 200 : 1;
        for (int f = 0; f < functions; ++f)
            file.functions.emplace_back().name = "f" + std::to_string(p) + "_" + std::to_string(f);
    }
    std::vector<uint8_t> bytes = game.Build();
    ASSERT_TRUE(LoadBytes(bytes)) << Log();  // as written, the chunk is sound
    const uint32_t extn = FindChunkData(bytes, "EXTN");
    ASSERT_NE(extn, 0u);
    // Every package's file list becomes the first package's.
    const uint32_t first = ReadU32(&bytes[extn + 4]);
    // The chunk holds a count, then one offset per package, so package p's record is found through
    // the word at 4 + 4 * p. The word at 16 in that record locates its file list.
    for (uint32_t p = 1; p < 200; ++p)
        WriteU32(bytes, ReadU32(&bytes[extn + 4 + 4 * p]) + 16, ReadU32(&bytes[first + 16]));
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(Log().find("more records than the file can hold"), std::string::npos) << Log();
}
