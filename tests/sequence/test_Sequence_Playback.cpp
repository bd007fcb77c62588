// What a playing sequence does through its tracks, against recording
// stand-ins for sounds and game instances: the path-keyed maps, the audio
// evaluator's starts, restarts and stops, the set-up walks with overrides
// and nesting, the instance evaluator's decomposition and colour, the
// graphic origin, and nested sequence heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Curve_TestSupport.h"
#include "Sequence_TestSupport.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/GC_Main.h"
#include "script/RefArray.h"
#include "sequence/Sequence_Builtins.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"
#include "sprite/Sprite_Table.h"

namespace {

// What the stand-ins were asked, in order: "play e<emitter> s<sound>
// loop<0|1> v<voice>", "at v<voice> <seconds>", "stop v<voice>", "free
// e<emitter>", "make o<object> l<layer> #<id>", "destroy #<id>".
struct Recorder {
    std::vector<std::string> calls;
    int32_t nextEmitter = 0;
    int32_t nextVoice = 500;
    int32_t nextInstance = 100000;
    std::vector<int32_t> liveInstances;
    std::vector<int32_t> pausedVoices;
    int32_t unbound = 0;
    // The last emitter settings and instance drive.
    float gain = 0, pitch = 0, x = 0, y = 0;
    SequenceInstanceDrive drive;
    int32_t driven = -1;
    std::vector<std::pair<int32_t, bool>> visibility;
    int32_t boundCount = 0;
};
Recorder* g_rec = nullptr;

std::string F(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

void InstallStandIns(SequencePlaybackHooks& h)
{
    h.createEmitter = [] { return g_rec->nextEmitter++; };
    h.emitterExists = [](int32_t e) { return e >= 0 && e < g_rec->nextEmitter; };
    h.freeEmitter = [](int32_t e) { g_rec->calls.push_back("free e" + std::to_string(e)); };
    h.playOnEmitter = [](int32_t e, int32_t s, bool loop) {
        const int32_t v = g_rec->nextVoice++;
        g_rec->calls.push_back("play e" + std::to_string(e) + " s" + std::to_string(s) + " loop" +
                               std::to_string(loop) + " v" + std::to_string(v));
        return v;
    };
    h.setTrackPosition = [](int32_t v, double s) { g_rec->calls.push_back("at v" + std::to_string(v) + " " + F(s)); };
    h.setEmitter = [](int32_t, float gain, float pitch, float x, float y) {
        g_rec->gain = gain, g_rec->pitch = pitch, g_rec->x = x, g_rec->y = y;
    };
    h.stopSound = [](int32_t v) { g_rec->calls.push_back("stop v" + std::to_string(v)); };
    h.isPaused = [](int32_t v) {
        for (int32_t p : g_rec->pausedVoices)
            if (p == v) return true;
        return false;
    };
    h.pauseSound = [](int32_t v) {
        g_rec->calls.push_back("pause v" + std::to_string(v));
        g_rec->pausedVoices.push_back(v);
    };
    h.resumeSound = [](int32_t v) {
        g_rec->calls.push_back("resume v" + std::to_string(v));
        std::erase(g_rec->pausedVoices, v);
    };
    h.createInstance = [](int32_t object, int32_t layer, CSequenceInstance*) {
        if (object < 0) return -1;
        const int32_t id = g_rec->nextInstance++;
        g_rec->liveInstances.push_back(id);
        g_rec->calls.push_back("make o" + std::to_string(object) + " l" + std::to_string(layer) + " #" +
                               std::to_string(id));
        return id;
    };
    h.instanceExists = [](int32_t id) {
        for (int32_t i : g_rec->liveInstances)
            if (i == id) return true;
        return id >= 10000 && id < 100000;  // handed in from outside
    };
    h.destroyInstance = [](int32_t id) {
        g_rec->calls.push_back("destroy #" + std::to_string(id));
        std::erase(g_rec->liveInstances, id);
    };
    h.bindInstance = [](int32_t, CSequenceInstance* owner, bool) {
        g_rec->boundCount += owner ? 1 : 0;
        g_rec->unbound += owner ? 0 : 1;
    };
    h.setVisible = [](int32_t id, bool on) { g_rec->visibility.emplace_back(id, on); };
    h.driveInstance = [](int32_t id, const SequenceInstanceDrive& d) {
        g_rec->driven = id;
        g_rec->drive = d;
    };
}

class SequencePlayback : public SeqMemberFixture {
protected:
    void SetUp() override
    {
        SeqMemberFixture::SetUp();
        saved = Sequence_PlaybackHooks();
        g_rec = &rec;
        InstallStandIns(Sequence_PlaybackHooks());
    }
    void TearDown() override
    {
        Sequence_PlaybackHooks() = saved;
        g_rec = nullptr;
        SeqMemberFixture::TearDown();
    }
    // A live instance of the sequence, its maps set up as a first update
    // makes them.
    CSequenceInstance* Play(CSequence* s, int32_t layer = 7)
    {
        CSequenceInstance* i = SequenceInstance_Find(CSequenceManager::CreateInstance(s->index, 0, 1));
        SequenceInstance_SetUp(i, *s, layer);
        i->started = true;
        return i;
    }
    // One evaluation of the instance at `head`, come from `previous`.
    void Evaluate(CSequenceInstance* i, CSequence* s, float previous, float head, float direction = 1,
                  const Matrix44* element = nullptr, const SequenceElementPlace* place = nullptr)
    {
        i->previousHeadPosition = previous;
        i->headPosition = head;
        i->headDirection = direction;
        SequenceEvalContext ctx;
        ctx.instance = i;
        ctx.element = place;
        ctx.previousHead = previous;
        ctx.direction = direction;
        Matrix44 identity;
        Matrix_Identity(&identity);
        SequenceStackScope scope(s);
        Sequence_EvaluateInstance(ctx, *s, element ? *element : identity, head, false);
    }
    std::string Calls()
    {
        std::string out;
        for (const std::string& c : rec.calls) out += (out.empty() ? "" : "; ") + c;
        rec.calls.clear();
        return out;
    }
    Recorder rec;
    SequencePlaybackHooks saved;
};

TEST_F(SequencePlayback, PathMapsGrowReplaceAndCompareThePath)
{
    EXPECT_EQ(TrackPath_Hash({}), 0u);
    // 1 and 0x80000000 give the same hash (the left part is shifted by
    // 31 - s): the map still tells the paths apart.
    const TrackPath one{reinterpret_cast<const void*>(uintptr_t(1))};
    const TrackPath high{reinterpret_cast<const void*>(uintptr_t(0x80000000u))};
    ASSERT_EQ(TrackPath_Hash(one), TrackPath_Hash(high));
    SequenceAudioMap map(8, TrackPath_FreeKey<SequenceAudioMap::Entry>);
    map.Insert(new TrackPath(one), SequenceAudioEntry{-1, 1, 3});
    EXPECT_EQ(map.Find(&high), nullptr);
    ASSERT_NE(map.Find(&one), nullptr);
    // An equal path replaces the value; the count stays.
    map.Insert(new TrackPath(one), SequenceAudioEntry{-1, 1, 4});
    EXPECT_EQ(map.used, 1);
    EXPECT_EQ(map.Find(&one)->value.emitter, 4);
    // The sixth insertion into 8 slots doubles them (threshold 4).
    for (uintptr_t p = 2; p <= 5; ++p) map.Insert(new TrackPath{reinterpret_cast<const void*>(p * 64)}, {});
    EXPECT_EQ(map.capacity, 8);
    map.Insert(new TrackPath{reinterpret_cast<const void*>(uintptr_t(6 * 64))}, {});
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.used, 6);
    EXPECT_EQ(map.Find(&one)->value.emitter, 4);
    map.Clear();
}

TEST_F(SequencePlayback, AudioVoicesStartRestartAndStopWithTheHead)
{
    CSequence* s = NewSequence(60, 30, kSeqPlayLoop);
    CSequenceBaseTrack* audio = Track(kSeqTrackAudio, {Key(10, 30, 5)});
    SetTracks(s, List(audio));
    CSequenceInstance* i = Play(s);
    ASSERT_EQ(i->audioStates.used, 1);
    struct Step {
        float previous, head, direction;
        const char* calls;
    };
    const Step steps[] = {
        // Entered forward after a jump from 5: (20 - 10) / 30 s in.
        {5, 20, 1, "play e0 s5 loop1 v500; at v500 0.3333"},
        {20, 21, 1, ""},
        // Standing still (a speed scale of 0, a redraw) starts it afresh at
        // the same place, in every evaluation.
        {21, 21, 1, "stop v500; play e0 s5 loop1 v501; at v501 0.3667"},
        {21, 21, 1, "stop v501; play e0 s5 loop1 v502; at v502 0.3667"},
        {21, 40, 1, "stop v502"},
        // Entered backward: (30 - 1 + 10 - 30) / 30 s to the end.
        {45, 30, -1, "play e0 s5 loop1 v503; at v503 0.3000"},
        {30, 29, -1, ""},
        // The direction flips: started afresh from the forward offset.
        {29, 30, 1, "stop v503; play e0 s5 loop1 v504; at v504 0.6667"},
        // A loop wrap moves the head against its start direction.
        {30, 12, 1, "stop v504; play e0 s5 loop1 v505; at v505 0.0667"},
    };
    for (const Step& step : steps) {
        Evaluate(i, s, step.previous, step.head, step.direction);
        EXPECT_EQ(Calls(), step.calls) << step.previous << " -> " << step.head;
    }
    EXPECT_EQ(i->activeTracks->soundIndex, 505);
    EXPECT_EQ(i->activeTracks->emitterIndex, 0);
    // Paused, or an invisible track: the voice stops.
    i->paused = true;
    Evaluate(i, s, 12, 12);
    EXPECT_EQ(Calls(), "stop v505");
    EXPECT_EQ(i->activeTracks->soundIndex, -1);
    i->paused = false;
    Evaluate(i, s, 12, 13);
    EXPECT_EQ(Calls(), "play e0 s5 loop1 v506; at v506 0.1000");
    audio->SetTag(kTrackTagInvisible);
    Evaluate(i, s, 13, 14);
    EXPECT_EQ(Calls(), "stop v506");
}

TEST_F(SequencePlayback, AudioGainPositionAndRelease)
{
    CSequence* s = NewSequence(60, 30);
    s->volume = 0.5f;
    CSequenceBaseTrack* once = Track(kSeqTrackAudio, {Key(0, 60, 9)});
    static_cast<CAudioTrackKey*>(once->keyframeStore->At(0)->FirstChannelKey())->playbackMode = 1;
    // A key without a sound gets no emitter.
    SetTracks(s, List(once, Track(kSeqTrackAudio, {Key(0, 60, -1)})));
    CSequenceInstance* i = Play(s);
    EXPECT_EQ(i->audioStates.used, 1);
    i->volume = 0.5f;
    Matrix44 placed;
    Matrix_Identity(&placed);
    placed(3, 0) = 40;
    placed(3, 1) = 24;
    Evaluate(i, s, 0, 1, 1, &placed);
    EXPECT_EQ(Calls(), "play e0 s9 loop0 v500; at v500 0.0333");
    EXPECT_FLOAT_EQ(rec.gain, 0.25f);
    EXPECT_FLOAT_EQ(rec.pitch, 1.0f);
    EXPECT_FLOAT_EQ(rec.x, 40);
    EXPECT_FLOAT_EQ(rec.y, 24);
    // Destruction stops the voice and frees the emitter.
    CSequenceManager::DestroyInstance(i->id);
    EXPECT_EQ(Calls(), "stop v500; free e0");
}

// Destruction reaches a voice only through its emitter: an entry whose
// emitter is gone is left as it is, voice and all; one released forgets
// both.
TEST_F(SequencePlayback, DestructionStopsOnlyTheVoicesOfEmittersStillThere)
{
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackAudio, {Key(0, 60, 9)}), Track(kSeqTrackAudio, {Key(0, 60, 8)})));
    CSequenceInstance* i = Play(s);
    GCRootScope keep(i);
    Evaluate(i, s, 0, 1);
    Calls();
    int32_t voiceOn[2] = {-1, -1};
    for (auto& e : i->audioStates) voiceOn[e.value.emitter] = e.value.voice;
    ASSERT_NE(voiceOn[0], -1);
    ASSERT_NE(voiceOn[1], -1);
    // Emitter 0 was freed elsewhere.
    Sequence_PlaybackHooks().emitterExists = [](int32_t e) { return e == 1; };
    CSequenceManager::DestroyInstance(i->id);
    EXPECT_EQ(Calls(), "stop v" + std::to_string(voiceOn[1]) + "; free e1");
    std::vector<std::pair<int32_t, int32_t>> left;
    for (auto& e : i->audioStates) left.emplace_back(e.value.emitter, e.value.voice);
    std::sort(left.begin(), left.end());
    const std::vector<std::pair<int32_t, int32_t>> want = {{-1, -1}, {0, voiceOn[0]}};
    EXPECT_EQ(left, want);
}

