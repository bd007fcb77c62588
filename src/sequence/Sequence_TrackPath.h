// Track paths: the identity under which a key of a playing sequence is
// found again every frame. The sequence stack holds the objects being
// walked from the top (the sequence, each track level, under a key its
// keyframe and the key, at a nested sequence the nested sequence); a
// path is a copy of it taken at a key. The same key reached through two
// nestings has two paths, so each nesting gets its own sounds and
// instances.
//
// The two path-keyed maps of a sequence instance (its audio emitters and
// its track instances) own their keys: an entry's path is freed when the
// entry is replaced, removed or cleared. Both match a path by its hash
// and then by its objects, position by position.
//
// Main thread only: the stack is one global, used re-entrantly by nested
// walks; every push is matched by a pop before the walk returns.
#pragma once
#include <cstdint>
#include <vector>

#include "script/CHashMap.h"
#include "sequence/Sequence_Object.h"

using TrackPath = std::vector<const void*>;

// The sequence stack itself is Sequence_Object.h's.
// A new path holding the stack's entries in order (the caller owns it).
TrackPath* SequenceStack_Copy();
// The same as a value, for a lookup.
TrackPath SequenceStack_Path();

// Pushes on construction, pops on destruction.
struct SequenceStackScope {
    explicit SequenceStackScope(const VXObjectBase* object)
    {
        SequenceStack_Push(const_cast<VXObjectBase*>(object));
    }
    ~SequenceStackScope() { SequenceStack_Pop(); }
    SequenceStackScope(const SequenceStackScope&) = delete;
    SequenceStackScope& operator=(const SequenceStackScope&) = delete;
};

// h ^= rotr(x, s) with the left part shifted by 31 - s (not 32 - s), s =
// (i + 7) mod 32, x the low 32 bits of element i's address; 0 for an empty
// path. The map clears bit 31.
uint32_t TrackPath_Hash(const TrackPath& path);
bool TrackPath_Equals(const TrackPath& a, const TrackPath& b);

struct TrackPathKey {
    static uint32_t Hash(const TrackPath* path) { return TrackPath_Hash(*path); }
    static bool Equal(const TrackPath* a, const TrackPath* b) { return TrackPath_Equals(*a, *b); }
};

// An audio key's emitter and the voice playing on it.
struct SequenceAudioEntry {
    int32_t voice = -1;          // -1 when none
    int32_t playDirection = 1;   // the head direction when the voice started
    int32_t emitter = -1;
    // Which emitter made at that index is the entry's (0 when unknown).
    uint32_t emitterSerial = 0;
};

class CInstanceTrackKey;

// An instance-track key's instance.
struct SequenceInstanceEntry {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;  // object to instantiate in place of the key's, -1 none
    int32_t instance = -1;        // -1 while none exists
    bool created = false;         // made by the sequence (destroyed with it)
};

// Frees the entry's path (the maps' release hook).
template <class Entry>
void TrackPath_FreeKey(const TrackPath** key, Entry*)
{
    delete *key;
    *key = nullptr;
}

using SequenceAudioMap = CHashMap<const TrackPath*, SequenceAudioEntry, TrackPathKey>;
using SequenceInstanceMap = CHashMap<const TrackPath*, SequenceInstanceEntry, TrackPathKey>;
