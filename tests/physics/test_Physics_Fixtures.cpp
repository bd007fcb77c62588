// Fixture definitions through their builtins: ids, defaults, property
// rules, polygon and chain points with their refusals, binds to targets,
// and definitions that outlive their fixtures.
#include <gtest/gtest.h>

#include <string>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "physics/Physics_Fixture.h"

namespace {

class PhysicsFixtures : public PhysicsRoomTest {
protected:
    void StartRoom(int copies = 3)
    {
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_box", 16));
        GameDataObject plain;
        plain.name = "obj_plain";
        plain.sprite = 0;
        game.objects.push_back(plain);
        GameDataRoom room = Room("room_fixtures");
        for (int k = 0; k < copies; ++k) Place(room, "obj_plain", 40 * k, 100);
        game.rooms.push_back(room);
        ASSERT_TRUE(Start(game, {})) << Log();
        self = Instances(1).at(0);
        Raised("");
    }
    double Call(const char* name, std::initializer_list<double> args)
    {
        const ScriptVar result = CallBuiltin(name, self, args);
        return result.Value().Kind() == VALUE_REAL ? result.Value().AsReal() : -99;
    }
    double Create() { return Call("physics_fixture_create", {}); }
    CPhysicsFixture* Def(double id) { return PhysicsFixture_Find(int32_t(id)); }

    CInstance* self = nullptr;
};

constexpr const char* kRefused = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
constexpr const char* kConcave = "is concave or ordered anti-clockwise";

TEST_F(PhysicsFixtures, IdsDefaultsAndProperties)
{
    StartRoom();
    const double first = Create();
    Call("physics_fixture_delete", {first});
    const double second = Create();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Def(first), nullptr);
    CPhysicsFixture* d = Def(second);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->def.friction, 0.2f);
    EXPECT_EQ(d->def.density, 0.0f);
    EXPECT_TRUE(d->awake);

    Call("physics_fixture_set_friction", {second, -1});
    EXPECT_EQ(d->def.friction, 0.0f);
    Call("physics_fixture_set_restitution", {second, -0.5});
    EXPECT_EQ(d->def.restitution, -0.5f);
    Call("physics_fixture_set_density", {second, -2});
    EXPECT_EQ(d->def.density, -2.0f);
    Call("physics_fixture_set_collision_group", {second, 65537});
    EXPECT_EQ(d->def.filter.groupIndex, 1);
    Call("physics_fixture_set_collision_group", {second, -1});
    EXPECT_EQ(d->def.filter.groupIndex, -1);
    Call("physics_fixture_set_density", {9999, 1});
    EXPECT_TRUE(Raised("The physics fixture does not exist"));
    Call("physics_fixture_delete", {9999});
    EXPECT_FALSE(Raised("does not exist"));
}

// Body kinds: unchanged, static; positive density, dynamic; the kinematic
// flag only while the density is 0 or less.
TEST_F(PhysicsFixtures, BodyKindFromDensityAndKinematicFlag)
{
    StartRoom();
    const struct {
        double density;
        bool kinematic;
        b2BodyType kind;
    } cases[] = {{0, false, b2_staticBody}, {1, false, b2_dynamicBody}, {0, true, b2_kinematicBody},
                 {1, true, b2_dynamicBody}};
    std::vector<CInstance*> plain = Instances(1);
    for (size_t k = 0; k < 3; ++k) {
        const auto& c = cases[k];
        const double f = Create();
        Call("physics_fixture_set_box_shape", {f, 4, 4});
        Call("physics_fixture_set_density", {f, c.density});
        if (c.kinematic) Call("physics_fixture_set_kinematic", {f});
        EXPECT_EQ(Call("physics_fixture_bind", {f, double(plain[k]->id)}), 0);
        ASSERT_NE(Body(plain[k]), nullptr);
        EXPECT_EQ(Body(plain[k])->GetType(), c.kind) << k;
    }
}

