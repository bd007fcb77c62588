// The surface table and the surface stack on the offscreen renderer.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "Batch_Capture.h"
#include "draw/App_Surface.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/Surface_Builtins.h"
#include "data/Game_File.h"
#include "extension/Extension_Settings.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/Image_Decode.h"
#include "sprite/TBitmap.h"

namespace {

// Shared by the fixture and its error hook. The hook is a lambda without captures, turned into a
// plain function pointer, so it can't reach a fixture member and needs storage that lives outside
// the test object.
std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// Gives each test an empty error list and a hook that records raised messages, so a test can
// compare their exact text. TearDown undoes SetUp in reverse: surfaces go first, then the hook,
// and the graphics base last.
class Surfaces : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Errors().clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors().emplace_back(message); });
    }
    void TearDown() override
    {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        // The stack is unwound before the table is emptied, so no surface is freed while still
        // pushed. Tests do leave entries behind: one ends with a full stack, and a failed ASSERT
        // can return early.
        GR_Surface_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
        GraphicsTest::TearDown();
    }
    // Makes a surface and returns its id; format 6 is rgba8unorm. The check is an EXPECT because
    // googletest's ASSERT macros return without a value and so can't be used in a function that
    // returns one.
    int32_t Make(int w = 8, int h = 8, int32_t format = 6)
    {
        const int32_t id = GR_Surface_Create(w, h, -1, format);
        EXPECT_GE(id, 0);
        return id;
    }
};

// Ids count upward and a freed one leaves a gap: after a, a+1 and a+2, freeing a+1 makes the next
// surface a+3, so a script holding the old id can't reach a newer surface by it.
TEST_F(Surfaces, IdsAreNeverReused)
{
    // The declarators are initialised from left to right, which is what lets the next two checks
    // rely on the order of the ids.
    const int32_t a = Make(), b = Make(), c = Make();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    GR_Surface_Free(b, false);
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_GetWidth(b), -1);
    EXPECT_EQ(Make(), c + 1);
    EXPECT_EQ(GR_Surface_GetFormat(a), 6);
    EXPECT_STREQ(GR_Surface_FormatName(7), "surface_unknown");
    EXPECT_STREQ(GR_Surface_FormatName(12), "surface_r8unorm");
    // The accepted numbers have holes: 7 and 8 are refused although 6 and 9 are valid, and 5 and
    // 16 lie just beyond 6 and 15.
    for (int32_t f : {7, 8, 5, 16}) EXPECT_FALSE(GR_Surface_IsValidFormat(f)) << f;
    for (int32_t f : {6, 9, 15}) EXPECT_TRUE(GR_Surface_IsValidFormat(f)) << f;
    // A size that cannot be made leaves no record.
    EXPECT_EQ(GR_Surface_Create(0, 8, -1, 6), -1);
}

// The surface stack counts every accepted push, while the renderer's smaller stack is used when a
// push really changes the target. Nine different surfaces run into the second limit, one surface
// pushed over and over runs into the first.
TEST_F(Surfaces, TheTwoStackLimitsAndTheirMessages)
{
    // Eight different targets fill the renderer's own stack; the ninth
    // fails there and its entry stays.
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Make());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[i])) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, ids[8]));
    ASSERT_EQ(Errors().size(), 1u);
    // The two messages differ in their first letter alone: a small s comes from the renderer's
    // limit, a capital S from the surface stack's own.
    EXPECT_EQ(Errors()[0],
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    // The failed push still counts, so the depth is 9 while drawing stays on the eighth surface.
    // The caller therefore owes nine resets, one of them for the push that returned false.
    EXPECT_EQ(GR_Surface_StackDepth(), 9);
    EXPECT_EQ(GR_Surface_GetTarget(), ids[7]);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(Errors().back(), "Unbalanced surface stack. you are trying to pop a surface that has not been set.");

    // One surface seventeen times: only the first changes the target.
    Errors().clear();
    // Pushing the current target again takes no room in the renderer's stack, so this loop gets
    // past eight and up to kSurfaceStackLimit.
    for (int i = 0; i < kSurfaceStackLimit; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[0])) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, ids[0]));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    // Unlike the renderer's failure above, a push refused by this limit adds no entry, so it must
    // not be matched by a reset.
    EXPECT_EQ(GR_Surface_StackDepth(), kSurfaceStackLimit);
    // The stack is still full here, yet the last error names the missing surface and not the lack
    // of room.
    EXPECT_FALSE(GR_Surface_SetTarget(0, 9999));
    EXPECT_EQ(Errors().back(), "Trying to set a surface target that does not exist.");
    // Slot 4 is refused even for a surface that exists, and asking for the target in that slot
    // answers -1.
    EXPECT_FALSE(GR_Surface_SetTarget(4, ids[0]));
    EXPECT_EQ(GR_Surface_GetTargetSlot(4), -1);
}

