// Contacts: the stack that merges a frame's reports per fixture pair, the
// Collision events it raises after the step with the points and normals
// they read, sensors, and records whose fixtures go during the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "PhysicsRoom_Fixture.h"
#include "instance/CEvent.h"
#include "host/Timing.h"
#include "script/Builtin_Variables.h"

namespace {

class PhysicsContacts : public PhysicsRoomTest {
public:
    void TearDown() override
    {
        FrameTimer::SetFPS(0);
        PhysicsRoomTest::TearDown();
    }

protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        if (Variable_BuiltIn_Find("phy_collision_points") < 0) Variable_BuiltIn_Init();
    }

    // obj_box (0) and obj_floor (1), each with a Collision event with the
    // other; the handlers note what the running event sees.
    struct Seen {
        int32_t object;
        double points;
        float nx, ny;
        bool pointAtCount;  // a value at index == points
    };

    bool StartStack(int boxes, bool sensor = false, std::function<void(CInstance*)> onBox = nullptr)
    {
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_box", 16));
        game.objects.push_back(Object("obj_floor", 1, {{-200, 0}, {200, 0}, {200, 16}, {-200, 16}}, 0));
        game.objects[0].physics.sensor = sensor;
        const std::string boxEvent = EventName("obj_box", EVENT_COLLISION, 1);
        const std::string floorEvent = EventName("obj_floor", EVENT_COLLISION, 0);
        game.objects[0].events.push_back(GameDataEvent{EVENT_COLLISION, 1, boxEvent});
        game.objects[1].events.push_back(GameDataEvent{EVENT_COLLISION, 0, floorEvent});
        GameDataRoom room = Room("room_contacts");
        Place(room, "obj_floor", 200, 100);
        for (int k = 0; k < boxes; ++k) Place(room, "obj_box", 30 + 20 * k, sensor ? 92 : 84);
        game.rooms.push_back(room);
        auto note = [this, onBox](VXObjectBase* self) {
            auto* i = static_cast<CInstance*>(self);
            Seen s{i->objectIndex, Number("phy_collision_points", i, 0), 0, 0, false};
            RValue v = RValue_Undefined();
            s.nx = float(Number("phy_col_normal_x", i, 0));
            s.ny = float(Number("phy_col_normal_y", i, 0));
            Variable_BuiltIn_Get(i, Variable_BuiltIn_Find("phy_collision_x"), std::isnan(s.points) ? 0 : int32_t(s.points), &v);
            s.pointAtCount = v.Kind() == VALUE_REAL;
            seen.push_back(s);
            if (onBox && i->objectIndex == 0) onBox(i);
        };
        FrameTimer::SetFPS(60);
        if (!Start(game, {{boxEvent, note}, {floorEvent, note}})) return false;
        for (CInstance* b : Instances(0)) Body(b)->SetSleepingAllowed(false);
        World()->SetGravity(0, sensor ? 0 : 10);
        return true;
    }
    static double Number(const char* name, CInstance* i, int32_t index)
    {
        RValue v = RValue_Undefined();
        Variable_BuiltIn_Get(i, Variable_BuiltIn_Find(name), index, &v);
        return v.Kind() == VALUE_REAL ? v.val : NAN;
    }

    std::vector<Seen> seen;
};

