// The sequence builtins (see Sequence_Builtins.h). A sequence argument is
// a sequence object held by the sequence table, a name looked up among the
// table's sequences, or any other value read as a slot of the table; a
// track argument is a track object or a track id. Objects of another kind,
// and sequences no longer in the table, name nothing.
#include "sequence/Sequence_Builtins.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sequence/AnimCurve_Builtins.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_PropertySupport.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// The two object parameters go unnamed because no function here uses them. A handler typically
// writes its failure value into result first, so that each early return leaves that value behind,
// and overwrites it once the arguments have held up. The argument count is tested before args is
// read.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void Real(RValue& result, double v)
{
    // Releasing first lets a handler call this twice on one result: the failure value goes in at
    // the start and the real answer replaces it later.
    RValue_Release(&result);
    result.InitReal(v);
}

CSequence* SequenceArg(RValue* args, int n)
{
    // The kind and the table are both checked before the cast. A sequence object that was taken
    // out of the table is refused here even while a script still holds it.
    if (args[n].Kind() == VALUE_OBJECT)
        return args[n].obj && args[n].obj->kind == kObjectKindSequence && Sequence_ContainsSequence(args[n].obj)
                   ? static_cast<CSequence*>(args[n].obj)
                   : nullptr;
    // Text is tried before the slot reading, so a string "3" looks for a sequence named 3 and not
    // for slot 3. F_SequenceExists reads strings the other way.
    if (args[n].Kind() == VALUE_STRING) return Sequence_Get(Sequence_Find(RValue_StringText(&args[n])));
    return Sequence_Get(VXGI32(args, n));
}

CSequenceBaseTrack* TrackArg(RValue* args, int n)
{
    // Unlike a sequence, a track object is checked for its kind only; it need not belong to a
    // sequence in the table, so a track fresh from F_SequenceTrackNew can be read at once.
    if (args[n].Kind() == VALUE_OBJECT)
        return args[n].obj && args[n].obj->kind == kObjectKindSequenceTrack
                   ? static_cast<CSequenceBaseTrack*>(args[n].obj)
                   : nullptr;
    return SequenceTrack_Find(VXGI32(args, n));
}

void ObjectResult(RValue& result, VXObjectBase* object) { sequence_property::ObjectValue(result, object); }

void StringResult(RValue& result, const std::string& text)
{
    // Drops whatever the result held, often the handler's -1, before the text takes its place.
    RValue_Release(&result);
    RValue_InitString(&result, text.c_str());
}

template <class T, class F>
void ArrayResult(RValue& result, const std::vector<T>& items, F&& value)
{
    // The old value is dropped before the array is made in its place. Each item then becomes one
    // real through the value callback, in the vector's order, and an empty vector asks for an
    // array of length 0. If the length can't be set, the function stops before touching an
    // element.
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, int32_t(items.size()))) return;
    for (size_t i = 0; i < items.size(); ++i) array->ElementAt(int32_t(i))->InitReal(value(items[i]));
}

// A count error that, as the table asks, goes on with argument 0 when
// there is one. False when there is none to go on with.
bool GoesOn(int argc, int wanted, const char* message)
{
    // With wanted 1, a call with two arguments raises the message and still returns true, so the
    // handler works on argument 0 and ignores the rest. A call with none returns false, which
    // keeps args[0] from being read.
    if (argc == wanted) return true;
    Error_Raise("%s", message);
    return argc > 0;
}

// The strict form of the count check: any mismatch ends the call, even when there are arguments
// enough to go on with.
bool CountIs(int argc, int wanted, const char* message)
{
    if (argc == wanted) return true;
    Error_Raise("%s", message);
    return false;
}

// --- Sequences

BUILTIN(F_SequenceCreate)
{
    auto* s = new CSequence();
    // SequenceArg accepts only objects the table contains, so the new sequence has to be added
    // before a script can use it with the other builtins.
    Sequence_Add(s);
    ObjectResult(result, s);
}

