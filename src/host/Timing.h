// The microsecond clock every timing decision reads, the waiting primitive
// with its sleep margin, the scheduler resolution and the game-speed timer.
#pragma once
#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Waits the given microseconds (at most three seconds). With pump set the
// wait ends about one sleep margin early and the rest is spent pumping window
// messages until the due time; only the main thread passes pump.
void Timing_Wait(int64_t micros, bool pump);
void Timing_Sleep(int64_t micros, bool pump);

// Sleep margin in milliseconds (default 10).
int Timing_GetSleepMargin();
void Timing_SetSleepMargin(int millis);

// Sets (a > 0) or clears the timer period in milliseconds; the period in
// force, or -1, is what Timing_GetSchedulerResolution answers.
void SetSchedulerResolution(int periodMillis);
int Timing_GetSchedulerResolution();
// The smallest and largest periods the system offers, in milliseconds.
void Timing_GetSchedulerLimits(int* minPeriod, int* maxPeriod);

// The game-speed timer: with a fixed speed each tick advances by exactly
// 1000000 / fps microseconds, otherwise by the clock.
class FrameTimer {
public:
    static double GetFPS();
    static void SetFPS(double fps);
    static void Reset();
    static void Tick();
    static int64_t Elapsed();
    static int64_t LastDelta();
    // A speed was set (fps above 0): each tick is a fixed step.
    static bool HasFixedSpeed() { return s_fps > 0.0; }

private:
    static int64_t s_elapsed;
    static int64_t s_lastTick;
    static bool s_paused;
    static double s_fps;
    static int64_t s_lastDelta;
};

// Called by the fine part of a pumped wait; the host installs the window's
// message pump here.
void Timing_SetPump(void (*pump)());

// Long loops inside builtins ask whether the game is to close (a close
// signal, the window's close button) so that a call of minutes cannot hold
// the game: Timing_StopRequested may be called on every pass; it reads the
// clock every 256 calls and asks the installed hook (main thread) once at
// least 100 ms of work have passed since it last asked. Once the hook says
// yes the answer stays yes until Timing_ClearStopRequest (the frame loop
// ends the game meanwhile). Without a hook the answer is no.
void Timing_SetStopHook(bool (*hook)());
bool Timing_StopRequested();
void Timing_ClearStopRequest();
