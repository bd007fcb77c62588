// Sequences, the sequence table, sprites' own sequences, the keyframe
// under the head and the player's instances (see Sequence_Model.h).
#include "sequence/Sequence_Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/Asset_Lookup.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Teardown.h"
#include "script/Script_Static.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_Properties.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_Tracks.h"

// Holds sequences, sprites' own sequences and live instances in one set of tables behind T(), and
// answers which keyframe and asset lie under a head position. An object joins the collector's
// kept-alive set when a table takes it and leaves the set when it is removed; only ForgetTables
// drops the pointers alone. Sequence_Prepare walks the table, so it binds scripts only for
// sequences added before it runs. In play, a head is first brought into range by WrapHeadPosition,
// and SequenceInstance_Evaluate then evaluates the tracks at that head.
const char* const kSequenceEventMembers[7] = {"event_create",     "event_destroy",   "event_clean_up",
                                              "event_step",       "event_step_begin", "event_step_end",
                                              "event_async_system"};

namespace {

struct Tables {
    std::vector<CSequence*> sequences;  // the slots; capacity = size
    // Occupied slots, not the vector's size. Adding grows the vector only when the two are equal,
    // so this must change with every slot filled or emptied.
    int32_t count = 0;
    // The instance slots (capacity = size); an empty slot is null.
    std::vector<CSequenceInstance*> instances;
    int32_t instanceCount = 0;
    // Never holds a null value: clearing a sprite's sequence erases its entry, and
    // Sequence_FreeSpriteSequences relies on that.
    std::map<int32_t, CSequence*> spriteSequences;
};

void ForgetTables();

Tables& T()
{
    static Tables t;
    // A static initialiser runs once, so the first use of the tables registers the hook and later
    // calls do not add it again.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetTables), true);
    (void)hooked;
    return t;
}

// The object table is being torn down: its objects go with it.
void ForgetTables()
{
    // Unlike Sequence_FreeTable, this takes nothing out of the kept-alive set; it only makes sure
    // no slot or map entry still points at an object that is going away.
    Tables& t = T();
    std::fill(t.sequences.begin(), t.sequences.end(), nullptr);
    t.sequences.clear();
    t.count = 0;
    Asset_NamesChanged();
    t.spriteSequences.clear();
    std::fill(t.instances.begin(), t.instances.end(), nullptr);
    t.instances.clear();
    t.instanceCount = 0;
}

// A value brought into [0, n) the way a loop wraps round: unchanged when n
// is 0 or less or the value is inside already.
float WrapInto(float value, float n)
{
    if (n <= 0 || (value >= 0 && value < n)) return value;
    // fmod keeps the sign of its first argument, so n is added and the result reduced again. With
    // n = 4, -1 gives -1, then 3, and stays 3; 9 gives 1, then 5, then 1 again.
    return std::fmod(std::fmod(value, n) + n, n);
}

// The script id (100000 + slot) a name finds; -1 when it finds anything
// else (an extension function, a builtin) or nothing: only scripts become
// the sequences' event and moment methods.
int32_t ScriptId(const char* name)
{
    // Starts at -1 so that a lookup that stores nothing fails the range test below.
    int id = -1;
    Function_Find(name, &id);
    return id >= kFunctionIdScript && id < kFunctionIdExtension ? id : -1;
}

}  // namespace

CSequence::CSequence()
{
    kind = kObjectKindSequence;
    Sequence_SetupProperties(this);
    // The members exist from the start with -1, which is what an event without a script keeps
    // after Sequence_Prepare.
    for (const char* member : kSequenceEventMembers) AddReal(member, -1, 0);
    AddReal("event_broadcast_message", -1, 0);
    messageEventKeyframes = new IKeyframeStore(kSeqKeyMessageEvent);
    // The stores are plain pointers, so the collector has to be told of each new reference, here
    // and for tracks in AddTrack.
    GC_WriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new IKeyframeStore(kSeqKeyMoment);
    GC_WriteBarrier(this, momentKeyframes);
}

// When the base returns false the walk ends here and nothing below is marked. A new field that
// points to a collector object needs its own line in this method, or this sequence will not keep
// that object alive; eventScripts holds only numbers and needs none.
bool CSequence::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (messageEventKeyframes) messageEventKeyframes->Mark(force);
    if (momentKeyframes) momentKeyframes->Mark(force);
    // Each track marks the ones after it.
    if (tracks) tracks->Mark(force);
    return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track)
{
    SequenceTrack_AddToList(this, &tracks, &lastTrack, track);
    GC_WriteBarrier(this, track);
}

