// Reading manifest.json into a GameDataBuilder (json-c).
#include "GameData_Manifest.h"

#include "GameData_Fonts.h"
#include "GameData_Json.h"
#include "GameData_RoomLayers.h"

#include <json-c/json.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// Owns the parsed document.
struct JsonDocument {
    // Null when the file can't be read or parsed. The values handed out by the readers are
    // borrowed from this tree, so a pointer kept for later, such as ReadGame's sprites and
    // tilesets, holds good only while this object lives.
    json_object* root;
    // Gives back the one reference json_object_from_file returned, which frees the whole tree,
    // also when a reader throws. json_object_put accepts null, so the early return for an
    // unreadable manifest needs no case of its own.
    ~JsonDocument() { json_object_put(root); }
};

// A number of 0 or more, for sizes, volumes, densities and the like; a value that may be negative
// goes through ReadSigned instead. Unlike ReadInteger there is no upper bound, so callers with
// one, such as the sine tone of ReadSound, test it themselves.
double ReadNumber(json_object* value, const std::string& key)
{
    // json-c gives 2 and 2.0 different types, so both have to be allowed or a whole number would
    // be refused where a fraction is expected.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw ManifestError(Quoted(key) + " must be a number");
    double number = json_object_get_double(value);
    // The parser takes NaN and Infinity as doubles, so finiteness needs its own test: NaN < 0 is
    // false and would pass the range check alone.
    if (!std::isfinite(number) || number < 0)
        throw ManifestError(Quoted(key) + " must be a number of 0 or more");
    return number;
}

// A finite number of either sign (positions, angles, gravity).
double ReadSigned(json_object* value, const std::string& key)
{
    // The two types are listed for the same reason as in ReadNumber: -90 and -90.5 are of
    // different json-c types.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw ManifestError(Quoted(key) + " must be a number");
    const double number = json_object_get_double(value);
    if (!std::isfinite(number)) throw ManifestError(Quoted(key) + " must be a finite number");
    return number;
}

// Held as 64-bit so that ReadInteger compares the full value with the bound before a caller
// narrows it to int32_t; a bound checked after the cast would come too late.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// The highest index an object or room may be given; below it, places no
// entry takes are filled with placeholders.
constexpr int64_t kMaxIndexedAsset = 65535;

// Returns the value itself so that a check can stand inside a call, as in ReadList. The text of
// what goes into the message as it is, so callers pass it already quoted where they want quotes. A
// JSON null arrives as a null pointer and is refused here too.
json_object* RequireObject(json_object* value, const std::string& what)
{
    if (!json_object_is_type(value, json_type_object))
        throw ManifestError(what + " must be an object");
    return value;
}

// Strings in listed order. Empty strings and repeats are let through; callers that mind them check
// for themselves. A wrong element is reported by position, so the third entry of "functions" is
// named functions[2].
std::vector<std::string> ReadStringList(json_object* array, const std::string& key)
{
    if (!json_object_is_type(array, json_type_array))
        throw ManifestError(Quoted(key) + " must be a list of names");
    std::vector<std::string> names;
    for (size_t i = 0; i < json_object_array_length(array); ++i)
        names.push_back(
            ReadString(json_object_array_get_idx(array, i), key + "[" + std::to_string(i) + "]"));
    return names;
}

// Calls read(element, "key[i]") for every element of a list.
template <class Read>
void ReadList(json_object* array, const std::string& key, Read&& read)
{
    if (!json_object_is_type(array, json_type_array))
        throw ManifestError(Quoted(key) + " must be a list");
    // The position becomes part of the path given to read, and nested lists extend it further,
    // which gives names such as rooms[0].instances[2].x. An element that is no object is refused
    // before read sees it; lists of plain strings or numbers therefore can't use this helper.
    for (size_t i = 0; i < json_object_array_length(array); ++i)
        read(RequireObject(json_object_array_get_idx(array, i),
                           key + "[" + std::to_string(i) + "]"),
             key + "[" + std::to_string(i) + "]");
}

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

// Two numbers [x, y].
std::pair<float, float> ReadPair(json_object* value, const std::string& key)
{
    // The type is tested first because the length may only be asked of an array. Three numbers are
    // refused just like one, rather than the extra being dropped.
    if (!json_object_is_type(value, json_type_array) || json_object_array_length(value) != 2)
        throw ManifestError(Quoted(key) + " must be a list of 2 numbers");
    // The braces fix the order, so x is read and reported before y. Both are narrowed to float
    // only after ReadSigned has checked them as doubles.
    return {float(ReadSigned(json_object_array_get_idx(value, 0), key)),
            float(ReadSigned(json_object_array_get_idx(value, 1), key))};
}

// One instance of a room. A key left out keeps the default of GameDataInstance. The object is kept
// by name here, since "objects" may stand after "rooms" in the manifest; CheckPersistentPlacements
// looks at that name once both are read.
GameDataInstance ReadInstance(json_object* object, const std::string& where)
{
    GameDataInstance instance;
    // The macro declares name and value and visits the keys in the order they stand in the file.
    // No branch may therefore count on another key having been read; a check that needs more than
    // one key belongs after the loop. The other readers follow the same pattern.
    json_object_object_foreach(object, name, value)
    {
        // The dotted path is more than decoration: GameData_ReadManifest hands the finished
        // message to GameData_ManifestErrorPath to find the line it is about, so a message should
        // keep naming its key in this form.
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "x")
            instance.x = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        else if (field == "y")
            instance.y = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        else if (field == "object")
            instance.object = ReadString(value, key);
        else if (field == "creationCode")
            instance.creationCode = ReadString(value, key);
        else if (field == "scale")
            std::tie(instance.scaleX, instance.scaleY) = ReadPair(value, key);
        else if (field == "angle")
            instance.angle = float(ReadSigned(value, key));
        else
            throw ManifestError("unknown key " + Quoted(key));
    }
    // A missing "object" and an empty string end up alike and are both refused.
    if (instance.object.empty()) throw ManifestError(where + " needs an \"object\"");
    return instance;
}

// A bytecode file of the game's folder (a .vxasm text), assembled into a
// bytecode entry of the given name.
void ReadBytecode(const std::string& folder, const std::string& file, const std::string& at,
                  const std::string& name, GameDataBuilder& game)
{
    // Two dots are refused wherever they stand in the name, so a file called a..b.vxasm fails as
    // well as ../b.vxasm. The test for an empty name comes before the look at its first character.
    if (file.find("..") != std::string::npos || file.empty() || file[0] == '/')
        throw ManifestError(Quoted(at) + " must name a file of the game's folder");
    // Opened as binary so that the text kept in entry.source has the file's own line ends.
    std::ifstream in(folder + "/" + file, std::ios::binary);
    if (!in) throw ManifestError(Quoted(at) + ": cannot read " + file);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameDataBytecode entry;
    entry.name = name;
    std::string error;
    // The message starts with the assembly file rather than a manifest key, since the fault lies
    // in that text. The entry is local until it has assembled, so a failed one isn't added to
    // game.bytecode.
    if (!Bcasm_Assemble(text, &entry.program, &error)) throw ManifestError(file + ": " + error);
    entry.source = text;
    game.bytecode.push_back(std::move(entry));
}

// The event names of the compiled names, by event type.
constexpr const char* kEventNames[] = {"Create",   "Destroy",    "Alarm",   "Step",    "Collision",
                                       "Keyboard", "Mouse",      "Other",   "Draw",    "KeyPress",
                                       "KeyRelease", "Trigger",  "CleanUp", "Gesture", "PreCreate"};

// *bytecode: the event's "bytecode" file, assembled by ReadObject once the
// object's name is known.
GameDataEvent ReadEvent(json_object* object, const std::string& where, std::string* bytecode)
{
    // The subtype may be negative but the type may not, because ReadObject uses the type as an
    // index into kEventNames.
    GameDataEvent event;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "type")
            event.type = int32_t(ReadInteger(value, key, 0, kInt32Max));
        else if (field == "subtype")
            event.subtype = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        else if (field == "code")
            event.code = ReadString(value, key);
        else if (field == "bytecode")
            *bytecode = ReadString(value, key);
        else
            throw ManifestError("unknown key " + Quoted(key));
    }
    // Comparing the two empty tests refuses both wrong cases at once: neither key given (true ==
    // true) and both given (false == false). An empty string counts as not given.
    if (event.code.empty() == bytecode->empty())
        throw ManifestError(where + " needs a \"code\" or a \"bytecode\"");
    // A bytecode event gets a name built from kEventNames, which has 15 entries for types 0 to 14;
    // type 15 with "bytecode" is refused here, while with "code" it passes. The cast makes a
    // negative number huge, so it would be refused too. ReadObject indexes the table without a
    // further check and depends on this one.
    if (!bytecode->empty() && size_t(event.type) >= std::size(kEventNames))
        throw ManifestError(where + ": event type " + std::to_string(event.type) + " cannot be bytecode");
    return event;
}

