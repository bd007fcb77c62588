// Reading a game's source folder: its "manifest.json" describes the game.
//
//   {
//     "gameName": "demo",              required: the save-area folder name
//     "displayName": "Demo",           window caption
//     "formatVersion": 17,             0 to 255
//     "majorVersion": 2,               2 or more: a version-2 data file
//     "gameSpeed": 60,                 frames per second (version-2 files)
//     "window": { "width": 640, "height": 480 },
//     "rooms": [                       at least one; play order as listed
//       { "name": "room_start", "caption": "", "width": 640, "height": 480,
//         "speed": 60, "persistent": false, "colour": "#203040" }
//     ]
//   }
//
// Only "gameName", "rooms" and each room's "name" are required; the rest
// keep GameDataBuilder's defaults. "colour" is "#RRGGBB". Unknown keys are
// refused, so that a misspelt key is not silently dropped.
#pragma once
#include <string>

#include "GameData_Builder.h"

// Fills *game from <folder>/manifest.json. On failure *error names the file
// and the offending key.
bool GameData_ReadManifest(const std::string& folder, GameDataBuilder* game, std::string* error);
