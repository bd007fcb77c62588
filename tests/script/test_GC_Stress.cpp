// Collector stress: native code builds and changes a random heap of structs,
// arrays, weak references and structs with dispose hooks, and keeps a
// shadow model of which objects the roots reach. A collection call follows
// every change (no marking budget, so passes spread over many calls and the
// heap changes under them), with forced passes of random generations in
// between. After every call each object the model reaches must be alive,
// the heap verifier must find no reference to a dead object, and weak
// references must not outlive their targets; every so often full
// collections must leave exactly what the model reaches.
#include <array>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "GC_TestSupport.h"
#include "script/Object_Prototypes.h"
#include "script/Variable_Names.h"
#include "script/RefArray.h"
#include "script/Script_Var.h"

namespace {

constexpr int kEdges = 4;
constexpr int kRoots = 8;
const char* const kMemberNames[kEdges] = {"m0", "m1", "m2", "m3"};
const char* const kRootNames[kRoots] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};

enum class NodeKind { Struct, Array, Weak, Disposable };

struct Node {
    NodeKind kind;
    std::array<VXObjectBase*, kEdges> edge{};  // a weak reference's target is edge[0], not followed
};

// A place that holds a reference: a root of the global object (node null)
// or an edge of a struct or array node.
struct Place {
    VXObjectBase* node;
    int index;
};

struct Model {
    std::unordered_map<VXObjectBase*, Node> nodes;
    std::array<VXObjectBase*, kRoots> roots{};
    VXObjectBase* saved = nullptr;  // the global "saved", where hooks put their object
    std::vector<VXObjectBase*> temps;

    // What the roots reach. A weak reference does not keep its target, but
    // a target keeps the weak references to it (it lists them). An edge to
    // an object the model no longer has (it died) counts in `broken`.
    std::unordered_set<VXObjectBase*> Reachable(int* broken = nullptr) const
    {
        std::unordered_map<VXObjectBase*, std::vector<VXObjectBase*>> weakRefsTo;
        for (const auto& [object, node] : nodes) {
            if (node.kind == NodeKind::Weak && node.edge[0]) weakRefsTo[node.edge[0]].push_back(object);
        }
        std::unordered_set<VXObjectBase*> seen;
        std::vector<VXObjectBase*> work(roots.begin(), roots.end());
        work.push_back(saved);
        work.insert(work.end(), temps.begin(), temps.end());
        while (!work.empty()) {
            VXObjectBase* o = work.back();
            work.pop_back();
            if (!o || seen.count(o)) continue;
            const auto found = nodes.find(o);
            if (found == nodes.end()) {
                if (broken) ++*broken;
                continue;
            }
            seen.insert(o);
            if (const auto w = weakRefsTo.find(o); w != weakRefsTo.end()) {
                work.insert(work.end(), w->second.begin(), w->second.end());
            }
            if (found->second.kind != NodeKind::Weak) {
                work.insert(work.end(), found->second.edge.begin(), found->second.edge.end());
            }
        }
        return seen;
    }
};

// The dispose hook's view of the test: what was reachable when the call
// began, how often each object's hook ran and was kept, and the model.
struct HookState {
    Model* model = nullptr;
    const std::unordered_set<VXObjectBase*>* reachable = nullptr;
    std::unordered_set<VXObjectBase*> hooked;
    uint32_t keepEvery = 3;
    uint32_t counter = 0;
};
HookState g_hooks;

RValue& StressDisposeHook(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    EXPECT_FALSE(g_hooks.reachable->count(self)) << "a hook ran for an object the roots reach";
    EXPECT_TRUE(g_hooks.hooked.insert(self).second) << "a hook ran twice for one object";
    // Everything the object holds is still there to be used.
    for (const char* name : kMemberNames) {
        RValue* v = self->FindMemberByName(name);
        if (v && (v->Kind() == VALUE_OBJECT || v->Kind() == VALUE_ARRAY)) {
            EXPECT_GE(v->obj->kind, 0);
        }
    }
    if (++g_hooks.counter % g_hooks.keepEvery == 0) {
        RValue value = RValue_Undefined();
        value.obj = self;
        value.kind = VALUE_OBJECT;
        Variable_GlobalObject()->AddValue("saved", &value, VALUE_FLAG_MEMBER);
        g_hooks.model->saved = self;
    }
    return result;
}

