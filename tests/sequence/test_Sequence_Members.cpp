// The script members of sequences, tracks and keyframe stores: the
// sequence's eleven with their floors and console refusals, the track
// classes with flags, links, clip-mask parts and interpolation, the
// keyframe replacement that takes any keyframe, and the track lists that
// never share a track or close a loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Curve_TestSupport.h"
#include "Sequence_TestSupport.h"
#include "host/Console.h"
#include "script/GC_Main.h"
#include "script/Object_Semantics.h"
#include "sequence/Sequence_Keyframes.h"

namespace {

// The tests set and read members of sequences, tracks and keyframe stores through Put and Get, and
// compare the results with the linked C++ lists and fields. Refusals reach a test in two ways: as
// script errors, which TakeError reads and clears, and as console lines, which ConsoleCapture
// collects. Several tests run a table of writes on one object, so a refused row is judged by the
// value an earlier row left, and the rows cannot be reordered freely. Some end in a full
// collection to see that the lists still hold what they were given.
class SequenceMembers : public SeqMemberFixture {
protected:
    // A keyframe of a key type with one key on channel 0, in no store.
    static CKeyframe* Keyframe(int32_t keyType, float frame = 0)
    {
        SequenceChannelMap* map = SequenceChannelMap_New();
        CTrackKeyBase* key = SequenceKey_New(keyType);
        key->channel = 0;
        map->Insert(0, key);
        auto* k = new CKeyframe(keyType, map);
        k->frame = frame;
        return k;
    }
    static std::vector<float> Frames(const IKeyframeStore* store)
    {
        std::vector<float> frames;
        for (int32_t i = 0; i < store->count; ++i) frames.push_back(store->keyframes[i]->frame);
        return frames;
    }
    std::string TakeError()
    {
        // Clearing after the read lets a later s_errors.empty() check speak for the writes made
        // since, and keeps a test from matching an old message.
        std::string e = LastError();
        s_errors.clear();
        return e;
    }
    static std::string Text(VXObjectBase* o, const char* name)
    {
        RValue v = Get(o, name);
        std::string text = v.Kind() == VALUE_STRING ? RValue_StringText(&v) : "<not a string>";
        RValue_Release(&v);
        return text;
    }
};

TEST_F(SequenceMembers, SequenceMembersKeepTheirRanges)
{
    ConsoleCapture console;
    auto* s = new CSequence();
    EXPECT_EQ(s->className, std::string("Sequence"));
    ASSERT_NE(s->prototype, nullptr);
    EXPECT_EQ(s->prototype->className, std::string("SequencePrototype"));
    // A new sequence: empty lists.
    for (const char* list : {"messageEventKeyframes", "momentKeyframes", "tracks"}) {
        RValue v = Get(s, list);
        ASSERT_EQ(v.Kind(), uint32_t(VALUE_ARRAY)) << list;
        EXPECT_EQ(v.arr->Length(), 0) << list;
        RValue_Release(&v);
    }

    struct Case {
        const char* member;
        RValue value;
        double read;
        const char* console;
    };
    // The rows run in order on one sequence. The refused loopmode writes of 3 and -1 read 2
    // because the first row stored 2; 1.9 is truncated to 1, and the string "0" is converted.
    // playbackSpeedType 2 is refused while the member still has its initial 0. A length or volume
    // below 0 becomes 0 without a message, while playbackSpeed and xorigin may be negative.
    const Case cases[] = {
        {"loopmode", Real(2), 2, ""},
        {"loopmode", Real(3), 2, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", Real(-1), 2, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"loopmode", Real(1.9), 1, ""},
        {"loopmode", Str("0"), 0, ""},
        {"playbackSpeedType", Real(2), 0,
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"playbackSpeedType", Real(1), 1, ""},
        {"length", Real(-5), 0, ""},
        {"length", Real(std::nan("")), 0, ""},
        {"length", Real(12.5), 12.5, ""},
        {"volume", Real(-1), 0, ""},
        {"volume", Real(0.5), 0.5, ""},
        {"volume", Real(0), 0, ""},
        {"playbackSpeed", Real(-10), -10, ""},
        {"playbackSpeed", Real(0.1), double(0.1f), ""},
        {"xorigin", Real(-3.25), -3.25, ""},
        {"yorigin", Str("7"), 7, ""},
    };
    for (const Case& c : cases) {
        Put(s, c.member, c.value);
        EXPECT_EQ(GetReal(s, c.member), c.read) << c.member;
        EXPECT_EQ(console.Take(), c.console) << c.member;
    }
    Put(s, "name", Real(12));
    EXPECT_EQ(Text(s, "name"), "12");
    // The out-of-range writes above were reported on the console alone; they raise no script
    // error.
    EXPECT_TRUE(s_errors.empty());

    Get(s, "name", 0);
    EXPECT_EQ(TakeError(), "trying to index a property which is not an array");
    // The last volume row stored 0, so reading 0 after this shows that the indexed write of 3 did
    // not get through.
    Put(s, "volume", Real(3), 0);
    EXPECT_EQ(TakeError(), "trying to index a property which is not an array");
    EXPECT_EQ(GetReal(s, "volume"), 0);
    // A sequence's keyframe list takes no index although it reads as an array, unlike the
    // sequence's tracks or a track's keyframes.
    Get(s, "momentKeyframes", 0);
    EXPECT_EQ(TakeError(), "trying to index a property which is not an array");
}

TEST_F(SequenceMembers, SequenceTrackListsReadBackReversed)
{
    auto* s = new CSequence();
    CSequenceBaseTrack* a = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* b = Track(kSeqTrackAudio);
    CSequenceBaseTrack* c = Track(kSeqTrackGroup);
    // A sequence's list reads back in the opposite order of the array written: a, b, c gives c, b,
    // a, and index 0 is c. A track's child list keeps the array's order, so code that copies one
    // to the other must allow for the difference.
    Put(s, "tracks", Array({Obj(a), Obj(b), Obj(c)}));
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{c, b, a}));
    EXPECT_EQ(Get(s, "tracks", 0).obj, c);
    Get(s, "tracks", 3);
    EXPECT_EQ(TakeError(), "trying to access index 3 from an array with 3 elements");
    // Refusals leave the list whole.
    Put(s, "tracks", Array({Obj(a), Real(5)}));
    EXPECT_EQ(TakeError(), "Entry 1 in array passed to tracks property is not a track");
    Put(s, "tracks", Array({Obj(a)}), 0);
    EXPECT_EQ(TakeError(), "Can't currently set an individual element of the tracks property");
    // Values that are no array are ignored silently, whereas an array with a wrong entry is
    // reported.
    Put(s, "tracks", Real(0));
    Put(s, "tracks", Str("abc"));
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{c, b, a}));
    Put(s, "tracks", Array({}));
    EXPECT_TRUE(ObjectsOf(Get(s, "tracks")).empty());
    EXPECT_EQ(s->tracks, nullptr);
    EXPECT_EQ(s->lastTrack, nullptr);
}