// An emitter that game code freed, whose index a new emitter of another
// owner has taken since, is not the sequence's any more: the evaluation
// no longer sets it, and neither the destruction nor the collector's
// teardown frees it.
TEST_F(SequencePlayback, AnEmitterIndexTakenByAnotherOwnerIsLeftToIt)
{
    static uint32_t serials[2];
    serials[0] = 11, serials[1] = 12;
    SequencePlaybackHooks& h = Sequence_PlaybackHooks();
    h.emitterSerial = [](int32_t e) { return e == 0 || e == 1 ? serials[e] : 0u; };
    h.setEmitter = [](int32_t e, float, float, float, float) { g_rec->calls.push_back("set e" + std::to_string(e)); };
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackAudio, {Key(0, 60, 9)}), Track(kSeqTrackAudio, {Key(0, 60, 8)})));
    CSequenceInstance* i = Play(s);
    Evaluate(i, s, 0, 1);
    int32_t voiceOn[2] = {-1, -1};
    for (auto& e : i->audioStates) voiceOn[e.value.emitter] = e.value.voice;
    ASSERT_NE(voiceOn[0], -1);
    ASSERT_NE(voiceOn[1], -1);
    Calls();

    serials[0] = 13;
    Evaluate(i, s, 1, 2);
    EXPECT_EQ(Calls(), "set e1");
    for (TrackEvalNode* n = i->activeTracks; n; n = n->nextSibling)
        EXPECT_TRUE(n->emitterIndex == 1 || (n->emitterIndex == -1 && n->soundIndex == voiceOn[0]));
    CSequenceManager::DestroyInstance(i->id);
    EXPECT_EQ(Calls(), "stop v" + std::to_string(voiceOn[1]) + "; free e1");
    // The collector's teardown stops what voice is left; it frees nothing.
    GC_FullCollect();
    EXPECT_EQ(Calls(), "stop v" + std::to_string(voiceOn[0]));
}

