// The highscore table and its file "hiscore.dat".
#pragma once

// Ten default entries; at pre-initialisation and by highscore_clear.
void Score_Clear();
// Reads "hiscore.dat"; in the "HighScore.." group of the builtin
// registration, after Score_Clear.
void Score_ReadFile();
// Writes "hiscore.dat" when the table changed; at shutdown.
void Score_WriteFile();
