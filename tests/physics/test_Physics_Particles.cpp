// Liquid particles and their data through the builtins: settings, single
// particles, region deletes, groups and the group table, the data writer,
// and liquid settling in a tank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "script/IBuffer.h"

namespace {

class PhysicsParticles : public PhysicsRoomTest {
protected:
    // An empty physics room of scale 0.1 (gravity (0, 10)), or with the
    // tank: a static floor and two walls around x 100..300, floor at 400.
    void StartRoom(bool tank = false, float scale = 0.1f)
    {
        int id;
        if (!Function_Find("buffer_create", &id)) Function_Buffer_Init();
        if (!Function_Find("ds_list_create", &id)) Function_Data_Structures_Init();
        GameDataBuilder game = Game();
        game.objects.push_back(Object("obj_floor", 1, {{-100, -8}, {100, -8}, {100, 8}, {-100, 8}}, 0));
        game.objects.push_back(Object("obj_wall", 1, {{-8, -100}, {8, -100}, {8, 100}, {-8, 100}}, 0));
        GameDataRoom room = Room("room_liquid", scale);
        if (tank) {
            Place(room, "obj_floor", 200, 408);
            Place(room, "obj_wall", 92, 300);
            Place(room, "obj_wall", 308, 300);
        }
        game.rooms.push_back(room);
        ASSERT_TRUE(Start(game, {})) << Log();
        ASSERT_NE(World(), nullptr);
        Raised("");
    }
    static double Call(const char* name, std::initializer_list<double> args)
    {
        const ScriptVar result = CallBuiltin(name, nullptr, args);
        return result.Value().Kind() == VALUE_REAL ? result.Value().AsReal() : -99;
    }
    static void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) World()->Update(60, false, Room_Current());
    }
    // A group: begin with the values, the shape made by `shape`, end.
    static int32_t Group(double x, double y, double angle, void (*shape)(), double colour = 0xFF0000,
                         double category = 0)
    {
        Call("physics_particle_group_begin", {0, 0, x, y, angle, 0, 0, 0, colour, 1, 1, category});
        if (shape) shape();
        return int32_t(Call("physics_particle_group_end", {}));
    }
    static void Box20() { Call("physics_particle_group_box", {10, 10, 0}); }
    static int32_t CountOf(int32_t group) { return int32_t(Call("physics_particle_group_count", {double(group)})); }
    // The bytes physics_particle_get_data writes into a new grow buffer.
    static std::vector<uint8_t> Data(uint32_t flags)
    {
        const int32_t buffer = int32_t(Call("buffer_create", {64, 1, 1}));
        Call("physics_particle_get_data", {double(buffer), double(flags)});
        IBuffer* b = Buffer_Get(buffer);
        EXPECT_EQ(b->Position(), 0);
        std::vector<uint8_t> bytes(b->Data(), b->Data() + b->UsedSize());
        Call("buffer_delete", {double(buffer)});
        return bytes;
    }
};

