// Argument and result helpers shared by the game builtins.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class CInstance;
class VXObjectBase;

// result (released first) := the real d.
void Builtin_ResultReal(RValue& result, double d);
// result := a bool value (kind 13).
void Builtin_ResultBool(RValue& result, bool b);
// An instance result: its reference, or the real -4 (noone).
void Builtin_ResultInstance(RValue& result, const CInstance* instance);
// A target argument: an instance reference or instance value gives its id,
// anything else the 32-bit number (an object index, an instance id, -1 to
// -4).
int32_t Builtin_TargetArg(RValue* args, int n);
// -1 self and -2 other become those instances' ids (noone when missing).
int32_t Builtin_ResolveTarget(int32_t target, VXObjectBase* self, VXObjectBase* other);
// -1 self and -2 other become those instances' ids when they are
// instances, and stay as they are otherwise.
int32_t Builtin_ResolveTargetIfInstance(int32_t target, VXObjectBase* self, VXObjectBase* other);
// The call passed argument n and it is not undefined.
bool Builtin_ArgGiven(int argc, RValue* args, int n);
