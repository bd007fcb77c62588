// The text and font builtins: drawing and measuring text, the text state,
// and querying and tuning fonts; and the font resource builtins (adding,
// replacing and deleting fonts, their fields).
#include "draw/Font_Builtins.h"

#include <cmath>
#include <string>

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/UTF8.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/RefArray.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Connects script calls to the text renderer and the font table. Each builtin has the signature
// made by this macro: it checks argc, converts its arguments with the VXG readers, calls a GR_Text
// or Font function and writes any answer into result. Drawing relies on the font, alignment,
// colour and alpha set beforehand, which DrawTextRun sets and resets itself. The two register
// functions at the end make the handlers known under their script names, and both have to run for
// the full set.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// References held by the old value are released before it is overwritten; otherwise they would be
// lost. The value must already be initialised when it comes in.
void Clear(RValue& result)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
}

// The returned object is held by value, so it is usable only while value keeps it. Callers test
// for null before adding members.
VXObjectBase* NewStruct(RValue& value)
{
    Clear(value);
    Struct_Create(&value);
    JS_MakePlainObject(&value);
    return RValue_AsObject(&value);
}

// The real argument clamped to 32 bits and rounded half away from zero.
int32_t RoundedInt(RValue* args, int n)
{
    double d = VXGR(args, n);
    // NaN becomes 0 because it would slip through both range tests below, and converting it to an
    // integer is undefined.
    if (std::isnan(d)) d = 0;
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    d = std::round(d);
    if (d < -2147483648.0) d = -2147483648.0;
    if (d > 2147483647.0) d = 2147483647.0;
    return int32_t(d);
}

// The bits of the signed number are kept, so -1 becomes 0xFFFFFFFF.
uint32_t Col(RValue* args, int n) { return uint32_t(VXGI32(args, n)); }

// A call with too few arguments draws nothing and raises no error. The two -1 values stand where
// draw_text_ext passes its arguments 3 and 4.
BUILTIN(F_DrawText)
{
    if (argc >= 3) GR_Text_Draw(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), -1, -1);
}
BUILTIN(F_DrawTextExt)
{
    if (argc >= 5) GR_Text_Draw(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), VXGI32(args, 3), VXGI32(args, 4));
}
// Arguments 3 to 6 are the four colours and 7 is the alpha, which comes from the call and not from
// the draw state.
BUILTIN(F_DrawTextColour)
{
    if (argc >= 8)
        GR_Text_DrawColour(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), -1, -1, Col(args, 3), Col(args, 4),
                           Col(args, 5), Col(args, 6), VXGF(args, 7));
}
// The two layout values at 3 and 4 push the colours to 5 to 8 and the alpha to 9.
BUILTIN(F_DrawTextExtColour)
{
    if (argc >= 10)
        GR_Text_DrawColour(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                           Col(args, 5), Col(args, 6), Col(args, 7), Col(args, 8), VXGF(args, 9));
}
// Arguments 3 to 5 are passed on as x scale, y scale and angle.
BUILTIN(F_DrawTextTransformed)
{
    if (argc >= 6)
        GR_Text_DrawTransformed(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), -1, -1, VXGF(args, 3), VXGF(args, 4),
                                VXGF(args, 5));
}
BUILTIN(F_DrawTextExtTransformed)
{
    if (argc >= 8)
        GR_Text_DrawTransformed(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                                VXGF(args, 5), VXGF(args, 6), VXGF(args, 7));
}
// The transform sits at 3 to 5, so the colours follow at 6 to 9 and the alpha is argument 10.
BUILTIN(F_DrawTextTransformedColour)
{
    if (argc >= 11)
        GR_Text_DrawTransformedColour(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), -1, -1, VXGF(args, 3),
                                      VXGF(args, 4), VXGF(args, 5), Col(args, 6), Col(args, 7), Col(args, 8),
                                      Col(args, 9), VXGF(args, 10));
}
// This is the longest form: layout at 3 and 4, transform at 5 to 7, colours at 8 to 11 and alpha
// at 12, which is why it needs 13 arguments.
BUILTIN(F_DrawTextExtTransformedColour)
{
    if (argc >= 13)
        GR_Text_DrawTransformedColour(VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), VXGI32(args, 3), VXGI32(args, 4),
                                      VXGF(args, 5), VXGF(args, 6), VXGF(args, 7), Col(args, 8), Col(args, 9),
                                      Col(args, 10), Col(args, 11), VXGF(args, 12));
}