TEST_F(PhysicsParticles, WithoutAWorldEachBuiltinRaisesItsOwnText)
{
    StartRoom();
    CPhysicsWorld* world = Room_Current()->physicsWorld;
    Room_Current()->physicsWorld = nullptr;
    const struct {
        const char* builtin;
        const char* text;
    } cases[] = {
        {"physics_particle_get_radius", "physics_particle_radius()"},
        {"physics_particle_set_density", "physics_particle_set_radius()"},
        {"physics_particle_set_flags", "physics_particle_group_delete()"},
        {"physics_particle_get_group_flags", "physics_particle_create()"},
        {"physics_particle_group_get_ang_vel", "physics_particle_group_get_x()"},
        {"physics_particle_get_data", "physics_particle_data()"},
        {"physics_particle_group_end", "physics_particle_group_end()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builtin);
        const ScriptVar result = CallBuiltin(c.builtin, nullptr, {1, 1});
        EXPECT_TRUE(Raised(std::string(c.text) + " The current room does not have a physics world representation"));
        if (result.Value().Kind() == VALUE_REAL) {
            EXPECT_EQ(result.Value().AsReal(), -1);
        }
    }
    Room_Current()->physicsWorld = world;
}

TEST_F(PhysicsParticles, ParticlesAreCountedUntilTheStepRemovesThem)
{
    StartRoom();
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 5, 1e-4);
    Call("physics_world_gravity", {0, 0});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Call("physics_particle_create", {0, 100.0 + 50 * i, 100, 0, 0, 255, 0.5, i + 1.0}), i);
    // Out of range indices are ignored, the marked one still counts.
    Call("physics_particle_delete", {-1});
    Call("physics_particle_delete", {3});
    Call("physics_particle_delete", {1});
    EXPECT_EQ(Call("physics_particle_count", {}), 3);
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 2);
    // The third moved down to index 1: its category and colour come along
    // (alpha 0.5 is the byte 127).
    const std::vector<uint8_t> bytes = Data(8 | 16);
    ASSERT_EQ(bytes.size(), 16u);
    int32_t category;
    std::memcpy(&category, &bytes[12], 4);
    EXPECT_EQ(category, 3);
    EXPECT_EQ(bytes[3], 127);
    EXPECT_EQ(bytes[2], 255);
    // Category 0 sets every particle's flags.
    Call("physics_particle_set_category_flags", {0, 4});
    Call("physics_particle_set_flags", {2, 8});  // past the count: nothing
    const std::vector<uint8_t> flags = Data(1);
    ASSERT_EQ(flags.size(), 8u);
    EXPECT_EQ(flags[0], 4);
    EXPECT_EQ(flags[4], 4);
    // A marked particle goes at the next step whatever the radius.
    Call("physics_particle_set_radius", {0});
    Call("physics_particle_delete", {0});
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 1);
}

TEST_F(PhysicsParticles, TheMaximumCountCapsTheArraysWhenTheyGrow)
{
    StartRoom();
    Call("physics_particle_set_max_count", {10});
    EXPECT_EQ(Call("physics_particle_get_max_count", {}), 10);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Call("physics_particle_create", {0, 10.0 * i, 0, 0, 0, 0, 1, 0}), i);
    EXPECT_EQ(Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);

    StartRoom();
    for (int i = 0; i < 300; ++i) Call("physics_particle_create", {0, double(i), 0, 0, 0, 0, 1, 0});
    Call("physics_particle_set_max_count", {10});
    int made = 300;
    while (Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}) >= 0 && made < 1000) ++made;
    EXPECT_EQ(made, 512);

    // A negative maximum: the arrays never grow.
    StartRoom();
    Call("physics_particle_set_max_count", {-1});
    EXPECT_EQ(Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
}

TEST_F(PhysicsParticles, GroupIdsTakeTheLowestEmptySlotOfAGrowingTable)
{
    StartRoom();
    CPhysicsParticleSystem& particles = World()->Particles();
    EXPECT_EQ(Group(100, 100, 0, Box20), 0);
    EXPECT_EQ(Group(200, 100, 0, nullptr), 1);  // the last shape again
    EXPECT_EQ(CountOf(0), CountOf(1));
    EXPECT_GT(CountOf(0), 0);
    Call("physics_particle_group_delete", {0});
    EXPECT_EQ(CountOf(0), 0);
    EXPECT_EQ(Group(100, 200, 0, nullptr), 0);
    std::vector<int32_t> sizes{particles.TableSize()};
    for (int i = 0; i < 14; ++i) {
        Group(0, 0, 0, nullptr);
        if (particles.TableSize() != sizes.back()) sizes.push_back(particles.TableSize());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 6, 10, 16}));
    // Joining a group with itself does nothing; joining another empties it.
    const int32_t before = CountOf(0);
    Call("physics_particle_group_join", {0, 0});
    EXPECT_EQ(CountOf(0), before);
    Call("physics_particle_group_join", {0, 1});
    EXPECT_EQ(CountOf(0), 2 * before);
    EXPECT_EQ(CountOf(1), 0);
    // The joined range holds both boxes: the one at x 100 and the one at 200.
    const CPhysicsParticleGroup* joined = particles.GroupOfId(0);
    int32_t left = 0, right = 0;
    for (int32_t i = joined->first; i < joined->end; ++i)
        (particles.Positions()[i].x < 15 ? left : right) += 1;
    EXPECT_EQ(left, before);
    EXPECT_EQ(right, before);
}