// A push or pop that leaves the target as it was must not break the batch or touch the viewport. A
// pending rectangle shows the first, since a flush would hand it to the capture, and an odd
// viewport shows the second.
TEST_F(Surfaces, RePushingTheTargetNeitherFlushesNorMovesTheView)
{
    const int32_t a = Make(16, 12);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    // Smaller than the 16 x 12 surface and away from its corner, so a viewport reset to the whole
    // target would be noticed below.
    Graphics_SetViewPort(2, 3, 5, 6);
    BatchCaptureScope capture;
    GR_Draw_Rectangle(0, 0, 3, 3, false);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_TRUE(capture.batches.empty());  // still pending
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(capture.batches.empty());
    int vp[4];
    Graphics_GetViewPort(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(vp[0], 2);
    EXPECT_EQ(vp[3], 6);
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    // The pop that changes the target brings the saved viewport back.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The outer pop does change the target, so the rectangle has to be flushed first, while its
    // own surface is still bound. It arrives as the one captured batch.
    EXPECT_EQ(capture.Take().size(), 1u);
    Graphics_GetViewPort(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(vp[2], kWindowWidth);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

// A pushed surface refuses a resize but accepts being freed through GR_Surface_Free, which pops
// it. The surface_free builtin is stricter and refuses a target, as a later test shows.
TEST_F(Surfaces, FreeingOrResizingATarget)
{
    const int32_t a = Make(), b = Make(8, 8, 9);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_FALSE(GR_Surface_Resize(a, 4, 4));
    EXPECT_EQ(Errors().back(), "Surface in use via surface_set_target(). It can not be resized until it has been "
                               "removed from the surface stack.");
    // Freeing the current target pops the stack once before the texture goes.
    GR_Surface_Free(a, false);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_Exists(a));
    // A resize re-creates in rgba8unorm whatever the format was.
    EXPECT_EQ(GR_Surface_GetFormat(b), 9);
    ASSERT_TRUE(GR_Surface_Resize(b, 20, 10));
    // Surface b was made in format 9 and comes back as 6, so a caller that needs another format
    // has to create a new surface instead of resizing.
    EXPECT_EQ(GR_Surface_GetFormat(b), 6);
    EXPECT_EQ(GR_Surface_GetWidth(b), 20);
    EXPECT_FALSE(GR_Surface_Resize(12345, 4, 4));
}

TEST_F(Surfaces, ScreenshotReadsOnlyThePartInside)
{
    const int32_t a = Make(16, 16);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    // Colours hold red in the low byte and alpha in the high one, so 0xFF0000FF reads back as the
    // bytes 255, 0, 0, 255.
    GR_Draw_Clear(0xFF0000FFu);  // opaque red
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Pixel (x, y) of the shot is surface pixel (x - 5, y - 5). Columns and rows 0 to 4 thus fall
    // outside, and 5 to 9 show surface pixels 0 to 4.
    TBitmap* shot = GR_Surface_Screenshot_Part(a, -5, -5, 10, 10);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetWidth(), 10);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    shot->Lock(0, &rows, &stride);
    ASSERT_NE(rows, nullptr);
    auto at = [&](int x, int y) {
        // Rows are stepped by the stride that Lock reports and not by width times 4, so the test
        // holds if the bitmap pads or reorders its rows.
        const uint8_t* p = rows + y * stride + x * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    // (4, 9) is outside by its column alone and (9, 4) by its row alone, so a cut made on just one
    // axis would fail here.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{4, 9}, std::pair{9, 4}}) ExpectNear(at(x, y), {0, 0, 0, 0}, 0);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{9, 9}}) ExpectNear(at(x, y), {255, 0, 0, 255}, 0);
    // The screenshot belongs to the caller, so it is deleted before the pointer is used for the
    // next one.
    delete shot;
    // Entirely outside: all transparent, no read.
    shot = GR_Surface_Screenshot_Part(a, 100, 100, 4, 4);
    ASSERT_NE(shot, nullptr);
    delete shot;
    // Sizes whose product overflows 32 bits are refused.
    EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, 0x10000, 0x10000), nullptr);
    const int32_t r8 = Make(4, 4, 12);
    // An r8unorm surface has one byte a pixel and gives no screenshot: the result is null, not a
    // converted picture.
    EXPECT_EQ(GR_Surface_Screenshot_Part(r8, 0, 0, 4, 4), nullptr);
}

