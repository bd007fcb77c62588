// The particle builtins through the builtin table: registration by data
// format, the argument order of the fixed-count wrappers (the last bad
// argument is the one reported), answers as reals, particle_get_info's
// struct, and the systems outside layer mode. Systems here stand in no
// room; the layer builtins and the effects are tried in rooms
// (tests/instance/test_Particle_Effects.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/Game_File.h"
#include "host/Console.h"
#include "particle/Particle_Builtins.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "script/Builtin_TestCall.h"
#include "script/Builtin_TestSupport.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

// Calls the particle functions by name, as a script does, and then checks the answer, the reported
// errors and the native tables behind them. The fixture turns layer mode on, empties the particle
// tables and then registers the functions, in that order because registration reads the mode.
// After the reset the first type, system and emitter a test makes get index 0, and many checks
// rely on that. The tests share global state, namely the game file's flag, the function table, the
// error list and this console text, so what one step changes is put back or cleared before the
// next use.
std::string g_builtinConsole;

class ParticleBuiltins : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        // Saved before it is overwritten; TearDown puts it back, so suites that run later see the
        // flag as it was.
        m_layerMode = g_GameFile.version2;
        g_GameFile.version2 = true;
        Particle_ResetAll();
        Function_Particle_Init();
    }
    void TearDown() override
    {
        Particle_ResetAll();
        // The structs particle_get_info made go now, not in a later test.
        GCObjectTable_FreeAll();
        g_GameFile.version2 = m_layerMode;
        BuiltinFixture::TearDown();
    }
    static ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args = {})
    {
        return Builtin_TestCall(name, args);
    }
    static double Number(const char* name, std::initializer_list<ScriptVar> args = {})
    {
        ScriptVar r = Call(name, args);
        // The kind is checked apart from the number: an answer of another kind fails the test
        // under the function's name even if its number would be right.
        EXPECT_EQ(r.Value().Kind(), VALUE_REAL) << name;
        return RValue_ToReal(&r.Value());
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Reads the table by index, so the names come in the order of registration and the
        // comparison covers the order as well as the names.
        for (int i = 0; i < Function_Count(); ++i) {
            const char* name = nullptr;
            BuiltinFunction f = nullptr;
            int count = 0;
            Function_Get(i, &name, &f, &count);
            names.emplace_back(name);
        }
        return names;
    }

    bool m_layerMode = false;
};

