// Image decoding: PNG, GIF and JPEG through their libraries, QOIF (and its
// bzip2-packed form "2zoq") by hand. Every reader gives width x height
// pixels of 4 bytes in the order red, green, blue, alpha, rows top to
// bottom, straight alpha; readers without alpha write 255.
//
// The data is untrusted (a game file, a file beside the game, a download):
// no reader reads outside [data, data + length), every reader refuses a
// side over kImageMaxSide before it allocates anything, and sizes are
// computed in 64 bits.
//
// Ownership: pixel buffers come from the tracked allocator (MemAlloc) and
// belong to the caller (free with MemoryManager::Free), except the result of
// ReadPNG, which stays held until ReadPNG_Free.
#pragma once
#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;

enum class ImageFormat { Unknown, PNG, GIF, QOIF, QOIFPacked, JPEG };

// The format the first four bytes name; Unknown for fewer than four.
ImageFormat Image_Format(const uint8_t* data, uint64_t length);

// Decoding with the reader the first bytes pick; none for an unknown
// format. The held PNG image is not touched (PNG data is decoded afresh).
uint8_t* Image_Decode(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);
// The size the reader the first bytes pick reports from the header.
bool Image_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);

// PNG. ReadPNG keeps its result in one held image (main thread only): while
// an image is held, every call gives that image again without decoding.
// With downScale the image is halved while the global texture scale is at
// least 2 (see Image_SetTextureScale).
uint8_t* ReadPNG(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height,
                 bool downScale);
void ReadPNG_Free();
bool ReadPNG_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);
// A decode of PNG data into a new buffer the caller owns (what the held
// reader and the asynchronous job use).
uint8_t* ReadPNG_Owned(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height,
                       bool downScale);

uint8_t* ReadQOIF(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);
// The two u16 header fields, without checking the magic; false for fewer
// than 12 bytes.
bool ReadQOIF_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);

// `unused` is kept for the callers' argument lists; with bleed, every
// transparent pixel takes the average colour of its opaque neighbours.
uint8_t* ReadGIF(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height,
                 bool unused, bool bleed);
bool ReadGIF_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);

uint8_t* ReadJPEG(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);
bool ReadJPEG_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);

// Halves (or otherwise shrinks) an image by a box of four source pixels per
// output pixel; destination may be the source.
void Image_HalveRGBA(int32_t newWidth, int32_t newHeight, uint8_t* destination,
                     int32_t oldWidth, int32_t oldHeight, const uint8_t* source);

// The global texture scale (texture_global_scale): a power of two, 1 at
// start. Read by the PNG readers' down-scale step.
void Image_SetTextureScale(int32_t scale);
int32_t Image_TextureScale();

// Asynchronous decodes on a job-manager worker. The caller keeps the data
// alive until the completion has run. On failure the completion gets no
// pixels and -1 sizes; the pixels belong to the completion. False, with
// nothing queued, when the data, the length or the completion is missing or
// the job manager refuses the job.
using ImageDecodedFn = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);
using ImageDecodedFlagFn = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user,
                                    bool flag);
bool ReadPNG_Async(const uint8_t* data, uint64_t length, ImageDecodedFn done, void* user,
                   int32_t worker, bool downScale);
bool ReadQOIF_Async(const uint8_t* data, uint64_t length, ImageDecodedFlagFn done, void* user,
                    int32_t worker, bool flag);
bool ReadGIF_Async(const uint8_t* data, uint64_t length, ImageDecodedFn done, void* user,
                   int32_t worker, bool flag);
bool ReadJPEG_Async(const uint8_t* data, uint64_t length, ImageDecodedFlagFn done, void* user,
                    int32_t worker, bool flag);
// Frees the jobs the job manager's shutdown dropped unrun (their completions
// never run); only after JobManager::Shutdown, when no worker is left.
void Image_FreeDroppedDecodes();