// A box resting on the floor, solved once per sub-step: one record per
// frame holding one manifold per sub-step (8 at most, with the console's
// warning for each report dropped).
TEST_F(PhysicsContacts, OneRecordPerPairAndFrameWithEachSubStepsManifold)
{
    const struct {
        int32_t updateSpeed;
        int manifolds;
        int warnings;
    } cases[] = {{60, 1, 0}, {300, 5, 0}, {600, 8, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updateSpeed);
        seen.clear();
        ASSERT_TRUE(StartStack(1)) << Log();
        World()->updateSpeed = c.updateSpeed;
        for (int f = 0; f < 20; ++f) Frame();  // settled flat on the floor
        seen.clear();
        Raised("");
        ASSERT_TRUE(Frame());
        const std::string log = Log();
        int warnings = 0;
        for (size_t at = log.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
             at = log.find("WARNING: Too many manifolds in collision\n", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings);
        ASSERT_EQ(seen.size(), 2u);  // one pair of events
        EXPECT_EQ(seen[0].points, seen[1].points);
        EXPECT_EQ(seen[0].points, 2.0 * c.manifolds);  // a flat face touches in two points
        EXPECT_FALSE(seen[0].pointAtCount);
        // The normal is the pair's, unscaled, the same for both.
        EXPECT_EQ(seen[0].nx, seen[1].nx);
        EXPECT_EQ(seen[0].ny, seen[1].ny);
        EXPECT_NEAR(std::fabs(seen[0].ny), 1.0f, 1e-4f);
        Raised("");
        TearDown();
        SetUp();
    }
}

// Index 2 of five two-point manifolds is the first point of manifold 1,
// in pixels.
TEST_F(PhysicsContacts, PointsAreSelectedAcrossManifoldsInPixels)
{
    std::vector<float> xs;
    ASSERT_TRUE(StartStack(1, false, [&](CInstance* box) {
        float x, y;
        xs.clear();
        for (int32_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(World()->GetContactPoint(box, k, &x, &y));
            EXPECT_NEAR(y, 100.0f, 0.5f);
            xs.push_back(x);
        }
        EXPECT_FALSE(World()->GetContactPoint(box, -1, &x, &y));
    })) << Log();
    World()->updateSpeed = 300;
    for (int f = 0; f < 20; ++f) Frame();
    ASSERT_EQ(xs.size(), 4u);
    // The box spans x 30 to 46: each manifold holds one point at each end.
    EXPECT_NEAR(std::fabs(xs[0] - xs[1]), 16.0f, 0.5f);
    EXPECT_NEAR(xs[2], xs[0], 0.5f);
    EXPECT_NEAR(xs[3], xs[1], 0.5f);
    // Outside an event there is no contact.
    float x, y;
    EXPECT_EQ(World()->GetContactPointCount(Instances(0).at(0)), 0);
    EXPECT_FALSE(World()->GetContactNormal(Instances(0).at(0), 0, &x, &y));
    EXPECT_TRUE(std::isnan(Number("phy_collision_y", Instances(0).at(0), 0)));
    EXPECT_EQ(Number("phy_collision_points", Instances(0).at(0), 0), 0.0);
}

// A sensor is reported once, when the overlap begins, with no points.
TEST_F(PhysicsContacts, SensorRaisesOnePairOfEventsWithoutPoints)
{
    ASSERT_TRUE(StartStack(1, true)) << Log();
    for (int f = 0; f < 5; ++f) Frame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].points, 0.0);
    EXPECT_FALSE(seen[0].pointAtCount);
    EXPECT_TRUE(std::isnan(seen[0].nx));
}

// A Collision event that changes the floor's object destroys the body that
// the pending records name: they are skipped, and the current contact no
// longer answers.
TEST_F(PhysicsContacts, RecordsOfABodyReplacedDuringTheDispatchAreSkipped)
{
    int boxEvents = 0;
    bool change = false;
    double pointsAfter = -1;
    ASSERT_TRUE(StartStack(4, false, [&](CInstance* box) {
        ++boxEvents;
        if (!change) return;
        change = false;
        EXPECT_EQ(World()->Contacts().Count(), 3);
        CInstance* floor = Instances(1).at(0);
        floor->ChangeObject(1);
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(!World()->Contacts().At(r).fixtureA || !World()->Contacts().At(r).fixtureB);
        pointsAfter = Number("phy_collision_points", box, 0);
    })) << Log();
    for (int f = 0; f < 10; ++f) Frame();
    boxEvents = 0;
    change = true;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(boxEvents, 1);
    EXPECT_EQ(pointsAfter, 0.0);
    // The rebuilt floor still holds the boxes up.
    for (int f = 0; f < 10; ++f) Frame();
    for (CInstance* b : Instances(0)) EXPECT_NEAR(b->y, 84.0, 1.0);
}

// The stack on its own, fed by a bare library world: reports of a pair
// merge, new pairs append (10 records, then 20), and the last made pops
// first.
class RecordingListener : public b2ContactListener {
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
    {
        const int before = stack.Count();
        stack.Push(contact);
        if (stack.Count() > before) order.push_back(contact->GetFixtureA()->GetBody());
    }
    CPhysicsContactStack stack;
    std::vector<const b2Body*> order;
};