TEST_F(PhysicsParticles, GroupsReadBackTheirPlaceAndShape)
{
    StartRoom();
    // Angle goes in negated and comes out as the library has it.
    const int32_t g = Group(120, 80, 30, Box20);
    EXPECT_NEAR(Call("physics_particle_group_get_angle", {double(g)}), -30, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_x", {double(g)}), 120, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_y", {double(g)}), 80, 1e-3);
    EXPECT_GT(Call("physics_particle_group_get_mass", {double(g)}), 0);
    // A new world's group without a shape has no particles and no place.
    StartRoom();
    const int32_t bare = Group(120, 80, 30, nullptr);
    EXPECT_EQ(CountOf(bare), 0);
    EXPECT_EQ(Call("physics_particle_group_get_x", {double(bare)}), 0);
    EXPECT_EQ(Call("physics_particle_group_get_angle", {double(bare)}), 0);
    EXPECT_EQ(Call("physics_particle_group_get_x", {99}), 0);  // invalid id
    // Places come out divided by the scale: at 0.3 m a pixel, 7 and 14
    // read back exactly (times the reciprocal they would not).
    StartRoom(false, 0.3f);
    const int32_t exact = Group(7, 14, 0, Box20);
    EXPECT_EQ(Call("physics_particle_group_get_x", {double(exact)}), 7);
    EXPECT_EQ(Call("physics_particle_group_get_y", {double(exact)}), 14);
    StartRoom();

    // Small particles (radius 0.5 px) show the shapes' extents.
    Call("physics_particle_set_radius", {0.5});
    CPhysicsParticleSystem& particles = World()->Particles();
    auto extent = [&](int32_t id) {
        const CPhysicsParticleGroup* group = particles.GroupOfId(id);
        b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (int32_t i = group->first; i < group->end; ++i) {
            lo = b2Min(lo, particles.Positions()[i]);
            hi = b2Max(hi, particles.Positions()[i]);
        }
        return std::pair<float, float>((hi.x - lo.x) / 0.1f, (hi.y - lo.y) / 0.1f);
    };
    const int32_t thin = Group(0, 0, 0, [] { Call("physics_particle_group_box", {0, 10, 0}); });
    EXPECT_LE(extent(thin).first, 2.0f);
    EXPECT_NEAR(extent(thin).second, 20.0f, 1.5f);
    const int32_t negative = Group(0, 0, 0, [] { Call("physics_particle_group_circle", {-8, 0}); });
    const int32_t positive = Group(0, 0, 0, [] { Call("physics_particle_group_circle", {8, 0}); });
    EXPECT_GT(CountOf(positive), 0);
    EXPECT_EQ(CountOf(negative), CountOf(positive));
    // A point after a circle changes nothing.
    const int32_t circle = Group(0, 0, 0, [] {
        Call("physics_particle_group_circle", {8, 0});
        Call("physics_particle_group_add_point", {100, 100, 0});
    });
    EXPECT_EQ(CountOf(circle), CountOf(positive));
    // Points after a box extend it.
    const int32_t extended = Group(0, 0, 0, [] {
        Call("physics_particle_group_box", {10, 10, 0});
        Call("physics_particle_group_add_point", {30, 0, 0});
    });
    EXPECT_NEAR(extent(extended).first, 40.0f, 1.5f);
    // Eight points in all: the ninth is not taken.
    const int32_t octagon = Group(0, 0, 0, [] {
        Call("physics_particle_group_polygon", {0});
        for (int i = 0; i < 8; ++i)
            Call("physics_particle_group_add_point",
                 {10 * std::cos(i * M_PI / 4), 10 * std::sin(i * M_PI / 4), 0});
        Call("physics_particle_group_add_point", {100, 0, 0});
    });
    EXPECT_LE(extent(octagon).first, 20.0f);
    EXPECT_GT(CountOf(octagon), 0);
    // Too few points, or points on one line: the 2 x 2 m box (20 pixels
    // here) centred on the group's position stands in, and stays the shape.
    const int32_t line = Group(50, 60, 0, [] {
        Call("physics_particle_group_polygon", {0});
        Call("physics_particle_group_add_point", {0, 0, 0});
        Call("physics_particle_group_add_point", {10, 0, 0});
    });
    EXPECT_GT(CountOf(line), 0);
    EXPECT_NEAR(extent(line).first, 20.0f, 1.5f);
    EXPECT_NEAR(extent(line).second, 20.0f, 1.5f);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {double(line)}), 50, 1.0);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {double(line)}), 60, 1.0);
    const int32_t collinear = Group(0, 0, 0, [] {
        Call("physics_particle_group_polygon", {0});
        for (int i = 0; i < 3; ++i) Call("physics_particle_group_add_point", {10.0 * i, 0, 0});
    });
    EXPECT_EQ(CountOf(collinear), CountOf(line));
    EXPECT_EQ(CountOf(Group(0, 0, 0, nullptr)), CountOf(line));
}

