// The debugger's reports on the running game rather than on script values:
// the status report it polls (command 1), the memory pair (also before a
// paused snapshot), pages of script buffers (command 16) and the pixels of
// textures and surfaces (command 18). Each reads its own arguments from the
// command buffer and appends its section to the reply.
#pragma once
#include <cstdint>

class IBuffer;

// Frame-rate samples taken while the game runs: with the version-2 layout
// each one, at most 128 between two status reports (later ones are not
// kept); with the older layout a running sum and count, without a bound.
// The count is the one the current layout keeps.
constexpr int32_t kDebugFrameSampleCapacity = 128;
void DebugFrameSamples_Record(float framesPerSecond);
int32_t DebugFrameSamples_Count();

// u32 heap bytes in use outside the pools and the debugger's own buffers
// (glibc's in-use figure, low 32 bits), then u64 the pools' bytes in use.
void Debug_WriteMemoryPair(IBuffer* reply);

// Paused word, tag, frame rate (samples or their average), memory pair,
// log entries, console text and the profiler's report. Flags bit 0 turns
// the profiler on, bit 1 turns the frame-timing wait off.
void Debug_WriteStatusReport(IBuffer* reply, IBuffer* packet);

// Per requested buffer: its index, then 0xFFFFFFFF for none, or its size,
// kind, alignment, position and one page of up to 1024 bytes (a page past
// the end is the last page; bytes past the used size are sent as zeros).
void Debug_WriteBufferPages(IBuffer* reply, IBuffer* packet);

// Textures larger than this on a side are refused with a zero size.
constexpr int32_t kDebugPixelsLargestSide = 16384;
// Per request: texture id (-1 and nothing else on failure), surface id (-1
// for a texture), width, height, byte count and the RGBA8 pixels, rows from
// the top.
void Debug_WriteTexturePixels(IBuffer* reply, IBuffer* packet);
