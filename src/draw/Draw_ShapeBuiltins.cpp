// The colour arithmetic, the draw-state setters and getters, the shapes and
// primitives, pixel read-back and the screen capture, as scripts see them.
// Each body reads its arguments and forwards to one draw-state or
// tessellation routine; the conversions of the results are here.
#include "draw/Draw_ShapeBuiltins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/GR_Text.h"
#include "draw/Surface_Pixels.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Colour.h"
#include "host/Error.h"
#include "path/Path_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_WritePNG.h"
#include "sprite/Sprite_Vector.h"

namespace {

// Turns script calls into drawing calls: each builtin converts its RValue arguments to floats,
// integers and flags and hands them to the routines that keep the draw state and build the
// vertices. The state held here is the window hooks and the skeleton blend flag; both have
// defaults, and every use of a hook tests its pointer first. Pixel reads and screen captures share
// one path, ReadTarget, which fetches bytes together with their format so that the caller can
// convert or refuse them. Scripts reach the bodies by name once Draw_RegisterShapeBuiltins has
// entered them in the function table.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Starts with every pointer null, so code that calls a hook has to test it first and supply a
// fallback or do nothing.
DrawWindowHooks g_hooks;
// Only stored and reported here; code outside reads it through Draw_GetSkeletonBlendModes.
bool g_skeletonBlendModes = false;

// Read only when enough arguments were given: a short call draws nothing
// rather than reading past the argument array.
#define NEED(n) \
    if (argc < (n)) return

// ---- Colours ----

BUILTIN(F_ColourGetRed) { NEED(1); result.AssignReal(colour_get_red_direct(VXGI32(args, 0))); }
// The channel getters go through the direct entries, so a script gets the same number whether it
// calls by name or through compiled code.
BUILTIN(F_ColourGetGreen) { NEED(1); result.AssignReal(colour_get_green_direct(VXGI32(args, 0))); }
BUILTIN(F_ColourGetBlue) { NEED(1); result.AssignReal(colour_get_blue_direct(VXGI32(args, 0))); }
// Hue, saturation and value each convert the whole colour and keep one field, so reading all three
// converts three times.
BUILTIN(F_ColourGetHue) { NEED(1); result.AssignReal(Colour_ToHSV(uint32_t(VXGI32(args, 0))).hue); }
BUILTIN(F_ColourGetSaturation) { NEED(1); result.AssignReal(Colour_ToHSV(uint32_t(VXGI32(args, 0))).saturation); }
BUILTIN(F_ColourGetValue) { NEED(1); result.AssignReal(Colour_ToHSV(uint32_t(VXGI32(args, 0))).value); }

BUILTIN(F_MakeColourRGB)
{
    NEED(3);
    // Channels are not limited to 0..255 here; the sum is made by make_colour_rgb_direct, with its
    // wrapping and its spill into the next channel.
    result.AssignReal(make_colour_rgb_direct(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2)));
}

BUILTIN(F_MakeColourHSV)
{
    NEED(3);
    result.AssignReal(ColourHSV_ToRGB(ColourHSV_Set(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2))));
}

BUILTIN(F_MergeColour)
{
    NEED(3);
    result.AssignReal(Colour_Merge(uint32_t(VXGI32(args, 0)), uint32_t(VXGI32(args, 1)), VXGF(args, 2)));
}

// ---- Draw state ----

BUILTIN(F_DrawSetCirclePrecision) { NEED(1); GR_Draw_SetCirclePrecision(VXGI32(args, 0)); }
BUILTIN(F_DrawGetCirclePrecision) { result.AssignReal(GR_Draw_GetCirclePrecision()); }

BUILTIN(F_DrawEnableDrawEvent)
{
    NEED(1);
    // Without the hook the argument is not even converted, so a wrong type goes unreported.
    if (g_hooks.setDrawEvents) g_hooks.setDrawEvents(VXGB(args, 0));
}

BUILTIN(F_ShaderEnableCornerId) { NEED(1); GR_Draw_SetCornerIds(VXGB(args, 0)); }
BUILTIN(F_DrawEnableSwfAA) { NEED(1); VectorSprite_SetAntiAlias(VXGB(args, 0)); }