TEST_F(ParticleBuiltins, RegistrationFollowsTheDataFormat)
{
    const std::vector<std::string> layered = Names();
    ASSERT_EQ(layered.size(), 62u);
    const std::vector<std::string> expected = {
        "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
        "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step",
        "part_type_death", "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity",
        "part_type_color_mix", "part_type_color_rgb", "part_type_color_hsv", "part_type_color1",
        "part_type_color2", "part_type_color3", "part_type_colour_mix", "part_type_colour_rgb",
        "part_type_colour_hsv", "part_type_colour1", "part_type_colour2", "part_type_colour3",
        "part_type_alpha1", "part_type_alpha2", "part_type_alpha3", "part_type_blend", "particle_get_info",
        "part_system_create", "part_system_destroy", "part_system_exists", "part_system_clear",
        "part_system_draw_order", "part_system_depth", "part_system_position", "part_system_automatic_update",
        "part_system_automatic_draw", "part_system_update", "part_system_drawit", "part_system_create_layer",
        "part_system_get_layer", "part_system_layer", "part_particles_create", "part_particles_create_color",
        "part_particles_create_colour", "part_particles_clear", "part_particles_count", "part_emitter_create",
        "part_emitter_destroy", "part_emitter_destroy_all", "part_emitter_exists", "part_emitter_clear",
        "part_emitter_region", "part_emitter_burst", "part_emitter_stream", "effect_create_below",
        "effect_create_above", "effect_clear"};
    EXPECT_EQ(layered, expected);

    // Declared counts; each colour builtin is one function under two names.
    struct Count {
        const char* name;
        // -1 marks a function that takes a varying number of arguments: part_system_create is
        // called in this suite with none and with one.
        int count;
    } counts[] = {{"part_type_create", 0},         {"part_type_orientation", 6}, {"part_type_color_rgb", 7},
                  {"particle_get_info", 1},        {"part_system_create", -1},  {"part_system_create_layer", -1},
                  {"part_system_layer", 2},        {"part_emitter_region", 8},  {"part_particles_create_colour", 6},
                  {"effect_create_above", 5},      {"effect_clear", 0}};
    for (const Count& c : counts) {
        int id = -1;
        ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
        const char* name = nullptr;
        BuiltinFunction f = nullptr;
        // A value no row expects, so a count left unwritten is noticed.
        int count = -2;
        Function_Get(id, &name, &f, &count);
        EXPECT_EQ(count, c.count) << c.name;
    }
    for (const char* suffix : {"_mix", "_rgb", "_hsv", "1", "2", "3"}) {
        int a = -1, b = -1;
        ASSERT_TRUE(Function_Find((std::string("part_type_color") + suffix).c_str(), &a));
        ASSERT_TRUE(Function_Find((std::string("part_type_colour") + suffix).c_str(), &b));
        BuiltinFunction fa = nullptr, fb = nullptr;
        const char* name = nullptr;
        int count = 0;
        Function_Get(a, &name, &fa, &count);
        Function_Get(b, &name, &fb, &count);
        EXPECT_EQ(fa, fb) << suffix;
    }

    // An older game: the three layer builtins are left out.
    Function_Clear();
    // The table was emptied just before, so this second registration does not add to the 62 names;
    // the flag has to change before Function_Particle_Init runs.
    g_GameFile.version2 = false;
    Function_Particle_Init();
    std::vector<std::string> older = expected;
    // Positions 43 to 45 are part_system_create_layer, part_system_get_layer and
    // part_system_layer; the end position 46 is not erased. 62 - 3 leaves 59 names. A name added
    // earlier in the list shifts these positions.
    older.erase(older.begin() + 43, older.begin() + 46);
    EXPECT_EQ(Names(), older);
    // And no system can be made.
    EXPECT_EQ(Number("part_system_create"), -1);
    // An effect still makes its types; each of its creation calls is
    // refused on the console (a smoke makes its particles one by one).
    g_builtinConsole.clear();
    // The lambda captures nothing, so it collects into a string outside the test. The hook is
    // taken off right after the call, which keeps later console text out of the comparison.
    Console_Settings().overlayLogHook = [](const char* text) { g_builtinConsole += text; };
    Call("effect_create_above", {ScriptVar(kEffectSmoke), ScriptVar(0), ScriptVar(0), ScriptVar(0), ScriptVar(0)});
    Console_Settings().overlayLogHook = nullptr;
    // The types exist although no system could be made for the effect, which is why the above
    // system stays at -1.
    EXPECT_EQ(ParticleType_CountLive(nullptr, nullptr), kEffectTypeCount);
    EXPECT_EQ(Effect_AboveSystem(), -1);
    std::string refused;
    // One line for each single-particle call of the smoke: six refusals show that the effect goes
    // on after the first one.
    for (int i = 0; i < 6; ++i) refused += "part_particles_create :: particle system does not exist!\n";
    EXPECT_EQ(g_builtinConsole, refused);
}

