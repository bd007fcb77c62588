// Vector sprites: shapes tessellated offline (fill and line triangles with
// anti-aliasing fringes), gradient and bitmap fills, and a frame table of
// display objects with clip layers. The payload comes from a game file or
// a ".vxs" file and is untrusted: VectorData_Read checks every count
// against the bytes left and every 16-bit index against its vertex count
// before anything is kept, so drawing never indexes past an array.
#pragma once
#include <cstdint>
#include <vector>

#include "sprite/Sprite_Table.h"

struct VectorData;
struct D3DTexture;

// The drawing settings of draw_enable_swf_aa and draw_set_swf_aa_level:
// fringes drawn or not (off at start) and their width in pixels (the level
// is clamped to 0..1, NaN giving 0; 1 at start).
void VectorSprite_SetAntiAlias(bool on);
bool VectorSprite_AntiAlias();
void VectorSprite_SetAntiAliasLevel(float level);
float VectorSprite_AntiAliasLevel();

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

// The blocks of a bitmap fill that carries its image (payloads before
// version 8): the image data, the zlib alpha plane, the palette of 4-byte
// entries and the payload's shared JPEG tables (each may be missing).
struct VectorFillBlocks {
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    const uint8_t* alpha = nullptr;
    uint64_t alphaSize = 0;
    const uint8_t* palette = nullptr;
    uint64_t paletteSize = 0;
    const uint8_t* tables = nullptr;
    uint64_t tablesSize = 0;
};
// Image kinds: 0 JPEG after the shared tables, 1 JPEG, 2 JPEG with an alpha
// plane, 3 PNG, 4 GIF, 5 and 8 colour-mapped rows, 6, 7 and 9 32-bit pixels
// (blue first). Gives RGBA pixels and their size; false for a kind above 9
// or data that does not decode.
bool VectorSprite_DecodeFillPixels(int32_t kind, int32_t width, int32_t height, const VectorFillBlocks& blocks,
                                   std::vector<uint8_t>* rgba, int32_t* outWidth, int32_t* outHeight);
// A fill decoded into a texture of its own.
struct VectorBitmapFill {
    int32_t texture = -1;
    D3DTexture* device = nullptr;
    int32_t width = 0, height = 0;
};
// Decodes and makes the texture; a failure leaves *out as it was.
void VectorSprite_DecodeBitmapFill(VectorBitmapFill* out, int32_t kind, int32_t width, int32_t height,
                                   const VectorFillBlocks& blocks);
