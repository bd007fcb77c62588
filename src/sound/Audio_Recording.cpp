// The recording-device list, the recordings table and the tick's step.
#include "sound/Audio_Recording.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "host/Console.h"
#include "script/IBuffer.h"
#include "sound/ALC_Capture.h"
#include "sound/Audio_Main.h"

namespace {

constexpr uint32_t kRecordRate = 16000;
constexpr int32_t kRecordBufferSamples = 32000;
constexpr int32_t kAsyncAudioRecording = 73;
constexpr int32_t kBufferFast = 3;

// Device indices are positions in g_devices and recorder numbers are positions in g_recordings.
// Only the device name links the two, because a refresh can move a device to another index while
// it records.
std::vector<std::string> g_devices;
std::vector<std::unique_ptr<SRecordingInfo>> g_recordings;

}  // namespace

int32_t Audio_RefreshRecordingDevices()
{
    g_devices.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of zero-ended names closed by an empty one, so each step jumps past a name
    // and its zero. "Mic", 0, "Line", 0, 0 gives two devices; a null list gives none.
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) g_devices.emplace_back(name);
    return int32_t(g_devices.size());
}

int32_t Audio_GetRecorderCount() { return Audio_RefreshRecordingDevices(); }

int32_t Audio_GetRecorderInfo(int32_t device)
{
    if (device < 0 || size_t(device) > g_devices.size()) {
        DebugConsole.Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    // An index equal to the size gets past the test above, so this second one must stay ahead of
    // the lookup below. With two devices, 2 ends here and 3 ends above.
    if (size_t(device) == g_devices.size()) {
        DebugConsole.Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    return CreateDsMap(5, "name", 0.0, g_devices[size_t(device)].c_str(), "index", double(device), nullptr,
                       "data_format", 4.0, nullptr, "sample_rate", double(kRecordRate), nullptr, "channels", 0.0,
                       nullptr);
}

SRecordingInfo* Audio_GetRecording(int32_t recorder)
{
    if (recorder < 0 || size_t(recorder) >= g_recordings.size()) return nullptr;
    return g_recordings[size_t(recorder)].get();
}

// Matching by name means that a second device with the same name counts as already recording. The
// table keeps ownership; the pointer is good until that recorder stops.
SRecordingInfo* Audio_FindRecordingByDevice(int32_t device)
{
    if (device < 0 || size_t(device) >= g_devices.size()) return nullptr;
    for (auto& info : g_recordings)
        if (info && info->deviceName == g_devices[size_t(device)]) return info.get();
    return nullptr;
}

int32_t Audio_StartRecording(int32_t device)
{
    if (device < 0 || size_t(device) > g_devices.size()) {
        DebugConsole.Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (size_t(device) == g_devices.size()) {
        DebugConsole.Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    if (Audio_FindRecordingByDevice(device)) {
        DebugConsole.Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    // The first empty slot becomes the recorder number: with 0 and 2 in use, the next is 1. A slot
    // added here stays empty if the open fails, and a later start takes it.
    size_t slot = 0;
    while (slot < g_recordings.size() && g_recordings[slot]) ++slot;
    if (slot == g_recordings.size()) g_recordings.emplace_back();
    const std::string& name = g_devices[size_t(device)];
    ALCdevice_capture* capture =
        alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kRecordBufferSamples);
    Audio_CheckALError("alcCaptureOpenDevice");
    if (!capture) {
        DebugConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
        return -1;
    }
    auto info = std::make_unique<SRecordingInfo>();
    info->sampleRate = kRecordRate;
    info->format = AL_FORMAT_MONO16;
    info->deviceName = name;
    info->device = capture;
    alcCaptureStart(capture);
    Audio_CheckALError("alcCaptureStart");
    info->recording = true;
    g_recordings[slot] = std::move(info);
    return int32_t(slot);
}

int32_t Audio_StopRecording(int32_t recorder)
{
    SRecordingInfo* info = Audio_GetRecording(recorder);
    if (!info || !info->recording) {
        DebugConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    // The record does not close its device when it is destroyed, so stopping and closing come
    // before the reset. Samples gathered since the last tick are dropped. The slot is emptied
    // rather than erased, which keeps the other recorder numbers unchanged.
    alcCaptureStop(info->device);
    alcCaptureCloseDevice(info->device);
    g_recordings[size_t(recorder)].reset();
    return 0;
}

void Audio_UpdateRecordings()
{
    for (size_t slot = 0; slot < g_recordings.size(); ++slot) {
        SRecordingInfo* info = g_recordings[slot].get();
        if (!info || !info->recording) continue;
        // The -1 stands if the query writes nothing, and the test below then skips the recorder.
        int32_t n = -1;
        alcGetIntegerv(info->device, ALC_CAPTURE_SAMPLES, 1, &n);
        // 1600 samples give exactly 0.1 and wait for another tick; 1601 pass and make a buffer of
        // 3202 bytes.
        if (!(float(n) / float(info->sampleRate) > 0.1f)) continue;
        const int32_t bytes = 2 * n;
        const int32_t index = Buffer_Create(bytes, kBufferFast, 0);
        IBuffer* buffer = Buffer_Get(index);
        // Nothing has been taken from the device yet, so without a buffer the samples wait there
        // for a later tick.
        if (!buffer) continue;
        alcCaptureSamples(info->device, buffer->Data(), n);
        buffer->RaiseUsedSize(bytes);
        const int32_t map = CreateDsMap(3, "buffer_id", double(index), nullptr, "channel_index", double(slot), nullptr,
                                        "data_len", double(bytes), nullptr);
        Async_PostMapEventWithBuffer(map, index, kAsyncAudioRecording);
    }
}

void Audio_StopAllRecordings()
{
    // Every slot, the empty ones too: each of those says it was not
    // recording.
    for (size_t slot = 0; slot < g_recordings.size(); ++slot) Audio_StopRecording(int32_t(slot));
    g_recordings.clear();
}