// The text library's one-call text (Compiled_DrawTextRun): not a builtin,
// so the values come as the library's pointers and are read one by one.
void DrawTextRun(int argc, RValue* const* args)
{
    // Eight shared values come first, then groups of colour, text, x offset and y offset. 16
    // arguments make two runs and 14 are refused; 8 alone pass, draw nothing and still reset the
    // text state at the end.
    constexpr int kHead = 8, kRun = 4;
    // The count is checked before any state is touched, so a refused call leaves font, colour and
    // alignment as they were.
    if (argc < kHead || (argc - kHead) % kRun != 0) {
        Error_Raise("text run: expects x, y, font, halign, valign, colour, alpha, scale and four values a run");
        return;
    }
    // Each argument is a separate pointer, so it is read as element 0 of a list of one; a higher
    // index would run past it.
    auto real = [&](int i) { return VXGR(args[i], 0); };
    auto whole = [&](int i) { return VXGI32(args[i], 0); };
    const double x = real(0), y = real(1);
    GR_Text_SetFont(whole(2));
    GR_Text_SetHAlign(whole(3));
    GR_Text_SetVAlign(whole(4));
    const int32_t colour = whole(5);
    GR_Draw_SetAlphaDirect(VXGF(args[6], 0));
    // An undefined scale picks the plain drawing call. An explicit scale of 1 still goes through
    // the transformed one.
    const bool scaled = args[7]->Kind() != VALUE_UNDEFINED;
    const double s = scaled ? real(7) : 1.0;
    const float fs = Compiled_Float(s);
    for (int i = kHead; i < argc; i += kRun) {
        // The colour is set again for every run, so a run with an undefined colour gets the shared
        // one and not that of the run before it.
        GR_Draw_SetColourDirect(args[i]->Kind() == VALUE_UNDEFINED ? colour : whole(i));
        const char* text = VXGS(args[i + 1], 0);
        // Offsets grow with the scale, so the runs keep their places relative to each other: x
        // 100, scale 2 and offset 15 give 130. The sum is made in double and converted once at the
        // end.
        const float px = Compiled_Float(x + s * real(i + 2));
        const float py = Compiled_Float(y + s * real(i + 3));
        if (scaled) GR_Text_DrawTransformed(px, py, text, -1, -1, fs, fs, 0.0f);
        else GR_Text_Draw(px, py, text, -1, -1);
    }
    // The state goes to fixed values, not back to what it was before the call: font -1, white,
    // full alpha and alignment 0. Code that draws text afterwards has to set its own.
    GR_Text_SetFont(-1);
    GR_Draw_SetColourDirect(0xFFFFFF);
    GR_Draw_SetAlphaDirect(1.0f);
    GR_Text_SetHAlign(0);
    GR_Text_SetVAlign(0);
}

// Without an argument result is left as it came in. The -1 takes the place of the width that
// string_width_ext reads from argument 2.
BUILTIN(F_StringWidth)
{
    if (argc >= 1) result.AssignReal(GR_Text_Width(VXGS(args, 0), -1));
}
BUILTIN(F_StringHeight)
{
    if (argc >= 1) result.AssignReal(GR_Text_Height(VXGS(args, 0), -1, -1));
}
BUILTIN(F_StringWidthExt)
{
    if (argc < 3) return;
    const char* text = VXGS(args, 0);
    RoundedInt(args, 1);  // read for its kind, not used
    result.AssignReal(GR_Text_Width(text, RoundedInt(args, 2)));
}
// Unlike the width, the height depends on both extra arguments, so both are rounded and passed on.
BUILTIN(F_StringHeightExt)
{
    if (argc < 3) return;
    const char* text = VXGS(args, 0);
    result.AssignReal(GR_Text_Height(text, RoundedInt(args, 1), RoundedInt(args, 2)));
}

