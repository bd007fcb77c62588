// The layer list of a room record, and reading a room's "layers" from the
// manifest.
#pragma once
#include <json-c/json.h>

#include <string>

#include "GameData_Builder.h"

class DataOutput;

// Writes room.layers as a layer list at the output's position; an
// instance layer's positions become the ids the room's instances get
// (firstId for the first).
void ROOM_WriteLayers(const GameDataRoom& room, int32_t firstId, DataOutput& out);

// One entry of a room's "layers" list:
//   { "name": "Back", "id": 1, "kind": "instances", "depth": 100,
//     "xOffset": 0, "yOffset": 0, "hSpeed": 0, "vSpeed": 0, "visible": true,
//     "effect": { "type": "_filter_tint", "enabled": true,
//                 "parameters": [ { "kind": "colour", "name": "g_Tint", "value": "#FF0000FF" } ] },
//     "instances": [ 0, 2 ],                 positions in the room's "instances"
//     "background": { "visible": true, "foreground": false, "sprite": -1, "tileH": false,
//                     "tileV": false, "stretch": false, "colour": 4294967295,
//                     "imageIndex": 0, "imageSpeed": 1, "speedType": 0 },
//     "tiles": [ { "x": 0, "y": 0, "sprite": 0, "left": 0, "top": 0, "width": 16,
//                  "height": 16, "depth": 0, "id": 1, "scaleX": 1, "scaleY": 1, "colour": ... } ],
//     "sprites" / "sequences" / "particles": [ { "name": "s", "index": 0, "x": 0, "y": 0,
//                  "scaleX": 1, "scaleY": 1, "colour": ..., "speed": 1, "speedType": 0,
//                  "frame": 0, "angle": 0 } ],
//     "tilemap": { "tileset": 0, "width": 2, "height": 1, "tiles": [ 1, 2 ] } }
//   (or "fill": 1 in place of "tiles": that word in every cell; and
//   "rects": [ [x, y, w, h, word], ... ] set over either, or over empty
//   cells, each wholly inside the map)
// "kind" is "background", "instances", "assets", "tilemap", "effect" or a
// number. Unknown keys are refused (ManifestError, GameData_Json.h).
GameDataLayer GameData_ReadLayer(json_object* object, const std::string& where);
