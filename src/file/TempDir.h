// The temporary folder.
#pragma once

// Once at pre-initialisation: the folder from the environment variable
// temp, else tmp; kept for the run.
void TempDir_Init();
