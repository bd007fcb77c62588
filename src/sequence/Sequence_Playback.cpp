// The sequence stack and track paths (Sequence_TrackPath.h), and what a
// sequence instance owns through its tracks: the set-up walks, overrides,
// release, pause and play (Sequence_Playback.h).
#include "sequence/Sequence_Playback.h"

#include "script/GC_Barrier.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Its pointers start null, so the functions here test a hook before calling it.
SequencePlaybackHooks g_hooks;

// Nested sequences deeper than this are not walked (the drawing's limit):
// a sequence that contains itself ends there.
constexpr int kMaxNesting = 32;

// An override's replacement from this value up is an instance id.
constexpr int32_t kFirstInstanceId = 10000;
constexpr int32_t kOverrideAll = -3;

bool NamesSomething(const CTrackKeyBase* key, int32_t kind)
{
    // The key type is checked before the cast, and an index of -1 names nothing. The set-up steps
    // rely on this when they cast the key themselves.
    if (!key) return false;
    if (kind == kSeqTrackAudio)
        return key->keyType == kSeqTrackAudio && static_cast<const CAudioTrackKey*>(key)->soundIndex != -1;
    return key->keyType == kSeqTrackInstance && static_cast<const CInstanceTrackKey*>(key)->objectIndex != -1;
}

// The walk the two set-ups share: for each track of the list (pushed),
// the keys of the handled kind that name something (each pushed under its
// keyframe), clip-mask parts, nested sequences (their keyframe, key and
// sequence pushed), then the sub-tracks. Linked tracks are read through
// their link chain, as evaluation reads them, so the paths agree.
template <class Step>
void WalkTracks(CSequenceBaseTrack* tracks, int32_t kind, Step& step, int depth)
{
    // Only entering a nested sequence raises depth; sub-tracks and mask parts pass it on
    // unchanged.
    if (depth > kMaxNesting) return;
    for (CSequenceBaseTrack* t = tracks; t; t = t->nextTrack) {
        // Stays pushed for the whole turn, so the keys and sub-tracks below it carry this track in
        // their path. A key's path in a nested sequence reads sequence, track, keyframe, key,
        // nested sequence, track, keyframe, key.
        SequenceStackScope trackScope(t);
        if (t->type == kind) {
            Sequence_WalkKeys(t->GetKeyframeStore(), [&](int32_t, CTrackKeyBase* key) {
                if (NamesSomething(key, kind)) step(key);
            });
        } else if (t->type == kSeqTrackSequence) {
            Sequence_WalkKeys(t->GetKeyframeStore(), [&](int32_t, CTrackKeyBase* key) {
                if (key->keyType != kSeqTrackSequence) return;
                // An index without a sequence is skipped.
                if (CSequence* nested = Sequence_Get(static_cast<CSequenceTrackKey*>(key)->sequenceIndex)) {
                    SequenceStackScope nestedScope(nested);
                    WalkTracks(nested->tracks, kind, step, depth + 1);
                }
            });
        } else if (t->type == kSeqTrackClipMask) {
            // Both parts are walked under the clip-mask track itself, as its ordinary sub-tracks
            // are afterwards.
            WalkTracks(t->mask, kind, step, depth);
            WalkTracks(t->subject, kind, step, depth);
        }
        WalkTracks(t->tracks, kind, step, depth);
    }
}

int32_t MakeInstance(CSequenceInstance* owner, int32_t object, int32_t layerId)
{
    if (!g_hooks.createInstance) return -1;
    return g_hooks.createInstance(object, layerId, owner);
}

// Without the hook no instance counts as existing, so release and destruction skip every id.
bool InstanceExists(int32_t id) { return id >= 0 && g_hooks.instanceExists && g_hooks.instanceExists(id); }

}  // namespace

// --- The stack and paths

TrackPath SequenceStack_Path()
{
    TrackPath path(static_cast<size_t>(SequenceStack_Count()));
    // Bottom of the stack first, so the outermost sequence leads the path.
    for (int32_t i = 0; i < SequenceStack_Count(); ++i) path[size_t(i)] = SequenceStack_At(i);
    return path;
}

// The caller owns the returned copy.
TrackPath* SequenceStack_Copy() { return new TrackPath(SequenceStack_Path()); }

