// The watched plays, the notes of their ends and the playback-ended event.
#include "sound/Audio_EndOfPlayback.h"

#include <algorithm>
#include <deque>
#include <map>

#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "host/Thread.h"
#include "sound/Audio_Voice.h"

namespace {

constexpr int32_t kAsyncPlaybackEnded = 80;

struct State {
    Mutex holder;
    Mutex* lock = Mutex_Construct(&holder, "EndOfPlaybackManager Mutex");
    std::map<uint32_t, std::deque<WatchedPlay>> watched;
    std::deque<uint32_t> finished;
    // Main thread only.
    std::vector<WatchedPlay> pending;
};

// Made on first use and kept until the process ends: the mixing thread may
// report while the process exits.
State& S()
{
    static State* state = new State;
    return *state;
}

// Walks the whole queue, so the caller must hold the lock: the mixing thread adds notes too.
size_t Notes(const State& s, uint32_t name)
{
    return size_t(std::count(s.finished.begin(), s.finished.end(), name));
}

}  // namespace

void EndOfPlaybackManager::Watch(int32_t sourceIndex, int32_t voiceId, int32_t soundId)
{
    WatchName(Audio_SourceNameAt(sourceIndex), voiceId, soundId);
}

void EndOfPlaybackManager::WatchName(uint32_t sourceName, int32_t voiceId, int32_t soundId)
{
    State& s = S();
    MutexLock hold(s.lock);
    // A source's first play makes its list here; an emptied list stays in the map, and its size of
    // 0 then turns further notes away.
    s.watched[sourceName].push_back(WatchedPlay{voiceId, soundId, false});
}

void EndOfPlaybackManager::SourcesFinished(const uint32_t* names, size_t count)
{
    State& s = S();
    MutexLock hold(s.lock);
    for (size_t i = 0; i < count; ++i) {
        const auto it = s.watched.find(names[i]);
        if (it == s.watched.end()) continue;
        // With two plays listed and one note queued, 1 < 2 lets a second note in; a third fails at
        // 2 < 2 and is dropped.
        if (Notes(s, names[i]) < it->second.size()) s.finished.push_back(names[i]);
    }
}

void EndOfPlaybackManager::VoiceStopped(int32_t sourceIndex)
{
    const uint32_t name = Audio_SourceNameAt(sourceIndex);
    State& s = S();
    MutexLock hold(s.lock);
    const auto it = s.watched.find(name);
    if (it == s.watched.end()) return;
    if (Notes(s, name) < it->second.size()) {
        // With two plays listed and one note queued, the new note stands for the second play, the
        // back one, which takes the flag.
        it->second.back().wasStopped = true;
        s.finished.push_back(name);
    }
}

void EndOfPlaybackManager::ReportAllStopped()
{
    State& s = S();
    MutexLock hold(s.lock);
    // Plays already noted as ended are flagged as stopped too, since the lists are taken whole.
    // The map's order gives the ascending names.
    for (auto& [name, plays] : s.watched) {
        for (WatchedPlay play : plays) {
            play.wasStopped = true;
            s.pending.push_back(play);
        }
    }
    s.watched.clear();
    s.finished.clear();
}

void EndOfPlaybackManager::TakeEnded(std::vector<WatchedPlay>& out)
{
    State& s = S();
    {
        MutexLock hold(s.lock);
        while (!s.finished.empty()) {
            // Pairs a note with the oldest play left on its source: notes 5, 7, 5 take the first
            // play of 5, the first of 7, then the second of 5.
            std::deque<WatchedPlay>& plays = s.watched[s.finished.front()];
            s.finished.pop_front();
            if (plays.empty()) continue;
            s.pending.push_back(plays.front());
            plays.pop_front();
        }
    }
    // Needs no lock, as only the main thread touches pending. Plays left there by ReportAllStopped
    // come out ahead of those just taken.
    out.insert(out.end(), s.pending.begin(), s.pending.end());
    s.pending.clear();
}

void EndOfPlaybackManager::Update()
{
    std::vector<WatchedPlay> ended;
    TakeEnded(ended);
    for (const WatchedPlay& play : ended) {
        const char* real = nullptr;  // a triple without text holds a real
        const int32_t map = CreateDsMap(3, "sound_id", double(play.voiceId), real, "asset_id",
                                        double(play.soundId), real, "was_stopped",
                                        play.wasStopped ? 1.0 : 0.0, real);
        Async_PostMapEvent(map, kAsyncPlaybackEnded);
    }
}

void EndOfPlaybackManager::Clear()
{
    State& s = S();
    MutexLock hold(s.lock);
    s.watched.clear();
    s.finished.clear();
    s.pending.clear();
}
