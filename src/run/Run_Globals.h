// Game-wide run state that the frame loop, the window and the builtin
// variables share. Start values are set by Run_InitGlobals at every pass of
// the entry loop.
#pragma once
#include <cstdint>
#include <string>

struct RunGlobals {
    std::string captionScore;
    std::string captionLives;
    std::string captionHealth;
    double score = 0;
    bool showScore = true;
    bool showScoreWritten = false;
    double lives = -1;
    bool showLives = false;
    bool showHealth = false;
    double health = 100.0;
    int cursorSprite = -1;
    bool drawEventsEnabled = true;
    int64_t stepCount = 0;
    int gameId = 0;
    int requestedSurfaceWidth = -1;
    int requestedSurfaceHeight = -1;
    bool surfaceResizePending = false;
};

RunGlobals& Run_Globals();
// Sets the run globals (and the loop's running, quit and debugger-paused
// flags) to their start values.
void Run_InitGlobals();

// Loop flags (owned by the frame loop).
struct RunFlags {
    bool running = false;
    bool quitReceived = false;
    bool debuggerPaused = false;
};
RunFlags& Run_Flags();
