// Reading a room's "layers" from manifest.json (see GameData_RoomLayers.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "GameData_Json.h"
#include "GameData_RoomLayers.h"

namespace {

using Error = ManifestError;

// The bounds are int32_t's own, so a value within them passes through the cast unchanged. Negative
// numbers are accepted, which coordinates and depths need.
int32_t Int(json_object* value, const std::string& key)
{
    return int32_t(ReadInteger(value, key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Takes 0 to 4294967295. Colours and tile words go through here rather than Int, because a word
// with its top bit set, such as 4294967295, is past int32_t's range.
uint32_t Word(json_object* value, const std::string& key)
{
    return uint32_t(ReadInteger(value, key, 0, std::numeric_limits<uint32_t>::max()));
}

float Float(json_object* value, const std::string& key)
{
    // The type is tested first because json_object_get_double also converts strings and booleans,
    // so "12" in quotes would otherwise pass as a number. Whole numbers are a separate JSON type
    // and must be let in by name.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw Error(Quoted(key) + " must be a number");
    const double d = json_object_get_double(value);
    // A literal too large for a double, such as 1e999, can arrive as infinity, so the type test
    // alone is not enough.
    if (!std::isfinite(d)) throw Error(Quoted(key) + " must be a finite number");
    return float(d);
}

// Must run before json_object_object_foreach, which reads the value's members without testing its
// type. A JSON null is a null pointer in json-c and is refused here as well.
void Object(json_object* value, const std::string& key)
{
    if (!json_object_is_type(value, json_type_object)) throw Error(Quoted(key) + " must be an object");
}

// Calls read once for each element, in list order, with the element and its own path: the third
// entry of "tiles" gets a key ending in "tiles[2]". The elements' types are not looked at here, so
// read has to check them; an empty list calls nothing.
template <class Read>
void List(json_object* value, const std::string& key, Read read)
{
    if (!json_object_is_type(value, json_type_array)) throw Error(Quoted(key) + " must be a list");
    const size_t n = json_object_array_length(value);
    for (size_t i = 0; i < n; ++i) read(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]");
}

// A number is taken as it stands, so kinds without a name here, such as 5, can still be given.
// Names must match exactly, including case. The kind is not compared with the contents the layer
// goes on to list.
uint32_t Kind(json_object* value, const std::string& key)
{
    if (json_object_is_type(value, json_type_int)) return Word(value, key);
    const std::string kind = ReadString(value, key);
    if (kind == "background") return 1;
    if (kind == "instances") return 2;
    if (kind == "assets") return 3;
    if (kind == "tilemap") return 4;
    if (kind == "effect") return 6;
    throw Error(Quoted(key) + " must be background, instances, assets, tilemap, effect or a number");
}

// "value" is read as a string whatever "kind" says, and the two are not checked against each
// other, so the keys may come in any order.
GameDataLayerParameter Parameter(json_object* object, const std::string& where)
{
    Object(object, where);
    GameDataLayerParameter p;
    json_object_object_foreach(object, name, value)
    {
        // The macro gives name as a char pointer; copying it to a std::string makes the
        // comparisons below go by content, not by address. key is built from field, so field has
        // to be declared first.
        const std::string field = name, key = where + "." + field;
        if (field == "kind") {
            const std::string kind = ReadString(value, key);
            if (kind == "number") p.kind = 0;
            else if (kind == "colour") p.kind = 1;
            else if (kind == "sampler") p.kind = 2;
            else throw Error(Quoted(key) + " must be number, colour or sampler");
        } else if (field == "name") {
            p.name = ReadString(value, key);
        } else if (field == "value") {
            p.value = ReadString(value, key);
        } else {
            throw Error("unknown key " + Quoted(key));
        }
    }
    return p;
}

// Writes straight into the layer, since the effect's settings are the layer's own fields and not a
// separate struct. Parameters are appended in the order listed.
void Effect(json_object* object, const std::string& where, GameDataLayer& layer)
{
    Object(object, where);
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "type") layer.effectType = ReadString(value, key);
        else if (field == "enabled") layer.effectEnabled = ReadBool(value, key);
        else if (field == "parameters")
            List(value, key, [&](json_object* p, const std::string& at) { layer.parameters.push_back(Parameter(p, at)); });
        else throw Error("unknown key " + Quoted(key));
    }
}

// Starts from the struct's defaults and overwrites just the keys present. "sprite" is a number
// here, not a sprite's name.
GameDataLayerBackground Background(json_object* object, const std::string& where)
{
    Object(object, where);
    GameDataLayerBackground b;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "visible") b.visible = ReadBool(value, key);
        else if (field == "foreground") b.foreground = ReadBool(value, key);
        else if (field == "sprite") b.sprite = Int(value, key);
        else if (field == "tileH") b.tileH = ReadBool(value, key);
        else if (field == "tileV") b.tileV = ReadBool(value, key);
        else if (field == "stretch") b.stretch = ReadBool(value, key);
        else if (field == "colour") b.colour = Word(value, key);
        else if (field == "imageIndex") b.imageIndex = Float(value, key);
        else if (field == "imageSpeed") b.imageSpeed = Float(value, key);
        else if (field == "speedType") b.speedType = Int(value, key);
        else throw Error("unknown key " + Quoted(key));
    }
    return b;
}

