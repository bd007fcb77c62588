// The writer's sprites (chunk SPRT): records in the versioned form (record
// version 3: playback speed, speed type, a sequence offset written as none,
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
    // The sprite's own sequence, of which only the head up to the volume is
    // written (name, loop mode, speed, speed type, length, origin, volume):
    // its origin replaces the record's.
    std::optional<std::pair<float, float>> sequenceOrigin;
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
// The frames of a horizontal strip.
std::vector<GameDataImage> GameData_CutStrip(const GameDataImage& strip, int32_t frames);
// A mask of the image's alpha (set where alpha is not 0).
std::vector<uint8_t> GameData_MaskFromAlpha(const GameDataImage& image);

// A vector payload (version 8 unless given) of one frame showing solid
// triangles in one colour: vertices in pixels, triangles as index triples.
// With clipDepth > 0 a second display object (depth 1, that clip depth)
// shows the same shape as a clip layer first.
struct GameDataVectorShape {
    std::vector<float> vertices;  // x, y pairs in pixels
    std::vector<uint32_t> triangles;
    uint32_t colour = 0xFFFFFFFFu;  // red in the low byte, alpha on top
};
std::vector<uint8_t> GameData_VectorPayload(const std::vector<GameDataVectorShape>& shapes, float width,
                                            float height, int32_t version = 8);
