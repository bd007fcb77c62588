// The surface builtins: creating, freeing, querying and targeting surfaces
// and drawing them; the application surface's switches; the GUI size.
#include "draw/Surface_Builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "data/Game_File.h"
#include "draw/App_Surface.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/Surface_Pixels.h"
#include "draw/GUI_Transform.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "host/Console.h"
#include "host/Error.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_WritePNG.h"

namespace {

// Script-callable handlers for surfaces, the application surface and the GUI size, sharing the one
// signature this macro spells out. A handler converts its script arguments, refuses what it can
// judge itself, and passes the work to the GR_Surface, AppSurface or GUI routines. Too few
// arguments generally end a call quietly, while bad ids, sizes and formats mostly raise a script
// error. The application surface's switches and the GUI settings are changed through references
// that other code reads later, so some calls only record a request. The three register functions
// at the end bind the handlers to their script names, and scripts can reach none of them by name
// before those have run.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Remembers the script's last request so that surface_get_depth_disable can answer it. The texture
// layer is told the opposite sense, whether depth buffers are on.
bool g_depthDisabled = false;

// Scales the draw alpha from 0..255 to 0..1 for draws whose script call carries no alpha: 255
// gives 1.0, 128 about 0.502.
float DrawAlpha() { return float(GR_Draw_GetAlpha()) / 255.0f; }

// Surface creation, resizing and freeing are noted on the debug console
// for a second-generation game whose debugging is not turned off.
void SurfaceNotice(const char* text)
{
    // The text goes through "%s" so that a percent sign in it would not be read as a format.
    if (g_GameFile.version2 && g_GameFile.header.debuggerDisabled == 0) DebugConsole.Output("%s", text);
}

// Every refusal answers -1: 0 is a valid surface id, and a script that
// frees or draws what it was given must never reach another surface.
BUILTIN(F_SurfaceCreate)
{
    // Set before any check, so the early returns below need not set it again.
    result.InitReal(-1);
    if (argc < 2) return;
    const int32_t w = VXGI32(args, 0), h = VXGI32(args, 1);
    if (w <= 0 || h <= 0) {
        Error_Raise("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    // Used when the script names no format. The two checks below run only for a format given as
    // third argument.
    int32_t format = 6;
    if (argc >= 3) {
        format = VXGI32(args, 2);
        // Validity is asked before support, so a number that is no surface format and a format
        // this platform lacks get different messages.
        if (!GR_Surface_IsValidFormat(format)) {
            Error_Raise("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_Texture_IsFormatSupported(format)) {
            Error_Raise("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int32_t id = GR_Surface_Create(w, h, -1, format);
    result.InitReal(double(id));
    // A negative id from the creation still reaches the script as the result; only the console
    // notice is skipped.
    if (id >= 0) {
        // Three positive 32-bit numbers make at most 52 characters plus the terminator, so 96
        // bytes hold the notice.
        char text[96];
        std::snprintf(text, sizeof text, "Create %ix%i surface (id %i)", w, h, id);
        SurfaceNotice(text);
    }
}

BUILTIN(F_SurfaceCreateExt)
{
    // The name stays registered so that a script using it gets this message. No argument is read.
    Error_Raise("surface_create_ext() not supported");
    result.InitReal(-1);
}

BUILTIN(F_SurfaceFree)
{
    if (argc < 1) return;
    const int32_t id = VXGI32(args, 0);
    // A negative id is dropped without an error, so a script may pass on the -1 of a refused
    // surface_create.
    if (id < 0) return;
    // This has to come before the free: a surface still targeted would leave drawing directed at
    // something that no longer exists.
    if (GR_Surface_IsTarget(id)) {
        Error_Raise("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                    "surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    char text[48];
    std::snprintf(text, sizeof text, "Free surface (id %i)", id);
    SurfaceNotice(text);
}

// The argument count is tested first, so a call without arguments answers 0 and never reads args.
BUILTIN(F_SurfaceExists) { result.InitReal(argc >= 1 && GR_Surface_Exists(VXGI32(args, 0)) ? 1.0 : 0.0); }

BUILTIN(F_SurfaceResize)
{
    // Resizing has two paths: the application surface only gets a request noted, any other surface
    // is resized at once. Both set the result to 1 on success; a refusal leaves the result as it
    // came in.
    if (argc < 3) return;
    const int32_t id = VXGI32(args, 0), w = VXGI32(args, 1), h = VXGI32(args, 2);
    // Sides from 1 to 8192 pass, 8193 does not. The size is judged before the id, so a bad size is
    // what gets reported when both are wrong.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) {
        Error_Raise("Invalid surface dimensions");
        return;
    }
    if (id == GR_Surface_App().id) {
        // The frame re-creates it at its start.
        AppSurfaceControl& c = AppSurface_Control();
        // There is room for one request: a second resize before the frame takes it up replaces the
        // first size.
        c.resizePending = true;
        c.pendingWidth = w;
        c.pendingHeight = h;
        result.InitReal(1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Error_Raise("Surface does not exist");
        return;
    }
    if (GR_Surface_Resize(id, w, h)) {
        result.InitReal(1);
        char text[96];
        std::snprintf(text, sizeof text, "Resize surface to %ix%i (id %i)", w, h, id);
        SurfaceNotice(text);
    }
}

// Without an argument the width, height and texture queries answer -1, but the format query
// answers 0.
BUILTIN(F_SurfaceGetWidth) { result.InitReal(argc >= 1 ? double(GR_Surface_GetWidth(VXGI32(args, 0))) : -1.0); }
BUILTIN(F_SurfaceGetHeight) { result.InitReal(argc >= 1 ? double(GR_Surface_GetHeight(VXGI32(args, 0))) : -1.0); }
BUILTIN(F_SurfaceGetFormat) { result.InitReal(argc >= 1 ? double(GR_Surface_GetFormat(VXGI32(args, 0))) : 0.0); }
BUILTIN(F_SurfaceGetTexture) { result.InitReal(argc >= 1 ? double(GR_Surface_GetTexture(VXGI32(args, 0))) : -1.0); }

BUILTIN(F_SurfaceFormatIsSupported)
{
    // A missing argument is tested as -1. The two tests are those surface_create applies to its
    // third argument, so a format answered with 1 here passes them there.
    const int32_t f = argc >= 1 ? VXGI32(args, 0) : -1;
    result.InitReal(GR_Surface_IsValidFormat(f) && GR_Texture_IsFormatSupported(f) ? 1.0 : 0.0);
}

BUILTIN(F_SurfaceDepthDisable)
{
    if (argc < 1) return;
    g_depthDisabled = VXGB(args, 0);
    // Negated because the script asks to disable while the texture layer takes whether to enable.
    GR_Texture_SetDepthBuffers(!g_depthDisabled);
}

BUILTIN(F_SurfaceGetDepthDisable) { result.InitReal(g_depthDisabled ? 1.0 : 0.0); }

// The plain call is the Ext one with slot 0.
BUILTIN(F_SurfaceSetTarget) { result.InitReal(argc >= 1 && GR_Surface_SetTarget(0, VXGI32(args, 0)) ? 1.0 : 0.0); }

BUILTIN(F_SurfaceSetTargetExt)
{
    result.InitReal(argc >= 2 && GR_Surface_SetTarget(VXGI32(args, 0), VXGI32(args, 1)) ? 1.0 : 0.0);
}

BUILTIN(F_SurfaceResetTarget) { result.InitReal(GR_Surface_ResetTarget() ? 1.0 : 0.0); }
BUILTIN(F_SurfaceGetTarget) { result.InitReal(double(GR_Surface_GetTarget())); }
// Without an argument, slot -1 is what gets asked for.
BUILTIN(F_SurfaceGetTargetExt) { result.InitReal(double(GR_Surface_GetTargetSlot(argc >= 1 ? VXGI32(args, 0) : -1))); }

// Every surface draw but the two part draws (whose routine reports it)
// refuses an id that names no surface.
bool Missing(int32_t id)
{
    if (GR_Surface_Exists(id)) return false;
    Error_Raise("Trying to use non-existing surface.");
    return true;
}

BUILTIN(F_DrawSurface)
{
    // The count is tested before Missing so that args[0] is read only when it is there. When
    // Missing answers true it has already raised the error, so the caller just returns. The other
    // draws follow the same order.
    if (argc < 3 || Missing(VXGI32(args, 0))) return;
    GR_Surface_Draw(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2));
}

BUILTIN(F_DrawSurfaceExt)
{
    if (argc < 8 || Missing(VXGI32(args, 0))) return;
    GR_Surface_DrawExt(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                       uint32_t(VXGI32(args, 6)), VXGF(args, 7));
}

BUILTIN(F_DrawSurfaceStretched)
{
    if (argc < 5 || Missing(VXGI32(args, 0))) return;
    // White and the current draw alpha take the places of the colour and alpha that the Ext form
    // reads from the script.
    GR_Surface_DrawStretched(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), 0xFFFFFF,
                             DrawAlpha());
}

BUILTIN(F_DrawSurfaceStretchedExt)
{
    if (argc < 7 || Missing(VXGI32(args, 0))) return;
    GR_Surface_DrawStretched(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4),
                             uint32_t(VXGI32(args, 5)), VXGF(args, 6));
}

BUILTIN(F_DrawSurfacePart)
{
    if (argc < 7) return;
    // The fixed 1, 1, white and draw alpha fill the places where the Ext form passes its arguments
    // 7 to 10.
    GR_Surface_DrawPart(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                        VXGF(args, 6), 1, 1, 0xFFFFFF, DrawAlpha());
}

BUILTIN(F_DrawSurfacePartExt)
{
    if (argc < 11) return;
    GR_Surface_DrawPart(VXGI32(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                        VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), uint32_t(VXGI32(args, 9)), VXGF(args, 10));
}

// A saved rectangle is read as asked (what lies outside the surface reads
// as transparent black) and written at that size; past this many pixels a
// side it is refused rather than allocated.
constexpr int32_t kSaveSideLimit = 16384;

void GetPixel(RValue& result, int argc, RValue* args, bool colourOnly)
{
    // The answer for too few arguments and for an id that names no surface, as well as for a point
    // outside it.
    result.InitReal(0);
    if (argc < 3) return;
    const int32_t id = VXGI32(args, 0);
    if (Missing(id)) return;
    const int32_t format = GR_Surface_GetFormat(id);
    // Outside the surface nothing is read and the result stays 0.
    const std::vector<uint8_t> pixel = GR_Surface_ReadRect(id, VXGI32(args, 1), VXGI32(args, 2), 1, 1);
    if (pixel.empty()) return;
    // The bytes are decoded by the surface's own format, which is why the format is fetched along
    // with the pixel. A format the decoder does not take ends in the error.
    if (!Surface_PixelToValue(pixel.data(), format, &result)) {
        Error_Raise("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                    GR_Surface_FormatName(format));
        return;
    }
    // Works on the decoded value, so both getpixel builtins share everything up to here and only
    // the plain one loses the alpha.
    if (colourOnly) Surface_PixelDropAlpha(&result);
}

BUILTIN(F_SurfaceGetPixel) { GetPixel(result, argc, args, true); }
BUILTIN(F_SurfaceGetPixelExt) { GetPixel(result, argc, args, false); }

void Save(int argc, RValue* args, bool part)
{
    // `part` decides both how many arguments are needed and where the rectangle comes from: the
    // script's arguments 2 to 5, or the whole surface from (0, 0).
    if (argc < (part ? 6 : 2)) return;
    const int32_t id = VXGI32(args, 0);
    if (Missing(id)) return;
    const int32_t format = GR_Surface_GetFormat(id);
    // Only this format is written, since the size check below and the pixels handed to the PNG
    // writer count four bytes a pixel.
    if (format != kTexFormatRGBA8) {
        Error_Raise(part ? "F_SurfaceSavePart: surface format is %s but must be %s"
                         : "F_SurfaceSave: surface format is %s but must be %s",
                    GR_Surface_FormatName(format), GR_Surface_FormatName(kTexFormatRGBA8));
        return;
    }
    const char* name = VXGS(args, 1);
    int32_t x = part ? VXGI32(args, 2) : 0, y = part ? VXGI32(args, 3) : 0;
    int32_t w = part ? VXGI32(args, 4) : GR_Surface_GetWidth(id);
    int32_t h = part ? VXGI32(args, 5) : GR_Surface_GetHeight(id);
    // Tested before the read, which allocates the pixels: the largest rectangle let through, 16384
    // by 16384, already takes 1 GiB. The refusal is silent, and no file is written.
    if (w <= 0 || h <= 0 || w > kSaveSideLimit || h > kSaveSideLimit) return;
    const std::vector<uint8_t> pixels = GR_Surface_ReadRect(id, x, y, w, h);
    // A 10 by 20 rectangle must give exactly 800 bytes. An empty or short read writes no file, as
    // the writer is told only the sides and not the buffer's length.
    if (pixels.size() != size_t(w) * size_t(h) * 4) return;
    write_png_file(name, pixels.data(), w, h);
}

BUILTIN(F_SurfaceSave) { Save(argc, args, false); }
BUILTIN(F_SurfaceSavePart) { Save(argc, args, true); }

BUILTIN(F_SurfaceCopy)
{
    if (argc < 4) return;
    const int32_t source = VXGI32(args, 3);
    // A whole copy is a part copy whose source rectangle starts at (0, 0) and has the source's
    // size. A negative size from either getter is raised to 0, so the rectangle is empty rather
    // than negative.
    GR_Surface_CopyPart(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), source, 0, 0,
                        std::max(GR_Surface_GetWidth(source), 0), std::max(GR_Surface_GetHeight(source), 0));
}

BUILTIN(F_SurfaceCopyPart)
{
    if (argc < 8) return;
    GR_Surface_CopyPart(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                        VXGI32(args, 5), VXGI32(args, 6), VXGI32(args, 7));
}

BUILTIN(F_DrawSurfaceGeneral)
{
    // All fifteen arguments are read below, so a shorter call draws nothing. Arguments 10 to 13
    // are taken as whole 32-bit values, the others after the id as floats.
    if (argc < 15) return;
    const int32_t id = VXGI32(args, 0);
    if (Missing(id)) return;
    GR_Surface_DrawGeneral(id, VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                           VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), VXGF(args, 9), uint32_t(VXGI32(args, 10)),
                           uint32_t(VXGI32(args, 11)), uint32_t(VXGI32(args, 12)), uint32_t(VXGI32(args, 13)),
                           VXGF(args, 14));
}

void Tiled(int argc, RValue* args, bool ext)
{
    const CRoom* room = Room_Current();
    // The tiles cover the current room from (0, 0) to its width and height, so without a room
    // nothing is drawn, and no error is raised even for a bad id.
    if (!room || argc < (ext ? 7 : 3)) return;
    const int32_t id = VXGI32(args, 0);
    if (Missing(id)) return;
    // Arguments 3 to 6 are read only for the Ext form, because the plain call may bring just
    // three. It uses scale 1, white and the draw alpha instead.
    GR_Surface_DrawTiled(id, VXGF(args, 1), VXGF(args, 2), ext ? VXGF(args, 3) : 1.0f, ext ? VXGF(args, 4) : 1.0f,
                         true, true, 0, 0, float(room->width), float(room->height),
                         ext ? uint32_t(VXGI32(args, 5)) : 0xFFFFFFu, ext ? VXGF(args, 6) : DrawAlpha());
}

BUILTIN(F_DrawSurfaceTiled) { Tiled(argc, args, false); }
BUILTIN(F_DrawSurfaceTiledExt) { Tiled(argc, args, true); }

BUILTIN(F_ApplicationSurfaceEnable)
{
    if (argc < 1) return;
    AppSurfaceControl& control = AppSurface_Control();
    // Turned off, it keeps the size to come back at.
    if (control.enabled) {
        // Noted only while the surface is still enabled, so disabling it twice does not overwrite
        // the remembered size with that of a surface already turned off.
        control.restoreWidth = GR_Surface_App().width;
        control.restoreHeight = GR_Surface_App().height;
    }
    control.enabled = VXGB(args, 0);
}

BUILTIN(F_ApplicationSurfaceDrawEnable)
{
    // Touches autoDraw alone; whether the surface is enabled, and its remembered size, stay as
    // they are.
    if (argc >= 1) AppSurface_Control().autoDraw = VXGB(args, 0);
}

BUILTIN(F_ApplicationSurfaceIsEnabled) { result.InitReal(AppSurface_Control().enabled ? 1.0 : 0.0); }

BUILTIN(F_DisplaySetGuiSize)
{
    if (argc < 2) return;
    GuiSettings& s = GUI_Settings();
    s.width = VXGI32(args, 0);
    s.height = VXGI32(args, 1);
    // A fixed size replaces an earlier maximise entirely. The scales must return to 1, because
    // GuiSide divides the requested size by them too.
    s.maximise = false;
    s.maxOffsetX = s.maxOffsetY = kGuiOffsetNotGiven;
    s.maxScaleX = s.maxScaleY = 1.0f;
    // While the GUI is being drawn the transform in use has to follow at once. At other times
    // storing the settings is enough here.
    if (GUI_IsDrawing()) GUI_UpdateTransform();
    result.AssignReal(0);
}

BUILTIN(F_DisplaySetGuiMaximise)
{
    GuiSettings& s = GUI_Settings();
    s.maximise = true;
    s.maxScaleX = s.maxScaleY = 1.0f;
    s.maxOffsetX = s.maxOffsetY = kGuiOffsetNotGiven;
    // Negative sides mean no size was requested, which makes GuiSide work it out from the window.
    s.width = s.height = -1;
    // Seeded with the defaults just set, so arguments left out keep them: a call with (2, 2) gives
    // scales of 2 and offsets still marked as not given. Arguments past the fourth are ignored.
    float given[4] = {s.maxScaleX, s.maxScaleY, s.maxOffsetX, s.maxOffsetY};
    for (int i = 0; i < argc && i < 4; ++i) given[i] = VXGF(args, i);
    // Exactly (-1, -1) asks for the window at scale 1.
    if (!(argc == 2 && given[0] == -1.0f && given[1] == -1.0f)) {
        // Skipped for the (-1, -1) request, which leaves the defaults from above in force: scale 1
        // and no offsets given.
        s.maxScaleX = given[0];
        s.maxScaleY = given[1];
        s.maxOffsetX = given[2];
        s.maxOffsetY = given[3];
    }
    if (GUI_IsDrawing()) GUI_UpdateTransform();
}

// The requested side, else the window's (maximised, or without an
// application surface) or the application surface's; divided by the scale
// (0 counts as 1) and truncated.
double GuiSide(bool height)
{
    const GuiSettings& s = GUI_Settings();
    double side = height ? s.height : s.width;
    // Only a negative side counts as not requested; a requested 0 stays 0.
    if (side < 0) {
        const AppSurfaceState& app = GR_Surface_App();
        if (s.maximise || !GR_Surface_Exists(app.id))
            side = height ? Graphics_GetScreenHeight() : Graphics_GetScreenWidth();
        else
            side = height ? GR_Surface_GetHeight(app.id) : GR_Surface_GetWidth(app.id);
    }
    const double scale = height ? s.maxScaleY : s.maxScaleX;
    // A maximised window 1366 wide at scale 1.5 gives 910.67, answered as 910. Taking a scale of 0
    // as 1 avoids a division by zero.
    return std::trunc(side / (scale == 0 ? 1.0 : scale));
}

BUILTIN(F_DisplayGetGuiWidth) { result.InitReal(GuiSide(false)); }
BUILTIN(F_DisplayGetGuiHeight) { result.InitReal(GuiSide(true)); }

#undef BUILTIN

}  // namespace

// Makes the same slot 0 call as F_SurfaceSetTarget, without script values in between, so a change
// to one belongs in the other.
bool surface_set_target_direct(int32_t id) { return GR_Surface_SetTarget(0, id); }

void Surface_RegisterBuiltins()
{
    // Registered with -1 where the other entries give a count, since the handler takes two
    // arguments or three.
    Function_Add("surface_create", F_SurfaceCreate, -1, 0);
    Function_Add("surface_create_ext", F_SurfaceCreateExt, 3, 0);
    Function_Add("surface_free", F_SurfaceFree, 1, 0);
    Function_Add("surface_exists", F_SurfaceExists, 1, 0);
    Function_Add("surface_resize", F_SurfaceResize, 3, 0);
    Function_Add("surface_get_width", F_SurfaceGetWidth, 1, 0);
    Function_Add("surface_get_height", F_SurfaceGetHeight, 1, 0);
    Function_Add("surface_get_format", F_SurfaceGetFormat, 1, 0);
    Function_Add("surface_get_texture", F_SurfaceGetTexture, 1, 0);
    Function_Add("surface_format_is_supported", F_SurfaceFormatIsSupported, 1, 0);
    Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1, 0);
    Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, 0);
    Function_Add("surface_set_target", F_SurfaceSetTarget, 1, 0);
    Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2, 0);
    Function_Add("surface_reset_target", F_SurfaceResetTarget, 0, 0);
    Function_Add("surface_get_target", F_SurfaceGetTarget, 0, 0);
    Function_Add("surface_get_target_ext", F_SurfaceGetTargetExt, 1, 0);
    Function_Add("draw_surface", F_DrawSurface, 3, 0);
    Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8, 0);
    Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5, 0);
    Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, 0);
    Function_Add("draw_surface_part", F_DrawSurfacePart, 7, 0);
    Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11, 0);
    Function_Add("surface_getpixel", F_SurfaceGetPixel, 3, 0);
    Function_Add("surface_getpixel_ext", F_SurfaceGetPixelExt, 3, 0);
    Function_Add("surface_save", F_SurfaceSave, 2, 0);
    Function_Add("surface_save_part", F_SurfaceSavePart, 6, 0);
    Function_Add("surface_copy", F_SurfaceCopy, 4, 0);
    Function_Add("surface_copy_part", F_SurfaceCopyPart, 8, 0);
    Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15, 0);
    Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3, 0);
    Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, 0);
}

void Surface_RegisterGuiBuiltins()
{
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0, 0);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0, 0);
    Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2, 0);
    // Both spellings lead to the same handler.
    Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, 0);
    Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2, 0);
}

void Surface_RegisterApplicationSurfaceBuiltins()
{
    Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1, 0);
    Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, 0);
    Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, 0);
}