BUILTIN(F_DrawSetSwfAALevel)
{
    NEED(1);
    // The vector drawer keeps the level, clamped (NaN counts as 0).
    VectorSprite_SetAntiAliasLevel(VXGF(args, 0));
}

// Asks the drawer instead of remembering the argument, so a script reads back the level after
// clamping.
BUILTIN(F_DrawGetSwfAALevel) { result.AssignReal(VectorSprite_AntiAliasLevel()); }

BUILTIN(F_DrawEnableSkeletonBlendModes)
{
    // A call without arguments leaves the flag as it was but still gets the -1 below, so the
    // result does not tell whether anything changed.
    if (argc >= 1) g_skeletonBlendModes = VXGB(args, 0);
    result.AssignReal(-1);
}

BUILTIN(F_DrawGetSkeletonBlendModes) { result.AssignReal(g_skeletonBlendModes ? 1.0 : 0.0); }

// ---- Shapes ----

uint32_t Colour(RValue* args, int n) { return uint32_t(VXGI32(args, n)); }
// The two outline flags read as reals: true only above 0.
bool RealFlag(RValue* args, int n) { return VXGF(args, n) > 0.0f; }

BUILTIN(F_DrawPoint) { NEED(2); GR_Draw_Point(VXGF(args, 0), VXGF(args, 1)); }
BUILTIN(F_DrawPointColour) { NEED(3); GR_Draw_PointColour(VXGF(args, 0), VXGF(args, 1), Colour(args, 2)); }
BUILTIN(F_DrawLine) { NEED(4); GR_Draw_Line(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3)); }

BUILTIN(F_DrawLineColour)
{
    NEED(6);
    GR_Draw_LineColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), Colour(args, 4), Colour(args, 5));
}

BUILTIN(F_DrawLineWidth)
{
    NEED(5);
    GR_Draw_LineWidth(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4));
}

BUILTIN(F_DrawLineWidthColour)
{
    NEED(7);
    GR_Draw_LineWidthColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4),
                            Colour(args, 5), Colour(args, 6));
}

BUILTIN(F_DrawArrow)
{
    NEED(5);
    GR_Draw_Arrow(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4));
}

BUILTIN(F_DrawRectangleColour)
{
    NEED(9);
    GR_Draw_RectangleColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), Colour(args, 4),
                            Colour(args, 5), Colour(args, 6), Colour(args, 7), VXGB(args, 8));
}

// The two 10s stand where F_DrawRoundRectExt passes arguments 4 and 5, so this is the same shape
// with a fixed corner size, and the outline flag moves up to argument 4.
BUILTIN(F_DrawRoundRect)
{
    NEED(5);
    GR_Draw_RoundRect(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), 10, 10, VXGB(args, 4));
}

BUILTIN(F_DrawRoundRectExt)
{
    NEED(7);
    GR_Draw_RoundRect(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                      RealFlag(args, 6));
}

BUILTIN(F_DrawRoundRectColour)
{
    NEED(7);
    GR_Draw_RoundRectColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), 10, 10, Colour(args, 4),
                            Colour(args, 5), VXGB(args, 6));
}

BUILTIN(F_DrawRoundRectColourExt)
{
    NEED(9);
    GR_Draw_RoundRectColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4),
                            VXGF(args, 5), Colour(args, 6), Colour(args, 7), VXGB(args, 8));
}

// The outline flag goes through RealFlag: 0.25 counts as true, while 0, -1 and NaN count as false.
// The coloured variant reads its flag with VXGB instead, so the two readings should not be merged
// without checking such values.
BUILTIN(F_DrawTriangle)
{
    NEED(7);
    GR_Draw_Triangle(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                     RealFlag(args, 6));
}

BUILTIN(F_DrawTriangleColour)
{
    NEED(10);
    GR_Draw_TriangleColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                           Colour(args, 6), Colour(args, 7), Colour(args, 8), VXGB(args, 9));
}

BUILTIN(F_DrawCircle) { NEED(4); GR_Draw_Circle(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGB(args, 3)); }

BUILTIN(F_DrawCircleColour)
{
    NEED(6);
    GR_Draw_CircleColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), Colour(args, 3), Colour(args, 4),
                         VXGB(args, 5));
}