TEST_F(ParticleBuiltins, FixedCountWrappersReadFromTheLastArgument)
{
    // A string in the first and in the last argument: both are reported,
    // the last one first.
    struct Case {
        const char* name;
        int count;
        // Text that the message for the last argument has to contain; it tells which reading
        // function refused the argument.
        const char* lastGetter;
    } cases[] = {
        {"part_type_shape", 2, "VXGI32"},       {"part_type_sprite", 5, "VXGB"},
        {"part_type_size", 5, "VXGF"},          {"part_type_scale", 3, "VXGF"},
        {"part_type_life", 3, "VXGI32"},        {"part_type_step", 3, "VXGI32"},
        {"part_type_death", 3, "VXGI32"},       {"part_type_speed", 5, "VXGF"},
        {"part_type_direction", 5, "VXGF"},     {"part_type_orientation", 6, "VXGB"},
        {"part_type_gravity", 3, "VXGF"},       {"part_type_color_mix", 3, "VXGI32"},
        {"part_type_color_rgb", 7, "VXGI32"},   {"part_type_colour_hsv", 7, "VXGI32"},
        {"part_type_color1", 2, "VXGI32"},      {"part_type_colour2", 3, "VXGI32"},
        {"part_type_color3", 4, "VXGI32"},      {"part_type_alpha1", 2, "VXGF"},
        {"part_type_alpha2", 3, "VXGF"},        {"part_type_alpha3", 4, "VXGF"},
        {"part_type_blend", 2, "VXGB"},         {"part_system_draw_order", 2, "VXGB"},
        {"part_system_depth", 2, "VXGF"},       {"part_system_position", 3, "VXGF"},
        {"part_system_automatic_update", 2, "VXGB"}, {"part_system_automatic_draw", 2, "VXGB"},
        {"part_particles_create", 5, "VXGI32"}, {"part_particles_create_color", 6, "VXGI32"},
        {"part_emitter_destroy", 2, "VXGI32"},  {"part_emitter_exists", 2, "VXGI32"},
        {"part_emitter_clear", 2, "VXGI32"},    {"part_emitter_region", 8, "VXGI32"},
        {"part_emitter_burst", 4, "VXGI32"},    {"part_emitter_stream", 4, "VXGI32"},
        {"effect_create_below", 5, "VXGI32"},   {"effect_create_above", 5, "VXGI32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        std::vector<ScriptVar> args;
        // The arguments between are valid zeros, so exactly two errors are due. part_type_life
        // gets "x", 0, "x" and reports argument 3, then argument 1. With two arguments both are
        // strings.
        for (int i = 0; i < c.count; ++i) args.push_back(i == 0 || i == c.count - 1 ? ScriptVar("x") : ScriptVar(0));
        Builtin_TestCall(c.name, args);
        // Two errors mean the wrapper keeps reading after a refused argument instead of leaving at
        // the first. The ASSERT also guards the two indexed reads below.
        ASSERT_EQ(s_errors.size(), 2u);
        EXPECT_EQ(s_errors[0].rfind(std::string(c.name) + " argument " + std::to_string(c.count) + " incorrect type", 0),
                  0u)
            << s_errors[0];
        EXPECT_NE(s_errors[0].find(c.lastGetter), std::string::npos) << s_errors[0];
        EXPECT_EQ(s_errors[1].rfind(std::string(c.name) + " argument 1 incorrect type", 0), 0u) << s_errors[1];
    }
    // part_system_layer reads the layer (argument 2) before the system.
    s_errors.clear();
    // An undefined value is refused as a layer, and the system is read all the same.
    Call("part_system_layer", {ScriptVar("s"), ScriptVar()});
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[0].rfind("part_system_layer argument 2", 0), 0u) << s_errors[0];
    EXPECT_EQ(s_errors[1].rfind("part_system_layer argument 1", 0), 0u) << s_errors[1];
    // Too few arguments: nothing is read and nothing happens.
    s_errors.clear();
    const int32_t t = ParticleType_Create();
    Call("part_type_life", {ScriptVar(t), ScriptVar(5)});
    Call("part_type_alpha3", {});
    Call("part_system_layer", {});
    EXPECT_TRUE(s_errors.empty());
    // 100 is the value a new type starts with, so the short part_type_life call left it alone.
    EXPECT_EQ(ParticleType_Get(t)->life_max, 100);
}