// Any keyframe goes into an event store, whatever its keys; those who
// read the store pass over keys that are not of its kind.
TEST_F(SequenceMembers, SequenceKeyframeMembersTakeAnyKeyframe)
{
    auto* s = new CSequence();
    // This one is on frame 4 and the next on frame 2, and the list reads back in that order: the
    // setter does not sort by frame.
    CKeyframe* moment = Keyframe(kSeqKeyMoment, 4);
    CKeyframe* graphic = Keyframe(kSeqTrackGraphic, 2);
    Put(s, "momentKeyframes", Array({Obj(moment), Obj(graphic)}));
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(ObjectsOf(Get(s, "momentKeyframes")), (std::vector<VXObjectBase*>{moment, graphic}));
    // Anything but a keyframe: a track, a number. Nothing changes.
    for (RValue wrong : {Obj(Track(kSeqTrackGraphic)), Real(3)}) {
        // The first entry is a valid keyframe, so a setter that replaced entries while still
        // checking would already have lost the old list.
        Put(s, "momentKeyframes", Array({Obj(Keyframe(kSeqKeyMoment)), wrong}));
        EXPECT_EQ(TakeError(), "Invalid value found in keyframe array passed to keyframes property");
        EXPECT_EQ(ObjectsOf(Get(s, "momentKeyframes")), (std::vector<VXObjectBase*>{moment, graphic}));
    }
    // The message store likewise takes a graphic keyframe.
    CKeyframe* drawn = Keyframe(kSeqTrackGraphic);
    Put(s, "messageEventKeyframes", Array({Obj(drawn)}));
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(ObjectsOf(Get(s, "messageEventKeyframes")), (std::vector<VXObjectBase*>{drawn}));
    Put(s, "messageEventKeyframes", Array({Obj(Keyframe(kSeqKeyMessageEvent))}), 1);
    EXPECT_EQ(TakeError(), "Can't currently set an individual element of the keyframes property");
    // Binding the moments' scripts at start-up passes over the graphic key.
    Sequence_Add(s);
    EXPECT_TRUE(Sequence_Prepare());
    // A sequence without its store.
    IKeyframeStore* kept = s->momentKeyframes;
    // With the store missing, reading gives -1 and writing is reported, instead of either one
    // following the null pointer.
    s->momentKeyframes = nullptr;
    EXPECT_EQ(GetReal(s, "momentKeyframes"), -1);
    Put(s, "momentKeyframes", Array({}));
    EXPECT_EQ(TakeError(), "Sequence data is corrupted");
    // The sequence has been in the table since Sequence_Add, so it gets its store back before the
    // test ends.
    s->momentKeyframes = kept;
}

