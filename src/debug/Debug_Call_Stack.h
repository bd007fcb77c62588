// The interpreter's call stack and the members of script objects as the
// debugger sees them.
//
// Stack and callers (the paused snapshot, under its stack bit): u32
// argument count and the running function's arguments, then a counted list
// of frame records, newest first: for each interpreter run from the newest
// to the oldest, first (for every run but the newest) one record for that
// run's own current state, then one record per script call in progress in
// it, the innermost caller first, at most 100 of them per run. A record is
// the u64 code address (the bytecode's address), u32 position, self and
// other (object references), u32 argument count and the arguments, and the
// locals section of its locals object.
//
// Locals: a counted list of {s32 variable id, value} of an object's own
// members (unset map entries included).
//
// Members (command 8): a counted list of {name, value} of an object and
// then of each object along its prototype chain; the shared instance
// prototype and the static structs of functions ("[[Method]]") add nothing
// and the walk goes on behind them. Unset members are left out; an
// accessor shows the value its getter gives for the opened object.
//
// Run only while no instruction executes (between frames or in the paused
// loop), so frames and stacks hold still.
#pragma once
#include <cstdint>

class IBuffer;
class VXObjectBase;
struct VMActivation;

// The number of callers one interpreter run contributes at most.
constexpr int32_t kDebugFramesPerRun = 100;

// Disabled: the marker 0xFFFFFFFF alone.
void Debug_WriteCallStack(IBuffer* buffer, VMActivation* newest, bool enabled);
// No object, no members, or disabled: the zero count.
void Debug_WriteLocals(IBuffer* buffer, VXObjectBase* object, bool enabled);
void Debug_WriteMembers(IBuffer* buffer, VXObjectBase* object, bool enabled);

// Command 8: u32 count, then count u64 handles; answers the count, then
// per handle the handle, and 1 with the members of the live struct it
// names, or 0 (a zero handle, or one that names no live struct).
void Debug_AnswerMembers(IBuffer* reply, IBuffer* packet);