BUILTIN(F_SequenceDestroy)
{
    // The result stays -1 on every path, a successful removal included, so a script can't tell
    // from it whether the sequence went.
    Real(result, -1);
    if (!GoesOn(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) {
        Error_Raise("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences that came with the data file are refused before anything is changed; only those
    // made at run time go on to the removal.
    if (s->fromDataFile) {
        Error_Raise("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    // Removal goes by the sequence's own slot, not by the argument, which may have been an object
    // or a name.
    Sequence_Remove(s->index);
}

// By object or slot only: a string counts only when it reads as a number.
BUILTIN(F_SequenceExists)
{
    // Three answers are possible: -1 for a wrong argument count, otherwise 1 or 0. An unknown
    // sequence is an ordinary 0 here and raises no message.
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    const RValue& v = args[0];
    bool exists = false;
    if (v.Kind() == VALUE_OBJECT) {
        exists = v.obj && v.obj->kind == kObjectKindSequence && Sequence_ContainsSequence(v.obj);
    } else if (v.Kind() == VALUE_STRING) {
        const char* text = RValue_StringText(&v);
        char* end = nullptr;
        // With null or empty text strtol isn't called, end stays null and the test below fails.
        const long slot = text && *text ? std::strtol(text, &end, 10) : -1;
        // The number must run to the end of the text: "12" asks for slot 12, while "12a" leaves
        // end on the letter and gives 0. The range is tested before the cast because long can be
        // wider than 32 bits, and a cut-off value could name a slot that is in use.
        exists = end && *end == 0 && slot >= 0 && slot <= INT32_MAX && Sequence_Exists(int32_t(slot));
    } else {
        exists = Sequence_Exists(VXGI32(args, 0));
    }
    Real(result, exists ? 1 : 0);
}

BUILTIN(F_SequenceGet)
{
    // Works as a validity check and a conversion in one: a slot or a name comes back as the
    // sequence object, and an object in the table comes back as itself.
    Real(result, -1);
    if (!GoesOn(argc, 1, "sequence_get() - requires a sequence ID")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) {
        Error_Raise("sequence_get() - specified sequence not valid");
        return;
    }
    ObjectResult(result, s);
}

// One body for the getters that return a plain number. The message and the reading function are
// template arguments, so each instantiation is a function of its own with the builtin signature
// and can go straight into the registration table. An unknown sequence gives -1 without a message.
template <const char* Message, double (*Read)(const CSequence&)>
void SequenceGetter(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Real(result, -1);
    if (!CountIs(argc, 1, Message)) return;
    if (const CSequence* s = SequenceArg(args, 0)) Real(result, Read(*s));
}

// Named arrays because a string literal can't be a template argument; SequenceGetter takes the
// address of these.
constexpr char kGetLength[] = "sequence_get_length() - wrong number of arguments";
constexpr char kGetFps[] = "sequence_get_fps() - wrong number of arguments";
constexpr char kGetLoopmode[] = "sequence_get_loopmode() - wrong number of arguments";
double LengthOf(const CSequence& s) { return s.length; }
double FpsOf(const CSequence& s) { return s.playbackSpeed; }
double LoopmodeOf(const CSequence& s) { return s.loopmode; }

BUILTIN(F_SequenceGetName)
{
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_get_name() - wrong number of arguments")) return;
    // A sequence that was never named gives an empty string, which sets it apart from an unknown
    // sequence, whose result stays -1.
    if (const CSequence* s = SequenceArg(args, 0)) StringResult(result, s->name.value_or(std::string()));
}

// Whole frames; a negative length is 0.
BUILTIN(F_SequenceLength)
{
    Real(result, -1);
    if (!CountIs(argc, 2, "sequence_length() - wrong number of arguments")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) return;
    // The value is read as an integer before it is stored as a float, so a script can't set a
    // fractional length this way.
    const int32_t length = VXGI32(args, 1);
    s->length = float(length < 0 ? 0 : length);
    s->MarkChanged();
}

BUILTIN(F_SequenceFps)
{
    if (!CountIs(argc, 2, "sequence_fps() - wrong number of arguments")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) return;
    const float fps = VXGF(args, 1);
    // The comparison is written so that a NaN fails it as well: zero, negative and NaN speeds are
    // all stored as 0.
    s->playbackSpeed = fps > 0 ? fps : 0;
    s->MarkChanged();
}

// Unchecked: the player treats an unknown mode as playing once.
BUILTIN(F_SequenceLoopmode)
{
    if (!CountIs(argc, 2, "sequence_loopmode() - wrong number of arguments")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) return;
    s->loopmode = VXGI32(args, 1);
    s->MarkChanged();
}

BUILTIN(F_SequenceName)
{
    if (!CountIs(argc, 2, "sequence_name() - wrong number of arguments")) return;
    CSequence* s = SequenceArg(args, 0);
    if (!s) return;
    const char* name = VXGS(args, 1);
    s->name = std::string(name ? name : "");
    // Sequences are also found by name, so the notice follows once the new name is in place.
    Asset_NamesChanged();
}

// Ids of one level of a track list, in list order. The walk follows nextTrack only, so child
// tracks are left out; a script reaches those by passing a track id from here to
// sequence_track_get_tracks. A null head gives an empty list.
std::vector<int32_t> TrackIds(const CSequenceBaseTrack* head)
{
    std::vector<int32_t> ids;
    for (const CSequenceBaseTrack* t = head; t; t = t->nextTrack) ids.push_back(t->trackId);
    return ids;
}

// The value callback that ArrayResult needs for plain ids; a double holds each 32-bit integer
// exactly.
double Number(int32_t v) { return v; }

BUILTIN(F_SequenceGetTracks)
{
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_get_tracks() - wrong number of arguments")) return;
    if (const CSequence* s = SequenceArg(args, 0)) ArrayResult(result, TrackIds(s->tracks), Number);
}

BUILTIN(F_SequenceGetObjects)
{
    Real(result, -1);
    if (argc != 1) {
        Error_Raise("sequence_get_objects() - wrong number of arguments");
        return;
    }
    const CSequence* sequence = SequenceArg(args, 0);
    if (!sequence) return;
    // An unknown sequence has already returned with -1, so a sequence that uses no objects can be
    // told apart by its empty array.
    const std::vector<int32_t> objects = sequence->GetObjects();
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, int32_t(objects.size()))) return;
    for (size_t i = 0; i < objects.size(); ++i) array->ElementAt(int32_t(i))->InitReal(objects[i]);
}

BUILTIN(F_SequenceInstanceOverrideObject)
{
    Real(result, -1);
    if (argc != 3) {
        Error_Raise("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    // Only an object value will do; there is no lookup of instances by number or name, and the
    // kind test has to pass before the cast below.
    VXObjectBase* o = args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr;
    if (!o || o->kind != kObjectKindSequenceInstance) {
        Error_Raise("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(o);
    // The instance refers to its sequence by slot, so the sequence has to be fetched anew. If the
    // slot gives none, the call ends quietly with -1.
    const CSequence* sequence = Sequence_Get(instance->sequence);
    if (!sequence) return;
    const int32_t object = VXGI32(args, 1), replacement = VXGI32(args, 2);
    // The scope object lives until the function returns and so spans the setup call below. Keep it
    // a named local: as an unnamed temporary it would end before that call.
    SequenceStackScope scope(sequence);
    // The call starts at the head of the sequence's track list and names the object to be replaced
    // and its replacement. The result stays -1 afterwards as well.
    SequenceInstance_SetupTrackInstances(instance, sequence->tracks, object, replacement, -1);
}

// --- Tracks

BUILTIN(F_SequenceTrackNew)
{
    Real(result, -1);
    if (!GoesOn(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
    // A type the track maker doesn't support comes back as null, which becomes a script error here
    // and never reaches ObjectResult.
    CSequenceBaseTrack* t = SequenceTrack_New(VXGI32(args, 0));
    if (!t) {
        Error_Raise("Unsupported track type");
        return;
    }
    ObjectResult(result, t);
}

BUILTIN(F_SequenceTrackGetName)
{
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_name() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* t = TrackArg(args, 0)) StringResult(result, t->name);
}

BUILTIN(F_SequenceTrackGetType)
{
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_type() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* t = TrackArg(args, 0)) Real(result, t->type);
}

// Its count message names sequence_track_get_numkeyframes, as it always has.
BUILTIN(F_SequenceTrackGetTracks)
{
    // The default is 0, not an empty array, so an unknown track gives a number where a track
    // without children gives an array of length 0.
    Real(result, 0);
    if (!CountIs(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* t = TrackArg(args, 0)) ArrayResult(result, TrackIds(t->tracks), Number);
}

BUILTIN(F_SequenceTrackGetNumKeyframes)
{
    // An unknown track and a track without keyframes both give 0.
    Real(result, 0);
    if (!CountIs(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
    if (CSequenceBaseTrack* t = TrackArg(args, 0)) Real(result, t->GetNumKeyframes());
}

BUILTIN(F_SequenceTrackGetAnimcurves)
{
    Real(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_animcurves() - wrong number of arguments")) return;
    const CSequenceBaseTrack* t = TrackArg(args, 0);
    if (!t) return;
    // Empty entries are filtered out first because the callback given to ArrayResult dereferences
    // each item. The array can therefore be shorter than ownedCurves, and positions in the two
    // need not agree.
    std::vector<const CAnimCurve*> curves;
    for (const CAnimCurve* c : t->ownedCurves)
        if (c) curves.push_back(c);
    // These are the same ids that CurveIdOf reports for an embedded curve, so a script can match a
    // keyframe's curve_index against this list.
    ArrayResult(result, curves, [](const CAnimCurve* c) { return double(c->index); });
}

// A real key's curve: an embedded one by its id among the track's own
// curves, else the table's at the key's index; -1 when neither is found.
int32_t CurveIdOf(const CSequenceBaseTrack& track, const CCurveTrackKey& key)
{
    // A key with an embedded curve never falls back to its table index: if the track's own curves
    // don't include that curve, the answer is -1.
    if (key.hasEmbeddedCurve && key.embeddedCurve) {
        for (const CAnimCurve* c : track.ownedCurves)
            if (c == key.embeddedCurve) return c->index;
        return -1;
    }
    // The index is passed on only if it still leads to a curve, so a key whose table curve is gone
    // reads as -1.
    return key.TableCurve() ? key.curveIndex : -1;
}

// The map's kind-dependent keys from the keyframe's first key; false for
// track types that give no map.
bool AddKeyEntries(int32_t map, const CSequenceBaseTrack& track, const CTrackKeyBase* key)
{
    auto real = [&](const char* name, double v) { DsMap_AddRealByIndex(map, name, v); };
    auto text = [&](const char* name, const std::string& v) { DsMap_AddStringByIndex(map, name, v.c_str()); };
    // A null key counts as type 0, so the comparison below also guards the casts in the switch.
    const int32_t type = key ? key->keyType : 0;
    // The casts below go by the key's type alone. A key that doesn't match its track is turned
    // down before anything is added to the map.
    if (type != track.type) return false;
    switch (type) {
    case kSeqTrackGraphic: real("sprite_index", static_cast<const CGraphicTrackKey*>(key)->spriteIndex); return true;
    case kSeqTrackAudio: {
        const auto* k = static_cast<const CAudioTrackKey*>(key);
        real("sound_index", k->soundIndex);
        real("emitter_index", k->emitterIndex);
        real("mode", k->playbackMode);
        return true;
    }
    case kSeqTrackReal: {
        const auto* k = static_cast<const CRealTrackKey*>(key);
        real("value", k->value);
        // The stored value is given next to the curve's id, with no evaluation of the curve; -1
        // means there is no curve to be found.
        real("curve_index", CurveIdOf(track, *k));
        return true;
    }
    case kSeqTrackColour: real("value", static_cast<const CColorTrackKey*>(key)->colour); return true;
    case kSeqTrackBool: real("value", static_cast<const CBoolTrackKey*>(key)->value ? 1 : 0); return true;
    case kSeqTrackString: text("value", static_cast<const CStringTrackKey*>(key)->value); return true;
    case kSeqTrackSequence: real("sequence_index", static_cast<const CSequenceTrackKey*>(key)->sequenceIndex); return true;
    case kSeqTrackInstance: real("object_index", static_cast<const CInstanceTrackKey*>(key)->objectIndex); return true;
    case kSeqTrackText: {
        const auto* k = static_cast<const CTextTrackKey*>(key);
        text("text", k->text);
        real("wrap", k->wrap ? 1 : 0);
        // Both alignments share one integer: the vertical one sits in bits 8 to 15, the horizontal
        // one in the lowest 8. An alignment of 0x0201 gives alignmentV 2 and alignmentH 1.
        real("alignmentV", (k->alignment >> 8) & 0xFF);
        real("alignmentH", k->alignment & 0xFF);
        real("font_index", k->fontIndex);
        return true;
    }
    case kSeqTrackParticle:
        real("particle_index", static_cast<const CParticleTrackKey*>(key)->particleSystemIndex);
        return true;
    default: return false;
    }
}

BUILTIN(F_SequenceTrackGetKeyframe)
{
    Real(result, -1);
    if (!CountIs(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
    CSequenceBaseTrack* t = TrackArg(args, 0);
    const int32_t index = VXGI32(args, 1);
    // A null track, a negative index or a track without a keyframe store leads to a null keyframe,
    // and the result stays -1 with no message.
    const IKeyframeStore* store = t && index >= 0 ? t->GetKeyframeStore() : nullptr;
    const CKeyframe* keyframe = store ? store->At(index) : nullptr;
    if (!keyframe) return;
    // Only the first channel's key is described; a keyframe with keys on further channels shows
    // none of them in the map.
    const CTrackKeyBase* key = keyframe->FirstChannelKey();
    // Only the kinds that give a map make one.
    switch (key ? key->keyType : 0) {
    case kSeqTrackSpriteFrames:
    case kSeqKeyMessageEvent:
    case kSeqKeyMoment:
    case 0: return;
    default: break;
    }
    // Like the switch above, this must come before CreateDsMap: a map made first and then not
    // returned would stay allocated with no id for the script to free it by.
    if (key->keyType != t->type) return;
    // The leading 4 is the number of entries that follow, each a name, a number and a text pointer
    // that is null for numeric entries. Adding an entry means raising the count too.
    const int32_t map = CreateDsMap(4, "key", double(keyframe->frame), nullptr, "length", double(keyframe->length),
                                    nullptr, "stretch", keyframe->stretch ? 1.0 : 0.0, nullptr, "disabled",
                                    keyframe->disabled ? 1.0 : 0.0, nullptr);
    // The answer can be ignored because the type match is already settled. A type that the switch
    // there doesn't know would leave the map with the four common entries.
    AddKeyEntries(map, *t, key);
    // The script receives the map's id, and nothing here keeps or frees the map, so destroying it
    // is up to the script.
    Real(result, map);
}

// --- Keyframes and their keys

bool IsKeyframeKind(int32_t type)
{
    // Wider than the set F_SequenceTrackGetKeyframe can describe: sprite frames, message events
    // and moments can be made here, yet reading them back through that function gives -1.
    switch (type) {
    case kSeqTrackGraphic:
    case kSeqTrackAudio:
    case kSeqTrackReal:
    case kSeqTrackColour:
    case kSeqTrackBool:
    case kSeqTrackString:
    case kSeqTrackSequence:
    case kSeqTrackSpriteFrames:
    case kSeqTrackInstance:
    case kSeqKeyMessageEvent:
    case kSeqKeyMoment:
    case kSeqTrackText:
    case kSeqTrackParticle: return true;
    default: return false;
    }
}

BUILTIN(F_SequenceKeyframeNew)
{
    Real(result, -1);
    if (!GoesOn(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
    const int32_t type = VXGI32(args, 0);
    if (!IsKeyframeKind(type)) {
        Error_Raise("Unsupported keyframe type");
        return;
    }
    // The type is vetted first, so a CKeyframe is never constructed for a kind outside the list
    // above.
    ObjectResult(result, new CKeyframe(type));
}

BUILTIN(F_SequenceKeyframedataNew)
{
    Real(result, -1);
    if (!GoesOn(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
    const int32_t type = VXGI32(args, 0);
    // The maker is called for listed kinds only. A refused kind and a maker that returns null end
    // in the same error.
    CTrackKeyBase* key = IsKeyframeKind(type) ? SequenceKey_New(type) : nullptr;
    if (!key) {
        Error_Raise("Unsupported keyframe type");
        return;
    }
    ObjectResult(result, key);
}

}  // namespace

void Sequence_RegisterBuiltins()
{
    // One row per builtin. The argument count is given to the function table, and the handlers
    // still test argc themselves, so a changed signature has to be altered in both places.
    struct Entry {
        const char* name;
        BuiltinFunction function;
        int argumentCount;
    };
    // Generic because the tables differ in length and each is an array type of its own; rows are
    // registered in the order they are written.
    auto add = [](const auto& entries) {
        for (const Entry& e : entries) Function_Add(e.name, e.function, e.argumentCount, 0);
    };
    // Order carries meaning in these tables, so a new row changes the position of every builtin
    // registered after it, the curve builtins included.
    static constexpr Entry kQueries[] = {
        {"sequence_length", F_SequenceLength, 2},
        {"sequence_fps", F_SequenceFps, 2},
        {"sequence_loopmode", F_SequenceLoopmode, 2},
        {"sequence_name", F_SequenceName, 2},
        {"sequence_get_length", SequenceGetter<kGetLength, LengthOf>, 1},
        {"sequence_get_fps", SequenceGetter<kGetFps, FpsOf>, 1},
        {"sequence_get_loopmode", SequenceGetter<kGetLoopmode, LoopmodeOf>, 1},
        {"sequence_get_name", F_SequenceGetName, 1},
        {"sequence_get_tracks", F_SequenceGetTracks, 1},
        {"sequence_track_get_name", F_SequenceTrackGetName, 1},
        {"sequence_track_get_type", F_SequenceTrackGetType, 1},
        {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1},
        {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1},
        {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2},
        {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1},
    };
    static constexpr Entry kTable[] = {
        {"sequence_create", F_SequenceCreate, 0},
        {"sequence_destroy", F_SequenceDestroy, 1},
        {"sequence_get", F_SequenceGet, 1},
        {"sequence_exists", F_SequenceExists, 1},
    };
    static constexpr Entry kMakers[] = {
        {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
        {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1},
        {"sequence_track_new", F_SequenceTrackNew, 1},
        {"sequence_get_objects", F_SequenceGetObjects, 1},
        {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
    };
    // The curves' runs sit between the sequences' in the group's order.
    add(kQueries);
    AnimCurve_RegisterQueryBuiltins();
    add(kTable);
    AnimCurve_RegisterMakerBuiltins();
    add(kMakers);
}