float CSequence::WrapHeadPosition(float head, float* direction, bool* finished) const
{
    // Written as !(length > 0) so that a NaN length gives 0 as well. Past this line length is a
    // positive divisor.
    if (std::isnan(head) || !(length > 0)) return 0;
    // A loop's end is its start again.
    if (head >= 0 && (head < length || (head == length && loopmode != kSeqPlayLoop))) return head;
    switch (loopmode) {
    case kSeqPlayLoop: {
        // fmod of an infinite value is NaN, so infinity has to be answered before the division;
        // ping-pong does the same with the end the head ran towards.
        if (std::isinf(head)) return 0;
        // With length 10, a head of 23 gives 3, and -3 stays -3 until the length is added to make
        // 7.
        const float wrapped = std::fmod(head, length);
        return wrapped < 0 ? wrapped + length : wrapped;
    }
    case kSeqPlayPingPong: {
        if (std::isinf(head)) return head > 0 ? length : 0;
        // Folded back and forth between the ends; each reflection on the way
        // turns the direction.
        const double l = length, h = head;
        // One trip there and back is 2 * l long. With length 10, a head of 13 folds to 7 after one
        // reflection and turns the direction; 23 folds to 3 after two and keeps it; -3 becomes 17,
        // then 3, after one.
        double t = std::fmod(h, 2 * l);
        if (t < 0) t += 2 * l;
        // The - 1 is there because reaching an end exactly is not yet a reflection: at length 10,
        // a head of 20 has turned once, at 10, and stands at 0.
        const double reflections = h > l ? std::ceil(h / l) - 1 : std::ceil(-h / l);
        if (direction && std::fmod(reflections, 2.0) != 0) *direction = -*direction;
        return float(t > l ? 2 * l - t : t);
    }
    // Also takes any unknown mode. The head is strictly outside the range here, so one exactly at
    // the length has already returned without being reported finished. The flag is only set, never
    // cleared, so the caller initialises it.
    default:
        if (finished) *finished = true;
        return head < 0 ? 0 : length;
    }
}

void CSequence::WrapHeadPosition(float& head, float& direction, bool& finished, bool& wrapped) const
{
    finished = false;
    const float h = head;
    switch (loopmode) {
    case kSeqPlayOneShot:
        if (h <= 0) {
            head = 0;
            // Needs the direction because a head at 0 moving forwards is the normal start, not an
            // end; the same holds at the length for a head moving backwards.
            if (direction < 0) finished = wrapped = true;
        } else if (h >= length) {
            head = length;
            if (direction > 0) finished = wrapped = true;
        }
        break;
    case kSeqPlayLoop:
        // The length itself is outside the loop: with length 10, a head of 10 becomes 0 and counts
        // as a wrap.
        if (h < 0 || h >= length) {
            wrapped = true;
            head = WrapInto(h, length);
        }
        break;
    case kSeqPlayPingPong: {
        if (!(h < 0 || h >= length)) break;
        // A length of 0 or less has no legs to bounce along.
        if (!(length > 0)) {
            head = 0;
            break;
        }
        // A head below 0 is mirrored about 0 first. With length 10, -3 becomes 3 on leg 0, giving
        // head 3 and direction 1; 13 has remainder 3 on leg 1, giving 7 and -1; exactly 10 has
        // remainder 0 on leg 1, giving 10 and -1.
        const float up = h < 0 ? -h : h;
        const float r = WrapInto(up, length);
        // The leg the head ended on sets the direction outright, however
        // many lengths it overshot.
        const double legs = std::trunc(double(up) / double(length));
        const bool odd = std::isfinite(legs) && std::fmod(legs, 2.0) != 0;
        head = odd ? length - r : r;
        direction = odd ? -1.0f : 1.0f;
        wrapped = true;
        break;
    }
    // An unknown mode leaves the head unbounded here, whereas the other overload clamps it.
    default: break;
    }
}