class GCStressTest : public GCFixture, public ::testing::WithParamInterface<bool> {
protected:
    Model m_model;
    std::unordered_set<VXObjectBase*> m_reachable;
    std::mt19937 m_random{12345};
    CScriptRef* m_hook = nullptr;

    void SetUp() override
    {
        GCFixture::SetUp();
        g_hooks = HookState{};
        g_hooks.model = &m_model;
        m_hook = new CScriptRef();
        m_hook->function = StressDisposeHook;
        GCContainer_Add(m_hook);
        GC_SetTargetFrameTime(0);
        if (GetParam()) GC_StartThread();
    }

    void TearDown() override
    {
        while (!m_model.temps.empty()) PopTemp();
        GCFixture::TearDown();
    }

    int Random(int n) { return int(m_random() % uint32_t(n)); }

    RValue ValueOf(VXObjectBase* target) const
    {
        RValue v = RValue_Undefined();
        if (!target) return Real(0);
        v.obj = target;
        v.kind = m_model.nodes.at(target).kind == NodeKind::Array ? VALUE_ARRAY : VALUE_OBJECT;
        return v;
    }

    // Stores into the heap and the model alike.
    void Store(Place place, VXObjectBase* target)
    {
        const RValue value = ValueOf(target);
        if (!place.node) {
            m_global->AddValue(kRootNames[place.index], &value, VALUE_FLAG_MEMBER);
            m_model.roots[size_t(place.index)] = target;
            return;
        }
        Node& holder = m_model.nodes.at(place.node);
        if (holder.kind == NodeKind::Array) {
            RValue view = RValue_Undefined();
            view.arr = static_cast<RefDynamicArrayOfRValue*>(place.node);
            view.kind = VALUE_ARRAY;
            view.ArraySetElement(&value, nullptr, place.index);
        } else {
            place.node->AddValue(kMemberNames[place.index], &value, VALUE_FLAG_MEMBER);
        }
        holder.edge[size_t(place.index)] = target;
    }

    // What the last check found reachable; the heap has not changed since.
    std::vector<VXObjectBase*> ReachableList()
    {
        std::vector<VXObjectBase*> list(m_reachable.begin(), m_reachable.end());
        std::sort(list.begin(), list.end(), [](VXObjectBase* a, VXObjectBase* b) {
            return a->tableIndex < b->tableIndex;  // a stable order for the seed
        });
        return list;
    }

    // A root slot, or an edge of a reachable struct or array.
    Place AnyPlace(const std::vector<VXObjectBase*>& reachable)
    {
        std::vector<VXObjectBase*> holders;
        for (VXObjectBase* o : reachable) {
            if (m_model.nodes.at(o).kind != NodeKind::Weak) holders.push_back(o);
        }
        if (holders.empty() || Random(4) == 0) return {nullptr, Random(kRoots)};
        return {holders[size_t(Random(int(holders.size())))], Random(kEdges)};
    }

    static bool Marked(const VXObjectBase* o)
    {
        return GC_PassUnderWay() && o->lastMarkPass == GC_CurrentPass();
    }
    static bool Unreached(const VXObjectBase* o) { return !Marked(o) && !(o->flags & OBJECT_FLAG_QUEUED); }

    // A place of a holder marking has not passed, holding an object it has
    // not reached; any place when there is none.
    Place UnmarkedPlace(const std::vector<VXObjectBase*>& reachable)
    {
        std::vector<Place> places;
        for (VXObjectBase* o : reachable) {
            const Node& n = m_model.nodes.at(o);
            if (n.kind == NodeKind::Weak || Marked(o)) continue;
            for (int i = 0; i < kEdges; ++i) {
                if (n.edge[size_t(i)] && Unreached(n.edge[size_t(i)])) places.push_back({o, i});
            }
        }
        if (places.empty()) return AnyPlace(reachable);
        return places[size_t(Random(int(places.size())))];
    }

