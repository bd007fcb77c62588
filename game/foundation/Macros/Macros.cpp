// The asset Macros: the start-up globals.
//
// global.room_speed = room_speed;
// global.clicked = false;
// global.ROOM_LIST = [5, 6, 7, 8, 9, 10, 11, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
//                     23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40];
//
// ROOM_LIST is the game server's world order (its worldInd indexes it):
// every room from 5 to 40 but the character list (26), with 22 between 11
// and 12. The entry rooms (login, recovery, registration) are not worlds.
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

namespace {

constexpr double kRoomList[] = {5,  6,  7,  8,  9,  10, 11, 22, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
static_assert(sizeof(kRoomList) / sizeof(kRoomList[0]) == 35);

// The array literal: every element passed to the runtime's array maker.
template <size_t... I>
ScriptVar RoomList(VXObjectBase* self, VXObjectBase* other, std::index_sequence<I...>)
{
    return Compiled_CallBuiltin(b_newArray, self, other, ScriptVar(kRoomList[I])...);
}
}  // namespace

COMPILED_FUNCTION(dvl_GlobalScript_Macros)
{
    CompiledFrame frame(dvl_GlobalScript_Macros_entry, self, result, argc, args);
    frame.Line(1);
    // The game speed when the game starts; later changes are not followed.
    Compiled_StoreMember(self, v_room_speed, Compiled_GetGlobal(v_room_speed));
    frame.Line(2);
    Compiled_StoreMember(self, v_clicked, ScriptVar(false));
    frame.Line(3);
    Compiled_StoreMember(self, v_ROOM_LIST, RoomList(self, other, std::make_index_sequence<35>()));
    return frame.Return();
}
