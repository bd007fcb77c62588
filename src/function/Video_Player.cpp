// The video player's state machine, frame conversion, per-step update and
// builtins.
//
// Lifetime. The player is made by the first video_open and reused by later
// ones once it reached state 9; it is discarded only when opening fails, or
// at shutdown. Its session (the back-end) is made anew for every video and
// released by the update once the session reported it closed; Shutdown of
// the back-end returns only when its thread can call the player no more, so
// the player and its frame outlive every call the thread makes.
//
// The frame (buffer and size) is touched only under "VIDEOMutex": by the
// conversion on the back-end thread and by Video_FetchFrame. It is freed
// only after the session was shut down.
#include "function/Video_Player.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "function/Function_Support.h"
#include "function/Video_Backend.h"
#include "graphics/D3DTexture.h"
#include "host/Console.h"
#include "host/Thread.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "sprite/GR_Texture.h"

namespace {

// The largest frame side a back-end may report; a larger one is refused at
// open so that width x height x 4 always fits 32 bits.
constexpr uint32_t kMaxFrameSide = 16384;
// The answer printed when a seek request fails (the session gives no code).
constexpr uint32_t kSeekFailed = 0x80004005u;

VideoBackendFactory g_factory = nullptr;

Mutex& FrameMutex()
{
    static Mutex m;
    static const bool made = Mutex_Create(&m, "VIDEOMutex");
    (void)made;
    return m;
}

void PostEvent(const char* type)
{
    const int32_t map = CreateDsMap(1, "type", 0.0, type);
    Async_PostMapEvent(map, kVideoAsyncKind);
}

class VideoPlayer final : public VideoSink {
public:
    std::unique_ptr<VideoBackend> session;
    std::atomic<int32_t> state{kVideoNew};
    int64_t duration = 0;
    std::atomic<bool> looping{false};
    double appliedVolume = -1.0;
    double requestedVolume = 1.0;
    std::atomic<uint32_t> frameHeight{720};
    std::atomic<uint32_t> frameWidth{1280};
    std::atomic<uint32_t> stride{0};
    std::atomic<uint32_t> capabilities{0};
    std::atomic<int32_t> lastStatus{0};
    // Set after a failed event status: the player follows no more events of
    // this session.
    std::atomic<bool> deaf{false};
    // The frame receiver exists from open until the update releases it.
    bool hasReceiver = false;
    std::vector<uint8_t> frame;  // under VIDEOMutex
    uint32_t frameSize = 0;      // under VIDEOMutex

    void OnVideoEvent(const VideoEvent& event) override
    {
        if (deaf.load()) return;
        lastStatus.store(event.status);
        if (event.status < 0) {
            deaf.store(true);
            return;
        }
        switch (event.type) {
            case kVideoEventStarted:
                state.exchange(kVideoPlaying);
                PostEvent("video_start");
                break;
            case kVideoEventPaused: state.exchange(kVideoPaused); break;
            case kVideoEventStopped: state.exchange(kVideoStopped); break;
            case kVideoEventClosed: state.exchange(kVideoClosed); break;
            case kVideoEventCapabilities:
                if (event.hasCapabilities) capabilities.store(event.capabilities);
                break;
            case kVideoEventEnded:
                if (looping.load()) session->StartAt(0);
                else state.exchange(kVideoEnding);
                break;
            case kVideoEventSinkInvalidated:
            case kVideoEventError: state.exchange(kVideoEnding); break;
            default: break;
        }
    }

    void OnVideoSample(const uint8_t* bytes, size_t count) override
    {
        MutexLock lock(&FrameMutex());
        const uint32_t w = frameWidth.load(), h = frameHeight.load();
        const uint32_t size = w * h * 4;
        if (size != frameSize) {
            frame.assign(size, 0);
            frameSize = size;
        }
        Video_ConvertYUY2(bytes, count, stride.load(), w, h, frame.data());
    }

    void ReleaseFrame()
    {
        MutexLock lock(&FrameMutex());
        std::vector<uint8_t>().swap(frame);
        frameSize = 0;
    }