BUILTIN(F_DrawEllipse)
{
    NEED(5);
    GR_Draw_Ellipse(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGB(args, 4));
}

BUILTIN(F_DrawEllipseColour)
{
    NEED(7);
    GR_Draw_EllipseColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), Colour(args, 4),
                          Colour(args, 5), VXGB(args, 6));
}

BUILTIN(F_DrawButton)
{
    NEED(5);
    GR_Draw_Button(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGB(args, 4));
}

BUILTIN(F_DrawHealthbar)
{
    NEED(11);
    // Both end colours are read once into locals because each is used twice: as itself and as an
    // input of the middle colour, which is the merge of the two at 0.5.
    const uint32_t low = Colour(args, 6), high = Colour(args, 7);
    GR_Draw_Healthbar(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4), Colour(args, 5),
                      low, Colour_Merge(low, high, 0.5f), high, VXGI32(args, 8), VXGB(args, 9), VXGB(args, 10));
}

// A path is drawn as one line strip along its computed list on the white
// texture, at the drawing depth, in the draw colour with the draw alpha.
void DrawPath(const CPath* path, float x, float y, bool absolute)
{
    // The same count sizes the allocation and has to match what DrawVertices writes; an empty path
    // leaves before any batch room is requested.
    const int32_t count = path->DrawVertexCount();
    if (count == 0) return;
    void* room = Graphics_AllocVerts(kPrimLineStrip, GR_Texture_GetGPUTexture(GR_Texture_WhiteId()), 16, count);
    // No room in the batch means the path is skipped for this call, without an error.
    if (!room) return;
    // The allocation above asks for 16 bytes a vertex as a bare number; this stops the build if
    // PathDrawVertex changes size, which would otherwise make the writes disagree with the stride.
    static_assert(sizeof(PathDrawVertex) == 16);
    // In absolute mode the offset is passed as 0, so the x and y given by the script have no
    // effect.
    path->DrawVertices(absolute ? 0.0f : x, absolute ? 0.0f : y, absolute, Graphics_GetDepth(), GR_Draw_GetColour(),
                       static_cast<PathDrawVertex*>(room));
}

BUILTIN(F_DrawPath)
{
    NEED(4);
    const CPath* path = Path_Data(VXGI32(args, 0));
    // The path is looked up before the position is read, so a missing path raises this error first
    // and the remaining arguments are never converted.
    if (!path) {
        Error_Raise("Trying to drawn non-existing path.");
        return;
    }
    DrawPath(path, VXGF(args, 1), VXGF(args, 2), VXGB(args, 3));
}

// ---- Primitives ----

BUILTIN(F_DrawPrimitiveBegin) { NEED(1); GR_Draw_PrimitiveBegin(VXGI32(args, 0), -1); }
// The texture may arrive as a pointer or as an integer, hence the wider getter; the untextured
// begin passes -1 in the same place.
BUILTIN(F_DrawPrimitiveBeginTexture) { NEED(2); GR_Draw_PrimitiveBegin(VXGI32(args, 0), VXGPtrOrInt(args, 1)); }
BUILTIN(F_DrawVertex) { NEED(2); GR_Draw_Vertex(VXGF(args, 0), VXGF(args, 1)); }

// Colour and alpha come with the vertex here, whereas F_DrawVertex passes a position alone.
BUILTIN(F_DrawVertexColour)
{
    NEED(4);
    GR_Draw_VertexColour(VXGF(args, 0), VXGF(args, 1), Colour(args, 2), VXGF(args, 3));
}

BUILTIN(F_DrawVertexTexture)
{
    NEED(4);
    GR_Draw_VertexTexture(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3));
}

BUILTIN(F_DrawVertexTextureColour)
{
    NEED(6);
    GR_Draw_VertexTextureColour(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), Colour(args, 4),
                                VXGF(args, 5));
}

BUILTIN(F_DrawPrimitiveEnd) { GR_Draw_PrimitiveEnd(); }

// ---- Pixels and the screen ----

// The render target that drawing goes to now: slot 0 of the current set.
D3DTexture* CurrentTarget() { return Graphics_GetRenderTarget(0); }

