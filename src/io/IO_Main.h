// The input layer's life cycle and its per-frame steps: keyboard, mouse,
// virtual keys, the frame file of -record and -playback and the input
// playback of game code.
#pragma once
#include <cstdint>
#include <string>

// What the process host above hands the input layer at start-up.
struct IOHostHooks {
    const char* (*saveFolder)() = nullptr;    // with its trailing separator
    const char* (*bundleFolder)() = nullptr;  // with its trailing separator
    // Pumps the window's messages now (the clearing builtins).
    void (*processMessages)() = nullptr;
    // draw_highscore's text: at (x, y) with the current font and colour;
    // the width of a text.
    void (*drawText)(float x, float y, const char* text) = nullptr;
    float (*textWidth)(const char* text) = nullptr;
};
IOHostHooks& IO_Host();

// The frame file named on the command line; given before IO_Init.
void IO_SetFrameFile(const std::string& name, bool record, bool playback);
// Once at start-up, after the window exists: clears all input state and
// opens the recording or playback file; playback wins when both are named.
void IO_Init();
// Clears all keyboard, mouse and typed-text state of device 0 (game start,
// room change, after every shown error and modal dialog).
void IO_Clear();
// The per-step input step, at the start of the game step.
void IO_Update();
// The end-of-frame step after the game step.
void IO_EndFrame();
// End of a run: closes the frame file and drops the playback data.
void IO_Shutdown();
// Whether the frame file is being played back or recorded.
bool IO_FramePlayback();
bool IO_FrameRecording();
// The size of one frame file record.
constexpr int kFrameRecordSize = 5146;

// The system key-state block: cleared at pre-initialisation and copied to
// its previous-frame copy by the entry loop before every frame tick.
void IO_ClearKeyStateBlock();
void IO_CopyKeyStateBlock();