TEST_F(ParticleBuiltins, TypeBuiltinsSetTheTypeAndAnswerReals)
{
    const double t = Number("part_type_create");
    EXPECT_EQ(t, 0);
    EXPECT_EQ(Number("part_type_exists", {ScriptVar(t)}), 1);
    EXPECT_EQ(Number("part_type_exists", {ScriptVar(7)}), 0);
    // Two values fill three fields: the middle one is the average, (1 + 0) / 2 = 0.5, as checked
    // below.
    Call("part_type_alpha2", {ScriptVar(t), ScriptVar(1), ScriptVar(0)});
    Call("part_type_death", {ScriptVar(t), ScriptVar(5), ScriptVar(3)});
    Call("part_type_step", {ScriptVar(t), ScriptVar(-2), ScriptVar(4)});
    Call("part_type_colour2", {ScriptVar(t), ScriptVar(0xFF), ScriptVar(0xFF00)});
    Call("part_type_orientation", {ScriptVar(t), ScriptVar(1), ScriptVar(2), ScriptVar(3), ScriptVar(4), ScriptVar(1)});
    Call("part_type_sprite", {ScriptVar(t), ScriptVar(6), ScriptVar(0), ScriptVar(1), ScriptVar(1)});
    // The pointer is kept across later setter calls, which change the type in place. It is not
    // read again once part_type_destroy has run.
    const CParticleType* type = ParticleType_Get(int32_t(t));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->alpha1, 1.0f);
    EXPECT_EQ(type->alpha2, 0.5f);
    EXPECT_EQ(type->alpha3, 0.0f);
    EXPECT_EQ(type->death_number, 5);
    EXPECT_EQ(type->death_type, 3);
    EXPECT_EQ(type->step_number, -2);
    EXPECT_EQ(type->step_type, 4);
    EXPECT_EQ(type->colour_mode, kParticleColourTwo);
    EXPECT_EQ(type->colour[1], 0xFF00);
    EXPECT_TRUE(type->ang_relative);
    EXPECT_EQ(type->ang_wiggle, 4.0f);
    EXPECT_EQ(type->sprite, 6);
    EXPECT_FALSE(type->animate);
    EXPECT_TRUE(type->stretch && type->random);
    Call("part_type_shape", {ScriptVar(t), ScriptVar(4)});
    // Choosing a shape drops the sprite set before, from 6 to -1.
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->shape, 4);
    // NaN and infinities are kept as given; nothing breaks on them.
    Call("part_type_size", {ScriptVar(t), ScriptVar(NAN), ScriptVar(INFINITY), ScriptVar(-INFINITY), ScriptVar(NAN)});
    EXPECT_TRUE(std::isnan(type->size_min));
    Call("part_type_destroy", {ScriptVar(t)});
    EXPECT_EQ(Number("part_type_exists", {ScriptVar(t)}), 0);
    // Setters on a missing type do nothing.
    Call("part_type_life", {ScriptVar(t), ScriptVar(1), ScriptVar(2)});
    Call("part_type_clear", {ScriptVar(-1)});
}

