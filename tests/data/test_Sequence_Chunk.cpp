// Sequences from the SEQN chunk as the writer writes it: the table, record
// defaults, track lists and tags, owned curves, every kind's channel entry,
// equal frames, the keyframe block's alignment, event-keyframe snapping,
// script binding at preparation, and the damaged records the loader
// refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Sets only the channel number and the asset; the other fields keep their defaults until a test
// fills in those its track kind uses.
GameDataSeqChannel Channel(int32_t channel, int32_t asset = -1)
{
    GameDataSeqChannel c;
    c.channel = channel;
    c.asset = asset;
    return c;
}

GameDataSeqKeyframe Frame(float frame, float length, std::vector<GameDataSeqChannel> channels)
{
    GameDataSeqKeyframe k;
    k.frame = frame, k.length = length, k.channels = std::move(channels);
    return k;
}

// The model is given without the "DV" that the stored name carries, as in the hand-built chunk of
// KeyframeBlocksAlignFromTheFilesStart.
GameDataSeqTrack SeqTrack(const char* model, const char* name, std::vector<GameDataSeqKeyframe> keyframes = {})
{
    GameDataSeqTrack t;
    t.model = model, t.name = name, t.keyframes = std::move(keyframes);
    return t;
}

// Two channels, x and y, each with the points (0, 0), (1, 1) and (2, 4). The squared values let a
// test tell a point's value from its position: point 2 must read 4.
GameDataSeqCurve TwoByThree()
{
    GameDataSeqCurve curve;
    for (const char* name : {"x", "y"}) {
        GameDataSeqCurveChannel c;
        c.name = name;
        for (int i = 0; i < 3; ++i) c.points.push_back({float(i), float(i * i), {0, 0, 0, 0}});
        curve.channels.push_back(c);
    }
    return curve;
}

// SetUp loads no game: each test builds its own bytes or game, loads it, and looks at the tables
// the loader filled.
class SequenceChunk : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    // The statics are forgotten before the object table is freed, so no static struct is still
    // referred to once its object is gone.
    void TearDown() override
    {
        GameFileTest::TearDown();
        // The scripts' static structs go with the objects.
        Script_ForgetStatics();
        GCObjectTable_FreeAll();
    }
    // Follows nextTrack from the head. The loader's list runs opposite to the stored order, so the
    // last element here is the track stored first.
    static std::vector<CSequenceBaseTrack*> Tracks(CSequenceBaseTrack* head)
    {
        std::vector<CSequenceBaseTrack*> list;
        for (CSequenceBaseTrack* t = head; t; t = t->nextTrack) list.push_back(t);
        return list;
    }
    // The bytes of a game whose one sequence is `s`, and the position of
    // its record.
    static std::vector<uint8_t> Bytes(const GameDataSequence& s, uint32_t* record)
    {
        GameDataBuilder game = SampleGame();
        game.sequences = {s};
        // The chunk's data is a word, the slot count and then one file offset per slot, which puts
        // the offset of slot 0 at +8.
        std::vector<uint8_t> bytes = game.Build();
        *record = ReadU32(bytes.data() + FindChunkData(bytes, "SEQN") + 8);
        return bytes;
    }
    // The log is emptied first so that an earlier refusal cannot satisfy the check. The bytes
    // themselves load; it is LoadGameData that must refuse them. The file is freed at the end,
    // ready for the next damaged copy.
    void ExpectRefused(const std::vector<uint8_t>& bytes, const char* what)
    {
        Log().clear();
        EXPECT_TRUE(LoadBytes(bytes));
        EXPECT_FALSE(LoadGameData()) << what;
        EXPECT_NE(Log().find("Game file refused: SEQN chunk, byte "), std::string::npos) << what << Log();
        GameFile_Free();
    }
};