// Recovering the device reaches the surface table through the freeSurfaces hook, so the test
// installs GR_Surface_FreeAll there and takes it out again before checking.
TEST_F(Surfaces, DeviceReCreationFreesEverySurface)
{
    GraphicsWindowHooks hooks;
    hooks.freeSurfaces = GR_Surface_FreeAll;
    Graphics_SetWindowHooks(hooks);
    const int32_t a = Make(), b = Make();
    // Naming b as the application surface shows that emptying the table also clears that record,
    // which would otherwise keep the id of a surface that is gone.
    GR_Surface_App().id = b;
    Graphics_RecoverDevice();
    Graphics_SetWindowHooks(GraphicsWindowHooks{});
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_App().id, kSurfaceNone);
    // The id counter survives the emptying of the table, so ids from before the recovery stay
    // unused.
    EXPECT_GT(Make(), b);
}

// Freeing all textures goes through the same hook as a device recovery. Without it the table would
// keep records whose textures no longer exist.
TEST_F(Surfaces, FreeingEveryTextureEmptiesTheSurfaceTable)
{
    GraphicsWindowHooks hooks;
    hooks.freeSurfaces = GR_Surface_FreeAll;
    Graphics_SetWindowHooks(hooks);
    const int32_t a = Make(), b = Make();
    GR_Surface_App().id = b;
    GR_Texture_FreeAll();
    Graphics_SetWindowHooks(GraphicsWindowHooks{});
    EXPECT_EQ(GR_Surface_Count(), 0);
    EXPECT_FALSE(GR_Surface_Exists(a));
    // A freed surface answers -1 for its texture, not an old handle.
    EXPECT_EQ(GR_Surface_GetTexture(a), -1);
    EXPECT_EQ(GR_Surface_App().id, kSurfaceNone);
}

}  // namespace

namespace {

TEST_F(Surfaces, ASurfaceDrawsLikeATexture)
{
    const int32_t a = Make(4, 4);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    GR_Draw_Clear(0xFF00FF00u);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    D3DTexture* target = MakeTarget(16, 16);
    // The 4 x 4 surface stretched to 8 x 8 at (2, 2) covers pixels 2 to 9 on both axes, so (9, 9)
    // is its last pixel and (11, 11) must stay empty.
    GR_Surface_DrawStretched(a, 2, 2, 8, 8, 0xFFFFFF, 1.0f);
    Graphics_Flush();
    ExpectNear(Read(target, 3, 3), {0, 255, 0, 255});
    ExpectNear(Read(target, 9, 9), {0, 255, 0, 255});
    ExpectNear(Read(target, 11, 11), {0, 0, 0, 0}, 0);
    ApplicationSurface_Present(a, 0, 0, 16, 16, false, true);
    // This pixel lay outside the stretched draw, so its green can come from the present alone.
    ExpectNear(Read(target, 12, 12), {0, 255, 0, 255});
    EXPECT_FALSE(GR_Surface_DrawPart(777, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1));
    EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.");
}

}  // namespace

