// The collision work of a step over a room of moving instances, all of one
// object with a Collision event with itself:
// - the collision pass (dirty boxes brought up to date, every moved
//   instance querying the collision tree, the pairs handled) at 1k, 10k and
//   100k instances, against the same pass over a Box2D b2DynamicTree (the
//   anchor: the same boxes and moves, one proxy per instance moved with its
//   displacement, the same queries, pair rule and pair handling) and the
//   brute-force pass that tests every pair, at 1k and 10k;
// - instance_place (one place test of an instance against the object's
//   instances) at 1k, 10k and 100k instances.
// Instances are spread at a constant density (about one neighbour in reach
// each), so the work per instance stays the same as n grows and the figures
// show the growth of the search itself. Timed per step (per query).
#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <cmath>
#include <random>
#include <vector>

#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Queries.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

struct World {
    CRoom* room = nullptr;
    std::vector<CInstance*> instances;
    float side = 0;
    std::mt19937 random{42};

    explicit World(int32_t n)
    {
        Object_TableInit();
        Collision_ResetTree();
        const int32_t sprite = Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_RECTANGLE);
        auto* object = new CObject(0);
        object->sprite = sprite;
        object->flags |= OBJECT_COLLISION;
        object->events.Insert(Event_Key(EVENT_COLLISION, 0), Object_NewEvent(0, 0));
        Object_Insert(object);
        Object_SetCount(1);
        room = new CRoom;
        Room_SetCurrent(room);
        // 16 x 16 boxes, one per 48 x 48 cell on average.
        side = 48.0f * std::sqrt(float(n));
        std::uniform_real_distribution<float> at(0, side), speed(-2, 2);
        for (int32_t k = 0; k < n; ++k) {
            CInstance* i = room->AddInstance(at(random), at(random), 0);
            i->hspeed = speed(random);
            i->vspeed = speed(random);
            instances.push_back(i);
        }
        Collision_FlushDirty();
        HandleCollision();
    }

    ~World()
    {
        for (CInstance* i : instances) {
            room->DeleteInstance(i, true);
            i->FreeObject(false);
        }
        Room_SetCurrent(nullptr);
        delete room;
        Collision_Free();
        Object_FreeAll();
        Sprite_Shutdown();
    }

    // The movement phase: every instance moves, wrapping in the square.
    void Move()
    {
        for (CInstance* i : instances) {
            i->xprevious = i->x;
            i->yprevious = i->y;
            float x = i->x + i->hspeed, y = i->y + i->vspeed;
            if (x < 0) x += side;
            if (x > side) x -= side;
            if (y < 0) y += side;
            if (y > side) y -= side;
            i->SetPosition(x, y);
        }
    }
};

// Every pair of instances with overlapping boxes, the event looked up and
// the pair handled as the tree pass does.
void BruteForcePass(const std::vector<CInstance*>& all)
{
    // Boxes only: the brute force keeps no tree.
    for (CInstance* i : all)
        if (i->Has(INSTANCE_BBOX_DIRTY)) Collision_ComputeBox(i, false);
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    const size_t n = all.size();
    for (size_t a = 0; a < n; ++a) {
        const CInstance* e = all[a];
        for (size_t b = a + 1; b < n; ++b) {
            const CInstance* v = all[b];
            if (e->bboxLeft > v->bboxRight || v->bboxLeft > e->bboxRight || e->bboxTop > v->bboxBottom ||
                v->bboxTop > e->bboxBottom)
                continue;
            if (e->object->GetEvent(EVENT_COLLISION, v->objectIndex) ||
                v->object->GetEvent(EVENT_COLLISION, e->objectIndex))
                pairs.emplace_back(all[a], all[b]);
        }
    }
    for (auto& [e, v] : pairs) {
        if (!Collision_Instance(e, v, false)) continue;
        Perform_Event_Safe(e, v, EVENT_COLLISION, v->objectIndex);
        Perform_Event_Safe(v, e, EVENT_COLLISION, e->objectIndex);
    }
}

// The b2DynamicTree pass. Box2D works in metres and sizes its margins for
// bodies of about a metre: the boxes go in at kPixelsPerMetre, which makes
// the 16-pixel boxes one metre wide. Its leaves hold fat boxes only, so the
// tight boxes are tested in the query callback, as the engine's tree does
// at its leaves.
constexpr float kPixelsPerMetre = 16;

