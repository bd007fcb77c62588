// The end-of-playback manager's intake: the mixing thread hands it the
// names of the sources that ran out of data, and the main thread takes
// them in the order they were noticed. The watched plays and the
// playback-ended event build on this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class EndOfPlaybackManager {
public:
    // Mixing thread, never with "ALC" held.
    static void SourcesFinished(const uint32_t* names, size_t count);
    // Main thread: moves the noted names, oldest first, into out.
    static void TakeFinished(std::vector<uint32_t>& out);
};
