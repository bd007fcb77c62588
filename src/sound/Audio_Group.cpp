// The audio group table: loads from the group files, the load thread, the
// per-tick state changes with their event, unloads and group gains.
#include "sound/Audio_Group.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/GameFile_Image.h"
#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"

namespace {

constexpr int32_t kAsyncSaveLoad = 72;
constexpr int kNormalPriority = 1;
const char* const kStateWords[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Indexed by group id. Each record has its own allocation, so the pointer a load thread holds
// stays good when the vector grows.
std::vector<std::unique_ptr<AudioGroupRecord>> g_groups;

void PrintState(const AudioGroupRecord& group)
{
    // The mask keeps the index within the four words whatever the state holds.
    DebugConsole.Output("Audio group %d -> %s\n", group.id, kStateWords[group.state & 3]);
}

// Handed to Audio_PrepareGroupSounds as its progress callback; it runs on the load thread, or on
// the main thread when no thread could be started.
void CountLoaded(int32_t id)
{
    if (AudioGroupRecord* group = AudioGroup::GetGroup(id)) group->SoundLoaded();
}

int64_t LoadThread(CThread* thread)
{
    const auto* group = static_cast<AudioGroupRecord*>(thread->UserData());
    Audio_PrepareGroupSounds(group->id, CountLoaded);
    return 0;
}

// Lets go of what a load bound: the sounds' buffers and their pointers into
// the file, then the file.
void DropData(AudioGroupRecord& group)
{
    // The pointers are cleared along with the buffers, so no sound is left pointing into the block
    // freed below.
    for (cAudio_Sound* sound : group.sounds) {
        sound->FreeBuffer();
        sound->data = nullptr;
        sound->compressedData = nullptr;
        sound->compressedSize = 0;
    }
    MemoryManager::Free(group.fileData);
    group.fileData = nullptr;
    group.fileSize = 0;
}

}  // namespace

AudioGroupRecord::AudioGroupRecord() : lock(Mutex_Construct(&lockHolder, "TermMutex")) {}

AudioGroupRecord::~AudioGroupRecord()
{
    // The thread reads the file data and takes the mutex, so it has to end before either goes.
    if (loadThread) loadThread->WaitForExit();
    MemoryManager::Free(fileData);
    Mutex_Destroy(&lockHolder);
}

void AudioGroupRecord::SoundLoaded()
{
    MutexLock hold(lock);
    ++loadedCount;
    // Widened to 64 bits before the multiplication, which could overflow 32 bits for large counts.
    // The division rounds down: 3 of 7 sounds gives 300 / 7 = 42.
    progress = soundCount > 0 ? int32_t(int64_t(loadedCount) * 100 / soundCount) : 100;
}

void AudioGroupRecord::SetGain(float value, int32_t ms)
{
    // NaN fails the comparison and becomes 0 with the negatives.
    if (!(value >= 0.0f)) value = 0.0f;
    if (ms < 0) ms = 0;
    gain.Set(value, ms);
}

std::string AudioGroup_FileName(int32_t id)
{
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    return name;
}

void AudioGroup::Create(int32_t count)
{
    Clear();
    for (int32_t i = 0; i < count; ++i) {
        g_groups.push_back(std::make_unique<AudioGroupRecord>());
        // The id equals the position in the table, which GetGroup relies on.
        g_groups.back()->id = i;
    }
}

int32_t AudioGroup::Count() { return int32_t(g_groups.size()); }

AudioGroupRecord* AudioGroup::GetGroup(int32_t id)
{
    if (id < 0 || id >= Count()) return nullptr;
    return g_groups[size_t(id)].get();
}

void AudioGroup::AssignSounds()
{
    // The table is made here rather than by the AGRP reader, so that the
    // chunks' order does not matter: the names come from AGRP, the sounds
    // from SOND.
    const std::vector<std::string>& names = Audio_GroupNames();
    Create(int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) g_groups[i]->SetName(names[i]);
    if (g_groups.empty()) return;
    const int32_t count = Audio_SoundCount();
    for (int32_t i = 0; i < count; ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        // A sound whose group id lies outside the table joins no list, so no group loads or
        // unloads it.
        AudioGroupRecord* group = sound ? GetGroup(sound->groupId) : nullptr;
        if (!group) continue;
        group->sounds.push_back(sound);
        ++group->soundCount;
    }
}

bool AudioGroup::Load(int32_t id)
{
    // Id 0 is refused because that group has no file of its own. Groups without sounds, and those
    // in any state but unloaded, are refused before the file is read.
    AudioGroupRecord* group = id > 0 ? GetGroup(id) : nullptr;
    if (!group || group->soundCount <= 0 || group->state != AUDIOGROUP_UNLOADED) return false;
    const std::string name = AudioGroup_FileName(id);
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name.c_str(), &size);
    if (!data) {
        DebugConsole.Output("Failed to load %s\n", name.c_str());
        return false;
    }
    // The block changes hands here: LoadFile either keeps it in the record or frees it.
    return LoadFile(id, data, size);
}

