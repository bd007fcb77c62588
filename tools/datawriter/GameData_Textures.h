// The writer's texture pages, texture-page entries, texture groups and
// embedded images (chunks TPAG, TGIN, TXTR, EMBI), and the packing of source
// images onto pages.
//
// TXTR record: flags (bit 0 the decode option), option word, image length,
// width (i16 in a word), height (i16 in a word), group page number, image
// offset (0 for a page kept in an external file). TPAG record: eleven i16
// (source x, y, w, h, target x, y, w, h, original w, h, page index). TGIN:
// version 1, then group records {name, folder, extension, load kind, four
// list offsets: textures, sprites, fonts, tilesets}, each list {n, n i32}.
// EMBI: version 1, count, pairs {name, TPAG record offset}.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class GameDataPageFormat { PNG, QOIF, QOIFPacked, Raw };

struct GameDataTexturePage {
    // The stored image (PNG, QOIF, "2zoq", "RAW " or any bytes).
    std::vector<uint8_t> image;
    // Not empty: the page lies in this file beside the data file (relative
    // name, folders allowed) and the record has no image offset.
    std::string externalFile;
    int32_t width = 0, height = 0;
    uint32_t flags = 0, option = 0;
    int32_t groupPageNumber = 0;
};

struct GameDataPageEntry {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    int16_t originalWidth = 0, originalHeight = 0;
    int32_t page = 0;  // index in pages; written as i16
};

struct GameDataTextureGroup {
    std::string name;
    std::string directory;
    std::string extension;
    int32_t loadKind = 0;  // 1: its pages are external files
    std::vector<int32_t> textures;  // page indices
    std::vector<int32_t> sprites, fonts, tilesets;
};

// A group by its fields (lists empty unless given).
GameDataTextureGroup GameData_TextureGroup(std::string name, std::string directory, std::string extension,
                                           int32_t loadKind, std::vector<int32_t> textures = {},
                                           std::vector<int32_t> sprites = {});

struct GameDataEmbeddedImage {
    std::string name;
    int32_t entry = -1;  // index in entries, -1 none
};

struct GameDataTextures {
    std::vector<GameDataTexturePage> pages;
    std::vector<GameDataPageEntry> entries;
    std::vector<GameDataTextureGroup> groups;
    std::vector<GameDataEmbeddedImage> embedded;
    // Where each entry's record landed; filled while TPAG is written.
    mutable std::vector<uint32_t> entryOffsets;
};

// A source image: RGBA rows top down.
struct GameDataImage {
    std::string name;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Columns 0 .. keepWidth - 1 survive trimming even where they are
    // clear: a glyph frame's extent is its spacing, and a space has no ink.
    uint32_t keepWidth = 0;
};

// A page's stored bytes in the format.
std::vector<uint8_t> GameData_EncodePage(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         GameDataPageFormat format);
// Packs the images onto new pages at most pageSize wide and high; with
// trim, transparent borders are cut and recorded in the entries. The pages
// join `group` (-1: none); a group of load kind 1 gets external page files
// named as the runner looks for them. Returns each image's entry index.
std::vector<int32_t> GameData_PackImages(GameDataTextures& textures, const std::vector<GameDataImage>& images,
                                         uint32_t pageSize, GameDataPageFormat format, bool trim, int32_t group);
// Reads a PNG file into an image (libpng); false with *error on failure.
bool GameData_ReadPNGFile(const std::string& path, GameDataImage* image, std::string* error);
// A PNG file of RGBA pixels.
std::vector<uint8_t> GameData_WritePNG(const uint8_t* rgba, uint32_t width, uint32_t height);
