// The collision pass of the update phases (HandleCollision).
//
// Only instances that moved (or whose precise, animated masks may have
// changed) and whose objects have Collision events query the tree: they sit
// on the event list. Each querying instance stamps itself with the pass
// number, and a candidate already stamped in this pass is skipped, so two
// instances that both moved into each other give one pair, found by the one
// that queried first. The pairs are collected before any event runs, then
// handled in that order: solid pairs are pushed back to their previous
// positions before their events, and again after moving on when they still
// overlap at their new places.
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
#include "sprite/Sprite_Table.h"

namespace {

int32_t g_passNumber = 0;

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

struct QueryContext {
    CInstance* querying;
};

bool CollectPair(CInstance* candidate, void* context)
{
    CInstance* e = static_cast<QueryContext*>(context)->querying;
    if (candidate == e || candidate->collisionStamp == g_passNumber) return true;
    const bool wanted = e->object->GetEvent(EVENT_COLLISION, candidate->objectIndex) ||
                        (candidate->object && candidate->object->GetEvent(EVENT_COLLISION, e->objectIndex));
    if (wanted) Pairs().Add(e, candidate);
    return true;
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

void HandlePair(CInstance* e, CInstance* v)
{
    if (!Collision_Instance(e, v, false) || e->Has(INSTANCE_DEACTIVATED) || v->Has(INSTANCE_DEACTIVATED)) return;
    Collision_MarkEventDirty(v);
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
        // The boxes are those of the new positions: the events may have
        // turned the pair apart.
        if (Collision_Instance(e, v, true)) {
            MoveBack(e);
            MoveBack(v);
        }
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
    if (RTree* tree = Collision_Tree()) {
        Collision_FlushDirty();
        CollisionWorkList& events = Collision_EventList();
        std::vector<CInstance*> held;
        while (CInstance* e = events.First()) {
            if (e->Has(kInstanceSkipMask) || !e->object) {
                events.Unlink(e);
                continue;
            }
            QueryContext context{e};
            tree->Search(RTreeRect_FromCorners(e->bboxLeft, e->bboxTop, e->bboxRight, e->bboxBottom), CollectPair,
                         &context);
            events.Unlink(e);
            // Animated precise masks change without moving: query again next
            // step.
            if (AnimatedPrecise(e)) held.push_back(e);
            e->collisionStamp = g_passNumber;
        }
        for (CInstance* e : held) events.LinkAtHead(e);
    }
    ++g_passNumber;
    // Events may add pairs' instances back to the lists, never to the pair
    // list, which is stable while it is walked.
    for (size_t k = 0; k < list.pairs.size(); ++k) HandlePair(list.pairs[k].first, list.pairs[k].second);
    if (profiling) Profiler::Pop();
}