BUILTIN(F_DrawSetFont)
{
    if (argc >= 1) GR_Text_SetFont(VXGI32(args, 0));
}
BUILTIN(F_DrawGetFont) { result.AssignReal(GR_Text_GetFont()); }
BUILTIN(F_DrawSetHAlign)
{
    if (argc >= 1) GR_Text_SetHAlign(VXGI32(args, 0));
}
BUILTIN(F_DrawGetHAlign) { result.AssignReal(GR_Text_GetHAlign()); }
BUILTIN(F_DrawSetVAlign)
{
    if (argc >= 1) GR_Text_SetVAlign(VXGI32(args, 0));
}
BUILTIN(F_DrawGetVAlign) { result.AssignReal(GR_Text_GetVAlign()); }

// The page entry's source position when the font's texture is an entry.
void EntryOrigin(CFontDV* font, float* px, float* py)
{
    *px = *py = 0;
    // Glyph positions count from the entry's corner, so callers add this origin to get a place on
    // the whole texture page: glyph x 10 in an entry at 512 is 522. Without an entry the origin
    // stays 0, 0.
    if (TexturePageEntry* e = font->PageEntry()) {
        *px = e->sourceX;
        *py = e->sourceY;
    }
}

// Null comes back after the error is raised, so each caller has to return without using the font.
CFontDV* TextureFont(RValue* args)
{
    CFontDV* font = Font_Data(VXGI32(args, 0));
    if (!font) Error_Raise("trying to get texture from non-existing font");
    return font;
}

BUILTIN(F_FontGetTexture)
{
    if (argc < 1) return;
    CFontDV* font = TextureFont(args);
    if (!font) return;
    // The old value is released first because the fields below are written by hand and would
    // overwrite its references.
    Clear(result);
    result.kind = VALUE_PTR;
    result.flags = 0;
    // The texture number travels in the pointer field as plain bits; it is not an address to read
    // from.
    result.ptr = reinterpret_cast<void*>(intptr_t(font->GetTexture()));
}

BUILTIN(F_FontGetUVs)
{
    if (argc < 1) return;
    CFontDV* font = TextureFont(args);
    if (!font) return;
    // The whole texture is the answer when the font has no page entry, or when its page is not
    // found or has no size.
    double uvs[4] = {0, 0, 1, 1};
    if (TexturePageEntry* e = font->PageEntry()) {
        if (TextureRecord* page = GR_Texture_Get(e->texturePage, false, false, false, true)) {
            // The texture's own size is preferred, and the page's width or height steps in where
            // that is 0.
            const double pw = page->texWidth ? page->texWidth : page->width;
            const double ph = page->texHeight ? page->texHeight : page->height;
            if (pw > 0 && ph > 0) {
                // Dividing by the page size turns pixels into fractions: an entry at 256 with
                // width 128 on a page 1024 wide gives 0.25 and 0.375.
                uvs[0] = e->sourceX / pw;
                uvs[1] = e->sourceY / ph;
                uvs[2] = (e->sourceX + e->targetWidth) / pw;
                uvs[3] = (e->sourceY + e->targetHeight) / ph;
            }
        }
    }
    Clear(result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!array || !RefArray_SetLength(array, 4)) return;
    for (int i = 0; i < 4; ++i) array->ElementAt(i)->InitReal(uvs[i]);
}

BUILTIN(F_FontCacheGlyph)
{
    if (argc < 2) return;
    CFontDV* font = TextureFont(args);
    if (!font) return;
    // GetGlyph does the caching, so x and y must be read after it. For a code the font lacks, the
    // position is that of the substitute glyph; with no substitute either, result stays untouched.
    const FontGlyph* g = font->GetGlyph(uint32_t(VXGI32(args, 1)));
    if (!g) return;
    float px, py;
    EntryOrigin(font, &px, &py);
    VXObjectBase* s = NewStruct(result);
    if (!s) return;
    s->AddReal("x", g->x + px, 0);
    s->AddReal("y", g->y + py, 0);
}

