// Filter and effect descriptions from JSON (json-c).
#include "graphics/Effect_Info.h"

#include <json-c/json.h>

#include <cstring>
#include <unordered_map>

#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

namespace {

// Turns JSON descriptions of filters and effects into EffectInfo records and owns them in this
// map, keyed by type name. FEDS_Load fills it from the game file, and Effects_FindInfo adds a
// record the first time a type without one is asked for. Both parse text through EffectInfo_Parse,
// which has StoreValues read each parameter's values. The map holds pointers, so a record's
// address survives the map growing, but not Effects_AddInfo for the same name or
// Effects_ClearInfos.
std::unordered_map<std::string, std::unique_ptr<EffectInfo>> g_infos;

// A number or other non-string under the key counts as missing and is not converted. The result is
// a copy, since json-c's text goes when the tree is released.
std::string Text(json_object* object, const char* key)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(object, key, &v) || !json_object_is_type(v, json_type_string)) return {};
    return json_object_get_string(v);
}

// A missing key gives 0 and the rest is clamped to 0..INT32_MAX: -3 reads as 0, so element counts
// and array sizes are never negative.
int32_t Integer(json_object* object, const char* key)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(object, key, &v)) return 0;
    const int64_t n = json_object_get_int64(v);
    return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Borrowed from the tree, not to be released. json-c holds a JSON null as a null pointer, so such
// a member looks missing.
json_object* Member(json_object* object, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

// The array form (an array: its first min(C, length) entries, the rest
// cleared) or the single form (one value, for one element and no array).
json_object* ValuesOf(json_object* p, const char* first, const char* second, bool arrayForm)
{
    // A value of the wrong form under the first key does not end the search: with the array form
    // wanted, an array under "default" is found even when "defaults" holds a single number.
    for (const char* key : {first, second}) {
        json_object* v = Member(p, key);
        if (v && (json_object_is_type(v, json_type_array) == arrayForm)) return v;
    }
    return nullptr;
}

// Needs kind, elements and arraySize filled in already: they decide the number of values and which
// vector takes them.
void StoreValues(EffectParameterInfo& p, json_object* p_json)
{
    const int64_t count = p.ValueCount();
    // Bounds the allocations below. Elements 4 with array size 3 makes 12 values; a missing
    // "elements" makes 0 and the parameter keeps none.
    if (count <= 0 || count > kEffectMaxValues) return;
    auto put = [&](json_object* value, int64_t i) {
        switch (p.kind) {
        case kEffectParamFloat: p.defaultFloats[size_t(i)] = float(json_object_get_double(value)); break;
        case kEffectParamInt: p.defaultInts[size_t(i)] = json_object_get_int(value); break;
        case kEffectParamBool: p.defaultInts[size_t(i)] = json_object_get_boolean(value) ? 1 : 0; break;
        case kEffectParamSampler: {
            const char* s = json_object_get_string(value);
            p.defaultNames[size_t(i)] = s ? s : "";
            break;
        }
        default: break;
        }
    };
    // Only the vector of the parameter's kind gets entries. They start cleared, so a short array
    // leaves the tail at zero: four floats from [1, 0.5] become 1, 0.5, 0, 0.
    auto size = [&](int64_t n) {
        p.defaultFloats.assign(p.kind == kEffectParamFloat ? size_t(n) : 0, 0.0f);
        p.defaultInts.assign(p.kind == kEffectParamInt || p.kind == kEffectParamBool ? size_t(n) : 0, 0);
        p.defaultNames.assign(p.kind == kEffectParamSampler ? size_t(n) : 0, std::string());
    };
    if (json_object* a = ValuesOf(p_json, "defaults", "default", true)) {
        size(count);
        p.hasDefaults = true;
        const int64_t n = std::min<int64_t>(count, int64_t(json_object_array_length(a)));
        for (int64_t i = 0; i < n; ++i) put(json_object_array_get_idx(a, size_t(i)), i);
    } else if (p.elements == 1 && p.arraySize == 0) {
        if (json_object* v = ValuesOf(p_json, "default", "defaults", false)) {
            size(1);
            p.hasDefaults = true;
            put(v, 0);
        }
    }
    // Limits have the same two forms as defaults but are doubles for both numeric kinds.
    for (int which = 0; which < 2; ++which) {
        const char* key = which == 0 ? "min" : "max";
        std::vector<double>& out = which == 0 ? p.minimum : p.maximum;
        bool& has = which == 0 ? p.hasMin : p.hasMax;
        const bool numeric = p.kind == kEffectParamFloat || p.kind == kEffectParamInt;
        json_object* v = Member(p_json, key);
        if (!v) continue;
        if (json_object_is_type(v, json_type_array)) {
            out.assign(size_t(count), 0.0);
            has = true;
            // Bool, sampler and other kinds still get the flag and the zeros; only the reading of
            // numbers is skipped.
            if (!numeric) continue;
            const int64_t n = std::min<int64_t>(count, int64_t(json_object_array_length(v)));
            for (int64_t i = 0; i < n; ++i) out[size_t(i)] = json_object_get_double(json_object_array_get_idx(v, size_t(i)));
        } else if (p.elements == 1 && p.arraySize == 0) {
            out.assign(1, numeric ? json_object_get_double(v) : 0.0);
            has = true;
        }
    }
}

}  // namespace