TEST_F(ParticleBuiltins, SystemsEmittersAndParticlesThroughTheTable)
{
    const double s = Number("part_system_create");
    EXPECT_EQ(s, 0);
    EXPECT_EQ(Number("part_system_exists", {ScriptVar(s)}), 1);
    EXPECT_EQ(Number("part_system_exists", {ScriptVar(9)}), 0);
    EXPECT_FALSE(ParticleSystem_Get(0)->destroy_at_room_end);  // persistent
    // Assets: -1 and an index past the table give -1.
    EXPECT_EQ(Number("part_system_create", {ScriptVar(-1)}), -1);
    // No asset has been added since the reset, so even index 0 lies past the table.
    EXPECT_EQ(Number("part_system_create", {ScriptVar(0)}), -1);

    const double t = Number("part_type_create");
    // Lowest and highest life are both 50, so no particle dies of age in the single update below
    // and the counts and places stay predictable.
    Call("part_type_life", {ScriptVar(t), ScriptVar(50), ScriptVar(50)});
    const double e = Number("part_emitter_create", {ScriptVar(s)});
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Number("part_emitter_create", {ScriptVar(8)}), -1);
    EXPECT_EQ(Number("part_emitter_exists", {ScriptVar(s), ScriptVar(e)}), 1);
    EXPECT_EQ(Number("part_emitter_exists", {ScriptVar(s), ScriptVar(3)}), 0);
    Call("part_emitter_region", {ScriptVar(s), ScriptVar(e), ScriptVar(0), ScriptVar(10), ScriptVar(0), ScriptVar(10), ScriptVar(1), ScriptVar(0)});
    Call("part_emitter_burst", {ScriptVar(s), ScriptVar(e), ScriptVar(t), ScriptVar(12)});
    EXPECT_EQ(Number("part_particles_count", {ScriptVar(s)}), 12);
    EXPECT_EQ(Number("part_particles_count", {ScriptVar(5)}), 0);
    // NaN regions and huge or negative counts: nothing breaks, nothing
    // past 2^31 - 1 is made.
    Call("part_emitter_region", {ScriptVar(s), ScriptVar(e), ScriptVar(NAN), ScriptVar(INFINITY), ScriptVar(NAN), ScriptVar(-INFINITY), ScriptVar(2),
                                 ScriptVar(1)});
    Call("part_emitter_burst", {ScriptVar(s), ScriptVar(e), ScriptVar(t), ScriptVar(3)});
    // 15 particles are there already, so 2147483647 more would pass 2^31 - 1. The whole request is
    // dropped; it is not filled up to the limit.
    Call("part_emitter_burst", {ScriptVar(s), ScriptVar(e), ScriptVar(t), ScriptVar(2147483647.0)});
    Call("part_particles_create", {ScriptVar(s), ScriptVar(0), ScriptVar(0), ScriptVar(t), ScriptVar(-5)});
    Call("part_particles_create", {ScriptVar(s), ScriptVar(0), ScriptVar(0), ScriptVar(t), ScriptVar(2147483647.0)});
    // 12 + 3 from the two bursts; the negative and the two huge requests add nothing.
    EXPECT_EQ(Number("part_particles_count", {ScriptVar(s)}), 15);
    // The small capacity shows that a refused request is turned down before memory is set aside
    // for it.
    EXPECT_LT(ParticleEmitter_Get(0, 0)->Capacity(), 1000);
    Call("part_particles_create_colour", {ScriptVar(s), ScriptVar(1), ScriptVar(2), ScriptVar(t), ScriptVar(0x123456), ScriptVar(2)});
    // The two coloured particles follow the first 15 at places 15 and 16, so this looks at the
    // second. They land in emitter 0 although part_particles_create_colour is given no emitter.
    EXPECT_EQ(ParticleEmitter_Get(0, 0)->particles[16].colour, 0x123456);
    Call("part_system_update", {ScriptVar(s)});
    EXPECT_EQ(ParticleEmitter_Get(0, 0)->particles[0].age, 1);
    Call("part_emitter_stream", {ScriptVar(s), ScriptVar(e), ScriptVar(t), ScriptVar(4)});
    Call("part_system_automatic_update", {ScriptVar(s), ScriptVar(0)});
    EXPECT_FALSE(ParticleSystem_AutomaticUpdate(0));
    Call("part_system_position", {ScriptVar(s), ScriptVar(3), ScriptVar(4)});
    EXPECT_EQ(ParticleSystem_Get(0)->x, 3.0f);
    Call("part_particles_clear", {ScriptVar(s)});
    EXPECT_EQ(Number("part_particles_count", {ScriptVar(s)}), 0);
    Call("part_emitter_destroy", {ScriptVar(s), ScriptVar(e)});
    EXPECT_EQ(Number("part_emitter_exists", {ScriptVar(s), ScriptVar(e)}), 0);
    Call("part_system_destroy", {ScriptVar(s)});
    EXPECT_EQ(Number("part_system_exists", {ScriptVar(s)}), 0);
}

