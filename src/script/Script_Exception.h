// Script exceptions: runtime errors and script `throw`s travel as the native
// exception VXDVLException, which carries one script value. Compiled `try`
// blocks catch it; what escapes reaches the runner's outer catch sites,
// which hand the value to ReportUncaughtException.
//
// A runtime error (Error_Raise, unsuppressed) becomes an exception struct
// (VXDVLException_Create) once ScriptException_InstallErrorHooks has joined
// the error report to this file; before that the report is shown instead.
//
// The bytecode interpreter's side (pending exception, unwinding) has its
// state here too; its try records live in its frames (debug/VM_Call.h), and
// a value thrown while one of them has a catch travels natively to it.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/RValue.h"

class VXObjectBase;

// The native exception. It holds a counted copy of its value, released when
// the exception object goes; the value's object (if any) belongs to the
// collector, which does not run while an exception is in flight (collections
// happen only between frames).
class VXDVLException {
public:
    explicit VXDVLException(const RValue& value);
    VXDVLException(const VXDVLException& other);
    VXDVLException(VXDVLException&& other) noexcept;
    VXDVLException& operator=(const VXDVLException&) = delete;
    ~VXDVLException();

    const RValue& Value() const { return m_value; }

private:
    RValue m_value;
};

// Throws the value as a script exception (compiled code's `throw`).
[[noreturn]] void Script_Throw(const RValue& value);

// out (released first) := an exception struct: class "VXDVLException",
// members "message", "longMessage", "script", "line" (a real) and
// "stacktrace" (an array of the texts, innermost first; the real 0 when
// there are none), attributes 0; its
// prototype a fresh struct of class "[[VXDVLException]]" whose "toString"
// prints structs.
void VXDVLException_Create(RValue* out, const char* message, const char* longMessage, const char* script,
                           int line, const std::vector<std::string>& stackLines);

// Joins the error report to the script runtime: the report's call stack is
// the stack-trace list (Code_Frame.h) and unsuppressed runtime errors are
// thrown as exception structs. Called once the variable tables exist;
// ScriptException_RemoveErrorHooks undoes it (shutdown, tests).
void ScriptException_InstallErrorHooks();
void ScriptException_RemoveErrorHooks();

// The end of the game for an exception nothing caught: the user's handler
// (exception_unhandled_handler) decides the exit code when it is callable;
// otherwise the framed report is shown (Error_Show, abort) and the code is
// 1. Error suppression stays on for good afterwards. The code is stored and
// the exit action called with it (std::exit unless replaced); should the
// action return, so does this, with the code.
int ReportUncaughtException(const RValue& value);
// The process-ending step; tests replace it. Null restores std::exit.
void ScriptException_SetExitAction(void (*exitAction)(int code));
// What the runner's exit action throws: it unwinds the frame to the
// runner's entry, which shuts the game down in order. Code that may not let
// it pass (a destructor) catches it and finishes its own work.
struct ScriptFatalStop {};
// The exit code stored by the last ReportUncaughtException (0 before).
int ScriptException_ExitCode();

// The user's handler of uncaught exceptions (undefined when none). The
// builtin "exception_unhandled_handler" sets it.
const RValue& ScriptException_Handler();
void F_ExceptionUnhandledHandler(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                 RValue* args);

// --- The interpreter's exception state.

// The error objects the interpreter throws: class "Error", the given
// prototype, members "message" (the text of the first argument, or empty),
// "name", "callstack" (empty) and under key 0 a struct whose "constructor"
// is the error object.
void JS_CreateError(const char* name, VXObjectBase* prototype, RValue* out, int argc, RValue* args);
// Makes a copy of the value the pending exception and unwinds.
void JS_Throw(const RValue& value);
// A "ReferenceError" with that message becomes the pending exception;
// unwinds.
void JS_ThrowReferenceError(const char* message);
// Unwinds to the interpreter's handler: when bytecode holds a try record
// with a catch (the probe below), or the value is an exception struct, the
// value is thrown natively; any other value is reported as "Unable to find
// a handler for exception %s\n" (with its "callstack" when it has one).
void VM_Unwind();
// The interpreter's answer whether a try record of bytecode would catch an
// exception raised now; installed at its start-up (null: never).
void ScriptException_SetHandlerProbe(bool (*probe)());
// The pending exception: whether one is pending, and its value.
bool VM_ExceptionPending();
const RValue& VM_PendingException();
// Clears the pending flag (a handler took the exception).
void VM_FinishCatch();
// Makes a counted copy of the value the pending exception without
// unwinding: a finally block runs with it pending, and "@@finish_finally@@"
// at the block's end continues it.
void VM_SetPendingException(const RValue& value);
// True while control leaves interpreter frames (Method_Invoke reads it).
bool VM_IsUnwinding();

// Forgets the handler, the pending exception and the stored exit code
// (shutdown and tests).
void ScriptException_Reset();
