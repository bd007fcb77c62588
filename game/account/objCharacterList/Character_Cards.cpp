/*
 * Reads character rows defensively for the list's Create and Draw events. Both count the rows,
 * fetch each by index and test its members against one shared table; Create traces the misfits,
 * while Draw takes undefined as the sign to leave an element out.
 */
#include "account/Account_Handles.h"
#include "account/objCharacterList/Character_Cards.h"

namespace {
constinit CompiledString s_id{"id"};
constinit CompiledString s_name{"name"};
constinit CompiledString s_level{"level"};
constinit CompiledString s_lastLogin{"lastLogin"};
constinit CompiledString s_outfit{"outfit"};
constinit CompiledString s_feet{"feet"};
constinit CompiledString s_legs{"legs"};
constinit CompiledString s_body{"body"};
constinit CompiledString s_head{"head"};
// The order must match CardField, because Draw uses the enum value as the index: kCardLevel is 2
// and must find level here.
const CardMember kMembers[] = {
    {&s_id, &v_id, false, true},         {&s_name, &v_name, false, false}, {&s_level, &v_level, true, false},
    {&s_lastLogin, &v_lastLogin, false, true}, {&s_outfit, &v_outfit, false, false}, {&s_feet, &v_feet, true, false},
    {&s_legs, &v_legs, true, false},     {&s_body, &v_body, true, false},  {&s_head, &v_head, true, false},
};
}  // namespace

std::span<const CardMember> Cards_Members() { return kMembers; }

int32_t Cards_RowCount(const ScriptVar& data)
{
    if (!Compiled_CallBuiltin(b_is_array, nullptr, nullptr, data).Bool()) return 0;
    return Compiled_CallBuiltin(b_array_length, nullptr, nullptr, data).Int();
}

ScriptVar Cards_Row(const ScriptVar& data, int32_t i)
{
    return Compiled_CallBuiltin(b_array_get, nullptr, nullptr, data, ScriptVar(double(i)));
}

bool Cards_Fits(const ScriptVar& row, const CardMember& m)
{
    // This test comes first so that no member is read from a row that is not a struct.
    if (row.Kind() != VALUE_OBJECT) return false;
    // A missing member reads as undefined, which is no kind a card takes.
    const ScriptVar v = Compiled_GetMember(row, *m.variable);
    const bool isNumber = v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64;
    const bool isText = v.Kind() == VALUE_STRING;
    // either overrides number: an id of 7 or "7" fits, but a level of "12" does not.
    if (m.either) return isNumber || isText;
    return m.number ? isNumber : isText;
}

ScriptVar Cards_Get(const ScriptVar& row, const CardMember& m)
{
    return Cards_Fits(row, m) ? Compiled_GetMember(row, *m.variable) : ScriptVar();
}

ScriptVar Cards_String(const ScriptVar& value) { return Compiled_CallBuiltin(b_string, nullptr, nullptr, value); }
