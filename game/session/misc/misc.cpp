// The asset misc: the wall clock and duration texts, membership, clamping
// and the member pick that the game logic shares, and the initialiser that
// binds all 33 functions of the asset. The others live beside the logic
// that uses them (the world queries, items, spells, guild and party
// windows, the daily tasks); the initialiser binds them in the asset's order
// of declaration:
//
//     getActiveDailyTask, findDropsInRange, get_item_info, clamp1, hasItem,
//     getPlayerGuildRank, object_property, instance_position_visible,
//     get_ms_now, scrFaceToCompassStr, can_send_invite, timeToString,
//     getTimeUnit, faceDir, inRange, inRangeEntity, inRangeDepot,
//     inRangeElement, inRangeShop, inRangeLoot, in, getGuildMembers,
//     getVocations, getVocation, adjacentTo, find_spell_by_conjured,
//     get_endpoint, validateSpellLevel, validateSpellUsage,
//     getLastItemSlotInd, useSpell, instance_position_sprite, validType
//
// function get_ms_now() {
//     return date_second_span(date_create_datetime(1970, 1, 1, 0, 0, 0), date_current_datetime()) * 1000;
// }
// function timeToString(ms, parts) {
//     if (parts == undefined) parts = 2;
//     if (is_numeric(ms) && ms > 8640000000000) ms = 8640000000000;   // 100,000 days: past any real span
//     var text = "", count = 0;
//     var days = floor(ms / 86400000);
//     if (days > 0 && count < parts) { text += string(days) + "d "; count++; }
//     var hours = floor(ms / 3600000) % 24;
//     if (hours > 0 && count < parts) { text += string(hours) + "h "; count++; }
//     var minutes = floor(ms / 60000) % 60;
//     if (minutes > 0 && count < parts) { text += string(minutes) + "m "; count++; }
//     var seconds = floor(floor(ms / 1000) % 60);
//     if (seconds > 0 && count < parts) { text += string(seconds) + "s "; count++; }
//     if (text != "") text = string_copy(text, 1, string_length(text) - 1);
//     return text;
// }
// function getTimeUnit(ms) {
//     static divisors = [1000, 60, 60, 24, 7];
//     static names = ["ms", "second(s)", "minute(s)", "hour(s)", "day(s)", "week(s)"];
//     var i = 0, value = ms;
//     while (i < array_length(divisors) && value > divisors[i]) { value /= divisors[i]; i++; }
//     return { time: value, name: names[i] };
// }
// function in(value, array) {
//     for (var i = 0; i < array_length(array); i++) if (array[i] == value) return true;
//     return false;
// }
// function clamp1(x) { return clamp(x, -1, 1); }
// function object_property(struct, predicate) {
//     var names = variable_struct_get_names(struct), result = undefined;
//     for (var i = 0; i < array_length(names); i++) {
//         var value = variable_struct_get(struct, names[i]);
//         if (predicate(value, result)) result = value;
//     }
//     return result;
// }
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"
#include "script/RValue_Operators.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_misc_empty{""};
constinit CompiledString s_days{"d "};
constinit CompiledString s_hours{"h "};
constinit CompiledString s_minutes{"m "};
constinit CompiledString s_seconds{"s "};
constinit CompiledString s_misc_ms{"ms"};
constinit CompiledString s_second{"second(s)"};
constinit CompiledString s_minute{"minute(s)"};
constinit CompiledString s_hour{"hour(s)"};
constinit CompiledString s_day{"day(s)"};
constinit CompiledString s_week{"week(s)"};
constinit CompiledString s_time{"time"};
constinit CompiledString s_misc_name{"name"};

// The longest span timeToString spells out, 100,000 days: a server's time
// stamp far in the future (a ban for ever, 1e308) shows as this rather than
// as a day count of hundreds of digits, and the hours, minutes and seconds
// of larger values would be lost to rounding anyway.
constexpr double kLongestSpan = 100000 * 86400000.0;

// One unit of timeToString: shown when above zero and a part is left.
void AppendUnit(ScriptVar& text, ScriptVar& count, const ScriptVar& parts, const ScriptVar& amount,
                const CompiledString& suffix, VXObjectBase* self, VXObjectBase* other)
{
    if (amount > ScriptVar(0.0) && count < parts) {
        text += Compiled_CallBuiltin(b_string, self, other, amount) + ScriptVar(suffix);
        ++count;
    }
}