TEST_F(SequenceChunk, RecordsFillTheTable)
{
    GameDataBuilder game = SampleGame();
    GameDataSequence a;
    a.name = "seq_a", a.loopmode = 2, a.speed = 12, a.speedType = 1, a.length = 30, a.xorigin = 7, a.yorigin = -3;
    a.volume = 0.5f;
    for (const char* n : {"A", "B", "C"}) a.tracks.push_back(SeqTrack("GraphicTrack", n));
    // Pairs of event index and script name. Index 3 is event_step, 0 is event_create and 1 is
    // event_destroy, as the members checked below show.
    a.events = {{3, "scr_hello"}, {3, "scr_add"}, {-1, "scr_add"}, {0, "nothing"}, {1, "test_builtin"}};
    GameDataSequence unnamed = a;
    unnamed.name = "";
    // Four slots: the full record, one with offset 0, one whose name differs from the first only
    // in case, and one with an empty name.
    game.sequences = {a, std::nullopt, a, unnamed};
    game.sequences[2]->name = "Seq_A";
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();
    EXPECT_EQ(Sequence_Capacity(), 4);
    CSequence* s = Sequence_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->fromDataFile);
    EXPECT_EQ(s->loopmode, 2);
    EXPECT_FLOAT_EQ(s->playbackSpeed, 12);
    EXPECT_EQ(s->playbackSpeedType, 1);
    EXPECT_FLOAT_EQ(s->xorigin, 7);
    EXPECT_FLOAT_EQ(s->yorigin, -3);
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    std::vector<std::string> names;
    for (CSequenceBaseTrack* t : Tracks(s->tracks)) names.push_back(t->name);
    // Stored as A, B, C, linked as C, B, A; lastTrack is therefore the track stored first.
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(s->lastTrack->name, "A");
    // The second entry of index 3 wins; -1, unknown names and a builtin's
    // name bind nothing: only scripts do.
    RValue* step = s->FindMemberByName("event_step");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(s->FindMemberByName("event_create")->AsReal(), -1);
    EXPECT_EQ(s->FindMemberByName("event_destroy")->AsReal(), -1);
    // Five entries are stored, but only event_step ends up bound, so one script is kept.
    EXPECT_EQ(s->eventScripts.size(), 1u);
    // Offset 0: a default sequence in its slot.
    CSequence* empty = Sequence_Get(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->index, 1);
    EXPECT_TRUE(empty->fromDataFile);
    EXPECT_FLOAT_EQ(empty->playbackSpeed, 30);
    EXPECT_EQ(Sequence_Name(1), nullptr);
    // Names are compared with case: the first two spellings each find their own slot and the third
    // finds none.
    EXPECT_EQ(Sequence_Find("seq_a"), 0);
    EXPECT_EQ(Sequence_Find("Seq_A"), 2);
    EXPECT_EQ(Sequence_Find("SEQ_A"), -1);
    // An empty text is a name; a name offset of 0 is none.
    EXPECT_STREQ(Sequence_Name(3), "");
    EXPECT_EQ(Sequence_Find(""), 3);
    int32_t kind = kAssetNone;
    EXPECT_EQ(Asset_FindByName("Seq_A", &kind), 2);
    EXPECT_EQ(kind, kAssetSequence);
    EXPECT_STREQ(Asset_GetName(0, kAssetSequence), "seq_a");
    // Four slots make 3 the last index; 4 is the first one past it.
    EXPECT_FALSE(Sequence_Exists(4));
    EXPECT_FALSE(Sequence_Exists(-1));
}