BUILTIN(F_FontGetInfo)
{
    if (argc < 1) return;
    CFontDV* font = Font_Data(VXGI32(args, 0));
    // A missing font ends quietly here with result unchanged, unlike the texture builtins, which
    // raise an error.
    if (!font) return;
    VXObjectBase* info = NewStruct(result);
    if (!info) return;
    info->AddReal("ascenderOffset", font->ascenderOffset, 0);
    info->AddReal("ascender", font->ascender, 0);
    info->AddReal("size", font->size, 0);
    info->AddReal("spriteIndex", font->sprite, 0);
    // For a font with an entry the page index is reported, not the entry handle that GetTexture
    // would return.
    const TexturePageEntry* entry = font->PageEntry();
    // A sprite font has no page of its own: its glyphs are the sprite's.
    info->AddReal("texture", font->sprite >= 0 ? -1 : entry ? entry->texturePage : font->GetTexture(), 0);
    info->AddString("name", font->faceName ? font->faceName : "", 0);
    info->AddBool("bold", font->bold, 0);
    info->AddBool("italic", font->italic, 0);
    info->AddBool("freetype", font->IsFreeType(), 0);
    info->AddReal("sdfSpread", font->sdfSpread, 0);
    info->AddBool("sdfEnabled", font->sdfEnabled, 0);
    RValue glyphs = RValue_Undefined();
    VXObjectBase* table = NewStruct(glyphs);
    float px, py;
    EntryOrigin(font, &px, &py);
    // The list is walked directly and not through GetGlyph, so nothing is rendered. FreeType
    // glyphs that are not on the page show up with x and y of -1.
    for (const FontGlyph* g : font->glyphs) {
        if (!table) break;
        RValue member = RValue_Undefined();
        VXObjectBase* m = NewStruct(member);
        if (!m) break;
        if (font->sprite >= 0) {
            // In sprite fonts w holds the frame number, so this is the frame to draw and the other
            // measurements are left out. The character itself is still the key of the entry.
            m->AddReal("char", g->w, 0);
        } else {
            m->AddReal("char", g->ch, 0);
            m->AddReal("x", g->x + px, 0);
            m->AddReal("y", g->y + py, 0);
            m->AddReal("w", g->w, 0);
            m->AddReal("h", g->h, 0);
            m->AddReal("shift", g->shift, 0);
            m->AddReal("offset", g->offset, 0);
            if (g->count > 0) {
                RValue kerning = RValue_Undefined();
                RefDynamicArrayOfRValue* array = RValue_InitArray(&kerning);
                // The pairs are laid out flat as character, amount, character, amount, so two
                // pairs make an array of 4.
                if (array && RefArray_SetLength(array, 2 * g->count)) {
                    for (int32_t k = 0; k < g->count; ++k) {
                        array->ElementAt(2 * k)->InitReal(g->Pairs()[k].other);
                        array->ElementAt(2 * k + 1)->InitReal(g->Pairs()[k].amount);
                    }
                }
                m->AddValue("kerning", &kerning, 0);
                RValue_ReleaseRefs(&kerning);
            }
        }
        // The key is the character in UTF-8. A 16-bit code takes at most 3 bytes, so the zeroed
        // buffer of 5 always keeps a terminator.
        char name[5] = {};
        char* w = name;
        utf8_put_char(&w, g->ch);
        table->AddValue(name, &member, 0);
        // The local reference is given up once the member has been added, on each turn of the
        // loop, so that none pile up.
        RValue_ReleaseRefs(&member);
    }
    info->AddValue("glyphs", &glyphs, 0);
    RValue_ReleaseRefs(&glyphs);
}