TEST_F(SequencePlayback, AFailedStartLeavesTheEmitterAloneButShowsIt)
{
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackAudio, {Key(0, 60, 9)})));
    CSequenceInstance* i = Play(s);
    Sequence_PlaybackHooks().playOnEmitter = [](int32_t, int32_t, bool) { return -1; };
    Evaluate(i, s, 0, 1);
    EXPECT_EQ(Calls(), "");
    EXPECT_FLOAT_EQ(rec.gain, 0);
    EXPECT_EQ(i->activeTracks->emitterIndex, 0);
    EXPECT_EQ(i->activeTracks->soundIndex, -1);
}

// Pausing pauses the playing voices and lets the instances go; playing
// resumes them; each only once.
TEST_F(SequencePlayback, PauseAndPlay)
{
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackAudio, {Key(0, 60, 3)}), Track(kSeqTrackInstance, {Key(0, 60, 1)})));
    CSequenceInstance* i = Play(s);
    Evaluate(i, s, 0, 1);
    Calls();
    SequenceInstance_Pause(i);
    SequenceInstance_Pause(i);
    EXPECT_TRUE(i->paused);
    EXPECT_EQ(Calls(), "pause v500");
    EXPECT_EQ(rec.unbound, 1);
    SequenceInstance_Play(i);
    SequenceInstance_Play(i);
    EXPECT_FALSE(i->paused);
    EXPECT_EQ(Calls(), "resume v500");
}