    // Sets every channel of the audio stream when its volume service is
    // there; false leaves the request for a later step.
    bool ApplyVolume()
    {
        if (!session || !session->SetVolume(float(requestedVolume))) return false;
        appliedVolume = requestedVolume;
        return true;
    }

    // Opens a video with a new session; false leaves nothing running.
    bool Open(const char* url)
    {
        hasReceiver = true;
        deaf.store(false);
        lastStatus.store(0);
        capabilities.store(0);
        session = g_factory ? g_factory() : Video_CreateFFmpegBackend();
        VideoSourceInfo info;
        if (!session || !session->Open(url, this, &info)) return false;
        duration = info.duration;
        if (info.width > kMaxFrameSide || info.height > kMaxFrameSide) return false;
        if (info.width != 0 && info.height != 0) {
            frameWidth.store(info.width);
            frameHeight.store(info.height);
            stride.store(info.stride);
        }
        if (lastStatus.load() < 0) return false;
        // Starting before the request: the session may report it started
        // before Start returns.
        state.exchange(kVideoStarting);
        return session->Start();
    }

    void Update()
    {
        if (requestedVolume != appliedVolume) ApplyVolume();
        if (state.load() == kVideoEnding && session) {
            state.exchange(kVideoClosing);
            session->Close();
        }
        if (state.load() == kVideoClosed) {
            state.exchange(kVideoShutDown);
            StopSession();
            PostEvent("video_end");
        }
    }

    void StopSession()
    {
        if (session) session->Shutdown();
        session.reset();
        ReleaseFrame();
        hasReceiver = false;
    }

    ~VideoPlayer() { StopSession(); }
};

VideoPlayer* g_player = nullptr;

void DiscardPlayer()
{
    DebugConsole.Output("Video player being freed\n");
    delete g_player;
    g_player = nullptr;
}

// video_draw's record: its surface and buffer (negative: none) and the size
// they were made for.
struct DrawRecord {
    int32_t surface = -1;
    int32_t buffer = -1;
    int32_t width = -1;
    int32_t height = -1;
};
DrawRecord g_draw;

void DeleteDrawBuffer()
{
    if (g_draw.buffer >= 0 && Buffer_Get(g_draw.buffer)) Buffer_Delete(g_draw.buffer);
    g_draw.buffer = -1;
}

void FreeDrawSurface()
{
    if (g_draw.surface >= 0 && GR_Surface_Exists(g_draw.surface)) GR_Surface_Free(g_draw.surface, true);
}

void ForgetDrawRecord()
{
    FreeDrawSurface();
    DeleteDrawBuffer();
    g_draw = DrawRecord{};
}

// A surface of the frame's size holds colour only: the depth setting of
// surface_depth_disable is put aside while it is made.
int32_t MakeSurface(int32_t width, int32_t height)
{
    const bool depth = GR_Texture_DepthBuffers();
    GR_Texture_SetDepthBuffers(false);
    const int32_t id = GR_Surface_Create(width, height, -1, 6);
    GR_Texture_SetDepthBuffers(depth);
    return id;
}

bool CopyBufferToSurface(int32_t buffer, int32_t surface)
{
    IBuffer* b = Buffer_Get(buffer);
    const TextureRecord* record = GR_Texture_Find(GR_Surface_GetTexture(surface));
    if (!b || !b->Data() || !record || !record->deviceTexture) return false;
    const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
    if (int64_t(w) * h * 4 > b->Size()) return false;
    Graphics_SetTextureData(b->Data(), record->deviceTexture, 0, 0, w, h);
    return true;
}

void SetTriple(RValue& result, double a, double b, double c)
{
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, 3);
    if (!array) return;
    array->ElementAt(0)->InitReal(a);
    array->ElementAt(1)->InitReal(b);
    array->ElementAt(2)->InitReal(c);
}

