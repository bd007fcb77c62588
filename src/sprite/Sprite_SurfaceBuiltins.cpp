// The sprite builtins that take their pixels from a surface. Surfaces
// belong to the drawing layer above; their rectangles arrive through the
// sprite hooks as bitmaps this code owns and frees.
#include "sprite/Sprite_Builtins.h"

#include <memory>

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TBitmap.h"

namespace {

// The surface rectangle with its alpha as it is; none when the surface is
// missing, not readable or the rectangle is empty.
std::unique_ptr<CBitmap32> Capture(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!Sprite_Hooks().surfacePart) return nullptr;
    std::unique_ptr<TBitmap> part(Sprite_Hooks().surfacePart(surface, x, y, w, h));
    if (!part) return nullptr;
    auto bitmap = std::make_unique<CBitmap32>(part.get(), false, false, true);
    if (!bitmap->IsValid()) return nullptr;
    return bitmap;
}

void F_SpriteCreateFromSurface(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // The new sprite is the result whatever follows; a failed capture
    // leaves it empty.
    const int32_t index = Sprite_AddEmpty();
    result.InitReal(index);
    if (argc < 9) return;
    std::unique_ptr<CBitmap32> image =
        Capture(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4));
    CSprite* sprite = Sprite_Data(index);
    if (!image || !sprite) return;
    const bool removeBack = VXGI32(args, 5) > 0;
    sprite->CreateFromBitmap(*image, 1, removeBack, VXGI32(args, 6) > 0, false, VXGI32(args, 7), VXGI32(args, 8),
                             !removeBack);
}

void F_SpriteAddFromSurface(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc < 8) return;
    const int32_t index = VXGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return;
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    if (sprite->bitmaps.empty()) {
        Error_Raise("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    std::unique_ptr<CBitmap32> image =
        Capture(VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3), VXGI32(args, 4), VXGI32(args, 5));
    if (!image) return;
    const bool removeBack = VXGI32(args, 6) > 0;
    sprite->AddFromBitmap(*image, removeBack, VXGI32(args, 7) > 0, !removeBack);
    if (Sprite_Hooks().invalidateBBoxes) Sprite_Hooks().invalidateBBoxes(index);
}

}  // namespace

void Sprite_RegisterSurfaceBuiltins()
{
    Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 0);
    Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8, 0);
}