namespace {

// Runs a builtin by name with numbers as its arguments. A result that is not a real comes back as
// -999, which keeps it apart from the -1 that refusals answer.
double Call(const char* name, std::initializer_list<double> values)
{
    int id;
    // One known name tells whether the surface builtins are in the function table yet; they are
    // registered when it is missing, so repeated calls don't add them again.
    if (!Function_Find("surface_create", &id)) Surface_RegisterBuiltins();
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found;
    BuiltinFunction function;
    int count;
    Function_Get(id, &found, &function, &count);
    // Room for 16 arguments with no check; the longest calls below pass 15.
    RValue args[16];
    int argc = 0;
    for (double v : values) args[argc++].InitReal(v);
    RValue result = RValue_Undefined();
    function(result, nullptr, nullptr, argc, args);
    return result.Kind() == VALUE_REAL ? result.val : -999.0;
}

// The surface builtins note what they did on the debug console, for a
// second-generation game whose debugging is on; refusals note nothing.
TEST_F(Surfaces, TheApplicationSurfaceCopyLeavesTheRequestedStatesAndTheirStack)
{
    // A half-transparent surface copied onto a target whose requested
    // states blend: the copy is unblended, the requested blend state is
    // still on afterwards, and the state stack that scripts left nearly
    // full keeps its depth.
    const int32_t a = Make(4, 4);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    GR_Draw_ClearAlpha(0x0000FF, 0.5f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    D3DTexture* target = MakeTarget(8, 8);
    // The green ground tells a copy from a blend: half-transparent red blended over it would leave
    // a mix of both colours, while a copy leaves red at alpha 127, from 0.5 x 255.
    GR_Draw_Clear(0xFF00FF00u);
    // Kept so that the loop at the end can take off exactly the states this test pushed.
    const int before = RenderStateManager::StackDepth();
    while (RenderStateManager::StackDepth() < kGpuStackSize - 1) RenderStateManager::SaveState();
    // Set after the saves, so it is the current request when the copy runs and no saved entry
    // holds it for the copy to restore.
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    ApplicationSurface_Present(a, 0, 0, 8, 8, false, true);
    // The stack was left one short of kGpuStackSize, so a copy that saved a state without
    // restoring it would show up as a changed depth.
    EXPECT_EQ(RenderStateManager::StackDepth(), kGpuStackSize - 1);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_BlendEnable), 1u);
    ExpectNear(Read(target, 4, 4), {255, 0, 0, 127}, 1);
    while (RenderStateManager::StackDepth() > before) RenderStateManager::RestoreState(false);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
}

// A note needs both a version2 game and a debugger that is not disabled; either condition failing
// must leave the console silent. The global game header and flag are changed for this and put back
// at the end.
TEST_F(Surfaces, SurfaceEventsAreNotedOnTheDebugConsole)
{
    // Static so that the log hook, a lambda without captures, can append to it.
    static std::string s_said;
    const GameHeader header = g_GameFile.header;
    const bool version2 = g_GameFile.version2;
    const struct {
        bool version2;
        uint8_t debuggerDisabled;
        bool noted;
    } cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
    for (const auto& c : cases) {
        s_said.clear();
        g_GameFile.version2 = c.version2;
        g_GameFile.header.debuggerDisabled = c.debuggerDisabled;
        Console_Settings().overlayLogHook = [](const char* text) { s_said += text; };
        const double s = Call("surface_create", {16, 8});
        Call("surface_create", {0, 8});
        Call("surface_resize", {s, 32, 4});
        // 9000 is above the largest side of 8192, so this resize and the zero-width create before
        // it are refused and must add no text.
        Call("surface_resize", {s, 9000, 4});
        Call("surface_free", {s});
        Console_Settings().overlayLogHook = nullptr;
        const std::string id = std::to_string(int(s));
        // The hook appends the notes with nothing between them, so the expected text is the
        // create, the resize and the free run together, in call order.
        EXPECT_EQ(s_said, c.noted ? "Create 16x8 surface (id " + id + ")Resize surface to 32x4 (id " + id +
                                        ")Free surface (id " + id + ")"
                                  : "")
            << c.version2 << " " << int(c.debuggerDisabled);
    }
    g_GameFile.header = header;
    g_GameFile.version2 = version2;
}

