// The live-wallpaper configuration (Wallpaper_Config.h): the definition the
// game declares, the values struct built from it, updates and resets from
// the wallpaper host, and the messages that go back to the host.
#include "rollback/Wallpaper_Config.h"

#include <json-c/json.h>

#include <string>
#include <utility>
#include <vector>

#include "file/Json.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "net/NetworkManager.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Rollback_Members.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Semantics.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

// Event type 7 (Other), subtype 79: the configuration changed.
constexpr int32_t kConfigEventSubtype = 79;
// Sections nest no deeper than JSON does; a definition that holds itself
// stops here instead of recursing without end.
constexpr int kMaxSectionDepth = kJsonMaxDepth;

// The definition and the initial values are kept as JSON text, so they need no collector root and
// later changes to the structs cannot reach them.
struct WallpaperState {
    // The "config" message struct, kept in the object container while it
    // is current; null before the first successful definition.
    VXObjectBase* message = nullptr;
    bool hasDefinition = false;
    std::string definitionText;
    bool hasInitialValues = false;
    std::string initialValuesText;
};

WallpaperState& State()
{
    static WallpaperState state;
    return state;
}

// The new struct has no root. The caller roots it or attaches it to something reachable before
// more is allocated.
VXObjectBase* NewStruct()
{
    RValue v = RValue_Undefined();
    Struct_Create(&v);
    JS_MakePlainObject(&v);
    return v.obj;
}


VXObjectBase* StructOf(const RValue* v)
{
    VXObjectBase* o = RValue_AsObject(v);
    return o && o->kind == OBJECT_KIND_STRUCT ? o : nullptr;
}

const char* TextOf(const RValue* v)
{
    return v->Kind() == VALUE_STRING ? RValue_StringText(v) : nullptr;
}

// json_stringify's text of a value.
std::string Stringify(const RValue* value)
{
    // A null pointer is how json-c represents JSON null, hence the test before the reference is
    // given up.
    json_object* json = Json_FromValue(value);
    std::string text = Json_ToText(json, JSON_PLAIN);
    if (json) json_object_put(json);
    return text;
}

// The link exists only in wallpaper mode, so it stands for the mode here.
bool WallpaperMode() { return NetworkManager_Active(); }

void Send(const std::string& text)
{
    // A message over the limit is dropped whole, never cut; one of exactly the limit is sent. The
    // terminating zero is not part of it.
    if (text.size() > NetworkManager_MaxMessage) {
        DebugConsole.Output("Wallpaper message of %d bytes is too long for the link.\n", int(text.size()));
        return;
    }
    NetworkManager_Send(text.data(), text.size());
}

void FireEvent() { Perform_Event_All(EVENT_OTHER, kConfigEventSubtype); }

// Looks the values up in the message on each call, so there is no second pointer to keep in step.
// The result is borrowed: the rooted message keeps it alive after the local value is released.
VXObjectBase* CurrentValues()
{
    VXObjectBase* message = State().message;
    if (!message) return nullptr;
    RValue value = RValue_Undefined();
    JS_GetOwnProperty(message, &value, "value");
    VXObjectBase* values = StructOf(&value);
    RValue_Release(&value);
    return values;
}

// Turns an array of item structs into members of target, one nested struct for each section. An
// item named "a" of type "section" whose children hold "b" with value 2 gives {a: {b: 2}}. On
// failure target keeps what was added so far, so the caller must discard it. Items that are not an
// array add nothing and succeed.
bool ParseDefinition(VXObjectBase* target, const RValue* items, int depth)
{
    if (depth > kMaxSectionDepth) return false;
    RefDynamicArrayOfRValue* array = items->Kind() == VALUE_ARRAY ? items->arr : nullptr;
    const int32_t count = array ? array->Length() : 0;
    for (int32_t i = 0; i < count; ++i) {
        VXObjectBase* item = RValue_AsObject(array->ElementAt(i));
        if (!item) {
            Error_Raise("Error in ZidaRivirizod config definition. Array members should be objects.");
            return false;
        }
        const auto members = Rollback_StructMembers(item);
        if (members.empty()) continue;
        bool section = false;
        const char* name = nullptr;
        const RValue* value = nullptr;
        const RValue* children = nullptr;
        // Members are gathered first and judged afterwards, because "type" may come after "name"
        // or "children". Other keys are ignored.
        for (const auto& [member, slot] : members) {
            const std::string_view key(member);
            if (key == "type") {
                const char* type = TextOf(slot);
                section = type && std::string_view(type) == "section";
            } else if (key == "name") {
                name = TextOf(slot);
            } else if (key == "value") {
                value = slot;
            } else if (key == "children") {
                children = slot;
            }
        }
        if (section && children) {
            // A section without a name is passed over, its children unread.
            if (!name) continue;
            if (children->Kind() != VALUE_ARRAY) {
                Error_Raise("Error in ZidaRivirizod config definition. Expected array in children property in section.");
                return false;
            }
            VXObjectBase* nested = NewStruct();
            // Attached before it is filled, so the collector can reach it through target while the
            // children allocate.
            target->AddObject(name, nested, VALUE_FLAG_MEMBER);
            // The array may change under game code only; nothing runs here.
            RValue childList = RValue_Undefined();
            RValue_CopyInit(&childList, children);
            const bool ok = ParseDefinition(nested, &childList, depth + 1);
            // Released before the result is tested, so a failed section gives up its copy too.
            RValue_Release(&childList);
            if (!ok) return false;
            continue;
        }
        // An item lacking a name or a value is passed over without an error.
        if (!name || !value) continue;
        switch (value->Kind()) {
        case VALUE_REAL:
            target->AddReal(name, value->val, VALUE_FLAG_MEMBER);
            break;
        case VALUE_BOOL:
            // Booleans of a definition become the numbers 1 and 0, whereas an update keeps them
            // boolean.
            target->AddReal(name, value->val != 0 ? 1.0 : 0.0, VALUE_FLAG_MEMBER);
            break;
        case VALUE_STRING: {
            const char* text = RValue_StringText(value);
            target->AddString(name, text ? text : "", VALUE_FLAG_MEMBER);
            break;
        }
        case VALUE_INT32:
            target->AddValue(name, value, VALUE_FLAG_MEMBER);
            break;
        case VALUE_INT64:
            target->AddInt64(name, value->v64, VALUE_FLAG_MEMBER);
            break;
        // Arrays, structs and undefined end up here, and one such value fails the whole
        // definition.
        default:
            Error_Raise("Error in ZidaRivirizod config definition. Unsupported value of property '%s' of kind '%i'.",
                        name, int(value->Kind()));
            return false;
        }
    }
    return true;
}

