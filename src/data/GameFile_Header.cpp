// The header chunk ("GEN8"): its layout by format version, and the reader
// of the dispatch pass (GEN8_Load).
//
// The header is a run of 32-bit words; word n is at byte 4n of the chunk.
//   0      byte 0 debugger-disabled, byte 1 format version
//   1      not read
//   2      configuration name (string offset, 0 = "Default")
//   3, 4   first free instance id, first free tile id
//   5      game id; 6-9 sixteen bytes kept beside it
//   10     game name (string offset): names the save-area folder, so it
//          must be empty or one plain folder name (no '/', not "." or "..")
//   11     major version: 2 or more makes a version-2 data file (format
//          8 and above; below, the room order's count stands here)
//   12     game speed, float frames per second (format 8 and above, read
//          only in a version-2 file). The format leaves words 12 to 14
//          unused; the game speed is kept in the first of them so that it
//          sits at one fixed place for every format that has a window size.
//   13, 14 not read
//   15-17  window width, height, info flags (format 8 and above)
//   18-24  kept, not interpreted (format 8 and above)
//   25     display name (format 10 and above; 0 keeps the default)
//   26-27  kept (format 11 and above)
//   28-29  64-bit option word, low half first (format 12 and above)
//   30, 31 kept (formats 13 and 14 and above)
//   then   room order: u32 count and the room indices, right after the last
//          field of the format version (GameHeader_RoomOrderPosition). Below
//          format 8 the count takes word 11's place.
#include "data/GameFile_Header.h"

#include "data/GameFile_Check.h"

namespace {

// The subsystems above take what they need of the header from here (the
// instance ids start after the header's last room instance id).
void (*g_headerReader)(const GameHeader& header) = nullptr;

bool ReadName(const ChunkCheck& check, const uint8_t* word, const char* what, std::string* out)
{
    const char* text;
    if (!check.String(word, what, &text)) return false;
    if (text) *out = text;
    return true;
}

}  // namespace

bool GameHeader_Read(const ImageView& image, const uint8_t* data, uint32_t size, GameHeader* out)
{
    const ChunkCheck check{image, GameFile_Tag("GEN8")};
    GameHeader h;
    h.configName = kDefaultConfigName;
    h.displayName = kDefaultDisplayName;
    h.record = data;
    h.recordSize = size;
    if (size < 8) return check.Fail(data, "the game header is too short (%u bytes)", size);
    h.formatVersion = data[1];
    const uint8_t fv = h.formatVersion;
    const uint32_t orderAt = GameHeader_RoomOrderPosition(fv);
    if (size < orderAt + 4 || Image_U32(data + orderAt) > (size - orderAt - 4) / 4)
        return check.Fail(data, "the game header is too short for format version %d (%u bytes)",
                          fv, size);
    auto word = [data](int n) { return data + 4 * n; };

    h.debuggerDisabled = data[0];
    if (!ReadName(check, word(2), "configuration name", &h.configName)) return false;
    h.firstInstanceId = Image_I32(word(3));
    h.firstTileId = Image_I32(word(4));
    h.gameId = Image_I32(word(5));
    for (int i = 0; i < 4; ++i) h.gameIdExtra[i] = Image_U32(word(6 + i));
    if (!ReadName(check, word(10), "game name", &h.gameName)) return false;
    // The game name is the save area's folder name: one folder entry, so
    // that the game's files stay inside the folder meant for them.
    if (h.gameName.find('/') != std::string::npos || h.gameName == "." || h.gameName == "..")
        return check.Fail(word(10), "the game name \"%s\" is not a plain folder name", h.gameName.c_str());
    // Below format 8 the room order's count stands where word 11 would be,
    // so such a header carries no major version: it is a version-1 file
    // whatever its room count.
    h.majorVersion = fv >= 8 ? Image_I32(word(11)) : 1;
    if (fv >= 8) {
        if (h.majorVersion >= 2) h.gameSpeed = Image_F32(word(12));
        h.windowWidth = Image_I32(word(15));
        h.windowHeight = Image_I32(word(16));
        h.infoFlags = Image_U32(word(17));
        if (GameFile_Settings().inAWindow) h.infoFlags &= ~kInfoFlag_Fullscreen;
        h.words18to24 = word(18);
    }
    if (fv >= 10 && !ReadName(check, word(25), "display name", &h.displayName)) return false;
    if (fv >= 11) h.word26 = Image_U64(word(26));
    if (fv >= 12) h.optionWord = Image_U64(word(28));
    if (fv >= 13) h.word30 = Image_I32(word(30));
    if (fv >= 14) h.word31 = Image_I32(word(31));
    h.roomOrderCount = Image_U32(data + orderAt);
    h.roomOrder = h.roomOrderCount ? data + orderAt + 4 : nullptr;
    *out = std::move(h);
    return true;
}

bool GEN8_Load(const uint8_t* header, uint32_t size)
{
    ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    GameHeader h;
    if (!GameHeader_Read(image, header, size, &h)) return false;
    g_GameFile.header = std::move(h);
    if (g_headerReader) g_headerReader(g_GameFile.header);
    return true;
}

void GameFile_SetHeaderReader(void (*reader)(const GameHeader& header)) { g_headerReader = reader; }

int32_t GameFile_RoomOrder(uint32_t i)
{
    const GameHeader& h = g_GameFile.header;
    return i < h.roomOrderCount ? Image_I32(h.roomOrder + 4 * i) : -1;
}
