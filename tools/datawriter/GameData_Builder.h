// GameDataBuilder: a game data file described in memory and written out as
// a FORM file. The command-line tool fills one from a source folder's
// manifest; tests fill one in code to make the files they load.
//
// The file is laid out by the table of chunk writers (GameData_Chunks.cpp):
// each chunk the builder knows is written in the table's order, then the
// raw chunks a test added, in the order added.
//
// Code is named by compiled name (dvl_Script_<name>,
// dvl_GlobalScript_<script>, dvl_Object_<object>_<event>_<n>) and written as
// the name's position in `codeNames`, the compiled-code table of the program
// that will run the file: the runner runs code index i as entry i of that
// table, so the file and the program agree by construction. Build throws
// std::invalid_argument for a name that is not in the table, and for an
// object or parent that names no object.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Bcasm.h"
#include "GameData_Sequences.h"
#include "GameData_Sprites.h"
#include "GameData_Fonts.h"
#include "GameData_Shaders.h"
#include "GameData_Textures.h"
#include "GameData_Tilesets.h"

struct GameDataHeader {
    uint8_t formatVersion = 17;
    // A game built for release: no debugger log lines, debug_mode false.
    uint8_t debuggerDisabled = 1;
    std::string configName = "Default";
    // The instance counter: placed instances take the ids after it, and the
    // header stores the last id so given.
    int32_t firstInstanceId = 100000;
    int32_t firstTileId = 10000000;
    int32_t gameId = 0;
    std::string gameName = "Game";
    int32_t majorVersion = 2;  // 2 or more: a version-2 data file
    float gameSpeed = 60;      // frames per second of a version-2 file
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    std::string displayName{};  // empty: none, the runner keeps its default
    uint64_t optionWord = 0;
};

// An event of an object: its type and subtype, and the compiled name of its
// handler.
struct GameDataEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    std::string code{};
};

// An object's physics properties (format 6 and above; friction, awake and
// kinematic from format 9). Shapes: 0 circle (first vertex the centre, the
// second's x the radius), 1 box and 2 polygon (the corners in pixels,
// clockwise on screen).
struct GameDataPhysics {
    bool enabled = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> vertices{};
};

struct GameDataObject {
    std::string name{};
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    std::string parent{};  // an object's name; empty: none
    int32_t mask = -1;
    std::vector<GameDataEvent> events{};
    GameDataPhysics physics{};
    // The manifest names the sprite; its reader sets `sprite` from it.
    std::string spriteName{};
};

// An instance placed in a room. Its id is given by the writer: the header's
// instance counter plus one, in file order over all rooms.
struct GameDataInstance {
    int32_t x = 0;
    int32_t y = 0;
    std::string object{};  // an object's name
    std::string creationCode{};  // compiled name; empty: none
    float scaleX = 1;
    float scaleY = 1;
    float imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
    float angle = 0;
};

// A moment of a timeline: its time step and the compiled name of its code
// (dvl_Timeline_<timeline>_<time>; empty: a moment without code).
struct GameDataMoment {
    int32_t time = 0;
    std::string code{};
};

// A timeline ("TMLN"); its moments are written in the order listed.
struct GameDataTimeline {
    std::string name{};  // empty: written as none
    std::vector<GameDataMoment> moments{};
};

// A path ("PATH"): kind 0 straight, 1 smooth; closed non-zero for a closed
// path. Both are written as given, so a test may store any word.
struct GameDataPoint {
    float x = 0, y = 0, speed = 100;
};
struct GameDataPath {
    std::string name{};  // empty: written as none
    uint32_t kind = 0;
    uint32_t closed = 0;
    uint32_t precision = 4;
    std::vector<GameDataPoint> points{};
};

