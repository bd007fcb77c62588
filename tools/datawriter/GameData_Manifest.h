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
//         "index": 3, "speed": 60, "persistent": false, "colour": "#203040",
//         "creationCode": "<compiled name>",
//         "instances": [ { "x": 64, "y": 32, "object": "obj_player",
//                          "creationCode": "<compiled name>" } ] }
//     ],
//     "objects": [
//       { "name": "obj_player", "index": 4, "parent": "obj_actor", "depth": 0, "sprite": "spr_player",
//         "visible": true, "solid": false, "persistent": false,
//         "events": [ { "type": 0, "subtype": 0,
//                       "code": "dvl_Object_obj_player_Create_0" } ] }
//     ],
//     "scripts": [ { "name": "scr_move", "code": "dvl_Script_scr_move" } ],
//       (an event or a script may give "bytecode": "bytecode/x.vxasm", a
//        file of the folder, in place of "code": the writer assembles it
//        into a bytecode entry named as the compiled code would be,
//        dvl_Object_<object>_<Create|Step|...>_<subtype> or dvl_Script_<name>)
//     "globalScripts": [ "dvl_GlobalScript_scr_move" ],
//     "gameEndScripts": [ ... compiled names ... ],
//     "functions": [ "show_debug_message" ],
//     "globalVariables": [ "score" ], "variables": [ "hp" ],
//     "extensions": [
//       { "name": "ext_net", "version": "1.0.0", "owner": "",
//         "files": [ { "name": "libext_net.so", "kind": 1,
//                      "init": "ext_net_start", "final": "ext_net_stop",
//                      "functions": [ { "name": "net_send", "externalName": "net_send",
//                                       "kind": 12, "returnType": "real",
//                                       "arguments": [ "string", "real" ] } ] } ],
//         "options": [ { "name": "host", "value": "127.0.0.1", "kind": "string" } ] }
//     ],
//     "languages": { "entries": [ "greeting" ],
//                    "list": [ { "name": "English", "region": "en", "texts": [ "Hello" ] } ] },
//     "tags": { "names": [ "ui" ], "assets": [ { "kind": 1, "index": 3, "tags": [ "ui" ] } ] },
//     "textures": { "pageSize": 1024, "format": "qoif", "trim": true,
//                   "groups": [ { "name": "Default", "images": [ "images/a.png" ] },
//                               { "name": "atlas", "directory": "gfx", "extension": ".vxtex",
//                                 "external": true, "images": [ "images/b.png" ] } ],
//                   "fallback": "images/fallback.png" },
//     "sprites": [ { "name": "spr_player", "strip": "images/player.png", "frames": 4,
//                    "xorigin": 16, "yorigin": 16, "precise": false, "speed": 8, "speedType": 0,
//                    "nineSlice": { "left": 8, "top": 8, "right": 8, "bottom": 8,
//                                   "modes": [ 0, 0, 0, 0, 0 ] } } ],
//     "options": { "flags": 536870932, "scale": 100,
//                  "constants": [ { "name": "@@DrawColour", "value": "0xFF0000" } ] },
//     "sounds": [ { "name": "snd_tone", "flags": 101, "volume": 1, "group": 0,
//                   "sine": { "frequency": 440, "seconds": 0.5, "amplitude": 0.5 } },
//                 { "name": "snd_hit", "file": "hit.wav" } ],
//     "audioGroups": [ "audiogroup_default", "audiogroup_music" ],
//     "particleSystems": [ { "name": "ps_fountain", "origin": [ 0, 0 ], "drawOrder": 0,
//                            "emitters": [ { "name": "jet", "enabled": true, "mode": 0, "number": 2,
//                                            "distribution": 0, "shape": 1, "region": [ 0, 0, 16, 4 ],
//                                            "type": { ... see GameData_Particles.cpp ... } } ] } ]
//   }
//
// Only "gameName", "rooms", each room's, object's and script's "name", an
// instance's "object" and an event's and a script's "code" are required;
// the rest keep GameDataBuilder's defaults. "colour" is "#RRGGBB". Code is
// named by compiled name and must be in the compiled-code table given with
// it (GameData_ReadCodeNames). An extension option's "value" is plain text
// (the writer encodes it); its "kind" is "boolean", "number" or "string". Unknown keys are refused, so that a misspelt
// key is not silently dropped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "GameData_Builder.h"

struct json_object;

// The manifest's "particleSystems" list (GameData_Particles.cpp); throws
// ManifestError naming the key.
std::vector<GameDataParticleSystem> GameData_ReadParticleSystems(json_object* list, const std::string& key);

// The manifest's "paths" list (GameData_Paths.cpp); a null entry is an
// empty slot. Throws ManifestError naming the key.
std::vector<std::optional<GameDataPath>> GameData_ReadPaths(json_object* list, const std::string& key);

// Objects and rooms may carry an "index", their place in their table; an
// entry without one follows the entry listed before it. Places no entry
// takes are filled with empty placeholders ("objPlaceholder<n>",
// "roomPlaceholder<n>"); two entries on one place, an index past 65535, a
// sprite name that resolves to no sprite, a parent that names no object,
// parents that form a loop and a persistent object placed more than once
// are refused. Errors name the manifest's line ("manifest.json:12: ...").
//
// Fills *game from <folder>/manifest.json, keeping its codeNames. On failure
// *error names the file and the offending key.
bool GameData_ReadManifest(const std::string& folder, GameDataBuilder* game, std::string* error);
// The line (from 1) of the value at `path` ("rooms[3].instances[0]") in a
// manifest's text, or of the deepest value on its way; 0 when none is.
int GameData_ManifestLine(std::string_view text, std::string_view path);
// The first key path of a list element ("objects[4].parent") that an error
// message names; empty when it names none.
std::string GameData_ManifestErrorPath(std::string_view message);

// The compiled-code table's names from a text file, one per line in code
// index order (the build writes it from the game code).
bool GameData_ReadCodeNames(const std::string& path, std::vector<std::string>* names,
                            std::string* error);
