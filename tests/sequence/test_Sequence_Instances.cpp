// Live sequence instances as script objects: their eleven members, the
// sequence's event scripts and the crossed moments run with the instance
// as self (the stored method is left unbound), and what a
// moment that ends its instance leaves of the moments after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Curve_TestSupport.h"
#include "Sequence_TestSupport.h"
#include "script/GC_Main.h"
#include "script/Object_Family.h"
#include "sequence/Sequence_Manager.h"

namespace {

// What the scripts below saw: "<name> self=<kind> other=<kind> head=<head>".
std::vector<std::string> g_calls;
// Set by the "ender" script: the instance it ends.
int32_t g_endInstance = -1;

std::string Seen(const char* name, VXObjectBase* self, VXObjectBase* other)
{
    std::string s = std::string(name) + " self=" + std::to_string(self ? self->kind : -1) +
                    " other=" + std::to_string(other ? other->kind : -1);
    if (self && self->kind == kObjectKindSequenceInstance)
        s += " head=" + std::to_string(int(static_cast<CSequenceInstance*>(self)->headPosition));
    return s;
}

template <const char* Name>
RValue& Script(VXObjectBase* self, VXObjectBase* other, RValue& result, int, RValue**)
{
    g_calls.push_back(Seen(Name, self, other));
    return result;
}

RValue& Ender(VXObjectBase* self, VXObjectBase* other, RValue& result, int, RValue**)
{
    g_calls.push_back(Seen("ender", self, other));
    SequenceInstance_Remove(g_endInstance);
    return result;
}

constexpr char kCreate[] = "create", kDestroy[] = "destroy", kCleanUp[] = "clean_up", kStep[] = "step",
               kBegin[] = "begin", kEnd[] = "end", kAsync[] = "async", kBroadcast[] = "broadcast",
               kMomentA[] = "moment_a", kMomentB[] = "moment_b";

class SequenceInstances : public SeqMemberFixture {
protected:
    void SetUp() override
    {
        SeqMemberFixture::SetUp();
        g_calls.clear();
        g_endInstance = -1;
    }
    // A method value of the function bound to `bound` (stored in `holder`
    // under `member`); the method object.
    static VXObjectBase* StoreMethod(VXObjectBase* holder, const char* member,
                                     RValue& (*fn)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**),
                                     VXObjectBase* bound)
    {
        RValue m = RValue_Undefined();
        m.InitMethod(fn, bound);
        holder->AddValue(member, &m, 0);
        VXObjectBase* method = m.obj;
        RValue_Release(&m);
        return method;
    }
    static VXObjectBase* BoundSelf(VXObjectBase* method)
    {
        return RValue_AsObject(&static_cast<CScriptRef*>(method)->boundSelf);
    }
    // A moment keyframe at `frame` whose key holds a method of fn (none
    // for a null fn: the member stays the number -1).
    static void AddMoment(CSequence* s, float frame,
                          RValue& (*fn)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**))
    {
        SequenceChannelMap* map = SequenceChannelMap_New();
        CTrackKeyBase* key = SequenceKey_New(kSeqKeyMoment);
        key->channel = 0;
        key->AddReal("event", -1, 0);
        if (fn) StoreMethod(key, "event", fn, s);
        map->Insert(0, key);
        ASSERT_TRUE(s->momentKeyframes->AddKeyframe(frame, 0, false, false, map));
    }
};