TEST_F(SequencePlayback, FinishingStopsVoicesAndReleasesInstances)
{
    CSequence* s = NewSequence(10, 5, kSeqPlayOneShot);
    s->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    SetTracks(s, List(Track(kSeqTrackAudio, {Key(0, 10, 2)}), Track(kSeqTrackInstance, {Key(0, 10, 4)})));
    const int32_t id = CSequenceManager::CreateInstance(s->index, 0, 1);
    SequenceElementPlace place;
    place.instanceId = id;
    place.layerId = 3;
    // The first update makes the instance on the element's layer, then
    // the emitter; the head runs 0, 5, then off the end.
    CSequenceManager::UpdateElement(place, false, 60);
    EXPECT_EQ(Calls(), "make o4 l3 #100000; play e0 s2 loop1 v500; at v500 1.0000");
    // The head reaches the end and finishes: the voice stops there.
    CSequenceManager::UpdateElement(place, false, 60);
    EXPECT_TRUE(SequenceInstance_Find(id)->finished);
    EXPECT_EQ(Calls(), "stop v500");
    // Destruction destroys what the sequence made and frees the emitter.
    CSequenceManager::DestroyInstance(id);
    EXPECT_EQ(Calls(), "destroy #100000; free e0");
}

TEST_F(SequencePlayback, SetUpWalksNestingAndOverrides)
{
    CSequence* inner = NewSequence(10, 30);
    SetTracks(inner, List(Track(kSeqTrackInstance, {Key(0, 10, 1)})));
    CSequence* outer = NewSequence(60, 30);
    // Three keyframes give three instances; the inner sequence used twice
    // gives two more, each under its own path.
    SetTracks(outer, List(Track(kSeqTrackInstance, {Key(0, 10, 2), Key(10, 10, 2), Key(20, 10, 3)}),
                          Track(kSeqTrackSequence, {Key(0, 20, inner->index), Key(20, 20, inner->index)})));
    CSequenceInstance* i = Play(outer);
    EXPECT_EQ(i->instanceStates.used, 5);
    EXPECT_EQ(Calls(), "make o2 l7 #100000; make o2 l7 #100001; make o3 l7 #100002; make o1 l7 #100003; "
                       "make o1 l7 #100004");
    // Overriding object 2 with an instance handed in: the two made for it
    // go; the handed-in one is not the sequence's to destroy later.
    {
        SequenceStackScope scope(outer);
        SequenceInstance_SetupTrackInstances(i, outer->tracks, 2, 12345, -1);
    }
    EXPECT_EQ(Calls(), "destroy #100000; destroy #100001");
    {
        SequenceStackScope scope(outer);
        SequenceInstance_SetupTrackInstances(i, outer->tracks, -3, 9999, -1);
    }
    // Every key replaced: the handed-in one stays, the sequence's go; 9999
    // is an object to make by a later walk.
    EXPECT_EQ(Calls(), "destroy #100002; destroy #100003; destroy #100004");
    {
        SequenceStackScope scope(outer);
        SequenceInstance_SetupTrackInstances(i, outer->tracks, -1, -1, 5);
    }
    EXPECT_EQ(Calls(), "make o9999 l5 #100005; make o9999 l5 #100006; make o9999 l5 #100007; "
                       "make o9999 l5 #100008; make o9999 l5 #100009");
    EXPECT_EQ(SequenceStack_Count(), 0);
}

