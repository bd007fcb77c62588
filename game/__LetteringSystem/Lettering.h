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

// The classes (constructors with their statics).
extern const CompiledClass k_LetteringClassBase;
extern const CompiledClass k_LetteringClassWrapper;
extern const CompiledClass k_LetteringClassNullWrapper;
extern const CompiledClass k_LetteringClass;
extern const CompiledClass k_LetteringClassExt;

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