TEST_F(SequenceMembers, TrackClassesAndPlainMembers)
{
    ConsoleCapture console;
    struct ClassCase {
        int32_t type;
        const char* className;
        const char* prototype;
    };
    // Graphic and group tracks share the plain class. The colour prototype's name has no "Track"
    // in it, unlike the other prototype names here.
    for (const ClassCase& c : {ClassCase{kSeqTrackGraphic, "SequenceTrack", "SequenceTrackPrototype"},
                               ClassCase{kSeqTrackGroup, "SequenceTrack", "SequenceTrackPrototype"},
                               ClassCase{kSeqTrackClipMask, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
                               ClassCase{kSeqTrackColour, "SequenceColourTrack", "SequenceColourPrototype"},
                               ClassCase{kSeqTrackReal, "SequenceRealTrack", "SequenceRealTrackPrototype"}}) {
        CSequenceBaseTrack* t = Track(c.type);
        EXPECT_EQ(t->className, std::string(c.className));
        EXPECT_EQ(t->prototype->className, std::string(c.prototype));
        EXPECT_EQ(GetReal(t, "type"), c.type);
        // A member that does not belong to the track's type is absent, not merely refused: Cell
        // finds no property for it.
        EXPECT_EQ(Cell(t, "interpolation") != nullptr, c.type == kSeqTrackReal || c.type == kSeqTrackColour);
        EXPECT_EQ(Cell(t, "mask") != nullptr, c.type == kSeqTrackClipMask);
    }

    CSequenceBaseTrack* t = Track(kSeqTrackReal);
    Put(t, "name", Real(12));
    EXPECT_EQ(Text(t, "name"), "12");
    EXPECT_EQ(GetReal(t, "subType"), 0);
    // subType follows from the name, matched without regard to case: "12" gave 0 and this gives
    // 14. It cannot be written itself, as the loop below shows.
    Put(t, "name", Str("PoSiTiOn"));
    EXPECT_EQ(GetReal(t, "subType"), 14);
    Put(t, "traits", Real(5.7));
    // The 5.7 was truncated to 5, and it comes back as an int32 and not as a real.
    RValue traits = Get(t, "traits");
    EXPECT_EQ(traits.Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(traits.v32, 5);
    for (const char* readOnly : {"type", "subType", "linked", "linkedTrack"}) {
        Put(t, readOnly, Real(1));
        EXPECT_EQ(TakeError(), "Unable to set property") << readOnly;
    }
    EXPECT_EQ(GetReal(t, "type"), kSeqTrackReal);
    Get(t, "name", 0);
    EXPECT_EQ(TakeError(), "trying to index a property which is not an array");
    Put(t, "traits", Real(1), 2);
    EXPECT_EQ(TakeError(), "trying to index a property which is not an array");
    EXPECT_EQ(t->traits, 5);

    // interpolation: truncated to 0 or 1, anything else reported.
    struct Interp {
        double value;
        int32_t stored;
        const char* console;
    };
    // The first three rows store 1, 0 and 1. The last two are refused and so still show the 1 of
    // the third row. Truncation comes before the range check: -0.5 becomes 0 and is accepted,
    // while -1 stays out of range.
    for (const Interp& c : {Interp{1.7, 1, ""}, Interp{-0.5, 0, ""}, Interp{1, 1, ""},
                            Interp{2, 1, "Trying to set interpolation property of track to out-of-bounds value 2.000000\n"},
                            Interp{-1, 1, "Trying to set interpolation property of track to out-of-bounds value -1.000000\n"}}) {
        Put(t, "interpolation", Real(c.value));
        EXPECT_EQ(t->interpolation, c.stored) << c.value;
        EXPECT_EQ(console.Take(), c.console) << c.value;
    }
    // The refusal is a line of the main console: it reaches the -output
    // file, not the debug output file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("seq_interp_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Console_SetOutputFile((dir / "main.txt").c_str());
    Console_SetDebugOutputFile((dir / "debug.txt").c_str());
    Put(t, "interpolation", Str("3"));
    // Both outputs are unset before the files are read and their directory is removed, so no later
    // console line is aimed at a deleted file.
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir / "main.txt"), "Trying to set interpolation property of track to out-of-bounds value 3.000000\n");
    EXPECT_EQ(read(dir / "debug.txt"), "");
    std::filesystem::remove_all(dir);
    console.Take();
}