TEST_F(SequencePlayback, WalksAndEvaluationEndInASequenceThatContainsItself)
{
    CSequence* s = NewSequence(10, 30);
    SetTracks(s, List(Track(kSeqTrackSequence, {Key(0, 10, s->index)}), Track(kSeqTrackAudio, {Key(0, 10, 1)})));
    CSequenceInstance* i = Play(s);
    // One emitter per nesting level the walk reached (the top and 32 more).
    EXPECT_EQ(i->audioStates.used, 33);
    Evaluate(i, s, 0, 1);
    EXPECT_EQ(SequenceStack_Count(), 0);
}

TEST_F(SequencePlayback, InstanceTracksShowHideAndDecompose)
{
    CSequence* s = NewSequence(60, 30);
    CSequenceBaseTrack* track = Track(kSeqTrackInstance, {Key(0, 30, 1), Key(30, 30, 2)});
    SetTracks(s, List(track));
    CSequenceInstance* i = Play(s);
    Calls();
    uint32_t changed = 0;
    SequenceElementPlace place;
    place.changedMask = &changed;
    Evaluate(i, s, 0, 10, 1, nullptr, &place);
    // Both instances are bound; the one under the head is shown.
    EXPECT_EQ(rec.boundCount, 2);
    ASSERT_EQ(rec.visibility.size(), 2u);
    EXPECT_EQ(rec.visibility[0], std::make_pair(100000, true));
    EXPECT_EQ(rec.visibility[1], std::make_pair(100001, false));
    EXPECT_EQ(i->activeTracks->instanceID, 100000);
    // Nothing asks for a position, angle, scale or colour yet.
    EXPECT_FALSE(rec.drive.position || rec.drive.angle || rec.drive.scale || rec.drive.colour);

    struct Case {
        float m00, m01, m10, m11;
        float nodeRotation;
        float angle, xscale, yscale;
    };
    const float c = std::cos(float(M_PI) / 6), sn = std::sin(float(M_PI) / 6);
    const Case cases[] = {
        {c, -sn, sn, c, 0, 30, 1, 1},
        // A mirror goes on x with a half turn, unless the angle is the
        // node's own rotation.
        {-1, 0, 0, 1, 0, -360, -1, 1},
        {-1, 0, 0, 1, -180, -180, 1, -1},
    };
    changed = (1u << 8) | (1u << 14) | (1u << 15);
    float head = 10;
    for (const Case& k : cases) {
        Matrix44 m;
        Matrix_Identity(&m);
        m(0, 0) = k.m00, m(0, 1) = k.m01, m(1, 0) = k.m10, m(1, 1) = k.m11;
        m(3, 0) = 5, m(3, 1) = 6;
        i->activeTracks->rotation = k.nodeRotation;
        // The node keeps its rotation: the head stands still.
        Evaluate(i, s, head, head, 1, &m, &place);
        ASSERT_TRUE(rec.drive.position && rec.drive.angle && rec.drive.scale);
        EXPECT_NEAR(rec.drive.imageAngle, k.angle, 1e-4);
        EXPECT_NEAR(rec.drive.xscale, k.xscale, 1e-6);
        EXPECT_NEAR(rec.drive.yscale, k.yscale, 1e-6);
        EXPECT_FLOAT_EQ(rec.drive.x, 5);
        EXPECT_FLOAT_EQ(rec.drive.y, 6);
    }
    // A red element tints; a colour multiply of 0.5 red gives 127.
    place.blend = 0x0000FF;
    Evaluate(i, s, head, head, 1, nullptr, &place);
    EXPECT_TRUE(rec.drive.colour);
    EXPECT_EQ(rec.drive.blend, 0x0000FFu);
    i->activeTracks->colormultiply[0] = 0.5f;
    Evaluate(i, s, head, head, 1, nullptr, &place);
    EXPECT_EQ(rec.drive.blend, 0x00007Fu);
    // Past the first keyframe the second instance shows.
    rec.visibility.clear();
    Evaluate(i, s, head, 40, 1, nullptr, &place);
    EXPECT_EQ(i->activeTracks->instanceID, 100001);
    EXPECT_EQ(rec.visibility[0], std::make_pair(100000, false));
    EXPECT_EQ(rec.visibility[1], std::make_pair(100001, true));
}

