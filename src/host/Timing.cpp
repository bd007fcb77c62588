// Clock, waiting and the game-speed timer.
#include "host/Timing.h"

#include "host/Console.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Thread.h"

namespace {

int64_t g_origin = 0;
int g_sleepMargin = 10;
int g_periodInForce = -1;
int g_savedSleepMargin = 10;
void (*g_pump)() = nullptr;

// Longest slice the fine part of a pumped wait sleeps between two pumps.
// Linux wakes within tens of microseconds of a deadline, so short sleeps keep
// the sub-millisecond pacing without spinning a core.
constexpr int64_t kFineSliceMicros = 250;

}  // namespace

void Timing_Init() { g_origin = Platform_ClockMicros(); }

int64_t Timing_Time() { return Platform_ClockMicros() - g_origin; }

void Timing_SetPump(void (*pump)()) { g_pump = pump; }

void Timing_Wait(int64_t t, bool pump)
{
    if (t <= 0) return;
    if (t > 3000000) t = 3000000;
    if (!pump) {
        Platform_SleepMicros(t);
        return;
    }
    int64_t start = Timing_Time();
    int64_t coarseMillis = (t - int64_t(g_sleepMargin) * 1000) / 1000;
    if (coarseMillis > 0) Platform_SleepMicros(coarseMillis * 1000);
    for (;;) {
        if (g_pump) g_pump();
        int64_t now = Timing_Time();
        if (now >= start + t || now < start) break;
        int64_t left = start + t - now;
        Platform_SleepMicros(left < kFineSliceMicros ? left : kFineSliceMicros);
    }
}

void Timing_Sleep(int64_t micros, bool pump) { Timing_Wait(micros, pump); }

int Timing_GetSleepMargin() { return g_sleepMargin; }
void Timing_SetSleepMargin(int millis) { g_sleepMargin = millis < 0 ? 0 : millis; }

void Timing_GetSchedulerLimits(int* minPeriod, int* maxPeriod)
{
    // The sleeping clock's resolution, rounded up to whole milliseconds, is
    // the finest period; there is no system-wide period to set on Linux, so
    // the period only shapes the sleep margin.
    int64_t res = Platform_ClockResolutionMicros();
    *minPeriod = int((res + 999) / 1000);
    *maxPeriod = 1000000;
}

void SetSchedulerResolution(int a)
{
    if (g_periodInForce >= 0) {
        MainConsole.Output("Unsetting previous scheduler resolution of %d\n", g_periodInForce);
        g_periodInForce = -1;
        g_sleepMargin = g_savedSleepMargin;
        Platform_ThreadSetTimerSlack(false);
    }
    if (a <= 0) return;
    int minPeriod = 1, maxPeriod = 1;
    Timing_GetSchedulerLimits(&minPeriod, &maxPeriod);
    if (a > maxPeriod) a = maxPeriod;
    if (a < minPeriod) a = minPeriod;
    g_periodInForce = a;
    // The nearest thing to a finer system timer: the calling thread's sleeps
    // end as close to their deadlines as the kernel allows.
    Platform_ThreadSetTimerSlack(true);
    MainConsole.Output("Setting scheduler resolution to %d\n", a);
    g_savedSleepMargin = g_sleepMargin;
    if (g_sleepMargin > a) g_sleepMargin = a;
}

int Timing_GetSchedulerResolution() { return g_periodInForce; }

int64_t FrameTimer::s_elapsed = 0;
int64_t FrameTimer::s_lastTick = 0;
bool FrameTimer::s_paused = false;
double FrameTimer::s_fps = 0.0;
int64_t FrameTimer::s_lastDelta = 0;

double FrameTimer::GetFPS()
{
    if (s_fps > 0.0) return s_fps;
    if (s_lastDelta > 0) return 1000000.0 / double(s_lastDelta);
    return 30.0;
}

void FrameTimer::SetFPS(double fps)
{
    s_fps = fps;
    Reset();
}

void FrameTimer::Reset()
{
    s_elapsed = 0;
    s_lastTick = s_fps > 0.0 ? Timing_Time() : 0;
    s_lastDelta = 0;
    s_paused = false;
}

void FrameTimer::Tick()
{
    int64_t now = s_fps > 0.0 ? s_lastTick + int64_t(1000000.0 / s_fps) : Timing_Time();
    s_lastDelta = now - s_lastTick;
    s_lastTick = now;
    if (!s_paused) s_elapsed += s_lastDelta;
}

int64_t FrameTimer::Elapsed() { return s_elapsed; }
int64_t FrameTimer::LastDelta() { return s_lastDelta; }

namespace {
bool (*g_stopHook)() = nullptr;
bool g_stopAsked = false;
uint32_t g_stopCalls = 0;
int64_t g_stopLastAsked = 0;
// A hook just set is asked at the first look (the 256th call), whatever
// the clock says: a close request raised before a long call stops it at
// once.
bool g_stopNeverAsked = true;
constexpr int64_t kStopAskMicros = 100000;
}  // namespace

void Timing_SetStopHook(bool (*hook)())
{
    g_stopHook = hook;
    g_stopAsked = false;
    g_stopCalls = 0;
    g_stopNeverAsked = true;
}

bool Timing_StopRequested()
{
    if (g_stopAsked) return true;
    if (!g_stopHook || (++g_stopCalls & 255) != 0) return false;
    const int64_t now = Timing_Time();
    if (!g_stopNeverAsked && now - g_stopLastAsked < kStopAskMicros) return false;
    g_stopNeverAsked = false;
    g_stopLastAsked = now;
    g_stopAsked = g_stopHook();
    return g_stopAsked;
}

void Timing_ClearStopRequest() { g_stopAsked = false; }