TEST(PhysicsContactStack, MergesPairsGrowsByTenAndPopsLastFirst)
{
    b2World world(b2Vec2(0, 10));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2BodyDef ground;
    b2Body* floor = world.CreateBody(&ground);
    b2PolygonShape wide;
    wide.SetAsBox(50, 0.5f, b2Vec2(0, 1.5f), 0);
    floor->CreateFixture(&wide, 0);
    for (int k = 0; k < 11; ++k) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-40.0f + 4.0f * float(k), 0.5f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        world.CreateBody(&def)->CreateFixture(&box, 1);
    }
    EXPECT_EQ(listener.stack.Capacity(), 10);
    for (int s = 0; s < 3; ++s) world.Step(1.0f / 60, 8, 3);
    ASSERT_EQ(listener.stack.Count(), 11);
    EXPECT_EQ(listener.stack.Capacity(), 20);
    // Every step's reports of a pair went to its one record.
    for (int i = 0; i < 11; ++i) EXPECT_GE(listener.stack.At(i).manifoldCount, 3) << i;
    for (int i = 10; i >= 0; --i) {
        const SPhysicsContact* r = listener.stack.Pop();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fixtureA->GetBody(), listener.order[size_t(i)]);
    }
    EXPECT_EQ(listener.stack.Pop(), nullptr);
    world.SetContactListener(nullptr);
}

// One body of two fixtures sliding on a floor: two fixture pairs, two
// records. Ten steps without a pop fill each record's 8 manifolds; each
// further report is dropped with the console's warning and leaves the
// record as it was (its last manifold still the 8th report's).
class ManifoldListener : public b2ContactListener {
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
    {
        stack.Push(contact);
        reports[contact].push_back(*contact->GetManifold());
    }
    CPhysicsContactStack stack;
    std::map<const b2Contact*, std::vector<b2Manifold>> reports;
};

TEST_F(PhysicsContacts, AFullRecordDropsFurtherReportsWithAWarning)
{
    b2World world(b2Vec2(0, 10));
    ManifoldListener listener;
    world.SetContactListener(&listener);
    b2BodyDef ground;
    b2PolygonShape wide;
    wide.SetAsBox(50, 0.5f, b2Vec2(0, 1.5f), 0);
    world.CreateBody(&ground)->CreateFixture(&wide, 0);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0, 0.5f);
    def.linearVelocity.Set(3, 0);  // sliding: each step's manifold differs
    b2Body* body = world.CreateBody(&def);
    for (const float x : {-1.0f, 1.0f}) {
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f, b2Vec2(x, 0), 0);
        body->CreateFixture(&box, 1);
    }
    Log().clear();
    for (int s = 0; s < 10; ++s) world.Step(1.0f / 60, 8, 3);
    world.SetContactListener(nullptr);
    ASSERT_EQ(listener.stack.Count(), 2);
    ASSERT_EQ(listener.reports.size(), 2u);
    int warnings = 0;
    for (size_t at = Log().find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
         at = Log().find("WARNING: Too many manifolds in collision\n", at + 1))
        ++warnings;
    int dropped = 0;
    for (int i = 0; i < 2; ++i) {
        const SPhysicsContact& record = listener.stack.At(i);
        EXPECT_EQ(record.manifoldCount, 8);
        EXPECT_FALSE(record.fixtureA == listener.stack.At(1 - i).fixtureA &&
                     record.fixtureB == listener.stack.At(1 - i).fixtureB);
        for (const auto& [contact, manifolds] : listener.reports) {
            if (contact->GetFixtureA() != record.fixtureA || contact->GetFixtureB() != record.fixtureB) continue;
            ASSERT_GT(manifolds.size(), 8u);
            dropped += int(manifolds.size()) - 8;
            for (int m = 0; m < 8; ++m) {
                EXPECT_EQ(record.manifolds[m].pointCount, manifolds[size_t(m)].pointCount);
                EXPECT_EQ(record.manifolds[m].points[0].localPoint, manifolds[size_t(m)].points[0].localPoint);
            }
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(warnings, dropped);
}

}  // namespace
