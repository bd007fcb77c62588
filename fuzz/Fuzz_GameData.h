// What the loader's fuzz target and its seed writer share: the
// compiled-code table the target runs files against, and the games the
// seeds are written from.
#pragma once
#include <string>
#include <vector>

#include "GameData_Builder.h"

// The names of the target's compiled-code table, in code-index order.
const std::vector<std::string>& FuzzGame_CodeNames();
// Seed games: a game with every chunk the writer knows, in the newest
// format and in older ones, one that names a native library, and games
// without code.
std::vector<GameDataBuilder> FuzzGame_Seeds();
