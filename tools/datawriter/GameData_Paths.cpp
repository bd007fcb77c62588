// Paths: the manifest's "paths" and the "PATH" chunk.
//
// Chunk: {u32 count, count offsets of path records, 0 for an empty slot}.
// Record: name offset, kind, closed (non-zero: closed), precision, point count, then
// the points, each x, y, speed as floats.
//
// Manifest: "paths": [ { "name", "kind": 0 straight / 1 smooth, "closed",
// "precision", "points": [ [x, y, speed], ... ] } ]; a null entry is an
// empty slot.
#include <cmath>
#include <limits>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Json.h"
#include "GameData_Manifest.h"
#include "GameData_Output.h"

namespace {

// Reads the manifest's paths into optional entries and writes them as a chunk whose slots keep the
// list's numbering. Each reader passes its key path down to the next, so an error names the exact
// value, and the first one throws ManifestError. An empty optional made from a null entry is what
// the writer later recognises as an empty slot.
float Real(json_object* value, const std::string& key)
{
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw ManifestError(Quoted(key) + " must be a number");
    const double d = json_object_get_double(value);
    if (!std::isfinite(d)) throw ManifestError(Quoted(key) + " must be a finite number");
    return float(d);
}

GameDataPoint ReadPoint(json_object* value, const std::string& key)
{
    // The length must be exactly 3, so a point cannot leave out its speed.
    if (!json_object_is_type(value, json_type_array) || json_object_array_length(value) != 3)
        throw ManifestError(Quoted(key) + " must be a list of 3: x, y, speed");
    // Braces evaluate their items from left to right, so the first bad coordinate is the one
    // reported.
    return {Real(json_object_array_get_idx(value, 0), key + "[0]"),
            Real(json_object_array_get_idx(value, 1), key + "[1]"),
            Real(json_object_array_get_idx(value, 2), key + "[2]")};
}

// Takes the keys in any order and throws on an unknown one. Keys left out keep the values
// GameDataPath was constructed with.
GameDataPath ReadPath(json_object* object, const std::string& where)
{
    if (!json_object_is_type(object, json_type_object)) throw ManifestError(where + " must be an object or null");
    GameDataPath path;
    json_object_object_foreach(object, name, value)
    {
        const std::string key = where + "." + name;
        const std::string field = name;
        if (field == "name") {
            path.name = ReadString(value, key);
        } else if (field == "kind") {
            // The limits span the whole unsigned 32-bit range, so values beyond the two documented
            // kinds pass through to the file.
            path.kind = uint32_t(ReadInteger(value, key, 0, std::numeric_limits<uint32_t>::max()));
        } else if (field == "closed") {
            path.closed = ReadBool(value, key) ? 1 : 0;
        } else if (field == "precision") {
            path.precision = uint32_t(ReadInteger(value, key, 0, std::numeric_limits<uint32_t>::max()));
        } else if (field == "points") {
            if (!json_object_is_type(value, json_type_array)) throw ManifestError(Quoted(key) + " must be a list");
            for (size_t i = 0; i < json_object_array_length(value); ++i)
                path.points.push_back(
                    ReadPoint(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]"));
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    // Checked after the loop since the name may come last; an empty text counts as missing.
    if (path.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return path;
}

}  // namespace

std::vector<std::optional<GameDataPath>> GameData_ReadPaths(json_object* list, const std::string& key)
{
    if (!json_object_is_type(list, json_type_array)) throw ManifestError(Quoted(key) + " must be a list");
    std::vector<std::optional<GameDataPath>> paths;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* entry = json_object_array_get_idx(list, i);
        // json-c gives a null pointer for a JSON null. An empty entry is added instead of skipping
        // it, so later paths keep their index.
        if (!entry) paths.emplace_back();
        else paths.emplace_back(ReadPath(entry, key + "[" + std::to_string(i) + "]"));
    }
    return paths;
}

// Lays out the offset table by hand where other chunks use RecordList, because RecordList would
// point each entry at a record and an empty slot must stay 0. The count includes the empty slots:
// path, null, path gives a count of 3 and a table whose second offset is 0.
void PATH_Write(const GameDataBuilder& game, DataOutput& out)
{
    const uint32_t count = uint32_t(game.paths.size());
    out.U32(count);
    const uint32_t table = out.Position();
    out.Zeros(4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!game.paths[i]) continue;
        const GameDataPath& path = *game.paths[i];
        // Patched just before the record's first field, so the offset points at the name.
        out.Patch32(table + 4 * i, out.Position());
        out.OptionalStringRef(path.name);
        out.U32(path.kind);
        out.U32(path.closed);
        out.U32(path.precision);
        out.I32(int32_t(path.points.size()));
        for (const GameDataPoint& p : path.points) {
            out.F32(p.x);
            out.F32(p.y);
            out.F32(p.speed);
        }
    }
}