uint32_t TrackPath_Hash(const TrackPath& path)
{
    uint32_t h = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // Uses the low 32 bits of each object's address.
        const uint32_t x = uint32_t(reinterpret_cast<uintptr_t>(path[i]));
        // The shift depends on the position, so the same objects in another order usually hash
        // differently. Element 0 shifts by 7 and element 25 by 0, and the pattern repeats after 32
        // elements. Different paths may still share a hash; TrackPath_Equals tells them apart.
        const uint32_t s = uint32_t((i + 7) % 32);
        // A shift of 32 would be undefined; x << 31 - s never reaches it.
        h ^= (x << (31 - s)) | (x >> s);
    }
    return h;
}

bool TrackPath_Equals(const TrackPath& a, const TrackPath& b) { return a == b; }

SequencePlaybackHooks& Sequence_PlaybackHooks() { return g_hooks; }

// --- Set-up

void SequenceInstance_SetUp(CSequenceInstance* instance, const CSequence& sequence, int32_t layerId)
{
    if (!instance) return;
    // Pushed around both walks, so each stored path begins with this sequence. Evaluation must
    // push the same objects to find the entries again.
    SequenceStackScope scope(&sequence);
    SequenceInstance_SetupTrackInstances(instance, sequence.tracks, -1, -1, layerId);
    SequenceInstance_CreateAudioEmitters(instance, sequence.tracks);
}

void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* tracks)
{
    if (!instance) return;
    auto step = [&](CTrackKeyBase*) {
        const TrackPath path = SequenceStack_Path();
        // A key that already has an entry keeps its emitter, so repeating the walk adds none
        // twice.
        if (instance->audioStates.Find(&path)) return;
        if (!g_hooks.createEmitter || !g_hooks.emitterExists) return;
        const int32_t emitter = g_hooks.createEmitter();
        if (emitter < 0 || !g_hooks.emitterExists(emitter)) return;
        // Remembered so that SequenceAudio_ForgetReusedEmitter can later tell this emitter from
        // another at the same index.
        const uint32_t serial = g_hooks.emitterSerial ? g_hooks.emitterSerial(emitter) : 0;
        // The entry gets a heap copy of the path, since the local one ends with this step.
        instance->audioStates.Insert(new TrackPath(path), SequenceAudioEntry{-1, 1, emitter, serial});
    };
    WalkTracks(tracks, kSeqTrackAudio, step, 0);
}

void SequenceInstance_SetupTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* tracks, int32_t object,
                                          int32_t replacement, int32_t layerId)
{
    if (!instance) return;
    auto step = [&](CTrackKeyBase* base) {
        auto* key = static_cast<CInstanceTrackKey*>(base);
        const TrackPath path = SequenceStack_Path();
        SequenceInstanceMap::Entry* found = instance->instanceStates.Find(&path);
        // Object -1 matches no key here, so the plain set-up always goes on to the creation part
        // below.
        if (object == kOverrideAll || (object != -1 && object == key->objectIndex)) {
            // Only an instance the sequence made is destroyed; one that was handed in is left
            // alone.
            if (found && found->value.created && InstanceExists(found->value.instance) && g_hooks.destroyInstance)
                g_hooks.destroyInstance(found->value.instance);
            // The destroy events may have changed the map.
            instance->instanceStates.Remove(&path);
            SequenceInstanceEntry entry;
            entry.key = key;
            // A replacement of 100042 is used as an existing instance and marked as not created. A
            // replacement of 12 is only recorded as the object to make, and a later walk that does
            // not override this key creates it.
            if (replacement >= kFirstInstanceId) {
                entry.instance = replacement;
                entry.created = false;
            } else {
                entry.overrideObject = replacement;
                entry.created = true;
            }
            instance->instanceStates.Insert(new TrackPath(path), entry);
            return;
        }
        if (found) {
            // Only an entry with a recorded override and no instance yet still needs work.
            if (found->value.overrideObject == -1 || found->value.instance != -1) return;
            const int32_t made = MakeInstance(instance, found->value.overrideObject, layerId);
            // Creation events may have grown the map: look the entry up again.
            if (made < 0) return;
            if (SequenceInstanceMap::Entry* again = instance->instanceStates.Find(&path)) again->value.instance = made;
            return;
        }
        const int32_t made = MakeInstance(instance, key->objectIndex, layerId);
        // No entry is stored on failure, so a later walk tries this key again.
        if (made < 0) return;
        instance->instanceStates.Insert(new TrackPath(path), SequenceInstanceEntry{key, -1, made, true});
    };
    WalkTracks(tracks, kSeqTrackInstance, step, 0);
}

// --- Release

void SequenceInstance_ReleaseTrackInstances(CSequenceInstance* instance)
{
    if (!instance || !g_hooks.bindInstance) return;
    // The entries stay in the map, and false leaves the control bit set;
    // SequenceInstance_DestroyTrackInstances passes true and clears both.
    for (auto& e : instance->instanceStates)
        if (InstanceExists(e.value.instance)) g_hooks.bindInstance(e.value.instance, nullptr, false);
}

