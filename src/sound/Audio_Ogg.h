// The Ogg streamer's entry points that voices call. Compressed and
// streamed sounds play through it: it drives their voice's source itself,
// and its update hands their voices back when their stream ends.
//
// Until the streamer is built these are placeholders: a play answers -1
// (the sound keeps its bytes and stays unplayable), and the other calls
// have no channel to act on.
#pragma once
#include <cstdint>
#include <vector>

struct cAudio_Sound;
class CNoise;

class COggAudio {
public:
    // Serves count sources with `threads` channel threads.
    static void Init(int32_t threads, int32_t count);
    static void Shutdown();
    // The channel index, or -1 when the sound cannot be played.
    static int32_t PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t syncGroup);
    static void StopChannel(int32_t sourceIndex);
    static void PauseChannel(int32_t sourceIndex);
    static void ResumeChannel(int32_t sourceIndex, CNoise* voice);
    // Resets the voices whose stream has ended.
    static void Update(const std::vector<CNoise*>& pool);
    // True when the streamer polls on the main thread (its threads did not
    // start).
    static bool PollsOnMainThread();
};