// The font of an SDF builtin; raises the builtin's messages.
CFontDV* SDFFont(RValue* args, const char* missing, const char* notFreeType)
{
    CFontDV* font = Font_Data(VXGI32(args, 0));
    if (!font) {
        Error_Raise("%s", missing);
        return nullptr;
    }
    // The getters pass null for this message and so accept any font, while the two builtins that
    // change SDF settings demand a FreeType font.
    if (notFreeType && !font->IsFreeType()) {
        Error_Raise("%s", notFreeType);
        return nullptr;
    }
    return font;
}

BUILTIN(F_FontEnableSDF)
{
    if (argc < 2) return;
    if (CFontDV* font = SDFFont(args, "font_enable_sdf() - font not found",
                                "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled "
                                "for freetype fonts added using font_add()"))
        font->EnableSDF(VXGB(args, 1));
}
BUILTIN(F_FontGetSDFEnabled)
{
    if (argc < 1) return;
    if (CFontDV* font = SDFFont(args, "font_get_sdf_enabled() - font not found", nullptr))
        result.AssignReal(font->IsSDFEnabled() ? 1 : 0);
}
BUILTIN(F_FontSDFSpread)
{
    if (argc < 2) return;
    CFontDV* font = SDFFont(args, "font_sdf_spread() - font not found",
                            "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added "
                            "using font_add()");
    if (!font) return;
    const int32_t spread = VXGI32(args, 1);
    // One unsigned comparison covers both ends of 2 to 32: 32 gives 30 and passes, 33 gives 31 and
    // fails, and 1 wraps round to a huge number and fails. A refused value only prints a message
    // and the old spread stays.
    if (uint32_t(spread) - 2u <= 30u) {
        font->SetSDFSpread(spread);
    } else {
        DebugConsole.Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                            spread, 2, 32);
    }
}
BUILTIN(F_FontGetSDFSpread)
{
    if (argc < 1) return;
    if (CFontDV* font = SDFFont(args, "font_get_sdf_spread() - font not found", nullptr))
        result.AssignReal(font->GetSDFSpread());
}

// ---- Resource builtins ----

BUILTIN(F_FontAdd)
{
    if (argc < 6) return;
    result.AssignReal(Font_Add(VXGS(args, 0), VXGF(args, 1), VXGB(args, 2), VXGB(args, 3), VXGI32(args, 4),
                               VXGI32(args, 5)));
}
BUILTIN(F_FontAddSprite)
{
    if (argc < 4) return;
    const int32_t sprite = VXGI32(args, 0), first = VXGI32(args, 1);
    const bool proportional = VXGB(args, 2);
    const int32_t separation = VXGI32(args, 3);
    // The sprite is checked before the font is made, and the script gets -1 as the font id after
    // the error.
    if (!Sprite_Exists(sprite)) {
        Error_Raise("Trying to create font from non-existing sprite.");
        result.AssignReal(-1);
        return;
    }
    result.AssignReal(Font_AddSprite(sprite, first, proportional, separation));
}
BUILTIN(F_FontAddSpriteExt)
{
    if (argc < 4) return;
    const int32_t sprite = VXGI32(args, 0);
    // The text is copied, so it does not depend on the pointer from VXGS while the remaining
    // arguments are read.
    const std::string chars = VXGS(args, 1);
    const bool proportional = VXGB(args, 2);
    const int32_t separation = VXGI32(args, 3);
    if (!Sprite_Exists(sprite)) {
        Error_Raise("Trying to create font from non-existing sprite.");
        result.AssignReal(-1);
        return;
    }
    result.AssignReal(Font_AddSpriteExt(sprite, chars.c_str(), proportional, separation));
}
// Both replace forms: every argument is read first; a missing font is
// reported and the replacement still goes on.
template <class Replace>
void ReplaceSprite(RValue& result, int32_t id, int32_t sprite, Replace&& replace)
{
    if (!Font_Exists(id)) Error_Raise("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        Error_Raise("Trying to replace font from non-existing sprite.");
        result.AssignReal(0);
        return;
    }
    // The replacement runs only once the sprite is known to exist, and its success is reported as
    // 1 or 0.
    result.AssignReal(replace() ? 1 : 0);
}
BUILTIN(F_FontReplaceSprite)
{
    if (argc < 5) return;
    const int32_t id = VXGI32(args, 0), sprite = VXGI32(args, 1), first = VXGI32(args, 2);
    const bool proportional = VXGB(args, 3);
    const int32_t separation = VXGI32(args, 4);
    // The lambda captures locals by reference, which holds because ReplaceSprite calls it before
    // returning and does not keep it.
    ReplaceSprite(result, id, sprite, [&] { return Font_ReplaceSprite(id, sprite, first, proportional, separation); });
}
BUILTIN(F_FontReplaceSpriteExt)
{
    if (argc < 5) return;
    const int32_t id = VXGI32(args, 0), sprite = VXGI32(args, 1);
    const std::string chars = VXGS(args, 2);
    const bool proportional = VXGB(args, 3);
    const int32_t separation = VXGI32(args, 4);
    ReplaceSprite(result, id, sprite,
                  [&] { return Font_ReplaceSpriteExt(id, sprite, chars.c_str(), proportional, separation); });
}
BUILTIN(F_FontDelete)
{
    if (argc < 1) return;
    const int32_t id = VXGI32(args, 0);
    // A missing font raises an error and answers 0, the same answer as a deletion that failed.
    if (!Font_Exists(id)) {
        Error_Raise("Trying to delete non-existing font.");
        result.AssignReal(0);
        return;
    }
    result.AssignReal(Font_Delete(id) ? 1 : 0);
}
BUILTIN(F_FontExists)
{
    if (argc >= 1) result.AssignReal(Font_Exists(VXGI32(args, 0)) ? 1 : 0);
}

