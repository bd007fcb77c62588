// Vector sprites: shapes tessellated offline (fill and line triangles with
// anti-aliasing fringes), gradient and bitmap fills, and a frame table of
// display objects with clip layers. The payload comes from a game file or
// a ".vxs" file and is untrusted: VectorData_Read checks every count
// against the bytes left and every 16-bit index against its vertex count
// before anything is kept, so drawing never indexes past an array.
#pragma once
#include <cstdint>

#include "sprite/Sprite_Table.h"

struct VectorData;

// Reads a payload; none when it is malformed (with *error naming the
// fault when given). `frameList` is the number of frame-list entries the
// payload may name (payloads of version 8 and later).
VectorData* VectorData_Read(const uint8_t* data, uint64_t length, int32_t frameList, const char** error);
void VectorData_Free(VectorData* data);
int32_t VectorData_FrameCount(const VectorData* data);
int32_t VectorData_Version(const VectorData* data);
// The frame table's bounds (pixels), and a frame's.
SpriteRect VectorData_Bounds(const VectorData* data);
SpriteRect VectorData_FrameBounds(const VectorData* data, int32_t frame);
// The run-length masks: count and each stream.
int32_t VectorData_MaskCount(const VectorData* data);
int32_t VectorData_MaskWidth(const VectorData* data);
int32_t VectorData_MaskHeight(const VectorData* data);
// Draws a frame (the vector drawer of CSprite::Draw).
void VectorData_Draw(const VectorData* data, const CSprite* sprite, int32_t frame, float ox, float oy, float x,
                     float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);

// Fills the sprite from a payload with the origin (CSprite::LoadVectorData);
// a malformed payload leaves the sprite as it was (with *error naming the
// fault when given).
bool Sprite_LoadVectorData(CSprite* sprite, const uint8_t* data, uint64_t length, int32_t xorig, int32_t yorig,
                           bool runTime, const char** error = nullptr);

// The colour of a gradient ramp {position 0..255, colour} at a position.
struct VectorGradientStop {
    int32_t position;
    uint32_t colour;
};
uint32_t VectorGradient_ColourAt(const VectorGradientStop* stops, int32_t count, int32_t position);