// A member of a struct value.
const RValue* Member(const RValue& value, const char* name)
{
    // A value that is not a struct and a name that is not there both give null, so the callers
    // need a single test.
    VXObjectBase* o = value.Kind() == VALUE_OBJECT ? RValue_AsObject(&value) : nullptr;
    return o ? o->FindMemberByName(name) : nullptr;
}

double MemberReal(const RValue& value, const char* name)
{
    const RValue* m = Member(value, name);
    EXPECT_TRUE(m && m->Kind() == VALUE_REAL) << name;
    // NaN equals nothing, itself included, so the caller's comparison fails too instead of
    // matching a default by chance.
    return m && m->Kind() == VALUE_REAL ? RValue_ToReal(m) : NAN;
}

bool MemberBool(const RValue& value, const char* name)
{
    const RValue* m = Member(value, name);
    EXPECT_TRUE(m && m->Kind() == VALUE_BOOL) << name;
    // A missing member reads as false, which would satisfy a caller that wants false; the EXPECT
    // above records the failure in that case.
    return m && m->Kind() == VALUE_BOOL && RValue_ToReal(m) != 0;
}

std::string MemberText(const RValue& value, const char* name)
{
    const RValue* m = Member(value, name);
    EXPECT_TRUE(m && m->Kind() == VALUE_STRING) << name;
    return m && m->Kind() == VALUE_STRING ? RValue_StringText(m) : std::string();
}