// Declared ahead because the body needs a header that is included only after the builtins; both
// unnamed namespaces in this source are the same one, so the two declarations match.
void SetText(RValue& result, const char* text);

BUILTIN(F_FontGetName)
{
    if (argc >= 1) SetText(result, Font_Name(VXGI32(args, 0)));
}
BUILTIN(F_FontGetFontName)
{
    if (argc < 1) return;
    CFontDV* font = Font_Data(VXGI32(args, 0));
    // A missing font or a font without a face name gives an empty string, with no error raised.
    SetText(result, font && font->faceName ? font->faceName : "");
}

// A field of the font; the missing-font value otherwise.
template <class Read>
void FontField(RValue& result, int argc, RValue* args, double missing, Read&& read)
{
    // Without an argument result is not written at all; the missing value is only for an id that
    // has no font.
    if (argc < 1) return;
    const CFontDV* font = Font_Data(VXGI32(args, 0));
    result.AssignReal(font ? read(*font) : missing);
}

// Size, bold and italic answer 0 for a missing font, so for the two flags a script cannot tell it
// from a font that is not bold or italic.
BUILTIN(F_FontGetSize) { FontField(result, argc, args, 0, [](const CFontDV& f) { return double(f.size); }); }
BUILTIN(F_FontGetBold) { FontField(result, argc, args, 0, [](const CFontDV& f) { return f.bold ? 1.0 : 0.0; }); }
BUILTIN(F_FontGetItalic) { FontField(result, argc, args, 0, [](const CFontDV& f) { return f.italic ? 1.0 : 0.0; }); }
// First and last use -1 for a missing font, since 0 could be a real character code.
BUILTIN(F_FontGetFirst) { FontField(result, argc, args, -1, [](const CFontDV& f) { return double(f.first); }); }
BUILTIN(F_FontGetLast) { FontField(result, argc, args, -1, [](const CFontDV& f) { return double(f.last); }); }
BUILTIN(F_FontAddEnableAA)
{
    if (argc >= 1) Font_SetAddAntialias(VXGB(args, 0));
}
BUILTIN(F_FontAddGetEnableAA) { result.AssignReal(Font_GetAddAntialias() ? 1 : 0); }

#undef BUILTIN

}  // namespace

#include "function/Function_Support.h"

namespace {
// The length comes from strlen, so text must be a terminated string and not null.
void SetText(RValue& result, const char* text) { Function_SetText(result, text, std::strlen(text)); }
}  // namespace

