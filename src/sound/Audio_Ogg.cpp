// Placeholder streamer: no Ogg decoding yet, so no channel ever runs.
#include "sound/Audio_Ogg.h"

void COggAudio::Init(int32_t, int32_t) {}

void COggAudio::Shutdown() {}

int32_t COggAudio::PlaySound(cAudio_Sound*, CNoise*, int32_t) { return -1; }

void COggAudio::StopChannel(int32_t) {}

void COggAudio::PauseChannel(int32_t) {}

void COggAudio::ResumeChannel(int32_t, CNoise*) {}

void COggAudio::Update(const std::vector<CNoise*>&) {}

bool COggAudio::PollsOnMainThread() { return false; }