// Reads from the bound target texture if there is one, otherwise from whatever
// Graphics_GetRenderTargetRect covers. The format comes back through the pointer because the bytes
// cannot be interpreted without it; an empty vector means that nothing was read.
std::vector<uint8_t> ReadTarget(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* format)
{
    if (D3DTexture* t = CurrentTarget()) {
        *format = t->format;
        return Graphics_GetTextureData(t, x, y, w, h);
    }
    return Graphics_GetRenderTargetRect(x, y, w, h, format);
}

// Shared by both getpixel builtins. The point goes from room to window coordinates, one pixel is
// read there, and its bytes become a script value according to the target's format.
void GetPixel(RValue& result, int argc, RValue* args, bool colourOnly)
{
    // Set before the argument check, so a short call or an empty read still returns 0.
    result.AssignReal(0);
    NEED(2);
    const float rx = VXGF(args, 0), ry = VXGF(args, 1);
    int32_t wx, wy;
    if (g_hooks.roomToWindow) {
        // The hook has to write both outputs, since wx and wy have no initial value.
        g_hooks.roomToWindow(rx, ry, &wx, &wy);
    } else {
        // Rounds to the nearest pixel, and in the default rounding mode halves go to the even
        // side: 2.5 reads pixel 2 and 3.5 reads pixel 4.
        wx = Real_ToInt32(std::nearbyint(rx), 0);
        wy = Real_ToInt32(std::nearbyint(ry), 0);
    }
    int32_t format = 0;
    const std::vector<uint8_t> pixel = ReadTarget(wx, wy, 1, 1, &format);
    if (pixel.empty()) return;
    if (!Surface_PixelToValue(pixel.data(), format, &result)) return;
    // Alpha is dropped from the finished value, not from the bytes, so this has to follow the
    // conversion.
    if (colourOnly) Surface_PixelDropAlpha(&result);
}

BUILTIN(F_DrawGetPixel) { GetPixel(result, argc, args, true); }
BUILTIN(F_DrawGetPixelExt) { GetPixel(result, argc, args, false); }

// One PNG side at most: a larger rectangle is refused before anything is
// read or allocated.
constexpr int32_t kCaptureSideLimit = 16384;

// Common end of both capture builtins: read the rectangle, insist on RGBA8, make it opaque and
// write the PNG. The part flag only selects which function the error message names.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool part)
{
    // At the limit the read is 16384 * 16384 * 4 = 1073741824 bytes, which still fits a signed
    // 32-bit size. F_ScreenSavePart relies on this test, as clipping alone sets no such bound.
    if (w <= 0 || h <= 0 || w > kCaptureSideLimit || h > kCaptureSideLimit) return;
    int32_t format = 0;
    std::vector<uint8_t> pixels = ReadTarget(x, y, w, h, &format);
    if (pixels.empty()) return;
    // The alpha loop and the PNG writer are given four bytes a pixel with alpha last, so any other
    // format is reported and no file is written.
    if (format != kTexFormatRGBA8) {
        Error_Raise(part ? "screen_save_part() trying to save screen from surface with unsupported format %s"
                         : "screen_save() trying to save screen from surface with unsupported format %s",
                    GR_Surface_FormatName(format));
        return;
    }
    // Alpha is every fourth byte from index 3: a 2x1 image has 8 bytes and gets 255 at 3 and 7.
    // The saved picture is thus opaque whatever alpha drawing left in the target.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    write_png_file(name, pixels.data(), w, h);
}

// The client size wins over the bound target. With neither the width is 0, which makes the
// captures return without writing unless appSurfaceRect supplies a rectangle.
int32_t TargetWidth()
{
    if (g_hooks.clientWidth) return g_hooks.clientWidth();
    const D3DTexture* t = CurrentTarget();
    return t ? t->width : 0;
}

int32_t TargetHeight()
{
    if (g_hooks.clientHeight) return g_hooks.clientHeight();
    const D3DTexture* t = CurrentTarget();
    return t ? t->height : 0;
}