// The particle type of an emitter definition ("PSEM"): every setting a
// record carries. Colours are blue-green-red words, each with its alpha
// (0..1) written into the word's top byte.
struct GameDataParticleType {
    int32_t sprite = -1;
    int32_t shape = 0;
    float frame = 0;
    bool animate = true, stretch = false, random = false;
    uint32_t colours[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    float alphas[3] = {1, 1, 1};
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float size[4] = {1, 1, 0, 0};       // min, max, incr, wiggle
    float speed[4] = {0, 0, 0, 0};
    float gravity = 0, gravityDirection = 270;
    float direction[4] = {0, 0, 0, 0};
    float orientation[4] = {0, 0, 0, 0};
    bool relative = false;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
};

// An emitter definition: one PSEM record.
struct GameDataParticleEmitter {
    std::string name{};  // empty: none
    bool enabled = true;
    int32_t mode = 0;  // 0 stream, 1 burst
    int32_t number = 1;
    int32_t distribution = 0;
    int32_t shape = 0;
    float region[4] = {0, 0, 0, 0};  // centre x, centre y, width, height
    GameDataParticleType type{};
};

// A particle-system asset ("PSYS"): its emitters become PSEM records in
// the order of the systems and their lists.
struct GameDataParticleSystem {
    std::string name{};
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0 oldest first
    std::vector<GameDataParticleEmitter> emitters{};
};

// A code entry given as bytecode (a .vxasm text the writer assembled): its
// name, of the compiled names' forms (dvl_Object_<object>_<event>_<n>,
// dvl_Script_<name>), and its program. Bytecode entries take the code
// indices after the compiled-code table's, in list order; a compiled name
// of the table wins over a bytecode entry of the same name.
struct GameDataBytecode {
    std::string name{};
    BcasmProgram program{};
    // The .vxasm text: the entry's source text in the debug companion.
    std::string source{};
};

// A script asset: its name and the compiled name of its body.
struct GameDataScript {
    std::string name{};
    std::string code{};
};

// A legacy background slot of a room: ten words in the file.
struct GameDataBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool tileH = true, tileV = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

// A view slot of a room: fourteen words in the file.
struct GameDataView {
    bool enabled = false;
    int32_t viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
};

// A layer of a room (record version 2 and above): the header, the effect
// with its parameters, and the kind data of its kind (1 background,
// 2 instances, 3 assets, 4 tilemap, 6 effect).
struct GameDataLayerParameter {
    uint32_t kind = 0;  // 0 number, 1 colour, 2 sampler
    std::string name{};
    std::string value{};
};

struct GameDataLayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileH = false, tileV = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
    float imageIndex = 0, imageSpeed = 1;
    int32_t speedType = 0;
};

// A legacy tile of an assets layer: the 48-byte tile record.
struct GameDataLayerTile {
    int32_t x = 0, y = 0, sprite = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0, id = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFFu;
};

// A sprite (44 bytes), sequence (44) or particle system (32) record of an
// assets layer; `index` names the sprite, sequence or particle system,
// `frame` is a sprite's image index or a sequence's head position.
struct GameDataLayerAsset {
    std::string name{};
    int32_t index = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1;
    int32_t speedType = 0;
    float frame = 0;
    float angle = 0;
};

struct GameDataLayer {
    std::string name{};  // empty: none
    int32_t id = 0;
    uint32_t kind = 2;
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
    bool visible = true;
    bool effectEnabled = true;
    std::string effectType{};  // empty: none
    std::vector<GameDataLayerParameter> parameters{};
    GameDataLayerBackground background{};
    // Instances: positions in the room's instance list.
    std::vector<int32_t> instances{};
    // Assets: an empty list is written as none.
    std::vector<GameDataLayerTile> tiles{};
    std::vector<GameDataLayerAsset> sprites, sequences, particles{};
    // Tilemap: width x height words, row by row.
    int32_t tileset = -1, width = 0, height = 0;
    std::vector<uint32_t> tileWords{};
};

struct GameDataRoom {
    std::string name{};
    std::string caption{};  // empty: none
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0;  // blue-green-red
    bool showColour = true;
    // Upper half of the flags word: 2 and above read the layer list (one
    // instance layer "Instances" holding every instance, when there are
    // any), 3 and above the sequence list.
    int16_t recordVersion = 2;
    // Record version 3 and above: the sequences the room plays on a layer
    // "Sequence" of its own (indices, written as given).
    std::vector<int32_t> sequences{};
    std::string creationCode{};  // compiled name; empty: none
    std::vector<GameDataInstance> instances{};
    // The instance layer that holds the instances (record version 2 and
    // above).
    std::string instanceLayerName = "Instances";
    int32_t instanceLayerId = 0;
    int32_t instanceLayerDepth = 0;
    // Layers in record order; empty: the one instance layer above.
    std::vector<GameDataLayer> layers{};
    // At most eight of each; empty: the list is written as none.
    std::vector<GameDataBackground> backgrounds{};
    std::vector<GameDataView> views{};
    uint32_t flags = 0;  // lower half of the flags word: 1 views enabled
    bool physics = false;
    float gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;
};