// An image speed track without an image index track takes the shown
// instance's frame from its sprite's own sequence at the integrated image
// index times the sprite sequence scale, wrapped by that sequence's loop
// mode; an image index track wins over it.
TEST_F(SequencePlayback, InstanceFramesFromTheSpritesOwnSequence)
{
    static int32_t sprite = -1;
    sprite = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    CSequence* own = SpriteSequenceWithMessage(15, kSeqSpeedFramesPerSecond, "unused");
    Sequence_SetSpriteSequence(sprite, own);
    Sequence_PlaybackHooks().instanceSprite = [](int32_t) { return sprite; };
    auto param = [](const char* name, float value) {
        CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
        t->name = name;
        t->DeriveSubType();
        AddParamKeyframe(t, 0, 60, false, {ParamKey{0, value}});
        return t;
    };
    for (bool withIndex : {false, true}) {
        CSequence* s = NewSequence(60, 30);
        SeqList params{param("image_speed", 1)};
        if (withIndex) params.push_back(param("image_index", 2.5f));
        SetTracks(s, List(Track(kSeqTrackInstance, {Key(0, 60, 1)}, params)));
        CSequenceInstance* i = Play(s);
        // 10 frames at speed 1, times 15 / 30, is 5: looped into 4 frames, 1.
        Evaluate(i, s, 9, 10);
        ASSERT_TRUE(rec.drive.imageSpeed && rec.drive.imageIndex) << withIndex;
        EXPECT_FLOAT_EQ(rec.drive.speed, 1);
        EXPECT_FLOAT_EQ(rec.drive.index, withIndex ? 2.5f : 1) << withIndex;
    }
    Sequence_SetSpriteSequence(sprite, nullptr);
    Sprite_Shutdown();
}

TEST_F(SequencePlayback, GraphicKeyframesAddTheSpriteOrigin)
{
    const int32_t sprite = Sprite_AddBox(32, 64, 16, 32, 1, 0);
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackGraphic, {Key(0, 60, sprite)})));
    CSequenceInstance* i = Play(s);
    Evaluate(i, s, 0, 1);
    TrackEvalNode* node = i->activeTracks;
    EXPECT_EQ(node->spriteIndex, sprite);
    EXPECT_FLOAT_EQ(node->xorigin, 16);
    EXPECT_FLOAT_EQ(node->yorigin, 32);
    // The node matrix places the sprite by its origin.
    EXPECT_FLOAT_EQ(node->matrix(3, 0), -16);
    EXPECT_FLOAT_EQ(node->matrix(3, 1), -32);
    // A step without parameter evaluation keeps the origin (and what a
    // script gave it).
    node->xorigin = 3;
    Evaluate(i, s, 1, 1);
    EXPECT_FLOAT_EQ(node->xorigin, 3);
    Evaluate(i, s, 1, 2);
    EXPECT_FLOAT_EQ(node->xorigin, 16);
    Sprite_Shutdown();
}