BUILTIN(F_ScreenSave)
{
    NEED(1);
    const char* name = VXGS(args, 0);
    int32_t left = 0, top = 0, right = TargetWidth(), bottom = TargetHeight();
    // The hook receives the full client rectangle and may narrow or move it. It works in edges,
    // not sizes: left 100 and right 740 give a width of 640.
    if (g_hooks.appSurfaceRect) g_hooks.appSurfaceRect(&left, &top, &right, &bottom);
    // Subtracted in 64 bits because the edges may be far apart or negative; the limit is tested
    // before the casts below, so they cannot cut anything off.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (w <= 0 || h <= 0 || w > kCaptureSideLimit || h > kCaptureSideLimit) return;
    SaveScreen(name, left, top, int32_t(w), int32_t(h), false);
}

BUILTIN(F_ScreenSavePart)
{
    NEED(5);
    const char* name = VXGS(args, 0);
    int32_t x = VXGI32(args, 1), y = VXGI32(args, 2), w = VXGI32(args, 3), h = VXGI32(args, 4);
    // Clips first, so a rectangle partly off the screen saves its visible part, and one wholly
    // outside writes no file and raises no error.
    if (!Draw_ClipScreenRect(TargetWidth(), TargetHeight(), &x, &y, &w, &h)) return;
    SaveScreen(name, x, y, w, h, true);
}

#undef NEED
#undef BUILTIN

}  // namespace

// Copies the whole struct, so the caller's need not outlive the call. A field left null also
// removes the hook installed there before.
void Draw_SetWindowHooks(const DrawWindowHooks& hooks) { g_hooks = hooks; }

bool Draw_GetSwfAA() { return VectorSprite_AntiAlias(); }
float Draw_GetSwfAALevel() { return VectorSprite_AntiAliasLevel(); }
bool Draw_GetSkeletonBlendModes() { return g_skeletonBlendModes; }

// Red is the lowest byte, then green, then blue: 0x408020 gives red 0x20, green 0x80 and blue
// 0x40. The mask keeps each result in 0..255 even for a negative colour.
int32_t colour_get_red_direct(int32_t colour) { return colour & 0xFF; }
int32_t colour_get_green_direct(int32_t colour) { return (colour >> 8) & 0xFF; }
int32_t colour_get_blue_direct(int32_t colour) { return (colour >> 16) & 0xFF; }

// For example red 300 with green and blue 0 gives 300, which reads back as red 44 and green 1. A
// blue of 32768 reaches the sign bit and the result is negative.
int32_t make_colour_rgb_direct(int32_t red, int32_t green, int32_t blue)
{
    // 32-bit arithmetic that wraps rather than overflowing: no masking or
    // clamping, so a channel above 255 spills into the next.
    return int32_t(uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u);
}

void draw_set_font_direct(int32_t font) { GR_Text_SetFont(font); }
void draw_set_halign_direct(int32_t align) { GR_Text_SetHAlign(align); }
void draw_set_valign_direct(int32_t align) { GR_Text_SetVAlign(align); }

bool Draw_ClipScreenRect(int32_t clientWidth, int32_t clientHeight, int32_t* x, int32_t* y, int32_t* w,
                         int32_t* h)
{
    // Worked on in copies, so the caller's values change only on success, and widened so that
    // adding a very negative x to w cannot overflow.
    int64_t x0 = *x, y0 = *y, w0 = *w, h0 = *h;
    // Moving the left edge to 0 has to cost the same width, or the right edge would shift: x -10
    // with w 100 becomes x 0 with w 90.
    if (x0 < 0) {
        w0 += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h0 += y0;
        y0 = 0;
    }
    // Uses the corrected x0, so it must follow the steps above. With a client width of 640, x 600
    // and w 100 leave 40, while x 700 leaves -60 and is refused below.
    w0 = std::min<int64_t>(w0, int64_t(clientWidth) - x0);
    h0 = std::min<int64_t>(h0, int64_t(clientHeight) - y0);
    // Also catches sizes that came in as zero or negative. Past this point the position is not
    // negative and the size is at most the client's, so the casts back to 32 bits lose nothing.
    if (w0 <= 0 || h0 <= 0) return false;
    *x = int32_t(x0);
    *y = int32_t(y0);
    *w = int32_t(w0);
    *h = int32_t(h0);
    return true;
}

