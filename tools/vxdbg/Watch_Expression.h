// The debugger's expression front end: a watch or a breakpoint condition
// as the user types it, compiled with the bytecode assembler (bcasm) and
// packed as the DebugExpression the runner binds (debug/Debug_Watch.h).
//
// The language is small:
//
//     numbers 1, 2.5, 1e3     strings "text" (\" \\ \n \t inside)
//     names   x  hspeed       read from self; self.x, other.x, global.x and
//                             local.x name the scope
//     a.b                     member b of the instance or struct a holds
//     f(a, b)                 a call of a script or a builtin
//     - a                     negation
//     * / %   + -             arithmetic (in that precedence)
//     == != < <= > >=         comparisons (a bool)
//     ( a )                   grouping
//
// Every value is a whole script value on the interpreter's stack; the
// code leaves exactly one, the expression's result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The .vxasm text of an expression, with the variable kind (0 instance, 1
// global, 2 local) of each variable reference in order. False with *error
// when the text is not an expression of the language.
bool WatchExpression_Compile(const std::string& expression, std::string* assembly, std::vector<int32_t>* kinds,
                             std::string* error);

// The whole DebugExpression: the typed text, the bytecode, the variable,
// function and string groups and the string fix-ups. A condition's
// function fix-ups name the call instruction (the runner writes the id
// 4 bytes further on); a watch's name the id's own word.
bool WatchExpression_Pack(const std::string& expression, bool condition, std::vector<uint8_t>* bytes,
                          std::string* error);