TEST_F(SequencePlayback, NestedSequenceHeads)
{
    struct Case {
        int32_t mode;
        float previous, head;
        int32_t outerType;
        float outerSpeed, nestedSpeed;
        bool shown;
        float nestedHead;
    };
    const Case cases[] = {
        {kSeqPlayLoop, 17, 17.6f, kSeqSpeedFramesPerSecond, 30, 30, true, 2.6f},
        {kSeqPlayPingPong, 17, 17.6f, kSeqSpeedFramesPerSecond, 30, 30, true, 2.4f},
        {kSeqPlayPingPong, 22, 22.6f, kSeqSpeedFramesPerSecond, 30, 30, true, 2.6f},
        {kSeqPlayOneShot, 17, 17.6f, kSeqSpeedFramesPerSecond, 30, 30, true, 5},
        // The integer part of the head lies before the keyframe.
        {kSeqPlayLoop, 9.5f, 9.9f, kSeqSpeedFramesPerSecond, 30, 30, false, 0},
        // Outer 60 over nested 30 halves the local time; an outer per-frame
        // speed takes the nested speed as the scale.
        {kSeqPlayOneShot, 13, 14, kSeqSpeedFramesPerSecond, 60, 30, true, 2},
        {kSeqPlayOneShot, 11, 12, kSeqSpeedFramesPerGameFrame, 7, 2, true, 4},
    };
    for (const Case& k : cases) {
        CSequence* nested = NewSequence(k.nestedSpeed == 2 ? 10 : 5, k.nestedSpeed, k.mode);
        nested->xorigin = 8;
        nested->yorigin = 4;
        CSequence* outer = NewSequence(60, k.outerSpeed);
        outer->playbackSpeedType = k.outerType;
        SetTracks(outer, List(Track(kSeqTrackSequence, {Key(10, 20, nested->index)})));
        CSequenceInstance* i = Play(outer);
        Evaluate(i, outer, k.previous, k.head);
        TrackEvalNode* node = i->activeTracks;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->sequenceID, k.shown ? nested->index : -1) << k.head;
        if (!k.shown) continue;
        EXPECT_NEAR(node->nestedHead, k.nestedHead, 1e-4) << k.mode << " " << k.head;
        EXPECT_FLOAT_EQ(node->xorigin, 8);
        EXPECT_FLOAT_EQ(node->yorigin, 4);
    }
}

// A particle track steps the system the drawing made for it once per
// evaluation while a keyframe with a key lies under the head (the one the
// keyframe search finds, also among overlapping keyframes), bursting again
// when the head wrapped; with no keyframe there, no system or system -1,
// nothing.
TEST_F(SequencePlayback, ParticleTracksStepTheirSystemUnderTheHead)
{
    static std::vector<std::pair<int32_t, bool>> steps;
    steps.clear();
    Sequence_PlaybackHooks().stepParticleSystem = [](int32_t system, bool reburst) {
        steps.emplace_back(system, reburst);
    };
    CSequence* s = NewSequence(300, 30, kSeqPlayLoop);
    // The search probes the middle keyframe first: it covers 20, although
    // the last one starting before 20 does not.
    CSequenceBaseTrack* track = Track(kSeqTrackParticle, {Key(0, 1, 0), Key(1, 100, 0), Key(5, 1, 0)});
    SetTracks(s, List(track));
    CSequenceInstance* i = Play(s);
    struct Case {
        int32_t system;  // -2: no entry
        float head;
        bool wrapped;
        std::vector<std::pair<int32_t, bool>> want;
    };
    const Case cases[] = {
        {7, 20, false, {{7, false}}},
        {7, 0.5f, true, {{7, true}}},
        {7, 200, false, {}},
        {-1, 20, false, {}},
        {-2, 20, false, {}},
    };
    for (const Case& k : cases) {
        i->particles.clear();
        if (k.system != -2) i->particles[track->trackId].system = k.system;
        i->wrapped = k.wrapped;
        steps.clear();
        Evaluate(i, s, k.head, k.head);
        EXPECT_EQ(steps, k.want) << k.system << " at " << k.head;
    }
}

// The local wrap by loop mode, with the ping-pong leg; a length of 0 or
// less leaves the time to the wrap, which keeps it (folded to positive in
// ping-pong, and turned on an odd leg of a negative length).
TEST_F(SequencePlayback, LocalWrapByLoopMode)
{
    struct Case {
        int32_t mode;
        float length, t, want;
        bool odd;
    };
    const Case cases[] = {
        {kSeqPlayOneShot, 5, 7.6f, 5, false},
        {kSeqPlayOneShot, 5, -1, 0, false},
        {kSeqPlayLoop, 5, 7.6f, 2.6f, false},
        {kSeqPlayLoop, 5, -1, 4, false},
        {kSeqPlayPingPong, 5, 7.6f, 2.4f, true},
        {kSeqPlayPingPong, 5, 12.6f, 2.6f, false},
        {kSeqPlayPingPong, 5, -1, 1, false},
        {kSeqPlayLoop, 0, 7.6f, 7.6f, false},
        {kSeqPlayPingPong, 0, 7.6f, 7.6f, false},
        {kSeqPlayPingPong, 0, -3, 3, false},
        {kSeqPlayPingPong, -5, 7.6f, -12.6f, true},
        {kSeqPlayPingPong, -5, 3, 3, false},
        {7, 5, 7.6f, 7.6f, false},
    };
    for (const Case& k : cases) {
        CSequence* q = NewSequence(k.length, 30, k.mode);
        bool odd = !k.odd;
        EXPECT_NEAR(Sequence_LocalWrap(*q, k.t, &odd), k.want, 1e-5) << k.mode << " " << k.length << " " << k.t;
        EXPECT_EQ(odd, k.odd) << k.mode << " " << k.length << " " << k.t;
    }
}