// Fills what it can and leaves info untouched when the text does not parse or its root is not an
// object; the second case is silent. A text of just "null" yields no root and raises the error
// too.
void EffectInfo_Parse(EffectInfo* info, const char* text)
{
    json_object* root = text ? json_tokener_parse(text) : nullptr;
    if (!root) {
        Error_Raise("JSON parse error");
        return;
    }
    if (!json_object_is_type(root, json_type_object)) {
        json_object_put(root);
        return;
    }
    info->name = Text(root, "name");
    info->displayName = Text(root, "displayname");
    const std::string type = Text(root, "type");
    info->kind = type == "filter" ? 1 : type == "effect" ? 2 : 0;
    // Only an effect is run under its own name: a filter "blur" gives "blur_shader", and so does a
    // type that is neither.
    info->implementation = info->kind == 2 ? info->name : info->name + "_shader";
    json_object* parameters = Member(root, "parameters");
    if (parameters && json_object_is_type(parameters, json_type_array)) {
        const size_t n = json_object_array_length(parameters);
        for (size_t i = 0; i < n; ++i) {
            json_object* p = json_object_array_get_idx(parameters, i);
            // One bad entry is reported and skipped; the parameters after it are still read.
            if (!p || !json_object_is_type(p, json_type_object)) {
                DebugConsole.Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
                continue;
            }
            EffectParameterInfo param;
            param.name = Text(p, "name");
            param.displayName = Text(p, "displayname");
            const std::string kind = Text(p, "type");
            param.kind = kind == "float" ? kEffectParamFloat
                         : kind == "int" ? kEffectParamInt
                         : kind == "bool" ? kEffectParamBool
                         : kind == "sampler" ? kEffectParamSampler
                                             : kEffectParamOther;
            param.elements = Integer(p, "elements");
            param.arraySize = Integer(p, "arraysize");
            StoreValues(param, p);
            if (param.kind == kEffectParamSampler) {
                const std::string options = Text(p, "options");
                size_t at = 0;
                // The <= lets the last part through. For "repeat|filter" (13 characters) the bars
                // are found at 6 and then 13, so the position goes 0, 7, 14 and the loop ends.
                while (at <= options.size()) {
                    const size_t bar = std::min(options.find('|', at), options.size());
                    const std::string part = options.substr(at, bar - at);
                    if (part == "repeat") param.repeat = true;
                    if (part == "filter") param.filter = true;
                    at = bar + 1;
                }
            }
            info->parameters.push_back(std::move(param));
        }
    }
    // Releases the whole tree; everything kept in info was copied out of it.
    json_object_put(root);
}

bool FEDS_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{ImageView{g_GameFile.formBase, g_GameFile.formSize}, GameFile_Tag("FEDS")};
    uint32_t count = 0;
    if (!check.OffsetList(data, size, "filter/effect record", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = check.Record(data + 4 + 4 * i, 8, "filter/effect record");
        // A bad record ends the load, but the records before it stay in the map.
        if (!record) return false;
        const char* name = nullptr;
        const char* text = nullptr;
        if (!check.RequiredString(record, "filter/effect name", &name) ||
            !check.RequiredString(record + 4, "filter/effect description", &text))
            return false;
        auto info = std::make_unique<EffectInfo>();
        EffectInfo_Parse(info.get(), text);
        // The key is the name stored in the record, not the "name" inside the JSON. A text that
        // did not parse still gets its entry.
        Effects_AddInfo(name, std::move(info));
    }
    return true;
}

void Effects_RegisterChunkReader() { GameFile_SetChunkReader(GameFile_Tag("FEDS"), FEDS_Load); }

// The result is kept, so a "<name>_info" global set after the first request is not looked at while
// the entry stands.
EffectInfo* Effects_FindInfo(const char* name)
{
    auto found = g_infos.find(name);
    if (found != g_infos.end()) return found->second.get();
    auto info = std::make_unique<EffectInfo>();
    const std::string infoName = std::string(name) + "_info";
    // Looked up without adding a name: asking for a type makes no global.
    const int32_t id = Variable_Instance_Find(infoName.c_str());
    VXObjectBase* global = Variable_GlobalObject();
    RValue value = RValue_Undefined();
    // A global that is set, whatever it holds, is taken as its text.
    if (global && id >= 0 && Variable_GetMember(global, id, kNoArrayIndex, &value, false, false) &&
        value.Kind() != VALUE_UNSET) {
        TextBuffer text;
        RValue_ToString(&value, &text);
        DebugConsole.Output("Info string found for filter/effect \"%s\":\n%s\n", name, text.Text());
        EffectInfo_Parse(info.get(), text.Text());
        TextBuffer_Free(&text);
    } else {
        info->name = info->displayName = name;
        // The prefix alone decides: "effect_rain" becomes an effect run by that name, "tint" a
        // filter with the shader "tint_shader".
        const bool effect = std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0;
        info->kind = effect ? 2 : 1;
        info->implementation = effect ? std::string(name) : std::string(name) + "_shader";
    }
    RValue_ReleaseRefs(&value);
    // Taken before the move, which leaves info empty.
    EffectInfo* result = info.get();
    g_infos[name] = std::move(info);
    return result;
}

// Replaces an entry of the same name and destroys the old record, so no one may still hold a
// pointer to that one.
void Effects_AddInfo(const char* name, std::unique_ptr<EffectInfo> info) { g_infos[name] = std::move(info); }

void Effects_ClearInfos() { g_infos.clear(); }
