// A close request (SIGTERM, the window's close button) ends the long loops
// of builtins whose size a script chooses, not only the frame: each call
// here runs to its end without a request, and with one raised before the
// call it stops at its first look and leaves its work unfinished.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Function_TestSupport.h"
#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "ds/DS_Table.h"
#include "host/Timing.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"

namespace {

// Sizes that make every call here long enough to look at the request.
constexpr double n = 1 << 14, side = 128, last = side - 1;

// Number of times CountCall has run. The array_create_ext case sets it back to 0 in its prepare
// step, so the count of the first run cannot satisfy the check of the second.
double s_calls = 0;
SCRIPT_FUNCTION(CountCall)
{
    ++s_calls;
    result = RValue_Undefined();
    result.InitReal(1);
    return result;
}

// The stop hook, the version2 flag, the particle state and the grids and buffers are shared by the
// whole process, so whatever a test leaves of them is undone in TearDown before the base fixture
// ends.
class CloseRequest : public FunctionFixture {
protected:
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Function_Data_Structures_Init();
        Function_Buffer_Init();
        // The old value is kept for TearDown to put back, as other tests read the same global.
        m_layerMode = g_GameFile.version2;
        g_GameFile.version2 = true;
        Particle_ResetAll();
    }
    void TearDown() override
    {
        // The hook goes first, so that none of the clean-up below runs while a request is being
        // answered.
        Timing_SetStopHook(nullptr);
        Particle_ResetAll();
        g_GameFile.version2 = m_layerMode;
        DsAll_Destroy();
        Buffer_FreeAll();
        FunctionFixture::TearDown();
    }
    // A grid of `side` x `side` cells, each set to `value`.
    static ScriptVar Grid(double side, double value)
    {
        // The grid is made through builtins that are themselves cases of the test. Call this only
        // while no hook asks for a stop, or the clear may leave cells without their value.
        const ScriptVar grid = Call("ds_grid_create", {ScriptVar(side), ScriptVar(side)});
        Call("ds_grid_clear", {grid, ScriptVar(value)});
        return grid;
    }
    static double Cell(const ScriptVar& grid, double x, double y)
    {
        return Call("ds_grid_get", {grid, ScriptVar(x), ScriptVar(y)}).Real();
    }
    // A particle system in no room and a type whose particles outlive the
    // test.
    static int32_t System() { return ParticleSystem_CreateEmpty(-1, true); }
    static int32_t Lasting()
    {
        const int32_t type = ParticleType_Create();
        // The checks count particles, so none may die between the call and the count.
        ParticleType_SetLife(type, 1000, 1000);
        return type;
    }
    // Counts the particles held by one emitter. The system and the emitter must exist, as the
    // pointer is used at once.
    static int32_t Particles(int32_t system, int32_t emitter)
    {
        return ParticleEmitter_Get(system, emitter)->particle_count;
    }

private:
    bool m_layerMode = false;
};