TEST_F(Surfaces, BuiltinsCheckTheirArguments)
{
    // Every refusal answers -1: 0 is a valid id, which a script would then
    // free or draw by mistake.
    const double first = Call("surface_create", {8, 8});
    ASSERT_GE(first, 0);
    EXPECT_EQ(Call("surface_create", {0, 8}), -1);
    EXPECT_EQ(Errors().back(),
              "Can't create a surface with either a width or height with a value less than or equal to zero");
    // Size is fine here, so the refusal comes from the format alone; 7 is one of the holes in the
    // valid numbers.
    EXPECT_EQ(Call("surface_create", {8, 8, 7}), -1);
    EXPECT_EQ(Errors().back(), "Surface can't be created with format 7\n");
    EXPECT_EQ(Call("surface_create", {-5, 8192}), -1);
    // Leaving out the height is also answered with -1.
    EXPECT_EQ(Call("surface_create", {8}), -1);
    Call("surface_free", {first});
    const double s = Call("surface_create", {8, 8});
    EXPECT_EQ(Call("surface_get_format", {s}), 6);
    // 8192 is the largest side accepted; 8193 below is refused with an error.
    EXPECT_EQ(Call("surface_resize", {s, 8192, 4}), 1);
    EXPECT_EQ(Call("surface_get_width", {s}), 8192);
    Errors().clear();
    Call("surface_resize", {s, 8193, 4});
    EXPECT_EQ(Errors().back(), "Invalid surface dimensions");
    EXPECT_EQ(Call("surface_get_target_ext", {4}), -1);
    // The application surface only asks the next frame for the new size.
    GR_Surface_App().id = int32_t(s);
    GR_Surface_App().width = 8192;
    EXPECT_EQ(Call("surface_resize", {s, 100, 50}), 1);
    // The width is unchanged although the call answered 1: for the application surface, success
    // means the request was recorded in AppSurface_Control.
    EXPECT_EQ(Call("surface_get_width", {s}), 8192);
    EXPECT_TRUE(AppSurface_Control().resizePending);
    // Both records are shared by all tests. Clearing them also makes s an ordinary surface again
    // for the checks that follow.
    AppSurface_Control() = AppSurfaceControl{};
    GR_Surface_App() = AppSurfaceState{};
    // A target cannot be freed; -1 is ignored silently.
    EXPECT_EQ(Call("surface_set_target", {s}), 1);
    Errors().clear();
    Call("surface_free", {s});
    ASSERT_EQ(Errors().size(), 1u);
    // The refused free must leave the surface whole, since it is still the target. After the reset
    // the same call removes it.
    EXPECT_EQ(Call("surface_exists", {s}), 1);
    EXPECT_EQ(Call("surface_reset_target", {}), 1);
    Call("surface_free", {-1});
    Call("surface_free", {s});
    EXPECT_EQ(Call("surface_exists", {s}), 0);
    Call("surface_depth_disable", {1});
    EXPECT_EQ(Call("surface_get_depth_disable", {}), 1);
    // The depth setting is global, so it is switched back for later tests.
    Call("surface_depth_disable", {0});
}

}  // namespace

namespace {

// Builtins that take strings or give arrays: the arguments as values.
RValue CallValues(const char* name, std::vector<RValue> args)
{
    int id;
    if (!Function_Find("surface_getpixel", &id)) Surface_RegisterBuiltins();
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found;
    BuiltinFunction function;
    int count;
    Function_Get(id, &found, &function, &count);
    RValue result = RValue_Undefined();
    function(result, nullptr, nullptr, int(args.size()), args.data());
    // The arguments' references are given up here, so callers can build strings inside the call
    // itself. The result is not released: a caller that gets an array back must do that.
    for (RValue& v : args) RValue_ReleaseRefs(&v);
    return result;
}

RValue Text(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text);
    return v;
}

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// Adds a private save folder to the surface fixture, along with helpers that fill surfaces, read a
// pixel through the builtin and decode saved files.
class SurfaceBuiltins : public Surfaces {
protected:
    void SetUp() override
    {
        Surfaces::SetUp();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/surface_save_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        // The save area is a subfolder of the temporary one, so a file that escaped through "../"
        // would still land in the folder TearDown removes. The slash at the end matters, as file
        // names are appended directly.
        s_folder = std::string(folder) + "/area/";
        std::filesystem::create_directories(s_folder);
        m_previous = Extension_Settings().saveFolder;
        Extension_Settings().saveFolder = [] { return s_folder.c_str(); };
    }
    void TearDown() override
    {
        Extension_Settings().saveFolder = m_previous;
        // The path ends in a slash, so the first parent_path drops just that slash and the second
        // drops "area", leaving the folder mkdtemp made.
        std::filesystem::remove_all(std::filesystem::path(s_folder).parent_path().parent_path());
        // The tiled test makes a room on its own stack current. That room is gone by now, so the
        // pointer is cleared before anything else is torn down.
        Room_SetCurrent(nullptr);
        Surfaces::TearDown();
    }
    int32_t Filled(int w, int h, int32_t format, uint32_t colour)
    {
        const int32_t id = Make(w, h, format);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_Clear(colour);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }
    // Suits formats whose pixel comes back as one number. The formats that answer with an array
    // would give -999 here, so their tests use CallValues.
    double Pixel(int32_t id, int x, int y) { return Call("surface_getpixel_ext", {double(id), double(x), double(y)}); }
    // The decoded file (w x h x 4 bytes), empty when there is none.
    std::vector<uint8_t> Png(const std::string& name, int32_t* w, int32_t* h)
    {
        std::ifstream in(s_folder + name, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.empty()) return {};
        uint8_t* read = Image_Decode(file.data(), file.size(), w, h);
        if (!read) return {};
        // The pixels are copied because the decoder's buffer has to go back through
        // MemoryManager::Free. The sizes are widened before multiplying, so the product is not
        // formed in 32 bits.
        std::vector<uint8_t> pixels(read, read + size_t(*w) * size_t(*h) * 4);
        MemoryManager::Free(read);
        return pixels;
    }
    // Static because the saveFolder hook is a plain function pointer and can't carry the fixture
    // with it.
    static inline std::string s_folder;
    const char* (*m_previous)() = nullptr;
};