namespace {

// Stops the recursion when sequences contain each other or themselves. Sub-tracks and mask
// contents use up depth too, not only nested sequences.
constexpr int kMaxObjectWalkDepth = 32;

// The output list doubles as the record of what was already found, so it is passed down through
// the whole recursion; the linear search keeps the order of discovery.
void CollectObjects(CSequenceBaseTrack* tracks, std::vector<int32_t>& out, int depth)
{
    if (depth > kMaxObjectWalkDepth) return;
    for (CSequenceBaseTrack* t = tracks; t; t = t->nextTrack) {
        // Other track types leave the store null, which skips the key loop but still lets their
        // sub-tracks be walked below.
        const IKeyframeStore* store =
            t->type == kSeqTrackInstance || t->type == kSeqTrackSequence ? t->GetKeyframeStore() : nullptr;
        for (int32_t k = 0; store && k < store->count; ++k) {
            const CKeyframe* keyframe = store->keyframes[k];
            if (!keyframe || !keyframe->channels) continue;
            for (const auto& e : *keyframe->channels) {
                const int32_t asset = e.value ? e.value->Asset() : -1;
                if (t->type == kSeqTrackInstance) {
                    if (asset != -1 && std::find(out.begin(), out.end(), asset) == out.end()) out.push_back(asset);
                } else if (const CSequence* nested = Sequence_Get(asset)) {
                    CollectObjects(nested->tracks, out, depth + 1);
                }
            }
        }
        // A clip mask's mask and subject tracks, each walked as a list,
        // come before its sub-tracks.
        if (t->type == kSeqTrackClipMask) {
            CollectObjects(t->mask, out, depth + 1);
            CollectObjects(t->subject, out, depth + 1);
        }
        CollectObjects(t->tracks, out, depth + 1);
    }
}

}  // namespace

std::vector<int32_t> CSequence::GetObjects() const
{
    std::vector<int32_t> out;
    CollectObjects(tracks, out, 0);
    return out;
}

// Looks only at the top-level list; a sprite-frames track nested under another track is not found.
CSequenceBaseTrack* CSequence::SpriteFramesTrack() const
{
    for (CSequenceBaseTrack* t = tracks; t; t = t->nextTrack)
        if (t->type == kSeqTrackSpriteFrames) return t;
    return nullptr;
}

// --- The table

int32_t Sequence_Add(CSequence* sequence)
{
    Tables& t = T();
    // Sizes run 1, 2, 4, 8. Growing before the search guarantees a null slot, which is why the
    // scan below has no bounds test: with four of four slots used, the vector grows to 8 and slot
    // 4 is taken.
    if (size_t(t.count) == t.sequences.size()) t.sequences.resize(t.sequences.empty() ? 1 : t.sequences.size() * 2);
    size_t slot = 0;
    while (t.sequences[slot]) ++slot;
    t.sequences[slot] = sequence;
    ++t.count;
    // Must equal the slot, since Sequence_Find returns this field rather than its position in the
    // loop.
    sequence->index = int32_t(slot);
    Asset_NamesChanged();
    GCContainer_Add(sequence);
    return sequence->index;
}

// The vector keeps its size, so other sequences keep their indices. The freed slot may go to a
// later sequence, and an old index then finds that one.
void Sequence_Remove(int32_t index)
{
    CSequence* s = Sequence_Get(index);
    if (!s) return;
    Tables& t = T();
    t.sequences[size_t(index)] = nullptr;
    --t.count;
    Asset_NamesChanged();
    GCContainer_Remove(s);
}

// Negative, too large and empty all come back as null, so callers can pass an unchecked index.
CSequence* Sequence_Get(int32_t index)
{
    const auto& s = T().sequences;
    return index >= 0 && size_t(index) < s.size() ? s[size_t(index)] : nullptr;
}

bool Sequence_Exists(int32_t index) { return Sequence_Get(index) != nullptr; }

// The text belongs to the sequence, so the pointer must not be kept past a change of its name or
// the end of the sequence.
const char* Sequence_Name(int32_t index)
{
    const CSequence* s = Sequence_Get(index);
    return s && s->name ? s->name->c_str() : nullptr;
}

int32_t Sequence_Find(const char* name)
{
    if (!name) return -1;
    for (const CSequence* s : T().sequences)
        if (s && s->name && *s->name == name) return s->index;
    return -1;
}

// The bound for a walk over the slots, which may meet empty ones: after three adds it is 4 while
// Sequence_Count gives 3.
int32_t Sequence_Capacity() { return int32_t(T().sequences.size()); }

int32_t Sequence_Count() { return T().count; }

// Compares addresses without reading the object. Sprites' own sequences are in another table and
// are not found here unless they were also added to this one.
bool Sequence_ContainsSequence(const VXObjectBase* object)
{
    for (const CSequence* s : T().sequences)
        if (s == object) return true;
    return false;
}

