// objCamera, Create: the world rooms' view size, and the rooms shown whole
// (the account screens: login, recovery, registration, character list).
//
// size_width = floor(400 * 1.5);
// size_height = floor(252 * 1.5);
// fullscreenRooms = ds_map_create();
// ds_map_add(fullscreenRooms, "1", 0);
// ds_map_add(fullscreenRooms, "3", 0);
// ds_map_add(fullscreenRooms, "4", 0);
// ds_map_add(fullscreenRooms, "26", 0);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_objCameraCreate0_login{"1"};
constinit CompiledString s_recovery{"3"};
constinit CompiledString s_registration{"4"};
constinit CompiledString s_characters{"26"};
constexpr const CompiledString* kFullscreenRooms[] = {&s_objCameraCreate0_login, &s_recovery, &s_registration, &s_characters};

// The design size and its factor.
constexpr double kBaseWidth = 400;
constexpr double kBaseHeight = 252;
constexpr double kFactor = 1.5;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objCamera_Create_0)
{
    CompiledFrame frame(dvl_Object_objCamera_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_size_width,
                       Compiled_CallBuiltin(b_floor, self, other, ScriptVar(kBaseWidth) * ScriptVar(kFactor)));
    frame.Line(2);
    Compiled_SetMember(self, v_size_height,
                       Compiled_CallBuiltin(b_floor, self, other, ScriptVar(kBaseHeight) * ScriptVar(kFactor)));
    frame.Line(3);
    Compiled_SetMember(self, v_fullscreenRooms, Compiled_CallBuiltin(b_ds_map_create, self, other));
    int line = 4;
    for (const CompiledString* key : kFullscreenRooms) {
        frame.Line(line++);
        Compiled_CallBuiltin(b_ds_map_add, self, other, Compiled_GetMember(self, v_fullscreenRooms), *key,
                             ScriptVar(0.0));
    }
    return frame.Return();
}
