// Highscore table; filled in with the table and its file format.
#include "file/Score.h"

void Score_Clear() {}

void Score_ReadFile() {}

void Score_WriteFile() {}