// Script numbers are doubles, which hold every 32-bit value exactly, so pixels can be compared
// with == against these.
constexpr double kRed = double(0xFF0000FFu), kGreen = double(0xFF00FF00u), kBlue = double(0xFFFF0000u);

TEST_F(SurfaceBuiltins, PixelsAcrossFormatsAndOutsideTheSurface)
{
    const int32_t a = Filled(8, 8, 6, 0xFF0000FFu);
    EXPECT_EQ(Pixel(a, 1, 1), kRed);
    // The plain call drops the alpha that the _ext one keeps, so opaque red 0xFF0000FF reads as
    // 0x0000FF, which is 255.
    EXPECT_EQ(Call("surface_getpixel", {double(a), 7, 7}), 255);
    // Outside: nothing is read, the result is 0 and nothing is raised.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{8, 0}, std::pair{0, 8}, std::pair{INT32_MIN, INT32_MAX}})
        EXPECT_EQ(Pixel(a, x, y), 0) << x << "," << y;
    EXPECT_TRUE(Errors().empty());
    // A missing surface also answers 0, but it raises an error, unlike a position outside an
    // existing one.
    EXPECT_EQ(Pixel(999, 0, 0), 0);
    EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.");

    EXPECT_EQ(Pixel(Filled(2, 2, 12, 0xFF0000FFu), 0, 0), 255);                     // r8unorm: the byte
    EXPECT_EQ(Pixel(Filled(2, 2, 11, 0xFFFF0000u), 0, 0), double(0xFFFF0000u));    // rgba4unorm widened
    // Format 15 gives its components as an array of reals: four with alpha from the _ext call,
    // three without from the plain one. Format 9, at the end, answers with an array too.
    const int32_t f = Filled(2, 2, 15, 0xFF0000FFu);
    RValue ext = CallValues("surface_getpixel_ext", {Real(f), Real(1), Real(1)});
    ASSERT_EQ(ext.Kind(), VALUE_ARRAY);
    ASSERT_EQ(ext.arr->Length(), 4);
    EXPECT_EQ(ext.arr->ElementAt(0)->val, 1.0);
    EXPECT_EQ(ext.arr->ElementAt(2)->val, 0.0);
    EXPECT_EQ(ext.arr->ElementAt(3)->val, 1.0);
    RValue_ReleaseRefs(&ext);
    RValue colour = CallValues("surface_getpixel", {Real(f), Real(0), Real(0)});
    ASSERT_EQ(colour.Kind(), VALUE_ARRAY);
    EXPECT_EQ(colour.arr->Length(), 3);
    RValue_ReleaseRefs(&colour);
    RValue half = CallValues("surface_getpixel_ext", {Real(Filled(2, 2, 9, 0xFF0000FFu)), Real(0), Real(0)});
    ASSERT_EQ(half.Kind(), VALUE_ARRAY);
    EXPECT_EQ(half.arr->ElementAt(0)->val, 1.0);
    RValue_ReleaseRefs(&half);
}

