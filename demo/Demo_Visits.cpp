// The rooms the game has been in, kept in a list that lives for the whole
// run (a new one after a restart of the game, which destroys every data
// structure): each room's director adds its room's name as the room starts, and
// its status line ends with what the list holds, read anew each time it is
// written. A debugger attached to the demo finds the list among the game's
// data structures and can change its entries while the game runs; the
// next status line shows the change.
//
//     // the director's Create event:
//     if (is_undefined(global.rooms_visited) || !ds_exists(global.rooms_visited, ds_type_list))
//         global.rooms_visited = ds_list_create();
//     ds_list_add(global.rooms_visited, room_get_name(room));
//
//     // the status line's last piece:
//     "visited " + joined(global.rooms_visited)
//
// where joined(list) is the list's entries, each through string(), joined
// with ", " (the skeleton captions use it too, Demo_Skeletons.cpp).
#include <string>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr double kDsTypeList = 2;  // ds_type_list

}  // namespace

std::string Demo_JoinedList(VXObjectBase* self, VXObjectBase* other, const ScriptVar& list)
{
    std::string text;
    const int n = int(Compiled_CallBuiltin(b_ds_list_size, self, other, list).Real());
    for (int i = 0; i < n; ++i) {
        if (i) text += ", ";
        text += Compiled_CallBuiltin(b_string, self, other,
                                     Compiled_CallBuiltin(b_ds_list_find_value, self, other, list, ScriptVar(double(i))))
                    .Text();
    }
    return text;
}

void Demo_VisitRoom(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar list = Compiled_GetGlobal(v_rooms_visited);
    if (Compiled_CallBuiltin(b_is_undefined, self, other, list).Real() ||
        !Compiled_CallBuiltin(b_ds_exists, self, other, list, ScriptVar(kDsTypeList)).Real())
        Compiled_SetGlobal(v_rooms_visited, Compiled_CallBuiltin(b_ds_list_create, self, other));
    Compiled_CallBuiltin(b_ds_list_add, self, other, Compiled_GetGlobal(v_rooms_visited),
                         Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)));
}

ScriptVar Demo_VisitedText(VXObjectBase* self, VXObjectBase* other)
{
    return ScriptVar(("visited " + Demo_JoinedList(self, other, Compiled_GetGlobal(v_rooms_visited))).c_str());
}
