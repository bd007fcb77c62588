// The collision pass of the update phases (HandleCollision).
//
// Only instances that moved (or whose precise, animated masks may have
// changed) and whose objects have Collision events query the tree: they sit
// on the event list. They query in list order, and a pair of two querying
// instances is found once, by the one that queries first: it is the pair's
// first instance. The pairs are collected before any event runs, then
// handled in that order: solid pairs are pushed back to their previous
// positions before their events, and again after moving on when they still
// overlap at their new places. During a rollback session managed instances
// are not in the tree, and every pair with a managed instance is found
// afterwards over the object pairs with Collision events (a managed
// instance that queries the tree leaves what it finds there to them, so
// that no pair meets twice in a step).
//
// The querying instances are stamped with the pass number and numbered in
// list order before any search, so the searches may run in any order: a
// search per querying instance when few query, or, when most instances
// query, one search of the tree for all overlapping pairs (far cheaper than
// a search each), keeping those with a querying instance and ordering them
// by their first instance's number. Either way the pairs and their first
// instances are the same; within one first instance the order of its pairs
// follows the tree.
#include <algorithm>
#include <utility>
#include <vector>

#include "host/Profiler.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Collision_Lists.h"
#include "instance/Collision_RTree.h"
#include "instance/Collision_Tests.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Motion.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

int32_t g_passNumber = 0;

// The pair search serves the pass when at least one in this many of the
// tree's entries queries: it costs about as much as a search for every
// fourth entry.
constexpr int32_t kPairSearchOneIn = 4;

struct PairList {
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    void Add(CInstance* e, CInstance* v)
    {
        // Grows to twice max(32, capacity).
        if (pairs.size() == pairs.capacity()) pairs.reserve(2 * std::max<size_t>(32, pairs.capacity()));
        pairs.emplace_back(e, v);
    }
};

PairList& Pairs()
{
    static PairList list;
    return list;
}

// The pass's querying instances in list order (reused from pass to pass).
std::vector<CInstance*>& Queriers()
{
    static std::vector<CInstance*> list;
    return list;
}

bool Queries(const CInstance* i) { return i->collisionStamp == g_passNumber; }

// A querying instance meets v: v is its candidate unless v queries too and
// comes first (it found the pair already).
bool FindsPair(const CInstance* e, const CInstance* v)
{
    return v != e && !(Queries(v) && v->collisionQueryIndex < e->collisionQueryIndex);
}

// Set for the pass while a rollback session is active: pairs with a managed
// instance are left to the object pairs, which meet them once.
bool g_managedApart = false;

bool Wanted(const CInstance* e, const CInstance* v)
{
    if (g_managedApart && (e->Has(INSTANCE_MANAGED) || v->Has(INSTANCE_MANAGED))) return false;
    return e->object->GetEvent(EVENT_COLLISION, v->objectIndex) ||
           (v->object && v->object->GetEvent(EVENT_COLLISION, e->objectIndex));
}

struct QueryContext {
    CInstance* querying;
};

bool CollectPair(CInstance* candidate, void* context)
{
    CInstance* e = static_cast<QueryContext*>(context)->querying;
    if (FindsPair(e, candidate) && Wanted(e, candidate)) Pairs().Add(e, candidate);
    return true;
}

void SearchFor(RTree* tree, CInstance* e)
{
    QueryContext context{e};
    tree->Search(RTreeRect_FromCorners(e->bboxLeft, e->bboxTop, e->bboxRight, e->bboxBottom), CollectPair, &context);
}

// The pairs of the pair search, with their first instance's number.
struct NumberedPair {
    int32_t index;
    CInstance* e;
    CInstance* v;
};

std::vector<NumberedPair>& NumberedPairs()
{
    static std::vector<NumberedPair> list;
    return list;
}

void CollectTreePair(CInstance* a, CInstance* b, void*)
{
    const bool qa = Queries(a), qb = Queries(b);
    if (!qa && !qb) return;
    const bool aFirst = qa && (!qb || a->collisionQueryIndex < b->collisionQueryIndex);
    CInstance* e = aFirst ? a : b;
    CInstance* v = aFirst ? b : a;
    if (Wanted(e, v)) NumberedPairs().push_back({e->collisionQueryIndex, e, v});
}