TEST_F(SurfaceBuiltins, CopiesAreCutToBothSurfaces)
{
    const int32_t red = Filled(8, 8, 6, 0xFF0000FFu), green = Filled(8, 8, 6, 0xFF00FF00u);
    const int32_t blue = Filled(8, 8, 6, 0xFFFF0000u);
    // Reaching past the destination's corner: only the inside 2 x 2 lands.
    Call("surface_copy_part", {double(green), 6, 6, double(red), 0, 0, 4, 4});
    // A source box reaching past the source, read from its offset.
    Call("surface_copy_part", {double(blue), 0, 0, double(green), 5, 5, 100, 100});
    // The whole source one pixel above and left of the destination: its last
    // row and column fall outside the source's reach.
    Call("surface_copy", {double(red), -1, -1, double(blue)});
    struct Case {
        int32_t id;
        int x, y;
        double want;
    };
    // Each copy feeds the next. Green has red at 6 and 7; blue takes green's 5 to 7 into its 0 to
    // 2, so (0, 0) is green and (1, 1) red; red then takes blue shifted by one, so its (0, 0)
    // shows blue's (1, 1), and its (7, 7) is not reached.
    for (const Case& c : {Case{green, 6, 6, kRed}, Case{green, 7, 7, kRed}, Case{green, 5, 5, kGreen},
                          Case{blue, 0, 0, kGreen}, Case{blue, 1, 1, kRed}, Case{blue, 2, 2, kRed},
                          Case{blue, 3, 3, kBlue}, Case{red, 0, 0, kRed}, Case{red, 2, 2, kBlue},
                          Case{red, 6, 6, kBlue}, Case{red, 7, 7, kRed}})
        EXPECT_EQ(Pixel(c.id, c.x, c.y), c.want) << c.id << " at " << c.x << "," << c.y;
    EXPECT_TRUE(Errors().empty());
    // Adding a size to an offset this large would overflow 32 bits. The call must come out as a
    // silent empty copy.
    for (double huge : {double(INT32_MAX), double(INT32_MIN)})
        Call("surface_copy_part", {double(red), huge, huge, double(green), huge, 0, huge, huge});
    EXPECT_TRUE(Errors().empty());
    Call("surface_copy", {double(red), 0, 0, 4242});
    EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.");
    // The copies, refused ones included, must leave the surface stack as they found it.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);

    // Onto itself over an overlapping box: through a temporary, so the
    // source is read whole before any of it is written.
    const int32_t self = Filled(8, 1, 6, 0xFF000000u);
    const int32_t r = Filled(1, 1, 6, 0xFF0000FFu), g = Filled(1, 1, 6, 0xFF00FF00u);
    Call("surface_copy", {double(self), 0, 0, double(r)});
    Call("surface_copy", {double(self), 1, 0, double(g)});
    ASSERT_EQ(Pixel(self, 0, 0), kRed);
    ASSERT_EQ(Pixel(self, 1, 0), kGreen);
    // Red, green, black, black moves one to the right. Copying pixel by pixel within the surface
    // would read the red it had just written and spread it over all four.
    Call("surface_copy_part", {double(self), 1, 0, double(self), 0, 0, 4, 1});
    EXPECT_EQ(Pixel(self, 1, 0), kRed);
    EXPECT_EQ(Pixel(self, 2, 0), kGreen);
    EXPECT_EQ(Pixel(self, 3, 0), double(0xFF000000u));
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

TEST_F(SurfaceBuiltins, SavesWritePngsInsideTheSaveArea)
{
    const int32_t a = Filled(8, 8, 6, 0x800000FFu);  // red at half alpha
    // The folder "shots" was never made by the fixture, so the save has to create it.
    CallValues("surface_save", {Real(a), Text("shots/a.png")});
    int32_t w = 0, h = 0;
    std::vector<uint8_t> png = Png("shots/a.png", &w, &h);
    ASSERT_EQ(png.size(), 8u * 8 * 4);
    EXPECT_EQ(w, 8);
    EXPECT_EQ((std::vector<uint8_t>(png.begin(), png.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 128}));
    // The part is read as asked, not cut to the surface: what lies outside
    // reads as transparent black. A rectangle with nothing inside, or
    // sizes whose sums would wrap in 32 bits, writes nothing.
    CallValues("surface_save_part", {Real(a), Text("p.png"), Real(6), Real(6), Real(4), Real(3)});
    // From (6, 6) on an 8 x 8 surface, columns 0 and 1 of the picture are inside and 2 and 3
    // outside. Bytes 4 and 8 start the second and third pixels, on either side of that edge; the
    // last row lies below the surface.
    png = Png("p.png", &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    ASSERT_EQ(png.size(), 4u * 3 * 4);
    EXPECT_EQ((std::vector<uint8_t>(png.begin(), png.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ((std::vector<uint8_t>(png.begin() + 4, png.begin() + 8)), (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ((std::vector<uint8_t>(png.begin() + 8, png.begin() + 12)), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(png.end() - 4, png.end())), (std::vector<uint8_t>{0, 0, 0, 0}));
    CallValues("surface_save_part", {Real(a), Text("n.png"), Real(-3), Real(-3), Real(4), Real(5)});
    // Surface pixel (0, 0) lands at (3, 3) here, so the last pixel (3, 4) shows surface pixel (0,
    // 1), while the first lies outside.
    png = Png("n.png", &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 5);
    ASSERT_EQ(png.size(), 4u * 5 * 4);
    EXPECT_EQ((std::vector<uint8_t>(png.begin(), png.begin() + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(png.end() - 4, png.end())), (std::vector<uint8_t>{255, 0, 0, 128}));
    struct Empty {
        double x, y, w, h;
    };
    // The first box starts exactly at the right edge and the third ends at the left one, since -4
    // + 4 is 0, so both merely touch the surface. The last two have far offsets, with INT32_MIN +
    // INT32_MAX giving -1, still left of it.
    for (const Empty& e : {Empty{8, 0, 4, 4}, Empty{0, 0, 0, 4}, Empty{-4, 0, 4, 4}, Empty{0, 0, 4, -1},
                           Empty{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                           Empty{INT32_MIN, 0, INT32_MAX, 2}}) {
        CallValues("surface_save_part", {Real(a), Text("e.png"), Real(e.x), Real(e.y), Real(e.w), Real(e.h)});
        EXPECT_FALSE(std::filesystem::exists(s_folder + "e.png")) << e.x << "," << e.y << " " << e.w;
    }
    EXPECT_TRUE(Errors().empty());

    CallValues("surface_save", {Real(a), Text("../out.png")});
    EXPECT_FALSE(std::filesystem::exists(s_folder + "../out.png"));
    const int32_t r8 = Make(2, 2, 12);
    CallValues("surface_save", {Real(r8), Text("r8.png")});
    // The message names the builtin and both formats, so the whole save and the part save need
    // separate texts.
    EXPECT_EQ(Errors().back(), "F_SurfaceSave: surface format is surface_r8unorm but must be surface_rgba8unorm");
    CallValues("surface_save_part", {Real(r8), Text("r8.png"), Real(0), Real(0), Real(1), Real(1)});
    EXPECT_EQ(Errors().back(), "F_SurfaceSavePart: surface format is surface_r8unorm but must be surface_rgba8unorm");
    EXPECT_FALSE(std::filesystem::exists(s_folder + "r8.png"));
    CallValues("surface_save", {Real(77), Text("none.png")});
    EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, GeneralAndTiledDraws)
{
    const int32_t a = Filled(4, 4, 6, 0xFF0000FFu);
    D3DTexture* target = MakeTarget(16, 16);
    // Tiling covers the current room, and no room is set yet.
    Call("draw_surface_tiled", {double(a), 0, 0});  // no room: nothing, silently
    Graphics_Flush();
    ExpectNear(Read(target, 1, 1), {0, 0, 0, 0}, 0);
    EXPECT_TRUE(Errors().empty());

    // The 2 x 2 part from (1, 1), doubled and placed at (8, 8).
    Call("draw_surface_general", {double(a), 1, 1, 2, 2, 8, 8, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1});
    Graphics_Flush();
    ExpectNear(Read(target, 8, 8), {255, 0, 0, 255});
    // Two pixels doubled from 8 cover 8 to 11, so 11 is the last one painted, and 7 and 12 must
    // stay empty.
    ExpectNear(Read(target, 11, 11), {255, 0, 0, 255});
    ExpectNear(Read(target, 12, 12), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 7, 7), {0, 0, 0, 0}, 0);

    CRoom room;
    room.width = 16;
    room.height = 16;
    Room_SetCurrent(&room);
    // Tiles from (2, 2) cover the room, the left and top edges too; blended
    // with green, the red surface comes out black.
    Call("draw_surface_tiled_ext", {double(a), 2, 2, 1, 1, double(0x00FF00), 1});
    Graphics_Flush();
    // Green times red is 0 in each colour, but alpha stays 255, which tells a painted black pixel
    // from an untouched one. (0, 0) belongs to a tile that starts at -2, one 4-pixel step before
    // the given position.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 15}, std::pair{15, 15}})
        ExpectNear(Read(target, x, y), {0, 0, 0, 255});
    // Every surface draw refuses an id that names no surface with one error,
    // the part draws through their routine.
    for (const char* name : {"draw_surface_tiled", "draw_surface_general", "draw_surface", "draw_surface_ext",
                             "draw_surface_stretched", "draw_surface_stretched_ext", "draw_surface_part",
                             "draw_surface_part_ext"}) {
        Errors().clear();
        // One list of 15 values serves all eight names; it is as long as draw_surface_general
        // needs, so the missing id is what gets refused and not the number of arguments.
        Call(name, {1234, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1});
        ASSERT_EQ(Errors().size(), 1u) << name;
        EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.") << name;
    }
}

}  // namespace
