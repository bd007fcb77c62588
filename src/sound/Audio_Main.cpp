// Audio life cycle; filled in with the mixer and the output device. The
// audio lock is real now because the frame loop already brackets its work
// with it.
#include "sound/Audio_Main.h"

#include "host/Thread.h"

namespace {
// Made on first use and kept until the process ends: the mixer thread may
// still take it while the process exits.
Mutex* AudioMutex()
{
    static Mutex holder;
    static Mutex* mutex = Mutex_Construct(&holder, "Audio Mixer Mutex");
    return mutex;
}
}  // namespace

void Audio_Init() {}

void Audio_Tick() {}

void Audio_PostSystemStatus() {}

void Audio_Shutdown() {}

void Audio_Lock() { Mutex_Lock(AudioMutex()); }

void Audio_Unlock() { Mutex_Unlock(AudioMutex()); }

void Function_Sound_Init() {}
