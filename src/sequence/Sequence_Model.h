// Sequences: the collector objects a sequence asset is made of (its tracks,
// keyframe stores, keyframes and keys are the neighbouring headers'), the
// sequence table, sprites' own sequences, and what the least player and
// the drawing read: the keyframe under the head and live instances with
// their evaluated nodes (Sequence_EvalNode.h).
//
// Ownership: sequences and live instances are collector objects
// (Sequence_Object.h); every sequence or instance in its table, and every
// sprite's own sequence, is in the collector's kept-alive set while it is
// held there. A sequence refers to its stores and tracks, an instance to
// its nodes; they live through their marking. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Graphics_Matrix.h"
#include "sequence/Sequence_EvalNode.h"
#include "sequence/Sequence_Kinds.h"
#include "sequence/Sequence_LayerInstance.h"
#include "sequence/Sequence_Object.h"
#include "sequence/Sequence_TrackPath.h"

class CSequenceBaseTrack;
class IKeyframeStore;
class CKeyframe;
class CTrackKeyBase;

class CSequence final : public CSequenceBaseClass {
public:
    // Kind 8, the defaults (speed 30 frames a second, length 0, volume 1,
    // once), empty message and moment stores, the eight event members -1.
    CSequence();
    // Both stores and the tracks from the head.
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;

    // Adds a track at the head of the track list.
    void AddTrack(CSequenceBaseTrack* track);
    // A head position brought back into [0, length] by the loop mode: a
    // loop wraps it round into [0, length), ping-pong reflects it at either
    // end and turns the direction, once stops at the end it ran past and
    // reports it finished. NaN counts as 0; a length of 0 or less gives 0.
    float WrapHeadPosition(float head, float* direction = nullptr, bool* finished = nullptr) const;
    // The player's step: the head after an advance brought back by the
    // loop mode. Once clamps to either end, finishing (and reporting a
    // wrap) only when the head ran out the way it was moving; a loop wraps
    // round; ping-pong reflects and sets the direction by the leg it ends
    // on (a length of 0 or less leaves the head at 0, unreported).
    // `finished` is cleared first; `wrapped` is only ever set.
    void WrapHeadPosition(float& head, float& direction, bool& finished, bool& wrapped) const;
    // The first sprite-frames track, or none.
    CSequenceBaseTrack* SpriteFramesTrack() const;
    // The objects its instance tracks name, each once, in order of first
    // discovery depth first: instance keys in key and channel order, a clip
    // mask's mask then subject contents, nested sequences' tracks, then
    // each track's sub-tracks. Nesting stops at the drawing's depth.
    std::vector<int32_t> GetObjects() const;

    int32_t index = 0;
    // None until the record or a script names the sequence; an empty text
    // is a name.
    std::optional<std::string> name;
    int32_t loopmode = kSeqPlayOneShot;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = kSeqSpeedFramesPerSecond;
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1;
    bool fromDataFile = false;
    IKeyframeStore* messageEventKeyframes = nullptr;
    IKeyframeStore* momentKeyframes = nullptr;
    CSequenceBaseTrack* tracks = nullptr;     // head: the track added last
    CSequenceBaseTrack* lastTrack = nullptr;  // tail: the track added first
    // Event index (0-6) to script id, from the data file until the game is
    // prepared; a later entry of an index replaces an earlier one.
    std::vector<std::pair<int32_t, int32_t>> eventScripts;
};

// The members that the event indices 0-6 name.
extern const char* const kSequenceEventMembers[7];

// --- The sequence table: slots reused lowest first, capacity doubling
// from 1; a sequence's index is its slot.
int32_t Sequence_Add(CSequence* sequence);
// Empties the sequence's slot and hands it to the collector, which frees it
// once nothing refers to it; nothing for an empty slot.
void Sequence_Remove(int32_t index);
CSequence* Sequence_Get(int32_t index);
bool Sequence_Exists(int32_t index);
const char* Sequence_Name(int32_t index);
// The lowest slot whose sequence has exactly this name, -1 when none.
int32_t Sequence_Find(const char* name);
int32_t Sequence_Capacity();
// The number of sequences in the table.
int32_t Sequence_Count();
bool Sequence_ContainsSequence(const VXObjectBase* object);
// The script id (100000 + slot) of an event or moment script's name, as
// Function_Find gives it; -1 when the name finds no script (a builtin's or
// an extension function's name binds nothing).
int32_t Sequence_EventScriptId(const char* name);
// Game preparation: event scripts and moment scripts become method values.
bool Sequence_Prepare();