// Each case runs twice: first with a hook that answers false, where the work must be whole, then
// with one that answers true, where it must not be. The first run proves that the finished check
// can succeed at all, so its failure in the second run means something.
TEST_F(CloseRequest, LongBuiltinLoopsStopAtARequestRaisedBeforeTheCall)
{
    // A case makes what it needs and gives the call, and the check that
    // the call did all of its work.
    struct Steps {
        // Only the builtin under test belongs here, as this is the one step that runs with a hook
        // set.
        std::function<void()> call;
        // Runs after the hook is removed and may use builtins itself. It looks at something a
        // shortened loop cannot have reached or completed, such as the last cell or a full count.
        std::function<bool()> finished;
    };
    struct Case {
        const char* name;
        // A factory and not a ready pair of steps, because both runs need new objects: a grid
        // filled by the first run would pass as finished in the second.
        std::function<Steps()> prepare;
    };
    // Holds the result of the cases that return one. It is emptied after each run, so an old
    // result cannot answer for a new call.
    const auto out = std::make_shared<ScriptVar>();
    const Case cases[] = {
        {"string_repeat",
         [&] {
             // Two characters repeated 16384 times make 32768, and a stopped call gives a shorter
             // text.
             return Steps{[&] { *out = Call("string_repeat", {ScriptVar("ab"), ScriptVar(n)}); },
                          [&] { return Show(*out).size() == size_t(2 * n); }};
         }},
        {"array_create",
         [&] {
             return Steps{[&] { *out = Call("array_create", {ScriptVar(n), ScriptVar(7.0)}); },
                          [&] {
                              const ScriptVar& array = *out;
                              return Show(array[int32_t(n) - 1]) == "7";
                          }};
         }},
        {"array_create_ext",
         [&] {
             s_calls = 0;
             return Steps{[] { Call("array_create_ext", {ScriptVar(n), Method(CountCall)}); },
                          [] { return s_calls == n; }};
         }},
        {"buffer_fill",
         [&] {
             const ScriptVar buffer = Call("buffer_create", {ScriptVar(n), ScriptVar(0.0), ScriptVar(1.0)});
             return Steps{[buffer] {
                              // The fill puts 255 in n places, so the one at offset 16383 is among
                              // the last to be written.
                              Call("buffer_fill", {buffer, ScriptVar(0.0), ScriptVar(1.0), ScriptVar(255.0), ScriptVar(n)});
                          },
                          [buffer] { return Call("buffer_peek", {buffer, ScriptVar(n - 1), ScriptVar(1.0)}).Real() == 255; }};
         }},
        {"ds_grid_clear",
         [&] {
             const ScriptVar grid = Grid(side, 0);
             return Steps{[grid] { Call("ds_grid_clear", {grid, ScriptVar(5.0)}); },
                          [grid] { return Cell(grid, last, last) == 5; }};
         }},
        {"ds_grid_set_region",
         [&] {
             const ScriptVar grid = Grid(side, 0);
             return Steps{[grid] {
                              // The region's corners are inclusive: (0, 0) to (127, 127) covers
                              // the whole grid, and its far corner is the cell checked.
                              Call("ds_grid_set_region", {grid, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(last),
                                                          ScriptVar(last), ScriptVar(5.0)});
                          },
                          [grid] { return Cell(grid, last, last) == 5; }};
         }},
        {"ds_grid_add_disk",
         [&] {
             const ScriptVar grid = Grid(side, 0);
             return Steps{[grid] {
                              // Cell (120, 64) is 56 cells from the centre (64, 64), inside the
                              // radius of 60, and goes from 0 to 5 when the disk is whole.
                              Call("ds_grid_add_disk",
                                   {grid, ScriptVar(64.0), ScriptVar(64.0), ScriptVar(60.0), ScriptVar(5.0)});
                          },
                          [grid] { return Cell(grid, 120, 64) == 5; }};
         }},
        {"ds_grid_get_sum",
         [&] {
             const ScriptVar grid = Grid(side, 1);
             // Every cell holds 1, so the full sum is 128 * 128 = 16384 and a loop cut short adds
             // up to less.
             return Steps{[grid, &out] {
                              *out = Call("ds_grid_get_sum",
                                          {grid, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(last), ScriptVar(last)});
                          },
                          [&] { return out->Real() == side * side; }};
         }},
        {"ds_grid_add_grid_region",
         [&] {
             const ScriptVar grid = Grid(side, 0), source = Grid(side, 1);
             return Steps{[grid, source] {
                              // The source's ones are added to zeros at the same place, so the far
                              // corner becomes 0 + 1 = 1.
                              Call("ds_grid_add_grid_region", {grid, source, ScriptVar(0.0), ScriptVar(0.0),
                                                               ScriptVar(last), ScriptVar(last), ScriptVar(0.0),
                                                               ScriptVar(0.0)});
                          },
                          [grid] { return Cell(grid, last, last) == 1; }};
         }},
        {"ds_grid_copy",
         [&] {
             const ScriptVar grid = Grid(side, 0), source = Grid(side, 1);
             return Steps{[grid, source] { Call("ds_grid_copy", {grid, source}); },
                          [grid] { return Cell(grid, last, last) == 1; }};
         }},
        {"ds_grid_resize",
         [&] {
             const ScriptVar grid = Grid(side, 1);
             // The grid grows by one row. The cell checked, (127, 127), belongs to the old area,
             // so it shows whether the old contents were carried over to the end.
             return Steps{[grid] { Call("ds_grid_resize", {grid, ScriptVar(side), ScriptVar(side + 1)}); },
                          [grid] { return Cell(grid, last, last) == 1; }};
         }},
        {"ds_grid_shuffle",
         [&] {
             // Every cell numbered; a whole shuffle leaves few in place.
             const ScriptVar grid = Call("ds_grid_create", {ScriptVar(64.0), ScriptVar(64.0)});
             // Cell (x, y) gets x + 64 * y, a number no other cell has: (3, 2) holds 131. A cell
             // still in place can thus be told from a moved one.
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 64; ++x)
                     Call("ds_grid_set", {grid, ScriptVar(double(x)), ScriptVar(double(y)), ScriptVar(x + y * 64.0)});
             return Steps{[grid] { Call("ds_grid_shuffle", {grid}); },
                          [grid] {
                              int inPlace = 0;
                              for (int y = 0; y < 64; ++y)
                                  for (int x = 0; x < 64; ++x) inPlace += Cell(grid, x, y) == x + y * 64.0;
                              // An untouched grid counts 4096 cells in place and a whole shuffle
                              // about one on average, so the limit of 2048 holds whatever numbers
                              // are drawn.
                              return inPlace < 64 * 64 / 2;
                          }};
         }},
        {"part_particles_create",
         [&] {
             const int32_t system = System(), type = Lasting();
             // Particles made without naming an emitter are counted under emitter 0.
             return Steps{[=] { ParticleSystem_CreateParticles(system, 0, 0, type, int32_t(n)); },
                          [=] { return Particles(system, 0) == n; }};
         }},
        {"part_emitter_burst",
         [&] {
             const int32_t system = System(), type = Lasting(), emitter = ParticleEmitter_Create(system);
             return Steps{[=] { ParticleEmitter_Burst(system, emitter, type, int32_t(n)); },
                          [=] { return Particles(system, emitter) == n; }};
         }},
    };
    for (const Case& c : cases)
        for (const bool asked : {false, true}) {
            // Made before the hook is set, so that the builtins used in the preparation run whole.
            const Steps steps = c.prepare();
            // The hook answers as the window would; it is asked at the
            // first look after it is set.
            Timing_SetStopHook(asked ? +[] { return true; } : +[] { return false; });
            steps.call();
            // Read while the hook is still set. In the run without a request it also shows that
            // nothing else raised one.
            EXPECT_EQ(Timing_StopRequested(), asked) << c.name;
            // The finished checks call builtins too, so the hook must be gone before them.
            Timing_SetStopHook(nullptr);
            EXPECT_EQ(steps.finished(), !asked)
                << c.name << (asked ? " ran to its end despite the request" : " stopped without one");
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(s_errors.empty()) << c.name << ": " << s_errors.front();
            *out = ScriptVar();
        }
}

}  // namespace
