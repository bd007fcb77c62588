// What the text library's script assets share: their compiled functions,
// the element classes, the native element cache and small call helpers.
// The library draws formatted and plain texts through cached elements
// (keys to elements in a native map, evicted by the sweeper), and the
// game reaches it through the `lettering` adaptor.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
LETTERING_SCRIPT(dvl_Script_LetteringShrink);
LETTERING_SCRIPT(dvl_Script_LetteringShrinkExt);
LETTERING_SCRIPT(dvl_Script_LetteringFit);
LETTERING_SCRIPT(dvl_Script_LetteringFitExt);
LETTERING_SCRIPT(dvl_Script_lettering);
LETTERING_SCRIPT(dvl_Script_LetteringSDFDropShadow);
LETTERING_SCRIPT(dvl_Script_FontOutlineExport);
// What every vertex baker shares: its freeze step, its finished step and
// its destruction.
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Freeze);
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Finished);
LETTERING_SCRIPT(dvl_Script___LetteringBaker___Destroy);
// The formatted element's direct draws, which the formatted fit element
// falls back on.
LETTERING_SCRIPT(dvl_Script___LetteringClassExt___DrawNative);
LETTERING_SCRIPT(dvl_Script___LetteringClassExt___DrawSprites);

// The classes (constructors with their statics).
extern const CompiledClass k_LetteringClassBase;
extern const CompiledClass k_LetteringClassWrapper;
extern const CompiledClass k_LetteringClassNullWrapper;
extern const CompiledClass k_LetteringClass;
extern const CompiledClass k_LetteringClassExt;
extern const CompiledClass k_LetteringClassShrink;
extern const CompiledClass k_LetteringClassExtShrink;
extern const CompiledClass k_LetteringClassFit;
extern const CompiledClass k_LetteringClassExtFit;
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
// The draw a cached element's direct draw makes, read off the element at
// its first draw through its entry (see Lettering_DrawEntry): the plain
// draw (one text, scaled or not) or the formatted one (its runs, each with
// its own colour or the caller's, at its place), as the block of one
// Compiled_DrawTextRun call made once: x, y, font, alignments, colour, alpha,
// scale (undefined: unscaled), then colour, text and offset a run; each
// draw puts in its place, colour and alpha. `method` is the element's Draw
// when the plan was read; the plan answers only while Draw is still that
// method (a bake, a destruction or a script swaps it). The layout it
// copies is written only while the element is made.
struct DrawPlan {
    enum Kind { kUnread, kNone, kPlain, kRuns } kind = kUnread;
    const VXObjectBase* method = nullptr;
    // The element also draws inline sprites after the runs (its own draw
    // then draws them; the entry's draw does not answer for it).
    bool withSprites = false;
    std::vector<ScriptVar> args;
    std::vector<RValue*> argv;   // pointers to args, for the call
};
struct Entry {
    VXObjectBase* element = nullptr;
    VXObjectBase* wrapper = nullptr;
    DrawPlan plan;
    // The weak reference to the wrapper that the element holds as its
    // `__wrapper` (the cache writes both), alive while the element is cached.
    ScriptVar weak;
};
// Forgets every entry (a new library state starts with an empty cache).
void Reset();
Entry* Find(std::string_view key);
void Insert(std::string_view key, VXObjectBase* element, VXObjectBase* wrapper, const ScriptVar& weak);
// A plan an element's constructor made of its own layout, given to the
// entry that Insert makes next for that element (forgotten otherwise):
// an element whose records are finer than its draws (a word or a glyph
// each) draws its lines as runs.
void OfferPlan(VXObjectBase* element, DrawPlan plan);
void Erase(std::string_view key);
size_t Size();
// The entry the last entry-point call answered with (found or made); null
// when it gave the null handle or raised. Valid until the next call of an
// entry point or the sweeper.
Entry* LastAnswered();
// The draw path's index entries (a text's own values to its key): at most
// twice the elements cached, or twice 1024 while fewer are.
size_t IndexSize();
// The most elements kept before a miss evicts the least recently drawn
// element whose wrapper is gone (16384 unless set).
size_t Cap();
void SetCap(size_t cap);
}  // namespace LetteringCache

// handle.Draw(x, y, colour, alpha) for a handle the entry point just gave
// with its entry: the wrapper's and the element's draws made from the
// entry's plan (the same drawing in one text-run call, then the
// element's `__lastDraw`), without reading the element's layout or calling
// through its methods. False, having done nothing, when the plan does not
// answer for the handle as it stands (another element or Draw, a handle
// or element whose Draw was replaced, an element with inline sprites): draw
// through the handle then.
bool Lettering_DrawEntry(LetteringCache::Entry& entry, const ScriptVar& handle, const RValue& x, const RValue& y,
                         const RValue& colour, const RValue& alpha);

// Draws a runs plan (kRuns) at x, y in the colour and alpha (white and 1
// when undefined) in one text-run call; the plan keeps none of them.
void Lettering_DrawRuns(LetteringCache::DrawPlan& plan, const RValue& x, const RValue& y, const RValue& colour,
                        const RValue& alpha);

// element.__lastDraw = current_time. A time that is a number goes into the
// element's own number slot in place (the member as its constructor made
// it), without the general member write; anything else is written as the
// general write writes it.
void Lettering_StampDraw(VXObjectBase* element);
void Lettering_StampDraw(const ScriptVar& element);

// Calls target.method(args...) with the target as self.
template <class... A>
ScriptVar Lettering_CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other,
                           const A&... args)
{
    return Compiled_CallMember(target, method, other, args...);
}

// The library state (made on the first call).
ScriptVar Lettering_System(VXObjectBase* self, VXObjectBase* other);