TEST_F(PhysicsParticles, RegionsMarkWhatLiesInsideThem)
{
    StartRoom();
    Call("physics_world_gravity", {0, 0});
    // One particle at the room's origin, one at (100, 100).
    Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, 100, 100, 0, 0, 0, 1, 0});
    auto region = [](std::initializer_list<double> numbers) {
        const double list = Call("ds_list_create", {});
        for (double n : numbers) Call("ds_list_add", {list, n});
        Call("physics_particle_delete_region_poly", {list});
        Call("ds_list_destroy", {list});
        Step();
        return int32_t(Call("physics_particle_count", {}));
    };
    EXPECT_EQ(region({}), 2);
    // Eighteen numbers: the first 8 points, a box around (100, 100); the
    // ninth point (far away) is not read.
    EXPECT_EQ(region({90, 90, 110, 90, 110, 110, 90, 110, 90, 100, 100, 90, 110, 100, 100, 110, 5000, 5000}), 1);
    // Five numbers are two points: the 2 x 2 m box about the room's origin
    // (10 pixels each way here) stands in; a particle at (15, 0) is outside.
    Call("physics_particle_create", {0, 15, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(region({200, 200, 300, 300, 9}), 1);
    EXPECT_NEAR(World()->Particles().Positions()[0].x, 1.5f, 1e-4f);
    Call("physics_particle_delete_region_poly", {12345});
    EXPECT_TRUE(Raised("Data structure with index does not exist."));
    // A box of no width still holds what lies on its line; a negative
    // width holds nothing.
    Call("physics_particle_delete_region_box", {15, 0, -5, 5});
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 1);
    Call("physics_particle_delete_region_box", {15, 4, 0, 5});
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 0);
    // A circle keeps the sign of its radius: a negative one holds nothing.
    Call("physics_particle_create", {0, 15, 0, 0, 0, 0, 1, 0});
    Call("physics_particle_delete_region_circle", {15, 0, -3});
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 1);
    Call("physics_particle_delete_region_circle", {15, 0, 3});
    Step();
    EXPECT_EQ(Call("physics_particle_count", {}), 0);

    // A group emptied by a region is gone after the step, and its id with
    // it.
    const int32_t g = Group(200, 200, 0, Box20);
    Call("physics_particle_delete_region_box", {200, 200, 30, 30});
    Step();
    EXPECT_EQ(World()->Particles().GroupOfId(g), nullptr);
    EXPECT_EQ(Group(0, 0, 0, nullptr), g);
}