TEST_F(SequenceChunk, TracksTagsCurvesAndEveryKindsEntry)
{
    GameDataSequence s;
    s.length = 60;
    GameDataSeqTrack group = SeqTrack("GroupTrack", "group");
    // Of these five stored tags three remain in the track, and among them they leave it neither
    // enabled nor visible. Tag 2 is stored twice.
    group.tags = {{1, -1}, {0, 7}, {2, -1}, {5, -1}, {2, -1}};
    // The entry without a curve is passed over, so the track owns one curve, not two.
    group.curves = {std::nullopt, TwoByThree()};
    // A stored 2 counts as true for applyOnce. That is not so for every flag: the text entry's
    // word 2 below gives no wrap, and the bool entry's 256 gives false.
    group.applyOnce = 2, group.subType = 14;
    group.tracks = {SeqTrack("GraphicTrack", "first"), SeqTrack("BoolTrack", "second")};
    s.tracks.push_back(group);
    // One entry of each kind.
    auto entry = [](GameDataSeqChannel c) { return std::vector<GameDataSeqKeyframe>{Frame(0, 5, {c})}; };
    GameDataSeqChannel audio = Channel(1);
    audio.sound = 4, audio.emitter = 5, audio.playbackMode = 1;
    GameDataSeqChannel real = Channel(0);
    // An index and an embedded curve in the same entry: the key keeps both.
    real.value = 2.5f, real.curveIndex = 3, real.curve = TwoByThree();
    GameDataSeqChannel colour = Channel(0);
    // The top bit is set, so the colour has to come through as a full unsigned 32-bit word.
    colour.colour = 0x80112233u;
    GameDataSeqChannel flag = Channel(0);
    flag.word = 256;
    GameDataSeqChannel text = Channel(0);
    text.text = "hi", text.word = 2, text.alignment = 0x0102, text.font = 6;
    GameDataSeqChannel string = Channel(0);
    string.text = "s";
    // The order matters: the group is track 0, so these ten become tracks 1 to 10, and the checks
    // further down fetch and cast each key by that position.
    for (auto [model, c] : std::vector<std::pair<const char*, GameDataSeqChannel>>{
             {"AudioTrack", audio},      {"RealTrack", real},          {"ColourTrack", colour},
             {"BoolTrack", flag},        {"TextTrack", text},          {"StringTrack", string},
             {"SequenceTrack", Channel(0, 9)}, {"SpriteFramesTrack", Channel(0, 2)},
             {"InstanceTrack", Channel(0, 8)}, {"ParticleTrack", Channel(0, 1)}})
        s.tracks.push_back(SeqTrack(model, model, entry(c)));
    // Equal frames: the first stays; descending frames come out ascending.
    s.tracks.push_back(SeqTrack("GraphicTrack", "frames",
                                {Frame(20, 1, {Channel(0, 1)}), Frame(10, 1, {Channel(0, 2)}),
                                 Frame(20, 1, {Channel(0, 3)}), Frame(15, 1, {Channel(0, 4), Channel(0, 5)})}));
    uint32_t record = 0;
    // Looks at the next id without using it up: the group, the first track loaded, gets this very
    // number. The checks are relative to it because earlier loads may have moved the counter.
    const int32_t firstId = SequenceTrack_NextId();
    ASSERT_TRUE(LoadBytes(Bytes(s, &record)));
    // Loading alone is enough here; everything this test checks is in place without preparing the
    // game.
    ASSERT_TRUE(LoadGameData()) << Log();
    CSequence* seq = Sequence_Get(0);
    ASSERT_NE(seq, nullptr);
    std::vector<CSequenceBaseTrack*> tracks = Tracks(seq->tracks);
    ASSERT_EQ(tracks.size(), 12u);

    // The list is reversed, so the group, stored first, is at the back, and "frames", stored last,
    // is at the front.
    CSequenceBaseTrack* g = tracks.back();
    EXPECT_EQ(g->type, kSeqTrackGroup);
    EXPECT_EQ(g->trackId, firstId);  // before its children, depth first
    // The children are linked in reverse too: lastTrack is "first", which got the next id, and the
    // head of the list is "second".
    EXPECT_EQ(g->lastTrack->trackId, firstId + 1);
    EXPECT_EQ(g->tracks->name, "second");
    EXPECT_EQ(g->tracks->parent, g);
    EXPECT_EQ(g->tags.size(), 3u);
    EXPECT_FALSE(g->IsEnabled());
    EXPECT_FALSE(g->IsVisible());
    EXPECT_TRUE(g->applyOnce);
    EXPECT_EQ(g->subType, 14);
    ASSERT_EQ(g->ownedCurves.size(), 1u);
    CAnimCurve* owned = g->ownedCurves[0];
    // A curve owned by a track is entered in the manager's table, unlike the one embedded in the
    // real key, whose index stays -1.
    EXPECT_TRUE(CAnimCurveManager::ContainsCurve(owned));
    ASSERT_EQ(owned->channels.size(), 2u);
    EXPECT_EQ(owned->channels[1]->points.size(), 3u);
    EXPECT_FLOAT_EQ(owned->channels[1]->points[2]->value, 4);

    // Turns a stored position into a list position: with 12 tracks, key(1) reads tracks[12 - 1 -
    // 1], tracks[10], the audio track. The static_casts below are valid only while these numbers
    // match the order in which the tracks were pushed.
    auto key = [&](size_t t) { return tracks[tracks.size() - 1 - t]->keyframeStore->At(0)->FirstChannelKey(); };
    auto* a = static_cast<CAudioTrackKey*>(key(1));
    EXPECT_EQ(a->channel, 1);
    EXPECT_EQ(a->soundIndex, 4);
    EXPECT_EQ(a->emitterIndex, 5);
    EXPECT_EQ(a->playbackMode, 1);
    auto* r = static_cast<CRealTrackKey*>(key(2));
    EXPECT_FLOAT_EQ(r->value, 2.5f);
    EXPECT_EQ(r->curveIndex, 3);
    ASSERT_NE(r->embeddedCurve, nullptr);
    EXPECT_EQ(r->embeddedCurve->index, -1);  // private
    EXPECT_EQ(r->embeddedCurve->channels.size(), 2u);
    EXPECT_EQ(static_cast<CColorTrackKey*>(key(3))->colour, 0x80112233u);
    EXPECT_FALSE(static_cast<CBoolTrackKey*>(key(4))->value);
    auto* t = static_cast<CTextTrackKey*>(key(5));
    EXPECT_EQ(t->text, "hi");
    EXPECT_FALSE(t->wrap);
    EXPECT_EQ(t->alignment, 0x0102);
    EXPECT_EQ(t->fontIndex, 6);
    EXPECT_EQ(static_cast<CStringTrackKey*>(key(6))->value, "s");
    EXPECT_EQ(key(7)->Asset(), 9);
    EXPECT_EQ(key(8)->Asset(), 2);
    EXPECT_EQ(key(9)->Asset(), 8);
    EXPECT_EQ(key(10)->Asset(), 1);
    const IKeyframeStore* frames = tracks.front()->keyframeStore;
    // Frames 20, 10, 20 and 15 give three keys, 10, 15 and 20. Two rules meet here: of equal
    // frames the first stays, so frame 20 holds asset 1 and not 3, but within one frame the later
    // entry of a channel wins, so frame 15 holds asset 5 and not 4.
    ASSERT_EQ(frames->GetNumKeys(), 3);
    EXPECT_FLOAT_EQ(frames->At(0)->frame, 10);
    EXPECT_FLOAT_EQ(frames->At(1)->frame, 15);
    EXPECT_EQ(frames->At(1)->KeyCount(), 1);
    EXPECT_EQ(frames->At(1)->FirstChannelKey()->Asset(), 5);  // the later of one channel
    EXPECT_EQ(frames->At(2)->FirstChannelKey()->Asset(), 1);
}