void VideoDraw(RValue& result)
{
    if (!g_player || g_player->state.load() == kVideoShutDown) {
        ForgetDrawRecord();
        SetTriple(result, -1, -1, -1);
        return;
    }
    if (g_draw.surface < 0 || !GR_Surface_Exists(g_draw.surface)) {
        g_draw.width = g_draw.height = 1;
        g_draw.surface = MakeSurface(1, 1);
        DeleteDrawBuffer();
        g_draw.buffer = Buffer_Create(4, 0, 1);
    }
    const int32_t w = int32_t(g_player->frameWidth.load()), h = int32_t(g_player->frameHeight.load());
    if (w != 0 && h != 0 && (w != g_draw.width || h != g_draw.height)) {
        g_draw.width = w;
        g_draw.height = h;
        FreeDrawSurface();
        DeleteDrawBuffer();
        g_draw.surface = MakeSurface(w, h);
        g_draw.buffer = Buffer_Create(w * h * 4, 0, 1);
    }
    IBuffer* buffer = Buffer_Get(g_draw.buffer);
    if (g_draw.surface < 0 || !buffer || !buffer->Data() ||
        !Video_FetchFrame(buffer->Data(), uint32_t(g_draw.width), uint32_t(g_draw.height))) {
        SetTriple(result, -1, -1, -1);
        return;
    }
    CopyBufferToSurface(g_draw.buffer, g_draw.surface);
    SetTriple(result, 0, g_draw.surface, -1);
}

bool HasSession() { return g_player && g_player->session; }

FUNCTION_BUILTIN(F_VideoOpen)
{
    result.InitReal(0);
    if (argc < 1) return;
    const char* name = VXGS(args, 0);
    if (LoadSave_FileExistsBundle(name)) {
        char path[1024];
        if (LoadSave_ResolveReadPath(path, sizeof path, name) == 0 && path[0]) {
            Video_Open(path);
            return;
        }
    }
    Video_Open(name);
}

FUNCTION_BUILTIN(F_VideoClose)
{
    result.InitReal(0);
    if (!HasSession()) return;
    int32_t playing = kVideoPlaying;
    g_player->state.compare_exchange_strong(playing, kVideoEnding);
}

FUNCTION_BUILTIN(F_VideoDraw) { VideoDraw(result); }

FUNCTION_BUILTIN(F_VideoPause)
{
    result.InitReal(0);
    if (HasSession()) g_player->session->Pause();
}

FUNCTION_BUILTIN(F_VideoResume)
{
    result.InitReal(0);
    if (HasSession()) g_player->session->Start();
}

FUNCTION_BUILTIN(F_VideoEnableLoop)
{
    result.InitReal(0);
    if (g_player && argc >= 1) g_player->looping.store(VXGR(args, 0) > 0.5);
}

FUNCTION_BUILTIN(F_VideoIsLooping) { result.InitReal(g_player && g_player->looping.load() ? 1 : 0); }

FUNCTION_BUILTIN(F_VideoSeekTo)
{
    result.InitReal(0);
    if (!HasSession() || argc < 1) return;
    if (!(g_player->capabilities.load() & kVideoCanSeek)) {
        DebugConsole.Output("Error seeking video (No capability)\n");
        return;
    }
    // Truncated to an integer position; a value no position can hold is
    // refused like a failed seek.
    const double position = std::trunc(VXGR(args, 0) * 10000.0);
    if (!(position >= -9.2e18 && position <= 9.2e18) || !g_player->session->StartAt(int64_t(position)))
        DebugConsole.Output("Error seeking video 0x%x\n", kSeekFailed);
}

FUNCTION_BUILTIN(F_VideoGetDuration) { result.InitReal(g_player ? double(g_player->duration) / 10000.0 : 0.0); }

FUNCTION_BUILTIN(F_VideoGetPosition)
{
    int64_t t = 0;
    result.InitReal(HasSession() && g_player->session->Time(&t) ? double(t) / 10000.0 : 0.0);
}

FUNCTION_BUILTIN(F_VideoGetStatus)
{
    int32_t status = 0;
    if (g_player) {
        switch (g_player->state.load()) {
            case kVideoStarting: status = 1; break;
            case kVideoPlaying: status = 2; break;
            case kVideoPaused: status = 3; break;
            default: break;
        }
    }
    result.InitReal(status);
}

FUNCTION_BUILTIN(F_VideoGetFormat) { result.InitReal(0); }

