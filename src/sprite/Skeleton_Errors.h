// Errors the skeleton-animation kit reported while the game data was read;
// start-up raises one runtime error for them once loading is done.
#pragma once

// Number of errors reported since the process started.
int Skeleton_GetErrorCount();
// Text of the last error, "" when there was none.
const char* Skeleton_GetLastError();
// Records one error (the text becomes the last error).
void Skeleton_ReportError(const char* text);
void Skeleton_ClearErrors();