TEST_F(ParticleBuiltins, GetInfoDescribesTheAssetAndTheTypeAsItIsNow)
{
    const int32_t type = ParticleType_Create();
    // The first colour has its top bit set and so is negative as an int32_t. The struct gives it
    // as the unsigned number: 0xFF0000F0 is 4278190320, not -16776976.
    ParticleType_SetColour3(type, int32_t(0xFF0000F0u), 0x00FF00, 0x0000FF);
    CParticleEmitter spray;
    spray.mode = 1;
    spray.number = 7;
    spray.xmin = -4, spray.xmax = 4, spray.ymin = 1.5f, spray.ymax = 2;
    spray.distribution = 2;
    spray.shape = 3;
    // The emitter stores the type's index, not a copy of the type, so what becomes of the type
    // later is seen through the emitter.
    spray.parttype = type;
    CParticleSystemAsset asset;
    asset.name = "ps_spray";
    asset.hasName = true;
    asset.xorigin = 12, asset.yorigin = -3;
    asset.draw_order = 1;
    // The asset refers to its emitter by the number that ParticleTemplate_Add returns, and that
    // number is used again for the list with gaps below.
    asset.emitters = {ParticleTemplate_Add(spray, "spray")};
    const int32_t index = ParticleAsset_Add(asset);
    CParticleSystemAsset bare;
    bare.name = "ps_bare";
    bare.hasName = true;
    const int32_t empty = ParticleAsset_Add(bare);

    Call("part_type_alpha2", {ScriptVar(type), ScriptVar(1), ScriptVar(0)});
    ScriptVar info = Call("particle_get_info", {ScriptVar(index)});
    ASSERT_EQ(info.Value().Kind(), VALUE_OBJECT);
    EXPECT_EQ(MemberText(info.Value(), "name"), "ps_spray");
    EXPECT_EQ(MemberReal(info.Value(), "xorigin"), 12);
    EXPECT_EQ(MemberReal(info.Value(), "yorigin"), -3);
    // draw_order 1 reads as false here; the bare asset below, left at its default order, reads as
    // true.
    EXPECT_FALSE(MemberBool(info.Value(), "oldtonew"));
    const RValue* emitters = Member(info.Value(), "emitters");
    ASSERT_TRUE(emitters && emitters->Kind() == VALUE_ARRAY);
    const RValue* e = RValue_ArrayElementAt(emitters, 0);
    ASSERT_NE(e, nullptr);
    // Null past the end is how the test sees the length: one element and no more.
    EXPECT_EQ(RValue_ArrayElementAt(emitters, 1), nullptr);
    EXPECT_EQ(MemberText(*e, "name"), "spray");
    EXPECT_EQ(MemberReal(*e, "mode"), 1);
    EXPECT_EQ(MemberReal(*e, "number"), 7);
    EXPECT_EQ(MemberReal(*e, "xmin"), -4);
    EXPECT_EQ(MemberReal(*e, "ymin"), 1.5);
    EXPECT_EQ(MemberReal(*e, "distribution"), 2);
    EXPECT_EQ(MemberReal(*e, "shape"), 3);
    // A live type is a nested struct; once the type is gone the same name holds a real, so a
    // reader has to check the kind first.
    const RValue* pt = Member(*e, "parttype");
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(MemberReal(*pt, "ind"), type);
    EXPECT_EQ(MemberReal(*pt, "alpha2"), 0.5);  // the change since loading shows
    EXPECT_EQ(MemberReal(*pt, "color1"), double(0xFF0000F0u));
    // The life and the gravity direction were not set in this test, so 100 and 270 are what a new
    // type starts with.
    EXPECT_EQ(MemberReal(*pt, "life_max"), 100);
    EXPECT_EQ(MemberReal(*pt, "grav_dir"), 270);
    EXPECT_TRUE(MemberBool(*pt, "animate"));
    EXPECT_FALSE(MemberBool(*pt, "additive"));
    EXPECT_EQ(Member(*pt, "colour_mode"), nullptr);

    // No emitters: the real 0. No asset: undefined.
    ScriptVar bareInfo = Call("particle_get_info", {ScriptVar(empty)});
    EXPECT_TRUE(MemberBool(bareInfo.Value(), "oldtonew"));
    EXPECT_EQ(MemberReal(bareInfo.Value(), "emitters"), 0);
    // There are two assets so far, 0 and 1, so 2 is the first index past the table; this has to
    // run before the third is added below. 1e10 does not fit in 32 bits.
    for (double bad : {-1.0, 2.0, 1e10}) EXPECT_EQ(Call("particle_get_info", {ScriptVar(bad)}).Value().Kind(), VALUE_UNDEFINED);

    // The emitter's type destroyed since: "parttype" is -1.
    ParticleType_Destroy(type);
    ScriptVar after = Call("particle_get_info", {ScriptVar(index)});
    const RValue* e2 = RValue_ArrayElementAt(Member(after.Value(), "emitters"), 0);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(MemberReal(*e2, "parttype"), -1);

    // A list entry that names no template gives no emitter struct; the
    // others follow in order.
    CParticleSystemAsset gaps;
    // 99 and -1 name no template, so of three entries one is left, and it moves up from place 1 to
    // place 0.
    gaps.emitters = {99, asset.emitters[0], -1};
    ScriptVar gapInfo = Call("particle_get_info", {ScriptVar(ParticleAsset_Add(gaps))});
    const RValue* listed = Member(gapInfo.Value(), "emitters");
    ASSERT_TRUE(listed && listed->Kind() == VALUE_ARRAY);
    ASSERT_NE(RValue_ArrayElementAt(listed, 0), nullptr);
    EXPECT_EQ(MemberText(*RValue_ArrayElementAt(listed, 0), "name"), "spray");
    EXPECT_EQ(RValue_ArrayElementAt(listed, 1), nullptr);

    // The asset makes a persistent system with its emitter.
    const double s = Number("part_system_create", {ScriptVar(index)});
    EXPECT_GE(s, 0);
    // The emitter's type was destroyed above, and the system still gets the emitter.
    EXPECT_EQ(ParticleSystem_Get(int32_t(s))->EmitterCount(), 1);
}

}  // namespace
