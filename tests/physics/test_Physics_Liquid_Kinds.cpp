// The liquid's particle kinds against water, each in a world of its own
// (radius 0.5 m, so one diameter is one metre; a step of 1/60 s): powder
// and tensile pairs, springs, elastic triads, static pressure, barriers and
// solid groups each do something water does not, measured by a distance,
// an area, a height, a leak count or a depth. Bad input steps sanely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/Physics_World.h"

namespace {

class LiquidKinds : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void Fresh(float gravity = 0)
    {
        world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        world->SetGravity(0, gravity);
        Particles().SetRadius(0.5f);
    }
    CPhysicsParticleSystem& Particles() { return world->Particles(); }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i) world->Update(60, false, nullptr);
    }
    int32_t Add(uint32_t flags, b2Vec2 p, b2Vec2 v = b2Vec2(0, 0))
    {
        return Particles().CreateParticle(flags, p, v, PhysicsParticleColour{}, 0);
    }
    // A group filling a box of the half-sizes at the place.
    CPhysicsParticleGroup* Box(uint32_t flags, uint32_t groupFlags, b2Vec2 at, float hx, float hy,
                               b2Vec2 velocity = b2Vec2(0, 0), float strength = 1)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        PhysicsParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.position = at;
        def.linearVelocity = velocity;
        def.strength = strength;
        def.shape = &box;
        return Particles().CreateGroup(def);
    }
    // A static floor whose top is at y (gravity points down the y axis).
    void Floor(float y)
    {
        b2BodyDef def;
        def.position.Set(0, y + 1);
        b2PolygonShape shape;
        shape.SetAsBox(100, 1);
        world->World()->CreateBody(&def)->CreateFixture(&shape, 0);
    }
    // A floor whose top is at y and two walls rising from it, their inner
    // faces at -half and half.
    void Tank(float y, float half)
    {
        Floor(y);
        b2BodyDef def;
        b2Body* body = world->World()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(1, 20, b2Vec2(-half - 1, y - 20), 0);
        body->CreateFixture(&shape, 0);
        shape.SetAsBox(1, 20, b2Vec2(half + 1, y - 20), 0);
        body->CreateFixture(&shape, 0);
    }
    // Every particle of the group moved away from its middle by the factor.
    void Stretch(const CPhysicsParticleGroup* g, float factor)
    {
        const b2Vec2 c = Particles().GroupCentre(g);
        for (int32_t i = g->first; i < g->end; ++i) {
            b2Vec2& p = Particles().Positions()[i];
            p = c + factor * (p - c);
        }
    }
    float Distance(int32_t a, int32_t b) { return b2Distance(Particles().Positions()[a], Particles().Positions()[b]); }
    std::unique_ptr<CPhysicsWorld> world;
};

