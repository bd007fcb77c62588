// The sprite draw builtins: draw_self and the draw_sprite family. Each
// resolves the sub-image (-1 takes the calling instance's image index),
// checks the sprite and its kind, and calls one sprite drawing routine.
#include "draw/Draw_SpriteBuiltins.h"

#include <cfloat>
#include <cmath>

#include "draw/GR_Draw.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/Sprite_Table.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

constexpr uint32_t kWhite = 0xFFFFFF;

// The argument getters with the common case, a real in range, read in
// place; every other kind and value goes through the getters themselves,
// which convert and report. draw_sprite_ext is the hottest builtin of most
// games: nine arguments a sprite.
inline float ArgF(RValue* args, int n)
{
    const RValue& v = args[n];
    if (v.Kind() == VALUE_REAL && std::fabs(v.val) <= double(FLT_MAX)) return float(v.val);
    return VXGF(args, n);
}

inline int32_t ArgI32(RValue* args, int n)
{
    const RValue& v = args[n];
    if (v.Kind() == VALUE_REAL && v.val > -2147483649.0 && v.val < 2147483648.0) return int32_t(v.val);
    return VXGI32(args, n);
}

float DrawAlpha() { return float(GR_Draw_GetAlpha()) / 255.0f; }

float ImageIndexOf(VXObjectBase* self)
{
    const CInstance* i = Instance_Cast(self);
    return i ? i->GetImageIndex() : 0.0f;
}

// Sub-images of the float family: -1 is the instance's image index.
float FloatSubimage(VXObjectBase* self, float s) { return std::fabs(s + 1) < 0.00001f ? ImageIndexOf(self) : s; }
// Of the integer family: -1 is the floored image index.
int32_t IntSubimage(VXObjectBase* self, int32_t s)
{
    return s == -1 ? Real_ToInt32(std::floor(ImageIndexOf(self)), INT32_MIN) : s;
}

const CSprite* Find(RValue* args)
{
    const CSprite* s = Sprite_Data(VXGI32(args, 0));
    if (!s) Error_Raise("Trying to draw non-existing sprite.");
    return s;
}

// The kind checks: refusing ones return false.
bool KindAllowed(const CSprite* s, const char* name, bool vectorAllowed)
{
    if (s->kind == SPRITE_KIND_VECTOR && !vectorAllowed) {
        Error_Raise("%s: not supported for vector sprites", name);
        return false;
    }
    if (s->kind == SPRITE_KIND_SKELETON) {
        Error_Raise("%s: not supported for skeleton based sprites", name);
        return vectorAllowed;
    }
    return true;
}

// The skeleton drawer finds the drawn instance's animation state through
// SkeletonDrawInstance; draw_self sets it for the call and clears it.
void DrawSelf(CInstance* i)
{
    const CSprite* s = Sprite_Data(i->spriteIndex);
    if (!s) {
        Error_Raise("Trying to draw non-existing sprite.");
        return;
    }
    SkeletonDrawInstance = i;
    s->Draw(i->GetImageIndex(), i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, i->imageBlend,
            i->imageAlpha);
    SkeletonDrawInstance = nullptr;
}

// draw_sprite_ext: the instance's own skeleton state only when it draws its
// own sprite; whatever was set before comes back afterwards.
void DrawExt(VXObjectBase* self, const CSprite* s, int32_t index, float sub, float x, float y, float xscale,
             float yscale, float angle, uint32_t colour, float alpha)
{
    CInstance* i = Instance_Cast(self);
    VXObjectBase* saved = SkeletonDrawInstance;
    SkeletonDrawInstance = i && i->spriteIndex == index ? i : nullptr;
    s->Draw(sub, x, y, xscale, yscale, angle, colour, alpha);
    SkeletonDrawInstance = saved;
}

// After the sub-image and the sprite, each body reads its remaining
// arguments from the last to the first, so that a call with several wrong
// arguments reports the last of them first.

BUILTIN(F_DrawSelf)
{
    if (CInstance* i = Instance_Cast(self)) DrawSelf(i);
}

BUILTIN(F_DrawSprite)
{
    if (argc < 4) return;
    const float sub = FloatSubimage(self, VXGF(args, 1));
    const CSprite* s = Find(args);
    if (!s) return;
    const float y = VXGF(args, 3), x = VXGF(args, 2);
    s->DrawSimple(sub, x, y);
}

BUILTIN(F_DrawSpriteExt)
{
    if (argc < 9) return;
    const float sub = FloatSubimage(self, ArgF(args, 1));
    const int32_t index = ArgI32(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        Error_Raise("Trying to draw non-existing sprite.");
        return;
    }
    const float alpha = ArgF(args, 8);
    const uint32_t colour = uint32_t(ArgI32(args, 7));
    const float angle = ArgF(args, 6), yscale = ArgF(args, 5), xscale = ArgF(args, 4);
    const float y = ArgF(args, 3), x = ArgF(args, 2);
    DrawExt(self, s, index, sub, x, y, xscale, yscale, angle, colour, alpha);
}

BUILTIN(F_DrawSpriteGeneral)
{
    if (argc < 16) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_general", false)) return;
    const float alpha = VXGF(args, 15);
    uint32_t c[4];
    for (int i = 3; i >= 0; --i) c[i] = uint32_t(VXGI32(args, 11 + i));
    float f[9];  // left, top, width, height, x, y, xscale, yscale, rot
    for (int i = 8; i >= 0; --i) f[i] = VXGF(args, 2 + i);
    s->DrawGeneral(sub, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3], alpha);
}