// One search for every pair, then the pairs in their first instances'
// order (a counting sort keeps each instance's pairs in the order found).
// Querying instances outside the tree are not met by the pair search: they
// search on their own, as they would in a search each.
void SearchAllPairs(RTree* tree, const std::vector<CInstance*>& queriers, const std::vector<CInstance*>& outside)
{
    std::vector<NumberedPair>& found = NumberedPairs();
    found.clear();
    tree->SearchPairs(CollectTreePair, nullptr);
    for (CInstance* e : outside) {
        PairList& own = Pairs();
        own.pairs.clear();
        SearchFor(tree, e);
        for (auto& [first, v] : own.pairs) found.push_back({e->collisionQueryIndex, first, v});
    }
    std::vector<size_t> start(queriers.size() + 1, 0);
    for (const NumberedPair& p : found) ++start[size_t(p.index) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    PairList& list = Pairs();
    list.pairs.clear();
    list.pairs.resize(found.size());
    for (const NumberedPair& p : found) list.pairs[start[size_t(p.index)]++] = {p.e, p.v};
}

void MoveBack(CInstance* i)
{
    i->SetPosition(i->xprevious, i->yprevious);
    if (i->pathBlock) i->pathBlock->pathPosition = i->pathBlock->pathPositionPrevious;
}

bool AnimatedPrecise(const CInstance* i)
{
    if (!i->Has(INSTANCE_PRECISE_TEST)) return false;
    const CSprite* sprite = Instance_MaskSprite(i);
    return sprite && sprite->frameCount > 1;
}

// A pair that collides: solids are put back before the events, and after
// moving on are put back again when they still overlap (the boxes those of
// the new positions: the events may have turned the pair apart).
void HandleMeeting(CInstance* e, CInstance* v)
{
    if (e->Has(INSTANCE_SOLID) || v->Has(INSTANCE_SOLID)) {
        MoveBack(e);
        MoveBack(v);
    }
    Perform_Event_Safe(e, v, EVENT_COLLISION, v->objectIndex);
    Perform_Event_Safe(v, e, EVENT_COLLISION, e->objectIndex);
    if (e->Has(INSTANCE_SOLID) || v->Has(INSTANCE_SOLID)) {
        Instance_FollowPath(e);
        Instance_FollowPath(v);
        e->SetPosition(e->x + e->hspeed, e->y + e->vspeed);
        v->SetPosition(v->x + v->hspeed, v->y + v->vspeed);
        if (Collision_Instance(e, v, true)) {
            MoveBack(e);
            MoveBack(v);
        }
    }
}

void HandlePair(CInstance* e, CInstance* v)
{
    if (!Collision_Instance(e, v, false) || e->Has(INSTANCE_DEACTIVATED) || v->Has(INSTANCE_DEACTIVATED)) return;
    Collision_MarkEventDirty(v);
    HandleMeeting(e, v);
}

// During a rollback session managed instances stay out of the tree: every
// object pair with a Collision event that names a managed object tests the
// instances of the one against those of the other, in the order of the
// pairs and of the objects' own instance lists.
void HandleManagedPairs()
{
    const std::vector<int64_t>& keys = ObjectLists_ColPairs();
    const auto none = [](CInstance*) {};
    for (size_t k = 0; k < keys.size(); ++k) {
        const uint64_t key = uint64_t(keys[k]);
        CObject* first = Object_Data(int32_t(uint32_t(key)));
        CObject* second = Object_Data(int32_t(uint32_t(key >> 32)));
        if (!first || !second || !((first->flags | second->flags) & OBJECT_MANAGED)) continue;
        first->instances.WalkAll(0, none, [&](CInstance* c) {
            if (c->Has(kInstanceSkipMask)) return;
            second->instances.WalkAll(0, none, [&](CInstance* d) {
                if (c->Has(kInstanceSkipMask) || d->Has(kInstanceSkipMask)) return;
                if (Collision_Instance(c, d, true)) HandleMeeting(c, d);
            });
        });
    }
}

}  // namespace

int32_t Collision_PassNumber() { return g_passNumber; }

void HandleCollision()
{
    const bool profiling = Profiler::ProfilingThisFrame();
    if (profiling) Profiler::Push(Profiler::kKindRunner, Profiler::kHandleCollision);
    PairList& list = Pairs();
    list.pairs.clear();
    g_managedApart = Instance_RollbackFrames().active != 0;
    if (RTree* tree = Collision_Tree()) {
        Collision_FlushDirty();
        CollisionWorkList& events = Collision_EventList();
        std::vector<CInstance*>& queriers = Queriers();
        queriers.clear();
        std::vector<CInstance*> held, outside;
        while (CInstance* e = events.First()) {
            events.Unlink(e);
            if (e->Has(kInstanceSkipMask) || !e->object) continue;
            e->collisionStamp = g_passNumber;
            e->collisionQueryIndex = int32_t(queriers.size());
            queriers.push_back(e);
            if (!Collision_InTree(e)) outside.push_back(e);
            // Animated precise masks change without moving: query again next
            // step.
            if (AnimatedPrecise(e)) held.push_back(e);
        }
        for (CInstance* e : held) events.LinkAtHead(e);
        if (int64_t(queriers.size()) * kPairSearchOneIn >= tree->LeafCount()) {
            SearchAllPairs(tree, queriers, outside);
        } else {
            for (CInstance* e : queriers) SearchFor(tree, e);
        }
    }
    ++g_passNumber;
    // Events may add pairs' instances back to the lists, never to the pair
    // list, which is stable while it is walked.
    for (size_t k = 0; k < list.pairs.size(); ++k) HandlePair(list.pairs[k].first, list.pairs[k].second);
    if (g_managedApart || Instance_RollbackFrames().active) HandleManagedPairs();
    if (profiling) Profiler::Pop();
}