// Puts the texture filter back however a draw ends (an error included).
class LetteringFilterRestore {
public:
    LetteringFilterRestore(VXObjectBase* self, VXObjectBase* other, const ScriptVar& filter)
        : m_self(self), m_other(other), m_filter(filter)
    {
    }
    ~LetteringFilterRestore();
    LetteringFilterRestore(const LetteringFilterRestore&) = delete;
    LetteringFilterRestore& operator=(const LetteringFilterRestore&) = delete;

private:
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    ScriptVar m_filter;
};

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
// With a wrap width, draw_text_ext (draw_text_ext_transformed when scaled)
// wraps the text at it.
void Lettering_DrawPlain(VXObjectBase* self, VXObjectBase* other, const RValue& x, const RValue& y,
                         const RValue& colour, const RValue& alpha, bool scaled, const ScriptVar* wrapWidth = nullptr);
// The characters (code points) of a text, as __LetteringStringDecompose
// splits them (by each lead byte's sequence length).
std::vector<std::string_view> Lettering_Characters(std::string_view text);
// `__width` (or `__height`) of the element, measured once in its font at
// its scale when unset, the draw font left as found.
ScriptVar Lettering_Measure(VXObjectBase* self, VXObjectBase* other, bool width);
// The cached handle of an entry point (the element class, the key's
// letter, the entry's arguments: string, hAlign, vAlign, font, scale and,
// for a box entry, the maximum width and height, infinite when omitted).
// A box entry gives the null handle for a box size below 0 (compared as
// the runtime compares: "-5" is below 0, a text that reads as no number
// raises).
ScriptVar Lettering_Entry(const CompiledClass& cls, const char* suffix, const CompiledFrame& frame,
                          VXObjectBase* self, VXObjectBase* other, bool box = false);
// The key suffix of LetteringExt's elements.
inline constexpr char kLetteringExtSuffix[] = ":D";
// The entry whose live handle an entry point (not a box one) would give at
// once for these arguments (string, hAlign, vAlign, font, scale), found as
// it finds it first, by the draw index: nothing runs on that path, so the
// caller may take the entry's wrapper as the handle without the call. Null
// when the call would do anything else (no library state yet, a form the
// index does not take, a text it does not know, a handle that is gone):
// call the entry point then.
LetteringCache::Entry* Lettering_LiveEntry(const char* suffix, const RValue& text, const RValue& hAlign,
                                           const RValue& vAlign, const RValue& font, const RValue& scale);

// The plain element's statics (GetWidth, GetHeight, __Draw, __DrawScale,
// the baked draws and __MakeBaker), which the shrink element shares.
void Lettering_PlainStatics(VXObjectBase* statics);
// The plain element's `__yOffset` for its vertical alignment and its
// scaled height (measured when undefined): none, half or all of it up,
// exactly, at every scale.
void Lettering_PlainYOffset(VXObjectBase* self, VXObjectBase* other, const ScriptVar& vAlign, const ScriptVar& scale);
// is_infinity of a box size, as the box elements test it: a number of
// either infinite sign; anything else (a text among them) is bounded.
bool Lettering_SizeUnbounded(const ScriptVar& size);
// The formatted element's statics (GetWidth, GetHeight, the direct and
// baked draws, __DrawSprites and __MakeBaker), which the box elements
// share. Their draws scale by `__scale` times `__fontScale` (when set).
void Lettering_ExtStatics(VXObjectBase* statics);
// The draw scale of a formatted element: `__scale`, times `__fontScale`
// when the element has one.
double Lettering_ExtScale(VXObjectBase* self);

// The formatted lines of a text (split at "\n"), parsed into the
// element's `__fragmentArray` and `__spriteArray` in the current draw font,
// each line's records noted. A line starts in the colour the previous one
// ended in (`colourFromLastRun`: in the colour of the last run made so
// far, so that a tag at a line's end does not carry over).
struct LetteringLine {
    double width;
    int32_t runsFirst, runsEnd, spritesFirst, spritesEnd;
};
struct LetteringLines {
    std::vector<LetteringLine> lines;
    double widest = 0;
    double lineHeight = 0;
};
LetteringLines Lettering_ParseLines(VXObjectBase* self, VXObjectBase* other, const std::string& text,
                                    bool colourFromLastRun);
// Moves each line's records by its own alignment offset (-width / 2 or
// -width) and the block by the vertical one, lines a line height apart.
void Lettering_AlignLines(VXObjectBase* self, VXObjectBase* other, const LetteringLines& lines);

// A markup tag resolved: a colour of the dictionary, an inline sprite
// ("name" and up to three finite numbers: image, dx, dy), or nothing.
// Names are compared here, so that a tag never becomes a member name.
struct LetteringTag {
    enum Kind { kNone, kColour, kSprite } kind = kNone;
    double colour = -1;
    ScriptVar sprite;
    double image = 0, dx = 0, dy = 0;
    double width = 0, height = 0, xOrigin = 0, yOrigin = 0;
};
class LetteringTagResolver {
public:
    LetteringTagResolver(VXObjectBase* self, VXObjectBase* other) : m_self(self), m_other(other) {}
    // The colour of a dictionary name.
    bool Colour(std::string_view name, double* colour);
    // The tag as a colour name, else as a sprite.
    LetteringTag Resolve(std::string_view tag);
    // Traces "Command tag ", the shown tag (at most 64 bytes, quoted), "
    // not recognised".
    void Unrecognised(std::string_view tag);
    // Traces "Command tag ", the tag's parts as an array ("[ a,b ]", each
    // part shown as above but unquoted), " not recognised".
    void UnrecognisedParts(const std::vector<std::string>& parts);

private:
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    bool m_namesRead = false;
    ScriptVar m_dict;
    std::vector<ScriptVar> m_names;
};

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
