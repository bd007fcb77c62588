// The drawing builtins (the "Graphic.." group): the draw colour and alpha
// and the clears here, then the shapes, sprites, texture queries, text,
// skeletons and surfaces from their own files; the window and display
// builtins of the group follow them, registered by the run layer that owns
// the window.
#include "draw/Draw_Builtins.h"

#include "draw/Draw_ShapeBuiltins.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "draw/Draw_TextureBuiltins.h"
#include "draw/Font_Builtins.h"
#include "draw/GR_Draw.h"
#include "draw/Skeleton_Builtins.h"
#include "draw/Surface_Builtins.h"
#include "instance/Game_Builtins.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

BUILTIN(F_DrawSetColour)
{
    if (argc >= 1) GR_Draw_SetColourDirect(VXGI32(args, 0));
}

BUILTIN(F_DrawGetColour) { result.AssignReal(double(GR_Draw_GetColour() & 0xFFFFFF)); }

BUILTIN(F_DrawSetAlpha)
{
    if (argc >= 1) GR_Draw_SetAlphaDirect(VXGF(args, 0));
}

BUILTIN(F_DrawGetAlpha) { result.AssignReal(double(GR_Draw_GetAlpha()) / 255.0); }

BUILTIN(F_DrawRectangle)
{
    if (argc < 5) return;
    GR_Draw_Rectangle(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGB(args, 4));
}

BUILTIN(F_DrawClear)
{
    if (argc >= 1) GR_Draw_Clear(uint32_t(VXGI32(args, 0)) | 0xFF000000u);
}

BUILTIN(F_DrawClearAlpha)
{
    if (argc >= 2) GR_Draw_ClearAlpha(uint32_t(VXGI32(args, 0)), VXGF(args, 1));
}

#undef BUILTIN

}  // namespace

namespace {

void DrawGridCell(float x1, float y1, float x2, float y2, uint32_t colour)
{
    const uint32_t c = (GR_Draw_GetAlpha() << 24) | (colour & 0xFFFFFF);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
}

}  // namespace

void Function_Graphics_Init()
{
    // mp_grid_draw's cells are this layer's rectangles.
    Game_SetGridCellDrawer(DrawGridCell);
    Function_Add("draw_set_colour", F_DrawSetColour, 1, 0);
    Function_Add("draw_set_color", F_DrawSetColour, 1, 0);
    Function_Add("draw_get_colour", F_DrawGetColour, 0, 0);
    Function_Add("draw_get_color", F_DrawGetColour, 0, 0);
    Function_Add("draw_set_alpha", F_DrawSetAlpha, 1, 0);
    Function_Add("draw_get_alpha", F_DrawGetAlpha, 0, 0);
    Function_Add("draw_rectangle", F_DrawRectangle, 5, 0);
    Function_Add("draw_clear", F_DrawClear, 1, 0);
    Function_Add("draw_clear_alpha", F_DrawClearAlpha, 2, 0);
    Draw_RegisterShapeBuiltins();
    Draw_RegisterSpriteBuiltins();
    Draw_RegisterTextureBuiltins();
    Font_RegisterTextBuiltins();
    Function_Skeleton_Init();
    Surface_RegisterBuiltins();
}
