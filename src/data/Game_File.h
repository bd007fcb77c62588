// The game data file: finding and loading it, the header pass, the chunk
// dispatch pass, and the values of its header chunk ("GEN8") that the rest
// of the runner reads.
//
// Lifetime: RunnerLoadGame maps the whole file into memory (the image),
// privately, after checking its container head against its size; the
// mapping stays, at the same address, until GameFile_Free at shutdown
// unmaps it. Every pointer handed out here (header, chunk data, room order,
// string table) points into that image and is valid exactly as long; chunk
// readers keep such pointers instead of copies. Names that must outlive a
// switch to another game file are copied into the header record.
//
// Every read from the image is checked against its end: a file whose chunk
// sizes, lists or string offsets leave the image is refused with a message
// on the main console, never read past.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Four-character chunk tags as stored: the first letter in the low byte.
constexpr uint32_t GameFile_Tag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
           uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}

// Info flags of the header (the window flags).
constexpr uint32_t kInfoFlag_Fullscreen = 0x1;
constexpr uint32_t kInfoFlag_NoExternalCalls = 0x1000;
constexpr uint32_t kInfoFlag_RoamingSaveArea = 0x2000;
constexpr uint32_t kInfoFlag_ExtensionFlag = 0x10000;

constexpr const char* kDefaultConfigName = "Default";
constexpr const char* kDefaultDisplayName = "Made with Dravon";

// The values of the header chunk. Fields a format version does not carry
// keep the defaults below; the two names start as kDefaultConfigName and
// kDefaultDisplayName when a header is read (left empty here: an empty load
// state needs no start-up work).
struct GameHeader {
    const uint8_t* record = nullptr;  // the chunk data inside the image
    uint32_t recordSize = 0;
    uint8_t debuggerDisabled = 0;  // byte 0; bit 0 clear = debug_mode
    uint8_t formatVersion = 0;     // byte 1
    std::string configName;
    int32_t firstInstanceId = 0;
    int32_t firstTileId = 0;
    int32_t gameId = 0;
    uint32_t gameIdExtra[4] = {};  // the 16 bytes after the game id, not interpreted
    std::string gameName;
    int32_t majorVersion = 0;  // word 11: 2 or more = version-2 data file
    // Frames per second of a version-2 data file (header word 12, float);
    // 0 for a version-1 file, which runs at its rooms' speeds.
    float gameSpeed = 0;
    int32_t windowWidth = 0;  // 0: the header gives no size (format below 8)
    int32_t windowHeight = 0;
    uint32_t infoFlags = 0;  // 0x1 already cleared under -inawindow
    const uint8_t* words18to24 = nullptr;  // kept, not interpreted
    std::string displayName;
    uint64_t word26 = 0;              // kept, not interpreted
    uint64_t optionWord = ~uint64_t(0);  // all ones below format 12
    int32_t word30 = 0;               // kept, not interpreted
    int32_t word31 = 0;               // kept, not interpreted
    // Room indices in play order: roomOrderCount u32 values (little-endian,
    // possibly unaligned) inside the image; read them with GameFile_RoomOrder.
    uint32_t roomOrderCount = 0;
    const uint8_t* roomOrder = nullptr;
};

// A chunk met by the dispatch pass.
struct GameFileChunk {
    uint32_t tag = 0;
    const uint8_t* data = nullptr;  // after the 8-byte chunk head
    uint32_t size = 0;
};

// Load state for the run.
struct GameFileState {
    std::string path;  // the game file as loaded
    // Mapped by RunnerLoadGame and unmapped by GameFile_Free; an image the
    // code-link record carries is the compiled side's (not mapped here, and
    // written to only by the in-place fix-ups of the readers).
    uint8_t* image = nullptr;
    uint32_t size = 0;
    bool mapped = false;
    // The image the passes last read (normally `image`): every offset counts
    // from this FORM base, and nothing at or past base + formSize is read.
    uint8_t* formBase = nullptr;
    uint32_t formSize = 0;
    GameHeader header;
    bool version2 = false;        // header word 11 is 2 or more
    bool codeFormat15 = false;    // format version 15 or more
    bool codeChunkPresent = false;
    bool noExternalCalls = false;  // info flag 0x1000: external_* builtins not registered
    bool extensionFlag = false;    // info flag 0x10000, handed to extensions
    uint32_t stringCount = 0;      // STRG: count and its offsets in the image
    const uint8_t* stringOffsets = nullptr;
    const uint8_t* variChunk = nullptr;  // VARI and its size in words
    uint32_t variWords = 0;
    const uint8_t* extnChunk = nullptr;
    uint32_t extnSize = 0;
    // DVEN: the code indices Game_End runs once with the global object as
    // self and other (checked against the compiled code).
    const uint8_t* gameEndCode = nullptr;
    uint32_t gameEndCodeCount = 0;
    // FEAT: the names of the features the game was built with (null for an
    // offset of 0); kept, read by nothing yet.
    std::vector<const char*> features;
    std::vector<GameFileChunk> chunks;  // every chunk of the dispatch pass, file order
};

// Empty until RunnerLoadGame; no static initialiser reads it. (Not
// constinit: not every supported compiler's standard library can build its
// strings at compile time.)
extern GameFileState g_GameFile;