GameDataLayerTile Tile(json_object* object, const std::string& where)
{
    Object(object, where);
    GameDataLayerTile t;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "x") t.x = Int(value, key);
        else if (field == "y") t.y = Int(value, key);
        else if (field == "sprite") t.sprite = Int(value, key);
        else if (field == "left") t.left = Int(value, key);
        else if (field == "top") t.top = Int(value, key);
        else if (field == "width") t.width = Int(value, key);
        else if (field == "height") t.height = Int(value, key);
        else if (field == "depth") t.depth = Int(value, key);
        else if (field == "id") t.id = Int(value, key);
        else if (field == "scaleX") t.scaleX = Float(value, key);
        else if (field == "scaleY") t.scaleY = Float(value, key);
        else if (field == "colour") t.colour = Word(value, key);
        else throw Error("unknown key " + Quoted(key));
    }
    return t;
}

// One reader serves three of a layer's lists, "sprites", "sequences" and "particles", so all three
// accept the same keys.
GameDataLayerAsset Asset(json_object* object, const std::string& where)
{
    Object(object, where);
    GameDataLayerAsset a;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "name") a.name = ReadString(value, key);
        else if (field == "index") a.index = Int(value, key);
        else if (field == "x") a.x = Int(value, key);
        else if (field == "y") a.y = Int(value, key);
        else if (field == "scaleX") a.scaleX = Float(value, key);
        else if (field == "scaleY") a.scaleY = Float(value, key);
        else if (field == "colour") a.colour = Word(value, key);
        else if (field == "speed") a.speed = Float(value, key);
        else if (field == "speedType") a.speedType = Int(value, key);
        else if (field == "frame") a.frame = Float(value, key);
        else if (field == "angle") a.angle = Float(value, key);
        else throw Error("unknown key " + Quoted(key));
    }
    return a;
}

