// The collision work of a step over a room of moving instances, all of one
// object with a Collision event with itself:
// - the collision pass (dirty boxes brought up to date, the collision
//   tree's pairs found, the pairs handled) at 1k, 10k and 100k instances,
//   against the same pass through Box2D's broad phase (the anchor: the same
//   boxes and moves, one proxy per instance moved with its displacement,
//   Box2D's own pair update and contact list, the same pair rule and pair
//   handling) and the brute-force pass that tests every pair, at 1k and 10k;
// - instance_place (one place test of an instance against the object's
//   instances) at 1k, 10k and 100k instances, and against a second object
//   with three instances in a room of 1k, 10k and 100k others (searched in
//   the tree or walked, as the size of the tree decides).
// Instances are spread at a constant density (about one neighbour in reach
// each), so the work per instance stays the same as n grows and the figures
// show the growth of the search itself. Timed per step (per query).
#include <benchmark/benchmark.h>
#include <box2d/b2_broad_phase.h>

#include <cmath>
#include <random>
#include <utility>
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

// The Box2D pass, as its world finds contacts: the boxes live in a
// b2BroadPhase, every moved instance's proxy is moved with its
// displacement, the broad phase's own pair update (UpdatePairs) reports the
// new pairs of fat boxes, each kept as a contact until its fat boxes part,
// and every contact is tested on the exact boxes each step (its contact
// manager's FindNewContacts and Collide). Box2D works in metres and sizes
// its margins for bodies of about a metre: the boxes go in at
// kPixelsPerMetre, which makes the 16-pixel boxes one metre wide.
constexpr float kPixelsPerMetre = 16;

b2AABB MetreBox(const CInstance* i)
{
    b2AABB box;
    box.lowerBound.Set(i->bboxLeft / kPixelsPerMetre, i->bboxTop / kPixelsPerMetre);
    box.upperBound.Set(i->bboxRight / kPixelsPerMetre, i->bboxBottom / kPixelsPerMetre);
    return box;
}

bool Overlap(const b2AABB& a, const b2AABB& b)
{
    return !(a.lowerBound.x > b.upperBound.x || b.lowerBound.x > a.upperBound.x || a.lowerBound.y > b.upperBound.y ||
             b.lowerBound.y > a.upperBound.y);
}

struct Box2DPass {
    struct Contact {
        int32_t a, b;  // instance positions
    };
    b2BroadPhase broadPhase;
    std::vector<int32_t> proxies;              // by instance position
    std::vector<b2AABB> tight;                 // by instance position: the exact boxes
    std::vector<std::vector<int32_t>> edges;   // by instance position: its contacts' other sides
    std::vector<Contact> contacts;
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    const std::vector<CInstance*>* all = nullptr;

    explicit Box2DPass(const std::vector<CInstance*>& instances) : edges(instances.size()), all(&instances)
    {
        for (size_t k = 0; k < instances.size(); ++k) {
            tight.push_back(MetreBox(instances[k]));
            proxies.push_back(broadPhase.CreateProxy(tight.back(), reinterpret_cast<void*>(k)));
        }
    }

    // UpdatePairs' callback: a pair that has no contact yet and whose
    // objects have a collision event between them becomes one (the contact
    // manager's AddPair: the edge list is walked for an existing contact).
    void AddPair(void* first, void* second)
    {
        auto a = int32_t(reinterpret_cast<size_t>(first)), b = int32_t(reinterpret_cast<size_t>(second));
        if (a == b) return;
        if (a > b) std::swap(a, b);
        const std::vector<int32_t>& shorter = edges[size_t(a)].size() <= edges[size_t(b)].size() ? edges[size_t(a)]
                                                                                              : edges[size_t(b)];
        const int32_t other = &shorter == &edges[size_t(a)] ? b : a;
        for (int32_t p : shorter)
            if (p == other) return;
        const CInstance* e = (*all)[size_t(a)];
        const CInstance* v = (*all)[size_t(b)];
        if (!e->object->GetEvent(EVENT_COLLISION, v->objectIndex) && !v->object->GetEvent(EVENT_COLLISION, e->objectIndex))
            return;
        contacts.push_back({a, b});
        edges[size_t(a)].push_back(b);
        edges[size_t(b)].push_back(a);
    }

    void Unlink(int32_t from, int32_t to)
    {
        std::vector<int32_t>& list = edges[size_t(from)];
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] != to) continue;
            list[k] = list.back();
            list.pop_back();
            return;
        }
    }

    void Step()
    {
        const std::vector<CInstance*>& list = *all;
        for (size_t k = 0; k < list.size(); ++k) {
            CInstance* i = list[k];
            if (!i->Has(INSTANCE_BBOX_DIRTY)) continue;
            Collision_ComputeBox(i, false);
            // The displacement a body's velocity gives (a wrap across the
            // square is a jump, not a motion to predict).
            const b2Vec2 moved(i->hspeed / kPixelsPerMetre, i->vspeed / kPixelsPerMetre);
            tight[k] = MetreBox(i);
            broadPhase.MoveProxy(proxies[k], tight[k], moved);
        }
        broadPhase.UpdatePairs(this);
        pairs.clear();
        for (size_t c = 0; c < contacts.size();) {
            const Contact contact = contacts[c];
            if (!broadPhase.TestOverlap(proxies[size_t(contact.a)], proxies[size_t(contact.b)])) {
                Unlink(contact.a, contact.b);
                Unlink(contact.b, contact.a);
                contacts[c] = contacts.back();
                contacts.pop_back();
                continue;
            }
            if (Overlap(tight[size_t(contact.a)], tight[size_t(contact.b)]))
                pairs.emplace_back(list[size_t(contact.a)], list[size_t(contact.b)]);
            ++c;
        }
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

void BM_InstancePlaceFew(benchmark::State& state)
{
    World world(int32_t(state.range(0)));
    auto* few = new CObject(1);
    few->sprite = world.instances.front()->spriteIndex;
    Object_Insert(few);
    Object_SetCount(2);
    std::uniform_real_distribution<float> at(0, world.side);
    for (int k = 0; k < 3; ++k)
        world.instances.push_back(world.room->AddInstance(at(world.random), at(world.random), 1));
    CInstance* caller = world.instances.front();
    int64_t hits = 0;
    for (auto _ : state) hits += Place_Meeting(caller, 1, at(world.random), at(world.random)) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_InstancePlaceFew)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