// Process-wide switches the loader obeys, set from the command line, and
// the close request it watches.
struct GameFileSettings {
    bool inAWindow = false;  // -inawindow: the header's fullscreen flag is ignored
    // Set by the layer that receives close requests (SIGTERM, SIGINT);
    // asked between the pieces of a load, which stops at a true answer.
    bool (*closeRequested)() = nullptr;
    // Called by GameFile_Free before the image goes: the tables above the
    // loader that point into it (sprites) let go of it.
    void (*freeing)() = nullptr;
    // Shows a message of a failed start (no game file, a preparation step
    // that failed) in a message box where a person can see one; null, or a
    // box that cannot be shown, prints it on the main console instead.
    void (*showMessage)(const char* text) = nullptr;
    // The save-area side of a game file that is not beside the game: the
    // folder (ending in '/') it is looked for in. The header that names the
    // game's own save area is not read yet, so this is the per-user data
    // folder that holds the save areas. Null or "": the file is looked for
    // beside the game only.
    std::string (*saveFolder)() = nullptr;
};
GameFileSettings& GameFile_Settings();
bool GameFile_CloseRequested();

// Fills the code-link record (Code_InitNativeLink) and hands its compiled
// table to the code runner; then takes the record's in-memory image, or
// maps the game file: the file as named when it is there, else the file of
// the same name in the save-area folder (GameFileSettings::saveFolder),
// whose path then becomes the game's path (g_GameFile.path); a link there
// is not followed. A file whose container head does not match its size is
// refused after reading those 8 bytes alone, and a close request stops the
// mapping between its pieces; both print why and return false. Shows
// "Unable to find game!!: %s" (GameFileSettings::showMessage) and returns
// false when it has no image. The caller ends the process on false.
bool RunnerLoadGame(const char* gameFile);
// First pass: checks the container, reads the header, registers the builtins
// (the registrar below) and notes the string, variable and extension chunks.
// Returns false, with a message on the main console, for a file it refuses.
bool GetHeaderInformation(uint8_t* image, uint32_t size);
// Second pass over the loaded image: every chunk to its reader, between the
// two stages of the code binding. False when a chunk is unknown or refused.
bool LoadGameData();
bool ProcessChunks(uint8_t* image, uint32_t size);
// Second-pass header reader.
bool GEN8_Load(const uint8_t* header, uint32_t size);
// Prepares the loaded game, in this order: audio, timing, the scripts
// (binding them and running the global code, Script_Prepare), timelines,
// objects, sequences, the audio groups and the render state (the hooks
// below). A step that fails shows its message (showMessage) and stops the
// preparation: false.
bool PrepareGame();
// Unmaps the image and forgets everything read from it, the runtime code
// table included (shutdown, or before loading another game file).
void GameFile_Free();

// The chunk of the dispatch pass with this tag (the first one), or null.
const GameFileChunk* GameFile_FindChunk(uint32_t tag);
// Entry i of the room order (-1 for i past header.roomOrderCount).
int32_t GameFile_RoomOrder(uint32_t i);
// Text at a string offset of the image: null for offset 0 or for an offset
// whose text is not NUL-terminated inside the image.
const char* GameFile_String(uint32_t offset);

inline bool Data_IsVersion2() { return g_GameFile.version2; }

// What the loader hands to the subsystems above it, which register these at
// start-up: the registrar of every builtin group (the header pass calls
// it; InitDVLFunctions in the runner), the readers of their chunks (the
// dispatch pass calls them in file order; a tag without a reader is only
// recorded), and the header once the dispatch pass has read it. A chunk
// reader gets the chunk's data (after its 8-byte head), its size and the
// FORM base; it returns false only when it refuses the chunk as malformed,
// with a message naming the chunk and the byte.
using ChunkReader = bool (*)(uint8_t* data, uint32_t size, uint8_t* base);
void GameFile_SetBuiltinRegistrar(void (*registrar)());
// False for a tag the dispatch pass does not know.
bool GameFile_SetChunkReader(uint32_t tag, ChunkReader reader);
// What a reader fills is set back to its defaults before every load of the
// dispatch pass, so a file without the chunk does not keep an earlier
// file's values. False for a tag the dispatch pass does not know.
bool GameFile_SetChunkReset(uint32_t tag, void (*reset)());
void GameFile_SetHeaderReader(void (*reader)(const GameHeader& header));
// The timeline table's start, preparation and release: the dispatch pass
// calls init before its first chunk; PrepareGame calls prepare after the
// scripts and prepareSequences after the objects, and stops the start-up
// when one answers false; GameFile_Free calls release before the image
// goes (timeline names point into it).
struct GameFileTimelineHooks {
    void (*init)() = nullptr;
    bool (*prepare)() = nullptr;
    void (*release)() = nullptr;
    bool (*prepareSequences)() = nullptr;
};
void GameFile_SetTimelineHooks(const GameFileTimelineHooks& hooks);
// Runs once a load has read every chunk, before the names are bound: work
// that needs two chunks whatever their order in the file (one hook).
void GameFile_SetAfterChunksHook(void (*hook)());
const GameFileTimelineHooks& GameFile_TimelineHooks();
// The preparation steps of the subsystems above the loader that PrepareGame
// runs around the scripts and timelines: audio and timing before them,
// objects after them, the audio groups and the saved render state last
// (after the sequences). A null step is skipped.
struct GameFilePrepareHooks {
    void (*audio)() = nullptr;
    void (*timing)() = nullptr;
    bool (*objects)() = nullptr;
    void (*audioGroups)() = nullptr;
    void (*saveRenderState)() = nullptr;
};
void GameFile_SetPrepareHooks(const GameFilePrepareHooks& hooks);
// Shows a message as GameFileSettings::showMessage says.
void GameFile_ShowMessage(const char* text);