// "fill": one tile word for every cell, in place of "tiles". "rects":
// [column, row, columns, rows, word] blocks laid over the cells after that
// (cells neither gives hold 0); a block past the map's edge is refused.
void Tilemap(json_object* object, const std::string& where, GameDataLayer& layer)
{
    Object(object, where);
    // Optional, so that "fill": 0 can be told from no "fill" at all.
    std::optional<uint32_t> fill;
    // Blocks are collected here and laid only after the loop, because "rects" may come before
    // "width", "height", "tiles" or "fill" in the object. 64-bit numbers hold a full tile word and
    // keep the sums in the edge test from overflowing.
    std::vector<std::array<int64_t, 5>> rects;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "tileset") layer.tileset = Int(value, key);
        else if (field == "width") layer.width = int32_t(ReadInteger(value, key, 0, 65536));
        else if (field == "height") layer.height = int32_t(ReadInteger(value, key, 0, 65536));
        else if (field == "tiles")
            List(value, key, [&](json_object* w, const std::string& at) { layer.tileWords.push_back(Word(w, at)); });
        else if (field == "fill") fill = Word(value, key);
        else if (field == "rects")
            List(value, key, [&](json_object* r, const std::string& at) {
                std::array<int64_t, 5> rect{};
                size_t n = 0;
                List(r, at, [&](json_object* v, const std::string& vat) {
                    // Tested before the store, so a sixth number throws instead of writing past
                    // the array.
                    if (n >= rect.size()) throw Error(Quoted(at) + " has more than 5 numbers");
                    // The first four numbers are cell positions and sizes, limited to 65536 like
                    // the map's sides; the fifth is a tile word and may use all 32 bits.
                    rect[n] = n == 4 ? int64_t(Word(v, vat)) : ReadInteger(v, vat, 0, 65536);
                    ++n;
                });
                if (n != rect.size()) throw Error(Quoted(at) + " needs 5 numbers");
                rects.push_back(rect);
            });
        else throw Error("unknown key " + Quoted(key));
    }
    // Waits until the loop is over, when the width and height are known wherever they stood in the
    // object.
    if (fill) {
        // An empty "tiles" list counts as not given, so it may stand beside "fill".
        if (!layer.tileWords.empty()) throw Error(Quoted(where) + " gives both \"tiles\" and \"fill\"");
        // Each side is widened before multiplying: 65536 by 65536 is 4294967296, which does not
        // fit in int32_t.
        layer.tileWords.assign(size_t(layer.width) * size_t(layer.height), *fill);
    }
    if (rects.empty()) return;
    // With neither "tiles" nor "fill", the blocks are laid over a map of zeros.
    if (layer.tileWords.empty()) layer.tileWords.assign(size_t(layer.width) * size_t(layer.height), 0);
    for (size_t i = 0; i < rects.size(); ++i) {
        const auto& [x, y, w, h, word] = rects[i];
        // On a map 10 wide, a block at column 8 may be 2 wide (8 + 2 = 10) but not 3. The error
        // names the block by its place in the list.
        if (x + w > layer.width || y + h > layer.height)
            throw Error(Quoted(where + ".rects[" + std::to_string(i) + "]") + " lies past the map's edge");
        // Cells are stored row by row: with a width of 10, row 2, column 3 is word 23. Blocks are
        // laid in list order, so where two overlap the later one wins; one with no rows or no
        // columns changes nothing.
        for (int64_t r = y; r < y + h; ++r)
            for (int64_t c = x; c < x + w; ++c) layer.tileWords[size_t(r) * size_t(layer.width) + size_t(c)] = uint32_t(word);
    }
}

}  // namespace

// Reads one layer, handing each nested object or list to its reader with a longer path, so an
// error names the exact value at fault. Errors leave as exceptions and the layer is returned by
// value, so the caller never receives a half-read one.
GameDataLayer GameData_ReadLayer(json_object* object, const std::string& where)
{
    Object(object, where);
    GameDataLayer layer;
    // "tiles" at this level lists separately placed tiles and fills layer.tiles; the "tiles"
    // inside "tilemap" are grid cells and fill layer.tileWords.
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "name") layer.name = ReadString(value, key);
        else if (field == "id") layer.id = Int(value, key);
        else if (field == "kind") layer.kind = Kind(value, key);
        else if (field == "depth") layer.depth = Int(value, key);
        else if (field == "xOffset") layer.xOffset = Float(value, key);
        else if (field == "yOffset") layer.yOffset = Float(value, key);
        else if (field == "hSpeed") layer.hSpeed = Float(value, key);
        else if (field == "vSpeed") layer.vSpeed = Float(value, key);
        else if (field == "visible") layer.visible = ReadBool(value, key);
        else if (field == "effect") Effect(value, key, layer);
        else if (field == "background") layer.background = Background(value, key);
        else if (field == "instances")
            List(value, key, [&](json_object* i, const std::string& at) {
                // Instances are given as plain numbers, not objects, and negative ones are outside
                // the range asked for.
                layer.instances.push_back(int32_t(ReadInteger(i, at, 0, std::numeric_limits<int32_t>::max())));
            });
        else if (field == "tiles")
            List(value, key, [&](json_object* t, const std::string& at) { layer.tiles.push_back(Tile(t, at)); });
        else if (field == "sprites")
            List(value, key, [&](json_object* a, const std::string& at) { layer.sprites.push_back(Asset(a, at)); });
        else if (field == "sequences")
            List(value, key, [&](json_object* a, const std::string& at) { layer.sequences.push_back(Asset(a, at)); });
        else if (field == "particles")
            List(value, key, [&](json_object* a, const std::string& at) { layer.particles.push_back(Asset(a, at)); });
        else if (field == "tilemap") Tilemap(value, key, layer);
        else throw Error("unknown key " + Quoted(key));
    }
    return layer;
}