b2AABB MetreBox(const CInstance* i)
{
    b2AABB box;
    box.lowerBound.Set(i->bboxLeft / kPixelsPerMetre, i->bboxTop / kPixelsPerMetre);
    box.upperBound.Set(i->bboxRight / kPixelsPerMetre, i->bboxBottom / kPixelsPerMetre);
    return box;
}

struct Box2DPass {
    b2DynamicTree tree;
    std::vector<int32_t> proxies;  // by instance position
    std::vector<b2AABB> tight;     // by instance position: the exact boxes, kept beside the tree
    std::vector<int32_t> stamps;   // the pass in which each instance queried
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    const std::vector<CInstance*>* all = nullptr;
    int32_t pass = 0;
    int32_t querying = 0;

    explicit Box2DPass(const std::vector<CInstance*>& instances) : all(&instances)
    {
        stamps.assign(instances.size(), -1);
        for (size_t k = 0; k < instances.size(); ++k) {
            tight.push_back(MetreBox(instances[k]));
            proxies.push_back(tree.CreateProxy(tight.back(), reinterpret_cast<void*>(k)));
        }
    }

    // The query callback.
    bool QueryCallback(int32_t proxy)
    {
        const size_t k = reinterpret_cast<size_t>(tree.GetUserData(proxy));
        if (int32_t(k) == querying || stamps[k] == pass) return true;
        const b2AABB& a = tight[size_t(querying)];
        const b2AABB& b = tight[k];
        if (a.lowerBound.x > b.upperBound.x || b.lowerBound.x > a.upperBound.x || a.lowerBound.y > b.upperBound.y ||
            b.lowerBound.y > a.upperBound.y)
            return true;
        CInstance* e = (*all)[size_t(querying)];
        CInstance* v = (*all)[k];
        if (e->object->GetEvent(EVENT_COLLISION, v->objectIndex) ||
            v->object->GetEvent(EVENT_COLLISION, e->objectIndex))
            pairs.emplace_back(e, v);
        return true;
    }

    void Step()
    {
        const std::vector<CInstance*>& list = *all;
        for (size_t k = 0; k < list.size(); ++k) {
            CInstance* i = list[k];
            if (!i->Has(INSTANCE_BBOX_DIRTY)) continue;
            const float oldLeft = i->bboxLeft, oldTop = i->bboxTop;
            Collision_ComputeBox(i, false);
            const b2Vec2 moved((i->bboxLeft - oldLeft) / kPixelsPerMetre, (i->bboxTop - oldTop) / kPixelsPerMetre);
            tight[k] = MetreBox(i);
            tree.MoveProxy(proxies[k], tight[k], moved);
        }
        pairs.clear();
        for (size_t k = 0; k < list.size(); ++k) {
            querying = int32_t(k);
            tree.Query(this, tight[k]);
            stamps[k] = pass;
        }
        ++pass;
        for (auto& [e, v] : pairs) {
            if (!Collision_Instance(e, v, false)) continue;
            Perform_Event_Safe(e, v, EVENT_COLLISION, v->objectIndex);
            Perform_Event_Safe(v, e, EVENT_COLLISION, e->objectIndex);
        }
    }
};

void BM_CollisionPassTree(benchmark::State& state)
{
    World world(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        state.ResumeTiming();
        HandleCollision();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPassTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPassBox2D(benchmark::State& state)
{
    World world(int32_t(state.range(0)));
    Box2DPass pass(world.instances);
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        state.ResumeTiming();
        pass.Step();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPassBox2D)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPassBruteForce(benchmark::State& state)
{
    World world(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        state.ResumeTiming();
        BruteForcePass(world.instances);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPassBruteForce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InstancePlace(benchmark::State& state)
{
    World world(int32_t(state.range(0)));
    CInstance* caller = world.instances.front();
    std::uniform_real_distribution<float> at(0, world.side);
    int64_t hits = 0;
    for (auto _ : state) hits += Place_Meeting(caller, 0, at(world.random), at(world.random)) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_InstancePlace)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
