// The mixing layer's context, its one start, the opening of the output
// device with the fallback to the null device, the listener and the
// layer-wide last error.
#include <cmath>
#include <cstring>

#include "host/Console.h"
#include "sound/ALC_Internal.h"

namespace {

// Holds the current context and brings the output up. ALC_Init opens a device, wraps it in a
// context and makes that current; the listener and distance calls then reach it through ALCLock.
// Errors travel through one shared code, which alcOpenDevice reads after each start step to decide
// on the fallback. Destroying a context does not clear g_current, so another context, or null, has
// to be made current first.
std::atomic<ALCcontext*> g_current{nullptr};
std::atomic<int32_t> g_lastError{AL_NO_ERROR};
bool g_started = false;
std::atomic<int64_t> g_tickTime{0};
ALC_DeviceFactory g_deviceFactory = nullptr;

}  // namespace

// Reading also resets the code, in one atomic step. A newer error overwrites an unread one, so
// just the latest is seen.
int32_t alGetError() { return g_lastError.exchange(AL_NO_ERROR); }

void AL_SetError(int32_t code) { g_lastError.store(code); }

int64_t ALC_TickTime() { return g_tickTime.load(std::memory_order_relaxed); }

void ALC_SetTickTime(int64_t micros) { g_tickTime.store(micros, std::memory_order_relaxed); }

// The pointer is read once and kept in ctx, so the destructor unlocks the same mutex even if
// another context became current meanwhile. The context must outlive the scope.
ALCLock::ALCLock() : ctx(g_current.load(std::memory_order_acquire))
{
    if (ctx) Mutex_Lock(&ctx->lock);
}

ALCLock::~ALCLock()
{
    if (ctx) Mutex_Unlock(&ctx->lock);
}

void ALC_SetOutputDeviceFactory(ALC_DeviceFactory factory) { g_deviceFactory = factory; }

ALCdevice_struct* alcOpenDevice(const char* name)
{
    ALCdevice_struct* device = g_deviceFactory ? g_deviceFactory() : ALC_CreateSystemDevice();
    // Clears an error left by earlier calls, which would otherwise look like a failed open.
    alGetError();
    bool failed = false;
    device->OpenOutput(name);
    // The steps return nothing, so failure shows only in the error code. Each read resets it for
    // the next step, and the first failure skips the remaining ones.
    failed = alGetError() != AL_NO_ERROR;
    if (!failed) {
        ALC_SetupSpeakers(device);
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) {
        device->StartOutput();
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) {
        device->StartMixThread();
        failed = alGetError() != AL_NO_ERROR;
    }
    if (!failed) return device;

    // Reached after a failure at any step, so both stop calls must accept a device whose thread or
    // output was never started.
    device->StopMixThread();
    device->StopOutput();
    delete device;
    MainConsole.Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    // The null device goes through the same steps, but its errors are not examined and it is
    // returned in any case.
    device = ALC_CreateNullDevice();
    device->OpenOutput(name);
    ALC_SetupSpeakers(device);
    device->StartOutput();
    device->StartMixThread();
    return device;
}

bool alcCloseDevice(ALCdevice_struct* device)
{
    // The mixing thread goes first, as it uses the output and the device that the next two lines
    // take away.
    device->StopMixThread();
    device->StopOutput();
    delete device;
    return true;
}

// The context refers to the device without owning it: alcDestroyContext leaves the device to
// alcCloseDevice. The attribute list is ignored.
ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t*)
{
    auto* ctx = new ALCcontext;
    Mutex_Construct(&ctx->lock, "ALC");
    ctx->device = device;
    return ctx;
}

void alcDestroyContext(ALCcontext* context)
{
    if (!context) return;
    // The records go while the lock and the context that lists them still exist.
    ALC_FreeObjects(context);
    Mutex_Destroy(&context->lock);
    delete context;
}

bool alcMakeContextCurrent(ALCcontext* context)
{
    // Release pairs with the acquire in ALCLock: a thread that sees the new pointer also sees its
    // constructed lock and its device.
    g_current.store(context, std::memory_order_release);
    return true;
}

ALCcontext* alcGetCurrentContext() { return g_current.load(std::memory_order_acquire); }

ALCdevice_struct* ALCcontext_GetDevice(ALCcontext* context) { return context ? context->device : nullptr; }