bool Sequence_Prepare()
{
    for (CSequence* s : T().sequences) {
        if (!s) continue;
        for (const auto& [event, id] : s->eventScripts) {
            // Guards the index into the seven member names.
            if (event < 0 || event > 6) continue;
            RValue method;
            // An id that yields no method leaves the member as it was, -1 from the constructor
            // unless something else set it.
            if (Method_FromFunctionId(&method, id) && method.Kind() == VALUE_OBJECT)
                s->AddValue(kSequenceEventMembers[event], &method, 0);
            RValue_Release(&method);
        }
        // Only the key in the first occupied slot of each moment is bound.
        IKeyframeStore* moments = s->momentKeyframes;
        for (int32_t i = 0; moments && i < moments->count; ++i) {
            CTrackKeyBase* first = moments->keyframes[i]->FirstChannelKey();
            // The key type has to be checked before the cast below, which does no checking itself.
            if (!first || first->keyType != kSeqKeyMoment) continue;  // a script's keyframe of another kind
            auto* key = static_cast<CMomentEventKey*>(first);
            if (key->eventName.empty()) continue;
            const int32_t id = ScriptId(key->eventName.c_str());
            RValue method;
            if (id >= 0 && Method_FromFunctionId(&method, id) && method.Kind() == VALUE_OBJECT) {
                key->AddReal("event", -1, 0);
                key->AddValue("event", &method, 0);
            }
            RValue_Release(&method);
            // Cleared whether or not a script was found, so a second preparation skips this key
            // through the empty test above.
            key->eventName.clear();
        }
    }
    return true;
}

int32_t Sequence_EventScriptId(const char* name) { return ScriptId(name); }

// --- Sprites' own sequences

void Sequence_SetSpriteSequence(int32_t sprite, CSequence* sequence)
{
    auto& map = T().spriteSequences;
    const auto it = map.find(sprite);
    if (it != map.end()) {
        // Setting the same sequence again returns before it would leave the kept-alive set.
        if (it->second == sequence) return;
        GCContainer_Remove(it->second);
        map.erase(it);
    }
    // Null only clears the sprite's entry.
    if (!sequence) return;
    map[sprite] = sequence;
    GCContainer_Add(sequence);
}

CSequence* Sequence_ForSprite(int32_t sprite)
{
    // Uses find, because operator[] would insert a null entry for a sprite that has none.
    const auto it = T().spriteSequences.find(sprite);
    return it == T().spriteSequences.end() ? nullptr : it->second;
}

int32_t Sequence_SpriteFrameAt(const CSequence* sequence, float time)
{
    CSequenceBaseTrack* frames = sequence ? sequence->SpriteFramesTrack() : nullptr;
    if (!frames) return -1;
    // For a looping sequence of length 4, a time of 5.5 is looked up at 1.5, which a keyframe at
    // frame 1 with length 1 covers.
    const CKeyframe* k = SequenceTrack_ActiveKeyframe(frames, sequence->WrapHeadPosition(time), sequence->length);
    const CTrackKeyBase* key = k ? k->FirstChannelKey() : nullptr;
    return key ? key->Asset() : -1;
}

// --- The keyframe under the head

CKeyframe* SequenceTrack_ActiveKeyframe(CSequenceBaseTrack* track, float head, float sequenceLength)
{
    const IKeyframeStore* store = track ? track->GetKeyframeStore() : nullptr;
    if (!store || store->count == 0) return nullptr;
    // The binary search needs the keyframes in ascending order of frame.
    CKeyframe* const* k = store->keyframes;
    const int32_t n = store->count;
    // The last keyframe starting at or before the head.
    CKeyframe* const* after =
        std::upper_bound(k, k + n, head, [](float h, const CKeyframe* kf) { return h < kf->frame; });
    if (after != k) {
        CKeyframe* at = *(after - 1);
        // The covered span excludes its end, and a stretched last keyframe has none. With
        // keyframes at 0 and 10, the first of length 5, a head of 7 falls in the gap and finds
        // nothing; if the first is stretched, it covers up to 10 and is returned.
        const float end = !at->stretch ? at->frame + at->length : after != k + n ? (*after)->frame : INFINITY;
        if (head < end) return at;
    }
    // A keyframe ending exactly at the sequence's end still shows there.
    CKeyframe* last = k[n - 1];
    // Needed because the span above excludes its end: in a sequence of length 15, a last keyframe
    // at 10 of length 5 would otherwise vanish at head 15.
    if (head == sequenceLength && !last->stretch && last->frame + last->length == sequenceLength) return last;
    return nullptr;
}

int32_t Keyframe_Asset(const CKeyframe* keyframe)
{
    if (!keyframe) return -1;
    // At most 16 keys are considered. Asset 0 is a valid answer; only negative ones are passed
    // over.
    CTrackKeyBase* keys[16];
    const int32_t n = keyframe->SortedKeys(keys, 16);
    for (int32_t i = 0; i < n; ++i)
        if (keys[i]->Asset() >= 0) return keys[i]->Asset();
    return -1;
}

