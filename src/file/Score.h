// The highscore table and its file "hiscore.dat".
#pragma once
#include <cstdint>

// Ten default entries; at pre-initialisation and by highscore_clear.
void Score_Clear();
// Reads "hiscore.dat"; in the "HighScore.." group of the builtin
// registration, after Score_Clear.
void Score_ReadFile();
// Writes "hiscore.dat" when the table changed; at shutdown.
void Score_WriteFile();
// Inserts the entry in value order when it beats the lowest one.
void Score_Add(const char* name, int32_t value);
// Position 1 to 10; "" and 0 outside.
const char* Score_GetName(int position);
int32_t Score_GetValue(int position);