TEST_F(SequenceMembers, TrackFlagsLinksAndClipMaskParts)
{
    CSequenceBaseTrack* t = Track(kSeqTrackGraphic);
    EXPECT_EQ(GetReal(t, "enabled"), 1);
    EXPECT_EQ(GetReal(t, "visible"), 1);
    // An unchanged state makes no tag.
    Put(t, "enabled", Real(1));
    EXPECT_TRUE(t->tags.empty());
    struct Flag {
        const char* member;
        double value;
        double read;
    };
    // The limit lies above 0.5: 0.5 counts as off and 0.6 as on. The rows end with both flags back
    // at 1, which the tag checks after the loop need.
    for (const Flag& f : {Flag{"enabled", 0.5, 0}, Flag{"enabled", 0.6, 1}, Flag{"enabled", 0, 0},
                          Flag{"visible", 0, 0}, Flag{"enabled", 1, 1}, Flag{"visible", 1, 1}}) {
        Put(t, f.member, Real(f.value));
        EXPECT_EQ(GetReal(t, f.member), f.read) << f.member << " = " << f.value;
    }
    // Switching a flag back on removes its tag instead of storing a second state, so the tag list
    // is empty again.
    EXPECT_FALSE(t->HasTag(kTrackTagDisable));
    EXPECT_TRUE(t->tags.empty());

    // Links: linkedTrack is one step; keyframes work on the chain's end.
    CSequenceBaseTrack* a = Track(kSeqTrackGraphic, {Key(0, 1, 3)});
    CSequenceBaseTrack* b = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* c = Track(kSeqTrackGraphic, {Key(0, 1, 7), Key(5, 1, 8)});
    // A link is a tag holding the other track's id, so these two lines make a chain from a over b
    // to c. linkedTrack on a gives b, while keyframes on a or b reach c's store; c has no link and
    // gives -1.
    a->SetTag(kTrackTagLink, b->trackId);
    b->SetTag(kTrackTagLink, c->trackId);
    EXPECT_EQ(GetReal(a, "linked"), 1);
    EXPECT_EQ(GetReal(c, "linked"), 0);
    EXPECT_EQ(Get(a, "linkedTrack").obj, b);
    EXPECT_EQ(GetReal(c, "linkedTrack"), -1);
    // The track a has one keyframe of its own, so a count of 2 can come only from c. The write
    // below then replaces both of c's with the one on frame 9.
    EXPECT_EQ(ObjectsOf(Get(a, "keyframes")).size(), 2u);
    Put(a, "keyframes", Array({Obj(Keyframe(kSeqTrackGraphic, 9))}));
    EXPECT_EQ(Frames(c->keyframeStore), std::vector<float>{9});
    EXPECT_EQ(Get(b, "keyframes", 0).obj, c->keyframeStore->keyframes[0]);
    EXPECT_EQ(a->keyframeStore->count, 1);  // its own store is not the one written

    // No effective store: -1 with or without an index; writing is refused.
    CSequenceBaseTrack* group = Track(kSeqTrackGroup);
    EXPECT_EQ(GetReal(group, "keyframes"), -1);
    EXPECT_EQ(GetReal(group, "keyframes", 3), -1);
    Put(group, "keyframes", Array({}));
    EXPECT_EQ(TakeError(), "Track data is corrupted");

    // Clip-mask parts: only a track of the matching type.
    CSequenceBaseTrack* clip = Track(kSeqTrackClipMask);
    EXPECT_EQ(GetReal(clip, "mask"), -1);
    CSequenceBaseTrack* mask = Track(kSeqTrackClipMaskMask);
    CSequenceBaseTrack* subject = Track(kSeqTrackClipMaskSubject);
    Put(clip, "subject", Obj(subject));
    EXPECT_EQ(Get(clip, "subject").obj, subject);
    EXPECT_EQ(GetReal(clip, "mask"), -1);
    // The wrong values are a track of another type, the id of a valid mask track as a number, and
    // an object that is no track. A part has to be given as an object; its id is not looked up.
    for (RValue wrong : {Obj(subject), Real(mask->trackId), Obj(Keyframe(kSeqTrackGraphic))}) {
        Put(clip, "mask", wrong);
        EXPECT_EQ(TakeError(), "Attempting to set mask track to an invalid value");
    }
    Put(clip, "subject", Obj(mask));
    EXPECT_EQ(TakeError(), "Attempting to set subject track to an invalid value");
    Put(clip, "mask", Obj(mask));
    EXPECT_EQ(Get(clip, "mask").obj, mask);
    EXPECT_EQ(Get(clip, "subject").obj, subject);
    EXPECT_EQ(clip->tracks, nullptr);  // neither is made a child
    // The clip mask keeps both alive.
    SetTracks(NewSequence(10, 30), List(clip));
    GC_FullCollect();
    EXPECT_EQ(Get(clip, "mask").obj, mask);
}