// --- Instances

CSequenceInstance::CSequenceInstance()
    : audioStates(8, TrackPath_FreeKey<SequenceAudioMap::Entry>),
      instanceStates(8, TrackPath_FreeKey<SequenceInstanceMap::Entry>)
{
    kind = kObjectKindSequenceInstance;
    SequenceInstance_SetupProperties(this);
}

// The particles map needs no work here: its systems are freed by the caller beforehand, and its
// keys belong to the collector.
CSequenceInstance::~CSequenceInstance()
{
    audioStates.Clear();
    instanceStates.Clear();
}

void CSequenceInstance::BeforeDestroy()
{
    // Audio goes first, before the base starts its own work on the object.
    SequenceInstance_ReleaseAudio(this);
    VXObjectBase::BeforeDestroy();
}

bool CSequenceInstance::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // Each node marks the ones after it.
    if (activeTracks) activeTracks->Mark(force);
    // An entry may exist before its track has shown a key, hence the null test.
    for (auto& [track, made] : particles)
        if (made.key) made.key->Mark(force);
    return true;
}

int32_t SequenceInstance_Add(CSequenceInstance* instance)
{
    Tables& t = T();
    if (!instance) return -1;
    // The same growth rule as in Sequence_Add, so while the count is right the loop finds a slot
    // and the final -1 is not reached.
    if (size_t(t.instanceCount) == t.instances.size()) t.instances.resize(t.instances.empty() ? 1 : t.instances.size() * 2);
    for (size_t slot = 0; slot < t.instances.size(); ++slot) {
        if (t.instances[slot]) continue;
        instance->id = int32_t(slot);
        t.instances[slot] = instance;
        ++t.instanceCount;
        GCContainer_Add(instance);
        return int32_t(slot);
    }
    return -1;
}

// Ids are slots and get reused, so an id kept after its instance was removed may find a later one.
CSequenceInstance* SequenceInstance_Find(int32_t id)
{
    const Tables& t = T();
    return id >= 0 && size_t(id) < t.instances.size() ? t.instances[size_t(id)] : nullptr;
}

// The result points into the map and stays valid while other entries come and go, until its own
// entry is erased or the instance ends.
SequenceTrackParticles* TrackMap_Find(CSequenceInstance* instance, int32_t trackId)
{
    if (!instance) return nullptr;
    const auto it = instance->particles.find(trackId);
    return it == instance->particles.end() ? nullptr : &it->second;
}

void SequenceInstance_Remove(int32_t id)
{
    Tables& t = T();
    if (id < 0 || size_t(id) >= t.instances.size() || !t.instances[size_t(id)]) return;
    CSequenceInstance* instance = t.instances[size_t(id)];
    t.instances[size_t(id)] = nullptr;
    --t.instanceCount;
    // The container may be gone already, and then there is no set to leave.
    if (GCContainer_Get()) GCContainer_Remove(instance);
}

int32_t SequenceInstance_Capacity() { return int32_t(T().instances.size()); }

int32_t SequenceInstance_Count() { return T().instanceCount; }

void SequenceInstance_Evaluate(CSequenceInstance* instance, const CSequence& sequence, bool force)
{
    // The head is used as it stands, so it must have been wrapped beforehand. The node list is
    // passed by address so that the evaluation can change its first node.
    Sequence_EvaluateTracks(&instance->activeTracks, instance, nullptr, sequence.tracks, instance->headPosition,
                            sequence, force);
}

// The sequences themselves are the collector's: they leave the kept-alive
// set here and its final collection frees them.
void Sequence_FreeTable()
{
    Tables& t = T();
    // Read once for both loops; without a container the slots are simply dropped.
    const bool container = GCContainer_Get() != nullptr;
    for (CSequence* s : t.sequences)
        if (s && container) GCContainer_Remove(s);
    t.sequences.clear();
    t.count = 0;
    Asset_NamesChanged();
    for (CSequenceInstance* instance : t.instances)
        if (instance && container) GCContainer_Remove(instance);
    t.instances.clear();
    t.instanceCount = 0;
}

void Sequence_FreeSpriteSequences()
{
    Tables& t = T();
    if (GCContainer_Get())
        for (auto& [sprite, s] : t.spriteSequences) GCContainer_Remove(s);
    t.spriteSequences.clear();
}

// The tables stay usable afterwards: the next add starts again from a capacity of 1.
void Sequence_FreeAll()
{
    Sequence_FreeTable();
    Sequence_FreeSpriteSequences();
}