// A function of an extension file. Types are 1 (text) or 2 (real); the
// writer gives every function its id, its position over all packages.
struct GameDataExtensionFunction {
    std::string name{};          // the name game code uses
    std::string externalName{};  // the library's export; empty: the name
    int32_t kind = 12;         // 12: the first calling convention
    int32_t returnType = 2;
    std::vector<int32_t> argumentTypes{};  // written whole; the count is its size
};

struct GameDataExtensionFile {
    std::string fileName{};  // a library path, or a script file (".dvl...")
    std::string startUp{};   // function names; empty: none
    std::string shutDown{};
    int32_t kind = 1;
    std::vector<GameDataExtensionFunction> functions{};
};

// An option's value is given as plain text and written base64-encoded.
// Kinds: 0 boolean ("True" is true), 1 number, 2 string.
struct GameDataExtensionOption {
    std::string name{};
    std::string value{};
    int32_t kind = 2;
};

struct GameDataExtension {
    std::string name{};
    std::string version = "1.0.0";
    std::string owner{};  // "VexaGames": the runner's own package
    std::string extra{};
    std::vector<GameDataExtensionFile> files{};
    std::vector<GameDataExtensionOption> options{};
};

// A language of the "LANG" chunk: one text per entry name.
struct GameDataLanguage {
    std::string name{};
    std::string region{};
    std::vector<std::string> texts{};
};

// The tags of one asset, named by its kind and index.
struct GameDataAssetTags {
    int32_t kind = 0;
    int32_t index = 0;
    std::vector<std::string> tags{};
};

// The options chunk ("OPTN"): the flag word (bit 2 turns audio on, bit 4
// shows the cursor, bit 28 lets files outside the save area and the game's
// folder through, bit 29 copies arrays on write), the scale and window colour, and the named
// constants ("@@DrawColour", "@@SleepMargin", "@@VersionMajor"...).
struct GameDataOptions {
    uint32_t flags = (1u << 2) | (1u << 4) | (1u << 29);
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    std::vector<std::pair<std::string, std::string>> constants{};
};

// A sound asset: its SOND record and its AUDO entry. Flags: 101 plain (a
// RIFF WAVE image), 102 compressed, 103 decompress on load, 1 to 100
// streamed. Each group's sounds with bytes take the entries of that group's
// AUDO chunk in the order listed (group 0 in the game data, group g > 0 in
// "audiogroup<g>.dat" beside it); audioIndex, when not -1, overrides that.
struct GameDataSound {
    std::string name{};
    int32_t flags = 101;
    std::string type = ".wav";
    std::string fileName{};
    uint32_t effects = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = -1;
    std::vector<uint8_t> bytes{};
};

// A WAV image encoded as Ogg Vorbis at an oggenc quality (-1 to 10) by
// oggenc; empty, with the reason, when it cannot be.
std::vector<uint8_t> GameData_EncodeOgg(const std::vector<uint8_t>& wav, int quality, std::string* error);

// A 16-bit mono RIFF WAVE image of a sine tone.
std::vector<uint8_t> GameData_SineWav(double frequency, double seconds, int32_t sampleRate = 44100,
                                      double amplitude = 0.5);

