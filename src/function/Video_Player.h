// The video player: one video at a time, played by a media session on a
// thread of its own (Video_Backend.h), its frames drawn by scripts through
// video_draw, its start and end reported as "Social" asynchronous events.
//
// Threads. The back-end thread runs the player's event handler and frame
// conversion; it touches only the player's atomic fields, the frame under
// "VIDEOMutex" and the asynchronous queue (under its own lock). Everything
// else, the builtins and Video_Tick included, runs on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

// Player states (the state machine's values; 3 is never used).
enum VideoPlayerState : int32_t {
    kVideoNew = 0,
    kVideoStarting = 1,
    kVideoPlaying = 2,
    kVideoStopped = 4,
    kVideoPaused = 5,
    kVideoEnding = 6,
    kVideoClosing = 7,
    kVideoClosed = 8,
    kVideoShutDown = 9,
};

// The asynchronous event kind of "video_start" and "video_end".
constexpr int32_t kVideoAsyncKind = 70;

// Registers the fourteen video_* builtins (part of the "Vexa.." group).
void Function_Video_Init();
// Opens a video by path or URL; refused while another is not shut down.
void Video_Open(const char* path);
// Once per game step after drawing: updates the current player, if any.
void Video_Tick();
// Copies the latest frame (min(width x height x 4, frame size) bytes) into
// destination; false without a player or a frame receiver.
bool Video_FetchFrame(uint8_t* destination, uint32_t width, uint32_t height);
// The player's state; -1 without a player.
int32_t Video_State();
// Shutdown and restart: stops the session at once and discards the player
// and the draw surface, posting nothing.
void Video_Shutdown();

// YUY2 to RGBA (bytes red, green, blue, 255) with the standard studio-range
// coefficients: width x height pixels into out (width x height x 4 bytes),
// source rows `stride` bytes apart. Stops at the first pixel pair whose four
// bytes do not all lie inside the count; an odd last column takes the
// first half of its pair.
void Video_ConvertYUY2(const uint8_t* sample, size_t count, uint32_t stride, uint32_t width, uint32_t height,
                       uint8_t* out);
