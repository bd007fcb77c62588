// The audio window's copies of the sources (Audio_DebugView.h); the mixed
// blocks are copied by the mixer, which owns their log.
#include "sound/Audio_DebugView.h"

#include <algorithm>

#include "sound/ALC_Internal.h"
#include "sound/Audio_Voice.h"

void Audio_DebugSources(std::vector<AudioDebugSource>& out)
{
    out.clear();
    // The voices are the main thread's: which sources an active voice
    // plays through is known before the lock is taken.
    std::vector<uint32_t> active;
    for (const CNoise* voice : Audio_VoicePool())
        if (voice->active) active.push_back(Audio_SourceName(voice));
    std::sort(active.begin(), active.end());
    ALCLock hold;
    if (!hold.ctx) return;
    for (const ALsource* s = hold.ctx->sourceHead; s; s = s->next) {
        AudioDebugSource row;
        row.id = s->name;
        row.state = s->state;
        row.buffersQueued = s->buffersQueued;
        row.buffersProcessed = s->buffersProcessed;
        row.appliedGain = s->currentGain;
        row.sampleOffset = s->playPosition;
        row.voiceActive = std::binary_search(active.begin(), active.end(), s->name);
        if (const ALbuffer* b = s->currentBuffer) {
            row.hasBuffer = true;
            row.bufferId = b->name;
            if (b->label) {
                row.hasName = true;
                row.bufferName = b->label;
            }
        }
        out.push_back(std::move(row));
    }
}