void SequenceInstance_StopVoices(CSequenceInstance* instance)
{
    if (!instance) return;
    for (auto& e : instance->audioStates) {
        if (g_hooks.stopSound && e.value.voice != -1) g_hooks.stopSound(e.value.voice);
        // Forgotten even when there is no stop hook, so no later call uses the old voice.
        e.value.voice = -1;
    }
}

void SequenceAudio_ForgetReusedEmitter(SequenceAudioEntry& entry)
{
    if (entry.emitter < 0 || !g_hooks.emitterSerial || !g_hooks.emitterExists) return;
    // If the entry holds serial 7 and the emitter now at its index has serial 9, the index has
    // been reused and is dropped. An emitter that no longer exists leaves the index in place.
    if (g_hooks.emitterExists(entry.emitter) && g_hooks.emitterSerial(entry.emitter) != entry.emitterSerial)
        entry.emitter = -1;
}

void SequenceInstance_ReleaseAudio(CSequenceInstance* instance)
{
    if (!instance) return;
    // Voices go first, while the emitters they play on are still there.
    SequenceInstance_StopVoices(instance);
    for (auto& e : instance->audioStates) {
        // Must come before the existence test, which a new emitter at the same index would pass
        // and then be freed by mistake.
        SequenceAudio_ForgetReusedEmitter(e.value);
        if (g_hooks.emitterExists && g_hooks.freeEmitter && g_hooks.emitterExists(e.value.emitter))
            g_hooks.freeEmitter(e.value.emitter);
    }
    instance->audioStates.Clear();
}

void SequenceInstance_ReleaseEmitters(CSequenceInstance* instance)
{
    if (!instance || !g_hooks.emitterExists) return;
    // An emitter freed by someone else stopped its voices as it went.
    for (auto& e : instance->audioStates) {
        // As in SequenceInstance_ReleaseAudio, a reused index is dropped before the test. Here the
        // map keeps its entries.
        SequenceAudio_ForgetReusedEmitter(e.value);
        if (!g_hooks.emitterExists(e.value.emitter)) continue;
        if (g_hooks.stopSound && e.value.voice != -1) g_hooks.stopSound(e.value.voice);
        if (g_hooks.freeEmitter) g_hooks.freeEmitter(e.value.emitter);
        e.value.voice = -1;
        e.value.emitter = -1;
    }
}

void SequenceInstance_DestroyTrackInstances(CSequenceInstance* instance)
{
    if (!instance) return;
    // The ids are taken first: destroy events may run scripts that reach
    // the instance again.
    std::vector<std::pair<int32_t, bool>> made;
    for (auto& e : instance->instanceStates) made.emplace_back(e.value.instance, e.value.created);
    // Emptied before any hook runs, so a script that comes back to this instance finds no entries
    // and cannot destroy them a second time.
    instance->instanceStates.Clear();
    for (const auto& [id, created] : made) {
        // Tested on each turn, because the destroy events of an earlier instance may have removed
        // this one.
        if (!InstanceExists(id)) continue;
        // Unbound before destruction, so the destroy events already see it without its sequence.
        // Instances that were handed in are only unbound and live on.
        if (g_hooks.bindInstance) g_hooks.bindInstance(id, nullptr, true);
        if (created && g_hooks.destroyInstance) g_hooks.destroyInstance(id);
    }
}

void SequenceInstance_Pause(CSequenceInstance* instance)
{
    if (!instance || instance->paused) return;
    instance->paused = true;
    // Voices that are already paused are skipped, and the voice ids are kept so that
    // SequenceInstance_Play can resume them.
    for (auto& e : instance->audioStates)
        if (e.value.voice != -1 && g_hooks.isPaused && g_hooks.pauseSound && !g_hooks.isPaused(e.value.voice))
            g_hooks.pauseSound(e.value.voice);
    SequenceInstance_ReleaseTrackInstances(instance);
}

void SequenceInstance_Play(CSequenceInstance* instance)
{
    if (!instance || !instance->paused) return;
    instance->paused = false;
    // Resumes any mapped voice found paused, whoever paused it. Game instances released by the
    // pause are not bound again by this call.
    for (auto& e : instance->audioStates)
        if (e.value.voice != -1 && g_hooks.isPaused && g_hooks.resumeSound && g_hooks.isPaused(e.value.voice))
            g_hooks.resumeSound(e.value.voice);
}