void Draw_RegisterShapeBuiltins()
{
    // One row for each script name. A change to a body's argument list has to be carried into its
    // NEED guard, the count here and the row of the other spelling.
    struct Entry {
        const char* name;
        BuiltinFunction function;
        int count;
    };
    // Each British colour name is followed by its American alias, a second
    // entry of the same body.
    static const Entry entries[] = {
        {"colour_get_red", F_ColourGetRed, 1},
        {"color_get_red", F_ColourGetRed, 1},
        {"colour_get_green", F_ColourGetGreen, 1},
        {"color_get_green", F_ColourGetGreen, 1},
        {"colour_get_blue", F_ColourGetBlue, 1},
        {"color_get_blue", F_ColourGetBlue, 1},
        {"colour_get_hue", F_ColourGetHue, 1},
        {"color_get_hue", F_ColourGetHue, 1},
        {"colour_get_saturation", F_ColourGetSaturation, 1},
        {"color_get_saturation", F_ColourGetSaturation, 1},
        {"colour_get_value", F_ColourGetValue, 1},
        {"color_get_value", F_ColourGetValue, 1},
        {"make_colour_rgb", F_MakeColourRGB, 3},
        {"make_color_rgb", F_MakeColourRGB, 3},
        {"make_colour_hsv", F_MakeColourHSV, 3},
        {"make_color_hsv", F_MakeColourHSV, 3},
        {"merge_colour", F_MergeColour, 3},
        {"merge_color", F_MergeColour, 3},
        {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
        {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
        {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
        {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
        {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
        {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
        {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
        {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1},
        {"draw_get_enable_skeleton_blendmodes", F_DrawGetSkeletonBlendModes, 0},
        {"draw_point", F_DrawPoint, 2},
        {"draw_point_colour", F_DrawPointColour, 3},
        {"draw_point_color", F_DrawPointColour, 3},
        {"draw_line", F_DrawLine, 4},
        {"draw_line_colour", F_DrawLineColour, 6},
        {"draw_line_color", F_DrawLineColour, 6},
        {"draw_line_width", F_DrawLineWidth, 5},
        {"draw_line_width_colour", F_DrawLineWidthColour, 7},
        {"draw_line_width_color", F_DrawLineWidthColour, 7},
        {"draw_arrow", F_DrawArrow, 5},
        {"draw_rectangle_colour", F_DrawRectangleColour, 9},
        {"draw_rectangle_color", F_DrawRectangleColour, 9},
        {"draw_roundrect", F_DrawRoundRect, 5},
        {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
        {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
        {"draw_roundrect_color", F_DrawRoundRectColour, 7},
        {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7},
        {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7},
        {"draw_triangle", F_DrawTriangle, 7},
        {"draw_triangle_colour", F_DrawTriangleColour, 10},
        {"draw_triangle_color", F_DrawTriangleColour, 10},
        {"draw_circle", F_DrawCircle, 4},
        {"draw_circle_colour", F_DrawCircleColour, 6},
        {"draw_circle_color", F_DrawCircleColour, 6},
        {"draw_ellipse", F_DrawEllipse, 5},
        {"draw_ellipse_colour", F_DrawEllipseColour, 7},
        {"draw_ellipse_color", F_DrawEllipseColour, 7},
        {"draw_button", F_DrawButton, 5},
        {"draw_healthbar", F_DrawHealthbar, 11},
        {"draw_path", F_DrawPath, 4},
        {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
        {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
        {"draw_vertex", F_DrawVertex, 2},
        {"draw_vertex_colour", F_DrawVertexColour, 4},
        {"draw_vertex_color", F_DrawVertexColour, 4},
        {"draw_vertex_texture", F_DrawVertexTexture, 4},
        {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
        {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
        {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
        {"draw_getpixel", F_DrawGetPixel, 2},
        {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
        {"screen_save", F_ScreenSave, 1},
        {"screen_save_part", F_ScreenSavePart, 5},
    };
    // Registers in table order, so moving a row changes the order in which the names reach
    // Function_Add.
    for (const Entry& e : entries) Function_Add(e.name, e.function, e.count, 0);
}