bool AudioGroup::LoadFile(int32_t id, uint8_t* data, int32_t size)
{
    AudioGroupRecord* group = id > 0 ? GetGroup(id) : nullptr;
    // Load's checks are repeated because this can be called directly with a block already read.
    if (!group || group->soundCount <= 0 || group->state != AUDIOGROUP_UNLOADED) {
        MemoryManager::Free(data);
        return false;
    }
    const std::string name = AudioGroup_FileName(id);
    // Tag and size are all the container promises; the entries are checked
    // one by one as they are bound.
    const uint64_t fileSize = uint64_t(size > 0 ? size : 0);
    // The size test comes first, so the tag at byte 8 and the chunk size at byte 12 are read only
    // when all 16 header bytes are there.
    if (fileSize < 16 || std::memcmp(data + 8, "AUDO", 4) != 0 || Image_U32(data + 12) == 0) {
        DebugConsole.Output("Format error loading %s\n", name.c_str());
        MemoryManager::Free(data);
        return false;
    }
    // Cuts the stated size down to what the file holds: a 100-byte file that claims 200 yields 84,
    // the bytes after the header.
    const uint64_t chunkSize = std::min<uint64_t>(Image_U32(data + 12), fileSize - 16);
    // The record owns the block from here on; DropData or the destructor frees it.
    group->fileData = data;
    group->fileSize = size;
    group->state = AUDIOGROUP_LOADING;
    PrintState(*group);
    {
        MutexLock hold(group->lock);
        group->loadedCount = 0;
        group->progress = 0;
    }
    // The sounds are bound to the file before the thread starts, because the thread prepares them
    // from that data.
    Audio_WAVs(data + 16, uint32_t(chunkSize), data, fileSize, id);
    if (!group->loadThread) group->loadThread = std::make_unique<CThread>();
    group->threadStarted = group->loadThread->Start(LoadThread, group, "Audio group load thread", kNormalPriority);
    // Without a thread the sounds are prepared here, holding up the caller. The state stays at
    // loading even so, leaving the change and its event to Update.
    if (!group->threadStarted) Audio_PrepareGroupSounds(id, CountLoaded);
    return true;
}

bool AudioGroup::Unload(int32_t id)
{
    AudioGroupRecord* group = id > 0 ? GetGroup(id) : nullptr;
    if (!group || group->state != AUDIOGROUP_LOADED) return false;
    // Only the first half of an unload: the voices are told to stop, and the data stays until
    // Update finds the group silent.
    group->state = AUDIOGROUP_UNLOADING;
    PrintState(*group);
    Audio_StopGroup(id);
    return true;
}

bool AudioGroup::IsLoaded(int32_t id)
{
    if (id == 0) return true;
    const AudioGroupRecord* group = GetGroup(id);
    return group && group->state == AUDIOGROUP_LOADED;
}

double AudioGroup::GetLoadProgress(int32_t id)
{
    if (id == 0) return 100.0;
    AudioGroupRecord* group = GetGroup(id);
    if (!group) return 0.0;
    if (group->state == AUDIOGROUP_LOADED) return 100.0;
    if (group->state == AUDIOGROUP_LOADING && group->loadThread) {
        // The load thread writes the progress under this lock. It can read 100 while the state is
        // still loading, until the next Update.
        MutexLock hold(group->lock);
        return double(group->progress);
    }
    return 0.0;
}

const char* AudioGroup::GetName(int32_t id)
{
    const AudioGroupRecord* group = GetGroup(id);
    return group ? group->name.c_str() : "<undefined>";
}

float AudioGroup::GetGain(int32_t id)
{
    const AudioGroupRecord* group = GetGroup(id);
    return group ? group->GetGain() : 1.0f;
}

void AudioGroup::SetGain(int32_t id, float gain, int32_t ms)
{
    if (AudioGroupRecord* group = GetGroup(id)) group->SetGain(gain, ms);
}

void AudioGroup::Update()
{
    // Starts at 1 because group 0 is always loaded and has no state changes to make.
    for (size_t i = 1; i < g_groups.size(); ++i) {
        AudioGroupRecord& group = *g_groups[i];
        if (group.state == AUDIOGROUP_UNLOADING) {
            // A voice still sounding may be reading the group's data, so the drop is put off to a
            // later tick.
            if (!Audio_GroupIsSilent(group.id)) continue;
            DropData(group);
            group.state = AUDIOGROUP_UNLOADED;
            PrintState(group);
        } else if (group.state == AUDIOGROUP_LOADING && group.loadThread && !group.loadThread->Running()) {
            // The state changes before the event is posted, so IsLoaded already answers true when
            // game code receives it.
            group.state = AUDIOGROUP_LOADED;
            PrintState(group);
            if (group.threadStarted) group.loadThread->WaitForExit();
            const char* real = nullptr;
            const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group.id), real);
            Async_PostMapEvent(map, kAsyncSaveLoad);
        }
    }
    // Gains move on for every group, 0 included, whether its data is loaded or not.
    for (auto& group : g_groups) group->gain.Update();
}

void AudioGroup::WaitForLoads()
{
    // Only joins the threads; a group that was loading keeps that state until Update runs.
    for (auto& group : g_groups)
        if (group->loadThread) group->loadThread->WaitForExit();
}

void AudioGroup::Clear()
{
    // Every load thread ends before anything goes, so none prepares a sound
    // that is being freed; the buffers made from a group file go before
    // the file they point into.
    WaitForLoads();
    for (auto& group : g_groups)
        for (cAudio_Sound* sound : group->sounds) sound->FreeBuffer();
    // The files are freed by the records' destructors; the sounds themselves are not owned by the
    // groups and remain.
    g_groups.clear();
}