TEST_F(SequenceInstances, MembersReadAndWrite)
{
    ConsoleCapture console;
    CSequence* s = NewSequence(60, 1);
    SetTracks(s, List(Track(kSeqTrackGraphic), Track(kSeqTrackAudio)));
    const int32_t id = CSequenceManager::CreateInstance(-1, 0, 1);
    CSequenceInstance* i = SequenceInstance_Find(id);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->kind, kObjectKindSequenceInstance);
    // A new instance.
    EXPECT_EQ(GetReal(i, "sequence"), -1);
    EXPECT_EQ(GetReal(i, "elementID"), -1);
    EXPECT_EQ(GetReal(i, "paused"), 0);
    EXPECT_EQ(GetReal(i, "finished"), 0);
    EXPECT_EQ(GetReal(i, "event_data"), -1);
    EXPECT_TRUE(ObjectsOf(Get(i, "activeTracks")).empty());
    // Without a sequence the head is not limited above.
    Put(i, "headPosition", Real(1000));
    EXPECT_EQ(GetReal(i, "headPosition"), 1000);

    // The sequence by number: a missing one is only reported.
    Put(i, "sequence", Real(7));
    EXPECT_EQ(console.Take(), "sequence property - specified sequence does not exist\n");
    Put(i, "sequence", Obj(i));
    EXPECT_EQ(console.Take(), "sequence property - specified object is not a sequence\n");
    EXPECT_EQ(GetReal(i, "sequence"), -1);
    Put(i, "sequence", Obj(s));
    EXPECT_EQ(console.Take(), "setting sequence ID " + std::to_string(s->index) + "!!!\n");
    EXPECT_EQ(Get(i, "sequence").obj, s);
    // A sequence taken out of the table names nothing.
    CSequence* gone = NewSequence(10, 1);
    Sequence_Remove(gone->index);
    Put(i, "sequence", Obj(gone));
    EXPECT_EQ(console.Take(), "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(Get(i, "sequence").obj, s);

    struct Case {
        const char* member;
        double assigned;
        double read;
    };
    for (const Case& c : {Case{"headPosition", -5, 0}, Case{"headPosition", 1000, 60}, Case{"headPosition", 30, 30},
                          Case{"headDirection", -0.25, -1}, Case{"headDirection", 0, -1}, Case{"headDirection", 3, 1},
                          Case{"volume", -1, 0}, Case{"volume", 3, 3}, Case{"speedScale", -2, -2}}) {
        Put(i, c.member, Real(c.assigned));
        EXPECT_EQ(GetReal(i, c.member), c.read) << c.member << " = " << c.assigned;
        EXPECT_EQ(i->previousHeadPosition, i->headPosition) << c.member;
    }

    // The nodes: a new array each read, equal contents.
    SequenceInstance_Evaluate(i, *s, true);
    const std::vector<VXObjectBase*> nodes = ObjectsOf(Get(i, "activeTracks"));
    ASSERT_EQ(nodes.size(), 2u);
    RValue a = Get(i, "activeTracks"), b = Get(i, "activeTracks");
    EXPECT_NE(a.arr, b.arr);
    EXPECT_EQ(ObjectsOf(a), ObjectsOf(b));
    EXPECT_EQ(Get(i, "activeTracks", 1).obj, nodes[1]);
    Get(i, "activeTracks", 2);
    EXPECT_EQ(LastError(), "trying to access index 2 from an array with 2 elements");
    Get(i, "volume", 0);
    EXPECT_EQ(LastError(), "trying to index a property which is not an array");
    Put(i, "paused", Real(1));
    EXPECT_EQ(LastError(), "Unable to set property");
    EXPECT_FALSE(i->paused);

    // The nodes live as long as the instance, through collections.
    GC_FullCollect();
    EXPECT_EQ(Get(i, "activeTracks", 0).obj, nodes[0]);
}