TEST_F(PhysicsFixtures, PolygonPointsAndTheirRefusals)
{
    StartRoom();
    const double f = Create();
    Call("physics_fixture_add_point", {f, 0, 0});
    EXPECT_TRUE(Raised("physics_fixture_add_point called without shape having been set"));
    Call("physics_fixture_set_polygon_shape", {f});
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}}) Call("physics_fixture_add_point", {f, double(x), double(y)});
    EXPECT_FALSE(Raised(kRefused));
    EXPECT_EQ(Def(f)->PointCount(), 3);

    // Anti-clockwise on screen: refused at the third point, which stays in
    // the list, so every later point is refused the same way until the
    // polygon starts again.
    Call("physics_fixture_set_polygon_shape", {f});
    EXPECT_EQ(Def(f)->PointCount(), 0);
    Call("physics_fixture_add_point", {f, 0, 0});
    Call("physics_fixture_add_point", {f, 0, 10});
    Call("physics_fixture_add_point", {f, 10, 10});
    // (The builtin's own message follows when errors let the game go on.)
    EXPECT_TRUE(Raised(kConcave));
    EXPECT_EQ(Def(f)->PointCount(), 3);
    Call("physics_fixture_add_point", {f, -10, 10});
    EXPECT_TRUE(Raised(kConcave));
    EXPECT_EQ(Def(f)->PointCount(), 4);
    // The points held still bind: the library takes their hull.
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), 0);
    EXPECT_EQ(Body(self)->GetFixtureList()->GetType(), b2Shape::e_polygon);

    // Collinear points pass; a ninth point is refused without the
    // concave message.
    Call("physics_fixture_set_polygon_shape", {f});
    const double points[8][2] = {{0, 0}, {5, 0}, {10, 0}, {20, 5}, {20, 15}, {10, 20}, {0, 20}, {-5, 10}};
    for (const auto& p : points) Call("physics_fixture_add_point", {f, p[0], p[1]});
    EXPECT_FALSE(Raised(kRefused));
    Call("physics_fixture_add_point", {f, -2, 4});
    const std::string ninth = Log();
    EXPECT_EQ(ninth.find(kConcave), std::string::npos);
    EXPECT_TRUE(Raised(kRefused));
    EXPECT_EQ(Def(f)->PointCount(), 8);

    // Circles, edges and boxes take no points.
    for (const char* shape : {"physics_fixture_set_circle_shape", "physics_fixture_set_edge_shape",
                              "physics_fixture_set_box_shape"}) {
        Call(shape, {f, 5, 5, 10, 10});
        Call("physics_fixture_add_point", {f, 1, 1});
        EXPECT_TRUE(Raised(kRefused)) << shape;
    }
}

TEST_F(PhysicsFixtures, ChainGrowsByHalvesAndNeedsEnoughPoints)
{
    StartRoom();
    const double f = Create();
    Call("physics_fixture_set_chain_shape", {f, 0});
    EXPECT_EQ(Def(f)->PointCapacity(), 8);
    Call("physics_fixture_add_point", {f, 0, 0});
    // One point binds nothing.
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), -1);
    EXPECT_TRUE(Raised("Too few vertices in chain shape fixture for obj_plain"));
    for (int k = 1; k < 13; ++k) {
        Call("physics_fixture_add_point", {f, 10.0 * k, k % 2 ? 5.0 : 0.0});
        if (k == 8) {
            EXPECT_EQ(Def(f)->PointCapacity(), 12);
        }
    }
    EXPECT_EQ(Def(f)->PointCapacity(), 18);
    // Bound twice: the library chain is made anew each time.
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), 0);
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), 1);
    const auto* chain = static_cast<const b2ChainShape*>(Body(self)->GetFixtureList()->GetShape());
    EXPECT_EQ(chain->m_count, 13);
    // The ghost vertices carry the end edges on.
    EXPECT_NEAR(chain->m_prevVertex.x, -1.0f, 1e-6);
    // A loop needs three points.
    Call("physics_fixture_set_chain_shape", {f, 1});
    Call("physics_fixture_add_point", {f, 0, 0});
    Call("physics_fixture_add_point", {f, 10, 0});
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), -1);
    EXPECT_TRUE(Raised("Too few vertices in chain shape fixture"));
}

TEST_F(PhysicsFixtures, BindTargetsAndDefinitionsThatGo)
{
    StartRoom(3);
    const double f = Create();
    Call("physics_fixture_set_circle_shape", {f, 4});
    Call("physics_fixture_set_density", {f, 1});
    // No live instance: nothing.
    EXPECT_EQ(Call("physics_fixture_bind", {f, 0}), -1);
    // An object with three instances: all three, the last one's id.
    EXPECT_EQ(Call("physics_fixture_bind", {f, 1}), 0);
    for (CInstance* i : Instances(1)) EXPECT_NE(Body(i), nullptr);
    // Other names the caller.
    EXPECT_EQ(Call("physics_fixture_bind", {f, -2}), 1);
    EXPECT_EQ(Body(self)->GetFixtureList()->GetNext()->GetNext(), nullptr);
    // No shape: no fixture.
    const double empty = Create();
    EXPECT_EQ(Call("physics_fixture_bind", {empty, -1}), -1);
    EXPECT_TRUE(Raised("No fixture shape data present for obj_plain"));
    // A polygon of two points binds nothing.
    Call("physics_fixture_set_polygon_shape", {empty});
    Call("physics_fixture_add_point", {empty, 0, 0});
    Call("physics_fixture_add_point", {empty, 10, 0});
    EXPECT_EQ(Call("physics_fixture_bind", {empty, -1}), -1);
    EXPECT_TRUE(Raised("Too few vertices in polygon shape fixture for obj_plain"));

    // Deleted definitions leave their fixtures working; a second delete is
    // silent.
    Call("physics_fixture_delete", {f});
    Call("physics_fixture_delete", {f});
    EXPECT_FALSE(Raised("does not exist"));
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(Frame());
    EXPECT_GT(self->y, 100.0f);
    EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), -1);
    EXPECT_TRUE(Raised("The physics fixture does not exist"));
}

