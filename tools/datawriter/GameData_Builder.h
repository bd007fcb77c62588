// GameDataBuilder: a game data file described in memory and written out as
// a FORM file. The command-line tool fills one from a source folder's
// manifest; tests fill one in code to make the files they load.
//
// The file is laid out by the table of chunk writers (GameData_Chunks.cpp):
// each chunk the builder knows is written in the table's order, then the
// raw chunks a test added, in the order added.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GameDataHeader {
    uint8_t formatVersion = 17;
    // A game built for release: no debugger log lines, debug_mode false.
    uint8_t debuggerDisabled = 1;
    std::string configName = "Default";
    int32_t firstInstanceId = 100000;
    int32_t firstTileId = 10000000;
    int32_t gameId = 0;
    std::string gameName = "Game";
    int32_t majorVersion = 2;  // 2 or more: a version-2 data file
    float gameSpeed = 60;      // frames per second of a version-2 file
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    std::string displayName;  // empty: none, the runner keeps its default
    uint64_t optionWord = 0;
};

struct GameDataRoom {
    std::string name;
    std::string caption;  // empty: none
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0;  // blue-green-red
    bool showColour = true;
    // Upper half of the flags word: 2 and above read the layer list, 3 and
    // above the sequence list (both written empty here).
    int16_t recordVersion = 2;
};

class GameDataBuilder {
public:
    GameDataHeader header;
    std::vector<GameDataRoom> rooms;
    // Room indices in play order; unset: every room in table order.
    std::optional<std::vector<int32_t>> roomOrder;

    // A chunk written as given after the known chunks; `tag` is four
    // characters.
    void AddRawChunk(std::string_view tag, std::vector<uint8_t> data);

    std::vector<uint8_t> Build() const;
    // Writes the file whole (through a temporary beside it, so a failed
    // write leaves no partial file). On failure *error says why.
    bool Write(const std::string& path, std::string* error) const;

    struct RawChunk {
        uint32_t tag;
        std::vector<uint8_t> data;
    };
    const std::vector<RawChunk>& RawChunks() const { return m_rawChunks; }
    std::vector<int32_t> EffectiveRoomOrder() const;

private:
    std::vector<RawChunk> m_rawChunks;
};

// Four characters as a chunk tag: the first in the low byte.
uint32_t GameData_Tag(std::string_view tag);