TEST_F(SequenceChunk, EventKeyframesSnapAndMomentsBindOnTheirFirstChannel)
{
    GameDataBuilder game = SampleGame();
    GameDataSequence s;
    s.length = 30;
    GameDataSeqChannel messages = Channel(0);
    messages.messages = {"go", "", "stop"};
    // The sequence is 30 long. 29.9999 is close enough to become 30; 29.9 is not and stays, and
    // 30.5 lies past the end and stays too. Sorted, they come out as 29.9, 30 and 30.5.
    s.messages = {Frame(29.9999f, 5, {messages}), Frame(29.9f, 0, {}), Frame(30.5f, 0, {})};
    GameDataSeqChannel first = Channel(0), second = Channel(1), unknown = Channel(0), builtin = Channel(0);
    first.messages = {"scr_add"};
    second.messages = {"scr_hello"};
    unknown.messages = {"nothing"};
    builtin.messages = {"test_builtin"};
    // The second keyframe at frame 5 is dropped in favour of the first, so four are stored and
    // three remain, with scr_add and scr_hello as two channels of the first.
    s.moments = {Frame(5, 0, {first, second}), Frame(5, 0, {unknown}), Frame(6, 0, {unknown}),
                 Frame(7, 0, {builtin})};
    game.sequences = {s};
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();
    CSequence* seq = Sequence_Get(0);
    const IKeyframeStore* m = seq->messageEventKeyframes;
    ASSERT_EQ(m->GetNumKeys(), 3);
    EXPECT_FLOAT_EQ(m->At(0)->frame, 29.9f);
    EXPECT_FLOAT_EQ(m->At(1)->frame, 30);
    // Stored with length 5, which does not survive loading.
    EXPECT_FLOAT_EQ(m->At(1)->length, 0);
    EXPECT_FLOAT_EQ(m->At(2)->frame, 30.5f);
    // Offset 0 is a message without text.
    EXPECT_EQ(static_cast<CMessageEventKey*>(m->At(1)->FirstChannelKey())->events,
              (std::vector<std::optional<std::string>>{"go", std::nullopt, "stop"}));

    const IKeyframeStore* moments = seq->momentKeyframes;
    ASSERT_EQ(moments->GetNumKeys(), 3);
    CKeyframe* both = moments->At(0);
    ASSERT_EQ(both->KeyCount(), 2);
    auto* bound = static_cast<CMomentEventKey*>(both->FirstChannelKey());
    // Takes whichever of the two keys is not the first channel's, without relying on the order in
    // which the keyframe keeps them.
    auto* other = static_cast<CMomentEventKey*>(bound == both->Key(0) ? both->Key(1) : both->Key(0));
    // Only the first channel's key is bound, and its name is used up in the process. The other
    // still has its name and no script.
    EXPECT_EQ(bound->FindMemberByName("event")->Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(bound->eventName.empty());
    EXPECT_EQ(other->FindMemberByName("event")->AsReal(), -1);
    EXPECT_FALSE(other->eventName.empty());
    // A name that finds nothing, or finds a builtin, binds nothing.
    for (int32_t k : {1, 2}) {
        // On the first channel the name is cleared even when nothing was bound, which sets these
        // keys apart from the second channel's key above.
        auto* unbound = static_cast<CMomentEventKey*>(moments->At(k)->FirstChannelKey());
        EXPECT_EQ(unbound->FindMemberByName("event")->AsReal(), -1) << k;
        EXPECT_TRUE(unbound->eventName.empty()) << k;
    }
}

// A message whose offset names an empty text keeps it as a message of its
// own, apart from one whose offset is 0.
TEST_F(SequenceChunk, AnEmptyMessageTextIsKept)
{
    // The writer stores an empty message as offset 0, so an offset to an empty text has to be
    // patched in by hand.
    GameDataSequence s;
    GameDataSeqChannel messages = Channel(0);
    messages.messages = {"go", "", "stop"};
    s.messages = {Frame(1, 0, {messages})};
    uint32_t record = 0;
    std::vector<uint8_t> bytes = Bytes(s, &record);
    // Record: head 32, message count, keyframe 20, channel, M, then the
    // three offsets from +64; the second, 0, is made to name the NUL that
    // ends "go".
    const uint32_t go = ReadU32(bytes.data() + record + 64);
    // Confirms the layout worked out above: the second offset really is at +68, so the write below
    // changes that message and nothing else.
    ASSERT_EQ(ReadU32(bytes.data() + record + 68), 0u);
    WriteU32(bytes, record + 68, go + 2);
    ASSERT_TRUE(LoadBytes(bytes));
    ASSERT_TRUE(LoadGameData()) << Log();
    const CSequence* seq = Sequence_Get(0);
    ASSERT_TRUE(seq && seq->messageEventKeyframes->GetNumKeys() == 1);
    // The second message is now an empty string; in the test before, the same three messages gave
    // nullopt in its place.
    EXPECT_EQ(static_cast<CMessageEventKey*>(seq->messageEventKeyframes->At(0)->FirstChannelKey())->events,
              (std::vector<std::optional<std::string>>{"go", "", "stop"}));
}

// A record placed 2 bytes past a multiple of 4: its keyframe block is read
// from the next multiple of 4.
TEST_F(SequenceChunk, KeyframeBlocksAlignFromTheFilesStart)
{
    // Builds the chunk's data by hand, as if it started at file position `base`. Offsets in the
    // file count from its start, so the data depends on where the chunk ends up.
    auto chunk = [](uint32_t base) {
        std::vector<uint8_t> d;
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i) d.push_back(uint8_t(w >> (8 * i)));
        };
        // A word, one slot, and the record's offset: these 12 bytes and the 2 bytes of padding
        // that follow put the record at base + 14.
        word(0), word(1), word(base + 14);
        d.push_back(0), d.push_back(0);
        // The model name is the eleventh word of the record: eight words of head, the message
        // keyframe count and the track count come first, 10 x 4 = 40 bytes.
        const size_t modelField = d.size() + 40;
        word(0), word(0), word(0x41F00000 /* 30.0f */), word(0), word(0x42700000 /* 60.0f */), word(0), word(0);
        word(0x3F800000);
        word(0);  // message keyframes
        word(1);  // tracks
        word(0);  // model name, patched below
        for (int i = 0; i < 7; ++i) word(0);
        // The record starts at 14; 40 bytes up to the track and 32 for the track itself lead to
        // 86, and two more to 88. Counted from the record's own start the block would sit at 72,
        // already a multiple of 4, so a loader aligning from there would read it 2 bytes too
        // early.
        d.push_back(0), d.push_back(0);  // to the multiple of 4
        word(1);
        // One keyframe: frame 5, length 2, two zero words and one channel entry, which follows
        // with channel 0 and asset 7.
        word(0x40A00000 /* 5.0f */), word(0x40000000), word(0), word(0), word(1);
        word(0), word(7);
        word(0), word(0);  // event scripts, moments
        const uint32_t text = base + uint32_t(d.size());
        for (char c : std::string("DVGraphicTrack")) d.push_back(uint8_t(c));
        d.push_back(0);
        while (d.size() % 4) d.push_back(0);
        // The text's position is known only once everything before it is written, so the model
        // field was left 0 and is filled in here.
        for (int i = 0; i < 4; ++i) d[modelField + size_t(i)] = uint8_t(text >> (8 * i));
        return d;
    };
    // Two passes: the first chunk is built for base 0 just to learn where its data lands. The base
    // changes only the values of the offsets, not the size, so the second chunk lands in the same
    // place.
    GameDataBuilder game = SampleGame();
    game.AddRawChunk("SEQN", chunk(0));
    const uint32_t base = FindChunkData(game.Build(), "SEQN");
    // Starts again from the sample game, or the file would hold the first chunk as well.
    game = SampleGame();
    game.AddRawChunk("SEQN", chunk(base));
    ASSERT_TRUE(LoadBytes(game.Build()));
    ASSERT_TRUE(LoadGameData()) << Log();
    CSequence* s = Sequence_Get(0);
    ASSERT_TRUE(s && s->tracks);
    ASSERT_EQ(s->tracks->GetNumKeyframes(), 1);
    // Frame 5 and asset 7 come out only if the block was read from the aligned position.
    EXPECT_FLOAT_EQ(s->tracks->keyframeStore->At(0)->frame, 5);
    EXPECT_EQ(s->tracks->keyframeStore->At(0)->FirstChannelKey()->Asset(), 7);
}

