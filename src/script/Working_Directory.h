// The working directory: the folder of the game data file, recorded once
// per process (the first recording wins) and shown to scripts as the
// builtin variable `working_directory`. The game-file loader records it
// with the data file's path. Main thread only.
#pragma once

// Records the folder of gameFilePath (up to and including its last '/', or
// else its last '\\'; "" with neither) unless one is recorded already, and
// prints it to the main console between two rules of '#'.
void WorkingDirectory_Init(const char* gameFilePath);
// The recorded folder; null while none is recorded.
const char* WorkingDirectory_Get();
// Forgets the recorded folder (the state between two passes of the entry
// loop).
void WorkingDirectory_Reset();
