// The character list's reading of the web API's rows: each member a card
// reads, with the kind it must have, so that a row the server got wrong
// draws its card without that element instead of stopping the screen.
#pragma once
#include <cstdint>
#include <span>

#include "script/Compiled_Api.h"

struct CardMember {
    const CompiledString* name;
    const CompiledVariable* variable;
    bool number;  // a number (else a text; lastLogin and id take either)
    bool either;
};

std::span<const CardMember> Cards_Members();
// The rows of `data`: 0 when it is no array.
int32_t Cards_RowCount(const ScriptVar& data);
ScriptVar Cards_Row(const ScriptVar& data, int32_t i);
// Whether the row (a struct) has the member with its kind.
bool Cards_Fits(const ScriptVar& row, const CardMember& m);
// The member when it fits, else undefined.
ScriptVar Cards_Get(const ScriptVar& row, const CardMember& m);
// string(value).
ScriptVar Cards_String(const ScriptVar& value);

// The members by role.
enum CardField { kCardId, kCardName, kCardLevel, kCardLastLogin, kCardOutfit, kCardFeet, kCardLegs, kCardBody, kCardHead };