// floor(ms / unit), the division done in place as compiled code does it.
ScriptVar WholeUnits(const ScriptVar& ms, double unit, VXObjectBase* self, VXObjectBase* other)
{
    ScriptVar quotient(ms);
    quotient /= ScriptVar(unit);
    return Compiled_CallBuiltin(b_floor, self, other, quotient);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_get_ms_now)
{
    CompiledFrame frame(dvl_Script_get_ms_now_entry, self, result, argc, args);
    frame.Line(2);
    ScriptVar epoch = Compiled_CallBuiltin(b_date_create_datetime, self, other, ScriptVar(1970.0), ScriptVar(1.0),
                                           ScriptVar(1.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0));
    ScriptVar now = Compiled_CallBuiltin(b_date_current_datetime, self, other);
    return frame.Return(Compiled_CallBuiltin(b_date_second_span, self, other, epoch, now) * ScriptVar(1000.0));
}

COMPILED_FUNCTION(dvl_Script_timeToString)
{
    CompiledFrame frame(dvl_Script_timeToString_entry, self, result, argc, args);
    ScriptVar ms(frame.Arg(0));
    ScriptVar parts(frame.Arg(1));
    frame.Line(2);
    if (parts == ScriptVar()) parts = ScriptVar(2.0);
    frame.Line(3);
    const uint32_t kind = ms.Kind();
    if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && ms.Real() > kLongestSpan)
        ms = ScriptVar(kLongestSpan);
    frame.Line(4);
    ScriptVar text(s_misc_empty);
    ScriptVar count(0.0);
    frame.Line(5);
    AppendUnit(text, count, parts, WholeUnits(ms, 86400000.0, self, other), s_days, self, other);
    frame.Line(7);
    AppendUnit(text, count, parts, WholeUnits(ms, 3600000.0, self, other) % ScriptVar(24.0), s_hours, self, other);
    frame.Line(9);
    AppendUnit(text, count, parts, WholeUnits(ms, 60000.0, self, other) % ScriptVar(60.0), s_minutes, self, other);
    frame.Line(11);
    ScriptVar seconds =
        Compiled_CallBuiltin(b_floor, self, other, WholeUnits(ms, 1000.0, self, other) % ScriptVar(60.0));
    AppendUnit(text, count, parts, seconds, s_seconds, self, other);
    frame.Line(13);
    if (text != ScriptVar(s_misc_empty)) {
        text = Compiled_CallBuiltin(b_string_copy, self, other, text, ScriptVar(1.0),
                                    Compiled_CallBuiltin(b_string_length, self, other, text) - ScriptVar(1.0));
    }
    frame.Line(14);
    return frame.Return(text);
}

COMPILED_FUNCTION(dvl_Script_getTimeUnit)
{
    CompiledFrame frame(dvl_Script_getTimeUnit_entry, self, result, argc, args);
    // The tables are statics of the function: members of its static
    // struct, which the collector sees and which die with the runtime.
    VXObjectBase* statics = frame.Statics();
    frame.Line(2);
    if (Compiled_GetMember(statics, v_divisors).Kind() == VALUE_UNDEFINED) {
        Compiled_SetMember(statics, v_divisors,
                           Compiled_CallBuiltin(b_newArray, self, other, ScriptVar(1000.0), ScriptVar(60.0),
                                                ScriptVar(60.0), ScriptVar(24.0), ScriptVar(7.0)));
        frame.Line(3);
        Compiled_SetMember(statics, v_names,
                           Compiled_CallBuiltin(b_newArray, self, other, s_misc_ms, s_second, s_minute, s_hour, s_day,
                                                s_week));
    }
    frame.Line(4);
    ScriptVar i(0.0);
    ScriptVar value(frame.Arg(0));
    frame.Line(5);
    for (;;) {
        const ScriptVar divisors = Compiled_GetMember(statics, v_divisors);
        if (!(i < Compiled_CallBuiltin(b_array_length, self, other, divisors))) break;
        const ScriptVar divisor = divisors[i.Int()];
        if (!(value > divisor)) break;
        value /= divisor;
        ++i;
    }
    frame.Line(6);
    const ScriptVar name = Compiled_GetMember(statics, v_names)[i.Int()];
    return frame.Return(Compiled_CallBuiltin(b_newObject, self, other, s_time, value, s_misc_name, name));
}

