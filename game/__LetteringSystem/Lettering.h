// What the text library's script assets share: their compiled functions,
// the element classes, the native element cache and small call helpers.
// The library draws formatted and plain texts through cached elements
// (keys to elements in a native map, evicted by the sweeper), and the
// game reaches it through the `lettering` adaptor.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "script/Compiled_Api.h"

#define LETTERING_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)

LETTERING_SCRIPT(dvl_Script___LetteringSystem);
LETTERING_SCRIPT(dvl_Script___LetteringSweep);
LETTERING_SCRIPT(dvl_Script___LetteringError);
LETTERING_SCRIPT(dvl_Script___LetteringTrace);
LETTERING_SCRIPT(dvl_Script___LetteringClearCache);
LETTERING_SCRIPT(dvl_Script_LetteringSetBudget);
LETTERING_SCRIPT(dvl_Script_LetteringGetBudget);
LETTERING_SCRIPT(dvl_Script_LetteringGetDefaultFont);
LETTERING_SCRIPT(dvl_Script_LetteringGetCharacterWrap);
LETTERING_SCRIPT(dvl_Script_LetteringResetDrawState);
LETTERING_SCRIPT(dvl_Script_LetteringGetColor);
LETTERING_SCRIPT(dvl_Script_LetteringAddColor);
LETTERING_SCRIPT(dvl_Script_LetteringDeleteColor);
LETTERING_SCRIPT(dvl_Script_LetteringGetBudgetUsed);
LETTERING_SCRIPT(dvl_Script_LetteringSetDefaultFont);
LETTERING_SCRIPT(dvl_Script_LetteringSetCharacterWrap);
LETTERING_SCRIPT(dvl_Script_LetteringAttachSpritefont);
LETTERING_SCRIPT(dvl_Script___LetteringGetSpaceHeight);
LETTERING_SCRIPT(dvl_Script___LetteringGetSpaceWidth);
LETTERING_SCRIPT(dvl_Script_LetteringCacheFontInfo);
LETTERING_SCRIPT(dvl_Script___LetteringStringFragment);
LETTERING_SCRIPT(dvl_Script___LetteringStringDecompose);
LETTERING_SCRIPT(dvl_Script_LetteringLiteral);
LETTERING_SCRIPT(dvl_Script_LetteringDrawNative);
LETTERING_SCRIPT(dvl_Script_Lettering);
LETTERING_SCRIPT(dvl_Script_LetteringExt);
LETTERING_SCRIPT(dvl_Script_lettering);
LETTERING_SCRIPT(dvl_Script_LetteringSDFDropShadow);
LETTERING_SCRIPT(dvl_Script_FontOutlineExport);
// What every vertex baker shares: its freeze step, its finished step and
// its destruction.
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Freeze);
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Finished);
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Destroy);

// The classes (constructors with their statics).
extern const CompiledClass k_LetteringClassBase;
extern const CompiledClass k_LetteringClassWrapper;
extern const CompiledClass k_LetteringClassNullWrapper;
extern const CompiledClass k_LetteringClass;
extern const CompiledClass k_LetteringClassExt;
extern const CompiledClass k_LetteringClassBaker;
extern const CompiledClass k_LetteringClassBakerExt;
extern const CompiledClass k_LetteringClassBakerFit;
extern const CompiledClass k_LetteringClassBakerFitPerChar;

#undef LETTERING_SCRIPT

// The element cache: cache key to element, in native memory, so that a
// text drawn once leaves no interned name behind. The elements themselves
// are held by the state's `__elementsArray` (which the collector sees);
// the map only points at them. An entry also keeps the wrapper last made
// for its element, valid while the element's weak reference to it is
// alive. Main thread only.
namespace LetteringCache {
struct Entry {
    VXObjectBase* element = nullptr;
    VXObjectBase* wrapper = nullptr;
};
// Forgets every entry (a new library state starts with an empty cache).
void Reset();
Entry* Find(std::string_view key);
void Insert(std::string_view key, VXObjectBase* element, VXObjectBase* wrapper);
void Erase(std::string_view key);
size_t Size();
// The most elements kept before a miss evicts the least recently drawn
// element whose wrapper is gone (16384 unless set).
size_t Cap();
void SetCap(size_t cap);
}  // namespace LetteringCache

// Calls target.method(args...) with the target as self.
template <class... A>
ScriptVar Lettering_CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other,
                           const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}

// The library state (made on the first call).
ScriptVar Lettering_System(VXObjectBase* self, VXObjectBase* other);

// The value's text as the engine's `string` writes it.
std::string Lettering_Text(const ScriptVar& value, VXObjectBase* self, VXObjectBase* other);

// The markup reader of one line: appends text-run and inline-sprite
// records to the two arrays, measuring runs in the current draw font.
// Total and linear: unknown or malformed tags yield nothing (traced), an
// unclosed "[" drops its piece. Gives the line's advance and end colour.
struct LetteringLineEnd {
    double x = 0;
    double colour = -1;
};
LetteringLineEnd Lettering_ParseLine(std::string_view line, double lineHeight, double spriteScale, double colour,
                                     ScriptVar& runs, ScriptVar& sprites, VXObjectBase* self, VXObjectBase* other);