    // A place of a holder marking has passed (or a root); any place when
    // there is none.
    Place MarkedPlace(const std::vector<VXObjectBase*>& reachable)
    {
        std::vector<VXObjectBase*> holders;
        for (VXObjectBase* o : reachable) {
            if (m_model.nodes.at(o).kind != NodeKind::Weak && Marked(o)) holders.push_back(o);
        }
        if (holders.empty() || Random(4) == 0) return {nullptr, Random(kRoots)};
        return {holders[size_t(Random(int(holders.size())))], Random(kEdges)};
    }

    VXObjectBase* AnyTarget(const std::vector<VXObjectBase*>& reachable)
    {
        if (reachable.empty() || Random(10) == 0) return nullptr;
        return reachable[size_t(Random(int(reachable.size())))];
    }

    VXObjectBase* Make(const std::vector<VXObjectBase*>& reachable)
    {
        const int roll = Random(20);
        if (roll < 10 || roll == 19) {
            VXObjectBase* s = NewStruct();
            const bool disposable = roll == 19;
            if (disposable) s->AddObject("@@Dispose@@", m_hook, VALUE_FLAG_MEMBER);
            m_model.nodes[s] = Node{disposable ? NodeKind::Disposable : NodeKind::Struct};
            return s;
        }
        if (roll < 15) {
            RefDynamicArrayOfRValue* a = RefDynamicArrayOfRValue::Create();
            a->DecRef();  // counted by the values that hold it
            m_model.nodes[a] = Node{NodeKind::Array};
            return a;
        }
        auto* w = new CWeakRef();
        VXObjectBase* target = AnyTarget(reachable);
        w->SetTarget(target);
        m_model.nodes[w] = Node{NodeKind::Weak};
        m_model.nodes[w].edge[0] = target;
        return w;
    }

    void PopTemp()
    {
        GCRootStack_PopOne();
        m_model.temps.pop_back();
    }

    void Mutate()
    {
        const std::vector<VXObjectBase*> reachable = ReachableList();
        switch (Random(11)) {
        case 0:
        case 1:
        case 2:
        case 10: {
            // Made after the place is chosen: the new object is held by
            // nothing until it is stored. A new struct or array points at
            // a few objects at once.
            const Place place = AnyPlace(reachable);
            VXObjectBase* made = Make(reachable);
            if (m_model.nodes.at(made).kind != NodeKind::Weak) {
                for (int i = 0; i < 2; ++i) Store({made, Random(kEdges)}, AnyTarget(reachable));
            }
            Store(place, made);
            break;
        }
        case 3:
        case 4:
            Store(AnyPlace(reachable), AnyTarget(reachable));
            break;
        case 5: {
            // Through a local: taken from one place, cleared there, stored
            // into another. Half the time the move is the one an
            // incremental collector can miss: an object marking has not
            // reached, from a holder not yet marked into one already marked.
            const bool sly = Random(2) == 0;
            const Place from = sly ? UnmarkedPlace(reachable) : AnyPlace(reachable);
            VXObjectBase* moved = from.node ? m_model.nodes.at(from.node).edge[size_t(from.index)]
                                            : m_model.roots[size_t(from.index)];
            const RValue value = ValueOf(moved);
            ScriptVar local(value);
            Store(from, nullptr);
            Store(sly ? MarkedPlace(reachable) : AnyPlace(reachable), moved);
            break;
        }
        case 6:
            // Onto the root stack, taken from where it was: often the root
            // stack is left holding the only reference.
            if (m_model.temps.size() < 6) {
                const Place from = UnmarkedPlace(reachable);
                VXObjectBase* t = from.node ? m_model.nodes.at(from.node).edge[size_t(from.index)]
                                            : m_model.roots[size_t(from.index)];
                if (!t) break;
                GCRootStack_Push(t);
                m_model.temps.push_back(t);
                Store(from, nullptr);
            }
            break;
        case 7:
            if (!m_model.temps.empty()) PopTemp();
            break;
        case 8:
            // Shrinking an array releases its last elements.
            for (VXObjectBase* o : reachable) {
                Node& n = m_model.nodes.at(o);
                if (n.kind != NodeKind::Array) continue;
                auto* array = static_cast<RefDynamicArrayOfRValue*>(o);
                const int length = Random(kEdges);
                if (array->Length() > length) RefArray_SetLength(array, length);
                for (int i = length; i < kEdges; ++i) n.edge[size_t(i)] = nullptr;
                break;
            }
            break;
        case 9:
            // A weak reference's target made reachable again (as a script
            // reads it: a target the sweep has found unreachable is gone).
            for (VXObjectBase* o : reachable) {
                Node& n = m_model.nodes.at(o);
                if (n.kind != NodeKind::Weak || !static_cast<CWeakRef*>(o)->Target()) continue;
                Store(AnyPlace(reachable), static_cast<CWeakRef*>(o)->Target());
                break;
            }
            break;
        }
    }