TEST_F(SequenceInstances, EventScriptsRunWithTheInstanceAsSelfAndAreLeftUnbound)
{
    CSequence* s = NewSequence(60, 1);
    const int32_t id = CSequenceManager::CreateInstance(s->index, 0, 1);
    CSequenceInstance* i = SequenceInstance_Find(id);
    // Members still holding their -1 run nothing.
    CSequenceManager::PerformInstanceEvent(i, 0, 0);
    EXPECT_TRUE(g_calls.empty());

    // Each method is bound to the sequence; it runs with the instance.
    VXObjectBase* bound = s;
    std::vector<VXObjectBase*> methods = {
        StoreMethod(s, "event_create", Script<kCreate>, bound),
        StoreMethod(s, "event_destroy", Script<kDestroy>, bound),
        StoreMethod(s, "event_clean_up", Script<kCleanUp>, bound),
        StoreMethod(s, "event_step", Script<kStep>, bound),
        StoreMethod(s, "event_step_begin", Script<kBegin>, bound),
        StoreMethod(s, "event_step_end", Script<kEnd>, bound),
        StoreMethod(s, "event_async_system", Script<kAsync>, bound),
        StoreMethod(s, "event_broadcast_message", Script<kBroadcast>, bound),
    };
    struct Case {
        int32_t type, subtype;
        const char* ran;  // null: nothing
    };
    for (const Case& c : {Case{0, 5, kCreate}, Case{1, 0, kDestroy}, Case{12, 0, kCleanUp}, Case{3, 0, kStep},
                          Case{3, 1, kBegin}, Case{3, 2, kEnd}, Case{3, 3, nullptr}, Case{7, 75, kAsync},
                          Case{7, 76, kBroadcast}, Case{7, 4, nullptr}, Case{2, 0, nullptr}, Case{8, 0, nullptr}}) {
        g_calls.clear();
        if (c.type == 7 || (c.type == 3 && c.subtype > 2)) {
            CSequenceManager::RunEventMember(i, CSequenceManager::EventMember(c.type, c.subtype));
        } else {
            CSequenceManager::PerformInstanceEvent(i, c.type, c.subtype);
        }
        if (!c.ran) {
            EXPECT_TRUE(g_calls.empty()) << c.type << "/" << c.subtype;
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u) << c.type << "/" << c.subtype;
        EXPECT_EQ(g_calls[0], Seen(c.ran, i, i));
    }
    // Running cleared each method's bound self to the number 0 for good.
    for (VXObjectBase* m : methods) {
        EXPECT_EQ(BoundSelf(m), nullptr);
        EXPECT_EQ(static_cast<CScriptRef*>(m)->boundSelf.Kind(), VALUE_REAL);
    }

    // No sequence in the slot: nothing runs.
    g_calls.clear();
    i->sequence = 99;
    CSequenceManager::PerformInstanceEvent(i, 0, 0);
    CSequenceManager::PerformInstanceEvent(nullptr, 0, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(SequenceInstances, CrossedMomentsRunInOrderWithTheirInstance)
{
    // 10 frames, 2 a game frame, once through: moments at 1, 3 (not a
    // method) and 5.
    CSequence* s = NewSequence(10, 2);
    s->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    AddMoment(s, 1, Script<kMomentA>);
    AddMoment(s, 3, nullptr);
    AddMoment(s, 5, Script<kMomentB>);
    const int32_t first = CSequenceManager::CreateInstance(s->index, 0, 1);
    const int32_t second = CSequenceManager::CreateInstance(s->index, 0, 2);
    auto update = [&](int32_t id) {
        SequenceElementPlace place;
        place.instanceId = id;
        CSequenceManager::UpdateElement(place, false, 60);
    };
    auto run = [&] {
        Sequence_PendingMoments().clear();
        update(first);
        update(second);
        g_calls.clear();
        CSequenceManager::PerformMoments();
    };
    CSequenceInstance* a = SequenceInstance_Find(first);
    CSequenceInstance* b = SequenceInstance_Find(second);
    run();  // first 0 -> 2, second 0 -> 4
    EXPECT_EQ(g_calls, (std::vector<std::string>{Seen(kMomentA, a, a), Seen(kMomentA, b, b)}));
    // The moment's method, bound to the sequence when stored, ran unbound
    // and stays so.
    const RValue* first_event = s->momentKeyframes->keyframes[0]->FirstChannelKey()->FindMemberByName("event");
    ASSERT_NE(first_event, nullptr);
    EXPECT_EQ(BoundSelf(RValue_AsObject(first_event)), nullptr);
    run();  // first 2 -> 4, second 4 -> 8
    EXPECT_EQ(g_calls, (std::vector<std::string>{Seen(kMomentB, b, b)}));

    // A moment that ends its instance: the instance's later moments of the
    // same delivery are passed over, the other instance's still run.
    CSequence* t = NewSequence(10, 10);
    t->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    AddMoment(t, 1, Ender);
    AddMoment(t, 2, Script<kMomentA>);
    const int32_t doomed = CSequenceManager::CreateInstance(t->index, 0, 1);
    const int32_t other = CSequenceManager::CreateInstance(t->index, 0, 1);
    g_endInstance = doomed;
    Sequence_PendingMoments().clear();
    update(doomed);
    update(other);
    g_calls.clear();
    CSequenceInstance* o = SequenceInstance_Find(other);
    const std::string enderSelf = Seen("ender", SequenceInstance_Find(doomed), SequenceInstance_Find(doomed));
    CSequenceManager::PerformMoments();
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0], enderSelf);
    EXPECT_EQ(g_calls[1], "ender self=9 other=9 head=10");
    EXPECT_EQ(g_calls[2], Seen(kMomentA, o, o));
    EXPECT_EQ(SequenceInstance_Find(doomed), nullptr);

    // A script's keyframe of another kind in the moment store: its key's
    // "event" method runs as a moment key's would.
    CSequence* u = NewSequence(10, 2);
    u->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    SequenceChannelMap* map = SequenceChannelMap_New();
    CTrackKeyBase* graphicKey = SequenceKey_New(kSeqTrackGraphic);
    graphicKey->channel = 0;
    StoreMethod(graphicKey, "event", Script<kMomentB>, u);
    map->Insert(0, graphicKey);
    auto* foreign = new CKeyframe(kSeqTrackGraphic, map);
    foreign->frame = 1;
    u->momentKeyframes->SetKeyframes(&foreign, 1);
    const int32_t third = CSequenceManager::CreateInstance(u->index, 0, 1);
    Sequence_PendingMoments().clear();
    update(third);
    g_calls.clear();
    CSequenceManager::PerformMoments();
    CSequenceInstance* c = SequenceInstance_Find(third);
    EXPECT_EQ(g_calls, (std::vector<std::string>{Seen(kMomentB, c, c)}));
}

}  // namespace