// An object's "physics": {"shape": "circle" | "box" | "polygon",
// "vertices": [[x, y], ...], "density", "restitution", "friction",
// "linearDamping", "angularDamping", "group", "sensor", "awake",
// "kinematic"}; physics is on for the object.
GameDataPhysics ReadPhysics(json_object* object, const std::string& where)
{
    // Needed here because the value comes straight from a key of the object; elements that come
    // through ReadList have been checked already.
    RequireObject(object, where);
    GameDataPhysics physics;
    // The key's presence is what counts: an object with "physics": {} gets physics with the
    // remaining fields at their defaults.
    physics.enabled = true;
    json_object_object_foreach(object, name, value)
    {
        const std::string key = where + "." + name;
        const std::string field = name;
        if (field == "shape") {
            const std::string shape = ReadString(value, key);
            // The manifest uses words and the record uses numbers, so a new shape needs both a
            // word here and a number. An unknown word throws instead of leaving the default shape
            // in place.
            if (shape == "circle") physics.shape = 0;
            else if (shape == "box") physics.shape = 1;
            else if (shape == "polygon") physics.shape = 2;
            else throw ManifestError(Quoted(key) + " must be \"circle\", \"box\" or \"polygon\"");
        } else if (field == "vertices") {
            if (!json_object_is_type(value, json_type_array))
                throw ManifestError(Quoted(key) + " must be a list of [x, y] pairs");
            // Vertices are appended in listed order, and a wrong one is named by its position, for
            // example objects[0].physics.vertices[2].
            for (size_t i = 0; i < json_object_array_length(value); ++i)
                physics.vertices.push_back(
                    ReadPair(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]"));
        } else if (field == "density") {
            physics.density = float(ReadNumber(value, key));
        } else if (field == "restitution") {
            physics.restitution = float(ReadNumber(value, key));
        } else if (field == "friction") {
            physics.friction = float(ReadNumber(value, key));
        } else if (field == "linearDamping") {
            physics.linearDamping = float(ReadNumber(value, key));
        } else if (field == "angularDamping") {
            physics.angularDamping = float(ReadNumber(value, key));
        } else if (field == "group") {
            // Negative groups are allowed. The bounds are those of a signed 16-bit number although
            // the field is read into 32 bits.
            physics.group = int32_t(ReadInteger(value, key, -32768, 32767));
        } else if (field == "sensor") {
            physics.sensor = ReadBool(value, key);
        } else if (field == "awake") {
            physics.awake = ReadBool(value, key);
        } else if (field == "kinematic") {
            physics.kinematic = ReadBool(value, key);
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    return physics;
}

// "index": the object's place in the object table; see PlaceByIndex.
GameDataObject ReadObject(json_object* object, const std::string& where, std::optional<int64_t>* index,
                          const std::string& folder, GameDataBuilder& game)
{
    // The events' bytecode files are only noted while the keys are read and assembled after the
    // loop, because their entry names contain the object's name and "name" may stand after
    // "events".
    GameDataObject result;
    std::vector<std::pair<std::string, std::string>> bytecode;  // {file, key}
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            result.name = ReadString(value, key);
        } else if (field == "parent") {
            result.parent = ReadString(value, key);
        } else if (field == "depth") {
            result.depth = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        } else if (field == "sprite") {
            result.spriteName = ReadString(value, key);
        } else if (field == "visible") {
            result.visible = ReadBool(value, key);
        } else if (field == "solid") {
            result.solid = ReadBool(value, key);
        } else if (field == "persistent") {
            result.persistent = ReadBool(value, key);
        } else if (field == "managed") {
            result.managed = ReadBool(value, key);
        } else if (field == "physics") {
            result.physics = ReadPhysics(value, key);
        } else if (field == "index") {
            *index = ReadInteger(value, key, 0, kMaxIndexedAsset);
        } else if (field == "events") {
            ReadList(value, key, [&](json_object* e, const std::string& at) {
                // Stays empty for an event that has "code".
                std::string file;
                result.events.push_back(ReadEvent(e, at, &file));
                // An entry is added for each event, also with an empty file, so that bytecode[e]
                // belongs to result.events[e] in the loop below. Skipping the empty ones here
                // would shift the pairs.
                bytecode.emplace_back(file, at + ".bytecode");
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (result.name.empty()) throw ManifestError(where + " needs a \"name\"");
    // Runs after the name check, so an entry name can't be built from an empty object name.
    for (size_t e = 0; e < result.events.size(); ++e) {
        if (bytecode[e].first.empty()) continue;
        GameDataEvent& event = result.events[e];
        // The event's code becomes the name of the bytecode entry made on the next line, and that
        // shared string is what ties the two together. An object obj_ship with type 3 and subtype
        // 0 gives dvl_Object_obj_ship_Step_0. The type is within kEventNames because ReadEvent
        // refused the others.
        event.code = "dvl_Object_" + result.name + "_" + kEventNames[event.type] + "_" + std::to_string(event.subtype);
        ReadBytecode(folder, bytecode[e].first, bytecode[e].second, event.code, game);
    }
    return result;
}

// The script is returned for the caller to store, but a "bytecode" file is appended to
// game.bytecode from in here, so the call changes the game even before the script is added to it.
GameDataScript ReadScript(json_object* object, const std::string& where, const std::string& folder,
                          GameDataBuilder& game)
{
    GameDataScript script;
    std::string bytecode;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name")
            script.name = ReadString(value, key);
        else if (field == "code")
            script.code = ReadString(value, key);
        else if (field == "bytecode")
            bytecode = ReadString(value, key);
        else
            throw ManifestError("unknown key " + Quoted(key));
    }
    // The comparison binds tighter than the or: it refuses a script with neither or both of "code"
    // and "bytecode", in the same way as ReadEvent.
    if (script.name.empty() || script.code.empty() == bytecode.empty())
        throw ManifestError(where + " needs a \"name\" and a \"code\" or a \"bytecode\"");
    if (!bytecode.empty()) {
        // As for events, the script's code is the name of the assembled entry: a script scr_init
        // refers to dvl_Script_scr_init. It is set after the loop because the name may be read
        // after the file.
        script.code = "dvl_Script_" + script.name;
        ReadBytecode(folder, bytecode, where + ".bytecode", script.code, game);
    }
    return script;
}

// A timeline: {"name", "moments": [{"time", "code"}]}; a moment without
// "code" has none.
GameDataTimeline ReadTimeline(json_object* object, const std::string& where)
{
    GameDataTimeline timeline;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            timeline.name = ReadString(value, key);
        } else if (field == "moments") {
            // The inner loop needs names of its own (n, v, mkey, mfield), as the macro declares
            // its variables in the enclosing scope. Moments keep the order in which they are
            // listed.
            ReadList(value, key, [&](json_object* m, const std::string& at) {
                GameDataMoment moment;
                json_object_object_foreach(m, n, v)
                {
                    std::string mkey = at + "." + n;
                    std::string mfield = n;
                    if (mfield == "time") moment.time = int32_t(ReadInteger(v, mkey, kInt32Min, kInt32Max));
                    else if (mfield == "code") moment.code = ReadString(v, mkey);
                    else throw ManifestError("unknown key " + Quoted(mkey));
                }
                timeline.moments.push_back(moment);
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (timeline.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return timeline;
}

// A view's wish to follow an object, held until the objects have their final places. ReadRoom
// makes it, ReadRooms corrects the room, and ReadGame looks the name up and stores the object's
// index in the view.
struct ViewFollow {
    // The room is a position in the manifest's list when ReadRoom records it and a place in the
    // room table once ReadRooms has passed it on; the two differ as soon as a room has an "index".
    // The view is its position within that room and doesn't change.
    size_t room, view;
    std::string object;
};

// A view: { "view": [x, y, w, h], "port": [x, y, w, h], "border": [h, v],
//   "speed": [h, v], "follow": "obj_name", "enabled": true }.
GameDataView ReadView(json_object* object, const std::string& where, std::string* follow)
{
    RequireObject(object, where);
    GameDataView view;
    // A view that is listed is on unless it says "enabled": false.
    view.enabled = true;
    // Despite its name it reads exactly n whole numbers, 4 for the rectangles and 2 for border and
    // speed, each into the field at the same position of out. The order of the pointers in the
    // arrays below is therefore the order of the numbers in the manifest.
    auto four = [](json_object* value, const std::string& key, size_t n, int32_t* out[]) {
        if (!json_object_is_type(value, json_type_array) || json_object_array_length(value) != n)
            throw ManifestError(Quoted(key) + " must be a list of " + std::to_string(n) + " numbers");
        // The lower bound is -2147483647, one above the smallest int32_t. The list's own key is
        // used for each element, so the message doesn't tell which number was wrong.
        for (size_t i = 0; i < n; ++i)
            *out[i] = int32_t(ReadInteger(json_object_array_get_idx(value, i), key, -kInt32Max, kInt32Max));
    };
    json_object_object_foreach(object, name, value)
    {
        const std::string key = where + "." + name;
        const std::string field = name;
        if (field == "view") {
            int32_t* out[] = {&view.viewX, &view.viewY, &view.viewW, &view.viewH};
            four(value, key, 4, out);
        } else if (field == "port") {
            int32_t* out[] = {&view.portX, &view.portY, &view.portW, &view.portH};
            four(value, key, 4, out);
        } else if (field == "border") {
            int32_t* out[] = {&view.hborder, &view.vborder};
            four(value, key, 2, out);
        } else if (field == "speed") {
            int32_t* out[] = {&view.hspeed, &view.vspeed};
            four(value, key, 2, out);
        } else if (field == "follow") {
            *follow = ReadString(value, key);
        } else if (field == "enabled") {
            view.enabled = ReadBool(value, key);
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    return view;
}

// follows: (room, view, object name) of the views that follow an object;
// the room is its position in the list, `index`. *placed: its "index".
GameDataRoom ReadRoom(json_object* object, const std::string& where, size_t index, std::vector<ViewFollow>* follows,
                      std::optional<int64_t>* placed)
{
    RequireObject(object, where);
    GameDataRoom room;
    // The check at the end asks whether the manifest gave a name, and doesn't depend on what
    // GameDataRoom starts with.
    bool named = false;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            room.name = ReadString(value, key);
            named = !room.name.empty();
        } else if (field == "caption") {
            room.caption = ReadString(value, key);
        } else if (field == "width") {
            // Zero is refused for width and height, while the speed below may be 0.
            room.width = int32_t(ReadInteger(value, key, 1, kInt32Max));
        } else if (field == "height") {
            room.height = int32_t(ReadInteger(value, key, 1, kInt32Max));
        } else if (field == "speed") {
            room.speed = int32_t(ReadInteger(value, key, 0, kInt32Max));
        } else if (field == "persistent") {
            room.persistent = ReadBool(value, key);
        } else if (field == "physics") {
            room.physics = ReadBool(value, key);
        } else if (field == "gravity") {
            std::tie(room.gravityX, room.gravityY) = ReadPair(value, key);
        } else if (field == "pixelsToMetres") {
            room.pixelsToMetres = float(ReadNumber(value, key));
        } else if (field == "index") {
            *placed = ReadInteger(value, key, 0, kMaxIndexedAsset);
        } else if (field == "colour") {
            room.colour = ReadColour(value, key);
        } else if (field == "creationCode") {
            room.creationCode = ReadString(value, key);
        } else if (field == "instances") {
            ReadList(value, key, [&](json_object* i, const std::string& at) {
                room.instances.push_back(ReadInstance(i, at));
            });
        } else if (field == "layers") {
            ReadList(value, key, [&](json_object* l, const std::string& at) {
                room.layers.push_back(GameData_ReadLayer(l, at));
            });
        } else if (field == "views") {
            ReadList(value, key, [&](json_object* v, const std::string& at) {
                std::string follow;
                room.views.push_back(ReadView(v, at, &follow));
                // Views are appended first, so size() - 1 is the one just read. A view without
                // "follow", or with an empty one, records nothing and keeps the followObject it
                // started with.
                if (!follow.empty()) follows->push_back({index, room.views.size() - 1, follow});
            });
            // Tested after the whole list is read. The surplus does no harm, since the throw gives
            // up the room and the builder it was meant for.
            if (room.views.size() > 8) throw ManifestError(Quoted(key) + " holds more than eight views");
            // Bit 0 is set by the presence of "views" alone, even when the list is empty or its
            // views are all disabled. A room without the key keeps its flags.
            room.flags |= 1;
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (!named) throw ManifestError(where + " needs a \"name\"");
    return room;
}

// Writes straight into the header, so a width or height that is left out keeps the header's value.
void ReadWindow(json_object* object, GameDataHeader& header)
{
    RequireObject(object, "\"window\"");
    json_object_object_foreach(object, name, value)
    {
        std::string field = name;
        std::string key = "window." + field;
        if (field == "width")
            header.windowWidth = int32_t(ReadInteger(value, key, 1, kInt32Max));
        else if (field == "height")
            header.windowHeight = int32_t(ReadInteger(value, key, 1, kInt32Max));
        else
            throw ManifestError("unknown key " + Quoted(key));
    }
}

// Assets listed with an "index" take that place in their table; one
// without takes the place after the entry listed before it (0 for the
// first). Places that no entry takes are filled by makePlaceholder(place);
// two entries on one place are refused. Returns each listed entry's place.
template <class T, class Make>
std::vector<size_t> PlaceByIndex(std::vector<T>& listed, const std::vector<std::optional<int64_t>>& indices,
                                 const std::string& list, Make makePlaceholder)
{
    // Indexed by position in the manifest's list and holding positions in the finished table. For
    // three entries with indices none, 5 and none, the places are 0, 5 and 6, and the table grows
    // to 7 with placeholders at 1 to 4.
    std::vector<size_t> places(listed.size());
    // Maps a place to the listed entry that takes it. It has to be an ordered map, since the
    // table's size is read from its last key.
    std::map<int64_t, size_t> byPlace;
    int64_t next = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
        // An entry without an index continues from the one listed before it, not from the highest
        // so far: indices 2, 1 and none give the third entry place 2, which is taken, and the list
        // is refused.
        const int64_t place = indices[i].value_or(next);
        // Indices from the manifest are within the limit already, so this catches only counted
        // places: an entry without an index after one at 65535 would take 65536.
        if (place > kMaxIndexedAsset)
            throw ManifestError(list + "[" + std::to_string(i) + "] would take index " + std::to_string(place) +
                                ", past the last that can be filled (" + std::to_string(kMaxIndexedAsset) + ")");
        // emplace leaves an existing entry alone, so when fresh is false, at->second is still the
        // earlier holder and can be named in the message.
        const auto [at, fresh] = byPlace.emplace(place, i);
        if (!fresh)
            throw ManifestError(list + "[" + std::to_string(i) + "] takes index " + std::to_string(place) +
                                ", which " + list + "[" + std::to_string(at->second) + "] holds already");
        places[i] = size_t(place);
        next = place + 1;
    }
    // One more than the highest place taken, or 0 for an empty list, where rbegin must not be
    // used.
    const size_t count = byPlace.empty() ? 0 : size_t(byPlace.rbegin()->first) + 1;
    std::vector<T> table;
    table.reserve(count);
    // Walks the table in order and either moves the listed entry in or has a placeholder made. No
    // place is shared, so an entry is moved out once. While this runs, part of listed has been
    // emptied; makePlaceholder must therefore not look into that vector, and the callers gather
    // the names it needs beforehand.
    for (size_t place = 0; place < count; ++place) {
        const auto found = byPlace.find(int64_t(place));
        table.push_back(found == byPlace.end() ? makePlaceholder(place) : std::move(listed[found->second]));
    }
    // Replaces the caller's vector, so positions taken before the call are out of date from here
    // on and have to be translated through places.
    listed = std::move(table);
    return places;
}

// follows: (room, view, object name), resolved once the objects are read;
// the room is its place in the room table.
void ReadRooms(json_object* array, GameDataBuilder& game, std::vector<ViewFollow>* follows,
               std::vector<size_t>* roomPlaces)
{
    // A missing, wrong or empty list is refused with one message.
    if (!json_object_is_type(array, json_type_array) || json_object_array_length(array) == 0)
        throw ManifestError("\"rooms\" must be a list of at least one room");
    // Shared by the listed rooms and the placeholders made below, so no two rooms of the finished
    // table have the same name. ReadGame relies on that when it looks up "roomOrder" by name.
    std::set<std::string> names;
    std::vector<std::optional<int64_t>> indices;
    std::vector<ViewFollow> listedFollows;
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        std::string where = "rooms[" + std::to_string(i) + "]";
        std::optional<int64_t> index;
        // Passes the list position i, because the final place isn't known until the other indices
        // have been read.
        GameDataRoom room = ReadRoom(json_object_array_get_idx(array, i), where, i, &listedFollows, &index);
        if (!names.insert(room.name).second)
            throw ManifestError(where + ": two rooms are named \"" + room.name + "\"");
        game.rooms.push_back(std::move(room));
        indices.push_back(index);
    }
    // A gap at place 3 is filled by roomPlaceholder3; if a listed room has that very name, the
    // manifest is refused rather than left with two rooms that a lookup by name couldn't tell
    // apart.
    const std::vector<size_t> places = PlaceByIndex(game.rooms, indices, "rooms", [&](size_t place) {
        GameDataRoom room;
        room.name = "roomPlaceholder" + std::to_string(place);
        if (!names.insert(room.name).second)
            throw ManifestError("the placeholder of room " + std::to_string(place) + " takes a listed room's name");
        return room;
    });
    // Translates list positions into table places: if the second listed room has "index": 40, a
    // follow recorded for room 1 is passed on for room 40.
    for (ViewFollow follow : listedFollows) {
        follow.room = places[follow.room];
        follows->push_back(follow);
    }
    *roomPlaces = places;
}

// "real" or "string" as the extension type numbers 2 and 1.
int32_t ReadValueType(json_object* value, const std::string& key)
{
    const std::string type = ReadString(value, key);
    if (type == "real") return 2;
    if (type == "string") return 1;
    throw ManifestError(Quoted(key) + " must be \"real\" or \"string\"");
}

GameDataExtensionFunction ReadExtensionFunction(json_object* object, const std::string& where)
{
    GameDataExtensionFunction function;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            function.name = ReadString(value, key);
        } else if (field == "externalName") {
            function.externalName = ReadString(value, key);
        } else if (field == "kind") {
            function.kind = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        } else if (field == "returnType") {
            function.returnType = ReadValueType(value, key);
        } else if (field == "arguments") {
            // The elements are strings, which ReadList would refuse, so the list is walked here.
            // The types keep the order in which they are listed.
            if (!json_object_is_type(value, json_type_array))
                throw ManifestError(Quoted(key) + " must be a list of types");
            for (size_t i = 0; i < json_object_array_length(value); ++i)
                function.argumentTypes.push_back(
                    ReadValueType(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]"));
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (function.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return function;
}

// The manifest's words differ from the fields: "name" fills fileName, "init" fills startUp and
// "final" fills shutDown.
GameDataExtensionFile ReadExtensionFile(json_object* object, const std::string& where)
{
    GameDataExtensionFile file;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            file.fileName = ReadString(value, key);
        } else if (field == "kind") {
            file.kind = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        } else if (field == "init") {
            file.startUp = ReadString(value, key);
        } else if (field == "final") {
            file.shutDown = ReadString(value, key);
        } else if (field == "functions") {
            ReadList(value, key, [&](json_object* f, const std::string& at) {
                file.functions.push_back(ReadExtensionFunction(f, at));
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (file.fileName.empty()) throw ManifestError(where + " needs a \"name\"");
    return file;
}

GameDataExtensionOption ReadExtensionOption(json_object* object, const std::string& where)
{
    GameDataExtensionOption option;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            option.name = ReadString(value, key);
        } else if (field == "value") {
            option.value = ReadString(value, key);
        } else if (field == "kind") {
            // The value is given as a string whatever the kind, so a number option is written as
            // "value": "5" with "kind": "number"; a bare 5 is refused by ReadString.
            const std::string kind = ReadString(value, key);
            if (kind == "boolean") option.kind = 0;
            else if (kind == "number") option.kind = 1;
            else if (kind == "string") option.kind = 2;
            else throw ManifestError(Quoted(key) + " must be \"boolean\", \"number\" or \"string\"");
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (option.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return option;
}

// The records nest, from extension to files to functions, and so do the paths in messages:
// extensions[0].files[1].functions[2].name.
GameDataExtension ReadExtension(json_object* object, const std::string& where)
{
    GameDataExtension extension;
    json_object_object_foreach(object, name, value)
    {
        std::string key = where + "." + name;
        std::string field = name;
        if (field == "name") {
            extension.name = ReadString(value, key);
        } else if (field == "version") {
            extension.version = ReadString(value, key);
        } else if (field == "owner") {
            extension.owner = ReadString(value, key);
        } else if (field == "files") {
            ReadList(value, key, [&](json_object* f, const std::string& at) {
                extension.files.push_back(ReadExtensionFile(f, at));
            });
        } else if (field == "options") {
            ReadList(value, key, [&](json_object* o, const std::string& at) {
                extension.options.push_back(ReadExtensionOption(o, at));
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    if (extension.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return extension;
}

void ReadLanguages(json_object* object, GameDataBuilder& game)
{
    RequireObject(object, "\"languages\"");
    json_object_object_foreach(object, name, value)
    {
        std::string field = name;
        std::string key = "languages." + field;
        if (field == "entries") {
            game.languageEntries = ReadStringList(value, key);
        } else if (field == "list") {
            ReadList(value, key, [&](json_object* l, const std::string& at) {
                GameDataLanguage language;
                json_object_object_foreach(l, lname, lvalue)
                {
                    std::string lkey = at + "." + lname;
                    std::string lfield = lname;
                    if (lfield == "name") language.name = ReadString(lvalue, lkey);
                    else if (lfield == "region") language.region = ReadString(lvalue, lkey);
                    else if (lfield == "texts") language.texts = ReadStringList(lvalue, lkey);
                    else throw ManifestError("unknown key " + Quoted(lkey));
                }
                game.languages.push_back(std::move(language));
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    // Texts and entries are paired by position, so the counts must agree: three entries and a
    // language with two texts are refused. The test waits until the loop is done because "entries"
    // may stand after "list".
    for (const GameDataLanguage& language : game.languages)
        if (language.texts.size() != game.languageEntries.size())
            throw ManifestError("language \"" + language.name + "\" needs one text per entry");
}

void ReadTags(json_object* object, GameDataBuilder& game)
{
    RequireObject(object, "\"tags\"");
    json_object_object_foreach(object, name, value)
    {
        std::string field = name;
        std::string key = "tags." + field;
        if (field == "names") {
            game.tagNames = ReadStringList(value, key);
        } else if (field == "assets") {
            ReadList(value, key, [&](json_object* a, const std::string& at) {
                GameDataAssetTags asset;
                json_object_object_foreach(a, aname, avalue)
                {
                    std::string akey = at + "." + aname;
                    std::string afield = aname;
                    // The kind fits in 8 bits and the index, up to 16777215, in 24.
                    if (afield == "kind") asset.kind = int32_t(ReadInteger(avalue, akey, 0, 255));
                    else if (afield == "index") asset.index = int32_t(ReadInteger(avalue, akey, 0, 0xFFFFFF));
                    else if (afield == "tags") asset.tags = ReadStringList(avalue, akey);
                    else throw ManifestError("unknown key " + Quoted(akey));
                }
                game.assetTags.push_back(std::move(asset));
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
}

// A sound: "name", "flags", "volume", "pitch", "group", and its bytes from
// "file" (a WAV or Ogg file of the source folder) or "sine" ({"frequency",
// "seconds", "amplitude"}: a tone the writer makes); "oggQuality" (-1 to
// 10) stores the WAV encoded as Ogg Vorbis.
GameDataSound ReadSound(json_object* object, const std::string& where, const std::string& folder)
{
    GameDataSound sound;
    bool haveName = false;
    // Optional because -1 is a valid quality and can't stand for "not given". Encoding waits until
    // the loop has ended, since "oggQuality" may come before the key that supplies the bytes.
    std::optional<int> oggQuality;
    json_object_object_foreach(object, name, value)
    {
        std::string key = name;
        const std::string at = where + "." + key;
        if (key == "name") {
            sound.name = ReadString(value, at);
            haveName = !sound.name.empty();
        } else if (key == "flags") {
            sound.flags = int32_t(ReadInteger(value, at, kInt32Min, kInt32Max));
        } else if (key == "volume") {
            sound.volume = float(ReadNumber(value, at));
        } else if (key == "pitch") {
            sound.pitch = float(ReadNumber(value, at));
        } else if (key == "group") {
            sound.group = int32_t(ReadInteger(value, at, 0, kInt32Max));
        } else if (key == "file") {
            sound.fileName = ReadString(value, at);
            // The same rule for names as in ReadBytecode: no two dots anywhere, not empty, no
            // leading slash. It is checked before the file is opened.
            if (sound.fileName.find("..") != std::string::npos || sound.fileName.empty() ||
                sound.fileName[0] == '/')
                throw ManifestError(Quoted(at) + " must name a file of the game's folder");
            std::ifstream in(folder + "/" + sound.fileName, std::ios::binary);
            if (!in) throw ManifestError(Quoted(at) + ": cannot read " + sound.fileName);
            sound.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (key == "sine") {
            RequireObject(value, Quoted(at));
            // Used for the keys left out, so "sine": {} is half a second of 440 Hz at half
            // amplitude.
            double frequency = 440, seconds = 0.5, amplitude = 0.5;
            json_object_object_foreach(value, sineName, sineValue)
            {
                std::string sineKey = sineName;
                if (sineKey == "frequency") frequency = ReadNumber(sineValue, at + "." + sineKey);
                else if (sineKey == "seconds") seconds = ReadNumber(sineValue, at + "." + sineKey);
                else if (sineKey == "amplitude") amplitude = ReadNumber(sineValue, at + "." + sineKey);
                else throw ManifestError("unknown key " + Quoted(at + "." + sineKey));
            }
            // ReadNumber has refused negative values, so only the upper limits are left to test.
            // Sixty seconds at the 44100 samples a second used below are 2646000 samples.
            if (seconds > 60 || amplitude > 1) throw ManifestError(Quoted(at) + " is too long or too loud");
            sound.bytes = GameData_SineWav(frequency, seconds, 44100, amplitude);
        } else if (key == "oggQuality") {
            oggQuality = int(ReadInteger(value, at, -1, 10));
        } else {
            throw ManifestError("unknown key " + Quoted(at));
        }
    }
    if (!haveName) throw ManifestError(Quoted(where + ".name") + " is required");
    if (oggQuality) {
        std::string error;
        // The encoder takes the bytes gathered above and its result replaces them. An empty result
        // means failure, with the reason in error. The type is changed to .ogg only after that.
        sound.bytes = GameData_EncodeOgg(sound.bytes, *oggQuality, &error);
        if (sound.bytes.empty()) throw ManifestError(Quoted(where) + ": " + error);
        sound.type = ".ogg";
    }
    return sound;
}


// "textures": { "pageSize": 1024, "format": "png" | "qoif" | "2zoq" | "raw",
//   "trim": true, "groups": [ { "name": "Default", "directory": "",
//   "extension": "", "external": false, "images": [ "a.png" ] } ],
//   "fallback": "fallback.png" }: the images (PNG files of the folder) are
// packed onto pages group by group; an external group's pages are written
// as files beside the data file; the fallback image becomes the embedded
// image "fallbacktexture".
void ReadTextures(json_object* object, const std::string& folder, GameDataBuilder& game)
{
    RequireObject(object, "\"textures\"");
    uint32_t pageSize = 1024;
    GameDataPageFormat format = GameDataPageFormat::PNG;
    bool trim = false;
    std::string fallback;
    // Only the pointer is kept while the settings are read: "pageSize", "format" or "trim" may
    // stand after "groups", and packing at once would use their defaults.
    json_object* groups = nullptr;
    json_object_object_foreach(object, name, value)
    {
        const std::string key = name;
        if (key == "pageSize") {
            pageSize = uint32_t(ReadInteger(value, key, 16, 16384));
        } else if (key == "format") {
            const std::string text = ReadString(value, key);
            if (text == "png") format = GameDataPageFormat::PNG;
            else if (text == "qoif") format = GameDataPageFormat::QOIF;
            else if (text == "2zoq") format = GameDataPageFormat::QOIFPacked;
            else if (text == "raw") format = GameDataPageFormat::Raw;
            else throw ManifestError(Quoted(key) + " must be \"png\", \"qoif\", \"2zoq\" or \"raw\"");
        } else if (key == "trim") {
            trim = ReadBool(value, key);
        } else if (key == "fallback") {
            fallback = ReadString(value, key);
        } else if (key == "groups") {
            groups = value;
        } else {
            throw ManifestError("unknown key " + Quoted(key) + " in \"textures\"");
        }
    }
    // Loads one image of the folder and names it by its path as the manifest gives it.
    // ManifestError is thrown both for a refused path and for a PNG that can't be read.
    auto readImage = [&](const std::string& file) {
        GameDataImage image;
        std::string error;
        if (file.find("..") != std::string::npos || file.empty() || file[0] == '/')
            throw ManifestError("image " + Quoted(file) + " must be a file of the game's folder");
        if (!GameData_ReadPNGFile(folder + "/" + file, &image, &error)) throw ManifestError(error);
        image.name = file;
        return image;
    };
    if (groups) {
        ReadList(groups, "groups", [&](json_object* g, const std::string& at) {
            GameDataTextureGroup group;
            std::vector<std::string> files;
            json_object_object_foreach(g, gname, gvalue)
            {
                const std::string key = gname;
                if (key == "name") group.name = ReadString(gvalue, key);
                else if (key == "directory") group.directory = ReadString(gvalue, key);
                else if (key == "extension") group.extension = ReadString(gvalue, key);
                else if (key == "external") group.loadKind = ReadBool(gvalue, key) ? 1 : 0;
                else if (key == "images") files = ReadStringList(gvalue, key);
                else throw ManifestError("unknown key " + Quoted(key) + " in " + at);
            }
            if (group.name.empty()) throw ManifestError(at + " needs a \"name\"");
            // The group is added before its images are packed, because packing is told the group's
            // index, which is then the size less one.
            game.textures.groups.push_back(group);
            std::vector<GameDataImage> images;
            // All images of the group are read before packing, so they go to the packer in one
            // call. A group without images stays in the list but gets no pages here.
            for (const std::string& file : files) images.push_back(readImage(file));
            if (!images.empty())
                GameData_PackImages(game.textures, images, pageSize, format, trim,
                                    int32_t(game.textures.groups.size() - 1));
        });
    }
    if (!fallback.empty()) {
        // Packed last and by itself, with the same page size and format as the groups but without
        // trimming, whatever "trim" says, and with -1 in place of a group index. One image goes
        // in, so entry[0] is its entry.
        const std::vector<int32_t> entry =
            GameData_PackImages(game.textures, {readImage(fallback)}, pageSize, format, false, -1);
        game.textures.embedded.push_back({"fallbacktexture", entry[0]});
    }
}

// "sprites": [ { "name": "spr_a", "images": [ "a0.png", "a1.png" ] | "strip":
//   "a.png", "frames": 4 | "glyphs": { "file": "face.ttf", "size": 16,
//   "characters": "AB", "outline": 1 }, "index": 605, "xorigin": 0, "yorigin": 0, "precise": false,
//   "speed": 30, "speedType": 0, "nineSlice": { "left": 8, "top": 8,
//   "right": 8, "bottom": 8, "enabled": true, "modes": [0, 0, 0, 0, 0] } } ]:
// each sprite's frames are packed onto pages of their own (PNG, 1024).
// A skeleton sprite names its files' base instead: { "name": "spr_walker",
// "skeleton": "skeletons/walker", "skeletonFormat": 3 } reads walker.json,
// walker.atlas and the page images the atlas names (format 3, or 1 for the
// single-page form).
void ReadSprites(json_object* list, const std::string& folder, GameDataBuilder& game)
{
    // Runs parallel to game.sprites: each branch below that adds a sprite also adds its index, and
    // PlaceByIndex pairs them by position. A new way to make a sprite has to add both.
    std::vector<std::optional<int64_t>> indices;
    ReadList(list, "sprites", [&](json_object* o, const std::string& at) {
        // Everything a sprite may hold is gathered first and acted on after the loop, because the
        // keys come in no fixed order; glyph frames are the exception, as all they need stands
        // inside their own object.
        std::optional<int64_t> index;
        std::string spriteName, strip;
        std::vector<std::string> files;
        int32_t frames = 1, xorigin = 0, yorigin = 0, speedType = 0;
        float speed = 30;
        bool precise = false;
        std::optional<GameDataNineSlice> nine;
        std::optional<GameDataSequence> ownSequence;
        std::vector<GameDataImage> glyphFrames;
        std::string skeleton;
        int32_t skeletonFormat = 3;
        json_object_object_foreach(o, name, value)
        {
            const std::string key = at + "." + name;
            const std::string field = name;
            if (field == "name") spriteName = ReadString(value, key);
            else if (field == "skeleton") skeleton = ReadString(value, key);
            else if (field == "skeletonFormat") skeletonFormat = int32_t(ReadInteger(value, key, 1, 3));
            else if (field == "images") files = ReadStringList(value, key);
            else if (field == "strip") strip = ReadString(value, key);
            else if (field == "glyphs") {
                RequireObject(value, Quoted(key));
                std::string file, characters;
                float size = 16;
                int32_t outline = 0;
                bool antialias = true;
                json_object_object_foreach(value, gname, gvalue)
                {
                    const std::string gkey = key + "." + gname;
                    const std::string gfield = gname;
                    if (gfield == "file") file = ReadString(gvalue, gkey);
                    else if (gfield == "size") size = float(ReadNumber(gvalue, gkey));
                    else if (gfield == "outline") outline = int32_t(ReadInteger(gvalue, gkey, 0, 8));
                    else if (gfield == "characters") characters = ReadString(gvalue, gkey);
                    else if (gfield == "antialias") antialias = ReadBool(gvalue, gkey);
                    else throw ManifestError("unknown key " + Quoted(gkey));
                }
                // Checked after the inner loop, since either key may come last.
                if (file.empty() || characters.empty())
                    throw ManifestError(Quoted(key) + " needs a \"file\" and \"characters\"");
                // The baker throws std::runtime_error without knowing the sprite, so the message
                // is put behind the sprite's position in the list.
                try {
                    // A file name with a leading slash is used as it stands; another is taken from
                    // the game's folder.
                    glyphFrames =
                        GameData_GlyphFrames(file[0] == '/' ? file : folder + "/" + file, size, characters, antialias);
                    // An outline of 1 turns frames of 10 by 12 into 12 by 14, since the frame
                    // grows on each side. 0 leaves the frames as drawn.
                    if (outline > 0) glyphFrames = GameData_OutlineFrames(glyphFrames, outline);
                } catch (const std::runtime_error& e) {
                    throw ManifestError(at + ": " + e.what());
                }
            }
            else if (field == "frames") frames = int32_t(ReadInteger(value, key, 1, 4096));
            else if (field == "index") index = ReadInteger(value, key, 0, kMaxIndexedAsset);
            else if (field == "xorigin") xorigin = int32_t(ReadInteger(value, key, -16384, 16384));
            else if (field == "yorigin") yorigin = int32_t(ReadInteger(value, key, -16384, 16384));
            else if (field == "precise") precise = ReadBool(value, key);
            else if (field == "speed") speed = float(ReadNumber(value, key));
            else if (field == "speedType") speedType = int32_t(ReadInteger(value, key, 0, 1));
            else if (field == "sequence") ownSequence = GameData_ReadSequence(value, key);
            else if (field == "nineSlice") {
                RequireObject(value, Quoted(key));
                // Filled locally and stored only at the end, so nine stays empty for a sprite
                // without the key; an empty "nineSlice": {} still gives it one, with defaults.
                GameDataNineSlice n;
                json_object_object_foreach(value, nname, nvalue)
                {
                    const std::string nkey = key + "." + nname;
                    const std::string nfield = nname;
                    if (nfield == "left") n.left = int32_t(ReadInteger(nvalue, nkey, 0, 16384));
                    else if (nfield == "top") n.top = int32_t(ReadInteger(nvalue, nkey, 0, 16384));
                    else if (nfield == "right") n.right = int32_t(ReadInteger(nvalue, nkey, 0, 16384));
                    else if (nfield == "bottom") n.bottom = int32_t(ReadInteger(nvalue, nkey, 0, 16384));
                    else if (nfield == "enabled") n.enabled = ReadBool(nvalue, nkey);
                    else if (nfield == "modes") {
                        // The length is checked before the loop, which then reads exactly five
                        // elements.
                        if (!json_object_is_type(nvalue, json_type_array) || json_object_array_length(nvalue) != 5)
                            throw ManifestError(Quoted(nkey) + " must be a list of five modes");
                        for (size_t i = 0; i < 5; ++i)
                            n.modes[i] = int32_t(ReadInteger(json_object_array_get_idx(nvalue, i), nkey, 0, 4));
                    } else throw ManifestError("unknown key " + Quoted(nkey));
                }
                nine = n;
            } else throw ManifestError("unknown key " + Quoted(key));
        }
        // Each source that is present adds 1, so a sum of 0 means none and 2 or more means
        // several. What counts is being empty, not the key: "images": [] is the same as no
        // "images".
        if (spriteName.empty() ||
            int(!files.empty()) + int(!strip.empty()) + int(!glyphFrames.empty()) + int(!skeleton.empty()) != 1)
            throw ManifestError(at + " needs a \"name\" and one of \"images\", \"strip\", \"glyphs\" or \"skeleton\"");
        auto readImage = [&](const std::string& file) {
            GameDataImage image;
            std::string error;
            if (file.find("..") != std::string::npos || file.empty() || file[0] == '/')
                throw ManifestError("image " + Quoted(file) + " must be a file of the game's folder");
            if (!GameData_ReadPNGFile(folder + "/" + file, &image, &error)) throw ManifestError(error);
            image.name = file;
            return image;
        };
        if (!skeleton.empty()) {
            if (skeleton.find("..") != std::string::npos || skeleton[0] == '/')
                throw ManifestError("skeleton " + Quoted(skeleton) + " must be in the game's folder");
            auto readText = [&](const std::string& file) {
                std::ifstream in(folder + "/" + file, std::ios::binary);
                if (!in) throw ManifestError(at + ": cannot read " + Quoted(file));
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            };
            const std::string json = readText(skeleton + ".json");
            const std::string atlas = readText(skeleton + ".atlas");
            const size_t slash = skeleton.find_last_of('/');
            // The atlas names its pages relative to its own folder, so that folder is put in
            // front: skeletons/walker gives "skeletons/", and walker, without a slash, gives an
            // empty string.
            const std::string base = slash == std::string::npos ? "" : skeleton.substr(0, slash + 1);
            std::vector<GameDataImage> pages;
            // Page names come from the atlas text and go through readImage, so they have to meet
            // the same path rule as images named in the manifest.
            for (const std::string& page : GameData_AtlasPageNames(atlas)) pages.push_back(readImage(base + page));
            // std::invalid_argument is a logic_error, which the catch in GameData_ReadManifest
            // doesn't take. It has to be turned into a ManifestError here, or it would leave that
            // function as an exception instead of an error text.
            try {
                // Only format 1 selects the single-page form; 2 passes the range check above and
                // is handled as 3.
                GameDataSprite sprite =
                    GameData_MakeSkeletonSprite(game.textures, spriteName, json, atlas, pages, skeletonFormat == 1 ? 1 : 3);
                sprite.speed = speed;
                sprite.speedType = speedType;
                game.sprites.push_back(std::move(sprite));
                indices.push_back(index);
            } catch (const std::invalid_argument& e) {
                throw ManifestError(at + ": " + e.what());
            }
            // Ends the work on this sprite only: it returns from the lambda, and ReadList goes on
            // with the next element.
            return;
        }
        // Exactly one source is filled at this point, so at most one of these three lines supplies
        // frames: the glyphs moved here, the strip cut up, or the files read one by one.
        std::vector<GameDataImage> images = std::move(glyphFrames);
        // "frames" matters for a strip alone: "frames": 4 cuts the image into four, and without
        // the key the whole image is a single frame.
        if (!strip.empty()) images = GameData_CutStrip(readImage(strip), frames);
        for (const std::string& f : files) images.push_back(readImage(f));
        try {
            // The page size and format are fixed here, so the choices made in "textures" don't
            // reach sprites. Conversion of std::invalid_argument is needed for the same reason as
            // in the skeleton branch.
            GameDataSprite sprite = GameData_MakeSprite(game.textures, spriteName, images, xorigin, yorigin, precise,
                                                        1024, GameDataPageFormat::PNG, -1);
            sprite.speed = speed;
            sprite.speedType = speedType;
            sprite.nineSlice = nine;
            sprite.sequence = ownSequence;
            game.sprites.push_back(std::move(sprite));
            indices.push_back(index);
        } catch (const std::invalid_argument& e) {
            throw ManifestError(at + ": " + e.what());
        }
    });
    // Sprites listed with an "index" take that place; the gaps hold empty
    // sprites of their own names.
    std::set<std::string> names;
    // Collected before PlaceByIndex starts moving sprites out of the vector, so the placeholder
    // maker has the listed names without looking at it.
    for (const GameDataSprite& sprite : game.sprites) names.insert(sprite.name);
    // The returned places aren't needed: objects refer to sprites by name, and ReadGame looks
    // those names up after this has run.
    PlaceByIndex(game.sprites, indices, "sprites", [&](size_t place) {
        GameDataSprite sprite;
        sprite.name = "sprPlaceholder" + std::to_string(place);
        if (!names.insert(sprite.name).second)
            throw ManifestError("the placeholder of sprite " + std::to_string(place) + " takes a listed sprite's name");
        return sprite;
    });
}

// "tilesets": [ { "name": "ts_a", "image": "tiles.png", "tileWidth": 32,
//   "tileHeight": 32, "separator": 2, "frameLength": 250000,
//   "animations": [ { "tile": 5, "frames": [ 5, 6, 7 ] } ] } ]: each on
// pages of its own (PNG, 1024); the frame length in microseconds.
void ReadTilesets(json_object* list, const std::string& folder, GameDataBuilder& game)
{
    // Tilesets have no "index", so their order in the list is their order in the table.
    ReadList(list, "tilesets", [&](json_object* o, const std::string& at) {
        std::string setName, file;
        int32_t tileWidth = 16, tileHeight = 16, separator = 2;
        int64_t frameLength = 0;
        std::vector<GameDataTileAnimation> animations;
        json_object_object_foreach(o, name, value)
        {
            const std::string key = at + "." + name;
            const std::string field = name;
            if (field == "name") setName = ReadString(value, key);
            else if (field == "image") file = ReadString(value, key);
            else if (field == "tileWidth") tileWidth = int32_t(ReadInteger(value, key, 1, 4096));
            else if (field == "tileHeight") tileHeight = int32_t(ReadInteger(value, key, 1, 4096));
            else if (field == "separator") separator = int32_t(ReadInteger(value, key, 0, 64));
            else if (field == "frameLength") frameLength = ReadInteger(value, key, 0, kInt32Max);
            else if (field == "animations") {
                ReadList(value, key, [&](json_object* a, const std::string& aat) {
                    GameDataTileAnimation animation;
                    json_object_object_foreach(a, aname, avalue)
                    {
                        const std::string akey = aat + "." + aname;
                        const std::string afield = aname;
                        // The largest tile number, 0x7FFFF, is 524287, the highest value of 19
                        // bits; the frames below have the same limit.
                        if (afield == "tile") animation.tile = int32_t(ReadInteger(avalue, akey, 0, 0x7FFFF));
                        else if (afield == "frames") {
                            // The frames are plain numbers, so they are read here and not through
                            // ReadList, which wants objects.
                            if (!json_object_is_type(avalue, json_type_array))
                                throw ManifestError(Quoted(akey) + " must be a list of tile numbers");
                            for (size_t i = 0; i < json_object_array_length(avalue); ++i)
                                animation.frames.push_back(uint32_t(
                                    ReadInteger(json_object_array_get_idx(avalue, i), akey, 0, 0x7FFFF)));
                        }
                        else throw ManifestError("unknown key " + Quoted(akey));
                    }
                    animations.push_back(std::move(animation));
                });
            } else throw ManifestError("unknown key " + Quoted(key));
        }
        // Comes before the path check, which looks at file[0] and relies on the name not being
        // empty.
        if (setName.empty() || file.empty()) throw ManifestError(at + " needs a \"name\" and an \"image\"");
        if (file.find("..") != std::string::npos || file[0] == '/')
            throw ManifestError("image " + Quoted(file) + " must be a file of the game's folder");
        GameDataImage image;
        std::string error;
        if (!GameData_ReadPNGFile(folder + "/" + file, &image, &error)) throw ManifestError(error);
        // As for sprites, std::invalid_argument has to become a ManifestError to be reported with
        // the tileset's position.
        try {
            game.tilesets.push_back(GameData_MakeTileset(game.textures, setName, image, tileWidth, tileHeight,
                                                         separator, animations, frameLength, 1024,
                                                         GameDataPageFormat::PNG, -1));
        } catch (const std::invalid_argument& e) {
            throw ManifestError(at + ": " + e.what());
        }
    });
}

void ReadOptions(json_object* object, GameDataBuilder& game)
{
    RequireObject(object, "\"options\"");
    // Built apart and moved into the game at the end, so the manifest's options replace the
    // builder's as a whole; keys left out get the defaults of GameDataOptions.
    GameDataOptions options;
    json_object_object_foreach(object, name, value)
    {
        std::string field = name;
        std::string key = "options." + field;
        if (field == "flags") {
            // The whole range of an unsigned 32-bit word, up to 4294967295, which is why it is
            // read as a 64-bit number before the cast.
            options.flags = uint32_t(ReadInteger(value, key, 0, 0xFFFFFFFFll));
        } else if (field == "scale") {
            options.scale = int32_t(ReadInteger(value, key, kInt32Min, kInt32Max));
        } else if (field == "constants") {
            ReadList(value, key, [&](json_object* c, const std::string& at) {
                std::string cname, cvalue;
                json_object_object_foreach(c, n, v)
                {
                    std::string ckey = at + "." + n;
                    std::string cfield = n;
                    if (cfield == "name") cname = ReadString(v, ckey);
                    else if (cfield == "value") cvalue = ReadString(v, ckey);
                    else throw ManifestError("unknown key " + Quoted(ckey));
                }
                options.constants.emplace_back(cname, cvalue);
            });
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    game.options = std::move(options);
}

// Places the objects by their "index" (gaps become empty placeholder
// objects) and refuses two objects of one name. Returns each listed
// object's place.
std::vector<size_t> PlaceObjects(GameDataBuilder& game, const std::vector<std::optional<int64_t>>& indices)
{
    // Maps a name to the first list position that has it, so a repeat can name both. This is done
    // before placement, while positions in game.objects still match the manifest.
    std::map<std::string, size_t> names;
    for (size_t i = 0; i < game.objects.size(); ++i) {
        const auto [at, fresh] = names.emplace(game.objects[i].name, i);
        if (!fresh)
            throw ManifestError("objects[" + std::to_string(i) + "]: objects[" + std::to_string(at->second) +
                                "] is named " + Quoted(game.objects[i].name) + " already");
    }
    return PlaceByIndex(game.objects, indices, "objects", [&](size_t place) {
        GameDataObject object;
        object.name = "objPlaceholder" + std::to_string(place);
        // Looking is enough here: placeholders differ from each other by their number, so one can
        // only clash with a listed object.
        if (names.count(object.name))
            throw ManifestError("the placeholder of object " + std::to_string(place) + " takes a listed object's name");
        return object;
    });
}

// Every parent names an object, and no chain of parents comes back to
// where it started.
void CheckParents(const GameDataBuilder& game, const std::vector<size_t>& places)
{
    // Built after placement, so it holds table places. Names are unique by then, as PlaceObjects
    // has refused repeats.
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < game.objects.size(); ++i) byName.emplace(game.objects[i].name, i);
    // The reverse of places, from table to list, so that messages count as the manifest does: with
    // places 0, 5 and 6, the object at 5 is reported as objects[1].
    std::vector<size_t> listedAt(game.objects.size(), 0);
    for (size_t listed = 0; listed < places.size(); ++listed) listedAt[places[listed]] = listed;
    for (size_t i = 0; i < game.objects.size(); ++i) {
        size_t at = i;
        // Follows the parents upwards from object i until one has none. An unknown name on the way
        // is reported for the object that holds it, which need not be i.
        for (size_t steps = 0; !game.objects[at].parent.empty(); ++steps) {
            const auto parent = byName.find(game.objects[at].parent);
            if (parent == byName.end())
                throw ManifestError("objects[" + std::to_string(listedAt[at]) + "].parent names no object " +
                                    Quoted(game.objects[at].parent));
            // Two tests are needed. Coming back to i catches a loop that i belongs to, at once
            // when an object is its own parent. The step count catches a loop that i only leads
            // into: with A to B, B to C and C to B, the walk from A never meets A again and stops
            // at step 3, the number of objects. A chain without a loop has fewer links than there
            // are objects.
            if (steps >= game.objects.size() || parent->second == i)
                throw ManifestError("objects[" + std::to_string(listedAt[i]) + "].parent: the parents of " +
                                    Quoted(game.objects[i].name) + " form a loop");
            at = parent->second;
        }
    }
}

// A persistent object's instance lives on from room to room: placing it in
// a second room (or twice in one) would make a second one each time that
// room starts, so it is placed once in the whole game.
void CheckPersistentPlacements(const GameDataBuilder& game, const std::vector<size_t>& roomPlaces)
{
    std::map<std::string, bool> persistent;
    for (const GameDataObject& object : game.objects) persistent[object.name] = object.persistent;
    // Maps a persistent object's name to the path of its first placement, for the message about
    // the second.
    std::map<std::string, std::string> placed;
    // Goes by room table place, so "first" means the lower place and not the one listed earlier in
    // the manifest.
    for (size_t r = 0; r < game.rooms.size(); ++r) {
        // Turns the table place back into a list position for messages: a room listed first with
        // "index": 3 is still reported as rooms[0]. The value r stays only for a place that no
        // listed room took.
        size_t listed = r;
        for (size_t k = 0; k < roomPlaces.size(); ++k)
            if (roomPlaces[k] == r) listed = k;
        const std::vector<GameDataInstance>& instances = game.rooms[r].instances;
        for (size_t j = 0; j < instances.size(); ++j) {
            // For a name that no object has, operator[] adds an entry with false, so the instance
            // is passed over here; this is also why the map can't be const.
            if (!persistent[instances[j].object]) continue;
            const std::string where =
                "rooms[" + std::to_string(listed) + "].instances[" + std::to_string(j) + "]";
            const auto [first, fresh] = placed.emplace(instances[j].object, where);
            if (!fresh)
                throw ManifestError(where + " places the persistent object " + Quoted(instances[j].object) +
                                    " again (" + first->second + " placed it): it would be doubled");
        }
    }
}

// Works in two stages. The loop reads the keys in whatever order the manifest has them; what
// depends on other keys is held back as pointers, names or list positions. After the loop, sprites
// and tilesets are made, objects get their places, names are resolved to table indices, and the
// checks across tables run. A new reference from one asset to another belongs in the second stage.
void ReadGame(json_object* root, const std::string& folder, GameDataBuilder& game)
{
    RequireObject(root, "the manifest");
    GameDataHeader& header = game.header;
    bool haveName = false, haveRooms = false;
    // Borrowed from the document, which GameData_ReadManifest keeps alive until this function has
    // returned.
    json_object* sprites = nullptr;
    json_object* tilesets = nullptr;
    std::vector<ViewFollow> follows;
    // Parallel to game.objects in listed order until PlaceObjects uses it.
    std::vector<std::optional<int64_t>> objectIndices;
    std::vector<size_t> roomPlaces;
    // Optional so that an absent key differs from an empty list: with "roomOrder": [] the game's
    // order is set to an empty one, without the key it isn't touched.
    std::optional<std::vector<std::string>> roomOrder;
    json_object_object_foreach(root, name, value)
    {
        std::string key = name;
        if (key == "gameName") {
            header.gameName = ReadString(value, key);
            haveName = !header.gameName.empty();
        } else if (key == "displayName") {
            header.displayName = ReadString(value, key);
        } else if (key == "configName") {
            header.configName = ReadString(value, key);
        } else if (key == "formatVersion") {
            header.formatVersion = uint8_t(ReadInteger(value, key, 0, 255));
        } else if (key == "majorVersion") {
            header.majorVersion = int32_t(ReadInteger(value, key, 0, kInt32Max));
        } else if (key == "gameSpeed") {
            header.gameSpeed = float(ReadNumber(value, key));
        } else if (key == "debugBuild") {
            // Turned round on the way: "debugBuild": true stores 0 in debuggerDisabled.
            header.debuggerDisabled = ReadBool(value, key) ? 0 : 1;
        } else if (key == "optionWord") {
            // ReadInteger works with signed 64-bit numbers, so the highest bit of the word can't
            // be set from the manifest.
            header.optionWord = uint64_t(ReadInteger(value, key, 0, INT64_MAX));
        } else if (key == "window") {
            ReadWindow(value, header);
        } else if (key == "rooms") {
            ReadRooms(value, game, &follows, &roomPlaces);
            haveRooms = true;
        } else if (key == "roomOrder") {
            roomOrder = ReadStringList(value, key);
        } else if (key == "scripts") {
            ReadList(value, key, [&](json_object* s, const std::string& at) {
                // ReadScript and ReadObject append to game.bytecode as they go, so the order of
                // those entries follows the manifest: if "objects" stands before "scripts", the
                // objects' entries come first.
                game.scripts.push_back(ReadScript(s, at, folder, game));
            });
        } else if (key == "objects") {
            ReadList(value, key, [&](json_object* o, const std::string& at) {
                std::optional<int64_t> index;
                game.objects.push_back(ReadObject(o, at, &index, folder, game));
                objectIndices.push_back(index);
            });
        } else if (key == "paths") {
            game.paths = GameData_ReadPaths(value, key);
        } else if (key == "timelines") {
            ReadList(value, key, [&](json_object* t, const std::string& at) {
                game.timelines.push_back(ReadTimeline(t, at));
            });
        } else if (key == "globalScripts") {
            game.globalScripts = ReadStringList(value, key);
        } else if (key == "gameEndScripts") {
            game.gameEndScripts = ReadStringList(value, key);
        } else if (key == "functions") {
            game.functions = ReadStringList(value, key);
        } else if (key == "globalVariables") {
            game.globalVariables = ReadStringList(value, key);
        } else if (key == "variables") {
            game.variables = ReadStringList(value, key);
        } else if (key == "extensions") {
            ReadList(value, key, [&](json_object* e, const std::string& at) {
                game.extensions.push_back(ReadExtension(e, at));
            });
        } else if (key == "languages") {
            ReadLanguages(value, game);
        } else if (key == "tags") {
            ReadTags(value, game);
        } else if (key == "particleSystems") {
            game.particleSystems = GameData_ReadParticleSystems(value, key);
        } else if (key == "curves") {
            ReadList(value, key, [&](json_object* c, const std::string& at) {
                game.curves.push_back(GameData_ReadCurve(c, at));
            });
        } else if (key == "sequences") {
            ReadList(value, key, [&](json_object* s, const std::string& at) {
                game.sequences.push_back(GameData_ReadSequence(s, at));
            });
        } else if (key == "textures") {
            ReadTextures(value, folder, game);
        } else if (key == "sprites") {
            sprites = value;
        } else if (key == "tilesets") {
            tilesets = value;
        } else if (key == "options") {
            ReadOptions(value, game);
        } else if (key == "sounds") {
            ReadList(value, key, [&](json_object* o, const std::string& at) {
                game.sounds.push_back(ReadSound(o, at, folder));
            });
        } else if (key == "fonts") {
            GameData_ReadFonts(value, folder, game);
        } else if (key == "audioGroups") {
            game.audioGroups = ReadStringList(value, key);
        } else if (key == "shaders" || key == "effects") {
            // These two readers report failure by returning false with a reason, unlike the
            // others, so the reason is thrown here to reach the common error handling.
            std::string why;
            if (!(key == "shaders" ? GameData_ReadShaderList(value, folder, game, &why)
                                   : GameData_ReadEffectList(value, game, &why)))
                throw ManifestError(why);
        } else {
            throw ManifestError("unknown key " + Quoted(key));
        }
    }
    // Sprites after the textures, whose pages come first.
    if (sprites) ReadSprites(sprites, folder, game);
    // Sprites and tilesets add to the same game.textures, so exchanging the two calls would change
    // the order in which their images are added to it.
    if (tilesets) ReadTilesets(tilesets, folder, game);
    // Has to precede the lookups below, which store positions in game.objects; an index taken
    // before the placeholders are in would point at the wrong object.
    const std::vector<size_t> objectPlaces = PlaceObjects(game, objectIndices);
    for (const ViewFollow& f : follows) {
        GameDataView& view = game.rooms[f.room].views[f.view];
        // The search needs no early end, as object names are unique and at most one can match.
        for (size_t i = 0; i < game.objects.size(); ++i)
            if (game.objects[i].name == f.object) view.followObject = int32_t(i);
        // Rests on followObject starting below 0, so a value still negative after the search means
        // that the name wasn't found.
        if (view.followObject < 0) throw ManifestError("a view follows no object " + Quoted(f.object));
    }
    // Goes through the listed objects rather than the table, so a message can give the position in
    // the manifest, and placeholders are left out.
    for (size_t listed = 0; listed < objectPlaces.size(); ++listed) {
        GameDataObject& object = game.objects[objectPlaces[listed]];
        if (object.spriteName.empty()) continue;
        // The loop runs on after a match, so if two sprites have the same name, the one at the
        // higher place is taken.
        for (size_t i = 0; i < game.sprites.size(); ++i)
            if (game.sprites[i].name == object.spriteName) object.sprite = int32_t(i);
        if (object.sprite < 0)
            throw ManifestError("objects[" + std::to_string(listed) + "].sprite names no sprite " +
                                Quoted(object.spriteName));
    }
    if (roomOrder) {
        std::vector<int32_t> order;
        // The names become places in the room table, which may differ from positions in "rooms".
        // Placeholder rooms are in the table too and can be named.
        for (size_t k = 0; k < roomOrder->size(); ++k) {
            int32_t found = -1;
            for (size_t r = 0; r < game.rooms.size(); ++r)
                if (game.rooms[r].name == (*roomOrder)[k]) found = int32_t(r);
            if (found < 0)
                throw ManifestError("roomOrder[" + std::to_string(k) + "] names no room " + Quoted((*roomOrder)[k]));
            order.push_back(found);
        }
        game.roomOrder = std::move(order);
    }
    // Both checks need the final tables and the places returned by the placement, and so come at
    // the end.
    CheckParents(game, objectPlaces);
    CheckPersistentPlacements(game, roomPlaces);
    // Tested last, so a mistake in the contents is reported before a missing key.
    if (!haveName) throw ManifestError("\"gameName\" is required");
    if (!haveRooms) throw ManifestError("\"rooms\" is required");
}

}  // namespace

// One name per line, in file order; blank lines are skipped. On failure error is set and names is
// left as it was, since the list is cleared only once the file is open.
bool GameData_ReadCodeNames(const std::string& path, std::vector<std::string>* names,
                            std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    names->clear();
    // Carriage returns and spaces are cut from the end, so a file with Windows line ends gives the
    // same names; spaces at the start and tabs are kept as part of the name.
    for (std::string line; std::getline(file, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) names->push_back(line);
    }
    return true;
}

// Returns false with a message in error when the manifest can't be read or is refused, and game is
// then unchanged; on success error isn't touched.
bool GameData_ReadManifest(const std::string& folder, GameDataBuilder* game, std::string* error)
{
    const std::string path = folder + "/manifest.json";
    JsonDocument document{json_object_from_file(path.c_str())};
    if (!document.root) {
        // json-c may have no text to give, in which case this is null and the general words are
        // used. Its texts end in a line break, which is cut below so the message stays on one
        // line.
        const char* why = json_util_get_last_err();
        *error = path + ": " + (why ? why : "cannot be read");
        while (!error->empty() && error->back() == '\n') error->pop_back();
        return false;
    }
    try {
        // Everything is read into a fresh builder that replaces the caller's only after ReadGame
        // has returned, so a refused manifest leaves no half-read game behind.
        GameDataBuilder read;
        // The code names come from the caller and not from the manifest, so they are copied over
        // before the builder is replaced. Whatever else the caller's builder held is dropped on
        // success.
        read.codeNames = game->codeNames;
        ReadGame(document.root, folder, read);
        *game = std::move(read);
    } catch (const std::runtime_error& e) {  // the manifest's, the layers' and the font baker's
        // The line of the key the message names, when it names one.
        std::ifstream file(path);
        // The file is read a second time as text because the parsed values don't carry their line
        // numbers.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The line is put in only when it is above 0: the result is "manifest.json:12: ..." for a
        // key that was found and "manifest.json: ..." for one that wasn't.
        const int line = GameData_ManifestLine(text, GameData_ManifestErrorPath(e.what()));
        *error = path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + e.what();
        return false;
    }
    return true;
}
