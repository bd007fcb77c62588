// Streams: Ogg Vorbis files in the save area or the bundle that game code
// opens as sounds with ids from 300000 (300000 + the slot). A stream plays
// like any streamed sound. Destroying one stops its voices and marks the
// record; the stream service's tick frees it once no channel plays it, and
// until then its slot stays taken.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct cAudio_Sound;

constexpr int32_t kStreamIdBase = 300000;

std::vector<std::unique_ptr<cAudio_Sound>>& Audio_StreamTable();
bool Audio_IsStreamId(int32_t id);
// The new stream id, or -1 when the file is in neither area.
int32_t Audio_CreateStream(const char* name);
// 1 when destroyed (again, for one still waiting to be freed), else -1.
int32_t Audio_DestroyStream(int32_t id);
// The record of a live stream id; none for a destroyed or empty slot.
cAudio_Sound* Audio_GetStream(int32_t id);

// Sync-group back ends that check what game code hands over: a new group
// (the AL state checked after), and a sound added as a track: -1 (with its
// reason) for no sound, a sound not played by the streamer, a group not
// loaded, a streamed sound without a file, or group -1; else the stream
// service's answer.
int32_t Audio_CreateSyncGroup(bool loop);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