bool ALC_Init(const void* first, const void* second)
{
    // Refuses a second start, and a call where just one of the two pointers is null. Their values
    // are not used otherwise.
    if (g_started || (first == nullptr) != (second == nullptr)) return false;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* ctx = alcCreateContext(device, nullptr);
    if (!ctx) {
        alcCloseDevice(device);
        return false;
    }
    if (!alcMakeContextCurrent(ctx)) {
        alcDestroyContext(ctx);
        alcCloseDevice(device);
        return false;
    }
    g_started = true;
    return true;
}

// Merely allows ALC_Init to run again; the context and the device are closed by their own calls.
void ALC_Shutdown() { g_started = false; }

void alcSetListenerMask(uint32_t mask)
{
    // The mask is atomic, so no context lock is needed here.
    if (ALCcontext* ctx = alcGetCurrentContext()) ctx->listenerMask.store(mask);
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* values)
{
    if (parameter != ALC_CAPTURE_SAMPLES) {
        DebugConsole.Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
        return;
    }
    if (values && size >= 1 && device) values[0] = device->InputCount();
}

int Audio_GetOutputChannels()
{
    ALCcontext* ctx = alcGetCurrentContext();
    // Without a context or device, callers get stereo, and 48000 Hz from the function below, so
    // they can compute sizes before the start.
    return ctx && ctx->device ? ctx->device->outputChannels : 2;
}

int Audio_GetOutputSampleRate()
{
    ALCcontext* ctx = alcGetCurrentContext();
    return ctx && ctx->device ? ctx->device->frequency : 48000;
}

void alDistanceModel(int32_t model)
{
    ALCLock hold;
    if (!hold.ctx) return;
    // The range test relies on the model constants lying in one run between these two.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_FADED))
        hold.ctx->distanceModel = model;
    else
        AL_SetError(AL_INVALID_VALUE);
}

int32_t ALC_GetDistanceModel()
{
    ALCLock hold;
    return hold.ctx ? hold.ctx->distanceModel : AL_NONE;
}

// Listener.

void alListener3f(int32_t parameter, float x, float y, float z)
{
    ALCLock hold;
    if (!hold.ctx) return;
    // Picks the target vector by parameter; null stands for a parameter that has no three-part
    // value.
    float* dst = parameter == AL_POSITION   ? hold.ctx->listenerPosition
                 : parameter == AL_VELOCITY ? hold.ctx->listenerVelocity
                                            : nullptr;
    if (!dst) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

void alListenerf(int32_t parameter, float value)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (parameter != AL_GAIN) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    if (!(value >= 0.0f)) {  // also refuses NaN
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    hold.ctx->listenerGain = value;
}

void alListenerfv(int32_t parameter, const float* values)
{
    ALCLock hold;
    if (!hold.ctx) return;
    switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
        // Takes the context's lock again while it is held here, so the mutex must allow a second
        // lock by the same thread. The same goes for alListenerf below.
        alListener3f(parameter, values[0], values[1], values[2]);
        return;
    case AL_GAIN:
        alListenerf(parameter, values[0]);
        return;
    case AL_ORIENTATION:
        // Six floats, the view direction and then the up vector: 0, 0, -1, 0, 1, 0 restores the
        // default. They are stored as given and normalized when a source is mixed.
        std::memcpy(hold.ctx->listenerAt, values, 3 * sizeof(float));
        std::memcpy(hold.ctx->listenerUp, values + 3, 3 * sizeof(float));
        return;
    default:
        AL_SetError(AL_INVALID_ENUM);
    }
}

void alGetListenerfv(int32_t parameter, float* values)
{
    ALCLock hold;
    if (!hold.ctx || !values) return;
    switch (parameter) {
    case AL_POSITION: std::memcpy(values, hold.ctx->listenerPosition, 3 * sizeof(float)); return;
    case AL_VELOCITY: std::memcpy(values, hold.ctx->listenerVelocity, 3 * sizeof(float)); return;
    case AL_GAIN: values[0] = hold.ctx->listenerGain; return;
    case AL_ORIENTATION:
        std::memcpy(values, hold.ctx->listenerAt, 3 * sizeof(float));
        std::memcpy(values + 3, hold.ctx->listenerUp, 3 * sizeof(float));
        return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}