TEST_F(SequenceChunk, DamagedRecordsAreRefused)
{
    // Small on purpose: one message with one text, one track without keyframes and one moment, so
    // that each field has a fixed place in the record.
    GameDataSequence plain;
    GameDataSeqChannel message = Channel(0);
    message.messages = {"m"};
    plain.messages = {Frame(1, 0, {message})};
    GameDataSeqChannel moment = Channel(0);
    moment.messages = {"scr_add"};
    plain.moments = {Frame(1, 0, {moment})};
    plain.tracks = {SeqTrack("GraphicTrack", "g")};
    // Record: head 32; messages: count, keyframe 20, channel, M, one text
    // (+32 .. +64); tracks: count at +68, record at +72 (32), block at
    // +104: count; event scripts at +108; moments at +112: count,
    // keyframe 20, channel at +136, name count at +140.
    struct Case {
        const char* what;
        // Counted from the start of the record. The message count, for example, is at 32 for the
        // head + 4 for the keyframe count + 20 for the keyframe + 4 for the channel = 60.
        uint32_t at;
        uint32_t value;
    } cases[] = {
        {"a negative message count", 60, 0xFFFFFFFFu},
        {"a track naming no kind", 72, 0},
        {"a track count past the chunk", 68, 1000000},
        {"a moment with two names", 140, 2},
        {"a text past the file", 64, 0x7FFFFFF0u},
    };
    for (const Case& c : cases) {
        uint32_t record = 0;
        // Rebuilt for each case, so that just one field is damaged at a time.
        std::vector<uint8_t> bytes = Bytes(plain, &record);
        WriteU32(bytes, record + c.at, c.value);
        ExpectRefused(bytes, c.what);
    }
    // Tracks nested deeper than 64.
    GameDataSeqTrack deep = SeqTrack("GroupTrack", "leaf");
    // Built from the inside out: each round wraps the tree so far in a new parent. The leaf and 70
    // parents make 71 levels, past the limit of 64.
    for (int i = 0; i < 70; ++i) {
        GameDataSeqTrack parent = SeqTrack("GroupTrack", "");
        parent.tracks = {deep};
        deep = parent;
    }
    GameDataSequence nested;
    nested.tracks = {deep};
    uint32_t record = 0;
    ExpectRefused(Bytes(nested, &record), "deep nesting");
}