BUILTIN(F_DrawSpritePart)
{
    if (argc < 8) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_part", false)) return;
    float f[6];  // left, top, width, height, x, y
    for (int i = 5; i >= 0; --i) f[i] = VXGF(args, 2 + i);
    s->DrawPart(sub, f[0], f[1], f[2], f[3], f[4], f[5], 1, 1, kWhite, DrawAlpha());
}

BUILTIN(F_DrawSpritePartExt)
{
    if (argc < 12) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_part_ext", false)) return;
    const float alpha = VXGF(args, 11);
    const uint32_t colour = uint32_t(VXGI32(args, 10));
    float f[8];  // left, top, width, height, x, y, xscale, yscale
    for (int i = 7; i >= 0; --i) f[i] = VXGF(args, 2 + i);
    s->DrawPart(sub, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], colour, alpha);
}

BUILTIN(F_DrawSpritePos)
{
    if (argc < 11) return;
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_pos", false)) return;
    const float alpha = VXGF(args, 10);
    float p[8];  // x1, y1 .. x4, y4
    for (int i = 7; i >= 0; --i) p[i] = VXGF(args, 2 + i);
    const int32_t sub = VXGI32(args, 1);
    s->DrawPos(sub, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0xFFFFFFFFu, alpha);
}

BUILTIN(F_DrawSpriteStretched)
{
    if (argc < 6) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_stretched", true)) return;
    float f[4];  // x, y, w, h
    for (int i = 3; i >= 0; --i) f[i] = VXGF(args, 2 + i);
    s->DrawStretched(sub, f[0], f[1], f[2], f[3], kWhite, DrawAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt)
{
    if (argc < 8) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, "draw_sprite_stretched_ext", true)) return;
    const float alpha = VXGF(args, 7);
    const uint32_t colour = uint32_t(VXGI32(args, 6));
    float f[4];  // x, y, w, h
    for (int i = 3; i >= 0; --i) f[i] = VXGF(args, 2 + i);
    s->DrawStretched(sub, f[0], f[1], f[2], f[3], colour, alpha);
}

void Tiled(VXObjectBase* self, int argc, RValue* args, bool ext)
{
    const CRoom* room = Room_Current();
    if (!room || argc < (ext ? 8 : 4)) return;
    const int32_t sub = IntSubimage(self, VXGI32(args, 1));
    const CSprite* s = Find(args);
    if (!s || !KindAllowed(s, ext ? "draw_sprite_tiled_ext" : "draw_sprite_tiled", true)) return;
    const float alpha = ext ? VXGF(args, 7) : DrawAlpha();
    const uint32_t colour = ext ? uint32_t(VXGI32(args, 6)) : kWhite;
    const float sy = ext ? VXGF(args, 5) : 1, sx = ext ? VXGF(args, 4) : 1;
    const float y = VXGF(args, 3), x = VXGF(args, 2);
    s->DrawTiled(sub, x, y, sx, sy, true, true, 0, 0, float(room->width), float(room->height), colour, alpha);
}

BUILTIN(F_DrawSpriteTiled) { Tiled(self, argc, args, false); }
BUILTIN(F_DrawSpriteTiledExt) { Tiled(self, argc, args, true); }

#undef BUILTIN

// The direct entries take any negative sub-image for the instance's image
// index cut toward zero.
float DirectSubimage(const CInstance* self, float s)
{
    if (s >= 0 || std::isnan(s)) return s;
    return self ? std::trunc(self->GetImageIndex()) : 0.0f;
}

}  // namespace

void draw_self_direct(CInstance* self)
{
    if (self) DrawSelf(self);
}

void draw_sprite_direct(CInstance* self, int32_t sprite, float subimg, float x, float y)
{
    const float sub = DirectSubimage(self, subimg);
    const CSprite* s = Sprite_Data(sprite);
    if (!s) {
        Error_Raise("Unable to render sprite %d\n", sprite);
        return;
    }
    s->DrawSimple(sub, x, y);
}

int32_t draw_sprite_ext_direct(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale,
                               float yscale, float angle, int32_t colour, float alpha)
{
    const float sub = DirectSubimage(self, subimg);
    const CSprite* s = Sprite_Data(sprite);
    if (!s) {
        Error_Raise("Unable to render sprite %d\n", sprite);
        return 0;
    }
    DrawExt(self, s, sprite, sub, x, y, xscale, yscale, angle, uint32_t(colour) & 0xFFFFFFu, alpha);
    return 0;
}

void Draw_RegisterSpriteBuiltins()
{
    Function_Add("draw_self", F_DrawSelf, 0, 0);
    Function_Add("draw_sprite", F_DrawSprite, 4, 0);
    Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9, 0);
    Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16, 0);
    Function_Add("draw_sprite_part", F_DrawSpritePart, 8, 0);
    Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12, 0);
    Function_Add("draw_sprite_pos", F_DrawSpritePos, 11, 0);
    Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6, 0);
    Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 0);
    Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4, 0);
    Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 0);
}

void Draw_InstanceDefault(const CInstance* i)
{
    const CSprite* s = Sprite_Data(i->spriteIndex);
    if (!s) return;
    const bool simple = i->imageXScale == 1 && i->imageYScale == 1 && i->imageAngle == 0 &&
                        i->imageBlend == 0xFFFFFF && i->imageAlpha == 1;
    // A skeleton sprite draws the instance's own skeleton state.
    SkeletonDrawInstance = const_cast<CInstance*>(i);
    if (simple) s->DrawInstanceSimple(i->GetImageIndex(), i->x, i->y);
    else
        s->DrawInstance(i->GetImageIndex(), i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, i->imageBlend,
                        i->imageAlpha);
    SkeletonDrawInstance = nullptr;
}