TEST_F(PhysicsParticles, DataRecordsFollowTheFlagsInFieldOrder)
{
    StartRoom();
    Call("physics_particle_create", {0, 10, 20, 30, 40, 255, 1, -5});
    Call("physics_particle_create", {0, 50, 60, 0, 0, 0x00FF00, 1, 7});
    EXPECT_EQ(Data(31).size(), 56u);
    const std::vector<uint8_t> bytes = Data(10);
    ASSERT_EQ(bytes.size(), 24u);
    float x, y;
    std::memcpy(&x, &bytes[0], 4);
    std::memcpy(&y, &bytes[4], 4);
    EXPECT_NEAR(x, 10, 1e-4);
    EXPECT_NEAR(y, 20, 1e-4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24),
              (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));
    std::vector<uint8_t> all = Data(31);
    int32_t category;
    std::memcpy(&category, &all[24], 4);
    EXPECT_EQ(category, -5);
    EXPECT_TRUE(Data(0).empty());

    // Alignment 8 puts every value on its own 8 bytes; a fixed buffer too
    // small keeps what fits and its position; a bad range writes nothing.
    const double aligned = Call("buffer_create", {8, 1, 8});
    Call("physics_particle_get_data", {aligned, 3});
    EXPECT_EQ(Buffer_Get(int32_t(aligned))->UsedSize(), 8 * 6 - 4);
    const double fixed = Call("buffer_create", {10, 0, 1});
    Call("buffer_seek", {fixed, 0, 2});
    Call("physics_particle_get_data", {fixed, 31});
    EXPECT_EQ(Buffer_Get(int32_t(fixed))->Position(), 2);
    EXPECT_EQ(Buffer_Get(int32_t(fixed))->UsedSize(), 10);
    const double empty = Call("buffer_create", {10, 0, 1});
    Call("physics_particle_get_data_particle", {2, empty, 31});
    Call("physics_particle_group_get_data", {0, empty, 31});
    EXPECT_EQ(Buffer_Get(int32_t(empty))->UsedSize(), 0);
    EXPECT_FALSE(Raised("Illegal"));
    // The third argument missing: the getter's error, nothing written.
    CallBuiltin("physics_particle_get_data_particle", nullptr, {0, empty});
    EXPECT_TRUE(Raised("VXGU32"));
    EXPECT_EQ(Buffer_Get(int32_t(empty))->UsedSize(), 0);
    Call("physics_particle_get_data", {999, 31});
    EXPECT_TRUE(Raised("Illegal Buffer Index"));
    Call("physics_particle_get_data_particle", {1, empty, 16});
    int32_t seven;
    std::memcpy(&seven, Buffer_Get(int32_t(empty))->Data(), 4);
    EXPECT_EQ(seven, 7);
}