// A sprite's own sequence (its frame timing), by sprite index; none unless
// one was set. The sprite's sequence is kept alive while it is set.
void Sequence_SetSpriteSequence(int32_t sprite, CSequence* sequence);
CSequence* Sequence_ForSprite(int32_t sprite);
// The frame a sprite's own sequence shows at a time in its frames (wrapped
// by the sequence's mode): the image of the sprite-frames keyframe under
// it, -1 without one there.
int32_t Sequence_SpriteFrameAt(const CSequence* sequence, float time);

// The keyframe of a track (through its link chain) under the head: the
// last one starting at or before it that still covers it (its length, or
// up to the next keyframe when stretched); one ending exactly at the
// sequence's end still shows there. None without one.
CKeyframe* SequenceTrack_ActiveKeyframe(CSequenceBaseTrack* track, float head, float sequenceLength);
// The asset of a keyframe's first key (by channel) that names one, -1 when
// none does.
int32_t Keyframe_Asset(const CKeyframe* keyframe);

// What a particle track of a live instance made and showed: the system
// made for the key it showed last (-1 none), and that key (none before the
// track showed one). The drawing makes and replaces the system as the key
// under the head changes; the evaluation steps it. The instance marks the
// key, so it is never taken for a later key at the same address.
struct SequenceTrackParticles {
    int32_t system = -1;
    CTrackKeyBase* key = nullptr;
};

// A live sequence instance: what a sequence layer element plays, and what
// its sequence's event scripts and moments run with as self (a struct of
// the class "SequenceInstance"). A collector object, kept alive while it
// is in the instance table.
struct CSequenceInstance final : CSequenceBaseClass, LayerSequenceInstance {
    // Kind 9 with its native members and empty maps.
    CSequenceInstance();
    ~CSequenceInstance() override;
    // Its nodes.
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Whatever audio is still recorded is released, then the base's work.
    void BeforeDestroy() override;

    int32_t id = -1;  // its slot
    float volume = 1;
    // The element last found playing it (its "elementID"), -1 when none.
    int32_t elementId = -1;
    // The first update has run (it sets up what the tracks make).
    bool started = false;
    // The last advance wrapped the head, bounced it or ran it out of a
    // once-through sequence.
    bool wrapped = false;
    // The element's placement at the last update.
    Matrix44 elementMatrix;
    // The top-level tracks' first node (the instance marks the list).
    TrackEvalNode* activeTracks = nullptr;
    // The emitters of its audio keys and the instances of its instance
    // keys, by track path (Sequence_Playback.h).
    SequenceAudioMap audioStates;
    SequenceInstanceMap instanceStates;
    // Particle tracks' systems and keys by track id (TrackMap_Find).
    std::map<int32_t, SequenceTrackParticles> particles;
};

// The instance slots: an instance takes the lowest empty slot (its id),
// the capacity doubling from 1 when every slot is in use; it joins the
// collector's kept-alive set there and leaves it when removed.
int32_t SequenceInstance_Add(CSequenceInstance* instance);
int32_t SequenceInstance_Capacity();
CSequenceInstance* SequenceInstance_Find(int32_t id);
SequenceTrackParticles* TrackMap_Find(CSequenceInstance* instance, int32_t trackId);
// Ends an instance; what its particle tracks made is the caller's to free
// first.
void SequenceInstance_Remove(int32_t id);
int32_t SequenceInstance_Count();

// The instance's nodes brought to its head (Sequence_EvaluateTracks from
// the top; `force` re-evaluates every node).
void SequenceInstance_Evaluate(CSequenceInstance* instance, const CSequence& sequence, bool force = false);
// Sets up the native members of an instance (Sequence_Instance_Properties).
void SequenceInstance_SetupProperties(CSequenceInstance* instance);
// What an instance's members read from the layers above, lent by them;
// unset, "elementID", "event_data" and "async_load" read -1.
struct SequenceInstanceHooks {
    // The current room's element playing the instance (the cached id tried
    // first), -1 when none.
    int32_t (*findElement)(int32_t instanceId, int32_t cachedElementId) = nullptr;
    int32_t (*eventData)() = nullptr;
    int32_t (*asyncLoad)() = nullptr;
};
SequenceInstanceHooks& SequenceInstance_Hooks();
