// What the builtin variables' getters and setters share: how a written
// value is taken as a number, the roundings and flag rules the variables
// store with, the self check of the per-instance variables, a few result
// forms, the registrars of the variable groups (their order inside the two
// main registrars fixes the ids), and the frame loop's values they show.
#pragma once
#include <cstdint>

#include "host/Error.h"
#include "script/Builtin_Variables.h"
#include "script/RValue.h"

class CInstance;
class VXObjectBase;

// The written value as a number: a real as it is, any other kind through
// RValue_ToReal. False when the conversion failed (its error was raised and
// suppressed, or shown): the setter then stores nothing. An unsuppressed
// error in running game code unwinds out of here as a script exception.
bool BuiltinVar_Number(const RValue* value, double* out);

// Runs a conversion that reports through Error_Raise (RValue_ToInt32, an
// argument getter) and stores its result in *out unless it failed, in the
// sense of BuiltinVar_Number. The error-occurred flag's earlier state is
// kept.
template <class T, class Convert>
bool BuiltinVar_Convert(Convert&& convert, T* out)
{
    // Cleared so that the conversion's own failure shows; the earlier state
    // comes back on every way out, a script exception included.
    struct FlagScope {
        ErrorState& state;
        bool before;
        ~FlagScope() { state.errorOccurred = state.errorOccurred || before; }
    } scope{Error_State(), Error_State().errorOccurred};
    scope.state.errorOccurred = false;
    const T result = convert();
    if (scope.state.errorOccurred) return false;
    *out = result;
    return true;
}

// Rounded to nearest with halves to even (the processor's default mode).
// A NaN or a number outside the 32-bit range gives INT32_MIN, as the
// processor's own conversion does.
int32_t BuiltinVar_Nearest(double d);
// Truncated; NaN and out-of-range numbers give INT32_MIN.
int32_t BuiltinVar_TowardZero(double d);
// Narrowed to a 32-bit float; finite numbers beyond the float range become
// the infinity of their sign instead of an undefined conversion.
float BuiltinVar_Float(double d);
// Flag rules. Not zero: narrowed to float, rounded to nearest, set when the
// result is not 0 (so -1 sets and 0.4 clears). At least 1 (also the on/off
// rule of the game-wide variables): rounded to nearest, set when the result
// is above 0.5 (so -1 and 0.5 clear and 0.6 sets).
bool BuiltinVar_FlagNotZero(double d);
bool BuiltinVar_FlagAtLeastOne(double d);

// Per-instance variables reached with a self that is not an instance (a
// struct, a method, none): a read gives undefined, a write raises
// "unable to set built in variable %s" with the name registered for that
// setter and fails. Never a read of an instance field through another kind.
CInstance* BuiltinVar_ReadSelf(VXObjectBase* self, RValue* out);
bool BuiltinVar_RefuseSelf(BuiltinVariableSetter setter);

// Result forms for a getter's value (released first where it may hold a
// reference).
bool BuiltinVar_Undefined(RValue* out);
void BuiltinVar_String(RValue* out, const char* text);
void BuiltinVar_Int64(RValue* out, int64_t v);
void BuiltinVar_Bool(RValue* out, bool b);

// The per-instance registrar, first of the table's two (x is id 0).
void Variable_BuiltIn_InitInstance();
// Registrars of the groups kept in their own files, called in place by the
// two main registrars.
void Variable_BuiltIn_InitPhysics();         // the phy_* instance variables
void Variable_BuiltIn_InitRoomVariables();   // room fields, backgrounds, views

// Values of the frame loop, above the instances and rooms, that two of the
// variables here show: delta_time (the last step's length in microseconds)
// and view_current (the view being drawn). The loop installs its readers at
// start-up; without them both read 0.
struct BuiltinVarFrameSource {
    int64_t (*stepDelta)() = nullptr;
    int (*viewCurrent)() = nullptr;
};
void BuiltinVar_SetFrameSource(const BuiltinVarFrameSource& source);
const BuiltinVarFrameSource& BuiltinVar_FrameSource();
