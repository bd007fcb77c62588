// The writer's sprites (chunk SPRT): records in the versioned form (record
// version 3: playback speed, speed type, a sequence offset (none without a
// sequence),
// and the nine-slice block), frames as texture-page entries of TPAG, and
// file masks from alpha for precise sprites; a vector payload builder for
// tests.
//
// Record: name, width, height, box left, right, bottom, top, transparent,
// smooth, preload, box mode, collision kind, x origin, y origin, -1, record
// version, kind, speed (float), speed type, sequence offset, nine-slice
// offset, then the kind's payload: a bitmap's frame count, entry offsets,
// mask count and masks; a vector's or skeleton's payload as given (after
// its own frame list for vector version 8 and skeletons).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GameData_Sequences.h"
#include "GameData_Textures.h"

struct GameDataNineSlice {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    std::array<int32_t, 5> modes{};
};

struct GameDataSprite {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;  // 1: precise (masks)
    int32_t xorigin = 0, yorigin = 0;
    int32_t kind = 0;           // 0 bitmap, 1 vector, 2 skeleton
    int32_t recordVersion = 3;
    bool oldForm = false;       // the frame count in the head, no version words
    float speed = 30;
    int32_t speedType = 0;
    std::vector<int32_t> frames;  // entry indices, -1 none
    // Masks of height x ((width + 7) >> 3) bytes each.
    std::vector<std::vector<uint8_t>> masks;
    std::optional<GameDataNineSlice> nineSlice;
    // The sprite's own sequence, written whole in its sequence block: its
    // origin replaces the record's.
    std::optional<GameDataSequence> sequence;
    // Vector: the format word V (payload version); skeleton: written after
    // the frame list. The bytes that follow.
    int32_t vectorVersion = 8;
    std::vector<uint8_t> payload;
};

// One bitmap sprite whose frames are the images (all of one size), packed
// onto pages; precise sprites get one mask per frame from the alpha. The
// box is the union of the frames' opaque pixels.
GameDataSprite GameData_MakeSprite(GameDataTextures& textures, const std::string& name,
                                   const std::vector<GameDataImage>& frames, int32_t xorigin, int32_t yorigin,
                                   bool precise, uint32_t pageSize, GameDataPageFormat format, int32_t group);
// A skeleton sprite (kind 2): each page image on a texture page of its own
// (one untrimmed entry per page, the sprite's frame list), the JSON and
// atlas texts scrambled as the loader expects. Format 3 carries a page
// record per page; format 1 is the single-page form (one page only).
GameDataSprite GameData_MakeSkeletonSprite(GameDataTextures& textures, const std::string& name, const std::string& json,
                                           const std::string& atlas, const std::vector<GameDataImage>& pages,
                                           int32_t format);
// The page image names an atlas text lists, in order: its first line and
// each line that follows a blank line.
std::vector<std::string> GameData_AtlasPageNames(const std::string& atlas);
// The frames of a horizontal strip.
std::vector<GameDataImage> GameData_CutStrip(const GameDataImage& strip, int32_t frames);
// A mask of the image's alpha (set where alpha is not 0).
std::vector<uint8_t> GameData_MaskFromAlpha(const GameDataImage& image);

// A vector payload (version 8 unless given) of one frame: each vector
// shape (kind 1) is placed as one display object (depth = its index + 1),
// bitmap shapes (kind 2) only define images for bitmap fills. Vertices are
// in pixels, triangles index triples. A shape with clipDepth > 0 is a clip
// layer masking the objects up to that depth.
struct GameDataVectorShape {
    int32_t kind = 1;
    int32_t id = -1;  // -1: the shape's index
    std::vector<float> vertices;  // x, y pairs in pixels
    std::vector<uint32_t> triangles;
    // With a fringe the vertices are a convex outline in order: each edge
    // gets a fringe pair and each vertex an outward offset of half a unit.
    bool fringe = false;
    int32_t clipDepth = 0;
    // Fill: 1 solid (colour: red in the low byte, alpha on top), 2 gradient
    // (type, frame-list index for version 8, stops {colour, ratio}), 3 bitmap
    // (fill mode, bitmap shape id); both with the matrix m0..m5.
    int32_t fillKind = 1;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t gradientType = 0;
    std::vector<std::pair<uint32_t, int32_t>> stops;
    int32_t fillMode = 0, bitmapId = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    int32_t frameIndex = -1;
    // Bitmap shapes: image kind and size; the frame-list index (version 8)
    // or the image's three blocks (before version 8).
    int32_t imageKind = 0, width = 0, height = 0;
    std::vector<uint8_t> data, alpha, palette;
};
std::vector<uint8_t> GameData_VectorPayload(const std::vector<GameDataVectorShape>& shapes, float width,
                                            float height, int32_t version = 8,
                                            const std::vector<uint8_t>& jpegTables = {});
