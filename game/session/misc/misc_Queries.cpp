// The asset misc, its position and type queries: what the pointer is on
// (the first visible instance at a point, the first with a sprite), whether
// an instance is a target a hotkey may be used on, and whether two
// instances touch.
//
// function instance_position_visible(x, y, obj) {
//     var list = ds_list_create(), result = noone;
//     instance_position_list(x, y, obj, list, false);
//     for (var i = 0; i < ds_list_size(list); i++)
//         if (list[| i].visible) { result = list[| i]; break; }
//     ds_list_destroy(list);
//     return result;
// }
// function validType(ins) {
//     if (!variable_instance_exists(ins, "type")) {
//         show_debug_message("Error! Object: " + object_get_name(ins.object_index)
//             + " doesn't have a type! All entities must have a type!");
//         return false;
//     }
//     return (ins.type == 5 || ins.type == 1) && ins.visible;
// }
// function adjacentTo(a, b) {
//     if (a == b) return true;
//     with (a) {
//         var dir = point_direction(a.x, a.y, b.x, b.y);
//         return place_meeting(x + lengthdir_x(4, dir), y + lengthdir_y(4, dir), b);
//     }
//     return undefined;
// }
// function instance_position_sprite(x, y, obj, sprite) {
//     var list = ds_list_create();
//     instance_position_list(x, y, obj, list, false);
//     show_debug_message("instance_position_sprite ins count: " + string(ds_list_size(list)));
//     for (var i = 0; i < ds_list_size(list); i++) {
//         var ins = list[| i];
//         show_debug_message(ins);
//         if (ins.sprite_index == sprite) { ds_list_destroy(list); return ins; }
//     }
//     ds_list_destroy(list);
//     return noone;
// }
//
// The entity's `type` is the server's: a value that is no number never
// names a kind.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_noType{"Error! Object: "};
constinit CompiledString s_noTypeEnd{" doesn't have a type! All entities must have a type!"};
constinit CompiledString s_count{"instance_position_sprite ins count: "};

// A temporary list of the instances of obj at the point, in the engine's
// own order; destroyed with the holder.
class PositionList {
public:
    PositionList(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x, const ScriptVar& y,
                 const ScriptVar& obj)
        : m_self(self), m_other(other), m_list(Compiled_CallBuiltin(b_ds_list_create, self, other))
    {
        Compiled_CallBuiltin(b_instance_position_list, self, other, x, y, obj, m_list, ScriptVar(false));
    }
    ~PositionList() { Compiled_CallBuiltin(b_ds_list_destroy, m_self, m_other, m_list); }
    PositionList(const PositionList&) = delete;
    PositionList& operator=(const PositionList&) = delete;

    int32_t Size() const { return Compiled_CallBuiltin(b_ds_list_size, m_self, m_other, m_list).Int(); }
    ScriptVar At(int32_t i) const
    {
        return Compiled_CallBuiltin(b_ds_list_find_value, m_self, m_other, m_list, ScriptVar(double(i)));
    }

private:
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    ScriptVar m_list;
};

// The runtime's real comparison against a kind number.
bool IsKind(const ScriptVar& type, double kind)
{
    return World_IsNumber(type) && type == ScriptVar(kind);
}
}  // namespace

ScriptVar misc_FirstVisibleAt(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x, const ScriptVar& y,
                              const ScriptVar& obj)
{
    const PositionList list(self, other, x, y, obj);
    const int32_t n = list.Size();
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar ins = list.At(i);
        if (Compiled_GetMember(ins, v_visible).Bool()) return ins;
    }
    return ScriptVar(kNoone);
}

bool misc_ValidType(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ins)
{
    if (!Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, ScriptVar("type")).Bool()) {
        const ScriptVar name =
            Compiled_CallBuiltin(b_object_get_name, self, other, Compiled_GetMember(ins, v_object_index));
        Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(s_noType) + name + ScriptVar(s_noTypeEnd));
        return false;
    }
    const ScriptVar type = Compiled_GetMember(ins, v_type);
    if (!IsKind(type, kEntityMonster) && !IsKind(type, kEntityPlayer)) return false;
    return Compiled_GetMember(ins, v_visible).Bool();
}

COMPILED_FUNCTION(dvl_Script_instance_position_visible)
{
    CompiledFrame frame(dvl_Script_instance_position_visible_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(
        misc_FirstVisibleAt(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), ScriptVar(frame.Arg(2))));
}

COMPILED_FUNCTION(dvl_Script_validType)
{
    CompiledFrame frame(dvl_Script_validType_entry, self, result, argc, args);
    frame.Line(15);
    return frame.Return(ScriptVar(misc_ValidType(self, other, ScriptVar(frame.Arg(0)))));
}

COMPILED_FUNCTION(dvl_Script_adjacentTo)
{
    CompiledFrame frame(dvl_Script_adjacentTo_entry, self, result, argc, args);
    const ScriptVar a(frame.Arg(0));
    const ScriptVar b(frame.Arg(1));
    frame.Line(23);
    if (a == b) return frame.Return(ScriptVar(true));
    // An a that names no instance answers undefined before anything of it
    // is read.
    ScriptVar answer;
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    SWithIterator it;
    if (it.Begin(&s, &o, &a.Value()) > 0) {
        frame.Line(24);
        const ScriptVar dir = Compiled_CallBuiltin(b_point_direction, self, other, Compiled_GetMember(a, v_x),
                                                   Compiled_GetMember(a, v_y), Compiled_GetMember(b, v_x),
                                                   Compiled_GetMember(b, v_y));
        frame.Line(25);
        const ScriptVar four(4.0);
        const ScriptVar px = Compiled_GetMember(s, v_x) + Compiled_CallBuiltin(b_lengthdir_x, s, o, four, dir);
        const ScriptVar py = Compiled_GetMember(s, v_y) + Compiled_CallBuiltin(b_lengthdir_y, s, o, four, dir);
        answer = Compiled_CallBuiltin(b_place_meeting, s, o, px, py, b);
    }
    it.End(&s, &o);
    return frame.Return(answer);
}

COMPILED_FUNCTION(dvl_Script_instance_position_sprite)
{
    CompiledFrame frame(dvl_Script_instance_position_sprite_entry, self, result, argc, args);
    const ScriptVar sprite(frame.Arg(3));
    frame.Line(29);
    const PositionList list(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), ScriptVar(frame.Arg(2)));
    frame.Line(31);
    const int32_t n = list.Size();
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_count) + Compiled_CallBuiltin(b_string, self, other, ScriptVar(double(n))));
    for (int32_t i = 0; i < n; ++i) {
        frame.Line(33);
        const ScriptVar ins = list.At(i);
        Compiled_CallBuiltin(b_show_debug_message, self, other, ins);
        frame.Line(35);
        const ScriptVar spr = Compiled_GetMember(ins, v_sprite_index);
        if (World_IsNumber(spr) && World_IsNumber(sprite) && spr == sprite) return frame.Return(ins);
    }
    frame.Line(37);
    return frame.Return(ScriptVar(kNoone));
}
