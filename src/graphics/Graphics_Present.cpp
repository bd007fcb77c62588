// Presentation and frame pacing. The pacing sleeps until 1.5 ms before the
// frame's deadline and then waits for a vertical blank; the carried error,
// bounded to one refresh period, keeps the average frame on the game speed.
// Here the swap chain has no containing output to wait on, so the first
// wait falls back to sleep-based timing and the frame loop sleeps instead:
// only one of the two ever sleeps for a frame.
#include <algorithm>
#include <cmath>

#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/Profiler.h"
#include "host/Timing.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"

namespace {

// One slot stays free to tell a full ring from an empty one, so at most 59 waits are held.
constexpr int kRingSize = 60;
constexpr int64_t kSleepMargin = 1500;

int64_t RealNow() { return Timing_Time(); }
void RealSleep(int64_t micros) { Timing_Sleep(micros, true); }
// The default deferred-work hook does nothing and hands the whole sleep budget back.
int64_t NoPending(int64_t micros) { return micros; }
float RealFrequency() { return Platform_WindowDisplayRefreshRate(); }
float RealComposition() { return Platform_WindowDesktopRefreshRate(); }
int RealMonitor() { return Platform_WindowDisplay(); }

// Times are in microseconds. A last of -1 means that no frame has been timed yet, and overLong
// counts the waits held in the ring that exceeded the limit, so it has to change together with the
// ring.
struct Pacing {
    int64_t last = -1;
    // Positive after an early frame, which moves the next deadline back, and negative after a late
    // one, which brings it forward.
    int64_t carried = 0;
    int64_t ring[kRingSize] = {};
    int write = 0, read = 0, overLong = 0;
    bool fallback = false;
    float compositionRate = 60.0f;
    float currentRate = 60.0f;
    int monitor = -1;
    int64_t lastVBlankWait = 0;
    int64_t presentTime = 0;
    int lastInterval = 0;
    GraphicsPacingInputs inputs;
    GraphicsPacingClock clock{RealNow, RealSleep, nullptr, NoPending, RealFrequency, RealComposition, RealMonitor};
};
Pacing g_pacing;

int64_t Now() { return g_pacing.clock.now ? g_pacing.clock.now() : RealNow(); }

void ResetRing()
{
    // Equal indices mean an empty ring, so the old durations may stay in the array.
    g_pacing.write = g_pacing.read = g_pacing.overLong = 0;
}

void FallBack(const char* message)
{
    DebugConsole.Output("%s", message);
    g_pacing.fallback = true;
    ResetRing();
}

}  // namespace

void Graphics_SetPacingInputs(const GraphicsPacingInputs& inputs) { g_pacing.inputs = inputs; }

// Restarts the timing, since times from two clocks cannot be compared. The inputs and the measured
// refresh rates are kept.
void Graphics_SetPacingClock(const GraphicsPacingClock& clock)
{
    g_pacing.clock = clock;
    g_pacing.last = -1;
    g_pacing.carried = 0;
    g_pacing.fallback = false;
    g_pacing.monitor = -1;
    ResetRing();
}

// Also drops the pacing inputs, including the first-show pointer, so they have to be set again
// afterwards.
void Graphics_ResetPacing()
{
    g_pacing = Pacing{};
}

