// The rollback core's own diagnostics: a timestamped log that environment
// variables switch on, the assertion that stops the process when one of the
// core's invariants breaks, and the reader of those variables. Nothing here
// depends on the rest of the engine but the message box and the
// error settings that say whether a box may be shown.
//
// Log switches (read once per process, at the first log call):
//   rollback_log       on when its value reads as a non-zero number (like
//                      atol) or as "true" in any case
//   rollback_log_file  then lines go to "log-<pid>.log" in the working
//                      folder (flushed per line) instead of standard output
// Every line starts with the seconds and milliseconds since the first line
// ("%d.%03d : ").
#pragma once
#include <cstdint>

// True when the variable is set and reads as on (see above). Values of 1024
// bytes or more read as off.
bool Rollback_EnvFlag(const char* name);

// One log line; the format carries its own line end.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops the process: logs "Rollback check failed: <expression> at
// <file>:<line> (process <pid>)", shows it in a box where a person can close
// one (else writes it on the standard error stream) and exits with code 1.
[[noreturn]] void Rollback_Assert(const char* expression, const char* file, int line);
// The box: a warning captioned "Rollback Assertion Failed" with no owner
// window; false when none was shown (headless, errors printed, no display).
bool Rollback_ShowAssertBox(const char* text);

// Checks a core invariant; the expression text is the condition as written.
#define ROLLBACK_CHECK(condition, file) \
    do { \
        if (!(condition)) Rollback_Assert(#condition, file, __LINE__); \
    } while (0)

// The debugger break after a sync-test mismatch: SIGTRAP only when a tracer
// is attached, else nothing.
void Rollback_DebugBreak();

// For tests: the log's clock in milliseconds (null: the monotonic clock),
// and forgetting the decisions taken so far (the switches are read again at
// the next line, the file is closed, the start time taken anew).
using RollbackLogClock = uint32_t (*)();
void Rollback_SetLogClock(RollbackLogClock clock);
void Rollback_ResetLog();
