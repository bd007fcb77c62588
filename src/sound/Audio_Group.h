// Audio groups: group 0 holds the sounds whose data lies in the game file
// and is always loaded; every other group keeps its data in
// "audiogroup<g>.dat" beside the game, loaded on request and unloaded
// again. A group's gain multiplies into every voice of its sounds.
//
// Threads: every operation runs on the main thread. A load reads and checks
// the file there, then prepares the sounds on the "Audio group load
// thread", which writes only the sounds' buffers and the progress (under
// the record's lock). The file stays in memory from the load until the
// unload completes, because the sounds' data points into it. Clear waits
// for every load thread before it frees anything.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Thread.h"
#include "sound/Audio_GainRamp.h"

struct cAudio_Sound;

enum AudioGroupState : int32_t {
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

struct AudioGroupRecord {
    AudioGroupRecord();
    ~AudioGroupRecord();
    AudioGroupRecord(const AudioGroupRecord&) = delete;
    AudioGroupRecord& operator=(const AudioGroupRecord&) = delete;

    void SetName(const std::string& text) { name = text; }
    // Load thread: one more sound prepared.
    void SoundLoaded();
    void SetGain(float value, int32_t ms);
    float GetGain() const { return gain.Get(); }

    int32_t state = AUDIOGROUP_UNLOADED;
    int32_t id = 0;
    int32_t soundCount = 0;
    int32_t loadedCount = 0;
    int32_t progress = 0;  // guarded by lock
    bool threadStarted = false;
    uint8_t* fileData = nullptr;
    int32_t fileSize = 0;
    std::string name;
    std::unique_ptr<CThread> loadThread;
    std::vector<cAudio_Sound*> sounds;
    GainRamp gain{1.0f};
    Mutex lockHolder;
    Mutex* lock;
};

class AudioGroup {
public:
    static void Create(int32_t count);
    static int32_t Count();
    static AudioGroupRecord* GetGroup(int32_t id);
    // Makes the table from the AGRP names and enters every sound of the
    // sound table in its group's list (game preparation).
    static void AssignSounds();
    static bool Load(int32_t id);
    // Load's checks and start on a file already read: takes the block (a
    // MemoryManager block), which is freed when refused.
    static bool LoadFile(int32_t id, uint8_t* data, int32_t size);
    static bool Unload(int32_t id);
    static bool IsLoaded(int32_t id);
    static double GetLoadProgress(int32_t id);
    static const char* GetName(int32_t id);
    // 1 for an id without a record.
    static float GetGain(int32_t id);
    static void SetGain(int32_t id, float gain, int32_t ms);
    static void Update();
    // Joins every load thread that runs.
    static void WaitForLoads();
    static void Clear();
};

// The group file's name for an id.
std::string AudioGroup_FileName(int32_t id);