// A graphic track showing a sprite with a sequence of its own collects the
// message keyframes of that sequence as the sprite animates under it, each
// once, with the sequence instance's id; a sprite without its own sequence
// collects none.
TEST_F(SequencePlayback, GraphicTracksCollectTheirSpritesMessages)
{
    const int32_t sprite = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    const int32_t plain = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    CSequence* own = SpriteSequenceWithMessage(60, kSeqSpeedFramesPerSecond, "step_two");
    ASSERT_EQ(own->messageEventKeyframes->GetNumKeys(), 1);
    Sequence_SetSpriteSequence(sprite, own);

    CSequence* s = NewSequence(60, 60, kSeqPlayLoop);
    CSequenceBaseTrack* shown = Track(kSeqTrackGraphic, {Key(0, 60, sprite)});
    SetTracks(s, List(shown, Track(kSeqTrackGraphic, {Key(0, 60, plain)})));
    CSequenceInstance* i = Play(s);
    std::vector<SequenceMessageHit>& hits = Sequence_PendingSpriteMessages();
    hits.clear();
    for (float head = 1; head <= 4; ++head) Evaluate(i, s, head - 1, head);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].elementId, i->id);
    EXPECT_EQ(hits[0].keyframe, own->messageEventKeyframes->At(0));
    hits.clear();
    // The measured frame rate goes to the crossing as it is: 0 before a
    // whole second was counted makes the step infinite, so a ping-pong
    // sprite sequence from 2.5 to 3 crosses nothing (with a step of many
    // frames it would take the bounce through frame 2).
    own->loopmode = kSeqPlayPingPong;
    Evaluate(i, s, 2.5f, 3);
    EXPECT_TRUE(hits.empty());
    hits.clear();
    Sequence_SetSpriteSequence(sprite, nullptr);
    Sprite_Shutdown();
}

// sequence_get_objects lists the objects of a sequence's instance tracks;
// sequence_instance_override_object hands an instance to them.
TEST_F(SequencePlayback, ObjectBuiltins)
{
    int id;
    if (!Function_Find("sequence_get_objects", &id)) Sequence_RegisterBuiltins();
    std::vector<std::string> errors;
    static std::vector<std::string>* seen;
    seen = &errors;
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { seen->emplace_back(message); });
    auto call = [](const char* name, std::vector<RValue> args) {
        int fn = -1;
        EXPECT_TRUE(Function_Find(name, &fn));
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(fn, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    };
    CSequence* s = NewSequence(60, 30);
    SetTracks(s, List(Track(kSeqTrackInstance, {Key(0, 10, 4), Key(10, 10, 2), Key(20, 10, 4)})));
    RValue arg;
    arg.InitReal(s->index);
    RValue objects = call("sequence_get_objects", {arg});
    ASSERT_EQ(objects.Kind(), uint32_t(VALUE_ARRAY));
    RefDynamicArrayOfRValue* array = objects.arr;
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->length, 2);
    EXPECT_EQ(array->ElementAt(0)->AsReal(), 4);
    EXPECT_EQ(array->ElementAt(1)->AsReal(), 2);
    RValue_Release(&objects);
    EXPECT_TRUE(errors.empty());
    RValue none = call("sequence_get_objects", {});
    EXPECT_EQ(none.AsReal(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "sequence_get_objects() - wrong number of arguments");

    CSequenceInstance* i = Play(s);
    Calls();
    RValue instance = RValue_Undefined();
    instance.obj = i;
    instance.flags = 0;
    instance.kind = VALUE_OBJECT;
    RValue object, replacement;
    object.InitReal(4);
    replacement.InitReal(12345);
    call("sequence_instance_override_object", {instance, object, replacement});
    EXPECT_EQ(Calls(), "destroy #100000; destroy #100002");
    EXPECT_EQ(SequenceStack_Count(), 0);
    errors.clear();
    call("sequence_instance_override_object", {arg, object, replacement});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "sequence_instance_override_object() - specified sequence instance is not valid");
    Error_SetScriptHooks(nullptr, nullptr);
}

}  // namespace
