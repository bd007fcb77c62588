// Calls and returns inside an activation, and the try records that catch
// script exceptions in bytecode.
//
// "call" reaches a builtin (id below 100000), a script (100000 up to
// 500000; 499999 takes the id from the stack) or an extension function
// (above 500000); callv calls a value: a method, or a number naming a
// builtin or a script. A script with bytecode runs in the same activation:
// VM_CallScript pushes a VMFrame below its arguments and switches the
// activation to the callee's code; "ret", "exit" and the end of the
// callee's code pop it (VM_PopFrame) and leave one 16-byte result where
// the first-pushed argument was. Every other target is called natively and
// its arguments are released and replaced by its result.
//
// Try records: the code's `call @@try_hook@@(2)` (catch offset, finally
// offset) links a record to the innermost frame; `@@try_unhook@@` removes
// the newest one, and popping a frame deletes all of its records. A script
// exception (VXDVLException) that reaches an activation's loop resumes at
// the catch offset of the newest record with a catch or a finally, popping
// the frames above it; the stack top is then the position the try block
// started at, with the exception value pushed there. A record with only a
// finally resumes at the finally with the exception still pending, and
// the block's "@@finish_finally@@" continues it; should the frame return
// first, the exception is dropped with it.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "debug/VM_Exec.h"

class CCode;
class VXObjectBase;

// The call instruction's handler (general handler 25) and the conversion's
// fast forms for a call by id.
uint8_t* VM_DoCall(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoRet(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);
uint8_t* VM_DoExit(uint32_t word, uint8_t* top, const uint8_t* operand, VMActivation* a);

// Pushes a frame for the code entry's call with n arguments at p (argument
// 0 at p) and switches the activation to it; returns the callee's stack
// top. Missing arguments up to the entry's declared count are padded with
// undefined. locals: borrowed when given; otherwise made (unless the code
// needs none) and freed by the return. On failure (no code, stack overflow)
// the activation is stopped and p comes back.
// self: the callee's self (null: the caller's), set once the frame holds
// the caller's. A constructor's code (flag bit 31) gives that self its
// static struct as prototype until the return.
// scriptName: the script's own name for the trace (null: the code entry's).
uint8_t* VM_CallScript(CCode* code, int32_t n, uint8_t* p, VMActivation* a, VXObjectBase* locals,
                       VXObjectBase* self = nullptr, const char* scriptName = nullptr);
// A new locals object of class "Locals" with count slots (unset), linked to
// no enclosing locals.
VXObjectBase* VM_NewLocalsObject(int32_t count);

// Code-entry flags the calls read: a locals object made by a method call
// outlives the return (the collector frees it), the code needs no locals
// object, the code is a constructor.
constexpr int32_t kCodeKeepsLocals = 2;
constexpr int32_t kCodeNoLocals = 4;
constexpr int32_t kCodeConstructor = INT32_MIN;
// Pops the innermost call frame without moving a value: restores the
// caller, frees the callee's own locals, deletes the frame's try records,
// releases the callee's arguments (left undefined). Returns where the
// callee's argument area ended (the result goes 16 bytes below). Requires
// a call depth above 0.
uint8_t* VM_PopFrame(VMActivation* a);
// Pops every call frame and deletes the bottom frame's try records (the
// end of an activation, however it ends).
void VM_PopAllFrames(VMActivation* a);

// True when a frame of any running activation has a try record with a
// catch or a finally: a script exception raised now is caught by bytecode.
bool VM_HasTryHandler();
// The exception reached the activation's loop: resumes at the newest catch
// (or finally) of its frames (popping those above) and gives the new top; null when the
// activation has none (its call frames are popped then).
uint8_t* VM_CatchException(VMActivation* a, const RValue& value);

// Releases what the running frame's operand stack holds from `keep` bytes
// above its start, as the stack stood before the instruction at offset,
// leaving the values that instruction takes and `keepTop` bytes on top
// (a result that moved elsewhere). The verifier's replay of the code tells
// which slots hold references. begun false: the instruction had not begun,
// its operands go too.
void VM_ReleaseOperands(VMActivation* a, int32_t offset, int32_t keep, int32_t keepTop, bool begun = true);
// The offset of the call instruction that ends at the program counter.
int32_t VM_CallOffsetBefore(const VMActivation* a);
// An activation stopped by an error: every frame's operands are released
// and its call frames popped. between: the innermost frame had not begun
// its next instruction.
void VM_ReleaseStoppedFrames(VMActivation* a, bool between);

// Records linked to the innermost frame of an activation (tests).
int32_t VM_TryRecordCount(const VMActivation* a);
// Try records alive in all (tests: none after every activation ends).
int32_t VM_TryRecordsAlive();