FUNCTION_BUILTIN(F_VideoSetVolume)
{
    result.InitReal(0);
    if (!g_player || argc < 1) return;
    const double volume = VXGR(args, 0);
    if (volume == g_player->appliedVolume) return;
    g_player->requestedVolume = volume;
    g_player->ApplyVolume();
}

FUNCTION_BUILTIN(F_VideoGetVolume)
{
    float volume = 1.0f;
    if (!HasSession() || !g_player->session->GetVolume(&volume)) volume = 1.0f;
    result.InitReal(volume);
}

}  // namespace

void Video_SetBackendFactory(VideoBackendFactory factory) { g_factory = factory; }

void Video_ConvertYUY2(const uint8_t* sample, size_t count, uint32_t stride, uint32_t width, uint32_t height,
                       uint8_t* out)
{
    auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    const uint32_t pairs = (width + 1) / 2;
    for (uint32_t row = 0; row < height; ++row) {
        const size_t start = size_t(row) * stride;
        uint8_t* dst = out + size_t(row) * width * 4;
        for (uint32_t p = 0; p < pairs; ++p) {
            const size_t at = start + size_t(p) * 4;
            if (at > count || count - at < 4) return;
            const int32_t d = int32_t(sample[at + 1]) - 128;  // U
            const int32_t e = int32_t(sample[at + 3]) - 128;  // V
            for (uint32_t k = 0; k < 2 && p * 2 + k < width; ++k) {
                const int32_t c = 298 * (int32_t(sample[at + k * 2]) - 16);
                uint8_t* px = dst + size_t(p * 2 + k) * 4;
                px[0] = clamp((c + 409 * e + 128) / 256);
                px[1] = clamp((c - 100 * d - 208 * e + 128) / 256);
                px[2] = clamp((c + 516 * d + 128) / 256);
                px[3] = 255;
            }
        }
    }
}

void Video_Open(const char* path)
{
    if (!g_player) {
        g_player = new VideoPlayer();
    } else if (g_player->state.load() != kVideoShutDown) {
        DebugConsole.Output("Please close video player before attempting to play a new one\n");
        return;
    }
    g_player->appliedVolume = -1.0;
    g_player->requestedVolume = 1.0;
    if (!g_player->Open(path ? path : "")) DiscardPlayer();
}

void Video_Tick()
{
    if (g_player) g_player->Update();
}

bool Video_FetchFrame(uint8_t* destination, uint32_t width, uint32_t height)
{
    if (!g_player || !g_player->hasReceiver) return false;
    MutexLock lock(&FrameMutex());
    const uint64_t want = uint64_t(width) * height * 4;
    const size_t n = size_t(want < g_player->frameSize ? want : g_player->frameSize);
    if (n) std::memcpy(destination, g_player->frame.data(), n);
    return true;
}

int32_t Video_State() { return g_player ? g_player->state.load() : -1; }

void Video_Shutdown()
{
    delete g_player;
    g_player = nullptr;
    ForgetDrawRecord();
}

void Function_Video_Init()
{
    FrameMutex();
    Function_Add("video_open", F_VideoOpen, 1, 0);
    Function_Add("video_close", F_VideoClose, 0, 0);
    Function_Add("video_draw", F_VideoDraw, 0, 0);
    Function_Add("video_set_volume", F_VideoSetVolume, 1, 0);
    Function_Add("video_pause", F_VideoPause, 0, 0);
    Function_Add("video_resume", F_VideoResume, 0, 0);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1, 0);
    Function_Add("video_seek_to", F_VideoSeekTo, 1, 0);
    Function_Add("video_get_duration", F_VideoGetDuration, 0, 0);
    Function_Add("video_get_position", F_VideoGetPosition, 0, 0);
    Function_Add("video_get_status", F_VideoGetStatus, 0, 0);
    Function_Add("video_get_format", F_VideoGetFormat, 0, 0);
    Function_Add("video_is_looping", F_VideoIsLooping, 0, 0);
    Function_Add("video_get_volume", F_VideoGetVolume, 0, 0);
}