TEST_F(SequenceMembers, TrackChildListsKeepTheArraysOrder)
{
    CSequenceBaseTrack* parent = Track(kSeqTrackGroup);
    CSequenceBaseTrack* a = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* b = Track(kSeqTrackAudio);
    // The first array item becomes index 0 and the final one lastTrack; nothing is reversed as it
    // is for a sequence.
    Put(parent, "tracks", Array({Obj(a), Obj(b)}));
    EXPECT_EQ(ObjectsOf(Get(parent, "tracks")), (std::vector<VXObjectBase*>{a, b}));
    EXPECT_EQ(a->parent, parent);
    EXPECT_EQ(parent->lastTrack, b);
    Get(parent, "tracks", 2);
    EXPECT_EQ(TakeError(), "trying to access index 2 from an array with 2 elements");
    Put(parent, "tracks", Array({Obj(a), Obj(b), Obj(Keyframe(kSeqTrackGraphic))}));
    EXPECT_EQ(TakeError(), "Entry 2 in array passed to tracks property is not a track");
    EXPECT_EQ(ObjectsOf(Get(parent, "tracks")), (std::vector<VXObjectBase*>{a, b}));
    // Dropped children leave the list and their parent.
    CSequenceBaseTrack* c = Track(kSeqTrackGroup);
    // Replacing the list must unlink the dropped children on both sides. If a kept its next
    // pointer or b its previous one, either would drag an old neighbour along into its next list.
    Put(parent, "tracks", Array({Obj(c)}));
    EXPECT_EQ(ObjectsOf(Get(parent, "tracks")), (std::vector<VXObjectBase*>{c}));
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->nextTrack, nullptr);
    EXPECT_EQ(b->prevTrack, nullptr);
    Put(parent, "tracks", Array({}));
    EXPECT_EQ(parent->tracks, nullptr);
    EXPECT_EQ(c->parent, nullptr);
}

