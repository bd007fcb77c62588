// Recording: the input devices game code lists, the recorders it starts
// and stops, and the tick's step that hands what was captured to game code
// in buffers (async kind 73), at most one per recorder and frame and only
// once more than a tenth of a second has gathered. Captured sound is
// signed 16-bit mono at 16000 Hz.
//
// Device indices refer to the list as last built by a count request, so a
// device unplugged since keeps its index until the next one. Recorder
// numbers are the slots of the recordings table, reused lowest first.
// Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <string>

class ALCdevice_capture;

struct SRecordingInfo {
    uint32_t sampleRate = 0;
    int32_t format = 0;
    std::string deviceName;
    bool recording = false;
    ALCdevice_capture* device = nullptr;
};

int32_t Audio_GetRecorderCount();
int32_t Audio_RefreshRecordingDevices();
// A new ds_map's index, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder number, or -1.
int32_t Audio_StartRecording(int32_t device);
// 0 when stopped, -1 when that recorder is not recording.
int32_t Audio_StopRecording(int32_t recorder);
SRecordingInfo* Audio_GetRecording(int32_t recorder);
SRecordingInfo* Audio_FindRecordingByDevice(int32_t device);
// The tick's step.
void Audio_UpdateRecordings();
// Shutdown: every recorder stops and the table empties.
void Audio_StopAllRecordings();