COMPILED_FUNCTION(dvl_Script_in)
{
    CompiledFrame frame(dvl_Script_in_entry, self, result, argc, args);
    const ScriptVar value(frame.Arg(0));
    const ScriptVar array(frame.Arg(1));
    frame.Line(2);
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        const ScriptVar element = array[i.Int()];
        if (RValue_Equal(&element.Value(), &value.Value())) return frame.Return(ScriptVar(true));
    }
    frame.Line(3);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script_clamp1)
{
    CompiledFrame frame(dvl_Script_clamp1_entry, self, result, argc, args);
    frame.Line(1);
    return frame.Return(
        Compiled_CallBuiltin(b_clamp, self, other, frame.Arg(0), ScriptVar(-1.0), ScriptVar(1.0)));
}

COMPILED_FUNCTION(dvl_Script_object_property)
{
    CompiledFrame frame(dvl_Script_object_property_entry, self, result, argc, args);
    const ScriptVar object(frame.Arg(0));
    const ScriptVar predicate(frame.Arg(1));
    frame.Line(2);
    const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, self, other, object);
    ScriptVar chosen;
    frame.Line(3);
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, names); ++i) {
        frame.Line(4);
        ScriptVar value = Compiled_CallBuiltin(b_variable_struct_get, self, other, object, names[i.Int()]);
        frame.Line(5);
        if (Compiled_CallMethod(predicate, self, other, value, chosen).Bool()) chosen = value;
    }
    frame.Line(7);
    return frame.Return(chosen);
}

namespace {
struct MiscBinding {
    const CompiledVariable& name;
    CompiledFunction function;
};
// The asset's functions in their order of declaration.
const MiscBinding kMiscBindings[] = {
    {v_getActiveDailyTask, dvl_Script_getActiveDailyTask},
    {v_findDropsInRange, dvl_Script_findDropsInRange},
    {v_get_item_info, dvl_Script_get_item_info},
    {v_clamp1, dvl_Script_clamp1},
    {v_hasItem, dvl_Script_hasItem},
    {v_getPlayerGuildRank, dvl_Script_getPlayerGuildRank},
    {v_object_property, dvl_Script_object_property},
    {v_instance_position_visible, dvl_Script_instance_position_visible},
    {v_get_ms_now, dvl_Script_get_ms_now},
    {v_scrFaceToCompassStr, dvl_Script_scrFaceToCompassStr},
    {v_can_send_invite, dvl_Script_can_send_invite},
    {v_timeToString, dvl_Script_timeToString},
    {v_getTimeUnit, dvl_Script_getTimeUnit},
    {v_faceDir, dvl_Script_faceDir},
    {v_inRange, dvl_Script_inRange},
    {v_inRangeEntity, dvl_Script_inRangeEntity},
    {v_inRangeDepot, dvl_Script_inRangeDepot},
    {v_inRangeElement, dvl_Script_inRangeElement},
    {v_inRangeShop, dvl_Script_inRangeShop},
    {v_inRangeLoot, dvl_Script_inRangeLoot},
    {v_in, dvl_Script_in},
    {v_getGuildMembers, dvl_Script_getGuildMembers},
    {v_getVocations, dvl_Script_getVocations},
    {v_getVocation, dvl_Script_getVocation},
    {v_adjacentTo, dvl_Script_adjacentTo},
    {v_find_spell_by_conjured, dvl_Script_find_spell_by_conjured},
    {v_get_endpoint, dvl_Script_get_endpoint},
    {v_validateSpellLevel, dvl_Script_validateSpellLevel},
    {v_validateSpellUsage, dvl_Script_validateSpellUsage},
    {v_getLastItemSlotInd, dvl_Script_getLastItemSlotInd},
    {v_useSpell, dvl_Script_useSpell},
    {v_instance_position_sprite, dvl_Script_instance_position_sprite},
    {v_validType, dvl_Script_validType},
};
}  // namespace

// Binds the asset's functions, each declaration's line on the frame while
// it is bound.
COMPILED_FUNCTION(dvl_GlobalScript_misc)
{
    CompiledFrame frame(dvl_GlobalScript_misc_entry, self, result, argc, args);
    int line = 1;
    for (const MiscBinding& b : kMiscBindings) {
        frame.Line(line++);
        Compiled_BindFunction(self, b.name, b.function);
    }
    return frame.Return();
}