// Two particles 0.6 diameters apart, at rest: water neither pushes nor
// pulls at that distance, powder pushes them apart, tensile particles pull
// together (surface tension).
TEST_F(LiquidKinds, PowderAndTensilePairsMoveWhereWaterRests)
{
    struct Row {
        uint32_t flags;
        int sign;  // of the change in distance
    } rows[] = {{0, 0}, {kParticlePowder, 1}, {kParticleTensile, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        Fresh();
        const int32_t a = Add(row.flags, b2Vec2(0, 0)), b = Add(row.flags, b2Vec2(0.6f, 0));
        Step(10);
        const float change = Distance(a, b) - 0.6f;
        if (row.sign == 0) {
            EXPECT_NEAR(change, 0, 1e-5f);
        } else if (row.sign > 0) {
            EXPECT_GT(change, 0.05f);
        } else {
            EXPECT_LT(change, -0.05f);
        }
    }
}

// A group stretched to 1.4 times its size, where its neighbours no longer
// touch: water stays stretched; springs pull each neighbour pair back
// towards its length, and elastic triads their triangle's area back
// towards the area it was made with.
TEST_F(LiquidKinds, SpringsAndTriadsPullAStretchedGroupBack)
{
    struct Row {
        uint32_t flags;
        bool bonds, triads, returns;
    } rows[] = {{0, false, false, false}, {kParticleSpring, true, false, true}, {kParticleElastic, false, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        Fresh();
        const CPhysicsParticleGroup* g = Box(row.flags, 0, b2Vec2(0, 0), 2, 2);
        ASSERT_GE(g->Count(), 25);
        EXPECT_EQ(Particles().BondCount() > 0, row.bonds);
        EXPECT_EQ(Particles().TriadCount() > 0, row.triads);
        // The first particle, its neighbour along x and the one above it.
        const b2Vec2* p = Particles().Positions();
        const int32_t a = g->first, b = a + 1;
        int32_t c = -1;
        for (int32_t i = g->first; i < g->end; ++i)
            if (std::fabs(p[i].x - p[a].x) < 1e-4f && p[i].y > p[a].y && (c < 0 || p[i].y < p[c].y)) c = i;
        ASSERT_GE(c, 0);
        const float rest = Distance(a, b);
        auto area = [&] { return 0.5f * std::fabs(b2Cross(p[b] - p[a], p[c] - p[a])); };
        const float restArea = area();
        Stretch(g, 1.4f);
        Step(60);
        p = Particles().Positions();
        if (row.returns) {
            EXPECT_LT(Distance(a, b), 1.15f * rest);
            EXPECT_LT(area(), 1.3f * restArea);
        } else {
            EXPECT_NEAR(Distance(a, b), 1.4f * rest, 1e-4f);
            EXPECT_NEAR(area(), 1.96f * restArea, 1e-3f);
        }
    }
}

// A column 2 m wide and 8 m high settles in a tank 3 m wide under
// gravity: water squeezes down further than static-pressure particles,
// whose pressure passes down the column.
TEST_F(LiquidKinds, StaticPressureHoldsAColumnUp)
{
    float height[2] = {};
    for (const uint32_t flags : {0u, kParticleStaticPressure}) {
        SCOPED_TRACE(flags);
        Fresh(10);
        Tank(0, 1.5f);
        const CPhysicsParticleGroup* g = Box(flags, 0, b2Vec2(0, -4.5f), 1, 4);
        Step(240);
        float top = 0;
        for (int32_t i = g->first; i < g->end; ++i) top = std::min(top, Particles().Positions()[i].y);
        height[flags ? 1 : 0] = -top;
    }
    EXPECT_GT(height[1], height[0] + 0.5f) << height[0] << " " << height[1];
}

// A row of wall particles across the way and twenty particles shot at it
// at the speed limit: through plain wall particles some get across; with
// barrier particles none does.
TEST_F(LiquidKinds, BarrierLinesLetNothingThrough)
{
    int leaks[2] = {};
    for (const uint32_t barrier : {0u, kParticleBarrier}) {
        SCOPED_TRACE(barrier);
        Fresh();
        const CPhysicsParticleGroup* line = Box(kParticleWall | barrier, 0, b2Vec2(0, 0), 6, 0.1f);
        ASSERT_GE(line->Count(), 10);
        EXPECT_EQ(Particles().BondCount() > 0, barrier != 0);
        std::vector<int32_t> shot;
        for (int i = 0; i < 20; ++i) shot.push_back(Add(0, b2Vec2(-4.75f + 0.5f * float(i), -3), b2Vec2(0, 100)));
        Step(30);
        int& leaked = leaks[barrier ? 1 : 0];
        for (const int32_t i : shot) leaked += Particles().Positions()[i].y > 0;
    }
    EXPECT_GT(leaks[0], 0);
    EXPECT_EQ(leaks[1], 0);
}

// A block of water driven into a resting block: into a plain block it
// reaches deep; into a solid group its particles are pushed back out, so
// fewer lie deeper than a diameter inside it.
TEST_F(LiquidKinds, SolidGroupsKeepOtherGroupsOut)
{
    int inside[2] = {};
    for (const uint32_t solid : {0u, kParticleGroupSolid}) {
        SCOPED_TRACE(solid);
        Fresh();
        const CPhysicsParticleGroup* block = Box(0, solid, b2Vec2(0, 0), 3, 3);
        const CPhysicsParticleGroup* drop = Box(0, 0, b2Vec2(-6, 0), 1.5f, 1.5f, b2Vec2(30, 0));
        const int32_t first = drop->first, end = drop->end;
        // Counted every fifth step about the block's middle as it is
        // carried along.
        for (int k = 0; k < 8; ++k) {
            Step(5);
            const b2Vec2 c = Particles().GroupCentre(block);
            for (int32_t i = first; i < end; ++i) {
                const b2Vec2 p = Particles().Positions()[i] - c;
                inside[solid] += std::fabs(p.x) < 2 && std::fabs(p.y) < 2;
            }
        }
    }
    EXPECT_GT(inside[0], 20);
    EXPECT_LT(inside[1], inside[0] / 2) << inside[0] << " " << inside[1];
}

// Joining a spring group to an elastic one bonds particles across the two;
// removing particles moves the bonds to the new indices and drops those of
// the removed, and the group still holds together.
TEST_F(LiquidKinds, BondsFollowJoinsAndRemovals)
{
    CPhysicsParticleGroup* a = Box(kParticleSpring, 0, b2Vec2(0, 0), 1, 1);
    CPhysicsParticleGroup* b = Box(kParticleElastic, 0, b2Vec2(2.1f, 0), 1, 1);
    const int32_t bonds = Particles().BondCount(), triads = Particles().TriadCount();
    Particles().JoinGroups(a, b);
    EXPECT_GT(Particles().BondCount(), bonds);
    EXPECT_GT(Particles().TriadCount(), triads);
    for (int32_t i = a->first; i < a->end; i += 3) Particles().DestroyParticle(i);
    Step(1);
    EXPECT_LT(Particles().BondCount(), bonds);
    const int32_t count = Particles().Count();
    Stretch(a, 1.3f);
    Step(60);
    ASSERT_EQ(Particles().Count(), count);
    const b2Vec2 c = Particles().GroupCentre(a);
    for (int32_t i = 0; i < count; ++i) EXPECT_LT(b2Distance(Particles().Positions()[i], c), 4.0f) << i;
}

// Every flag together, particles at no number or at infinity, strengths
// at no number and at infinity, a group of no particles and one of a
// million: each step ends, and every finite particle stays finite.
TEST_F(LiquidKinds, BadInputStepsSanely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const uint32_t every = kParticleWall | kParticleSpring | kParticleElastic | kParticleViscous | kParticlePowder |
                           kParticleTensile | kParticleColourMixing | kParticleBarrier | kParticleStaticPressure;
    for (const float strength : {nan, inf, -inf, 1e30f}) {
        Fresh(10);
        // Every combination but those with walls, one small group each,
        // solid and rigid groups among them.
        for (uint32_t flags = every;; flags = (flags - 1) & every) {
            if (!(flags & kParticleWall))
                Box(flags, flags % 4, b2Vec2(float(flags % 40) * 3, float(flags / 40) * 3), 0.8f, 0.8f, b2Vec2(0, 0),
                    strength);
            if (flags == 0) break;
        }
        const int32_t finite = Particles().Count();
        for (const b2Vec2 p : {b2Vec2(nan, 0), b2Vec2(inf, -inf), b2Vec2(0, nan)})
            Add(every & ~kParticleWall, p, b2Vec2(nan, inf));
        Step(20);
        for (int32_t i = 0; i < finite; ++i) {
            ASSERT_TRUE(Particles().Positions()[i].IsValid()) << i;
            ASSERT_TRUE(Particles().Velocities()[i].IsValid()) << i;
        }
    }
    // A group of no particles (a box smaller than the spacing, away from
    // the lattice) and one of a million.
    Fresh();
    b2PolygonShape tiny;
    tiny.SetAsBox(0.01f, 0.01f, b2Vec2(0.3f, 0.3f), 0);
    PhysicsParticleGroupDef def;
    def.flags = every;
    def.shape = &tiny;
    EXPECT_EQ(Particles().CreateGroup(def)->Count(), 0);
    Step(1);
    const CPhysicsParticleGroup* huge = Box(kParticleSpring | kParticleBarrier, 0, b2Vec2(0, 0), 375, 375);
    EXPECT_GE(huge->Count(), 1000000);
    Step(1);
    EXPECT_EQ(Particles().Count(), huge->Count());
}

}  // namespace