// The curve assets (ACRV) as the writer writes them: curve i in slot i,
// named for the asset lookup, with the curves sequence tracks own after
// them; damaged records and a chunk behind SEQN are refused.
TEST_F(SequenceChunk, CurveAssetsTakeTheFirstSlots)
{
    GameDataBuilder game = SampleGame();
    GameDataSeqCurve swing = TwoByThree();
    swing.name = "ac_swing";
    // Only channel 0 gets a type and iterations; channel 1 keeps type 0, which shows that each
    // channel reads its own fields.
    swing.channels[0].type = 2, swing.channels[0].iterations = 4;
    // Sets the first and last of the four bezier values, so a shifted or reversed read would be
    // noticed.
    swing.channels[1].points[1].bezier[0] = 0.25f, swing.channels[1].points[1].bezier[3] = -1.5f;
    GameDataSeqCurve pulse;
    pulse.name = "ac_pulse";
    GameDataSeqCurve empty;  // no name, no channels
    // Three assets take slots 0 to 2, even the one with no name and no channels; the curve the
    // track owns therefore gets slot 3 and the count is 4.
    game.curves = {swing, pulse, empty};
    GameDataSequence s;
    GameDataSeqTrack owner = SeqTrack("GroupTrack", "owner");
    owner.curves = {TwoByThree()};
    s.tracks = {owner};
    game.sequences = {s};
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();
    ASSERT_EQ(CAnimCurveManager::CurveCount(), 4);
    CAnimCurve* a = CAnimCurveManager::Curve(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "ac_swing");
    EXPECT_EQ(a->index, 0);
    EXPECT_TRUE(a->fromDataFile);
    ASSERT_EQ(a->channels.size(), 2u);
    EXPECT_EQ(a->channels[0]->name, "x");
    EXPECT_EQ(a->channels[0]->curveType, 2);
    EXPECT_EQ(a->channels[0]->iterations, 4);
    EXPECT_EQ(a->channels[1]->curveType, 0);
    ASSERT_EQ(a->channels[1]->points.size(), 3u);
    // Point 1 of channel y: position 1, value 1 x 1 = 1, with the two bezier values set above.
    const CCurvePoint* p = a->channels[1]->points[1];
    EXPECT_FLOAT_EQ(p->posx, 1);
    EXPECT_FLOAT_EQ(p->value, 1);
    EXPECT_FLOAT_EQ(p->bezier[0], 0.25f);
    EXPECT_FLOAT_EQ(p->bezier[3], -1.5f);
    EXPECT_FLOAT_EQ(a->channels[1]->points[2]->value, 4);
    EXPECT_EQ(CAnimCurveManager::Curve(1)->name, "ac_pulse");
    EXPECT_TRUE(CAnimCurveManager::Curve(1)->channels.empty());
    EXPECT_FALSE(CAnimCurveManager::Curve(2)->name.has_value());  // a name offset of 0 leaves none
    // The track's curve comes after the assets.
    CSequence* seq = Sequence_Get(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->tracks->ownedCurves.size(), 1u);
    EXPECT_EQ(seq->tracks->ownedCurves[0]->index, 3);
    int32_t kind = kAssetNone;
    EXPECT_EQ(Asset_FindByName("ac_pulse", &kind), 1);
    EXPECT_EQ(kind, kAssetAnimCurve);
    EXPECT_STREQ(Asset_GetName(0, kAssetAnimCurve), "ac_swing");
    // The first game has to go before the damaged files are loaded.
    GameFile_Free();

    // Damaged: the record table past the chunk, a record offset of 0, a
    // point count past the chunk.
    GameDataBuilder one = SampleGame();
    one.curves = {swing};
    const std::vector<uint8_t> good = one.Build();
    const uint32_t chunk = FindChunkData(good, "ACRV");
    // Slot offsets follow a word and the count here as well, so curve 0's record offset is at +8.
    const uint32_t record = ReadU32(good.data() + chunk + 8);
    // Record: name, word 0, channel count, then channel 0: name, type,
    // iterations, point count at +24.
    struct Case {
        const char* what;
        // A position in the file, not in the record as in DamagedRecordsAreRefused, because some
        // cases hit the chunk's own table. The point count is at 24: name, word and channel count
        // take 12 bytes, the channel's name, type and iterations another 12.
        uint32_t at;
        uint32_t value;
    } cases[] = {
        {"a count past the chunk", chunk + 4, 1000},
        {"a record at 0", chunk + 8, 0},
        {"a channel count past the chunk", record + 8, 100000},
        {"a point count past the chunk", record + 24, 0x10000000u},
        {"a name past the file", record, 0x7FFFFFF0u},
    };
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes. A record offset of 0 is refused here, whereas
        // in the SEQN chunk it stands for a default sequence.
        std::vector<uint8_t> bytes = good;
        WriteU32(bytes, c.at, c.value);
        Log().clear();
        ASSERT_TRUE(LoadBytes(bytes));
        EXPECT_FALSE(LoadGameData()) << c.what;
        EXPECT_NE(Log().find("Game file refused: ACRV chunk, byte "), std::string::npos) << c.what << Log();
        GameFile_Free();
    }
    // A curve chunk behind the sequences: their curves would hold its slots.
    GameDataBuilder late = SampleGame();
    late.sequences = {s};
    // Eight zero bytes are a word and a count of 0: a table with no records, so it is the chunk's
    // place that gets it refused and not its content.
    late.AddRawChunk("ACRV", std::vector<uint8_t>(8, 0));
    Log().clear();
    ASSERT_TRUE(LoadBytes(late.Build()));
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("Game file refused: ACRV chunk, byte "), std::string::npos) << Log();
    GameFile_Free();
}

}  // namespace