    std::unordered_set<const VXObjectBase*> LiveObjects() const
    {
        const GCObjectTable& table = GCObjectTable_Get();
        std::unordered_set<const VXObjectBase*> live;
        for (int32_t i = 0; i < table.capacity; ++i) {
            if (table.entries[i]) live.insert(table.entries[i]);
        }
        return live;
    }

    void Collect(int generation)
    {
        const auto reachable = m_model.Reachable();
        g_hooks.reachable = &reachable;
        GC_FrameCollect(generation);
        g_hooks.reachable = nullptr;
    }

    // After a call: every reachable object alive; the model forgets dead
    // objects, and a weak reference whose target died reads null.
    void Check()
    {
        const auto live = LiveObjects();
        int broken = 0;
        m_reachable = m_model.Reachable(&broken);
        ASSERT_EQ(broken, 0) << "a live object holds one that was freed";
        for (VXObjectBase* o : m_reachable) ASSERT_TRUE(live.count(o)) << "a reachable object was freed";
        for (auto it = m_model.nodes.begin(); it != m_model.nodes.end();) {
            if (!live.count(it->first)) {
                g_hooks.hooked.erase(it->first);
                it = m_model.nodes.erase(it);
                continue;
            }
            Node& n = it->second;
            if (n.kind == NodeKind::Weak && n.edge[0] && !live.count(n.edge[0])) {
                EXPECT_EQ(static_cast<CWeakRef*>(it->first)->target, nullptr);
                n.edge[0] = nullptr;
            }
            ++it;
        }
        const GCVerifyResult seen = GC_VerifyProblemsSeen();
        ASSERT_EQ(seen.problems, 0) << seen.first;
    }

    // Full collections until no hook runs: then exactly what the model
    // reaches is left (besides the fixed objects, the weak references'
    // native properties and the method values' shared prototype with its
    // toString).
    void CheckExact()
    {
        const VXObjectBase* methodProto = JS_MethodPrototype();
        const RValue* toStringCell = methodProto ? methodProto->FindSlot(Variable_FindByKind("toString", 0)) : nullptr;
        const VXObjectBase* methodToString = toStringCell ? RValue_AsObject(toStringCell) : nullptr;
        for (int i = 0; i < 6; ++i) {
            const size_t callsBefore = g_hooks.counter;
            const auto reachable = m_model.Reachable();
            g_hooks.reachable = &reachable;
            GC_FullCollect();
            g_hooks.reachable = nullptr;
            ASSERT_NO_FATAL_FAILURE(Check());
            if (g_hooks.counter == callsBefore && i > 0) break;
        }
        size_t others = 0;
        for (const VXObjectBase* o : LiveObjects()) {
            if (o == m_global || o == GCContainer_Get() || o == m_hook || o->kind == OBJECT_KIND_PROPERTY) continue;
            if (o == methodProto || o == methodToString) continue;
            ++others;
        }
        EXPECT_EQ(others, m_reachable.size());
    }
};

TEST_P(GCStressTest, RandomHeapChangedBetweenEveryCollectionCall)
{
    constexpr int kSteps = 1500;
    for (int step = 1; step <= kSteps; ++step) {
        Mutate();
        Collect(step % 41 == 0 ? Random(5) : -1);
        ASSERT_NO_FATAL_FAILURE(Check()) << "step " << step;
        if (step % 500 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckExact()) << "step " << step;
        }
    }
    EXPECT_GT(g_hooks.counter, 10u);
}

INSTANTIATE_TEST_SUITE_P(Collector, GCStressTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithThread" : "MainThreadOnly";
                         });

}  // namespace
