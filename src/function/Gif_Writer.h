// Animated GIFs recorded from pixel blocks: a table of open GIFs, frames
// reduced to 256 colours (fixed palette or NeuQuant), each carrying a loop
// block and a control block, encoded by giflib into a grow buffer.
//
// Ownership: an open GIF owns its encoder and its output buffer; saving
// frees the encoder and empties the slot, and gif_save also deletes the
// buffer while gif_save_buffer hands it to the caller.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

// What gif_add_surface reads of a surface; the surface table fills it.
struct GifSurfacePixels {
    int32_t width = 0, height = 0;
    bool rgba8 = true;                // the texture format is rgba8unorm
    const char* formatName = "";      // the surface's format, for the message
    std::vector<uint32_t> pixels;     // width x height, red in the low byte; empty when unreadable
};
// False when there is no such surface.
using GifSurfaceReader = bool (*)(int32_t surface, GifSurfacePixels* out);
void Gif_SetSurfaceReader(GifSurfaceReader reader);

// -1 when the size lies outside 1..65535 or the encoder cannot open.
int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, uint32_t background);
bool Gif_IsOpen(int32_t gif);
// Adds a frame from a width x height block; pixels outside it are the
// background. 0 on success, -1 for a bad id or an allocation failure.
int32_t Gif_AddFrame(int32_t gif, const uint32_t* pixels, int32_t width, int32_t height, int32_t delay,
                     int32_t x, int32_t y, bool quantize);
// Encodes the GIF into its buffer and empties the slot: the buffer's index,
// or -1 for a bad id.
int32_t Gif_Finish(int32_t gif);
// Forgets every open GIF (tests, shutdown).
void Gif_CloseAll();

void Function_Gif_Init();