class GameDataBuilder {
public:
    GameDataHeader header{};
    std::vector<GameDataRoom> rooms{};
    // Room indices in play order; unset: every room in table order.
    std::optional<std::vector<int32_t>> roomOrder{};
    // The compiled-code table's names, in code-index order.
    std::vector<std::string> codeNames{};
    // Code entries given as bytecode (format 15 and above only: the code
    // chunk's older records hold no bytecode this writer makes).
    std::vector<GameDataBytecode> bytecode{};
    std::vector<GameDataScript> scripts{};
    // Compiled names of the code run once at start (GLOB) and at game end
    // (DVEN).
    std::vector<std::string> globalScripts{};
    std::vector<std::string> gameEndScripts{};
    std::vector<GameDataObject> objects{};
    // Paths by index; an unset entry is an empty slot.
    std::vector<std::optional<GameDataPath>> paths{};
    // Timelines by index; an unset entry is an empty slot.
    std::vector<std::optional<GameDataTimeline>> timelines{};
    // Names of the functions (builtins or scripts) the game code calls, and
    // of its variables: the globals first, then the others.
    std::vector<std::string> functions{};
    std::vector<std::string> globalVariables{};
    std::vector<std::string> variables{};
    // Extension packages ("EXTN"), languages ("LANG": the entry names and
    // one record per language) and asset tags ("TAGS": the tag names, which
    // the assets' tags join, and the tagged assets). Each chunk is left out
    // when its lists are empty.
    std::vector<GameDataExtension> extensions{};
    std::vector<std::string> languageEntries{};
    std::vector<GameDataLanguage> languages{};
    std::vector<std::string> tagNames{};
    std::vector<GameDataAssetTags> assetTags{};
    // Texture pages, entries, groups and embedded images (TPAG, TGIN, TXTR,
    // EMBI); pages with an external file are written beside the data file
    // by Write.
    GameDataTextures textures{};
    // Sprites ("SPRT", after TPAG: frames name its entries).
    std::vector<GameDataSprite> sprites{};
    // Tilesets ("BGND", after TPAG: each names its picture's entry).
    std::vector<GameDataTileset> tilesets{};
    // Unset: no options chunk (the runner keeps its defaults).
    std::optional<GameDataOptions> options{};
    // Sounds ("SOND", "AUDO") and audio-group names ("AGRP": group 0 is the
    // default group; left out when empty).
    std::vector<GameDataSound> sounds{};
    std::vector<std::string> audioGroups{};
    // Fonts ("FONT"; records of the header's format version).
    std::vector<GameDataFont> fonts{};
    // Shaders ("SHDR") and filter/effect descriptions ("FEDS").
    std::vector<GameDataShader> shaders{};
    std::vector<GameDataEffect> effects{};
    // Particle-system assets ("PSEM" with their emitters, "PSYS").
    std::vector<GameDataParticleSystem> particleSystems{};
    // The SEQN records in slot order; an empty slot is written as offset 0.
    std::vector<std::optional<GameDataSequence>> sequences{};
    std::vector<GameDataSeqCurve> curves{};  // the curve assets, in slot order

    // A chunk written as given after the known chunks; `tag` is four
    // characters.
    void AddRawChunk(std::string_view tag, std::vector<uint8_t> data);

    std::vector<uint8_t> Build() const;
    // The file "audiogroup<group>.dat" of a group above 0: its sounds'
    // entries in an AUDO chunk, offsets counted from the file's start.
    std::vector<uint8_t> BuildAudioGroupFile(int32_t group) const;
    // The AUDO entry index of every sound (-1: no bytes).
    std::vector<int32_t> AudioIndices() const;
    // Writes the file whole (through a temporary beside it, so a failed
    // write leaves no partial file), and the group files of the groups
    // above 0 beside it. On failure *error says why.
    bool Write(const std::string& path, std::string* error) const;
    // The external texture pages, beside the data file at `path`.
    bool WriteExternalPages(const std::string& path, std::string* error) const;

    struct RawChunk {
        uint32_t tag;
        std::vector<uint8_t> data;
    };
    const std::vector<RawChunk>& RawChunks() const { return m_rawChunks; }
    std::vector<int32_t> EffectiveRoomOrder() const;
    // The code index of a compiled name (or a bytecode entry's name); throws
    // when it is in neither list.
    // Valid while Build runs (the lookup is made at its start).
    int32_t CodeIndex(const std::string& compiledName) const;
    // As CodeIndex, with -1 for the empty name.
    int32_t OptionalCodeIndex(const std::string& compiledName) const;
    // The index of the object named `name`; throws when there is none.
    int32_t ObjectIndex(const std::string& name) const;
    // The last instance id the rooms use (the header's counter).
    int32_t LastInstanceId() const;

private:
    std::vector<RawChunk> m_rawChunks;
    // Name lookups made by Build for the chunk writers.
    mutable std::unordered_map<std::string, int32_t> m_codeIndex;
    mutable std::unordered_map<std::string, int32_t> m_objectIndex;
};

// Four characters as a chunk tag: the first in the low byte.
uint32_t GameData_Tag(std::string_view tag);