// An asset's initialiser that binds its one function to its global name.
#define LETTERING_ASSET_INITIALISER(asset, variable, function)        \
    COMPILED_FUNCTION(dvl_GlobalScript_##asset)                        \
    {                                                                  \
        CompiledFrame frame(dvl_GlobalScript_##asset##_entry, self, result, argc, args); \
        frame.Line(1);                                                 \
        Compiled_BindFunction(self, variable, function);               \
        return frame.Return();                                         \
    }

// The direct draw of a plain element (no markup): its font, the colour and
// alpha (white and 1 when undefined), its alignments, draw_text or, when
// scaled, draw_text_transformed at its scale; then the library's default
// draw state. Effects are accepted and ignored.
void Lettering_DrawPlain(VXObjectBase* self, VXObjectBase* other, const RValue& x, const RValue& y,
                         const RValue& colour, const RValue& alpha, bool scaled);
// `__width` (or `__height`) of the element, measured once in its font at
// its scale when unset, the draw font left as found.
ScriptVar Lettering_Measure(VXObjectBase* self, VXObjectBase* other, bool width);
// The cached handle of an entry point (the element class, the key's
// letter, the entry's arguments: string, hAlign, vAlign, font, scale).
ScriptVar Lettering_Entry(const CompiledClass& cls, const char* suffix, const CompiledFrame& frame,
                          VXObjectBase* self, VXObjectBase* other);

// --- Baking.

// True while an element's immediate bake runs (its bake steps loop within
// one call): a baker's freeze then goes ahead whatever the frame's budget,
// since no later tick in the frame would find it open.
bool Lettering_BakingImmediately();

// What a baker's ticks read of it and of its font.
struct LetteringBakeContext {
    ScriptVar glyphs;   // the font's glyph table (`__fontGlyphStruct`)
    ScriptVar buffer;   // the buffer being written
    double spaceWidth = 0;
    double texelW = 1, texelH = 1;
    bool coloured = false;
    ScriptVar colour;   // the colour word's colour and alpha (coloured bakers)
    ScriptVar alpha;
};
// The baker's font members: `__fontGlyphStruct` from the font's info,
// `__texTexelW` and `__texTexelH` from its texture; then `__vertexBuffer`,
// a new buffer begun in the format holding the degenerate triangle (with
// colour word 0 in a coloured format).
void Lettering_BakerBegin(VXObjectBase* self, VXObjectBase* other, const ScriptVar& font, const ScriptVar& format,
                          bool coloured);
// The context of a tick, read from the baker's members.
LetteringBakeContext Lettering_BakerContext(VXObjectBase* self, bool coloured);
// One character at the pen (x, y): a space moves the pen by the space
// width; a character of the glyph table writes its quad and moves the pen
// by its shift; any other character writes nothing and leaves the pen.
// Returns the pen's new x.
double Lettering_BakeCharacter(VXObjectBase* self, VXObjectBase* other, const LetteringBakeContext& c,
                               const ScriptVar& character, double x, double y);
// string_width of the text in the font, the draw font left as found.
double Lettering_WidthInFont(VXObjectBase* self, VXObjectBase* other, const ScriptVar& font, const ScriptVar& text);
// Sets the baker's next step (a static method of its class).
void Lettering_BakerNext(VXObjectBase* self, const CompiledVariable& step);

// The bakers of placed pieces (the formatted baker's runs, the per-
// character fit baker's stretches), each piece {__string, __x, __y} and,
// when coloured, __colour: construction, the step that prepares the next
// piece (or ends the buffer after the last), and the tick of at most 20
// characters. A run's end is a step of its own; a stretch ends with its
// last character (`endAfterCharacter`).
void Lettering_PiecesBakerBegin(VXObjectBase* self, VXObjectBase* other, const ScriptVar& pieces, const ScriptVar& font,
                                bool coloured);
void Lettering_DecomposePiece(VXObjectBase* self, VXObjectBase* other, bool coloured);
void Lettering_TickPieces(VXObjectBase* self, VXObjectBase* other, bool coloured, bool endAfterCharacter);

// The baked draws of the elements. The main pass submits the element's
// buffer through `shader` with (x, y, alpha, scale) and the colour; on the
// SDF path the texture filter is switched on for the passes and put back,
// and a drop shadow (an effects struct whose `dropShadowEnable` is true)
// is drawn first through `shadowShader`, moved by its offset times the
// scale, in its colour and alpha times the draw's, its softness divided by
// four times the font's spread and clamped to 0..0.5. The uniform handles
// are kept in the draw method's statics under the names given. The draw
// state is neither used nor changed.
struct LetteringBakedPass {
    double shader;
    const CompiledVariable& position;   // static for "u_vPositionAlphaScale"
    const CompiledVariable& second;     // static for "u_iColour" (or "u_vColorSoftness")
};
// `shadow` is null on the plain (not SDF) path; x and y are the draw's
// (y with the element's offset added); colour and alpha take their
// defaults (white, 1) when undefined.
void Lettering_DrawBaked(VXObjectBase* self, VXObjectBase* other, VXObjectBase* statics, const LetteringBakedPass& main,
                         const LetteringBakedPass* shadow, double x, double y, const RValue& colour,
                         const RValue& alpha, const RValue& effects);
