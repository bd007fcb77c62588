// objSign: a level or VIP sign, or a vocation chest, that floats its
// caption beside itself and plays its effect every two seconds; the chests
// are quest triggers as well (objInteractable's click test). Every kind is
// a child of this object and differs only in its row of the table below.
//
// Create:
//     text = the row's text;
//     alarm[0] = global.room_speed * 2;
// Step:
//     if (alarm[0] < 0) alarm[0] = global.room_speed * 2;
//     if (the row is a chest) the trigger of objInteractable with the row's Type, 16 or closer;
// Alarm 0:
//     var label = instance_create_layer(x + 8, y + 8, "Instances", objTextVisual);
//     label.text = text;
//     if (the row is a chest) instance_create_layer(x + 8, y + 8, "Instances", objEffect, { sprite_index: 139 });
//     else instance_create_layer(x, y, "Instances", objEffect, { sprite_index: 337 });
// Draw:
//     draw_self();
//
// In a room without the layer "Instances", instance_create_layer raises
// its error for the missing layer and creates nothing.
#include <string>
#include <vector>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "interactables/Interactables_Handles.h"
#include "interactables/objInteractable/Map_Objects.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_objSignEvents_Instances{"Instances"};

struct SignKind {
    const char* object;
    const char* text;
    const char* chestType;  // nullptr: a plain sign
};

const SignKind kSigns[] = {
    {"objTextVip", "*VIP*", nullptr},
    {"objTextLevel2", "Level 2", nullptr},
    {"objTextLevel3", "Level 3", nullptr},
    {"objTextLevel4", "Level 4", nullptr},
    {"objTextLevel7", "Level 7", nullptr},
    {"objTextLevel15", "Level 15", nullptr},
    {"objTextLevel20", "Level 20", nullptr},
    {"objTextLevel40", "Level 40", nullptr},
    {"objTextLevel1", "Level 1", nullptr},
    {"objTextLevel5", "Level 5", nullptr},
    {"objTextLevel6", "Level 6", nullptr},
    {"objTextLevel8", "Level 8", nullptr},
    {"objTextLevel30", "Level 30", nullptr},
    {"objTextLevel50", "Level 50", nullptr},
    {"objTextKnight", "Click the chest\nto become a knight", "VocationKnightNew"},
    {"objTextSorcerer", "Click the chest\nto become a sorcerer", "VocationMageNew"},
    {"objTextPaladin", "Click the chest\nto become a paladin", "VocationPaladinNew"},
    {"objTextDruid", "Click the chest\nto become a druid", "VocationDruidNew"},
    {"objTextFirstItems", "First Items", "FirstItemsNew"},
};

const SignKind* KindOf(VXObjectBase* self, VXObjectBase* other)
{
    static std::vector<const SignKind*> rows;
    static std::vector<bool> known;
    const double object = Compiled_GetMember(self, v_object_index).Real();
    if (!(object >= 0 && object < 1e6)) return nullptr;
    const size_t at = size_t(object);
    if (at >= rows.size()) rows.resize(at + 1, nullptr), known.resize(at + 1, false);
    if (!known[at]) {
        const ScriptVar name = Compiled_CallBuiltin(b_object_get_name, self, other, ScriptVar(object));
        const std::string n = name.Kind() == VALUE_STRING ? name.Text() : "";
        for (const SignKind& k : kSigns)
            if (n == k.object) rows[at] = &k;
        known[at] = true;
    }
    return rows[at];
}

ScriptVar Create(VXObjectBase* self, VXObjectBase* other, double x, double y, double object,
                 const ScriptVar& creation = ScriptVar())
{
    const bool with = creation.Kind() != VALUE_UNDEFINED;
    return with ? Compiled_CallBuiltin(b_instance_create_layer, self, other, ScriptVar(x), ScriptVar(y), s_objSignEvents_Instances,
                                       ScriptVar(object), creation)
                : Compiled_CallBuiltin(b_instance_create_layer, self, other, ScriptVar(x), ScriptVar(y), s_objSignEvents_Instances,
                                       ScriptVar(object));
}

void Arm(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed) * ScriptVar(2.0));
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objSign_Create_0)
{
    CompiledFrame frame(dvl_Object_objSign_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    const SignKind* kind = KindOf(self, other);
    Compiled_SetMember(self, v_text, ScriptVar(kind ? kind->text : ""));
    frame.Line(3);
    Arm(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objSign_Step_0)
{
    CompiledFrame frame(dvl_Object_objSign_Step_0_entry, self, result, argc, args);
    frame.Line(5);
    if (Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(0.0)).Real() < 0) Arm(self, other);
    frame.Line(6);
    const SignKind* kind = KindOf(self, other);
    if (kind && kind->chestType)
        Interactable_Trigger(self, other, TriggerKind{kind->object, kind->chestType, nullptr, 0, TriggerReach::AtMost16});
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objSign_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objSign_Alarm_0_entry, self, result, argc, args);
    const double x = Compiled_GetMember(self, v_x).Real(), y = Compiled_GetMember(self, v_y).Real();
    frame.Line(8);
    const ScriptVar label = Create(self, other, x + 8, y + 8, kObjTextVisual);
    frame.Line(9);
    if (label != ScriptVar(kNoone)) Compiled_SetMember(label, v_text, Compiled_GetMember(self, v_text));
    frame.Line(10);
    const SignKind* kind = KindOf(self, other);
    if (kind && kind->chestType)
        Create(self, other, x + 8, y + 8, kObjEffect, scrClient_SpriteCreation(ScriptVar(kSprChestEffect)));
    else
        Create(self, other, x, y, kObjEffect, scrClient_SpriteCreation(ScriptVar(kSprSignEffect)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objSign_Draw_0)
{
    CompiledFrame frame(dvl_Object_objSign_Draw_0_entry, self, result, argc, args);
    frame.Line(14);
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
