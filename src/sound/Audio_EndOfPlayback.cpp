// Finished-source notes, guarded by their own lock, which is never held
// together with "ALC".
#include "sound/Audio_EndOfPlayback.h"

#include "host/Thread.h"

namespace {

Mutex* Lock()
{
    static Mutex holder;
    static Mutex* mutex = Mutex_Construct(&holder, "EndOfPlaybackManager Mutex");
    return mutex;
}

std::vector<uint32_t>& Noted()
{
    static std::vector<uint32_t> names;
    return names;
}

}  // namespace

void EndOfPlaybackManager::SourcesFinished(const uint32_t* names, size_t count)
{
    MutexLock hold(Lock());
    Noted().insert(Noted().end(), names, names + count);
}

void EndOfPlaybackManager::TakeFinished(std::vector<uint32_t>& out)
{
    MutexLock hold(Lock());
    out.insert(out.end(), Noted().begin(), Noted().end());
    Noted().clear();
}