// The alpha byte is alpha times 255 in single precision, truncated, of
// which the low 8 bits count.
TEST_F(PhysicsParticles, AnAlphaByteIsTheLowByteOfItsProduct)
{
    StartRoom();
    const struct {
        double alpha;
        uint8_t byte;
    } cases[] = {{0.5, 127}, {1, 255}, {0, 0}, {1.4, 101}, {-0.2, 205}};
    for (const auto& c : cases) Call("physics_particle_create", {0, 0, 0, 0, 0, 0xFF, c.alpha, 0});
    const std::vector<uint8_t> bytes = Data(8);
    ASSERT_EQ(bytes.size(), 4 * std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(bytes[4 * k + 3], cases[k].byte) << cases[k].alpha;
}

// The step by particle kind: a wall particle stays where it is under
// gravity; two touching colour-mixing particles move their colours toward
// each other; a rigid group falls keeping the distances between its
// particles.
TEST_F(PhysicsParticles, WallMixingAndRigidParticlesKeepTheirNature)
{
    StartRoom();
    CPhysicsParticleSystem& particles = World()->Particles();
    Call("physics_particle_create", {4, 100, 100, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {256, 300, 100, 0, 0, 0x0000FF, 1, 0});
    Call("physics_particle_create", {256, 305, 100, 0, 0, 0xFF0000, 1, 0});
    Call("physics_particle_group_begin", {0, 2, 500, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Call("physics_particle_group_box", {20, 20, 0});
    const int32_t rigid = int32_t(Call("physics_particle_group_end", {}));
    const CPhysicsParticleGroup* group = particles.GroupOfId(rigid);
    ASSERT_GT(group->Count(), 4);
    const b2Vec2 a0 = particles.Positions()[group->first], b0 = particles.Positions()[group->end - 1];
    Step(10);
    EXPECT_EQ(particles.Positions()[0], b2Vec2(10, 10));
    const PhysicsParticleColour* c = particles.ColoursIfAny();
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c[1].r, 255);
    EXPECT_GT(c[1].b, 0);
    EXPECT_EQ(int(c[1].r) + int(c[2].r), 255);
    const b2Vec2 a1 = particles.Positions()[group->first], b1 = particles.Positions()[group->end - 1];
    EXPECT_GT(a1.y, a0.y + 0.1f);  // 10 frames of falling: about 0.14 m
    EXPECT_NEAR(b2Distance(a1, b1), b2Distance(a0, b0), 1e-3f);
}

// Two touching particles side by side slide past each other (velocities
// along the y axis, across the pair's normal): water keeps their relative
// speed, a viscous pair averages it away a little each step; either pair's
// momentum changes by gravity alone.
TEST_F(PhysicsParticles, ViscousPairsAverageTheirVelocities)
{
    StartRoom();
    CPhysicsParticleSystem& particles = World()->Particles();
    for (const double flags : {0.0, 32.0}) {
        const double x = flags == 0 ? 100 : 300;
        Call("physics_particle_create", {flags, x, 100, 0, -20, 0, 1, 0});
        Call("physics_particle_create", {flags, x + 5, 100, 0, 20, 0, 1, 0});
    }
    const b2Vec2* v = particles.Velocities();
    const float before = v[1].y - v[0].y;
    ASSERT_GT(before, 0);
    const float sum0 = v[0].y + v[1].y, sum1 = v[2].y + v[3].y;
    Step();
    v = particles.Velocities();
    EXPECT_NEAR(v[1].y - v[0].y, before, 1e-4f);
    const float viscous = v[3].y - v[2].y;
    EXPECT_LT(viscous, before * 0.95f);
    EXPECT_GT(viscous, 0);
    EXPECT_NEAR(v[2].y + v[3].y - sum1, v[0].y + v[1].y - sum0, 1e-4f);
    EXPECT_GT(v[0].y + v[1].y - sum0, 0);  // gravity, down the room
}

// A box of more than 200 particles of water dropped into the tank comes to
// rest inside it; poured again into the emptied tank, it lands on the same
// positions bit for bit.
TEST_F(PhysicsParticles, WaterSettlesInTheTankTheSameWayEachRun)
{
    StartRoom(true);
    std::vector<b2Vec2> first;
    for (int run = 0; run < 2; ++run) {
        // Radius 5 px spaces particles 7.5 px apart: 19 x 12 in 140 x 90 px.
        const int32_t g = Group(200, 340, 0, [] { Call("physics_particle_group_box", {70, 45, 0}); });
        EXPECT_GE(CountOf(g), 200);
        Step(300);
        CPhysicsParticleSystem& particles = World()->Particles();
        ASSERT_EQ(particles.Count(), CountOf(g));
        std::vector<b2Vec2> positions(particles.Positions(), particles.Positions() + particles.Count());
        for (const b2Vec2& p : positions) {
            EXPECT_GT(p.x / 0.1f, 100.0f);
            EXPECT_LT(p.x / 0.1f, 300.0f);
            EXPECT_LT(p.y / 0.1f, 400.0f);
            EXPECT_GT(p.y / 0.1f, 300.0f);
        }
        float speed = 0;
        for (int32_t i = 0; i < particles.Count(); ++i) speed = std::max(speed, particles.Velocities()[i].Length());
        EXPECT_LT(speed / 0.1f, 30.0f);
        if (run == 0) {
            first = positions;
            // Empty the tank.
            Call("physics_particle_group_delete", {double(g)});
            Step();
            ASSERT_EQ(particles.Count(), 0);
        } else {
            ASSERT_EQ(first.size(), positions.size());
            EXPECT_EQ(std::memcmp(first.data(), positions.data(), first.size() * sizeof(b2Vec2)), 0);
        }
    }
}

}  // namespace
