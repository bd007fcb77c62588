// Watches and breakpoint conditions: expressions the remote debugger
// compiled to bytecode, bound to the running game and evaluated in a
// throw-away activation with error reports suppressed.
//
// An expression arrives as a DebugExpression:
//
//     text     the expression as typed (read and dropped)
//     u32 S, then S bytes of bytecode
//     u32 V, V variable groups: text name, u32 K, K x {u32 kind, u32 offset}
//     u32 F, F function groups: text name, u32 K, K x {u32 offset}
//     u32 T, T texts (the expression's own string table, index 0 first)
//     u32 U, U x {u32 offset}
//
// (a text is a u32 count with its NUL, then that many bytes). Fix-ups are
// applied in the order read: a variable writes its id into the low 27 bits
// of the word at offset + 4 (the top 5 bits stay); a function writes its id
// over the word at offset in a watch, at offset + 4 in a condition; a
// string turns the word at offset - 4 into 0xC0070000, the push of the
// debugger string whose index the operand holds.
//
// Everything in it is the debugger's: every count is checked against the
// bytes left before anything is allocated, every fix-up must land inside
// the code, and the bound code passes the bytecode verifier (with the
// expression's strings and no try blocks) before it runs. One that the
// verifier refuses (it names a variable or function the game lacks, say)
// answers "Unable to evaluate", as an error raised in it would; one cut
// short or with a fix-up outside its code answers undefined. As a
// condition, either stops.
//
// Evaluations do not nest: a watch reached while one runs answers
// undefined and a condition counts as met. A script exception escaping the
// evaluated code is caught there (undefined; a condition stops).
//
// Main thread, or the debugger link's thread while the main thread is held
// in a modal dialog (never both).
#pragma once
#include <cstdint>
#include <vector>

#include "script/RValue.h"

class IBuffer;
class CInstance;
struct RefString;

// Command 10: u32 N, then N x {u32 watch id, DebugExpression}. The reply
// gets N as received, then per watch its id and the value encoding of its
// result. The loop stops where the request's bytes end.
void Debug_EvaluateWatches(IBuffer* request, IBuffer* reply);

// A breakpoint's condition: its bytes (copied), bound and verified on the
// first evaluation and kept so for the breakpoint's life; one that is
// malformed or refused is bound again at each evaluation.
struct DebugCondition;
DebugCondition* Debug_NewCondition(const uint8_t* bytes, int32_t size);
// Freed at once, or when its evaluation under way ends.
void Debug_FreeCondition(DebugCondition* condition);
// True when the game should stop there: an error, a malformed or refused
// expression, an evaluation already running, or a value above 0.5 as a
// number (a real, bool, int32 or int64; any other kind does not hold).
bool Debug_ConditionHolds(DebugCondition* condition);
// The same for bytes evaluated once.
bool Debug_ConditionHolds(const uint8_t* bytes, int32_t size);

// One expression read from `in` and evaluated (function ids at offset + 4
// when `condition`). *failed: an error, a throw, a malformed or refused
// expression, or a nested evaluation. The result is the caller's to
// release.
RValue Debug_EvaluateExpression(IBuffer* in, bool condition, bool* failed);

// Binding alone (tests, the fuzz target): the code of one expression read
// from `in` with its fix-ups applied. False when it breaks off before its
// counts or a fix-up falls outside the code.
bool Debug_BindExpression(IBuffer* in, bool condition, std::vector<uint8_t>* code);

// The debugger string `index` of the expression being evaluated, as a new
// string record; null outside an evaluation or past its table.
RefString* Debug_StringEntry(uint32_t index);
// The same text itself (the evaluation owns it); null as above.
const char* Debug_StringText(uint32_t index);

// The instance watches run in when no script is stopped: id 0, object 0,
// in no room, made on first use and kept for the run.
CInstance* Debug_WatchInstance();
// The slot lets the watch instance go to the collector (tests that free
// every object between cases); the next evaluation makes a new one.
void Debug_ReleaseWatchInstance();

// True while an evaluation runs.
bool Debug_Evaluating();