void Font_RegisterTextBuiltins()
{
    // The text library draws its prepared texts through this drawer, not
    // through a builtin of its own.
    Compiled_SetTextRun(DrawTextRun);
    // The number after the handler agrees with the argc test inside it, as with 3 for draw_text,
    // so a change to one needs the same change in the other.
    Function_Add("draw_set_font", F_DrawSetFont, 1, 0);
    Function_Add("draw_get_font", F_DrawGetFont, 0, 0);
    Function_Add("draw_set_halign", F_DrawSetHAlign, 1, 0);
    Function_Add("draw_get_halign", F_DrawGetHAlign, 0, 0);
    Function_Add("draw_set_valign", F_DrawSetVAlign, 1, 0);
    Function_Add("draw_get_valign", F_DrawGetVAlign, 0, 0);
    Function_Add("draw_text", F_DrawText, 3, 0);
    Function_Add("draw_text_ext", F_DrawTextExt, 5, 0);
    // Both spellings share one handler, here and for the other colour functions, so they cannot
    // drift apart.
    Function_Add("draw_text_colour", F_DrawTextColour, 8, 0);
    Function_Add("draw_text_color", F_DrawTextColour, 8, 0);
    Function_Add("draw_text_ext_colour", F_DrawTextExtColour, 10, 0);
    Function_Add("draw_text_ext_color", F_DrawTextExtColour, 10, 0);
    Function_Add("draw_text_transformed", F_DrawTextTransformed, 6, 0);
    Function_Add("draw_text_ext_transformed", F_DrawTextExtTransformed, 8, 0);
    Function_Add("draw_text_transformed_colour", F_DrawTextTransformedColour, 11, 0);
    Function_Add("draw_text_transformed_color", F_DrawTextTransformedColour, 11, 0);
    Function_Add("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, 0);
    Function_Add("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, 0);
    Function_Add("string_width", F_StringWidth, 1, 0);
    Function_Add("string_height", F_StringHeight, 1, 0);
    Function_Add("string_width_ext", F_StringWidthExt, 3, 0);
    Function_Add("string_height_ext", F_StringHeightExt, 3, 0);
    Function_Add("font_get_texture", F_FontGetTexture, 1, 0);
    Function_Add("font_get_uvs", F_FontGetUVs, 2, 0);
    Function_Add("font_get_info", F_FontGetInfo, 1, 0);
    Function_Add("font_cache_glyph", F_FontCacheGlyph, 2, 0);
    Function_Add("font_enable_sdf", F_FontEnableSDF, 2, 0);
    Function_Add("font_get_sdf_enabled", F_FontGetSDFEnabled, 1, 0);
    Function_Add("font_sdf_spread", F_FontSDFSpread, 2, 0);
    Function_Add("font_get_sdf_spread", F_FontGetSDFSpread, 1, 0);
}

// The font_ names are split over two functions: texture, glyph, info and SDF ones are added with
// the text builtins, and those that create, replace, delete or read plain fields are added here.
void Font_RegisterResourceBuiltins()
{
    Function_Add("font_exists", F_FontExists, 1, 0);
    Function_Add("font_get_name", F_FontGetName, 1, 0);
    Function_Add("font_get_fontname", F_FontGetFontName, 1, 0);
    Function_Add("font_get_size", F_FontGetSize, 1, 0);
    Function_Add("font_get_bold", F_FontGetBold, 1, 0);
    Function_Add("font_get_italic", F_FontGetItalic, 1, 0);
    Function_Add("font_get_first", F_FontGetFirst, 1, 0);
    Function_Add("font_get_last", F_FontGetLast, 1, 0);
    Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1, 0);
    Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0, 0);
    Function_Add("font_add", F_FontAdd, 6, 0);
    Function_Add("font_add_sprite", F_FontAddSprite, 4, 0);
    Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4, 0);
    Function_Add("font_replace_sprite", F_FontReplaceSprite, 5, 0);
    Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, 0);
    Function_Add("font_delete", F_FontDelete, 1, 0);
}
