// The temporary folder, taken once at start-up and kept for the run.
#pragma once
#include <string>

// Once at pre-initialisation: the environment variable temp, else tmp,
// else TMPDIR, else /tmp; no separator is added.
void TempDir_Init();
// The folder TempDir_Init took ("" before it ran).
std::string TempDir_Get();