// A track is in one list at most and no list holds its own ancestor.
TEST_F(SequenceMembers, TrackListsRefuseCyclesAndMoveTracks)
{
    CSequenceBaseTrack* root = Track(kSeqTrackGroup);
    CSequenceBaseTrack* mid = Track(kSeqTrackGroup);
    CSequenceBaseTrack* leaf = Track(kSeqTrackGraphic);
    CSequenceBaseTrack* other = Track(kSeqTrackAudio);
    // These two writes put mid under root, and leaf and other under mid. The cases below then try
    // to hang a track's ancestors under it.
    Put(root, "tracks", Array({Obj(mid)}));
    Put(mid, "tracks", Array({Obj(leaf), Obj(other)}));
    struct Case {
        VXObjectBase* owner;
        std::vector<VXObjectBase*> tracks;
        int entry;
    };
    // The last number is the array index the message must name. In the first row the second leaf
    // is refused at 1, as a list cannot hold a track twice. In the third, root is refused at 0
    // because leaf hangs under mid and mid under root.
    const Case cases[] = {
        {mid, {leaf, leaf}, 1},  // twice
        {mid, {other, mid}, 1},  // itself
        {leaf, {root}, 0},       // an ancestor
        {leaf, {mid}, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> items;
        for (VXObjectBase* t : c.tracks) items.push_back(Obj(t));
        Put(c.owner, "tracks", Array(items));
        EXPECT_EQ(TakeError(), "Entry " + std::to_string(c.entry) + " in array passed to tracks property would make a cycle");
    }
    EXPECT_EQ(ObjectsOf(Get(mid, "tracks")), (std::vector<VXObjectBase*>{leaf, other}));
    EXPECT_EQ(ObjectsOf(Get(leaf, "tracks")).size(), 0u);

    // A track given to another list leaves the one it was in: from a
    // track's children to a sequence's list, then back to another track.
    auto* s = new CSequence();
    // No call is made on mid, yet other leaves it: the setter takes a track off its old list and
    // mends that list's end, so mid's lastTrack becomes leaf. The sequence's list is reversed,
    // hence root before other in the read.
    Put(s, "tracks", Array({Obj(other), Obj(root)}));
    EXPECT_EQ(ObjectsOf(Get(mid, "tracks")), (std::vector<VXObjectBase*>{leaf}));
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{root, other}));
    // A sequence is no parent track, so a track at its top level has a null parent.
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(mid->lastTrack, leaf);
    // The same in the other direction: other leaves the sequence, whose last track becomes root,
    // and gets leaf as its parent.
    Put(leaf, "tracks", Array({Obj(other)}));
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{root}));
    EXPECT_EQ(s->lastTrack, root);
    EXPECT_EQ(other->parent, leaf);
    Sequence_Add(s);
    // A descendant may move up.
    Put(root, "tracks", Array({Obj(mid), Obj(other)}));
    EXPECT_EQ(ObjectsOf(Get(root, "tracks")), (std::vector<VXObjectBase*>{mid, other}));
    EXPECT_EQ(leaf->tracks, nullptr);
    GC_FullCollect();
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(SequenceMembers, StoresKeepWhatTheyAreGivenInAnyOrder)
{
    CSequenceBaseTrack* t = Track(kSeqTrackGraphic, {Key(0, 1, 1), Key(1, 1, 2), Key(2, 1, 3)});
    SetTracks(NewSequence(3, 30), List(t));
    IKeyframeStore* store = t->keyframeStore;
    RValue* cell = Cell(store, "keyframes");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(store->FindSlot(Variable_Instance_Find("keyframes")), cell);  // its own member
    // Added with no flags: not writable, enumerable or configurable as a
    // value, so `delete` keeps it; its setter still takes writes.
    EXPECT_EQ(cell->flags, 0u);
    RValue deleted = RValue_Undefined();
    JS_DeleteProperty(store, &deleted, "keyframes", false);
    EXPECT_EQ(deleted.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(deleted.val, 0);
    EXPECT_EQ(Cell(store, "keyframes"), cell);

    // Reversed: kept as given; every search stays in the store.
    std::vector<RValue> reversed;
    // Frames 0, 1, 2 are handed back as 2, 1, 0 and are not sorted again. The loop below therefore
    // does not ask which keyframe a search finds, but that the index stays below the count.
    for (int32_t i = store->count - 1; i >= 0; --i) reversed.push_back(Obj(store->keyframes[i]));
    Put(store, "keyframes", Array(reversed));
    EXPECT_EQ(Frames(store), (std::vector<float>{2, 1, 0}));
    for (float head : {-1.0f, 0.0f, 0.5f, 1.5f, 2.0f, 3.0f}) {
        const int32_t at = store->FindKeyframeAt(head, 3);
        EXPECT_GE(at, -1);
        EXPECT_LT(at, store->count);
        int32_t start[2], end[2];
        for (int32_t mode : {kSeqPlayOneShot, kSeqPlayLoop, kSeqPlayPingPong}) {
            store->GetKeyframeIndexRanges(mode, 1, 3, head, head + 1, 1, start, end, true, false);
            for (int r = 0; r < 2; ++r) {
                EXPECT_LT(start[r], store->count);
                EXPECT_LT(end[r], store->count);
            }
        }
        SequenceTrack_ActiveKeyframe(t, head, 3);
        SequenceTrack_GetFrameAt(t, head);
    }

    // Empty array: no keyframes, the capacity kept; refusals change nothing.
    const int32_t capacity = store->capacity;
    Put(store, "keyframes", Array({}));
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(store->capacity, capacity);
    EXPECT_TRUE(ObjectsOf(Get(store, "keyframes")).empty());
    Get(store, "keyframes", 0);
    EXPECT_EQ(TakeError(), "trying to access index 0 from an array with 0 elements");
    // The valid keyframe before the number must not be stored either, so the count stays 0.
    Put(store, "keyframes", Array({Obj(Keyframe(kSeqTrackGraphic)), Real(5)}));
    EXPECT_EQ(TakeError(), "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(store->count, 0);
    // A keyframe of another kind is taken.
    Put(store, "keyframes", Array({Obj(Keyframe(kSeqTrackAudio))}));
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(store->count, 1);
    // Growth by powers of two.
    std::vector<RValue> five;
    for (int i = 0; i < 5; ++i) five.push_back(Obj(Keyframe(kSeqTrackGraphic, float(i))));
    // Five entries need a capacity of 8, the next power of two above 4.
    Put(store, "keyframes", Array(five));
    EXPECT_EQ(store->count, 5);
    EXPECT_EQ(store->capacity, 8);

    // A moment key reports the base key class.
    EXPECT_EQ(SequenceKey_New(kSeqKeyMoment)->className, std::string("SequenceKeyframeData"));
    GC_FullCollect();
    // The keyframes are held by the store, and the store by a track in a sequence's list, so the
    // collection must leave all five.
    EXPECT_EQ(store->count, 5);
}

// A colour track's keyframes reversed through its member show the last
// colour first.
TEST_F(SequenceMembers, ReversedColourKeyframesShowTheLastColourFirst)
{
    CSequenceBaseTrack* colour = Track(kSeqTrackColour);
    // Each of the four rows (alpha, red, green, blue) keyed.
    for (const auto& [frame, word] : {std::pair{0.0f, 0xFFFFFFFFu}, std::pair{59.0f, 0xFF404040u}})
        AddParamKeyframe(colour, frame, 1, false,
                         {ParamKey{0, 0, word}, ParamKey{1, 0, word}, ParamKey{2, 0, word}, ParamKey{3, 0, word}});
    colour->interpolation = 1;
    uint32_t word = 0;
    ASSERT_TRUE(colour->Evaluate(0, 0, 60, &word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
    RValue frames = Get(colour, "keyframes");
    std::vector<VXObjectBase*> list = ObjectsOf(frames);
    ASSERT_EQ(list.size(), 2u);
    // The order given is kept, so position 0 now holds the keyframe of frame 59. At frame 0 the
    // track then shows that keyframe's 0xFF404040, and at frame 59 the 0xFFFFFFFF that used to
    // come first.
    Put(colour, "keyframes", Array({Obj(list[1]), Obj(list[0])}));
    ASSERT_TRUE(colour->Evaluate(0, 0, 60, &word));
    EXPECT_EQ(word, 0xFF404040u);
    // ...and the first colour last.
    ASSERT_TRUE(colour->Evaluate(0, 59, 60, &word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

}  // namespace