// Returns true when the frame went through without waiting, because no vsync was asked for or the
// deadline had passed. False means that it waited or that a display reset is pending. Every path
// updates last and, after the first call, the carried error.
bool Graphics_WaitVSync()
{
    Pacing& p = g_pacing;
    // Kept from before last is filled in, so the first call, which has no earlier frame to measure
    // against, leaves the carried error alone.
    const int64_t previous = p.last;
    const int64_t now = Now();
    if (p.last == -1) p.last = now;
    const double speed = p.inputs.gameSpeed > 0 ? p.inputs.gameSpeed : 60.0;
    // At a game speed of 60 this is 16666 microseconds.
    const int64_t budget = int64_t(1000000.0 / speed);
    const int64_t period = int64_t(1000000.0f / p.currentRate);
    bool result;
    if (p.inputs.resetPending) {
        result = false;
    } else if (p.inputs.vsyncInterval < 1) {
        result = true;
    } else if (now - p.last - p.carried >= budget) {
        // The deadline, last + budget + carried, is already behind, and waiting for a blank would
        // delay the frame further.
        result = true;
    } else {
        // With a budget of 16666 and 5000 already spent, this gives 16666 - 1500 - 5000 = 10166.
        // Little time left clamps to 0, and very low game speeds are capped at a sleep of one
        // second.
        int64_t sleep = std::clamp<int64_t>(budget - kSleepMargin - (now - p.last) + p.carried, 0, 1000000);
        // Deferred work is run inside the idle time, and the sleep shrinks to what the hook
        // leaves.
        if (p.clock.runPending) sleep = p.clock.runPending(sleep);
        if (sleep > 0) (p.clock.sleep ? p.clock.sleep : RealSleep)(sleep);
        if (!p.clock.waitVBlank) {
            FallBack("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        } else {
            const int64_t start = Now();
            p.clock.waitVBlank();
            const int64_t d = Now() - start;
            // A wait should end within one refresh period, so 10 percent more counts as too long:
            // at 60 Hz, above about 18333 microseconds.
            const double limit = 1.1 * double(period);
            const int next = (p.write + 1) % kRingSize;
            if (p.read == next) {
                // The ring is full, so the oldest wait is dropped and must leave the count as
                // well.
                if (double(p.ring[p.read]) > limit) --p.overLong;
                p.read = (p.read + 1) % kRingSize;
            }
            p.ring[p.write] = d;
            if (double(d) > limit) ++p.overLong;
            p.write = next;
            // Ten long waits among those held in the ring are enough; they need not follow one
            // another.
            if (p.overLong >= 10) FallBack("Vsync wait times out of bounds - reverting to sleep based timing\n");
        }
        result = false;
    }
    // The clock is read again because the sleep and the wait have moved it on since now was taken.
    const int64_t t = Now();
    p.last = t;
    // Adds this frame's error to the earlier one. With a budget of 16666, a frame of 17000 carries
    // -334, so the next deadline comes after 16332. The clamp keeps a long stall from being repaid
    // by a run of shortened frames.
    if (previous != -1) p.carried = std::clamp<int64_t>(previous + budget - t + p.carried, -period, period);
    return result;
}

// Shows the window on the first call, copies the screen, paces and presents, then updates the
// refresh rate that the next wait will use. While a display reset is pending the pacing and the
// present are skipped, but the rate is still tracked.
bool Graphics_Present()
{
    Pacing& p = g_pacing;
    if (p.inputs.firstShow && *p.inputs.firstShow) {
        // Some window systems map a window only once its messages have
        // been pumped a few times; the flag asks for a single round.
        const int rounds = (Graphics_GetDisplayFlags() & kDisplayShowOnce) ? 1 : 10;
        const GraphicsWindowHooks& hooks = Graphics_WindowHooks();
        for (int i = 0; i < rounds; ++i) {
            Platform_WindowShow();
            if (hooks.processMessages) hooks.processMessages();
        }
        *p.inputs.firstShow = false;
    }
    Graphics_BlitScreen();
    // Cleared up front because Graphics_EndFrame subtracts it, and the paths without a wait would
    // otherwise leave the previous frame's value.
    p.lastVBlankWait = 0;
    if (!p.inputs.resetPending) {
        int interval;
        if (p.inputs.sleepTiming || Graphics_IsSleepTimingFallback()) {
            // The frame loop sleeps in this mode, so Graphics_WaitVSync is not called and the
            // vsync setting alone decides the interval.
            interval = Graphics_GetVSync() ? 1 : 0;
        } else {
            const int64_t start = Now();
            bool noWait = Graphics_WaitVSync();
            p.lastVBlankWait = Now() - start;
            // An interval setting of 0 gives 0, and 1 to 4 give 1 whether the frame waited or was
            // late; larger intervals are not passed on to the device.
            interval = !noWait ? 1 : (p.inputs.vsyncInterval != 0 ? 1 : 0);
        }
        p.lastInterval = interval;
        DeviceResult r = Device_Present(interval);
        // A removed device is recovered instead of being reported as an error like the other
        // failures.
        if (r == kDeviceRemoved) Graphics_RecoverDevice();
        else if (r != kDeviceOk) Graphics_CheckHResult(r, "", __FILE__, __LINE__);
    }
    // Refresh-rate tracking: the compositor's rate, then the window's
    // display (a new one may time its vblanks well again), then that
    // display's own mode; the frames are paced at the lower rate.
    const float composition = p.clock.compositionRate ? p.clock.compositionRate() : 0.0f;
    // Sets both rates, so currentRate starts again from the compositor before the display's own
    // rate is compared with it.
    if (composition > 0.0f) p.compositionRate = p.currentRate = composition;
    if (p.clock.monitor) {
        const int monitor = p.clock.monitor();
        if (monitor != p.monitor) {
            p.monitor = monitor;
            p.fallback = false;
            ResetRing();
        }
    }
    const float frequency = p.clock.displayFrequency ? p.clock.displayFrequency() : 0.0f;
    if (frequency > 0.0f) {
        const float hi = std::max(p.currentRate, frequency), lo = std::min(p.currentRate, frequency);
        // Differences up to 1 percent are ignored, so 59.94 against 60 (ratio 1.001) keeps the
        // current rate, while 75 against 60 replaces it.
        if (hi / lo > 1.01f) p.currentRate = frequency;
    }
    // With a compositor at 60 and a display at 144, the rate just set to 144 comes back down to
    // 60; a display at 30 keeps its 30.
    if (p.currentRate > p.compositionRate) p.currentRate = p.compositionRate;
    return true;
}

bool Graphics_EndFrame(bool present)
{
    if (!Graphics_DeviceReady()) return false;
    DebugProfiler_EndFrame();
    // Read once, so that Push and Pop stay paired even if the profiler's state changes during the
    // frame.
    const bool profiled = Profiler::ProfilingThisFrame();
    if (profiled) Profiler::Push(Profiler::kKindRunner, Profiler::kEndFrame);
    // Has to come before the present, since it makes the last flush of the frame's drawing.
    Graphics_EndDeviceFrame();
    if (present) {
        const int64_t start = Now();
        Graphics_Present();
        // The wait for the blank lies inside the measured span and is taken out, leaving the cost
        // of presenting itself.
        g_pacing.presentTime = Now() - start - g_pacing.lastVBlankWait;
    } else {
        // A frame that is not shown is still held to the game speed; the result matters only for
        // choosing a sync interval.
        Graphics_WaitVSync();
        g_pacing.presentTime = 0;
    }
    if (profiled) Profiler::Pop();
    return true;
}

int Graphics_LastSyncInterval() { return g_pacing.lastInterval; }
int64_t Graphics_LastVBlankWait() { return g_pacing.lastVBlankWait; }
int64_t Graphics_LastPresentTime() { return g_pacing.presentTime; }

float Graphics_GetRefreshRate() { return g_pacing.currentRate; }

bool Graphics_IsSleepTimingFallback()
{
    // Without an injected vblank wait there is no output to wait on: the
    // frame loop's sleep paces the frames from the start.
    return g_pacing.fallback || !g_pacing.clock.waitVBlank;
}

// Gives vblank waits another chance with an empty history. Without a waitVBlank function,
// Graphics_IsSleepTimingFallback goes on returning true.
void Graphics_ClearSleepTimingFallback()
{
    g_pacing.fallback = false;
    ResetRing();
}

void Graphics_DrawScreenToBackBuffer()
{
    D3DTexture* screen = Graphics_GetScreenTarget();
    if (!screen || !Graphics_HasDevice()) return;
    // Geometry still in the batch belongs to the old target and states, so it goes out before they
    // change.
    Graphics_Flush();
    int w = 0, h = 0;
    Device_BackBufferSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    Graphics_SaveRenderTarget();
    for (int slot = 0; slot < 4; ++slot) Graphics_SetRenderTarget(slot, nullptr);
    // Stored as view, projection, world, whereas GR_Matrix_SetAll below takes world first; hence
    // the indices 2, 0, 1 there.
    Matrix44 saved[3] = {GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), GR_Matrix(kMatrixWorld)};
    int vx, vy, vw, vh;
    Graphics_GetViewPort(&vx, &vy, &vw, &vh);
    D3DStateManager::SaveSnapshot();
    RenderStateManager::SaveState();
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTestEnable, 0);
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 0);
    RenderStateManager::SetRenderState(kRS_ColourWriteEnable, 15);
    Matrix44 identity;
    Matrix_Identity(&identity);
    // With no world transform and a view the size of the back buffer, the quad's corners can be
    // given in pixels.
    GR_Matrix_Set(kMatrixWorld, identity.m);
    Graphics_SetupView(0, 0, float(w), float(h), 0);
    Graphics_SetDeviceViewport(0, 0, w, h);
    // Written straight into batch memory, so the order and size of the fields (six of four bytes,
    // 24 in total) must stay those of the vertex format requested.
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    auto* q = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleStrip, screen, 24, 4));
    // Without vertex memory the quad is skipped, but the restoring below still has to run.
    if (q) {
        const float fw = float(w), fh = float(h);
        // Strip order is top left, top right, bottom left, bottom right, so the two triangles
        // share the diagonal between the middle two.
        q[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0};
        q[1] = {1, 0, 0xFFFFFFFF, fw, 0, 0};
        q[2] = {0, 1, 0xFFFFFFFF, 0, fh, 0};
        q[3] = {1, 1, 0xFFFFFFFF, fw, fh, 0};
    }
    // The quad is only queued until now and must be drawn before the states it relies on are
    // restored.
    Graphics_Flush();
    // Unbinds the screen texture before the saved targets return, because Direct3D does not allow
    // a texture to be read and rendered to at once.
    Graphics_SetTexture(0, nullptr);
    RenderStateManager::RestoreState(false);
    // Submits the restored render states before the device snapshot is put back.
    Graphics_Flush();
    D3DStateManager::RestoreSnapshot();
    GR_Matrix_SetAll(saved[2].m, saved[0].m, saved[1].m);
    Graphics_RestoreRenderTarget();
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    Graphics_SetDeviceViewport(0, 0, w, h);
}
