// The sequence resource builtins: sequences made, found by object, slot
// and name, changed and destroyed; tracks, keyframes and keys made; the
// keyframe maps by track kind; each count error with its message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Curve_TestSupport.h"
#include "Sequence_TestSupport.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "sequence/Sequence_Builtins.h"

namespace {

// Drives the sequence builtins through the function table by name, and judges each by its result,
// the error text it raises and the state of the objects it touched. Every test goes through Call,
// which finds the builtin, runs it on a vector of arguments and picks the error out of s_errors;
// CallReal and CallObject unwrap what Call returns. Call empties s_errors before it runs the
// builtin, so an error has to be taken from the call that raised it and not after the next one.
// Keyframe queries answer with the index of a ds map, which MapKeys and MapReal read and the test
// then destroys.
class SequenceBuiltins : public SeqMemberFixture {
protected:
    void SetUp() override
    {
        SeqMemberFixture::SetUp();
        int id;
        // The lookup doubles as a probe: the builtins are registered only while sequence_create
        // cannot be found, so a later test in the same process does not register them again.
        if (!Function_Find("sequence_create", &id)) Sequence_RegisterBuiltins();
    }
    // Calls a builtin; the one error it raised goes to *error ("" for none).
    RValue Call(const char* name, std::vector<RValue> args, std::string* error = nullptr)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        s_errors.clear();
        // A builtin that leaves its result alone therefore yields undefined, which CallReal
        // reports as -12345 and CallObject as null.
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        // Call takes over its arguments and releases them once the builtin has returned, so
        // callers pass freshly made values and must not use them again. The result is not released
        // here; that is left to the caller.
        for (RValue& a : args) RValue_Release(&a);
        EXPECT_LE(s_errors.size(), 1u) << name;
        if (error) *error = s_errors.empty() ? "" : s_errors[0];
        return result;
    }
    double CallReal(const char* name, std::vector<RValue> args, std::string* error = nullptr)
    {
        RValue r = Call(name, std::move(args), error);
        // A result that is not a real becomes -12345. No expectation here uses that number, so a
        // wrong kind of result fails the comparison instead of passing as 0 or -1.
        const double d = r.Kind() == VALUE_REAL ? r.val : -12345;
        RValue_Release(&r);
        return d;
    }
    VXObjectBase* CallObject(const char* name, std::vector<RValue> args)
    {
        std::string error;
        RValue r = Call(name, std::move(args), &error);
        // For calls that must succeed: any error text fails the test here, and a result that is no
        // object comes back as null for the caller to assert on.
        EXPECT_EQ(error, "") << name;
        return r.Kind() == VALUE_OBJECT ? r.obj : nullptr;
    }
    static std::set<std::string> MapKeys(int32_t index)
    {
        // A set makes the comparison independent of the order in which the map hands out its keys.
        std::set<std::string> keys;
        CDS_Map* map = DsMap_GetByIndex(index);
        if (!map) return keys;
        for (const RValue* k = map->FindFirst(); k; k = map->FindNext(k)) keys.insert(RValue_StringText(k));
        return keys;
    }
    static double MapReal(int32_t index, const char* key)
    {
        RValue k = Str(key);
        // The index must name a live map, because the pointer is used without a check; MapKeys, by
        // contrast, gives an empty set for an unknown index. A missing key reads as -12345.
        DsMapEntry* e = DsMap_GetByIndex(index)->Find(&k);
        RValue_Release(&k);
        return e ? e->value.AsReal() : -12345;
    }
};