// Without a world: lengths cannot be scaled and nothing binds.
TEST_F(PhysicsFixtures, BuiltinsThatNeedTheWorld)
{
    GameDataBuilder game = Game();
    GameDataRoom room;
    room.name = "room_plain";
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    self = nullptr;
    const double f = Create();
    Call("physics_fixture_set_circle_shape", {f, 4});
    EXPECT_TRUE(Raised("The current room does not have a physics world representation"));
    EXPECT_EQ(Def(f)->ShapeKind(), kPhysicsShapeNone);
    Call("physics_fixture_set_polygon_shape", {f});
    EXPECT_FALSE(Raised("physics world"));
    EXPECT_EQ(Call("physics_fixture_bind", {f, -3}), -1);
    EXPECT_TRUE(Raised("Cannot bind a fixture if no physics world exists for the current room"));
    Call("physics_world_gravity", {0, 5});
    EXPECT_TRUE(Raised("The current room does not have a physics world representation"));
    Call("physics_pause_enable", {1});
    EXPECT_TRUE(Raised("physics_pause_enable() The current room does not have a physics world representation"));
    // physics_world_create gives the room one.
    Call("physics_world_create", {0.1});
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->scale, 0.1f);
    Call("physics_world_create", {0.2});
    EXPECT_FLOAT_EQ(World()->scale, 0.2f);
}

}  // namespace

// Chains are solid from both sides, whichever way their points run: a
// circle and a box dropped on an open chain rest on it, and inside a loop
// they rest on its bottom edge.
TEST_F(PhysicsFixtures, ChainsStopBodiesFromEitherSide)
{
    const struct {
        bool loop;
        std::vector<std::pair<double, double>> points;  // from the chain's instance
        double floor;                                   // below the chain's instance
    } cases[] = {
        {false, {{-100, 50}, {0, 50}, {100, 50}}, 50},
        {false, {{100, 50}, {0, 50}, {-100, 50}}, 50},
        {true, {{10, -30}, {70, -30}, {70, 30}, {10, 30}}, 30},
        {true, {{10, 30}, {70, 30}, {70, -30}, {10, -30}}, 30},
    };
    const char* const shapes[] = {"physics_fixture_set_circle_shape", "physics_fixture_set_box_shape"};
    // One chain and one body for each shape and case, far apart.
    GameDataBuilder game = Game();
    GameDataObject plain;
    plain.name = "obj_plain";
    plain.sprite = 0;
    game.objects.push_back(plain);
    GameDataRoom room = Room("room_chains");
    room.width = 4000;
    for (int r = 0; r < 8; ++r) {
        Place(room, "obj_plain", 300 * r + 150, 100);
        Place(room, "obj_plain", 300 * r + 190, 100);
    }
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    const std::vector<CInstance*> placed = Instances(0);
    ASSERT_EQ(placed.size(), 16u);
    self = placed[0];
    for (int r = 0; r < 8; ++r) {
        const auto& c = cases[r % 4];
        const double chain = Create();
        Call("physics_fixture_set_chain_shape", {chain, c.loop ? 1.0 : 0.0});
        for (const auto& [x, y] : c.points) Call("physics_fixture_add_point", {chain, x, y});
        Call("physics_fixture_set_collision_group", {chain, 1});
        ASSERT_EQ(Call("physics_fixture_bind", {chain, double(placed[2 * r]->id)}), 0);
        const double body = Create();
        Call(shapes[r / 4], {body, 4, 4});
        Call("physics_fixture_set_density", {body, 1});
        Call("physics_fixture_set_collision_group", {body, 1});
        ASSERT_EQ(Call("physics_fixture_bind", {body, double(placed[2 * r + 1]->id)}), 0);
    }
    EXPECT_FALSE(Raised("physics"));
    for (int f = 0; f < 120; ++f) ASSERT_TRUE(Frame());
    for (int r = 0; r < 8; ++r)
        EXPECT_NEAR(placed[2 * r + 1]->y, 100 + cases[r % 4].floor - 4, 1.0) << shapes[r / 4] << ", case " << r % 4;
}
