// The stream table and the stream builtins' back ends.
#include "sound/Audio_Stream.h"

#include <string>

#include "file/LoadSave.h"
#include "host/Console.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Properties.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"

// Made on first use and shared by reference; Audio_FreeSounds empties it. A destroyed stream keeps
// its record here, so its id is not handed out again while the record stays.
std::vector<std::unique_ptr<cAudio_Sound>>& Audio_StreamTable()
{
    static std::vector<std::unique_ptr<cAudio_Sound>> table;
    return table;
}

// A range test only: it does not tell whether the slot holds a stream.
bool Audio_IsStreamId(int32_t id) { return id > kStreamIdBase - 1 && id < kVoiceIdBase; }

int32_t Audio_CreateStream(const char* name)
{
    if (!name) name = "";
    // The save area's and the bundle's resolvers refuse names that climb
    // out of their folders or are absolute.
    std::string path;
    // The save area comes first, so a file there hides a bundled one of the same name.
    if (LoadSave_FileExistsSave(name)) path = LoadSave_WritePath(name);
    else if (LoadSave_FileExistsBundle(name)) path = LoadSave_ReadPath(name);
    if (path.empty()) {
        DebugConsole.Output("audio_create_stream : could not file file '%s'\n", name);
        return -1;
    }
    auto& table = Audio_StreamTable();
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot == table.size()) table.emplace_back();
    auto record = std::make_unique<cAudio_Sound>();
    record->alBuffer = 0;
    record->channels = 1;
    record->lengthSeconds = 0.0f;
    record->streamed = true;
    record->compressed = true;
    record->fileName = path;
    // Already resolved, so Audio_PlayInSyncGroup skips its own lookup, which searches the bundle
    // only.
    record->streamPath = path;
    table[slot] = std::move(record);
    return kStreamIdBase + int32_t(slot);
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (!Audio_IsStreamId(id)) {
        DebugConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    auto& table = Audio_StreamTable();
    const size_t slot = size_t(id - kStreamIdBase);
    if (slot >= table.size() || !table[slot]) return -1;
    // Voices are stopped while the id still resolves; once the record is marked, Audio_GetStream
    // answers null for it. The record itself is kept, so marking it leaves pointers already handed
    // out valid.
    for (CNoise* voice : Audio_VoicePool())
        if (voice->soundId == id) Audio_StopVoice(voice, true);
    table[slot]->destroyed = true;
    return 1;
}

int32_t Audio_CreateSyncGroup(bool loop)
{
    const int32_t index = COggAudio::CreateSyncGroup(loop);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return index;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (Audio_NoAudio() || !Audio_IsEnabled()) return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (!sound) {
        DebugConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->UsesStreamer()) {
        DebugConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup::IsLoaded(sound->groupId)) {
        DebugConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->groupId);
        return -1;
    }
    // Streamed sounds from the game data are prepared with an empty path and can get it here on a
    // play. If the bundle lacks the file, the path stays empty and the next play tries again.
    if (sound->streamed && sound->streamPath.empty()) {
        const std::string path = LoadSave_ReadPath(sound->fileName.c_str());
        if (!path.empty() && LoadSave_FileExistsBundle(sound->fileName.c_str())) sound->streamPath = path;
    }
    // -1 would read as a play on a voice.
    if (group == -1) return -1;
    return COggAudio::PlaySound(sound, nullptr, group);
}

cAudio_Sound* Audio_GetStream(int32_t id)
{
    auto& table = Audio_StreamTable();
    const size_t slot = size_t(id - kStreamIdBase);
    // To callers a destroyed stream looks the same as an empty slot, though its record is still in
    // the table.
    if (!Audio_IsStreamId(id) || slot >= table.size() || !table[slot] || table[slot]->destroyed) return nullptr;
    return table[slot].get();
}