TEST_F(SequenceBuiltins, SequencesMadeFoundChangedAndDestroyed)
{
    auto* s = static_cast<CSequence*>(CallObject("sequence_create", {}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kObjectKindSequence);
    EXPECT_EQ(Sequence_Get(s->index), s);
    // The name is written straight to the object, so the lookups by name below do not depend on
    // the sequence_name builtin, which is tested later.
    s->name = "seq_made";
    // By object, slot and name alike.
    EXPECT_EQ(CallObject("sequence_get", {Obj(s)}), s);
    EXPECT_EQ(CallObject("sequence_get", {Real(s->index)}), s);
    EXPECT_EQ(CallObject("sequence_get", {Str("seq_made")}), s);
    EXPECT_EQ(CallReal("sequence_exists", {Obj(s)}), 1);
    // Unlike sequence_get, sequence_exists does not find a sequence by its name. A string counts
    // only when it spells the slot number, as the next line shows.
    EXPECT_EQ(CallReal("sequence_exists", {Str("seq_made")}), 0);
    EXPECT_EQ(CallReal("sequence_exists", {Str(std::to_string(s->index).c_str())}), 1);
    EXPECT_EQ(CallReal("sequence_exists", {Real(s->index + 1)}), 0);

    // Setters and getters.
    struct Case {
        const char* setter;
        RValue value;
        const char* getter;
        double read;
    };
    // A length loses its fraction, 12.7 reading back as 12, and negative lengths and frame rates
    // read back as 0. The rows run in order on one sequence, so each getter sees the value its own
    // row has just set.
    const Case cases[] = {
        {"sequence_length", Real(12.7), "sequence_get_length", 12},
        {"sequence_length", Real(-3), "sequence_get_length", 0},
        {"sequence_fps", Real(24), "sequence_get_fps", 24},
        {"sequence_fps", Real(-5), "sequence_get_fps", 0},
        {"sequence_loopmode", Real(2), "sequence_get_loopmode", 2},
    };
    for (const Case& c : cases) {
        std::string error;
        Call(c.setter, {Obj(s), c.value}, &error);
        EXPECT_EQ(error, "") << c.setter;
        // Written by object and read by name, so both ways of addressing must reach the same
        // sequence. The name has to stay seq_made until this loop is done.
        EXPECT_EQ(CallReal(c.getter, {Str("seq_made")}), c.read) << c.setter;
    }
    Call("sequence_name", {Real(s->index), Str("seq_renamed")});
    RValue name = Call("sequence_get_name", {Obj(s)});
    EXPECT_EQ(std::string(RValue_StringText(&name)), "seq_renamed");
    // The text is compared before the release, since the string belongs to the value.
    RValue_Release(&name);

    // Top-level track ids, head first.
    CSequenceBaseTrack* a = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* b = Track(kSeqTrackAudio);
    SetTracks(s, List(a, b));
    EXPECT_EQ(RealsOf(Call("sequence_get_tracks", {Obj(s)})), (std::vector<double>{double(a->trackId), double(b->trackId)}));

    // A sequence from the data file stays; a made one leaves the table and
    // names nothing after.
    CSequence* file = NewSequence(10, 30);
    file->fromDataFile = true;
    std::string error;
    // The refusal shows in three places: the result is -1, the error says why, and the slot still
    // holds the sequence.
    EXPECT_EQ(CallReal("sequence_destroy", {Obj(file)}, &error), -1);
    EXPECT_EQ(error, "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_EQ(Sequence_Get(file->index), file);
    // Saved before the call, so the table lookup afterwards does not rest on what destroying does
    // to the object's own index.
    const int32_t slot = s->index;
    Call("sequence_destroy", {Obj(s)}, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Sequence_Get(slot), nullptr);
    // The destroyed object is still passed as an argument from here on. Existence answers 0 and a
    // getter -1, while a second destroy and a lookup by the old name raise errors.
    EXPECT_EQ(CallReal("sequence_exists", {Obj(s)}), 0);
    EXPECT_EQ(CallReal("sequence_get_length", {Obj(s)}), -1);
    Call("sequence_destroy", {Obj(s)}, &error);
    EXPECT_EQ(error, "sequence_destroy() - specified sequence not valid");
    Call("sequence_get", {Str("seq_renamed")}, &error);
    EXPECT_EQ(error, "sequence_get() - specified sequence not valid");
    // A struct of another kind names nothing.
    EXPECT_EQ(CallReal("sequence_get_length", {Obj(a)}), -1);
}

TEST_F(SequenceBuiltins, TracksKeyframesAndKeysMade)
{
    auto* t = static_cast<CSequenceBaseTrack*>(CallObject("sequence_track_new", {Real(kSeqTrackColour)}));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->className, std::string("SequenceColourTrack"));
    ASSERT_NE(t->keyframeStore, nullptr);
    auto* clip = static_cast<CSequenceBaseTrack*>(CallObject("sequence_track_new", {Real(kSeqTrackClipMask)}));
    ASSERT_NE(clip, nullptr);
    // A clip mask track starts with neither a keyframe store nor a mask, whereas the colour track
    // above has its store from the start.
    EXPECT_EQ(clip->keyframeStore, nullptr);
    EXPECT_EQ(clip->mask, nullptr);

    auto* k = static_cast<CKeyframe*>(CallObject("sequence_keyframe_new", {Real(kSeqKeyMoment)}));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, kObjectKindKeyframe);
    EXPECT_EQ(k->keyType, kSeqKeyMoment);
    EXPECT_EQ(k->KeyCount(), 0);
    // The argument here is a track type, while sequence_keyframe_new above takes a key type.
    auto* key = static_cast<CTrackKeyBase*>(CallObject("sequence_keyframedata_new", {Real(kSeqTrackParticle)}));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->kind, kObjectKindTrackKey);
    EXPECT_EQ(key->className, std::string("SequenceParticleKeyframeData"));

    // Arguments are kept as plain doubles and turned into values row by row, because Call releases
    // whatever it is given.
    struct Refusal {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    };
    // A row fails either on an unsupported type number or on the argument count, with too few or
    // too many. Messages are compared whole, and their prefix need not be the name called:
    // sequence_track_new reports as sequencetrack_new().
    const Refusal refusals[] = {
        {"sequence_track_new", {12}, "Unsupported track type"},
        {"sequence_track_new", {16}, "Unsupported track type"},
        {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", {8}, "Unsupported keyframe type"},
        {"sequence_keyframe_new", {1, 2}, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", {12}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", {}, "sequencekeyframedata_new() - requires a type parameter"},
        {"sequence_exists", {}, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get_length", {1, 2}, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", {}, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", {}, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_get_name", {}, "sequence_get_name() - wrong number of arguments"},
        {"sequence_length", {1}, "sequence_length() - wrong number of arguments"},
        {"sequence_fps", {1}, "sequence_fps() - wrong number of arguments"},
        {"sequence_loopmode", {1}, "sequence_loopmode() - wrong number of arguments"},
        {"sequence_name", {1}, "sequence_name() - wrong number of arguments"},
        {"sequence_get_tracks", {}, "sequence_get_tracks() - wrong number of arguments"},
        {"sequence_track_get_name", {}, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_type", {}, "sequence_track_get_type() - wrong number of arguments"},
        {"sequence_track_get_tracks", {1, 2}, "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_numkeyframes", {}, "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_animcurves", {}, "sequence_track_get_animcurves() - wrong number of arguments"},
        {"sequence_track_get_keyframe", {1}, "sequence_track_get_keyframe() - wrong number of arguments"},
        {"sequence_destroy", {}, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_get", {}, "sequence_get() - requires a sequence ID"},
    };
    for (const Refusal& r : refusals) {
        std::vector<RValue> args;
        for (double d : r.args) args.push_back(Real(d));
        std::string error;
        RValue result = Call(r.builtin, std::move(args), &error);
        EXPECT_EQ(error, r.message) << r.builtin;
        RValue_Release(&result);
    }
}

TEST_F(SequenceBuiltins, TrackQueriesAndKeyframeMaps)
{
    // Key(2, 8, 5) comes back in the map below as key 2, length 8 and sequence_index 5.
    CSequenceBaseTrack* nested = Track(kSeqTrackSequence, {Key(2, 8, 5)});
    CSequenceBaseTrack* child = Track(kSeqTrackAudio);
    CSequenceBaseTrack* graphic = Track(kSeqTrackGraphic, {Key(0, 4, 3)}, List(nested, child));
    graphic->name = "mover";
    // The track is named by its id here and by object in the queries that follow; both are
    // accepted.
    RValue name = Call("sequence_track_get_name", {Real(graphic->trackId)});
    EXPECT_EQ(std::string(RValue_StringText(&name)), "mover");
    RValue_Release(&name);
    EXPECT_EQ(CallReal("sequence_track_get_type", {Obj(graphic)}), kSeqTrackGraphic);
    EXPECT_EQ(RealsOf(Call("sequence_track_get_tracks", {Obj(graphic)})),
              (std::vector<double>{double(nested->trackId), double(child->trackId)}));
    EXPECT_EQ(CallReal("sequence_track_get_numkeyframes", {Obj(graphic)}), 1);
    // An id that names no track counts 0 keyframes and raises no error that this test looks at.
    EXPECT_EQ(CallReal("sequence_track_get_numkeyframes", {Real(-7)}), 0);

    // A sequence key's map: exactly the four common keys and its sequence.
    const int32_t map = int32_t(CallReal("sequence_track_get_keyframe", {Obj(nested), Real(0)}));
    // A failed query gives -1, so this stops the test before MapReal would use a map that does not
    // exist.
    ASSERT_GE(map, 0);
    EXPECT_EQ(MapKeys(map), (std::set<std::string>{"key", "length", "stretch", "disabled", "sequence_index"}));
    EXPECT_EQ(MapReal(map, "key"), 2);
    EXPECT_EQ(MapReal(map, "length"), 8);
    EXPECT_EQ(MapReal(map, "sequence_index"), 5);
    // The map remains in the table until someone destroys it, so each successful query here is
    // paired with a destroy.
    DsMap_DestroyIndex(map);
    const int32_t sprite = int32_t(CallReal("sequence_track_get_keyframe", {Obj(graphic), Real(0)}));
    EXPECT_EQ(MapReal(sprite, "sprite_index"), 3);
    DsMap_DestroyIndex(sprite);
    // The track has one keyframe, so 0 is the only valid index; these two lie just below and just
    // above it.
    for (double index : {-1.0, 1.0}) EXPECT_EQ(CallReal("sequence_track_get_keyframe", {Obj(graphic), Real(index)}), -1);
    CSequenceBaseTrack* frames = Track(kSeqTrackSpriteFrames, {Key(0, 1, 2)});
    // Index 0 is valid here, yet the answer is -1: a sprite frames track has keyframes but no map
    // for them.
    EXPECT_EQ(CallReal("sequence_track_get_keyframe", {Obj(frames), Real(0)}), -1);

    // A real track's own curves, by id; its key names one of them.
    CSequenceBaseTrack* real = Track(kSeqTrackReal);
    std::vector<double> ids;
    for (int i = 0; i < 3; ++i) {
        CAnimCurve* c = Curve({Channel(0, {{0, 0}, {1, 1}})});
        real->AddOwnCurve(c);
        // Collected in the order the curves are added, which is the order the query must return.
        ids.push_back(c->index);
    }
    EXPECT_EQ(RealsOf(Call("sequence_track_get_animcurves", {Obj(real)})), ids);
    // The key refers to the middle one of three curves, so a mix-up with the first or last would
    // show. Its value 0.5 is exact as a float, which lets the map value be compared without a
    // tolerance.
    AddParamKeyframe(real, 0, 1, false, {ParamKey{0, 0.5f, 0, -1, real->ownedCurves[1]}});
    const int32_t curve = int32_t(CallReal("sequence_track_get_keyframe", {Obj(real), Real(0)}));
    EXPECT_EQ(MapReal(curve, "value"), 0.5);
    EXPECT_EQ(MapReal(curve, "curve_index"), ids[1]);
    DsMap_DestroyIndex(curve);
}

}  // namespace