// Merges update into target: members it does not name stay as they are. With {a: 1, s: {b: 2}},
// the update {s: {b: 5}} gives {a: 1, s: {b: 5}}. Values written before an unsupported one remain,
// and when a nested level stops early the level above goes on with its next member.
void ApplyUpdate(VXObjectBase* update, VXObjectBase* target)
{
    for (const auto& [name, value] : Rollback_StructMembers(update)) {
        switch (value->Kind()) {
        case VALUE_REAL:
            target->AddReal(name, value->val, VALUE_FLAG_MEMBER);
            break;
        case VALUE_STRING: {
            const char* text = RValue_StringText(value);
            target->AddString(name, text ? text : "", VALUE_FLAG_MEMBER);
            break;
        }
        case VALUE_INT32:
            target->AddInt(name, value->v32, VALUE_FLAG_MEMBER);
            break;
        case VALUE_INT64:
            target->AddInt64(name, value->v64, VALUE_FLAG_MEMBER);
            break;
        case VALUE_BOOL:
            // A NaN is not 0, so it counts as true.
            target->AddBool(name, !(value->val == 0), VALUE_FLAG_MEMBER);
            break;
        case VALUE_OBJECT: {
            RValue* slot = target->HasMember(name) ? target->FindMemberByName(name) : nullptr;
            VXObjectBase* nested = slot ? StructOf(slot) : nullptr;
            // Only into a section that exists: anything else ends this level.
            if (!nested || !RValue_AsObject(value)) return;
            ApplyUpdate(value->obj, nested);
            break;
        }
        default:
            Error_Raise("Error in ZidaRivirizod config update. Unsupported value of property '%s' of kind '%i'.", name,
                        int(value->Kind()));
            return;
        }
    }
}

void ApplyToCurrent(VXObjectBase* update)
{
    if (VXObjectBase* values = CurrentValues()) {
        // The event comes after the merge so that its handlers read the new values; it fires even
        // if the merge stopped early.
        ApplyUpdate(update, values);
        FireEvent();
    }
}

void F_WallpaperSetConfig(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RValue none = RValue_Undefined();
    // A call without arguments passes undefined, which raises the ordinary "Expected array" error
    // instead of reading past the arguments.
    Wallpaper_SetConfig(argc > 0 ? &args[0] : &none);
}

}  // namespace

// Replaces the configuration only once the new definition has parsed, so a failed call leaves the
// previous one in force. The order after that matters: texts are stored, the event runs, and then
// the host is told.
void Wallpaper_SetConfig(const RValue* definitionArray)
{
    const RValue* args = definitionArray;
    if (args[0].Kind() != VALUE_ARRAY) {
        Error_Raise("Error in ZidaRivirizod config definition. Expected array.");
        return;
    }
    WallpaperState& s = State();
    VXObjectBase* values = NewStruct();
    {
        // Until the parse is over only this local pointer knows the struct, and parsing allocates
        // more.
        GCRootScope keep(values);
        // Nesting that is too deep makes the parser return false without an error of its own, so
        // the one raised here is then the only sign.
        if (!Wallpaper_ParseConfigDefinition(values, &args[0])) {
            // Nothing else refers to it: the next collection frees it.
            Error_Raise("Error parsing ZidaRivirizod initial config.");
            return;
        }
    }
    if (s.message) GCContainer_Remove(s.message);
    s.message = nullptr;

    VXObjectBase* definition = NewStruct();
    {
        GCRootScope keep(definition);
        definition->AddString("type", "config_definition", VALUE_FLAG_MEMBER);
        definition->AddValue("value", &args[0], VALUE_FLAG_MEMBER);
        RValue v = RValue_Undefined();
        v.obj = definition;
        v.kind = VALUE_OBJECT;
        // The struct exists just to produce this text. Being text, it still shows the definition
        // as it was at this call if the game changes its array later.
        s.definitionText = Stringify(&v);
        s.hasDefinition = true;
    }

    VXObjectBase* message = NewStruct();
    message->AddString("type", "config", VALUE_FLAG_MEMBER);
    message->AddObject("value", values, VALUE_FLAG_MEMBER);
    // Rooting the message also keeps the values alive, since they are its member.
    GCContainer_Add(message);
    s.message = message;

    RValue v = RValue_Undefined();
    v.obj = values;
    v.kind = VALUE_OBJECT;
    // Taken before the event, so a handler that changes the values does not change what a reset
    // restores.
    s.initialValuesText = Stringify(&v);
    s.hasInitialValues = true;

    // Runs before the configuration is sent, so changes made by its handlers are included in the
    // message.
    FireEvent();
    if (WallpaperMode()) Send(s.definitionText);
    Wallpaper_SendConfig();
}

