// Starting a new process of a program (game_change): the program's path and
// the launch parameters become an argument vector, never a command line for
// a shell, so no text of the parameters is ever interpreted as a command.
// Main thread only.
#pragma once
#include <string>
#include <vector>

// Splits launch parameters into arguments: blanks separate them, a double
// quote starts or ends a stretch in which blanks are kept, and a backslash
// before a double quote gives the quote itself.
std::vector<std::string> Process_SplitParameters(const char* parameters);

// Starts the program (the running executable when program is empty) with
// the parameters, in the working directory: the current directory joined
// with workingDirectory (an absolute workingDirectory stands alone). With
// wait, returns once the process has ended; otherwise the process is
// reaped in the background. False, after
// "CreateProcess() failed with error code: 0x%x\n" on the main console,
// when it could not be started.
bool Process_Launch(const char* program, const char* parameters, const char* workingDirectory, bool wait);