// The target must be reachable for the collector while this runs.
bool Wallpaper_ParseConfigDefinition(VXObjectBase* target, const RValue* items)
{
    return ParseDefinition(target, items, 0);
}

void Wallpaper_ApplyConfigUpdate(VXObjectBase* update, VXObjectBase* target)
{
    if (update && target) ApplyUpdate(update, target);
}

void Wallpaper_ApplyUpdateValue(const RValue* value)
{
    // Without a configuration the value is dropped before its type is looked at, so no error is
    // raised.
    if (!State().message) return;
    VXObjectBase* update = StructOf(value);
    if (!update) {
        Error_Raise("Error in ZidaRivirizod config update. Expected object as argument.");
        return;
    }
    ApplyToCurrent(update);
}

void Wallpaper_ApplyUpdateText(const char* text)
{
    RValue parsed = RValue_Undefined();
    // Parsed before the configuration is checked: malformed text is an error even when there is
    // nothing to update, while well-formed text is then ignored.
    if (!Json_ParseToValue(&parsed, text)) {
        RValue_Release(&parsed);
        Error_Raise("JSON parse error of ZidaRivirizod config update.");
        return;
    }
    if (State().message) {
        if (VXObjectBase* update = StructOf(&parsed)) {
            // The update is held only by a local value here, and the event fired during the update
            // runs game code that may allocate.
            GCRootScope keep(update);
            ApplyToCurrent(update);
        } else {
            Error_Raise("Error in ZidaRivirizod config update. Expected object as argument.");
        }
    }
    RValue_Release(&parsed);
}

// A reset is an update with the stored initial values, not a replacement: from initial {a: 1} and
// current {a: 3, b: 2} it makes {a: 1, b: 2}. It fires the configuration event like any other
// update.
void Wallpaper_ResetConfig()
{
    WallpaperState& s = State();
    Wallpaper_ApplyUpdateText(s.hasInitialValues ? s.initialValuesText.c_str() : nullptr);
    Wallpaper_SendConfig();
}

void Wallpaper_SendConfig()
{
    VXObjectBase* message = State().message;
    if (!WallpaperMode() || !message) return;
    RValue v = RValue_Undefined();
    v.obj = message;
    v.kind = VALUE_OBJECT;
    // The text is built anew on each call, so it carries the values of this moment.
    Send(Stringify(&v));
}

void Wallpaper_SendDefinition()
{
    const WallpaperState& s = State();
    // Sends the stored text, so the host gets the same definition each time until the game
    // declares another.
    if (s.hasDefinition && WallpaperMode()) Send(s.definitionText);
}

// Returns false and leaves out untouched while there is no configuration. The object and the index
// are not used.
bool Wallpaper_GetConfig(VXObjectBase*, int32_t, RValue* out)
{
    VXObjectBase* values = CurrentValues();
    if (!values) return false;
    RValue v = RValue_Undefined();
    v.obj = values;
    v.kind = VALUE_OBJECT;
    RValue_Assign(out, &v);
    return true;
}

VXObjectBase* Wallpaper_Values() { return CurrentValues(); }

void Wallpaper_Shutdown()
{
    WallpaperState& s = State();
    // The container is asked for first, because at shutdown there may be none left to remove the
    // root from.
    if (s.message && GCContainer_Get()) GCContainer_Remove(s.message);
    // Back to the defaults, so later calls behave as they do before the first definition.
    s = WallpaperState{};
}

void Function_Wallpaper_Init()
{
    Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1, 0);
    // Through these hooks the network manager reaches the configuration. The two send hooks do
    // nothing outside wallpaper mode or before a definition exists.
    WallpaperConfigHooks hooks;
    hooks.apply = Wallpaper_ApplyUpdateValue;
    hooks.reset = Wallpaper_ResetConfig;
    hooks.sendDefinition = Wallpaper_SendDefinition;
    hooks.sendConfig = Wallpaper_SendConfig;
    NetworkManager_SetConfigHooks(hooks);
}
